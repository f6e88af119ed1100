// The game-services login popup: "Logged in" with a "Log out" button, or
// "You are not logged in" with a "Log in" button. It follows every login
// change while it is open. The main menu opens it on Android.
//
// Not a popup of the usual contract: the owner inserts it and calls open(),
// and it takes neither ticks nor the back key. A touch that ends on the dim
// backdrop closes it.
#pragma once

#include <memory>
#include <string>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"
#include "progression/gamecenter.h"

namespace popup_gplusstat {

inline constexpr const char* LOGGED_IN_TEXT = "Logged in";
inline constexpr const char* LOGGED_OUT_TEXT = "You are not logged in";
inline constexpr double STEP_MS = 250;

class StatusPopup : public Popup {
 public:
  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> panelImage;
  std::shared_ptr<eng::Text> message;
  std::shared_ptr<veyra_ui::Button> button;

  // Replaces the message and fits the panel to it.
  void setMessage(const std::string& text);
  // The message and the buttons for the services' state now.
  void updateGPlusStatusDisplay();
  void showLoggedInButtons();
  void showLoggedOutButtons();
  // Pops in; ignored while opening.
  void open();
  // Pops out, then destroys itself; ignored while closing.
  void close();

 protected:
  void onDestroy() override;

 private:
  friend std::shared_ptr<StatusPopup> create();
  void build();
  void setButton(const std::string& label, const std::string& icon, const std::string& glow,
                 std::function<void()> action);
  gamecenter::Listener listener_;
  bool opening_ = false;
};

// The popup's new(): it shows the current state at once.
std::shared_ptr<StatusPopup> create();

}  // namespace popup_gplusstat
