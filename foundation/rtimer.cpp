/*
 * Advances elapsed time and reports it as a fraction of the duration: 50 of 200 ms gives 0.25.
 */
#include "foundation/rtimer.h"

rtimer rtimer::create(double maxtime) {
  rtimer t;
  t.maxtime = maxtime;
  return t;
}

void rtimer::tick(double dt, bool overflow) {
  if (!enabled) return;
  curtime += dt;
  if (!overflow && curtime > maxtime) curtime = maxtime;
}

double rtimer::getRatio() const {
  if (maxtime == 0) return curtime < 0 ? -1 : 1;
  return curtime / maxtime;
}
