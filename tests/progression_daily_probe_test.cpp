// veyra-probe daily and upgrades: the lines they print over a saved record,
// the saves they make, and bad input refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/probe_daily.h"
#include "engine/files.h"
#include "engine/log.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "tests/foundation_launch.h"

namespace {

using nlohmann::json;

// Each test puts a record in a temporary folder, or leaves it out, calls a command in process with
// string streams, and checks the exit code, the output and the file left on disk. Arguments are
// written with the placeholder DIR, which is swapped for the folder's path just before the call.
// The daily test's calls build on the record the previous call saved, so their order matters.
struct ProbeRun {
  // Stays apart from the 0 and 2 the tests expect: run() also yields -1 when the command returns
  // no code.
  int code = -1;
  std::string out, err;
};

class ProbeDailyTest : public ::testing::Test {
 protected:
  ProbeDailyTest() { eng::setLogEcho(false); }

  std::string file() const { return dir_.path() + "/" + utils_save::FILE_NAME; }
  void writeRecord(double photons) {
    json r = firstRunUserData();
    r["photons"] = photons;
    eng::writeFileAtomic(file(), utils_save::formatUserData(r));
  }
  // A missing file reads as a marker text, so comparing before and after also catches a file that
  // appears from nowhere.
  std::string recordText() const { return eng::readFile(file()).value_or("<none>"); }
  // The arguments are taken by value because the placeholder is overwritten in place, while the
  // case tables are const.
  ProbeRun run(const std::string& cmd, std::vector<std::string> args) {
    for (std::string& a : args)
      if (a == "DIR") a = dir_.path();
    std::ostringstream out, err;
    ProbeRun r;
    r.code = probe_daily::run(cmd, args, out, err).value_or(-1);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

  TempDir dir_;
};

TEST_F(ProbeDailyTest, DailyGivesThePrizeOnceADayAndSavesItBeforeTheMessage) {
  writeRecord(350);
  const std::string message =
      "MESSAGE Thanks for playing! You can now claim your 50 Photons as reward. Play Veyra "
      "everyday to get better rewards!\n";
  ProbeRun r = run("daily", {"--documents", "DIR", "--clock", "2024-03-10T08:00:00", "--collect",
                             "--trace", "record"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The first save is the start-up's, adding the missions the record lacks;
  // the second holds the new date and the whole prize.
  EXPECT_EQ(r.out, "SAVE\nSAVE\n" + message);
  // The record started at 350, and the first day's prize is 50, which gives 400.
  const json saved = json::parse(recordText());
  EXPECT_EQ(saved["photons"], 400);
  EXPECT_EQ(saved["dailyprize"]["consecutive_days"], 1);

  // Almost sixteen hours later but the same date. With the trace still on, a lone NONE also shows
  // that nothing was saved.
  r = run("daily", {"--documents", "DIR", "--clock", "2024-03-10T23:59:59", "--trace", "record"});
  EXPECT_EQ(r.out, "NONE\n");

  // Two seconds later the date has changed, which is enough for day two. Without the trace no SAVE
  // line comes first, so the message must start at position 0; its amount is left unchecked.
  r = run("daily", {"--documents", "DIR", "--clock", "2024-03-11T00:00:01", "--seed", "7"});
  EXPECT_EQ(r.out.rfind("MESSAGE Thanks for playing! You can now claim your ", 0), 0u);
  EXPECT_EQ(json::parse(recordText())["dailyprize"]["consecutive_days"], 2);
}

TEST_F(ProbeDailyTest, UpgradesBuyPrintsEachStepAndSavesOncePerPurchase) {
  writeRecord(600);
  // The first step costs 500 of the 600 photons and leaves 100. The second asks 1500, so it ends
  // in an alert with no save and the level stays at 1, yet the exit code is still 0.
  const ProbeRun r = run("upgrades", {"buy", "photoabsorption", "photoabsorption", "--documents",
                                      "DIR", "--trace", "record"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The first save is the start-up's, adding the missions the record lacks.
  EXPECT_EQ(r.out,
            "SAVE\n"
            "BODY Absorb more photons from various sources. Upgrade for 500 Photons?\n"
            "SAVE\n"
            "LEVEL photoabsorption 1\n"
            "PHOTONS 100\n"
            "BODY Absorb more photons from various sources. Upgrade for 1500 Photons?\n"
            "ALERT Sorry, you currently do not have enough photons.\n"
            "LEVEL photoabsorption 1\n"
            "PHOTONS 100\n");
}

TEST_F(ProbeDailyTest, BadInputExitsTwoAndWritesNothing) {
  struct Case {
    const char* what;
    const char* cmd;
    std::vector<std::string> args;
    bool withRecord;
  };
  // 2023 is not a leap year, so its 29 February is refused. The unknown id follows a valid one, so
  // every id must be checked before the first purchase is made.
  const Case cases[] = {
      {"no record", "daily", {"--documents", "DIR", "--clock", "2024-03-10T08:00:00"}, false},
      {"no record", "upgrades", {"buy", "luminescence", "--documents", "DIR"}, false},
      {"no such day", "daily", {"--documents", "DIR", "--clock", "2023-02-29T08:00:00"}, true},
      {"no time", "daily", {"--documents", "DIR", "--clock", "2024-03-10"}, true},
      {"no clock", "daily", {"--documents", "DIR"}, true},
      {"hour 24", "daily", {"--documents", "DIR", "--clock", "2024-03-10T24:00:00"}, true},
      {"bad seed",
       "daily",
       {"--documents", "DIR", "--clock", "2024-03-10T08:00:00", "--seed", "x"},
       true},
      {"unknown id", "upgrades", {"buy", "luminescence", "wings", "--documents", "DIR"}, true},
      {"no id", "upgrades", {"buy", "--documents", "DIR"}, true},
      {"not buy", "upgrades", {"sell", "luminescence", "--documents", "DIR"}, true},
      {"other trace",
       "upgrades",
       {"buy", "luminescence", "--documents", "DIR", "--trace", "scenes"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder, so each starts by clearing the last one's record; removing an
    // absent file is not an error.
    std::filesystem::remove(file());
    if (c.withRecord) writeRecord(5000);
    const std::string before = recordText();
    const ProbeRun r = run(c.cmd, c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("veyra-probe: "), std::string::npos);
    EXPECT_EQ(recordText(), before);
    // Counting the folder's entries also catches stray files beside the record, which comparing
    // its text would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                            std::filesystem::directory_iterator()),
              c.withRecord ? 1 : 0);
  }

  // A file that is not a record is left as it is.
  eng::writeFileAtomic(file(), "{ not json");
  EXPECT_EQ(run("daily", {"--documents", "DIR", "--clock", "2024-03-10T08:00:00"}).code, 2);
  EXPECT_EQ(recordText(), "{ not json");
  // An unknown command gives an empty result, not code 2. It is called directly because the helper
  // would turn that into -1.
  EXPECT_FALSE(probe_daily::run("gesture", {}, std::cout, std::cerr).has_value());
}

}  // namespace
