#include "engine/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/shapes.h"
#include "engine/text.h"

namespace eng {

static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DrawVertex, u) == offsetof(SDL_Vertex, tex_coord));

namespace {

// Text textures nobody drew for this many frames are let go; HUD counters
// change every frame and would otherwise pile up.
constexpr std::uint64_t kTextKeepFrames = 60;
constexpr std::uint64_t kTextSweepEvery = 30;
constexpr int kDiscSize = 128;
// Beyond this a coordinate is garbage (a scale tweened through infinity, a
// division by zero in game code); the rasteriser must not see it.
constexpr double kMaxPixel = 1e7;

// Pixel rectangle that clips drawing; `active` false means only the window.
struct Clip {
  SDL_Rect rect{0, 0, 0, 0};
  bool active = false;
  bool operator==(const Clip& o) const {
    return active == o.active && (!active || (rect.x == o.rect.x && rect.y == o.rect.y &&
                                              rect.w == o.rect.w && rect.h == o.rect.h));
  }
};

Uint8 channel255(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<Uint8>(std::lround(v * 255));
}

SDL_Color vertexColor(const Color& c, double alpha) {
  return SDL_Color{channel255(c.r), channel255(c.g), channel255(c.b), channel255(c.a * alpha)};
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

Box transformedBounds(const Affine& m, const Box& local) {
  Box out;
  for (const Vec2& p : corners(local)) out.include(m.apply(p));
  return out;
}

bool sane(const Box& b) {
  return std::isfinite(b.xMin) && std::isfinite(b.yMin) && std::isfinite(b.xMax) &&
         std::isfinite(b.yMax) && std::fabs(b.xMin) < kMaxPixel && std::fabs(b.yMin) < kMaxPixel &&
         std::fabs(b.xMax) < kMaxPixel && std::fabs(b.yMax) < kMaxPixel;
}

// Pixels whose centres lie inside the box.
SDL_Rect pixelRect(const Box& b) {
  const int x0 = static_cast<int>(std::lround(b.xMin)), y0 = static_cast<int>(std::lround(b.yMin));
  const int x1 = static_cast<int>(std::lround(b.xMax)), y1 = static_cast<int>(std::lround(b.yMax));
  return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool overlaps(const Box& a, const SDL_Rect& r) {
  return !a.empty() && a.xMax > r.x && a.xMin < r.x + r.w && a.yMax > r.y && a.yMin < r.y + r.h;
}

int wrappedAlign(TextAlign a) {
  switch (a) {
    case TextAlign::Left:
      return TTF_WRAPPED_ALIGN_LEFT;
    case TextAlign::Right:
      return TTF_WRAPPED_ALIGN_RIGHT;
    case TextAlign::Center:
      break;
  }
  return TTF_WRAPPED_ALIGN_CENTER;
}

// A white disc with a soft one-pixel rim; circles of every size and colour
// are this texture tinted, so particles batch together.
SDL_Texture* makeDisc(SDL_Renderer* sdl) {
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormat(0, kDiscSize, kDiscSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  const double c = kDiscSize / 2.0;
  for (int y = 0; y < kDiscSize; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < kDiscSize; ++x) {
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      row[x] = SDL_MapRGBA(s->format, 255, 255, 255, channel255(c - d));
    }
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(sdl, s);
  SDL_FreeSurface(s);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  return t;
}

}  // namespace

struct Renderer::Impl {
  struct Picture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    bool standIn = false;
  };
  struct TextTexture {
    SDL_Texture* texture = nullptr;
    std::uint64_t lastFrame = 0;
  };

  SDL_Renderer* sdl;
  Resources& resources;
  int generation;
  std::unordered_map<std::string, Picture> pictures;
  std::unordered_map<std::string, TextTexture> texts;
  SDL_Texture* disc = nullptr;
  bool discTried = false;
  SDL_Texture* solid = nullptr;
  bool solidTried = false;
  std::uint64_t frame = 0;

  // This draw.
  Screen screen;
  SDL_Rect window{0, 0, 0, 0};
  RenderStats stats;
  std::vector<RecordedBatch>* record = nullptr;

  // The batch being filled: consecutive quads with one texture, blend and clip.
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  SDL_Texture* batchTexture = nullptr;
  SDL_BlendMode batchBlend = SDL_BLENDMODE_BLEND;
  Clip batchClip;
  Clip appliedClip;

  Impl(SDL_Renderer* r, Resources& res) : sdl(r), resources(res), generation(res.generation()) {
    vertices.reserve(4096);
    indices.reserve(6144);
  }

  ~Impl() {
    dropPictures();
    for (auto& [key, t] : texts)
      if (t.texture) SDL_DestroyTexture(t.texture);
    if (disc) SDL_DestroyTexture(disc);
    if (solid) SDL_DestroyTexture(solid);
  }

  void dropPictures() {
    for (auto& [path, p] : pictures)
      if (p.texture) SDL_DestroyTexture(p.texture);
    pictures.clear();
  }

  // ------------------------------------------------------------ batching

  void flush() {
    if (vertices.empty()) return;
    if (!(batchClip == appliedClip)) {
      SDL_RenderSetClipRect(sdl, batchClip.active ? &batchClip.rect : nullptr);
      appliedClip = batchClip;
    }
    if (batchTexture)
      SDL_SetTextureBlendMode(batchTexture, batchBlend);
    else
      SDL_SetRenderDrawBlendMode(sdl, batchBlend);
    SDL_RenderGeometry(sdl, batchTexture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
    ++stats.geometryCalls;
    if (record) recordBatch();
    vertices.clear();
    indices.clear();
  }

  void recordBatch() {
    RecordedBatch b;
    b.texture = batchTexture;
    b.additive = batchBlend == SDL_BLENDMODE_ADD;
    b.clipped = batchClip.active;
    b.clipX = batchClip.rect.x;
    b.clipY = batchClip.rect.y;
    b.clipW = batchClip.rect.w;
    b.clipH = batchClip.rect.h;
    b.vertices.resize(vertices.size());
    std::memcpy(b.vertices.data(), vertices.data(), vertices.size() * sizeof(SDL_Vertex));
    b.indices = indices;
    record->push_back(std::move(b));
  }

  void use(SDL_Texture* texture, SDL_BlendMode blend, const Clip& clip) {
    if (texture == batchTexture && blend == batchBlend && clip == batchClip) return;
    flush();
    batchTexture = texture;
    batchBlend = blend;
    batchClip = clip;
  }

  // Four corners in local units (in order round the quad) and their texture
  // coordinates, mapped through `m` to pixels.
  void quad(const Affine& m, const std::array<Vec2, 4>& local, const std::array<Vec2, 4>& uv,
            SDL_Color color) {
    if (color.a == 0) return;
    const int base = static_cast<int>(vertices.size());
    for (int i = 0; i < 4; ++i) {
      const Vec2 p = m.apply(local[i]);
      vertices.push_back(SDL_Vertex{SDL_FPoint{float(p.x), float(p.y)}, color,
                                    SDL_FPoint{float(uv[i].x), float(uv[i].y)}});
    }
    for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    ++stats.quads;
  }

  void boxQuad(const Affine& m, const Box& local, const Box& uv, SDL_Color color) {
    quad(m, corners(local), corners(uv), color);
  }

  // ------------------------------------------------------------ textures

  const Picture& picture(const std::string& path) {
    if (auto it = pictures.find(path); it != pictures.end()) return it->second;
    Picture p;
    const ImageInfo info = resources.imageInfo(path);
    if (SDL_Surface* s = resources.surface(path)) {
      p.texture = SDL_CreateTextureFromSurface(sdl, s);
      p.w = s->w;
      p.h = s->h;
    }
    p.standIn = info.missing;
    if (p.texture) {
      SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_BLEND);
      // The stand-in's checks stay sharp when it is stretched to a big size.
      SDL_SetTextureScaleMode(p.texture, p.standIn ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    return pictures.emplace(path, p).first->second;
  }

  // Untextured geometry for a blend mode. SDL's software renderer draws an
  // untextured axis-aligned quad as a plain fill that ignores additive
  // blending, so additive shapes are drawn with a white texture instead.
  SDL_Texture* flatTexture(SDL_BlendMode blend) {
    if (blend != SDL_BLENDMODE_ADD) return nullptr;
    if (!solidTried) {
      solidTried = true;
      if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32)) {
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        solid = SDL_CreateTextureFromSurface(sdl, s);
        SDL_FreeSurface(s);
      }
    }
    return solid;
  }

  SDL_Texture* discTexture() {
    if (!discTried) {
      disc = makeDisc(sdl);
      discTried = true;
    }
    return disc;
  }

  // Rendered white at the pixel size the text shows at on this screen, and
  // tinted per draw, so a colour change costs nothing.
  SDL_Texture* textTexture(const Text& t) {
    const int px = std::clamp(static_cast<int>(std::lround(t.size() * screen.scale)), 1, 2048);
    const bool multiline = t.text().find('\n') != std::string::npos;
    const int align = multiline ? wrappedAlign(t.align) : TTF_WRAPPED_ALIGN_CENTER;
    std::string key;
    key.reserve(t.font().size() + t.text().size() + 16);
    key.append(t.font()).push_back('\0');
    key.append(std::to_string(px)).push_back('\0');
    key.push_back(static_cast<char>('0' + align));
    key.append(t.text());
    auto [it, fresh] = texts.try_emplace(std::move(key));
    it->second.lastFrame = frame;
    if (!fresh) return it->second.texture;

    TTF_Font* font = resources.font(t.font(), px);
    if (!font) return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = nullptr;
    if (multiline) {
      TTF_SetFontWrappedAlign(font, align);
      s = TTF_RenderUTF8_Blended_Wrapped(font, t.text().c_str(), white, 0);
    } else {
      s = TTF_RenderUTF8_Blended(font, t.text().c_str(), white);
    }
    if (!s) return nullptr;  // kept as null: the same text fails the same way
    it->second.texture = SDL_CreateTextureFromSurface(sdl, s);
    SDL_FreeSurface(s);
    if (it->second.texture) {
      SDL_SetTextureBlendMode(it->second.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(it->second.texture, SDL_ScaleModeLinear);
    }
    return it->second.texture;
  }

  void sweepTexts() {
    if (frame % kTextSweepEvery != 0) return;
    std::erase_if(texts, [this](const auto& kv) {
      if (frame - kv.second.lastFrame <= kTextKeepFrames) return false;
      if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
      return true;
    });
  }

  // ------------------------------------------------------------ the tree

  // Whether a leaf covering `local` (before its matrix) can show; counts the
  // ones that cannot.
  bool inView(const Affine& m, const Box& local, const Clip& clip) {
    const Box px = transformedBounds(m, local);
    if (sane(px) && overlaps(px, clip.active ? clip.rect : window)) return true;
    ++stats.culled;
    return false;
  }

  void drawNode(const Node& n, const Affine& parent, double parentAlpha, bool parentAdd,
                const Clip& clip) {
    if (!n.isVisible) return;
    const double alpha = parentAlpha * n.alpha;
    if (!(alpha > 0)) return;
    ++stats.nodes;
    const Affine m = parent * n.localMatrix();
    const bool add = parentAdd || n.blend == BlendMode::Add;
    if (n.kind() != NodeKind::Group) {
      drawLeaf(n, m, alpha, add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND, clip);
      return;
    }
    const auto& g = static_cast<const Group&>(n);
    Clip inner = clip;
    if (g.clip()) {
      if (g.clip()->empty()) return;  // a clip of nothing shows nothing
      const Box px = transformedBounds(m, *g.clip());
      if (px.empty() || !sane(px)) return;
      SDL_Rect r = pixelRect(px);
      const SDL_Rect outer = clip.active ? clip.rect : window;
      if (!SDL_IntersectRect(&r, &outer, &inner.rect)) return;
      inner.active = true;
    }
    for (const auto& child : g.children()) drawNode(*child, m, alpha, add, inner);
  }

  void drawLeaf(const Node& n, const Affine& m, double alpha, SDL_BlendMode blend,
                const Clip& clip) {
    const Box box{0, 0, n.width, n.height};
    const Box fullUv{0, 0, 1, 1};
    switch (n.kind()) {
      case NodeKind::Rect: {
        const auto& r = static_cast<const Rect&>(n);
        const double half = r.strokeWidth > 0 ? r.strokeWidth / 2 : 0;
        if (!inView(m, grown(box, half), clip)) return;
        use(flatTexture(blend), blend, clip);
        if (r.hasFill) boxQuad(m, box, fullUv, vertexColor(r.fill, alpha));
        if (half > 0) outline(m, box, half, vertexColor(r.stroke, alpha));
        return;
      }
      case NodeKind::Circle: {
        const auto& c = static_cast<const Circle&>(n);
        const double half = c.strokeWidth > 0 ? c.strokeWidth / 2 : 0;
        if (!inView(m, grown(box, half), clip)) return;
        if (c.hasFill) {
          if (SDL_Texture* t = discTexture()) {
            use(t, blend, clip);
            boxQuad(m, box, fullUv, vertexColor(c.fill, alpha));
          }
        }
        if (half > 0) {
          use(flatTexture(blend), blend, clip);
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
        use(flatTexture(blend), blend, clip);
        polyline(m, l.points(), l.strokeWidth / 2, vertexColor(l.stroke, alpha));
        return;
      }
      case NodeKind::Image: {
        const auto& img = static_cast<const Image&>(n);
        if (!inView(m, box, clip)) return;
        const Picture& p = picture(img.path());
        if (!p.texture) return;
        use(p.texture, blend, clip);
        boxQuad(m, box, fullUv, vertexColor(img.tint, alpha));
        return;
      }
      case NodeKind::Sprite: {
        const auto& s = static_cast<const Sprite&>(n);
        if (!inView(m, box, clip)) return;
        const Picture& p = picture(s.sheet().path());
        if (!p.texture) return;
        Box uv = fullUv;
        // A stand-in has no frames; it shows whole in every one.
        if (!p.standIn && p.w > 0 && p.h > 0) {
          const Box f = s.sheet().frameRect(s.sheetFrame());
          uv = Box{std::clamp(f.xMin / p.w, 0.0, 1.0), std::clamp(f.yMin / p.h, 0.0, 1.0),
                   std::clamp(f.xMax / p.w, 0.0, 1.0), std::clamp(f.yMax / p.h, 0.0, 1.0)};
        }
        use(p.texture, blend, clip);
        boxQuad(m, box, uv, vertexColor(s.tint, alpha));
        return;
      }
      case NodeKind::Text: {
        const auto& t = static_cast<const Text&>(n);
        if (t.text().empty() || !inView(m, box, clip)) return;
        SDL_Texture* tex = textTexture(t);
        if (!tex) return;
        use(tex, blend, clip);
        boxQuad(m, box, fullUv, vertexColor(t.color, alpha));
        return;
      }
      case NodeKind::Group:
        return;
    }
  }

  // A frame of width 2 * half centred on the box's edge, as four quads that
  // do not overlap, so a translucent outline has one alpha all round.
  void outline(const Affine& m, const Box& b, double half, SDL_Color color) {
    const Box none{0, 0, 0, 0};
    const double x0 = b.xMin - half, x1 = b.xMin + half, x2 = b.xMax - half, x3 = b.xMax + half;
    const double y0 = b.yMin - half, y1 = b.yMin + half, y2 = b.yMax - half, y3 = b.yMax + half;
    boxQuad(m, Box{x0, y0, x3, y1}, none, color);  // top
    boxQuad(m, Box{x0, y2, x3, y3}, none, color);  // bottom
    if (y2 > y1) {
      boxQuad(m, Box{x0, y1, x1, y2}, none, color);  // left
      boxQuad(m, Box{x2, y1, x3, y2}, none, color);  // right
    }
  }

  // The stroke of a circle inscribed in the box, as a strip of quads.
  void ring(const Affine& m, const Box& b, double half, SDL_Color color) {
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
           {}, color);
    }
  }

  // One quad of width 2 * half along each segment.
  void polyline(const Affine& m, const std::vector<Vec2>& pts, double half, SDL_Color color) {
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Vec2 a = pts[i], b = pts[i + 1];
      const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      if (!(len > 0)) continue;
      const double nx = -dy / len * half, ny = dx / len * half;
      quad(m,
           {Vec2{a.x + nx, a.y + ny}, Vec2{b.x + nx, b.y + ny}, Vec2{b.x - nx, b.y - ny},
            Vec2{a.x - nx, a.y - ny}},
           {}, color);
    }
  }

  void drawRoot(const Group& layer, const Affine& toPixels) {
    const Group* holder = layer.parent();
    if (holder && !holder->effectivelyVisible()) return;
    const Affine m = holder ? toPixels * holder->worldMatrix() : toPixels;
    const double alpha = holder ? holder->effectiveAlpha() : 1;
    drawNode(layer, m, alpha, false, Clip{});
  }

  void draw(Engine& engine) {
    if (resources.generation() != generation) {
      dropPictures();
      generation = resources.generation();
    }
    ++frame;
    stats = RenderStats{};
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(sdl, &w, &h) != 0 || w <= 0 || h <= 0) return;
    window = SDL_Rect{0, 0, w, h};
    screen = Screen::forWindow(w, h);

    // Our own letterbox: the whole output is drawable, margins included.
    SDL_RenderSetViewport(sdl, nullptr);
    SDL_RenderSetClipRect(sdl, nullptr);
    appliedClip = Clip{};
    batchClip = Clip{};
    batchTexture = nullptr;
    batchBlend = SDL_BLENDMODE_BLEND;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);

