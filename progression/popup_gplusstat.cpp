#include "progression/popup_gplusstat.h"

#include "engine/engine.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"

namespace popup_gplusstat {

namespace {

constexpr double kBackdropAlpha = 0.3;
constexpr double kPanelHeightScale = 0.75;
constexpr double kMessageY = -40, kButtonY = 40;
constexpr double kMessageSize = 30, kButtonFontSize = 30, kButtonSpacing = -10;
constexpr double kPanelMargin = 200;

}  // namespace

std::shared_ptr<StatusPopup> create() {
  auto p = std::make_shared<StatusPopup>();
  p->build();
  return p;
}

void StatusPopup::build() {
  tag = "popup_gplusstat";
  backdrop = magicres::newFullScreenRect(this);
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = kBackdropAlpha;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  backdrop->addTouchListener([weak](const eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Ended)
      if (auto me = weak.lock()) static_cast<StatusPopup&>(*me).close();
    return true;
  });

  panel = eng::Group::make(this);
  panel->x = W / 2;
  panel->y = H / 2;
  panelImage = eng::Image::make(panel.get(), popup_confirm::BG_IMAGE);
  panelImage->height = panelImage->contentHeight() * kPanelHeightScale;
  // Touches on the panel stay on it.
  panelImage->addTouchListener([](const eng::TouchEvent&) { return true; });
  setPopParts(panel, nullptr, kBackdropAlpha);
  popTimes.growMs = popTimes.settleMs = popTimes.swellMs = popTimes.shrinkMs = STEP_MS;

  updateGPlusStatusDisplay();
  listener_ = gamecenter::makeListener([weak] {
    if (auto me = weak.lock()) static_cast<StatusPopup&>(*me).updateGPlusStatusDisplay();
  });
  gamecenter::addListener(listener_);
}

void StatusPopup::setMessage(const std::string& text) {
  if (message) message->removeSelf();
  message = eng::Text::make(panel.get(), text, 0, kMessageY, gfonts::fonts().vezus, kMessageSize);
  message->setFillColor(255, 255, 255);
  panelImage->width = message->width + kPanelMargin;
}

void StatusPopup::updateGPlusStatusDisplay() {
  if (gamecenter::inittedGC() && gamecenter::loggedIntoGC()) {
    setMessage(LOGGED_IN_TEXT);
    showLoggedInButtons();
  } else {
    setMessage(LOGGED_OUT_TEXT);
    showLoggedOutButtons();
  }
}

void StatusPopup::setButton(const std::string& label, const std::string& icon,
                            const std::string& glow, std::function<void()> action) {
  if (button) button->removeSelf();
  veyra_ui::ButtonOptions o;
  o.icon = icon;
  o.icon_glow = glow;
  o.glow_notint = true;
  o.text = label;
  o.font = gfonts::fonts().vezus;
  o.fontSize = kButtonFontSize;
  o.hspace = kButtonSpacing;
  button = veyra_ui::newButton(o);
  button->y = kButtonY;
  button->trigger = [action = std::move(action)](veyra_ui::Button&) { action(); };
  panel->insert(button);
}

void StatusPopup::showLoggedInButtons() {
  setButton("Log out", popup_confirm::NO_ICON, popup_confirm::NO_ICON_GLOW,
            [] { gamecenter::googlePlayDoLogout(); });
}

void StatusPopup::showLoggedOutButtons() {
  setButton("Log in", "imgs/mainmenu/gplus.png", "imgs/mainmenu/gplus_glow.png", [] {
    if (gamecenter::loggedIntoGC()) return;
    if (!gamecenter::googlePlayDoLogin())
      eng::native().showAlert(gamecenter::NOT_INITTED_TITLE, gamecenter::NOT_INITTED_MESSAGE, {},
                              {});
  });
}

void StatusPopup::open() {
  if (opening_ || closing) return;
  opening_ = true;
  popIn();
  std::weak_ptr<eng::Node> weak = weak_from_this();
  eng::after(popTimes.popInMs(), [weak] {
    if (auto me = weak.lock()) static_cast<StatusPopup&>(*me).opening_ = false;
  });
}

void StatusPopup::close() {
  closeOnce();
}

void StatusPopup::onDestroy() {
  // An answer that comes after the popup went changes nothing.
  gamecenter::clearListener(listener_);
  Popup::onDestroy();
}

}  // namespace popup_gplusstat
