// The drawing kit every painter of the art generator uses: an image surface
// over cairo, colours, seeded randomness, soft glows and rings, rounded
// panels, text in the game's typeface, blur, noise and the PNG/JPEG writers.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace art {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r = 1, g = 1, b = 1;
};
Rgb rgb255(int r, int g, int b);
Rgb mix(Rgb a, Rgb b, double t);
Rgb scale(Rgb c, double k);    // clamped to 0..1
Rgb lighten(Rgb c, double t);  // towards white

// Deterministic randomness: every image draws from a stream seeded by its
// path, so the same manifest always gives the same pictures.
class Rng {
 public:
  explicit Rng(std::uint64_t seed);
  explicit Rng(const std::string& seedText);
  std::uint64_t next();
  double uniform();                    // [0, 1)
  double range(double lo, double hi);  // [lo, hi)
  int integer(int lo, int hi);         // lo..hi inclusive

 private:
  std::uint64_t state_;
};
std::uint64_t hashText(const std::string& text);

// Smooth value noise in [0, 1], periodic with `period` cells when period > 0.
// 0 below e0, 1 above e1, a smooth S between.
double smoothstep(double e0, double e1, double x);
double valueNoise(double x, double y, std::uint32_t seed, int period = 0);
// Several octaves of it, in [0, 1].
double fbm(double x, double y, std::uint32_t seed, int octaves, int period = 0);

// An ARGB32 surface (premultiplied, transparent at first) with its cairo context.
class Canvas {
 public:
  Canvas(int w, int h);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return w_; }
  int height() const { return h_; }
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

  // Straight (not premultiplied) RGBA of a pixel, 0..255.
  void pixel(int x, int y, int& r, int& g, int& b, int& a) const;
  // Sets every pixel from fn(x, y, r, g, b, a) with straight components in 0..1.
  void shade(const std::function<void(double x, double y, double& r, double& g, double& b,
                                      double& a)>& fn);
  // Blurs all four channels (three box passes, close to a gaussian of `radius`).
  void blur(double radius);
  // Multiplies every pixel's alpha by k.
  void fade(double k);

  bool writePng(const std::filesystem::path& file) const;
  // Opaque: the picture is flattened on black.
  bool writeJpeg(const std::filesystem::path& file, int quality) const;

 private:
  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Draws `src` onto `cr` at (x, y) with opacity `alpha`.
void paintCanvas(cairo_t* cr, const Canvas& src, double x, double y, double alpha = 1);

void setColor(cairo_t* cr, Rgb c, double alpha = 1);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// A radial glow: full `alpha` inside core × r, falling off as (1 - t)^falloff.
void glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha, double core,
          double falloff);
// An annulus of `radius` and `width`, soft at both edges by `soft` pixels.
// Fades what is painted to nothing between the radii `from` and `to`.
void fadeBeyond(cairo_t* cr, double cx, double cy, double from, double to);
void softRing(cairo_t* cr, double cx, double cy, double radius, double width, double soft, Rgb c,
              double alpha);

// A scratch canvas covering the current path's device-space bounds grown by
// `pad` (and cut to the clip), set up so drawing into it with the same user
// coordinates as `cr` lands in the right place. paintBack puts it on `cr`.
class Scratch {
 public:
  Scratch(cairo_t* cr, double pad);
  cairo_t* cr() const { return canvas_->cr(); }
  Canvas& canvas() { return *canvas_; }
  bool empty() const { return empty_; }
  // Replays `path` (user coordinates of the target) into the scratch.
  void append(const cairo_path_t* path);
  void paintBack(cairo_t* target, double alpha) const;
  // Paints `c` on the target through this scratch's alpha.
  void maskBack(cairo_t* target, Rgb c, double alpha) const;

 private:
  std::unique_ptr<Canvas> canvas_;
  int x0_ = 0, y0_ = 0;
  bool empty_ = false;
};

// Gives the current path a glow: fills it in `c` into a scratch layer,
// blurs it by `radius` and paints it `passes` times (brighter halo). The
// path is consumed.
void glowPath(cairo_t* cr, Rgb c, double alpha, double radius, int passes = 1);

// Strokes the current path `width` wide in a near-white core of `c` over a
// blurred halo three times as wide. The path is consumed.
void glowStroke(cairo_t* cr, Rgb c, double width, double alpha, double blur);

// The game's typeface (Monda, else DejaVu Sans), regular or bold.
class Fonts {
 public:
  static Fonts& get();
  // Looks for Monda-Regular.ttf / Monda-Bold.ttf in dir first.
  void load(const std::filesystem::path& dir);
  void unload();
  cairo_font_face_t* face(bool bold);
  const std::string& description() const { return description_; }

 private:
  Fonts() = default;
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::string description_ = "cairo default";
};

enum class Align { Left, Centre, Right };
struct TextStyle {
  double size = 24;
  bool bold = false;
  Align align = Align::Centre;
};
// Width and height of a line of text at `style`.
void measureText(cairo_t* cr, const std::string& text, const TextStyle& style, double& w,
                 double& h);
// Adds the text's outline to the current path, its vertical centre on y.
void textPath(cairo_t* cr, const std::string& text, const TextStyle& style, double x, double y);
// Largest size not above style.size at which text fits maxWidth.
double fitTextSize(cairo_t* cr, const std::string& text, TextStyle style, double maxWidth);

}  // namespace art
