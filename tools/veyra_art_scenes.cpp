// Painters for whole scenes: the backgrounds (the night around the light,
// frenzy red, storm grey, the Electroblast's flash, the graveyard, the
// title, the intro's rooms and skies), the drifting ambiance, full-screen
// overlays, the Vovaz Ozude star field and corners, and the intro's
// foregrounds, light shafts and figure.
#include "tools/veyra_art_scenes.h"

#include <algorithm>
#include <cmath>

#include "tools/veyra_art_symbols.h"

namespace art {

namespace {

// One background's colours and shape, filled by skyFor and drawn by paintSky. poolX and poolY are
// fractions of the width and height, poolR is a fraction of the longer side, and fogScale is in
// pixels. With poolAlpha at 0 no light is added, though the pool's centre and radius still steer a
// radial gradient.
struct Sky {
  Rgb top, bottom;
  Rgb fog;
  double fogAlpha = 0.3, fogScale = 260;
  Rgb pool;  // a wash of light around a point
  double poolX = 0.5, poolY = 0.5, poolR = 0.5, poolAlpha = 0;
  bool radial = false;  // gradient from the pool outward instead of top to bottom
};

// Each branch sets what differs from Sky's defaults, so a changed default reaches the styles that
// leave that field alone: night takes fogAlpha 0.3 and poolR 0.5 from there. An unknown style
// throws before paintBackground has drawn anything.
Sky skyFor(const std::string& style) {
  Sky k;
  if (style == "night" || style == "lobby" || style == "title") {
    k.top = {0.025, 0.03, 0.075};
    k.bottom = {0.02, 0.012, 0.04};
    k.fog = {0.22, 0.2, 0.42};
    k.pool = {0.35, 0.2, 0.08};
    k.poolAlpha = style == "title" ? 0.55 : 0.32;
    k.poolY = style == "title" ? 0.62 : 0.5;
  } else if (style == "gray") {
    k.top = {0.11, 0.11, 0.12};
    k.bottom = {0.04, 0.04, 0.045};
    k.fog = {0.35, 0.35, 0.38};
    k.pool = {0.25, 0.25, 0.27};
    k.poolAlpha = 0.2;
  } else if (style == "red") {
    k.top = {0.2, 0.015, 0.03};
    k.bottom = {0.06, 0.0, 0.01};
    k.fog = {0.55, 0.06, 0.08};
    k.fogAlpha = 0.35;
    k.pool = {0.45, 0.08, 0.05};
    k.poolAlpha = 0.35;
  } else if (style == "repel" || style == "repel_frenzy") {
    const bool hot = style == "repel_frenzy";
    // Here top is the colour at the centre and bottom the one far out. No pool strength is set, so
    // poolR just stretches the gradient: on a 1000-pixel square it ends 900 pixels out, beyond the
    // corners at 707.
    k.radial = true;
    k.top = hot ? Rgb{1, 0.8, 0.5} : Rgb{0.8, 0.93, 1};
    k.bottom = hot ? Rgb{0.3, 0.03, 0.02} : Rgb{0.03, 0.12, 0.32};
    k.fog = hot ? Rgb{1, 0.45, 0.2} : Rgb{0.5, 0.8, 1};
    k.fogAlpha = 0.25;
    k.poolR = 0.9;
  } else if (style == "send_fog") {
    k.top = {0.2, 0.18, 0.26};
    k.bottom = {0.12, 0.1, 0.16};
    k.fog = {0.6, 0.56, 0.7};
    k.fogAlpha = 0.75;
    k.fogScale = 180;
  } else if (style == "realm" || style == "realm_bright") {
    const bool bright = style == "realm_bright";
    k.top = bright ? Rgb{0.05, 0.14, 0.13} : Rgb{0.02, 0.06, 0.06};
    k.bottom = bright ? Rgb{0.03, 0.08, 0.07} : Rgb{0.01, 0.03, 0.03};
    k.fog = bright ? Rgb{0.35, 0.75, 0.6} : Rgb{0.2, 0.5, 0.4};
    k.fogAlpha = bright ? 0.4 : 0.28;
    k.pool = bright ? Rgb{0.3, 0.55, 0.45} : Rgb{0.12, 0.25, 0.2};
    k.poolY = 0.18;
    k.poolR = 0.35;
    k.poolAlpha = 0.6;
  } else if (style == "intro_room" || style == "intro_room_lit") {
    const bool lit = style == "intro_room_lit";
    k.top = lit ? Rgb{0.22, 0.13, 0.07} : Rgb{0.03, 0.025, 0.04};
    k.bottom = lit ? Rgb{0.1, 0.05, 0.03} : Rgb{0.015, 0.01, 0.02};
    k.fog = lit ? Rgb{0.6, 0.4, 0.2} : Rgb{0.15, 0.13, 0.2};
    k.fogAlpha = 0.15;
    k.pool = lit ? Rgb{0.9, 0.6, 0.3} : Rgb{0.1, 0.1, 0.15};
    k.poolX = 0.2;
    k.poolY = 0.2;
    k.poolR = 0.7;
    k.poolAlpha = lit ? 0.7 : 0.2;
  } else if (style == "intro_sky") {
    k.top = {0.01, 0.02, 0.07};
    k.bottom = {0.06, 0.04, 0.1};
    k.fog = {0.3, 0.3, 0.55};
    k.fogAlpha = 0.2;
    k.pool = {0.5, 0.3, 0.12};
    k.poolY = 0.4;
    k.poolR = 0.4;
    k.poolAlpha = 0.4;
  } else if (style == "intro_dusk") {
    k.top = {0.08, 0.03, 0.14};
    k.bottom = {0.25, 0.08, 0.16};
    k.fog = {0.5, 0.3, 0.5};
    k.fogAlpha = 0.25;
    k.pool = {0.6, 0.25, 0.2};
    k.poolY = 0.75;
    k.poolR = 0.6;
    k.poolAlpha = 0.35;
  } else if (style == "intro_void") {
    k.top = {0.0, 0.0, 0.0};
    k.bottom = {0.06, 0.0, 0.02};
    k.fog = {0.3, 0.05, 0.08};
    k.fogAlpha = 0.2;
    k.pool = {0.3, 0.18, 0.06};
    k.poolY = 0.4;
    k.poolAlpha = 0.3;
  } else {
    throw ManifestError("unknown background style \"" + style + "\"");
  }
  return k;
}

// Fills every pixel, opaque, in this order: base gradient, fog mixed over it, pool light added,
// grain last. The same size, seed and fogScale give the same fog pattern.
void paintSky(Canvas& cv, const Sky& k, std::uint32_t seed) {
  const double w = cv.width(), h = cv.height();
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    const double px = x - k.poolX * w, py = y - k.poolY * h;
    // Distance from the pool's centre, 1 at its radius. At 1920 x 1080 with poolR 0.5 that is 960
    // pixels along both axes, so the pool stays round.
    const double d = std::hypot(px, py) / (k.poolR * std::max(w, h));
    Rgb base = k.radial ? mix(k.top, k.bottom, std::clamp(std::pow(d, 0.7), 0.0, 1.0))
                        : mix(k.top, k.bottom, y / h);
    const double n = fbm(x / k.fogScale, y / k.fogScale, seed, 5);
    const double wisps = smoothstep(0.45, 0.8, n) * k.fogAlpha;
    base = mix(base, k.fog, wisps);
    if (k.poolAlpha > 0) {
      // Fades to nothing at the radius; max stops the square from bringing light back beyond it.
      // Halfway out, the title's 0.55 leaves 0.25 x 0.55 = 0.14.
      const double pool = std::pow(std::max(0.0, 1 - d), 2) * k.poolAlpha;
      base = {base.r + k.pool.r * pool, base.g + k.pool.g * pool, base.b + k.pool.b * pool};
    }
    // A little grain keeps the JPEG from banding.
    const double grain = (valueNoise(x * 0.9, y * 0.9, seed + 7) - 0.5) * 0.012;
    r = base.r + grain;
    g = base.g + grain;
    b = base.b + grain;
    a = 1;
  });
}

