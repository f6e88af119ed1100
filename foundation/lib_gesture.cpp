#include "foundation/lib_gesture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>

#include "engine/engine.h"
#include "engine/log.h"

namespace lib_gesture {

namespace {

constexpr std::array<Template, 76> kTemplates{{
    {"654321072", "A"},     // 1
    {"53", "A"},            // 2
    {"67612", "A"},         // 3
    {"53032", "A"},         // 4
    {"6212", "A"},          // 5
    {"7612", "A"},          // 6
    {"260123401234", "B"},  // 7
    {"267012345", "B"},     // 8
    {"2670123456", "B"},    // 9
    {"270123456", "B"},     // 10
    {"27012345", "B"},      // 11
    {"43210", "O"},         // 12
    {"26701234", "O"},      // 13
    {"2107654", "O"},       // 14
    {"4321043210", "E"},    // 15
    {"42", "F"},            // 16
    {"432107650", "G"},     // 17
    {"267012", "H"},        // 18
    {"234", "J"},           // 19
    {"3456701", "K"},       // 20
    {"46", "L"},            // 21
    {"6172", "M"},          // 22
    {"626", "N"},           // 23
    {"616", "N"},           // 24
    {"432107654", "O"},     // 25
    {"012345670", "O"},     // 26
    {"6701234", "P"},       // 27
    {"601234", "P"},        // 28
    {"4321076540", "Q"},    // 29
    {"67012341", "R"},      // 30
    {"612302", "R"},        // 31
    {"6134012", "R"},       // 32
    {"67023412", "R"},      // 33
    {"432101234", "S"},     // 34
    {"02", "T"},            // 35
    {"21076", "O"},         // 36
    {"35", "V"},            // 37
    {"2716", "W"},          // 38
    {"1076543", "X"},       // 39
    {"21076234567", "Y"},   // 40
    {"030", "Z"},           // 41
    {"0", "SwipeR"},        // 42
    {"1", "SE"},            // 43
    {"2", "SwipeD"},        // 44
    {"3", "SW"},            // 45
    {"4", "SwipeL"},        // 46
    {"5", "NW"},            // 47
    {"6", "I"},             // 48
    {"7", "NE"},            // 49
    {"0246", "O"},          // 50
    {"2064", "O"},          // 51
    {"0642", "O"},          // 52
    {"2460", "O"},          // 53
    {"4206", "O"},          // 54
    {"305", "O"},           // 55
    {"053", "O"},           // 56
    {"146", "O"},           // 57
    {"247", "O"},           // 58
    {"14676", "O"},         // 59
    {"7614", "O"},          // 60
    {"7624", "O"},          // 61
    {"23456", "O"},         // 62
    {"321076543", "O"},     // 63
    {"123456701", "O"},     // 64
    {"210765432", "O"},     // 65
    {"234567012", "O"},     // 66
    {"107654321", "O"},     // 67
    {"345670123", "O"},     // 68
    {"076543210", "O"},     // 69
    {"456701234", "O"},     // 70
    {"765432107", "O"},     // 71
    {"567012345", "O"},     // 72
    {"654321076", "O"},     // 73
    {"670123456", "O"},     // 74
    {"543210765", "O"},     // 75
    {"701234567", "O"},     // 76
}};

// Bands of the segment angle, tested in this order, bounds excluded. Up (6)
// wraps around the ends of the angle range, so it takes two bands; since it is
// tested before up-right (7), its band wins where they overlap.
struct Band {
  double lo, hi;
  int code;
};
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::array<Band, 9> kBands{{
    {-23, 22, 0},
    {-59, -24, 1},
    {-105, -60, 2},
    {-150, -106, 3},
    {-196, -151, 4},
    {-241, -197, 5},
    {60, kInf, 6},
    {-kInf, -242, 6},
    {23, 62, 7},
}};

struct State {
  std::map<int, std::vector<eng::Vec2>> linePoints;
  std::map<int, Result> finalResult;
  double tolerance = kTolerance;
  bool debug = false;
  // Where the global listener lives. The token sits in the listener itself,
  // so it expires when the listener is removed or its engine goes away.
  eng::Engine* engine = nullptr;
  eng::ListenerId listener = 0;
  std::weak_ptr<void> alive;
};

State& state() {
  static State s;
  return s;
}

void removeListener(State& s) {
  if (!s.alive.expired()) s.engine->input().removeGlobalTouchListener(s.listener);
  s.alive.reset();
  s.engine = nullptr;
}

}  // namespace

const std::array<Template, 76>& templates() {
  return kTemplates;
}

void load() {
  if (!eng::Engine::hasCurrent()) return;
  eng::Engine& e = eng::Engine::current();
  State& s = state();
  if (!s.alive.expired() && s.engine == &e) return;
  removeListener(s);
  auto token = std::make_shared<char>();
  // The recogniser only watches: it never takes a touch from the other global
  // listeners.
  s.listener = e.input().addGlobalTouchListener([token](const eng::TouchEvent& ev) {
    Start(ev);
    return false;
  });
  s.alive = token;
  s.engine = &e;
  if (s.debug) eng::logLine("--> GESTURE READY");
}

bool loaded() {
  return !state().alive.expired();
}

bool Start(const eng::TouchEvent& event) {
  State& s = state();
  const eng::Vec2 p{event.x, event.y};
  switch (event.phase) {
    case eng::TouchPhase::Began:
      // A stroke whose "ended" some display object took never reached us;
      // its points must not join the next stroke under the reused id.
      s.linePoints[event.id] = {p};
      break;
    case eng::TouchPhase::Moved:
      s.linePoints[event.id].push_back(p);
      break;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled: {
      // A game screen's background recognises the stroke before the global
      // listener sees the same "ended": the second sighting finds no stroke
      // and must leave the result alone.
      auto it = s.linePoints.find(event.id);
      if (it == s.linePoints.end()) break;
      std::vector<eng::Vec2> points = std::move(it->second);
      s.linePoints.erase(it);
      s.finalResult[event.id] = recognise(points, s.tolerance);
      break;
    }
  }
  return true;
}

std::optional<Result> GestureResult(int id) {
  const State& s = state();
  if (auto it = s.finalResult.find(id); it != s.finalResult.end()) return it->second;
  return std::nullopt;
}

void EnableDebug(bool flag) {
  state().debug = flag;
}

void Exit() {
  State& s = state();
  removeListener(s);
  s.linePoints.clear();
  if (s.debug) eng::logLine("--> GESTURE.CleanUp(): FINISHED.");
}

std::vector<int> LowPointsToMatch(const std::vector<eng::Vec2>& points, double tolerance, int id) {
  State& s = state();
  s.linePoints[id] = points;
  s.tolerance = tolerance;
  return directionCodes(thin(points, tolerance));
}

std::vector<eng::Vec2> thin(const std::vector<eng::Vec2>& points, double tolerance) {
  std::vector<eng::Vec2> kept;
  if (points.empty()) return kept;
  kept.push_back(points[0]);
  std::size_t lastKept = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    double dx = points[i].x - kept.back().x, dy = points[i].y - kept.back().y;
    if (std::sqrt(dx * dx + dy * dy) < tolerance) continue;
    kept.push_back(points[i]);
    lastKept = i;
  }
  if (lastKept + 3 <= points.size()) kept.push_back(points[points.size() - 2]);
  return kept;
}

