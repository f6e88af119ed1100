#include "engine/software_device.h"

#include <pixman.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/geom.h"
#include "engine/quad_raster.h"
#include "engine/worker_pool.h"

namespace eng {

namespace {

constexpr int kMaxPageSide = 16384;
// Source positions go in 16.16 fixed point; a transform entry beyond this
// belongs to a picture squeezed to nothing or blown up past all sense.
constexpr double kMaxFixed = 30000;
// A frame is filled in bands of about this many rows, shared out among at
// most this many threads. With more than one thread the bands are thinner:
// a field's creatures gather round the light in the middle rows, and thick
// bands left a thread or two filling the last busy ones alone.
constexpr int kBandRows = 64;
constexpr int kSharedBandRows = 32;
constexpr int kMaxThreads = 4;
// With threads of their own, the bands are filled while the scene is still
// being walked: what was drawn is handed to them every this many ops.
constexpr std::size_t kPublishOps = 32;
// Room kept for a frame's ops, a band's list of them and the shapes'
// triangles from the start when threads fill while a frame is drawn: once
// they read them, growing one means waiting for all that was drawn so far
// to be filled first (the room then doubles, so a busy screen waits in its
// first frame or two only).
constexpr std::size_t kOpsRoom = 1024, kBandOpsRoom = 128, kTrianglesRoom = 256;
// Scaled copies are kept of pictures this big on screen, up to this many
// full screens of the output in all: a background, a second one crossfading
// over it and an overlay or two are what a screen shows at once.
constexpr std::int64_t kScaledMinArea = 128 * 128;
constexpr std::size_t kScaledScreens = 4;
// No copy is made of a picture whose box on screen is bigger than this.
constexpr std::size_t kScaledMostBytes = 32u << 20;
// A copy bigger than the screen asked for with another part in view is made
// whole while the whole holds at most this many screens; past that it is
// made of what the screen shows and this share of the screen more on every
// side, so a camera that shakes or pans slowly over a picture many screens
// big does not make it again every frame, nor hold all of it.
constexpr std::size_t kWholeScreens = 2;
constexpr int kPartMarginShare = 8;
// A copy's room has this share more than it needs, and the room of a copy
// never drawn again serves the next ones for a frame: a light swelling
// through a new size every frame then fills room already in memory, not
// fresh pages from the system (faulted in and cleared a page at a time,
// several megabytes a frame). Copies that were shown for a while (a scene's
// background) give theirs back at once.
constexpr std::size_t kCopyRoomShare = 4;
// Pages this big are mapped from the system directly, so the room an atlas
// has not filled yet takes no memory, and a page let go is given back.
constexpr std::size_t kMappedPageBytes = 1u << 20;

// 32-bit words that start at zero.
class PageWords {
 public:
  PageWords() = default;
  explicit PageWords(std::size_t n) : n_(n) {
    if (n * 4 >= kMappedPageBytes) {
      void* p = ::mmap(nullptr, n * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) {
        words_ = static_cast<std::uint32_t*>(p);
        mapped_ = true;
        return;
      }
    }
    words_ = static_cast<std::uint32_t*>(std::calloc(n, 4));
    if (!words_) n_ = 0;
  }
  ~PageWords() { release(); }
  PageWords(PageWords&& o) noexcept { *this = std::move(o); }
  PageWords& operator=(PageWords&& o) noexcept {
    if (this != &o) {
      release();
      words_ = std::exchange(o.words_, nullptr);
      n_ = std::exchange(o.n_, 0);
      mapped_ = std::exchange(o.mapped_, false);
    }
    return *this;
  }
  std::uint32_t* data() const { return words_; }
  std::size_t size() const { return n_; }

 private:
  void release() {
    if (mapped_)
      ::munmap(words_, n_ * 4);
    else
      std::free(words_);
    words_ = nullptr;
    n_ = 0;
    mapped_ = false;
  }
  std::uint32_t* words_ = nullptr;
  std::size_t n_ = 0;
  bool mapped_ = false;
};

// Bytes from row to row of a page. Rows a large power of two apart fall on
// one set of the processor's cache, and a turned sprite read down a column
// of them keeps evicting its own texels: such rows get a cache line more.
int pageStride(int w, PageFormat format) {
  constexpr int kLine = 64, kAliasing = 1024;
  const int bytes = format == PageFormat::Alpha ? (w + 3) / 4 * 4 : w * 4;
  return bytes % kAliasing == 0 ? bytes + kLine : bytes;
}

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

// Half the cores, so the game's own thread and the rest of the machine
// keep some.
int defaultThreads() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores / 2, 1, kMaxThreads);
}