// Each mote draws four values from rng, so a different count shifts whatever the same rng draws
// later, such as the lobby's skyline.
void motes(cairo_t* cr, double w, double h, int count, Rgb c, double maxR, Rng& rng) {
  for (int i = 0; i < count; ++i) {
    const double x = rng.range(0, w), y = rng.range(0, h), r = rng.range(0.8, maxR);
    glow(cr, x, y, r * 2.5, c, rng.range(0.15, 0.6), 0.2, 1.6);
  }
}

// Ragged silhouettes along the bottom (hills, graves, ruins).
void skyline(cairo_t* cr, double w, double h, double baseY, double amp, Rgb rim, Rng& rng,
             bool graves) {
  // Drops any path the caller had pending. The outline starts and ends at the bottom corners, so
  // the shape covers everything below the ridge, which stays between baseY - amp and baseY: the
  // lobby's runs from 0.75h to 0.8h.
  cairo_new_path(cr);
  cairo_move_to(cr, 0, h);
  const int steps = 24;
  for (int i = 0; i <= steps; ++i) {
    const double x = w * i / steps;
    cairo_line_to(cr, x, baseY - amp * (0.5 + 0.5 * std::sin(i * 0.9 + rng.range(0, 1.2))));
  }
  cairo_line_to(cr, w, h);
  cairo_close_path(cr);
  if (graves) {
    for (int i = 0; i < 9; ++i) {
      const double x = rng.range(0.03, 0.97) * w, gw = rng.range(0.04, 0.08) * w;
      // top + gh is baseY - amp * 0.4 for every grave, so they stand on one level line within the
      // ridge's band, whatever their height.
      const double gh = gw * rng.range(1.2, 1.9), top = baseY - amp * 0.4 - gh;
      const double tilt = rng.range(-0.12, 0.12);
      cairo_save(cr);
      // Moves the origin to the foot of the grave, so it tilts about the point where it stands.
      // Cairo places points as they are added, so the restore below leaves the tilt in the path.
      cairo_translate(cr, x, top + gh);
      cairo_rotate(cr, tilt);
      if (i % 3 == 0) {  // a cross
        cairo_rectangle(cr, -gw * 0.12, -gh * 1.1, gw * 0.24, gh * 1.1);
        cairo_rectangle(cr, -gw * 0.45, -gh * 0.85, gw * 0.9, gw * 0.22);
      } else {
        cairo_move_to(cr, -gw / 2, 0);
        cairo_line_to(cr, -gw / 2, -gh + gw / 2);
        cairo_arc(cr, 0, -gh + gw / 2, gw / 2, kPi, 2 * kPi);
        cairo_line_to(cr, gw / 2, 0);
        cairo_close_path(cr);
      }
      cairo_restore(cr);
    }
  }
  // The copy brings the outline back for the fill after glowPath. The fill comes last so that the
  // near-black body covers the inner part of the glow.
  cairo_path_t* path = cairo_copy_path(cr);
  glowPath(cr, rim, 0.5, 10, 1);
  cairo_append_path(cr, path);
  setColor(cr, {0.01, 0.008, 0.015}, 1);
  cairo_fill(cr);
  cairo_path_destroy(path);
}

