// Painters for light and magic: glows, rings, the light's layers, the
// darkness vignette, power-up orbs, totems and their auras, and the effect
// sheets (bolt, ember, badge burst, cage, fill ring, spinner, demo ember).
#include "tools/veyra_art_effects.h"

#include <algorithm>
#include <cmath>

#include "tools/veyra_art_symbols.h"

namespace art {

namespace {

// Soft tapered rays from the centre, drawn as gradient-filled wedges.
void rays(cairo_t* cr, double cx, double cy, double r0, double r1, int count, double width, Rgb c,
          double alpha, double turn, Rng* jitter = nullptr) {
  // Each ray is a triangle with its base on the circle r0 and its tip at len. The gradient runs
  // over the same two radii, so a ray fades to nothing exactly at its tip. With a jitter
  // generator, three numbers are drawn per ray, in the order angle, length, width; changing that
  // order changes the picture. For r1 = 100, jittered rays end between 70 and 100.
  for (int i = 0; i < count; ++i) {
    const double a = turn + i * 2 * kPi / count + (jitter ? jitter->range(-0.15, 0.15) : 0);
    const double len = jitter ? r1 * jitter->range(0.7, 1.0) : r1;
    const double wdt = jitter ? width * jitter->range(0.6, 1.2) : width;
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, len);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_move_to(cr, cx + r0 * std::cos(a - wdt), cy + r0 * std::sin(a - wdt));
    cairo_line_to(cr, cx + len * std::cos(a), cy + len * std::sin(a));
    cairo_line_to(cr, cx + r0 * std::cos(a + wdt), cy + r0 * std::sin(a + wdt));
    cairo_close_path(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // cairo_set_source takes its own reference, so this drops just the one made here; without it a
    // pattern would leak per ray.
    cairo_pattern_destroy(p);
  }
}

// A jagged closed loop around (cx, cy), used for crackling electric rings.
void jaggedLoop(cairo_t* cr, double cx, double cy, double r, double amp, int steps, Rng& rng) {
  for (int i = 0; i <= steps; ++i) {
    const double a = i * 2 * kPi / steps;
    // The last step comes back to the starting angle at the plain radius and draws no random
    // number. The first point was jittered, so closing the path joins the two by a radial line no
    // longer than amp.
    const double rr = i == steps ? r : r + rng.range(-amp, amp);
    if (i == 0)
      cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    else
      cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  cairo_close_path(cr);
}

// A jagged bolt from (x0, y0) to (x1, y1).
void boltPath(cairo_t* cr, double x0, double y0, double x1, double y1, int steps, double amp,
              Rng& rng) {
  const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  // Unit normal to the straight line, used to push points sideways by up to amp. The two ends must
  // differ, since len is a divisor.
  const double nx = -dy / len, ny = dx / len;
  cairo_move_to(cr, x0, y0);
  // Just the inner points are jittered; both ends stay exact, so a bolt meets whatever it was
  // aimed from and at. Five steps give four bent points, one step a straight line.
  for (int i = 1; i < steps; ++i) {
    const double t = static_cast<double>(i) / steps, o = rng.range(-amp, amp);
    cairo_line_to(cr, x0 + dx * t + nx * o, y0 + dy * t + ny * o);
  }
  cairo_line_to(cr, x1, y1);
}

// --- glows and rings

void paintGlow(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0;
  const Rgb c = s.color();
  const std::string style = s.text("style", "soft");
  cairo_save(cr);
  // Wide glows (badge backdrops) are radial glows stretched to the picture.
  cairo_translate(cr, cx, cy);
  // The styles below draw a circle of radius r around the origin, and this scale makes it an
  // ellipse that fills the picture. At 300 by 100, r is 50 and the scale is 3 by 1, so the glow
  // spans 300 by 100.
  cairo_scale(cr, s.w / (2 * r), s.h / (2 * r));
  const double core = s.number("core", 0.3), falloff = s.number("falloff", 1.5);
  if (style == "halo") {
    glow(cr, 0, 0, r * 0.98, c, 0.75, core, falloff);
    softRing(cr, 0, 0, r * 0.62, r * 0.12, r * 0.12, lighten(c, 0.3), 0.35);
  } else if (style == "star") {
    glow(cr, 0, 0, r * 0.98, c, 1, core, falloff);
    // Four long rays on the diagonals, then four shorter and fainter ones along the axes, which
    // together read as an eight-pointed twinkle.
    rays(cr, 0, 0, r * 0.05, r * 0.98, 4, 0.06, lighten(c, 0.5), 0.9, kPi / 4);
    rays(cr, 0, 0, r * 0.05, r * 0.6, 4, 0.05, lighten(c, 0.5), 0.6, 0);
  } else if (style == "burst") {
    Rng rng = s.rng("rays");
    glow(cr, 0, 0, r * 0.98, c, 0.9, core, falloff);
    rays(cr, 0, 0, r * 0.15, r * 0.98, 18, 0.07, lighten(c, 0.4), 0.55, 0, &rng);
  } else if (style == "smoky") {
    // This style works on picture coordinates and divides by the half sizes itself, so the stretch
    // is undone first. That is also why the branch returns early: reaching the restore at the end
    // would be a restore without a save, which puts the cairo context into an error state.
    cairo_restore(cr);
    const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
    cv.shade([&](double x, double y, double& R, double& G, double& B, double& A) {
      const double d = std::hypot((x - cx) / (s.w / 2.0), (y - cy) / (s.h / 2.0));
      const double n = fbm(x / 18, y / 18, seed, 4);
      // The max keeps the base of pow from going negative outside the ellipse, where a fractional
      // falloff would give NaN. With d = 0.5, falloff 1.5 and noise 0.5 the result is 0.354 *
      // 0.85, about 0.30.
      const double base = std::pow(std::max(0.0, 1 - d), falloff) * (0.55 + 0.6 * n);
      R = c.r;
      G = c.g;
      B = c.b;
      // The cap keeps the smoke slightly see-through even at its middle, and the cut at 0.98
      // clears the rim and corners.
      A = std::clamp(base, 0.0, 0.9) * (d < 0.98 ? 1 : 0);
    });
    return;
  } else {
    glow(cr, 0, 0, r * 0.98, c, 1, core, falloff);
    glow(cr, 0, 0, r * 0.35, lighten(c, 0.7), 0.8, 0.2, 2);
  }
  cairo_restore(cr);
}

void paintRing(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, half = std::min(s.w, s.h) / 2.0;
  const Rgb c = s.color();
  // The width is given as a share of the whole picture's width, not of the radius. A 200 pixel
  // picture with the default 0.1 gets width 20 and soft 12, hence R = 100 - 10 - 12 - 1 = 77, and
  // the band with its soft edge ends at 99.
  const double width = std::max(1.5, s.number("width", 0.1) * s.w);
  const double soft = std::max(1.0, width * 0.6);
  // The ring's middle sits so that ring and halo end at the picture's edge:
  // scaled to 2r / size, the picture's width is the ring's outer diameter.
  const double R = half - width / 2 - soft - 1;
  const std::string style = s.text("style", "soft");
  Rng rng = s.rng("ring");
  if (style == "electric") {
    softRing(cr, cx, cy, R, width * 0.6, soft * 2, c, 0.35);
    // The strands share one generator, so each takes a different jagged course round the same
    // circle, at opacity 0.9, 0.7 and 0.5. The step count grows with R so that large rings stay
    // finely broken, with 24 as the floor for small ones.
    for (int strand = 0; strand < 3; ++strand) {
      jaggedLoop(cr, cx, cy, R, width * 0.9, std::max(24, static_cast<int>(R * 0.9)), rng);
      glowStroke(cr, c, std::max(1.0, width * 0.25), 0.9 - strand * 0.2, width * 1.2);
    }
  } else if (style == "runes") {
    softRing(cr, cx, cy, R, width, soft, c, 0.9);
    softRing(cr, cx, cy, R - width * 1.6, width * 0.3, soft * 0.5, c, 0.5);
    const int marks = 12;
    for (int i = 0; i < marks; ++i) {
      // The marks sit at R - 0.8 * width, halfway between the two rings at R and R - 1.6 * width.
      // Stars take the even places and runes the odd ones; an even number of marks keeps them
      // alternating all the way round.
      const double a = i * 2 * kPi / marks;
      const double x = cx + (R - width * 0.8) * std::cos(a),
                   y = cy + (R - width * 0.8) * std::sin(a);
      drawSymbol(cr, i % 2 ? "rune" : "star", x, y, width * 1.1, lighten(c, 0.5), 0.9);
    }
  } else if (style == "flame") {
    const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
    cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
      const double d = std::hypot(x - cx, y - cy), ang = std::atan2(y - cy, x - cx);
      const double n = fbm((ang + kPi) * 4, d / 14, seed, 3, 0);
      // Noise sets how far the flame reaches outward at this point: for width 20 it is 12 at noise
      // 0 and 28 at noise 0.5.
      const double tongue = width * (0.6 + 1.6 * n);
      // Both fades start from the ring's inner edge, R - width / 2: this one falls off towards the
      // centre over a fixed distance, the next one outward over the length of the tongue. Taking
      // the smaller leaves full strength at that edge and a ragged outside.
      const double inner = 1 - smoothstep(0, soft * 1.5, R - width / 2 - d);
      const double outer = 1 - smoothstep(0, tongue, d - (R - width / 2));
      const double v = std::clamp(std::min(inner, outer), 0.0, 1.0);
      // Hottest at d = R, blending back to the plain colour one width to either side.
      const Rgb col = mix(c, {1, 0.95, 0.7}, std::clamp(1 - std::abs(d - R) / width, 0.0, 1.0));
      r = col.r;
      g = col.g;
      b = col.b;
      a = v * (d < half - 1 ? 1 : 0);
    });
  } else if (style == "sun") {
    softRing(cr, cx, cy, R - width * 0.6, width, soft, c, 0.95);
    // The rays start slightly inside R, where the ring is drawn, so that no gap shows between the
    // band and their bases. They end one pixel short of the picture's edge.
    rays(cr, cx, cy, R - width * 0.2, half - 1, 24, 0.05, lighten(c, 0.3), 0.8, 0);
  } else if (style == "vortex") {
    softRing(cr, cx, cy, R, width * 0.5, soft * 2, c, 0.5);
    for (int arm = 0; arm < 6; ++arm) {
      const double a0 = arm * kPi / 3;
      cairo_new_path(cr);
      for (int i = 0; i <= 30; ++i) {
        // An arm climbs from R - width to R + 0.8 * width while turning 1.4 radians, about 80
        // degrees. The arms start 60 degrees apart, so neighbours overlap and the ring has no
        // breaks.
        const double t = i / 30.0, a = a0 + t * 1.4, rr = R - width + width * 1.8 * t;
        if (i == 0)
          cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        else
          cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
      }
      glowStroke(cr, c, std::max(1.0, width * 0.35), 0.9, width);
    }
  } else if (style == "dark") {
    // The wide coloured ring goes down first and the near-black one over its middle, so the colour
    // survives as a rim on both sides. Swapped, the colour would wash over the dark band.
    softRing(cr, cx, cy, R, width * 1.6, soft * 2, c, 0.7);
    softRing(cr, cx, cy, R, width, soft * 0.6, {0.02, 0.0, 0.04}, 0.95);
  } else if (style == "chakra") {
    softRing(cr, cx, cy, R, width, soft, c, 1);
    softRing(cr, cx, cy, R, width * 0.4, soft * 0.4, lighten(c, 0.7), 1);
    glow(cr, cx, cy, R * 0.8, c, 0.25, 0.2, 1.5);
  } else {
    softRing(cr, cx, cy, R, width * 1.8, soft * 2.5, c, 0.35);
    softRing(cr, cx, cy, R, width, soft, c, 0.9);
    softRing(cr, cx, cy, R, width * 0.35, soft * 0.5, lighten(c, 0.7), 0.9);
  }
  // Halos and sparks reach past the picture's edge; faded out before it, so
  // a ring scaled up and blended never shows the picture's square.
  fadeBeyond(cr, cx, cy, half - soft * 2, half - 1);
}

// --- the light

void paintLightLayer(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, half = std::min(s.w, s.h) / 2.0;
  // The tongues reach up to 1.3 times this radius. The default of 0.75 * half takes them to 0.975
  // * half, just inside the picture; a given radius above about 0.77 * half can push them past the
  // edge.
  const double body = s.number("body_radius", half * 0.75);
  const Rgb c = s.color();
  Rng rng = s.rng("flares");
  glow(cr, cx, cy, half - 0.5, c, 0.45, 0.1, 1.6);
  // Uneven tongues of flame, so the layers are seen to turn.
  const int tongues = 7;
  for (int i = 0; i < tongues; ++i) {
    const double a = i * 2 * kPi / tongues + rng.range(-0.3, 0.3);
    // The random draws run angle, length, then width for each tongue, so adding one in between
    // reshapes the tongues after it.
    const double len = body * rng.range(1.05, 1.3), w = rng.range(0.22, 0.4);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, body * 0.2, cx, cy, len);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 0.95, 0.8, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0.55, c.r, c.g, c.b, 0.55);
    // The tip keeps its red but loses some green and blue, so the flame turns warmer as it fades
    // out.
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g * 0.8, c.b * 0.6, 0);
    // The outline leaves the root circle at a - 2w, comes to a point at a + 0.3w and returns at a
    // + 2w. The off-centre tip makes the tongues lean the same way, which gives the layer a sense
    // of turning. The wide roots are later covered by the body glow.
    cairo_move_to(cr, cx + body * 0.2 * std::cos(a - w * 2), cy + body * 0.2 * std::sin(a - w * 2));
    cairo_curve_to(cr, cx + body * 0.8 * std::cos(a - w), cy + body * 0.8 * std::sin(a - w),
                   cx + len * 0.9 * std::cos(a - w * 0.2), cy + len * 0.9 * std::sin(a - w * 0.2),
                   cx + len * std::cos(a + w * 0.3), cy + len * std::sin(a + w * 0.3));
    cairo_curve_to(cr, cx + len * 0.7 * std::cos(a + w), cy + len * 0.7 * std::sin(a + w),
                   cx + body * 0.6 * std::cos(a + w * 1.5), cy + body * 0.6 * std::sin(a + w * 1.5),
                   cx + body * 0.2 * std::cos(a + w * 2), cy + body * 0.2 * std::sin(a + w * 2));
    cairo_close_path(cr);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  // The body: solid to about 0.85 of the reference radius, half-lit at it.
  glow(cr, cx, cy, std::min(half - 0.5, body * 1.2), lighten(c, 0.35), 0.85, 0.7, 1.2);
}

