// A horizontal pager: a row of pages shown one at a time. A drag on the touch
// area moves the current page and its neighbours with the finger; letting go
// more than 40 units left or right turns the page, anything less snaps back.
// The owner can also jump to a page; every page change is reported through
// the callback. The help section's controls pager is built on it.
//
// The older twin `slideView` (slideView.h) is the same slider with a default
// touch area that is a visible black rectangle of alpha 0, and no console
// lines.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/tween.h"

namespace slideview2 {

// One pitch between page places, the same on every screen width.
inline constexpr double PITCH = 726;
inline constexpr double PLACE_CURRENT = 0;
inline constexpr double PLACE_BEFORE = -PITCH;
inline constexpr double PLACE_NEXT = PITCH - 43;    // 683: the next page peeks in
inline constexpr double PLACE_LATER = 320 + PITCH;  // 1046
inline constexpr double DRAG_THRESHOLD = 40;        // a turn needs strictly more
inline constexpr double TURN_MS = 400;              // turns and snaps, outExpo
inline constexpr double JUMP_MS = 500;              // animated jumps, outQuad
// The default touch area, by its top-left corner.
inline constexpr double AREA_LEFT = 0, AREA_TOP = 85, AREA_W = 640, AREA_H = 560;

struct PageEvent {
  std::string phase;  // "changed_page"
  int page = 1;
};

struct Options {
  std::vector<std::shared_ptr<eng::Node>> imageSet;  // the pages, made by the owner
  std::optional<std::string> slideBackground;        // a picture as the touch area
  std::optional<int> currImage;                      // the page to start on (from 1)
  std::function<void(const PageEvent&)> callback;
};

class Slider : public eng::Group {
 public:
  // Moves every page to its place for `page`, makes it current and tells the
  // callback (also when it was current already). A page out of range is
  // ignored.
  void jumpToImage(int page, bool animated);
  // The page changes of a drag, without the first- and last-page checks
  // (nothing past the ends happens either way).
  void nextImage();
  void prevImage();
  // Places the pages for `page` at once, without a callback.
  void initImageMarker(int page);
  // Stops and restarts taking touches.
  void cleanUp();
  void restoreUp();

  int currentPage() const { return page_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  const std::vector<std::shared_ptr<eng::Node>>& pages() const { return pages_; }
  eng::Node& touchArea() const { return *area_; }
  bool dragging() const { return dragging_; }

 private:
  friend std::shared_ptr<Slider> build(const Options& options, bool twin);
  bool onTouch(const eng::TouchEvent& ev);
  void listen();
  eng::Node* pageAt(int page) const;  // 1-based; null outside the row
  void startPlaces(std::optional<int> currImage);
  void moveTo(int page, double x, double ms, eng::Ease ease, bool cancellable = true);
  void setAt(int page, double x);
  void settleNeighbours();
  void forward();
  void backward();
  void snapBack();
  void tell();
  // Drags stop the page tweens but the way out of a turn; jumps stop all.
  void cancelPageTweens(bool all);
  bool moving(const eng::Node& page) const;

  std::vector<std::shared_ptr<eng::Node>> pages_;
  std::shared_ptr<eng::Node> area_;
  std::function<void(const PageEvent&)> callback_;
  bool twin_ = false;
  eng::ListenerId listener_ = 0;
  int page_ = 1;
  bool dragging_ = false;
  int dragId_ = 0;
  double startX_ = 0, lastX_ = 0;
  struct PageTween {
    eng::TweenId id;
    const eng::Node* page;
    bool stoppedByDrag;  // all but the old page's way out of a turn
  };
  std::vector<PageTween> tweens_;
};

std::shared_ptr<Slider> create(const Options& options);

// The construction shared with the twin.
std::shared_ptr<Slider> build(const Options& options, bool twin);

}  // namespace slideview2
