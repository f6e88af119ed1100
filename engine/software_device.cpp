#include "engine/software_device.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "engine/quad_raster.h"

namespace eng {

namespace {

constexpr int kMaxPageSide = 16384;
// pixman's 16.16 fixed point holds about +-32767; a transform entry beyond
// this belongs to a picture squeezed to nothing or blown up past all sense.
constexpr double kMaxFixed = 30000;
// Views of one page kept before they are let go (a glyph page has one per
// glyph shown).
constexpr std::size_t kMaxViewsPerPage = 8192;

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelBox intersect(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The whole pixels a span of coordinates touches, within the area.
PixelBox touched(double xMin, double yMin, double xMax, double yMax, const PixelBox& area) {
  const auto clampTo = [](double v, int lo, int hi) {
    return static_cast<int>(std::clamp(v, double(lo), double(hi)));
  };
  return {clampTo(std::floor(xMin), area.x0, area.x1), clampTo(std::floor(yMin), area.y0, area.y1),
          clampTo(std::ceil(xMax), area.x0, area.x1), clampTo(std::ceil(yMax), area.y0, area.y1)};
}

std::uint16_t premultiply16(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint16_t>((unsigned(c) * a * 257u + 127u) / 255u);
}

pixman_color_t premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {premultiply16(r, a), premultiply16(g, a), premultiply16(b, a),
          static_cast<std::uint16_t>(a * 257u)};
}

struct Unref {
  void operator()(pixman_image_t* i) const {
    if (i) pixman_image_unref(i);
  }
};
using ImagePtr = std::unique_ptr<pixman_image_t, Unref>;

ImagePtr solid(const pixman_color_t& c) {
  return ImagePtr(pixman_image_create_solid_fill(&c));
}

bool nearInteger(double v) {
  return std::fabs(v - std::round(v)) < 1e-4;
}

// The quad's corners, when they form an upright rectangle.
bool uprightBox(const DrawQuad& q, double& xMin, double& yMin, double& xMax, double& yMax) {
  const auto same = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
  const QuadPoint* p = q.p;
  const bool across =
      same(p[0].y, p[1].y) && same(p[1].x, p[2].x) && same(p[2].y, p[3].y) && same(p[3].x, p[0].x);
  const bool down =
      same(p[0].x, p[1].x) && same(p[1].y, p[2].y) && same(p[2].x, p[3].x) && same(p[3].y, p[0].y);
  if (!across && !down) return false;
  xMin = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
  xMax = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
  yMin = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
  yMax = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  return true;
}

struct Point {
  double x, y;
};

// Cuts a convex polygon to the area (Sutherland-Hodgman, one edge at a time).
std::vector<Point> clipPolygon(std::vector<Point> poly, const PixelBox& area) {
  const auto cut = [&poly](auto inside, auto cross) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      const bool ina = inside(a), inb = inside(b);
      if (ina) out.push_back(a);
      if (ina != inb) out.push_back(cross(a, b));
    }
    poly = std::move(out);
  };
  const auto atX = [](double x) {
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  const auto atY = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  cut([&](Point p) { return p.x >= area.x0; }, atX(area.x0));
  if (!poly.empty()) cut([&](Point p) { return p.x <= area.x1; }, atX(area.x1));
  if (!poly.empty()) cut([&](Point p) { return p.y >= area.y0; }, atY(area.y0));
  if (!poly.empty()) cut([&](Point p) { return p.y <= area.y1; }, atY(area.y1));
  return poly;
}

pixman_point_fixed_t fixedPoint(Point p) {
  return {pixman_double_to_fixed(p.x), pixman_double_to_fixed(p.y)};
}

}  // namespace

struct SoftwareDevice::Impl {
  struct Page {
    int w = 0, h = 0;
    PageFormat format = PageFormat::Color;
    PageFilter filter = PageFilter::Smooth;
    int stride = 0;  // bytes
    std::vector<std::uint32_t> bits;
    // Sub-rectangles as images of their own, so filtering never reaches
    // into a neighbouring frame or glyph.
    std::unordered_map<std::uint64_t, ImagePtr> views;

    pixman_format_code_t pixmanFormat() const {
      return format == PageFormat::Alpha ? PIXMAN_a8 : PIXMAN_a8r8g8b8;
    }

