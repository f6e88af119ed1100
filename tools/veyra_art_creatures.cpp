// Painters for the creatures of darkness: Darkmites and their walking legs,
// Specters (heads, hopping feet, curl, smoke), Tendril segments and tips,
// Warpods, Fogmite fog, bullets, the graveyard's corpses and their halves,
// the intro's Specter, the pause tentacles and the light siphon.
//
// Every creature is a near-black body lit from behind by a halo of its own
// colour, so it reads against the dark backgrounds, with glowing eyes.
#include "tools/veyra_art_creatures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/veyra_art_symbols.h"

namespace art {

namespace {

const Rgb kBody{0.035, 0.025, 0.055};

using Shape = std::function<void(cairo_t*)>;

// The shape's halo in `rim`, then its dark body, then a lit inner edge
// (the shape minus a blurred copy of itself), so the outline of a body
// built from many overlapping pieces glows as one.
void silhouette(cairo_t* cr, const Shape& shape, Rgb rim, double blur, double haloAlpha = 0.9,
                double bodyAlpha = 0.97) {
  shape(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  const double pad = blur * 1.5 + 3;
  Scratch halo(cr, pad), edge(cr, pad), inner(cr, pad);
  double x0, y0, x1, y1;
  cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  for (Scratch* layer : {&halo, &edge, &inner}) {
    layer->append(path);
    cairo_set_source_rgba(layer->cr(), 1, 1, 1, 1);
    cairo_fill(layer->cr());
  }
  halo.canvas().blur(blur);
  halo.maskBack(cr, rim, haloAlpha);
  cairo_append_path(cr, path);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, kBody.r + 0.05, kBody.g + 0.04, kBody.b + 0.07,
                                    bodyAlpha);
  cairo_pattern_add_color_stop_rgba(p, 1, kBody.r, kBody.g, kBody.b, bodyAlpha);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  inner.canvas().blur(std::max(1.5, blur * 0.45));
  cairo_set_operator(edge.cr(), CAIRO_OPERATOR_DEST_OUT);
  cairo_identity_matrix(edge.cr());
  cairo_set_source_surface(edge.cr(), inner.canvas().surface(), 0, 0);
  cairo_paint(edge.cr());
  edge.maskBack(cr, lighten(rim, 0.15), 0.85);
  cairo_path_destroy(path);
}

void eye(cairo_t* cr, double x, double y, double r, Rgb c, double strength = 1) {
  glow(cr, x, y, r * 2.4, c, 0.7 * strength, 0.15, 1.6);
  glow(cr, x, y, r, lighten(c, 0.6), strength, 0.5, 1.2);
}

// A slanted slit eye, for Specters.
void slitEye(cairo_t* cr, double x, double y, double w, double h, double tilt, Rgb c,
             double strength) {
  glow(cr, x, y, w * 1.2, c, 0.6 * strength, 0.1, 1.5);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, tilt);
  cairo_scale(cr, w / 2, h / 2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  setColor(cr, lighten(c, 0.55), strength);
  cairo_fill(cr);
}

// A tube of circles along a parametric curve, thinning to its end.
void tubePath(cairo_t* cr, const std::function<void(double u, double& x, double& y)>& at, double r0,
              double r1, int steps) {
  for (int i = 0; i <= steps; ++i) {
    const double u = static_cast<double>(i) / steps;
    double x, y;
    at(u, x, y);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r0 + (r1 - r0) * u, 0, 2 * kPi);
  }
}

// --- Darkmites

void paintDarkmiteHead(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, cx = w / 2, cy = s.h / 2;
  const int level = static_cast<int>(s.number("level", 1));
  const Rgb c = s.color();
  Rng rng = s.rng("fur");
  const double R = w * 0.33;
  const int spikes = 14 + 3 * level;
  std::vector<double> jitter(spikes);
  for (double& j : jitter) j = rng.range(0.9, 1.25 + 0.05 * level);
  if (level == 0) glow(cr, cx, cy, w * 0.49, c, 0.5, 0.2, 1.5);
  silhouette(
      cr,
      [&](cairo_t* c2) {
        for (int i = 0; i < spikes * 2; ++i) {
          const double a = i * kPi / spikes;
          const double r = i % 2 ? R * 0.92 : R * jitter[i / 2];
          if (i == 0)
            cairo_move_to(c2, cx + r * std::cos(a), cy + r * std::sin(a));
          else
            cairo_line_to(c2, cx + r * std::cos(a), cy + r * std::sin(a));
        }
        cairo_close_path(c2);
        if (level >= 3) {  // horns, leaning forward (up)
          for (int side = -1; side <= 1; side += 2) {
            cairo_move_to(c2, cx + side * R * 0.35, cy - R * 0.7);
            cairo_curve_to(c2, cx + side * R * 0.5, cy - R * 1.2, cx + side * R * 0.8,
                           cy - R * 1.35, cx + side * R * 0.95, cy - R * 1.38);
            cairo_line_to(c2, cx + side * R * 0.7, cy - R * 0.6);
            cairo_close_path(c2);
          }
        }
      },
      c, std::max(1.5, w * 0.07));
  if (level == 0) glow(cr, cx, cy + R * 0.15, R * 0.55, {1, 0.85, 0.5}, 0.9, 0.3, 1.5);
  const double er = std::max(1.0, w * 0.055);
  eye(cr, cx - R * 0.38, cy - R * 0.3, er, level == 0 ? Rgb{1, 0.9, 0.6} : c);
  eye(cr, cx + R * 0.38, cy - R * 0.3, er, level == 0 ? Rgb{1, 0.9, 0.6} : c);
}

void paintDarkmiteLegs(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const int n = s.sheet.frames;
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH;
    // The legs hang from the top middle of the frame, which sits under the
    // head's centre; the walk cycle is a tripod gait that loops on frame 1.
    const double phase = 2 * kPi * i / n;
    // Three pairs of spider legs spread from under the head (whose centre is
    // about the frame's top middle) to the sides and back; two tripods step
    // in turn.
    constexpr double kAngle[3] = {1.3, 0.85, 0.32}, kReach[3] = {0.55, 0.62, 0.9};
    const double cx = w / 2;
    for (int side = -1; side <= 1; side += 2)
      for (int k = 0; k < 3; ++k) {
        const int tripod = (k + (side > 0 ? 0 : 1)) % 2;
        const double swing = std::sin(phase + tripod * kPi);
        const double lift = std::max(0.0, std::cos(phase + tripod * kPi));
        const double hipX = cx + side * w * 0.05, hipY = 1 + k * h * 0.07;
        const double a = kAngle[k] + 0.2 * swing;  // from straight back, outward
        const double reach = (k == 2 ? h : w) * kReach[k] * (1 - 0.08 * lift);
        const double footX = std::clamp(cx + side * reach * std::sin(a), 1.5, w - 1.5);
        const double footY = std::clamp(reach * std::cos(a), 2.0, h - 1.5);
        // The knee bends outward and up, away from the body.
        const double dx = footX - hipX, dy = footY - hipY, len = std::hypot(dx, dy);
        double px = -dy / len, py = dx / len;
        if (px * side - py < 0) {
          px = -px;
          py = -py;
        }
        const double kneeX = std::clamp(hipX + dx * 0.45 + px * len * 0.28, 1.0, w - 1.0);
        const double kneeY = std::clamp(hipY + dy * 0.45 + py * len * 0.28, 0.5, h - 1.0);
        cairo_move_to(cr, hipX, hipY);
        cairo_line_to(cr, kneeX, kneeY);
        cairo_line_to(cr, footX, footY);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(cr, std::max(1.8, w * 0.07));
        setColor(cr, c, 0.55);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, std::max(1.0, w * 0.04));
        setColor(cr, kBody, 1);
        cairo_stroke(cr);
      }
  });
}

