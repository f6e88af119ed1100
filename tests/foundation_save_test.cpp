// The saved record: the file's exact bytes, reading it back, damaged and
// wrongly typed files, failed saves, and the record functions' save rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"
#include "tests/foundation_launch.h"

namespace {

using nlohmann::json;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- the layout of the file

struct LayoutCase {
  const char* what;
  json record;
  // The whole expected file, written with two spaces per level for reading and passed through
  // tabbed; in the real file one level is one tab.
  std::string file;
};

// Compares whole files byte for byte, so a change in spacing, key order or number form fails here.
// true turns into "ok", 350.0 is written as 350 while 0.25 stays, and an empty record takes three
// lines with an empty one in the middle.
TEST(SaveLayout, WritesEachRecordExactly) {
  const std::vector<LayoutCase> cases = {
      {"true becomes ok, false stays",
       {{"a", true}, {"b", false}},
       tabbed("{\n  \"a\": \"ok\",\n  \"b\": false\n}")},
      {"keys in byte order",
       {{"b", 1}, {"B", 2}, {"a", 3}},
       tabbed("{\n  \"B\": 2,\n  \"a\": 3,\n  \"b\": 1\n}")},
      {"whole numbers as integers",
       {{"n", 350.0}, {"f", 0.25}, {"m", -3.0}},
       tabbed("{\n  \"f\": 0.25,\n  \"m\": -3,\n  \"n\": 350\n}")},
      {"nested records one tab deeper",
       {{"a", {{"b", {{"c", 1}}}}}},
       tabbed("{\n  \"a\": {\n    \"b\": {\n      \"c\": 1\n    }\n  }\n}")},
      {"an empty record keeps an empty line",
       {{"a", json::object()}},
       tabbed("{\n  \"a\": {\n\n  }\n}")},
      {"arrays stay on one line, records in them still break",
       {{"a", json::array({1, true, json{{"b", false}}})}},
       tabbed("{\n  \"a\": [1, \"ok\", {\n    \"b\": false\n  }]\n}")},
      {"texts are written as they are, escaped quotes included",
       {{"a,{b}", "x,{\"y\": [1]}\\"}},
       tabbed("{\n  \"a,{b}\": \"x,{\\\"y\\\": [1]}\\\\\"\n}")},
  };
  for (const auto& c : cases) EXPECT_EQ(utils_save::formatUserData(c.record), c.file) << c.what;
}

// The texts are full of characters that mean something to JSON or to the layout, and they have to
// come back unchanged. A layout step that took a brace or comma inside a string for structure
// would break one of them.
TEST(SaveLayout, EveryTextReadsBack) {
  const std::vector<std::string> texts = {",",
                                          "{",
                                          "}",
                                          "[",
                                          "]",
                                          ":",
                                          "\"",
                                          "\\",
                                          "\\\"",
                                          "a\\\\\"},{",
                                          "\"}\\",
                                          "line\nbreak\t",
                                          "{\"nested\": {\"json\": [1, 2]}}",
                                          "caf\xc3\xa9, {ok}"};
  for (const auto& text : texts) {
    // The text serves as value, as key, and inside a record within an array, so each place a
    // string can stand is tried. No boolean is used, because true would come back as "ok".
    const json record = {{"name", text},
                         {text, {{"inner", text}}},
                         {"list", json::array({text, json{{"k", text}}})}};
    // With false as the last argument a parse error gives a discarded value instead of an
    // exception, so broken output is reported as a mismatch with its text.
    const json back = json::parse(utils_save::formatUserData(record), nullptr, false);
    EXPECT_EQ(back, record) << text;
  }
}

// The switch to "ok" and to whole numbers is for the file alone; the record passed in must keep
// its boolean and its float.
TEST(SaveLayout, LeavesTheRecordInMemoryAlone) {
  const json record = {{"vibrate", true}, {"photons", 350.0}};
  utils_save::formatUserData(record);
  EXPECT_TRUE(record["vibrate"].is_boolean());
  EXPECT_TRUE(record["photons"].is_number_float());
}

// --- first run, reading back, older records

TEST(SavedRecord, FirstRunWritesTheDefaults) {
  Launch launch;
  launch.start();
  EXPECT_EQ(launch.record(), firstRunFile());
  // In memory the defaults keep their true values.
  EXPECT_TRUE(USERDATA["vibrate"].is_boolean());
}

// Two starts on one folder. The file holds "ok" for true, so after the restart vibrate is a text;
// code that asks whether a setting is on has to go through isSet, as a comparison with true would
// fail.
TEST(SavedRecord, TrueReadsBackAsOkAndStillCountsAsSet) {
  TempDir docs;
  eng::HeadlessOptions options;
  options.documentsDir = docs.path();
  {
    Launch first(options);
    first.start();
    USERDATA["vibrate"] = true;
    USERDATA["post_to_fb"] = false;
    ASSERT_TRUE(utils_save::saveUserData(USERDATA));
    EXPECT_TRUE(contains(first.record(), "\t\"vibrate\": \"ok\""));
    EXPECT_TRUE(contains(first.record(), "\t\"post_to_fb\": false"));
    EXPECT_EQ(USERDATA["vibrate"], true);
  }
  Launch second(options);
  second.start();
  EXPECT_EQ(USERDATA["vibrate"], "ok");
  EXPECT_TRUE(isSet(recordField(USERDATA, "vibrate")));
  EXPECT_FALSE(isSet(recordField(USERDATA, "post_to_fb")));
}

// false and null count as unset, and so does a field that is absent or asked of something that is
// not an object; the other values tried, 1 included, count as set.
TEST(SavedRecord, IsSetFollowsPresenceNotEquality) {
  struct Case {
    json value;
    bool set;
  };
  const std::vector<Case> cases = {
      {true, true}, {"ok", true}, {1, true}, {false, false}, {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(isSet(c.value), c.set) << c.value.dump();
  EXPECT_FALSE(isSet(recordField(json::object(), "absent")));
  EXPECT_FALSE(isSet(recordField(json::array({1}), "absent")));
}

// An older version's record: no audio levels, no hs.kills, no frenzy bests,
// no versus_nf, no ender_killed, and posting switched off by the player. Its
// missions read, so the start-up leaves them (and the file) alone.
const char* kOlderRecord = R"({"photons": 1200, "vibrate": "ok", "post_to_fb": false,
 "hs": {"score": {"normal": 5000, "evsun": 0, "versus": 0},
        "time": {"normal": 90000, "evsun": 0, "versus": 0},
        "versus": {"wins": 2, "losses": 1, "ptdiff": 300, "tdiff": -1500}},
 "upgrades": {"photoabsorption": 2, "luminescence": 0, "darkresistance": 1,
              "lightsummoner": 0, "brightshieldrune": 0},
 "powerups": {"nova": 3, "wipeout_tap": 0, "wipeout_flick": 0, "wipeout_slash": 0,
              "supernova": 1},
 "misc": {"realm_entities": 14, "enemies_killed": 950, "realm_overflow": 150,
          "tap_killed": 700, "flick_killed": 150, "slash_killed": 100, "tut_pause": 1},
 "dailyprize": {"consecutive_days": 3, "lastDate": {"year": 2026, "month": 1, "day": 14}},
 "missions": {"level": 2, "list": [
   {"id": "use_nova", "lvl": 2, "progress": 1, "max_progress": 4},
   {"id": "kill_tap", "lvl": 2, "progress": 120, "max_progress": 400},
   {"id": "kill_spectre", "lvl": 2, "progress": 100, "max_progress": 100, "completed": "ok"}]},
 "sudden_kill_restore": {"from": "normal", "score": 5000, "time": 90000,
                         "ctrs": {"mode": "normal", "kills": 12}}})";

// The record above after the fill-in and a save: both audio levels at 0.5, zeros for the frenzy
// bests, hs.kills, versus_nf and ender_killed, no sudden_kill_restore, keys sorted. Values the
// player had, such as post_to_fb false, are kept. The leading line break and the two-space indent
// are there for reading; the tests pass the text through tabbed.
const char* kOlderRecordFilledIn = R"(
{
  "audio_bgm_level": 0.5,
  "audio_sfx_level": 0.5,
  "dailyprize": {
    "consecutive_days": 3,
    "lastDate": {
      "day": 14,
      "month": 1,
      "year": 2026
    }
  },
  "hs": {
    "kills": {
      "evsun": 0,
      "frenzy": 0,
      "normal": 0
    },
    "score": {
      "evsun": 0,
      "frenzy": 0,
      "normal": 5000,
      "versus": 0
    },
    "time": {
      "evsun": 0,
      "frenzy": 0,
      "normal": 90000,
      "versus": 0
    },
    "versus": {
      "losses": 1,
      "ptdiff": 300,
      "tdiff": -1500,
      "wins": 2
    },
    "versus_nf": {
      "losses": 0,
      "ptdiff": 0,
      "tdiff": 0,
      "wins": 0
    }
  },
  "misc": {
    "ender_killed": 0,
    "enemies_killed": 950,
    "flick_killed": 150,
    "realm_entities": 14,
    "realm_overflow": 150,
    "slash_killed": 100,
    "tap_killed": 700,
    "tut_pause": 1
  },
  "missions": {
    "level": 2,
    "list": [{
      "id": "use_nova", "lvl": 2, "max_progress": 4, "progress": 1
    }, {
      "id": "kill_tap", "lvl": 2, "max_progress": 400, "progress": 120
    }, {
      "completed": "ok", "id": "kill_spectre", "lvl": 2, "max_progress": 100, "progress": 100
    }]
  },
  "photons": 1200,
  "post_to_fb": false,
  "powerups": {
    "nova": 3,
    "supernova": 1,
    "wipeout_flick": 0,
    "wipeout_slash": 0,
    "wipeout_tap": 0
  },
  "upgrades": {
    "brightshieldrune": 0,
    "darkresistance": 1,
    "lightsummoner": 0,
    "luminescence": 0,
    "photoabsorption": 2
  },
  "vibrate": "ok"
})";