    pixman_image_t* view(int x, int y, int vw, int vh) {
      // Rows of an alpha page start on whole words.
      if (format == PageFormat::Alpha && x % 4 != 0) return nullptr;
      const std::uint64_t key = (std::uint64_t(x) << 48) | (std::uint64_t(y) << 32) |
                                (std::uint64_t(vw) << 16) | std::uint64_t(vh);
      if (auto it = views.find(key); it != views.end()) return it->second.get();
      if (views.size() >= kMaxViewsPerPage) views.clear();
      auto* base = reinterpret_cast<std::uint8_t*>(bits.data()) + std::size_t(y) * stride +
                   std::size_t(x) * (format == PageFormat::Alpha ? 1 : 4);
      ImagePtr img(pixman_image_create_bits(pixmanFormat(), vw, vh,
                                            reinterpret_cast<std::uint32_t*>(base), stride));
      if (!img) return nullptr;
      pixman_image_set_repeat(img.get(), PIXMAN_REPEAT_NONE);
      return views.emplace(key, std::move(img)).first->second.get();
    }
  };

  int w = 0, h = 0;
  std::vector<std::uint32_t> buffer;
  ImagePtr target;
  std::unordered_map<PageId, Page> pages;
  PageId nextPage = 1;
  std::array<ImagePtr, 256> alphaMasks;
  std::vector<pixman_triangle_t> triangles;

