// The level bar, the missions popup's animations and their cancelling, and
// the missions screen: completions bought with photons, its counter and the
// ways out.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/missions.h"
#include "progression/popup_missions.h"
#include "progression/screen_missions.h"
#include "progression/veyra_meter.h"
#include "tests/foundation_launch.h"

namespace {

using nlohmann::json;
using popup_missions::PopupMissions;

// The engine's frame length and the step handed to tick() by hand both come from this constant, so
// a bar or popup ticked once per frame keeps pace with the clock. The timings below build on it:
// 50 ticks are 500 ms.
constexpr double kFrameMs = 10;

eng::HeadlessOptions tenMsFrames() {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  o.device.platformName = "Android";
  return o;
}

// The goal comes from the kind's own create_field for `level`. Whether the row counts as done
// rests on the "completed" flag and not on progress: mission("use_nova", 1, true) is done at 1 of
// 2. The id must be in the table, because an unknown one yields a null pointer that is
// dereferenced here.
json mission(const std::string& id, double progress = 0, bool completed = false,
             std::int64_t level = 1) {
  json m = missions::db_getMission(id)->create_field(level);
  m["progress"] = progress;
  if (completed) m["completed"] = "ok";
  return m;
}

// Restamps "lvl" only; max_progress stays as mission() made it. A kill_tap built at level 1 and
// put in a level 2 record keeps its goal of 300, where level 2 would give 400. Entries that are
// not objects pass through unchanged, so a test can plant a broken one.
json missionRecord(std::int64_t level, const std::vector<json>& list) {
  json copy = list;
  for (json& m : copy)
    if (m.is_object()) m["lvl"] = level;
  return {{"level", level}, {"list", copy}};
}

// Joins the lines of the row's text group with single spaces, so the expected strings don't depend
// on where the text wraps. A row without such a group gives an empty string.
std::string textOfRow(const eng::Group& row) {
  for (const auto& c : row.children())
    if (c->tag == "missions.text") {
      std::string text;
      for (const auto& line : static_cast<eng::Group&>(*c).children())
        text += (text.empty() ? "" : " ") + static_cast<eng::Text&>(*line).text();
      return text;
    }
  return "";
}

// Null when the row has no such part, which a test may also expect: a mission of unknown kind has
// no icon.
std::shared_ptr<eng::Node> partOf(const eng::Group& row, const std::string& tag) {
  for (const auto& c : row.children())
    if (c->tag == tag) return c;
  return nullptr;
}

// --- the level bar

class Meter : public ::testing::Test {
 protected:
  std::shared_ptr<veyra_meter::Meter> make(double ratio) {
    veyra_meter::Params p;
    // The track is centred on the meter's origin, so a length of 620 puts its right end at x =
    // 310.
    p.length = 620;
    p.ratio = ratio;
    auto m = veyra_meter::create(p);
    app.engine().stage().insert(m);
    return m;
  }
  // Ticks until the slide ends; the time it took.
  static double slideTime(veyra_meter::Meter& m) {
    double t = 0;
    // The limit of 10000 ms ends the loop for a slide that doesn't stop; the time returned then
    // fails the test instead of hanging it.
    while (m.animating && t < 10000) {
      m.tick(kFrameMs);
      t += kFrameMs;
    }
    return t;
  }
  eng::HeadlessApp app{tenMsFrames()};
};

TEST_F(Meter, RatiosAreClampedToTheTrack) {
  auto m = make(0);
  // Kept as the reference for a ratio below 0, which must land exactly where a bar made at 0
  // stands.
  const double empty = m->bar_right->x;
  m->setFill(1.5);
  EXPECT_EQ(m->ratio(), 1);
  EXPECT_DOUBLE_EQ(m->bar_right->x, m->capX(1));
  // At full the right cap stands just past the track's right end.
  EXPECT_DOUBLE_EQ(m->bar_right->x, 310 + m->bar_right->width / 2);
  m->setFill(-1);
  EXPECT_EQ(m->ratio(), 0);
  EXPECT_DOUBLE_EQ(m->bar_right->x, empty);
  // At 0 the caps touch.
  EXPECT_DOUBLE_EQ(m->bar_right->x - m->bar_left->x, m->bar_left->width);
  // NaN compares false with every bound, so it needs handling beyond a plain comparison; it has to
  // end as 0.
  m->setFill(std::nan(""));
  EXPECT_EQ(m->ratio(), 0);
}

TEST_F(Meter, ASlideLastsByItsSpeed) {
  // The duration grows by 500 ms per unit of speed from a base of 500: speed 0 takes 500 ms, 1
  // takes 1000 and 3 takes 2000.
  for (const auto& [speed, ms] :
       std::vector<std::pair<double, double>>{{0, 500}, {1, 1000}, {3, 2000}}) {
    auto m = make(0);
    m->setFill(1, true, speed);
    EXPECT_NEAR(slideTime(*m), ms, kFrameMs / 2) << speed;
    EXPECT_DOUBLE_EQ(m->bar_right->x, m->capX(1)) << speed;
  }
  EXPECT_DOUBLE_EQ(veyra_meter::slideMs(2), 1500);
}

TEST_F(Meter, ASlideStartedDuringAnotherStartsWhereTheCapIs) {
  auto m = make(0);
  m->setFill(1, true, 1);
  for (int i = 0; i < 50; ++i) m->tick(kFrameMs);  // halfway
  const double midway = m->bar_right->x;
  // Half the time covers half the distance, so the slide is linear.
  EXPECT_NEAR(midway, (m->capX(0) + m->capX(1)) / 2, 1e-6);
  m->setFill(0, true, 1);
  EXPECT_DOUBLE_EQ(m->startx, midway);
  for (int i = 0; i < 50; ++i) m->tick(kFrameMs);
  // The second slide also lasts 1000 ms, so 500 ms cover half of what lay between midway and
  // empty: the cap is now a quarter of the way along the track.
  EXPECT_NEAR(m->bar_right->x, (midway + m->capX(0)) / 2, 1e-6);
}

TEST_F(Meter, TheFillShowsOnceTheBarHasSomethingToShow) {
  auto empty = make(0);
  // Without the animation flag the caps jump to 0.5 at once, but a bar made at 0 keeps its fill
  // hidden until a first slide.
  empty->setFill(0.5);
  empty->tick(kFrameMs);
  EXPECT_FALSE(empty->bar_fill->isVisible);  // made empty, not slid yet
  empty->setFill(0.6, true, 0);
  empty->tick(kFrameMs);
  EXPECT_TRUE(empty->bar_fill->isVisible);
  // Stretched between the caps' inner halves.
  const double span = empty->bar_right->x - empty->bar_left->x - empty->bar_left->width;
  // The fill is sized by scale, not by width, so its scale times FILL_UNIT has to equal the span.
  EXPECT_NEAR(empty->bar_fill->xScale * veyra_meter::FILL_UNIT, span, 1e-9);

  auto half = make(0.5);
  half->tick(kFrameMs);
  EXPECT_TRUE(half->bar_fill->isVisible);
  // A bar made with something in it shows its fill without a slide, and hides it again as soon as
  // it is emptied.
  half->setFill(0);
  half->tick(kFrameMs);
  EXPECT_FALSE(half->bar_fill->isVisible);
  EXPECT_DOUBLE_EQ(half->bar_fill->xScale, veyra_meter::FILL_HIDDEN_SCALE);
}

TEST_F(Meter, AnAnimRatioSlidesAfterASecondUnlessTheBarIsGone) {
  veyra_meter::Params p;
  p.ratio = 0.2;
  p.anim_ratio = 0.8;
  auto m = veyra_meter::create(p);
  app.engine().stage().insert(m);
  // 990 and 1010 ms bracket the one-second delay. The meter isn't ticked here, so only the start
  // of the slide and its goal can be checked.
  app.advance(990);
  EXPECT_FALSE(m->animating);
  app.advance(20);
  EXPECT_TRUE(m->animating);
  EXPECT_DOUBLE_EQ(m->goalx, m->capX(0.8));

  auto gone = veyra_meter::create(p);
  app.engine().stage().insert(gone);
  // Removal comes before the delay has run out. The shared pointer keeps the object readable, so
  // the test can see that the pending start did nothing to it.
  gone->removeSelf();
  app.advance(1500);
  EXPECT_FALSE(gone->animating);
}

// --- the popup after a game

class AfterAGame : public ::testing::Test {
 protected:
  AfterAGame() {
    eng::setLogEcho(false);
    // USERDATA is global to the test program. Each test starts from this record, adds its own
    // "missions" and leaves an empty object behind.
    USERDATA = {{"photons", 350}, {"audio_bgm_level", 0.5}, {"audio_sfx_level", 0.5}};
  }
  ~AfterAGame() override {
    // The popup is released while the engine still stands; `app` is a member and is destroyed only
    // after this body.
    popup.reset();
    USERDATA = json::object();
  }

