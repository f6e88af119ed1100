#include "progression/popup_fbstat.h"

#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "progression/popup_parts.h"

namespace popup_fbstat {

namespace {

constexpr double kPanelHeightScale = 0.75;
constexpr double kPanelExtraWidth = 200;
constexpr double kMessageY = -40, kButtonY = 40;
constexpr double kFontSize = 30;
constexpr double kButtonGap = -10;
constexpr double kDimAlpha = 0.3;
constexpr double kStepMs = 250;

}  // namespace

std::shared_ptr<StatusPopup> create() {
  auto popup = std::make_shared<StatusPopup>();
  popup->build();
  return popup;
}

void StatusPopup::build() {
  std::weak_ptr<eng::Node> weak = weak_from_this();

  backdrop = popup_parts::dimLayer(this, kDimAlpha);
  backdrop->isHitTestable = true;
  backdrop->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Ended)
      if (auto me = weak.lock()) static_cast<StatusPopup&>(*me).close();
    return true;
  });

  panel = eng::Group::make(this);
  panel->x = 0;
  panel->y = 0;
  panelImage = eng::Image::make(panel.get(), popup_confirm::BG_IMAGE);
  panelImage->yScale = kPanelHeightScale;
  // Touches on the panel stay there and do not close the popup.
  panelImage->addTouchListener([](const eng::TouchEvent&) { return true; });

  popTimes.growMs = popTimes.settleMs = popTimes.swellMs = popTimes.shrinkMs = kStepMs;
  setPopParts(panel, nullptr, kDimAlpha);

  updateFBStatusDisplay();
  listener_ = fbmanager::addStatusListener([weak](const std::string& status) {
    eng::after(REFRESH_DELAY_MS, [weak, status] {
      auto me = weak.lock();
      if (!me) return;
      auto& popup = static_cast<StatusPopup&>(*me);
      if (!popup.closing && !popup.wasDestroyed()) popup.updateFBStatusDisplay(status);
    });
  });
}

void StatusPopup::setMessage(const std::string& text) {
  if (message) message->removeSelf();
  message = eng::Text::make(panel.get(), text, 0, kMessageY, gfonts::fonts().vezus, kFontSize);
  message->setFillColor(255, 255, 255);
  panelImage->width = message->width + kPanelExtraWidth;
}

void StatusPopup::updateFBStatusDisplay(const std::optional<std::string>& status) {
  if (status && *status == fbmanager::LOGGING_IN) {
    setMessage(fbmanager::LOGGING_IN);
    showLoggedOutButtons(true);
    return;
  }
  const nlohmann::json stat = fbmanager::getFBStat();
  if (isSet(recordField(stat, "loggedIn"))) {
    const nlohmann::json& name = recordField(stat, "name");
    setMessage(std::string(fbmanager::LOGGED_IN) +
               (name.is_string() ? name.get<std::string>() : ""));
    showLoggedInButtons();
  } else {
    setMessage(NOT_LOGGED_IN_TEXT);
    showLoggedOutButtons();
  }
}

void StatusPopup::setButton(const std::string& label, const std::string& icon,
                            const std::string& glow) {
  if (button) button->removeSelf();
  button = popup_parts::labelledButton({label, icon, glow, kFontSize, kButtonGap});
  panel->insert(button);
  button->x = 0;
  button->y = kButtonY;
}

void StatusPopup::showLoggedInButtons() {
  setButton("Log out", popup_confirm::NO_ICON, popup_confirm::NO_ICON_GLOW);
  button->trigger = [](veyra_ui::Button&) { fbmanager::logout(); };
}

void StatusPopup::showLoggedOutButtons(bool disabled) {
  setButton("Log in", LOGIN_ICON, LOGIN_ICON_GLOW);
  if (disabled) {
    button->disable(DISABLED_ALPHA);
    return;
  }
  button->trigger = [](veyra_ui::Button&) { fbmanager::login(); };
}

void StatusPopup::open() {
  if (opening_) return;
  opening_ = true;
  popIn();
  std::weak_ptr<eng::Node> weak = weak_from_this();
  eng::after(popTimes.popInMs(), [weak] {
    if (auto me = weak.lock()) static_cast<StatusPopup&>(*me).opening_ = false;
  });
}

void StatusPopup::stopListening() {
  if (listener_ != 0 && fbmanager::statusListenerToken() == listener_)
    fbmanager::removeStatusListener();
  listener_ = 0;
}

void StatusPopup::close() {
  if (closing) return;
  stopListening();
  closeOnce();
}

void StatusPopup::r_destroy() {
  stopListening();
  Popup::r_destroy();
}

}  // namespace popup_fbstat
