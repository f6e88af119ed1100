// The five versus attacks between the two screens, without the link: the
// buying side's messages, the struck side's answers, Backfire's turning an
// attack back, and what each message does to this screen's field. The
// screen hands it every attack message it receives (tags 14 to 23) and
// sends what it is given through Host::sendPriority; the looks that live on
// the screen (the tug-of-war bar, the flashes, the music, the tutorial
// cards) go through Host as well.
//
//   buying:    buy(id, gameOver) from the column's covered release
//   receiving: receive(message, copy) from netpairReceived
//   each running frame: drain(dt, target) at the light's growth step, then
//              runningFrame(dt) after the fog step; the frenzy itself ends in
//              the spawner's wave logic (play_options attackFrenzy)
//   the touch pipeline: stroke(at, gesture) for each finished straight
//              stroke; the contact pass's onMoteCaught hook: moteCaught(slot)
//   a new game: reset()
//
// The link may deliver a priority message twice. A caller that knows which
// arrivals are copies of one send passes the same `copy` identity with each:
// a copy changes nothing a second time (no enemies placed again, no mote
// granted again, no attack answered twice).
#pragma once

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/rng.h"
#include "foundation/vector2.h"
#include "gameplay/play_field.h"
#include "versus/attack_meter.h"
#include "versus/backfire.h"
#include "versus/siphon_attack.h"
#include "versus/vs_messages.h"

namespace attack_exchange {

// Whether the exchange acts on a tag: 14 (TFLASH_PING) to 23
// (LSIPHON_SEND_PHOTON).
bool isAttackTag(vs_messages::Tag tag);

// One send's identity, shared by every copy the link delivers of it.
using CopyId = std::uint64_t;

// What the exchange needs of the screen.
class Host {
 public:
  virtual ~Host();
  // The acknowledged channel to the opponent (nothing without a link).
  virtual void sendPriority(const nlohmann::json& message) = 0;
  // The attack's icon on the tug-of-war bar: beside "Opponent" for one this
  // side sent (`mine`), beside "You" (with the shake) for one that struck it.
  virtual void showHitFeedback(const std::string& effect, bool mine) = 0;
  // The white flash of a Teleport Flash leaving.
  virtual void flashScreen() = 0;
  // A black ring where a creature left or arrived.
  virtual void showTeleportRing(const vector2& at) = 0;
  // A Begin Frenzy struck: spawner::receiveFrenzy on the screen.
  virtual void startFrenzy() = 0;
  // A fog wave began on this screen (the screen shows its picture 3250 ms
  // later).
  virtual void fogWaveBegan() = 0;
  // Siphons (`drainer` false) or providers (true) were placed: the tutorial
  // card of that side, when unseen.
  virtual void siphonsPlaced(bool drainer) = 0;
  // The engine's clock, ms.
  virtual double clock() const = 0;
};

class Exchange {
 public:
  // The siphons stand on `field`; every draw comes from `rng`, the screen's
  // one generator. The exchange must go before the field.
  Exchange(play_field::PlayField& field, eng::Rng& rng, Host& host);

  attack_meter::Meter meter;
  backfire::Backfire backfire;
  siphon_attack::Siphons siphons;

  // A release on the column's button `id`: takes the price when the meter
  // covers it and then, unless the game is over, launches the attack. False
  // when the price was not covered (nothing happens).
  bool buy(const std::string& id, bool gameOver);
  // The attack itself, unpaid.
  void launch(const std::string& id);

  // A received message, as the codec decoded it. Tags other than 14 to 23
  // are not the exchange's and are ignored.
  void receive(const vs_messages::Message& message, std::optional<CopyId> copy = std::nullopt);
  // The same from the wire: decoded first; one the codec refuses changes
  // nothing and is logged once.
  void receive(const nlohmann::json& message, std::optional<CopyId> copy = std::nullopt);

  // A finished straight stroke centred at `at`: a siphon it breaks is
  // reported to the drainer.
  void stroke(const vector2& at, const std::string& gesture);
  // A siphon of slot 1 to 4 caught a mote: reported to the drainer.
  void moteCaught(int slot);

  // The light's growth step: the siphons' drain (the motes made).
  int drain(double dt, double& target) { return siphons.drain(dt, target, rng_); }
  // The rest of a running frame: Backfire's clock (its refund when it ran
  // out unused) and the providers' motes.
  void runningFrame(double dt);

  // A new game: the meter empties and the siphons and providers go; an
  // armed Backfire stays armed.
  void reset();

  // What the checks read: Backfire's time left, the frenzy's (the caller's),
  // the slots holding siphons.
  nlohmann::ordered_json record(std::optional<double> frenzyLeft) const;

  // Copies of a send dropped so far, and malformed messages refused.
  int copiesDropped() const { return copiesDropped_; }
  int refused() const { return refused_; }

 private:
  void teleportOut();
  void lightSiphonOut();
  void struckByFog(bool reflected);
  void struckByFrenzy(bool reflected);
  void send(const vs_messages::Message& message);
  void showRings(std::vector<vector2> places);
  bool firstCopy(vs_messages::Tag tag, std::optional<CopyId> copy);

  play_field::PlayField& field_;
  eng::Rng& rng_;
  Host& host_;
  // The copies seen lately, oldest first, bounded.
  std::deque<std::pair<int, CopyId>> seenOrder_;
  std::set<std::pair<int, CopyId>> seen_;
  int copiesDropped_ = 0, refused_ = 0;
};

}  // namespace attack_exchange
