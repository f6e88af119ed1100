#include "engine/screen.h"

#include <algorithm>

namespace eng {

Screen Screen::forWindow(int pixelW, int pixelH) {
  Screen s;
  // A minimised or not yet sized window can report 0; one pixel keeps the
  // mapping finite instead of dividing by zero.
  s.pixelW = std::max(1, pixelW);
  s.pixelH = std::max(1, pixelH);
  s.scale = std::min(s.pixelW / kContentW, s.pixelH / kContentH);
  s.viewableW = s.pixelW / s.scale;
  s.viewableH = s.pixelH / s.scale;
  s.originX = -(s.viewableW - kContentW) / 2;
  s.originY = -(s.viewableH - kContentH) / 2;
  return s;
}

Vec2 Screen::pixelToContent(double px, double py) const {
  return {px / scale + originX, py / scale + originY};
}

Vec2 Screen::contentToPixel(double cx, double cy) const {
  return {(cx - originX) * scale, (cy - originY) * scale};
}

}  // namespace eng
