// The achievements: which records unlock what, the photons granted once,
// the single save, the banner queue, the reports by platform and the social
// posts, and the banner itself.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/image.h"
#include "engine/text.h"
#include "foundation/shiftingbg.h"
#include "foundation/startup.h"
#include "progression/achievements.h"
#include "tests/progression_services_fixture.h"

namespace {

using nlohmann::json;
using services_test::ServicesTest;

// Runs the achievement check over records set up by hand and follows what comes of it. A check
// reads USERDATA, marks new ids in the list, grants their photons, saves, reports to the service
// and puts ids not yet shown in a queue; the queue driver then turns that queue into banners, one
// at a time, as frames pass. The tests work on the global USERDATA and on achievements::dgroup, so
// after each fresh engine prepare() must run again before the record is changed. The last test
// leaves the fixture aside and sees the same chain in a launched game.
std::vector<std::string> ids(const std::vector<gamecenter::StandInService::Call>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.id);
  return out;
}

class AchievementsTest : public ServicesTest {
 protected:
  AchievementsTest() { prepare(); }
  // The banner group hangs on the engine's stage and the driver runs on its frames, so both must
  // be set up again for every new engine. The record trace logs each save as a SAVE line, which is
  // how saves are counted.
  void prepare() {
    achievements::dgroup = eng::Group::make(&app().engine().stage());
    achievements::startQueueDriver();
    setRecordTrace(true);
  }

  // What a single check changed, not the state of the record after it.
  struct Outcome {
    std::vector<std::string> unlocked;
    double photons = 0;
    int saves = 0;
  };
  // One check over the record as it is now.
  Outcome check() {
    // The ids unlocked beforehand are noted so that they can be left out afterwards. The photons
    // are compared in the same way, and the log is cleared so that just this check's saves are
    // counted.
    std::vector<std::string> before;
    for (const auto& r : achievements::LIST())
      if (achievements::isUnlocked(r.id)) before.push_back(r.id);
    const double photons = photons_getAmt();
    eng::clearLoggedLines();
    achievements::checkForAchievements();
    Outcome o;
    for (const auto& r : achievements::LIST())
      if (achievements::isUnlocked(r.id) &&
          std::find(before.begin(), before.end(), r.id) == before.end())
        o.unlocked.push_back(r.id);
    o.photons = photons_getAmt() - photons;
    o.saves = logged("SAVE");
    return o;
  }

  // The banner on screen, if any.
  std::shared_ptr<eng::Group> banner() const {
    // One banner shows at a time, so the first child is the one on screen. Null means there is no
    // banner.
    if (!achievements::dgroup || achievements::dgroup->numChildren() == 0) return nullptr;
    return std::static_pointer_cast<eng::Group>(achievements::dgroup->child(0));
  }
  static std::string bannerTitle(eng::Group& b) {
    // The title is the first text among the banner's children; a banner without text gives an
    // empty string.
    for (const auto& c : b.children())
      if (c->kind() == eng::NodeKind::Text) return static_cast<eng::Text&>(*c).text();
    return "";
  }

  // Looked up at each call, because a fresh engine brings a new record and an old reference would
  // not follow it.
  static json& misc() { return USERDATA["misc"]; }
};

class IosAchievements : public AchievementsTest {
 protected:
  // The base constructor has already prepared an engine for the default platform, so the platform
  // is changed first and then everything is built again.
  IosAchievements() {
    platform_ = "iPhone OS";
    freshEngine();
    prepare();
  }
};