  // The popup over the snapshot, as a game screen opens it at game over.
  void open(const json& snapshot) {
    popup_missions::Params params;
    // The snapshot must be taken before updateMissions, which changes USERDATA in place. The popup
    // finds the new check marks by comparing the two.
    params.old_data = snapshot;
    popup = popup_missions::create(params);
    app.engine().stage().insert(popup);
    popup->x = 320;
    popup->y = 480;
    // Counts the calls, so a test can tell a popup that closed itself from one removed along with
    // its owner.
    popup->destroyFunc = [this] { ++destroyed; };
    popup->show();
  }
  // Runs frames until the clock reads t, ticking the popup as its owner does.
  void runTo(double t) {
    // t is a reading of the clock, not a duration. The small slack keeps rounding in the summed
    // frame times from adding one frame too many.
    while (app.nowMs() < t - 1e-9) {
      app.step(1);
      // A timer that fires inside step() may destroy the popup, so this is asked again on each
      // frame before the tick.
      if (popup && !popup->wasDestroyed()) popup->tick(kFrameMs);
    }
  }
  eng::HeadlessApp app{tenMsFrames()};
  std::shared_ptr<PopupMissions> popup;
  int destroyed = 0;
};

TEST_F(AfterAGame, WithNoSnapshotTheMissionsStandStill) {
  USERDATA["missions"] = missionRecord(
      2, {mission("use_nova", 1, true), mission("kill_tap", 40), mission("kill_spectre")});
  popup = popup_missions::create();
  app.engine().stage().insert(popup);
  EXPECT_FALSE(popup->levelClosed());
  EXPECT_EQ(popup->newChecks(), 0);
  // One of three rows carries the completed flag. Without a snapshot the old and new ratios are
  // the same, so nothing is left to animate.
  EXPECT_DOUBLE_EQ(popup->oldRatio(), 1.0 / 3);
  EXPECT_DOUBLE_EQ(popup->newRatio(), 1.0 / 3);
  EXPECT_TRUE(popup->settled());
  ASSERT_EQ(popup->mgroups.size(), 3u);
  EXPECT_TRUE(partOf(*popup->mgroups[0], "missions.check")->isVisible);
  EXPECT_DOUBLE_EQ(partOf(*popup->mgroups[0], "missions.text")->alpha, 0.3);
  EXPECT_FALSE(partOf(*popup->mgroups[1], "missions.check")->isVisible);
  // The goal is 300 because the mission was built at level 1, although the record says level 2.
  EXPECT_EQ(textOfRow(*popup->mgroups[1]), "Destroy 300 Darkmites (40/300)");
  EXPECT_EQ(popup->levelLabel->text(), "Level 2");
  // Outside the missions screen nothing is for sale.
  for (const auto& b : popup->buyButtons) EXPECT_FALSE(b);
  EXPECT_FALSE(popup->photonCounter);
}

TEST_F(AfterAGame, ANewlyCompletedMissionChecksAndTheBarSlides) {
  // 90 of 100 kills, so the 10 from the game finish exactly this mission and leave the other two
  // open.
  USERDATA["missions"] =
      missionRecord(1, {mission("kill", 90), mission("wave_normal"), mission("time_normal")});
  const json snapshot = missions::getMissionData(USERDATA);
  ASSERT_TRUE(missions::updateMissions(USERDATA, {{"mode", "normal"}, {"kills", 10}}));
  open(snapshot);
  EXPECT_EQ(popup->newChecks(), 1);
  const auto& row = *popup->mgroups[0];
  const auto check = partOf(row, "missions.check");
  EXPECT_EQ(textOfRow(row), "Destroy 100 enemies (100/100)");
  // The check mark and the slide both begin around 500 ms, so 490 is the last moment at which all
  // is still.
  runTo(490);
  EXPECT_FALSE(check->isVisible);
  EXPECT_FALSE(popup->bar->animating);
  EXPECT_DOUBLE_EQ(popup->bar->bar_right->x, popup->bar->capX(0));
  runTo(700);
  EXPECT_FALSE(check->isVisible);  // the large one is shrinking onto it
  // The fourth child is the large mark, which exists only during its animation; once it has landed
  // the row is back to three.
  EXPECT_EQ(row.numChildren(), 4u);
  EXPECT_TRUE(popup->bar->animating);
  runTo(1020);
  EXPECT_TRUE(check->isVisible);
  EXPECT_EQ(row.numChildren(), 3u);
  EXPECT_DOUBLE_EQ(partOf(row, "missions.icon")->alpha, 0.3);
  // One new check mark: the slide from 0 to 1/3 takes 1000 ms.
  EXPECT_TRUE(popup->bar->animating);
  runTo(1520);
  EXPECT_FALSE(popup->bar->animating);
  EXPECT_DOUBLE_EQ(popup->bar->bar_right->x, popup->bar->capX(1.0 / 3));
  EXPECT_TRUE(popup->settled());
}

// Level 1 with its first mission done before the game, closed by the game.
json closeLevelOne() {
  // The kill mission is done before the game. Wave 5 passes the goal of 4, and a time of 999999
  // passes the highest goal time_normal can draw at level 1, 126666, so the game completes the
  // other two whatever was drawn.
  USERDATA["missions"] = missionRecord(
      1, {mission("kill", 100, true), mission("wave_normal", 3), mission("time_normal")});
  // Closing the level replaces the list with that of level 2, so the old rows survive only in this
  // copy.
  const json snapshot = missions::getMissionData(USERDATA);
  EXPECT_TRUE(missions::updateMissions(
      USERDATA, {{"mode", "normal"}, {"wave_number", 5}, {"ctime", 999999}}));
  EXPECT_EQ(USERDATA["missions"]["level"], 2);
  return snapshot;
}

TEST_F(AfterAGame, AClosedLevelGivesWayToTheNext) {
  open(closeLevelOne());
  ASSERT_TRUE(popup->levelClosed());
  const int K = popup->newChecks();
  ASSERT_EQ(K, 2);
  // With two new checks this is 1500 + 500 * 2 = 2500 ms: the checks start at 500 and 1000, and
  // the bar slides from 500 to 2000.
  const double levelUpAt = 1500 + 500 * K;
  // A non-zero leveltimer means the level-up is still pending; it is 0 once that has fired or been
  // cancelled.
  EXPECT_NE(popup->leveltimer, 0u);
  // Copying the pointers keeps the closed level's rows alive for the checks after the popup has
  // swapped them out.
  const std::vector<std::shared_ptr<eng::Group>> oldRows = popup->mgroups;
  // The closed level's rows, all reading done.
  EXPECT_EQ(textOfRow(*oldRows[1]), "Reach 4 waves in Normal Mode");
  EXPECT_TRUE(partOf(*oldRows[0], "missions.check")->isVisible);
  EXPECT_FALSE(partOf(*oldRows[2], "missions.check")->isVisible);
  runTo(1520);
  EXPECT_TRUE(partOf(*oldRows[2], "missions.check")->isVisible);  // the second check, at 1000
  EXPECT_TRUE(popup->bar->animating);                             // to full, over 1500 ms
  runTo(levelUpAt - 10);
  EXPECT_EQ(popup->mgroups, oldRows);
  EXPECT_DOUBLE_EQ(popup->bar->bar_right->x, popup->bar->capX(1));
  runTo(levelUpAt + 10);
  EXPECT_EQ(popup->leveltimer, 0u);
  ASSERT_EQ(popup->mgroups.size(), 3u);
  EXPECT_NE(popup->mgroups[0], oldRows[0]);
  EXPECT_EQ(textOfRow(*popup->mgroups[0]), "Use 4 Light Bombs (0/4)");
  EXPECT_DOUBLE_EQ(popup->bar->bar_right->x, popup->bar->capX(0));
  EXPECT_EQ(popup->levelLabel->text(), "Level 2");
  // The new rows drop in from the bottom one up: row 3 after 900 ms, row 1
  // after 1500 ms.
  runTo(levelUpAt + 1000);
  // At 1000 ms row 3 has been coming in for 100 ms, while row 1 has 500 ms to wait.
  EXPECT_GT(popup->mgroups[2]->alpha, 0);
  EXPECT_EQ(popup->mgroups[0]->alpha, 0);
  EXPECT_TRUE(oldRows[0]->destroyed());   // gone after 250 + 500 ms
  EXPECT_FALSE(oldRows[2]->destroyed());  // leaves after 750 ms, for 500 ms
  // Row 1 is the last to drop in, from 1500 ms on, and stands still by 2100.
  runTo(levelUpAt + 2100);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(popup->mgroups[i]->alpha, 1) << i;
    EXPECT_DOUBLE_EQ(popup->mgroups[i]->y, popup->mgroups[0]->y + 90 * i) << i;
  }
  for (const auto& old : oldRows) EXPECT_TRUE(old->destroyed());
  EXPECT_TRUE(popup->settled());
}

