// The settings: the level slider's rules, the screen's sliders on the sound
// module, the two toggles read by truth, and which way of leaving touches
// the social-network login.
#include <cmath>

#include "engine/engine.h"
#include "engine/native.h"
#include "engine/render.h"
#include "foundation/magicres.h"
#include "foundation/options_widgets.h"
#include "foundation/raudio.h"
#include "frontend/screen_options.h"
#include "progression/fbmanager.h"
#include "tests/foundation_ui_fixture.h"
#include "tests/frontend_fixture.h"

namespace {

using eng::TouchPhase;
using frontend_test::Game;
using frontend_test::GameOptions;
using nlohmann::json;
namespace ow = options_widgets;

// A lone slider on the bare UI stage, with its callbacks turned into records the tests can read:
// the values passed on change, and counts of releases and sparks. Its centre is at (320, 480), so
// touch points are that centre plus an offset, and the knob's own x is measured from it.
class LevelSlider : public uikit_test::UiTest {
 protected:
  LevelSlider() {
    slider = ow::newSlider(
        ow::KNOB_IMAGE, ow::RAIL_LEFT_IMAGE, ow::RAIL_RIGHT_IMAGE,
        [this](double v) { changes.push_back(v); }, [this] { ++releases; });
    slider->onSpark = [this](double, double) { ++sparks; };
    slider->x = 320;
    slider->y = 480;
    stage().insert(slider);
  }
  // Follows the knob, so the answer changes with the value. The drag tests take it once, before
  // the touch, and measure the later moves from that fixed start.
  eng::Vec2 knobAt() { return Game::centreOf(*slider->knob); }

