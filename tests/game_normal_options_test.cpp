// The in-game options panel: where its sliders open, what a drag and a
// release change and save, the vibrate toggle, and the three ways it closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/native.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
#include "foundation/userdata.h"
#include "game_normal/popup_options.h"
#include "tests/foundation_launch.h"

namespace {

using popup_options::OptionsPopup;

// Starts the whole app headless, puts the options panel on its stage and drives it with touches at
// positions read from the live widgets. Tests compare two copies of the settings: USERDATA, which
// changes at once, and the record on disk, which changes only when the panel saves. Closing is
// observed through a counter hooked to r_onClose.
class OptionsTest : public ::testing::Test {
 protected:
  explicit OptionsTest(std::string model = "Desktop") : launch_(options(std::move(model))) {
    launch_.start();
    launch_.app().advance(300);
  }
  // Runs while launch_ is still alive. The popup is null if a test never opened it, and may
  // already be closed, so removeSelf can be a repeat call here.
  ~OptionsTest() override {
    if (popup_) popup_->removeSelf();
  }
  // Static because it runs in the initializer list, before launch_ exists.
  static eng::HeadlessOptions options(std::string model) {
    eng::HeadlessOptions o;
    o.device.model = std::move(model);
    return o;
  }

  void open(popup_options::Params p = {}) {
    popup_ = popup_options::create(p);
    launch_.app().engine().stage().insert(popup_);
    popup_->x = 320;
    popup_->y = 480;
    popup_->r_onClose = [this] { ++closes_; };
  }
  nlohmann::json onDisk() { return nlohmann::json::parse(launch_.record()); }
  // Each touch is followed by one frame, so a Began and Ended pair spans two.
  void touch(eng::TouchPhase phase, eng::Vec2 p, int id = 1) {
    launch_.app().touch(phase, id, p.x, p.y);
    launch_.app().step();
  }
  eng::Vec2 knobOf(const options_widgets::Slider& s) { return s.knob->localToContent({0, 0}); }
  // The total since launch, not since the last call, so a step that must not buzz is checked by
  // the count staying put.
  int vibrations() {
    int n = 0;
    for (const auto& c : launch_.app().engine().native().calls())
      if (c.what == "vibrate") ++n;
    return n;
  }

