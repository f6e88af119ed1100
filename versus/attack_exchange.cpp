#include "versus/attack_exchange.h"

#include "engine/log.h"
#include "versus/fog_wave.h"
#include "versus/teleport_flash.h"

namespace attack_exchange {

namespace {

// Enough to outlast any copy the link still resends.
constexpr std::size_t kCopiesKept = 512;

nlohmann::json msg(int tag) {
  return nlohmann::json::array({tag});
}

nlohmann::json msg(int tag, const nlohmann::json& value) {
  return nlohmann::json::array({tag, value});
}

std::optional<long long> wholeAt(const nlohmann::json& m, std::size_t i) {
  if (i >= m.size() || !m[i].is_number_integer()) return std::nullopt;
  return m[i].get<long long>();
}

bool markedReflected(const nlohmann::json& m) {
  return m.size() > 1 && m[1].is_boolean() && m[1].get<bool>();
}

}  // namespace

bool isAttackTag(long long tag) {
  return tag >= TFLASH_PING && tag <= LSIPHON_SEND_PHOTON;
}

Host::~Host() = default;

Exchange::Exchange(play_field::PlayField& field, eng::Rng& rng, Host& host)
    : siphons(field), field_(field), rng_(rng), host_(host) {}

bool Exchange::buy(const std::string& id, bool gameOver) {
  const auto price = attack_meter::price(id);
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
  static const std::pair<const char*, int> kSends[] = {{"teleport_flash", TFLASH_PING},
                                                       {"light_siphon", LSIPHON_PING},
                                                       {"send_fog", SFOG_SEND},
                                                       {"begin_frenzy", BFRENZY_SEND}};
  for (const auto& [name, tag] : kSends) {
    if (id != name) continue;
    host_.showHitFeedback(id, true);
    host_.sendPriority(msg(tag));
    return;
  }
}

void Exchange::refuse(const nlohmann::json& message, const std::string& why) {
  ++refused_;
  eng::logLine("versus: refused attack message " + message.dump() + ": " + why);
}

bool Exchange::firstCopy(long long tag, std::optional<CopyId> copy) {
  if (!copy) return true;
  const auto key = std::make_pair(tag, *copy);
  if (seen_.count(key)) {
    ++copiesDropped_;
    return false;
  }
  seen_.insert(key);
  seenOrder_.push_back(key);
  if (seenOrder_.size() > kCopiesKept) {
    seen_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  return true;
}

void Exchange::receive(const nlohmann::json& message, std::optional<CopyId> copy) {
  if (!message.is_array()) return;
  const auto tag = wholeAt(message, 0);
  if (!tag || !isAttackTag(*tag)) return;
  if (!firstCopy(*tag, copy)) return;
  switch (*tag) {
    case TFLASH_PING:
    case LSIPHON_PING: {
      const bool flash = *tag == TFLASH_PING;
      const int pong = flash ? TFLASH_PONG : LSIPHON_PONG;
      if (backfire.armed()) {
        host_.sendPriority(msg(pong, false));
        backfire.use();
        if (flash)
          teleportOut();
        else
          lightSiphonOut();
      } else {
        host_.sendPriority(msg(pong, true));
        host_.showHitFeedback(flash ? "teleport_flash" : "light_siphon", false);
      }
      return;
    }
    case TFLASH_PONG:
    case LSIPHON_PONG: {
      if (message.size() < 2 || !message[1].is_boolean())
        return refuse(message, "its answer is not true or false");
      const bool flash = *tag == TFLASH_PONG;
      if (message[1].get<bool>()) {
        if (flash)
          teleportOut();
        else
          lightSiphonOut();
      } else {
        backfire.flash();
        if (flash) host_.showHitFeedback("counter_attack", false);
      }
      return;
    }
    case TFLASH_SEND:
      return placeArrivals(message);
    case BFRENZY_SEND:
    case SFOG_SEND: {
      const bool fog = *tag == SFOG_SEND;
      if (backfire.armed()) {
        backfire.use();
        host_.showHitFeedback("counter_attack", true);
        host_.sendPriority(msg(static_cast<int>(*tag), true));
        return;
      }
      if (fog)
        struckByFog(markedReflected(message));
      else
        struckByFrenzy(markedReflected(message));
      return;
    }
    case LSIPHON_SEND:
      siphons.placeAbsorbers();
      host_.siphonsPlaced(false);
      return;
    case LSIPHON_KILL:
    case LSIPHON_SEND_PHOTON: {
      const auto slot = wholeAt(message, 1);
      if (!slot || *slot < 1 || *slot > static_cast<long long>(light_siphons::SLOTS))
        return refuse(message, "its slot is not 1 to 4");
      if (*tag == LSIPHON_KILL) {
        host_.showHitFeedback("light_siphon", false);
        siphons.removeProvider(static_cast<int>(*slot));
      } else {
        siphons.requestMote(static_cast<int>(*slot));
      }
      return;
    }
    default:
      return;
  }
}

void Exchange::teleportOut() {
  host_.flashScreen();
  teleport_flash::Departure d = teleport_flash::sendAway(field_);
  host_.sendPriority(teleport_flash::message(host_.clock(), d.records));
  showRings(std::move(d.places));
}

void Exchange::placeArrivals(const nlohmann::json& message) {
  std::string why;
  const auto records = teleport_flash::decode(message, &why);
  if (!records) return refuse(message, why);
  showRings(teleport_flash::place(field_, *records));
}

void Exchange::showRings(std::vector<vector2> places) {
  for (const vector2& at : teleport_flash::ringPoints(std::move(places), rng_))
    host_.showTeleportRing(at);
}

void Exchange::lightSiphonOut() {
  siphons.placeProviders();
  host_.sendPriority(msg(LSIPHON_SEND));
  host_.siphonsPlaced(true);
}

void Exchange::struckByFog(bool reflected) {
  if (reflected) backfire.flash();
  host_.showHitFeedback(reflected ? "counter_attack" : "send_fog", false);
  fog_wave::send(field_, rng_);
  host_.fogWaveBegan();
}

void Exchange::struckByFrenzy(bool reflected) {
  if (reflected) backfire.flash();
  host_.showHitFeedback(reflected ? "counter_attack" : "begin_frenzy", false);
  host_.startFrenzy();
}

void Exchange::stroke(const vector2& at, const std::string& gesture) {
  if (auto slot = siphons.stroke(at, gesture, host_.clock()))
    host_.sendPriority(msg(LSIPHON_KILL, *slot));
}

void Exchange::moteCaught(int slot) {
  host_.sendPriority(msg(LSIPHON_SEND_PHOTON, slot));
}

void Exchange::runningFrame(double dt) {
  if (backfire.tick(dt)) meter.add(attack_meter::BACKFIRE_REFUND);
  siphons.emitProviderMotes(rng_);
}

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
