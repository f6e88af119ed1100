/*
 * Builds the power-up effects out of tweens and timers that run on the caller's lifetime. The
 * small builders at the top make the tween settings, and the show functions create pictures in the
 * caller's layers, schedule their phases and attach their removal to the last tween or timer. The
 * blasts themselves are not resolved here: showSupernova and showFlare call back when one is due,
 * while showBlastGlow only draws and leaves the timing to its caller.
 */
#include "gameplay/powerup_looks.h"

#include "engine/image.h"
#include "engine/tween.h"
#include "foundation/magicres.h"

namespace powerup_looks {

eng::TweenOpts timed(double ms, double delay, eng::Ease ease) {
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  o.ease = ease;
  return o;
}

eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

eng::TweenProps scaleTo(double s) {
  eng::TweenProps p;
  p.xScale = p.yScale = s;
  return p;
}

namespace {

template <class N>
std::function<void()> removeLater(const std::shared_ptr<N>& node) {
  // The weak pointer keeps the callback from holding the node alive; if the node has gone by then,
  // nothing happens.
  return [w = std::weak_ptr<N>(node)] {
    if (auto n = w.lock()) n->removeSelf();
  };
}

}  // namespace

std::shared_ptr<eng::Rect> whiteScreen(eng::Group& layer, double scale) {
  auto r = magicres::newFullScreenRect(&layer);
  r->setFillColor(255, 255, 255);
  r->alpha = 0;
  r->setScale(scale);
  return r;
}

void showBlastGlow(eng::Group& layer, entity::Lifetime& life, const vector2& c) {
  auto glowImage = eng::Image::make(&layer, NOVA_GLOW_IMAGE);
  glowImage->x = c.x;
  glowImage->y = c.y;
  glowImage->setScale(0.01);
  eng::TweenProps grow = scaleTo(GLOW_SCALE);
  grow.alpha = 1;
  // The growth runs from 16 to 616 ms, the glow then holds, and the second tween fades it from 816
  // to 1316 ms.
  life.tweenTo(glowImage, grow, timed(GLOW_GROW_MS, GLOW_START_MS));
  eng::TweenOpts fo = timed(GLOW_FADE_MS, GLOW_FADE_AT_MS);
  fo.onComplete = removeLater(glowImage);
  life.tweenTo(glowImage, alphaTo(0), std::move(fo));
}

void showSupernova(const SupernovaLayers& layers, entity::Lifetime& life, const vector2& at,
                   std::function<void()> onBlast, std::function<void()> onEnd) {
  auto glowImg = eng::Image::make(layers.glow, SUPERNOVA_GLOW_IMAGE);
  auto spiral = eng::Image::make(layers.glow, SUPERNOVA_SPIRAL_IMAGE);
  for (auto& i : {glowImg, spiral}) {
    i->x = at.x;
    i->y = at.y;
    i->setScale(0.01);
  }
  auto backdrop = eng::Image::make(layers.backdrop, layers.backdropImage);
  backdrop->x = magicres::CENTER_X;
  backdrop->y = magicres::CENTER_Y;
  // The width alone sets the scale, and the check avoids dividing by zero when the picture has no
  // size.
  if (backdrop->width > 0) backdrop->setScale(magicres::width() / backdrop->width);
  backdrop->alpha = 0;
  life.tweenTo(backdrop, alphaTo(1), timed(300));
  eng::TweenProps turn = scaleTo(4);
  turn.rotation = 405;
  life.tweenTo(spiral, turn, timed(500, 300, eng::Ease::OutQuad));
  life.tweenTo(glowImg, scaleTo(4), timed(500, 300, eng::Ease::OutQuad));
  eng::Group* flashLayer = layers.flash;
  // Times in this callback count from the blast at 800 ms: the white rises until 1100 ms, white
  // and glow go from 1800 to 3000 ms, and the backdrop from 2400 to 3200 ms. `life` is captured by
  // reference and the flash layer as a raw pointer, so both must still exist when it runs.
  life.after(SUPERNOVA_BLAST_MS, [&life, flashLayer, glowImg, spiral, backdrop,
                                  onBlast = std::move(onBlast), onEnd = std::move(onEnd)] {
    eng::TweenOpts out = timed(350);
    out.onComplete = removeLater(spiral);
    life.tweenTo(spiral, alphaTo(0), out);
    auto white = whiteScreen(*flashLayer, 1.5);
    life.tweenTo(white, alphaTo(1), timed(300));
    if (onBlast) onBlast();
    eng::TweenOpts bo = timed(800, 1600);
    bo.onComplete = removeLater(backdrop);
    life.tweenTo(backdrop, alphaTo(0), bo);
    eng::TweenOpts wo = timed(1200, 1000);
    wo.onComplete = removeLater(white);
    life.tweenTo(white, alphaTo(0), wo);
    eng::TweenOpts go = timed(1200, 1000);
    go.onComplete = [glowImg, onEnd] {
      if (onEnd) onEnd();
      glowImg->removeSelf();
    };
    life.tweenTo(glowImg, scaleTo(0.5), go);
  });
}

void freezeForFlare(play_field::PlayField& f, const std::string& kind) {
  if (kind == "tap") {
    for (auto& e : f.tap.list)
      if (e && !e->isDead && e->lvl > 0) e->stopped = true;
  } else if (kind == "flick") {
    for (auto& e : f.flick.list)
      if (e && !e->isDead && e->lvl > 0) {
        e->stopped = true;
        e->degenerateHead();
      }
  } else {
    // Every kind other than "tap" and "flick" ends up here.
    for (auto& e : f.slash.list)
      if (e && !e->isDead && e->lvl > 0) e->stopped = true;
  }
}

void showFlare(eng::Group& flash, entity::Lifetime& life, std::function<void()> onBlast) {
  // The flash peaks at 100 ms and fades from 200 ms to 900 ms.
  auto white = whiteScreen(flash, 1);
  life.tweenTo(white, alphaTo(1), timed(100));
  life.tweenTo(white, alphaTo(0), timed(700, 200));
  life.after(FLARE_MS, [white, onBlast = std::move(onBlast)] {
    white->removeSelf();
    if (onBlast) onBlast();
  });
}

}  // namespace powerup_looks
