/*
 * Draws shapes, glows and text through cairo onto a 32-bit surface with premultiplied alpha, and
 * saves the result as PNG or JPEG. Repeatable detail comes from a seeded generator and hash-based
 * noise, so equal seeds give equal pictures. Soft effects copy the current path to a Scratch
 * canvas in device pixels, blur it there and composite it back at the same place. Code that
 * touches pixels directly flushes the surface first and marks it dirty after writing, because
 * cairo may otherwise work from stale data. Text uses faces held by one shared Fonts object, which
 * must be loaded before drawing to get those faces.
 */
#include "tools/veyra_art_canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

Rgb rgb255(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0};
}

// t is not limited: 0 gives a and 1 gives b, while values outside that range go past the two
// colours.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The clamp keeps a factor above 1 within range: 0.6 scaled by 2 becomes 1.0.
Rgb scale(Rgb c, double k) {
  auto f = [k](double v) { return std::clamp(v * k, 0.0, 1.0); };
  return {f(c.r), f(c.g), f(c.b)};
}

Rgb lighten(Rgb c, double t) {
  return mix(c, {1, 1, 1}, t);
}

// --- randomness and noise

std::uint64_t hashText(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Reading the bytes as unsigned gives the same hash for non-ASCII text whether or not the
  // platform's char is signed.
  for (unsigned char ch : text) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return h;
}

Rng::Rng(std::uint64_t seed) : state_(seed ^ 0x9e3779b97f4a7c15ull) {}
// Seeding from text goes through the hash, so a given string yields the same sequence in each run.
Rng::Rng(const std::string& seedText) : Rng(hashText(seedText)) {}

std::uint64_t Rng::next() {
  // splitmix64: good enough spread for picture details, and cheap.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result can be
// 0 but never reaches 1.
double Rng::uniform() {
  return static_cast<double>(next() >> 11) / 9007199254740992.0;
}

double Rng::range(double lo, double hi) {
  return lo + (hi - lo) * uniform();
}

// Both ends are included: integer(1, 6) takes next() % 6 and adds 1. hi must not be below lo,
// since hi == lo - 1 would make the divisor zero.
int Rng::integer(int lo, int hi) {
  return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

namespace {

// Hashes a grid point to a fixed value from 0 to 1, both included. The arithmetic is unsigned, so
// overflow wraps in a defined way and negative coordinates work too.
double lattice(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffff) / 16777215.0;
}

// The C++ remainder keeps the sign of v, so negatives are shifted up: wrap(-1, 4) gets -1 and
// returns 3. A period of zero or less means no repetition.
int wrap(int v, int period) {
  if (period <= 0) return v;
  v %= period;
  return v < 0 ? v + period : v;
}

}  // namespace

// Blends the values at the four corners of the grid cell around the point, first along x and then
// along y, so the result stays from 0 to 1. With a positive period the corners wrap, and opposite
// edges of a tile meet without a seam.
double valueNoise(double x, double y, std::uint32_t seed, int period) {
  // Floor, unlike a plain cast, also rounds negatives down: x = -0.25 lies in cell -1 at offset
  // 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = x - fx, ty = y - fy;
  // The curve is flat at 0 and 1, which hides creases along the grid lines. An offset of 0.25
  // becomes 0.0625 * 2.5 = 0.15625.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  auto at = [&](int dx, int dy) {
    return lattice(wrap(ix + dx, period), wrap(iy + dy, period), seed);
  };
  const double a = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const double b = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return a + (b - a) * sy;
}

// Adds layers of noise, each twice as fine and half as strong as the one before. Dividing by the
// summed strengths, 0.875 for three octaves, keeps the result from 0 to 1. octaves must be at
// least 1, or this divides zero by zero.
double fbm(double x, double y, std::uint32_t seed, int octaves, int period) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * valueNoise(x, y, seed + 101u * o, period);
    norm += amp;
    x *= 2;
    y *= 2;
    // The coordinates have doubled, so the period must double too, or the finer layers would
    // repeat more often than the first.
    if (period > 0) period *= 2;
    amp *= 0.5;
  }
  return sum / norm;
}

// --- canvas

Canvas::Canvas(int w, int h)
    : w_(std::max(1, w)),
      h_(std::max(1, h)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_)),
      cr_(cairo_create(surface_)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_BEST);
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

