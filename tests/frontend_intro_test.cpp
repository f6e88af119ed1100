// The intro cinematic: the chain of its four scenes on the virtual clock,
// Skip from every scene, the creatures the scenes place and leave behind, and
// the frame, Skip and camera they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composition.h"
#include "app/trace_creatures.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/veyra_ui.h"
#include "frontend/intro_kit.h"
#include "frontend/screen_intro2.h"
#include "frontend/screen_intro3.h"
#include "frontend/screen_intro4.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/entity.h"

namespace {

using intro_kit::ChangeRecord;

// The whole game over a headless engine, opened on one intro scene, with the
// intro's scene changes recorded.
class IntroRun {
 public:
  // Log, traces and change records are process-wide, so each run clears what an earlier test left
  // behind. app_ is built in the initialiser list, before the body, so lines logged while the
  // engine is being built are cleared too.
  explicit IntroRun(double dtMs = 33, const std::string& model = "", int pixelW = 640,
                    int pixelH = 960)
      : app_(options(dtMs, model, pixelW, pixelH)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    intro_kit::clearRecordedChanges();
    intro_kit::recordChanges(true);
    setSceneTrace(true);
  }
  // endGame comes first, while app_ still exists: members are destroyed after this body has run.
  ~IntroRun() {
    endGame();
    setSceneTrace(false);
    intro_kit::recordChanges(false);
    intro_kit::clearRecordedChanges();
  }
  IntroRun(const IntroRun&) = delete;
  IntroRun& operator=(const IntroRun&) = delete;

  eng::HeadlessApp& app() { return app_; }
  double now() const { return app_.nowMs(); }

  // Opens the scene as start-up does; it is built at once, before the first
  // frame.
  IntroRun& start(const std::string& scene) {
    // The opening scene is not reached through a recorded change, so its name and time are noted
    // here for enteredAt, before start-up builds it.
    opened_ = scene;
    openedAt_ = now();
    app::startVeyra(app_.engine(), SceneRequest{scene, nlohmann::json::object()});
    return *this;
  }

  std::string current() const { return stagehand().getCurrScene(); }

  // Runs frames until pred holds (checked after each frame) or maxMs pass;
  // `each` runs after every frame.
  bool runUntil(const std::function<bool()>& pred, double maxMs,
                const std::function<void()>& each = {}) {
    // The limit is on the virtual clock and is tested before each step, so a run can pass it by
    // less than a frame: 100 ms at 33 ms frames is four frames, 132 ms. At least one frame runs
    // even if pred already holds, provided maxMs is above 0.
    const double end = now() + maxMs;
    while (now() < end) {
      app_.step(1);
      // Runs before pred, so the callback also sees the frame that ends the run.
      if (each) each();
      if (pred()) return true;
    }
    return false;
  }
  bool runUntilShown(const std::string& scene, double maxMs) {
    // The name alone is not enough: the scene can be current while the change into it is still
    // running, and a tap would then do nothing.
    return runUntil([&] { return current() == scene && !stagehand().changing(); }, maxMs);
  }
  void runFor(double ms, const std::function<void()>& each = {}) {
    // The condition never holds, so the time limit ends the run: 500 ms at 33 ms frames is 16
    // frames, 528 ms.
    runUntil([] { return false; }, ms, each);
  }

  // The changes the scene manager took, in order.
  std::vector<ChangeRecord> accepted() const {
    std::vector<ChangeRecord> out;
    // Requests the scene manager refused are recorded as well, with accepted false. The result is
    // a copy, so a list taken before a tap can be compared with one taken after it.
    for (const ChangeRecord& r : intro_kit::recordedChanges())
      if (r.accepted) out.push_back(r);
    return out;
  }
  // When the scene manager took the change into `scene`, and so when the
  // scene's clock started.
  std::optional<double> enteredAt(const std::string& scene) const {
    // The opening scene is answered from start(); any other by the first accepted change into it,
    // so a scene entered twice reports its first entry. Empty means not entered yet.
    if (scene == opened_) return openedAt_;
    for (const ChangeRecord& r : accepted())
      if (r.exit.scene == scene) return r.ms;
    return std::nullopt;
  }
  // The time on the scene's clock.
  double sceneClock(const std::string& scene) const {
    const auto at = enteredAt(scene);
    // -1 before the scene is entered keeps conditions such as "clock >= 2000" false until then.
    return at ? now() - *at : -1;
  }
  // The scenes entered, by the scene trace.
  static std::vector<std::string> entered() {
    std::vector<std::string> out;
    // In "SCENE screen_title {}" the name starts at 6 and the next space is at 18, so 12
    // characters are taken. Without a second space the rest of the line is the name.
    for (const std::string& line : eng::loggedLines())
      if (line.rfind("SCENE ", 0) == 0) out.push_back(line.substr(6, line.find(' ', 6) - 6));
    return out;
  }