void paintLightCore(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, half = std::min(s.w, s.h) / 2.0;
  // A body_radius larger than the picture is cut to fit, so the glow fades out before the edge
  // rather than being clipped by it.
  const double body = std::min(half - 0.5, s.number("body_radius", half));
  const Rgb c = s.color();
  glow(cr, cx, cy, body, c, 0.9, 0.35, 1.3);
  glow(cr, cx, cy, body * 0.55, {1, 1, 0.97}, 1, 0.5, 1.2);
}

void paintVignette(Canvas& cv, const ImageSpec& s) {
  // Both radii are in picture pixels, not shares of the size, so they don't follow when the
  // picture is made larger. The black is fully clear inside the inner radius and fully opaque
  // beyond the outer one; with the defaults it is half opaque at 26.
  const double inner = s.number("disc_inner", 18), outer = s.number("disc_outer", 34);
  const double cx = s.w / 2.0, cy = s.h / 2.0;
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    r = g = b = 0;
    a = smoothstep(inner, outer, std::hypot(x - cx, y - cy));
  });
}

// --- orbs

void paintOrb(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0 - 0.5;
  const Rgb c = s.color();
  const std::string style = s.text("style", "photon");
  Rng rng = s.rng("orb");
  if (style == "photon") {
    glow(cr, cx, cy, r, c, 0.8, 0.1, 1.8);
    // The rays go between the wide glow and the bright core, so the core hides where they begin.
    // The other styles with rays or bolts keep the same order.
    rays(cr, cx, cy, r * 0.1, r * 0.98, 4, 0.12, lighten(c, 0.5), 1, 0);
    glow(cr, cx, cy, r * 0.45, lighten(c, 0.6), 1, 0.55, 1.2);
  } else if (style == "nova") {
    glow(cr, cx, cy, r, c, 0.7, 0.15, 1.6);
    // Eight rays lie 45 degrees apart; the turn of 22.5 degrees places them evenly on either side
    // of the axes.
    rays(cr, cx, cy, r * 0.3, r * 0.98, 8, 0.1, lighten(c, 0.4), 0.9, kPi / 8);
    softRing(cr, cx, cy, r * 0.55, r * 0.06, r * 0.05, lighten(c, 0.5), 0.9);
    glow(cr, cx, cy, r * 0.42, {1, 1, 0.95}, 1, 0.6, 1.1);
  } else if (style == "supernova") {
    glow(cr, cx, cy, r, c, 0.7, 0.1, 1.5);
    // The bolts point in random directions from the centre and may fall close together. Each stops
    // near 0.9 * r, and the ring and core drawn afterwards cover the spot where they meet.
    for (int i = 0; i < 5; ++i) {
      const double a = rng.range(0, 2 * kPi);
      boltPath(cr, cx, cy, cx + r * 0.9 * std::cos(a), cy + r * 0.9 * std::sin(a), 6, r * 0.08,
               rng);
      glowStroke(cr, c, 1.2, 0.9, 3);
    }
    softRing(cr, cx, cy, r * 0.45, r * 0.05, r * 0.04, lighten(c, 0.6), 0.9);
    glow(cr, cx, cy, r * 0.38, {0.95, 0.98, 1}, 1, 0.55, 1.1);
  } else if (style == "repel") {
    glow(cr, cx, cy, r, c, 0.35, 0.0, 1.2);
    softRing(cr, cx, cy, r * 0.8, r * 0.06, r * 0.06, lighten(c, 0.4), 0.9);
    // A small white highlight up and to the left, since y grows downward, makes the thin shell
    // look like a bubble.
    glow(cr, cx - r * 0.25, cy - r * 0.25, r * 0.3, {1, 1, 1}, 0.5, 0.1, 2);
  } else if (style == "nucleus") {
    glow(cr, cx, cy, r, c, 0.6, 0.1, 1.5);
    drawSymbol(cr, "shield", cx, cy, r * 0.9, lighten(c, 0.5), 0.9);
    glow(cr, cx, cy, r * 0.3, {1, 1, 1}, 0.9, 0.4, 1.5);
  } else if (style == "bomb") {
    glow(cr, cx, cy, r, c, 0.5, 0.1, 1.5);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Sixteen corners 22.5 degrees apart alternate between 0.85 * r and 0.5 * r, which makes an
    // eight-pointed star with one point along the positive x axis.
    for (int i = 0; i < 16; ++i) {
      const double a = i * kPi / 8, rr = i % 2 ? r * 0.5 : r * 0.85;
      if (i == 0)
        cairo_move_to(cr, rr * std::cos(a), rr * std::sin(a));
      else
        cairo_line_to(cr, rr * std::cos(a), rr * std::sin(a));
    }
    cairo_close_path(cr);
    setColor(cr, {0.06, 0.1, 0.09}, 1);
    // The path is kept after the fill so that the same outline can be stroked in the orb's colour.
    cairo_fill_preserve(cr);
    setColor(cr, c, 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
    drawSymbol(cr, "lotus", cx, cy + r * 0.05, r * 0.7, c, 0.95);
  } else {  // a small shield orb
    glow(cr, cx, cy, r, c, 0.8, 0.2, 1.6);
    glow(cr, cx, cy, r * 0.45, {1, 1, 1}, 1, 0.5, 1.2);
  }
}

void paintSpiral(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0;
  const Rgb c = s.color();
  // A fraction is cut off, so 4.7 gives 4 arms. Zero or less leaves just the central glow, and the
  // division by arms below is then never reached.
  const int arms = static_cast<int>(s.number("arms", 4));
  glow(cr, cx, cy, r * 0.5, c, 0.4, 0.1, 1.5);
  for (int a = 0; a < arms; ++a) {
    cairo_new_path(cr);
    for (int i = 0; i <= 60; ++i) {
      // Radius and angle both grow evenly with t, so each arm leaves the centre and makes 1.3
      // turns. It stops at 0.88 * r to leave room for the stroke and its halo.
      const double t = i / 60.0, ang = a * 2 * kPi / arms + t * 2.6 * kPi, rr = r * 0.88 * t;
      if (i == 0)
        cairo_move_to(cr, cx + rr * std::cos(ang), cy + rr * std::sin(ang));
      else
        cairo_line_to(cr, cx + rr * std::cos(ang), cy + rr * std::sin(ang));
    }
    glowStroke(cr, c, r * 0.03, 0.9, r * 0.08);
  }
}

// --- totems and auras

void paintTotem(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h, cx = w / 2;
  const Rgb c = s.color();
  // Distances across are shares of w and distances down are shares of h, so the stone follows a
  // tall picture; the glow uses the smaller side to stay inside it.
  glow(cr, cx, h * 0.52, std::min(w, h) * 0.49, c, 0.45, 0.1, 1.5);
  // A carved standing stone with a glowing sigil.
  cairo_new_path(cr);
  cairo_move_to(cr, cx - w * 0.2, h * 0.88);
  cairo_line_to(cr, cx - w * 0.24, h * 0.3);
  cairo_curve_to(cr, cx - w * 0.24, h * 0.12, cx + w * 0.24, h * 0.12, cx + w * 0.24, h * 0.3);
  cairo_line_to(cr, cx + w * 0.2, h * 0.88);
  cairo_close_path(cr);
  // The shading runs across the stone only, with its lightest stop at 0.7, so the light seems to
  // come from the right.
  cairo_pattern_t* p = cairo_pattern_create_linear(cx - w * 0.24, 0, cx + w * 0.24, 0);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.05, 0.04, 0.08);
  cairo_pattern_add_color_stop_rgb(p, 0.7, 0.14, 0.12, 0.18);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.07, 0.06, 0.1);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setColor(cr, c, 0.8);
  cairo_set_line_width(cr, std::max(1.0, w * 0.018));
  cairo_stroke(cr);
  // The plinth is drawn after the stone because it must cover its foot: the stone ends at 0.88 *
  // h, and the plinth runs from 0.84 * h to 0.92 * h.
  roundedRect(cr, cx - w * 0.3, h * 0.84, w * 0.6, h * 0.08, h * 0.02);
  setColor(cr, {0.08, 0.07, 0.1}, 1);
  cairo_fill(cr);
  glow(cr, cx, h * 0.45, w * 0.2, c, 0.6, 0.2, 1.5);
  drawSymbol(cr, s.text("symbol", "star"), cx, h * 0.45, w * 0.26, lighten(c, 0.4), 1);
}

