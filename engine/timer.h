// The clock, the calendar, one-shot and repeating timers, and per-frame
// listeners. A timer fires at most once per frame; a repeating timer's next
// due time is its firing time plus its period.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/listeners.h"

namespace eng {

struct LocalDate {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0;
};

using TimerId = std::uint64_t;

class Timers {
 public:
  TimerId after(double ms, std::function<void()> fn);
  // iterations 0 = for ever.
  TimerId every(double ms, std::function<void()> fn, int iterations = 0);
  void cancel(TimerId id);  // safe from inside any callback, its own too
  bool pending(TimerId id) const;
  std::size_t count() const;

  // Called by the engine once per frame: fires due timers in due order.
  void update(double nowMs);
  void setNow(double nowMs) { nowMs_ = nowMs; }

 private:
  struct Timer {
    TimerId id;
    double period, due;
    int remaining;  // 0 = for ever
    std::function<void()> fn;
    bool live;
  };
  std::vector<Timer> timers_;
  double nowMs_ = 0;
  TimerId nextId_ = 1;
};

using FrameListener = std::function<void()>;

// Engine clock in ms since start, and the calendar.
double nowMs();
std::int64_t epochSeconds();
LocalDate localDate();  // now
LocalDate localDateOf(std::int64_t epochSeconds);

Timers& timers();
TimerId after(double ms, std::function<void()> fn);
TimerId every(double ms, std::function<void()> fn, int iterations = 0);
void cancelTimer(TimerId id);

ListenerId addFrameListener(FrameListener fn);
void removeFrameListener(ListenerId id);

// The time a part of the engine (its timers, tweens or sound) counts from
// when game code asks it for something: the engine's clock when `part`
// belongs to the current engine, so a timer made in a touch handler between
// frames runs from the touch and not from the last frame; otherwise
// `lastUpdateMs`, the time of the part's own last update (a part driven on
// its own, as tests do).
double clockFor(const void* part, double lastUpdateMs);

}  // namespace eng
