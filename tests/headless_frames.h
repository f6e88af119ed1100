// Headless runs whose frames are all of one length, so a test counts time in
// whole frames.
#pragma once

#include "engine/headless.h"

namespace test_frames {

inline eng::HeadlessOptions everyMs(double frameMs) {
  eng::HeadlessOptions o;
  o.dtMs = frameMs;
  return o;
}

}  // namespace test_frames
