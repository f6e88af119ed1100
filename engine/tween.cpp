#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/engine.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/timer.h"

namespace eng {

namespace {

enum Prop { kX, kY, kXScale, kYScale, kRotation, kAlpha, kWidth, kHeight, kStrokeWidth };

// The field a tween of `prop` reads and writes on `node`, or null when the
// node has no such property (a stroke width on an image).
double* propertyOf(Node& node, int prop) {
  switch (prop) {
    case kX:
      return &node.x;
    case kY:
      return &node.y;
    case kXScale:
      return &node.xScale;
    case kYScale:
      return &node.yScale;
    case kRotation:
      return &node.rotation;
    case kAlpha:
      return &node.alpha;
    case kWidth:
      // A line's width is its stroke: trails thin out by tweening it.
      if (node.kind() == NodeKind::Line) return &static_cast<Shape&>(node).strokeWidth;
      return &node.width;
    case kHeight:
      return &node.height;
    case kStrokeWidth:
      if (auto* shape = dynamic_cast<Shape*>(&node)) return &shape->strokeWidth;
      return nullptr;
  }
  return nullptr;
}

// Clock values are sums of frame times; a tween due to start or end "now"
// must not miss its frame by a rounding error.
constexpr double kSlackMs = 1e-6;

double sanitisedMs(double ms) {
  return std::isfinite(ms) && ms > 0 ? ms : 0;
}

}  // namespace

double applyEase(Ease e, double t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  switch (e) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::OutExpo:
      // Scaled so the curve reaches 1 at the end instead of jumping the last
      // thousandth there.
      return (1 - std::exp2(-10 * t)) / (1 - std::exp2(-10.0));
  }
  return t;
}

// ---------------------------------------------------------------- Tweens

TweenId Tweens::to(const std::shared_ptr<Node>& node, const TweenProps& props, TweenOpts opts) {
  if (!node || node->destroyed()) return 0;
  auto t = std::make_unique<Tween>();
  t->node = node;
  t->nodeSeen = node.get();
  t->isNode = true;
  const std::pair<int, const std::optional<double>*> wanted[] = {
      {kX, &props.x},
      {kY, &props.y},
      {kXScale, &props.xScale},
      {kYScale, &props.yScale},
      {kRotation, &props.rotation},
      {kAlpha, &props.alpha},
      {kWidth, &props.width},
      {kHeight, &props.height},
      {kStrokeWidth, &props.strokeWidth}};
  static_assert(std::size(wanted) == kMostChannels);
  for (const auto& [prop, goal] : wanted) {
    // A goal of no number would carry the property off to nowhere.
    if (!goal->has_value() || !std::isfinite(**goal)) continue;
    Channel& c = t->channels[t->channelCount++];
    c.prop = prop;
    c.goal = **goal;
  }
  t->opts = std::move(opts);
  return add(std::move(t));
}

TweenId Tweens::value(std::weak_ptr<void> owner, double* field, double goal, TweenOpts opts) {
  // Without a living owner nothing vouches for the field.
  if (!field || owner.expired() || !std::isfinite(goal)) return 0;
  auto t = std::make_unique<Tween>();
  t->owner = std::move(owner);
  t->isNode = false;
  Channel& c = t->channels[t->channelCount++];
  c.field = field;
  c.goal = goal;
  t->opts = std::move(opts);
  return add(std::move(t));
}

TweenId Tweens::add(TweenPtr t) {
  t->id = nextId_++;
  t->opts.time = sanitisedMs(t->opts.time);
  t->opts.delay = sanitisedMs(t->opts.delay);
  t->createdMs = clockFor(this, nowMs_);
  t->startMs = t->createdMs + t->opts.delay;
  const TweenId id = t->id;
  // One made by a callback of this update joins once the update is over.
  (updating_ ? pending_ : tweens_).push_back(std::move(t));
  return id;
}