std::optional<int> directionCode(double dx, double dy) {
  // Arguments in this order on purpose: with y downward this measures the
  // angle counter-clockwise from screen-right, up at +90, in (-270, 90].
  double a = std::atan2(dx, dy) * 180 / std::numbers::pi - 90;
  for (const Band& b : kBands)
    if (a > b.lo && a < b.hi) return b.code;
  return std::nullopt;
}

std::vector<int> directionCodes(const std::vector<eng::Vec2>& kept) {
  std::vector<int> codes;
  if (kept.size() < 3) return codes;
  for (std::size_t i = 1; i < kept.size(); ++i) {
    auto code = directionCode(kept[i].x - kept[i - 1].x, kept[i].y - kept[i - 1].y);
    if (code && (codes.empty() || codes.back() != *code)) codes.push_back(*code);
  }
  return codes;
}

std::string codeString(const std::vector<int>& codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>('0' + c);
  return s;
}

int distance(std::string_view s, std::string_view t) {
  const std::size_t n = s.size(), m = t.size();
  if (m == 0) return static_cast<int>(n);
  // One flat table whose row stride is m, not m + 1: the last cell of a row is
  // the first cell of the next.
  std::vector<int> cell((n + 1) * m + 1);
  for (std::size_t i = 0; i <= n; ++i) cell[i * m] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) cell[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      int change = s[i - 1] == t[j - 1] ? 0 : 1;
      cell[i * m + j] = std::min(
          {cell[(i - 1) * m + j] + 1, cell[i * m + j - 1] + 1, cell[(i - 1) * m + j - 1] + change});
    }
  }
  return cell[(n + 1) * m];
}

std::size_t bestTemplate(std::string_view codes) {
  std::size_t best = 0;
  int bestDistance = distance(codes, kTemplates[0].code);
  for (std::size_t i = 1; i < kTemplates.size(); ++i) {
    int d = distance(codes, kTemplates[i].code);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

Result recognise(const std::vector<eng::Vec2>& points, double tolerance) {
  Result r;
  if (!points.empty()) {
    double xMin = points[0].x, xMax = xMin, yMin = points[0].y, yMax = yMin;
    for (const eng::Vec2& p : points) {
      xMin = std::min(xMin, p.x);
      xMax = std::max(xMax, p.x);
      yMin = std::min(yMin, p.y);
      yMax = std::max(yMax, p.y);
    }
    r.x = (xMin + xMax) / 2;
    r.y = (yMin + yMax) / 2;
    r.r = std::min(xMax - xMin, yMax - yMin) / 2;
  }
  r.gesture = kTemplates[bestTemplate(codeString(directionCodes(thin(points, tolerance))))].name;
  return r;
}

}  // namespace lib_gesture

std::optional<lib_gesture::Result> GestureResult(int id) {
  return lib_gesture::GestureResult(id);
}

void Exit() {
  lib_gesture::Exit();
}
