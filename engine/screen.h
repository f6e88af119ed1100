// The 640 x 960 canvas under letterbox scaling, and how window pixels map to it.
#pragma once

#include "engine/geom.h"

namespace eng {

struct Screen {
  static constexpr double kContentW = 640, kContentH = 960;
  int pixelW = 640, pixelH = 960;
  double scale = 1;               // pixels per content unit
  double originX = 0, originY = 0;  // content coords of the window's top-left (0 or negative)
  double viewableW = 640, viewableH = 960;  // content units across the whole window

  static Screen forWindow(int pixelW, int pixelH);
  Vec2 pixelToContent(double px, double py) const;
  Vec2 contentToPixel(double cx, double cy) const;
};

}  // namespace eng
