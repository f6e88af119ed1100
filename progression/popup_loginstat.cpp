/*
 * Builds a small popup with one message and one button for an outside service's login state, and
 * redraws both when a status arrives. create() draws the present state first and then starts
 * following; later reports pass through the refresh lambda to updateStatusDisplay(), where the
 * service's display function picks the text and the button. The opening_ and closing flags keep
 * open() from running twice or during a close, and stopFollowing() cuts the reports off before the
 * popup goes.
 */
#include "progression/popup_loginstat.h"

#include <utility>

#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "progression/popup_parts.h"

namespace popup_loginstat {

namespace {

constexpr double kDimAlpha = 0.3;
constexpr double kPanelHeightScale = 0.75;
constexpr double kPanelExtraWidth = 200;
constexpr double kMessageY = -40, kButtonY = 40;
constexpr double kFontSize = 30;
constexpr double kButtonGap = -10;

}  // namespace

std::shared_ptr<StatusPopup> create(Service service) {
  auto popup = std::make_shared<StatusPopup>();
  popup->service_ = std::move(service);
  // Called after make_shared, not from the constructor, because weak_from_this() needs an existing
  // shared owner.
  popup->build();
  return popup;
}

// Everything stands around the popup's origin, which the owner puts at the
// canvas centre: the panel in the middle, the backdrop over the whole
// visible screen, margins included.
void StatusPopup::build() {
  tag = service_.tag;
  std::weak_ptr<eng::Node> weak = weak_from_this();

  backdrop = popup_parts::newBackdrop(this, kDimAlpha);
  backdrop->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Ended)
      if (auto me = weak.lock()) static_cast<StatusPopup&>(*me).close();
    return true;
  });

  panel = eng::Group::make(this);
  panelImage = eng::Image::make(panel.get(), popup_confirm::BG_IMAGE);
  panelImage->yScale = kPanelHeightScale;
  // Touches on the panel stay there and do not close the popup.
  panelImage->addTouchListener([](const eng::TouchEvent&) { return true; });

  popTimes.growMs = popTimes.settleMs = popTimes.swellMs = popTimes.shrinkMs = STEP_MS;
  setPopParts(panel, nullptr, kDimAlpha);

  updateStatusDisplay();
  if (!service_.follow) return;
  const double delay = service_.refreshDelayMs;
  unfollow_ = service_.follow([weak, delay](const Status& status) {
    // Holds its own copy of the status, since with a delay it runs after the announcement has
    // returned. By then the popup may be closing or destroyed, hence the checks before redrawing.
    auto refresh = [weak, status] {
      auto me = weak.lock();
      if (!me) return;
      auto& popup = static_cast<StatusPopup&>(*me);
      if (!popup.closing && !popup.wasDestroyed()) popup.updateStatusDisplay(status);
    };
    if (delay > 0)
      eng::after(delay, refresh);
    else
      refresh();
  });
}

void StatusPopup::setMessage(const std::string& text) {
  if (message) message->removeSelf();
  message = eng::Text::make(panel.get(), text, 0, kMessageY, gfonts::fonts().vezus, kFontSize);
  message->setFillColor(255, 255, 255);
  // The width follows the new text, so it is set after the text is made: a message 300 wide gives
  // a panel 500 wide.
  panelImage->width = message->width + kPanelExtraWidth;
}

void StatusPopup::updateStatusDisplay(const Status& status) {
  const Display shown = service_.display ? service_.display(status) : Display{};
  setMessage(shown.message);
  if (shown.buttons == Buttons::LoggedIn)
    showLoggedInButtons();
  else
    showLoggedOutButtons(shown.buttons == Buttons::LoggedOutDisabled);
}

void StatusPopup::setButton(const std::string& label, const std::string& icon,
                            const std::string& glow) {
  // The old button goes with its trigger, so callers set the trigger or the disabled look after
  // this call.
  if (button) button->removeSelf();
  button = popup_parts::labelledButton({label, icon, glow, kFontSize, kButtonGap});
  panel->insert(button);
  button->x = 0;
  button->y = kButtonY;
}

void StatusPopup::showLoggedInButtons() {
  setButton(LOG_OUT_LABEL, popup_confirm::NO_ICON, popup_confirm::NO_ICON_GLOW);
  button->trigger = [logOut = service_.logOut](veyra_ui::Button&) {
    if (logOut) logOut();
  };
}

void StatusPopup::showLoggedOutButtons(bool disabled) {
  setButton(LOG_IN_LABEL, service_.loginIcon, service_.loginGlow);
  if (disabled) {
    button->disable(DISABLED_ALPHA);
    return;
  }
  button->trigger = [logIn = service_.logIn](veyra_ui::Button&) {
    if (logIn) logIn();
  };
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

void StatusPopup::stopFollowing() {
  // unfollow_ is emptied before the call, so onDestroy() after close() finds nothing left to stop.
  if (auto stop = std::exchange(unfollow_, nullptr)) stop();
}

void StatusPopup::close() {
  if (closing) return;
  // Comes before the pop-out, so that no new report redraws a popup on its way out.
  stopFollowing();
  closeOnce();
}

void StatusPopup::onDestroy() {
  stopFollowing();
  Popup::onDestroy();
}

}  // namespace popup_loginstat
