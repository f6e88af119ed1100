/*
 * Drives the scene manager on a headless app and checks scene changes from request to finish.
 * Probe scenes and modules write their creation, cleaning, shout-outs, frames and key presses to a
 * journal, which the tests compare with the order the manager must keep. A change builds the new
 * scene inside changeScene, plays its effect on the layers while frames run, and at the finish
 * cleans the old scene and unloads its module. Time passes only as the app is stepped, one
 * millisecond a frame, so finishes are checked to the millisecond. Tables of parameters cover the
 * timings, the poses on the way and the error texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/native.h"
#include "engine/shapes.h"
#include "foundation/magicres.h"
#include "foundation/stagehand.h"
#include "foundation/utils_device.h"

namespace {

using nlohmann::json;

constexpr double kW = 640, kH = 960;

eng::HeadlessOptions oneMsFrames() {
  eng::HeadlessOptions o;
  o.dtMs = 1;
  return o;
}

// A scene module that writes what happens to it in a journal: its entries
// count up in the module state, so a fresh module starts again at 1.
class ProbeModule : public SceneModule {
 public:
  ProbeModule(std::string name, std::vector<std::string>* journal)
      : name_(std::move(name)), journal_(journal) {}

  std::shared_ptr<eng::Group> create(const json& params) override {
    ++entries_;
    const std::string tag = name_ + "#" + std::to_string(entries_);
    journal_->push_back("new " + tag + " " + params.dump());
    auto scene = Scene::make();
    // The callbacks hold the journal pointer and a copy of the tag, not the module: when A is
    // entered twice running, A#2 is made before A#1 is cleaned, and the late line must still say
    // A#1.
    scene->onClean = [j = journal_, tag] { j->push_back("clean " + tag); };
    scene->addShoutout("onSuccessfulPurchase", [j = journal_, tag](const json& args) {
      j->push_back("shout " + tag + " " + args.dump());
    });
    // Running last, build can replace the callbacks set above, as the tests with their own onClean
    // do.
    if (build) build(*scene);
    return scene;
  }
  void clean() override { journal_->push_back("unload " + name_); }

  // Extra drawing done while the scene is built.
  std::function<void(Scene&)> build;

 private:
  std::string name_;
  std::vector<std::string>* journal_;
  int entries_ = 0;
};

// The manager reads the visible screen once, as start-up has fixed it.
std::unique_ptr<Stagehand> makeManager(eng::HeadlessApp& app) {
  magicres::load(app.engine().screen());
  return std::make_unique<Stagehand>();
}

// Holds a running app, a manager with its view on the stage and the probe modules A, B and C. The
// clock moves only when frames are stepped, so a test that runs none sees exactly what a call did
// by itself.
class StagehandTest : public ::testing::Test {
 public:
  StagehandTest() {
    // The members exist by now, so this also drops the line the manager prints when it is
    // constructed.
    eng::clearLoggedLines();
    eng::stage().insert(sh->stagehandView());
    for (const char* name : {"A", "B", "C"}) addProbe(name);
  }

  void addProbe(const std::string& name, std::function<void(Scene&)> build = {}) {
    // The factory makes a fresh ProbeModule at each load and gives it its own copy of build, which
    // is why the entry count restarts after an unload.
    sh->registerModule(name, [this, name, build] {
      auto m = std::make_unique<ProbeModule>(name, &journal);
      m->build = build;
      return m;
    });
  }

  // Runs every frame up to and including the one at time t.
  void runThrough(double t) {
    while (app.nowMs() <= t && !app.finished()) app.step();
  }
  // Enters a scene with no effect and lets the change finish.
  void enter(const std::string& name) {
    // With nodelay the change is over before changeScene returns, so no frame is needed here.
    ASSERT_TRUE(sh->changeScene(json{{"nodelay", true}}, name));
    ASSERT_EQ(sh->getCurrScene(), name);
  }

  eng::Group& view() { return *sh->stagehandView(); }
  // Child 0 holds the current scene, child 2 the entering one, child 3 the touch blocker and child
  // 5 the fade cover. Tests that use these numbers break if the view's order changes.
  eng::Node& layerAt(std::size_t i) { return *view().child(i); }
  eng::Node& oldLayer() { return layerAt(0); }
  eng::Node& newLayer() { return layerAt(2); }

  bool journalHas(const std::string& line) const {
    return std::find(journal.begin(), journal.end(), line) != journal.end();
  }

  // Members are built from top to bottom: makeManager needs the running app, so app has to be
  // declared before sh.
  eng::HeadlessApp app{oneMsFrames()};
  std::unique_ptr<Stagehand> sh = makeManager(app);
  std::vector<std::string> journal;
};

// --- timings and call forms -------------------------------------------------

struct TimingCase {
  const char* label;
  std::function<bool(Stagehand&)> call;
  double finishMs;  // after the request; 0 = before it returns
  json params;      // what B's new() receives
};

// The test library finds this by its argument type and prints the label in place of the raw bytes
// of the case.
void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.label;
}

class StagehandTiming : public StagehandTest, public ::testing::WithParamInterface<TimingCase> {};

// Checks one millisecond either side of the finish: for 50 ms the frame at t0 + 49 still has A
// current and uncleaned, and the frame at t0 + 50 completes the change.
TEST_P(StagehandTiming, NewRunsAtOnceAndTheFinishComesOnTime) {
  const TimingCase& c = GetParam();
  enter("A");
  journal.clear();
  const double t0 = app.nowMs();

  ASSERT_TRUE(c.call(*sh));
  ASSERT_FALSE(journal.empty());
  // The journal is read before any frame runs, so the new scene must have been built within the
  // call itself. Absent params show up as the text null.
  EXPECT_EQ(journal.front(), "new B#1 " + c.params.dump());
  if (c.finishMs == 0) {
    EXPECT_FALSE(sh->changing());
    EXPECT_EQ(sh->getCurrScene(), "B");
    return;
  }
  EXPECT_TRUE(sh->changing());
  EXPECT_EQ(sh->getNextScene(), "B");

  runThrough(t0 + c.finishMs - 1);
  EXPECT_TRUE(sh->changing());
  EXPECT_EQ(sh->getCurrScene(), "A");
  EXPECT_FALSE(journalHas("clean A#1"));

  runThrough(t0 + c.finishMs);
  EXPECT_FALSE(sh->changing());
  EXPECT_EQ(sh->getCurrScene(), "B");
  EXPECT_EQ(sh->getNextScene(), "main");
  EXPECT_EQ(journal,
            (std::vector<std::string>{"new B#1 " + c.params.dump(), "clean A#1", "unload A"}));
}

// Missing arguments are passed on as null, so call(s, "B") also checks that changeScene takes
// trailing nulls as not given.
bool call(Stagehand& s, const json& a, const json& b = nullptr, const json& c = nullptr) {
  return s.changeScene(a, b, c);
}

// With the effect time at 200 ms and the safe delay at 50, a plain change or an unknown effect
// waits 50 ms, a move or an over takes 200, crossfade, fade and flip take two effect times, and
// downFlip four. An effect time of 2000 makes the crossfade 4000.
INSTANTIATE_TEST_SUITE_P(
    EffectsAndCallForms, StagehandTiming,
    ::testing::Values(
        TimingCase{"name", [](Stagehand& s) { return call(s, "B"); }, 50, nullptr},
        TimingCase{"unknownEffect", [](Stagehand& s) { return call(s, "B", "spin"); }, 50, nullptr},
        TimingCase{"params",
                   [](Stagehand& s) {
                     // When the first argument is an object or an array it is taken as params, and
                     // the name moves to second place.
                     return call(s, json{{"k", 1}}, "B");
                   },
                   50, json{{"k", 1}}},
        TimingCase{"arrayParams",
                   [](Stagehand& s) {
                     return call(s, json::array({1, 2}), "B");
                   },
                   50, json::array({1, 2})},
        TimingCase{"nodelay",
                   [](Stagehand& s) {
                     // With true the change has no delay at all; with false it still takes the 50
                     // ms. Either way the object reaches new() unchanged.
                     return call(s, json{{"nodelay", true}}, "B");
                   },
                   0, json{{"nodelay", true}}},
        TimingCase{"nodelayFalse",
                   [](Stagehand& s) {
                     return call(s, json{{"nodelay", false}}, "B");
                   },
                   50, json{{"nodelay", false}}},
        TimingCase{"crossfade", [](Stagehand& s) { return call(s, "B", "crossfade"); }, 400,
                   nullptr},
        TimingCase{"fadeWithParams",
                   [](Stagehand& s) {
                     return call(s, json{{"k", 2}}, "B", "fade");
                   },
                   400, json{{"k", 2}}},
        TimingCase{"flip", [](Stagehand& s) { return call(s, "B", "flip"); }, 400, nullptr},
        TimingCase{"downFlip", [](Stagehand& s) { return call(s, "B", "downFlip"); }, 800, nullptr},
        TimingCase{"moveFromRight", [](Stagehand& s) { return call(s, "B", "moveFromRight"); }, 200,
                   nullptr},
        TimingCase{"overFromLeft", [](Stagehand& s) { return call(s, "B", "overFromLeft"); }, 200,
                   nullptr},
        TimingCase{"moveFromTop", [](Stagehand& s) { return call(s, "B", "moveFromTop"); }, 200,
                   nullptr},
        TimingCase{"overFromBottom", [](Stagehand& s) { return call(s, "B", "overFromBottom"); },
                   200, nullptr},
        TimingCase{"slowerEffectTime",
                   [](Stagehand& s) {
                     s.changeFxTime(2000);
                     return call(s, "B", "crossfade");
                   },
                   4000, nullptr}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return info.param.label; });

TEST_F(StagehandTest, EffectTimeAndSafeDelayIgnoreValuesThatAreNotTimes) {
  // Text, null, a negative number, a boolean and NaN each leave both settings at their defaults of
  // 200 and 50. NaN is dumped as null, so two of the traces read alike.
  for (const json& bad : {json("fast"), json(nullptr), json(-5), json(true),
                          json(std::numeric_limits<double>::quiet_NaN())}) {
    SCOPED_TRACE(bad.dump());
    sh->changeFxTime(bad);
    sh->changeSafeDelay(bad);
    EXPECT_EQ(sh->effectTime(), 200);
    EXPECT_EQ(sh->safeDelay(), 50);
  }
  // A valid value takes effect on the next change: A is still current at 119 ms and B at 120.
  sh->changeSafeDelay(120);
  enter("A");
  const double t0 = app.nowMs();
  sh->changeScene("B");
  runThrough(t0 + 119);
  EXPECT_EQ(sh->getCurrScene(), "A");
  runThrough(t0 + 120);
  EXPECT_EQ(sh->getCurrScene(), "B");
}

// --- what the effects do on the way -------------------------------------------

struct Pose {
  // The defaults describe a layer at rest: in place, at full size and opaque. A row of the table
  // can therefore leave out the later fields.
  double x = 0, y = 0, xScale = 1, yScale = 1, alpha = 1;
};

struct EffectSample {
  const char* effect;
  double atMs;
  // In flip a layer narrows to 0.001 in 200 ms, so after 100 ms xScale is (1 + 0.001) / 2 =
  // 0.5005. Its x has moved to kW / 4 = 160 meanwhile, which keeps it centred: 640 units at that
  // scale span 160 to about 480.
  Pose oldPose, newPose;
  double coverAlpha = -1;  // -1: no cover expected
};

void PrintTo(const EffectSample& s, std::ostream* os) {
  *os << s.effect << " at " << s.atMs << " ms";
}

class StagehandEffects : public StagehandTest,
                         public ::testing::WithParamInterface<EffectSample> {};

void expectPose(const eng::Node& n, const Pose& p, const char* which) {
  SCOPED_TRACE(which);
  // Positions within 5 units and scales and alphas within 0.01: a frame or
  // two of slack, far less than any wrong direction or timing.
  EXPECT_NEAR(n.x, p.x, 5);
  EXPECT_NEAR(n.y, p.y, 5);
  EXPECT_NEAR(n.xScale, p.xScale, 0.01);
  EXPECT_NEAR(n.yScale, p.yScale, 0.01);
  EXPECT_NEAR(n.alpha, p.alpha, 0.01);
}

TEST_P(StagehandEffects, LayersMoveLinearlyAsTheTableSays) {
  const EffectSample& s = GetParam();
  enter("A");
  const double t0 = app.nowMs();
  ASSERT_TRUE(sh->changeScene("B", s.effect));
  runThrough(t0 + s.atMs);
  expectPose(oldLayer(), s.oldPose, "leaving");
  expectPose(newLayer(), s.newPose, "entering");
  eng::Group& coverLayer = static_cast<eng::Group&>(layerAt(5));
  if (s.coverAlpha < 0) {
    EXPECT_EQ(coverLayer.numChildren(), 0u);
  } else {
    ASSERT_EQ(coverLayer.numChildren(), 1u);
    EXPECT_NEAR(coverLayer.child(0)->alpha, s.coverAlpha, 0.01);
  }
}

// At 100 of 200 ms a move has shifted both layers by half a screen, while an over moves the
// entering one alone. In fade the layers swap places between the two samples, hidden by the cover.
// downFlip has four parts of 200 ms: shrink to 0.7, fold, unfold, grow. At 100 ms its scale is
// 0.85, so x is (1 - 0.85) / 2 = 0.075 of the width; at 300 ms xScale is (0.7 + 0.001) / 2 =
// 0.3505. "none" is sampled inside its 50 ms delay, with B still parked at 3 * kW.
INSTANTIATE_TEST_SUITE_P(
    Table, StagehandEffects,
    ::testing::Values(
        EffectSample{"moveFromRight", 100, {-kW / 2, 0}, {kW / 2, 0}},
        EffectSample{"overFromRight", 100, {0, 0}, {kW / 2, 0}},
        EffectSample{"moveFromLeft", 100, {kW / 2, 0}, {-kW / 2, 0}},
        EffectSample{"overFromLeft", 100, {0, 0}, {-kW / 2, 0}},
        EffectSample{"moveFromTop", 100, {0, kH / 2}, {0, -kH / 2}},
        EffectSample{"overFromTop", 100, {0, 0}, {0, -kH / 2}},
        EffectSample{"moveFromBottom", 100, {0, -kH / 2}, {0, kH / 2}},
        EffectSample{"overFromBottom", 100, {0, 0}, {0, kH / 2}},
        EffectSample{"crossfade", 200, {0, 0, 1, 1, 0.5}, {0, 0, 1, 1, 0.5}},
        EffectSample{"fade", 100, {0, 0}, {3 * kW, 0}, 0.5},
        EffectSample{"fade", 300, {3 * kW, 0}, {0, 0}, 0.5},
        EffectSample{"flip", 100, {kW / 4, 0, 0.5005, 1}, {kW / 2, 0, 0.001, 1}},
        EffectSample{"flip", 300, {kW / 2, 0, 0.001, 1}, {kW / 4, 0, 0.5005, 1}},
        EffectSample{
            "downFlip", 100, {0.075 * kW, 0.075 * kH, 0.85, 0.85}, {kW / 2, 0.15 * kH, 0.001, 0.7}},
        EffectSample{
            "downFlip", 300, {0.325 * kW, 0.15 * kH, 0.3505, 0.7}, {kW / 2, 0.15 * kH, 0.001, 0.7}},
        EffectSample{
            "downFlip", 500, {kW / 2, 0.15 * kH, 0.001, 0.7}, {0.325 * kW, 0.15 * kH, 0.3505, 0.7}},
        EffectSample{
            "downFlip", 700, {kW / 2, 0.15 * kH, 0.001, 0.7}, {0.075 * kW, 0.075 * kH, 0.85, 0.85}},
        EffectSample{"none", 30, {0, 0}, {3 * kW, 0}}),
    [](const ::testing::TestParamInfo<EffectSample>& info) {
      return std::string(info.param.effect) + "_at" +
             std::to_string(static_cast<int>(info.param.atMs));
    });

TEST_F(StagehandTest, FadeCoverTakesTheColourItIsGiven) {
  struct Case {
    // The names are matched regardless of case. No colour, an unknown name or two numbers in place
    // of three give black, and pink is full red plus full blue.
    std::vector<json> colour;
    double r, g, b;
  };
  const std::vector<Case> cases = {
      {{}, 0, 0, 0},
      {{"red"}, 255, 0, 0},
      {{"GREEN"}, 0, 255, 0},
      {{"Blue"}, 0, 0, 255},
      {{"yellow"}, 255, 255, 0},
      {{"pink"}, 255, 0, 255},
      {{"white"}, 255, 255, 255},
      {{"purple"}, 0, 0, 0},
      {{10, 128, 250}, 10, 128, 250},
      {{10, 128}, 0, 0, 0},
  };
  enter("A");
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.colour).dump());
    json args[3];
    for (std::size_t i = 0; i < c.colour.size(); ++i) args[i] = c.colour[i];
    // The target alternates between A and B so that each case is a real change to another scene.
    ASSERT_TRUE(
        sh->changeScene(sh->getCurrScene() == "A" ? "B" : "A", "fade", args[0], args[1], args[2]));
    auto& coverLayer = static_cast<eng::Group&>(layerAt(5));
    ASSERT_EQ(coverLayer.numChildren(), 1u);
    const auto& cover = static_cast<const eng::Rect&>(*coverLayer.child(0));
    const eng::Color want = eng::Color::rgb255(c.r, c.g, c.b);
    EXPECT_DOUBLE_EQ(cover.fill.r, want.r);
    EXPECT_DOUBLE_EQ(cover.fill.g, want.g);
    EXPECT_DOUBLE_EQ(cover.fill.b, want.b);
    // It covers the whole visible screen and a screen's width around it.
    const eng::Box box = cover.contentBounds();
    EXPECT_NEAR(box.xMin, -kW, 1e-6);
    EXPECT_NEAR(box.yMin, -kH, 1e-6);
    EXPECT_NEAR(box.width(), 3 * kW, 1e-6);
    EXPECT_NEAR(box.height(), 3 * kH, 1e-6);
    // Two effect times of 200 ms end the fade. The next case needs that, since a change asked for
    // any earlier would be dropped.
    runThrough(app.nowMs() + 400);
    EXPECT_FALSE(sh->changing());
    EXPECT_EQ(coverLayer.numChildren(), 0u) << "the cover goes when the fade ends";
  }
}

// --- the view -------------------------------------------------------------------

TEST_F(StagehandTest, ViewKeepsItsSixLayersInOrderAcrossChanges) {
  // Checks the view at rest. It runs after start-up, after an immediate change and after an
  // effect, because effects move layers 0 and 2 and must put them back.
  auto expectLayout = [this] {
    ASSERT_EQ(view().numChildren(), 6u);
    const double xs[6] = {0, -kW, 3 * kW, 0, 0, 0};
    for (std::size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(layerAt(i).kind(), eng::NodeKind::Group);
      EXPECT_DOUBLE_EQ(layerAt(i).x, xs[i]);
      EXPECT_DOUBLE_EQ(layerAt(i).y, 0);
      EXPECT_DOUBLE_EQ(layerAt(i).xScale, 1);
    }
    auto& blockerLayer = static_cast<eng::Group&>(layerAt(3));
    ASSERT_EQ(blockerLayer.numChildren(), 1u);
    const eng::Node& blocker = *blockerLayer.child(0);
    EXPECT_FALSE(blocker.isVisible) << "the blocker shows only during a change";
    EXPECT_DOUBLE_EQ(blocker.alpha, 0.01);
  };
  expectLayout();
  enter("A");
  expectLayout();
  sh->changeScene("B", "crossfade");
  EXPECT_TRUE(static_cast<eng::Group&>(layerAt(3)).child(0)->isVisible);
  runThrough(app.nowMs() + 400);
  expectLayout();
  // The current scene sits in the current layer.
  ASSERT_EQ(static_cast<eng::Group&>(oldLayer()).numChildren(), 1u);
  EXPECT_EQ(static_cast<eng::Group&>(oldLayer()).child(0), sh->currentGroup());
}

// --- changes that overlap ---------------------------------------------------------

TEST_F(StagehandTest, ChangeDuringAChangeIsDroppedNotQueued) {
  enter("A");
  journal.clear();
  const double t0 = app.nowMs();
  ASSERT_TRUE(sh->changeScene("B", "crossfade"));
  runThrough(t0 + 100);
  EXPECT_TRUE(sh->changeScene("C", "fade")) << "a dropped change still answers true";
  EXPECT_TRUE(sh->changeScene("C"));
  // C's module is not even loaded: the request is turned away before any of its code runs.
  EXPECT_FALSE(sh->isLoaded("C"));
  runThrough(t0 + 400);
  EXPECT_EQ(sh->getCurrScene(), "B");
  // Waiting on to 1000 ms rules out a queued change, which would have finished 50 or 400 ms after
  // the first.
  runThrough(t0 + 1000);
  EXPECT_EQ(sh->getCurrScene(), "B");
  EXPECT_EQ(journal, (std::vector<std::string>{"new B#1 null", "clean A#1", "unload A"}));

  // Once the first change is over, the next one goes through.
  EXPECT_TRUE(sh->changeScene("C"));
  runThrough(app.nowMs() + 50);
  EXPECT_EQ(sh->getCurrScene(), "C");
}

TEST_F(StagehandTest, ChangeAskedForByTheLeavingScenesCleanIsDropped) {
  // build puts this onClean in place of the probe's own. It asks for C while the manager is
  // finishing the change from D to A, so that change still counts as under way.
  addProbe("D", [this](Scene& scene) { scene.onClean = [this] { sh->changeScene("C"); }; });
  enter("D");
  enter("A");
  runThrough(app.nowMs() + 200);
  EXPECT_EQ(sh->getCurrScene(), "A");
  EXPECT_FALSE(sh->isLoaded("C"));
}

// --- module lifetime ---------------------------------------------------------------

TEST_F(StagehandTest, ModuleStateStartsFreshOnEveryEntryButSurvivesTheSameName) {
  enter("A");
  // Entering A again keeps its module loaded, so the count goes on to 2 and there is a clean but
  // no unload. Leaving for B unloads it, and the last entry starts again at 1.
  enter("A");
  EXPECT_TRUE(sh->isLoaded("A"));
  enter("B");
  EXPECT_FALSE(sh->isLoaded("A"));
  enter("A");
  EXPECT_EQ(journal,
            (std::vector<std::string>{"new A#1 {\"nodelay\":true}", "new A#2 {\"nodelay\":true}",
                                      "clean A#1",  // same name: old group cleaned
                                      "new B#1 {\"nodelay\":true}", "clean A#2", "unload A",
                                      "new A#1 {\"nodelay\":true}", "clean B#1", "unload B"}));
}

// "main" is not registered by the fixture, yet asking for it is no error: it answers true, tags
// loose stage objects and starts no change, so the next enter goes through.
TEST_F(StagehandTest, ChangeToMainOnlySweepsAndLeavesTheManagerReady) {
  auto loose = eng::Rect::make(nullptr, 10, 10, 5, 5);
  EXPECT_TRUE(sh->changeScene("main"));
  EXPECT_FALSE(sh->changing());
  EXPECT_EQ(loose->tag, "main");
  EXPECT_EQ(sh->getCurrScene(), "main");
  enter("A");
}

// --- the stage sweep -------------------------------------------------------------------

TEST_F(StagehandTest, LooseStageObjectsGoWithTheirScene) {
  auto startup = eng::Rect::make(nullptr, 0, 0, 10, 10);  // made before the first change
  std::shared_ptr<eng::Rect> fromNew;
  addProbe("D", [&fromNew](Scene&) { fromNew = eng::Rect::make(nullptr, 5, 5, 10, 10); });
  enter("A");
  // The first change tags what stood on the stage before it as "main", and later sweeps leave
  // objects with that tag where they are.
  EXPECT_EQ(startup->tag, "main");

  // A draws two objects straight on the stage, outside its group.
  auto lower = eng::Rect::make(nullptr, 1, 1, 4, 4);
  auto upper = eng::Rect::make(nullptr, 2, 2, 4, 4);
  auto groupA = sh->currentGroup();
  ASSERT_TRUE(sh->changeScene("D", "crossfade"));
  // The sweep happens within changeScene: both rectangles already belong to A's group, though the
  // crossfade still has its 400 ms to run.
  EXPECT_EQ(lower->parent(), groupA.get());
  EXPECT_EQ(upper->parent(), groupA.get());
  EXPECT_LT(groupA->indexOf(lower.get()), groupA->indexOf(upper.get()))
      << "adopted objects keep their paint order";
  ASSERT_TRUE(fromNew);
  EXPECT_EQ(fromNew->tag, "D");
  EXPECT_NE(fromNew->parent(), &eng::stage()) << "the entering scene adopts it at once";

  runThrough(app.nowMs() + 400);
  EXPECT_EQ(fromNew->parent(), sh->currentGroup().get());
  // They were children of A's group and went with it at the finish. D's rectangle has the same
  // fate once A is entered again.
  EXPECT_TRUE(lower->destroyed());
  EXPECT_TRUE(upper->destroyed());
  EXPECT_EQ(startup->parent(), &eng::stage()) << "what start-up made is never swept";
  enter("A");
  EXPECT_EQ(startup->parent(), &eng::stage());
  EXPECT_TRUE(fromNew->destroyed());
}

TEST_F(StagehandTest, SweepNeverMovesTheGroupHoldingTheView) {
  enter("A");
  // Start-up's root group, put on the stage only after a scene was shown:
  // the sweep tags it like any loose object, but must not pull it into a
  // scene that it contains.
  auto root = eng::Group::make(nullptr);
  // Inserting moves the view off the stage and into root, so root now contains the scene layers
  // and A's group. Putting root into that group would close a loop in the tree.
  root->insert(sh->stagehandView());
  ASSERT_TRUE(sh->changeScene("B"));
  runThrough(app.nowMs() + 50);
  EXPECT_EQ(root->parent(), &eng::stage());
  EXPECT_EQ(sh->stagehandView()->parent(), root.get());
  EXPECT_EQ(sh->getCurrScene(), "B");
}

// --- touches ---------------------------------------------------------------------------

// A scene whose full-screen rectangle takes every touch and counts them.
std::function<void(Scene&)> touchCatcher(int* count) {
  return [count](Scene& scene) {
    auto r = eng::Rect::makeFromEdges(&scene, 0, 0, kW, kH);
    r->addTouchListener([count](const eng::TouchEvent&) {
      ++*count;
      return true;
    });
  };
}

TEST_F(StagehandTest, BlockerTakesTouchesDuringAChangeOnly) {
  int touchesA = 0, touchesD = 0, globals = 0;
  addProbe("TA", touchCatcher(&touchesA));
  addProbe("TD", touchCatcher(&touchesD));
  app.engine().input().addGlobalTouchListener([&globals](const eng::TouchEvent&) {
    ++globals;
    return false;
  });
  enter("TA");
  app.tap(320, 480);
  // A tap is two events, began and ended, so one tap adds 2.
  EXPECT_EQ(touchesA, 2);

  const double t0 = app.nowMs();
  ASSERT_TRUE(sh->changeScene("TD", "crossfade"));
  runThrough(t0 + 200);  // both scenes half shown
  app.tap(320, 480);
  app.tap(-200, -300);  // beyond the canvas, still under the blocker
  // The count of 2 dates from before the change: neither later tap reached a scene, although at
  // half time both scenes are on screen.
  EXPECT_EQ(touchesA, 2);
  EXPECT_EQ(touchesD, 0);
  EXPECT_EQ(globals, 0) << "what the blocker takes reaches no global listener either";

  runThrough(t0 + 400);
  app.tap(320, 480);
  EXPECT_EQ(touchesA, 2);
  EXPECT_EQ(touchesD, 2);
}

TEST_F(StagehandTest, TouchOnAnEmptySceneAreaReachesTheGlobalListeners) {
  std::vector<eng::TouchPhase> seen;
  app.engine().input().addGlobalTouchListener([&seen](const eng::TouchEvent& ev) {
    seen.push_back(ev.phase);
    return false;
  });
  // B draws a button in one corner; the rest of the screen is empty.
  int buttonTouches = 0;
  addProbe("E", [&buttonTouches](Scene& scene) {
    auto r = eng::Rect::makeFromEdges(&scene, 0, 0, 50, 50);
    r->addTouchListener([&buttonTouches](const eng::TouchEvent&) {
      ++buttonTouches;
      return true;
    });
  });
  enter("A");
  ASSERT_TRUE(sh->changeScene("E", "fade"));
  runThrough(app.nowMs() + 400);
  ASSERT_EQ(sh->getCurrScene(), "E");

  // Three points give one began, one moved and one ended event. The path lies clear of the 50 by
  // 50 button, so no listener claims it and the global one hears all three.
  app.drag({{300, 400}, {340, 420}, {380, 440}});
  EXPECT_EQ(seen, (std::vector<eng::TouchPhase>{eng::TouchPhase::Began, eng::TouchPhase::Moved,
                                                eng::TouchPhase::Ended}));
  EXPECT_EQ(buttonTouches, 0);

  // The backing under the scene slot passes touches on wherever it lies.
  const eng::TouchRecord onBacking = app.touch(eng::TouchPhase::Began, 3, 3 * kW + 20, 20);
  // The touch is at x = 3 * 640 + 20 = 1940, just inside the place where the entering layer is
  // parked between changes.
  EXPECT_EQ(onBacking.claimedBy, nullptr);
  EXPECT_TRUE(onBacking.globalsRan);
  app.touch(eng::TouchPhase::Ended, 3, 3 * kW + 20, 20);

  app.tap(25, 25);
  EXPECT_EQ(buttonTouches, 2);
}

// --- shout-outs ------------------------------------------------------------------------

TEST_F(StagehandTest, ShoutoutReachesTheCurrentSceneAndDuringAChangeTheLeavingOne) {
  EXPECT_FALSE(sh->doShoutout("onSuccessfulPurchase", json{{"id", "x"}})) << "no scene yet";
  enter("A");
  journal.clear();
  EXPECT_TRUE(sh->doShoutout("onSuccessfulPurchase", json{{"id", "free_fb"}}));
  // A method the scene has not added answers false and writes nothing to the journal.
  EXPECT_FALSE(sh->doShoutout("noSuchMethod", json{{"id", "free_fb"}}));
  ASSERT_TRUE(sh->changeScene("B", "crossfade"));
  // B already exists, as "new B#1" in the journal shows, but until the finish A is the current
  // scene and gets the call.
  EXPECT_TRUE(sh->doShoutout("onSuccessfulPurchase", json{{"id", "free_tweet"}}));
  runThrough(app.nowMs() + 400);
  EXPECT_TRUE(sh->doShoutout("onSuccessfulPurchase", 3));
  EXPECT_EQ(journal, (std::vector<std::string>{"shout A#1 {\"id\":\"free_fb\"}", "new B#1 null",
                                               "shout A#1 {\"id\":\"free_tweet\"}", "clean A#1",
                                               "unload A", "shout B#1 3"}));

  // A plain group has no methods to call.
  sh->registerScene("plain", [](const json&) { return std::make_shared<eng::Group>(); });
  enter("plain");
  EXPECT_FALSE(sh->doShoutout("onSuccessfulPurchase", nullptr));
}

// --- frames and the back key ------------------------------------------------------------

// Scenes that write each frame and each back press they get in a journal.
class SceneFramesTest : public ::testing::Test {
 public:
  // The utils_device state is dropped first, so that nothing read under an earlier test's platform
  // carries over to this one. The app has to exist before the rest, because the screen is read
  // from its engine.
  explicit SceneFramesTest(const std::string& platform = "Android") : app(device(platform)) {
    utils_device::unload();
    magicres::load(app.engine().screen());
    sh = std::make_unique<Stagehand>();
    eng::stage().insert(sh->stagehandView());
    for (const char* name : {"A", "B"}) add(name);
  }
  ~SceneFramesTest() override {
    // The manager goes while the journal is still there: the scenes' callbacks write to it, and as
    // it is declared after sh it would otherwise be destroyed first.
    sh.reset();
    utils_device::unload();
  }

  static eng::HeadlessOptions device(const std::string& platform) {
    eng::HeadlessOptions o = oneMsFrames();
    o.device.platformName = platform;
    return o;
  }
  // `takesBack` says whether the scene's onBack takes the key.
  void add(
      const std::string& name, std::function<bool()> takesBack = [] { return true; }) {
    sh->registerScene(name, [this, name, takesBack](const json&) {
      auto scene = Scene::make();
      journal.push_back("new " + name + " @" + at());
      scene->frameFunc = [this, name](double dt) {
        journal.push_back("frame " + name + " dt " + std::to_string(static_cast<int>(dt)));
      };
      scene->backFunc = [this, name, takesBack] {
        journal.push_back("back " + name);
        return takesBack();
      };
      scene->onClean = [this, name] { journal.push_back("clean " + name); };
      return scene;
    });
  }
  std::string at() const { return std::to_string(static_cast<int>(app.nowMs())); }
  void enter(const std::string& name) {
    ASSERT_TRUE(sh->changeScene(json{{"nodelay", true}}, name));
  }
  std::vector<std::string> drain() {
    // Swapping empties the journal, so each comparison sees just what was written since the last
    // drain.
    std::vector<std::string> out;
    out.swap(journal);
    return out;
  }

  eng::HeadlessApp app;
  std::unique_ptr<Stagehand> sh;
  std::vector<std::string> journal;
};

TEST_F(SceneFramesTest, EachLiveSceneGetsItsOwnDtAlsoDuringAChangeAndNothingAfterItsClean) {
  app.step(3);
  enter("A");  // between frames: A's first frame is the next one
  app.step(2);
  // Frames at 0, 1 and 2 ms have run, so A is made at 3. Its dt counts from its creation: the next
  // frame is also at 3 and gives 0, the one after gives 1.
  EXPECT_EQ(drain(), (std::vector<std::string>{"new A @3", "frame A dt 0", "frame A dt 1"}));

  app.step(4);
  drain();
  ASSERT_TRUE(sh->changeScene("B", "crossfade"));  // 400 ms
  app.step(2);
  // Both scenes get frames, each with its own dt: B, made at 9 ms, starts with 0 while A goes on
  // with 1.
  EXPECT_EQ(drain(), (std::vector<std::string>{"new B @9", "frame A dt 1", "frame B dt 0",
                                               "frame A dt 1", "frame B dt 1"}));
  while (sh->changing()) app.step();
  app.step(2);
  const std::vector<std::string> rest = drain();
  const auto clean = std::find(rest.begin(), rest.end(), "clean A");
  ASSERT_NE(clean, rest.end());
  // Until the clean both scenes run, the leaving one first, each frame.
  for (auto it = rest.begin(); it != clean; ++it)
    if (*it == "frame A dt 1") {
      // The pair must be complete before the clean: an A frame as the last entry would mean that B
      // missed that frame.
      ASSERT_NE(it + 1, clean);
      EXPECT_EQ(*(it + 1), "frame B dt 1");
    }
  EXPECT_EQ(std::count(clean, rest.end(), "frame A dt 1"), 0) << "no frame after the clean";
  EXPECT_GE(std::count(clean, rest.end(), "frame B dt 1"), 2);
}

TEST_F(SceneFramesTest, ASceneBuiltDuringAFrameStartsOnTheNext) {
  sh->registerScene("hopper", [this](const json&) {
    auto scene = Scene::make();
    scene->frameFunc = [this](double) {
      journal.push_back("frame hopper");
      // With nodelay the whole change, the leaving of hopper included, happens inside hopper's own
      // frame function.
      sh->changeScene(json{{"nodelay", true}}, "A");
    };
    return scene;
  });
  enter("hopper");
  app.step();
  EXPECT_EQ(drain(), (std::vector<std::string>{"frame hopper", "new A @0"}));
  app.step();
  // A was made at 0 ms and has its first frame at 1, hence dt 1 and not 0. The hopper gets no
  // further frame.
  EXPECT_EQ(drain(), (std::vector<std::string>{"frame A dt 1"}));
}

TEST_F(SceneFramesTest, TheBackKeyReachesTheCurrentSceneOncePerPress) {
  enter("A");
  drain();
  // key() answers whether the key was taken. Two presses give two calls; a release and another key
  // give none.
  EXPECT_TRUE(app.key("back"));
  EXPECT_TRUE(app.key("back"));
  EXPECT_FALSE(app.key("back", eng::KeyPhase::Up)) << "only the press";
  EXPECT_FALSE(app.key("menu"));
  EXPECT_EQ(drain(), (std::vector<std::string>{"back A", "back A"}));
}

TEST_F(SceneFramesTest, DuringAChangeTheLeavingSceneIsAskedFirstAndEachSceneOnce) {
  bool leavingTakes = true;
  // The answer is read through the reference at each press, so the test can change what the scene
  // replies during the change.
  add("L", [&leavingTakes] { return leavingTakes; });
  enter("L");
  ASSERT_TRUE(sh->changeScene("B", "crossfade"));
  drain();
  EXPECT_TRUE(app.key("back"));
  EXPECT_EQ(drain(), (std::vector<std::string>{"back L"})) << "taken by the leaving scene";
  leavingTakes = false;
  EXPECT_TRUE(app.key("back"));
  // Once L declines, the same press goes on to B, and neither is asked twice.
  EXPECT_EQ(drain(), (std::vector<std::string>{"back L", "back B"}));
  while (sh->changing()) app.step();
  drain();
  EXPECT_TRUE(app.key("back"));
  EXPECT_EQ(drain(), (std::vector<std::string>{"back B"})) << "the cleaned scene is not asked";
}

TEST_F(SceneFramesTest, LeavingOnBackTakesTheFirstPressOnly) {
  int leaves = 0;
  sh->registerScene("leaver", [&leaves](const json&) {
    auto scene = Scene::make();
    // backFunc is stored in the scene, so a shared pointer captured there would keep the scene
    // alive for ever. The weak one gives null once the scene is gone, and the key is then not
    // taken.
    std::weak_ptr<Scene> weak = scene;
    scene->backFunc = [weak, &leaves] {
      auto me = weak.lock();
      return me && me->leaveOnBack([&leaves] { ++leaves; });
    };
    return scene;
  });
  enter("leaver");
  EXPECT_TRUE(app.key("back"));
  EXPECT_FALSE(app.key("back")) << "later presses pass on";
  EXPECT_EQ(leaves, 1);
  // A plain group takes no key.
  sh->registerScene("plain", [](const json&) { return std::make_shared<eng::Group>(); });
  enter("plain");
  EXPECT_FALSE(app.key("back"));
}

class SceneFramesOffAndroid : public SceneFramesTest {
 public:
  // The same scenes, back functions included, run under another platform name, so a key that is
  // not taken is due to the platform alone.
  SceneFramesOffAndroid() : SceneFramesTest("iPhone OS") {}
};

TEST_F(SceneFramesOffAndroid, NoSceneHearsTheBackKeyButFramesRun) {
  enter("A");
  app.step();
  EXPECT_FALSE(app.key("back"));
  EXPECT_EQ(drain(), (std::vector<std::string>{"new A @0", "frame A dt 0"}));
}

// --- errors ------------------------------------------------------------------------------

struct ErrorCase {
  const char* label;
  std::function<bool(StagehandTest&, Stagehand&)> act;  // returns changeScene's answer
  bool answer;
  std::string message, detail;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.label;
}

class StagehandErrors : public StagehandTest, public ::testing::WithParamInterface<ErrorCase> {
 public:
  using StagehandTest::addProbe;
  using StagehandTest::enter;
  using StagehandTest::runThrough;
};

// The expected end of the log: an empty line, 23 dashes, the message, dashes, the detail if there
// is one, dashes. Without a detail the last two rows of dashes stand next to each other.
std::vector<std::string> reportLines(const std::string& message, const std::string& detail) {
  const std::string dashes(23, '-');
  std::vector<std::string> lines = {"", dashes, message, dashes};
  if (!detail.empty()) lines.push_back(detail);
  lines.push_back(dashes);
  return lines;
}

bool endsWith(const std::vector<std::string>& all, const std::vector<std::string>& tail) {
  // The sizes are compared first because all.end() - tail.size() would lie before the beginning of
  // a shorter log.
  return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - tail.size());
}

TEST_P(StagehandErrors, ReportsWithTheExactTextsThenStops) {
  const ErrorCase& c = GetParam();
  const bool answer = c.act(*this, *sh);
  EXPECT_EQ(answer, c.answer);

  // The alert comes first; the game stops only once it is dismissed.
  eng::Native& native = app.engine().native();
  ASSERT_EQ(native.alerts().size(), 1u);
  EXPECT_EQ(native.alerts()[0].title, "Stagehand Class - ERROR");
  EXPECT_EQ(native.alerts()[0].message, "Stagehand ERROR: " + c.message);
  EXPECT_EQ(native.alerts()[0].buttons, (std::vector<std::string>{"OK"}));
  EXPECT_FALSE(sh->failed());
  EXPECT_FALSE(app.finished());

  ASSERT_TRUE(native.answerAlert(1));
  EXPECT_TRUE(endsWith(eng::loggedLines(), reportLines("Stagehand ERROR: " + c.message, c.detail)))
      << "log ends: " << (eng::loggedLines().empty() ? "" : eng::loggedLines().back());
  EXPECT_TRUE(sh->failed());
  EXPECT_TRUE(app.finished());
}

// A headless run answers no alert: when it ends, the error is logged as an
// answered one would be, and the run counts as failed.
TEST_P(StagehandErrors, AnAlertNobodyAnsweredIsLoggedAndStopsTheGameWhenTheRunEnds) {
  const ErrorCase& c = GetParam();
  c.act(*this, *sh);
  app.step(3);
  EXPECT_FALSE(sh->failed());
  EXPECT_TRUE(sh->stopOnUnansweredError());
  EXPECT_TRUE(endsWith(eng::loggedLines(), reportLines("Stagehand ERROR: " + c.message, c.detail)))
      << "log ends: " << (eng::loggedLines().empty() ? "" : eng::loggedLines().back());
  EXPECT_TRUE(sh->failed());
  EXPECT_TRUE(app.finished());
  EXPECT_FALSE(sh->stopOnUnansweredError()) << "reported once";
}

TEST_F(StagehandTest, AnAnsweredAlertLeavesNothingForTheEndOfTheRun) {
  EXPECT_FALSE(sh->stopOnUnansweredError());
  sh->changeScene("screen_nowhere");
  ASSERT_TRUE(app.engine().native().answerAlert(1));
  const std::size_t lines = eng::loggedLines().size();
  EXPECT_FALSE(sh->stopOnUnansweredError());
  EXPECT_EQ(eng::loggedLines().size(), lines);
}

// Not a std::exception, so there is no what() text and the report falls back to "unknown error".
struct Boom {};

// Errors met before there is a new group make changeScene answer false: a bad name, a module that
// does not load, a new() that is absent, throws or returns nothing. An initVars error leaves the
// answer true. The two cleaning cases return true themselves, since their error comes later, at
// the finish.
INSTANTIATE_TEST_SUITE_P(
    Table, StagehandErrors,
    ::testing::Values(
        ErrorCase{"nameNotText",
                  [](StagehandTest&, Stagehand& s) {
                    return s.changeScene(json{{"k", 1}}, 7);
                  },
                  false, "The scene name must be a string. scene = 7", ""},
        ErrorCase{"nameMissing",
                  [](StagehandTest&, Stagehand& s) {
                    return s.changeScene(json{{"k", 1}});
                  },
                  false, "The scene name must be a string. scene = null", ""},
        ErrorCase{"unknownModule",
                  [](StagehandTest&, Stagehand& s) { return s.changeScene("screen_nowhere"); },
                  false,
                  "Failed to load module 'screen_nowhere' - Please check if the file exists and "
                  "it is correct.",
                  "no scene module is registered as 'screen_nowhere'"},
        ErrorCase{"factoryThrows",
                  [](StagehandTest&, Stagehand& s) {
                    s.registerModule("bad", []() -> std::unique_ptr<SceneModule> {
                      throw std::runtime_error("bad top level");
                    });
                    return s.changeScene("bad");
                  },
                  false,
                  "Failed to load module 'bad' - Please check if the file exists and it is "
                  "correct.",
                  "bad top level"},
        ErrorCase{"noNew",
                  [](StagehandTest&, Stagehand& s) {
                    s.registerScene("hollow", nullptr);
                    return s.changeScene("hollow");
                  },
                  false, "Module 'hollow' must have a new() function.", ""},
        ErrorCase{"newThrows",
                  [](StagehandTest&, Stagehand& s) {
                    s.registerScene("thrower", [](const json&) -> std::shared_ptr<eng::Group> {
                      throw std::runtime_error("no assets");
                    });
                    return s.changeScene("thrower");
                  },
                  false, "Failed to execute new( params ) function on 'thrower'.", "no assets"},
        ErrorCase{"newThrowsSomethingOdd",
                  [](StagehandTest&, Stagehand& s) {
                    s.registerScene(
                        "odd", [](const json&) -> std::shared_ptr<eng::Group> { throw Boom{}; });
                    return s.changeScene("odd");
                  },
                  false, "Failed to execute new( params ) function on 'odd'.", "unknown error"},
        ErrorCase{"newReturnsNoGroup",
                  [](StagehandTest&, Stagehand& s) {
                    s.registerScene("empty", [](const json&) { return nullptr; });
                    return s.changeScene("empty");
                  },
                  false, "Module 'empty' must return a new display group.", ""},
        ErrorCase{"initVarsThrows",
                  [](StagehandTest&, Stagehand& s) {
                    s.registerScene("iv", [](const json&) {
                      auto sc = Scene::make();
                      // initVars runs inside changeScene: the tests look for the alert straight
                      // after the call, with no frame run.
                      sc->onInitVars = [] { throw std::runtime_error("vars"); };
                      return sc;
                    });
                    return s.changeScene("iv");
                  },
                  true,
                  "Failed to initiate variables of object 'iv' - Please verify the "
                  "localGroup.initVars() function.",
                  "vars"},
        ErrorCase{"groupCleanThrows",
                  [](StagehandTest& t, Stagehand& s) {
                    t.addProbe("dirty", [](Scene& sc) {
                      sc.onClean = [] { throw std::runtime_error("listener gone"); };
                    });
                    t.enter("dirty");
                    s.changeScene("A");
                    // The clean waits for the finish after the 50 ms safe delay, so frames must
                    // run before there is an error to report.
                    t.runThrough(t.app.nowMs() + 50);
                    return true;
                  },
                  true,
                  "Failed to clean object 'dirty' - Please verify the localGroup.clean() "
                  "function.",
                  "listener gone"},
        ErrorCase{"moduleCleanThrows",
                  [](StagehandTest& t, Stagehand& s) {
                    struct Sticky : SceneModule {
                      std::shared_ptr<eng::Group> create(const json&) override {
                        return Scene::make();
                      }
                      void clean() override { throw std::runtime_error("sticky"); }
                    };
                    // The group from Scene::make() is given no onClean here, so the only error
                    // comes from the module's own clean() when it is unloaded.
                    s.registerModule<Sticky>("sticky");
                    t.enter("sticky");
                    s.changeScene("A");
                    t.runThrough(t.app.nowMs() + 50);
                    return true;
                  },
                  true, "Failed to clean module 'sticky' - Please verify the clean() function.",
                  "sticky"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.label; });

TEST_F(StagehandTest, WithoutDebugTheErrorStopsAtOnceWithoutAnAlert) {
  // With showDebug off there is no alert to wait for: failed() and finished() are already true
  // when changeScene returns.
  sh->showDebug = false;
  EXPECT_FALSE(sh->changeScene("screen_nowhere"));
  EXPECT_TRUE(app.engine().native().alerts().empty());
  EXPECT_TRUE(sh->failed());
  EXPECT_TRUE(app.finished());
}

TEST_F(StagehandTest, NamesFromOutsideCanBeCheckedWithoutStopping) {
  // hasModule looks only at the registrations: it loads nothing, as isLoaded shows, and raises no
  // alert for an unknown name.
  EXPECT_TRUE(sh->hasModule("A"));
  EXPECT_FALSE(sh->hasModule("screen_nowhere"));
  EXPECT_FALSE(sh->isLoaded("A"));
  EXPECT_TRUE(app.engine().native().alerts().empty());
}

TEST_F(StagehandTest, LoadingTheManagerPrintsItsLineOfDashes) {
  eng::clearLoggedLines();
  Stagehand second;
  ASSERT_FALSE(eng::loggedLines().empty());
  EXPECT_EQ(eng::loggedLines().back(), std::string(47, '-'));
  // stagehand() gives the manager constructed last, not the fixture's sh.
  EXPECT_EQ(&stagehand(), &second);
}

}  // namespace