void Tweens::cancel(TweenId id) {
  for (auto* list : {&tweens_, &pending_})
    for (const TweenPtr& t : *list)
      if (t->id == id) t->live = false;
}

bool Tweens::running(TweenId id) const {
  for (const auto* list : {&tweens_, &pending_})
    for (const TweenPtr& t : *list)
      if (t->id == id) return t->live;
  return false;
}

std::size_t Tweens::countFor(const Node* node) const {
  std::size_t n = 0;
  for (const auto* list : {&tweens_, &pending_})
    for (const TweenPtr& t : *list)
      if (t->live && t->isNode && t->node.lock().get() == node) ++n;
  return n;
}

std::size_t Tweens::count() const {
  std::size_t n = 0;
  for (const auto* list : {&tweens_, &pending_})
    for (const TweenPtr& t : *list) n += t->live ? 1 : 0;
  return n;
}

namespace {

// The target of a tween is gone: its node was removed or freed, or the owner
// of its field was freed.
template <typename T>
bool targetGone(const T& t) {
  if (!t.isNode) return t.owner.expired();
  auto n = t.node.lock();
  return !n || n->destroyed();
}

}  // namespace

void Tweens::update(double nowMs) {
  // A callback that drives the tweens itself would see half-written state.
  if (updating_) return;
  nowMs_ = nowMs;
  updating_ = true;
  // Creation order: of two tweens on one property the later one writes last
  // and wins the frame.
  finished_.clear();
  bool anyGone = false;
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    Tween& t = *tweens_[i];
    if (!t.live) {
      anyGone = true;
      continue;
    }
    // Nothing in this loop frees a node (the callbacks run after it), so a
    // node alive now stays alive to the loop's end: looking is enough,
    // without holding it through a lock, an atomic step for every tween.
    Node* const node = t.isNode && !t.node.expired() ? t.nodeSeen : nullptr;
    if (t.isNode ? !node || node->destroyed() : t.owner.expired()) {
      t.live = false;
      anyGone = true;
      continue;
    }
    if (nowMs + kSlackMs < t.startMs) continue;
    auto field = [&](const Channel& c) { return node ? propertyOf(*node, c.prop) : c.field; };
    const auto channels = std::span(t.channels.data(), t.channelCount);
    if (!t.started) {
      // Read when the tween really starts, so a chain of delayed tweens picks
      // up where the one before it ended.
      for (Channel& c : channels)
        if (double* f = field(c)) c.start = *f;
      t.started = true;
    }
    const double elapsed = nowMs - t.startMs;
    const bool done = elapsed + kSlackMs >= t.opts.time;
    const double progress = done ? 1 : elapsed / t.opts.time;
    const double k = applyEase(t.opts.ease, progress);
    for (const Channel& c : channels) {
      double* f = field(c);
      if (!f) continue;
      *f = done ? c.goal : c.start + (c.goal - c.start) * k;
    }
    if (done) finished_.push_back(i);
  }
  // Callbacks run once every tween has written this frame. Each may cancel a
  // tween, remove a node or start tweens (they wait in pending_), so every
  // finished tween is checked again just before its call.
  for (std::size_t i : finished_) {
    Tween& t = *tweens_[i];
    anyGone = true;
    if (!t.live) continue;
    t.live = false;
    if (targetGone(t)) continue;
    std::function<void()> done = std::move(t.opts.onComplete);
    if (done) done();
  }
  if (anyGone) std::erase_if(tweens_, [](const TweenPtr& t) { return !t->live; });
  for (TweenPtr& t : pending_)
    if (t->live) tweens_.push_back(std::move(t));
  pending_.clear();
  updating_ = false;
}

// ---------------------------------------------------------------- free functions

Tweens& tweens() {
  return Engine::current().tweens();
}

TweenId tweenTo(const std::shared_ptr<Node>& node, const TweenProps& props, TweenOpts opts) {
  return tweens().to(node, props, std::move(opts));
}

void cancelTween(TweenId id) {
  tweens().cancel(id);
}

}  // namespace eng
