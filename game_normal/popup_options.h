// The options panel the pause menu of every game screen opens: the music and
// effects levels, device vibration, and Done. It lies over the paused game
// inside the pause popup, shows at once without a pop-in, and closes with
// Done, a touch ending beside the panel or the back key, each of which saves
// the record first.
#pragma once

#include <functional>
#include <memory>

#include "engine/image.h"
#include "engine/shapes.h"
#include "foundation/options_widgets.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"

namespace popup_options {

inline constexpr const char* PANEL_IMAGE = "imgs/options/bg.png";
inline constexpr const char* GLOW_PREFIX = "imgs/options/bg_glow_";
inline constexpr double TITLE_Y = -212, MUSIC_LABEL_Y = -150, MUSIC_Y = -80;
inline constexpr double EFFECTS_LABEL_Y = -20, EFFECTS_Y = 50, VIBRATE_Y = 130, DONE_Y = 220;
inline constexpr double DONE_SIZE = 30;
inline constexpr double GLOW_PERIOD_MS = 3000;
inline constexpr double MAIN_MENU_BACKDROP_ALPHA = 0.4;

struct Params {
  bool from_main_menu = false;  // a visible black backdrop
  int currentbg = 0;            // 1 or 2 picks the Virev Erez or ender glow; 0 the theme's
};

class OptionsPopup : public Popup {
 public:
  std::shared_ptr<veyra_ui::Button> closeButton;
  // Called after the popup has removed itself.
  std::function<void()> r_onClose;
  double tcounter = 0;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Image> glow, panel;
  std::shared_ptr<options_widgets::Slider> music, effects;
  std::shared_ptr<options_widgets::ToggleRow> vibrateRow;

  // Saves the record, removes the popup, then calls r_onClose; once only.
  void close();
  void setVibrate(bool on, bool buzz);
  void toggleVibrate();
  void spewFountain(double x, double y);
  void tick(double dt) override;
  // Presses Done.
  bool handleBack() override;

 private:
  friend std::shared_ptr<OptionsPopup> create(const Params& params);
  void build(const Params& params);
  bool closed_ = false;
};

// The glow's theme: "frenzy" for theme 1, "ender" for 2, else "normal".
const char* glowTheme(int currentbg);

// popup_options.new(params): already visible, not yet inserted.
std::shared_ptr<OptionsPopup> create(const Params& params = {});

}  // namespace popup_options