  void resize(int nw, int nh) {
    nw = std::max(nw, 1);
    nh = std::max(nh, 1);
    if (nw == w && nh == h && target) return;
    w = nw;
    h = nh;
    buffer.assign(std::size_t(w) * std::size_t(h), 0xFF000000u);
    target.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, buffer.data(), w * 4));
  }

  pixman_image_t* alphaMask(std::uint8_t a) {
    ImagePtr& m = alphaMasks[a];
    if (!m) m = solid(pixman_color_t{0, 0, 0, static_cast<std::uint16_t>(a * 257u)});
    return m.get();
  }

  // ------------------------------------------------------------ textured

  void texturedQuad(Page& page, const DrawQuad& q, pixman_op_t op, const PixelBox& area) {
    const int fx = std::clamp(static_cast<int>(std::lround(q.u0)), 0, page.w);
    const int fy = std::clamp(static_cast<int>(std::lround(q.v0)), 0, page.h);
    const int fw = std::clamp(static_cast<int>(std::lround(q.u1)), 0, page.w) - fx;
    const int fh = std::clamp(static_cast<int>(std::lround(q.v1)), 0, page.h) - fy;
    if (fw <= 0 || fh <= 0 || !(q.u1 > q.u0) || !(q.v1 > q.v0)) return;

    // Output position of a point (s, t) of the view: origin + s * su + t * sv.
    const Point p0{q.p[0].x, q.p[0].y};
    const Point su{(q.p[1].x - p0.x) / (q.u1 - q.u0), (q.p[1].y - p0.y) / (q.u1 - q.u0)};
    const Point sv{(q.p[3].x - p0.x) / (q.v1 - q.v0), (q.p[3].y - p0.y) / (q.v1 - q.v0)};
    const Point origin{p0.x - su.x * (q.u0 - fx) - sv.x * (q.v0 - fy),
                       p0.y - su.y * (q.u0 - fx) - sv.y * (q.v0 - fy)};
    const double det = su.x * sv.y - sv.x * su.y;
    if (!(std::fabs(det) > 1e-12)) return;

    double xMin = q.p[0].x, xMax = xMin, yMin = q.p[0].y, yMax = yMin;
    for (const QuadPoint& c : q.p) {
      xMin = std::min<double>(xMin, c.x);
      xMax = std::max<double>(xMax, c.x);
      yMin = std::min<double>(yMin, c.y);
      yMax = std::max<double>(yMax, c.y);
    }
    const PixelBox box = touched(xMin, yMin, xMax, yMax, area);
    if (box.empty()) return;

    const bool plain = std::fabs(su.x - 1) < 1e-6 && std::fabs(sv.y - 1) < 1e-6 &&
                       std::fabs(su.y) < 1e-6 && std::fabs(sv.x) < 1e-6 && nearInteger(origin.x) &&
                       nearInteger(origin.y);
    pixman_image_t* view = plain ? page.view(fx, fy, fw, fh) : nullptr;
    if (!view) {
      // Output pixels back to the view's plane.
      RasterMap back;
      back.a = sv.y / det;
      back.c = -sv.x / det;
      back.b = -su.y / det;
      back.d = su.x / det;
      back.e = -(back.a * origin.x + back.c * origin.y);
      back.f = -(back.b * origin.x + back.d * origin.y);
      for (double v : {back.a, back.b, back.c, back.d, back.e, back.f})
        if (!(std::fabs(v) < kMaxFixed)) return;
      RasterSource source;
      source.alphaOnly = page.format == PageFormat::Alpha;
      source.bits = reinterpret_cast<const std::uint8_t*>(page.bits.data()) +
                    std::size_t(fy) * page.stride + std::size_t(fx) * (source.alphaOnly ? 1 : 4);
      source.stride = page.stride;
      source.w = fw;
      source.h = fh;
      source.nearest = page.filter == PageFilter::Sharp;
      fillMappedQuad(RasterTarget{buffer.data(), w}, box.x0, box.y0, box.x1, box.y1, source, back,
                     RasterPaint{q.r, q.g, q.b, q.a, op == PIXMAN_OP_ADD});
      return;
    }
    // The picture sits on whole pixels: the compositor copies it across.
    const int sx = box.x0 - static_cast<int>(std::lround(origin.x));
    const int sy = box.y0 - static_cast<int>(std::lround(origin.y));
    const int bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    pixman_image_t* dst = target.get();
    if (page.format == PageFormat::Alpha) {
      // Coverage in the quad's colour.
      ImagePtr colour = solid(premultiplied(q.r, q.g, q.b, q.a));
      pixman_image_composite32(op, colour.get(), view, dst, 0, 0, sx, sy, box.x0, box.y0, bw, bh);
      return;
    }
    pixman_image_t* fade = q.a == 255 ? nullptr : alphaMask(q.a);
    if (q.r == 255 && q.g == 255 && q.b == 255) {
      pixman_image_composite32(op, view, fade, dst, sx, sy, 0, 0, box.x0, box.y0, bw, bh);
      return;
    }
    // Tinted: what is below gives way as for the untinted picture, then the
    // picture times the tint is added.
    if (op == PIXMAN_OP_OVER)
      pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, view, fade, dst, sx, sy, 0, 0, box.x0, box.y0,
                               bw, bh);
    ImagePtr tint = solid(premultiplied(q.r, q.g, q.b, q.a));
    pixman_image_set_component_alpha(tint.get(), 1);
    pixman_image_composite32(PIXMAN_OP_ADD, view, tint.get(), dst, sx, sy, 0, 0, box.x0, box.y0, bw,
                             bh);
  }

  // ------------------------------------------------------------ untextured

  void fillRect(const DrawQuad& q, double xMin, double yMin, double xMax, double yMax,
                pixman_op_t op, const PixelBox& area) {
    // The pixels whose centres lie inside, as a GPU fills them.
    const auto first = [](double edge, int lo, int hi) {
      return static_cast<int>(std::clamp(std::ceil(edge - 0.5), double(lo), double(hi)));
    };
    const PixelBox r{first(xMin, area.x0, area.x1), first(yMin, area.y0, area.y1),
                     first(xMax, area.x0, area.x1), first(yMax, area.y0, area.y1)};
    if (r.empty()) return;
    ImagePtr colour = solid(premultiplied(q.r, q.g, q.b, q.a));
    pixman_image_composite32(op, colour.get(), nullptr, target.get(), 0, 0, 0, 0, r.x0, r.y0,
                             r.x1 - r.x0, r.y1 - r.y0);
  }

  void flushTriangles(const DrawQuad& colourOf, pixman_op_t op) {
    if (triangles.empty()) return;
    ImagePtr colour = solid(premultiplied(colourOf.r, colourOf.g, colourOf.b, colourOf.a));
    pixman_composite_triangles(op, colour.get(), target.get(), PIXMAN_a8, 0, 0, 0, 0,
                               static_cast<int>(triangles.size()), triangles.data());
    triangles.clear();
  }

  // Untextured quads; runs of one colour (a ring, a polyline) are filled as
  // one shape, so their seams and overlaps show no double blending.
  void fillQuads(std::span<const DrawQuad> quads, pixman_op_t op, const PixelBox& area) {
    const DrawQuad* run = nullptr;
    const auto sameColour = [](const DrawQuad& a, const DrawQuad& b) {
      return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    for (const DrawQuad& q : quads) {
      if (q.a == 0) continue;
      if (run && !sameColour(*run, q)) {
        flushTriangles(*run, op);
        run = nullptr;
      }
      double xMin, yMin, xMax, yMax;
      if (uprightBox(q, xMin, yMin, xMax, yMax)) {
        if (run) flushTriangles(*run, op);
        run = nullptr;
        fillRect(q, xMin, yMin, xMax, yMax, op, area);
        continue;
      }
      const std::vector<Point> poly = clipPolygon(
          {{q.p[0].x, q.p[0].y}, {q.p[1].x, q.p[1].y}, {q.p[2].x, q.p[2].y}, {q.p[3].x, q.p[3].y}},
          area);
      for (std::size_t i = 2; i < poly.size(); ++i)
        triangles.push_back({fixedPoint(poly[0]), fixedPoint(poly[i - 1]), fixedPoint(poly[i])});
      run = &q;
    }
    if (run) flushTriangles(*run, op);
  }
};