TEST_F(AfterAGame, APopupGoneBeforeItsLevelUpNeverStartsIt) {
  const json snapshot = closeLevelOne();
  for (const bool byOwner : {false, true}) {
    SCOPED_TRACE(byOwner ? "removed with its owner's group" : "destroyed");
    auto owner = eng::Group::make(&app.engine().stage());
    open(snapshot);
    // open() has put the popup on the stage; this moves it under the owner, so that removing the
    // owner takes the popup with it.
    owner->insert(popup);
    const std::vector<std::shared_ptr<eng::Group>> oldRows = popup->mgroups;
    runTo(app.nowMs() + 1000);
    // The count runs on through both passes, so each compares against its own start.
    const int before = destroyed;
    if (byOwner)
      owner->removeSelf();
    else
      popup->r_destroy();
    // Leaving by either way has to cancel the timer at once, not merely make its callback harmless
    // later.
    EXPECT_EQ(popup->leveltimer, 0u);
    // Runs well past the moment the level-up would have come, so a timer still alive would have
    // swapped the rows by now.
    runTo(app.nowMs() + 1500 + 500 * popup->newChecks() + 3000);
    EXPECT_EQ(popup->mgroups, oldRows);
    EXPECT_EQ(popup->levelLabel->text(), "Level 1");
    EXPECT_FALSE(popup->bar->animating);
    EXPECT_EQ(destroyed - before, byOwner ? 0 : 1);
  }
}

