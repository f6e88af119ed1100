#include "engine/geom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng {

void Box::unite(const Box& o) {
  if (o.empty()) return;
  if (empty()) {
    *this = o;
    return;
  }
  xMin = std::min(xMin, o.xMin);
  xMax = std::max(xMax, o.xMax);
  yMin = std::min(yMin, o.yMin);
  yMax = std::max(yMax, o.yMax);
}

Box Box::intersect(const Box& o) const {
  if (empty() || o.empty()) return Box{};
  Box r{std::max(xMin, o.xMin), std::max(yMin, o.yMin), std::min(xMax, o.xMax),
        std::min(yMax, o.yMax)};
  return r.empty() ? Box{} : r;
}

Affine Affine::translate(double x, double y) {
  return Affine{1, 0, 0, 1, x, y};
}

namespace {

// fmod(degrees, 360), which is exact, without the library call for the
// angles nodes mostly have: below a turn it is the angle itself, below two
// the difference is exact as well.
double turnOf(double degrees) {
  const double size = std::fabs(degrees);
  if (size < 360) return degrees;
  if (size < 720) return degrees - std::copysign(360.0, degrees);
  return std::fmod(degrees, 360.0);
}

}  // namespace

Affine Affine::rotate(double degrees) {
  double c, s;
  // Quarter turns are exact, so pieces turned by 90 degrees keep whole-number
  // bounds.
  const double turn = turnOf(degrees);
  if (turn == 0) {
    c = 1, s = 0;
  } else if (turn == 90 || turn == -270) {
    c = 0, s = 1;
  } else if (turn == 180 || turn == -180) {
    c = -1, s = 0;
  } else if (turn == 270 || turn == -90) {
    c = 0, s = -1;
  } else {
    const double rad = degrees * std::numbers::pi / 180.0;
    c = std::cos(rad), s = std::sin(rad);
  }
  // With y pointing down, this turns (0, -1) ("up") towards (1, 0): clockwise.
  return Affine{c, s, -s, c, 0, 0};
}

Affine Affine::scale(double sx, double sy) {
  return Affine{sx, 0, 0, sy, 0, 0};
}

bool Affine::invertible() const {
  const double det = a * d - b * c;
  // Scenes squeezed to 0.001 on one axis must still convert touches, so only
  // a truly flat (or broken) matrix counts as singular.
  return std::isfinite(det) && std::abs(det) > 1e-300 && std::isfinite(1.0 / det);
}

Affine Affine::inverse() const {
  if (!invertible()) return Affine{};
  const double det = a * d - b * c;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Color Color::rgb255(double r, double g, double b, double a) {
  auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
  return Color{unit(r / 255.0), unit(g / 255.0), unit(b / 255.0), unit(a)};
}

Vec2 refPointFraction(RefPoint p) {
  switch (p) {
    case RefPoint::TopLeft:
      return {0, 0};
    case RefPoint::TopCenter:
      return {0.5, 0};
    case RefPoint::TopRight:
      return {1, 0};
    case RefPoint::CenterLeft:
      return {0, 0.5};
    case RefPoint::Center:
      return {0.5, 0.5};
    case RefPoint::CenterRight:
      return {1, 0.5};
    case RefPoint::BottomLeft:
      return {0, 1};
    case RefPoint::BottomCenter:
      return {0.5, 1};
    case RefPoint::BottomRight:
      return {1, 1};
  }
  return {0.5, 0.5};
}

std::function<Vec2(double)> bezier(std::vector<Vec2> controlPoints) {
  return [pts = std::move(controlPoints)](double t) -> Vec2 {
    if (pts.empty()) return Vec2{};
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    // de Casteljau with exact lerps, so a path starts and ends exactly on its
    // first and last control points.
    std::vector<Vec2> work = pts;
    for (std::size_t n = work.size(); n > 1; --n) {
      for (std::size_t i = 0; i + 1 < n; ++i) {
        work[i].x = std::lerp(work[i].x, work[i + 1].x, t);
        work[i].y = std::lerp(work[i].y, work[i + 1].y, t);
      }
    }
    return work[0];
  };
}

}  // namespace eng
