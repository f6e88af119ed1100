// The versus attacks plugged into a game screen: the exchange with the
// screen as its host. Building it hooks the screen's pass options (hand
// kills fill the meter, motes the siphons catch are reported, frenzies end
// on their own timer), so build it after the screen has chosen its options.
//
// What the versus screen calls:
//   - setupPowerups: attack_column::setupPowerups(panel, [&](id) {
//       return attacks.exchange().buy(id, dead()); }) and, every frame,
//     column.show(attacks.exchange().meter.level());
//   - netpairReceived: attacks.exchange().receive(message, copy) for tags 14
//     to 23 (copy: the identity the link gives each send's copies);
//   - each running frame: attacks.drain(dt, target) at the growth step,
//     spawner::runWaveLogic (the frenzy's end), attacks.runningFrame(dt)
//     after the fog step (field->tickFogs), and the Backfire overlay from
//     exchange().backfire.overlayAlpha() and backfire::crossfade;
//   - each finished straight stroke: attacks.exchange().stroke(at, gesture);
//   - reset(): attacks.reset();
//   - the GAME line's `attacks`: attacks.record();
//   - onHitFeedback: the tug-of-war bar's showEffect; onSiphonsPlaced: the
//     siphon tutorial cards.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/rng.h"
#include "game_normal/game_screen.h"
#include "versus/attack_exchange.h"

namespace screen_attacks {

// The full-screen picture that sweeps over a screen as Send Fog's clouds
// close in.
inline constexpr const char* FOG_FLASH_IMAGE = "imgs/bg_send_fog.jpg";
inline constexpr double FOG_FLASH_AT_MS = 3250;
inline constexpr double FOG_FLASH_FADE_MS = 250;
// The screen shakes this long when an attack strikes it.
inline constexpr double STRUCK_SHAKE_MS = 250;

class ScreenAttacks final : public attack_exchange::Host {
 public:
  // `rng` is the screen's one generator.
  ScreenAttacks(game_screen::GameScreen& g, eng::Rng& rng);
  ~ScreenAttacks() override;
  ScreenAttacks(const ScreenAttacks&) = delete;
  ScreenAttacks& operator=(const ScreenAttacks&) = delete;

  attack_exchange::Exchange& exchange() { return *exchange_; }
  const attack_exchange::Exchange& exchange() const { return *exchange_; }

  // The screen's own looks.
  std::function<void(const std::string& effect, bool mine)> onHitFeedback;
  std::function<void(bool drainer)> onSiphonsPlaced;

  int drain(double dt, double& target) { return exchange_->drain(dt, target); }
  void runningFrame(double dt) { exchange_->runningFrame(dt); }
  void reset() { exchange_->reset(); }
  // {counter_attack: ms left, frenzy: ms left, siphons: [slots]}.
  nlohmann::ordered_json record() const;

  // --- attack_exchange::Host
  void sendPriority(const nlohmann::json& message) override;
  void showHitFeedback(const std::string& effect, bool mine) override;
  void flashScreen() override;
  void showTeleportRing(const vector2& at) override;
  void startFrenzy() override;
  void fogWaveBegan() override;
  void siphonsPlaced(bool drainer) override;
  double clock() const override;

 private:
  game_screen::GameScreen& g_;
  std::unique_ptr<attack_exchange::Exchange> exchange_;
};

}  // namespace screen_attacks