TEST(SavedRecord, OlderRecordIsFilledInAndTheRestoreRecordTakenOut) {
  Launch launch;
  launch.write(utils_save::FILE_NAME, kOlderRecord);
  launch.start();
  // The restore save is the first save after the fill-in, so it shows it.
  EXPECT_EQ(launch.record(), tabbed(kOlderRecordFilledIn));
}

// Without sudden_kill_restore the start-up has nothing to save, so the file keeps its old bytes
// while USERDATA already has the new fields.
TEST(SavedRecord, FillInStaysInMemoryUntilTheNextSave) {
  Launch launch;
  json older = json::parse(kOlderRecord);
  older.erase("sudden_kill_restore");
  launch.write(utils_save::FILE_NAME, older.dump());
  launch.start();
  EXPECT_EQ(launch.record(), older.dump());
  EXPECT_EQ(USERDATA["hs"]["kills"], json({{"normal", 0}, {"frenzy", 0}, {"evsun", 0}}));
  // Adding 0 changes no amount but still saves, which is enough to bring the filled-in fields to
  // the file.
  photons_addAmt(0);
  EXPECT_EQ(launch.record(), tabbed(kOlderRecordFilledIn));
}

// --- damaged and wrongly typed files

TEST(SavedRecord, ATextWithBracesAndCommasSurvivesARestart) {
  TempDir docs;
  eng::HeadlessOptions options;
  options.documentsDir = docs.path();
  // Quotes, braces and a comma within one text: a file laid out wrongly would be unreadable on the
  // second start and end up as userdata.txt.bad.
  const std::string name = "Ash, {the \"Vigil\"}";
  {
    Launch first(options);
    first.start();
    USERDATA["name"] = name;
    ASSERT_TRUE(utils_save::saveUserData(USERDATA));
  }
  Launch second(options);
  second.start();
  EXPECT_EQ(USERDATA["name"], name);
  EXPECT_FALSE(second.read("userdata.txt.bad"));
}

