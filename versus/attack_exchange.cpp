/*
 * Carries an attack from its purchase to its effect on either screen. Fog and frenzy go out as a
 * single strike, while the teleport and the siphons take three steps: a ping, the opponent's yes
 * or no, then the effect message sent from teleportOut or lightSiphonOut. Incoming messages pass
 * the tag and copy checks before they are sorted by their variant type. An armed Backfire is
 * consulted where an attack first arrives, and using it up makes the attack run the other way.
 */
#include "versus/attack_exchange.h"

#include "engine/log.h"
#include "gameplay/attack_looks.h"
#include "gameplay/fog_wave.h"
#include "versus/teleport_flash.h"

namespace attack_exchange {

namespace {

using vs_messages::Tag;

// Enough to outlast any copy the link still resends.
constexpr std::size_t kCopiesKept = 512;

}  // namespace

bool isAttackTag(vs_messages::Tag tag) {
  const int t = static_cast<int>(tag);
  // A range test on the enum's numbers, so the attack tags must stay contiguous between these two
  // ends.
  return t >= static_cast<int>(Tag::TFLASH_PING) && t <= static_cast<int>(Tag::LSIPHON_SEND_PHOTON);
}

Host::~Host() = default;

Exchange::Exchange(play_field::PlayField& field, eng::Rng& rng, Host& host)
    : siphons(field), field_(field), rng_(rng), host_(host) {}

void Exchange::send(const vs_messages::Message& message) {
  host_.sendPriority(vs_messages::encode(message));
}

bool Exchange::buy(const std::string& id, bool gameOver) {
  const auto price = attack_meter::price(id);
  // The points are gone from here on, even when the game is over and nothing is launched.
  if (!price || !meter.pay(*price)) return false;
  if (!gameOver) launch(id);
  return true;
}

void Exchange::launch(const std::string& id) {
  if (id == "counter_attack") {
    // The opponent is not told.
    backfire.arm();
    return;
  }
  static const std::pair<const char*, Tag> kSends[] = {{"teleport_flash", Tag::TFLASH_PING},
                                                       {"light_siphon", Tag::LSIPHON_PING},
                                                       {"send_fog", Tag::SFOG_SEND},
                                                       {"begin_frenzy", Tag::BFRENZY_SEND}};
  for (const auto& [name, tag] : kSends) {
    if (id != name) continue;
    host_.showHitFeedback(id, true);
    // A strike takes effect on arrival, and its false marks it as not reflected. A bare ping only
    // asks, and this side acts once the answer comes back to receive().
    send(tag == Tag::SFOG_SEND || tag == Tag::BFRENZY_SEND
             ? vs_messages::Message(vs_messages::Strike{tag, false})
             : vs_messages::Message(vs_messages::Bare{tag}));
    return;
  }
}

bool Exchange::firstCopy(Tag tag, std::optional<CopyId> copy) {
  // Without an identity there is nothing to compare, so the message counts as new each time.
  if (!copy) return true;
  // The tag is part of the key, so equal ids under different tags do not hide each other.
  const auto key = std::make_pair(static_cast<int>(tag), *copy);
  if (seen_.count(key)) {
    ++copiesDropped_;
    return false;
  }
  seen_.insert(key);
  seenOrder_.push_back(key);
  // The deque and the set hold the same keys and must change together; the deque only remembers
  // which is oldest.
  if (seenOrder_.size() > kCopiesKept) {
    seen_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  return true;
}

void Exchange::receive(const nlohmann::json& message, std::optional<CopyId> copy) {
  const vs_messages::Decoded d = vs_messages::decode(message);
  if (d) return receive(*d.message, copy);
  // What is no game message at all (a late lobby record) is not ours to report.
  if (d.notGameMessage()) return;
  const auto tag = message.is_array() && !message.empty() ? vs_messages::wholeNumber(message[0])
                                                          : std::optional<std::int64_t>();
  // Only a refused message whose first element is an attack tag is counted and logged; the rest is
  // dropped silently.
  if (!tag || *tag < static_cast<int>(Tag::TFLASH_PING) ||
      *tag > static_cast<int>(Tag::LSIPHON_SEND_PHOTON))
    return;
  ++refused_;
  eng::logLine("versus: refused attack message " + message.dump() + ": " + d.reason);
}

void Exchange::receive(const vs_messages::Message& message, std::optional<CopyId> copy) {
  const Tag tag = vs_messages::tagOf(message);
  // The tag is tested first, so messages the exchange ignores take no room in the memory of
  // copies.
  if (!isAttackTag(tag) || !firstCopy(tag, copy)) return;
  if (const auto* t = std::get_if<vs_messages::TeleportFlash>(&message)) {
    showRings(teleport_flash::place(field_, t->records));
  } else if (const auto* a = std::get_if<vs_messages::Answer>(&message)) {
    const bool flash = tag == Tag::TFLASH_PONG;
    // The answer to a ping of this side. Accepted, the attack now goes out from here; refused, the
    // opponent's Backfire turned it back and this side only shows that.
    if (a->accepted) {
      if (flash)
        teleportOut();
      else
        lightSiphonOut();
    } else {
      backfire.flash();
      if (flash) host_.showHitFeedback("counter_attack", false);
    }
  } else if (const auto* s = std::get_if<vs_messages::Strike>(&message)) {
    // Reflected strikes are tested too, so with both sides armed a strike can bounce twice. Each
    // bounce uses up a Backfire, which ends the exchange.
    if (backfire.armed()) {
      backfire.use();
      host_.showHitFeedback("counter_attack", true);
      send(vs_messages::Strike{tag, true});
    } else if (tag == Tag::SFOG_SEND) {
      struckByFog(s->reflected);
    } else {
      struckByFrenzy(s->reflected);
    }
  } else if (const auto* m = std::get_if<vs_messages::SlotMessage>(&message)) {
    // A kill means the opponent broke the siphon in this slot, so its provider goes. Otherwise the
    // opponent's siphon caught a mote, and this side is asked to supply one.
    if (tag == Tag::LSIPHON_KILL) {
      host_.showHitFeedback("light_siphon", false);
      siphons.removeProvider(m->slot);
    } else {
      siphons.requestMote(m->slot);
    }
  } else if (tag == Tag::LSIPHON_SEND) {
    siphons.placeAbsorbers();
    host_.siphonsPlaced(false);
  } else if (tag == Tag::TFLASH_PING || tag == Tag::LSIPHON_PING) {
    const bool flash = tag == Tag::TFLASH_PING;
    const Tag pong = flash ? Tag::TFLASH_PONG : Tag::LSIPHON_PONG;
    // Turned back, the ping is answered with a refusal and this side carries out the attack as if
    // it had launched it.
    if (backfire.armed()) {
      send(vs_messages::Answer{pong, false});
      backfire.use();
      if (flash)
        teleportOut();
      else
        lightSiphonOut();
    } else {
      send(vs_messages::Answer{pong, true});
      host_.showHitFeedback(flash ? "teleport_flash" : "light_siphon", false);
    }
  }
}

void Exchange::teleportOut() {
  host_.flashScreen();
  // The field must be changed first, since the message is built from the records of what left; the
  // places are kept apart for the rings.
  teleport_flash::Departure d = teleport_flash::sendAway(field_);
  send(teleport_flash::message(host_.clock(), std::move(d.records)));
  showRings(std::move(d.places));
}

void Exchange::showRings(std::vector<vector2> places) {
  for (const vector2& at : attack_looks::ringPlaces(places)) host_.showTeleportRing(at);
}

void Exchange::lightSiphonOut() {
  siphons.placeProviders();
  send(vs_messages::Bare{Tag::LSIPHON_SEND});
  host_.siphonsPlaced(true);
}

void Exchange::struckByFog(bool reflected) {
  if (reflected) backfire.flash();
  host_.showHitFeedback(reflected ? "counter_attack" : "send_fog", false);
  fog_wave::sendWave(field_, field_.lightPosition(),
                     field_.light->r_radius + fog_wave::GAME_CLEAR_MARGIN);
  host_.fogWaveBegan();
}

void Exchange::struckByFrenzy(bool reflected) {
  if (reflected) backfire.flash();
  host_.showHitFeedback(reflected ? "counter_attack" : "begin_frenzy", false);
  host_.startFrenzy();
}

void Exchange::stroke(const vector2& at, const std::string& gesture) {
  // An empty result means the stroke broke no siphon, and nothing is sent.
  if (auto slot = siphons.stroke(at, gesture, host_.clock()))
    send(vs_messages::SlotMessage{Tag::LSIPHON_KILL, *slot});
}

void Exchange::moteCaught(int slot) {
  send(vs_messages::SlotMessage{Tag::LSIPHON_SEND_PHOTON, slot});
}

void Exchange::runningFrame(double dt) {
  // tick() returns true only in the frame the armed time runs out, so the refund is paid once.
  if (backfire.tick(dt)) meter.add(attack_meter::BACKFIRE_REFUND);
  siphons.emitProviderMotes(rng_);
}

// The copy memory and the two counters also survive, so a late copy from the previous game is
// still dropped.
void Exchange::reset() {
  meter.reset();
  siphons.clear();
}

nlohmann::ordered_json Exchange::record(std::optional<double> frenzyLeft) const {
  nlohmann::ordered_json j;
  const auto left = backfire.msLeft();
  j["counter_attack"] = left ? nlohmann::ordered_json(*left) : nlohmann::ordered_json(0);
  j["frenzy"] = frenzyLeft ? nlohmann::ordered_json(*frenzyLeft) : nlohmann::ordered_json(0);
  j["siphons"] = siphons.absorberSlots();
  return j;
}

}  // namespace attack_exchange