// --- Specters

struct SpecterLook {
  Rgb color;
  double eyeStrength = 1;
  int cracks = 0;
  bool dimLeftEye = false;
};

void specterHeadShape(cairo_t* cr, double cx, double cy, double r) {
  // A hood that peaks at the front (up), over a rounded jaw.
  cairo_move_to(cr, cx, cy - r * 1.25);
  cairo_curve_to(cr, cx + r * 0.45, cy - r * 1.0, cx + r * 1.05, cy - r * 0.55, cx + r * 1.0,
                 cy + r * 0.1);
  cairo_curve_to(cr, cx + r * 0.95, cy + r * 0.7, cx + r * 0.5, cy + r * 1.0, cx, cy + r * 1.0);
  cairo_curve_to(cr, cx - r * 0.5, cy + r * 1.0, cx - r * 0.95, cy + r * 0.7, cx - r * 1.0,
                 cy + r * 0.1);
  cairo_curve_to(cr, cx - r * 1.05, cy - r * 0.55, cx - r * 0.45, cy - r * 1.0, cx, cy - r * 1.25);
  cairo_close_path(cr);
}

void drawSpecterHead(Canvas& cv, double cx, double cy, double r, const SpecterLook& look,
                     Rng& rng) {
  cairo_t* cr = cv.cr();
  glow(cr, cx, cy, r * 1.55, look.color, 0.25, 0.2, 1.4);
  silhouette(
      cr, [&](cairo_t* c2) { specterHeadShape(c2, cx, cy, r); }, look.color, r * 0.18);
  // The face's hollow.
  cairo_save(cr);
  cairo_translate(cr, cx, cy + r * 0.1);
  cairo_scale(cr, r * 0.62, r * 0.55);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
  setColor(cr, {0, 0, 0}, 0.9);
  cairo_fill(cr);
  const Rgb e = lighten(look.color, 0.2);
  slitEye(cr, cx - r * 0.28, cy + r * 0.02, r * 0.26, r * 0.12, 0.35, e,
          look.eyeStrength * (look.dimLeftEye ? 0.35 : 1));
  slitEye(cr, cx + r * 0.28, cy + r * 0.02, r * 0.26, r * 0.12, -0.35, e, look.eyeStrength);
  for (int k = 0; k < look.cracks; ++k) {
    const double a = rng.range(-kPi * 0.9, -kPi * 0.1) + (k % 2 ? kPi * 0.9 : 0);
    double x = cx + r * 0.95 * std::cos(a), y = cy + r * 0.95 * std::sin(a);
    cairo_move_to(cr, x, y);
    for (int step = 0; step < 4; ++step) {
      x += (cx - x) * 0.22 + rng.range(-r * 0.08, r * 0.08);
      y += (cy - y) * 0.22 + rng.range(-r * 0.08, r * 0.08);
      cairo_line_to(cr, x, y);
    }
    glowStroke(cr, look.color, std::max(1.0, r * 0.035), 0.9, r * 0.08);
  }
}