// Objects and arrays `levels` deep, the innermost holding 1.
std::string nestedRecord(int levels) {
  std::string text;
  // Even levels open an object and odd ones an array: 3 levels give {"a":[{"a":1}]}. The second
  // loop closes them from the inside out.
  for (int i = 0; i < levels; ++i) text += i % 2 == 0 ? "{\"a\":" : "[";
  text += "1";
  for (int i = levels - 1; i >= 0; --i) text += i % 2 == 0 ? "}" : "]";
  return text;
}

TEST(DamagedRecord, ANestingDeeperThanAnyRecordIsKeptAside) {
  // One level over the limit tests the limit itself; 100000 levels can exhaust the stack of code
  // that recurses once per level.
  for (const int levels : {utils_save::DEEPEST_NESTING + 1, 100000}) {
    const std::string bytes = nestedRecord(levels);
    Launch launch;
    launch.write(utils_save::FILE_NAME, bytes);
    launch.start();
    EXPECT_EQ(launch.record(), firstRunFile()) << levels;
    EXPECT_EQ(launch.read("userdata.txt.bad"), bytes) << levels;
    EXPECT_EQ(photons_getAmt(), 350) << levels;
    // Copying and encoding the record for a save recurse through it.
    EXPECT_TRUE(utils_save::saveUserData(USERDATA)) << levels;
  }
  // Exactly the deepest nesting allowed is still read as a record, so the limit is inclusive.
  Launch launch;
  launch.write(utils_save::FILE_NAME, nestedRecord(utils_save::DEEPEST_NESTING));
  launch.start();
  EXPECT_FALSE(launch.read("userdata.txt.bad"));
  EXPECT_TRUE(USERDATA.contains("a"));
}

