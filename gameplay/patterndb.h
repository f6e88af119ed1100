// Spawn shapes: three outlines on a grid of 24 rows by 36 columns, each cell
// 1 where a creature would stand and 0 where there is empty space. Nothing
// spawns by them yet; they are kept for formations.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace patterndb {

inline constexpr int ROWS = 24;
inline constexpr int COLS = 36;
using Bitmap = std::array<std::array<std::uint8_t, COLS>, ROWS>;

struct Pattern {
  std::string key;
  Bitmap cells{};

  // The cell at a 0-based row and column; 0 outside the grid.
  int at(int row, int col) const;
  // The cells that are set.
  int count() const;
};

inline const std::array<std::string, 3> KEYS{"circle", "rectangle", "heart"};

// The stored patterns by key.
const std::map<std::string, Pattern>& DB();
// The stored pattern of a key, or null for an unknown key.
const Pattern* find(const std::string& key);
// One of the stored patterns itself (not a copy), its key drawn evenly from
// KEYS.
const Pattern& randomPattern();

}  // namespace patterndb
