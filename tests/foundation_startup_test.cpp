// Start-up: what it asks of the device, the saved volumes, the layers, the
// first scene (with the restore record), the loading hop and the scene trace.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/text.h"
#include "foundation/raudio.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"
#include "tests/foundation_launch.h"

namespace {

using nlohmann::json;

// A 1 ms step lets runTo stop on either side of a threshold, such as 49 and 51 ms. A longer frame
// could jump past the moment under test.
eng::HeadlessOptions oneMsFrames() {
  eng::HeadlessOptions o;
  o.dtMs = 1;
  return o;
}

// Runs frames until the clock reads at least t.
void runTo(Launch& launch, double t) {
  while (launch.app().nowMs() < t) launch.app().step();
}

// The trace switch is shared by every test in the process, so the destructor turns it off even
// when an ASSERT leaves a test early. It sets the switch to off and does not restore an earlier
// value. Declare it before the launch starts, since the first scene is already logged during
// start().
struct TraceOn {
  TraceOn() { setSceneTrace(true); }
  ~TraceOn() { setSceneTrace(false); }
};

TEST(StartUp, PreparesTheDevice) {
  Launch launch;
  launch.start();
  const auto& calls = launch.app().host().calls();
  // Matches name and argument together anywhere in the call list, so neither order nor repeated
  // calls matter.
  auto called = [&](const std::string& what, const std::string& arg) {
    for (const auto& c : calls)
      if (c.what == what && c.arg == arg) return true;
    return false;
  };
  EXPECT_TRUE(called("idleTimer", "off"));
  EXPECT_TRUE(called("statusBar", "hidden"));
  EXPECT_TRUE(launch.app().engine().input().multitouch());
  EXPECT_EQ(W, 640);
  EXPECT_EQ(H, 960);
  // Fatal on purpose, because front() on an empty list is undefined.
  ASSERT_FALSE(gamecenter::calls().empty());
  EXPECT_EQ(gamecenter::calls().front().what, "initialize");
}

TEST(StartUp, DeviceModelAndPlatform) {
  struct Case {
    const char* model;
    bool ipad, vibrate;
  };
  // "MyiPad" shows that the name must stand at the start of the model to count as an iPad, yet
  // that model still gets no vibration. An iPod is no iPad and has none either, while "Desktop"
  // does vibrate.
  const std::vector<Case> cases = {{"iPad2,1", true, false},
                                   {"iPod5,1", false, false},
                                   {"iPhone5,2", false, true},
                                   {"Desktop", false, true},
                                   {"MyiPad", false, false}};
  for (const auto& c : cases) {
    eng::HeadlessOptions o;
    o.device.model = c.model;
    Launch launch(o);
    launch.start();
    EXPECT_EQ(IS_IPAD, c.ipad) << c.model;
    EXPECT_EQ(utils_device::hasVibrate(), c.vibrate) << c.model;
  }

  struct Platform {
    const char* name;
    bool debug, android;
  };
  // The debug flag matters for "Win", which counts as Android only when it is set. "iPhone OS"
  // stays non-Android even with it.
  const std::vector<Platform> platforms = {{"Android", false, true},
                                           {"Win", false, false},
                                           {"Win", true, true},
                                           {"iPhone OS", true, false}};
  for (const auto& p : platforms)
    EXPECT_EQ(utils_device::platformIsAndroid(p.name, p.debug), p.android) << p.name << p.debug;

  // Each launch reads its own device, also in one process.
  for (const char* name : {"Android", "Win"}) {
    eng::HeadlessOptions o;
    o.device.platformName = name;
    Launch launch(o);
    launch.start();
    EXPECT_EQ(utils_device::isAndroid(), std::string(name) == "Android") << name;
  }
}

TEST(StartUp, AppliesTheSavedVolumesButNotTheMaster) {
  struct Case {
    json bgm, sfx;
    double bgmApplied, sfxApplied;
  };
  // A missing level gives 0.5, and so does one that is not a number, like "loud". A number above
  // the range is capped, so 2 is applied as 1.0.
  const std::vector<Case> cases = {
      {0.3, 0.7, 0.3, 0.7}, {nullptr, nullptr, 0.5, 0.5}, {"loud", 2, 0.5, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bgm.dump() + " " + c.sfx.dump());
    json record = firstRunUserData();
    record.erase("audio_bgm_level");
    record.erase("audio_sfx_level");
    // A null case leaves the key out altogether instead of storing a JSON null, so the second case
    // covers a save without levels.
    if (!c.bgm.is_null()) record["audio_bgm_level"] = c.bgm;
    if (!c.sfx.is_null()) record["audio_sfx_level"] = c.sfx;
    Launch launch;
    // The save has to be in place before start(), which reads it.
    launch.write(utils_save::FILE_NAME, record.dump());
    launch.start();
    eng::Audio& audio = launch.app().engine().audio();
    // Channels 1 to 3 follow the music level. The effects level is sampled at 5, 10 and the last
    // channel, to show that it reaches the end of the range.
    for (int ch : {1, 2, 3}) EXPECT_DOUBLE_EQ(audio.getVolume(ch), c.bgmApplied) << ch;
    for (int ch : {5, 10, audio.totalChannels()})
      EXPECT_DOUBLE_EQ(audio.getVolume(ch), c.sfxApplied) << ch;
    EXPECT_DOUBLE_EQ(audio.getMasterVolume(), 1);
  }
}

TEST(StartUp, BannersShowAboveEveryScene) {
  Launch launch;
  launch.start();
  ASSERT_TRUE(achievements::dgroup);
  eng::Group* root = achievements::dgroup->parent();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent(), &launch.app().engine().stage());
  // Child order is the stacking order: the scene view comes first and the banner group second, so
  // banners cover whatever scene is showing.
  ASSERT_EQ(root->numChildren(), 2u);
  EXPECT_EQ(root->child(0), stagehand().stagehandView());
  EXPECT_EQ(root->child(1), achievements::dgroup);
  EXPECT_EQ(achievements::dgroup->numChildren(), 0u);
  // The root stays put when the first scene takes over the stage.
  launch.app().advance(200);
  EXPECT_EQ(achievements::dgroup->parent(), root);
  EXPECT_EQ(root->parent(), &launch.app().engine().stage());
}

