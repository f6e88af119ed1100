/*
 * Joins the attack exchange to one game screen, in both directions. Hand kills and caught motes
 * reach the exchange through hooks placed in the screen's passes; the exchange calls back through
 * its host interface to send messages, shake or flash the screen, or start a frenzy. The screen
 * must outlive this object, which keeps a plain reference to it.
 */
#include "versus/screen_attacks.h"

#include "engine/image.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/lan.h"
#include "foundation/magicres.h"
#include "game_normal/spawner.h"
#include "gameplay/attack_looks.h"

namespace screen_attacks {

ScreenAttacks::ScreenAttacks(game_screen::GameScreen& g, eng::Rng& rng)
    : g_(g), exchange_(std::make_unique<attack_exchange::Exchange>(*g.field, rng, *this)) {
  g.passes.attackFrenzy = true;
  g.passes.onHandKill = [this](game_screen::GameScreen&, const std::string& kind, int value) {
    exchange_->meter.addHandKill(kind, value);
  };
  g.passes.onMoteCaught = [this](game_screen::GameScreen&, int slot) {
    exchange_->moteCaught(slot);
  };
}

ScreenAttacks::~ScreenAttacks() {
  // Both hooks capture this object, so they are emptied before the exchange they call is
  // destroyed; the screen's passes would otherwise keep calling into freed memory.
  g_.passes.onHandKill = nullptr;
  g_.passes.onMoteCaught = nullptr;
  exchange_.reset();
}

nlohmann::ordered_json ScreenAttacks::record() const {
  std::optional<double> frenzy;
  // The time left is the timer's length less what has run: 5000 less 1200 records 3800. Outside a
  // frenzy the optional stays empty.
  if (g_.frenzyMode) frenzy = g_.waves.frenzyTimer.maxtime - g_.waves.frenzyTimer.curtime;
  return exchange_->record(frenzy);
}

void ScreenAttacks::sendPriority(const nlohmann::json& message) {
  lan_sendToOtherPriority(message);
}

void ScreenAttacks::showHitFeedback(const std::string& effect, bool mine) {
  if (onHitFeedback) onHitFeedback(effect, mine);
  if (!mine) g_.vibrateScreen(STRUCK_SHAKE_MS);
}

void ScreenAttacks::flashScreen() {
  g_.flashScreen();
}

void ScreenAttacks::showTeleportRing(const vector2& at) {
  attack_looks::showRing(*g_.field->lightLayer, g_.visitLife(), at);
}

void ScreenAttacks::startFrenzy() {
  spawner::receiveFrenzy(g_);
}

void ScreenAttacks::fogWaveBegan() {
  // The picture starts 3250 ms after the wave begins and is full at 3500; the fade-out's delay
  // equals the fade-in's length, so it is gone at 3750.
  g_.gameLife().after(FOG_FLASH_AT_MS, [this] {
    auto pic = eng::Image::make(g_.backEffects.get(), FOG_FLASH_IMAGE);
    pic->x = magicres::CENTER_X;
    pic->y = magicres::CENTER_Y;
    if (pic->width > 0) pic->setScale(magicres::width() / pic->width);
    pic->alpha = 0;
    eng::TweenProps in;
    in.alpha = 1;
    eng::TweenOpts i;
    i.time = FOG_FLASH_FADE_MS;
    g_.visitLife().tweenTo(pic, in, i);
    eng::TweenProps out;
    out.alpha = 0;
    eng::TweenOpts o;
    o.time = FOG_FLASH_FADE_MS;
    o.delay = FOG_FLASH_FADE_MS;
    o.onComplete = [weak = std::weak_ptr<eng::Image>(pic)] {
      if (auto p = weak.lock()) p->removeSelf();
    };
    g_.visitLife().tweenTo(pic, out, std::move(o));
  });
}

void ScreenAttacks::siphonsPlaced(bool drainer) {
  if (onSiphonsPlaced) onSiphonsPlaced(drainer);
}

double ScreenAttacks::clock() const {
  return eng::nowMs();
}

}  // namespace screen_attacks
