// The stroke recogniser: turns a one-finger stroke into a named gesture.
//
// It keeps the points of every touch id, thins them to points at least
// `tolerance` apart, turns each segment into one of eight direction codes
// (0 right, 1 down-right, 2 down, 3 down-left, 4 left, 5 up-left, 6 up,
// 7 up-right; y grows downward) and picks the nearest of the template code
// strings. One recogniser serves the whole application, every finger by id.
//
// Two ways of use:
//  1. A game screen lets its play-field background see touches without taking
//     them. The global touch listener (installed by load()) then records
//     "began" and "moved". On "ended" the background's listener calls Start
//     with the event and reads GestureResult at once. The same "ended" reaches
//     the global listener afterwards, finds no stroke left and changes
//     nothing.
//  2. A page that takes its touches itself feeds every phase to Start and
//     reads GestureResult on "ended".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geom.h"
#include "engine/input.h"

namespace lib_gesture {

struct Result {
  std::string gesture;  // the name of the nearest template
  double x = 0, y = 0;  // centre of the bounding box of the stroke's points
  double r = 0;         // half the box's smaller side
};

struct Template {
  std::string_view code;
  std::string_view name;
};

inline constexpr double kTolerance = 20;

// The templates in the order they are tried: of equally near ones, the
// earlier wins.
const std::array<Template, 76>& templates();

// --- the recogniser's state, shared by the whole application

// Installs the global touch listener on the current engine; the recogniser
// then sees every touch that no display object took. Calling it again on the
// same engine does nothing; on a new engine it moves the listener there.
void load();
bool loaded();

// "began" starts a fresh point list for the event's id, "moved" appends to it;
// "ended" and "cancelled" recognise the recorded stroke (the event's own
// point is not added), store the result under the id and empty its list; an
// "ended" of an id with no recorded stroke (already recognised, or never
// begun) changes nothing. Returns true.
bool Start(const eng::TouchEvent& event);

// The stored result of a touch id, or nothing when that id never finished a
// stroke.
std::optional<Result> GestureResult(int id);

void EnableDebug(bool flag);

// Removes the global listener and empties the point lists. Stored results stay.
void Exit();

// Takes points as the id's recorded list and the tolerance as the module's,
// and gives the direction codes of the thinned list.
std::vector<int> LowPointsToMatch(const std::vector<eng::Vec2>& points, double tolerance, int id);

// --- the pure steps of recognition

// Keeps the first point and every point at least `tolerance` from the last
// kept one; when the last kept point lies two or more places before the end,
// the second-to-last point (not the last) is appended. The templates are
// tuned to that choice.
std::vector<eng::Vec2> thin(const std::vector<eng::Vec2>& points, double tolerance = kTolerance);

// The code of one segment, or nothing when its angle falls in a gap between
// the bands.
std::optional<int> directionCode(double dx, double dy);

// The codes of the kept points' segments, equal neighbours merged; none when
// fewer than three points were kept.
std::vector<int> directionCodes(const std::vector<eng::Vec2>& kept);

std::string codeString(const std::vector<int>& codes);

// The recogniser's own distance, deliberately not a textbook edit distance:
// its table's rows share their end cells, which makes strokes that wobble
// into a neighbouring direction come out at that direction's one-code
// template ("010" is 0 from "0"). The straight strokes rely on this.
int distance(std::string_view s, std::string_view t);

// Index into templates() of the nearest one; the first of equals wins.
std::size_t bestTemplate(std::string_view codes);

// The whole recognition of a recorded point list.
Result recognise(const std::vector<eng::Vec2>& points, double tolerance = kTolerance);

}  // namespace lib_gesture

// Callers outside the module know these two by their bare names as well.
std::optional<lib_gesture::Result> GestureResult(int id);
void Exit();
