// The game's image button: a default picture that gives way to a pressed one
// while a touch holds it, reporting "press" and "release" with its id to one
// handler of the owner.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/node.h"

namespace ui {

class Button;

// A picture file, or a display object the owner made.
using Source = std::variant<std::string, std::shared_ptr<eng::Node>>;

struct ButtonEvent {
  std::string phase;  // "press" or "release"
  std::string id;
  bool isActive = true;
  Button* target = nullptr;
  // The touch point from the left and top of the button's bounds on screen.
  double x = 0, y = 0;
};

struct ButtonOptions {
  Source defaultSrc = std::string();
  std::optional<Source> overSrc;
  // Display sizes of picture files; 0 keeps the picture's own size.
  double defaultX = 0, defaultY = 0;
  double overX = 0, overY = 0;
  // Without a handler the button still takes its touches and only changes
  // its picture: the way a button is built disabled.
  std::function<void(const ButtonEvent&)> onEvent;
  std::string id;
};

class Button : public eng::Group {
 public:
  bool isActive = true;  // false: touches are taken and ignored
  bool isFocus = false;  // a touch holds the button
  std::string _id;
  std::vector<std::shared_ptr<eng::Node>> r_layers;  // default, then pressed picture

  eng::Node& defaultLayer() const { return *r_layers.front(); }
  eng::Node* overLayer() const { return r_layers.size() > 1 ? r_layers[1].get() : nullptr; }

 private:
  friend std::shared_ptr<Button> newButton(const ButtonOptions& options);
  bool onTouch(const eng::TouchEvent& ev);
  void showPressed(bool pressed);
  bool withinBounds(const eng::TouchEvent& ev) const;
  void report(const std::string& phase, const eng::TouchEvent& ev);
  void letGo(eng::Input& input);

  std::function<void(const ButtonEvent&)> onEvent_;
  int focusId_ = -1;
  bool pressed_ = false;
  // What the owner's objects above the pictures looked like before a press.
  struct Rest {
    std::weak_ptr<eng::Node> node;
    double alpha, xScale, yScale;
  };
  std::vector<Rest> followers_;
};

// Builds an image button centred on its own origin; the owner inserts it.
std::shared_ptr<Button> newButton(const ButtonOptions& options);

// The back button every menu screen puts in the top-left corner of the
// visible screen: the realm back arrow at 77 x 76, id "btnback", the click
// sounds on press and release, and `onRelease` when a touch ends on it.
inline constexpr const char* BACK_IMAGE = "imgs/buttons/btn_realm_back.png";
inline constexpr const char* BACK_OVER_IMAGE = "imgs/buttons/btn_realm_back_over.png";
inline constexpr double BACK_W = 77, BACK_H = 76;
inline constexpr double BACK_FROM_LEFT = 57, BACK_FROM_TOP = 54;
std::shared_ptr<Button> newBackButton(std::function<void()> onRelease);

}  // namespace ui
