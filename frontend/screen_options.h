// The settings screen: the music and effects levels on two sliders, the
// "Vibrate device" and "Post to FB" toggles, over the animated background.
// Levels take effect as the knobs move and are saved when a knob is let go;
// the toggles are saved on leaving. The back button saves and goes straight
// to the main menu; the back key also brings the social-network login in
// line with "Post to FB", then saves and goes through the loading hop.
// Opened with no parameters by the main menu's SETTINGS item.
#pragma once

#include <memory>

#include "foundation/options_widgets.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"

namespace screen_options {

inline constexpr const char* NAME = "screen_options";
// Rows from the top, relative to the canvas centre.
inline constexpr double MUSIC_LABEL_DY = -210;
inline constexpr double MUSIC_SLIDER_DY = -150;
inline constexpr double EFFECTS_LABEL_DY = -70;
inline constexpr double EFFECTS_SLIDER_DY = -10;
inline constexpr double VIBRATE_ROW_DY = 90;
inline constexpr double FB_ROW_DY = 160;

class Options : public Scene {
 public:
  void build();

  // Shows a toggle's state; `buzz` with `on` vibrates the device once.
  void setVibrate(bool on, bool buzz);
  void toggleVibrate();
  void setFB(bool on, bool buzz);
  void toggleFB();
  void spewFountain(double x, double y);
  void onFrame(double dt) override;
  // Brings the login in line with posting, saves and leaves, once.
  bool onBack() override;

  std::shared_ptr<options_widgets::Slider> music, effects;
  std::shared_ptr<options_widgets::ToggleRow> vibrate, postToFb;

 private:
  void buildSliders();
  void buildToggles();
  void leaveByKey();

  std::shared_ptr<shiftingbg::Background> background_;
};

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_options
