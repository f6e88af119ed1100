// The visible screen in canvas units. The canvas is 640 x 960 with letterbox
// scaling, so the whole canvas is always seen and a screen of another shape
// adds margins on two opposite sides: left and top are 0 or negative, and the
// visible screen is symmetric about the canvas centre (320, 480).
//
// Start-up calls load() with the engine's screen, then follow(), so the
// bounds change with the window's shape; code that reads them before that
// gets them from the current engine. A screen lays out by the bounds when it
// is built: one built after a change takes the new ones.
#pragma once

#include <memory>

#include "engine/screen.h"
#include "engine/shapes.h"
#include "foundation/vector2.h"

namespace magicres {

inline constexpr double CANVAS_W = eng::Screen::kContentW;  // 640
inline constexpr double CANVAS_H = eng::Screen::kContentH;  // 960
inline constexpr double CENTER_X = CANVAS_W / 2;
inline constexpr double CENTER_Y = CANVAS_H / 2;

struct Bounds {
  double left = 0, top = 0, right = CANVAS_W, bottom = CANVAS_H;
  double width = CANVAS_W, height = CANVAS_H;
  bool operator==(const Bounds&) const = default;
};

// The bounds of a screen under letterbox. Pure, for any window shape.
Bounds boundsOf(const eng::Screen& screen);

// Fixes the bounds for the rest of the run (again for a new engine in tests).
void load(const eng::Screen& screen);
// Takes them again from the current engine's screen at each of its
// RESIZE_EVENTs, before any listener added later hears of it.
void follow();
// Forgets them, so the next read takes them from the current engine.
void unload();
const Bounds& bounds();

inline double left() {
  return bounds().left;
}
inline double top() {
  return bounds().top;
}
inline double right() {
  return bounds().right;
}
inline double bottom() {
  return bounds().bottom;
}
inline double width() {
  return bounds().width;
}
inline double height() {
  return bounds().height;
}

// A rectangle over the whole visible screen, margins included. With no parent
// it goes on the stage; callers colour it and insert it where they need it.
std::shared_ptr<eng::Rect> newFullScreenRect(eng::Group* parent = nullptr);

// Whole numbers drawn from the engine's generator, both ends included. The
// bounds are rounded inward, so a draw always lands on the visible screen.
int randomW();
int randomH();
// A point on a random edge (1 left, 2 right, 3 top, 4 bottom, equal odds).
vector2 createRandomEdgePosition();

// 1 top left, 2 top right, 3 bottom right, 4 bottom left of the canvas
// centre; a point on a centre line counts to the left or top.
int getQuadrant(double x, double y);

bool isOutOfBounds(double x, double y, double margin = 0);
template <xy_record P>
bool isOutOfBounds(const P& p, double margin = 0) {
  return isOutOfBounds(p.x, p.y, margin);
}

// Per-mille code of a position from the canvas centre, in thousandths of the
// visible half extent, so a point keeps its place on a peer's screen of
// another shape. Encoding floors; decoding does not.
int ratio_encode_x(double x);
int ratio_encode_y(double y);
double ratio_decode_x(double r);
double ratio_decode_y(double r);

// A canvas point stretched onto the visible screen.
vector2 apply(double x, double y = 0);
// Scales a display object uniformly so that it spans the visible screen.
void imgscale(eng::Node& obj);

}  // namespace magicres
