// The player's record in memory and the record functions through which every
// screen reads and changes it.
//
// USERDATA is one JSON object for the whole run; nothing replaces it after
// start-up, so modules may keep references into it. A record function that
// finds its field missing creates it in memory only; it reaches the file with
// the next save. A field of the wrong type (a hand-edited or damaged file)
// counts as missing, so no record function throws.
//
// Flags: a true that was saved comes back as the text "ok". Test flags with
// isSet(), never by comparing with true.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/timer.h"

// The canvas size, 640 x 960, set at start-up.
extern double W;
extern double H;
// The device's model name begins with "iPad".
extern bool IS_IPAD;
extern nlohmann::json USERDATA;

// A flag is set when it is present, not null and not false. Works for a
// fresh true and for the "ok" a saved true reads back as.
bool isSet(const nlohmann::json& value);
// The member `key` of a record, or null when the record is not an object or
// lacks it. Never inserts.
const nlohmann::json& recordField(const nlohmann::json& record, const std::string& key);

// A calendar day on the local calendar, as the record stores dates.
struct RecordDate {
  int year = 0, month = 0, day = 0;
  bool operator==(const RecordDate&) const = default;
};
RecordDate recordDateOf(const eng::LocalDate& date);
RecordDate today();
// A stored date, or nothing when the value is not a record of three whole
// numbers.
std::optional<RecordDate> recordDateFrom(const nlohmann::json& value);
nlohmann::json recordDateJson(const RecordDate& date);

// --- the record at first run, and bringing an older one up to date

nlohmann::json firstRunUserData();
// A missing music or effects level becomes 0.5.
void defaultAudioLevels(nlohmann::json& record);
// Fields that records of older versions lack get their first-run values:
// post_to_fb, hs.versus, hs.versus_nf, hs.kills, hs.score.frenzy,
// hs.time.frenzy and misc.ender_killed. In memory only.
void fillInOlderRecord(nlohmann::json& record);

// --- photons

double photons_getAmt();
// A negative n spends; the balance has no lower bound, callers check it first.
// A positive n also counts towards misc.lifetime_photons (not saved by itself).
void photons_addAmt(double n, bool save = true);

// --- power-ups, ids 1 to 5: nova, wipeout_tap, wipeout_flick, wipeout_slash,
// supernova

std::optional<std::string> powerup_getId(int i);
void powerup_assertField();
double powerup_getAmt(const std::string& id);
// An id outside the five is ignored.
void powerup_addAmt(const std::string& id, double n, bool save = true);

// --- misc: named lifetime counters and flags, numbers only

// What a saving misc_set calls beyond the record: the achievement check
// before the save, and the report of the number of unlocked achievements
// after it. Progression installs them at start-up; a record module used
// alone has none and only saves.
struct RecordHooks {
  std::function<void()> checkAchievements;
  std::function<void()> reportAchievementTotal;
};
void setRecordHooks(RecordHooks hooks);
void clearRecordHooks();

void misc_assertField(const std::string& key);
// A key never set reads 0 (and exists in memory from then on).
double misc_get(const std::string& key);
// With save on: the achievements are checked first (so what they grant is in
// the same save), then the record is saved, then the number of unlocked
// achievements goes to the game services.
void misc_set(const std::string& key, double value, bool save = true);
void misc_add(const std::string& key, double n, bool save = true);
// The save a saving misc_set ends with (achievement check, save, report), for
// a change made of several unsaved steps that must reach the file together.
void misc_save();

// --- upgrades, levels 0 to 5: photoabsorption, luminescence, darkresistance,
// lightsummoner, brightshieldrune

// The live record, created with the five levels at 0 when missing.
nlohmann::json& upgrade_getTable();
int upgrade_getUpgradeLevel(const std::string& name);
// Always saves. With every upgrade at 5 it also sets misc.readyforaction
// without an achievement check of its own.
void upgrade_setUpgradeLevel(const std::string& name, int level);

// --- daily prize

void dailyprize_assertField();
std::optional<RecordDate> dailyprize_getLastDate();
void dailyprize_setLastDate(const RecordDate& date, bool save = true);
// Reaching 10 days sets misc.loyalcustomer once; true when this call set it
// (a caller that saves later saves with misc_save, so its achievement is
// checked).
bool dailyprize_increaseConsecutiveDays(bool save = true);
// A broken streak restarts at 1: the day of the reset counts.
void dailyprize_resetConsecutiveDays(bool save = true);
int dailyprize_getConsecutiveDays();

// --- one free share reward a day per service

void dailyfree_assertField();
void dailyfree_setFB();
void dailyfree_setTweet();
// True unless the reward was taken earlier on today's calendar day.
bool dailyfree_fbGood();
bool dailyfree_tweetGood();

// --- device

// Vibrates once when the player has vibration on.
void system_vibrate();