void paintSpecterHead(Canvas& cv, const ImageSpec& s) {
  const int level = static_cast<int>(s.number("level", 1));
  const int lives = static_cast<int>(s.number("lives", level));
  SpecterLook look;
  look.color = s.color();
  // Each fling taken cracks the head once more and dims an eye.
  const bool damaged = s.flag("damaged");
  look.cracks = damaged ? std::max(1, level - lives + (level == 1 ? 1 : 0)) : 0;
  look.dimLeftEye = damaged && lives == 1;
  look.eyeStrength = damaged ? 0.8 : 1;
  Rng rng = s.rng("cracks");
  // The visible head is about a third of the picture's height; the game's
  // collision circle is a quarter of it.
  drawSpecterHead(cv, s.w / 2.0, s.h / 2.0 + s.h * 0.04, s.h * 0.29, look, rng);
}

// The robe and legs below a Specter's head. pose: 0 stand, 1 crouch, 2 push.
void drawSpecterBody(Canvas& cv, double w, double h, int pose, Rgb c, double curl) {
  cairo_t* cr = cv.cr();
  const double squash = pose == 1 ? 0.9 : pose == 2 ? 1.06 : 1.0;
  const double robeEnd = h * 0.66 * squash * (1 - 0.55 * curl);
  silhouette(
      cr,
      [&](cairo_t* c2) {
        // A robe that narrows into a wisp; curled, it wraps to one side.
        tubePath(
            c2,
            [&](double u, double& x, double& y) {
              const double bend = curl * 2.4 * u;
              x = w / 2 + std::sin(bend) * robeEnd * 0.45 * curl + w * 0.02 * std::sin(u * 6);
              y = h * 0.08 + robeEnd * u * (1 - curl * 0.6) +
                  (1 - std::cos(bend)) * robeEnd * 0.3 * curl;
            },
            w * 0.3, w * 0.08, 28);
      },
      c, w * 0.06, 0.8, 0.93);
  if (curl > 0.6) return;
  // Two legs with clawed feet; they tuck away as the body curls.
  const double legAlpha = 1 - curl / 0.6;
  for (int side = -1; side <= 1; side += 2) {
    const double hipX = w / 2 + side * w * 0.12, hipY = robeEnd * 0.85 + h * 0.05;
    double kneeX, kneeY, footX, footY;
    if (pose == 1) {  // crouch: knees out, feet wide
      kneeX = hipX + side * w * 0.2;
      kneeY = hipY + h * 0.08;
      footX = hipX + side * w * 0.16;
      footY = h * 0.9;
    } else if (pose == 2) {  // push off: legs straight down
      kneeX = hipX + side * w * 0.04;
      kneeY = hipY + h * 0.13;
      footX = hipX + side * w * 0.02;
      footY = h * 0.97;
    } else {
      kneeX = hipX + side * w * 0.1;
      kneeY = hipY + h * 0.1;
      footX = hipX + side * w * 0.08;
      footY = h * 0.93;
    }
    footY = std::min(footY, h - w * 0.05);
    const double legR = w * 0.045;
    // Thigh and shin as tapering tubes, with three claws at the foot.
    auto leg = [&](cairo_t* c2) {
      tubePath(
          c2,
          [&](double u, double& x, double& y) {
            const bool upper = u < 0.5;
            const double v = upper ? u * 2 : (u - 0.5) * 2;
            x = upper ? hipX + (kneeX - hipX) * v : kneeX + (footX - kneeX) * v;
            y = upper ? hipY + (kneeY - hipY) * v : kneeY + (footY - kneeY) * v;
          },
          legR * 1.3, legR * 0.6, 24);
      for (int toe = -1; toe <= 1; ++toe) {
        const double tx = footX + toe * w * 0.07 + side * w * 0.02, ty = footY + w * 0.05;
        cairo_move_to(c2, footX - legR * 0.5, footY);
        cairo_line_to(c2, tx, ty);
        cairo_line_to(c2, footX + legR * 0.5, footY);
        cairo_close_path(c2);
      }
    };
    cairo_push_group(cr);
    silhouette(cr, leg, c, w * 0.04, 0.7);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, legAlpha);
  }
}