// Returns the colour with its alpha divided out again. x and y must lie inside the canvas, as they
// go straight into the address.
void Canvas::pixel(int x, int y, int& r, int& g, int& b, int& a) const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  a = static_cast<int>(p >> 24);
  // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha
  // 0 carries no colour and would divide by zero.
  auto un = [a](std::uint32_t v) { return a == 0 ? 0 : static_cast<int>((v * 255 + a / 2) / a); };
  r = un((p >> 16) & 0xff);
  g = un((p >> 8) & 0xff);
  b = un(p & 0xff);
}

// Calls fn with the centre of each pixel and replaces what was there instead of blending over it.
// fn supplies plain colour and alpha, not premultiplied; a pixel it leaves untouched becomes
// transparent.
void Canvas::shade(
    const std::function<void(double, double, double&, double&, double&, double&)>& fn) {
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < h_; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w_; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      fn(x + 0.5, y + 0.5, r, g, b, a);
      a = std::clamp(a, 0.0, 1.0);
      auto q = [a](double v) {
        // Limiting the colour to 1 before multiplying keeps each channel at or below alpha, as the
        // surface format requires. Full red at alpha 0.5 is stored as 128 with alpha 128.
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * a * 255));
      };
      row[x] = (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) | (q(r) << 16) |
               (q(g) << 8) | q(b);
    }
  }
  cairo_surface_mark_dirty(surface_);
}

// Three box blurs in a row come close to a Gaussian. A radius of 10 gives r = 6, a box 13 samples
// wide; a radius of 0.8 rounds to r = 0 and changes nothing.
void Canvas::blur(double radius) {
  const int r = static_cast<int>(std::lround(radius / 1.7));
  if (r < 1) return;
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // Floats carry the fractions through all passes, so rounding happens once at the end. The values
  // stay premultiplied, which stops colour from bleeding out of transparent pixels.
  std::vector<float> buf(static_cast<std::size_t>(w_) * h_ * 4);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const std::uint32_t p = *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
      float* o = &buf[(static_cast<std::size_t>(y) * w_ + x) * 4];
      for (int c = 0; c < 4; ++c) o[c] = static_cast<float>((p >> (8 * c)) & 0xff);
    }
  std::vector<float> line;
  // One box pass along a line of n samples spaced `step` apart; the edges
  // count as transparent, so glows fade out instead of smearing the border.
  auto pass = [&](float* base, int n, std::size_t step) {
    line.assign(static_cast<std::size_t>(n) * 4, 0);
    const float norm = 1.0f / (2 * r + 1);
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int i = -r; i <= r; ++i)
        if (i >= 0 && i < n) sum += base[i * step * 4 + c];
      for (int i = 0; i < n; ++i) {
        line[i * 4 + c] = sum * norm;
        // The sum slides instead of being rebuilt, so the cost doesn't grow with the radius. With
        // r = 2, going from sample 5 to 6 drops sample 3 and adds sample 8. Results go to line
        // first because base must still hold the old values that later leave the window.
        const int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= base[out * step * 4 + c];
        if (in < n) sum += base[in * step * 4 + c];
      }
    }
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c) base[i * step * 4 + c] = line[i * 4 + c];
  };
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h_; ++y) pass(&buf[static_cast<std::size_t>(y) * w_ * 4], w_, 1);
    // Neighbours in a column are w_ pixels apart in the buffer, hence the step.
    for (int x = 0; x < w_; ++x) pass(&buf[static_cast<std::size_t>(x) * 4], h_, w_);
  }
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const float* o = &buf[(static_cast<std::size_t>(y) * w_ + x) * 4];
      std::uint32_t p = 0;
      const float a = std::clamp(o[3], 0.0f, 255.0f);
      for (int c = 0; c < 4; ++c) {
        // Float rounding could leave a colour slightly above its alpha, which is not a valid
        // premultiplied pixel, so it is capped there.
        const float v = c == 3 ? a : std::clamp(o[c], 0.0f, a);
        p |= static_cast<std::uint32_t>(std::lround(v)) << (8 * c);
      }
      *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4) = p;
    }
  cairo_surface_mark_dirty(surface_);
}

// DEST_IN multiplies what is already drawn by the source's alpha, and the black itself has no
// effect. With k = 0.25 an alpha of 200 becomes 50.
void Canvas::fade(double k) {
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_IN);
  cairo_set_source_rgba(cr_, 0, 0, 0, std::clamp(k, 0.0, 1.0));
  cairo_paint(cr_);
  cairo_restore(cr_);
}

