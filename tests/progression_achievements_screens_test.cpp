// The achievements and best-results screens in a whole launch: what they
// report on opening, what their rows and bands show, the scrolling list,
// the leaderboards button and the two ways back to the main menu.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/text.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/scrollview.h"
#include "foundation/servicelog.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"
#include "progression/screen_achievements.h"
#include "progression/screen_highscores.h"
#include "tests/progression_services_fixture.h"

namespace {

using nlohmann::json;

// Starts the whole game directly in the achievements or the best-results screen and checks what a
// player would see and what the services would receive. Each test builds a ScreenRun over a chosen
// record, finds nodes by tag, text or image path, then taps, drags or presses keys and lets time
// pass. Results are read from three places: the scene tree, the engine's logged lines and the
// service log on disk. The logs and the services are shared by the whole process, so one ScreenRun
// must end before the next begins.
json allUnlocked() {
  json r = firstRunUserData();
  json list = json::object();
  for (const auto& row : achievements::LIST()) list[row.id] = "ok";
  // Marking the ids as shown too keeps the achievement check from queueing and reporting them as
  // pending banners, so the reports counted later come from opening the screen.
  r["achievements"] = {{"list", list}, {"shown", list}};
  return r;
}

// One launch straight into a screen, over a record (none: a first run),
// with the services' calls logged.
class ScreenRun {
 public:
  ScreenRun(const std::string& scene, const std::optional<json>& record, bool loggedIn)
      : app_(services_test::onPlatform("Android")) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    setSceneTrace(true);
    // The record has to be on disk before the start reads it. Without one no file is written and
    // the game starts as on a first run.
    if (record) eng::writeFileAtomic(app_.documentsDir() + "/userdata.txt", record->dump());
    servicelog::resetServices(loggedIn);
    log_ = app_.documentsDir() + "/services.log";
    // The log opens before the start, so calls made while the game launches are counted as well.
    servicelog::openLog(log_);
    app::startVeyra(app_.engine(), SceneRequest{scene, json::object()});
    app_.advance(300);
  }
  ~ScreenRun() {
    // The game ends while the app and the log still exist; app_ itself goes after this body. The
    // sign-in state and the scene trace are then put back for the next run.
    endGame();
    servicelog::closeLog();
    servicelog::resetServices(false);
    setSceneTrace(false);
  }

  eng::HeadlessApp& app() { return app_; }
  // Looked up at each call, since a scene change replaces the current group.
  eng::Group& scene() { return *stagehand().currentGroup(); }

  // Calls of that kind that reached the services' stand-in.
  int reached(const std::string& call) const {
    // The file is read again at each call, so the count is up to date; a log that cannot be read
    // counts as empty.
    const std::string text = eng::readFile(log_).value_or("");
    // The closing quote is part of the needle, so a call whose name merely begins the same way
    // does not match.
    const std::string needle = "\"call\":\"" + call + "\"";
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
      ++n;
    return n;
  }
  // These lines exist because the constructor turned the scene trace on. The log is shared, so a
  // test clears it first when it wants just the scenes entered from that point on.
  static std::vector<std::string> scenesEntered() {
    std::vector<std::string> out;
    for (const auto& l : eng::loggedLines())
      if (l.rfind("SCENE ", 0) == 0) out.push_back(l);
    return out;
  }
  static int logged(const std::string& line) {
    int n = 0;
    for (const auto& l : eng::loggedLines()) n += l == line ? 1 : 0;
    return n;
  }

 private:
  eng::HeadlessApp app_;
  std::string log_;
};

// Collects the text nodes in the order of the walk. The pointers are borrowed from the tree and
// must not be used after the scene has changed.
std::vector<eng::Text*> textsUnder(eng::Node& node) {
  std::vector<eng::Text*> out;
  eng::walkTree(node, [&](eng::Node& n) {
    if (n.kind() == eng::NodeKind::Text) out.push_back(&static_cast<eng::Text&>(n));
  });
  return out;
}

eng::Text* findText(eng::Node& node, const std::string& text) {
  // The whole text must be equal; of several matches the first in the walk is returned, and
  // nullptr if there is none.
  for (eng::Text* t : textsUnder(node))
    if (t->text() == text) return t;
  return nullptr;
}

eng::Node* findTag(eng::Node& node, const std::string& tag) {
  eng::Node* found = nullptr;
  eng::walkTree(node, [&](eng::Node& n) {
    // The walk goes on after a match, so the check on found is what keeps the first node rather
    // than the last.
    if (!found && n.tag == tag) found = &n;
  });
  return found;
}