    const Affine toPixels = Affine::scale(screen.scale, screen.scale) *
                            Affine::translate(-screen.originX, -screen.originY);
    drawRoot(engine.stage(), toPixels);
    drawRoot(engine.overlay(), toPixels);
    flush();
    if (appliedClip.active) SDL_RenderSetClipRect(sdl, nullptr);
    sweepTexts();
  }
};

Renderer::Renderer(SDL_Renderer* sdl, Resources& resources)
    : impl_(std::make_unique<Impl>(sdl, resources)) {}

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

void Renderer::recordBatches(std::vector<RecordedBatch>* out) {
  impl_->record = out;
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
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    logLine(std::string("[RENDER] cannot make a picture: ") + SDL_GetError());
    return {};
  }
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  if (!sdl) {
    logLine(std::string("[RENDER] cannot make a software renderer: ") + SDL_GetError());
    SDL_FreeSurface(surface);
    return {};
  }
  {
    Renderer renderer(sdl, engine.resources());
    renderer.draw(engine);
    SDL_RenderFlush(sdl);
    if (stats) *stats = renderer.stats();
  }  // its textures go before the SDL renderer that owns them
  SDL_DestroyRenderer(sdl);

  Pixels out(w, h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.bytes[static_cast<std::size_t>(y) * w * 4],
                static_cast<const Uint8*>(surface->pixels) + y * surface->pitch,
                static_cast<std::size_t>(w) * 4);
  SDL_FreeSurface(surface);
  return out;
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