// A shaft of light from a corner.
void lightShaft(cairo_t* cr, double x0, double y0, double angle, double spread, double len, Rgb c,
                double alpha) {
  // The fade is centred on the shaft's start, so it dims along its length: full alpha at the
  // source, 35% at 0.6 of len, nothing at the end.
  cairo_pattern_t* p = cairo_pattern_create_radial(x0, y0, 0, x0, y0, len);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 0.6, c.r, c.g, c.b, alpha * 0.35);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_move_to(cr, x0, y0);
  cairo_arc(cr, x0, y0, len, angle - spread, angle + spread);
  cairo_close_path(cr);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// Lays the sky first, then the style's extras over it. Noise seed and rng both come from the
// family, so twins get the same shapes as long as they draw the same values from rng in the same
// order; a draw made for one twin alone would move its skyline.
void paintBackground(Canvas& cv, const ImageSpec& s) {
  const std::string style = s.text("style");
  // The bright twin of a background uses the same seed, so the two line up.
  const std::string family = style == "realm_bright"     ? "realm"
                             : style == "intro_room_lit" ? "intro_room"
                                                         : style;
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(family));
  paintSky(cv, skyFor(style), seed);
  cairo_t* cr = cv.cr();
  const double w = s.w, h = s.h;
  Rng rng(family);
  if (style == "night" || style == "lobby" || style == "title" || style == "gray" ||
      style == "red") {
    const Rgb mc = style == "red" ? Rgb{1, 0.4, 0.3} : Rgb{0.8, 0.75, 1};
    motes(cr, w, h, 70, mc, 1.6, rng);
  }
  if (style == "repel" || style == "repel_frenzy") {
    const Rgb c = style == "repel" ? Rgb{0.85, 0.95, 1} : Rgb{1, 0.8, 0.5};
    // Shafts sit 2 * kPi / 28, about 0.224 rad, apart and are 0.06 wide. Jitter can bring two
    // centres no closer than 0.124, so neighbours don't touch.
    for (int i = 0; i < 28; ++i) {
      const double a = i * 2 * kPi / 28 + rng.range(-0.05, 0.05);
      lightShaft(cr, w / 2, h / 2, a, 0.03, std::max(w, h) * 0.7, c, 0.25);
    }
  }
  if (style == "lobby") skyline(cr, w, h, h * 0.8, h * 0.05, {0.3, 0.3, 0.6}, rng, false);
  if (style == "realm" || style == "realm_bright") {
    glow(cr, w * 0.7, h * 0.12, w * 0.1, {0.8, 1, 0.9}, style == "realm" ? 0.5 : 0.8, 0.5, 1.5);
    skyline(cr, w, h, h * 0.86, h * 0.03, {0.3, 0.8, 0.6}, rng, true);
  }
  if (style == "title") {
    skyline(cr, w, h, h * 0.88, h * 0.04, {0.6, 0.35, 0.15}, rng, false);
    glow(cr, w / 2, h * 0.62, w * 0.22, {1, 0.8, 0.5}, 0.8, 0.15, 1.6);
    glow(cr, w / 2, h * 0.62, w * 0.06, {1, 0.97, 0.85}, 1, 0.4, 1.3);
    TextStyle big{120, true, Align::Centre};
    big.size = fitTextSize(cr, "VEYRA", big, w * 0.8);
    textPath(cr, "VEYRA", big, w / 2, h * 0.3);
    glowPath(cr, {1, 0.55, 0.2}, 0.9, 14, 2);
    textPath(cr, "VEYRA", big, w / 2, h * 0.3);
    setColor(cr, {1, 0.92, 0.78}, 1);
    cairo_fill(cr);
    TextStyle sub{40, false, Align::Centre};
    textPath(cr, "ASHEN VIGIL", sub, w / 2, h * 0.3 + big.size * 0.75);
    setColor(cr, {0.95, 0.8, 0.65}, 0.95);
    cairo_fill(cr);
  }
  if (style == "intro_room" || style == "intro_room_lit") {
    const bool lit = style == "intro_room_lit";
    // A tall window high on the left wall, lit or dark.
    roundedRect(cr, w * 0.08, h * 0.1, w * 0.3, h * 0.3, 10);
    setColor(cr, lit ? Rgb{1, 0.85, 0.6} : Rgb{0.08, 0.09, 0.16}, lit ? 0.75 : 0.9);
    cairo_fill(cr);
    // 0.23w and 0.25h are the middle of the window, which spans 0.08w to 0.38w and 0.1h to 0.4h.
    // Moving the window means moving these bars too.
    for (double fx : {0.23}) {
      cairo_rectangle(cr, w * fx - 5, h * 0.1, 10, h * 0.3);
      cairo_rectangle(cr, w * 0.08, h * 0.25 - 5, w * 0.3, 10);
      setColor(cr, {0.02, 0.015, 0.02}, 1);
      cairo_fill(cr);
    }
    cairo_rectangle(cr, 0, h * 0.78, w, h * 0.22);  // the floor
    setColor(cr, lit ? Rgb{0.16, 0.08, 0.04} : Rgb{0.02, 0.015, 0.02}, 1);
    cairo_fill(cr);
  }
  if (style == "intro_sky") {
    // Keeps the stars in the upper 70%, above the ridge, whose highest point is 0.82h - 0.06h =
    // 0.76h.
    motes(cr, w, h * 0.7, 160, {0.9, 0.9, 1}, 1.3, rng);
    skyline(cr, w, h, h * 0.82, h * 0.06, {0.3, 0.3, 0.6}, rng, false);
  }
  if (style == "intro_dusk") skyline(cr, w, h, h * 0.9, h * 0.03, {0.6, 0.3, 0.4}, rng, false);
  if (style == "intro_void") motes(cr, w, h, 40, {1, 0.5, 0.4}, 1.2, rng);
}

