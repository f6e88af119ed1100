// The debug aids behind the build switches: absent in the build we ship,
// and, with a test standing the switch on, each button doing its work on the
// saved record.
#include <gtest/gtest.h>

#include <string>

#include "engine/text.h"
#include "foundation/gamesettings.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "foundation/veyra_ui.h"
#include "frontend/screen_mainmenu.h"
#include "progression/debug_buttons.h"
#include "progression/prizehandler.h"
#include "progression/screen_upgrades.h"
#include "tests/frontend_fixture.h"

namespace {

using frontend_test::Game;
using nlohmann::json;
namespace db = debug_buttons;

// A test opens a scene over a record it chose, presses buttons found by their text, and reads the
// saved record back to see what they did. The switches are overridden per test, so the shipped
// constants stay as they are.
class DebugButtons : public ::testing::Test {
 protected:
  // The overrides are held outside the fixture, so without nullopt here they would carry on into
  // later tests of the same process. The game goes first and never sees its switch change.
  ~DebugButtons() override {
    game.reset();
    gamesettings::overrideCheats(std::nullopt);
    gamesettings::overrideNirbo(std::nullopt);
  }
  // The old game is destroyed before the new one is made; the assignment alone would have both
  // alive for a moment. The record must be written before start, because the scene opens on it.
  void open(const std::string& scene, json record = json::object()) {
    game.reset();
    game = std::make_unique<Game>();
    game->writeSeasonedRecord(std::move(record));
    game->start(scene);
    game->settle();
    game->run(800);
  }
  // Whole texts are compared, and the first match in the walk is kept. Null means that no such
  // text is on the stage, which is how the shipped build is checked.
  eng::Text* label(const std::string& text) {
    eng::Text* found = nullptr;
    eng::walkTree(game->engine().stage(), [&](eng::Node& n) {
      if (!found && n.kind() == eng::NodeKind::Text && static_cast<eng::Text&>(n).text() == text)
        found = &static_cast<eng::Text&>(n);
    });
    return found;
  }
  // The label is a text inside the button, so its parents are climbed until one is a Button. A
  // failed ASSERT returns from this helper only; the calling test goes on.
  void press(const std::string& text) {
    eng::Node* button = label(text);
    ASSERT_TRUE(button) << text;
    while (button && !dynamic_cast<veyra_ui::Button*>(button)) button = button->parent();
    ASSERT_TRUE(button) << text;
    game->tapNode(*button);
    game->run(100);
  }
  json saved() const { return json::parse(game->savedRecord()); }
  std::unique_ptr<Game> game;
};

TEST_F(DebugButtons, NoneShowsWithTheSwitchesAsShipped) {
  ASSERT_FALSE(gamesettings::CHEATS_ENABLED);
  ASSERT_FALSE(gamesettings::NIRBO_MODE);
  open("screen_achievements");
  for (const char* text :
       {db::RESET_ALERTS, db::RESET_ACHIEVEMENTS, db::RECEIVE_DAILY_REWARD, db::HELPER})
    EXPECT_FALSE(label(text)) << text;
  open("screen_mainmenu");
  EXPECT_FALSE(label(db::SHOW_NOTICE));
  EXPECT_FALSE(label(db::RESET_SIPHON_TIPS));
}

TEST_F(DebugButtons, TheAchievementsScreensFourWorkOnTheRecord) {
  gamesettings::overrideCheats(true);
  const json earned = {
      {"achievements", {{"list", {{"pacifist", true}}}, {"shown", {{"pacifist", true}}}}},
      {"misc", {{"realm_entities", 4}, {"pacifist", 1}, {"tap_killed", 90}}}};
  open("screen_achievements", earned);
  // Read after the scene has opened, so the check is on the amount added and does not depend on
  // what the seasoned record starts with.
  const double photons = photons_getAmt();
  press(db::HELPER);
  EXPECT_EQ(saved()["misc"]["realm_entities"], db::HELPER_STOCK);
  EXPECT_EQ(saved()["photons"], photons + db::HELPER_PHOTONS);

  press(db::RESET_ALERTS);
  EXPECT_TRUE(saved()["achievements"]["list"].empty());
  EXPECT_TRUE(saved()["achievements"]["shown"].empty());
  EXPECT_EQ(saved()["misc"]["tap_killed"], 90) << "the counters stay";

  press(db::RESET_ACHIEVEMENTS);
  game->settle();
  EXPECT_EQ(game->current(), "screen_mainmenu");
  EXPECT_FALSE(saved()["misc"].contains("tap_killed"));

  // The reward: yesterday's date, then the menu, which gives today's prize.
  open("screen_achievements");
  const int days = saved()["dailyprize"]["consecutive_days"].get<int>();
  press(db::RECEIVE_DAILY_REWARD);
  game->settle();
  game->run(500);
  EXPECT_EQ(game->current(), "screen_mainmenu");
  EXPECT_EQ(recordDateFrom(saved()["dailyprize"]["lastDate"]), today());
  EXPECT_EQ(saved()["dailyprize"]["consecutive_days"], days + 1);
}

TEST_F(DebugButtons, TheUpgradesScreensCornerPaysAThousandPhotonsATap) {
  gamesettings::overrideCheats(true);
  open("screen_upgrades", {{"photons", 20}});
  auto& screen = game->scene<screen_upgrades::Screen>();
  // From 20 the taps give 1020 and then 2020, in the record and in the text on the screen alike,
  // so neither may lag.
  for (int tap = 1; tap <= 2; ++tap) {
    game->tap(magicres::left() + 50, magicres::bottom() - 50);
    game->run(100);
    EXPECT_EQ(saved()["photons"], 20 + 1000 * tap);
    EXPECT_EQ(screen.photonText->text(), std::to_string(20 + 1000 * tap));
  }
}

TEST_F(DebugButtons, TheMenusTwoReopenTheNoticeAndTheSiphonTips) {
  gamesettings::overrideNirbo(true);
  open("screen_mainmenu", {{"misc", {{"tut_light_siphon", 1}, {"tut_light_siphon_2", 1}}}});
  press(db::RESET_SIPHON_TIPS);
  EXPECT_EQ(saved()["misc"]["tut_light_siphon"], 0);
  EXPECT_EQ(saved()["misc"]["tut_light_siphon_2"], 0);
  auto& menu = game->scene<screen_mainmenu::Menu>();
  EXPECT_FALSE(menu.notice);
  press(db::SHOW_NOTICE);
  ASSERT_TRUE(menu.notice);
  // rfind from position 0 can match nowhere but at the start, so this is a prefix test.
  EXPECT_EQ(menu.notice->message->r_texts.front()->text().rfind("We have added", 0), 0u);
}

}  // namespace