eng::Image* findImage(eng::Node& node, const std::string& path) {
  eng::Image* found = nullptr;
  eng::walkTree(node, [&](eng::Node& n) {
    // The kind is tested before the cast, as path() belongs to images alone.
    if (!found && n.kind() == eng::NodeKind::Image && static_cast<eng::Image&>(n).path() == path)
      found = &static_cast<eng::Image&>(n);
  });
  return found;
}

// --- the achievements screen

TEST(AchievementsScreen, OpeningReportsEveryUnlockedAchievementWhenLoggedIn) {
  struct Case {
    const char* name;
    std::optional<json> record;
    bool loggedIn;
    int reports;
  };
  // The list has 27 rows, hence 27 reports. The other two cases take away one condition each: the
  // login, then the unlocked ids.
  const Case cases[] = {{"all unlocked, logged in", allUnlocked(), true, 27},
                        {"all unlocked, logged out", allUnlocked(), false, 0},
                        {"a first run, logged in", std::nullopt, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRun run(screen_achievements::NAME, c.record, c.loggedIn);
    EXPECT_EQ(stagehand().getCurrScene(), screen_achievements::NAME);
    EXPECT_EQ(run.reached("unlockAchievement"), c.reports);
    // The start's sign-in had answered before the screen was built.
    EXPECT_EQ(gamecenter::loggedIntoGC(), c.loggedIn);
  }
}

TEST(AchievementsScreen, LockedRowsShowTheirHintDimmedAndUnlockedTheirDescription) {
  json record = firstRunUserData();
  record["achievements"] = {{"list", {{"pacifist", "ok"}}}, {"shown", {{"pacifist", "ok"}}}};
  ScreenRun run(screen_achievements::NAME, record, false);
  eng::Node* unlocked = findTag(run.scene(), "achievements.row.pacifist");
  eng::Node* locked = findTag(run.scene(), "achievements.row.headstrong");
  ASSERT_TRUE(unlocked && locked);
  EXPECT_TRUE(findText(*unlocked, "The Pacifist"));
  EXPECT_TRUE(findText(*unlocked, "Do absolutely nothing until you die"));
  EXPECT_FALSE(findText(*unlocked, "The game ain't gonna play by itself, you know"));
  EXPECT_EQ(findImage(*unlocked, "imgs/achievements/icons/pacifist.png")->alpha, 1);
  EXPECT_EQ(findText(*unlocked, "The Pacifist")->effectiveAlpha(), 1);

  eng::Text* title = findText(*locked, "Headstrong");
  ASSERT_TRUE(title);
  EXPECT_DOUBLE_EQ(title->effectiveAlpha(), 0.3);
  EXPECT_DOUBLE_EQ(findImage(*locked, "imgs/achievements/icons/headstrong.png")->alpha, 0.2);
  EXPECT_DOUBLE_EQ(findText(*locked, "500")->effectiveAlpha(), 0.3);
  EXPECT_DOUBLE_EQ(findImage(*locked, "imgs/inapp/photons_icon.png")->effectiveAlpha(), 0.3);
  bool hint = false;
  // Only the beginning of the hint is compared, so the rest of its wording can change without
  // breaking the test.
  for (eng::Text* t : textsUnder(*locked)) hint = hint || t->text().rfind("Powerups?", 0) == 0;
  EXPECT_TRUE(hint) << "the hint, not the description";
  EXPECT_FALSE(findText(*locked, "Survive for 4 minutes without using a powerup"));
}

TEST(AchievementsScreen, TheListScrollsVerticallyWithinTheContent) {
  ScreenRun run(screen_achievements::NAME, std::nullopt, false);
  auto* list = static_cast<scrollview::ScrollView*>(findTag(run.scene(), "achievements.list"));
  ASSERT_TRUE(list);
  // The numbers fit 27 rows set 110 apart: the first at 100, the last at 100 + 26 x 110 = 2960,
  // which is 3070 - 110.
  EXPECT_EQ(list->scrollHeight(), 3070);
  EXPECT_EQ(findTag(run.scene(), "achievements.row.headstrong")->y, 100);
  EXPECT_EQ(findTag(run.scene(), "achievements.row.rudeinterruptions")->y, 3070 - 110);

  // The finger goes up from 800 to 200, which moves the content by -600. It also goes sideways, to
  // show that x is ignored.
  run.app().drag({{300, 800}, {500, 500}, {100, 200}}, 1);
  EXPECT_EQ(list->getContentPosition(), -600);
  EXPECT_EQ(list->content().x, 0) << "no horizontal scrolling";
  // Five drags of 800 would bring the content to -4600. It stops at 960 - 3070 = -2110, where the
  // end of the list meets the bottom of a view 960 high.
  for (int i = 0; i < 5; ++i) run.app().drag({{300, 900}, {300, 100}}, 1);
  EXPECT_EQ(list->getContentPosition(), 960 - 3070);
  // Three drags of 850 make 2550, more than the 2110 needed to return, so the list must stop at 0.
  run.app().drag({{300, 100}, {300, 950}}, 1);
  run.app().drag({{300, 100}, {300, 950}}, 1);
  run.app().drag({{300, 100}, {300, 950}}, 1);
  EXPECT_EQ(list->getContentPosition(), 0);
}

TEST(AchievementsScreen, TheGlowRunsDownTheListAsAWave) {
  EXPECT_NEAR(screen_achievements::glowAlpha(10, 0), 0.5, 1e-12);
  // Each row runs 300 ms behind the one above it, so row 1 reaches its peak at a quarter of the
  // 3000 ms period plus 300.
  EXPECT_NEAR(screen_achievements::glowAlpha(1, 750 + 300), 1, 1e-12);
  // Ten rows of 300 ms fill one period, so rows 3 and 13 glow alike. The phase 2999 plus 300
  // passes the end of the period and checks that the wave wraps.
  for (double phase : {0.0, 400.0, 2999.0}) {
    EXPECT_NEAR(screen_achievements::glowAlpha(3, phase), screen_achievements::glowAlpha(13, phase),
                1e-12);
    EXPECT_NEAR(screen_achievements::glowAlpha(3, phase),
                screen_achievements::glowAlpha(4, phase + 300), 1e-12);
  }
}

// --- the best results screen

TEST(HighscoresScreen, ShowsTheBestsWithMissingValuesAsZero) {
  json record = firstRunUserData();
  record["hs"]["score"]["normal"] = 1234567;
  // The whole kills table is replaced, so the other two modes have no entry in it at all.
  record["hs"]["kills"] = {{"normal", 999}};
  // 61230 ms is one minute and 1.23 seconds, shown as 00:01:01.23.
  record["hs"]["time"]["normal"] = 61230;
  record["hs"]["score"].erase("frenzy");
  record["hs"]["time"].erase("frenzy");
  ScreenRun run(screen_highscores::NAME, record, false);
  for (const char* text :
       {"00:01:01.23", "Best Time in Normal Mode", "Highest points earned: 1,234,567",
        "Most shadows killed: 999", "Best Time in Virev Erez Mode", "Best Time in Vovaz Ozude Mode",
        "Global Leaderboards"})
    EXPECT_TRUE(findText(run.scene(), text)) << text;
  // Normal has a time, so two zeros remain: the erased frenzy entry and the third mode, which was
  // never played.
  int zeros = 0;
  for (eng::Text* t : textsUnder(run.scene())) zeros += t->text() == "00:00:00.00" ? 1 : 0;
  EXPECT_EQ(zeros, 2);

  // Straight from the record, missing tables and all.
  const screen_highscores::ModeTexts frenzy =
      screen_highscores::textsFor(json::object(), screen_highscores::MODES[1]);
  EXPECT_EQ(frenzy.time, "00:00:00.00");
  EXPECT_EQ(frenzy.title, "Best Time in Virev Erez Mode");
  EXPECT_EQ(frenzy.points, "Highest points earned: 0");
  EXPECT_EQ(frenzy.kills, "Most shadows killed: 0");
}

// A line too long for the screen is shrunk, and every line of its kind in
// the three rows with it, so a long best never stands smaller than a short
// one under it.
TEST(HighscoresScreen, EachKindOfLineTakesOneScaleInAllThreeRowsAndFits) {
  json record = firstRunUserData();
  // With its separators this becomes 1,234,567,890, long enough to force the points line to
  // shrink.
  record["hs"]["score"]["normal"] = 1234567890;
  record["hs"]["kills"] = {{"frenzy", 10744}};
  ScreenRun run(screen_highscores::NAME, record, false);
  const double right = magicres::right();
  struct Kind {
    const char* prefix;
    std::vector<eng::Text*> lines;
  };
  std::vector<Kind> kinds = {
      {"Best Time in ", {}}, {"Highest points earned: ", {}}, {"Most shadows killed: ", {}}};
  // The lines are sorted into kinds by how they begin, since the numbers and mode names after the
  // prefix differ from row to row.
  for (eng::Text* t : textsUnder(run.scene()))
    for (Kind& k : kinds)
      if (t->text().rfind(k.prefix, 0) == 0) k.lines.push_back(t);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.prefix);
    ASSERT_EQ(k.lines.size(), 3u);
    for (eng::Text* t : k.lines) {
      EXPECT_EQ(t->xScale, k.lines.front()->xScale);
      // The small allowance absorbs rounding when a line is scaled to end exactly at the edge.
      EXPECT_LE(t->contentBounds().xMax, right + 1e-6) << t->text();
    }
  }
  EXPECT_LT(kinds[1].lines.front()->xScale, 1) << "the long points line was shrunk";
  EXPECT_EQ(kinds[1].lines.front()->xScale, kinds[2].lines.front()->xScale)
      << "points and kills share a size";
}

