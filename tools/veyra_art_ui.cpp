// Painters for the interface: translucent panels with glowing edges and
// their outer glows, image buttons and their pressed twins, icons, text
// plates, bars and knobs, masks, the label bubble, the logo, the credits,
// the tutorial cards, the mode emblems, the countdown dial and the cinema
// frame.
#include "tools/veyra_art_ui.h"

#include <algorithm>
#include <cmath>

#include "tools/veyra_art_symbols.h"

namespace art {

namespace {

const Rgb kInk{0.04, 0.05, 0.09};  // the panels' dark glass

// Turns the false that drawSymbol returns for an unknown name into an error that gives the
// picture's path and the name. Otherwise a misspelt name would produce a picture with its symbol
// silently missing.
void symbolOrFail(cairo_t* cr, const ImageSpec& s, const std::string& name, double cx, double cy,
                  double size, Rgb c, double alpha = 1) {
  if (!drawSymbol(cr, name, cx, cy, size, c, alpha))
    throw ManifestError("manifest (" + s.path + "): unknown symbol \"" + name + "\"");
}

// A symbol with a soft halo of its own colour behind it.
void glowingSymbol(Canvas& cv, const ImageSpec& s, const std::string& name, double cx, double cy,
                   double size, Rgb c, double blur) {
  cairo_t* cr = cv.cr();
  // This box is never painted. It is on the path just while the scratch surface is made, and
  // cairo_new_path then drops it, because the symbol's first fill would otherwise paint the whole
  // square.
  cairo_rectangle(cr, cx - size / 2, cy - size / 2, size, size);
  Scratch halo(cr, blur * 1.5 + 2);
  cairo_new_path(cr);
  symbolOrFail(halo.cr(), s, name, cx, cy, size, c);
  halo.canvas().blur(blur);
  halo.paintBack(cr, 0.9);
  // The sharp symbol goes on top of its blurred copy and is a little lighter, so that it stands
  // out from a halo of the same colour.
  symbolOrFail(cr, s, name, cx, cy, size, lighten(c, 0.25));
}

// Text with a blurred glow behind it.
void glowingText(Canvas& cv, const std::string& text, const TextStyle& st, double x, double y,
                 Rgb fill, Rgb glowColor, double blur, double glowAlpha = 0.9) {
  cairo_t* cr = cv.cr();
  // An alpha of 0 skips the glow altogether, which framed text plates use. The text path is built
  // again below for the sharp fill.
  if (glowAlpha > 0) {
    textPath(cr, text, st, x, y);
    glowPath(cr, glowColor, glowAlpha, blur, 2);
  }
  textPath(cr, text, st, x, y);
  setColor(cr, fill, 1);
  cairo_fill(cr);
}

// The game's glass panel: dark translucent fill, a lit edge and a faint
// sheen along the top.
void glassPanel(Canvas& cv, double x, double y, double w, double h, double radius, Rgb c) {
  // The layers go on from back to front: dark fill, inner glow, sharp edge, sheen. The insets are
  // fixed amounts, so width and height need to be well above 8 and the radius above 3.
  cairo_t* cr = cv.cr();
  roundedRect(cr, x, y, w, h, radius);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(fill, 0, kInk.r + 0.03, kInk.g + 0.05, kInk.b + 0.09, 0.88);
  cairo_pattern_add_color_stop_rgba(fill, 1, kInk.r, kInk.g, kInk.b, 0.92);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
  // Inner glow along the edge.
  Canvas edge(cv.width(), cv.height());
  // The glow is stroked on a canvas of its own, as blurring the picture itself would smear the
  // fill and whatever else is already there.
  roundedRect(edge.cr(), x + 2, y + 2, w - 4, h - 4, radius - 2);
  cairo_set_line_width(edge.cr(), 6);
  setColor(edge.cr(), c, 1);
  cairo_stroke(edge.cr());
  edge.blur(7);
  cairo_save(cr);
  roundedRect(cr, x, y, w, h, radius);
  // The clip holds back the half of the blur that falls outside the outline, so the light spreads
  // inwards and the surroundings stay clear.
  cairo_clip(cr);
  paintCanvas(cr, edge, 0, 0, 0.7);
  cairo_restore(cr);
  roundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, radius - 1.5);
  cairo_set_line_width(cr, 2);
  setColor(cr, lighten(c, 0.35), 0.95);
  cairo_stroke(cr);
  // Sheen.
  cairo_save(cr);
  roundedRect(cr, x + 4, y + 4, w - 8, h * 0.35, radius - 3);
  // The fade ends at 35 percent of the height, while the filled strip starts 4 lower and so ends 4
  // lower. Those last rows take the final stop, which is fully transparent, and no lower edge is
  // visible.
  cairo_pattern_t* sheen = cairo_pattern_create_linear(0, y, 0, y + h * 0.35);
  cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.08);
  cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0);
  cairo_set_source(cr, sheen);
  cairo_fill(cr);
  cairo_pattern_destroy(sheen);
  cairo_restore(cr);
}