TEST(StartUp, CompanySplashAfterTheSafeDelay) {
  TraceOn trace;
  Launch launch(oneMsFrames());
  launch.start();
  // No frame has run yet, so the scene is only requested here. The trace line is written with the
  // request, not on entry, and "main" stays current until the delay of about 50 ms is over.
  EXPECT_EQ(stagehand().getNextScene(), "screen_company");
  EXPECT_EQ(Launch::logged("SCENE screen_company null"), 1);
  runTo(launch, 49);
  EXPECT_EQ(stagehand().getCurrScene(), "main");
  runTo(launch, 51);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_company");
  EXPECT_EQ(launch.record(), firstRunFile());
}

TEST(StartUp, RestoreRecordOpensTheScreenItCameFrom) {
  const json ctrs = {{"kills", 40}, {"mode", "normal"}, {"photons_gained_base", 12}};
  struct Case {
    json from;
    std::string scene;
    std::function<json(const json& skr)> params;
  };
  // "normal" and "frenzy" share one screen and are told apart by the mode parameter, while "evsun"
  // has its own screen and gets no mode. An unknown name, a missing one and a number all fall back
  // to the splash with null parameters.
  const std::vector<Case> cases = {
      {"normal", "screen_maingame",
       [](const json& skr) {
         return json{{"mode", "normal"}, {"skr", skr}};
       }},
      {"frenzy", "screen_maingame",
       [](const json& skr) {
         return json{{"mode", "frenzy"}, {"skr", skr}};
       }},
      {"evsun", "screen_maingame_evsun",
       [](const json& skr) {
         return json{{"skr", skr}};
       }},
      {"x", "screen_company", [](const json&) { return json(); }},
      {nullptr, "screen_company", [](const json&) { return json(); }},
      {7, "screen_company", [](const json&) { return json(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.dump());
    json skr = {{"ctrs", ctrs}, {"score", 4321}, {"time", 65000}};
    // A null case means the field is absent, not that it holds null.
    if (!c.from.is_null()) skr["from"] = c.from;
    json record = firstRunUserData();
    record["sudden_kill_restore"] = skr;
    TraceOn trace;
    Launch launch(oneMsFrames());
    launch.write(utils_save::FILE_NAME, record.dump());
    launch.start();
    // The record is used up during start(): it is gone from memory and from the file before any
    // scene opens. The scene gets its copy through the parameters alone.
    EXPECT_FALSE(USERDATA.contains("sudden_kill_restore"));
    EXPECT_EQ(launch.record(), firstRunFile());
    // A count of exactly 1 also rules out a second request for the same scene.
    EXPECT_EQ(Launch::logged(sceneTraceLine(c.scene, c.params(skr))), 1);
    // The stand-ins log what they were opened with; the company splash and
    // the Normal game screen are real, and the scene trace shows their
    // parameters.
    const bool real = c.scene == "screen_maingame" || c.scene == "screen_maingame_evsun" ||
                      c.scene == "screen_company";
    if (!real) {
      EXPECT_EQ(Launch::logged(c.scene + ": new " + c.params(skr).dump()), 1);
    }
    runTo(launch, 51);
    EXPECT_EQ(stagehand().getCurrScene(), c.scene);
    // The game screens write it back as their game-over state opens; the
    // other scenes leave it gone.
    const json saved = json::parse(launch.record());
    const bool game = c.scene == "screen_maingame" || c.scene == "screen_maingame_evsun";
    EXPECT_EQ(saved.contains("sudden_kill_restore"), game);
    if (c.scene == "screen_maingame_evsun") {
      // Indexing a const json with a missing key is undefined, so the test has to stop here if the
      // record was not written back.
      ASSERT_TRUE(saved.contains("sudden_kill_restore"));
      EXPECT_EQ(saved["sudden_kill_restore"]["from"], "evsun");
      EXPECT_EQ(saved["sudden_kill_restore"]["score"], 4321);
    }
  }
}

// A plain string in place of the object is still removed from the save, and start-up goes on to
// the splash as on a first run.
TEST(StartUp, ARestoreRecordThatIsNotARecordStillGoes) {
  json record = firstRunUserData();
  record["sudden_kill_restore"] = "normal";
  Launch launch;
  launch.write(utils_save::FILE_NAME, record.dump());
  launch.start();
  EXPECT_EQ(stagehand().getNextScene(), "screen_company");
  EXPECT_EQ(launch.record(), firstRunFile());
}

// --- the loading hop

class LoadingHop : public ::testing::Test {
 protected:
  LoadingHop() : launch(oneMsFrames()) {
    launch.start();
    runTo(launch, 100);  // the splash is current
    // The target stands in for a real scene and notes the parameters of each creation in the
    // fixture's vector, so the size of entered tells how often the hop went through.
    stagehand().registerModule("target", [this] {
      struct Target : SceneModule {
        explicit Target(std::vector<json>* seen) : seen(seen) {}
        std::shared_ptr<eng::Group> create(const json& params) override {
          seen->push_back(params);
          return Scene::make();
        }
        std::vector<json>* seen;
      };
      return std::make_unique<Target>(&entered);
    });
  }

  // Changes to the hop at once (no effect) and returns when that happened.
  double enterHop(const json& hop) {
    // Read before the change is requested, with no frame in between, so the tests can measure the
    // 500 ms from this value.
    const double at = launch.app().nowMs();
    stagehand().changeScene(hop, "screen_loading");
    return at;
  }

  Launch launch;
  std::vector<json> entered;
};

TEST_F(LoadingHop, ShowsNowLoadingOnBlack) {
  enterHop({{"scene", "target"}});
  // 60 ms is enough for the loading screen to become current and well short of the 500 ms after
  // which it moves on.
  runTo(launch, launch.app().nowMs() + 60);
  ASSERT_EQ(stagehand().getCurrScene(), "screen_loading");
  auto scene = stagehand().currentGroup();
  ASSERT_EQ(scene->numChildren(), 2u);
  auto backdrop = std::dynamic_pointer_cast<eng::Rect>(scene->child(0));
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->fill.r, 0);
  EXPECT_EQ(backdrop->fill.g, 0);
  EXPECT_EQ(backdrop->fill.b, 0);
  // The backdrop may be larger than the 640 by 960 screen but never smaller, or the scene behind
  // would show at the edges. The text sits at the centre, 320 and 480.
  EXPECT_GE(backdrop->width, 640);
  EXPECT_GE(backdrop->height, 960);
  auto text = std::dynamic_pointer_cast<eng::Text>(scene->child(1));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "NOW LOADING");
  EXPECT_EQ(text->size(), 40);
  EXPECT_EQ(text->x, 320);
  EXPECT_EQ(text->y, 480);
  EXPECT_EQ(text->color.r, 1);
  EXPECT_EQ(text->color.g, 1);
  EXPECT_EQ(text->color.b, 1);
}