  // One level above the stage, so a search also covers nodes that hang beside the stage rather
  // than inside it.
  eng::Node& root() { return *app_.engine().stage().parent(); }
  // The first node of the tree the test accepts.
  eng::Node* find(const std::function<bool(eng::Node&)>& test) {
    eng::Node* found = nullptr;
    eng::walkTree(root(), [&](eng::Node& n) {
      // The walk visits the whole tree even after a match; the !found test is what keeps the first
      // one. The pointer owns nothing and is good only as long as its node lives.
      if (!found && test(n)) found = &n;
    });
    return found;
  }
  eng::Node* tagged(const std::string& tag) {
    return find([&](eng::Node& n) { return n.tag == tag; });
  }
  eng::Text* skipLabel() {
    // The kind is tested before the cast to Text. A label hidden by itself or by a parent does not
    // count, so null means the player sees no Skip.
    return static_cast<eng::Text*>(find([](eng::Node& n) {
      return n.kind() == eng::NodeKind::Text && static_cast<eng::Text&>(n).text() == "Skip intro" &&
             n.effectivelyVisible();
    }));
  }
  // A tap on the "Skip intro" label, as a player's finger would land.
  void tapSkip() {
    // A failed ASSERT leaves this helper but not the test that called it; the caller then fails on
    // its own count of accepted changes.
    eng::Text* label = skipLabel();
    ASSERT_NE(label, nullptr);
    const eng::Box b = label->contentBounds();
    app_.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }

  app::CreatureCounts creatures() { return app::countCreatures(app_.engine()); }

 private:
  // Static because it runs in the initialiser list, before any member has been built.
  static eng::HeadlessOptions options(double dtMs, const std::string& model, int pixelW,
                                      int pixelH) {
    eng::HeadlessOptions o;
    o.pixelW = pixelW;
    o.pixelH = pixelH;
    o.dtMs = dtMs;
    o.device.model = model;
    return o;
  }
  eng::HeadlessApp app_;
  std::string opened_;
  double openedAt_ = 0;
};

// Value-initialised, for comparing with a run that should have left no creature behind.
const app::CreatureCounts kNone{};

// ---------------------------------------------------------------------------
// The chain

TEST(IntroChain, PlaysFromTheFirstSceneToTheTitleOnItsTimes) {
  // The frame length doubles as the tolerance below, since a scene can notice that a time has
  // passed up to one frame late.
  constexpr double kDt = 33;
  IntroRun run(kDt);
  run.start("screen_intro1");
  // The effect time in force on the first frame each scene is fully shown.
  std::vector<std::pair<std::string, double>> shownWith;
  // The scenes' own times add up to 5400 + 12250 + 12200 + 9010 = 38860 ms, so 45000 leaves about
  // 6 s to spare before the run counts as stuck.
  ASSERT_TRUE(run.runUntil([&] { return run.current() == "screen_title"; }, 45000,
                           [&] {
                             // Frames in the middle of a change are skipped. The title gets its
                             // entry only if its change is over on the very frame that ends the
                             // run, as the callback runs before the condition.
                             if (stagehand().changing()) return;
                             if (shownWith.empty() || shownWith.back().first != run.current())
                               shownWith.push_back({run.current(), stagehand().effectTime()});
                           }));

  struct Step {
    const char* from;
    const char* to;
    const char* effect;
    double fx;
    double earliest, latest;  // on the asking scene's clock
  };
  // With 33 ms frames the first one at or past 5400 is 164 x 33 = 5412, inside 5400 to 5433. The
  // 0.001 makes a bound strict: a change at exactly 12250 would be too early. The 2000 ms effect
  // time still holds when scene 2 asks for scene 3 and is back to 200 when scene 3 asks for scene
  // 4.
  const Step steps[] = {
      {"screen_intro1", "screen_intro2", "fade", 2000, 5400, 5400 + kDt},
      {"screen_intro2", "screen_intro3", "", 2000, 12250 + 0.001, 12250 + kDt},
      {"screen_intro3", "screen_intro4", "", 200, 12200 + 0.001, 12200 + kDt},
      // Three timers, each starting on the frame after the last one ended.
      {"screen_intro4", "screen_title", "", 200, 9010 - kDt, 9010 + 3 * kDt},
  };
  const auto taken = run.accepted();
  // Has to stop the test on a mismatch, because the loop below indexes steps by the size of taken.
  // It also proves that no extra change was accepted on the way.
  ASSERT_EQ(taken.size(), std::size(steps));
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE(steps[i].to);
    EXPECT_EQ(taken[i].from, steps[i].from);
    EXPECT_EQ(taken[i].exit.scene, steps[i].to);
    EXPECT_EQ(taken[i].exit.effect, steps[i].effect);
    EXPECT_EQ(taken[i].fxMs, steps[i].fx);
    EXPECT_GE(taken[i].sceneMs, steps[i].earliest);
    EXPECT_LE(taken[i].sceneMs, steps[i].latest);
  }
  // Once the second scene is gone the standard effect time is back, for
  // the title and the loading hop behind it.
  const std::vector<std::pair<std::string, double>> expectShown = {{"screen_intro1", 200},
                                                                   {"screen_intro3", 200},
                                                                   {"screen_intro4", 200},
                                                                   {"screen_title", 200}};
  std::vector<std::pair<std::string, double>> shown;
  // Scene 2 is left out because it runs under the long effect time; the list is about what holds
  // before and after it.
  for (const auto& s : shownWith)
    if (s.first != "screen_intro2") shown.push_back(s);
  EXPECT_EQ(shown, expectShown);
  // Half a second on the title gives a late timer or a creature left behind the chance to show up
  // in the checks below.
  run.runFor(500);
  EXPECT_EQ(stagehand().effectTime(), 200);
  EXPECT_EQ(run.creatures(), kNone);
  EXPECT_TRUE(enemy_tap::registered().empty());
}

