// The panel that ends a single-player game: a quote, then the survival time,
// the points and the photon balance counted up one after another, a share
// row, Restart / Upgrades / Main Menu and "Rate this game", on the frame
// every game-over panel shares (game_normal/gameover_panel.h).
//
// The owner (a game screen's game-over step) builds it, inserts it into its
// game-over layer, places it at the canvas centre, sets the callbacks and
// calls show(); it ticks it every frame. A tap on the panel picture finishes
// one counting step at once.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"
#include "game_normal/gameover_panel.h"

namespace fbpopup {
class Overlay;
}

namespace popup_gameover {

struct Params {
  // The game's counter record in its JSON form; the panel reads the photon
  // figures of its crediting (missing ones read 0).
  nlohmann::json ctrs = nlohmann::json::object();
  double score = 0;
  double time = 0;  // ms
  // Set when the game made a new best time: the best-time badge.
  bool newBestTime = false;
  // The mode's display name, for the share texts.
  std::string modestr;
};

inline constexpr const char* ALERT_BG = "imgs/gameover/alert_bg.png";
inline constexpr const char* ALERT_SHEET = "imgs/gameover/alert_sprite.png";
inline constexpr int ALERT_FRAME_W = 320, ALERT_FRAME_H = 181, ALERT_FRAMES = 13;
inline constexpr double ALERT_MS = 1300;
inline constexpr const char* PHOTON_ICON = "imgs/inapp/photons_icon.png";
inline constexpr const char* RATE_TEXT = "Rate this game";
inline constexpr const char* SHARE_TEXT = "Share: ";
inline constexpr const char* POINTS_SUFFIX = " points scored";

inline constexpr double BADGE_X = 0, BADGE_Y = -272, BADGE_ROTATION = -10, BADGE_FADE_MS = 350;
inline constexpr double QUOTE_SIZE = 22, QUOTE_WIDTH = 700, QUOTE_SPACING = -11, QUOTE_TOP = -220;
// The quote keeps this far inside the panel picture's edges.
inline constexpr double QUOTE_MARGIN = 40;
inline constexpr double TIME_SIZE = 70, TIME_Y = -110;
inline constexpr double SHARE_X = 15, SHARE_Y = -40, SHARE_SIZE = 30;
inline constexpr double SHARE_FB_AT = 60, SHARE_TW_AT = 280;
inline constexpr double POINTS_SIZE = 30, POINTS_Y = 60;
inline constexpr double PHOTONS_SIZE = 30, PHOTONS_Y = 100, PHOTON_ICON_GAP = 5;
inline constexpr double BUTTONS_Y = 190;
inline constexpr double RESTART_X = -220, UPGRADES_X = -10, MENU_X = 210;
// The room the row of buttons has inside the panel, and the least gap between
// two of them.
inline constexpr double ROW_HALF_WIDTH = 296, ROW_MIN_GAP = 12;
inline constexpr double RATE_Y = 270;
inline constexpr double FADE_MS = gameover_panel::FADE_MS, QUICK_FADE_MS = 200;
// The "+gain" text: after a wait it rises while it fades.
inline constexpr double GAIN_WAIT_MS = 500, GAIN_RISE = 100, GAIN_RISE_MS = 700;
// The counting steps: time, points, photons, the buttons.
inline constexpr std::array<double, 4> STEP_MS = {750, 750, 750, 350};

// The nine quotes; each panel draws one.
const std::vector<std::string>& quotes();

// The photon balance before the game and what the game added, from the
// balance now and the counter record's photon figures.
struct PhotonFigures {
  double start = 0, total = 0, gain = 0;
};
PhotonFigures photonFigures(double balance, const nlohmann::json& ctrs);

class PopupGameover : public gameover_panel::Panel {
 public:
  std::shared_ptr<eng::Group> badge;  // null without a new best time
  std::shared_ptr<eng::Sprite> alertSprite;
  std::shared_ptr<eng::Image> badgeGlow;
  std::shared_ptr<utils_text::BoundedText> quote;
  std::shared_ptr<eng::Text> timeText, pointsText, photonsText, gainText;
  std::shared_ptr<eng::Image> photonIcon;
  std::shared_ptr<eng::Group> shareRow;
  std::shared_ptr<eng::Text> shareText;
  std::shared_ptr<veyra_ui::Button> btnFacebook, btnTwitter, btnRestart, btnUpgrades, btnMenu,
      btnRate;

  void tick(double dt) override;
  // What a tap on the panel does: finishes the first unfinished step.
  void completeStep();
  // The counting steps done, 0 to 4.
  int stepsDone() const;

  void shareOnFacebook();
  void shareOnTwitter();
  void rateTheGame();
  bool ratePressed() const { return ratePressed_; }

  const Params& params() const { return params_; }
  const PhotonFigures& photons() const { return photons_; }
  // The posting overlay of a Facebook share while it is open.
  std::shared_ptr<fbpopup::Overlay> fbOverlay() const { return fbOverlay_.lock(); }

 private:
  friend std::shared_ptr<PopupGameover> create(Params params);
  void build(Params params);
  void buildBadge();
  void buildTexts();
  void buildShareRow();
  void buildButtons();
  void startStep(int i);
  void showStep(int i, double r);
  void placePhotons();
  void onShown() override;
  void onClosing() override;

  Params params_;
  PhotonFigures photons_;
  std::array<double, 4> progress_{};
  std::array<bool, 4> started_{};
  bool ratePressed_ = false;
  std::weak_ptr<fbpopup::Overlay> fbOverlay_;
};

// popup_gameover.new: the panel built, not yet inserted.
std::shared_ptr<PopupGameover> create(Params params);

}  // namespace popup_gameover