void paintAmbiance(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
  constexpr int kCells = 6;  // noise cells over the picture's height: the tile wraps
  // y / cell runs from 0 to 6 over the height, and fbm gets the same 6 as its period. At a height
  // of 600 a cell is 100 pixels, and row 600 matches row 0.
  const double cell = static_cast<double>(s.h) / kCells;
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    const double n = fbm(x / cell, y / cell, seed, 4, kCells);
    r = c.r;
    g = c.g;
    b = c.b;
    a = smoothstep(0.5, 0.85, n) * 0.22;
  });
  // Motes, repeated one height up and down so the tile has no seam.
  Rng rng = s.rng("motes");
  cairo_t* cr = cv.cr();
  for (int i = 0; i < 45; ++i) {
    // Drawn before the inner loop, so the three copies are identical. A mote at y = 5 with radius
    // 10 loses 5 pixels over the top edge, and its copy one height down paints them at the bottom.
    const double x = rng.range(0, s.w), y = rng.range(0, s.h), r = rng.range(1.5, 4.5);
    const double alpha = rng.range(0.2, 0.7);
    for (int k = -1; k <= 1; ++k)
      glow(cr, x, y + k * s.h, r * 2.5, lighten(c, 0.4), alpha, 0.2, 1.5);
  }
}

