/*
 * Reads and changes the player's progress in one shared JSON object, USERDATA, repairing it along
 * the way. The numeric accessors first make sure their field exists with the right type, through
 * record(), objectField() and numberField(), and then read or write it in place. Changes happen in
 * memory; most setters write the whole record to the file only when their save argument is on,
 * while upgrade levels and free shares save every time. A saving change under misc goes through
 * misc_save(), which runs the installed hooks around the write.
 */
#include "foundation/userdata.h"

#include <array>
#include <initializer_list>

#include "engine/log.h"
#include "engine/native.h"
#include "foundation/utils_save.h"

using nlohmann::json;

double W = 640;
double H = 960;
bool IS_IPAD = false;
json USERDATA = json::object();

namespace {

constexpr double kStartingPhotons = 350;
constexpr double kDefaultAudioLevel = 0.5;
constexpr int kMaxUpgradeLevel = 5;
constexpr int kLoyalCustomerDays = 10;

constexpr std::array<const char*, 5> kPowerupIds = {"nova", "wipeout_tap", "wipeout_flick",
                                                    "wipeout_slash", "supernova"};
constexpr std::array<const char*, 5> kUpgradeNames = {
    "photoabsorption", "luminescence", "darkresistance", "lightsummoner", "brightshieldrune"};

// A stored number as a whole number; out-of-range values are clamped rather
// than left to undefined conversion.
int toInt(double d) {
  // Only NaN differs from itself. Both range tests below are false for it, so without this line it
  // would reach the cast.
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}

// One lasting null that recordField() can return by reference when there is no member to point at.
const json& nullValue() {
  static const json n;
  return n;
}

// The record itself; anything but an object counts as an empty record.
json& record() {
  if (!USERDATA.is_object()) USERDATA = json::object();
  return USERDATA;
}

// parent[key] as an object, replacing a missing or wrongly typed value.
json& objectField(json& parent, const std::string& key) {
  // For a missing key, operator[] inserts a null, which fails the type test and is replaced like
  // any other wrong type.
  json& v = parent[key];
  if (!v.is_object()) v = json::object();
  return v;
}

// parent[key] as a number, replacing a missing or wrongly typed value.
json& numberField(json& parent, const std::string& key, double fallback) {
  json& v = parent[key];
  if (!v.is_number()) v = utils_save::numberValue(fallback);
  return v;
}

void setNumber(json& parent, const std::string& key, double value) {
  parent[key] = utils_save::numberValue(value);
}

// parent[key] as a record whose named members are all numbers.
json& numbersRecord(json& parent, const std::string& key,
                    std::initializer_list<const char*> members) {
  json& r = objectField(parent, key);
  for (const char* m : members) numberField(r, m, 0);
  return r;
}

// Writes the record without running the hooks; only misc_save() runs those.
void saveIf(bool save) {
  if (save) utils_save::saveUserData(USERDATA);
}

bool isPowerupId(const std::string& id) {
  for (const char* p : kPowerupIds)
    if (id == p) return true;
  return false;
}

json& dailyprize() {
  dailyprize_assertField();
  return USERDATA["dailyprize"];
}

json& dailyfree() {
  dailyfree_assertField();
  return USERDATA["dailyfree"];
}

void takeFreeShareToday(const char* service) {
  dailyfree()[service] = recordDateJson(today());
  utils_save::saveUserData(USERDATA);
}

bool freeShareGood(const char* service) {
  const std::optional<RecordDate> taken = recordDateFrom(recordField(dailyfree(), service));
  // A missing or malformed date reads as never taken, so a damaged entry leaves the share
  // available.
  return !taken || !(*taken == today());
}

}  // namespace

// Only null and false are unset: a stored 0 or an empty text counts as set.
bool isSet(const json& value) {
  return !value.is_null() && !(value.is_boolean() && !value.get<bool>());
}

const json& recordField(const json& r, const std::string& key) {
  if (!r.is_object()) return nullValue();
  auto it = r.find(key);
  // Both branches are const references, so nothing is copied, and the result is good only as long
  // as the record keeps that member.
  return it == r.end() ? nullValue() : *it;
}

RecordDate recordDateOf(const eng::LocalDate& date) {
  return {date.year, date.month, date.day};
}

RecordDate today() {
  return recordDateOf(eng::localDate());
}

std::optional<RecordDate> recordDateFrom(const json& value) {
  int parts[3];
  const char* names[3] = {"year", "month", "day"};
  for (int i = 0; i < 3; ++i) {
    const json& v = recordField(value, names[i]);
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // toInt() truncates and clamps, so a changed value was not a usable whole number: 3.5 becomes
    // 3 and 3e9 becomes 2147483647, and both are refused.
    if (d != static_cast<double>(toInt(d))) return std::nullopt;
    parts[i] = toInt(d);
  }
  return RecordDate{parts[0], parts[1], parts[2]};
}