// What a frame's batches come to, worked out on the game's thread and then
// filled band by band. Each box is clipped to its batch's clip already.
struct MappedOp {
  RasterSource source;
  RasterMap map;
  RasterPaint paint;
  PixelBox box;
};
struct BlitOp {
  RasterSource source;
  int sx, sy;  // the source texel at the box's top-left
  RasterPaint paint;
  PixelBox box;
};
struct FillOp {
  RasterPaint paint;
  PixelBox box;
};
struct ShapeOp {
  std::size_t first, count;  // triangles, already cut to the clip
  pixman_color_t colour;
  pixman_op_t op;
  PixelBox box;
};
using Op = std::variant<MappedOp, BlitOp, FillOp, ShapeOp>;

}  // namespace

struct SoftwareDevice::Impl {
  struct Page {
    PageId id = 0;
    int w = 0, h = 0;
    PageFormat format = PageFormat::Color;
    PageFilter filter = PageFilter::Smooth;
    int stride = 0;  // bytes
    PageWords bits;
  };

  // A picture shown scaled, upright, at the same size frame after frame (a
  // background, an overlay, a picture over the whole screen), scaled once
  // and kept; drawing it is then a copy at its own size.
  // A copy bigger than the screen is first made of the part on screen only:
  // rows y0 to y1 of the whole box and its columns up to x1 (a light or a
  // blast swelling through a new size every frame would otherwise scale
  // tens of megabytes a frame that nobody sees). Asked for again with
  // another part in view (a big picture scrolling, a camera shaking over
  // it), it is made whole if that is small, else of columns x0 to x1 and
  // rows y0 to y1 round the new part, with a margin. Every copy holds each
  // pixel exactly as the whole copy does.
  struct Part {
    int x0, y0, x1, y1;
    bool holds(const Part& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    std::size_t bytes() const { return std::size_t(width()) * std::size_t(height()) * 4; }
  };
  struct Scaled {
    PageId page;
    int fx, fy, fw, fh, w, h;
    double sx, sy;
    Part part;
    PageWords bits;  // the part's rows, width() words each, and room to spare
    std::uint64_t lastFrame = 0;
    int reuses = 0;  // frames after its first that drew it
  };

  struct Band {
    int y0, y1;
    ImagePtr image;  // its rows of the frame, for pixman's shapes
  };

  int w = 0, h = 0;
  std::vector<std::uint32_t> buffer;
  std::unordered_map<PageId, Page> pages;
  PageId nextPage = 1;
  std::vector<Scaled> scaled;
  std::size_t scaledBytes = 0;
  // The room of copies never drawn again, let go this frame or the last.
  struct Spare {
    PageWords words;
    std::uint64_t frame;
  };
  std::vector<Spare> spares;
  std::uint64_t frame = 0;
  std::vector<Op> ops;
  std::vector<pixman_triangle_t> triangles;
  bool clearPending = false;
  std::vector<Band> bands;
  // For each band, the ops whose boxes reach its rows, in the order drawn: a
  // band then walks its own ops only, not every op of the frame.
  std::vector<std::vector<std::uint32_t>> bandOps;
  std::vector<int> bandOfRow;
  // The triangles of the run of one colour being gathered, not yet an op.
  std::vector<pixman_triangle_t> runTriangles;

  // With threads of their own, a frame's bands are filled as ops come: each
  // band by one thread at a time, in the order drawn, up to what the game's
  // thread has published of its list; a thread done with a band looks again
  // after letting it go, so nothing published is left unfilled. Whatever
  // the timing, every band sees the same ops in the same order. What the
  // fillers write lies on a line of each band's own; how far each band's
  // list may be read, which the game's thread writes every few dozen ops,
  // lies packed together.
  struct alignas(64) Progress {
    std::atomic<std::uint32_t> done{0};  // of the band's list, filled
    std::atomic<bool> cleared{false};
    std::atomic<bool> held{false};
  };
  std::unique_ptr<Progress[]> progress;
  std::unique_ptr<std::atomic<std::uint32_t>[]> published;
  std::vector<std::uint32_t> publishedSizes;  // the game thread's own copy
  std::size_t unpublished = 0;
  std::function<bool(int)> step;
  WorkerPool pool;