SoftwareDevice::SoftwareDevice(int w, int h) : impl_(std::make_unique<Impl>()) {
  impl_->resize(w, h);
}

SoftwareDevice::~SoftwareDevice() = default;

void SoftwareDevice::resize(int w, int h) {
  impl_->resize(w, h);
}

int SoftwareDevice::width() const {
  return impl_->w;
}

int SoftwareDevice::height() const {
  return impl_->h;
}

const std::uint32_t* SoftwareDevice::pixels() const {
  return impl_->buffer.data();
}

Pixels SoftwareDevice::toPixels() const {
  Pixels out(impl_->w, impl_->h);
  std::uint8_t* o = out.bytes.data();
  for (std::uint32_t px : impl_->buffer) {
    // The frame is opaque, so its premultiplied colour is its colour.
    *o++ = static_cast<std::uint8_t>(px >> 16);
    *o++ = static_cast<std::uint8_t>(px >> 8);
    *o++ = static_cast<std::uint8_t>(px);
    *o++ = static_cast<std::uint8_t>(px >> 24);
  }
  return out;
}

bool SoftwareDevice::begin(int& outputW, int& outputH) {
  if (!impl_->target) return false;
  std::fill(impl_->buffer.begin(), impl_->buffer.end(), 0xFF000000u);
  outputW = impl_->w;
  outputH = impl_->h;
  return true;
}

void SoftwareDevice::draw(const DrawBatch& batch) {
  Impl& d = *impl_;
  PixelBox area{0, 0, d.w, d.h};
  if (batch.clip.active)
    area = intersect(area, {batch.clip.x, batch.clip.y, batch.clip.x + batch.clip.w,
                            batch.clip.y + batch.clip.h});
  if (area.empty() || batch.quads.empty()) return;
  const pixman_op_t op = batch.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
  if (batch.page == 0) {
    d.fillQuads(batch.quads, op, area);
    return;
  }
  auto it = d.pages.find(batch.page);
  if (it == d.pages.end()) return;
  for (const DrawQuad& q : batch.quads)
    if (q.a > 0) d.texturedQuad(it->second, q, op, area);
}

int SoftwareDevice::maxPageSize() const {
  return kMaxPageSide;
}

PageId SoftwareDevice::createPage(int w, int h, PageFormat format, PageFilter filter) {
  if (w <= 0 || h <= 0 || w > kMaxPageSide || h > kMaxPageSide) return 0;
  Impl::Page page;
  page.w = w;
  page.h = h;
  page.format = format;
  page.filter = filter;
  page.stride = format == PageFormat::Alpha ? (w + 3) / 4 * 4 : w * 4;
  page.bits.assign(std::size_t(page.stride) * std::size_t(h) / 4, 0);
  const PageId id = impl_->nextPage++;
  impl_->pages.emplace(id, std::move(page));
  return id;
}

void SoftwareDevice::destroyPage(PageId page) {
  impl_->pages.erase(page);
}

void SoftwareDevice::updatePage(PageId id, int x, int y, int w, int h, const void* pixels,
                                int pitch) {
  auto it = impl_->pages.find(id);
  if (it == impl_->pages.end() || !pixels) return;
  Impl::Page& page = it->second;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > page.w || y + h > page.h) return;
  const auto* in = static_cast<const std::uint8_t*>(pixels);
  auto* bytes = reinterpret_cast<std::uint8_t*>(page.bits.data());
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* src = in + std::size_t(row) * pitch;
    std::uint8_t* dst = bytes + std::size_t(y + row) * page.stride;
    if (page.format == PageFormat::Alpha) {
      std::copy(src, src + w, dst + x);
      continue;
    }
    auto* words = reinterpret_cast<std::uint32_t*>(dst) + x;
    for (int col = 0; col < w; ++col, src += 4) {
      const unsigned a = src[3];
      const auto pm = [a](unsigned c) { return (c * a + 127u) / 255u; };
      words[col] = (a << 24) | (pm(src[0]) << 16) | (pm(src[1]) << 8) | pm(src[2]);
    }
  }
}

std::unique_ptr<SoftwareDevice> makeSoftwareDevice(int w, int h) {
  return std::make_unique<SoftwareDevice>(w, h);
}

}  // namespace eng
