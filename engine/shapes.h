// Rectangles, circles and lines (polylines). Colours take the game's 0..255
// components.
#pragma once

#include <memory>
#include <vector>

#include "engine/node.h"

namespace eng {

class Shape : public Node {
 public:
  using Node::Node;
  Color fill{1, 1, 1, 1};
  Color stroke{1, 1, 1, 1};
  double strokeWidth = 0;  // 0 draws no outline
  bool hasFill = true;
  void setFillColor(double r, double g, double b, double a = 1) {
    fill = Color::rgb255(r, g, b, a);
  }
  void setStrokeColor(double r, double g, double b, double a = 1) {
    stroke = Color::rgb255(r, g, b, a);
  }
};

class Rect : public Shape {
 public:
  Rect() : Shape(NodeKind::Rect) {}
  // Centred at (x, y).
  static std::shared_ptr<Rect> make(Group* parent, double x, double y, double w, double h);
  // Top-left corner at (left, top); the pivot stays the centre.
  static std::shared_ptr<Rect> makeFromEdges(Group* parent, double left, double top, double w,
                                             double h);
};

class Circle : public Shape {
 public:
  Circle() : Shape(NodeKind::Circle) {}
  static std::shared_ptr<Circle> make(Group* parent, double x, double y, double radius);
  double radius() const { return width / 2; }
  void setRadius(double r) { width = height = 2 * r; }
};

// A stroked polyline. The node sits at the first point; points are kept
// relative to it. Its thickness is strokeWidth (tweenable).
class Line : public Shape {
 public:
  Line() : Shape(NodeKind::Line) { hasFill = false; }
  static std::shared_ptr<Line> make(Group* parent, double x1, double y1, double x2, double y2);
  void append(double px, double py);  // content of the parent's coordinates
  const std::vector<Vec2>& points() const { return points_; }  // relative to (x, y)

 protected:
  Box localBox() const override;

 private:
  std::vector<Vec2> points_;
};

}  // namespace eng