void paintPanel(Canvas& cv, const ImageSpec& s) {
  const double radius = s.number("radius", 24);
  glassPanel(cv, 1, 1, s.w - 2, s.h - 2, radius, s.color());
}

// Draws a blurred frame around an inner box that is centred in the picture. At 400 by 200 with the
// defaults, the box is 360 by 180 and the smaller margin is 10, which gives a stroke of 9 and a
// blur of 5.5. The blur covers the whole canvas, so it has to come before any step that should
// stay sharp.
void paintPanelGlow(Canvas& cv, const ImageSpec& s) {
  const double iw = s.number("inner_w", s.w * 0.9), ih = s.number("inner_h", s.h * 0.9);
  const double x = (s.w - iw) / 2, y = (s.h - ih) / 2, margin = std::min(x, y);
  cairo_t* cr = cv.cr();
  roundedRect(cr, x, y, iw, ih, s.number("radius", 24));
  cairo_set_line_width(cr, margin * 0.9);
  setColor(cr, s.color(), 1);
  cairo_stroke(cr);
  cv.blur(margin * 0.55);
  // The panel covers the middle; keep the inside faint so the glow reads as
  // light spilling past the frame.
  cairo_save(cr);
  roundedRect(cr, x + margin, y + margin, iw - 2 * margin, ih - 2 * margin, 8);
  cairo_clip(cr);
  // DEST_OUT removes paint in proportion to the source's opacity, so 0.6 leaves 40 percent of the
  // glow inside the clip and does not touch the rest.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Paints a background by shape, then the symbol, then the label, both centred on the same point. A
// state other than "over" counts as normal. A shape that matches no branch gets no background, but
// its symbol and label are still drawn.
void paintButton(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h, cx = w / 2, cy = h / 2;
  const bool over = s.text("state", "normal") == "over";
  const Rgb c = over ? lighten(s.color(), 0.3) : s.color();
  const std::string shape = s.text("shape", "disc");
  const double m = std::min(w, h);
  if (shape == "disc") {
    if (over) glow(cr, cx, cy, m / 2, c, 0.6, 0.5, 1.5);
    // The lit disc is slightly smaller, 40 against 42 for a button 100 across, which leaves more
    // of the glow around it in view.
    cairo_arc(cr, cx, cy, m * (over ? 0.4 : 0.42), 0, 2 * kPi);
    setColor(cr, kInk, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2.5);
    setColor(cr, c, 1);
    cairo_stroke(cr);
  } else if (shape == "bar") {
    if (over) {
      roundedRect(cr, 4, 4, w - 8, h - 8, h / 2 - 4);
      glowPath(cr, c, 0.9, 6, 1);
    }
    // A radius of half the height makes the ends fully round. The margins of 6 and 8 leave room
    // for the glow drawn beneath.
    glassPanel(cv, 6, 8, w - 12, h - 16, (h - 16) / 2, c);
  } else if (shape == "tile") {
    if (over) {
      roundedRect(cr, 3, 3, w - 6, h - 6, m * 0.2);
      glowPath(cr, c, 0.9, 5, 1);
    }
    glassPanel(cv, over ? 6 : 3, over ? 6 : 3, w - (over ? 12 : 6), h - (over ? 12 : 6), m * 0.2,
               c);
  } else if (shape == "outline") {
    roundedRect(cr, 4, 4, w - 8, h - 8, m * 0.16);
    glowStroke(cr, c, 2.5, 1, 3);
  }
  const std::string symbol = s.text("symbol"), label = s.text("label");
  if (!symbol.empty()) {
    // With no background to fit into, the symbol takes up 90 percent of the shorter side instead
    // of 42.
    const double size = shape == "none" ? m * 0.9 : m * 0.42;
    if (shape == "none" || over)
      glowingSymbol(cv, s, symbol, cx, cy, size, c, over ? 5 : 3);
    else
      symbolOrFail(cr, s, symbol, cx, cy, size, lighten(c, 0.5));
  }
  if (!label.empty()) {
    TextStyle st{h * 0.36, true, Align::Centre};
    // The size starts at 36 percent of the height and is then fitted to 70 percent of the width,
    // so long labels get smaller type and are not cut off.
    st.size = fitTextSize(cr, label, st, w * 0.7);
    glowingText(cv, label, st, cx, cy, {1, 1, 1}, c, 4, over ? 0.9 : 0.4);
  }
}

void paintIcon(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  // `pad`: a clear margin on each side, as a share of the picture, for icons
  // that a label follows closely.
  const double w = s.w, h = s.h, cx = w / 2, cy = h / 2,
               m = std::min(w, h) * (1 - 2 * std::clamp(s.number("pad", 0), 0.0, 0.4));
  const Rgb c = s.color();
  const std::string shape = s.text("shape", "disc");
  const std::string label = s.text("label");
  if (shape == "disc") {
    cairo_arc(cr, cx, cy, m * 0.46, 0, 2 * kPi);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy - m * 0.15, 0, cx, cy, m * 0.46);
    cairo_pattern_add_color_stop_rgba(p, 0, kInk.r + 0.08, kInk.g + 0.09, kInk.b + 0.12, 0.95);
    cairo_pattern_add_color_stop_rgba(p, 1, kInk.r, kInk.g, kInk.b, 0.95);
    cairo_set_source(cr, p);
    // The path is kept so that the border below follows the very same circle.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, std::max(1.5, m * 0.04));
    setColor(cr, c, 0.95);
    cairo_stroke(cr);
    glowingSymbol(cv, s, s.text("symbol", "star"), cx, cy, m * 0.52, c, m * 0.06);
  } else {
    glowingSymbol(cv, s, s.text("symbol", "star"), cx, cy, m * 0.78, c, m * 0.07);
  }
  if (!label.empty()) {
    // A small count badge in the lower right.
    TextStyle st{m * 0.26, true, Align::Centre};
    st.size = fitTextSize(cr, label, st, m * 0.55);
    double tw = 0, th = 0;
    // Measured after the size has been fitted, since the badge's width follows from the text as it
    // will be drawn. A fitted size of 20 gives a badge 23 high.
    measureText(cr, label, st, tw, th);
    const double bw = tw + m * 0.12, bh = st.size * 1.15;
    const double bx = w - bw - 1, by = h - bh - 1;
    roundedRect(cr, bx, by, bw, bh, bh / 2);
    setColor(cr, kInk, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    setColor(cr, c, 0.9);
    cairo_stroke(cr);
    textPath(cr, label, st, bx + bw / 2, by + bh / 2);
    setColor(cr, {1, 1, 1}, 1);
    cairo_fill(cr);
  }
}

void paintIconFrame(Canvas& cv, const ImageSpec& s) {
  glassPanel(cv, 3, 3, s.w - 6, s.h - 6, std::min(s.w, s.h) * 0.22, s.color());
}

void paintTextPlate(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const std::string label = s.text("label");
  const Rgb c = s.color();
  TextStyle st{s.number("size", s.h * 0.6), s.flag("bold"), Align::Centre};
  const bool framed = s.flag("frame");
  // A framed plate leaves more room at the sides, because its rounded ends would otherwise run
  // into the first and last letters.
  st.size = fitTextSize(cr, label, st, s.w * (framed ? 0.82 : 0.92));
  if (framed) {
    const Rgb fill = s.color("fill", kInk);
    roundedRect(cr, 1.5, 1.5, s.w - 3, s.h - 3, (s.h - 3) / 2);
    setColor(cr, fill, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    setColor(cr, s.color("glow", lighten(fill, 0.4)), 0.9);
    cairo_stroke(cr);
  }
  // Without a "glow" entry the text glows in its own colour, whereas the frame's border above
  // falls back to a lighter shade of the fill.
  const Rgb glowColor = s.color("glow", c);
  // This branch returns early, so the picture holds the glow without the sharp text on top.
  if (s.flag("glow_only")) {
    textPath(cr, label, st, s.w / 2.0, s.h / 2.0);
    cairo_set_line_width(cr, st.size * 0.18);
    cairo_stroke_preserve(cr);
    glowPath(cr, c, 1, st.size * 0.25, 2);
    return;
  }
  glowingText(cv, label, st, s.w / 2.0, s.h / 2.0, c, glowColor, std::max(2.0, st.size * 0.15),
              framed ? 0.0 : 0.8);
}

void paintHighlight(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const Rgb c = s.color();
  roundedRect(cr, 4, 4, s.w - 8, s.h - 8, (s.h - 8) / 2);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, s.h);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0.15);
  // The band is strongest halfway down, at 0.45, and fades to 0.15 at the top and bottom.
  cairo_pattern_add_color_stop_rgba(p, 0.5, c.r, c.g, c.b, 0.45);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0.15);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // cairo_fill has cleared the path, so the outline is built again for the glow.
  roundedRect(cr, 4, 4, s.w - 8, s.h - 8, (s.h - 8) / 2);
  glowPath(cr, c, 0.35, 3, 1);
}