TEST_F(AfterAGame, ClosingRunsOnce) {
  USERDATA["missions"] = missionRecord(1, {mission("kill"), mission("wave_normal")});
  open(missions::getMissionData(USERDATA));
  runTo(800);
  popup->close();
  // The second close() and the back key arrive while the popup is already closing. The key still
  // counts as handled, but destroyFunc may run only once.
  popup->close();
  EXPECT_TRUE(popup->handleBack());
  runTo(1400);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(popup->destroyed());
}

TEST_F(AfterAGame, ASavedMissionOfNoKnownKindShowsAsDone) {
  // Progress is 1 of 9 and there is no completed flag, yet the row shows a check mark: a kind that
  // can't be looked up could otherwise never be finished. The bare 17 below counts as done too,
  // which gives the ratio 2/3.
  json stranger = {{"id", "kill_dragon"}, {"lvl", 1}, {"progress", 1}, {"max_progress", 9}};
  USERDATA["missions"] = missionRecord(1, {stranger, mission("kill", 5), json(17)});
  open(missions::getMissionData(USERDATA));
  ASSERT_EQ(popup->mgroups.size(), 3u);
  EXPECT_EQ(textOfRow(*popup->mgroups[0]), "kill_dragon");
  EXPECT_TRUE(partOf(*popup->mgroups[0], "missions.check")->isVisible);
  EXPECT_FALSE(partOf(*popup->mgroups[0], "missions.icon"));
  EXPECT_DOUBLE_EQ(popup->oldRatio(), 2.0 / 3);
}