TEST(IntroChain, InRecordingModeThereIsNoSkipAndTheIntroRunsToTheTitle) {
  // The override is process-wide. It is set before the run is built and lifted after the inner
  // block has destroyed the run, so the whole game lives under one setting.
  intro_kit::overrideRecordingMode(true);
  {
    IntroRun run;
    run.start("screen_intro1");
    bool sawSkip = false;
    // EXPECT rather than ASSERT: leaving the test here would skip the reset at its end and carry
    // recording mode into later tests.
    EXPECT_TRUE(run.runUntil([&] { return run.current() == "screen_title"; }, 45000,
                             [&] { sawSkip = sawSkip || run.skipLabel() != nullptr; }));
    EXPECT_FALSE(sawSkip);
    EXPECT_EQ(IntroRun::entered(),
              (std::vector<std::string>{"screen_intro1", "screen_intro2", "screen_intro3",
                                        "screen_intro4", "screen_title"}));
  }
  intro_kit::overrideRecordingMode(std::nullopt);
}

// ---------------------------------------------------------------------------
// Skip

struct SkipCase {
  // Becomes part of the test's name, so it must be unique within the suite and made of letters,
  // digits and underscores.
  const char* label;
  const char* scene;  // the scene skipped from
  double atMs;        // on its clock
};

class IntroSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(IntroSkip, GoesStraightToTheTitleWithAShortFadeAndLeavesNothing) {
  const SkipCase& c = GetParam();
  IntroRun run;
  // Scenes 1 and 2 are reached through the chain, so the second one runs
  // under the long effect time that its Skip must put back.
  const bool early =
      std::string(c.scene) == "screen_intro1" || std::string(c.scene) == "screen_intro2";
  // Scenes 3 and 4 are opened directly, which saves playing the scenes before them; sceneClock
  // works either way because enteredAt knows the opening scene.
  run.start(early ? "screen_intro1" : c.scene);
  ASSERT_TRUE(run.runUntilShown(c.scene, 20000));
  // A scene's clock starts when the change into it is accepted, not when it is fully shown. Scene
  // 2 comes in under a fade of 2 x 2000 ms, so 6000 on its clock is about 2000 ms after it can
  // first be tapped.
  ASSERT_TRUE(run.runUntil([&] { return run.sceneClock(c.scene) >= c.atMs; }, 20000));
  // 0 for a scene opened directly and 1 for scene 2, which the chain has entered, so the check
  // after the tap is relative to this count.
  const std::size_t before = run.accepted().size();
  const std::size_t scenesBefore = IntroRun::entered().size();
  run.tapSkip();

  const auto taken = run.accepted();
  ASSERT_EQ(taken.size(), before + 1);
  EXPECT_EQ(taken.back().from, c.scene);
  EXPECT_EQ(taken.back().exit.scene, "screen_title");
  EXPECT_EQ(taken.back().exit.effect, "fade");
  EXPECT_EQ(taken.back().fxMs, 200);
  // The limit also tests the fade's length: at 200 ms it takes 2 x 200 = 400 ms, while under a
  // left-over 2000 ms it would take 4000 and miss it.
  ASSERT_TRUE(run.runUntilShown("screen_title", 2000));
  // Long enough for the skipped scene's own change to come due: a tap at 5300 in scene 1 is 100 ms
  // ahead of its 5400. The slice below holds what was entered since the tap, which must be the
  // title alone.
  run.runFor(1000);
  const auto later = IntroRun::entered();
  EXPECT_EQ(std::vector<std::string>(later.begin() + static_cast<std::ptrdiff_t>(scenesBefore),
                                     later.end()),
            std::vector<std::string>{"screen_title"});
  EXPECT_EQ(stagehand().effectTime(), 200);
  EXPECT_EQ(run.creatures(), kNone);
  EXPECT_TRUE(enemy_tap::registered().empty());
}