void paintBarPiece(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h;
  const Rgb c = s.color();
  const std::string part = s.text("part");
  // Fills a rounded box with a shade that runs from light to dark over the box's own height,
  // wherever it sits in the picture. It is shared by the vertical knob and the vertical rail.
  auto lit = [&](double x, double y, double ww, double hh, double r, double alpha) {
    roundedRect(cr, x, y, ww, hh, r);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + hh);
    const Rgb top = lighten(c, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r * 0.8, c.g * 0.8, c.b * 0.8, alpha);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  };
  if (part == "knob" || part == "knob_v") {
    const double r = std::min(w, h) / 2;
    glow(cr, w / 2, h / 2, r, c, 0.6, 0.4, 1.5);
    if (part == "knob") {
      cairo_arc(cr, w / 2, h / 2, r * 0.55, 0, 2 * kPi);
      setColor(cr, lighten(c, 0.5), 1);
      cairo_fill(cr);
    } else {
      lit(w * 0.2, h * 0.1, w * 0.6, h * 0.8, w * 0.3, 1);
    }
  } else if (part == "rail_v") {
    lit(w * 0.3, 1, w * 0.4, h - 2, w * 0.2, 0.5);
  } else if (part == "toggle") {
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
    setColor(cr, c, 0.85);
    cairo_fill(cr);
  } else if (part == "toggle_light") {
    glow(cr, w / 2, h / 2, std::min(w, h) / 2, c, 0.9, 0.45, 1.4);
    cairo_arc(cr, w / 2, h / 2, std::min(w, h) * 0.28, 0, 2 * kPi);
    setColor(cr, lighten(c, 0.6), 1);
    cairo_fill(cr);
  } else if (part == "rail_fill" || part == "bar_fill") {
    // Flat along its length, so stretching it does not smear a shape.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    const Rgb top = lighten(c, 0.5);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.5, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r * 0.6, c.g * 0.6, c.b * 0.6, 1);
    cairo_rectangle(cr, 0, h * 0.15, w, h * 0.7);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else if (part == "rail_empty") {
    // The empty rail is thinner than the filled one: at a height of 20 it covers 4 to 16 and the
    // fill covers 3 to 17, so the fill hides it when the two are laid over each other.
    cairo_rectangle(cr, 0, h * 0.2, w, h * 0.6);
    setColor(cr, c, 0.9);
    cairo_fill(cr);
  } else if (part == "bar_base") {
    roundedRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
    setColor(cr, kInk, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.5);
    setColor(cr, c, 0.8);
    cairo_stroke(cr);
  } else if (part == "bar_end") {
    // The left cap: rounded on the left, flat on the right.
    cairo_move_to(cr, w, h * 0.12);
    cairo_line_to(cr, h * 0.45, h * 0.12);
    // Going the negative way from the top to the bottom takes the arc round the left side. Its
    // radius of 0.38 of the height about the middle meets the straight edges at 0.12 and 0.88.
    cairo_arc_negative(cr, h * 0.45, h / 2, h * 0.38, -kPi / 2, kPi / 2);
    cairo_line_to(cr, w, h * 0.88);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    const Rgb top = lighten(c, 0.5);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r * 0.6, c.g * 0.6, c.b * 0.6, 1);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  } else {
    throw ManifestError("manifest (" + s.path + "): unknown bar part \"" + part + "\"");
  }
}

