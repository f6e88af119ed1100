// Tweens of node properties and of plain numeric fields.
//
// A tween reads its start value when it starts (after its delay) and writes
// its property on every frame from then on, so a direct setting during a tween
// lasts one frame. At the end the goal is written exactly, then the callback
// runs. Cancelling writes nothing and calls nothing. A tween whose node was
// removed, or whose owner is gone, stops silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace eng {

class Node;

enum class Ease { Linear, InQuad, OutQuad, OutExpo };
double applyEase(Ease e, double t);  // t in [0, 1]; 0 -> 0, 1 -> 1

struct TweenProps {
  std::optional<double> x, y, xScale, yScale, rotation, alpha, width, height, strokeWidth;
};

struct TweenOpts {
  double time = 500;  // a tween given no time runs 500 ms
  double delay = 0;
  Ease ease = Ease::Linear;
  std::function<void()> onComplete;
};

using TweenId = std::uint64_t;

class Tweens {
 public:
  TweenId to(const std::shared_ptr<Node>& node, const TweenProps& props, TweenOpts opts = {});
  // Tweens *field towards goal while owner lives.
  TweenId value(std::weak_ptr<void> owner, double* field, double goal, TweenOpts opts = {});
  void cancel(TweenId id);
  bool running(TweenId id) const;
  std::size_t countFor(const Node* node) const;
  std::size_t count() const;

  // Called by the engine once per frame.
  void update(double nowMs);

 private:
  struct Channel {
    double* field = nullptr;  // plain field; or a node property
    int prop = -1;
    double start = 0, goal = 0;
  };
  // One for each property a node tween can move.
  static constexpr std::size_t kMostChannels = 9;
  struct Tween {
    TweenId id;
    std::weak_ptr<Node> node;
    // The node itself, read only while `node` says it lives.
    Node* nodeSeen = nullptr;
    std::weak_ptr<void> owner;
    bool isNode;
    std::array<Channel, kMostChannels> channels;
    std::size_t channelCount = 0;
    double createdMs, startMs;  // startMs = created + delay
    bool started = false;
    TweenOpts opts;
    bool live = true;
  };
  // Each tween stays where it was made: a busy frame starts and ends dozens
  // of particle tweens, and the list closes up over them every frame.
  using TweenPtr = std::unique_ptr<Tween>;
  TweenId add(TweenPtr t);
  std::vector<TweenPtr> tweens_;
  std::vector<TweenPtr> pending_;      // made during an update; join at its end
  std::vector<std::size_t> finished_;  // the update's own, kept for its capacity
  bool updating_ = false;
  double nowMs_ = 0;
  TweenId nextId_ = 1;
};

Tweens& tweens();
// Shorthands on the current engine.
TweenId tweenTo(const std::shared_ptr<Node>& node, const TweenProps& props, TweenOpts opts = {});
void cancelTween(TweenId id);

}  // namespace eng
