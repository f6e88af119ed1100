#include "engine/render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/atlas.h"
#include "engine/draw_device.h"
#include "engine/engine.h"
#include "engine/glyph_cache.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/shapes.h"
#include "engine/software_device.h"
#include "engine/text.h"

namespace eng {

namespace {

constexpr int kDiscSize = 128;
// Pictures up to this size on a side share atlas pages of this size, a
// pixel of clear room around each (filtering at an edge reads no
// neighbour).
constexpr int kAtlasPicture = 512;
constexpr int kAtlasSize = 2048;
constexpr int kAtlasPadding = 1;
// A picture that no node of the display tree shows and that no frame has
// drawn for this long gives its page room back; the pictures are looked
// over this often.
constexpr std::uint64_t kIdleFrames = 90;
constexpr std::uint64_t kSweepFrames = 30;
// Upright pictures at least this many pixels on screen go on whole pixels.
constexpr double kSnapArea = 128.0 * 128.0;
// Beyond this a coordinate is garbage (a scale tweened through infinity, a
// division by zero in game code); no device must see it.
constexpr double kMaxPixel = 1e7;

struct Rgba8 {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

std::uint8_t channel255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<std::uint8_t>(roundNearest(v * 255));
}

Rgba8 vertexColor(const Color& c, double alpha) {
  return {channel255(c.r), channel255(c.g), channel255(c.b), channel255(c.a * alpha)};
}

std::array<Vec2, 4> corners(const Box& b) {
  return {Vec2{b.xMin, b.yMin}, Vec2{b.xMax, b.yMin}, Vec2{b.xMax, b.yMax}, Vec2{b.xMin, b.yMax}};
}

Box grown(Box b, double by) {
  b.xMin -= by;
  b.yMin -= by;
  b.xMax += by;
  b.yMax += by;
  return b;
}

// A box's corners carried by `m`, in the order of corners().
struct Mapped {
  Vec2 p[4];
  Mapped(const Affine& m, const Box& local) {
    const auto c = corners(local);
    for (int i = 0; i < 4; ++i) p[i] = m.apply(c[i]);
  }
  Box bounds() const {
    Box out;
    for (const Vec2& q : p) out.include(q);
    return out;
  }
};

Box transformedBounds(const Affine& m, const Box& local) {
  return Mapped(m, local).bounds();
}

bool sane(const Box& b) {
  return std::isfinite(b.xMin) && std::isfinite(b.yMin) && std::isfinite(b.xMax) &&
         std::isfinite(b.yMax) && std::fabs(b.xMin) < kMaxPixel && std::fabs(b.yMin) < kMaxPixel &&
         std::fabs(b.xMax) < kMaxPixel && std::fabs(b.yMax) < kMaxPixel;
}

// Pixels whose centres lie inside the box.
ClipRect pixelRect(const Box& b) {
  const int x0 = static_cast<int>(std::lround(b.xMin)), y0 = static_cast<int>(std::lround(b.yMin));
  const int x1 = static_cast<int>(std::lround(b.xMax)), y1 = static_cast<int>(std::lround(b.yMax));
  return ClipRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0), true};
}

bool intersectRect(const ClipRect& a, const ClipRect& b, ClipRect& out) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return false;
  out = ClipRect{x0, y0, x1 - x0, y1 - y0, true};
  return true;
}

bool overlaps(const Box& a, const ClipRect& r) {
  return !a.empty() && a.xMax > r.x && a.xMin < r.x + r.w && a.yMax > r.y && a.yMin < r.y + r.h;
}

// The walk reads a few cache lines of every node it visits, scattered over
// the heap; after a frame's fill has pushed them out of the caches, asking
// for a group's first children at once and then for the siblings a few
// places ahead lets their misses overlap instead of coming one after
// another.
constexpr std::size_t kPrefetchAhead = 4;
constexpr int kNodeLines = 5;

void prefetchNode(const Node* n) {
  const char* p = reinterpret_cast<const char*>(n);
  for (int i = 0; i < kNodeLines; ++i) __builtin_prefetch(p + 64 * i);
}

