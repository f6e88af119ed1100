// Text drawn from cached glyphs (engine-internal). Each glyph of a face at a
// pixel size is rendered once into a shared coverage page; a text is laid
// out from those glyphs, so a counter that changes every frame costs a few
// lookups and makes no texture. The pages are bounded: when they are full
// they are cleared and refilled with what is drawn next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw_device.h"
#include "engine/text.h"

namespace eng {

class Resources;

// A glyph's rectangle on its page and its top-left corner in the text's
// block, all in output pixels.
struct PlacedGlyph {
  PageId page = 0;
  float u = 0, v = 0, w = 0, h = 0;
  float x = 0, y = 0;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  // The block: the widest line across, the lines times the font's line skip
  // down.
  float width = 0, height = 0;
};

class GlyphCache {
 public:
  static constexpr int kPageSize = 1024;
  static constexpr int kMaxPages = 4;

  // `beforeClearing` runs before full pages are cleared, so that quads
  // already laid out from them can be drawn first.
  GlyphCache(DrawDevice& device, Resources& resources, std::function<void()> beforeClearing);
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Lines split on "\n" and aligned within the block; `frame` marks the
  // layout as used, so sweep() keeps it.
  const TextLayout& layout(const std::string& font, int px, TextAlign align,
                           const std::string& text, std::uint64_t frame);
  // Forgets layouts no frame used for a while (glyphs stay).
  void sweep(std::uint64_t frame);

  int pages() const;
  // Pages made and glyphs rendered since the cache was made.
  int pagesMade() const;
  int glyphsRendered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