json recordDateJson(const RecordDate& date) {
  return {{"year", date.year}, {"month", date.month}, {"day", date.day}};
}

// Builds a separate value and leaves USERDATA alone. It has no hs.kills; fillInOlderRecord() adds
// that.
json firstRunUserData() {
  const json modes = {{"normal", 0}, {"evsun", 0}, {"versus", 0}, {"frenzy", 0}};
  const json twoPlayer = {{"wins", 0}, {"losses", 0}, {"ptdiff", 0}, {"tdiff", 0}};
  json r = json::object();
  r["photons"] = utils_save::numberValue(kStartingPhotons);
  r["vibrate"] = true;
  r["post_to_fb"] = true;
  r["audio_bgm_level"] = kDefaultAudioLevel;
  r["audio_sfx_level"] = kDefaultAudioLevel;
  r["hs"] = {{"score", modes}, {"time", modes}, {"versus", twoPlayer}, {"versus_nf", twoPlayer}};
  json& upgrades = r["upgrades"] = json::object();
  for (const char* name : kUpgradeNames) upgrades[name] = 0;
  json& powerups = r["powerups"] = json::object();
  for (const char* id : kPowerupIds) powerups[id] = 0;
  r["misc"] = {{"realm_entities", 12}, {"enemies_killed", 0}, {"realm_overflow", 0},
               {"tap_killed", 0},      {"flick_killed", 0},   {"slash_killed", 0},
               {"ender_killed", 0},    {"tut_pause", 0}};
  r["dailyprize"] = {{"consecutive_days", 0}};
  return r;
}

// A stored level of 0 is a number and stays, so a muted player is not turned back up to 0.5.
void defaultAudioLevels(json& r) {
  if (!r.is_object()) r = json::object();
  numberField(r, "audio_bgm_level", kDefaultAudioLevel);
  numberField(r, "audio_sfx_level", kDefaultAudioLevel);
}

// Numbers already present are kept, so running this again on a filled record changes nothing.
void fillInOlderRecord(json& r) {
  if (!r.is_object()) r = json::object();
  // Only a missing setting turns posting on; a player's false stays false.
  if (recordField(r, "post_to_fb").is_null()) r["post_to_fb"] = true;
  json& hs = objectField(r, "hs");
  numbersRecord(hs, "versus", {"wins", "losses", "ptdiff", "tdiff"});
  numbersRecord(hs, "versus_nf", {"wins", "losses", "ptdiff", "tdiff"});
  numbersRecord(hs, "kills", {"normal", "frenzy", "evsun"});
  numbersRecord(hs, "score", {"normal", "evsun", "versus", "frenzy"});
  numbersRecord(hs, "time", {"normal", "evsun", "versus", "frenzy"});
  numberField(objectField(r, "misc"), "ender_killed", 0);
}

// --- photons

double photons_getAmt() {
  // A missing balance is created as the starting 350, not 0, so adding 50 to an empty record gives
  // 400.
  return numberField(record(), "photons", kStartingPhotons).get<double>();
}

void photons_addAmt(double n, bool save) {
  setNumber(record(), "photons", photons_getAmt() + n);
  // Left unsaved so that the one write below carries both the balance and the lifetime total.
  // Spending never lowers that total.
  if (n > 0) misc_add("lifetime_photons", n, false);
  saveIf(save);
}

// --- power-ups

std::optional<std::string> powerup_getId(int i) {
  // Ids count from 1 while the array counts from 0: 1 gives "nova", 5 gives "supernova", and 0 or
  // 6 gives nothing.
  if (i < 1 || i > static_cast<int>(kPowerupIds.size())) return std::nullopt;
  return std::string(kPowerupIds[static_cast<std::size_t>(i - 1)]);
}

void powerup_assertField() {
  json& powerups = objectField(record(), "powerups");
  for (const char* id : kPowerupIds) numberField(powerups, id, 0);
}

double powerup_getAmt(const std::string& id) {
  // Repairs the five amounts first, so the typed read below finds a number. An unknown id reads 0
  // and is not added to the record.
  powerup_assertField();
  if (!isPowerupId(id)) return 0;
  return USERDATA["powerups"][id].get<double>();
}

void powerup_addAmt(const std::string& id, double n, bool save) {
  if (!isPowerupId(id)) {
    eng::logLine("powerup_addAmt: unknown power-up id \"" + id + "\" ignored");
    return;
  }
  setNumber(USERDATA["powerups"], id, powerup_getAmt(id) + n);
  saveIf(save);
}

// --- misc

void misc_assertField(const std::string& key) {
  // Keys are not checked against a list: any new name becomes a counter starting at 0.
  numberField(objectField(record(), "misc"), key, 0);
}

