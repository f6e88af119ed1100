#include "foundation/magicres.h"

#include <climits>
#include <cmath>

#include "engine/engine.h"
#include "engine/events.h"
#include "engine/rng.h"

namespace magicres {

namespace {

struct State {
  Bounds bounds;
  bool loaded = false;
  eng::ListenerId following = 0;
};

State& state() {
  static State s;
  return s;
}

// Codes travel to the peer as whole numbers; a position far off the canvas
// (or not a number at all) must still give a defined one.
int floorToInt(double v) {
  if (std::isnan(v)) return 0;
  v = std::floor(v);
  if (v <= INT_MIN) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

int randomWhole(double lo, double hi) {
  auto a = static_cast<std::int64_t>(std::ceil(lo));
  auto b = static_cast<std::int64_t>(std::floor(hi));
  if (b < a) b = a;
  return static_cast<int>(eng::rng().integer(a, b));
}

}  // namespace

// The origin is the window's top-left in canvas units. The window's far edge
// is taken by symmetry about the canvas centre: the margins are equal on both
// sides, so right is 640 minus left (not the whole window width minus left).
Bounds boundsOf(const eng::Screen& screen) {
  Bounds b;
  // + 0.0 turns the -0 of a window without margins into 0.
  b.left = screen.originX + 0.0;
  b.top = screen.originY + 0.0;
  b.right = CANVAS_W - b.left;
  b.bottom = CANVAS_H - b.top;
  b.width = b.right - b.left;
  b.height = b.bottom - b.top;
  return b;
}

void load(const eng::Screen& screen) {
  state().bounds = boundsOf(screen);
  state().loaded = true;
}

void follow() {
  // Listener ids are never reused, so dropping one an earlier engine held
  // touches nothing here.
  eng::events().remove(state().following);
  state().following = eng::events().add(
      eng::RESIZE_EVENT, [](const eng::Event&) { load(eng::Engine::current().screen()); });
}

void unload() {
  state().loaded = false;
}

const Bounds& bounds() {
  State& s = state();
  if (!s.loaded) load(eng::Engine::hasCurrent() ? eng::Engine::current().screen() : eng::Screen{});
  return s.bounds;
}

std::shared_ptr<eng::Rect> newFullScreenRect(eng::Group* parent) {
  return eng::Rect::makeFromEdges(parent, left(), top(), width(), height());
}

int randomW() {
  return randomWhole(left(), right());
}

int randomH() {
  return randomWhole(top(), bottom());
}

vector2 createRandomEdgePosition() {
  switch (eng::rng().integer(1, 4)) {
    case 1:
      return {left(), static_cast<double>(randomH())};
    case 2:
      return {right(), static_cast<double>(randomH())};
    case 3:
      return {static_cast<double>(randomW()), top()};
    default:
      return {static_cast<double>(randomW()), bottom()};
  }
}

int getQuadrant(double x, double y) {
  bool leftSide = x <= CENTER_X, topSide = y <= CENTER_Y;
  if (topSide) return leftSide ? 1 : 2;
  return leftSide ? 4 : 3;
}

bool isOutOfBounds(double x, double y, double margin) {
  return x < left() - margin || x > right() + margin || y < top() - margin || y > bottom() + margin;
}

int ratio_encode_x(double x) {
  return floorToInt(1000 * (x - CENTER_X) / (width() / 2));
}

int ratio_encode_y(double y) {
  return floorToInt(1000 * (y - CENTER_Y) / (height() / 2));
}

double ratio_decode_x(double r) {
  return CENTER_X + (width() / 2) * r / 1000;
}

double ratio_decode_y(double r) {
  return CENTER_Y + (height() / 2) * r / 1000;
}

vector2 apply(double x, double y) {
  return {left() + width() * x / CANVAS_W, top() + height() * y / CANVAS_H};
}

void imgscale(eng::Node& obj) {
  // A group has no size of its own: measure what it shows, without its scale.
  double w = obj.width, h = obj.height;
  if (obj.kind() == eng::NodeKind::Group) {
    eng::Box box = obj.contentBounds();
    w = obj.xScale != 0 ? box.width() / std::abs(obj.xScale) : 0;
    h = obj.yScale != 0 ? box.height() / std::abs(obj.yScale) : 0;
  }
  // Nothing to measure: leave the object as it is rather than scale by infinity.
  if (w <= 0 || h <= 0) return;
  obj.setScale(w >= h ? width() / w : height() / h);
}

}  // namespace magicres
