// The level bar: a track between two end caps, of which the right one slides
// to show the ratio, spewing sparks while it moves, with a fill stretched
// between the caps. The missions popup shows the level's completeness on it.
//
// The owner ticks the bar every frame; slides (and their sparks) run only
// while it does. The bar is drawn around its origin: the track is centred on
// it, `len` units long.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/timer.h"
#include "foundation/rtimer.h"
#include "gameplay/rveyra_particles.h"

namespace veyra_meter {

inline constexpr const char* TRACK_IMAGE = "imgs/options/barbg.png";
inline constexpr const char* CAP_IMAGE = "imgs/upgrades/bar_end.png";
inline constexpr const char* FILL_IMAGE = "imgs/upgrades/bar_fill.png";
// The track is drawn at this share of its picture's height.
inline constexpr double TRACK_HEIGHT_SCALE = 0.65;
// The fill is laid out as a piece this wide, scaled by the caps' distance / 15.
inline constexpr double FILL_UNIT = 15;
// Hidden, the fill keeps this horizontal scale.
inline constexpr double FILL_HIDDEN_SCALE = 0.1;
// A bar made with an anim_ratio slides to it this long after it was made.
inline constexpr double ANIM_DELAY_MS = 1000;

struct Params {
  double length = 300;
  double ratio = 0;
  std::optional<double> anim_ratio;                 // the ratio when absent
  std::optional<std::array<double, 3>> back_color;  // tints the track
};

// How long a slide at that speed lasts: 1000 (speed + 1) / 2 ms.
double slideMs(double speed);

class Meter : public eng::Group {
 public:
  double len = 300;
  double initFill = 0;
  std::shared_ptr<eng::Image> track;
  std::shared_ptr<eng::Image> bar_left, bar_right;
  std::shared_ptr<eng::Image> bar_fill;
  std::shared_ptr<rveyra_particles::ParticleLayer> psystem;
  bool animating = false;
  rtimer animTimer;
  double startx = 0, goalx = 0;

  // The ratio is clamped to 0..1. Without `animate` the right cap moves at
  // once; with it a slide starts from where the cap is now, lasting
  // slideMs(speed).
  void setFill(double ratio, bool animate = false, double speed = 1);
  // Advances a running slide and the sparks, and stretches the fill.
  void tick(double dt);

  // The right cap's x for a ratio.
  double capX(double ratio) const;
  // The ratio last asked for.
  double ratio() const { return ratio_; }

 protected:
  void onDestroy() override;

 private:
  friend std::shared_ptr<Meter> create(const Params& params);
  void build(const Params& params);
  void stretchFill();

  double ratio_ = 0;
  bool slidOnce_ = false;
  eng::TimerId delayedSlide_ = 0;
};

// The bar, its right cap at `ratio`; the owner inserts and places it.
std::shared_ptr<Meter> create(const Params& params = {});

}  // namespace veyra_meter