// Each time lies before the scene's own exit (5400, 12250, 12200 and about 9010), so it is Skip
// that ends the scene. The tightest after scene 1 is scene2_after_the_cut, with 250 ms left.
INSTANTIATE_TEST_SUITE_P(
    EveryScene, IntroSkip,
    ::testing::Values(SkipCase{"scene1", "screen_intro1", 2000},
                      // Its own change comes due while the fade to the title
                      // runs, and must not lengthen it.
                      SkipCase{"scene1_just_before_its_change", "screen_intro1", 5300},
                      SkipCase{"scene2", "screen_intro2", 6000},
                      SkipCase{"scene2_after_the_cut", "screen_intro2", 12000},
                      SkipCase{"scene3", "screen_intro3", 3000},
                      SkipCase{"scene3_zoomed", "screen_intro3", 9000},
                      SkipCase{"scene4", "screen_intro4", 3000},
                      SkipCase{"scene4_plunge", "screen_intro4", 6000},
                      SkipCase{"scene4_fade", "screen_intro4", 8000}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The closing scene and the empty first scene, which only --scene opens

TEST(IntroSceneFive, TheTendrilSlidesInTheScreenFadesAndTheMenuFollows) {
  IntroRun run;
  run.start("screen_intro5");
  // Both nodes belong to scene five. The pointers are kept across frames but not used again once
  // the main menu has replaced it.
  eng::Node* tendril = run.tagged("intro.tendril");
  auto* cover = run.tagged("intro.cover");
  ASSERT_TRUE(tendril && cover);
  EXPECT_GT(tendril->contentBounds().xMin, magicres::right()) << "it starts off screen";
  ASSERT_TRUE(run.runUntilShown("screen_intro5", 2000));
  run.runUntil([&] { return run.sceneClock("screen_intro5") >= 1600; }, 3000);
  EXPECT_LT(tendril->contentBounds().xMax, magicres::right()) << "it has slid in";
  EXPECT_EQ(cover->alpha, 0);
  // Halfway at 3000 in a 1000 ms fade puts the fade at about 2500 to 3500, which agrees with the
  // exit at 3500 or later below. The wide bounds leave room for the frame on which the clock is
  // read.
  run.runUntil([&] { return run.sceneClock("screen_intro5") >= 3000; }, 3000);
  EXPECT_GT(cover->alpha, 0.3);
  EXPECT_LT(cover->alpha, 0.7) << "halfway through its 1000 ms";
  ASSERT_TRUE(run.runUntilShown("screen_mainmenu", 2000));
  const auto taken = run.accepted();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].exit.effect, "") << "the plain swap, from black";
  EXPECT_GE(taken[0].sceneMs, 3500);
}

TEST(IntroSceneFive, SkipLeadsToTheMainMenuWithAFade) {
  IntroRun run;
  run.start("screen_intro5");
  ASSERT_TRUE(run.runUntilShown("screen_intro5", 2000));
  run.runFor(500);
  run.tapSkip();
  const auto taken = run.accepted();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].exit.scene, "screen_mainmenu");
  EXPECT_EQ(taken[0].exit.effect, "fade");
  ASSERT_TRUE(run.runUntilShown("screen_mainmenu", 2000));
}

bool sceneEntered(const std::string& scene) {
  // The space after the name keeps a scene whose name merely begins the same way from matching.
  for (const auto& line : eng::loggedLines())
    if (line.rfind("SCENE " + scene + " ", 0) == 0) return true;
  return false;
}

TEST(InitialScene, FadesToTheCompanySplashAfter200Ms) {
  IntroRun run;
  run.start("screen_initial");
  ASSERT_TRUE(run.runUntil([] { return sceneEntered("screen_company"); }, 1000));
  // Works without a recorded change, because the scene opened by start() has its entry time from
  // there.
  EXPECT_GE(run.sceneClock("screen_initial"), 200);
  ASSERT_TRUE(run.runUntilShown("screen_company", 2000));
  EXPECT_EQ(IntroRun::entered(), (std::vector<std::string>{"screen_initial", "screen_company"}));
}

