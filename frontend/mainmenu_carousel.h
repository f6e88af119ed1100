// The main menu's carousel of modes: pages 300 units apart in a group that
// moves sideways. Three slots show at once, at x 20, 320 and 620; the player
// drags the group, lets go to settle on a slot, taps a page to open its mode,
// or moves it a slot with the arrows. Pages fade out beyond the slots, and
// their glows pulse in a wave.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/text.h"
#include "engine/tween.h"

namespace mainmenu_carousel {

inline constexpr double SPACING = 300;
inline constexpr double LEFT_SLOT = 20;    // W/2 - 300
inline constexpr double RIGHT_SLOT = 620;  // W/2 + 300
inline constexpr double SLOTS_SHOWN = 3;
inline constexpr double WIDE_SCREEN = 1000;  // visible widths beyond it show pages at scale 1
inline constexpr double TAP_MOVE = 10;       // a press that moves further is a drag
inline constexpr double SWIPE = 75;          // a drag this long goes on to the next slot
inline constexpr double TAP_RADIUS = 150;
inline constexpr double PRESSED_SCALE = 1.1;
inline constexpr double SETTLE_MS = 350;
inline constexpr double SHOWN_ALPHA = 0.8;  // pages above it take taps
inline constexpr double ARROW_MARGIN = 150;
inline constexpr double PULSE_MS = 3000;
inline constexpr double LABEL_Y = 180;  // times the page scale
inline constexpr double LABEL_SIZE = 30;

// --- the carousel's rules, for any position
// The group's x for a first page; not clamped to the scroll range.
double startX(double startidx);
// The lowest x: the last three pages in the slots.
double minX(int pages);
// Page scale on a visible screen this wide: 0.54 at 640.
double pageScale(double visibleWidth);
// The group's x during a drag: half the finger's travel, and half again
// beyond either end of the scroll range.
double dragX(double startX, double dx, double minX);
// Where the group settles when the finger lets go.
double settleX(double x, double dx, double minX);
bool leftArrowShown(double x);
bool rightArrowShown(double x, double minX);
// A page's alpha by its centre's x: 1 over the slots, fading out within one
// slot beyond them.
double pageAlpha(double centreX);
// The glow of item i (from 1) of n in a wave, at pulse phase p (0..1).
double waveAlpha(double p, int i, int n);

struct PageSpec {
  std::string key;    // "normal": imgs/mainmenu/play_normal.png and its glow
  std::string label;  // "Normal Mode"
  std::function<void()> trigger;
};

struct Page {
  std::shared_ptr<eng::Group> group;
  std::shared_ptr<eng::Image> icon, icon_glow;
  std::shared_ptr<eng::Text> label;
  std::function<void()> trigger;
};

class Carousel {
 public:
  // Builds nothing yet; setup() places the pages.
  Carousel(std::vector<PageSpec> pages, double scale, double y);

  // Rebuilds the pages in a fresh holder inside `parent`, the first page
  // `startidx` in the left slot.
  void setup(eng::Group& parent, double startidx);

  // The touch listener of the menu's background, which takes the drags.
  bool onBackgroundTouch(eng::Node& background, const eng::TouchEvent& ev);
  // One slot to the right (+1: the next pages) or the left (-1), within the
  // range, by a settle tween.
  void step(int direction);
  // Pulse phase p (0..1): the pages' glows and alphas.
  void update(double p);

  eng::Group& holder() { return *holder_; }  // mode_group_parent
  eng::Group& group() { return *group_; }    // mode_group
  const std::vector<Page>& pages() const { return pages_; }
  double x() const { return group_->x; }
  double min() const { return minX_; }
  double scale() const { return scale_; }
  bool dragging() const { return dragging_; }

 private:
  void beginDrag(eng::Node& background, const eng::TouchEvent& ev);
  void endDrag(const eng::TouchEvent& ev, double dx);
  void settleTo(double x);
  void restScales(bool onlyShown);
  double centreX(const Page& page) const;
  bool withinTap(const Page& page, double fx, double fy) const;

  std::vector<PageSpec> specs_;
  std::vector<Page> pages_;
  double scale_, y_, minX_;
  std::shared_ptr<eng::Group> holder_, group_;
  eng::TweenId tween_ = 0;
  bool dragging_ = false, isTap_ = false;
  int touchId_ = -1;
  double fingerStartX_ = 0, groupStartX_ = 0;
};

}  // namespace mainmenu_carousel