// The shading uses one colour and puts the shape in the alpha: dim veils the whole picture, and
// every other style, known or not, gets a ragged rim. Unlike skyFor, nothing here refuses an
// unknown style.
void paintOverlay(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const std::string style = s.text("style");
  const double cx = s.w / 2.0, cy = s.h / 2.0;
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    // 0 at the centre, 1 in the corners and 1 / sqrt(2) = 0.71 in the middle of an edge, whatever
    // the picture's proportions. For dim this gives alpha 0.35, 0.8 and 0.67.
    const double d = std::hypot((x - cx) / cx, (y - cy) / cy) / std::sqrt(2.0);
    r = c.r;
    g = c.g;
    b = c.b;
    if (style == "dim") {
      a = 0.35 + 0.45 * d;
    } else {
      const double n = fbm(x / 40, y / 40, seed, 4);
      const double edge = smoothstep(0.35, 1.0, d + (n - 0.5) * 0.25);
      a = edge * (style == "backfire_flash" ? 0.95 : 0.8);
    }
  });
  if (style == "backfire_flash") {
    cairo_t* cr = cv.cr();
    Rng rng = s.rng("cracks");
    for (int k = 0; k < 10; ++k) {
      const double a = rng.range(0, 2 * kPi);
      double x = cx + std::cos(a) * cx * 0.98, y = cy + std::sin(a) * cy * 0.98;
      cairo_move_to(cr, x, y);
      for (int st = 0; st < 5; ++st) {
        // Each step covers 12% of what is left to the centre, plus a jitter of up to 10 pixels.
        // After five steps 0.88^5, about 0.53, of the way remains, so cracks end roughly halfway
        // in.
        x += (cx - x) * 0.12 + rng.range(-10, 10);
        y += (cy - y) * 0.12 + rng.range(-10, 10);
        cairo_line_to(cr, x, y);
      }
      glowStroke(cr, {1, 0.75, 0.4}, 1.5, 0.9, 4);
    }
  }
}

