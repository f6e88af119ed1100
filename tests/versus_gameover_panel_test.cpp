// The versus game-over panel: its result on two centred lines, its two
// buttons usable once the pop-in ends, a second press ignored while it
// closes, and the restore record gone with the close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/headless.h"
#include "engine/render.h"
#include "foundation/gfonts.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "tests/headless_frames.h"
#include "versus/popup_gameover_vs.h"

namespace {

using nlohmann::json;
using popup_gameover_vs::PopupGameoverVs;

constexpr double kFrameMs = 10;

class VersusGameoverPanel : public ::testing::Test {
 protected:
  VersusGameoverPanel() {
    USERDATA = json{{"photons", 40}, {"misc", {{"times_died", 3}}}};
    utils_save::saveUserData(USERDATA);
  }
  ~VersusGameoverPanel() override { USERDATA = json::object(); }

  std::shared_ptr<PopupGameoverVs> open(bool win) {
    popup_gameover_vs::Params p;
    p.win = win;
    p.score = 1234;
    p.time = 65000;
    auto panel = popup_gameover_vs::create(p);
    app.engine().stage().insert(panel);
    panel->x = 320;
    panel->y = 480;
    panel->restartFunc = [this] { calls.push_back("restart"); };
    panel->menuFunc = [this] { calls.push_back("menu"); };
    panel->destroyFunc = [this] { calls.push_back("destroyed"); };
    panel->show();
    return panel;
  }
  // Frames as the versus screen runs them: the engine's, and the panel's tick.
  void frames(const std::shared_ptr<PopupGameoverVs>& panel, double ms) {
    for (double t = 0; t < ms - 1e-6; t += kFrameMs) {
      app.step(1);
      if (!panel->wasDestroyed()) panel->tick(kFrameMs);
    }
  }
  // A tap on a button's own origin, where its touch box is centred.
  void press(const eng::Node& button) {
    const eng::Vec2 at = button.localToContent({0, 0});
    app.tap(at.x, at.y, 3, 1);
  }
  json saved() {
    std::ifstream in(app.documentsDir() + "/" + utils_save::FILE_NAME);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
  }

  eng::HeadlessApp app{test_frames::everyMs(kFrameMs)};
  std::vector<std::string> calls;
};

TEST_F(VersusGameoverPanel, SaysWhoWonOnTwoCentredLines) {
  struct Case {
    bool win;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false, {"You have failed to defend", "your light..."}},
      {true, {"Victory is yours! You have", "extinguished your opponent's light"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win);
    auto panel = open(c.win);
    frames(panel, 800);
    ASSERT_EQ(panel->result->r_txts.size(), c.lines.size());
    double lastY = -1e9;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      const eng::Text& line = *panel->result->r_txts[i];
      EXPECT_EQ(line.text(), c.lines[i]);
      EXPECT_EQ(line.font(), gfonts::fonts().vezus);
      EXPECT_EQ(line.size(), 36);
      const eng::Box b = line.contentBounds();
      EXPECT_NEAR((b.xMin + b.xMax) / 2, 320, 0.5) << "centred on the panel";
      EXPECT_GT(b.yMin, lastY);
      lastY = b.yMax - 1;
    }
    // The block around (0, -60) of the panel, inside the panel's picture.
    const eng::Box block = panel->result->contentBounds();
    const eng::Box art = panel->panelImage->contentBounds();
    EXPECT_NEAR((block.yMin + block.yMax) / 2, 480 - 60, 20);
    EXPECT_GT(block.xMin, art.xMin);
    EXPECT_LT(block.xMax, art.xMax);
    panel->removeSelf();
  }
}

TEST_F(VersusGameoverPanel, StandsOnAStretchedPanelWithTwoButtons) {
  auto panel = open(false);
  frames(panel, 800);
  EXPECT_NEAR(panel->panelImage->contentBounds().height(), 412, 0.01);
  EXPECT_NEAR(panel->glow->yScale, panel->panelImage->yScale, 1e-12);
  EXPECT_EQ(panel->panelImage->xScale, 1);
  EXPECT_EQ(panel->btnRestart->display_text->text(), "Restart");
  EXPECT_EQ(panel->btnMenu->display_text->text(), "Main Menu");
  EXPECT_EQ(panel->btnRestart->x, -190);
  EXPECT_EQ(panel->btnMenu->x, 180);
  EXPECT_EQ(panel->btnRestart->y, 100);
  EXPECT_TRUE(panel->btnRestart->isVisible);
  EXPECT_EQ(panel->btnMenu->alpha, 1);
  EXPECT_EQ(panel->params().ctrs["photons_gained_base"], 0) << "filled in when missing";
  // Two buttons, no counters, no share row.
  int buttons = 0;
  for (const auto& child : panel->panel->children())
    buttons += dynamic_cast<veyra_ui::Button*>(child.get()) ? 1 : 0;
  EXPECT_EQ(buttons, 2);
}