// --- the missions screen

// The game started on the missions screen over a saved record.
class MissionsScreen : public ::testing::Test {
 protected:
  void open(std::int64_t level, std::vector<json> list, double photons) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    json record = firstRunUserData();
    record["photons"] = photons;
    record["missions"] = missionRecord(level, list);
    // The file has to exist before startVeyra, which loads it. Starting from firstRunUserData()
    // keeps the other fields as a first run would have them.
    eng::writeFileAtomic(app.documentsDir() + "/" + utils_save::FILE_NAME, record.dump());
    // The traces write the SAVE and SCENE lines that the tests count. They are global switches, so
    // the destructor turns them off again.
    setRecordTrace(true);
    setSceneTrace(true);
    app::startVeyra(app.engine(), SceneRequest{screen_missions::NAME});
    started = true;
    app.advance(200);
    ASSERT_EQ(stagehand().getCurrScene(), screen_missions::NAME);
    // Drops what the start-up logged; later counts cover only the test's own actions.
    eng::clearLoggedLines();
  }
  ~MissionsScreen() override {
    setRecordTrace(false);
    setSceneTrace(false);
    if (started) endGame();
  }
  // Fetched anew on each call, because a purchase replaces the popup and a pointer held from
  // before would be the old one.
  std::shared_ptr<PopupMissions> pm() { return screen_missions::currentPopup(); }
  void tap(const eng::Node& node) {
    const eng::Vec2 at = node.localToContent({0, 0});
    app.tap(at.x, at.y);
  }
  // Taps a row's buy button and waits for the dialog to pop in.
  std::shared_ptr<popup_confirm::Dialog> buy(int row) {
    // Rows count from 1 here. A row already done has no button and gives null.
    auto button = pm()->buyButtons.at(static_cast<std::size_t>(row) - 1);
    if (!button) return nullptr;
    tap(*button);
    app.advance(800);
    return pm()->dialog;
  }
  void settle() {
    // At most 1000 frames, or 10 seconds, so a popup that doesn't settle fails the test's
    // expectations instead of looping forever.
    for (int i = 0; i < 1000 && !(pm() && pm()->settled()); ++i) app.step(1);
  }
  json saved() {
    // Reads the file and not USERDATA, so a change that was made in memory but not saved is
    // caught.
    return json::parse(*eng::readFile(app.documentsDir() + "/" + utils_save::FILE_NAME));
  }
  static std::vector<json> levelThree() {
    return {mission("full_volume", 1, false, 3), mission("use_wipeout_flick", 2, false, 3),
            mission("kill_tendril", 50, false, 3)};
  }

  eng::HeadlessApp app{tenMsFrames()};
  bool started = false;
};