double misc_get(const std::string& key) {
  misc_assertField(key);
  return USERDATA["misc"][key].get<double>();
}

namespace {

RecordHooks& recordHooks() {
  static RecordHooks hooks;
  return hooks;
}

}  // namespace

void setRecordHooks(RecordHooks hooks) {
  recordHooks() = std::move(hooks);
}

void clearRecordHooks() {
  recordHooks() = {};
}

void misc_set(const std::string& key, double value, bool save) {
  misc_assertField(key);
  setNumber(USERDATA["misc"], key, value);
  // The new value is already in the record here, so the achievement check sees it.
  if (save) misc_save();
}

void misc_save() {
  // Copies, so a hook that reinstalls the hooks cannot pull itself away.
  const RecordHooks hooks = recordHooks();
  // A hook that calls misc_set() with save on comes back into this function and is called again,
  // so changes made inside the check belong with save off.
  if (hooks.checkAchievements) hooks.checkAchievements();
  utils_save::saveUserData(USERDATA);
  if (hooks.reportAchievementTotal) hooks.reportAchievementTotal();
}

void misc_add(const std::string& key, double n, bool save) {
  misc_set(key, misc_get(key) + n, save);
}

// --- upgrades

json& upgrade_getTable() {
  json& upgrades = objectField(record(), "upgrades");
  for (const char* name : kUpgradeNames) numberField(upgrades, name, 0);
  return upgrades;
}

int upgrade_getUpgradeLevel(const std::string& name) {
  // A name that is not in the table reads as level 0 and is not inserted.
  const json& level = recordField(upgrade_getTable(), name);
  return level.is_number() ? toInt(level.get<double>()) : 0;
}

void upgrade_setUpgradeLevel(const std::string& name, int level) {
  json& upgrades = upgrade_getTable();
  upgrades[name] = level;
  bool allMaxed = true;
  // Looks at every number in the table, not just the five known names, so an extra entry below 5
  // also holds the flag back. With levels 5, 5, 5, 5 and 4 nothing happens; raising the last to 5
  // sets it.
  for (const auto& [key, v] : upgrades.items())
    if (v.is_number() && v.get<double>() < kMaxUpgradeLevel) allMaxed = false;
  // Must come before the save below, which writes the flag together with the level.
  if (allMaxed) misc_set("readyforaction", 1, false);
  utils_save::saveUserData(USERDATA);
}

// --- daily prize

void dailyprize_assertField() {
  json& r = record();
  if (!recordField(r, "dailyprize").is_object()) r["dailyprize"] = {{"consecutive_days", 0}};
  // Covers a record that exists but has lost its count. lastDate is not created, so a new record
  // has no last date.
  numberField(r["dailyprize"], "consecutive_days", 0);
}

std::optional<RecordDate> dailyprize_getLastDate() {
  return recordDateFrom(recordField(dailyprize(), "lastDate"));
}

void dailyprize_setLastDate(const RecordDate& date, bool save) {
  dailyprize()["lastDate"] = recordDateJson(date);
  saveIf(save);
}

bool dailyprize_increaseConsecutiveDays(bool save) {
  const int days = dailyprize_getConsecutiveDays() + 1;
  setNumber(dailyprize(), "consecutive_days", days);
  // Going from 9 to 10 days with the flag at 0 gives true; on day 11 the flag is already 1 and the
  // result is false.
  const bool loyal = days >= kLoyalCustomerDays && misc_get("loyalcustomer") != 1;
  // Either branch writes at most once itself, and that write includes the new day count. Only the
  // first also runs the achievement hooks.
  if (loyal)
    misc_set("loyalcustomer", 1, save);
  else
    saveIf(save);
  return loyal;
}

// Leaves misc.loyalcustomer as it is, so a second long streak does not earn it again.
void dailyprize_resetConsecutiveDays(bool save) {
  setNumber(dailyprize(), "consecutive_days", 1);
  saveIf(save);
}

int dailyprize_getConsecutiveDays() {
  return toInt(dailyprize()["consecutive_days"].get<double>());
}

// --- daily free shares

void dailyfree_assertField() {
  // Creates only the container; a service gets its entry when its share is first taken.
  objectField(record(), "dailyfree");
}

void dailyfree_setFB() {
  takeFreeShareToday("fb");
}

void dailyfree_setTweet() {
  takeFreeShareToday("tweet");
}

bool dailyfree_fbGood() {
  return freeShareGood("fb");
}

bool dailyfree_tweetGood() {
  return freeShareGood("tweet");
}

// --- device

void system_vibrate() {
  // A missing setting reads as null and therefore as off, and the lookup adds nothing to the
  // record.
  if (isSet(recordField(USERDATA, "vibrate"))) eng::native().vibrate();
}