TEST(IntroSkipBlocked, ATapOnSkipBehindTheFadeIntoSceneTwoDoesNothing) {
  IntroRun run;
  run.start("screen_intro1");
  ASSERT_TRUE(run.runUntil([&] { return run.enteredAt("screen_intro2").has_value(); }, 8000));
  // 3000 ms into a fade of 2 x 2000 ms is its second half: scene 2 is already in place but still
  // partly covered.
  ASSERT_TRUE(
      run.runUntil([&] { return run.now() - *run.enteredAt("screen_intro2") >= 3000; }, 4000));
  ASSERT_TRUE(stagehand().changing());
  // A fixed point instead of tapSkip, so the tap lands whether or not the label counts as visible.
  // 906 is 960 - 54, the height at which Skip sits above the frame's bottom edge.
  run.app().tap(560, 906);
  // About 9250 ms of scene 2's 12250 are left at this point, so 12000 is enough for the chain to
  // go on by itself.
  ASSERT_TRUE(run.runUntilShown("screen_intro3", 12000));
  for (const ChangeRecord& r : run.accepted()) EXPECT_NE(r.exit.scene, "screen_title");
}

// ---------------------------------------------------------------------------
// Scene 2: motes

TEST(IntroSceneTwo, TwoMotesArrivingTogetherFeedOnePulse) {
  IntroRun run;
  // Past the start-up's own draws (a first run's missions), and before the
  // scene is built: three motes, two of them 100 units from the light on
  // opposite sides, so they arrive on the same frame.
  run.start("screen_intro5");
  ASSERT_TRUE(run.runUntilShown("screen_intro5", 2000));
  // Two draws for each mote: 100 with 90 and 100 with 270 are the opposite pair, 500 with 1 is the
  // far one. Any draw made between this line and the building of the scene would shift them.
  eng::rng().scriptIntegers({100, 90, 100, 270, 500, 1});
  // The change builds the scene within the call, so the motes can be looked up straight after it,
  // before a frame has moved them.
  stagehand().changeScene("screen_intro2");
  auto* motes = static_cast<eng::Group*>(run.tagged("intro.motes"));
  ASSERT_NE(motes, nullptr);
  ASSERT_EQ(motes->numChildren(), 3u);
  // The light's place, repeated here by hand: 4 left of the centre and 100 above it. It has to
  // follow the scene if the light is moved there.
  const vector2 p{magicres::CENTER_X - 4, magicres::CENTER_Y - 100};
  auto distance = [&](std::size_t i) {
    return vector2::create(*motes->child(i)).subtract(p).magnitude();
  };
  ASSERT_NEAR(distance(0), distance(1), 1e-6) << "the fixture's motes start together";
  auto* glow = static_cast<eng::Image*>(run.find([](eng::Node& n) {
    return n.kind() == eng::NodeKind::Image &&
           static_cast<eng::Image&>(n).path() == "imgs/light.png";
  }));
  ASSERT_NE(glow, nullptr);

  // Kept for its identity alone. Once the mote has left the group the pointer may dangle, so it is
  // compared and not dereferenced.
  eng::Node* first = motes->child(0).get();
  ASSERT_TRUE(run.runUntil([&] { return motes->indexOf(first) < 0; }, 5000));
  EXPECT_EQ(glow->alpha, 0) << "the pulse's first frame is at ratio 0";
  // Both went in the same frame; new ones come from the edges one a frame.
  EXPECT_EQ(motes->numChildren(), 1u);
  const double arrival = run.now();
  double peak = 0;
  // The glow is at 0 on the arrival frame as well. This works because runUntil steps a frame
  // before it tests, by which time the pulse has begun to show.
  run.runUntil([&] { return glow->alpha == 0; }, 1000, [&] { peak = std::max(peak, glow->alpha); });
  EXPECT_GT(peak, 0.9);
  // One pulse from the arrival frame: it ends within a frame of its time.
  EXPECT_GE(run.now() - arrival, screen_intro2::PULSE_MS);
  EXPECT_LE(run.now() - arrival, screen_intro2::PULSE_MS + 33);
}

// ---------------------------------------------------------------------------
// Scene 3: the stream

// The registered Darkmites not seen before.
class NewDarkmites {
 public:
  // Returns how many registered Darkmites have appeared since the last call, and marks them as
  // seen.
  std::size_t count() {
    std::size_t fresh = 0;
    for (enemy_tap::Darkmite* d : enemy_tap::registered()) {
      // Weak pointers rather than raw ones: a new Darkmite may be given the address of a destroyed
      // one and would then pass for known. When neither pointer orders before the other they share
      // an owner, and that holds even after the object has gone.
      std::weak_ptr<entity::Entity> w = d->weak_from_this();
      const bool known = std::any_of(seen_.begin(), seen_.end(), [&](const auto& s) {
        return !s.owner_before(w) && !w.owner_before(s);
      });
      if (!known) {
        seen_.push_back(w);
        ++fresh;
      }
    }
    return fresh;
  }