// Solid white inside the rounded box and untouched outside. The inset comes off both sides, so it
// must stay below half the width and height: 128 with the default of 4 leaves 120.
void paintMask(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double inset = s.number("inset", 4);
  roundedRect(cr, inset, inset, s.w - 2 * inset, s.h - 2 * inset, s.number("radius", 12));
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_fill(cr);
}

void paintBubble(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h;
  const Rgb c = s.color();
  const std::string part = s.text("part");
  // A pointer piece 100 high has its band from 2 to 76 and uses the rest for the tip. An edge or
  // fill piece has the same band at a height of 78, so the heights must keep this ratio for the
  // pieces to line up.
  const double bh = part == "pointer" ? h * 0.78 : h;  // the bubble's band
  const double top = 2, bottom = bh - 2;
  // Fills the strip and draws its top and bottom lines but no upright ones, so neighbouring pieces
  // can meet without a visible seam.
  auto band = [&](double x0, double x1) {
    cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
    setColor(cr, kInk, 0.88);
    cairo_fill(cr);
    for (double y : {top + 1, bottom - 1}) {
      cairo_move_to(cr, x0, y);
      cairo_line_to(cr, x1, y);
    }
    cairo_set_line_width(cr, 2);
    setColor(cr, c, 1);
    cairo_stroke(cr);
  };
  if (part == "edge") {
    const double r = (bottom - top) / 2;
    cairo_move_to(cr, w, top);
    cairo_line_to(cr, r + 1, top);
    cairo_arc_negative(cr, r + 1, top + r, r, -kPi / 2, kPi / 2);
    cairo_line_to(cr, w, bottom);
    cairo_close_path(cr);
    setColor(cr, kInk, 0.88);
    cairo_fill(cr);
    // The outline is a second path, left open on the right where the next piece joins. Its arc is
    // 1 smaller, which keeps the line, 2 wide, inside the filled shape.
    cairo_move_to(cr, w, top + 1);
    cairo_line_to(cr, r + 1, top + 1);
    cairo_arc_negative(cr, r + 1, top + r, r - 1, -kPi / 2, kPi / 2);
    cairo_line_to(cr, w, bottom - 1);
    cairo_set_line_width(cr, 2);
    setColor(cr, c, 1);
    cairo_stroke(cr);
  } else if (part == "fill") {
    band(0, w);
  } else {
    band(0, w);
    cairo_move_to(cr, w * 0.2, bottom - 1);
    cairo_line_to(cr, w / 2, h - 2);
    cairo_line_to(cr, w * 0.8, bottom - 1);
    cairo_close_path(cr);
    setColor(cr, kInk, 0.88);
    cairo_fill(cr);
    cairo_move_to(cr, 0, bottom - 1);
    cairo_line_to(cr, w * 0.2, bottom - 1);
    cairo_line_to(cr, w / 2, h - 2);
    cairo_line_to(cr, w * 0.8, bottom - 1);
    cairo_line_to(cr, w, bottom - 1);
    cairo_set_line_width(cr, 2);
    setColor(cr, c, 1);
    cairo_stroke(cr);
  }
}