TEST_F(AchievementsTest, RecordsUnlockTheirAchievementsGrantOnceAndSaveOnce) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> unlocked;
    double photons;
    int saves;
  };
  // Ids are kept in the list's order, the order in which check() collects them, so the vectors can
  // be compared directly.
  const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (const auto& r : achievements::LIST()) v.push_back(r.id);
    return v;
  }();
  const std::vector<Case> cases = {
      {"a fresh record", [] {}, {}, 0, 0},
      {"the chain: headstrong's grant completes the 1%",
       [] {
         // The count is 500 short of a million, and headstrong grants 500. The check must see its
         // own grant to unlock theonepercent, which adds 200 and makes 700 in a single save.
         misc()["lifetime_photons"] = 999500;
         misc()["headstrong"] = 1;
       },
       {"headstrong", "theonepercent"},
       700,
       1},
      {"every condition true",
       [] {
         for (const char* f : {"headstrong", "used_powerup_in_frenzy", "activated_all_powerups",
                               "solarharvester", "pacifist", "cigarettebreak", "loyalcustomer",
                               "readyforaction", "excited", "thirtylives", "medusaslayer",
                               "deathbringer", "fivemoreminutes", "rudeinterruptions"})
           misc()[f] = 1;
         misc()["looted_corpses"] = 500;
         misc()["realm_cleared"] = 50;
         misc()["max_enemies_while_paused"] = 100;
         misc()["lifetime_photons"] = 1000000;
         misc()["enemies_killed"] = 100;
         for (const char* k : {"tap_killed", "flick_killed", "slash_killed"}) misc()[k] = 10000;
         for (const char* k : {"lvl0_tap_killed", "lvl0_flick_killed", "lvl0_slash_killed"})
           misc()[k] = 100;
         misc()["evsun_max_time_no_light"] = 180000;
         misc()["evsun_max_kills_tap"] = 100;
         misc()["times_died"] = 500;
         USERDATA["hs"]["time"]["frenzy"] = 300000;
       },
       all, 4170, 1},
      {"a saved \"ok\" in the list is not granted again",
       [] {
         // The id is in the list although it was never shown. The grant and the save go by the
         // list, so neither happens again.
         USERDATA["achievements"] = {{"list", {{"headstrong", "ok"}}}, {"shown", json::object()}};
         misc()["headstrong"] = 1;
       },
       {},
       0,
       0},
      {"every threshold missed by one; the keys no achievement reads",
       [] {
         // This misses the threshold of 500 but is enough for applooting, the one row this case
         // unlocks.
         misc()["looted_corpses"] = 499;
         misc()["realm_cleared"] = 49;
         misc()["max_enemies_while_paused"] = 99;
         // The grant of 30 for applooting counts towards the lifetime too: 999969 + 30 = 999999,
         // still one short of the million.
         misc()["lifetime_photons"] = 999969;
         misc()["enemies_killed"] = 99;
         misc()["tap_killed"] = 10000;
         misc()["flick_killed"] = 10000;
         misc()["slash_killed"] = 9999;
         misc()["lvl0_tap_killed"] = 100;
         misc()["lvl0_flick_killed"] = 100;
         // The three lvl0 counts are taken together: 100 + 100 + 99 = 299, one below the 300
         // needed.
         misc()["lvl0_slash_killed"] = 99;
         misc()["evsun_max_time_no_light"] = 59999;
         misc()["evsun_max_kills_tap"] = 99;
         misc()["times_died"] = 499;
         USERDATA["hs"]["time"]["frenzy"] = 299999;
         // heliophobe is also the id of a row, but that row goes by the time without light, so
         // this flag unlocks nothing.
         for (const char* k : {"heliophobe", "killingspree", "theonethatgotaway"}) misc()[k] = 1;
       },
       {"applooting"},
       30,
       1},
      {"every threshold met exactly",
       [] {
         misc()["looted_corpses"] = 500;
         misc()["realm_cleared"] = 50;
         misc()["max_enemies_while_paused"] = 100;
         misc()["enemies_killed"] = 100;
         for (const char* k : {"tap_killed", "flick_killed", "slash_killed"}) misc()[k] = 10000;
         // All 300 stand in one count, which shows that the sum matters and not each count by
         // itself.
         misc()["lvl0_tap_killed"] = 300;
         // One value serves two rows: sunscreened needs 60000 and heliophobe 180000.
         misc()["evsun_max_time_no_light"] = 180000;
         misc()["evsun_max_kills_tap"] = 100;
         misc()["times_died"] = 500;
         USERDATA["hs"]["time"]["frenzy"] = 300000;
       },
       {"applooting", "gravedigger", "undertaker", "panicattack", "novshadowslayer", "connoiseur",
        "wardenswrath", "sunscreened", "heliophobe", "destroyer", "unstoppable",
        "dontstopbelievin"},
       1920,
       1},
      {"a Vovaz Ozude minute in the dark, and the flags of the or-rows",
       [] {
         misc()["evsun_max_time_no_light"] = 60000;
         // Each of these rows can be unlocked by its flag or by its counts. The counts are left
         // alone here, so the flags do it by themselves.
         for (const char* f : {"novshadowslayer", "connoiseur", "wardenswrath"}) misc()[f] = 1;
       },
       {"novshadowslayer", "connoiseur", "wardenswrath", "sunscreened"},
       350,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own engine and record. setUp comes last, or the fresh start would wipe
    // what it wrote.
    freshEngine();
    prepare();
    c.setUp();
    const Outcome o = check();
    EXPECT_EQ(o.unlocked, c.unlocked);
    EXPECT_EQ(o.photons, c.photons);
    EXPECT_EQ(o.saves, c.saves);
    // The grant reached the record's lifetime count as well.
    if (c.photons > 0) {
      // At least, not equal: some cases begin with lifetime photons already in the record.
      EXPECT_GE(misc_get("lifetime_photons"), c.photons);
    }
    // A second check grants nothing more and does not save.
    const Outcome again = check();
    EXPECT_TRUE(again.unlocked.empty());
    EXPECT_EQ(again.photons, 0);
    EXPECT_EQ(again.saves, 0);
  }
}