bool Canvas::writePng(const std::filesystem::path& file) const {
  cairo_surface_flush(surface_);
  return cairo_surface_write_to_png(surface_, file.string().c_str()) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::writeJpeg(const std::filesystem::path& file, int quality) const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w_) * h_ * 3);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      // Premultiplied on black is exactly the picture flattened on black.
      const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      unsigned char* o = &rgb[(static_cast<std::size_t>(y) * w_ + x) * 3];
      o[0] = static_cast<unsigned char>((p >> 16) & 0xff);
      o[1] = static_cast<unsigned char>((p >> 8) & 0xff);
      o[2] = static_cast<unsigned char>(p & 0xff);
    }
  // The SDL surface only borrows the pixels, so rgb must outlive it and SDL_FreeSurface leaves the
  // buffer alone. The rows are packed without padding, hence a pitch of w_ * 3.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), w_, h_, 24, w_ * 3, SDL_PIXELFORMAT_RGB24);
  if (!s) return false;
  const bool ok = IMG_SaveJPG(s, file.string().c_str(), quality) == 0;
  SDL_FreeSurface(s);
  return ok;
}

void paintCanvas(cairo_t* cr, const Canvas& src, double x, double y, double alpha) {
  cairo_save(cr);
  cairo_set_source_surface(cr, src.surface(), x, y);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// --- shapes

void setColor(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Adds the outline to the current path and leaves filling or stroking to the caller. The radius is
// held to half the shorter side: a 40 x 10 box asked for 8 gets 5.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  // Without a new sub-path, cairo would draw a line from the current point to the first corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Holds full alpha out to core, a fraction of r, and then falls to zero at r. Cairo blends
// linearly between stops, so twelve steps trace the power curve. With core 0.5 and falloff 2, step
// 6 sits at 0.75 of the radius with a quarter of the alpha.
void glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha, double core,
          double falloff) {
  if (r <= 0) return;
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  core = std::clamp(core, 0.0, 0.99);
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
  constexpr int kStops = 12;
  for (int i = 0; i <= kStops; ++i) {
    const double t = static_cast<double>(i) / kStops;
    const double off = core + (1 - core) * t;
    cairo_pattern_add_color_stop_rgba(p, off, c.r, c.g, c.b, alpha * std::pow(1 - t, falloff));
  }
  cairo_save(cr);
  cairo_set_source(cr, p);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

// The edges must differ, or this divides by zero. Passing e0 above e1 reverses the ramp: from 20
// to 10, x = 12.5 gives t = 0.75 and about 0.84.
double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Gradients extend their end colours by default, so the drawing is kept inside from, fades out up
// to to, and is erased further out.
void fadeBeyond(cairo_t* cr, double cx, double cy, double from, double to) {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, std::max(0.0, from), cx, cy, to);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

// The gradient runs across the band only. For radius 50, width 10 and soft 5 it spans 40 to 60,
// with stops at 0, 0.25, 0.5, 0.75 and 1.
void softRing(cairo_t* cr, double cx, double cy, double radius, double width, double soft, Rgb c,
              double alpha) {
  const double inner = std::max(0.0, radius - width / 2 - soft);
  const double outer = radius + width / 2 + soft;
  // A band without thickness would make at() divide by zero.
  if (outer <= inner) return;
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, inner, cx, cy, outer);
  auto at = [&](double rr) { return (rr - inner) / (outer - inner); };
  cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
  cairo_pattern_add_color_stop_rgba(p, at(radius - width / 2), c.r, c.g, c.b, alpha * 0.85);
  cairo_pattern_add_color_stop_rgba(p, at(radius), c.r, c.g, c.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, at(radius + width / 2), c.r, c.g, c.b, alpha * 0.85);
  cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
  cairo_save(cr);
  cairo_set_source(cr, p);
  // With this rule the area inside both circles counts as outside, which leaves the hole
  // unpainted.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_arc(cr, cx, cy, outer, 0, 2 * kPi);
  if (inner > 0) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, inner, 0, 2 * kPi);
  }
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

