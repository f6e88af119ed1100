#include "engine/glyph_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/atlas.h"
#include "engine/resources.h"

namespace eng {

namespace {

// Layouts nobody drew for this many frames are let go.
constexpr std::uint64_t kLayoutKeepFrames = 60;
constexpr std::uint64_t kLayoutSweepEvery = 30;
// Coverage rows start on whole words, which the in-memory compositor wants.
constexpr int kGlyphAlign = 4;

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Code points of UTF-8 text; a byte that starts no valid sequence reads as
// the replacement character.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    if (extra > 0 && i + extra >= s.size()) extra = -1;
    for (int k = 1; extra > 0 && k <= extra; ++k)
      if (!continuation(static_cast<unsigned char>(s[i + k]))) extra = -1;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

struct GlyphKey {
  const TTF_Font* font;
  char32_t cp;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    return std::hash<const void*>()(k.font) ^ (std::hash<char32_t>()(k.cp) * 0x9E3779B97F4A7C15ull);
  }
};

struct Glyph {
  PageId page = 0;  // 0: nothing to draw (a space, or a glyph that failed)
  int u = 0, v = 0, w = 0, h = 0;
  // Top-left of the drawn pixels from the pen position and the line's top.
  int dx = 0, dy = 0;
  int advance = 0;
  // The ink's reach left and right of the pen, as the font reports it.
  int minx = 0, maxx = 0;
};

// The coverage of a rendered glyph, cut to its drawn pixels.
struct Coverage {
  std::vector<std::uint8_t> alpha;
  int w = 0, h = 0, left = 0, top = 0;
};

Coverage coverageOf(SDL_Surface* rendered) {
  Coverage c;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return c;
  const auto alphaAt = [s](int x, int y) {
    return static_cast<std::uint8_t>(
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x] >>
        24);
  };
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (alphaAt(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 >= 0) {
    c.left = x0;
    c.top = y0;
    c.w = x1 - x0 + 1;
    c.h = y1 - y0 + 1;
    c.alpha.resize(static_cast<std::size_t>(c.w) * c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) c.alpha[std::size_t(y) * c.w + x] = alphaAt(x0 + x, y0 + y);
  }
  SDL_FreeSurface(s);
  return c;
}

}  // namespace

struct GlyphCache::Impl {
  struct Page {
    PageId id;
    ShelfPacker packer;
  };
  struct CachedLayout {
    TextLayout layout;
    std::uint64_t lastFrame = 0;
  };

  DrawDevice& device;
  Resources& resources;
  std::function<void()> beforeClearing;
  std::vector<Page> pages;
  std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs;
  std::unordered_map<std::string, CachedLayout> layouts;
  int pagesMade = 0;
  int glyphsRendered = 0;
  int clearings = 0;

  Impl(DrawDevice& d, Resources& r, std::function<void()> before)
      : device(d), resources(r), beforeClearing(std::move(before)) {}

  ~Impl() { dropPages(); }

  void dropPages() {
    for (const Page& p : pages) device.destroyPage(p.id);
    pages.clear();
  }

  // Room for a w x h glyph, clearing every page when they are all full.
  std::optional<std::pair<PageId, PackedRect>> room(int w, int h) {
    for (Page& p : pages)
      if (auto at = p.packer.place(w, h)) return std::pair{p.id, *at};
    if (static_cast<int>(pages.size()) >= kMaxPages) {
      if (beforeClearing) beforeClearing();
      dropPages();
      glyphs.clear();
      layouts.clear();
      ++clearings;
    }
    const int side = std::min(kPageSize, device.maxPageSize());
    const PageId id = device.createPage(side, side, PageFormat::Alpha);
    if (!id) return std::nullopt;
    ++pagesMade;
    pages.push_back(Page{id, ShelfPacker(side, side, 1, kGlyphAlign)});
    if (auto at = pages.back().packer.place(w, h)) return std::pair{id, *at};
    return std::nullopt;  // bigger than a page: not drawn
  }