TEST_F(AchievementsTest, TheCountAndTheLookUpsKnowOnlyThe27) {
  EXPECT_EQ(achievements::LIST().size(), 27u);
  EXPECT_EQ(achievements::totalAchievementsUnlocked(), 0);
  USERDATA["achievements"] = {
      {"list",
       {{"pacifist", "ok"}, {"excited", true}, {"notanachievement", "ok"}, {"undertaker", false}}},
      {"shown", json::object()}};
  // Two of the four entries count, "ok" and true. An id without a row is left out, and so is a
  // value of false.
  EXPECT_EQ(achievements::totalAchievementsUnlocked(), 2);
  EXPECT_TRUE(achievements::isUnlocked("pacifist"));
  EXPECT_FALSE(achievements::isUnlocked("undertaker"));
  EXPECT_FALSE(achievements::isUnlocked("headstrong"));
  EXPECT_EQ(achievements::LIST().getItem("medusaslayer").title, "Perseus' Heir");
  EXPECT_EQ(achievements::LIST().getItem("theonepercent").title, "The 1%");
  EXPECT_EQ(achievements::LIST().getItem("solarharvester").desc,
            "Grow your light to a radius of 250");
  // An unknown id gives an item with an empty title and no checker instead of failing, so a caller
  // has to test for that.
  EXPECT_TRUE(achievements::LIST().getItem("nope").title.empty());
  EXPECT_FALSE(achievements::LIST().getItem("nope").checker);

  // A record damaged by hand (maps of the wrong type) is mended in memory.
  USERDATA["achievements"] = {{"list", 7}};
  // Asking for the count is what mends the maps: the list that was a number becomes an empty
  // object, and the missing shown map is added.
  EXPECT_EQ(achievements::totalAchievementsUnlocked(), 0);
  EXPECT_TRUE(USERDATA["achievements"]["list"].is_object());
  EXPECT_TRUE(USERDATA["achievements"]["shown"].is_object());
}

TEST_F(AchievementsTest, TwoNewIdsShowTwoBannersInListOrderOneAfterTheOther) {
  signIn();
  // excited is set first on purpose: the reports and the queue must follow the order of the list,
  // where pacifist comes earlier.
  misc()["excited"] = 1;
  misc()["pacifist"] = 1;
  check();
  EXPECT_EQ(ids(reached("unlockAchievement")), (std::vector<std::string>{"pacifist", "excited"}));
  EXPECT_EQ(achievements::queue(), (std::deque<std::string>{"pacifist", "excited"}));
  // A second check before any banner shows queues and reports nothing more.
  check();
  EXPECT_EQ(reached("unlockAchievement").size(), 2u);
  EXPECT_EQ(achievements::queue().size(), 2u);

  std::vector<std::string> titles;  // per frame: the banner's title, "" for none
  eng::clearLoggedLines();
  // At 33 ms a frame, 150 frames are 4950 ms, enough for two banners of about 1850 ms each.
  for (int frame = 0; frame < 150; ++frame) {
    app().step();
    auto b = banner();
    titles.push_back(b ? bannerTitle(*b) : "");
  }
  EXPECT_EQ(titles.front(), "The Pacifist");
  // An id is marked as shown when its banner is taken from the queue, not when the banner has
  // gone.
  EXPECT_TRUE(isSet(USERDATA["achievements"]["shown"]["pacifist"]));
  const auto firstGone = std::find(titles.begin(), titles.end(), "");
  ASSERT_NE(firstGone, titles.end());
  // The first banner stays about 1850 ms; the second comes on the next frame.
  EXPECT_NEAR((firstGone - titles.begin()) * 33.0, 1850, 66);
  // Makes sure there is a frame after the gap before the next line reads it.
  ASSERT_NE(firstGone + 1, titles.end());
  EXPECT_EQ(*(firstGone + 1), "Excited");
  EXPECT_TRUE(titles.back().empty()) << "both have gone";
  EXPECT_TRUE(achievements::queue().empty());
  EXPECT_TRUE(isSet(USERDATA["achievements"]["shown"]["excited"]));
  EXPECT_EQ(logged("SAVE"), 2) << "one save per banner taken from the queue";
  // Shown, they are no longer queued or reported by later checks.
  check();
  EXPECT_EQ(reached("unlockAchievement").size(), 2u);
  EXPECT_TRUE(achievements::queue().empty());
}

