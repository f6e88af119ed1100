// What every game-over panel is made of, whichever game it ends: a black
// backdrop that swallows every touch, the tentacle ring of the pause popup,
// the panel group with its glow (by the background's theme) and its picture,
// the pop-in and pop-out, the glow pulse, and action buttons that close the
// panel before their callback runs.
//
// Closing removes the saved restore record first, so a game-over screen the
// player left through a panel never comes back at the next start; only when
// the panel has shrunk away does the button's callback run, and then the
// death sound stops.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/timer.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"
#include "game_normal/tentacle_ring.h"

namespace gameover_panel {

inline constexpr const char* PANEL_IMAGE = "imgs/gameover/bg.png";
inline constexpr const char* GLOW_IMAGE = "imgs/gameover/bg_glow";  // + theme suffix + ".png"
inline constexpr double BACKDROP_ALPHA = 0.3;
inline constexpr double BUTTON_SIZE = 30;
inline constexpr double GLOW_PERIOD_MS = 3000;
inline constexpr double FADE_MS = 350;

// A panel's own copy of the game's counter record: an object, with a
// missing photons_gained_base read as 0.
nlohmann::json countersOf(nlohmann::json ctrs);

// "_frenzy" or "_ender" by the background's theme, else nothing.
std::string glowSuffix();
// The pulse at `ms`: 0.5 + 0.5 sin(2 pi (ms mod 3000) / 3000).
double glowPulse(double ms);

// An icon button in the panels' regular face: "imgs/" + icon + ".png" with
// its "_glow" twin.
std::shared_ptr<veyra_ui::Button> panelButton(const char* text, const std::string& icon,
                                              double hspace, bool tintedGlow);

class Panel : public Popup {
 public:
  std::function<void()> restartFunc, menuFunc, storeFunc, statsFunc;
  bool showing = false;
  double tcounter = 0;
  tentacle_ring::Ring tentacles;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> glow, panelImage;

  ~Panel() override;

  // The pop-in; ignored while it runs or once destroyed.
  void show() override;
  // Removes the restore record, pops out, destroys the panel, then runs
  // `callback`, then stops the death sound. Ignored while closing.
  void close(std::function<void()> callback);

 protected:
  // The backdrop, the ring and the panel group with its glow and picture,
  // both stretched to `panelHeight` tall when given; the panel starts tiny.
  void buildFrame(std::optional<double> panelHeight = std::nullopt);
  // An action button in the panel at (x, y): a press closes the panel, then
  // runs the owner's `callback` field as it stands by then.
  std::shared_ptr<veyra_ui::Button> actionButton(const char* text, const char* icon, double hspace,
                                                 double x, double y,
                                                 std::function<void()> Panel::*callback);
  // Advances the pulse by dt: the panel glow takes it, the buttons' glows
  // its complement. Returns the pulse.
  double pulseGlows(double dt, std::initializer_list<veyra_ui::Button*> buttons);
  // Runs `fn` after `ms` while the panel lives; cancelled with it.
  void later(double ms, std::function<void(Panel&)> fn);
  void fade(const std::shared_ptr<eng::Node>& node, double alpha, double ms, double delay = 0);

  // What a panel adds at the end of its pop-in and at the start of its close.
  virtual void onShown() {}
  virtual void onClosing() {}

 private:
  std::vector<eng::TimerId> timers_;
};

}  // namespace gameover_panel