  explicit Impl(int threads)
      : step([this](int) { return fillSome(); }), pool(threads > 0 ? threads : defaultThreads()) {}
  // Nothing may still be filling once the frame's memory goes.
  ~Impl() { fillPending(); }

  bool streaming() const { return pool.threads() > 1; }

  void resize(int nw, int nh) {
    nw = std::max(nw, 1);
    nh = std::max(nh, 1);
    if (nw == w && nh == h && !buffer.empty()) return;
    w = nw;
    h = nh;
    buffer.assign(std::size_t(w) * std::size_t(h), 0xFF000000u);
    const int rows = pool.threads() > 1 ? kSharedBandRows : kBandRows;
    const int n = std::max(1, (h + rows / 2) / rows);
    bands.clear();
    bandOfRow.assign(std::size_t(h), 0);
    for (int i = 0; i < n; ++i) {
      Band b{h * i / n, h * (i + 1) / n, nullptr};
      b.image.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, b.y1 - b.y0,
                                             buffer.data() + std::size_t(b.y0) * w, w * 4));
      std::fill(bandOfRow.begin() + b.y0, bandOfRow.begin() + b.y1, i);
      bands.push_back(std::move(b));
    }
    bandOps.assign(bands.size(), {});
    if (streaming()) {
      for (auto& list : bandOps) list.reserve(kBandOpsRoom);
      ops.reserve(kOpsRoom);
      triangles.reserve(kTrianglesRoom);
    }
    progress = std::make_unique<Progress[]>(bands.size());
    published = std::make_unique<std::atomic<std::uint32_t>[]>(bands.size());
    publishedSizes.assign(bands.size(), 0);
  }

  // The bands a box reaches: [first, last], none when first > last.
  std::pair<int, int> bandsOf(const PixelBox& box) const {
    const int y0 = std::max(box.y0, 0), y1 = std::min(box.y1, h);
    if (y1 <= y0 || box.x1 <= box.x0) return {1, 0};
    return {bandOfRow[std::size_t(y0)], bandOfRow[std::size_t(y1 - 1)]};
  }

  // What every band that the op's box reaches will fill.
  template <typename T>
  void add(T&& op) {
    const auto [first, last] = bandsOf(op.box);
    makeRoom(first, last, 0);
    const auto index = static_cast<std::uint32_t>(ops.size());
    ops.emplace_back(std::forward<T>(op));
    for (int b = first; b <= last; ++b) bandOps[std::size_t(b)].push_back(index);
    if (streaming() && ++unpublished >= kPublishOps) publish();
  }

  // Threads filling read the ops, the bands' lists and the triangles where
  // they lie: before one of them would move to grow, all that was drawn is
  // filled, and the room doubles.
  void makeRoom(int fromBand, int toBand, std::size_t moreTriangles) {
    if (!streaming()) return;
    const auto full = [](const auto& v, std::size_t more) {
      return v.size() + more > v.capacity();
    };
    bool moves = full(ops, 1) || full(triangles, moreTriangles);
    for (int b = fromBand; b <= toBand; ++b) moves = moves || full(bandOps[std::size_t(b)], 1);
    if (!moves) return;
    const std::size_t opsNeeded = ops.size() + 1,
                      trianglesNeeded = triangles.size() + moreTriangles;
    fillPending();
    const auto grow = [](auto& v, std::size_t needed) {
      if (needed > v.capacity()) v.reserve(std::max(2 * v.capacity(), needed));
    };
    grow(ops, opsNeeded);
    grow(triangles, trianglesNeeded);
    for (int b = fromBand; b <= toBand; ++b)
      grow(bandOps[std::size_t(b)], bandOps[std::size_t(b)].capacity() + 1);
  }

  // Hands the ops added so far to the threads filling, starting them if
  // they are not at it.
  void publish() {
    for (std::size_t b = 0; b < bands.size(); ++b) {
      const auto size = static_cast<std::uint32_t>(bandOps[b].size());
      if (size == publishedSizes[b]) continue;
      publishedSizes[b] = size;
      published[b].store(size);
    }
    unpublished = 0;
    if (pool.isOpen())
      pool.publish();
    else
      pool.open(step);
  }

  RasterTarget raster() { return RasterTarget{buffer.data(), w}; }

  // ------------------------------------------------------------ filling

  // Fills everything drawn so far; afterwards nothing reads the ops, the
  // pages or the copies until more is drawn.
  void fillPending() {
    if (pool.isOpen()) {
      publish();
      pool.close();
      for (std::size_t b = 0; b < bands.size(); ++b) {
        published[b].store(0);
        progress[b].done.store(0);
        progress[b].cleared.store(false);
        publishedSizes[b] = 0;
      }
    } else if (ops.empty() && !clearPending) {
      return;
    } else {
      pool.run(static_cast<int>(bands.size()), [this](int i) {
        clearBand(std::size_t(i));
        fillOps(std::size_t(i), 0, bandOps[std::size_t(i)].size());
      });
    }
    ops.clear();
    for (auto& list : bandOps) list.clear();
    triangles.clear();
    clearPending = false;
  }

  // The frame starts being filled, its clear first.
  void startFrame() {
    clearPending = true;
    if (streaming()) publish();
  }

  // Ops of the band published and not filled yet, the clear counting as
  // a few.
  std::uint32_t backlog(std::size_t i) const {
    constexpr std::uint32_t kClearOps = 4;
    const Progress& p = progress[i];
    const std::uint32_t readable = published[i].load();
    const std::uint32_t waiting =
        readable - std::min(p.done.load(std::memory_order_relaxed), readable);
    return clearPending && !p.cleared.load(std::memory_order_relaxed) ? waiting + kClearOps
                                                                      : waiting;
  }

  // The band furthest behind that no other thread holds, filled as far as
  // it is published; false when there is none. Furthest behind first: the
  // frame is done when its last band is, and the busy middle rows of a field
  // would otherwise be left to one thread at the end.
  bool fillSome() {
    for (;;) {
      std::size_t best = bands.size();
      std::uint32_t most = 0;
      for (std::size_t i = 0; i < bands.size(); ++i) {
        if (progress[i].held.load()) continue;
        const std::uint32_t behind = backlog(i);
        if (behind > most) {
          most = behind;
          best = i;
        }
      }
      if (best == bands.size()) return false;
      if (progress[best].held.exchange(true)) continue;
      fillHeld(best);
      return true;
    }
  }

  void fillHeld(std::size_t i) {
    Progress& p = progress[i];
    for (;;) {
      if (!p.cleared.load(std::memory_order_relaxed)) {
        clearBand(i);
        p.cleared.store(true, std::memory_order_relaxed);
      }
      const std::uint32_t end = published[i].load();
      fillOps(i, p.done.load(std::memory_order_relaxed), end);
      p.done.store(end, std::memory_order_relaxed);
      p.held.store(false);
      // Published while this thread let go: it fills on unless another
      // thread has taken the band meanwhile.
      if (published[i].load() == end || p.held.exchange(true)) return;
    }
  }

  void clearBand(std::size_t i) {
    if (!clearPending) return;
    const Band& band = bands[i];
    std::fill(buffer.begin() + std::ptrdiff_t(band.y0) * w,
              buffer.begin() + std::ptrdiff_t(band.y1) * w, 0xFF000000u);
  }

  void fillOps(std::size_t i, std::size_t from, std::size_t to) {
    Band& band = bands[i];
    const PixelBox rows{0, band.y0, w, band.y1};
    const std::uint32_t* list = bandOps[i].data();
    const Op* all = ops.data();
    for (std::size_t k = from; k < to; ++k) {
      // The next op was written on another core: its lines are fetched
      // while this one fills.
      if (k + 1 < to) {
        const char* next = reinterpret_cast<const char*>(all + list[k + 1]);
        __builtin_prefetch(next);
        __builtin_prefetch(next + sizeof(Op) - 1);
      }
      std::visit([&](const auto& o) { fill(o, rows, band); }, all[list[k]]);
    }
  }

  void fill(const MappedOp& o, const PixelBox& rows, Band&) {
    const PixelBox b = intersect(o.box, rows);
    if (!b.empty()) fillMappedQuad(raster(), b.x0, b.y0, b.x1, b.y1, o.source, o.map, o.paint);
  }

  void fill(const BlitOp& o, const PixelBox& rows, Band&) {
    const PixelBox b = intersect(o.box, rows);
    if (!b.empty())
      blitQuad(raster(), b.x0, b.y0, b.x1, b.y1, o.source, o.sx + b.x0 - o.box.x0,
               o.sy + b.y0 - o.box.y0, o.paint);
  }

  void fill(const FillOp& o, const PixelBox& rows, Band&) {
    const PixelBox b = intersect(o.box, rows);
    if (!b.empty()) fillRect(raster(), b.x0, b.y0, b.x1, b.y1, o.paint);
  }

  void fill(const ShapeOp& o, const PixelBox& rows, Band& band) {
    if (intersect(o.box, rows).empty()) return;
    // The band's own image: pixman cuts the shape to its rows.
    ImagePtr colour = solid(o.colour);
    pixman_composite_triangles(o.op, colour.get(), band.image.get(), PIXMAN_a8, 0, 0, 0, -band.y0,
                               static_cast<int>(o.count), triangles.data() + o.first);
  }

  // ------------------------------------------------------------ textured

  const Scaled* scaledCopy(Page& page, int fx, int fy, int fw, int fh, double sx, double sy, int bw,
                           int bh, const Part& shown) {
    const std::size_t wholeBytes = std::size_t(bw) * std::size_t(bh) * 4;
    if (wholeBytes > kScaledMostBytes) return nullptr;
    bool askedBefore = false;
    for (auto it = scaled.begin(); it != scaled.end(); ++it) {
      Scaled& c = *it;
      if (c.page == page.id && c.fx == fx && c.fy == fy && c.fw == fw && c.fh == fh && c.w == bw &&
          c.h == bh && std::fabs(c.sx - sx) < 1e-9 && std::fabs(c.sy - sy) < 1e-9) {
        if (c.lastFrame != frame) ++c.reuses;
        c.lastFrame = frame;
        if (c.part.holds(shown)) return &c;
        // Its part is not what the screen shows now: it is made again. The
        // part goes once what waits to be filled, which may read it, is.
        fillPending();
        letGo(std::move(c));
        scaled.erase(it);
        askedBefore = true;
        break;
      }
    }
    const Part part = partToCopy(bw, bh, shown, askedBefore);
    const std::size_t bytes = part.bytes();
    // The copies kept beyond what the screen shows now fit the screen's
    // budget, but the one asked for is made whatever its size, so a picture
    // draws alike however full the budget.
    const std::size_t budget = kScaledScreens * std::size_t(w) * std::size_t(h) * 4;
    // Copies in use by what waits to be filled must stay.
    if (scaledBytes + bytes > budget) fillPending();
    // First to go are copies never drawn again (a light swelling through a
    // new size every frame), then the longest unused; copies this frame or
    // the last one drew again stay whatever the budget: they are what the
    // screen shows now, and would be made again next frame.
    std::sort(scaled.begin(), scaled.end(), [](const Scaled& a, const Scaled& b) {
      if ((a.reuses == 0) != (b.reuses == 0)) return a.reuses != 0;
      return a.lastFrame > b.lastFrame;
    });
    while (!scaled.empty() && scaledBytes + bytes > budget && scaled.back().lastFrame != frame &&
           (scaled.back().reuses == 0 || scaled.back().lastFrame + 1 < frame)) {
      letGo(std::move(scaled.back()));
      scaled.pop_back();
    }
    Scaled c{page.id, fx, fy, fw, fh, bw, bh, sx, sy, part, roomFor(bytes / 4), frame, 0};
    if (!c.bits.data()) return nullptr;
    scalePart(sourceOf(page, fx, fy, fw, fh), sx, sy, part, c.bits.data());
    scaledBytes += bytes;
    scaled.push_back(std::move(c));
    return &scaled.back();
  }

  // A copy no longer kept; nothing waiting to be filled reads it.
  void letGo(Scaled&& c) {
    scaledBytes -= c.part.bytes();
    if (c.reuses == 0) spares.push_back(Spare{std::move(c.bits), frame});
  }

  // Cleared room for n words: a spare that fits without wasting much, or
  // new room with some to spare.
  PageWords roomFor(std::size_t n) {
    auto best = spares.end();
    for (auto it = spares.begin(); it != spares.end(); ++it)
      if (it->words.size() >= n && it->words.size() <= 2 * n &&
          (best == spares.end() || it->words.size() < best->words.size()))
        best = it;
    if (best == spares.end()) return PageWords(n + n / kCopyRoomShare);
    PageWords room = std::move(best->words);
    spares.erase(best);
    std::fill(room.data(), room.data() + n, 0u);
    return room;
  }

  // Spares not taken within a frame go back.
  void dropOldSpares() {
    std::erase_if(spares, [this](const Spare& s) { return s.frame + 1 < frame; });
  }

  // What a copy of a bw x bh box holds, the screen showing `shown` of it.
  Part partToCopy(int bw, int bh, const Part& shown, bool askedBefore) const {
    const Part whole{0, 0, bw, bh};
    const std::size_t screen = std::size_t(w) * std::size_t(h) * 4;
    if (whole.bytes() <= screen) return whole;
    // Its columns from the box's left edge: a light swelling through a new
    // size every frame makes one of these a frame, which then fills as
    // quickly as a whole copy's rows.
    if (!askedBefore) return Part{0, shown.y0, shown.x1, shown.y1};
    if (whole.bytes() <= kWholeScreens * screen) return whole;
    const int mx = w / kPartMarginShare, my = h / kPartMarginShare;
    return Part{std::max(0, shown.x0 - mx), std::max(0, shown.y0 - my), std::min(bw, shown.x1 + mx),
                std::min(bh, shown.y1 + my)};
  }

  // Scales the source by (sx, sy) into `out`, which holds the part's pixels
  // of the whole scaled box. Each row is filled from the box's left edge, as
  // the whole copy's row is, so its pixels come out the same; the columns
  // left of the part go through a few rows of scratch.
  static void scalePart(const RasterSource& source, double sx, double sy, const Part& part,
                        std::uint32_t* out) {
    RasterMap back;
    back.a = 1 / sx;
    back.d = 1 / sy;
    if (part.x0 == 0) {
      fillMappedQuad(RasterTarget{out, part.width(), part.y0}, 0, part.y0, part.x1, part.y1, source,
                     back, RasterPaint{});
      return;
    }
    std::vector<std::uint32_t> rows(std::size_t(part.x1) * kBandRows);
    for (int y0 = part.y0; y0 < part.y1; y0 += kBandRows) {
      const int y1 = std::min(part.y1, y0 + kBandRows);
      std::fill(rows.begin(), rows.end(), 0u);
      fillMappedQuad(RasterTarget{rows.data(), part.x1, y0}, 0, y0, part.x1, y1, source, back,
                     RasterPaint{});
      for (int y = y0; y < y1; ++y) {
        const std::uint32_t* from = rows.data() + std::size_t(y - y0) * part.x1 + part.x0;
        std::copy(from, from + part.width(), out + std::size_t(y - part.y0) * part.width());
      }
    }
  }

  // Scaled copies of a page rectangle are stale once the page changes there.
  void forgetScaled(PageId page, const PixelBox* changed) {
    std::erase_if(scaled, [&](const Scaled& c) {
      if (c.page != page) return false;
      if (changed && intersect(*changed, {c.fx, c.fy, c.fx + c.fw, c.fy + c.fh}).empty())
        return false;
      scaledBytes -= c.part.bytes();
      return true;
    });
  }

  static RasterSource sourceOf(const Page& page, int fx, int fy, int fw, int fh) {
    RasterSource source;
    source.alphaOnly = page.format == PageFormat::Alpha;
    source.bits = reinterpret_cast<const std::uint8_t*>(page.bits.data()) +
                  std::size_t(fy) * page.stride + std::size_t(fx) * (source.alphaOnly ? 1 : 4);
    source.stride = page.stride;
    source.w = fw;
    source.h = fh;
    source.nearest = page.filter == PageFilter::Sharp;
    return source;
  }

  void texturedQuad(Page& page, const DrawQuad& q, bool additive, const PixelBox& area) {
    const int fx = std::clamp(static_cast<int>(roundNearest(q.u0)), 0, page.w);
    const int fy = std::clamp(static_cast<int>(roundNearest(q.v0)), 0, page.h);
    const int fw = std::clamp(static_cast<int>(roundNearest(q.u1)), 0, page.w) - fx;
    const int fh = std::clamp(static_cast<int>(roundNearest(q.v1)), 0, page.h) - fy;
    if (fw <= 0 || fh <= 0 || !(q.u1 > q.u0) || !(q.v1 > q.v0)) return;

    // Output position of a point (s, t) of the source: origin + s * su + t * sv.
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
    const RasterPaint paint{q.r, q.g, q.b, q.a, additive};
    const int ox = static_cast<int>(roundNearest(origin.x)),
              oy = static_cast<int>(roundNearest(origin.y));

    const bool upright = std::fabs(su.y) < 1e-6 && std::fabs(sv.x) < 1e-6 && su.x > 0 && sv.y > 0 &&
                         nearInteger(origin.x) && nearInteger(origin.y);
    if (upright && std::fabs(su.x - 1) < 1e-6 && std::fabs(sv.y - 1) < 1e-6) {
      // On whole pixels at its own size: a copy.
      add(BlitOp{sourceOf(page, fx, fy, fw, fh), box.x0 - ox, box.y0 - oy, paint, box});
      return;
    }
    if (upright && page.format == PageFormat::Color && page.filter == PageFilter::Smooth) {
      // The whole picture's box, wherever the clip cuts it this frame.
      const PixelBox whole =
          touched(xMin, yMin, xMax, yMax,
                  {-kMaxPageSide, -kMaxPageSide, 2 * kMaxPageSide, 2 * kMaxPageSide});
      const int bw = whole.x1 - whole.x0, bh = whole.y1 - whole.y0;
      if (std::int64_t(bw) * bh >= kScaledMinArea && whole.x0 == ox && whole.y0 == oy) {
        const Part shown{box.x0 - ox, box.y0 - oy, box.x1 - ox, box.y1 - oy};
        if (const Scaled* c = scaledCopy(page, fx, fy, fw, fh, su.x, sv.y, bw, bh, shown)) {
          RasterSource copy;
          copy.bits = reinterpret_cast<const std::uint8_t*>(c->bits.data());
          copy.stride = c->part.width() * 4;
          copy.w = c->part.width();
          copy.h = c->part.height();
          add(BlitOp{copy, box.x0 - ox - c->part.x0, box.y0 - oy - c->part.y0, paint, box});
          return;
        }
      }
    }
    // Output pixels back to the source's plane.
    RasterMap back;
    back.a = sv.y / det;
    back.c = -sv.x / det;
    back.b = -su.y / det;
    back.d = su.x / det;
    back.e = -(back.a * origin.x + back.c * origin.y);
    back.f = -(back.b * origin.x + back.d * origin.y);
    for (double v : {back.a, back.b, back.c, back.d, back.e, back.f})
      if (!(std::fabs(v) < kMaxFixed)) return;
    add(MappedOp{sourceOf(page, fx, fy, fw, fh), back, paint, box});
  }

  // ------------------------------------------------------------ untextured

  void rect(const DrawQuad& q, double xMin, double yMin, double xMax, double yMax, bool additive,
            const PixelBox& area) {
    // The pixels whose centres lie inside, as a GPU fills them.
    const auto first = [](double edge, int lo, int hi) {
      return static_cast<int>(std::clamp(std::ceil(edge - 0.5), double(lo), double(hi)));
    };
    const PixelBox r{first(xMin, area.x0, area.x1), first(yMin, area.y0, area.y1),
                     first(xMax, area.x0, area.x1), first(yMax, area.y0, area.y1)};
    if (!r.empty()) add(FillOp{RasterPaint{q.r, q.g, q.b, q.a, additive}, r});
  }

  // Untextured quads; runs of one colour (a ring, a polyline) are filled as
  // one shape, so their seams and overlaps show no double blending.
  void shapes(std::span<const DrawQuad> quads, bool additive, const PixelBox& area) {
    const pixman_op_t op = additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    const DrawQuad* run = nullptr;
    PixelBox runBox{};
    const auto endRun = [&] {
      if (run && !runTriangles.empty()) {
        const auto [first, last] = bandsOf(runBox);
        makeRoom(first, last, runTriangles.size());
        const std::size_t start = triangles.size();
        triangles.insert(triangles.end(), runTriangles.begin(), runTriangles.end());
        add(ShapeOp{start, runTriangles.size(), premultiplied(run->r, run->g, run->b, run->a), op,
                    runBox});
      }
      runTriangles.clear();
      run = nullptr;
    };
    const auto sameColour = [](const DrawQuad& a, const DrawQuad& b) {
      return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    for (const DrawQuad& q : quads) {
      if (q.a == 0) continue;
      if (run && !sameColour(*run, q)) endRun();
      double xMin, yMin, xMax, yMax;
      if (uprightBox(q, xMin, yMin, xMax, yMax)) {
        endRun();
        rect(q, xMin, yMin, xMax, yMax, additive, area);
        continue;
      }
      const std::vector<Point> poly = clipPolygon(
          {{q.p[0].x, q.p[0].y}, {q.p[1].x, q.p[1].y}, {q.p[2].x, q.p[2].y}, {q.p[3].x, q.p[3].y}},
          area);
      if (poly.size() < 3) continue;
      if (!run) {
        run = &q;
        runBox = PixelBox{area.x1, area.y1, area.x0, area.y0};
      }
      for (const Point& p : poly) {
        runBox.x0 = std::min(runBox.x0, static_cast<int>(std::floor(p.x)));
        runBox.y0 = std::min(runBox.y0, static_cast<int>(std::floor(p.y)));
        runBox.x1 = std::max(runBox.x1, static_cast<int>(std::ceil(p.x)));
        runBox.y1 = std::max(runBox.y1, static_cast<int>(std::ceil(p.y)));
      }
      for (std::size_t i = 2; i < poly.size(); ++i)
        runTriangles.push_back({fixedPoint(poly[0]), fixedPoint(poly[i - 1]), fixedPoint(poly[i])});
    }
    endRun();
  }
};