TEST(DamagedRecord, SomethingNotAFileInItsPlaceIsKeptAsideUnopened) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
    fs::file_type type;
  };
  // A pipe would block an open for reading until a writer came: were it
  // opened, this test would never end.
  const std::vector<Case> cases = {
      {"a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       fs::file_type::fifo},
      {"a folder", [](const std::string& p) { return fs::create_directory(p); },
       fs::file_type::directory},
  };
  for (const auto& c : cases) {
    Launch launch;
    ASSERT_TRUE(c.make(launch.path(utils_save::FILE_NAME))) << c.what;
    launch.start();
    EXPECT_EQ(launch.record(), firstRunFile()) << c.what;
    // symlink_status looks at the entry itself without opening it, which matters for the pipe. The
    // type shows that a pipe or folder, not a plain file, now stands under the .bad name.
    EXPECT_EQ(fs::symlink_status(launch.path("userdata.txt.bad")).type(), c.type) << c.what;
    EXPECT_EQ(Launch::logged("userdata.txt.bad"), 1) << c.what;
  }
}

TEST(SavedRecord, TemporaryFilesOfInterruptedSavesAreRemovedAtStart) {
  namespace fs = std::filesystem;
  // No process has an id this high, so the file's owner is surely gone. Our own id counts as stale
  // too, since no save of ours is running at start; the parent's id stands for another live
  // process.
  const std::string noSuchProcess = std::to_string(INT_MAX);
  const std::string us = std::to_string(::getpid());
  const std::string liveOther = std::to_string(::getppid());
  const std::vector<std::string> stale = {"userdata.txt.tmp-" + noSuchProcess + "-1",
                                          "userdata.txt.tmp-" + us + "-12"};
  // Apart from the live process's file, these are near misses of the pattern, which is the
  // record's name, .tmp-, a process id, a dash and a number: one has a suffix, others lack a part
  // or have a letter for the id, others have another base name.
  const std::vector<std::string> kept = {
      // Another running game may be writing it this very moment.
      "userdata.txt.tmp-" + liveOther + "-3",
      "userdata.txt.tmp-" + noSuchProcess + "-1.keep",
      "userdata.txt.tmp-" + noSuchProcess,
      "userdata.txt.tmp-x-1",
      "userdata.txt.tmp--1",
      "userdata.txtx.tmp-" + noSuchProcess + "-1",
      "notes.txt.tmp-" + noSuchProcess + "-1",
      "userdata.txt.bad",
  };
  Launch launch;
  // A player's record, missions and all, so the start-up has nothing to save.
  const std::string record = firstRunFile(100000);
  launch.write(utils_save::FILE_NAME, record);
  for (const auto& name : stale) launch.write(name, "half a save");
  for (const auto& name : kept) launch.write(name, "not ours to remove");
  // The name fits the pattern, but it belongs to a folder, and that is left alone.
  const std::string folder = "userdata.txt.tmp-" + noSuchProcess + "-2";
  fs::create_directory(launch.path(folder));
  launch.start();
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(launch.path(name))) << name;
  for (const auto& name : kept) EXPECT_EQ(launch.read(name), "not ours to remove") << name;
  EXPECT_TRUE(fs::is_directory(launch.path(folder)));
  EXPECT_EQ(launch.record(), record);
  EXPECT_EQ(Launch::logged("removed 2 temporary file"), 1);
}

TEST(DamagedRecord, IsKeptAsideAndTheGameStartsOver) {
  // Besides cut-off text and garbage there is valid JSON that is no object, such as 42 or a list;
  // it is treated as damaged too. An empty file counts as well.
  const std::vector<std::string> damaged = {"{\"photons\": 12", "[1, 2, 3]", "42", "",
                                            "\x01\xff garbage", "\"ok\""};
  for (const auto& bytes : damaged) {
    Launch launch;
    launch.write(utils_save::FILE_NAME, bytes);
    launch.start();
    EXPECT_EQ(launch.record(), firstRunFile()) << bytes;
    EXPECT_EQ(launch.read("userdata.txt.bad"), bytes) << bytes;
    EXPECT_EQ(Launch::logged("userdata.txt.bad"), 1) << bytes;
    EXPECT_EQ(photons_getAmt(), 350) << bytes;
  }
}

// With userdata.txt.bad taken, the next damaged file gets the suffix .2, and both stay readable.
TEST(DamagedRecord, AnEarlierDamagedFileIsNotOverwritten) {
  Launch launch;
  launch.write("userdata.txt.bad", "first damage");
  launch.write(utils_save::FILE_NAME, "second damage");
  launch.start();
  EXPECT_EQ(launch.read("userdata.txt.bad"), "first damage");
  EXPECT_EQ(launch.read("userdata.txt.bad.2"), "second damage");
  EXPECT_EQ(launch.record(), firstRunFile());
}