TEST_F(AchievementsTest, AnIdUnlockedButNotShownIsQueuedAndReportedAgainWithoutAGrant) {
  signIn();
  // This is a record saved after the unlock but before its banner. The grant goes by the list; the
  // queue and the report go by the shown map, so those two are done again.
  USERDATA["achievements"] = {{"list", {{"pacifist", "ok"}}}, {"shown", json::object()}};
  misc()["pacifist"] = 1;
  const Outcome o = check();
  EXPECT_TRUE(o.unlocked.empty());
  EXPECT_EQ(o.photons, 0);
  EXPECT_EQ(o.saves, 0);
  EXPECT_EQ(achievements::queue(), std::deque<std::string>{"pacifist"});
  EXPECT_EQ(ids(reached("unlockAchievement")), std::vector<std::string>{"pacifist"});
}

TEST_F(AchievementsTest, ReportsUseTheAndroidIdsOnAndroid) {
  signIn();
  // The flag at 0 does not hold the row back: it is unlocked by the 100 tap kills set next.
  misc()["destroyer"] = 0;
  misc()["evsun_max_kills_tap"] = 100;
  check();
  EXPECT_EQ(ids(reached("unlockAchievement")), std::vector<std::string>{"destroyer"});
}

TEST_F(IosAchievements, ReportsUseTheIdsOnIos) {
  signIn();
  misc()["evsun_max_kills_tap"] = 100;
  check();
  EXPECT_EQ(ids(reached("unlockAchievement")),
            std::vector<std::string>{"com.veyra.ashenvigil.a.destroyer"});
}

TEST_F(AchievementsTest, PostsOnlyWhenPostingIsOnAndTheSocialNetworkIsLoggedIn) {
  struct Case {
    json postToFb;  // null: missing
    bool socialLoggedIn;
    bool posts;
  };
  // Both true and "ok" count as on; false and a missing setting count as off. Posting needs the
  // login as well, so either one alone gives no post.
  const Case cases[] = {{true, true, true},     {"ok", true, true},   {false, true, false},
                        {nullptr, true, false}, {true, false, false}, {"ok", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postToFb.dump() + (c.socialLoggedIn ? " logged in" : " logged out"));
    freshEngine();
    prepare();
    std::vector<json> posts;
    std::function<void(const json&)> answer;
    achievements::setSocial({[&] { return c.socialLoggedIn; },
                             [&](std::function<void(const json&)> cb, const json& args) {
                               posts.push_back(args);
                               answer = std::move(cb);
                             }});
    if (c.postToFb.is_null())
      USERDATA.erase("post_to_fb");
    else
      USERDATA["post_to_fb"] = c.postToFb;
    misc()["medusaslayer"] = 1;
    check();
    if (!c.posts) {
      EXPECT_TRUE(posts.empty());
      continue;
    }
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0],
              json({{"achievement_id", "medusaslayer"}, {"achievement_text", "Perseus' Heir"}}));
    // Success and failure are given to the same callback in turn, and each must write its own
    // line.
    answer({{"success", true}});
    answer({{"success", false}});
    EXPECT_EQ(logged("FB: >>>>> SUCCESS!"), 1);
    EXPECT_EQ(logged("FB: >>>>> FAILURE T_T"), 1);
  }
}

