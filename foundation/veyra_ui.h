// The game's icon button and its two fill meters.
//
// An icon button is a glowing icon with an optional white label to its right
// and an optional speech bubble that shows while it is held. It plays the
// click sounds itself and calls the owner's `trigger` when a touch that began
// on it is released on it. Its touch area is a hidden highlight image
// (`hl_glow`, the same object as `evrect`) that shows while the finger is on
// the button.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/text.h"
#include "engine/tween.h"

namespace veyra_ui {

inline constexpr const char* HL_GLOW_IMAGE = "imgs/inapp/powerups_hl.png";
inline constexpr const char* BUBBLE_POINTER_IMAGE = "imgs/mainmenu/bubble_pointer.png";
inline constexpr const char* BUBBLE_EDGE_IMAGE = "imgs/mainmenu/bubble_edge.png";
inline constexpr const char* BUBBLE_FILL_IMAGE = "imgs/mainmenu/bubble_fill.png";
// The glow's colour unless the button asks for its own.
inline constexpr double GLOW_TINT[3] = {69, 156, 223};
inline constexpr double BUBBLE_FADE_MS = 350;
// How much wider than the content the touch area is, with and without a label,
// and how far a labelled button's area is shifted to the right.
inline constexpr double HIT_EXTRA_LABELLED = 70;
inline constexpr double HIT_EXTRA_BARE = -10;
inline constexpr double HIT_SHIFT_LABELLED = 10;

struct Bubble {
  std::string text;
  std::string font;
  double font_size = 20;
  double pointer_x = 0, pointer_y = 0;
};

struct ButtonOptions {
  std::string icon;       // required
  std::string icon_glow;  // required
  bool glow_notint = false;
  std::optional<std::string> text;
  std::string font;  // empty: the regular face of the game
  double fontSize = 20;
  double hspace = 8;
  std::optional<double> icon_scale;
  std::optional<double> hitHeight;
  std::optional<double> hover_scale;
  std::optional<Bubble> bubble;
};

class Button : public eng::Group {
 public:
  std::shared_ptr<eng::Image> icon;
  // The icon's horizontal scale after `icon_scale`; the rest scale of icon
  // and glow.
  double base_scale = 1;
  std::shared_ptr<eng::Image> icon_glow;
  std::shared_ptr<eng::Text> display_text;  // null without a label
  std::shared_ptr<eng::Image> hl_glow;
  std::shared_ptr<eng::Image> evrect;        // the same object as hl_glow
  std::shared_ptr<eng::Group> bubble_group;  // null without a bubble
  // Set by the owner; called with the button on a release inside.
  std::function<void(Button&)> trigger;

  // Content width: the icon, plus the spacing and the label when there is one.
  double contentWidth() const { return contentWidth_; }
  // Size of the touch area as shown (after its stretch).
  double hitWidth() const;
  double hitHeight() const;
  bool held() const { return held_; }

  // What owners do to switch a button off: the touch area stops taking
  // touches, `trigger` goes, and the button is dimmed to `dimAlpha`.
  void disable(double dimAlpha = 0.5);

 private:
  friend std::shared_ptr<Button> newButton(const ButtonOptions& options);
  void build(const ButtonOptions& options);
  void buildBubble(const Bubble& bubble);
  bool onTouch(const eng::TouchEvent& ev);
  // Within a box of the touch area's size centred on the button's origin
  // (not on the area itself, which a labelled button shifts right).
  bool inside(const eng::TouchEvent& ev) const;
  void setHover(bool on);
  void fadeBubble(double alpha);

  std::optional<double> hoverScale_;
  double contentWidth_ = 0;
  bool held_ = false;
  eng::TweenId bubbleTween_ = 0;
};

// Builds an icon button centred on its own origin; the owner inserts it.
std::shared_ptr<Button> newButton(const ButtonOptions& options);

// A picture that fills from the bottom up with the ratio (clamped to 0..1),
// over a faint copy of itself, and glows once full.
class ImageMeter : public eng::Group {
 public:
  void setRatio(double r);
  double ratio() const { return ratio_; }
  bool glowing() const { return glow_ && glow_->isVisible; }

 private:
  friend std::shared_ptr<ImageMeter> newImageMeter(const std::string& img);
  std::shared_ptr<eng::Group> fill_;
  std::shared_ptr<eng::Image> glow_;
  double w_ = 0, h_ = 0, ratio_ = 0;
};
std::shared_ptr<ImageMeter> newImageMeter(const std::string& img);

// A round gauge that fills from the bottom up with the ratio (not clamped:
// past 1 it simply stays full) and glows at 1 or more.
class CircleMeter : public eng::Group {
 public:
  static constexpr double RADIUS = 40;
  void setRatio(double r);
  double ratio() const { return ratio_; }
  bool glowing() const { return glow_ && glow_->isVisible; }

 private:
  friend std::shared_ptr<CircleMeter> newCircleMeter();
  std::shared_ptr<eng::Group> fill_;
  std::shared_ptr<eng::Node> glow_;
  double ratio_ = 0;
};
std::shared_ptr<CircleMeter> newCircleMeter();

}  // namespace veyra_ui