  std::shared_ptr<ow::Slider> slider;
  std::vector<double> changes;
  int releases = 0, sparks = 0;
};

TEST_F(LevelSlider, SetSliderValueClampsAndHidesEmptyPieces) {
  struct Case {
    double v, knob;
    bool left, right;
  };
  // The knob travels from -299 to 299, so its place is v * 598 - 299: 0.25 gives 149.5 - 299 =
  // -149.5. Values outside 0 to 1 stop at the nearer end, and NAN, which no comparison would catch
  // as too low or too high, lands at the low end.
  for (const Case& c :
       {Case{0.5, 0, true, true}, Case{0, -299, false, true}, Case{-2, -299, false, true},
        Case{1, 299, true, false}, Case{7, 299, true, false}, Case{0.25, -149.5, true, true},
        Case{NAN, -299, false, true}}) {
    SCOPED_TRACE(c.v);
    slider->setSliderValue(c.v);
    EXPECT_EQ(slider->knob->x, c.knob);
    // At an end, the rail piece on that side has no length left, so it is hidden rather than drawn
    // as a sliver.
    EXPECT_EQ(slider->railLeft->isVisible, c.left);
    EXPECT_EQ(slider->railRight->isVisible, c.right);
    // Each piece spans its side of the knob, and never scales below 0.001.
    EXPECT_NEAR(slider->railLeft->x, (c.knob - 299) / 2, 1e-9);
    EXPECT_NEAR(slider->railRight->x, (c.knob + 299) / 2, 1e-9);
    // With the knob at 0 the left piece is 299 wide. At -299 the length would be 0, and the floor
    // of 0.001 in scale takes over, which keeps the scale from reaching zero.
    EXPECT_NEAR(slider->railLeft->xScale * slider->railLeft->width,
                std::max(0.001 * slider->railLeft->width, c.knob + 299), 1e-9);
  }
  EXPECT_TRUE(changes.empty()) << "setting a value calls no callback";
  EXPECT_EQ(releases, 0);
}

TEST_F(LevelSlider, ADragPastTheEndPinsItAndStopsCallingOnChange) {
  slider->setSliderValue(0.5);
  const eng::Vec2 k = knobAt();
  touch(TouchPhase::Began, k);
  touch(TouchPhase::Moved, {k.x + 100, k.y + 40});  // off the knob: it holds the focus
  // The knob started at 0 and follows the finger's x alone, so it stands at 100: 399 / 598, about
  // 0.667. The 40 units of vertical drift change nothing.
  EXPECT_NEAR(slider->value(), (100.0 + 299) / 598, 1e-12);
  // An offset of 400 is past the 299 the knob can reach, so the value stops at exactly 1.
  touch(TouchPhase::Moved, {k.x + 400, k.y});
  EXPECT_EQ(slider->value(), 1);
  EXPECT_FALSE(slider->railRight->isVisible);
  // Taken after the move that reached the end, since that move does report its change to 1. Only
  // the two moves after it must stay silent.
  const std::size_t atEnd = changes.size();
  touch(TouchPhase::Moved, {k.x + 450, k.y});
  touch(TouchPhase::Moved, {k.x + 500, k.y});
  EXPECT_EQ(changes.size(), atEnd) << "no change past the end";
  EXPECT_EQ(changes.back(), 1);
  // One spark call for each of the four moves, including the two that changed no value. Setting
  // the value and pressing the knob add none.
  EXPECT_EQ(sparks, 4) << "the sparks keep flying from the end";
  touch(TouchPhase::Ended, {k.x + 500, k.y});
  EXPECT_EQ(releases, 1);
}

TEST_F(LevelSlider, ACancelledTouchLetsGoAsAnEndedOneDoes) {
  slider->setSliderValue(0.5);
  const eng::Vec2 k = knobAt();
  touch(TouchPhase::Began, k, 3);
  // Focus is kept per touch id, so the check asks for id 3, the one that pressed the knob.
  EXPECT_EQ(engine().input().focus(3), slider->knob.get());
  touch(TouchPhase::Cancelled, {k.x - 50, k.y}, 3);
  EXPECT_EQ(engine().input().focus(3), nullptr);
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(slider->held());
}

TEST_F(LevelSlider, OnlyTheKnobTakesTouches) {
  slider->setSliderValue(0.5);
  // This point is at x 120, within the rail that runs from 21 to 619. A slider that jumped to the
  // finger would read 99 / 598, about 0.17, instead of staying at 0.5.
  touch(TouchPhase::Began, {320 - 200, 480});  // on the filled rail
  touch(TouchPhase::Ended, {320 - 200, 480});
  EXPECT_EQ(slider->value(), 0.5);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(releases, 0);
}

class Settings : public ::testing::Test {
 protected:
  // Builds a fresh game on the settings screen. The record is written and the service log opened
  // before the start, so that the screen is built from the given settings and calls made during
  // start-up are logged too.
  void open(json record = json::object(), GameOptions options = {}) {
    game.reset();  // one game at a time: the old one goes before the next starts
    game = std::make_unique<Game>(options);
    game->writeSeasonedRecord(std::move(record));
    game->openServiceLog();
    game->start(screen_options::NAME);
    game->settle();
    game->run(100);
  }
  screen_options::Options& screen() { return game->scene<screen_options::Options>(); }
  // Returns the names of the social calls in the order logged, from the whole log. A test that
  // cares only about a later step has to note the size first.
  std::vector<std::string> socialCalls() {
    std::vector<std::string> out;
    for (const json& call : game->serviceCalls())
      if (call["service"] == "social") out.push_back(call["call"]);
    return out;
  }
  std::unique_ptr<Game> game;
};

TEST_F(Settings, TheSlidersStartFromTheSoundModuleAndDriveIt) {
  open({{"audio_bgm_level", 0.5}, {"audio_sfx_level", 0.25}});
  EXPECT_EQ(screen().music->knob->x, 0);
  EXPECT_EQ(screen().music->value(), 0.5);
  EXPECT_EQ(screen().effects->value(), 0.25);
  const eng::Vec2 k = Game::centreOf(*screen().music->knob);
  game->touch(TouchPhase::Began, k.x, k.y);
  game->touch(TouchPhase::Moved, k.x + 400, k.y);
  EXPECT_EQ(screen().music->value(), 1);
  EXPECT_FALSE(screen().music->railRight->isVisible);
  // The one music slider sets the volume of every channel from CHANNEL_BGM to CHANNEL_BGM3, both
  // included.
  for (int ch = Raudio::CHANNEL_BGM; ch <= Raudio::CHANNEL_BGM3; ++ch)
    EXPECT_EQ(game->engine().audio().getVolume(ch), 1) << ch;
  EXPECT_EQ(game->savedRecord().find("\"audio_bgm_level\": 1"), std::string::npos)
      << "saved on release, not before";
  game->touch(TouchPhase::Ended, k.x + 400, k.y);
  EXPECT_NE(game->savedRecord().find("\"audio_bgm_level\": 1"), std::string::npos);

  const eng::Vec2 e = Game::centreOf(*screen().effects->knob);
  game->touch(TouchPhase::Began, e.x, e.y, 2);
  // At 0.25 the knob starts at -149.5, so 400 to the left is well past -299 and the level becomes
  // 0.
  game->touch(TouchPhase::Moved, e.x - 400, e.y, 2);
  EXPECT_EQ(game->engine().audio().getVolume(20), 0) << "an effect channel";
  // Counted while the finger is still down, so the difference after the touch ends shows that the
  // release plays exactly one click.
  const int clicks = Game::sounds("playSfx", "sfx_click_press");
  game->touch(TouchPhase::Ended, e.x - 400, e.y, 2);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_click_press"), clicks + 1);
  EXPECT_NE(game->savedRecord().find("\"audio_sfx_level\": 0"), std::string::npos);
}

TEST_F(Settings, TogglesShowTheSavedFlagsByTruth) {
  // The saved flags are not always booleans: the string "ok" counts as on, and false as off.
  open({{"vibrate", "ok"}, {"post_to_fb", false}});
  EXPECT_TRUE(screen().vibrate->shown());
  EXPECT_EQ(screen().vibrate->onText->color.r, 1);
  EXPECT_EQ(screen().vibrate->offText->color.r, 0);
  EXPECT_FALSE(screen().postToFb->shown());
}

TEST_F(Settings, TheVibrateToggleBuzzesOnlyWhenSwitchedOn) {
  open({{"vibrate", "ok"}});
  // Counts the vibrate calls in the engine's native log since the game began, so the expected
  // numbers below add up over the taps.
  auto buzzes = [&] {
    int n = 0;
    for (const auto& c : game->engine().native().calls()) n += c.what == "vibrate";
    return n;
  };
  game->tapNode(*screen().vibrate->onText);  // "ON" while on: off
  EXPECT_FALSE(screen().vibrate->shown());
  EXPECT_EQ(USERDATA["vibrate"], false);
  EXPECT_EQ(buzzes(), 0);
  game->tapNode(*screen().vibrate->bar);
  EXPECT_TRUE(screen().vibrate->shown());
  EXPECT_EQ(buzzes(), 1);
  game->tapNode(*screen().postToFb->offText);
  game->tapNode(*screen().postToFb->offText);
  EXPECT_EQ(buzzes(), 1) << "the posting toggle never buzzes";
  EXPECT_TRUE(socialCalls().empty()) << "toggling logs nothing in or out";
}

TEST_F(Settings, WithoutAVibratorTheRowIsOffDimmedAndInert) {
  // The saved flag is on, so a row that shows off here gets that from the device options and not
  // from the record.
  open({{"vibrate", "ok"}}, GameOptions{"Android", "iPad2,1"});
  EXPECT_FALSE(screen().vibrate->shown());
  EXPECT_EQ(screen().vibrate->label->alpha, ow::INACTIVE_ALPHA);
  EXPECT_EQ(screen().vibrate->light->alpha, ow::INACTIVE_ALPHA);
  game->tapNode(*screen().vibrate->bar);
  game->tapNode(*screen().vibrate->offText);
  EXPECT_FALSE(screen().vibrate->shown());
  EXPECT_EQ(USERDATA["vibrate"], "ok") << "the saved value is untouched";
}

TEST_F(Settings, TheBackKeyBringsTheLoginInLineWithPosting) {
  struct Case {
    bool loggedIn, posting;
    std::vector<std::string> calls;
  };
  // A live session is the social manager's own tests' business; here the
  // menu's side: posting on while logged out asks for a login, and nothing
  // else does.
  const Case cases[] = {{false, true, {"login"}}, {false, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "logged in " << c.loggedIn << ", posting " << c.posting);
    open({{"post_to_fb", c.posting}});
    // Two taps flip the flag and bring it back, so the screen leaves with the posting value of the
    // case.
    game->tapNode(*screen().postToFb->bar);  // changed in memory only
    game->tapNode(*screen().postToFb->bar);
    // The log may already hold calls from start-up, so only those from this index on belong to the
    // back key.
    const std::size_t before = socialCalls().size();
    EXPECT_TRUE(game->backKey());
    const std::vector<std::string> all = socialCalls();
    const std::vector<std::string> after(all.begin() + static_cast<long>(before), all.end());
    if (c.calls.empty()) {
      EXPECT_TRUE(after.empty());
    } else {
      ASSERT_FALSE(after.empty());
      // Only the first call is compared; others may follow it.
      EXPECT_EQ(after.front(), c.calls.front());
    }
    // On is written as "ok" even though the record began with a plain true.
    EXPECT_NE(
        game->savedRecord().find(c.posting ? "\"post_to_fb\": \"ok\"" : "\"post_to_fb\": false"),
        std::string::npos);
    EXPECT_EQ(
        Game::acceptedChanges().back(),
        "screen_loading crossfade 200 {\"effect\":\"crossfade\",\"scene\":\"screen_mainmenu\"}");
    EXPECT_FALSE(game->backKey()) << "the first press only";
    game->run(1500);
    EXPECT_EQ(game->current(), "screen_mainmenu");
  }
}

TEST_F(Settings, TheBackButtonSavesAndNeverTouchesTheLogin) {
  for (const bool loggedIn : {true, false}) {
    for (const bool posting : {true, false}) {
      SCOPED_TRACE(testing::Message() << "logged in " << loggedIn << ", posting " << posting);
      // Starts from the opposite value, so a single tap arrives at the wanted one.
      open({{"post_to_fb", !posting}});
      servicelog::resetServices(loggedIn);
      game->tapNode(*screen().postToFb->bar);  // now `posting`
      game->tap(57, 54);
      EXPECT_TRUE(socialCalls().empty());
      EXPECT_NE(
          game->savedRecord().find(posting ? "\"post_to_fb\": \"ok\"" : "\"post_to_fb\": false"),
          std::string::npos);
      // The button goes straight to the menu with no effect, while the back key crossfades through
      // screen_loading.
      EXPECT_EQ(Game::acceptedChanges().back(), "screen_mainmenu none 200 null");
    }
  }
}

// The window made wider while the menu shows: the menu keeps the layout it
// was built for and draws nothing in the new margins; the settings opened
// afterwards are built for the new shape and cover it edge to edge.
TEST(ResizedWindow, TheOpenScreenKeepsItsBoundsAndTheNextIsBuiltForTheNewOnes) {
  GameOptions o;
  // 480 by 720 has the 2:3 shape of the 640 by 960 content, so there are no side margins at first.
  o.pixelW = 480;
  o.pixelH = 720;
  Game game(o);
  game.writeSeasonedRecord();
  game.start("screen_mainmenu");
  game.settle();
  game.run(500);
  EXPECT_EQ(magicres::width(), 640);

  game.app().backend().setPixelSize(700, 500);
  game.run(100);
  const magicres::Bounds wide = magicres::boundsOf(eng::Screen::forWindow(700, 500));
  EXPECT_EQ(magicres::bounds(), wide);
  // At 500 / 960 pixels per unit, a margin of about 183 pixels is some 352 units, so the left
  // bound lies near -352.
  ASSERT_LT(wide.left, -300);
  // Pixel columns of the margins: the canvas spans about 183 to 517 of 700.
  auto marginLit = [&game] {
    const eng::Pixels p = eng::renderPixels(game.engine(), 700, 500);
    int lit = 0;
    for (int x : {10, 90, 610, 690})
      for (int y = 0; y < 500; y += 10) {
        const auto c = p.at(x, y);
        // The three channels must sum to more than 30, so a nearly black pixel counts as unlit.
        lit += c.r + c.g + c.b > 30 ? 1 : 0;
      }
    return lit;
  };
  EXPECT_EQ(marginLit(), 0) << "the menu draws nothing outside the bounds it was built for";

  stagehand().changeScene("screen_options");
  game.settle();
  game.run(500);
  ASSERT_EQ(game.current(), "screen_options");
  // Four columns of 50 rows make 200 samples, so more than three quarters must be lit.
  EXPECT_GT(marginLit(), 150) << "the settings' background covers the whole wider window";
}

}  // namespace