// A disc with a soft one-pixel rim, as coverage; circles of every size and
// colour are this page tinted, so particles batch together.
std::vector<std::uint8_t> discCoverage() {
  std::vector<std::uint8_t> a(kDiscSize * kDiscSize);
  const double c = kDiscSize / 2.0;
  for (int y = 0; y < kDiscSize; ++y)
    for (int x = 0; x < kDiscSize; ++x)
      a[y * kDiscSize + x] = channel255(c - std::hypot(x + 0.5 - c, y + 0.5 - c));
  return a;
}

// Each renderer's notes on nodes carry a stamp no other renderer, and no
// earlier state of the same one, ever had.
std::uint64_t newDrawStamp() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// A page rectangle in page pixels.
struct PageRect {
  PageId page = 0;
  float x = 0, y = 0, w = 0, h = 0;
};

}  // namespace

struct Renderer::Impl {
  struct Picture {
    PageRect where;
    bool standIn = false;
    bool packed = false;  // on an atlas page, not a page of its own
    std::uint64_t lastDrawn = 0;
  };
  struct Atlas {
    PageId page;
    ShelfPacker packer;
  };

  std::unique_ptr<DrawDevice> device;
  Resources& resources;
  int generation;
  std::unordered_map<std::string, Picture> pictures;
  std::vector<Atlas> atlases;
  GlyphCache glyphs;
  PageRect disc;
  bool discTried = false;
  int ownPages = 0;
  std::uint64_t frame = 0;
  std::uint64_t stamp = newDrawStamp();

  // This draw.
  Screen screen;
  ClipRect window;
  RenderStats stats;

  // The batch being filled: consecutive quads with one page, blend and clip.
  std::vector<DrawQuad> quads;
  PageId batchPage = 0;
  bool batchAdditive = false;
  ClipRect batchClip;

  Impl(std::unique_ptr<DrawDevice> d, Resources& res)
      : device(std::move(d)),
        resources(res),
        generation(res.generation()),
        glyphs(*device, res, [this] { flush(); }) {
    quads.reserve(2048);
  }

  ~Impl() {
    dropPictures();
    dropPage(disc.page);
  }

  void dropPictures() {
    for (auto& [path, p] : pictures)
      if (!p.packed) dropPage(p.where.page);
    pictures.clear();
    forgetNotes();
    for (const Atlas& a : atlases) dropPage(a.page);
    atlases.clear();
  }

  // ------------------------------------------------------------ batching

  void flush() {
    if (quads.empty()) return;
    device->draw(DrawBatch{batchPage, batchAdditive, batchClip, quads});
    ++stats.geometryCalls;
    quads.clear();
  }

  void use(PageId page, bool additive, const ClipRect& clip) {
    if (page == batchPage && additive == batchAdditive && clip == batchClip) return;
    flush();
    batchPage = page;
    batchAdditive = additive;
    batchClip = clip;
  }

  // Four corners in local units (in order round the quad), mapped through
  // `m` to pixels, untextured.
  void quad(const Affine& m, const std::array<Vec2, 4>& local, Rgba8 color) {
    if (color.a == 0) return;
    DrawQuad q;
    for (int i = 0; i < 4; ++i) {
      const Vec2 p = m.apply(local[i]);
      q.p[i] = QuadPoint{float(p.x), float(p.y)};
    }
    emit(q, color);
  }

  void emit(DrawQuad& q, Rgba8 color) {
    q.r = color.r;
    q.g = color.g;
    q.b = color.b;
    q.a = color.a;
    quads.push_back(q);
    ++stats.quads;
  }

  void boxQuad(const Affine& m, const Box& local, Rgba8 color) { quad(m, corners(local), color); }

  // The page rectangle shown on the local box. A picture shown upright at
  // its own size, or big (a background, a full-screen layer), lands on whole
  // pixels: the one stays sharp, the other can be drawn from a copy scaled
  // once; and both kinds of device sample either alike.
  void texturedQuad(const Affine& m, const Box& local, const PageRect& src, Rgba8 color) {
    if (color.a == 0) return;
    texturedQuad(Mapped(m, local), src, color);
  }