void paintAura(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, half = std::min(s.w, s.h) / 2.0;
  // Shapes are placed as multiples of this radius, but most stroke and ring widths below are in
  // plain pixels, so they look thinner on a larger picture.
  const double body = s.number("body_radius", half * 0.7);
  const Rgb c = s.color();
  const std::string sym = s.text("symbol");
  Rng rng = s.rng("aura");
  glow(cr, cx, cy, half - 0.5, c, 0.35, 0.55, 1.5);
  if (sym == "bolt") {
    // Both loops draw from the same generator one after the other, so they differ and cross each
    // other like crackling current.
    for (int i = 0; i < 2; ++i) {
      jaggedLoop(cr, cx, cy, body, 4, 40, rng);
      glowStroke(cr, c, 1.3, 0.9, 4);
    }
  } else if (sym == "shield") {
    // The corners lie on the body radius, but the flat sides cut in to about 0.87 of it, so the
    // hexagon crosses slightly inside a round body of that size.
    for (int i = 0; i < 6; ++i) {
      const double a = i * kPi / 3;
      const double x = cx + body * std::cos(a), y = cy + body * std::sin(a);
      if (i == 0)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    glowStroke(cr, c, 2, 0.9, 5);
  } else if (sym == "flame") {
    rays(cr, cx, cy, body * 0.8, half - 1, 14, 0.12, c, 0.7, 0, &rng);
    softRing(cr, cx, cy, body, 5, 5, c, 0.8);
  } else if (sym == "spiral") {
    for (int arm = 0; arm < 4; ++arm) {
      cairo_new_path(cr);
      for (int i = 0; i <= 30; ++i) {
        // Each arm runs from 0.7 to 1.2 times the body radius over 1.6 radians, slightly more than
        // the quarter turn between arms, so one ends about where the next begins.
        const double t = i / 30.0, a = arm * kPi / 2 + t * 1.6, rr = body * (0.7 + 0.5 * t);
        if (i == 0)
          cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        else
          cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
      }
      glowStroke(cr, c, 2, 0.85, 4);
    }
  } else if (sym == "sun") {
    rays(cr, cx, cy, body * 0.9, half - 1, 16, 0.07, lighten(c, 0.3), 0.9, 0);
    softRing(cr, cx, cy, body, 4, 4, c, 0.8);
  } else if (sym == "lotus") {
    for (int i = 0; i < 8; ++i) {
      // Cairo stores path points already transformed, so the petal stays rotated after the restore
      // while the stroke is made under the original matrix. Petals reach 1.35 * body, which is
      // 0.945 * half with the default radius.
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_rotate(cr, i * kPi / 4);
      cairo_move_to(cr, 0, -body * 0.75);
      cairo_curve_to(cr, body * 0.25, -body * 0.95, body * 0.12, -body * 1.25, 0, -body * 1.35);
      cairo_curve_to(cr, -body * 0.12, -body * 1.25, -body * 0.25, -body * 0.95, 0, -body * 0.75);
      cairo_restore(cr);
      glowStroke(cr, c, 1.5, 0.85, 3);
    }
  } else {
    softRing(cr, cx, cy, body, 6, 6, c, 0.85);
    softRing(cr, cx, cy, body * 1.2, 3, 5, lighten(c, 0.3), 0.5);
  }
}

void paintVortexHole(Canvas& cv, const ImageSpec& s) {
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0;
  const Rgb c = s.color();
  cv.shade([&](double x, double y, double& R, double& G, double& B, double& A) {
    const double d = std::hypot(x - cx, y - cy) / r, ang = std::atan2(y - cy, x - cx);
    // Five arms, twisted by 3.2 radians from the centre to the rim. The factor 5 must stay a whole
    // number: atan2 jumps by a full turn on the left side, and only whole multiples make the
    // cosine meet itself there.
    const double arms = 0.5 + 0.5 * std::cos(5 * (ang + 3.2 * d));
    // A bell curve that peaks at 0.55 of the radius. At the centre it is about 0.03, so the hole
    // stays almost black whatever the arms do there.
    const double rim = std::exp(-std::pow((d - 0.55) / 0.3, 2));
    const Rgb col = mix({0.01, 0.0, 0.03}, c, std::clamp(arms * rim, 0.0, 1.0));
    R = col.r;
    G = col.g;
    B = col.b;
    // The spaces between the arms keep at least three quarters of the opacity, so the hole reads
    // as solid. The rim fades out between 0.7 and 0.99, before the picture's edge.
    A = std::clamp((1 - smoothstep(0.7, 0.99, d)) * (0.75 + 0.25 * arms), 0.0, 1.0);
  });
}

void paintPortal(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double cx = s.w / 2.0, cy = s.h / 2.0, r = std::min(s.w, s.h) / 2.0;
  const Rgb c = s.color();
  // The way in is the dark whirl, painted with the same code as the vortex hole. Any other style
  // gets a ring with a thin bright line along its middle.
  if (s.text("style") == "in") {
    paintVortexHole(cv, s);
  } else {
    softRing(cr, cx, cy, r * 0.75, r * 0.1, r * 0.12, c, 0.9);
    softRing(cr, cx, cy, r * 0.75, r * 0.03, r * 0.03, lighten(c, 0.7), 1);
  }
}

void paintSlice(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h;
  const Rgb c = s.color();
  cairo_move_to(cr, 1, h / 2);
  // With these control points the curve covers three quarters of the way towards them: they sit at
  // 0.1 * h, yet the blade's upper edge peaks at 0.2 * h. The height left over is room for the
  // glow.
  cairo_curve_to(cr, w * 0.3, h * 0.1, w * 0.7, h * 0.1, w - 1, h / 2);
  cairo_curve_to(cr, w * 0.7, h * 0.9, w * 0.3, h * 0.9, 1, h / 2);
  cairo_close_path(cr);
  glowPath(cr, c, 0.9, h * 0.3, 2);
  cairo_move_to(cr, w * 0.05, h / 2);
  cairo_curve_to(cr, w * 0.35, h * 0.35, w * 0.65, h * 0.35, w * 0.95, h / 2);
  cairo_curve_to(cr, w * 0.65, h * 0.65, w * 0.35, h * 0.65, w * 0.05, h / 2);
  setColor(cr, {1, 1, 1}, 1);
  cairo_fill(cr);
}

// --- effect sheets

void paintBoltSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH;
    // The frame number is part of the generator's name, so each frame has its own bolt shape, and
    // one frame's draws don't disturb another's.
    Rng rng = s.rng("bolt" + std::to_string(i));
    // Anchored at its bottom-left: the bolt leaps from there. Frames 1 to 3
    // strike ever brighter; frame 4 is the spent flicker.
    const double strength = i < 3 ? 0.55 + 0.2 * i : 0.3;
    // Reach moves the far end along the diagonal to the top right: 0.75, 0.87 and 0.99 of the way
    // for the three strikes, then back to 0.5. The brightest frame also gets a side branch below.
    const double reach = i < 3 ? 0.75 + 0.12 * i : 0.5;
    boltPath(cr, 2, h - 2, 2 + (w - 4) * reach, (h - 2) * (1 - reach), 5, 2.5, rng);
    glowStroke(cr, c, 1.2, strength + 0.2, 2.5);
    if (i == 2) {
      boltPath(cr, w * 0.4, h * 0.55, w - 2, h * 0.4, 3, 1.5, rng);
      glowStroke(cr, c, 0.8, 0.7, 2);
    }
  });
}

void paintEmberSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
  const int fw = s.sheet.frameW, fh = s.sheet.frameH, n = s.sheet.frames;
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    // This painter shades the whole sheet in one pass, so it works out for itself which frame a
    // pixel belongs to. With 4 columns and 6 frames, the last two cells of the second row have
    // indices 6 and 7 and are left clear.
    const int col = static_cast<int>(x) / fw, row = static_cast<int>(y) / fh;
    const int i = row * s.sheet.columns + col;
    if (i >= n) {
      a = 0;
      return;
    }
    const double lx = (x - col * fw) / fw, ly = (y - row * fh) / fh;  // 0..1, ly down
    const double up = 1 - ly;  // height above the flame's base
    // The flame's noise scrolls upward and wraps after the last frame, so
    // the loop has no seam.
    const double phase = static_cast<double>(i) / n;
    // One full loop moves the noise by 4 units, the same 4 that is passed as the last argument.
    // Change the two together, or the last frame will no longer lead into the first.
    const double n1 = fbm(lx * 3, (up - phase) * 4, seed, 3, 4);
    // Half the flame's width, as a share of the frame: about 0.45 at the base with noise at 0.5,
    // narrowing to 0.03 at the top. The constant keeps the tip from closing to nothing.
    const double width = 0.42 * (1 - up) * (0.75 + 0.5 * n1) + 0.03;
    // One whole sine wave per loop, so the sway joins up as well. Multiplying by the height holds
    // the base still while the tip swings.
    const double sway = 0.08 * std::sin(2 * kPi * (phase + up * 0.8)) * up;
    const double dx = std::abs(lx - 0.5 - sway);
    const double body = 1 - smoothstep(width * 0.7, width, dx);
    const double tip = 1 - smoothstep(0.78, 0.98, up + 0.15 * (n1 - 0.5));
    const double base = smoothstep(0.0, 0.06, up);
    const double v = std::clamp(body * tip * base, 0.0, 1.0);
    // Hottest on the centre line at the base, cooling towards the sides and the top; halfway up it
    // can reach 0.6 at most. The lower bound on the divisor guards against a vanishing width.
    const double heat = std::clamp((1 - dx / std::max(width, 1e-3)) * (1 - up * 0.8), 0.0, 1.0);
    const Rgb col2 = mix(scale(c, 0.8), {1, 0.95, 0.75}, heat);
    r = col2.r;
    g = col2.g;
    b = col2.b;
    a = v;
  });
}

void paintAlertSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double t) {
    const double w = s.sheet.frameW, h = s.sheet.frameH, cx = w / 2, cy = h / 2;
    // Frames 1 to 8 burst open; 9 to 13 settle with twinkles.
    const double open = std::min(1.0, t * 1.6);
    const double settle = std::max(0.0, (t - 0.6) / 0.4);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 1, h / w * 1.6);
    // The name is the same for every frame, so the rays keep their random lengths and angles and
    // just grow and turn. A name per frame would make them flicker, which is what the twinkles
    // below do on purpose.
    Rng rng = s.rng("alert");
    glow(cr, 0, 0, w * 0.4 * open, c, 0.6 - 0.2 * settle, 0.2, 1.3);
    rays(cr, 0, 0, w * 0.04, w * 0.49 * open, 16, 0.09, scale(c, 1.1), 1 - 0.45 * settle, t * 0.6,
         &rng);
    // A shock ring that races out while the rays open and is gone as they settle.
    const double ringR = w * 0.46 * std::min(1.0, t * 1.9);
    softRing(cr, 0, 0, std::max(1.0, ringR), w * 0.012, w * 0.012, lighten(c, 0.5),
             std::max(0.0, 1 - t * 1.9));
    cairo_restore(cr);
    Rng tw = s.rng("twinkle" + std::to_string(i));
    // Four sparks while the burst opens, rising to 14 once it has settled. They are drawn after
    // the restore, so their places are squashed by the 0.55 but the symbols themselves keep their
    // shape.
    const int sparks = static_cast<int>(4 + 10 * settle);
    for (int k = 0; k < sparks; ++k) {
      const double a = tw.range(0, 2 * kPi), d = tw.range(0.2, 0.45) * w * open;
      drawSymbol(cr, "photon", cx + d * std::cos(a), cy + d * std::sin(a) * 0.55, tw.range(10, 22),
                 lighten(c, 0.6), 0.9);
    }
  });
}

void paintCageSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  forEachFrame(cv, s, [&](cairo_t* cr, int, double t) {
    const double w = s.sheet.frameW, h = s.sheet.frameH;
    // Frame 1 is shut; then the bars bow outward, break and fade.
    const double bow = t * w * 0.35, fall = std::max(0.0, t - 0.5) * 2, alpha = 1 - 0.85 * fall;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const int bars = 5;
    for (int b = 0; b < bars; ++b) {
      // The offset from the middle also scales the bow, so the centre bar stays straight and the
      // outer ones bend most. At t = 1 the outermost control points move out by 0.4 * 0.35 * 2 =
      // 0.28 of the width.
      const double u = (b + 0.5) / bars - 0.5;  // -0.4 .. 0.4
      const double x = w / 2 + u * w * 0.8;
      cairo_move_to(cr, x, h * 0.14 + fall * h * 0.2);
      cairo_curve_to(cr, x + u * bow * 2, h * 0.4, x + u * bow * 2, h * 0.7, x + u * bow,
                     h * 0.92 + fall * h * 0.1);
      cairo_set_line_width(cr, 3.2);
      setColor(cr, {0.1, 0.09, 0.08}, alpha);
      // The path is kept so the thinner coloured stroke can follow the same line, leaving a dark
      // edge of 0.9 pixels on each side.
      cairo_stroke_preserve(cr);
      cairo_set_line_width(cr, 1.4);
      setColor(cr, c, alpha);
      cairo_stroke(cr);
    }
    // The rims: an arch above and a bar below.
    cairo_new_path(cr);
    cairo_move_to(cr, w * 0.08, h * 0.16 + fall * h * 0.2);
    // The ends of the arch sink by the same amount as the tops of the bars, so they stay together,
    // while its control points hold still and the arch looks stretched as it breaks.
    cairo_curve_to(cr, w * 0.2, h * 0.02, w * 0.8, h * 0.02, w * 0.92, h * 0.16 + fall * h * 0.2);
    cairo_set_line_width(cr, 4);
    setColor(cr, {0.1, 0.09, 0.08}, alpha);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, 2);
    setColor(cr, c, alpha);
    cairo_stroke(cr);
    roundedRect(cr, w * 0.06, h * 0.9 + fall * h * 0.05, w * 0.88, h * 0.07, 2);
    setColor(cr, lighten(scale(c, 0.6), 0.1), alpha);
    cairo_fill(cr);
  });
}

void paintFillbarSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH, cx = w / 2, cy = h / 2;
    // Room for the lit arc's halo inside the frame: a halo cut at the frame's
    // edge shows as a square once the ring is drawn four times its size.
    const double r = std::min(w, h) / 2 - 12, lw = 4;
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_line_width(cr, lw);
    setColor(cr, c, 0.18);
    cairo_stroke(cr);
    // Frame k of n shows k tenths of the ring, from the top, clockwise.
    const double part = static_cast<double>(i + 1) / s.sheet.frames;
    // The stroke above has cleared the path; otherwise cairo_arc would draw a line from the old
    // current point to the start of this arc.
    cairo_arc(cr, cx, cy, r, -kPi / 2, -kPi / 2 + 2 * kPi * part);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    glowStroke(cr, c, lw * 0.8, 0.95, 3);
  });
}

void paintLoadingSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const int n = s.sheet.frames;
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH, cx = w / 2, cy = h / 2;
    // The margin of 7 matches the radius of the brightest dot, 3 + 4 * 1, so its glow just touches
    // the frame's edge.
    const double r = std::min(w, h) / 2 - 7;
    for (int k = 0; k < n; ++k) {
      // The lit dot steps one place a frame; the two behind it fade.
      const int behind = (i - k + n) % n;
      const double a = -kPi / 2 + k * 2 * kPi / n;
      const double lit = behind == 0 ? 1 : behind == 1 ? 0.6 : behind == 2 ? 0.35 : 0.15;
      glow(cr, cx + r * std::cos(a), cy + r * std::sin(a), 3 + 4 * lit, c, lit, 0.45, 1.5);
    }
  });
}

