// The 2D vector of the game. Pure operations make a new vector and leave their
// operands alone; the s_ operations change the vector in place and return it,
// so per-frame code can chain a whole computation on one fresh vector.
// Angles are in degrees; with y growing downward a positive turn is clockwise
// on the screen, and the heading of a rotation r is (0, -1) turned by r.
#pragma once

#include <concepts>
#include <nlohmann/json.hpp>
#include <string>

// Anything that carries an x and a y: touch events, display objects, points.
template <class T>
concept xy_record = requires(const T& t) {
  { t.x } -> std::convertible_to<double>;
  { t.y } -> std::convertible_to<double>;
};

// A record read from a saved file or a message. Only the exact type matches,
// so a braced list such as {1, 2} never turns silently into a JSON array.
template <class T>
concept json_record = std::same_as<T, nlohmann::json>;

struct vector2 {
  double x = 0, y = 0;

  constexpr vector2() = default;
  constexpr vector2(double x_, double y_) : x(x_), y(y_) {}

  // --- construction
  static vector2 create() { return {}; }
  template <xy_record T>
  static vector2 create(const T& t) {
    return {static_cast<double>(t.x), static_cast<double>(t.y)};
  }
  static vector2 createXY(double x_, double y_) { return {x_, y_}; }
  template <xy_record T>
  static vector2 createFromTable(const T& t) {
    return create(t);
  }
  // A partial record: a missing or non-numeric component reads as 0, and
  // numeric text is taken as its number.
  template <json_record J>
  static vector2 createFromTable(const J& t) {
    return fromRecord(t);
  }
  // The reading behind every record form: null and non-objects give (0, 0).
  static vector2 fromRecord(const nlohmann::json& t);

  // The fixed directions kept with the module. Note that `up` is (0, 1) and
  // `down` (0, -1): opposite to the screen, where y grows downward.
  static vector2 right() { return {1, 0}; }
  static vector2 up() { return {0, 1}; }
  static vector2 left() { return {-1, 0}; }
  static vector2 down() { return {0, -1}; }
  static vector2 zero() { return {}; }

  // --- pure
  template <xy_record V>
  vector2 add(const V& v) const {
    return {x + v.x, y + v.y};
  }
  template <xy_record V>
  vector2 subtract(const V& v) const {
    return add(vector2::create(v).negate());
  }
  vector2 negate() const { return {-x, -y}; }
  vector2 cmult(double k) const { return {k * x, k * y}; }
  double magnitude() const;
  double sqrMagnitude() const { return x * x + y * y; }
  // The zero vector gives a new zero vector, never NaN.
  vector2 normalized() const;
  vector2 rotate(double deg) const;
  // Component-wise product, not a scalar.
  template <xy_record V>
  vector2 dot(const V& v) const {
    return {x * v.x, y * v.y};
  }
  // "<x, y>"
  std::string toString() const;

  template <class T>
  requires requires(T& t) {
    t.x = 0.0;
    t.y = 0.0;
  }
  void copyContentsTo(T& t) const {
    t.x = x;
    t.y = y;
  }
  void copyContentsTo(nlohmann::json& t) const;

  // --- in place; every one returns the vector itself
  vector2& s_reset();
  template <xy_record T>
  vector2& s_updateFromTable(const T& t) {
    x = t.x;
    y = t.y;
    return *this;
  }
  // Null counts as (0, 0), a missing component as 0.
  template <json_record J>
  vector2& s_updateFromTable(const J& t) {
    return *this = fromRecord(t);
  }
  template <xy_record V>
  vector2& s_add(const V& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  // Null adds nothing; a missing component adds nothing to its axis.
  template <json_record J>
  vector2& s_add(const J& v) {
    return s_add(fromRecord(v));
  }
  template <xy_record V>
  vector2& s_subtract(const V& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  // Null, or a missing component, counts as 0.
  template <json_record J>
  vector2& s_subtract(const J& v) {
    return s_subtract(fromRecord(v));
  }
  vector2& s_normalized();
  vector2& s_cmult(double k);
  vector2& s_rotate(double deg);

  bool operator==(const vector2&) const = default;
};
