/*
 * Builds the panel that ends a versus game, putting the result text and two buttons on the shared
 * frame, and pulses the buttons' glows each tick.
 */
#include "versus/popup_gameover_vs.h"

#include "foundation/gfonts.h"

namespace popup_gameover_vs {

std::shared_ptr<PopupGameoverVs> create(Params params) {
  auto p = std::make_shared<PopupGameoverVs>();
  p->build(std::move(params));
  return p;
}

void PopupGameoverVs::build(Params params) {
  params_ = std::move(params);
  params_.ctrs = gameover_panel::countersOf(std::move(params_.ctrs));

  // The frame goes up before the text and buttons, since the text takes the frame's panel as its
  // parent.
  buildFrame(PANEL_HEIGHT);
  result = utils_text::displayNewText(params_.win ? WON_TEXT : LOST_TEXT, 0, RESULT_Y,
                                      gfonts::fonts().vezus, RESULT_SIZE, "center", panel.get());
  result->tag = "gameover_vs.result";
  btnRestart = actionButton("Restart", "gameover/restart", -8, RESTART_X, BUTTONS_Y,
                            &PopupGameoverVs::restartFunc);
  btnMenu =
      actionButton("Main Menu", "gameover/menu", -8, MENU_X, BUTTONS_Y, &PopupGameoverVs::menuFunc);
}

void PopupGameoverVs::tick(double dt) {
  pulseGlows(dt, {btnRestart.get(), btnMenu.get()});
}

}  // namespace popup_gameover_vs
