/*
 * Turns batches of quads into pixels on an SDL renderer by one of two routes. The geometry route
 * makes two triangles of each quad and hands them to SDL with the batch's texture; the memory
 * route lets a SoftwareDevice draw the whole frame and uploads it as one texture. A frame runs as
 * begin, draw for each batch, then end, and a begin that returns false means there is nothing to
 * draw on. Presenting the renderer is not done here.
 */
#include "engine/window_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/software_device.h"

namespace eng {

namespace {

// An inactive clip goes to SDL as null, which turns clipping off; its numbers are ignored.
void applyClip(SDL_Renderer* sdl, const ClipRect& clip) {
  if (!clip.active) {
    SDL_RenderSetClipRect(sdl, nullptr);
    return;
  }
  const SDL_Rect r{clip.x, clip.y, clip.w, clip.h};
  SDL_RenderSetClipRect(sdl, &r);
}

// Starts a frame on the whole output, margins included, cleared to black.
bool clearFrame(SDL_Renderer* sdl, int& w, int& h) {
  if (SDL_GetRendererOutputSize(sdl, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  // Drops any viewport or clip left by earlier drawing, so batch positions count from the output's
  // top left corner.
  SDL_RenderSetViewport(sdl, nullptr);
  SDL_RenderSetClipRect(sdl, nullptr);
  SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
  SDL_RenderClear(sdl);
  return true;
}

// Sends each batch as one SDL_RenderGeometry call. It owns its pages' textures but not the
// renderer, which must outlive it because the destructor still destroys textures.
class GeometryDevice : public DrawDevice {
 public:
  explicit GeometryDevice(SDL_Renderer* sdl) : sdl_(sdl) {
    SDL_RendererInfo info;
    // A renderer may report 0 for its limits, and the default side then stays. Otherwise the
    // smaller limit counts for both directions: 16384 by 8192 gives 8192.
    if (SDL_GetRendererInfo(sdl, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0)
      maxSide_ = std::min(info.max_texture_width, info.max_texture_height);
  }
  ~GeometryDevice() override {
    for (auto& [id, page] : pages_) SDL_DestroyTexture(page.texture);
  }

  bool begin(int& w, int& h) override {
    // Must match the clip clearFrame has just switched off, since draw sets a clip only when it
    // differs from this record.
    applied_ = ClipRect{};
    return clearFrame(sdl_, w, h);
  }

  void draw(const DrawBatch& batch) override {
    if (batch.quads.empty()) return;
    const SDL_BlendMode blend = batch.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    SDL_Texture* texture = nullptr;
    // Page quads carry u and v in page pixels while SDL wants 0 to 1: on a page 512 wide, u 128
    // becomes 0.25.
    float du = 1, dv = 1;
    if (batch.page != 0) {
      auto it = pages_.find(batch.page);
      // A batch whose page is gone is skipped whole.
      if (it == pages_.end()) return;
      texture = it->second.texture;
      du = 1.0f / it->second.w;
      dv = 1.0f / it->second.h;
      // SDL takes the blend mode from the texture if there is one, else from the renderer. It is
      // set for each batch because one page may serve both additive and plain ones.
      SDL_SetTextureBlendMode(texture, blend);
    } else {
      SDL_SetRenderDrawBlendMode(sdl_, blend);
    }
    if (!(batch.clip == applied_)) {
      applyClip(sdl_, batch.clip);
      applied_ = batch.clip;
    }
    vertices_.clear();
    indices_.clear();
    for (const DrawQuad& q : batch.quads) {
      const int base = static_cast<int>(vertices_.size());
      // Corners run round the quad: p[0] takes (u0, v0), p[1] (u1, v0), p[2] (u1, v1) and p[3]
      // (u0, v1).
      const float us[4] = {q.u0, q.u1, q.u1, q.u0}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
      for (int i = 0; i < 4; ++i)
        vertices_.push_back(SDL_Vertex{SDL_FPoint{q.p[i].x, q.p[i].y},
                                       SDL_Color{q.r, q.g, q.b, q.a},
                                       SDL_FPoint{us[i] * du, vs[i] * dv}});
      // Two triangles sharing the diagonal from corner 0 to corner 2; the second quad, with base
      // 4, adds 4 5 6 and 4 6 7.
      for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
    }
    SDL_RenderGeometry(sdl_, texture, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
  }

  void end() override {
    // Leaves the renderer unclipped for whatever draws on it next.
    if (applied_.active) SDL_RenderSetClipRect(sdl_, nullptr);
  }

  int maxPageSize() const override { return maxSide_; }

  PageId createPage(int w, int h, PageFormat format, PageFilter filter) override {
    // 0 reports failure; real ids start at 1.
    if (w <= 0 || h <= 0 || w > maxSide_ || h > maxSide_) return 0;
    SDL_Texture* t =
        SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(
        t, filter == PageFilter::Sharp ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Filtering at the edge of a packed picture reads its neighbours; unused
    // room must be clear, not whatever the driver left there. Cleared a band
    // of rows at a time, so a big page costs no page-sized buffer here.
    constexpr int kClearRows = 64;
    const std::vector<std::uint8_t> clear(std::size_t(w) * kClearRows * 4, 0);
    for (int y = 0; y < h; y += kClearRows) {
      // The last band is cut to fit: a height of 100 gives bands of 64 and 36 rows.
      const SDL_Rect band{0, y, w, std::min(kClearRows, h - y)};
      SDL_UpdateTexture(t, &band, clear.data(), w * 4);
    }
    const PageId id = nextId_++;
    pages_[id] = Page{t, w, h, format};
    return id;
  }

  void destroyPage(PageId id) override {
    auto it = pages_.find(id);
    if (it == pages_.end()) return;
    SDL_DestroyTexture(it->second.texture);
    pages_.erase(it);
  }

  void updatePage(PageId id, int x, int y, int w, int h, const void* pixels, int pitch) override {
    auto it = pages_.find(id);
    if (it == pages_.end() || !pixels || w <= 0 || h <= 0) return;
    const SDL_Rect r{x, y, w, h};
    if (it->second.format == PageFormat::Color) {
      SDL_UpdateTexture(it->second.texture, &r, pixels, pitch);
      return;
    }
    // Coverage becomes white of that alpha; the quad's colour tints it.
    expanded_.resize(std::size_t(w) * std::size_t(h) * 4);
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        // Input rows are pitch bytes apart, output rows are packed: with w 10, row 2, column 3
        // starts at byte (2 * 10 + 3) * 4 = 92.
        std::uint8_t* o = &expanded_[(std::size_t(row) * w + col) * 4];
        o[0] = o[1] = o[2] = 255;
        o[3] = in[std::size_t(row) * pitch + col];
      }
    }
    SDL_UpdateTexture(it->second.texture, &r, expanded_.data(), w * 4);
  }

 private:
  struct Page {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    PageFormat format = PageFormat::Color;
  };
  SDL_Renderer* sdl_;
  int maxSide_ = 4096;
  std::unordered_map<PageId, Page> pages_;
  // Counts up without reusing ids, so the id of a destroyed page finds nothing.
  PageId nextId_ = 1;
  ClipRect applied_;
  // Scratch buffers, kept between calls for their capacity.
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<std::uint8_t> expanded_;
};

// Draws in memory and shows the frame as one picture through the renderer.
class SoftwareWindowDevice : public DrawDevice {
 public:
  // The 1 by 1 size is a placeholder until the first begin learns the output's size.
  explicit SoftwareWindowDevice(SDL_Renderer* sdl) : sdl_(sdl), memory_(1, 1) {}
  ~SoftwareWindowDevice() override {
    if (frame_) SDL_DestroyTexture(frame_);
  }

  bool begin(int& w, int& h) override {
    if (SDL_GetRendererOutputSize(sdl_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    // Texture and memory change size together, as end uploads one into the other whole. If the
    // texture cannot be made, frame_ stays null and the next begin tries again.
    if (!frame_ || w != frameW_ || h != frameH_) {
      if (frame_) SDL_DestroyTexture(frame_);
      frame_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!frame_) return false;
      // The frame replaces what lies under it, whatever alpha its pixels hold.
      SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
      frameW_ = w;
      frameH_ = h;
      memory_.resize(w, h);
    }
    return memory_.begin(w, h);
  }

  void draw(const DrawBatch& batch) override { memory_.draw(batch); }

  void end() override {
    memory_.end();
    if (!frame_) return;
    SDL_UpdateTexture(frame_, nullptr, memory_.pixels(), memory_.width() * 4);
    // A copy without rectangles fills the current viewport, so that must be the whole output
    // first.
    SDL_RenderSetViewport(sdl_, nullptr);
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_RenderCopy(sdl_, frame_, nullptr, nullptr);
  }

  // Pages live in memory_ alone; the only SDL texture here is the finished frame.
  int maxPageSize() const override { return memory_.maxPageSize(); }
  PageId createPage(int w, int h, PageFormat format, PageFilter filter) override {
    return memory_.createPage(w, h, format, filter);
  }
  void destroyPage(PageId page) override { memory_.destroyPage(page); }
  void updatePage(PageId page, int x, int y, int w, int h, const void* pixels, int pitch) override {
    memory_.updatePage(page, x, y, w, h, pixels, pitch);
  }

 private:
  SDL_Renderer* sdl_;
  SoftwareDevice memory_;
  SDL_Texture* frame_ = nullptr;
  int frameW_ = 0, frameH_ = 0;
};

}  // namespace

bool isSoftwareRenderer(SDL_Renderer* sdl) {
  SDL_RendererInfo info;
  // A renderer that cannot be queried counts as software, which sends makeWindowDevice down the
  // memory route.
  if (SDL_GetRendererInfo(sdl, &info) != 0) return true;
  return (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
         (info.name && std::strcmp(info.name, "software") == 0);
}

std::unique_ptr<DrawDevice> makeWindowDevice(SDL_Renderer* sdl, bool compositor) {
  if (compositor || isSoftwareRenderer(sdl)) return std::make_unique<SoftwareWindowDevice>(sdl);
  return makeGeometryDevice(sdl);
}

std::unique_ptr<DrawDevice> makeGeometryDevice(SDL_Renderer* sdl) {
  return std::make_unique<GeometryDevice>(sdl);
}

}  // namespace eng