 private:
  // Expired entries stay in the list, which keeps their ownership records from being reused for a
  // newcomer.
  std::vector<std::weak_ptr<entity::Entity>> seen_;
};

// 16 ms frames, and 20 ms ones that land a frame on every 100 ms.
class IntroSceneThree : public ::testing::TestWithParam<double> {};

TEST_P(IntroSceneThree, TheStreamKeepsItsCapAndItsSpacing) {
  IntroRun run(GetParam());
  NewDarkmites fresh;
  run.start("screen_intro3");
  // This first call also marks the scattered Darkmites as seen, so the counts taken during the run
  // are of the stream alone.
  EXPECT_EQ(fresh.count(), screen_intro3::SCATTERED_AT_START);
  std::vector<double> spawns;
  std::size_t most = 0;
  bool spotless = true;
  auto* specter = static_cast<eng::Sprite*>(run.tagged("intro.specter"));
  ASSERT_NE(specter, nullptr);
  std::optional<double> specterStarted;
  int specterStarts = 0;
  bool wasPlaying = false;
  run.runUntil([&] { return run.sceneClock("screen_intro3") > 12000; }, 13000,
               [&] {
                 const std::size_t n = fresh.count();
                 // ASSERT leaves just this callback for the current frame; the run goes on and the
                 // test is marked as failed.
                 ASSERT_LE(n, 1u) << "at " << run.now();
                 if (n == 1) spawns.push_back(run.now());
                 most = std::max(most, enemy_tap::registered().size());
                 // The same limit as dropStrays: -70 may stay, anything beyond it must be gone by
                 // the end of the frame.
                 for (enemy_tap::Darkmite* d : enemy_tap::registered())
                   spotless = spotless && d->x >= -70 && d->y >= -70;
                 // Counts the change from still to playing, so a long animation is one start and a
                 // restart after a pause would be a second.
                 if (specter->isPlaying() && !wasPlaying) {
                   ++specterStarts;
                   specterStarted = run.sceneClock("screen_intro3");
                 }
                 wasPlaying = specter->isPlaying();
               });
  // Equality, not an upper bound: the stream has to reach its cap as well as keep to it.
  EXPECT_EQ(most, screen_intro3::MAX_DARKMITES);
  EXPECT_TRUE(spotless);
  // More than 60 in about 12000 ms means an average gap under 200 ms, and gives the spacing check
  // below enough pairs to judge.
  ASSERT_GT(spawns.size(), 60u);
  for (std::size_t i = 1; i < spawns.size(); ++i)
    EXPECT_GT(spawns[i] - spawns[i - 1], screen_intro3::SPAWN_GAP_MS) << "spawn " << i;
  EXPECT_EQ(specterStarts, 1);
  // Guards the two reads of the optional that follow.
  ASSERT_TRUE(specterStarted);
  EXPECT_GE(*specterStarted, 8200);
  EXPECT_LE(*specterStarted, 8700);
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, IntroSceneThree, ::testing::Values(16.0, 20.0));

// ---------------------------------------------------------------------------
// Scene 4: closing in, the freeze, the plunge

std::vector<std::pair<double, double>> placesOf(eng::Group& creatures) {
  std::vector<std::pair<double, double>> out;
  for (const auto& c : creatures.children()) out.push_back({c->x, c->y});
  return out;
}