  void texturedQuad(const Mapped& at, const PageRect& src, Rgba8 color) {
    if (color.a == 0) return;
    DrawQuad q;
    const Vec2* p = at.p;
    const double across = p[1].x - p[0].x, down = p[3].y - p[0].y;
    const bool upright = std::fabs(p[1].y - p[0].y) < 1e-3 && std::fabs(p[3].x - p[0].x) < 1e-3 &&
                         across > 0 && down > 0;
    const bool oneToOne =
        upright && std::fabs(across - src.w) < 1e-3 && std::fabs(down - src.h) < 1e-3;
    const bool snap = oneToOne || (upright && across * down >= kSnapArea);
    const double shiftX = snap ? std::round(p[0].x) - p[0].x : 0;
    const double shiftY = snap ? std::round(p[0].y) - p[0].y : 0;
    for (int i = 0; i < 4; ++i) q.p[i] = QuadPoint{float(p[i].x + shiftX), float(p[i].y + shiftY)};
    q.u0 = src.x;
    q.v0 = src.y;
    q.u1 = src.x + src.w;
    q.v1 = src.y + src.h;
    emit(q, color);
  }

  // ------------------------------------------------------------ pages

  PageId makePage(int w, int h, PageFormat format, PageFilter filter = PageFilter::Smooth) {
    const PageId page = device->createPage(w, h, format, filter);
    if (page) {
      ++ownPages;
      ++stats.pagesMade;
    }
    return page;
  }

  void dropPage(PageId page) {
    if (!page) return;
    device->destroyPage(page);
    --ownPages;
  }

  PageRect upload(SDL_Surface* s, PageFilter filter = PageFilter::Smooth) {
    if (!s || s->w <= 0 || s->h <= 0) return {};
    const PageId page = makePage(s->w, s->h, PageFormat::Color, filter);
    if (!page) return {};
    forEachRgbaBand(s, [&](int y, int h, const void* rgba, int pitch) {
      device->updatePage(page, 0, y, s->w, h, rgba, pitch);
    });
    return PageRect{page, 0, 0, float(s->w), float(s->h)};
  }

  // picture(path) for a leaf that always shows the same one, without looking
  // the path up again in every frame while this renderer's entries stand.
  const Picture& pictureOf(const Node& leaf, const std::string& path) {
    Node::DrawNote& note = leaf.drawNote();
    if (note.stamp == stamp) {
      auto* known = static_cast<Picture*>(note.entry);
      known->lastDrawn = frame;
      return *known;
    }
    const Picture& p = picture(path);
    note = Node::DrawNote{stamp, const_cast<Picture*>(&p)};
    return p;
  }

  // Notes on nodes name entries of this map; erasing any makes them stale.
  void forgetNotes() { stamp = newDrawStamp(); }

  const Picture& picture(const std::string& path) {
    if (auto it = pictures.find(path); it != pictures.end()) {
      it->second.lastDrawn = frame;
      return it->second;
    }
    Picture p;
    p.lastDrawn = frame;
    SDL_Surface* s = resources.surface(path);
    p.standIn = resources.imageInfo(path).missing;  // known for sure once decoded
    if (!p.standIn) {
      p.where = pack(s);
      p.packed = p.where.page != 0;
    }
    // The stand-in's checks stay sharp when it is stretched to a big size.
    if (!p.packed) p.where = upload(s, p.standIn ? PageFilter::Sharp : PageFilter::Smooth);
    // The device holds the pixels now.
    resources.releaseSurface(path);
    return pictures.emplace(path, p).first->second;
  }