void paintStarfield(Canvas& cv, const ImageSpec& s) {
  const Rgb c = s.color();
  const std::uint32_t seed = static_cast<std::uint32_t>(hashText(s.path));
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    const double n = fbm(x / 300, y / 300, seed, 5);
    r = c.r * 0.7;
    g = c.g * 0.6;
    b = c.b;
    a = smoothstep(0.55, 0.9, n) * 0.18;
  });
  Rng rng = s.rng("stars");
  cairo_t* cr = cv.cr();
  for (int i = 0; i < 420; ++i) {
    const double x = rng.range(0, s.w), y = rng.range(0, s.h), r = rng.range(0.6, 2.2);
    glow(cr, x, y, r * 2.2, lighten(c, rng.range(0.2, 0.8)), rng.range(0.3, 0.9), 0.3, 1.5);
  }
}

void paintCorner(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const Rgb c = s.color();
  const double w = s.w, h = s.h;
  // Darkness pooled in the top-left corner, with thorns reaching out of it.
  cv.shade([&](double x, double y, double& r, double& g, double& b, double& a) {
    r = g = b = 0;
    // 0.9 in the corner and 0 from the quarter ellipse through the far ends of the two edges
    // outwards. Halfway along an edge it is 0.5^1.6 x 0.9 = 0.3. max keeps a negative base out of
    // pow, which would give NaN.
    a = std::pow(std::max(0.0, 1 - std::hypot(x / w, y / h)), 1.6) * 0.9;
  });
  Rng rng = s.rng("thorns");
  // Thorned vines creeping out of the corner: tapering bodies with hooks.
  cairo_new_path(cr);
  for (int k = 0; k < 6; ++k) {
    // Spreads the vines over the quarter circle, from 0.12 at k = 0 to kPi / 2 - 0.12 at k = 5.
    // The jitter of 0.08 is smaller than that margin, so each sets out inside the picture.
    const double a = 0.12 + k * (kPi / 2 - 0.24) / 5 + rng.range(-0.08, 0.08);
    const double len = rng.range(0.5, 0.95) * w, bend = rng.range(-0.5, 0.5);
    constexpr int kSteps = 96;
    for (int i = 0; i <= kSteps; ++i) {
      const double u = static_cast<double>(i) / kSteps, ang = a + bend * u * u;
      const double x = std::cos(ang) * len * u, y = std::sin(ang) * len * u;
      const double r = 7 * (1 - u) + 1;
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * kPi);
      // Steps 7, 21, 35, 49, 63 and 77 get a thorn; 91 is past u = 0.85, where the vine is thin.
      if (i % 14 == 7 && u < 0.85) {  // a thorn, alternating sides
        const double side = (i / 14) % 2 ? 1 : -1, nx = -std::sin(ang) * side,
                     ny = std::cos(ang) * side;
        cairo_move_to(cr, x - std::cos(ang) * r, y - std::sin(ang) * r);
        cairo_line_to(cr, x + nx * (r + 9) + std::cos(ang) * 5,
                      y + ny * (r + 9) + std::sin(ang) * 5);
        cairo_line_to(cr, x + std::cos(ang) * r, y + std::sin(ang) * r);
        cairo_close_path(cr);
      }
    }
  }
  cairo_path_t* path = cairo_copy_path(cr);
  glowPath(cr, c, 0.8, 6, 1);
  cairo_append_path(cr, path);
  setColor(cr, {0.02, 0.01, 0.03}, 1);
  cairo_fill(cr);
  cairo_path_destroy(path);
}