TEST(IntroSceneFour, CreaturesCloseInUnderTheirCapsThenFreezeForThePlunge) {
  IntroRun run(16);
  run.start("screen_intro4");
  auto clock = [&] { return run.sceneClock("screen_intro4"); };
  // Read before the first frame, so these are the creatures the scene is built with.
  EXPECT_EQ(run.creatures(), (app::CreatureCounts{20, 5, 1, 0}));
  app::CreatureCounts most;
  run.runUntil([&] { return clock() > 5400; }, 6000,
               [&] {
                 const app::CreatureCounts c = run.creatures();
                 // Each kind's peak is kept separately; the peaks need not fall on the same frame.
                 // The fourth count is not judged here and stays 0.
                 most = {std::max(most.tap, c.tap), std::max(most.flick, c.flick),
                         std::max(most.slash, c.slash), 0};
               });
  EXPECT_LE(most.tap, static_cast<int>(screen_intro4::MAX_DARKMITES));
  EXPECT_LE(most.flick, static_cast<int>(screen_intro4::MAX_SPECTERS));
  EXPECT_EQ(most.slash, static_cast<int>(screen_intro4::MAX_TENDRILS));
  // Passing the starting 20 and 5 shows that the scene adds creatures, so the caps above were
  // really put to work.
  EXPECT_GT(most.tap, 20);
  EXPECT_GT(most.flick, 5);

  auto* creatures = static_cast<eng::Group*>(run.tagged("intro.creatures"));
  ASSERT_NE(creatures, nullptr);
  ASSERT_TRUE(run.runUntil([&] { return clock() > 5550; }, 1000));
  // Copies of the positions, compared exactly later on: a frozen creature must not drift by even a
  // fraction.
  const auto frozen = placesOf(*creatures);
  const app::CreatureCounts atFreeze = run.creatures();
  // Late in the plunge but still before the exit at about 9010, so the creatures group is alive
  // when it is read again.
  run.runUntil([&] { return clock() > 8500; }, 4000);
  EXPECT_EQ(placesOf(*creatures), frozen);
  EXPECT_EQ(run.creatures(), atFreeze);
  for (enemy_tap::Darkmite* d : enemy_tap::registered()) EXPECT_FALSE(d->feet->isPlaying());
  // The camera has plunged in, and the cover is nearly black.
  EXPECT_NEAR(run.tagged("intro.camera")->xScale, 8, 1e-9);
  EXPECT_GT(run.tagged("intro.cover")->alpha, 0.6);
}

TEST(IntroSceneFour, ThePlungeIsSlowToHalfWayThenSteep) {
  struct Case {
    double r, e;
  };
  // The points up to a half fit r / 64 (0.25 / 64 = 1/256) and those from there on fit r to the
  // 7th. Both give 1/128 at 0.5, so the curve has no jump where it turns steep.
  for (const Case& c : {Case{0, 0}, Case{0.25, 1.0 / 256}, Case{0.5, 1.0 / 128},
                        Case{0.75, std::pow(0.75, 7)}, Case{1, 1}}) {
    SCOPED_TRACE(c.r);
    EXPECT_NEAR(screen_intro4::plungeCurve(c.r), c.e, 1e-12);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// What the scenes share

struct FrameCase {
  const char* scene;
  bool ipad;
  bool camera;
};

class IntroFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(IntroFrame, BarsMaskBeyondTheFrameAndSkipSitsInItsCorner) {
  const FrameCase& c = GetParam();
  // The window stays 640 by 960 in both cases; what differs is the model name.
  IntroRun run(33, c.ipad ? "iPad4,1" : "iPhone7,2");
  run.start(c.scene);
  run.runFor(500);  // the scene shown, its first frames run
  // Found by its picture whether visible or not, because the hidden one on an iPad still supplies
  // the sizes used below.
  auto* frame = static_cast<eng::Image*>(run.find([](eng::Node& n) {
    return n.kind() == eng::NodeKind::Image &&
           static_cast<eng::Image&>(n).path() == intro_kit::LETTERBOX_IMAGE;
  }));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->isVisible, !c.ipad);
  // The fit is worked out again from the picture: its height fills the canvas and its width
  // follows. A picture of 320 by 480 on a canvas 960 high would give s = 2 and sides 320 either
  // side of the centre.
  const double s = magicres::height() / frame->contentHeight();
  const double left = magicres::CENTER_X - frame->contentWidth() * s / 2;
  const double right = magicres::CENTER_X + frame->contentWidth() * s / 2;
  const double top = magicres::CENTER_Y - frame->contentHeight() * s / 2;
  const double bottom = magicres::CENTER_Y + frame->contentHeight() * s / 2;

  // The four black bars, each touching one edge of the frame from outside.
  std::vector<eng::Box> bars;
  // Bars are looked for beside the frame in the same group. Asking for full opacity and no tag
  // leaves out translucent rectangles and those a scene has named for its own use.
  for (const auto& sibling : frame->parent()->children())
    if (sibling->kind() == eng::NodeKind::Rect && sibling->isVisible &&
        static_cast<eng::Rect&>(*sibling).fill.a == 1 && sibling->tag.empty())
      bars.push_back(sibling->contentBounds());
  auto has = [&](double x0, double y0, double x1, double y1) {
    // The bars may come in any order; each expected box needs one match on all four edges.
    return std::any_of(bars.begin(), bars.end(), [&](const eng::Box& b) {
      return std::abs(b.xMin - x0) < 1e-6 && std::abs(b.yMin - y0) < 1e-6 &&
             std::abs(b.xMax - x1) < 1e-6 && std::abs(b.yMax - y1) < 1e-6;
    });
  };
  EXPECT_TRUE(has(left - 400, magicres::top(), left, magicres::bottom()));
  EXPECT_TRUE(has(right, magicres::top(), right + 400, magicres::bottom()));
  EXPECT_TRUE(has(magicres::left(), top - 300, magicres::right(), top));
  EXPECT_TRUE(has(magicres::left(), bottom, magicres::right(), bottom + 300));

  eng::Text* label = run.skipLabel();
  ASSERT_NE(label, nullptr);
  // The label must hang directly in the button, or the cast gives null.
  auto* button = dynamic_cast<veyra_ui::Button*>(label->parent());
  ASSERT_NE(button, nullptr);
  // x is the middle of the button, so adding half its width gives its right edge, 50 units inside
  // the frame.
  EXPECT_NEAR(button->x + button->contentWidth() / 2, right - 50, 1e-6);
  EXPECT_NEAR(button->y, bottom - 54, 1e-6);
  EXPECT_EQ(button->alpha, 0.5);
  EXPECT_EQ(label->size(), 22);
  EXPECT_EQ(run.tagged("intro.camera") != nullptr, c.camera);
}

INSTANTIATE_TEST_SUITE_P(EveryScene, IntroFrame,
                         ::testing::Values(FrameCase{"screen_intro1", false, false},
                                           FrameCase{"screen_intro2", true, true},
                                           FrameCase{"screen_intro3", false, true},
                                           FrameCase{"screen_intro4", true, true}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.scene) +
                                  (info.param.ipad ? "_ipad" : "_phone");
                         });