  // The pictures of a scene that has gone (no node of the stage or the
  // overlay shows them, hidden ones included) and that no frame has drawn
  // for a while give their room back: a page of its own at once, an atlas
  // page once every picture on it has gone. One drawn again is decoded and
  // packed anew, and shows the same.
  void releaseUnused(Engine& engine) {
    if (frame % kSweepFrames != 0) return;
    const auto idle = [this](const Picture& p) { return frame - p.lastDrawn >= kIdleFrames; };
    if (std::none_of(pictures.begin(), pictures.end(),
                     [&](const auto& e) { return idle(e.second); }))
      return;
    std::unordered_set<std::string_view> shown;
    collectShown(engine.stage(), shown);
    collectShown(engine.overlay(), shown);
    const auto gone = [&](const std::string& path, const Picture& p) {
      return idle(p) && !shown.contains(path);
    };
    std::unordered_set<PageId> atlasesKept;
    for (const auto& [path, p] : pictures)
      if (p.packed && !gone(path, p)) atlasesKept.insert(p.where.page);
    const std::size_t known = pictures.size();
    std::erase_if(pictures, [&](const auto& entry) {
      const auto& [path, p] = entry;
      if (p.packed) return !atlasesKept.contains(p.where.page);
      if (!gone(path, p)) return false;
      dropPage(p.where.page);
      return true;
    });
    if (pictures.size() != known) forgetNotes();
    std::erase_if(atlases, [&](const Atlas& a) {
      if (atlasesKept.contains(a.page)) return false;
      dropPage(a.page);
      return true;
    });
  }

  static void collectShown(const Node& n, std::unordered_set<std::string_view>& shown) {
    switch (n.kind()) {
      case NodeKind::Image:
        shown.insert(static_cast<const Image&>(n).path());
        return;
      case NodeKind::Sprite:
        shown.insert(static_cast<const Sprite&>(n).sheet().path());
        return;
      case NodeKind::Group:
        for (const auto& child : static_cast<const Group&>(n).children())
          collectShown(*child, shown);
        return;
      default:
        return;
    }
  }

  // Small pictures and sprite sheets share atlas pages, so a field of
  // creatures whose legs, heads and bullets are separate pictures still goes
  // to a GPU in a few calls.
  PageRect pack(SDL_Surface* s) {
    if (!s || s->w <= 0 || s->h <= 0 || s->w > kAtlasPicture || s->h > kAtlasPicture) return {};
    std::optional<PackedRect> at;
    Atlas* atlas = nullptr;
    for (Atlas& a : atlases)
      if ((at = a.packer.place(s->w, s->h))) {
        atlas = &a;
        break;
      }
    if (!atlas) {
      const int side = std::min(kAtlasSize, device->maxPageSize());
      if (side < kAtlasPicture) return {};
      const PageId page = makePage(side, side, PageFormat::Color);
      if (!page) return {};
      atlases.push_back(Atlas{page, ShelfPacker(side, side, kAtlasPadding)});
      atlas = &atlases.back();
      at = atlas->packer.place(s->w, s->h);
      if (!at) return {};
    }
    const bool read = forEachRgbaBand(s, [&](int y, int h, const void* rgba, int pitch) {
      device->updatePage(atlas->page, at->x, at->y + y, s->w, h, rgba, pitch);
    });
    if (!read) return {};
    return PageRect{atlas->page, float(at->x), float(at->y), float(s->w), float(s->h)};
  }

  const PageRect& discPage() {
    if (!discTried) {
      discTried = true;
      const PageId page = makePage(kDiscSize, kDiscSize, PageFormat::Alpha);
      if (page) {
        const auto coverage = discCoverage();
        device->updatePage(page, 0, 0, kDiscSize, kDiscSize, coverage.data(), kDiscSize);
        disc = PageRect{page, 0, 0, float(kDiscSize), float(kDiscSize)};
      }
    }
    return disc;
  }

  // ------------------------------------------------------------ the tree

  // Whether a leaf covering `local` (before its matrix) can show; counts the
  // ones that cannot.
  bool inView(const Affine& m, const Box& local, const ClipRect& clip) {
    return inView(transformedBounds(m, local), clip);
  }