void paintLogo(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const Rgb c = s.color(), g = s.color("glow", {1, 0.6, 0.2});
  const std::string title = s.text("title"), sub = s.text("subtitle");
  glow(cr, s.w / 2.0, s.h * 0.42, s.h * 0.42, g, 0.35, 0.1, 1.6);
  TextStyle big{s.h * 0.5, true, Align::Centre};
  big.size = fitTextSize(cr, title, big, s.w * 0.86);
  glowingText(cv, title, big, s.w / 2.0, s.h * 0.4, c, g, big.size * 0.12);
  TextStyle small{s.h * 0.17, false, Align::Centre};
  small.size = fitTextSize(cr, sub, small, s.w * 0.7);
  glowingText(cv, sub, small, s.w / 2.0, s.h * 0.8, lighten(c, 0.3), g, 3, 0.6);
  for (int side = -1; side <= 1; side += 2) {
    double tw = 0, th = 0;
    // Uses the subtitle's fitted size, because the two rules start 10 beyond the ends of the text.
    measureText(cr, sub, small, tw, th);
    // With a width of 800 and a text 300 wide, the right rule runs from 560 to 736 and the left
    // one from 240 to 64.
    const double x0 = s.w / 2.0 + side * (tw / 2 + 10), x1 = s.w / 2.0 + side * (s.w * 0.42);
    cairo_move_to(cr, x0, s.h * 0.8);
    cairo_line_to(cr, x1, s.h * 0.8);
    cairo_set_line_width(cr, 1.5);
    setColor(cr, g, 0.8);
    cairo_stroke(cr);
  }
}