// Makes a canvas just large enough for the current path plus pad device pixels, cut to the clip.
// The path must therefore still be in cr when this runs. If nothing is visible the canvas is 1 x 1
// and painting back does nothing.
Scratch::Scratch(cairo_t* cr, double pad) {
  double x0, y0, x1, y1;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  // Both boxes to device space.
  auto device = [cr](double ax, double ay, double bx, double by, double out[4]) {
    // All four corners are needed because under a rotation two opposite ones no longer bound the
    // box.
    double xs[4] = {ax, bx, ax, bx}, ys[4] = {ay, ay, by, by};
    out[0] = out[1] = 1e18;
    out[2] = out[3] = -1e18;
    for (int i = 0; i < 4; ++i) {
      cairo_user_to_device(cr, &xs[i], &ys[i]);
      out[0] = std::min(out[0], xs[i]);
      out[1] = std::min(out[1], ys[i]);
      out[2] = std::max(out[2], xs[i]);
      out[3] = std::max(out[3], ys[i]);
    }
  };
  double pb[4], cb[4];
  device(x0, y0, x1, y1, pb);
  device(cx0, cy0, cx1, cy1, cb);
  // Rounding outwards keeps partly covered edge pixels. A path from 10.4 to 20.2 with pad 3, well
  // inside the clip, gives left 7 and right 24.
  const int left = static_cast<int>(std::floor(std::max(pb[0] - pad, cb[0])));
  const int top = static_cast<int>(std::floor(std::max(pb[1] - pad, cb[1])));
  const int right = static_cast<int>(std::ceil(std::min(pb[2] + pad, cb[2])));
  const int bottom = static_cast<int>(std::ceil(std::min(pb[3] + pad, cb[3])));
  empty_ = right <= left || bottom <= top;
  x0_ = left;
  y0_ = top;
  canvas_ = std::make_unique<Canvas>(empty_ ? 1 : right - left, empty_ ? 1 : bottom - top);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, -x0_, -y0_);
  // The shift comes after the caller's matrix, so it works in device pixels. The same user
  // coordinates then land on the matching pixel of the smaller canvas.
  cairo_matrix_multiply(&m, &m, &shift);
  cairo_set_matrix(canvas_->cr(), &m);
}

void Scratch::append(const cairo_path_t* path) {
  cairo_append_path(canvas_->cr(), path);
}

void Scratch::paintBack(cairo_t* target, double alpha) const {
  if (empty_) return;
  cairo_save(target);
  // The origin is in device pixels and the drawing was already transformed, so applying the
  // caller's matrix again would move and scale it twice.
  cairo_identity_matrix(target);
  paintCanvas(target, *canvas_, x0_, y0_, alpha);
  cairo_restore(target);
}

// Uses only the scratch canvas's alpha, as a stencil for colour c; the colours drawn on it are
// ignored.
void Scratch::maskBack(cairo_t* target, Rgb c, double alpha) const {
  if (empty_) return;
  cairo_save(target);
  cairo_identity_matrix(target);
  setColor(target, c, alpha);
  cairo_mask_surface(target, canvas_->surface(), x0_, y0_);
  cairo_restore(target);
}

// Consumes the current path. Repeated passes strengthen the glow: where the layer is solid, alpha
// 0.5 painted twice covers 0.75.
void glowPath(cairo_t* cr, Rgb c, double alpha, double radius, int passes) {
  Scratch layer(cr, radius * 1.5 + 2);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  layer.append(path);
  cairo_path_destroy(path);
  cairo_set_source_rgba(layer.cr(), c.r, c.g, c.b, 1);
  cairo_fill(layer.cr());
  layer.canvas().blur(radius);
  for (int i = 0; i < passes; ++i) layer.paintBack(cr, alpha);
}