  bool inView(const Box& px, const ClipRect& clip) {
    if (sane(px) && overlaps(px, clip.active ? clip : window)) return true;
    ++stats.culled;
    return false;
  }

  void drawNode(const Node& n, const Affine& parent, double parentAlpha, bool parentAdd,
                const ClipRect& clip) {
    if (!n.isVisible) return;
    const double alpha = parentAlpha * n.drawnAlpha();
    if (!(alpha > 0)) return;
    ++stats.nodes;
    const Affine m = parent * n.localMatrix();
    const bool add = parentAdd || n.blend == BlendMode::Add;
    if (n.kind() != NodeKind::Group) {
      drawLeaf(n, m, alpha, add, clip);
      return;
    }
    const auto& g = static_cast<const Group&>(n);
    ClipRect inner = clip;
    if (g.clip()) {
      if (g.clip()->empty()) return;  // a clip of nothing shows nothing
      const Box px = transformedBounds(m, *g.clip());
      if (px.empty() || !sane(px)) return;
      if (!intersectRect(pixelRect(px), clip.active ? clip : window, inner)) return;
    }
    const auto& kids = g.children();
    const std::size_t count = kids.size();
    for (std::size_t i = 0; i < std::min(count, kPrefetchAhead); ++i) prefetchNode(kids[i].get());
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPrefetchAhead < count) prefetchNode(kids[i + kPrefetchAhead].get());
      drawNode(*kids[i], m, alpha, add, inner);
    }
  }

  void drawLeaf(const Node& n, const Affine& m, double alpha, bool add, const ClipRect& clip) {
    const Box box{0, 0, n.width, n.height};
    switch (n.kind()) {
      case NodeKind::Rect: {
        const auto& r = static_cast<const Rect&>(n);
        const double half = r.strokeWidth > 0 ? r.strokeWidth / 2 : 0;
        if (!inView(m, grown(box, half), clip)) return;
        use(0, add, clip);
        if (r.hasFill) boxQuad(m, box, vertexColor(r.fill, alpha));
        if (half > 0) outline(m, box, half, vertexColor(r.stroke, alpha));
        return;
      }
      case NodeKind::Circle: {
        const auto& c = static_cast<const Circle&>(n);
        const double half = c.strokeWidth > 0 ? c.strokeWidth / 2 : 0;
        if (!inView(m, grown(box, half), clip)) return;
        if (c.hasFill) {
          const PageRect& d = discPage();
          if (d.page) {
            use(d.page, add, clip);
            texturedQuad(m, box, d, vertexColor(c.fill, alpha));
          }
        }
        if (half > 0) {
          use(0, add, clip);
          ring(m, box, half, vertexColor(c.stroke, alpha));
        }
        return;
      }
      case NodeKind::Line: {
        const auto& l = static_cast<const Line&>(n);
        if (!(l.strokeWidth > 0) || l.points().size() < 2) return;
        Box local;
        for (const Vec2& p : l.points()) local.include(p);
        if (!inView(m, grown(local, l.strokeWidth / 2), clip)) return;
        use(0, add, clip);
        polyline(m, l.points(), l.strokeWidth / 2, vertexColor(l.stroke, alpha));
        return;
      }
      case NodeKind::Image: {
        const auto& img = static_cast<const Image&>(n);
        const Mapped at(m, box);
        if (!inView(at.bounds(), clip)) return;
        const Picture& p = pictureOf(n, img.path());
        if (!p.where.page) return;
        use(p.where.page, add, clip);
        texturedQuad(at, p.where, vertexColor(img.tint, alpha));
        return;
      }
      case NodeKind::Sprite: {
        const auto& s = static_cast<const Sprite&>(n);
        const Mapped at(m, box);
        if (!inView(at.bounds(), clip)) return;
        const Picture& p = pictureOf(n, s.sheet().path());
        if (!p.where.page) return;
        PageRect src = p.where;
        // A stand-in has no frames; it shows whole in every one.
        if (!p.standIn) {
          const Box f = s.sheet().frameRect(s.sheetFrame());
          const double x0 = std::clamp(f.xMin, 0.0, double(p.where.w));
          const double y0 = std::clamp(f.yMin, 0.0, double(p.where.h));
          const double x1 = std::clamp(f.xMax, x0, double(p.where.w));
          const double y1 = std::clamp(f.yMax, y0, double(p.where.h));
          src = PageRect{p.where.page, float(p.where.x + x0), float(p.where.y + y0), float(x1 - x0),
                         float(y1 - y0)};
        }
        use(p.where.page, add, clip);
        texturedQuad(at, src, vertexColor(s.tint, alpha));
        return;
      }
      case NodeKind::Text: {
        const auto& t = static_cast<const Text&>(n);
        if (t.text().empty() || !inView(m, box, clip)) return;
        drawText(t, m, vertexColor(t.color, alpha), add, clip);
        return;
      }
      case NodeKind::Group:
        return;
    }
  }

  // The text's glyphs, laid out at the pixel size it shows at on this screen
  // and mapped onto its measured box. When the box is the layout's own size
  // give or take a few per cent (the font's shaping may kern a pair a pixel
  // apart), the glyphs keep their size from the box's top-left and land on
  // whole pixels, so small text stays sharp.
  void drawText(const Text& t, const Affine& m, Rgba8 color, bool add, const ClipRect& clip) {
    const int px = std::clamp(static_cast<int>(std::lround(t.size() * screen.scale)), 1, 2048);
    const TextLayout& layout = glyphs.layout(t.font(), px, t.align, t.text(), frame);
    if (layout.glyphs.empty() || !(layout.width > 0) || !(layout.height > 0)) return;
    const double unit = 1 / screen.scale;  // local units a pixel of the layout takes
    const auto fit = [unit](double box, double natural) {
      const double k = box / natural;
      return std::fabs(k / unit - 1) < 0.03 ? unit : k;
    };
    const double kx = fit(t.width, layout.width), ky = fit(t.height, layout.height);
    for (const PlacedGlyph& g : layout.glyphs) {
      use(g.page, add, clip);
      const Box local{g.x * kx, g.y * ky, (g.x + g.w) * kx, (g.y + g.h) * ky};
      texturedQuad(m, local, PageRect{g.page, g.u, g.v, g.w, g.h}, color);
    }
  }

  // A frame of width 2 * half centred on the box's edge, as four quads that
  // do not overlap, so a translucent outline has one alpha all round.
  void outline(const Affine& m, const Box& b, double half, Rgba8 color) {
    const double x0 = b.xMin - half, x1 = b.xMin + half, x2 = b.xMax - half, x3 = b.xMax + half;
    const double y0 = b.yMin - half, y1 = b.yMin + half, y2 = b.yMax - half, y3 = b.yMax + half;
    boxQuad(m, Box{x0, y0, x3, y1}, color);  // top
    boxQuad(m, Box{x0, y2, x3, y3}, color);  // bottom
    if (y2 > y1) {
      boxQuad(m, Box{x0, y1, x1, y2}, color);  // left
      boxQuad(m, Box{x2, y1, x3, y2}, color);  // right
    }
  }

  // The stroke of a circle inscribed in the box, as a strip of quads.
  void ring(const Affine& m, const Box& b, double half, Rgba8 color) {
    const Vec2 c{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    const double rx = b.width() / 2, ry = b.height() / 2;
    // Enough segments that the polygon looks round at its size on screen.
    const double pxRadius = (std::max(rx, ry) + half) * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    const int n = std::clamp(static_cast<int>(pxRadius * 0.75), 16, 128);
    const double inX = std::max(0.0, rx - half), inY = std::max(0.0, ry - half);
    const double outX = rx + half, outY = ry + half;
    for (int i = 0; i < n; ++i) {
      const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
      const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
      quad(m,
           {Vec2{c.x + inX * c0, c.y + inY * s0}, Vec2{c.x + outX * c0, c.y + outY * s0},
            Vec2{c.x + outX * c1, c.y + outY * s1}, Vec2{c.x + inX * c1, c.y + inY * s1}},
           color);
    }
  }

  // One quad of width 2 * half along each segment.
  void polyline(const Affine& m, const std::vector<Vec2>& pts, double half, Rgba8 color) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Vec2 a = pts[i], b = pts[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      if (!(len > 0)) continue;
      const double nx = -dy / len * half, ny = dx / len * half;
      quad(m,
           {Vec2{a.x + nx, a.y + ny}, Vec2{b.x + nx, b.y + ny}, Vec2{b.x - nx, b.y - ny},
            Vec2{a.x - nx, a.y - ny}},
           color);
    }
  }

  void drawRoot(const Group& layer, const Affine& toPixels) {
    const Group* holder = layer.parent();
    if (holder && !holder->effectivelyVisible()) return;
    const Affine m = holder ? toPixels * holder->worldMatrix() : toPixels;
    const double alpha = holder ? holder->effectiveAlpha() : 1;
    drawNode(layer, m, alpha, false, ClipRect{});
  }

  void draw(Engine& engine) {
    if (resources.generation() != generation) {
      dropPictures();
      generation = resources.generation();
    }
    ++frame;
    stats = RenderStats{};
    const int glyphPagesBefore = glyphs.pagesMade(), glyphsBefore = glyphs.glyphsRendered();
    int w = 0, h = 0;
    if (!device->begin(w, h)) return;
    window = ClipRect{0, 0, w, h, true};
    screen = Screen::forWindow(w, h);
    batchClip = ClipRect{};
    batchPage = 0;
    batchAdditive = false;

    const Affine toPixels = Affine::scale(screen.scale, screen.scale) *
                            Affine::translate(-screen.originX, -screen.originY);
    drawRoot(engine.stage(), toPixels);
    drawRoot(engine.overlay(), toPixels);
    flush();
    device->end();
    glyphs.sweep(frame);
    releaseUnused(engine);
    stats.pagesMade += glyphs.pagesMade() - glyphPagesBefore;
    stats.glyphsRendered = glyphs.glyphsRendered() - glyphsBefore;
    stats.pages = ownPages + glyphs.pages();
  }
};

