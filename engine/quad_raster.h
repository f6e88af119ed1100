// Filling quads into premultiplied 0xAARRGGBB pixels (engine-internal): a
// turned or scaled textured quad, a picture at its own size, a solid box. The quad is walked row by
// row over the span its texture covers, sampling bilinearly between texels; texels outside the
// source rectangle count as transparent, so edges fade over one pixel and
// nothing beside the source is read. Most of a play field is small turned
// sprites, and this is where the software draw spends its time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace eng {

struct RasterTarget {
  std::uint32_t* pixels = nullptr;
  int stride = 0;  // pixels from row to row; every row has that many
  // The row `pixels` starts at: a target may hold only some rows of the
  // plane it is filled in, which then fill exactly as in the whole plane.
  int firstRow = 0;
  std::uint32_t* row(int y) const {
    return pixels + static_cast<std::ptrdiff_t>(y - firstRow) * stride;
  }
};

struct RasterSource {
  const std::uint8_t* bits = nullptr;  // the source rectangle's first texel
  int stride = 0;                      // bytes from row to row
  int w = 0, h = 0;
  bool alphaOnly = false;  // 1 byte of coverage a texel, else premultiplied 0xAARRGGBB
  bool nearest = false;    // the texel under the pixel, not a blend of four
};

// Output pixel (x, y) shows the source at s = a * px + c * py + e,
// t = b * px + d * py + f, where (px, py) is the pixel's centre.
struct RasterMap {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct RasterPaint {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;  // multiplies the source
  bool additive = false;                            // else drawn over
};

// Fills the pixels of [x0, x1) x [y0, y1) that the source reaches.
void fillMappedQuad(const RasterTarget& target, int x0, int y0, int x1, int y1,
                    const RasterSource& source, const RasterMap& map, const RasterPaint& paint);

// The source at its own size, its texel (sx, sy) on pixel (x0, y0), over
// [x0, x1) x [y0, y1): an upright quad on whole pixels.
void blitQuad(const RasterTarget& target, int x0, int y0, int x1, int y1,
              const RasterSource& source, int sx, int sy, const RasterPaint& paint);
// The paint's colour over (or added to) [x0, x1) x [y0, y1).
void fillRect(const RasterTarget& target, int x0, int y0, int x1, int y1, const RasterPaint& paint);

// With false, the fill keeps to the code every machine runs (for checking
// that the faster kernels of this processor draw the same).
void allowWideKernels(bool allowed);

}  // namespace eng