TEST_F(LoadingHop, ChangesOnOnce500MsAfterItWasBuilt) {
  struct Case {
    json hop;
    json params;
  };
  // Only an object under "params" is passed on. A missing entry and a string both reach the target
  // as null.
  const std::vector<Case> cases = {
      {{{"scene", "target"}, {"effect", "crossfade"}, {"params", {{"startidx", 3}}}},
       {{"startidx", 3}}},
      {{{"scene", "target"}, {"effect", "fade"}}, nullptr},
      {{{"scene", "target"}, {"params", "not a record"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hop.dump());
    // The cases share one fixture, so the entries of the previous case must go before the counts
    // below mean anything.
    entered.clear();
    runTo(launch, launch.app().nowMs() + 1000);  // any earlier change has ended
    const double built = enterHop(c.hop);
    runTo(launch, built + 499);
    EXPECT_TRUE(entered.empty());
    runTo(launch, built + 501);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0], c.params);
    // Running on to 2000 ms lets the change finish and shows that the hop does not fire a second
    // time.
    runTo(launch, built + 2000);
    EXPECT_EQ(stagehand().getCurrScene(), "target");
    EXPECT_EQ(entered.size(), 1u);
  }
}

TEST_F(LoadingHop, LeftEarlyItDoesNotPullThePlayerOn) {
  const double built = enterHop({{"scene", "target"}});
  runTo(launch, built + 100);
  stagehand().changeScene("screen_company");
  // This runs well past the 500 ms mark, so a change still pending from the loading screen would
  // have shown up in entered.
  runTo(launch, built + 1000);
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(stagehand().getCurrScene(), "screen_company");
}

// --- the scene trace

TEST(SceneTrace, OneLineWithCompactSortedParams) {
  EXPECT_EQ(sceneTraceLine("screen_x", nullptr), "SCENE screen_x null");
  // The keys go in as b, a and d, c but come out sorted at both levels, with no spaces, so a whole
  // line can be compared as text.
  EXPECT_EQ(
      sceneTraceLine("screen_x", {{"b", 1}, {"a", {{"d", true}, {"c", json::array({1, 2})}}}}),
      "SCENE screen_x {\"a\":{\"c\":[1,2],\"d\":true},\"b\":1}");
}

TEST(SceneTrace, SilentUnlessSwitchedOn) {
  Launch launch;
  launch.start();
  // start() has requested the first scene by now, so a trace left on would have logged a line.
  EXPECT_EQ(Launch::logged("SCENE "), 0);
}

}  // namespace