void paintDemoSheet(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const int n = s.sheet.frames;
  forEachFrame(cv, s, [&](cairo_t* cr, int i, double) {
    const double w = s.sheet.frameW, h = s.sheet.frameH, cx = w / 2, cy = h / 2;
    // One full turn is shared among the frames, so with 8 of them index 2 points right. Since y
    // grows downward, a positive rotation turns clockwise.
    const double turn = i * 2 * kPi / n;  // "up", clockwise
    glow(cr, cx, cy, w / 2 - 1, c, 0.55, 0.1, 1.6);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    cairo_move_to(cr, 0, -h * 0.46);
    cairo_curve_to(cr, w * 0.2, -h * 0.2, w * 0.16, h * 0.05, 0, h * 0.08);
    cairo_curve_to(cr, -w * 0.16, h * 0.05, -w * 0.2, -h * 0.2, 0, -h * 0.46);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, -h * 0.46, 0, h * 0.08);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0.2);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 0.9, 0.6, 1);
    // The gradient is fixed to the coordinates in force when it is set, so setting it under the
    // rotation keeps its faint end at the flame's tip in every frame.
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    glow(cr, cx, cy, w * 0.16, {1, 0.97, 0.85}, 1, 0.5, 1.2);
    // One dot per frame number along the bottom, so frames tell apart.
    for (int k = 0; k <= i; ++k) {
      // The half must be a floating-point one to centre the row: index 3 puts its four dots at -9,
      // -3, 3 and 9 pixels, while a whole-number half would shift it sideways.
      cairo_arc(cr, cx + (k - i / 2.0) * 6, h - 5, 1.8, 0, 2 * kPi);
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      cairo_fill(cr);
    }
  });
}

}  // namespace

// The painters are local to this source file, so a new one can't be reached by kind until it is
// entered here. The kinds ending in _sheet read the spec's frame size and count, and several
// divide by them, so such a spec needs values above zero.
void addEffectPainters(PainterTable& t) {
  t["glow"] = paintGlow;
  t["ring"] = paintRing;
  t["light_layer"] = paintLightLayer;
  t["light_core"] = paintLightCore;
  t["vignette"] = paintVignette;
  t["orb"] = paintOrb;
  t["spiral"] = paintSpiral;
  t["totem"] = paintTotem;
  t["aura"] = paintAura;
  t["vortex_hole"] = paintVortexHole;
  t["portal"] = paintPortal;
  t["slice"] = paintSlice;
  t["bolt_sheet"] = paintBoltSheet;
  t["ember_sheet"] = paintEmberSheet;
  t["alert_sheet"] = paintAlertSheet;
  t["cage_sheet"] = paintCageSheet;
  t["fillbar_sheet"] = paintFillbarSheet;
  t["loading_sheet"] = paintLoadingSheet;
  t["demo_sheet"] = paintDemoSheet;
}

}  // namespace art