void paintSpecterFeet(Canvas& cv, const ImageSpec& s) {
  forEachFrame(cv, s, [&](cairo_t*, int i, double) {
    drawSpecterBody(cv, s.sheet.frameW, s.sheet.frameH, i % 3, s.color(), 0);
  });
}

void paintSpecterCurl(Canvas& cv, const ImageSpec& s) {
  forEachFrame(cv, s, [&](cairo_t*, int, double t) {
    drawSpecterBody(cv, s.sheet.frameW, s.sheet.frameH, 0, s.color(), t);
  });
}

void paintSmokeSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const int fw = s.sheet.frameW, fh = s.sheet.frameH, n = s.sheet.frames;
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    const int col = static_cast<int>(x) / fw, row = static_cast<int>(y) / fh;
    const int i = row * s.sheet.columns + col;
    if (i >= n) {
      a = 0;
      return;
    }
    // Frame k: the puff has spread to (k + 1) / n of its reach and thinned.
    const double t = static_cast<double>(i) / (n - 1);
    const double lx = x - col * fw - fw / 2.0, ly = y - row * fh - fh / 2.0;
    const double reach = 0.25 + 0.72 * t;
    const double d = std::hypot(lx / (fw / 2.0), ly / (fh / 2.0)) / reach;
    const double nse = fbm(lx / 55 + t * 1.5, ly / 55, seed, 4);
    const double dens = std::clamp((1 - d) * 1.6 + (nse - 0.5) * 1.4, 0.0, 1.0);
    r = c.r;
    g = c.g;
    b = c.b;
    a = dens * (0.8 - 0.65 * t) * (d < 1.3 ? 1 : 0);
  });
}

// --- Tendrils

void paintTendrilSegment(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const std::string band = s.text("band");
  const double h = s.h;
  // Flat along its length (the game stretches it); lit at both edges.
  cv.shade([&](double, double y, double& r, double& g, double& b, double& a) {
    const double v = std::abs((y - h / 2) / (h / 2));
    // Level 4 alternates a bright-ringed segment with a darker one, so the
    // Tendril reads as ringed, without hard stripes.
    const double rimGain = band == "b" ? 0.7 : 0.9;
    const double rim = std::exp(-std::pow((v - 0.72) / 0.18, 2));
    const double vein = band == "a" ? 0.15 * std::exp(-std::pow(v / 0.3, 2)) : 0;
    const Rgb col = mix(kBody, c, std::clamp(rim * rimGain + vein, 0.0, 1.0));
    r = col.r;
    g = col.g;
    b = col.b;
    a = 1 - std::clamp((v - 0.82) / 0.18, 0.0, 1.0);
  });
}

void paintTendrilTip(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h;
  const Rgb c = s.color();
  if (s.flag("carrier")) {
    // Anchored at its centre: a bulb of light held in a dark husk.
    glow(cr, w / 2, h / 2, w / 2 - 0.5, c, 0.8, 0.2, 1.5);
    silhouette(
        cr, [&](cairo_t* c2) { cairo_arc(c2, w / 2, h / 2, w * 0.24, 0, 2 * kPi); }, c, 3, 0.5,
        0.6);
    glow(cr, w / 2, h / 2, w * 0.18, {1, 0.95, 0.75}, 1, 0.4, 1.3);
    return;
  }
  // Anchored at its left-centre: a barbed hook reaching right.
  silhouette(
      cr,
      [&](cairo_t* c2) {
        cairo_move_to(c2, 0, h * 0.2);
        cairo_curve_to(c2, w * 0.45, h * 0.15, w * 0.75, h * 0.3, w - 2, h * 0.55);
        cairo_curve_to(c2, w * 0.75, h * 0.55, w * 0.6, h * 0.6, w * 0.5, h * 0.85);
        cairo_curve_to(c2, w * 0.4, h * 0.7, w * 0.2, h * 0.8, 0, h * 0.8);
        cairo_close_path(c2);
      },
      c, 2.5);
  eye(cr, w * 0.35, h * 0.45, 1.6, c, 0.9);
}

// --- Warpods

void paintWarpodSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color(), eyeColor = s.color("eye", {1, 0.25, 0.35});
  const int n = s.sheet.frames;
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH, cx = w / 2;
    const double beat = std::sin(2 * kPi * i / n);  // loops on frame 1
    const double k = 1 + 0.035 * beat;
    const double domeTop = h * 0.07, rimY = h * 0.78;
    cairo_save(cr);
    cairo_translate(cr, cx, rimY);
    cairo_scale(cr, k, 2 - k);
    cairo_translate(cr, -cx, -rimY);
    silhouette(
        cr,
        [&](cairo_t* c2) {
          // A broad carapace, its front (up) rounded, its frilled
          // trailing edge rippling from frame to frame.
          cairo_move_to(c2, w * 0.06, rimY);
          cairo_curve_to(c2, w * 0.02, h * 0.3, w * 0.3, domeTop, cx, domeTop);
          cairo_curve_to(c2, w * 0.7, domeTop, w * 0.98, h * 0.3, w * 0.94, rimY);
          constexpr int kScallops = 9;
          for (int sc = 0; sc < kScallops; ++sc) {
            const double x0 = w * 0.94 - sc * w * 0.88 / kScallops;
            const double x1 = x0 - w * 0.88 / kScallops;
            const double dip = h * (0.1 + 0.04 * std::sin(2 * kPi * i / n + sc * 0.9));
            cairo_curve_to(c2, x0 - w * 0.02, rimY + dip, x1 + w * 0.02, rimY + dip, x1, rimY);
          }
          cairo_close_path(c2);
        },
        c, w * 0.025);
    // A heart of violet light beating inside the shell.
    glow(cr, cx, h * 0.5, w * 0.22 * (1 + 0.1 * beat), c, 0.35 + 0.15 * beat, 0.1, 1.6);
    // Ridges across the shell.
    for (int r = 1; r <= 3; ++r) {
      const double y = domeTop + (rimY - domeTop) * r * 0.25;
      const double half = w * (0.2 + 0.08 * r);
      cairo_move_to(cr, cx - half, y + h * 0.05);
      cairo_curve_to(cr, cx - half * 0.5, y - h * 0.03, cx + half * 0.5, y - h * 0.03, cx + half,
                     y + h * 0.05);
      cairo_set_line_width(cr, 2);
      setColor(cr, c, 0.35);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    // A crown of eyes near the front, blinking in turn.
    for (int e = 0; e < 5; ++e) {
      const double u = (e - 2) / 2.0;
      const double ex = cx + u * w * 0.16, ey = h * 0.26 + std::abs(u) * h * 0.06;
      const double open = 0.55 + 0.45 * std::cos(2 * kPi * (static_cast<double>(i) / n + e / 5.0));
      eye(cr, ex, ey, e == 2 ? 9 : 6.5, eyeColor, open);
    }
  });
}

// --- Fogmite fog and bullets

void paintFog(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
  const double cx = s.w / 2.0, cy = s.h / 2.0;
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    const double d = std::hypot(x - cx, y - cy) / (std::min(s.w, s.h) / 2.0);
    const double n = fbm(x / 45, y / 45, seed, 5);
    const double dens = std::clamp((1 - d) * 1.5 + (n - 0.5) * 1.3, 0.0, 1.0);
    const Rgb col = mix(scale(c, 0.5), c, n);
    r = col.r;
    g = col.g;
    b = col.b;
    // Thinned towards the rim, so the cloud never ends in a cut circle.
    a = std::min(0.93, dens) * (1 - smoothstep(0.8, 1.0, d));
  });
}

void paintBullet(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0 - 0.5;
  glow(cr, cx, cy, r, s.color(), 0.9, 0.2, 1.5);
  cairo_arc(cr, cx, cy, r * 0.42, 0, 2 * kPi);
  setColor(cr, kBody, 1);
  cairo_fill(cr);
}

// --- corpses

const Rgb kGrave{0.45, 0.85, 0.65};

// A corpse's limb along the current path: the body colour with a faint
// grave-coloured edge.
void strokeDeadLimb(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  setColor(cr, kBody, 1);
  cairo_stroke_preserve(cr);
  cairo_set_line_width(cr, 1);
  setColor(cr, kGrave, 0.4);
  cairo_stroke(cr);
}

