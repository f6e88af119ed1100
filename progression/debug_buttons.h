// The debug aids behind the build switches (off in every build we ship):
// with CHEATS_ENABLED the achievements screen's four buttons and the
// upgrades screen's photon area, with NIRBO_MODE the main menu's two
// buttons. Each screen adds them only when its switch is on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/shapes.h"
#include "foundation/veyra_ui.h"

namespace debug_buttons {

inline constexpr const char* RESET_ALERTS = "Reset alerts";
inline constexpr const char* RESET_ACHIEVEMENTS = "Reset achievements";
inline constexpr const char* RECEIVE_DAILY_REWARD = "Receive daily reward";
inline constexpr const char* HELPER = "Helper";
inline constexpr const char* SHOW_NOTICE = "Show notice";
inline constexpr const char* RESET_SIPHON_TIPS = "Reset siphon tips";

inline constexpr double HELPER_STOCK = 300;
inline constexpr double HELPER_PHOTONS = 5000;
inline constexpr double AREA_SIDE = 100;
inline constexpr double AREA_PHOTONS = 1000;

// One debug button: a small icon button with its label, its left (or right)
// edge at `edge` and its middle at `y` of `parent`; a press runs `action`.
enum class Side { Left, Right };
std::shared_ptr<veyra_ui::Button> add(eng::Group& parent, const std::string& label, double edge,
                                      double y, Side side, std::function<void()> action);

// What the achievements screen's four do. Reset alerts: no achievement earned
// or shown, saved. Reset achievements: that and every misc counter and flag
// gone, saved, then the main menu. Receive daily reward: the last prize
// yesterday, saved, then the main menu (which gives the prize). Helper: 300
// corpses in the graveyard and 5000 more photons, saved.
void resetAlerts();
void resetAchievements();
void receiveDailyReward();
void helper();
// The four, in a column at the right of the visible screen.
void addAchievementCheats(eng::Group& scene);

// The upgrades screen's invisible square at the bottom left of the visible
// screen: each tap adds 1000 photons, saved, then `refresh` redraws the
// counter.
std::shared_ptr<eng::Rect> addPhotonArea(eng::Group& scene, std::function<void()> refresh);

// The main menu's two, at the top left: `showNotice` reopens the first-run
// notice; the other makes the light-siphon tips show again (saved).
void addMenuButtons(eng::Group& scene, std::function<void()> showNotice);
void resetSiphonTips();

}  // namespace debug_buttons