SoftwareDevice::SoftwareDevice(int w, int h, int threads) : impl_(std::make_unique<Impl>(threads)) {
  impl_->resize(w, h);
}

SoftwareDevice::~SoftwareDevice() = default;

void SoftwareDevice::resize(int w, int h) {
  impl_->fillPending();
  impl_->resize(w, h);
}

int SoftwareDevice::width() const {
  return impl_->w;
}

int SoftwareDevice::height() const {
  return impl_->h;
}

int SoftwareDevice::threads() const {
  return impl_->pool.threads();
}

const std::uint32_t* SoftwareDevice::pixels() const {
  // Threads may still be filling it.
  impl_->fillPending();
  return impl_->buffer.data();
}

std::size_t SoftwareDevice::scaledCopyBytes() const {
  return impl_->scaledBytes;
}

Pixels SoftwareDevice::toPixels() const {
  impl_->fillPending();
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
  if (impl_->buffer.empty()) return false;
  impl_->fillPending();
  ++impl_->frame;
  impl_->dropOldSpares();
  impl_->startFrame();
  outputW = impl_->w;
  outputH = impl_->h;
  return true;
}

void SoftwareDevice::end() {
  impl_->fillPending();
}

void SoftwareDevice::draw(const DrawBatch& batch) {
  Impl& d = *impl_;
  PixelBox area{0, 0, d.w, d.h};
  if (batch.clip.active)
    area = intersect(area, {batch.clip.x, batch.clip.y, batch.clip.x + batch.clip.w,
                            batch.clip.y + batch.clip.h});
  if (area.empty() || batch.quads.empty()) return;
  if (batch.page == 0) {
    d.shapes(batch.quads, batch.additive, area);
    return;
  }
  auto it = d.pages.find(batch.page);
  if (it == d.pages.end()) return;
  for (const DrawQuad& q : batch.quads)
    if (q.a > 0) d.texturedQuad(it->second, q, batch.additive, area);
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
  page.stride = pageStride(w, format);
  page.bits = PageWords(std::size_t(page.stride) * std::size_t(h) / 4);
  if (!page.bits.data()) return 0;
  const PageId id = impl_->nextPage++;
  page.id = id;
  impl_->pages.emplace(id, std::move(page));
  return id;
}

void SoftwareDevice::destroyPage(PageId page) {
  // What waits to be filled may still read it.
  impl_->fillPending();
  impl_->forgetScaled(page, nullptr);
  impl_->pages.erase(page);
}

void SoftwareDevice::updatePage(PageId id, int x, int y, int w, int h, const void* pixels,
                                int pitch) {
  auto it = impl_->pages.find(id);
  if (it == impl_->pages.end() || !pixels) return;
  Impl::Page& page = it->second;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > page.w || y + h > page.h) return;
  impl_->fillPending();
  const PixelBox changed{x, y, x + w, y + h};
  impl_->forgetScaled(id, &changed);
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