// The dead creature in a w x h box.
void drawCorpse(cairo_t* cr, const std::string& who, double w, double h, Rng& rng) {
  const double cx = w / 2, cy = h / 2;
  auto xEyes = [&](double x, double y, double sz) {
    for (int side = -1; side <= 1; side += 2) {
      const double ex = x + side * sz * 1.6;
      cairo_move_to(cr, ex - sz, y - sz);
      cairo_line_to(cr, ex + sz, y + sz);
      cairo_move_to(cr, ex + sz, y - sz);
      cairo_line_to(cr, ex - sz, y + sz);
    }
    cairo_set_line_width(cr, std::max(1.2, sz * 0.5));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, kGrave, 0.9);
    cairo_stroke(cr);
  };
  if (who == "darkmite") {
    // On its back, legs curled up.
    for (int side = -1; side <= 1; side += 2)
      for (int k = 0; k < 3; ++k) {
        const double x0 = cx + side * w * 0.12, y0 = cy - h * 0.05 + k * h * 0.1;
        cairo_move_to(cr, x0, y0);
        cairo_curve_to(cr, x0 + side * w * 0.25, y0 - h * 0.35, x0 + side * w * 0.32, y0 - h * 0.1,
                       x0 + side * w * 0.22, y0 + h * 0.05);
        strokeDeadLimb(cr, w * 0.045);
      }
    silhouette(
        cr,
        [&](cairo_t* c2) {
          cairo_save(c2);
          cairo_translate(c2, cx, cy + h * 0.08);
          cairo_scale(c2, w * 0.3, h * 0.3);
          cairo_arc(c2, 0, 0, 1, 0, 2 * kPi);
          cairo_restore(c2);
        },
        kGrave, 3, 0.6);
    xEyes(cx, cy + h * 0.02, w * 0.05);
  } else if (who == "specter") {
    silhouette(
        cr,
        [&](cairo_t* c2) {
          // A slumped hood and a robe spilled to one side.
          specterHeadShape(c2, cx - w * 0.18, cy, h * 0.3);
          tubePath(
              c2,
              [&](double u, double& x, double& y) {
                x = cx - w * 0.05 + u * w * 0.42;
                y = cy + h * 0.12 + std::sin(u * 5) * h * 0.06;
              },
              h * 0.22, h * 0.05, 18);
        },
        kGrave, 3, 0.6);
    xEyes(cx - w * 0.18, cy + h * 0.02, w * 0.045);
  } else if (who == "tendril") {
    silhouette(
        cr,
        [&](cairo_t* c2) {
          tubePath(
              c2,
              [&](double u, double& x, double& y) {
                const double a = u * 3.2 * kPi, rr = w * 0.34 * (1 - 0.75 * u);
                x = cx + rr * std::cos(a);
                y = cy + rr * std::sin(a) * (h / w);
              },
              h * 0.12, h * 0.04, 48);
        },
        kGrave, 3, 0.6);
  } else if (who == "warpod") {
    for (int k = 0; k < 4; ++k) {
      const double x0 = w * (0.25 + 0.17 * k);
      cairo_move_to(cr, x0, cy + h * 0.15);
      cairo_curve_to(cr, x0 + rng.range(-12, 12), cy + h * 0.3, x0 + rng.range(-15, 15),
                     cy + h * 0.35, x0 + rng.range(-20, 20), h * 0.92);
      strokeDeadLimb(cr, w * 0.035);
    }
    silhouette(
        cr,
        [&](cairo_t* c2) {
          cairo_move_to(c2, w * 0.1, cy + h * 0.18);
          cairo_curve_to(c2, w * 0.12, h * 0.05, w * 0.88, h * 0.05, w * 0.9, cy + h * 0.18);
          cairo_close_path(c2);
        },
        kGrave, 3, 0.6);
    // Cracks in the husk.
    for (int k = 0; k < 3; ++k) {
      double x = w * rng.range(0.3, 0.7), y = h * 0.22;
      cairo_move_to(cr, x, y);
      for (int st = 0; st < 3; ++st) {
        x += rng.range(-6, 6);
        y += h * 0.08;
        cairo_line_to(cr, x, y);
      }
      cairo_set_line_width(cr, 1.2);
      setColor(cr, kGrave, 0.7);
      cairo_stroke(cr);
    }
    xEyes(cx, cy - h * 0.08, w * 0.035);
  } else {  // fogmite: a burst puffball, flattened, leaking its last wisps
    for (int k = 0; k < 6; ++k) {
      const double x = cx + rng.range(-w * 0.35, w * 0.35), y = cy + rng.range(-h * 0.3, h * 0.1);
      glow(cr, x, y, w * rng.range(0.1, 0.18), {0.5, 0.5, 0.6}, 0.35, 0.1, 1.5);
    }
    silhouette(
        cr,
        [&](cairo_t* c2) {
          cairo_save(c2);
          cairo_translate(c2, cx, cy + h * 0.15);
          cairo_scale(c2, w * 0.36, h * 0.2);
          cairo_arc(c2, 0, 0, 1, 0, 2 * kPi);
          cairo_restore(c2);
        },
        kGrave, 3, 0.6);
    xEyes(cx, cy + h * 0.12, w * 0.045);
  }
}

void paintCorpse(Canvas& cv, const ImageSpec& s) {
  Rng rng(static_cast<std::uint64_t>(s.number("seed", 1)) * 7919);
  drawCorpse(cv.cr(), s.text("creature"), s.w, s.h, rng);
}

