// The main menu, the hub every other screen returns to: the logo over a
// still background, the carousel of the four modes, a row of eight items at
// the bottom, the social buttons at the top right. On entry it announces the
// Versus mode to a new record or runs the daily prize check, and re-checks
// the achievements; on Android the back key asks whether to quit the game.
//
// Parameter: {startidx} (default 1), the carousel page shown first in the
// left slot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/listeners.h"
#include "foundation/popup_confirm.h"
#include "foundation/stagehand.h"
#include "foundation/ui.h"
#include "foundation/veyra_ui.h"
#include "frontend/mainmenu_carousel.h"

namespace screen_mainmenu {

inline constexpr const char* NAME = "screen_mainmenu";
inline constexpr const char* BACKGROUND_IMAGE = "imgs/bg.jpg";
inline constexpr const char* LOGO_IMAGE = "imgs/mainmenu/logo.png";
inline constexpr const char* NEW_BADGE_IMAGE = "imgs/missions/new.png";
inline constexpr const char* ARROW_IMAGE = "imgs/mainmenu/r_arrow.png";
inline constexpr const char* ARROW_OVER_IMAGE = "imgs/mainmenu/r_arrow_over.png";
inline constexpr double ARROW_W = 31, ARROW_H = 46, ARROW_INSET = 40;
inline constexpr double HOVER_SCALE = 1.3;
inline constexpr double BUBBLE_SIZE = 20, BUBBLE_POINTER_Y = -80;
inline constexpr double BADGE_X = 20, BADGE_Y = 20, BADGE_FADE_MS = 500;
inline constexpr double VERSION_SIZE = 16;
inline constexpr const char* QUIT_TITLE = "Veyra: Ashen Vigil";
inline constexpr const char* QUIT_MESSAGE = "Are you sure you want to exit Veyra: Ashen Vigil?";
inline constexpr const char* NOTICE_TEXT =
    "We have added a new game mode. Try out our Versus Mode in the Main Menu screen!";

// How an entry of the menu opens its scene.
struct Route {
  std::string scene;
  bool throughHop = true;  // false: a direct change with no effect
  std::string hopEffect;   // the change into the hop ("fade", "crossfade")
  nlohmann::json params;   // the target's parameters; null for none
};

struct Item {
  std::string label;  // "MISSIONS"
  std::string key;    // "missions": imgs/mainmenu/missions.png and its glow
  Route route;
};

// The bottom row, left to right.
const std::vector<Item>& iconRow();

struct Mode {
  std::string label;  // "Normal Mode"
  std::string key;    // "normal": the carousel page's pictures
  Route route;
};

// The carousel's pages, in order.
const std::vector<Mode>& modes();

// Opens the route's scene: every hop goes on with "crossfade".
void open(const Route& route);

// Where the icon row's item i (from 1) stands.
double iconX(int i);
double iconY();

// The menu's scene group.
class Menu : public Scene {
 public:
  ~Menu() override;
  // The construction, in its order; once the group is owned.
  void build(const nlohmann::json& params);

  // Rebuilds the carousel with `startidx` in the left slot.
  void setupModeButtons(double startidx);

  std::unique_ptr<mainmenu_carousel::Carousel> carousel;
  std::vector<std::shared_ptr<veyra_ui::Button>> icons;  // the row, then the social buttons
  std::shared_ptr<eng::Node> var_newLabel;               // the MISSIONS badge while it shows
  std::shared_ptr<ui::Button> arrowLeft, arrowRight;
  std::shared_ptr<popup_confirm::Dialog> notice;  // the first-run notice while open

  void onFrame(double dt) override;
  // Asks whether to quit; handledBack stays set while the question is open.
  bool onBack() override;

 private:
  void buildBackground();
  void buildIconRow();
  void buildLogo();
  void buildArrows();
  void buildSocialButtons();
  void noticeOrDailyCheck();
  // The first-run notice, followed by the daily check once it closes.
  void showNotice();
  void listen();
  void removeListeners();

  std::shared_ptr<eng::Node> background_;
  std::shared_ptr<eng::Group> iconLayer_;
  double pulseMs_ = 0;
  eng::ListenerId system_ = 0;
};

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_mainmenu
