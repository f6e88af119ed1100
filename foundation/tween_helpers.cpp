/*
 * Starts engine tweens for moves, fades and uniform scaling: each helper fills in only the
 * properties it changes and takes the rest from one shared options builder.
 */
#include "foundation/tween_helpers.h"

namespace tweens {

namespace {

// For example, over(200, eng::Ease::Linear, 50) becomes time 200 and delay 50.
eng::TweenOpts optionsOf(const Timing& timing, std::function<void()> done) {
  eng::TweenOpts o;
  o.time = timing.ms;
  o.ease = timing.ease;
  o.delay = timing.delay;
  o.onComplete = std::move(done);
  return o;
}

}  // namespace

eng::TweenId moveTo(const std::shared_ptr<eng::Node>& node, double x, std::optional<double> y,
                    Timing timing, std::function<void()> done, std::optional<double> rotation) {
  eng::TweenProps p;
  p.x = x;
  // An empty y or rotation is passed on empty, not as zero.
  p.y = y;
  p.rotation = rotation;
  return eng::tweenTo(node, p, optionsOf(timing, std::move(done)));
}

eng::TweenId fadeTo(const std::shared_ptr<eng::Node>& node, double alpha, Timing timing,
                    std::function<void()> done) {
  eng::TweenProps p;
  p.alpha = alpha;
  return eng::tweenTo(node, p, optionsOf(timing, std::move(done)));
}

eng::TweenId scaleTo(const std::shared_ptr<eng::Node>& node, double scale, Timing timing,
                     std::function<void()> done) {
  eng::TweenProps p;
  // Both axes get the same target, so unequal scales end equal.
  p.xScale = scale;
  p.yScale = scale;
  return eng::tweenTo(node, p, optionsOf(timing, std::move(done)));
}

}  // namespace tweens
