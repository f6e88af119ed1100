// Shared helpers: time and number texts, where a ray leaves the visible
// screen, segment crossings, shuffling, deep copies and string tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rng.h"
#include "foundation/vector2.h"

namespace utils {

// "%02d:%02d:%05.2f" of hours, minutes and seconds. A negative time (or one
// that is not a number) reads as 0, so a clock that ran backwards shows
// 00:00:00.00 and never a wrapped-around minute.
std::string getTimeFormattedString(double ms);

// Groups the first run of digits by three with commas: 1234567 -> 1,234,567,
// "-1234.5" -> "-1,234.5", "12345 photons" -> "12,345 photons". A number is
// first written the way "%.14g" writes it, so 1234.0 gives "1,234". A text
// without any digit comes back unchanged.
std::string commafy(double n);
std::string commafy(std::string_view text);
inline std::string commafy(const char* text) {
  return commafy(std::string_view(text));
}
inline std::string commafy(const std::string& text) {
  return commafy(std::string_view(text));
}

struct Segment {
  double x1, y1, x2, y2;
};

// The visible screen's edges in the order the crossing test tries them: top,
// bottom, left, right.
std::array<Segment, 4> WALLS();

// Where the segment from pos to pos + 4000 * dir first crosses a wall, walls
// tried in WALLS order (not by nearness). The direction is not normalised: a
// short one reaches no wall.
std::optional<vector2> getWallIntersection(const vector2& pos, const vector2& dir);

// The crossing of (x1, y1)-(x2, y2) with (x3, y3)-(x4, y4), end points
// included; nothing when they are parallel or do not meet.
std::optional<vector2> segToSegIntersection(double x1, double y1, double x2, double y2, double x3,
                                            double y3, double x4, double y4);

// A new list of the same elements in random order (each gets a random key
// from the engine's generator, then they are sorted by it); the given list
// stays as it was.
template <class T>
std::vector<T> shuffle_table(const std::vector<T>& list) {
  std::vector<std::pair<double, std::size_t>> keyed;
  keyed.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keyed.emplace_back(eng::rng().real(), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> out;
  out.reserve(list.size());
  for (const auto& k : keyed) out.push_back(list[k.second]);
  return out;
}

// Byte for byte; an empty prefix always matches.
bool str_startswith(std::string_view text, std::string_view prefix);

int signum(double n);

// A copy of a record fit for the JSON encoder: values that cannot be written
// (discarded ones, the JSON stand-in for an operation) are left out at every
// depth.
nlohmann::json prepareForEncoding(const nlohmann::json& record);

// A deep copy: the copy shares nothing with the source.
nlohmann::json table_deepcopy(const nlohmann::json& v);

// The pieces between separator characters (any character of sep counts),
// in order, empty pieces dropped: "a::b" -> {"a", "b"}, "" -> {}.
std::vector<std::string> split(std::string_view text, std::string_view sep = ":");

}  // namespace utils
