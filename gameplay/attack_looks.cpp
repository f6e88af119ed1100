/*
 * Puts the visuals of the versus attacks on layers the caller owns and takes creatures off a play
 * field. Timed changes run as tweens on the caller's lifetime, while the pulse and alpha curves
 * are pure functions of a clock or ratio that the host feeds in. For a flash, teleportAway marks
 * the creatures and notes their places, and showRings then turns those places into rings. Overlays
 * and backdrops start at alpha 0, so nothing shows until the host raises them.
 */
#include "gameplay/attack_looks.h"

#include <cmath>

#include "engine/tween.h"
#include "foundation/magicres.h"
#include "foundation/utils.h"
#include "gameplay/light_siphons.h"

namespace attack_looks {

namespace {

// The callback holds only a weak pointer, so a pending tween callback does not keep the node
// alive, and it does nothing if the node has already gone.
template <class N>
std::function<void()> removeLater(const std::shared_ptr<N>& node) {
  return [w = std::weak_ptr<N>(node)] {
    if (auto n = w.lock()) n->removeSelf();
  };
}

eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

eng::TweenOpts timed(double ms, double delay = 0) {
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  return o;
}

// Already on its way out (a flash a moment ago, or retired by a page): it
// goes nowhere a second time.
template <class E>
bool leaving(const E& e) {
  // A stopped creature without a countdown does not count as leaving, so a flash can still take
  // it.
  return e.stopped && e.deleteTimer.has_value();
}

// Stopped where it stands, gone after the retire time.
template <class E>
void takeAway(E& e) {
  e.stopped = true;
  e.deleteTimer = TELEPORT_RETIRE_MS;
}

}  // namespace

// ---------------------------------------------------------------------------
// Teleport Flash

void showRing(eng::Group& layer, entity::Lifetime& life, const vector2& at) {
  auto ring = eng::Image::make(&layer, RING_IMAGE);
  ring->x = at.x;
  ring->y = at.y;
  ring->setScale(0.01);
  eng::TweenProps grow;
  grow.xScale = grow.yScale = 1;
  eng::TweenOpts g = timed(RING_MS);
  // Removal hangs on the growth tween because it ends last: the fade is over at 400 + 150 = 550
  // ms, the growth at 600 ms, so the ring is already invisible when it goes.
  g.onComplete = removeLater(ring);
  life.tweenTo(ring, grow, g);
  life.tweenTo(ring, alphaTo(0), timed(RING_FADE_MS, RING_FADE_DELAY_MS));
}

// With 12 places the list is shuffled and its first ten are kept, so no place is picked twice;
// with ten or fewer the order is unchanged.
std::vector<vector2> ringPlaces(const std::vector<vector2>& noted) {
  if (noted.size() <= MAX_RINGS) return noted;
  std::vector<vector2> places = utils::shuffle_table(noted);
  places.resize(MAX_RINGS);
  return places;
}

void showRings(eng::Group& layer, entity::Lifetime& life, const std::vector<vector2>& noted) {
  for (const vector2& at : ringPlaces(noted)) showRing(layer, life, at);
}

// Nothing is erased from the lists here. Each creature taken is stopped and given a countdown, and
// the result shares ownership of it. Places are noted in list order: Darkmites, then Specters,
// then Tendrils.
Teleported teleportAway(play_field::PlayField& field) {
  Teleported out;
  for (auto& e : field.tap.list) {
    if (!e || !play_field::canBeHit(*e) || e->deleteFlag || leaving(*e)) continue;
    takeAway(*e);
    out.darkmites.push_back(e);
    out.noted.emplace_back(e->x, e->y);
  }
  field.tap.checkDelFlag = true;
  for (auto& e : field.flick.list) {
    if (!e || e->isDead || e->held || e->deleteFlag || e->destroyed() || leaving(*e)) continue;
    takeAway(*e);
    // It shrinks on from the size it has now.
    e->s_ratio = e->dgroup ? e->dgroup->xScale : 1;
    out.specters.push_back(e);
    out.noted.push_back(e->position());
  }
  field.flick.checkDelFlag = true;
  for (auto& e : field.slash.list) {
    if (!e || e->isDead || e->regrowing || e->deleteFlag || e->destroyed() || leaving(*e)) continue;
    takeAway(*e);
    out.tendrils.push_back(e);
    // A Tendril's place is that of its front segment. One without a front segment or image is
    // still taken but notes no place, so `noted` can be shorter than the three lists together.
    if (const enemy_slash::Segment* tip = e->getFront(); tip && tip->image)
      out.noted.emplace_back(tip->image->x, tip->image->y);
  }
  field.slash.checkDelFlag = true;
  return out;
}

// ---------------------------------------------------------------------------
// Backfire

BackfireOverlay makeBackfireOverlay(eng::Group& parent) {
  BackfireOverlay o;
  o.group = eng::Group::make(&parent);
  o.group->alpha = 0;
  o.bg1 = eng::Image::make(o.group.get(), BACKFIRE_IMAGE);
  o.bg2 = eng::Image::make(o.group.get(), BACKFIRE_CROSS_IMAGE);
  // Both images take their factors from `bg1`, so `bg2` covers the same area only if its size
  // matches. A size of zero leaves the factor at 1 instead of dividing by zero.
  const double sx = o.bg1->width > 0 ? magicres::width() / o.bg1->width : 1;
  const double sy = o.bg1->height > 0 ? magicres::height() / o.bg1->height : 1;
  for (auto& img : {o.bg1, o.bg2}) {
    img->x = magicres::CENTER_X;
    img->y = magicres::CENTER_Y;
    img->xScale = sx;
    img->yScale = sy;
  }
  o.bg2->alpha = 0;
  return o;
}

// The two alphas sum to 1. At 0 ms both are 0.5; at 750 ms, a quarter period, `bg1` is 1 and `bg2`
// 0; at 2250 ms they have swapped.
Pulse backfirePulse(double ms) {
  const double q = std::fmod(ms, BACKFIRE_PULSE_MS) / BACKFIRE_PULSE_MS;
  Pulse p;
  p.bg1 = 0.5 + 0.5 * std::sin(2 * M_PI * q);
  p.bg2 = 1 - p.bg1;
  return p;
}

void applyPulse(const BackfireOverlay& overlay, double ms) {
  const Pulse p = backfirePulse(ms);
  if (overlay.bg1) overlay.bg1->alpha = p.bg1;
  if (overlay.bg2) overlay.bg2->alpha = p.bg2;
}

// Half a sine wave: 0 at r = 0, 1 at r = 0.5 and back to 0 at r = 1. The clamp stops a late r from
// taking the sine below zero.
double backfireFlashAlpha(double r) {
  return std::sin(M_PI * std::clamp(r, 0.0, 1.0));
}

// For example, r = 0.05 gives 0.5 on the way up and r = 0.95 gives 0.5 on the way down.
double backfireArmedAlpha(double r) {
  r = std::clamp(r, 0.0, 1.0);
  if (r < 0.1) return r / 0.1;
  if (r > 0.9) return 1 - (r - 0.9) / 0.1;
  return 1;
}

// ---------------------------------------------------------------------------
// Begin Frenzy

std::shared_ptr<eng::Image> makeFrenzyImage(eng::Group& layer) {
  auto img = eng::Image::make(&layer, FRENZY_IMAGE);
  img->x = magicres::CENTER_X;
  img->y = magicres::CENTER_Y;
  if (img->width > 0) img->xScale = magicres::width() / img->width;
  if (img->height > 0) img->yScale = magicres::height() / img->height;
  img->alpha = 0;
  return img;
}

void fadeFrenzy(entity::Lifetime& life, const std::shared_ptr<eng::Image>& image, bool on) {
  if (image) life.tweenTo(image, alphaTo(on ? 1 : 0), timed(FRENZY_FADE_MS));
}

// ---------------------------------------------------------------------------
// Light Siphon

std::shared_ptr<eng::ImageSheet> loadSiphonSheet() {
  return eng::ImageSheet::load(SIPHON_SHEET, {SIPHON_FRAME_W, SIPHON_FRAME_H, SIPHON_FRAMES});
}

std::shared_ptr<eng::Group> makeSiphon(eng::Group& layer, entity::Lifetime& life,
                                       const std::shared_ptr<eng::ImageSheet>& sheet,
                                       const vector2& at) {
  auto g = eng::Group::make(&layer);
  auto sprite = eng::Sprite::make(
      g.get(), sheet, {eng::Sequence::range("main", 1, SIPHON_FRAMES, SIPHON_CYCLE_MS, 0)});
  sprite->x = SIPHON_SPRITE_X;
  sprite->y = SIPHON_SPRITE_Y;
  sprite->setSequence("main");
  sprite->play();
  g->x = at.x;
  g->y = at.y;
  // Position, turn and fade go on the group while the sprite keeps its offset inside it, so the
  // rotation swings the figure around `at`.
  g->rotation = light_siphons::absorberRotation(at);
  g->alpha = 0;
  life.tweenTo(g, alphaTo(1), timed(SIPHON_FADE_IN_MS));
  return g;
}

}  // namespace attack_looks