TEST_F(MissionsScreen, HostsThePopupInScreenMode) {
  open(3, levelThree(), 1500);
  auto p = pm();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->params().screen);
  EXPECT_FALSE(p->frame->isVisible);
  EXPECT_FALSE(p->backdrop->isVisible);
  EXPECT_FALSE(p->btnOkay->isVisible);
  EXPECT_DOUBLE_EQ(p->xScale, 1);  // there at full size, never popped in
  EXPECT_DOUBLE_EQ(p->mgroups[1]->y - p->mgroups[0]->y, 110);
  EXPECT_EQ(p->photonText->text(), "1500");
  for (const auto& b : p->buyButtons) {
    ASSERT_TRUE(b);
    EXPECT_EQ(b->display_text->text(), "1500");
  }
  // The counter sits at the top right of the visible screen.
  const eng::Box box = p->photonCounter->contentBounds();
  EXPECT_NEAR(box.xMax, 640 - 50, 12);
  EXPECT_NEAR((box.yMin + box.yMax) / 2, 54, 6);
}

TEST_F(MissionsScreen, BuyingACompletionTradesItsPhotons) {
  // The balance equals the price at level 3, the lowest that may buy: 1500 - 1500 leaves 0.
  open(3, levelThree(), 1500);
  auto dialog = buy(1);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->options().text, "Do you want to trade 1500 photons to complete this mission?");
  EXPECT_EQ(dialog->options().w, 799);
  EXPECT_EQ(dialog->options().darkalpha, 0.8);
  auto old = pm();
  tap(*dialog->btnYes);
  settle();
  EXPECT_EQ(photons_getAmt(), 0);
  // The charge and the completion go out in one save, so the file doesn't hold one without the
  // other.
  EXPECT_EQ(Launch::logged("SAVE"), 1);
  const json row = saved()["missions"]["list"][0];
  EXPECT_EQ(row["completed"], "ok");
  // The purchase sets the flag but leaves progress at 1; it is the row's text that reads 3/3.
  EXPECT_EQ(row["progress"], 1);
  EXPECT_EQ(saved()["photons"], 0);
  // A new popup took the old one's place and shows the bought row done.
  ASSERT_TRUE(pm());
  EXPECT_NE(pm(), old);
  EXPECT_TRUE(old->destroyed());
  EXPECT_EQ(pm()->parent(), stagehand().currentGroup().get());
  EXPECT_EQ(textOfRow(*pm()->mgroups[0]), "Play 3 sessions of any mode with maximum volume (3/3)");
  EXPECT_TRUE(partOf(*pm()->mgroups[0], "missions.check")->isVisible);
  EXPECT_FALSE(pm()->buyButtons[0]);
  EXPECT_TRUE(pm()->buyButtons[1]);
  EXPECT_EQ(pm()->photonText->text(), "0");
}

