#include "engine/atlas.h"

#include <algorithm>

namespace eng {

ShelfPacker::ShelfPacker(int w, int h, int padding, int align)
    : w_(std::max(w, 0)),
      h_(std::max(h, 0)),
      padding_(std::max(padding, 0)),
      align_(std::max(align, 1)) {}

std::optional<PackedRect> ShelfPacker::place(int w, int h) {
  if (w <= 0 || h <= 0) return std::nullopt;
  const int needW = w + padding_, needH = h + padding_;
  // The lowest shelf that takes it without wasting more than half its
  // height; a rectangle much smaller than every shelf opens its own, unless
  // the page has no room left for one.
  const auto fits = [&](const Shelf& s) {
    return s.h >= needH && alignUp(s.x) + needW <= w_ + padding_;
  };
  Shelf* best = nullptr;
  for (Shelf& s : shelves_)
    if (fits(s) && needH * 2 >= s.h && (!best || s.h < best->h)) best = &s;
  if (!best && top_ + needH <= h_ + padding_ && needW <= w_ + padding_) {
    shelves_.push_back(Shelf{top_, needH, 0});
    top_ += needH;
    best = &shelves_.back();
  }
  if (!best)
    for (Shelf& s : shelves_)
      if (fits(s) && (!best || s.h < best->h)) best = &s;
  if (!best) return std::nullopt;
  const PackedRect at{alignUp(best->x), best->y};
  best->x = at.x + needW;
  area_ += static_cast<long long>(w) * h;
  return at;
}

double ShelfPacker::used() const {
  const double total = static_cast<double>(w_) * h_;
  return total > 0 ? static_cast<double>(area_) / total : 1;
}

}  // namespace eng