void paintCredits(Canvas& cv, const ImageSpec& s) {
  const auto lines = s.texts("lines");
  const Rgb c = s.color(), g = s.color("glow", {0.3, 0.6, 0.9});
  // One slot more than there are lines leaves an equal margin at the top and bottom: five lines in
  // a height of 300 are 50 apart, at 50 to 250.
  const double lineH = s.h / std::max<std::size_t>(lines.size() + 1, 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // An empty line draws nothing but keeps its slot, so it works as a spacer. It still counts in
    // the index that picks the bold lines.
    if (lines[i].empty()) continue;
    const bool heading = i < 2;
    // The first line is the large heading and the second the smaller one. After them every third
    // line is bold, at index 3, 6, 9 and so on, so adding or removing a line shifts which ones
    // stand out.
    TextStyle st{heading ? lineH * (i == 0 ? 1.2 : 0.6) : lineH * 0.55, heading || i % 3 == 0,
                 Align::Centre};
    st.size = fitTextSize(cv.cr(), lines[i], st, s.w * 0.9);
    glowingText(cv, lines[i], st, s.w / 2.0, lineH * (i + 1), heading ? Rgb{1, 0.88, 0.65} : c, g,
                3, heading ? 0.8 : 0.3);
  }
}

void paintTutorial(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const Rgb c = s.color();
  glassPanel(cv, 2, 2, s.w - 4, s.h - 4, 36, c);
  TextStyle title{34, true, Align::Centre};
  title.size = fitTextSize(cr, s.text("title"), title, s.w * 0.85);
  glowingText(cv, s.text("title"), title, s.w / 2.0, 58, {1, 0.9, 0.7}, {1, 0.6, 0.2}, 4, 0.6);
  // The picture: a warm light and the symbols of the card around it.
  const double py = s.h * 0.42;
  glow(cr, s.w / 2.0, py, s.w * 0.32, {1, 0.75, 0.4}, 0.25, 0.1, 1.6);
  const auto syms = s.texts("symbols");
  const double n = static_cast<double>(syms.size());
  // The row shrinks as symbols are added, up to a limit of 150 each. The inner maximum prevents a
  // division by zero when the card has none.
  const double size = std::min(150.0, s.w * 0.72 / std::max(1.0, n));
  for (std::size_t i = 0; i < syms.size(); ++i) {
    // Offsets are counted from the middle of the row, so odd and even counts are both centred. For
    // three symbols on a card 600 wide, the size is 144 and the centres are at 134.4, 300 and
    // 465.6.
    const double x = s.w / 2.0 + (i - (n - 1) / 2) * size * 1.15;
    const Rgb sc = mix(c, {1, 1, 1}, 0.35);
    glowingSymbol(cv, s, syms[i], x, py, size * 0.8, sc, 6);
  }
  const auto lines = s.texts("lines");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextStyle st{28, false, Align::Centre};
    // Lines do not wrap. One that is too long gets smaller type, and the 44 between lines is
    // fixed, so the card's height limits how many fit.
    st.size = fitTextSize(cr, lines[i], st, s.w * 0.88);
    glowingText(cv, lines[i], st, s.w / 2.0, s.h * 0.72 + i * 44.0, {1, 1, 1}, c, 3, 0.3);
  }
}

