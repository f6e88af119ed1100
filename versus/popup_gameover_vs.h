// The panel that ends one game of a versus match: who won, and Restart or
// Main Menu. It stands on the frame every game-over panel shares
// (game_normal/gameover_panel.h): the backdrop, the tentacle ring, the panel
// art stretched to 412 units tall, the pop-in and pop-out and the glow
// pulse. Nothing counts up, so both buttons work as soon as the pop-in ends.
//
// The versus screen builds it in its game-over step, inserts it into its
// game-over layer, places it at the canvas centre, sets the callbacks and
// calls show(); it ticks it every frame. Restart closes the panel and then
// runs the screen's restart, which waits for both players.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"
#include "game_normal/gameover_panel.h"

namespace popup_gameover_vs {

inline constexpr const char* LOST_TEXT = "You have failed to defend\nyour light...";
inline constexpr const char* WON_TEXT =
    "Victory is yours! You have\nextinguished your opponent's light";
inline constexpr double PANEL_HEIGHT = 412;
inline constexpr double RESULT_Y = -60, RESULT_SIZE = 36;
inline constexpr double BUTTONS_Y = 100, RESTART_X = -190, MENU_X = 180;

struct Params {
  // The game's counter record in its JSON form; the panel only fills in a
  // missing photons_gained_base with 0.
  nlohmann::json ctrs = nlohmann::json::object();
  bool win = false;
  // Passed by the versus screen; not shown.
  double score = 0;
  double time = 0;  // ms
};

class PopupGameoverVs : public gameover_panel::Panel {
 public:
  std::shared_ptr<utils_text::TextBlock> result;
  std::shared_ptr<veyra_ui::Button> btnRestart, btnMenu;

  // The glow pulse only.
  void tick(double dt) override;

  const Params& params() const { return params_; }

 private:
  friend std::shared_ptr<PopupGameoverVs> create(Params params);
  void build(Params params);

  Params params_;
};

// popup_gameover_vs.new: the panel built, not yet inserted.
std::shared_ptr<PopupGameoverVs> create(Params params);

}  // namespace popup_gameover_vs