// The body drawn at its graveyard scale and cut through its middle, with
// the cut glowing.
void paintCorpseHalf(Canvas& cv, const ImageSpec& s) {
  const double k = s.number("scale", 1);
  const double bw = s.number("body_w", 0), bh = s.number("body_h", 0);
  if (bw <= 0 || bh <= 0)
    throw ManifestError("manifest (" + s.path + "): a corpse half needs body_w and body_h");
  const int W = static_cast<int>(std::lround(bw * k)), H = static_cast<int>(std::lround(bh * k));
  Canvas body(W, H);
  cairo_scale(body.cr(), k, k);
  Rng rng(static_cast<std::uint64_t>(s.number("seed", 1)) * 7919);
  drawCorpse(body.cr(), s.text("creature"), bw, bh, rng);
  cairo_identity_matrix(body.cr());
  const std::string part = s.text("part");
  const bool horizontal = part[0] == 'h';
  // The glowing cut, kept only where the body is.
  Canvas seam(W, H);
  if (horizontal) {
    cairo_move_to(seam.cr(), 0, H / 2.0);
    cairo_line_to(seam.cr(), W, H / 2.0);
  } else {
    cairo_move_to(seam.cr(), W / 2.0, 0);
    cairo_line_to(seam.cr(), W / 2.0, H);
  }
  glowStroke(seam.cr(), kGrave, 2.5, 1, 4);
  Canvas shape(W, H);
  paintCanvas(shape.cr(), body, 0, 0);
  cairo_set_source_surface(body.cr(), seam.surface(), 0, 0);
  cairo_mask_surface(body.cr(), shape.surface(), 0, 0);
  // The half: the first or second part of the picture along the cut.
  const double ox = horizontal ? 0 : (part[1] == '1' ? 0 : -(W - s.w));
  const double oy = horizontal ? (part[1] == '1' ? 0 : -(H - s.h)) : 0;
  paintCanvas(cv.cr(), body, ox, oy);
}

// --- intro Specter, pause tentacles, light siphon

void paintIntroSpecter(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH;
    // 1-6 it rises from the ground, 7-10 it turns to face us and opens its
    // eyes, 11 it stares, 12-15 it lunges.
    double rise = 1, turn = 0, eyes = 1, lunge = 0;
    if (i < 6) {
      rise = (i + 1) / 6.0;
      turn = -0.45;
      eyes = 0.1;
    } else if (i < 10) {
      turn = -0.45 * (1 - (i - 5) / 4.0);
      eyes = 0.25 + 0.75 * (i - 5) / 4.0;
    } else if (i > 10) {
      lunge = (i - 10) / 4.0;
    }
    const double r = h * 0.2 * (1 + 0.3 * lunge);
    const double cx = w / 2, cy = h * 0.38 + (1 - rise) * h * 0.75 - lunge * h * 0.05;
    cairo_push_group(cr);
    // The robe, hanging behind the head and down out of the frame.
    silhouette(
        cr,
        [&](cairo_t* c2) {
          tubePath(
              c2,
              [&](double u, double& x, double& y) {
                x = cx + std::sin(u * 4 + i * 0.5) * w * 0.03;
                y = cy + u * h * 0.75;
              },
              r * 1.1, r * 0.5, 20);
        },
        c, 5, 0.7);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    cairo_translate(cr, -cx, -cy);
    SpecterLook look{lighten(c, 0.1), eyes, 0, false};
    Rng rng = s.rng("intro");
    drawSpecterHead(cv, cx, cy, r, look, rng);
    cairo_restore(cr);
    if (lunge > 0) {  // the maw opens
      cairo_save(cr);
      cairo_translate(cr, cx, cy + r * 0.55);
      cairo_scale(cr, r * 0.35, r * 0.22 * lunge);
      cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
      cairo_restore(cr);
      setColor(cr, lighten(c, 0.4), 0.8);
      cairo_fill(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.35 + 0.65 * rise);
  });
}

void paintTentacleSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const Rgb rim = lighten(mix(c, {0.6, 0.3, 0.9}, 0.6), 0.1);
  const int n = s.sheet.frames;
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH;
    // Frame k: the tentacle has risen k / n of its height from the bottom
    // and its tip has begun to curl.
    const double grow = (i + 1.0) / n, curl = grow * grow;
    const double len = h * 0.92 * grow;
    auto at = [&](double u, double& x, double& y) {
      const double bend = curl * 3.0 * u * u;
      x = w / 2 + std::sin(bend) * w * 0.32 * u + std::sin(u * 5 + i * 0.4) * w * 0.04;
      y = h - 4 - len * u * (1 - 0.25 * curl * u);
    };
    silhouette(
        cr, [&](cairo_t* c2) { tubePath(c2, at, w * 0.2, w * 0.035, 40); }, rim, 5);
    for (int k = 1; k < 8; ++k) {  // suckers along it
      const double u = k / 9.0;
      double x, y;
      at(u, x, y);
      cairo_arc(cr, x, y, w * 0.04 * (1 - u) + 1, 0, 2 * kPi);
      setColor(cr, rim, 0.45);
      cairo_fill(cr);
    }
  });
}

void paintSiphonSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const int n = s.sheet.frames;
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH, cx = w / 2, my = h * 0.32;
    const double phase = static_cast<double>(i) / n;  // loops on frame 1
    // A stream of light motes spiralling up into the maw.
    Rng rng = s.rng("motes");
    for (int k = 0; k < 28; ++k) {
      const double u0 = rng.uniform(), a0 = rng.range(0, 2 * kPi);
      const double u = std::fmod(u0 + phase, 1.0);  // 0 at the bottom, 1 in the maw
      const double rr = w * 0.32 * (1 - u), a = a0 + u * 4;
      const double x = cx + rr * std::cos(a), y = h * 0.95 - (h * 0.95 - my) * u;
      glow(cr, x, y, 4 + 5 * (1 - u), c, 0.9 * std::sin(kPi * std::min(1.0, u * 1.2)), 0.3, 1.5);
    }
    const double pulse = 1 + 0.06 * std::sin(2 * kPi * phase);
    silhouette(
        cr,
        [&](cairo_t* c2) {
          cairo_save(c2);
          cairo_translate(c2, cx, my);
          cairo_scale(c2, w * 0.34 * pulse, h * 0.24 * pulse);
          for (int k = 0; k < 24; ++k) {
            const double a = k * kPi / 12, rr = k % 2 ? 0.85 : 1.0;
            if (k == 0)
              cairo_move_to(c2, rr * std::cos(a), rr * std::sin(a));
            else
              cairo_line_to(c2, rr * std::cos(a), rr * std::sin(a));
          }
          cairo_close_path(c2);
          cairo_restore(c2);
        },
        {0.55, 0.3, 0.8}, 8);
    // The maw's throat, swallowing the light.
    for (int ring = 3; ring >= 1; --ring) {
      cairo_save(cr);
      cairo_translate(cr, cx, my);
      cairo_scale(cr, w * 0.09 * ring * pulse, h * 0.06 * ring * pulse);
      cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
      cairo_restore(cr);
      setColor(cr, mix({0, 0, 0}, c, 0.25 * (3 - ring + phase)), 0.7);
      cairo_fill(cr);
    }
    glow(cr, cx, my, w * 0.08, c, 0.8, 0.2, 1.5);
  });
}

// A whole Tendril for the cinematic: a ringed arm rising from the bottom
// left and curling toward the upper right, ending in its barbed hook.
void paintIntroTendril(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h;
  const Rgb c = s.color();
  auto along = [&](double u, double& x, double& y) {
    x = w * (0.12 + 0.7 * u) + std::sin(u * 2.6 * kPi) * w * 0.08;
    y = h * (0.97 - 0.8 * u) + std::sin(u * 1.7 * kPi) * h * 0.05;
  };
  silhouette(
      cr, [&](cairo_t* c2) { tubePath(c2, along, w * 0.085, w * 0.025, 90); }, c, 5);
  // The rings, brightest toward the tip.
  for (int i = 1; i < 14; ++i) {
    const double u = i / 14.0;
    double x, y;
    along(u, x, y);
    glow(cr, x, y, w * (0.07 - 0.04 * u), c, 0.25 + 0.35 * u, 0.1, 1.4);
  }
  double tx, ty;
  along(1, tx, ty);
  silhouette(
      cr,
      [&](cairo_t* c2) {
        cairo_move_to(c2, tx - w * 0.02, ty + h * 0.01);
        cairo_curve_to(c2, tx + w * 0.05, ty - h * 0.05, tx + w * 0.12, ty - h * 0.03,
                       tx + w * 0.14, ty + h * 0.03);
        cairo_curve_to(c2, tx + w * 0.09, ty + h * 0.0, tx + w * 0.05, ty + h * 0.02, tx + w * 0.02,
                       ty + h * 0.04);
        cairo_close_path(c2);
      },
      c, 3);
  glow(cr, tx + w * 0.06, ty - h * 0.005, w * 0.03, lighten(c, 0.5), 0.9, 0.4, 1.3);
}

}  // namespace

void addCreaturePainters(PainterTable& t) {
  t["darkmite_head"] = paintDarkmiteHead;
  t["darkmite_legs_sheet"] = paintDarkmiteLegs;
  t["specter_head"] = paintSpecterHead;
  t["specter_feet_sheet"] = paintSpecterFeet;
  t["specter_curl_sheet"] = paintSpecterCurl;
  t["smoke_sheet"] = paintSmokeSheet;
  t["tendril_segment"] = paintTendrilSegment;
  t["tendril_tip"] = paintTendrilTip;
  t["warpod_sheet"] = paintWarpodSheet;
  t["fog"] = paintFog;
  t["bullet"] = paintBullet;
  t["corpse"] = paintCorpse;
  t["corpse_half"] = paintCorpseHalf;
  t["intro_specter_sheet"] = paintIntroSpecter;
  t["intro_tendril"] = paintIntroTendril;
  t["tentacle_sheet"] = paintTentacleSheet;
  t["siphon_sheet"] = paintSiphonSheet;
}

}  // namespace art
