/*
 * Draws small pictograms with cairo, each looked up by a string key in one map of drawing
 * functions. The functions share a unit box, so they know nothing of the final position, size or
 * colour. drawSymbol sets up the transform, runs the function inside a temporary group and then
 * uses the group's opacity as a stencil for the caller's colour. Some of the small helpers leave a
 * path pending and others paint at once, so the order of calls inside a drawing matters.
 * symbolNames reads its list from the same map, so the two cannot drift apart.
 */
#include "tools/veyra_art_symbols.h"

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

namespace art {

namespace {

// Every symbol draws in a box from -1 to 1 on both axes, in white, into a
// group; CLEAR cuts holes (eyes, engravings) without touching what lies
// under the symbol.
using Pt = std::pair<double, double>;

// Adds a closed polygon to the current path without painting it, so several polygons can be
// gathered and filled by one cairo_fill. The move to the first point opens a new sub-path, which
// keeps the polygon from being joined to a shape added before it.
void poly(cairo_t* cr, std::initializer_list<Pt> pts) {
  bool first = true;
  for (const auto& [x, y] : pts) {
    if (first)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_close_path(cr);
}

// Adds a full circle to the path and leaves the painting to the caller. Starting a new sub-path
// first matters: cairo_arc draws a straight line from the current point to the arc's start, so two
// circles in a row would otherwise be tied together by a stray edge.
void circle(cairo_t* cr, double x, double y, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

// Strokes and clears the whole current path. The width is in box units and scales with the symbol:
// at a size of 100 the scale is 50, so a width of 0.12 comes out 6 units wide. The round caps
// reach half a width past the end points, which callers must allow for near the edge of the box.
void stroke(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Strokes at once, so call it with no path pending. A shape added earlier but not yet filled would
// be outlined along with the line and then lost from the path.
void line(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  stroke(cr, width);
}

// Switches to cutting: what is drawn next removes the symbol's paint.
void cut(cairo_t* cr) {
  // CLEAR takes no notice of the source colour and stays in force for later fills and strokes
  // until uncut() or the end of the group. A drawing may therefore finish while still cutting,
  // since popping the group in drawSymbol puts the operator back.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
}
// Needed when paint has to go back inside a hole, as in "nova" and "frenzy". Without it the new
// shape would just clear an area that is already empty.
void uncut(cairo_t* cr) {
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Adds a closed star by alternating between the outer and inner radius, with points * 2 corners in
// all. With y growing downwards, the start angle of -pi/2 puts the first tip straight up and
// `turn` rotates it clockwise. Five points give ten corners, 36 degrees apart. The path is left
// for the caller to fill.
void starShape(cairo_t* cr, int points, double outer, double inner, double turn = 0) {
  for (int i = 0; i < points * 2; ++i) {
    const double a = turn - kPi / 2 + i * kPi / points;
    const double r = i % 2 == 0 ? outer : inner;
    if (i == 0)
      cairo_move_to(cr, r * std::cos(a), r * std::sin(a));
    else
      cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
  }
  cairo_close_path(cr);
}

// Fills bold text centred on x = 0. The size is in box units, so 1.9 is close to the full box
// height of 2, and a positive y moves the text down.
void letter(cairo_t* cr, const std::string& text, double size, double y = 0) {
  textPath(cr, text, TextStyle{size, true, Align::Centre}, 0, y);
  cairo_fill(cr);
}

// Two overlapping rounded rectangles filled as one shape. Their common area, y from 0.05 to 0.35,
// stays solid because both outlines run the same way round and cairo's default winding rule adds
// them up instead of cancelling them.
void handShape(cairo_t* cr) {
  roundedRect(cr, -0.16, -0.55, 0.32, 0.9, 0.16);  // the pointing finger
  roundedRect(cr, -0.5, 0.05, 0.95, 0.8, 0.28);    // the fist behind it
  cairo_fill(cr);
}

// Fills a cloud whose offsets and radii are all multiples of s. The base ends at y + 0.5 * s, just
// below the outer puffs, which end at y + 0.48 * s, so the underside comes out flat.
void cloud(cairo_t* cr, double x, double y, double s) {
  circle(cr, x - 0.45 * s, y + 0.1 * s, 0.38 * s);
  circle(cr, x, y - 0.15 * s, 0.5 * s);
  circle(cr, x + 0.45 * s, y + 0.1 * s, 0.38 * s);
  roundedRect(cr, x - 0.85 * s, y + 0.05 * s, 1.7 * s, 0.45 * s, 0.2 * s);
  cairo_fill(cr);
}

// Built on the first call and kept for the life of the program. The drawings capture nothing, so
// one call leaves no state for the next. Each can count on a white source and the -1 to 1 box, and
// has to pair its own cairo_save and cairo_restore calls. The map keeps its keys sorted, and
// symbolNames passes that order on.
const std::map<std::string, std::function<void(cairo_t*)>>& table() {
  static const std::map<std::string, std::function<void(cairo_t*)>> t = {
      {"shield",
       [](cairo_t* cr) {
         cairo_move_to(cr, 0, -0.92);
         cairo_line_to(cr, 0.78, -0.62);
         cairo_curve_to(cr, 0.78, 0.2, 0.45, 0.7, 0, 0.95);
         cairo_curve_to(cr, -0.45, 0.7, -0.78, 0.2, -0.78, -0.62);
         cairo_close_path(cr);
         cairo_fill(cr);
         // The cross is cut after the shield is filled, since CLEAR can only take away paint that
         // is already in the group.
         cut(cr);
         line(cr, 0, -0.55, 0, 0.55, 0.12);
         line(cr, -0.42, -0.2, 0.42, -0.2, 0.12);
       }},
      {"shovel",
       [](cairo_t* cr) {
         line(cr, 0.55, -0.62, -0.05, 0.1, 0.16);
         line(cr, 0.38, -0.8, 0.75, -0.45, 0.16);
         cairo_save(cr);
         cairo_translate(cr, -0.3, 0.42);
         cairo_rotate(cr, kPi / 4 + kPi / 2);
         cairo_move_to(cr, -0.38, -0.2);
         cairo_line_to(cr, 0.38, -0.2);
         cairo_curve_to(cr, 0.38, 0.35, 0.1, 0.55, 0, 0.62);
         cairo_curve_to(cr, -0.1, 0.55, -0.38, 0.35, -0.38, -0.2);
         cairo_fill(cr);
         cairo_restore(cr);
       }},
      {"clover",
       [](cairo_t* cr) {
         // Four leaves at -45, 45, 135 and 225 degrees around (0, -0.1). Neighbouring centres are
         // about 0.48 apart and the radius is 0.33, so the leaves overlap, and one fill merges
         // them.
         for (int i = 0; i < 4; ++i) {
           const double a = i * kPi / 2 - kPi / 4;
           circle(cr, 0.34 * std::cos(a), -0.1 + 0.34 * std::sin(a), 0.33);
         }
         cairo_fill(cr);
         // The stem is started after the leaves are filled. Were they still on the path, the
         // stroke below would outline them as well.
         cairo_move_to(cr, 0, 0.1);
         cairo_curve_to(cr, 0.05, 0.5, 0.2, 0.75, 0.4, 0.9);
         stroke(cr, 0.13);
       }},
      {"grave",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.5, 0.72);
         cairo_line_to(cr, -0.5, -0.3);
         // From pi to 2 * pi the arc passes over the top, because y grows downwards. It starts at
         // (-0.5, -0.3), where the left side ends, so the joining line that cairo adds has no
         // length.
         cairo_arc(cr, 0, -0.3, 0.5, kPi, 2 * kPi);
         cairo_line_to(cr, 0.5, 0.72);
         cairo_close_path(cr);
         // The slab starts at 0.68 and the stone ends at 0.72. This small overlap keeps a seam
         // from showing between them.
         roundedRect(cr, -0.78, 0.68, 1.56, 0.24, 0.06);
         cairo_fill(cr);
         cut(cr);
         line(cr, 0, -0.5, 0, 0.25, 0.12);
         line(cr, -0.22, -0.25, 0.22, -0.25, 0.12);
       }},
      {"coffin",
       [](cairo_t* cr) {
         poly(cr, {{-0.3, -0.95},
                   {0.3, -0.95},
                   {0.56, -0.45},
                   {0.34, 0.95},
                   {-0.34, 0.95},
                   {-0.56, -0.45}});
         cairo_fill(cr);
         cut(cr);
         line(cr, 0, -0.55, 0, 0.35, 0.11);
         line(cr, -0.2, -0.28, 0.2, -0.28, 0.11);
       }},
      {"burst",
       [](cairo_t* cr) {
         starShape(cr, 12, 1.0, 0.5);
         cairo_fill(cr);
       }},
      {"sun",
       [](cairo_t* cr) {
         circle(cr, 0, 0, 0.42);
         cairo_fill(cr);
         // Twelve rays, 30 degrees apart, gathered on one path. Each is a triangle with its tip at
         // radius 0.97 and two base corners 0.13 radians to either side at radius 0.55. The disc
         // stops at 0.42, which leaves a clear ring between it and the rays.
         for (int i = 0; i < 12; ++i) {
           const double a = i * kPi / 6;
           const double c = std::cos(a), s = std::sin(a), pc = std::cos(a + 0.13),
                        ps = std::sin(a + 0.13), mc = std::cos(a - 0.13), ms = std::sin(a - 0.13);
           poly(cr, {{0.55 * mc, 0.55 * ms}, {0.97 * c, 0.97 * s}, {0.55 * pc, 0.55 * ps}});
         }
         cairo_fill(cr);
       }},
      {"exclaim",
       [](cairo_t* cr) {
         poly(cr, {{-0.2, -0.88}, {0.2, -0.88}, {0.1, 0.32}, {-0.1, 0.32}});
         cairo_fill(cr);
         circle(cr, 0, 0.68, 0.17);
         cairo_fill(cr);
       }},
      {"dove",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.9, 0.15);
         cairo_curve_to(cr, -0.5, 0.45, 0.2, 0.5, 0.55, 0.15);
         cairo_line_to(cr, 0.95, -0.05);
         cairo_line_to(cr, 0.6, -0.15);
         cairo_curve_to(cr, 0.5, -0.4, 0.25, -0.4, 0.15, -0.2);
         cairo_curve_to(cr, -0.1, -0.85, -0.5, -0.9, -0.6, -0.85);
         cairo_curve_to(cr, -0.35, -0.5, -0.3, -0.2, -0.3, 0.0);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
      {"pause",
       [](cairo_t* cr) {
         roundedRect(cr, -0.55, -0.7, 0.38, 1.4, 0.1);
         roundedRect(cr, 0.17, -0.7, 0.38, 1.4, 0.1);
         cairo_fill(cr);
       }},
      {"photon",
       [](cairo_t* cr) {
         starShape(cr, 4, 1.0, 0.22);
         cairo_fill(cr);
         // The disc is wider than the star's inner radius of 0.22, so it covers the notches and
         // only the four spikes stick out.
         circle(cr, 0, 0, 0.42);
         cairo_fill(cr);
       }},
      {"heart",
       [](cairo_t* cr) {
         cairo_move_to(cr, 0, 0.85);
         // The two halves are mirror images that share the points (0, 0.85) and (0, -0.38). A
         // change to one control point needs the same change, with x negated, in the other curve.
         cairo_curve_to(cr, -1.15, 0.05, -0.65, -1.0, 0, -0.38);
         cairo_curve_to(cr, 0.65, -1.0, 1.15, 0.05, 0, 0.85);
         cairo_fill(cr);
       }},
      {"up_arrow",
       [](cairo_t* cr) {
         poly(cr, {{0, -0.92},
                   {0.72, -0.08},
                   {0.28, -0.08},
                   {0.28, 0.88},
                   {-0.28, 0.88},
                   {-0.28, -0.08},
                   {-0.72, -0.08}});
         cairo_fill(cr);
       }},
      {"hand_tap",
       [](cairo_t* cr) {
         handShape(cr);
         // handShape has filled and so emptied the path, which lets this arc start without a line
         // leading to it. The same goes for the second arc, which is why each is stroked before
         // the next one begins.
         cairo_arc(cr, 0, -0.62, 0.3, kPi * 1.1, kPi * 1.9);
         stroke(cr, 0.08);
         cairo_arc(cr, 0, -0.62, 0.46, kPi * 1.15, kPi * 1.85);
         stroke(cr, 0.06);
       }},
      {"hand_flick",
       [](cairo_t* cr) {
         // The calls act on the hand in reverse order: it is scaled, then turned by 0.6 radians so
         // that the finger points up and to the right, then moved. The restore afterwards puts the
         // three speed lines back on the plain box axes.
         cairo_save(cr);
         cairo_translate(cr, -0.2, 0.05);
         cairo_rotate(cr, 0.6);
         cairo_scale(cr, 0.85, 0.85);
         handShape(cr);
         cairo_restore(cr);
         line(cr, 0.45, -0.65, 0.9, -0.65, 0.1);
         line(cr, 0.5, -0.38, 0.95, -0.38, 0.1);
         line(cr, 0.55, -0.11, 0.85, -0.11, 0.1);
       }},
      {"gamepad",
       [](cairo_t* cr) {
         roundedRect(cr, -0.95, -0.45, 1.9, 0.95, 0.42);
         cairo_fill(cr);
         cut(cr);
         line(cr, -0.72, 0, -0.32, 0, 0.13);
         line(cr, -0.52, -0.2, -0.52, 0.2, 0.13);
         // The round buttons join the path after the two line() calls, because line() strokes
         // whatever is pending and would outline them instead of cutting full discs.
         circle(cr, 0.42, -0.12, 0.11);
         circle(cr, 0.64, 0.1, 0.11);
         cairo_fill(cr);
       }},
      {"blade",
       [](cairo_t* cr) {
         // A crescent slash.
         cairo_move_to(cr, -0.85, 0.75);
         cairo_curve_to(cr, -0.2, 0.35, 0.4, -0.2, 0.9, -0.9);
         cairo_curve_to(cr, 0.55, -0.05, -0.05, 0.6, -0.85, 0.75);
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_move_to(cr, -0.6, 0.9);
         cairo_curve_to(cr, 0.0, 0.7, 0.5, 0.2, 0.95, -0.45);
         stroke(cr, 0.07);
       }},
      {"crown",
       [](cairo_t* cr) {
         poly(cr, {{-0.85, 0.45},
                   {-0.9, -0.5},
                   {-0.45, -0.02},
                   {0, -0.75},
                   {0.45, -0.02},
                   {0.9, -0.5},
                   {0.85, 0.45}});
         // The band starts at 0.52 and the crown's body ends at 0.45, so a thin gap of 0.07 keeps
         // the two apart.
         roundedRect(cr, -0.85, 0.52, 1.7, 0.28, 0.06);
         cairo_fill(cr);
         // The balls sit just above the three tips: the middle tip is at y = -0.75 and its ball is
         // centred at -0.82 with a radius of 0.12, so they touch.
         circle(cr, 0, -0.82, 0.12);
         circle(cr, -0.9, -0.58, 0.1);
         circle(cr, 0.9, -0.58, 0.1);
         cairo_fill(cr);
       }},
      {"tendril",
       [](cairo_t* cr) {
         // Forty-one overlapping circles along a sine wave make one tapering shape. The radius
         // falls from 0.28 to 0.04 and the swing shrinks by 30 percent on the way. Halfway along,
         // t = 0.5 gives x = 0, y of about -0.22 and a radius of 0.16. Fewer steps would let the
         // thin end break up into dots.
         for (int i = 0; i <= 40; ++i) {
           const double t = i / 40.0;
           const double x = -0.8 + 1.6 * t, y = 0.45 * std::sin(t * 2.4 * kPi) * (1 - 0.3 * t);
           circle(cr, x, y, 0.24 * (1 - t) + 0.04);
         }
         cairo_fill(cr);
       }},
      {"skull",
       [](cairo_t* cr) {
         circle(cr, 0, -0.18, 0.72);
         roundedRect(cr, -0.42, 0.2, 0.84, 0.66, 0.14);
         cairo_fill(cr);
         cut(cr);
         circle(cr, -0.28, -0.1, 0.19);
         circle(cr, 0.28, -0.1, 0.19);
         cairo_fill(cr);
         poly(cr, {{0, 0.12}, {0.1, 0.32}, {-0.1, 0.32}});
         cairo_fill(cr);
         // The slits between the teeth run down to 0.86, the jaw's lower edge, and the round ends
         // carry them past it, so they open at the bottom.
         line(cr, -0.15, 0.56, -0.15, 0.86, 0.08);
         line(cr, 0.15, 0.56, 0.15, 0.86, 0.08);
       }},
      {"hammer",
       [](cairo_t* cr) {
         cairo_save(cr);
         // Handle and head are laid out upright and turned together by 45 degrees, which swings
         // the head to the upper left. The head reaches down to -0.29 and the handle starts at
         // -0.3, so the two stay joined.
         cairo_rotate(cr, -kPi / 4);
         roundedRect(cr, -0.12, -0.3, 0.24, 1.25, 0.08);
         roundedRect(cr, -0.55, -0.75, 1.1, 0.46, 0.1);
         cairo_fill(cr);
         cairo_restore(cr);
       }},
      {"umbrella",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.95, -0.05);
         cairo_arc(cr, 0, -0.05, 0.95, kPi, 2 * kPi);
         // Three scallops run back along the rim from right to left, each 0.633 wide, so together
         // they cover 1.899 of the 1.9 between the rim's ends and closing the path takes up the
         // rest. Their control points lie above the rim, which makes them bite into the canopy.
         for (int i = 0; i < 3; ++i) {
           const double x0 = 0.95 - i * 0.633, x1 = x0 - 0.633;
           cairo_curve_to(cr, x0 - 0.1, -0.2, x1 + 0.1, -0.2, x1, -0.05);
         }
         cairo_close_path(cr);
         cairo_fill(cr);
         cairo_move_to(cr, 0, -0.1);
         cairo_line_to(cr, 0, 0.7);
         cairo_arc_negative(cr, -0.2, 0.7, 0.2, 0, kPi);
         stroke(cr, 0.12);
       }},
      {"moon",
       [](cairo_t* cr) {
         circle(cr, 0, 0, 0.82);
         cairo_fill(cr);
         cut(cr);
         // Removing a smaller disc, set off to the upper right, leaves a crescent that is thickest
         // at the lower left. The hole shows whatever the caller has drawn beneath the symbol.
         circle(cr, 0.38, -0.22, 0.7);
         cairo_fill(cr);
       }},
      {"fist",
       [](cairo_t* cr) {
         roundedRect(cr, -0.62, -0.55, 1.24, 1.05, 0.3);
         roundedRect(cr, -0.45, 0.3, 0.8, 0.62, 0.12);
         cairo_fill(cr);
         cut(cr);
         // Three cuts at x = -0.31, 0 and 0.31 split the width of 1.24 into four equal fingers.
         for (int i = 1; i < 4; ++i)
           line(cr, -0.62 + i * 0.31, -0.55, -0.62 + i * 0.31, -0.1, 0.06);
         line(cr, -0.62, 0.05, 0.25, 0.05, 0.06);
       }},
      {"hourglass",
       [](cairo_t* cr) {
         roundedRect(cr, -0.62, -0.95, 1.24, 0.18, 0.06);
         roundedRect(cr, -0.62, 0.77, 1.24, 0.18, 0.06);
         cairo_fill(cr);
         poly(cr, {{-0.5, -0.75}, {0.5, -0.75}, {0.08, 0}, {0.5, 0.75}, {-0.5, 0.75}, {-0.08, 0}});
         cairo_fill(cr);
         cut(cr);
         // This trapezoid is smaller than the upper bulb on each side, so cutting it out leaves a
         // rim that reads as glass, while the lower bulb stays full.
         poly(cr, {{-0.34, -0.66}, {0.34, -0.66}, {0.05, -0.2}, {-0.05, -0.2}});
         cairo_fill(cr);
       }},
      {"clock",
       [](cairo_t* cr) {
         circle(cr, 0, 0, 0.8);
         // circle() does not close its sub-path, so the ring has two ends that meet at its
         // right-hand side. The round caps set by stroke() hide the joint.
         stroke(cr, 0.17);
         line(cr, 0, 0, 0, -0.5, 0.13);
         line(cr, 0, 0, 0.36, 0.18, 0.13);
       }},
      {"star",
       [](cairo_t* cr) {
         starShape(cr, 5, 0.98, 0.42);
         cairo_fill(cr);
       }},
      {"fog",
       [](cairo_t* cr) {
         cloud(cr, -0.05, -0.2, 0.95);
         line(cr, -0.8, 0.55, 0.6, 0.55, 0.13);
         line(cr, -0.5, 0.82, 0.85, 0.82, 0.13);
       }},
      {"bolt",
       [](cairo_t* cr) {
         poly(cr, {{0.12, -0.98},
                   {0.55, -0.98},
                   {0.2, -0.22},
                   {0.58, -0.22},
                   {-0.28, 0.98},
                   {-0.05, 0.1},
                   {-0.48, 0.1}});
         cairo_fill(cr);
       }},
      {"versus",
       [](cairo_t* cr) {
         // The same sword is drawn twice, with x flipped when s is -1. The save and restore inside
         // the loop keep the flip from carrying over to the second pass. The guard crosses the
         // blade at (0.55, 0.55), exactly where the blade ends.
         for (int s = -1; s <= 1; s += 2) {
           cairo_save(cr);
           cairo_scale(cr, s, 1);
           line(cr, -0.75, -0.75, 0.55, 0.55, 0.16);
           line(cr, 0.35, 0.75, 0.75, 0.35, 0.16);
           line(cr, 0.62, 0.62, 0.85, 0.85, 0.2);
           cairo_restore(cr);
         }
       }},
      {"totem",
       [](cairo_t* cr) {
         // The three blocks are stacked with gaps of 0.05: the first ends at -0.1 and the second
         // starts at -0.05, then 0.4 is followed by 0.45.
         roundedRect(cr, -0.42, -0.6, 0.84, 0.5, 0.12);
         roundedRect(cr, -0.36, -0.05, 0.72, 0.45, 0.1);
         roundedRect(cr, -0.46, 0.45, 0.92, 0.45, 0.1);
         cairo_fill(cr);
         poly(cr, {{0, -1.0}, {0.2, -0.72}, {0, -0.62}, {-0.2, -0.72}});
         cairo_fill(cr);
         cut(cr);
         circle(cr, -0.18, -0.36, 0.08);
         circle(cr, 0.18, -0.36, 0.08);
         cairo_fill(cr);
         line(cr, -0.18, 0.18, 0.18, 0.18, 0.08);
         line(cr, -0.25, 0.68, 0.25, 0.68, 0.08);
       }},
      {"nova",
       [](cairo_t* cr) {
         starShape(cr, 8, 1.0, 0.35);
         cairo_fill(cr);
         cut(cr);
         circle(cr, 0, 0, 0.28);
         cairo_fill(cr);
         // Back to normal painting, so the dot of radius 0.18 shows inside the hole of radius 0.28
         // and leaves an empty ring 0.1 wide.
         uncut(cr);
         circle(cr, 0, 0, 0.18);
         cairo_fill(cr);
       }},
      {"frenzy",
       [](cairo_t* cr) {
         starShape(cr, 10, 1.0, 0.6);
         cairo_fill(cr);
         cut(cr);
         cairo_move_to(cr, -0.55, 0);
         cairo_curve_to(cr, -0.2, -0.38, 0.2, -0.38, 0.55, 0);
         cairo_curve_to(cr, 0.2, 0.38, -0.2, 0.38, -0.55, 0);
         cairo_fill(cr);
         // The pupil has to be painted, not cut, since it stands in the hole left by the eye. Its
         // tips at 0.28 just fit, because the eye's curves reach about 0.285 at their middle even
         // though their control points are at 0.38.
         uncut(cr);
         poly(cr, {{0, -0.28}, {0.1, 0}, {0, 0.28}, {-0.1, 0}});
         cairo_fill(cr);
       }},
      {"backfire",
       [](cairo_t* cr) {
         cairo_arc(cr, 0, 0.05, 0.62, -kPi * 0.9, kPi * 0.55);
         stroke(cr, 0.2);
         // The arrowhead is placed from the arc's own start angle, centre and radius, which gives
         // roughly (-0.59, -0.14). If the arc above changes, these numbers must change with it or
         // the head comes loose.
         const double a = -kPi * 0.9, x = 0.62 * std::cos(a), y = 0.05 + 0.62 * std::sin(a);
         poly(cr, {{x - 0.35, y - 0.05}, {x + 0.2, y - 0.35}, {x + 0.1, y + 0.3}});
         cairo_fill(cr);
         starShape(cr, 6, 0.3, 0.12);
         cairo_fill(cr);
       }},
      {"siphon",
       [](cairo_t* cr) {
         poly(cr, {{-0.85, -0.8},
                   {0.85, -0.8},
                   {0.14, 0.05},
                   {0.14, 0.35},
                   {-0.14, 0.35},
                   {-0.14, 0.05}});
         cairo_fill(cr);
         cairo_move_to(cr, 0, 0.48);
         cairo_curve_to(cr, 0.22, 0.72, 0.22, 0.95, 0, 0.95);
         cairo_curve_to(cr, -0.22, 0.95, -0.22, 0.72, 0, 0.48);
         cairo_fill(cr);
       }},
      {"teleport",
       [](cairo_t* cr) {
         // cairo copies the dash lengths during the call, so a temporary array is enough. The
         // circle's length is about 3.64 and one dash plus gap is 0.52, so seven of them fit
         // almost exactly and no odd piece is left at the joint. The round caps add 0.06 to each
         // end of a dash, which narrows the visible gaps to 0.08.
         cairo_set_dash(cr, std::array<double, 2>{0.32, 0.2}.data(), 2, 0);
         circle(cr, 0, 0, 0.58);
         stroke(cr, 0.12);
         // Dashing is part of the drawing state, so it is switched off here to keep any later
         // stroke in this symbol solid.
         cairo_set_dash(cr, nullptr, 0, 0);
         circle(cr, 0, 0, 0.2);
         cairo_fill(cr);
         for (int i = 0; i < 4; ++i) {
           cairo_save(cr);
           // Each arrowhead is described pointing up and then turned, so the four land on the
           // diagonals, beginning at the upper right. Restoring after each one keeps the turns
           // from adding up.
           cairo_rotate(cr, i * kPi / 2 + kPi / 4);
           poly(cr, {{0, -0.98}, {0.17, -0.76}, {-0.17, -0.76}});
           cairo_fill(cr);
           cairo_restore(cr);
         }
       }},
      {"back",
       [](cairo_t* cr) {
         poly(cr, {{-0.85, 0},
                   {-0.1, -0.7},
                   {-0.1, -0.28},
                   {0.8, -0.28},
                   {0.8, 0.28},
                   {-0.1, 0.28},
                   {-0.1, 0.7}});
         cairo_fill(cr);
       }},
      {"left_arrow",
       [](cairo_t* cr) {
         poly(cr, {{-0.7, 0}, {0.45, -0.9}, {0.45, 0.9}});
         cairo_fill(cr);
       }},
      {"right_arrow",
       [](cairo_t* cr) {
         poly(cr, {{0.7, 0}, {-0.45, -0.9}, {-0.45, 0.9}});
         cairo_fill(cr);
       }},
      {"gift",
       [](cairo_t* cr) {
         roundedRect(cr, -0.75, -0.2, 1.5, 1.05, 0.08);
         roundedRect(cr, -0.88, -0.45, 1.76, 0.3, 0.06);
         cairo_fill(cr);
         // The loops are stroked one at a time. cairo_arc is called here without a new sub-path,
         // so putting both on one path would draw a line between them.
         cairo_arc(cr, -0.28, -0.62, 0.24, 0, 2 * kPi);
         stroke(cr, 0.12);
         cairo_arc(cr, 0.28, -0.62, 0.24, 0, 2 * kPi);
         stroke(cr, 0.12);
         cut(cr);
         line(cr, 0, -0.45, 0, 0.85, 0.14);
         line(cr, -0.88, -0.17, 0.88, -0.17, 0.06);
       }},
      {"cross",
       [](cairo_t* cr) {
         line(cr, -0.6, -0.6, 0.6, 0.6, 0.3);
         line(cr, 0.6, -0.6, -0.6, 0.6, 0.3);
       }},
      {"check",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.7, 0.02);
         cairo_line_to(cr, -0.2, 0.55);
         cairo_line_to(cr, 0.72, -0.55);
         stroke(cr, 0.3);
       }},
      {"quill",
       [](cairo_t* cr) {
         cairo_move_to(cr, 0.85, -0.9);
         cairo_curve_to(cr, 0.2, -0.75, -0.45, -0.1, -0.55, 0.55);
         cairo_curve_to(cr, -0.05, 0.3, 0.65, -0.3, 0.85, -0.9);
         cairo_fill(cr);
         // The shaft is drawn before the switch to cutting. After cut() it would vanish, while the
         // groove below needs the feather to be there already.
         line(cr, -0.5, 0.45, -0.8, 0.9, 0.09);
         cut(cr);
         cairo_move_to(cr, 0.7, -0.75);
         cairo_curve_to(cr, 0.2, -0.45, -0.2, 0.0, -0.45, 0.45);
         stroke(cr, 0.05);
       }},
      {"letter_f", [](cairo_t* cr) { letter(cr, "f", 1.9, 0.05); }},
      {"letter_g", [](cairo_t* cr) { letter(cr, "g+", 1.5, 0.0); }},
      {"question", [](cairo_t* cr) { letter(cr, "?", 2.0, 0.05); }},
      {"bird",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.95, 0.35);
         cairo_curve_to(cr, -0.3, 0.75, 0.45, 0.55, 0.6, -0.2);
         cairo_line_to(cr, 0.95, -0.45);
         cairo_line_to(cr, 0.62, -0.48);
         cairo_curve_to(cr, 0.45, -0.8, 0.05, -0.75, 0.05, -0.35);
         cairo_curve_to(cr, -0.35, -0.4, -0.7, -0.6, -0.85, -0.85);
         cairo_curve_to(cr, -0.95, -0.4, -0.7, -0.05, -0.45, 0.05);
         cairo_curve_to(cr, -0.6, 0.15, -0.8, 0.2, -0.95, 0.35);
         cairo_fill(cr);
       }},
      {"restart",
       [](cairo_t* cr) {
         // The arc covers 306 degrees and leaves a 54 degree opening centred on the top.
         cairo_arc(cr, 0, 0, 0.62, -kPi * 0.35, kPi * 1.35);
         stroke(cr, 0.2);
         // The head sits on the arc's first point, at about (0.28, -0.55), worked out from the
         // same angle and radius, so keep the two lines in step.
         const double a = -kPi * 0.35, x = 0.62 * std::cos(a), y = 0.62 * std::sin(a);
         poly(cr, {{x + 0.32, y - 0.12}, {x - 0.25, y - 0.3}, {x - 0.02, y + 0.3}});
         cairo_fill(cr);
       }},
      {"menu",
       [](cairo_t* cr) {
         poly(cr, {{0, -0.9},
                   {0.92, -0.05},
                   {0.62, -0.05},
                   {0.62, 0.85},
                   {-0.62, 0.85},
                   {-0.62, -0.05},
                   {-0.92, -0.05}});
         cairo_fill(cr);
         cut(cr);
         // The drawing is a house. The doorway ends at 0.85, level with the bottom wall, so it is
         // open at the foot.
         roundedRect(cr, -0.17, 0.3, 0.34, 0.55, 0.05);
         cairo_fill(cr);
       }},
      {"stats",
       [](cairo_t* cr) {
         // Each bar's top and height add up to 0.85, so the three share one base line: 0.1 + 0.75,
         // -0.35 + 1.2 and -0.8 + 1.65.
         roundedRect(cr, -0.8, 0.1, 0.4, 0.75, 0.06);
         roundedRect(cr, -0.2, -0.35, 0.4, 1.2, 0.06);
         roundedRect(cr, 0.4, -0.8, 0.4, 1.65, 0.06);
         cairo_fill(cr);
       }},
      {"trophy",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.55, -0.8);
         cairo_line_to(cr, 0.55, -0.8);
         cairo_curve_to(cr, 0.55, -0.05, 0.3, 0.2, 0, 0.22);
         cairo_curve_to(cr, -0.3, 0.2, -0.55, -0.05, -0.55, -0.8);
         cairo_fill(cr);
         // The left handle sweeps through pi, bulging left, and the right one through 0, bulging
         // right. The cup has been filled by now, so neither arc is tied to it by a line.
         cairo_arc(cr, -0.55, -0.45, 0.27, kPi * 0.5, kPi * 1.5);
         stroke(cr, 0.11);
         cairo_arc(cr, 0.55, -0.45, 0.27, -kPi * 0.5, kPi * 0.5);
         stroke(cr, 0.11);
         roundedRect(cr, -0.1, 0.15, 0.2, 0.45, 0.04);
         roundedRect(cr, -0.45, 0.58, 0.9, 0.3, 0.06);
         cairo_fill(cr);
       }},
      {"book",
       [](cairo_t* cr) {
         poly(cr, {{-0.05, -0.55}, {-0.92, -0.75}, {-0.92, 0.6}, {-0.05, 0.82}});
         poly(cr, {{0.05, -0.55}, {0.92, -0.75}, {0.92, 0.6}, {0.05, 0.82}});
         cairo_fill(cr);
         cut(cr);
         for (int i = 0; i < 3; ++i) {
           const double y = -0.35 + i * 0.3;
           // The lines drop by 0.1 towards the spine to follow the slant of the pages, with rows
           // at -0.35, -0.05 and 0.25.
           line(cr, -0.75, y - 0.1, -0.25, y, 0.06);
           line(cr, 0.25, y, 0.75, y - 0.1, 0.06);
         }
       }},
      {"skip",
       [](cairo_t* cr) {
         poly(cr, {{-0.85, -0.65}, {-0.1, 0}, {-0.85, 0.65}});
         poly(cr, {{-0.15, -0.65}, {0.6, 0}, {-0.15, 0.65}});
         cairo_fill(cr);
         roundedRect(cr, 0.62, -0.65, 0.18, 1.3, 0.05);
         cairo_fill(cr);
       }},
      {"scroll",
       [](cairo_t* cr) {
         roundedRect(cr, -0.6, -0.75, 1.2, 1.5, 0.06);
         roundedRect(cr, -0.78, -0.92, 1.56, 0.28, 0.14);
         roundedRect(cr, -0.78, 0.64, 1.56, 0.28, 0.14);
         cairo_fill(cr);
         cut(cr);
         for (int i = 0; i < 4; ++i)
           line(cr, -0.38, -0.42 + i * 0.28, 0.38, -0.42 + i * 0.28, 0.07);
       }},
      {"medal",
       [](cairo_t* cr) {
         poly(cr, {{-0.55, -0.95}, {-0.2, -0.95}, {0.1, -0.2}, {-0.25, -0.2}});
         poly(cr, {{0.55, -0.95}, {0.2, -0.95}, {-0.1, -0.2}, {0.25, -0.2}});
         cairo_fill(cr);
         circle(cr, 0, 0.3, 0.6);
         cairo_fill(cr);
         cut(cr);
         cairo_save(cr);
         // The save copies the operator too, so the star is still cut and not painted. It reaches
         // 0.36 upwards but only about 0.29 downwards, and moving it 0.02 below the disc's centre
         // evens that out a little.
         cairo_translate(cr, 0, 0.32);
         starShape(cr, 5, 0.36, 0.15);
         cairo_fill(cr);
         cairo_restore(cr);
       }},
      {"gear",
       [](cairo_t* cr) {
         constexpr int kTeeth = 8;
         for (int i = 0; i < kTeeth * 4; ++i) {
           const double a = i * 2 * kPi / (kTeeth * 4);
           // Each tooth takes four corners: two at radius 0.95 for its top, then two at 0.7 for
           // the gap. Eight teeth make 32 corners, 11.25 degrees apart, and the slanted edges come
           // from the steps between the radii.
           const double r = (i % 4 == 0 || i % 4 == 1) ? 0.95 : 0.7;
           if (i == 0)
             cairo_move_to(cr, r * std::cos(a), r * std::sin(a));
           else
             cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
         }
         cairo_close_path(cr);
         cairo_fill(cr);
         cut(cr);
         circle(cr, 0, 0, 0.3);
         cairo_fill(cr);
       }},
      {"light",
       [](cairo_t* cr) {
         // Solid white up to 35 percent of the radius, then fading to nothing at the rim. The fade
         // survives because drawSymbol uses the group's opacity as its mask.
         cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
         cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
         cairo_pattern_add_color_stop_rgba(p, 0.35, 1, 1, 1, 1);
         cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
         cairo_set_source(cr, p);
         circle(cr, 0, 0, 1);
         cairo_fill(cr);
         cairo_pattern_destroy(p);
         // The star needs plain white again, since with the gradient still set its points would
         // fade out too. Turning it by pi / 8, half the angle between tips, puts a gap at the top
         // in place of a tip.
         cairo_set_source_rgba(cr, 1, 1, 1, 1);
         starShape(cr, 8, 1.0, 0.3, kPi / 8);
         cairo_fill(cr);
       }},
      {"compass",
       [](cairo_t* cr) {
         circle(cr, 0, 0, 0.85);
         stroke(cr, 0.13);
         poly(cr, {{0, -0.68}, {0.2, 0}, {0, 0.68}, {-0.2, 0}});
         cairo_fill(cr);
         cut(cr);
         poly(cr, {{0, 0.1}, {0.12, 0.05}, {0, 0.55}, {-0.12, 0.05}});
         cairo_fill(cr);
       }},
      {"darkmite",
       [](cairo_t* cr) {
         for (int s = -1; s <= 1; s += 2)
           for (int i = 0; i < 3; ++i) {
             const double y = -0.15 + i * 0.28;
             cairo_move_to(cr, 0, y);
             // The sign s mirrors the leg to the other side. Each leg starts at x = 0, and the
             // body filled afterwards covers the inner ends.
             cairo_curve_to(cr, s * 0.55, y - 0.35, s * 0.8, y - 0.1, s * 0.95, y + 0.25);
             stroke(cr, 0.09);
           }
         circle(cr, 0, 0.05, 0.5);
         cairo_fill(cr);
         cut(cr);
         circle(cr, -0.18, -0.05, 0.1);
         circle(cr, 0.18, -0.05, 0.1);
         cairo_fill(cr);
       }},
      {"specter",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.65, 0.85);
         cairo_line_to(cr, -0.65, -0.2);
         cairo_arc(cr, 0, -0.2, 0.65, kPi, 2 * kPi);
         cairo_line_to(cr, 0.65, 0.85);
         // The hem is made of three arches drawn from right to left, each 0.433 wide. They end at
         // -0.649, and closing the path makes up the last 0.001 to the left side at -0.65.
         for (int i = 0; i < 3; ++i) {
           const double x0 = 0.65 - i * 0.433;
           cairo_curve_to(cr, x0 - 0.1, 0.6, x0 - 0.33, 0.6, x0 - 0.433, 0.85);
         }
         cairo_close_path(cr);
         cairo_fill(cr);
         cut(cr);
         circle(cr, -0.24, -0.25, 0.13);
         circle(cr, 0.24, -0.25, 0.13);
         cairo_fill(cr);
       }},
      {"warpod",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.85, 0.0);
         cairo_curve_to(cr, -0.85, -0.95, 0.85, -0.95, 0.85, 0.0);
         cairo_close_path(cr);
         cairo_fill(cr);
         for (int i = 0; i < 5; ++i) {
           const double x = -0.6 + i * 0.3;
           // The tentacles start at -0.05, slightly inside the dome, whose flat edge is at 0, so
           // no gap shows. They must come before the cut below.
           cairo_move_to(cr, x, -0.05);
           cairo_curve_to(cr, x + 0.15, 0.3, x - 0.15, 0.6, x + 0.05, 0.92);
           stroke(cr, 0.11);
         }
         cut(cr);
         circle(cr, -0.3, -0.32, 0.1);
         circle(cr, 0.3, -0.32, 0.1);
         cairo_fill(cr);
       }},
      {"note",
       [](cairo_t* cr) {
         cairo_save(cr);
         cairo_translate(cr, -0.3, 0.55);
         cairo_rotate(cr, -0.4);
         // Scaling turns the circle into an oval, which is then tilted. The restore comes before
         // the stem because a stroke's width goes through the current matrix, and the squash would
         // make the line uneven.
         cairo_scale(cr, 1, 0.72);
         circle(cr, 0, 0, 0.33);
         cairo_fill(cr);
         cairo_restore(cr);
         line(cr, 0.0, 0.5, 0.0, -0.85, 0.12);
         cairo_move_to(cr, 0.0, -0.85);
         cairo_curve_to(cr, 0.35, -0.6, 0.6, -0.5, 0.45, -0.1);
         stroke(cr, 0.12);
       }},
      {"flame",
       [](cairo_t* cr) {
         cairo_move_to(cr, 0, -0.98);
         cairo_curve_to(cr, 0.25, -0.5, 0.75, -0.25, 0.7, 0.3);
         cairo_curve_to(cr, 0.65, 0.75, 0.3, 0.95, 0, 0.95);
         cairo_curve_to(cr, -0.3, 0.95, -0.65, 0.75, -0.7, 0.3);
         cairo_curve_to(cr, -0.72, -0.1, -0.35, -0.3, -0.3, -0.6);
         cairo_curve_to(cr, -0.1, -0.45, -0.05, -0.7, 0, -0.98);
         cairo_fill(cr);
         cut(cr);
         cairo_move_to(cr, 0, -0.05);
         cairo_curve_to(cr, 0.15, 0.2, 0.35, 0.35, 0.3, 0.6);
         cairo_curve_to(cr, 0.25, 0.8, -0.25, 0.8, -0.3, 0.6);
         cairo_curve_to(cr, -0.32, 0.35, -0.1, 0.25, 0, -0.05);
         cairo_fill(cr);
       }},
      {"spiral",
       [](cairo_t* cr) {
         // Two and a half turns in steps of 7.5 degrees, fine enough to look curved. The radius
         // grows from 0.06 to 0.92, so the turns lie 0.344 apart and the 0.14 stroke leaves about
         // 0.2 clear between them.
         for (int i = 0; i <= 120; ++i) {
           const double t = i / 120.0, a = t * 5 * kPi, r = 0.06 + 0.86 * t;
           if (i == 0)
             cairo_move_to(cr, r * std::cos(a), r * std::sin(a));
           else
             cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
         }
         stroke(cr, 0.14);
       }},
      {"lotus",
       [](cairo_t* cr) {
         // Five copies of one petal fan out around (0, 0.6), at 0.5 radians apiece from -1 to 1.
         // Without the restore in each pass, the shifts and turns would pile up.
         for (int i = -2; i <= 2; ++i) {
           cairo_save(cr);
           cairo_translate(cr, 0, 0.6);
           cairo_rotate(cr, i * 0.5);
           cairo_move_to(cr, 0, 0);
           cairo_curve_to(cr, 0.38, -0.45, 0.22, -1.0, 0, -1.25);
           cairo_curve_to(cr, -0.22, -1.0, -0.38, -0.45, 0, 0);
           cairo_fill(cr);
           cairo_restore(cr);
         }
         roundedRect(cr, -0.7, 0.62, 1.4, 0.16, 0.08);
         cairo_fill(cr);
       }},
      {"plus",
       [](cairo_t* cr) {
         line(cr, -0.62, 0, 0.62, 0, 0.32);
         line(cr, 0, -0.62, 0, 0.62, 0.32);
       }},
      {"cart",
       [](cairo_t* cr) {
         cairo_move_to(cr, -0.95, -0.75);
         cairo_line_to(cr, -0.65, -0.75);
         cairo_line_to(cr, -0.4, 0.35);
         cairo_line_to(cr, 0.65, 0.35);
         stroke(cr, 0.12);
         poly(cr, {{-0.58, -0.5}, {0.9, -0.5}, {0.7, 0.15}, {-0.44, 0.15}});
         cairo_fill(cr);
         circle(cr, -0.3, 0.68, 0.16);
         circle(cr, 0.52, 0.68, 0.16);
         cairo_fill(cr);
       }},
      {"rune",
       [](cairo_t* cr) {
         poly(cr, {{0, -0.95}, {0.72, 0}, {0, 0.95}, {-0.72, 0}});
         cairo_fill(cr);
         cut(cr);
         line(cr, 0, -0.55, 0, 0.55, 0.11);
         line(cr, 0, -0.15, 0.28, -0.4, 0.11);
         line(cr, 0, 0.15, -0.28, 0.4, 0.11);
       }},
      {"host",
       [](cairo_t* cr) {
         circle(cr, 0, 0.2, 0.2);
         cairo_fill(cr);
         line(cr, 0, 0.2, 0, 0.92, 0.13);
         for (int i = 1; i <= 2; ++i) {
           // The waves are centred on the ball, with radii of 0.42 and 0.72, and span 108 degrees
           // evenly about the vertical.
           cairo_arc(cr, 0, 0.2, 0.3 * i + 0.12, -kPi * 0.8, -kPi * 0.2);
           stroke(cr, 0.11);
         }
         line(cr, -0.45, 0.92, 0.45, 0.92, 0.13);
       }},
      {"join",
       [](cairo_t* cr) {
         cairo_save(cr);
         cairo_rotate(cr, -kPi / 4);
         // The corner radius is half the height, so each link has fully round ends. The links
         // overlap from -0.1 to 0.1, which makes them look chained.
         roundedRect(cr, -0.85, -0.28, 0.95, 0.56, 0.28);
         stroke(cr, 0.14);
         roundedRect(cr, -0.1, -0.28, 0.95, 0.56, 0.28);
         stroke(cr, 0.14);
         cairo_restore(cr);
       }},
  };
  return t;
}

}  // namespace

