// The login popup of an outside service (the game services, the social
// network): a message saying whether the player is logged in, with "Log in"
// or "Log out" under it, redrawn on every change the service announces while
// the popup is open. What differs from one service to the other (its texts,
// its "Log in" icon, its calls) comes in a Service record.
//
// Not a popup of the usual contract: the owner inserts it, places it at the
// canvas centre and calls open(); it takes neither ticks nor the back key.
// The dim backdrop covers the whole visible screen and takes every touch; a
// touch that ends on it closes the popup, one on the panel does nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"

namespace popup_loginstat {

inline constexpr const char* LOG_IN_LABEL = "Log in";
inline constexpr const char* LOG_OUT_LABEL = "Log out";
inline constexpr double STEP_MS = 250;
inline constexpr double DISABLED_ALPHA = 0.5;

// Which button shows under the message.
enum class Buttons { LoggedIn, LoggedOut, LoggedOutDisabled };

struct Display {
  std::string message;
  Buttons buttons = Buttons::LoggedOut;
};

// A status a service announced (none: read its state now).
using Status = std::optional<std::string>;

struct Service {
  std::string tag;  // the popup's tag in the display tree; empty for none
  std::string loginIcon, loginGlow;
  // What to show for the status.
  std::function<Display(const Status&)> display;
  std::function<void()> logIn, logOut;
  // Starts following the service's changes, each reported to the function
  // given; returns what stops it (which leaves a newer follower alone).
  std::function<std::function<void()>(std::function<void(const Status&)>)> follow;
  // A change shows this long after it was announced (0: at once).
  double refreshDelayMs = 0;
};

class StatusPopup : public Popup {
 public:
  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> panelImage;
  std::shared_ptr<eng::Text> message;
  std::shared_ptr<veyra_ui::Button> button;  // "Log in" or "Log out"

  // One message line; the panel stretches to the text plus 200 units.
  void setMessage(const std::string& text);
  // The message and the button for the status (none: the state now).
  void updateStatusDisplay(const Status& status = std::nullopt);
  void showLoggedInButtons();
  void showLoggedOutButtons(bool disabled = false);
  // Pops in; ignored while opening or closing.
  void open();
  // Stops following the service, pops out, then destroys itself; ignored
  // while closing.
  void close();

  bool opening() const { return opening_; }

 protected:
  // An answer that comes after the popup went changes nothing.
  void onDestroy() override;

 private:
  friend std::shared_ptr<StatusPopup> create(Service service);
  void build();
  void setButton(const std::string& label, const std::string& icon, const std::string& glow);
  void stopFollowing();

  Service service_;
  std::function<void()> unfollow_;
  bool opening_ = false;
};

// The popup showing the service's state now; the owner inserts and opens it.
std::shared_ptr<StatusPopup> create(Service service);

}  // namespace popup_loginstat
