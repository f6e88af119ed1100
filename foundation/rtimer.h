// A progress timer that its owner advances with the frame's dt and polls. It
// uses no engine timer, so pausing a game is simply not ticking its timers.
// The fields are public: owners read maxtime - curtime as the time left, set
// curtime ahead to skip, or below 0 to hold the timer back for a while.
#pragma once

struct rtimer {
  double maxtime = 0;  // ms
  double curtime = 0;  // ms elapsed
  bool enabled = true;

  static rtimer create(double maxtime);

  // Adds dt while enabled; unless overflow is allowed, curtime stops at maxtime.
  void tick(double dt, bool overflow = false);
  // Below 0 while held back, 1 at the end. A timer of no duration counts as
  // done (1) once it is not held back, instead of dividing by zero.
  double getRatio() const;
  bool isFinished() const { return getRatio() >= 1; }
  // These three work whether the timer is enabled or not.
  void setRatio(double r) { curtime = maxtime * r; }
  void reset() { curtime = 0; }
  void tomax() { curtime = maxtime; }
  void setEnabled(bool on) { enabled = on; }
};
