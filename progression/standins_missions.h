// Stand-ins for pieces of the game that are still being built, with the names
// and shapes the missions popup calls them by. Each is swapped for the real
// module when that lands.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/image.h"
#include "engine/shapes.h"
#include "foundation/popup_confirm.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

// STAND-IN for the photon offers popup (progression/popup_inapp, with its
// free daily shares). Until it lands, the missions popup's add button opens
// this plain panel: it says that the offers are on their way and closes from
// its "Exit popup" button, its backdrop or the back key. It grants nothing.
namespace popup_inapp {

inline constexpr const char* MESSAGE = "Photon offers will be on sale here soon.";
inline constexpr const char* EXIT_TEXT = "Exit popup";

class PopupInapp : public Popup {
 public:
  // Runs when a hide has ended.
  std::function<void()> onHide;
  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<utils_text::BoundedText> message;
  std::shared_ptr<veyra_ui::Button> btnExit;

  void show() override;
  // Pops out once, then calls onHide and removes the popup.
  void hide();
  // False when the popup is not shown; otherwise hides it and says true.
  bool handleBack() override;
  // The real popup has tabs; the stand-in has one page.
  void select(const std::string& tab) { (void)tab; }

 private:
  friend std::shared_ptr<PopupInapp> create(const nlohmann::json& opts);
  void build();
};

// `opts` may be null; the stand-in reads nothing from it.
std::shared_ptr<PopupInapp> create(const nlohmann::json& opts = nullptr);

}  // namespace popup_inapp
