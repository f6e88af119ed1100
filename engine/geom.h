// Plain 2D math shared by the engine and the game: points, boxes, affine
// matrices, colours, reference points and Bezier curves.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

namespace eng {

// std::lround(v), rounding halves away from zero, without the library call
// that the drawing paid several times a quad: within int range the fraction
// v - t is exact. Anything beyond it, or not a number, goes to lround itself.
inline long roundNearest(double v) {
  if (!(std::fabs(v) < 2147483648.0)) return std::lround(v);
  const long t = static_cast<long>(v);
  const double f = v - static_cast<double>(t);
  return t + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

struct Vec2 {
  double x = 0, y = 0;
};

// Axis-aligned box in content units. A default box is empty.
struct Box {
  double xMin = 0, yMin = 0, xMax = -1, yMax = -1;
  bool empty() const { return xMax < xMin || yMax < yMin; }
  double width() const { return empty() ? 0 : xMax - xMin; }
  double height() const { return empty() ? 0 : yMax - yMin; }
  bool contains(double px, double py) const {
    return !empty() && px >= xMin && px <= xMax && py >= yMin && py <= yMax;
  }
  // Runs for every corner of every quad a frame draws: kept here, inlined.
  void include(Vec2 p) {
    if (empty()) {
      xMin = xMax = p.x;
      yMin = yMax = p.y;
      return;
    }
    xMin = p.x < xMin ? p.x : xMin;
    xMax = xMax < p.x ? p.x : xMax;
    yMin = p.y < yMin ? p.y : yMin;
    yMax = yMax < p.y ? p.y : yMax;
  }
  void unite(const Box& o);
  Box intersect(const Box& o) const;
};

// Affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
// Rotations are in degrees and turn clockwise on screen (y grows downward).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static Affine translate(double x, double y);
  static Affine rotate(double degrees);
  static Affine scale(double sx, double sy);
  // These two run for every node and every quad corner a frame draws: kept
  // here, so the renderer's walk inlines them.
  Affine operator*(const Affine& r) const {  // this after r
    return Affine{a * r.a + c * r.b, b * r.a + d * r.b,        a * r.c + c * r.d,
                  b * r.c + d * r.d, a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
  }
  Vec2 apply(Vec2 p) const { return Vec2{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine inverse() const;  // a singular matrix inverts to the identity
  bool invertible() const;
};

// Colour with components in 0..1.
struct Color {
  double r = 1, g = 1, b = 1, a = 1;
  // Components given the game's way, 0..255, alpha 0..1.
  static Color rgb255(double r, double g, double b, double a = 1);
};

enum class RefPoint {
  TopLeft,
  TopCenter,
  TopRight,
  CenterLeft,
  Center,
  CenterRight,
  BottomLeft,
  BottomCenter,
  BottomRight
};

// The reference point as fractions of width and height (0,0 top-left; 1,1 bottom-right).
Vec2 refPointFraction(RefPoint p);

// Evaluator of the Bezier curve of the given control points, t in [0, 1].
std::function<Vec2(double)> bezier(std::vector<Vec2> controlPoints);

}  // namespace eng