// The measures are shares of the radius, so the emblem looks the same at any size. The dark disc
// goes first because the rings and the glowing symbol lie over it.
void paintModeIcon(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0;
  const Rgb c = s.color();
  cairo_arc(cr, cx, cy, r * 0.86, 0, 2 * kPi);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy - r * 0.3, 0, cx, cy, r * 0.86);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.12, 0.12, 0.18, 0.95);
  cairo_pattern_add_color_stop_rgba(p, 1, kInk.r, kInk.g, kInk.b, 0.95);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  softRing(cr, cx, cy, r * 0.86, r * 0.03, r * 0.04, c, 1);
  softRing(cr, cx, cy, r * 0.74, r * 0.01, r * 0.02, c, 0.6);
  glowingSymbol(cv, s, s.text("symbol", "light"), cx, cy, r * 0.95, c, r * 0.08);
}

void paintCountdown(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0 - 6;
  const Rgb c = s.color();
  softRing(cr, cx, cy, r * 0.82, 3, 3, c, 0.6);
  // Six arcs and ticks: turned by 60 degrees the dial looks the same.
  for (int i = 0; i < 6; ++i) {
    // Taking 0.12 radians off both ends leaves gaps of 0.24, about 14 degrees, between
    // neighbouring arcs.
    const double a0 = i * kPi / 3 + 0.12, a1 = (i + 1) * kPi / 3 - 0.12;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.93, a0, a1);
    glowStroke(cr, c, 4, 0.9, 5);
    // Dividing by 5 and using 1 to 4 spaces four ticks evenly and keeps them off the arc's ends.
    // They share one path and one stroke.
    for (int k = 1; k < 5; ++k) {
      const double a = a0 + (a1 - a0) * k / 5;
      cairo_move_to(cr, cx + r * 0.7 * std::cos(a), cy + r * 0.7 * std::sin(a));
      cairo_line_to(cr, cx + r * 0.76 * std::cos(a), cy + r * 0.76 * std::sin(a));
    }
    cairo_set_line_width(cr, 2);
    setColor(cr, c, 0.7);
    cairo_stroke(cr);
  }
}

void paintLetterbox(Canvas& cv, const ImageSpec& s) {
  const double bar = s.number("bar", 150), side = s.number("side", 8), fadeLen = 60;
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    r = g = b = 0;
    // The distance to the nearer edge makes top and bottom, and left and right, come out alike.
    const double dy = std::min(y, s.h - y), dx = std::min(x, s.w - x);
    // Fully black within the bar, then a drop to 0.6 that fades out over 60. With a bar of 150,
    // the opacity is 1 at 149, 0.6 at 150, 0.3 at 180 and 0 from 210 on.
    const double v = dy < bar ? 1 : std::max(0.0, 1 - (dy - bar) / fadeLen) * 0.6;
    const double h = dx < side ? 1 : std::max(0.0, 1 - (dx - side) / (fadeLen * 0.5)) * 0.5;
    // Taking the larger of the two, not their sum, keeps the corners from getting darker than the
    // edge that dominates there.
    a = std::clamp(std::max(v, h), 0.0, 1.0);
  });
}

}  // namespace

// Assigning through the index operator means that a kind already in the table is replaced, so the
// order in which modules add their painters matters if two use the same name.
void addUiPainters(PainterTable& t) {
  t["panel"] = paintPanel;
  t["panel_glow"] = paintPanelGlow;
  t["button"] = paintButton;
  t["icon"] = paintIcon;
  t["icon_frame"] = paintIconFrame;
  t["text_plate"] = paintTextPlate;
  t["highlight"] = paintHighlight;
  t["bar_piece"] = paintBarPiece;
  t["mask"] = paintMask;
  t["bubble"] = paintBubble;
  t["logo"] = paintLogo;
  t["credits"] = paintCredits;
  t["tutorial"] = paintTutorial;
  t["mode_icon"] = paintModeIcon;
  t["countdown"] = paintCountdown;
  t["letterbox"] = paintLetterbox;
}

}  // namespace art
