// Packing small rectangles into one big page (engine-internal): glyphs, and
// the small pictures and sprite sheets that a GPU then draws from one
// texture in one call instead of switching textures for every sprite.
#pragma once

#include <optional>
#include <vector>

namespace eng {

struct PackedRect {
  int x = 0, y = 0;
};

// Shelves: rows of rectangles of about one height, filled left to right.
// Every rectangle keeps `padding` clear pixels from its neighbours, so
// filtering at its edge reads nothing of theirs, and starts at a multiple
// of `align` across.
class ShelfPacker {
 public:
  ShelfPacker(int w, int h, int padding = 1, int align = 1);
  // Where a w x h rectangle goes; empty when the page has no room for it.
  std::optional<PackedRect> place(int w, int h);
  // Share of the page's area given out, 0..1.
  double used() const;
  int width() const { return w_; }
  int height() const { return h_; }

 private:
  struct Shelf {
    int y, h, x;
  };
  int alignUp(int v) const { return (v + align_ - 1) / align_ * align_; }
  int w_, h_, padding_, align_;
  int top_ = 0;  // the first row below every shelf
  long long area_ = 0;
  std::vector<Shelf> shelves_;
};

}  // namespace eng