// A screen far taller than the canvas widens the fitted frame past its
// sides; Skip must stay where a finger can reach it.
TEST(IntroFrameTall, SkipStaysOnAScreenTallerThanTheCanvas) {
  // 1170 / 540 is about 2.17, against 1.5 for the default window.
  IntroRun run(33, "", 540, 1170);
  run.start("screen_intro1");
  run.runFor(500);
  eng::Text* label = run.skipLabel();
  ASSERT_NE(label, nullptr);
  auto* button = dynamic_cast<veyra_ui::Button*>(label->parent());
  ASSERT_NE(button, nullptr);
  // Measured from the canvas side here, not from the frame's as in the test above, since the
  // frame's side lies off the screen.
  EXPECT_NEAR(button->x + button->contentWidth() / 2, magicres::right() - 50, 1e-6);
  const eng::Box b = button->icon->contentBounds();
  EXPECT_GE(b.xMin, magicres::left());
  EXPECT_LE(label->contentBounds().xMax, magicres::right());
  EXPECT_LE(b.yMax, magicres::bottom());
  // The tap shows that the label can really be hit there; the short fade of 2 x 200 ms fits well
  // within the limit.
  run.tapSkip();
  EXPECT_TRUE(run.runUntilShown("screen_title", 1000));
}

TEST(IntroKit, StraysPastTheTopOrLeftAreDestroyedAndTheRestKeepTheirOrder) {
  eng::setLogEcho(false);
  eng::HeadlessApp app;
  auto layer = eng::Group::make();
  struct Place {
    double x, y;
    bool stays;
  };
  // One axis past the limit is enough to go, and the limit itself stays: -71 goes, -70 does not.
  // The far right and bottom are not judged, so 900, 800 stays. Strays stand between the others so
  // that a change of order would show.
  const Place places[] = {{100, 100, true},  {-71, 300, false},   {-70, -70, true},
                          {300, -90, false}, {-200, -200, false}, {900, 800, true}};
  intro_kit::DarkmiteList list;
  // Weak, so that the test does not itself keep a stray alive and spoil the expired() checks.
  std::vector<std::weak_ptr<enemy_tap::Darkmite>> kept, gone;
  for (const Place& p : places) {
    list.push_back(intro_kit::placeDarkmite(*layer, 1, {p.x, p.y}, {0, 0}, 30));
    (p.stays ? kept : gone).push_back(list.back());
  }
  intro_kit::dropStrays(list);
  ASSERT_EQ(list.size(), kept.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], kept[i].lock());
  // Expired means that nothing at all still holds the stray: not the list, not the layer, not any
  // other owner.
  for (const auto& w : gone) EXPECT_TRUE(w.expired());
  // The registry and the layer must agree with the list, or a dropped creature would still be
  // tapped or drawn.
  EXPECT_EQ(enemy_tap::registered().size(), kept.size());
  EXPECT_EQ(layer->numChildren(), kept.size());
  intro_kit::destroyAll(list);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(enemy_tap::registered().empty());
  // No scene owns this layer, so the test takes it away itself, after its creatures have been
  // destroyed.
  layer->removeSelf();
}
