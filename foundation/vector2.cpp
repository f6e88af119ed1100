#include "foundation/vector2.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

// Saved records may hold a coordinate as text; it counts as its number, and
// anything else as 0, so a damaged record cannot poison a position with NaN.
double component(const nlohmann::json& t, const char* key) {
  auto it = t.find(key);
  if (it == t.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && *end == '\0' && std::isfinite(v)) return v;
  }
  return 0;
}

std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

}  // namespace

vector2 vector2::fromRecord(const nlohmann::json& t) {
  if (!t.is_object()) return {};
  return {component(t, "x"), component(t, "y")};
}

double vector2::magnitude() const {
  return std::sqrt(sqrMagnitude());
}

vector2 vector2::normalized() const {
  double m = magnitude();
  if (m == 0) return {};
  return {x / m, y / m};
}

vector2 vector2::rotate(double deg) const {
  double t = deg * std::numbers::pi / 180.0;
  double c = std::cos(t), s = std::sin(t);
  return {x * c - y * s, x * s + y * c};
}

std::string vector2::toString() const {
  return "<" + numberText(x) + ", " + numberText(y) + ">";
}

void vector2::copyContentsTo(nlohmann::json& t) const {
  // Only a record (or nothing yet) takes a position; a list or a number is
  // left as it was rather than thrown away.
  if (!t.is_object() && !t.is_null()) return;
  t["x"] = x;
  t["y"] = y;
}

vector2& vector2::s_reset() {
  x = y = 0;
  return *this;
}

vector2& vector2::s_normalized() {
  return *this = normalized();
}

vector2& vector2::s_cmult(double k) {
  x *= k;
  y *= k;
  return *this;
}

vector2& vector2::s_rotate(double deg) {
  return *this = rotate(deg);
}