// One field of an otherwise good record is replaced by value; check then runs in the started game
// and reads through the record functions or USERDATA.
struct WrongTypeCase {
  const char* field;
  json value;
  std::function<void()> check;
};

// A wrong type costs the player that field alone. Photons set to a text read as the default 350
// and take an addition, giving 360; in hs a score of 5 is kept while kills, a number here, becomes
// a record with zeros.
TEST(DamagedRecord, WronglyTypedFieldsCountAsMissing) {
  const std::vector<WrongTypeCase> cases = {
      {"photons", "lots",
       [] {
         EXPECT_EQ(photons_getAmt(), 350);
         photons_addAmt(10);
         EXPECT_EQ(photons_getAmt(), 360);
       }},
      {"misc", json::array({1, 2}),
       [] {
         EXPECT_EQ(misc_get("tap_killed"), 0);
         misc_add("tap_killed", 2);
         EXPECT_EQ(misc_get("tap_killed"), 2);
       }},
      {"misc", {{"tap_killed", "many"}}, [] { EXPECT_EQ(misc_get("tap_killed"), 0); }},
      {"upgrades", "none",
       [] {
         EXPECT_EQ(upgrade_getUpgradeLevel("luminescence"), 0);
         EXPECT_TRUE(upgrade_getTable().is_object());
         upgrade_setUpgradeLevel("luminescence", 2);
         EXPECT_EQ(upgrade_getUpgradeLevel("luminescence"), 2);
       }},
      {"powerups",
       {{"nova", "x"}},
       [] {
         EXPECT_EQ(powerup_getAmt("nova"), 0);
         powerup_addAmt("nova", 1);
         EXPECT_EQ(powerup_getAmt("nova"), 1);
       }},
      {"dailyprize", 5,
       [] {
         EXPECT_EQ(dailyprize_getConsecutiveDays(), 0);
         EXPECT_FALSE(dailyprize_getLastDate());
         dailyprize_increaseConsecutiveDays();
         EXPECT_EQ(dailyprize_getConsecutiveDays(), 1);
       }},
      {"dailyprize",
       {{"consecutive_days", 2}, {"lastDate", "yesterday"}},
       [] {
         EXPECT_EQ(dailyprize_getConsecutiveDays(), 2);
         EXPECT_FALSE(dailyprize_getLastDate());
       }},
      {"dailyfree", {{"fb", json::array({2026, 1, 15})}}, [] { EXPECT_TRUE(dailyfree_fbGood()); }},
      {"audio_bgm_level", "loud", [] { EXPECT_EQ(USERDATA["audio_bgm_level"], 0.5); }},
      {"hs", "none",
       [] {
         EXPECT_EQ(USERDATA["hs"]["score"]["normal"], 0);
         EXPECT_EQ(USERDATA["hs"]["versus_nf"]["wins"], 0);
       }},
      {"hs",
       {{"score", {{"normal", 5}}}, {"kills", 3}},
       [] {
         EXPECT_EQ(USERDATA["hs"]["score"]["normal"], 5);
         EXPECT_EQ(USERDATA["hs"]["kills"]["evsun"], 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    json record = firstRunUserData();
    record[c.field] = c.value;
    Launch launch;
    launch.write(utils_save::FILE_NAME, record.dump());
    // nlohmann::json throws when a value is read as the wrong type; an exception here means a
    // field was used without checking it.
    ASSERT_NO_THROW(launch.start());
    ASSERT_NO_THROW(c.check());
    // The file was a record, so nothing was set aside.
    EXPECT_FALSE(launch.read("userdata.txt.bad"));
  }
}

// --- failed saves

TEST(FailedSave, IsLoggedAndReportedAsAFailure) {
  TempDir base;
  // A file stands where a folder is needed, so the documents folder cannot be made and saves fail
  // whatever rights the test runs with.
  std::ofstream(base.path() + "/blocker") << "a file where the folder should be";
  eng::HeadlessOptions options;
  options.documentsDir = base.path() + "/blocker/documents";
  Launch launch(options);
  ASSERT_NO_THROW(launch.start());
  // Neither the first-run save nor the missions' own save after it could be
  // written, and each said so.
  EXPECT_EQ(Launch::logged("save failed"), 2);
  EXPECT_EQ(photons_getAmt(), 350);
  EXPECT_FALSE(utils_save::saveUserData(USERDATA));
  EXPECT_EQ(Launch::logged("save failed"), 3);
  // The counts grow by one per failed save: 2 at start, 3 after the direct one, 4 after
  // photons_addAmt. The amount in memory still rises from 350 to 355, so play goes on without a
  // file.
  ASSERT_NO_THROW(photons_addAmt(5));
  EXPECT_EQ(Launch::logged("save failed"), 4);
  EXPECT_EQ(photons_getAmt(), 355);
}

TEST(FailedSave, ASuccessfulSaveLogsNothing) {
  Launch launch;
  launch.start();
  EXPECT_TRUE(utils_save::saveUserData(USERDATA));
  EXPECT_EQ(Launch::logged("userdata.txt"), 0);
}

// --- the record trace

int savesTraced() {
  int n = 0;
  // Compares the whole line, so a longer message that has SAVE in it is not counted.
  for (const auto& line : eng::loggedLines()) n += line == "SAVE" ? 1 : 0;
  return n;
}

// Turns the trace on for one scope. The switch outlives the test, so the destructor turns it off
// even when an ASSERT leaves early, and later tests start with it off.
struct RecordTraceOn {
  RecordTraceOn() { setRecordTrace(true); }
  ~RecordTraceOn() { setRecordTrace(false); }
};

TEST(RecordTrace, OneLinePerWriteOfTheRecord) {
  RecordTraceOn trace;
  Launch launch;
  launch.start();
  // How many saves a first start makes is left open; the log is then cleared so that the counts
  // below start from zero.
  EXPECT_GE(savesTraced(), 1);
  eng::clearLoggedLines();
  EXPECT_TRUE(utils_save::saveUserData(USERDATA));
  photons_addAmt(5, false);
  EXPECT_EQ(savesTraced(), 1);
  photons_addAmt(5);
  EXPECT_EQ(savesTraced(), 2);
}

TEST(RecordTrace, SilentForFailedSavesAndWhenOff) {
  {
    RecordTraceOn trace;
    TempDir base;
    std::ofstream(base.path() + "/blocker") << "a file where the folder should be";
    eng::HeadlessOptions options;
    options.documentsDir = base.path() + "/blocker/documents";
    Launch launch(options);
    launch.start();
    EXPECT_FALSE(utils_save::saveUserData(USERDATA));
    EXPECT_EQ(savesTraced(), 0);
  }
  Launch launch;
  launch.start();
  EXPECT_TRUE(utils_save::saveUserData(USERDATA));
  EXPECT_EQ(savesTraced(), 0);
}

// --- record functions

class RecordFunctions : public ::testing::Test {
 protected:
  RecordFunctions() { launch.start(); }
  // The hooks outlive a test, and the ones a test sets refer to its local variables, so they are
  // emptied here rather than left for the next test.
  ~RecordFunctions() override {
    achievements::onCheck({});
    gamecenter::onCall({});
  }

  // Whether the action wrote the file: a marker put into the record in
  // memory just before shows up in the file only after a save.
  bool saves(const std::function<void()>& action) {
    // The counter only rises, so its present value cannot be in the file from an earlier save. A
    // marker found there was written by this action.
    USERDATA["probe"] = ++probe;
    action();
    return contains(launch.record(), "\"probe\": " + std::to_string(probe));
  }
  json onDisk() { return json::parse(launch.record()); }

  Launch launch;
  int probe = 0;
};

// The functions that take a save flag leave the file alone when it is false; the other setters
// here save at once. The cases share one record and run in order, and saves gives each its own
// marker to look for.
TEST_F(RecordFunctions, SaveRules) {
  const RecordDate day{2026, 1, 15};
  struct Case {
    const char* call;
    std::function<void()> action;
    bool saves;
  };
  const std::vector<Case> cases = {
      {"photons_addAmt(5)", [] { photons_addAmt(5); }, true},
      {"photons_addAmt(5, false)", [] { photons_addAmt(5, false); }, false},
      {"powerup_addAmt", [] { powerup_addAmt("nova", 1); }, true},
      {"misc_set", [] { misc_set("k", 1); }, true},
      {"misc_set(false)", [] { misc_set("k", 2, false); }, false},
      {"misc_add", [] { misc_add("k", 1); }, true},
      {"misc_add(false)", [] { misc_add("k", 1, false); }, false},
      {"upgrade_setUpgradeLevel", [] { upgrade_setUpgradeLevel("luminescence", 1); }, true},
      {"dailyprize_setLastDate", [&] { dailyprize_setLastDate(day); }, true},
      {"dailyprize_setLastDate(false)", [&] { dailyprize_setLastDate(day, false); }, false},
      {"dailyprize_increaseConsecutiveDays", [] { dailyprize_increaseConsecutiveDays(); }, true},
      {"dailyprize_increaseConsecutiveDays(false)",
       [] { dailyprize_increaseConsecutiveDays(false); }, false},
      {"dailyprize_resetConsecutiveDays", [] { dailyprize_resetConsecutiveDays(); }, true},
      {"dailyprize_resetConsecutiveDays(false)", [] { dailyprize_resetConsecutiveDays(false); },
       false},
      {"dailyfree_setFB", [] { dailyfree_setFB(); }, true},
      {"dailyfree_setTweet", [] { dailyfree_setTweet(); }, true},
      {"getters and field checks",
       [] {
         // Run as one action: a save by any of these getters or checks would bring the marker to
         // the file.
         photons_getAmt();
         powerup_assertField();
         powerup_getAmt("nova");
         misc_get("never");
         misc_assertField("never2");
         upgrade_getTable();
         upgrade_getUpgradeLevel("luminescence");
         dailyprize_getLastDate();
         dailyprize_getConsecutiveDays();
         dailyfree_fbGood();
         dailyfree_tweetGood();
         system_vibrate();
       },
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(saves(c.action), c.saves) << c.call;
}

// The balance has no floor: 300 - 500 gives -200. lifetime_photons is not created by the -500 or
// the 0 and first appears with the 25, when the balance is -200 + 25 = -175. With the field gone,
// adding starts from the default 350 and gives 355.
TEST_F(RecordFunctions, Photons) {
  USERDATA["photons"] = 300;
  photons_addAmt(-500);
  EXPECT_EQ(photons_getAmt(), -200);
  photons_addAmt(0);
  EXPECT_FALSE(USERDATA["misc"].contains("lifetime_photons"));
  photons_addAmt(25);
  EXPECT_EQ(misc_get("lifetime_photons"), 25);
  EXPECT_EQ(onDisk()["photons"], -175);
  EXPECT_EQ(onDisk()["misc"]["lifetime_photons"], 25);
  USERDATA.erase("photons");
  photons_addAmt(5, false);
  EXPECT_EQ(photons_getAmt(), 355);
}

// Reading a key creates it in memory but does not save, so a getter can change USERDATA. A stored
// false also reads as 0.
TEST_F(RecordFunctions, MiscKeyNeverSetReadsZeroAndExistsOnlyInMemory) {
  EXPECT_EQ(misc_get("new"), 0);
  EXPECT_TRUE(USERDATA["misc"].contains("new"));
  EXPECT_FALSE(onDisk()["misc"].contains("new"));
  USERDATA["misc"]["off"] = false;
  EXPECT_EQ(misc_get("off"), 0);
}

// The step from 9 to 10 sets loyalcustomer and runs one achievement check; going on to 11 runs no
// further one. A reset puts the count at 1, not 0, and leaves loyalcustomer in place.
TEST_F(RecordFunctions, TenConsecutiveDaysMakeALoyalCustomerOnce) {
  USERDATA["dailyprize"]["consecutive_days"] = 9;
  achievements::clearChecks();
  dailyprize_increaseConsecutiveDays();
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 10);
  EXPECT_EQ(misc_get("loyalcustomer"), 1);
  EXPECT_EQ(onDisk()["misc"]["loyalcustomer"], 1);
  EXPECT_EQ(achievements::checkCount(), 1);
  dailyprize_increaseConsecutiveDays();
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 11);
  EXPECT_EQ(achievements::checkCount(), 1);
  dailyprize_resetConsecutiveDays();
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 1);
  EXPECT_EQ(misc_get("loyalcustomer"), 1);
}

// With four upgrades at 5 readyforaction is still 0; the fifth sets and saves it. Unlike a saving
// misc_set, this path runs no check and makes no game center call.
TEST_F(RecordFunctions, LastUpgradeAtFiveIsReadyForActionWithoutACheck) {
  for (const char* name : {"photoabsorption", "luminescence", "darkresistance", "lightsummoner"})
    upgrade_setUpgradeLevel(name, 5);
  EXPECT_EQ(misc_get("readyforaction"), 0);
  achievements::clearChecks();
  gamecenter::clearCalls();
  upgrade_setUpgradeLevel("brightshieldrune", 5);
  EXPECT_EQ(misc_get("readyforaction"), 1);
  EXPECT_EQ(onDisk()["misc"]["readyforaction"], 1);
  EXPECT_EQ(achievements::checkCount(), 0);
  EXPECT_TRUE(gamecenter::calls().empty());
}

TEST_F(RecordFunctions, SavingMiscSetChecksThenSavesThenPosts) {
  json seenByCheck;
  std::string fileAtCheck, fileAtPost;
  // Starts at a value the check is not expected to produce, so the comparison with 0 fails if the
  // hook did not run.
  std::size_t postsAtCheck = 99;
  gamecenter::clearCalls();
  achievements::onCheck([&] {
    seenByCheck = USERDATA["misc"]["medusaslayer"];
    fileAtCheck = launch.record();
    postsAtCheck = gamecenter::calls().size();
    USERDATA["misc"]["granted_by_check"] = 1;
  });
  // Overwritten on each call, so in the end it holds the file as it was at the last one, the post
  // of the total.
  gamecenter::onCall([&](const gamecenter::Call&) { fileAtPost = launch.record(); });
  misc_set("medusaslayer", 1);
  EXPECT_EQ(seenByCheck, 1);
  EXPECT_FALSE(contains(fileAtCheck, "medusaslayer"));
  EXPECT_EQ(postsAtCheck, 0u);
  EXPECT_TRUE(contains(fileAtPost, "\"medusaslayer\": 1"));
  EXPECT_TRUE(contains(fileAtPost, "\"granted_by_check\": 1"));
  // The check unlocked Perseus' Heir and reported it; the post counts it.
  ASSERT_EQ(gamecenter::calls().size(), 2u);
  EXPECT_EQ(gamecenter::calls()[0].what, "unlockAchievement");
  EXPECT_EQ(gamecenter::calls()[1].category, "total_achievements");
  EXPECT_EQ(gamecenter::calls()[1].value, 1);
}

TEST_F(RecordFunctions, PowerupsByPositionAndUnknownIds) {
  // Positions count from 1 to 5; 0 and 6 give an empty result instead of an id.
  EXPECT_EQ(powerup_getId(1), "nova");
  EXPECT_EQ(powerup_getId(5), "supernova");
  EXPECT_FALSE(powerup_getId(0));
  EXPECT_FALSE(powerup_getId(6));
  const std::string before = launch.record();
  // An id that is no known powerup is dropped: nothing is stored and nothing is saved.
  powerup_addAmt("megabomb", 3);
  EXPECT_EQ(launch.record(), before);
  EXPECT_FALSE(USERDATA["powerups"].contains("megabomb"));
}

// The comparison is by calendar date, not by 24 hours: taken at 23:59, the share is free again one
// minute later at midnight, yet nearly 24 hours later on the same day it is not. Month and year
// count too, as the same day number in another month shows.
TEST_F(RecordFunctions, FreeShareOncePerCalendarDay) {
  struct Case {
    const char* what;
    eng::LocalDate taken, later;
    bool good;
  };
  const std::vector<Case> cases = {
      {"later the same day", {2026, 1, 15, 0, 0, 1}, {2026, 1, 15, 23, 59, 59}, false},
      {"after midnight", {2026, 1, 15, 23, 59, 0}, {2026, 1, 16, 0, 0, 0}, true},
      {"across a month", {2026, 1, 31, 12, 0, 0}, {2026, 2, 1, 0, 0, 0}, true},
      {"across a year", {2025, 12, 31, 22, 0, 0}, {2026, 1, 1, 0, 0, 0}, true},
      {"same day of another month", {2026, 1, 15, 12, 0, 0}, {2026, 2, 15, 12, 0, 0}, true},
      {"same day of another year", {2025, 3, 15, 12, 0, 0}, {2026, 3, 15, 12, 0, 0}, true},
  };
  for (const auto& c : cases) {
    USERDATA.erase("dailyfree");
    EXPECT_TRUE(dailyfree_fbGood()) << c.what;
    launch.app().backend().setDateNow(c.taken);
    dailyfree_setFB();
    EXPECT_FALSE(dailyfree_fbGood()) << c.what;
    // The two shares are tracked apart: taking one leaves the other free on the same day.
    EXPECT_TRUE(dailyfree_tweetGood()) << c.what;
    launch.app().backend().setDateNow(c.later);
    EXPECT_EQ(dailyfree_fbGood(), c.good) << c.what;
  }
}

// A text "ok", as read back from the file, must count like true; false and null make no call to
// the host.
TEST_F(RecordFunctions, VibratesOnlyWhenTheSettingIsOn) {
  struct Case {
    json setting;
    bool vibrates;
  };
  const std::vector<Case> cases = {{true, true}, {"ok", true}, {false, false}, {nullptr, false}};
  for (const auto& c : cases) {
    launch.app().host().clearCalls();
    USERDATA["vibrate"] = c.setting;
    system_vibrate();
    EXPECT_EQ(launch.app().host().calls().size(), c.vibrates ? 1u : 0u) << c.setting.dump();
  }
}

}  // namespace