// Call it with an empty path and a size other than zero. cairo_save does not cover the path, so
// leftovers would be painted by the symbol's first fill, and a zero scale puts the cairo context
// into an error state. The name is looked up before anything is touched. With a size of 80 the
// scale is 40, so a point at x = 0.5 lands 20 to the right of cx.
bool drawSymbol(cairo_t* cr, const std::string& name, double cx, double cy, double size, Rgb color,
                double alpha) {
  const auto& t = table();
  const auto it = t.find(name);
  if (it == t.end()) return false;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, size / 2, size / 2);
  // Drawn in white into a group that then masks the colour, so the shapes
  // can use gradients of opacity and cut holes freely.
  cairo_push_group(cr);
  // The group inherits the caller's source, which may be translucent, so it is set to solid white.
  // From here on just the opacity counts.
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  it->second(cr);
  // Popping also restores the state saved by the push, which undoes any cut, dash or line width
  // the drawing left behind. The returned pattern belongs to this function, so it has to be
  // destroyed below.
  cairo_pattern_t* shape = cairo_pop_group(cr);
  // The colour is set after the pop, which has just restored the old source. The two opacities
  // multiply: an edge at 0.5 with an alpha of 0.4 paints at 0.2.
  setColor(cr, color, alpha);
  cairo_mask(cr, shape);
  cairo_pattern_destroy(shape);
  cairo_restore(cr);
  return true;
}

// Returns copies of the map's keys in sorted order, which are exactly the names that drawSymbol
// accepts.
std::vector<std::string> symbolNames() {
  std::vector<std::string> out;
  for (const auto& [name, fn] : table()) out.push_back(name);
  return out;
}

}  // namespace art
