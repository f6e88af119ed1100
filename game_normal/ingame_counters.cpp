/*
 * Keeps one game's counts by name. A schema fixes the names, their print order, start values and
 * rounding; slot() turns a name into a place in the counters or the late figures, and get, has and
 * set go through it. add, raise and countKill build on get and set, so they share the rounding and
 * the refusal of unknown names. toJson and assignFrom carry a record out and back. The flag
 * functions read a record after it has been counted into, most of them together with lifetime
 * totals.
 */
#include "game_normal/ingame_counters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/userdata.h"
#include "gameplay/totem.h"

namespace ingame_counters {

namespace {

Field whole(const char* name, double start = 0) {
  return {name, Number::Whole, start, false};
}
Field real(const char* name) {
  return {name, Number::Real, 0, false};
}
Field keptReal(const char* name) {
  return {name, Number::Real, 0, true};
}

const std::vector<std::string> kPhotonFigures = {"photons_gained_base", "photons_gained_bonus"};

// A count read from a file: a finite number of 0 or more.
std::optional<double> savedNumber(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

// Beyond this a saved count is taken for damage: no game comes near it.
constexpr double kLargestSavedCount =
    static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);

// A count prints as a whole number while one can hold it.
nlohmann::ordered_json wholeJson(double v) {
  // The bound keeps the cast within the range of int64, outside which its result is undefined.
  // Larger values go to jsonNumber, which prints them as floating point.
  if (std::fabs(v) < kLargestSavedCount) return static_cast<std::int64_t>(v);
  return jsonNumber(v);
}

}  // namespace

Schema normalSchema(const std::string& mode) {
  Schema s;
  s.mode = mode;
  // countKill puts names together from kind and level, such as `lvl4_tap_kills`, so these
  // spellings have to match what it builds.
  s.fields = {
      whole("kills"), whole("tap_kills"), whole("flick_kills"), whole("slash_kills"),
      whole("ender_kills"), whole("fogmite_kills"), real("longest_time_without_powerup"),
      real("max_radius"),  // fractional under the dark resistance
      whole("done_something"), real("max_pause_time"), whole("lvl4_tap_kills"),
      whole("lvl4_flick_kills"), whole("lvl4_slash_kills"), whole("lvl0_tap_kills"),
      whole("lvl0_flick_kills"), whole("lvl0_slash_kills"),
      // Enemies sent through a black hole; nothing in these games sends any.
      whole("sent_tap"), whole("sent_flick"), whole("sent_slash"), whole("times_paused"),
      keptReal("total_consecutive_time"),  // ms over every game recorded this visit
      real("ctime"),                       // ms of game time when the game was recorded
      whole("wave_number", 1), whole("used_nova"), whole("used_supernova"),
      whole("used_wipeout_tap"), whole("used_wipeout_flick"), whole("used_wipeout_slash"),
      whole("flick_dragged"),
      whole("max_kills_in_a_tap"),  // Darkmites only
  };
  s.late = kPhotonFigures;
  return s;
}

Schema versusSchema() {
  // Derived from the Normal record, so a counter added there appears here too.
  Schema s = normalSchema("versus");
  s.fields.erase(std::remove_if(s.fields.begin(), s.fields.end(),
                                [](const Field& f) { return f.name == "wave_number"; }),
                 s.fields.end());
  return s;
}

Schema evsunSchema() {
  // This record has always kept any number a saved copy gave it, counts
  // included, so every counter takes a real number.
  auto n = [](std::string name, bool kept = false) {
    return Field{std::move(name), Number::Real, 0, kept};
  };
  Schema s;
  s.mode = "evsun";
  s.fields = {n("kills"),
              n("tap_kills"),
              n("flick_kills"),
              n("slash_kills"),
              n("max_radius"),
              n("done_something", true),
              n("max_pause_time"),
              n("lvl4_tap_kills"),
              n("lvl0_tap_kills"),
              n("light_absorbed"),
              n("max_time_without_absorbing_light"),
              n("times_paused"),
              n("total_consecutive_time", true),
              n("ctime"),
              n("max_kills_in_a_tap"),
              n("a_totems"),
              n("t_totems")};
  // Appends every "a_" counter, then every "t_" one. Totem indices run from 1 to KIND_COUNT
  // inclusive, and each must have an id, since the result is dereferenced without a test.
  for (const char* prefix : {"a_", "t_"})
    for (int k = 1; k <= totem::KIND_COUNT; ++k)
      s.fields.push_back(n(prefix + *totem::getTotemIdFromIdx(k)));
  s.late = kPhotonFigures;
  return s;
}

nlohmann::ordered_json jsonNumber(double v) {
  // Below 9e15, just under 2^53, a double holds every whole number exactly. So 12.0 becomes 12,
  // while 12.5, 1e16, NaN and the infinities stay doubles.
  if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
  return v;
}

// ---------------------------------------------------------------------------
// The record

IngameCounters::IngameCounters(Schema schema)
    : mode(schema.mode), schema_(std::move(schema)), late_(schema_.late.size()) {
  // values_ runs parallel to schema_.fields, index for index, and late_ to schema_.late; the
  // lookups rely on both staying so. Late figures start empty, not at 0.
  for (const Field& f : schema_.fields) values_.push_back(f.start);
}

// Counters are searched before late figures, and a null `field` tells the caller to use late_. The
// pointer leads into this record's own schema, so use the slot at once rather than keep it.
std::optional<IngameCounters::Slot> IngameCounters::slot(const std::string& name) const {
  for (std::size_t i = 0; i < schema_.fields.size(); ++i)
    if (schema_.fields[i].name == name) return Slot{&schema_.fields[i], i};
  for (std::size_t i = 0; i < schema_.late.size(); ++i)
    if (schema_.late[i] == name) return Slot{nullptr, i};
  return std::nullopt;
}

double IngameCounters::get(const std::string& name) const {
  const auto s = slot(name);
  if (!s) return 0;
  return s->field ? values_[s->index] : late_[s->index].value_or(0);
}

bool IngameCounters::has(const std::string& name) const {
  const auto s = slot(name);
  return s && (s->field || late_[s->index]);
}

bool IngameCounters::knows(const std::string& name) const {
  return slot(name).has_value();
}

bool IngameCounters::set(const std::string& name, double v) {
  const auto s = slot(name);
  if (!s) return false;
  // Late figures are stored as given, whole counters are floored: 3.7 becomes 3.
  if (!s->field)
    late_[s->index] = v;
  else
    values_[s->index] = s->field->number == Number::Whole ? std::floor(v) : v;
  return true;
}

// Rounding happens at each call, so fractions never build up in a whole counter: 3 plus 0.5 stays
// 3 however often it is added. Adding to an unwritten late figure starts from 0 and makes it
// present.
bool IngameCounters::add(const std::string& name, double v) {
  return set(name, get(name) + v);
}

void IngameCounters::raise(const std::string& name, double v) {
  if (v > get(name)) set(name, v);
}

void IngameCounters::reset() {
  for (std::size_t i = 0; i < schema_.fields.size(); ++i)
    if (!schema_.fields[i].kept) values_[i] = schema_.fields[i].start;
}

// A "tap" kill at level 4 raises `tap_kills`, `kills` and `lvl4_tap_kills`; at level 2 only the
// first two. An empty level equals neither 0 nor 4, so it is never dereferenced. Names the schema
// lacks are dropped by set.
void IngameCounters::countKill(const std::string& kind, std::optional<int> lvl) {
  add(kind + "_kills");
  if (kind != "fogmite") add("kills");
  if (lvl == 0 || lvl == 4) add("lvl" + std::to_string(*lvl) + "_" + kind + "_kills");
}

nlohmann::ordered_json IngameCounters::toJson() const {
  nlohmann::ordered_json j;
  if (schema_.withMode) j["mode"] = mode;
  for (std::size_t i = 0; i < schema_.fields.size(); ++i)
    j[schema_.fields[i].name] =
        schema_.fields[i].number == Number::Whole ? wholeJson(values_[i]) : jsonNumber(values_[i]);
  for (std::size_t i = 0; i < schema_.late.size(); ++i)
    if (late_[i]) j[schema_.late[i]] = jsonNumber(*late_[i]);
  return j;
}

// Goes through the copy's keys rather than the schema's, so a counter the copy leaves out keeps
// its present value. `mode` is handled apart because slot() does not know it.
void IngameCounters::assignFrom(const nlohmann::json& copy) {
  if (!copy.is_object()) return;
  for (const auto& [key, v] : copy.items()) {
    if (key == "mode") {
      if (v.is_string()) mode = v.get<std::string>();
      continue;
    }
    const auto s = slot(key);
    const auto n = savedNumber(v);
    if (!s || !n) continue;
    // Only whole counters have this upper limit; real ones and late figures take any finite number
    // of 0 or more.
    if (s->field && s->field->number == Number::Whole && *n > kLargestSavedCount) continue;
    set(key, *n);
  }
}

// ---------------------------------------------------------------------------
// Flags

void flagOnce(const std::string& key) {
  // Reading first avoids a save each time a condition that already holds is met again.
  if (misc_get(key) != 1) misc_set(key, 1);
}

void recordRadius(IngameCounters& c, double r) {
  // Only a new largest radius goes further. With 240 recorded, 255 is stored and raises the flag;
  // a later 252 returns here.
  if (r <= c.get("max_radius")) return;
  c.set("max_radius", r);
  if (r >= SOLARHARVESTER_RADIUS) flagOnce("solarharvester");
}

// Adds this game's counts to the lifetime totals: 40 kills now and 60 before reach 100. Call it
// after countKill, or the latest kill is left out, and before the game is credited to the totals,
// or its kills count twice.
void checkKillFlags(const IngameCounters& c, std::optional<int> lvl) {
  if (c.get("kills") + misc_get("enemies_killed") >= NOVSHADOWSLAYER_KILLS)
    flagOnce("novshadowslayer");
  if (c.get("tap_kills") + misc_get("tap_killed") >= CONNOISEUR_KILLS &&
      c.get("flick_kills") + misc_get("flick_killed") >= CONNOISEUR_KILLS &&
      c.get("slash_kills") + misc_get("slash_killed") >= CONNOISEUR_KILLS)
    flagOnce("connoiseur");
  if (lvl == 0) {
    // The three kinds are pooled here, unlike the test above, where each kind has to reach its own
    // mark. Counters the record lacks add 0.
    const double total = c.get("lvl0_tap_kills") + c.get("lvl0_flick_kills") +
                         c.get("lvl0_slash_kills") + misc_get("lvl0_tap_killed") +
                         misc_get("lvl0_flick_killed") + misc_get("lvl0_slash_killed");
    if (total >= WARDENSWRATH_KILLS) flagOnce("wardenswrath");
  }
  // Looks at this game alone, with no lifetime totals: 30, 30 and 29 are not enough.
  if (lvl == 4 && c.get("lvl4_tap_kills") >= DEATHBRINGER_KILLS &&
      c.get("lvl4_flick_kills") >= DEATHBRINGER_KILLS &&
      c.get("lvl4_slash_kills") >= DEATHBRINGER_KILLS)
    flagOnce("deathbringer");
}

}  // namespace ingame_counters