TEST(HighscoresScreen, OpeningPostsTheAchievementCountOnce) {
  {
    // The inner block ends this run before the next one starts, as both use the same services and
    // logs.
    ScreenRun run(screen_highscores::NAME, allUnlocked(), true);
    EXPECT_EQ(run.reached("postScore"), 1);
    const std::string log = eng::readFile(run.app().documentsDir() + "/services.log").value_or("");
    EXPECT_NE(log.find("\"board\":\"total_achievements\",\"value\":27"), std::string::npos);
  }
  ScreenRun run(screen_highscores::NAME, allUnlocked(), false);
  EXPECT_EQ(run.reached("postScore"), 0);
  // The constructor cleared the log, so the line counted here was written by this logged-out run.
  EXPECT_EQ(ScreenRun::logged("HIGH SCORE NOT REPORTED!"), 1);
  EXPECT_EQ(ScreenRun::logged("HIGH SCORE REPORTED!"), 0);
}

TEST(HighscoresScreen, TheLeaderboardsOpenOnlyLoggedInAndTakeTheBackKeyFirst) {
  for (bool loggedIn : {false, true}) {
    SCOPED_TRACE(loggedIn ? "logged in" : "logged out");
    ScreenRun run(screen_highscores::NAME, std::nullopt, loggedIn);
    eng::Text* label = findText(run.scene(), "Global Leaderboards");
    ASSERT_TRUE(label);
    // The label sits inside its button, so the tap goes to the parent's origin, turned into screen
    // coordinates.
    const eng::Vec2 at = label->parent()->localToContent({0, 0});
    run.app().tap(at.x, at.y);
    run.app().step();
    EXPECT_EQ(gamecenter::bridge().viewOpen(), loggedIn);
    if (!loggedIn) continue;
    run.app().key("back");
    EXPECT_FALSE(gamecenter::bridge().viewOpen());
    // The extra second gives a scene change time to happen, if the key had also reached the screen
    // underneath.
    run.app().advance(1000);
    EXPECT_EQ(stagehand().getCurrScene(), screen_highscores::NAME) << "the key closed the boards";
  }
}