// Lays a blurred stroke of triple width under a sharp, lighter one. The path is copied first
// because the halo clears it and the core needs it again. The inner block frees the halo canvas
// before the core is drawn.
void glowStroke(cairo_t* cr, Rgb c, double width, double alpha, double blur) {
  cairo_path_t* path = cairo_copy_path(cr);
  {
    Scratch halo(cr, width * 2 + blur * 1.5 + 2);
    cairo_new_path(cr);
    halo.append(path);
    cairo_t* h = halo.cr();
    cairo_set_line_width(h, width * 3);
    cairo_set_line_cap(h, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(h, CAIRO_LINE_JOIN_ROUND);
    setColor(h, c, 1);
    cairo_stroke(h);
    halo.canvas().blur(blur);
    halo.paintBack(cr, alpha * 0.8);
  }
  cairo_save(cr);
  cairo_append_path(cr, path);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  setColor(cr, lighten(c, 0.6), alpha);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_path_destroy(path);
}

// --- fonts and text

struct Fonts::Impl {
  FT_Library library = nullptr;
  FT_Face faces[2] = {nullptr, nullptr};
  cairo_font_face_t* cairoFaces[2] = {nullptr, nullptr};
  // The order matters: the cairo faces use the FreeType faces, and those belong to the library.
  ~Impl() {
    for (int i = 0; i < 2; ++i) {
      if (cairoFaces[i]) cairo_font_face_destroy(cairoFaces[i]);
      if (faces[i]) FT_Done_Face(faces[i]);
    }
    if (library) FT_Done_FreeType(library);
  }
};

Fonts& Fonts::get() {
  static Fonts fonts;
  return fonts;
}

// For each weight the first file that opens wins, Monda before DejaVu. The new set is built aside
// and stored at the end, so if FreeType fails to start the previous fonts stay in use.
void Fonts::load(const std::filesystem::path& dir) {
  auto impl = std::make_shared<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return;
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const std::filesystem::path choices[2][2] = {
      {dir / "Monda-Regular.ttf", dejavu + "DejaVuSans.ttf"},
      {dir / "Monda-Bold.ttf", dejavu + "DejaVuSans-Bold.ttf"}};
  description_.clear();
  for (int i = 0; i < 2; ++i) {
    for (const auto& file : choices[i]) {
      std::error_code ec;
      if (file.empty() || !std::filesystem::is_regular_file(file, ec)) continue;
      if (FT_New_Face(impl->library, file.string().c_str(), 0, &impl->faces[i]) != 0) {
        // Leaves no stale pointer for the destructor to release if the remaining choice fails as
        // well.
        impl->faces[i] = nullptr;
        continue;
      }
      impl->cairoFaces[i] = cairo_ft_font_face_create_for_ft_face(impl->faces[i], 0);
      description_ += (description_.empty() ? "" : ", ") + file.filename().string();
      break;
    }
  }
  impl_ = impl;
}

void Fonts::unload() {
  impl_.reset();
}

// The face still belongs to this object, so callers must not destroy it. Null tells useFont to
// pick a font by name instead.
cairo_font_face_t* Fonts::face(bool bold) {
  if (impl_ && impl_->cairoFaces[bold ? 1 : 0]) return impl_->cairoFaces[bold ? 1 : 0];
  return nullptr;
}

namespace {

void useFont(cairo_t* cr, const TextStyle& style) {
  if (cairo_font_face_t* f = Fonts::get().face(style.bold)) {
    cairo_set_font_face(cr, f);
  } else {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_set_font_size(cr, style.size);
}

}  // namespace

// w is the advance, which counts trailing spaces, and h comes from the font, so it is the same for
// any text at one size.
void measureText(cairo_t* cr, const std::string& text, const TextStyle& style, double& w,
                 double& h) {
  cairo_save(cr);
  useFont(cr, style);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  w = te.x_advance;
  h = fe.ascent + fe.descent;
  cairo_restore(cr);
}

// Leaves the outline as the current path for the caller to fill or stroke; cairo_restore resets
// the font but not the path.
void textPath(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y) {
  cairo_save(cr);
  useFont(cr, style);
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double left = x;
  if (style.align == Align::Centre) left = x - te.x_advance / 2;
  if (style.align == Align::Right) left = x - te.x_advance;
  // Centre the capital height on y, so labels sit in the middle of plates.
  cairo_text_extents_t cap;
  cairo_text_extents(cr, "H", &cap);
  // y_bearing is negative for letters above the baseline. A capital 20 high has -20, which puts
  // the baseline at y + 10 and the letter from y - 10 to y + 10.
  cairo_move_to(cr, left, y - cap.y_bearing / 2);
  cairo_text_path(cr, text.c_str());
  cairo_restore(cr);
}

// Shrinks but never enlarges, and works on a copy of the style. Size 20 at width 300 for a limit
// of 200 becomes about 13.1. Width need not scale exactly with size, so it measures again after
// each step. At size 6 or below it gives up, even if the text is still too wide.
double fitTextSize(cairo_t* cr, const std::string& text, TextStyle style, double maxWidth) {
  for (int i = 0; i < 40; ++i) {
    double w = 0, h = 0;
    measureText(cr, text, style, w, h);
    if (w <= maxWidth || style.size <= 6) break;
    style.size *= std::max(0.5, maxWidth / w * 0.98);
  }
  return style.size;
}

}  // namespace art