  Launch launch_;
  std::shared_ptr<OptionsPopup> popup_;
  int closes_ = 0;
};

// The two sliders read different sources, the channel's volume and the saved setting. Unequal
// values, set before the panel is built, would expose a mix-up.
TEST_F(OptionsTest, SlidersOpenAtTheMusicVolumeAndTheSavedEffectsLevel) {
  eng::audio().setVolume(Raudio::CHANNEL_BGM, 0.25);
  USERDATA["audio_sfx_level"] = 0.75;
  open();
  EXPECT_NEAR(popup_->music->value(), 0.25, 1e-9);
  EXPECT_NEAR(popup_->effects->value(), 0.75, 1e-9);
}

TEST_F(OptionsTest, DraggingEffectsPinsAtTheEndsAndReleasingSavesTheLevel) {
  open();
  const eng::Vec2 knob = knobOf(*popup_->effects);
  touch(eng::TouchPhase::Began, knob);
  // 1000 is far past the rail's end, so the value must clamp to 1 rather than follow the finger.
  touch(eng::TouchPhase::Moved, {knob.x + 1000, knob.y});
  EXPECT_NEAR(popup_->effects->value(), 1, 1e-9);
  EXPECT_FALSE(popup_->effects->railRight->isVisible) << "no empty rail at the right end";
  EXPECT_EQ(USERDATA["audio_sfx_level"], 1);
  EXPECT_NE(onDisk()["audio_sfx_level"], 1) << "saved only on the release";
  // Clears what the drag may have played, so the single play counted below belongs to the release.
  launch_.app().recorder().clearCalls();
  touch(eng::TouchPhase::Ended, {knob.x + 1000, knob.y});
  EXPECT_EQ(onDisk()["audio_sfx_level"], 1);
  EXPECT_EQ(launch_.app().recorder().callsOf("play").size(), 1u) << "the click at the new level";

  const eng::Vec2 right = knobOf(*popup_->music);
  touch(eng::TouchPhase::Began, right);
  touch(eng::TouchPhase::Moved, {right.x - 1000, right.y});
  touch(eng::TouchPhase::Ended, {right.x - 1000, right.y});
  EXPECT_NEAR(popup_->music->value(), 0, 1e-9);
  EXPECT_FALSE(popup_->music->railLeft->isVisible) << "no filled rail at the left end";
  EXPECT_EQ(onDisk()["audio_bgm_level"], 0);
}

TEST_F(OptionsTest, VibrateBuzzesWhenSwitchedOnAndReachesTheFileOnClose) {
  USERDATA["vibrate"] = false;
  // Puts a known false on disk, so the later checks can tell an unsaved change from a saved one.
  options_widgets::saveSettings();
  open();
  EXPECT_FALSE(popup_->vibrateRow->shown());
  const eng::Vec2 bar = popup_->vibrateRow->bar->localToContent({0, 0});
  touch(eng::TouchPhase::Began, bar);
  touch(eng::TouchPhase::Ended, bar);
  EXPECT_TRUE(popup_->vibrateRow->shown());
  EXPECT_EQ(vibrations(), 1);
  EXPECT_FALSE(isSet(onDisk()["vibrate"])) << "not saved before the close";
  touch(eng::TouchPhase::Began, bar);
  touch(eng::TouchPhase::Ended, bar);
  EXPECT_FALSE(popup_->vibrateRow->shown());
  EXPECT_EQ(vibrations(), 1) << "switching off does not buzz";
  // Leaves the setting on again, unlike the false on disk, so the close has a difference to write.
  popup_->toggleVibrate();
  EXPECT_TRUE(popup_->handleBack()) << "the back key presses Done";
  EXPECT_TRUE(isSet(onDisk()["vibrate"]));
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(popup_->wasDestroyed());
}

TEST_F(OptionsTest, ATouchEndingBesideThePanelClosesOnceAndSaves) {
  open();
  // Changed behind the panel's back, so finding it on disk proves that closing writes USERDATA.
  // 0.125 is exact in binary and survives the round trip through text.
  USERDATA["audio_sfx_level"] = 0.125;
  touch(eng::TouchPhase::Began, {10, 10});
  EXPECT_EQ(closes_, 0) << "a touch that only begins there does nothing";
  touch(eng::TouchPhase::Ended, {10, 10});
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(onDisk()["audio_sfx_level"], 0.125);
  // A second close must not report again.
  popup_->close();
  EXPECT_EQ(closes_, 1);
}

TEST_F(OptionsTest, DoneClosesThroughItsTrigger) {
  open();
  const eng::Vec2 done = popup_->closeButton->localToContent({0, 0});
  touch(eng::TouchPhase::Began, done);
  touch(eng::TouchPhase::Ended, done);
  EXPECT_EQ(closes_, 1);
}

TEST_F(OptionsTest, TheGlowFollowsTheTheme) {
  struct Case {
    int theme, param;
    const char* image;
  };
  // A param of 0 falls back to the global theme, while a nonzero one overrides it: theme 0 with
  // param 2 shows the ender glow.
  for (const Case& c :
       {Case{0, 0, "imgs/options/bg_glow_normal.png"},
        Case{1, 0, "imgs/options/bg_glow_frenzy.png"}, Case{2, 0, "imgs/options/bg_glow_ender.png"},
        Case{0, 2, "imgs/options/bg_glow_ender.png"}}) {
    shiftingbg::currentbg = c.theme;
    open({.currentbg = c.param});
    EXPECT_EQ(popup_->glow->path(), c.image);
    popup_->removeSelf();
  }
  // The theme is a global that outlives the test, so it is put back for the ones that follow.
  shiftingbg::currentbg = 0;
}

class OptionsOnATablet : public OptionsTest {
 protected:
  OptionsOnATablet() : OptionsTest("iPad2,1") {}
};

TEST_F(OptionsOnATablet, ADeviceWithoutAVibratorGetsADimmedInertRow) {
  // With the setting on, a row that shows off can only come from the device. The tap must leave
  // the stored true alone.
  USERDATA["vibrate"] = true;
  open();
  EXPECT_FALSE(popup_->vibrateRow->shown());
  EXPECT_FALSE(popup_->vibrateRow->active());
  const eng::Vec2 bar = popup_->vibrateRow->bar->localToContent({0, 0});
  touch(eng::TouchPhase::Began, bar);
  touch(eng::TouchPhase::Ended, bar);
  EXPECT_TRUE(isSet(USERDATA["vibrate"]));
  EXPECT_EQ(vibrations(), 0);
}

}  // namespace
