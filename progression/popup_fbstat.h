// The social-network login popup: says whether the player is logged in (or
// is logging in) and offers "Log in" or "Log out". It follows the manager's
// status, redrawing itself 500 ms after each change. Opened with open(); it
// takes neither ticks nor the back key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"
#include "progression/fbmanager.h"

namespace popup_fbstat {

inline constexpr const char* NOT_LOGGED_IN_TEXT = "You are not logged in";
inline constexpr const char* LOGIN_ICON = "imgs/mainmenu/fb.png";
inline constexpr const char* LOGIN_ICON_GLOW = "imgs/mainmenu/fb_glow.png";
inline constexpr double REFRESH_DELAY_MS = 500;
inline constexpr double DISABLED_ALPHA = 0.5;

class StatusPopup : public Popup {
 public:
  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> panelImage;
  std::shared_ptr<eng::Text> message;
  std::shared_ptr<veyra_ui::Button> button;  // "Log in" or "Log out"

  // One message line; the panel stretches to the text plus 200 units.
  void setMessage(const std::string& text);
  // The given status, or the manager's state when none is given.
  void updateFBStatusDisplay(const std::optional<std::string>& status = std::nullopt);
  void showLoggedInButtons();
  void showLoggedOutButtons(bool disabled = false);
  // Ignored while opening.
  void open();
  // Stops following the status, pops out, then destroys; ignored while
  // closing.
  void close();
  // Stops following the status (when it still does) and leaves the scene.
  void r_destroy();

  bool opening() const { return opening_; }

 private:
  friend std::shared_ptr<StatusPopup> create();
  void build();
  void setButton(const std::string& label, const std::string& icon, const std::string& glow);
  void stopListening();

  fbmanager::ListenerToken listener_ = 0;
  bool opening_ = false;
};

// The popup showing the current state; the owner inserts it and opens it.
std::shared_ptr<StatusPopup> create();

}  // namespace popup_fbstat