  const Glyph& glyph(TTF_Font* font, char32_t cp) {
    const GlyphKey key{font, cp};
    if (auto it = glyphs.find(key); it != glyphs.end()) return it->second;
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) == 0)
      g.advance = advance;
    const SDL_Color white{255, 255, 255, 255};
    if (SDL_Surface* s = TTF_RenderGlyph32_Blended(font, cp, white)) {
      ++glyphsRendered;
      const Coverage c = coverageOf(s);
      SDL_FreeSurface(s);
      if (c.w > 0) {
        if (auto spot = room(c.w, c.h)) {
          g.page = spot->first;
          g.u = spot->second.x;
          g.v = spot->second.y;
          g.w = c.w;
          g.h = c.h;
          device.updatePage(g.page, g.u, g.v, g.w, g.h, c.alpha.data(), c.w);
        }
        // The font renders a lone glyph with its pen moved right of any
        // overhang to the left, and its top moved down below any part
        // higher than the ascent.
        g.dx = c.left - std::max(0, -minx);
        g.dy = c.top - std::max(0, maxy - TTF_FontAscent(font));
      }
    }
    return glyphs.emplace(key, g).first->second;
  }

  TextLayout build(const std::string& fontName, int px, TextAlign align, const std::string& text) {
    TextLayout out;
    TTF_Font* font = resources.font(fontName, px);
    if (!font) return out;
    const int lineSkip = TTF_FontLineSkip(font);
    struct Line {
      std::size_t firstGlyph;
      int width;
    };
    std::vector<Line> lines;
    std::size_t start = 0;
    for (;;) {
      const std::size_t nl = text.find('\n', start);
      const std::string_view line(text.data() + start,
                                  (nl == std::string::npos ? text.size() : nl) - start);
      const float top = static_cast<float>(lines.size() * lineSkip);
      lines.push_back(Line{out.glyphs.size(), 0});
      // As the font lays a line out: from the leftmost of the pen's start
      // and any ink left of it, to the rightmost of the pen's end and the ink.
      int pen = 0, left = 0, right = 0;
      char32_t previous = 0;
      for (char32_t cp : codePoints(line)) {
        if (previous) pen += TTF_GetFontKerningSizeGlyphs32(font, previous, cp);
        previous = cp;
        const Glyph& g = glyph(font, cp);
        left = std::min(left, pen + g.minx);
        right = std::max(right, pen + g.maxx);
        if (g.page)
          out.glyphs.push_back(PlacedGlyph{g.page, float(g.u), float(g.v), float(g.w), float(g.h),
                                           float(pen + g.dx), top + float(g.dy)});
        pen += g.advance;
      }
      right = std::max(right, pen);
      for (std::size_t k = lines.back().firstGlyph; k < out.glyphs.size(); ++k)
        out.glyphs[k].x -= static_cast<float>(left);
      lines.back().width = right - left;
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    out.width = static_cast<float>(widest);
    out.height = static_cast<float>(lines.size() * lineSkip);
    if (lines.size() > 1 && align != TextAlign::Left) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const int room = widest - lines[i].width;
        const float shift = static_cast<float>(align == TextAlign::Right ? room : room / 2);
        const std::size_t end = i + 1 < lines.size() ? lines[i + 1].firstGlyph : out.glyphs.size();
        for (std::size_t k = lines[i].firstGlyph; k < end; ++k) out.glyphs[k].x += shift;
      }
    }
    return out;
  }
};

GlyphCache::GlyphCache(DrawDevice& device, Resources& resources,
                       std::function<void()> beforeClearing)
    : impl_(std::make_unique<Impl>(device, resources, std::move(beforeClearing))) {}

GlyphCache::~GlyphCache() = default;

const TextLayout& GlyphCache::layout(const std::string& font, int px, TextAlign align,
                                     const std::string& text, std::uint64_t frame) {
  Impl& d = *impl_;
  std::string key;
  key.reserve(font.size() + text.size() + 16);
  key.append(font).push_back('\0');
  key.append(std::to_string(px)).push_back('\0');
  key.push_back(static_cast<char>('0' + static_cast<int>(align)));
  key.append(text);
  if (auto it = d.layouts.find(key); it != d.layouts.end()) {
    it->second.lastFrame = frame;
    return it->second.layout;
  }
  // Clearing full pages halfway through a text loses the glyphs placed
  // before it: such a text is laid out again on the fresh pages.
  const int clearings = d.clearings;
  TextLayout built = d.build(font, px, align, text);
  if (d.clearings != clearings) built = d.build(font, px, align, text);
  auto& entry = d.layouts[std::move(key)];
  entry.layout = std::move(built);
  entry.lastFrame = frame;
  return entry.layout;
}

void GlyphCache::sweep(std::uint64_t frame) {
  if (frame % kLayoutSweepEvery != 0) return;
  std::erase_if(impl_->layouts, [frame](const auto& kv) {
    return frame - kv.second.lastFrame > kLayoutKeepFrames;
  });
}

int GlyphCache::pages() const {
  return static_cast<int>(impl_->pages.size());
}

int GlyphCache::pagesMade() const {
  return impl_->pagesMade;
}

int GlyphCache::glyphsRendered() const {
  return impl_->glyphsRendered;
}

}  // namespace eng