TEST_F(VersusGameoverPanel, TheGlowsPulseAgainstEachOther) {
  auto panel = open(true);
  panel->tick(750);  // a quarter period: the top of the pulse
  EXPECT_NEAR(panel->glow->alpha, 1, 1e-9);
  EXPECT_NEAR(panel->btnRestart->icon_glow->alpha, 0, 1e-9);
  EXPECT_NEAR(panel->btnMenu->icon_glow->alpha, 0, 1e-9);
  panel->tick(1500);
  EXPECT_NEAR(panel->glow->alpha, 0, 1e-9);
  EXPECT_NEAR(panel->btnMenu->icon_glow->alpha, 1, 1e-9);
}

// Nothing counts up first: each button works right after the 700 ms pop-in,
// and its callback runs once the 500 ms pop-out is over, before the death
// sound stops.
TEST_F(VersusGameoverPanel, EachButtonClosesThePanelThenRunsItsCallback) {
  struct Case {
    bool restart;
    const char* call;
  };
  for (const Case& c : {Case{true, "restart"}, Case{false, "menu"}}) {
    SCOPED_TRACE(c.call);
    calls.clear();
    auto panel = open(false);
    frames(panel, 710);
    ASSERT_FALSE(panel->showing);
    // The death sound of the game that just ended.
    const eng::SoundId death = eng::audio().loadSound("sfx_youdied.wav");
    eng::audio().play(death, {.channel = Raudio::YOUDIED_CHANNEL, .loops = -1});
    ASSERT_TRUE(eng::audio().isPlaying(Raudio::YOUDIED_CHANNEL));
    bool soundingAtCallback = false;
    auto mine = c.restart ? &PopupGameoverVs::restartFunc : &PopupGameoverVs::menuFunc;
    (*panel).*mine = [&, call = c.call] {
      calls.push_back(call);
      soundingAtCallback = eng::audio().isPlaying(Raudio::YOUDIED_CHANNEL);
    };
    press(c.restart ? *panel->btnRestart : *panel->btnMenu);
    EXPECT_TRUE(panel->closing);
    EXPECT_TRUE(calls.empty());
    frames(panel, 520);
    EXPECT_EQ(calls, (std::vector<std::string>{"destroyed", c.call}));
    EXPECT_TRUE(panel->wasDestroyed());
    EXPECT_TRUE(soundingAtCallback);
    EXPECT_FALSE(eng::audio().isPlaying(Raudio::YOUDIED_CHANNEL));
  }
}

TEST_F(VersusGameoverPanel, ASecondPressDuringThePopOutIsIgnored) {
  auto panel = open(true);
  frames(panel, 710);
  press(*panel->btnRestart);
  frames(panel, 100);
  ASSERT_TRUE(panel->closing);
  press(*panel->btnMenu);
  press(*panel->btnRestart);
  panel->close([this] { calls.push_back("second close"); });
  frames(panel, 600);
  EXPECT_EQ(calls, (std::vector<std::string>{"destroyed", "restart"}));
}

TEST_F(VersusGameoverPanel, ClosingRemovesTheSavedRestoreRecord) {
  USERDATA["sudden_kill_restore"] = {{"from", "normal"}, {"score", 5}};
  utils_save::saveUserData(USERDATA);
  ASSERT_TRUE(saved().contains("sudden_kill_restore"));
  auto panel = open(false);
  frames(panel, 710);
  press(*panel->btnMenu);
  // Gone from the record and the file at once, before the next scene opens.
  EXPECT_FALSE(USERDATA.contains("sudden_kill_restore"));
  const json file = saved();
  EXPECT_FALSE(file.contains("sudden_kill_restore"));
  EXPECT_EQ(file["misc"]["times_died"], 3) << "the rest of the record is kept";
  frames(panel, 520);
  EXPECT_EQ(calls.back(), "menu");
}

// As a player sees it over the versus field. With VEYRA_SHOT_DIR set, the
// pictures are left there to look at.
TEST_F(VersusGameoverPanel, DrawsTheResultOverTheDimmedField) {
  auto field = eng::Rect::make(nullptr, 320, 480, 640, 960);
  field->setFillColor(90, 110, 160);
  field->toBack();
  for (bool win : {false, true}) {
    auto panel = open(win);
    frames(panel, 800);
    const eng::Pixels px = eng::renderPixels(app.engine(), 640, 960);
    if (const char* dir = std::getenv("VEYRA_SHOT_DIR"))
      eng::savePNG(px, std::string(dir) + (win ? "/gameover_vs_won.png" : "/gameover_vs_lost.png"));
    // The field shows through the 0.3 backdrop, darkened, at the corner.
    const auto corner = px.at(5, 5);
    EXPECT_NEAR(corner.b, 160 * 0.7, 3);
    // The result's glyphs: bright pixels along its first line.
    int bright = 0;
    for (int x = 100; x < 540; ++x)
      for (int y = 380; y < 420; ++y) bright += px.at(x, y).r > 220 ? 1 : 0;
    EXPECT_GT(bright, 100);
    panel->removeSelf();
  }
}

}  // namespace