// --- both screens' ways back

TEST(MenuScreens, TheBackKeyTwiceChangesSceneOnceThroughTheLoadingScene) {
  for (const char* name : {screen_achievements::NAME, screen_highscores::NAME}) {
    SCOPED_TRACE(name);
    ScreenRun run(name, std::nullopt, false);
    // The entry into the screen itself is dropped from the log, so the list below holds just what
    // the key caused.
    eng::clearLoggedLines();
    EXPECT_TRUE(run.app().key("back"));
    run.app().step();
    // The first press has already started the change, so a second one must not start another.
    EXPECT_FALSE(run.app().key("back")) << "later presses are not handled";
    run.app().advance(1500);
    EXPECT_EQ(ScreenRun::scenesEntered(),
              (std::vector<std::string>{
                  "SCENE screen_loading {\"effect\":\"crossfade\",\"scene\":\"screen_mainmenu\"}",
                  "SCENE screen_mainmenu null"}));
  }
}

TEST(MenuScreens, TheBackButtonGoesStraightToTheMainMenu) {
  for (const char* name : {screen_achievements::NAME, screen_highscores::NAME}) {
    SCOPED_TRACE(name);
    ScreenRun run(name, std::nullopt, false);
    eng::clearLoggedLines();
    eng::Node* back = nullptr;
    // The button is looked for among the scene's direct children and recognised by its id.
    for (const auto& child : run.scene().children())
      if (auto* b = dynamic_cast<ui::Button*>(child.get()); b && b->_id == "btnback") back = b;
    ASSERT_TRUE(back);
    const eng::Vec2 at = back->localToContent({0, 0});
    run.app().tap(at.x, at.y);
    run.app().advance(300);
    // Unlike the back key, the button goes without the loading scene, so exactly one entry is
    // expected.
    EXPECT_EQ(ScreenRun::scenesEntered(), std::vector<std::string>{"SCENE screen_mainmenu null"});
  }
}

}  // namespace