TEST_F(AchievementsTest, ACheckNeverStartsInsideACheck) {
  // With this hook a saving misc_set runs the check, which is how a check could start inside
  // another.
  setRecordHooks({achievements::checkForAchievements, [] {}});
  bool once = false;
  achievements::clearChecks();
  achievements::onCheck([&] {
    // Without this stop, a check that did start again would call back here without end and never
    // reach the count below.
    if (once) return;
    once = true;
    misc_set("medusaslayer", 1);  // saving: it would run the check again
  });
  achievements::checkForAchievements();
  // The callback refers to a local variable, so it is taken out before the test returns.
  achievements::onCheck({});
  // The flag was set while the check was running, yet that same check still unlocks and queues it,
  // with no second one needed.
  EXPECT_EQ(achievements::checkCount(), 1);
  EXPECT_TRUE(achievements::isUnlocked("medusaslayer"));
  EXPECT_EQ(achievements::queue(), std::deque<std::string>{"medusaslayer"});
}

TEST_F(AchievementsTest, TheBannerSlidesInHoldsAndLeavesInTheThemeOfTheBackground) {
  shiftingbg::currentbg = shiftingbg::THEME_FRENZY;
  achievements::showPopup("headstrong");
  achievements::showPopup("pacifist");  // one at a time
  // The theme changes after the banner was made. The image path checked below must still be the
  // frenzy one, as it is chosen when the banner is built.
  shiftingbg::currentbg = shiftingbg::THEME_NORMAL;
  ASSERT_EQ(achievements::dgroup->numChildren(), 1u);
  auto b = banner();
  const double top = magicres::top();
  EXPECT_EQ(b->x, 320);
  // The banner starts 300 above the top edge, out of sight, and slides down to rest 75 below it.
  EXPECT_EQ(b->y, top - 300);
  ASSERT_GE(b->numChildren(), 5u);
  EXPECT_EQ(static_cast<eng::Image&>(*b->child(0)).path(),
            "imgs/achievements/popup/popup_bg_glow_frenzy.png");
  EXPECT_EQ(bannerTitle(*b), "Headstrong");
  app().advance(400);
  EXPECT_EQ(b->y, top + 75);
  app().advance(1000);
  EXPECT_EQ(b->y, top + 75);
  EXPECT_TRUE(achievements::isShowingPopup());
  // This brings the total to 1900 ms, just past the banner's life of about 1850.
  app().advance(500);
  EXPECT_TRUE(b->destroyed());
  EXPECT_FALSE(achievements::isShowingPopup());

  // A banner for an id no row has shows no title and no icon.
  achievements::showPopup("nope");
  EXPECT_EQ(bannerTitle(*banner()), "");
  // Two fewer than the five a full banner has at least: the title and the icon are left out.
  EXPECT_EQ(banner()->numChildren(), 3u);
}

// A flag saved during play turns into a banner over the scene at once.
TEST(AchievementsInTheGame, ASavingMiscSetShowsItsBannerOverTheScene) {
  eng::setLogEcho(false);
  eng::HeadlessApp app(services_test::onPlatform("Android"));
  app::startVeyra(app.engine(), SceneRequest{"screen_highscores", nlohmann::json::object()});
  app.advance(300);
  const int photons = static_cast<int>(photons_getAmt());
  // The flag is saved, and the check runs within this call, so the photons and the unlock can be
  // read on the next lines.
  misc_set("solarharvester", 1);
  EXPECT_EQ(static_cast<int>(photons_getAmt()), photons + 200);
  EXPECT_TRUE(achievements::isUnlocked("solarharvester"));
  ASSERT_TRUE(achievements::dgroup);
  // The unlock is immediate but the banner waits for the queue driver, which acts on the next
  // frame.
  EXPECT_EQ(achievements::dgroup->numChildren(), 0u);
  app.step();
  EXPECT_EQ(achievements::dgroup->numChildren(), 1u);
  // The file is read back from disk to show that the unlock, the shown mark and the flag were all
  // saved, not just changed in memory.
  const json saved =
      json::parse(eng::readFile(app.documentsDir() + "/userdata.txt").value_or("{}"));
  EXPECT_EQ(saved["achievements"]["list"]["solarharvester"], "ok");
  EXPECT_EQ(saved["achievements"]["shown"]["solarharvester"], "ok");
  EXPECT_EQ(saved["misc"]["solarharvester"], 1);
  // The game ends here while the app it runs on still exists.
  endGame();
}

}  // namespace
