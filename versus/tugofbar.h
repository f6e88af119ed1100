// The tug-of-war bar under the versus play field: how the light is shared
// between the two players. A white part grows from the left end for this
// player ("You"), a black part from the right end for the opponent
// ("Opponent"); where the boundary moves it sprays sparks, and the white part
// turns red while this player's share is low. When an attack is sent or
// received, its icon flashes beside one of the two labels.
//
// The versus screen makes one bar, inserts and places it, sets the share and
// ticks it every frame. The bar holds no listeners: its tweens and icons end
// by themselves, and it goes with its parent.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "foundation/rtimer.h"
#include "gameplay/rveyra_particles.h"

namespace tugofbar {

// All places are in the bar's own units, around its centre.
inline constexpr double LENGTH = 368, HALF = LENGTH / 2;
inline constexpr double PART_HEIGHT = 5;
inline constexpr double LABEL_SIZE = 16, LABEL_GAP = 15, LABEL_Y = -2;
inline constexpr const char* YOU_TEXT = "You";
inline constexpr const char* OPPONENT_TEXT = "Opponent";
// A share is applied only once it differs this much from the applied one.
inline constexpr double MIN_CHANGE = 0.005;
inline constexpr double TWEEN_MS = 350;
// A part never shrinks to nothing: its scale is its width.
inline constexpr double LEAST_WIDTH = 0.0001;
// Below this displayed share the white part is red.
inline constexpr double RED_BELOW = -0.6;
inline constexpr rveyra_particles::Rgb RED{196, 14, 14};
inline constexpr double SPARK_MS = 100;
// The icons of the attacks, beside a label.
inline constexpr const char* ICON_PREFIX = "imgs/buttons/btn_powerup_";
inline constexpr double ICON_GAP = 30, ICON_Y = -32;
inline constexpr double ICON_MS = 500, ICON_SCALE = 1.5;
// The attacks a bar shows, in the attack column's order.
inline constexpr std::array<std::string_view, 5> EFFECTS = {
    "teleport_flash", "light_siphon", "send_fog", "counter_attack", "begin_frenzy"};

struct Options {
  // The particle layer the sparks go into; none draws no sparks.
  std::shared_ptr<rveyra_particles::ParticleLayer> psystem;
};

// White and black widths for a share r: 184 (1 + r) and the rest of 368,
// neither below LEAST_WIDTH.
struct Widths {
  double white = 0, black = 0;
};
Widths widthsFor(double r);

class Bar : public eng::Group {
 public:
  std::shared_ptr<eng::Rect> white, black;
  std::shared_ptr<eng::Text> you, opponent;
  // The share last applied, -1 (all black) to 1 (all white).
  double ratio = 0;
  eng::TweenId bartrans1 = 0, bartrans2 = 0;
  rtimer timer;
  // The white width at the last spark sample.
  double old_xScale = HALF;
  std::shared_ptr<rveyra_particles::ParticleLayer> psystem;

  // Applies the share r unless `skip`, or unless it lies within MIN_CHANGE
  // of the share last applied (so drifts add up until they pass it): both
  // parts then tween to their widths. A share that is no number changes
  // nothing; one outside -1..1 counts as its end.
  void setRatio(double r, bool skip = false);
  // Keeps the parts on their ends, colours the white one by its displayed
  // width and, every 100 ms at most once a frame, sprays sparks where the
  // boundary moved since the last sample.
  void tick(double dt);
  // Flashes the icon of an attack of EFFECTS beside "You" (you) or
  // "Opponent"; returns it, or null for any other name, which shows nothing.
  std::shared_ptr<eng::Image> showEffect(bool toYou, const std::string& effect);

 private:
  friend std::shared_ptr<Bar> create(Options options);
  void build(Options options);
  eng::TweenId tweenWidth(const std::shared_ptr<eng::Rect>& part, double width);
};

// tugofbar.new: the bar, not yet inserted; the caller places its centre.
std::shared_ptr<Bar> create(Options options = {});

}  // namespace tugofbar
