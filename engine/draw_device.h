// What the renderer hands to whatever fills the pixels (engine-internal).
// The renderer walks the display tree and sends batches of quads; a device
// either passes them to a GPU through SDL or composites them in memory. Both
// get the same batches, so a window with a GPU and a drawing without one show
// one picture.
#pragma once

#include <cstdint>
#include <span>

namespace eng {

// A texture the device holds: whole pictures, atlases of small ones, glyphs.
using PageId = int;  // 0 = none (untextured shapes)

enum class PageFormat {
  Color,  // straight (not premultiplied) RGBA, 4 bytes a pixel in R, G, B, A order
  Alpha,  // coverage only, 1 byte a pixel; drawn in the quad's colour
};

// How a page is sampled between its pixels when shown scaled or turned.
enum class PageFilter {
  Smooth,  // bilinear
  Sharp,   // nearest pixel, for pictures that must keep hard edges
};

struct QuadPoint {
  float x = 0, y = 0;
};

// Four corners in output pixels, in order round the quad. A textured quad is
// a parallelogram showing the page rectangle (u0, v0)-(u1, v1), in page
// pixels, with corner 0 at (u0, v0), 1 at (u1, v0), 2 at (u1, v1) and 3 at
// (u0, v1). Untextured quads may be any convex shape. The colour multiplies
// the texture (or is the fill), components 0..255, alpha not premultiplied.
struct DrawQuad {
  QuadPoint p[4];
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Output pixels the batch may touch; inactive means the whole output.
struct ClipRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool active = false;
  bool operator==(const ClipRect& o) const {
    return active == o.active && (!active || (x == o.x && y == o.y && w == o.w && h == o.h));
  }
};

struct DrawBatch {
  PageId page = 0;
  bool additive = false;  // else normal alpha blending
  ClipRect clip;
  std::span<const DrawQuad> quads;
};

class DrawDevice {
 public:
  virtual ~DrawDevice() = default;
  // Starts a frame cleared to opaque black; false when there is nothing to
  // draw into. The output size may change between frames.
  virtual bool begin(int& outputW, int& outputH) = 0;
  virtual void draw(const DrawBatch& batch) = 0;
  // Everything drawn since begin() reaches the output.
  virtual void end() = 0;

  // Largest page side the device takes.
  virtual int maxPageSize() const = 0;
  // 0 when the page cannot be made. Its pixels start transparent.
  virtual PageId createPage(int w, int h, PageFormat format,
                            PageFilter filter = PageFilter::Smooth) = 0;
  virtual void destroyPage(PageId page) = 0;
  // Writes a rectangle of the page; `pitch` is the bytes from row to row.
  virtual void updatePage(PageId page, int x, int y, int w, int h, const void* pixels,
                          int pitch) = 0;
};

}  // namespace eng