void paintSceneArt(Canvas& cv, const ImageSpec& s) {
  cairo_t* cr = cv.cr();
  const std::string style = s.text("style");
  const double w = s.w, h = s.h;
  Rng rng = s.rng("art");
  if (style == "intro_fg_window") {
    // Curtains at the sides and a table with a cold lantern at the bottom.
    for (int side = 0; side < 2; ++side) {
      const double x0 = side ? w : 0, dir = side ? -1 : 1;
      cairo_move_to(cr, x0, 0);
      cairo_line_to(cr, x0 + dir * w * 0.12, 0);
      for (int k = 1; k <= 6; ++k)
        cairo_line_to(cr, x0 + dir * w * (0.08 + 0.05 * (k % 2)), h * 0.75 * k / 6);
      cairo_line_to(cr, x0, h * 0.8);
      cairo_close_path(cr);
    }
    roundedRect(cr, w * 0.55, h * 0.7, w * 0.32, h * 0.04, 6);
    cairo_rectangle(cr, w * 0.58, h * 0.74, w * 0.03, h * 0.26);
    cairo_rectangle(cr, w * 0.81, h * 0.74, w * 0.03, h * 0.26);
    // The foot of this box is at 0.62h + 0.08h = 0.7h, the top of the table, so both must move
    // together.
    roundedRect(cr, w * 0.66, h * 0.62, w * 0.08, h * 0.08, 8);
    cairo_path_t* path = cairo_copy_path(cr);
    glowPath(cr, {0.5, 0.35, 0.2}, 0.5, 12, 1);
    cairo_append_path(cr, path);
    setColor(cr, {0.01, 0.008, 0.012}, 1);
    cairo_fill(cr);
    cairo_path_destroy(path);
  } else if (style == "intro_fg_rocks") {
    skyline(cr, w, h, h * 0.9, h * 0.08, {0.5, 0.35, 0.2}, rng, false);
    for (int side = 0; side < 2; ++side) {
      const double x0 = side ? w : 0, dir = side ? -1 : 1;
      cairo_move_to(cr, x0, h);
      cairo_line_to(cr, x0, h * 0.55);
      cairo_curve_to(cr, x0 + dir * w * 0.1, h * 0.6, x0 + dir * w * 0.18, h * 0.75,
                     x0 + dir * w * 0.25, h);
      cairo_close_path(cr);
    }
    cairo_path_t* path = cairo_copy_path(cr);
    glowPath(cr, {0.5, 0.35, 0.2}, 0.5, 10, 1);
    cairo_append_path(cr, path);
    setColor(cr, {0.01, 0.008, 0.012}, 1);
    cairo_fill(cr);
    cairo_path_destroy(path);
  } else if (style == "intro_fg_hill") {
    // perch_x is a fraction of the width, but perch_y is in pixels from the top. The two curves
    // that meet at (px, py) both run level there, which makes a smooth crest.
    const double px = s.number("perch_x", 0.18) * w, py = s.number("perch_y", h * 0.4);
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, 0, py + 40);
    cairo_curve_to(cr, px * 0.5, py + 10, px * 0.8, py, px, py);
    cairo_curve_to(cr, px * 1.4, py, w * 0.45, py + 90, w * 0.7, py + 110);
    cairo_curve_to(cr, w * 0.85, py + 120, w * 0.95, py + 100, w, py + 120);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    // A dead tree on the right slope.
    const double tx = w * 0.78, ty = py + 113;
    // The slope's last curve passes x = 0.784w at t = 0.2, where y is py + 112.96, so py + 113
    // puts the trunk's foot on the ground. A change to that curve needs a new number. The trunk
    // goes 5 pixels deeper to leave no gap.
    cairo_move_to(cr, tx - 8, ty + 5);
    cairo_line_to(cr, tx - 3, ty - 150);
    cairo_line_to(cr, tx + 3, ty - 150);
    cairo_line_to(cr, tx + 8, ty + 5);
    cairo_close_path(cr);
    cairo_path_t* path = cairo_copy_path(cr);
    glowPath(cr, {0.6, 0.3, 0.45}, 0.6, 10, 1);
    cairo_append_path(cr, path);
    setColor(cr, {0.01, 0.008, 0.012}, 1);
    cairo_fill(cr);
    cairo_path_destroy(path);
    // Branches leave the trunk 60 to 132 pixels above its foot, below its top at 150, left for
    // even k and right for odd. They are stroked after the glow, so they get no rim light.
    for (int k = 0; k < 5; ++k) {
      const double by = ty - 60 - k * 18, dir = k % 2 ? 1 : -1;
      cairo_move_to(cr, tx, by);
      cairo_curve_to(cr, tx + dir * 20, by - 10, tx + dir * 35, by - 25, tx + dir * 50,
                     by - 45 + k * 5);
    }
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, {0.01, 0.008, 0.012}, 1);
    cairo_stroke(cr);
  } else if (style == "intro_beam") {
    const Rgb c = s.color();
    // Shafts fan out by 0.1 around 0.75 rad. Half-widths of 0.05 and 0.07 alternate, so neighbours
    // overlap by 0.02: k = 0 ends at 0.6 and k = 1 begins at 0.58. The diagonal as length lets
    // them cross the whole picture.
    for (int k = 0; k < 5; ++k)
      lightShaft(cr, 0, 0, 0.75 + (k - 2) * 0.1, 0.05 + 0.02 * (k % 2), std::hypot(w, h), c, 0.22);
    glow(cr, 0, 0, w * 0.5, lighten(c, 0.3), 0.6, 0.1, 1.6);
  } else if (style == "intro_veyra") {
    const Rgb c = s.color();
    // The light's keeper: a figure of flame with open arms.
    glow(cr, w / 2, h * 0.45, std::min(w, h) * 0.5, c, 0.5, 0.1, 1.6);
    cairo_new_path(cr);
    cairo_arc(cr, w / 2, h * 0.2, w * 0.1, 0, 2 * kPi);
    cairo_move_to(cr, w / 2, h * 0.3);
    cairo_curve_to(cr, w * 0.72, h * 0.4, w * 0.68, h * 0.75, w * 0.62, h * 0.95);
    cairo_line_to(cr, w * 0.38, h * 0.95);
    cairo_curve_to(cr, w * 0.32, h * 0.75, w * 0.28, h * 0.4, w / 2, h * 0.3);
    cairo_move_to(cr, w * 0.45, h * 0.36);
    cairo_curve_to(cr, w * 0.3, h * 0.33, w * 0.15, h * 0.3, w * 0.06, h * 0.22);
    cairo_curve_to(cr, w * 0.18, h * 0.36, w * 0.32, h * 0.42, w * 0.44, h * 0.44);
    cairo_move_to(cr, w * 0.55, h * 0.36);
    cairo_curve_to(cr, w * 0.7, h * 0.33, w * 0.85, h * 0.3, w * 0.94, h * 0.22);
    cairo_curve_to(cr, w * 0.82, h * 0.36, w * 0.68, h * 0.42, w * 0.56, h * 0.44);
    cairo_path_t* path = cairo_copy_path(cr);
    glowPath(cr, c, 0.9, 10, 2);
    cairo_append_path(cr, path);
    setColor(cr, lighten(c, 0.6), 0.95);
    cairo_fill(cr);
    cairo_path_destroy(path);
  } else {
    throw ManifestError("manifest (" + s.path + "): unknown scene art style \"" + style + "\"");
  }
}

}  // namespace

// The keys are the values a manifest gives as "kind". Assignment replaces an earlier painter of
// the same name, and allPainters calls this last, so a clash would go to the painter here.
void addScenePainters(PainterTable& t) {
  t["background"] = paintBackground;
  t["ambiance"] = paintAmbiance;
  t["overlay"] = paintOverlay;
  t["starfield"] = paintStarfield;
  t["corner"] = paintCorner;
  t["scene_art"] = paintSceneArt;
}

}  // namespace art
