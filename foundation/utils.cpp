#include "foundation/utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/magicres.h"

namespace utils {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// What printf's "%0<width>.<precision>f" writes (std::to_chars rounds as
// printf does), without printf's cost: the HUD formats its clock and
// counters every frame.
void appendFixed(std::string& out, double v, int precision, int width) {
  char buf[400];  // the digits of any finite double
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (ec != std::errc()) return;
  const std::string_view digits(buf, static_cast<std::size_t>(end - buf));
  const std::size_t sign = digits.starts_with('-') ? 1 : 0;
  out += digits.substr(0, sign);
  if (digits.size() < static_cast<std::size_t>(width))
    out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits.substr(sign);
}

}  // namespace

std::string getTimeFormattedString(double ms) {
  // Clamp first: flooring a negative time would carry into the minutes and
  // show -5 s as 00:59:55.00.
  if (!(ms > 0) || !std::isfinite(ms)) ms = 0;
  double s = ms / 1000;
  double m = std::floor(s / 60);
  s -= 60 * m;
  double h = std::floor(m / 60);
  m -= 60 * h;
  // Rounding in the divisions can leave a hair below zero, which would print
  // as "-0.00".
  s = std::max(s, 0.0);
  m = std::max(m, 0.0);
  // Whole numbers printed without a cast, so even absurd hours cannot
  // overflow: "%02.0f:%02.0f:%05.2f".
  std::string out;
  appendFixed(out, h, 0, 2);
  out += ':';
  appendFixed(out, m, 0, 2);
  out += ':';
  appendFixed(out, s, 2, 5);
  return out;
}

std::string commafy(double n) {
  // "%.14g".
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 14);
  if (ec != std::errc()) return {};
  return commafy(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

std::string commafy(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && !isDigit(text[first])) ++first;
  if (first == text.size()) return std::string(text);
  std::size_t runEnd = first + 1;
  while (runEnd < text.size() && isDigit(text[runEnd])) ++runEnd;
  // The first digit stays with the lead; the digits after it get a comma
  // before each full group of three counted from the run's right end.
  std::string out(text.substr(0, first + 1));
  std::string_view middle = text.substr(first + 1, runEnd - first - 1);
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if ((middle.size() - i) % 3 == 0) out += ',';
    out += middle[i];
  }
  out += text.substr(runEnd);
  return out;
}

std::array<Segment, 4> WALLS() {
  double l = magicres::left(), t = magicres::top(), r = magicres::right(), b = magicres::bottom();
  return {{{l, t, r, t}, {l, b, r, b}, {l, t, l, b}, {r, t, r, b}}};
}

std::optional<vector2> getWallIntersection(const vector2& pos, const vector2& dir) {
  vector2 end = pos.add(dir.cmult(4000));
  for (const Segment& w : WALLS()) {
    if (auto hit = segToSegIntersection(w.x1, w.y1, w.x2, w.y2, pos.x, pos.y, end.x, end.y))
      return hit;
  }
  return std::nullopt;
}

std::optional<vector2> segToSegIntersection(double x1, double y1, double x2, double y2, double x3,
                                            double y3, double x4, double y4) {
  double d = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (d == 0) return std::nullopt;
  double ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / d;
  double ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / d;
  if (ua < 0 || ua > 1 || ub < 0 || ub > 1) return std::nullopt;
  return vector2{x1 + ua * (x2 - x1), y1 + ua * (y2 - y1)};
}

bool str_startswith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int signum(double n) {
  return n > 0 ? 1 : (n < 0 ? -1 : 0);
}

nlohmann::json prepareForEncoding(const nlohmann::json& record) {
  if (record.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (auto it = record.begin(); it != record.end(); ++it)
      if (!it->is_discarded()) out[it.key()] = prepareForEncoding(*it);
    return out;
  }
  if (record.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& v : record)
      if (!v.is_discarded()) out.push_back(prepareForEncoding(v));
    return out;
  }
  return record;
}

nlohmann::json table_deepcopy(const nlohmann::json& v) {
  return v;
}

std::vector<std::string> split(std::string_view text, std::string_view sep) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find_first_of(sep, start);
    if (stop == std::string_view::npos) stop = text.size();
    if (stop > start) pieces.emplace_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return pieces;
}

}  // namespace utils