TEST_F(MissionsScreen, ABalanceOnePhotonShortBuysNothing) {
  open(3, levelThree(), 1499);
  // The dialog opens even when the balance is short, but with a single button: btnYes, labelled
  // "Okay", which only closes it.
  auto dialog = buy(3);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->options().text,
            "Sorry, you do not have enough photons to complete this mission.");
  EXPECT_TRUE(dialog->options().singular);
  EXPECT_EQ(dialog->btnYes->display_text->text(), "Okay");
  const json before = saved();
  tap(*dialog->btnYes);
  settle();
  EXPECT_EQ(photons_getAmt(), 1499);
  EXPECT_EQ(saved(), before);
  EXPECT_EQ(Launch::logged("SAVE"), 0);
  EXPECT_FALSE(pm()->dialog);
  EXPECT_TRUE(pm()->buyButtons[2]);
}

TEST_F(MissionsScreen, ASecondYesChargesNothingMore) {
  // 4000 would pay for two completions, so a second charge would really go through and show as
  // 1000 instead of 2500.
  open(3, levelThree(), 4000);
  auto dialog = buy(2);
  ASSERT_TRUE(dialog);
  // Taken before the first tap, since the dialog may be on its way out when the later taps land.
  const eng::Vec2 yes = dialog->btnYes->localToContent({0, 0});
  for (int n = 0; n < 3; ++n) {
    app.tap(yes.x, yes.y);
    app.step(1);
  }
  settle();
  EXPECT_EQ(photons_getAmt(), 2500);
  EXPECT_EQ(Launch::logged("SAVE"), 1);
  // One update of the missions, which left the level open.
  EXPECT_EQ(Launch::logged("NOT YET COMPLETED!"), 1);
}

