/*
 * Builds a dimmed backdrop and one panel with a fixed message, then hands both to the popup base,
 * which plays the opening and the closing. A press on the backdrop, the exit button and the back
 * key all go through hide().
 */
#include "progression/standins_missions.h"

#include "foundation/gfonts.h"
#include "foundation/magicres.h"

namespace popup_inapp {

namespace {

constexpr double kPanelW = 560, kPanelH = 260;
constexpr double kTextSize = 26;
constexpr double kTextY = -50;
constexpr double kButtonY = 60;
// Dark enough that the screen below does not read through the glass panel.
constexpr double kDim = 0.8;

}  // namespace

std::shared_ptr<PopupInapp> create(const nlohmann::json&) {
  auto p = std::make_shared<PopupInapp>();
  p->build();
  return p;
}

void PopupInapp::build() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // Shared by the backdrop and the button; the weak pointer avoids a cycle through the popup's own
  // children.
  auto hideMe = [weak] {
    if (auto me = weak.lock()) static_cast<PopupInapp&>(*me).hide();
  };

  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = kDim;
  backdrop->isHitTestable = true;
  backdrop->addTouchListener([hideMe](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Began) hideMe();
    return true;
  });

  panel = eng::Group::make(this);
  auto frame = eng::Image::make(panel.get(), popup_confirm::BG_IMAGE, kPanelW, kPanelH);
  // Keeps presses on the panel from reaching the backdrop, which would close the popup.
  frame->addTouchListener([](const eng::TouchEvent&) { return true; });

  message = utils_text::drawBoundedString(MESSAGE, 0, 0, gfonts::fonts().vezus, kTextSize,
                                          kPanelW - popup_confirm::TEXT_MARGIN, -8, panel.get());
  // Centres the block on (0, kTextY) by its measured size: 400 by 60 gives x = -200, y = -80.
  message->x = -message->r_width / 2;
  message->y = kTextY - message->blockHeight() / 2;

  veyra_ui::ButtonOptions o;
  o.icon = popup_confirm::NO_ICON;
  o.icon_glow = popup_confirm::NO_ICON_GLOW;
  o.glow_notint = true;
  o.text = EXIT_TEXT;
  o.font = gfonts::fonts().vezus;
  o.fontSize = 28;
  o.hspace = -8;
  btnExit = veyra_ui::newButton(o);
  panel->insert(btnExit);
  btnExit->y = kButtonY;
  btnExit->trigger = [hideMe](veyra_ui::Button&) { hideMe(); };

  setPopParts(panel, backdrop, kDim);
}

void PopupInapp::show() {
  popIn();
}

void PopupInapp::hide() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  closeOnce([weak] {
    auto me = weak.lock();
    if (!me) return;
    // onHide is read when the close ends, so a handler set after hide() was called still runs.
    if (auto fn = static_cast<PopupInapp&>(*me).onHide) fn();
  });
}

bool PopupInapp::handleBack() {
  // While closing, the key is refused and left to others.
  if (closing || wasDestroyed() || !effectivelyVisible()) return false;
  hide();
  return true;
}

}  // namespace popup_inapp
