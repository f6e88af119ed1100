#include "engine/timer.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace eng {

namespace {

// Clock values are sums of frame times; a timer due "now" must not miss its
// frame by a rounding error.
constexpr double kDueSlackMs = 1e-6;

double delayOrZero(double ms) {
  return std::isfinite(ms) && ms > 0 ? ms : 0;
}

// The entry with this id in a list kept sorted by id, or the list's end.
template <typename List>
auto findById(List& list, TimerId id) {
  auto it = std::lower_bound(list.begin(), list.end(), id,
                             [](const auto& t, TimerId v) { return t.id < v; });
  return it != list.end() && it->id == id ? it : list.end();
}

}  // namespace

double clockFor(const void* part, double lastUpdateMs) {
  if (!Engine::hasCurrent()) return lastUpdateMs;
  Engine& e = Engine::current();
  if (part != &e.timers() && part != &e.tweens() && part != &e.audio()) return lastUpdateMs;
  return std::max(lastUpdateMs, e.nowMs());
}

// ---------------------------------------------------------------- Timers

TimerId Timers::after(double ms, std::function<void()> fn) {
  return every(ms, std::move(fn), 1);
}

TimerId Timers::every(double ms, std::function<void()> fn, int iterations) {
  if (!fn) return 0;
  const double period = delayOrZero(ms);
  const TimerId id = nextId_++;
  // Ids grow, so the list stays sorted by id and update() can find a timer
  // again after callbacks have added to it.
  timers_.push_back(Timer{id, period, clockFor(this, nowMs_) + period, std::max(iterations, 0),
                          std::move(fn), true});
  return id;
}

void Timers::cancel(TimerId id) {
  auto it = findById(timers_, id);
  if (it != timers_.end()) it->live = false;
}

bool Timers::pending(TimerId id) const {
  auto it = findById(timers_, id);
  return it != timers_.end() && it->live;
}

std::size_t Timers::count() const {
  return static_cast<std::size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.live; }));
}

void Timers::update(double nowMs) {
  nowMs_ = nowMs;
  // Only timers that exist now may fire in this update: one made by a
  // callback waits for the next frame even when it is already due, so a
  // callback that re-arms itself with 0 ms cannot spin the frame.
  struct Due {
    double at;
    TimerId id;
  };
  std::vector<Due> due;
  for (const Timer& t : timers_)
    if (t.live && t.due <= nowMs + kDueSlackMs) due.push_back({t.due, t.id});
  std::sort(due.begin(), due.end(),
            [](const Due& a, const Due& b) { return a.at != b.at ? a.at < b.at : a.id < b.id; });

  for (const Due& d : due) {
    auto it = findById(timers_, d.id);
    // An earlier callback of this frame may have cancelled it.
    if (it == timers_.end() || !it->live) continue;
    if (it->remaining == 1) {
      it->live = false;
    } else {
      if (it->remaining > 1) --it->remaining;
      // No catch-up: a late frame delays every later firing with it.
      it->due = nowMs + it->period;
    }
    // The list may grow while the callback runs, and the timer may cancel
    // itself; the call runs on its own copy.
    std::function<void()> fn = it->fn;
    fn();
  }
  std::erase_if(timers_, [](const Timer& t) { return !t.live; });
}

// ---------------------------------------------------------------- free functions

double nowMs() {
  return Engine::current().nowMs();
}

std::int64_t epochSeconds() {
  return Engine::current().epochSeconds();
}

LocalDate localDate() {
  return Engine::current().localDate();
}

LocalDate localDateOf(std::int64_t seconds) {
  return Engine::current().localDateOf(seconds);
}

Timers& timers() {
  return Engine::current().timers();
}

TimerId after(double ms, std::function<void()> fn) {
  return timers().after(ms, std::move(fn));
}

TimerId every(double ms, std::function<void()> fn, int iterations) {
  return timers().every(ms, std::move(fn), iterations);
}

void cancelTimer(TimerId id) {
  timers().cancel(id);
}

ListenerId addFrameListener(FrameListener fn) {
  // An empty callback would throw when the frame calls it.
  if (!fn) return 0;
  return Engine::current().frameListeners().add(std::move(fn));
}

void removeFrameListener(ListenerId id) {
  Engine::current().frameListeners().remove(id);
}

}  // namespace eng