TEST_F(MissionsScreen, BuyingTheLastOpenMissionClosesTheLevel) {
  open(3,
       {mission("full_volume", 3, true, 3), mission("use_wipeout_flick", 5, true, 3),
        mission("kill_tendril", 50, false, 3)},
       2000);
  auto dialog = buy(3);
  ASSERT_TRUE(dialog);
  tap(*dialog->btnYes);
  // One frame is enough for the new level to stand in USERDATA, while the new popup still has the
  // closed one to show.
  app.step(1);
  EXPECT_EQ(USERDATA["missions"]["level"], 4);
  ASSERT_TRUE(pm());
  EXPECT_TRUE(pm()->levelClosed());
  EXPECT_EQ(pm()->newChecks(), 1);
  settle();
  EXPECT_EQ(pm()->levelLabel->text(), "Level 4");
  EXPECT_EQ(textOfRow(*pm()->mgroups[0]), "Use 7 Tendril Flares (0/7)");
  for (const auto& b : pm()->buyButtons) {
    ASSERT_TRUE(b);
    // The price follows the level: 1500 at level 3, 2000 at level 4.
    EXPECT_EQ(b->display_text->text(), "2000");
  }
  EXPECT_EQ(saved()["missions"]["level"], 4);
  EXPECT_EQ(photons_getAmt(), 500);
}

TEST_F(MissionsScreen, ARewardElsewhereShowsOnTheCounterAtOnce) {
  open(3, levelThree(), 100);
  photons_addAmt(50, false);
  // No frame runs between this call and the check, so the popup must refresh its counter inside
  // the shoutout: 100 + 50.
  EXPECT_TRUE(stagehand().doShoutout("onSuccessfulPurchase", {{"id", "fb"}}));
  EXPECT_EQ(pm()->photonText->text(), "150");
}

TEST_F(MissionsScreen, TheAddButtonOpensThePhotonOffers) {
  open(3, levelThree(), 100);
  tap(*pm()->btnAdd);
  app.advance(800);
  auto offers = pm()->popup_inapp;
  ASSERT_TRUE(offers);
  EXPECT_EQ(offers->parent(), pm().get());
  tap(*offers->btnExit);
  app.advance(1000);  // the offers' hide takes 850 ms
  // The popup has to drop its pointer as well as destroy the offers; otherwise it would go on
  // holding a dead node.
  EXPECT_FALSE(pm()->popup_inapp);
  EXPECT_TRUE(offers->destroyed());
}

TEST_F(MissionsScreen, TheBackButtonGoesStraightToTheMainMenu) {
  open(1, {mission("kill"), mission("wave_normal"), mission("time_normal")}, 350);
  const auto back = [&]() -> std::shared_ptr<eng::Node> {
    // The button belongs to the scene's group, not to the popup, so it is looked up there by its
    // tag.
    for (const auto& c : stagehand().currentGroup()->children())
      if (c->tag == "missions.back") return c;
    return nullptr;
  }();
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->contentBounds().xMin, 0, 1);
  EXPECT_NEAR(back->contentBounds().yMin, 0, 1);
  tap(*back);
  EXPECT_EQ(stagehand().getNextScene(), "screen_mainmenu");
  EXPECT_EQ(Launch::logged(sceneTraceLine("screen_mainmenu", nullptr)), 1);
  app.advance(300);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
  EXPECT_FALSE(pm());
}

TEST_F(MissionsScreen, TheBackKeyGoesThroughTheLoadingSceneOnce) {
  open(3, levelThree(), 1500);
  ASSERT_TRUE(buy(1));  // also while a dialog is open
  // The key leaves the screen instead of closing the dialog. Both presses count as handled, but
  // only the first may start a scene change.
  EXPECT_TRUE(app.key("back"));
  EXPECT_TRUE(app.key("back"));
  const json hop = {{"effect", "crossfade"}, {"scene", "screen_mainmenu"}};
  EXPECT_EQ(Launch::logged(sceneTraceLine("screen_loading", hop)), 1);
  app.advance(1500);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
  EXPECT_EQ(Launch::logged("SCENE screen_loading"), 1);
  // Nothing was bought on the way out.
  EXPECT_EQ(photons_getAmt(), 1500);
}

}  // namespace
