// The tweens most screens and popups run, by what they change: a place, an
// alpha or a uniform scale, over a timing.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "engine/node.h"
#include "engine/tween.h"

namespace tweens {

struct Timing {
  double ms = 500;
  eng::Ease ease = eng::Ease::Linear;
  double delay = 0;
};

inline Timing over(double ms, eng::Ease ease = eng::Ease::Linear, double delay = 0) {
  Timing t;
  t.ms = ms;
  t.ease = ease;
  t.delay = delay;
  return t;
}

// Moves to x, and to y and the rotation when given.
eng::TweenId moveTo(const std::shared_ptr<eng::Node>& node, double x, std::optional<double> y,
                    Timing timing, std::function<void()> done = nullptr,
                    std::optional<double> rotation = std::nullopt);
eng::TweenId fadeTo(const std::shared_ptr<eng::Node>& node, double alpha, Timing timing,
                    std::function<void()> done = nullptr);
// Scales x and y together.
eng::TweenId scaleTo(const std::shared_ptr<eng::Node>& node, double scale, Timing timing,
                     std::function<void()> done = nullptr);

}  // namespace tweens
