/*
 * Builds rectangles, circles and polylines already inserted under a parent, and measures a
 * polyline's box from its points and stroke.
 */
#include "engine/shapes.h"

namespace eng {

namespace {

template <typename T>
std::shared_ptr<T> placeNew(Group* parent, double x, double y) {
  auto n = std::make_shared<T>();
  n->x = x;
  n->y = y;
  parentOrStage(parent).insert(n);
  return n;
}

}  // namespace

std::shared_ptr<Rect> Rect::make(Group* parent, double x, double y, double w, double h) {
  auto r = placeNew<Rect>(parent, x, y);
  r->width = w;
  r->height = h;
  return r;
}

std::shared_ptr<Rect> Rect::makeFromEdges(Group* parent, double left, double top, double w,
                                          double h) {
  // make() wants the centre: left 10 with w 40 gives x = 30.
  return make(parent, left + w / 2, top + h / 2, w, h);
}

std::shared_ptr<Circle> Circle::make(Group* parent, double x, double y, double radius) {
  auto c = placeNew<Circle>(parent, x, y);
  c->setRadius(radius);
  return c;
}

std::shared_ptr<Line> Line::make(Group* parent, double x1, double y1, double x2, double y2) {
  auto l = placeNew<Line>(parent, x1, y1);
  l->strokeWidth = 1;  // a line nobody sized still shows
  l->points_ = {Vec2{0, 0}, Vec2{x2 - x1, y2 - y1}};
  return l;
}

void Line::append(double px, double py) {
  // Uses the node's current position, so after a move earlier points shift along: at (10, 10),
  // (15, 30) is stored as (5, 20).
  points_.push_back(Vec2{px - x, py - y});
}

Box Line::localBox() const {
  Box b;
  for (const Vec2& p : points_) b.include(p);
  if (b.empty()) return b;
  // Half the stroke falls either side: width 4 grows the box by 2 all round, a negative width by
  // nothing.
  const double half = strokeWidth > 0 ? strokeWidth / 2 : 0;
  b.xMin -= half;
  b.yMin -= half;
  b.xMax += half;
  b.yMax += half;
  return b;
}

}  // namespace eng