Renderer::Renderer(std::unique_ptr<DrawDevice> device, Resources& resources)
    : impl_(std::make_unique<Impl>(std::move(device), resources)) {}

Renderer::~Renderer() = default;

void Renderer::draw(Engine& engine) {
  impl_->draw(engine);
}

Resources& Renderer::resources() const {
  return impl_->resources;
}

const RenderStats& Renderer::stats() const {
  return impl_->stats;
}

DrawDevice& Renderer::device() const {
  return *impl_->device;
}

// ---------------------------------------------------------------- pictures

Pixels::Pixels(int width, int height)
    : w(std::max(0, width)),
      h(std::max(0, height)),
      bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0) {}

Pixels::Rgba Pixels::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Pixels::set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * w + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

Pixels renderPixels(Engine& engine, int w, int h, RenderStats* stats) {
  if (w <= 0 || h <= 0) return {};
  auto device = makeSoftwareDevice(w, h);
  SoftwareDevice* memory = device.get();
  Renderer renderer(std::move(device), engine.resources());
  renderer.draw(engine);
  if (stats) *stats = renderer.stats();
  return memory->toPixels();
}

bool savePNG(const Pixels& pixels, const std::string& path) {
  if (pixels.w <= 0 || pixels.h <= 0 || path.empty()) return false;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(pixels.bytes.data()), pixels.w,
                                         pixels.h, 32, pixels.w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  const std::string tmp = path + ".tmp";
  const bool written = IMG_SavePNG(s, tmp.c_str()) == 0;
  SDL_FreeSurface(s);
  if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) {
    logLine("[RENDER] cannot write " + path);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool saveScreenshotPNG(Engine& engine, const std::string& path) {
  const Screen& s = engine.screen();
  const Pixels pixels = renderPixels(engine, s.pixelW, s.pixelH);
  return savePNG(pixels, path);
}

}  // namespace eng
