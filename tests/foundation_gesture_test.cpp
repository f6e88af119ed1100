/*
 * Pins down how a finger's stroke becomes a named gesture. The recogniser thins the points, turns
 * the segments between them into direction codes from 0 to 7, and picks the template nearest to
 * the code string. The earlier tests check these steps one by one on built point lists, then feed
 * touch events straight to Start() and read the stored result by touch id. The later ones send
 * touches through a headless engine, where load() adds a global listener and Exit() removes it, so
 * that display objects see a touch first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/lib_gesture.h"
#include "foundation/magicres.h"

namespace {

using eng::TouchPhase;
using eng::Vec2;
using Points = std::vector<Vec2>;

// A straight stroke from `from`, `length` long at `deg` degrees clockwise from
// screen-right, sampled every `step` units.
Points line(Vec2 from, double deg, double length, double step = 5) {
  Points pts;
  double t = deg * std::numbers::pi / 180;
  // The small allowance keeps the end point when the sum of the steps lands a hair above length. A
  // length that is not a multiple of step stops short of its end; 200 in steps of 5 gives 41
  // points.
  for (double d = 0; d <= length + 1e-9; d += step)
    pts.push_back({from.x + d * std::cos(t), from.y + d * std::sin(t)});
  return pts;
}

// Joins strokes end to start into one point list.
Points path(std::initializer_list<Vec2> corners, double step = 5) {
  Points pts;
  auto it = corners.begin();
  Vec2 a = *it;
  pts.push_back(a);
  for (++it; it != corners.end(); ++it) {
    Vec2 b = *it;
    double len = std::hypot(b.x - a.x, b.y - a.y);
    // Points are laid strictly inside the leg and the exact corner is added after them, so no
    // point appears twice and every corner is hit. With step 40, a leg of 40 adds its corner
    // alone, while a diagonal of about 42.4 also gets a point 2.4 before its corner. The list must
    // hold at least one corner.
    for (double d = step; d < len; d += step)
      pts.push_back({a.x + (b.x - a.x) * d / len, a.y + (b.y - a.y) * d / len});
    pts.push_back(b);
    a = b;
  }
  return pts;
}

Points circle(Vec2 c, double radius, bool clockwise) {
  Points pts;
  for (int i = 0; i <= 72; ++i) {
    // Steps of 5 degrees from 0 to 360 give 73 points, the last back on the first. As y grows
    // downwards, a rising angle runs clockwise on the screen.
    double t = (clockwise ? i : -i) * 5 * std::numbers::pi / 180;
    pts.push_back({c.x + radius * std::cos(t), c.y + radius * std::sin(t)});
  }
  return pts;
}

struct DistanceCase {
  const char* s;
  const char* t;
  int expected;
};

// In these cases the value is never above the textbook one. The lower values are what the matching
// relies on: a stroke right with a short wobble, "010", reaches "0" at no cost.
TEST(GestureDistance, RowsShareTheirEndCells) {
  // Where a textbook edit distance gives another value, it is noted.
  const DistanceCase cases[] = {
      {"010", "0", 0},   // textbook: 2
      {"234", "2", 1},   // textbook: 2
      {"0121", "0", 2},  // textbook: 3
      {"212", "2", 0},   // textbook: 2
      {"", "0", 1},     {"20", "02", 2}, {"", "654321072", 9}, {"0", "0", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lib_gesture::distance(c.s, c.t), c.expected)
        << '"' << c.s << "\" to \"" << c.t << '"';
}

TEST(GestureTemplates, StraightStrokesAndLoopsKeepTheirRows) {
  const auto& t = lib_gesture::templates();
  const char* straight[] = {"SwipeR", "SE", "SwipeD", "SW", "SwipeL", "NW", "I", "NE"};
  for (int code = 0; code < 8; ++code) {
    // Rows 41 to 48 hold the eight single codes in order, so the row is 41 plus the code.
    // bestTemplate() answers with a row index, so moving rows changes what these checks and the
    // table's users find.
    EXPECT_EQ(t[41 + code].code, std::string(1, static_cast<char>('0' + code)));
    EXPECT_EQ(t[41 + code].name, straight[code]);
  }
  EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const auto& r) { return r.name == "O"; }), 33);
  EXPECT_EQ(t.front().code, "654321072");
  EXPECT_EQ(t[40].name, "Z");
  EXPECT_EQ(t.back().code, "701234567");
}

TEST(GestureMatching, CodeStringsToNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"010", "SwipeR"},  // a plain edit distance would pick "030", Z
      {"212", "SwipeD"},  // a plain edit distance would pick "6212", A
      {"", "SwipeR"},    {"030", "Z"},  {"01234567", "O"},
      {"76543210", "O"}, {"0246", "O"}, {"53", "A"},
  };
  // An empty code string still gets a name: it is 1 away from "0", and SwipeR is the first of the
  // straight rows. A tap or an empty point list ends up as SwipeR in the recognition test as well.
  for (const auto& [codes, name] : cases)
    EXPECT_EQ(lib_gesture::templates()[lib_gesture::bestTemplate(codes)].name, name) << codes;
}

struct DirectionCase {
  const char* name;
  double dx, dy;
  int code;  // -1: in a gap, no code
};

// Zero degrees is (0, -1), straight up on a screen whose y grows downwards.
Vec2 upLeaning(double deg) {  // deg > 0 leans right, < 0 left
  double t = deg * std::numbers::pi / 180;
  return {std::sin(t), -std::cos(t)};
}

TEST(GestureDirection, BandsAndGaps) {
  const double d = 22.5 * std::numbers::pi / 180, e = 23.5 * std::numbers::pi / 180;
  // The bands are not all alike. Around right, 22.5 and 23.5 degrees off already fall in a gap
  // without a code. Up is wider and lopsided: it still holds at 27 degrees to the left and 29 to
  // the right, has a gap at 28.5 on the left, and has given way to up-right by 32 on the right.
  const DirectionCase cases[] = {
      {"right", 1, 0, 0},
      {"down-right", 1, 1, 1},
      {"down", 0, 1, 2},
      {"down-left", -1, 1, 3},
      {"left", -1, 0, 4},
      {"up-left", -1, -1, 5},
      {"up", 0, -1, 6},
      {"up-right", 1, -1, 7},
      {"22.5 above right", std::cos(d), -std::sin(d), -1},
      {"23.5 below right", std::cos(e), std::sin(e), -1},
      {"up leaning 27 left", upLeaning(-27).x, upLeaning(-27).y, 6},
      {"up leaning 28.5 left", upLeaning(-28.5).x, upLeaning(-28.5).y, -1},
      {"up leaning 29 right", upLeaning(29).x, upLeaning(29).y, 6},
      {"up leaning 32 right", upLeaning(32).x, upLeaning(32).y, 7},
  };
  for (const auto& c : cases) {
    auto code = lib_gesture::directionCode(c.dx, c.dy);
    EXPECT_EQ(code.value_or(-1), c.code) << c.name;
  }
}

TEST(GestureThinning, KeepsPointsAtLeastTheToleranceApart) {
  // Steps of (12, 16) are exactly 20 long, since 144 + 256 is 400, and the limit itself is kept.
  // With 15.9 the first step is about 19.92, so that point drops, and the last point, now 40 from
  // the start, is kept.
  Points exact = {{0, 0}, {12, 16}, {24, 32}};  // exactly 20 apart
  EXPECT_EQ(lib_gesture::thin(exact).size(), 3u);
  Points close = {{0, 0}, {12, 15.9}, {24, 32}};
  auto kept = lib_gesture::thin(close);
  ASSERT_EQ(kept.size(), 2u) << "the close point drops; nothing is appended";
  EXPECT_EQ(kept[1].y, 32);
}

TEST(GestureThinning, AppendsTheSecondToLastPointNotTheLast) {
  // (65, 10) and (60, -15) are both within 20 of (60, 0): the second-to-last
  // (heading down) is appended, not the last (heading up).
  Points pts = {{0, 0}, {30, 0}, {60, 0}, {65, 10}, {60, -15}};
  auto kept = lib_gesture::thin(pts);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[3].x, 65);
  EXPECT_EQ(kept[3].y, 10);
  // The kept points run right, right and then by (5, 10), which is steep enough to count as down.
  // Equal neighbours fold into one code, so the result is "02" and not "002".
  EXPECT_EQ(lib_gesture::codeString(lib_gesture::directionCodes(kept)), "02");
}

struct StrokeCase {
  const char* name;
  Points points;
  const char* gesture;
};

TEST(GestureRecognition, PointListsToNames) {
  // In "codes 010" the step of 40 puts an extra point on the diagonal, 2.4 before its corner;
  // thinning drops that corner and the directions stay right, down-right, right. The two-point
  // stroke goes up but is named SwipeR, just like a tap or an empty list: a list that short gives
  // no usable direction.
  const StrokeCase cases[] = {
      {"right", line({100, 500}, 0, 200), "SwipeR"},
      {"down-right", line({100, 100}, 45, 200), "SE"},
      {"down", line({300, 100}, 90, 200), "SwipeD"},
      {"down-left", line({500, 100}, 135, 200), "SW"},
      {"left", line({500, 500}, 180, 200), "SwipeL"},
      {"up-left", line({500, 800}, 225, 200), "NW"},
      {"up", line({300, 800}, 270, 200), "I"},
      {"up-right", line({100, 800}, 315, 200), "NE"},
      {"up leaning 25 left", line({300, 800}, 245, 200), "I"},
      {"up leaning 27 right", line({300, 800}, 297, 200), "I"},
      // Right, a wobble down-right, right again: 0 from "0", 2 from "030".
      {"codes 010", path({{0, 0}, {40, 0}, {70, 30}, {110, 30}}, 40), "SwipeR"},
      {"codes 212", path({{0, 0}, {0, 40}, {30, 70}, {30, 110}}, 40), "SwipeD"},
      {"loop clockwise", circle({300, 400}, 100, true), "O"},
      {"loop anticlockwise", circle({300, 400}, 100, false), "O"},
      {"two kept points, upward", {{300, 500}, {300, 450}}, "SwipeR"},
      {"tap", {{123, 456}}, "SwipeR"},
      {"nothing", {}, "SwipeR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lib_gesture::recognise(c.points).gesture, c.gesture) << c.name;
}

TEST(GestureRecognition, ResultIsTheBoxOfTheRecordedPoints) {
  auto level = lib_gesture::recognise(line({0, 500}, 0, 100));
  EXPECT_NEAR(level.x, 50, 1e-9);
  EXPECT_NEAR(level.y, 500, 1e-9);
  // x and y are the centre of the box. A level line gives r 0 although it is 100 long, and the
  // vertical strokes further down do the same, so a flat box has no radius; the loop's box of 200
  // by 200 gives 100.
  EXPECT_NEAR(level.r, 0, 1e-9) << "a perfectly level line";

  auto loop = lib_gesture::recognise(circle({300, 400}, 100, true));
  EXPECT_NEAR(loop.x, 300, 1e-9);
  EXPECT_NEAR(loop.y, 400, 1e-9);
  EXPECT_NEAR(loop.r, 100, 1e-9);

  auto tap = lib_gesture::recognise({{123, 456}});
  EXPECT_EQ(tap.x, 123);
  EXPECT_EQ(tap.y, 456);
  EXPECT_EQ(tap.r, 0);

  // Negative coordinates must come through unclamped: from y -100 down 60 units, the centre is at
  // -70.
  auto margin = lib_gesture::recognise(line({-200, -100}, 90, 60));  // in a letterbox margin
  EXPECT_NEAR(margin.x, -200, 1e-9);
  EXPECT_NEAR(margin.y, -70, 1e-9);
}

// Feeds events straight to the recogniser, the way a page that takes its own
// touches does. Each test uses its own touch ids: the recogniser is shared.
bool feed(TouchPhase phase, int id, double x, double y) {
  eng::TouchEvent ev;
  ev.phase = phase;
  ev.id = id;
  ev.x = x;
  ev.y = y;
  return lib_gesture::Start(ev);
}

// The closing event repeats the last point, which was already sent as a move, because the position
// of an ended event is not recorded. pts must not be empty.
void feedStroke(int id, const Points& pts, TouchPhase last = TouchPhase::Ended) {
  feed(TouchPhase::Began, id, pts.front().x, pts.front().y);
  for (std::size_t i = 1; i < pts.size(); ++i) feed(TouchPhase::Moved, id, pts[i].x, pts[i].y);
  feed(last, id, pts.back().x, pts.back().y);
}

TEST(GestureEvents, InterleavedTouchesKeepSeparateStrokes) {
  Points right = line({100, 100}, 0, 200), down = line({500, 100}, 90, 200);
  // One loop feeds both strokes by the same index, so they need equal lengths.
  ASSERT_EQ(right.size(), down.size());
  feed(TouchPhase::Began, 101, right[0].x, right[0].y);
  feed(TouchPhase::Began, 102, down[0].x, down[0].y);
  for (std::size_t i = 1; i < right.size(); ++i) {
    EXPECT_TRUE(feed(TouchPhase::Moved, 101, right[i].x, right[i].y));
    EXPECT_TRUE(feed(TouchPhase::Moved, 102, down[i].x, down[i].y));
  }
  EXPECT_TRUE(feed(TouchPhase::Cancelled, 102, down.back().x, down.back().y));
  EXPECT_TRUE(feed(TouchPhase::Ended, 101, right.back().x, right.back().y));
  // Both results are read after both touches have finished, so the one that ended last must not
  // have replaced the other's.
  auto r = lib_gesture::GestureResult(101), d = lib_gesture::GestureResult(102);
  ASSERT_TRUE(r && d);
  EXPECT_EQ(r->gesture, "SwipeR");
  EXPECT_NEAR(r->x, 200, 1e-9);
  EXPECT_EQ(d->gesture, "SwipeD") << "a cancelled stroke is recognised too";
  EXPECT_NEAR(d->y, 200, 1e-9);
}

TEST(GestureEvents, TheEndedPointDoesNotEnterTheStroke) {
  feed(TouchPhase::Began, 111, 0, 0);
  feed(TouchPhase::Moved, 111, 50, 0);
  feed(TouchPhase::Moved, 111, 100, 0);
  feed(TouchPhase::Ended, 111, 500, 500);
  auto r = lib_gesture::GestureResult(111);
  ASSERT_TRUE(r);
  // The recorded points are 0, 50 and 100 on a level line, centred on x 50. Had the ended point at
  // (500, 500) joined them, the centre would be (250, 250).
  EXPECT_NEAR(r->x, 50, 1e-9);
  EXPECT_NEAR(r->y, 0, 1e-9);
  EXPECT_NEAR(r->r, 0, 1e-9);
}

TEST(GestureEvents, ANewStrokeStartsFromAnEmptyList) {
  feedStroke(121, line({100, 100}, 0, 200));
  feedStroke(121, line({300, 300}, 90, 200));
  auto r = lib_gesture::GestureResult(121);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gesture, "SwipeD");
  // Together the two strokes would span x 100 to 300 and y 100 to 500, centred on (200, 300). The
  // centre (300, 400) belongs to the second stroke alone.
  EXPECT_NEAR(r->x, 300, 1e-9);
  EXPECT_NEAR(r->y, 400, 1e-9);
}

TEST(GestureEvents, StalePointsOfAStrokeThatNeverEndedDoNotJoinTheNext) {
  // The first stroke's "ended" went to some display object, not to us.
  Points first = line({100, 100}, 0, 300);
  feed(TouchPhase::Began, 131, first.front().x, first.front().y);
  for (std::size_t i = 1; i < first.size(); ++i)
    feed(TouchPhase::Moved, 131, first[i].x, first[i].y);
  // The began event has to clear the list itself, since no end did. With the old points left in,
  // the box would reach from x 100 to 400 and be centred on 250.
  feedStroke(131, line({100, 400}, 90, 200));
  auto r = lib_gesture::GestureResult(131);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gesture, "SwipeD");
  EXPECT_NEAR(r->x, 100, 1e-9);
  EXPECT_NEAR(r->y, 500, 1e-9);
  EXPECT_NEAR(r->r, 0, 1e-9);
}

TEST(GestureEvents, NoResultForATouchThatNeverEnded) {
  EXPECT_FALSE(lib_gesture::GestureResult(141));
  feed(TouchPhase::Began, 141, 10, 10);
  feed(TouchPhase::Moved, 141, 60, 10);
  // A stroke in progress has no result yet: recognition waits for the ended or cancelled event.
  EXPECT_FALSE(lib_gesture::GestureResult(141));
  EXPECT_FALSE(GestureResult(142)) << "the bare name answers the same";
}

TEST(GestureEvents, LowPointsToMatchGivesTheCodesOfTheThinnedList) {
  auto codes =
      lib_gesture::LowPointsToMatch(path({{0, 0}, {0, 40}, {30, 70}, {30, 110}}, 40), 20, 151);
  // This is the stroke of the "codes 212" case, stopped one step earlier, before the matching
  // turns the codes into SwipeD.
  EXPECT_EQ(lib_gesture::codeString(codes), "212");
}

// Through the engine: touches a display object does not take reach the global
// listener after it.
class GestureOnEngine : public ::testing::Test {
 protected:
  // The listener goes on the engine of the app member, which is built before SetUp() and destroyed
  // after TearDown(), so load() and Exit() both run while that engine exists.
  void SetUp() override {
    magicres::load(app.engine().screen());
    lib_gesture::load();
  }
  void TearDown() override {
    lib_gesture::Exit();
    magicres::unload();
  }
  void stroke(int id, const Points& pts) {
    app.touch(TouchPhase::Began, id, pts.front().x, pts.front().y);
    for (std::size_t i = 1; i < pts.size(); ++i)
      app.touch(TouchPhase::Moved, id, pts[i].x, pts[i].y);
    app.touch(TouchPhase::Ended, id, pts.back().x, pts.back().y);
  }
  // Leaves a known result under id (a tap at (7, 7)), so a test can tell
  // whether a later stroke of that id was recognised.
  static void markResult(int id) {
    // These two events go straight to the recogniser, so the mark can be set even while no
    // listener is loaded.
    feed(TouchPhase::Began, id, 7, 7);
    feed(TouchPhase::Ended, id, 7, 7);
  }
  static bool stillMarked(int id) {
    auto r = lib_gesture::GestureResult(id);
    // A one-point stroke has its box centre on that very point, so exact comparison works.
    return r && r->x == 7 && r->y == 7;
  }
  eng::HeadlessApp app;
};

TEST_F(GestureOnEngine, ABackgroundReadsTheRealResultOnEnded) {
  auto bg = magicres::newFullScreenRect();
  std::optional<lib_gesture::Result> seen;
  bg->addTouchListener([&](const eng::TouchEvent& ev) {
    // The display object is served before the global listener, so on the ended event it must call
    // Start() itself to have the result at once. The earlier events passed through it to the
    // listener, which has collected the points by then.
    if (ev.phase == TouchPhase::Ended) {
      lib_gesture::Start(ev);
      seen = lib_gesture::GestureResult(ev.id);
    }
    return false;  // the play field lets the touch through
  });
  stroke(201, line({320, 200}, 90, 400));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->gesture, "SwipeD");
  EXPECT_NEAR(seen->x, 320, 1e-9);
  EXPECT_NEAR(seen->y, 400, 1e-9);

  // The global listener then saw the same "ended": with no stroke left it
  // leaves the real result in place.
  auto after = lib_gesture::GestureResult(201);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->gesture, "SwipeD");
  EXPECT_NEAR(after->x, 320, 1e-9);
  EXPECT_NEAR(after->y, 400, 1e-9);
}

TEST(GestureEvents, AnEndedWithoutAStrokeKeepsTheStoredResult) {
  feedStroke(161, line({100, 400}, 90, 200));
  const auto first = lib_gesture::GestureResult(161);
  ASSERT_TRUE(first);
  // With no stroke under way for the id, an ended event must not store a result from an empty
  // list. If it did, a page that recognised the stroke first would lose its answer to the listener
  // behind it.
  feed(TouchPhase::Ended, 161, 600, 50);
  const auto again = lib_gesture::GestureResult(161);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->gesture, first->gesture);
  EXPECT_EQ(again->x, first->x);
  EXPECT_EQ(again->y, first->y);
  feed(TouchPhase::Cancelled, 162, 5, 5);
  EXPECT_FALSE(lib_gesture::GestureResult(162)) << "an id that never began records nothing";
}

TEST_F(GestureOnEngine, AClaimedEndedLeavesNoPointsForTheNextStrokeOfTheId) {
  // Takes only the "ended" of touches that finish on it.
  auto catcher = eng::Rect::make(nullptr, 580, 100, 120, 120);
  catcher->addTouchListener(
      [](const eng::TouchEvent& ev) { return ev.phase == TouchPhase::Ended; });
  markResult(211);
  // The began and moved events reach the listener but the ended one does not, so the points stay
  // collected and no result is written; the mark is still there.
  stroke(211, line({100, 100}, 0, 480));  // ends on the catcher
  EXPECT_TRUE(stillMarked(211)) << "the claimed stroke was not recognised";
  stroke(211, line({100, 400}, 90, 200));
  auto r = lib_gesture::GestureResult(211);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gesture, "SwipeD");
  // Leftover points of the claimed stroke, from x 100 to 580, would put the centre at 340.
  EXPECT_NEAR(r->x, 100, 1e-9);
  EXPECT_NEAR(r->y, 500, 1e-9);
}

TEST_F(GestureOnEngine, LoadingTwiceListensOnce) {
  // SetUp() has loaded once already, so this second call must change nothing.
  lib_gesture::load();
  stroke(221, line({100, 100}, 90, 300));
  auto r = lib_gesture::GestureResult(221);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gesture, "SwipeD") << "a second listener would overwrite it with an empty stroke";
}

TEST_F(GestureOnEngine, ExitRemovesTheListener) {
  lib_gesture::Exit();
  EXPECT_FALSE(lib_gesture::loaded());
  markResult(231);
  stroke(231, line({100, 100}, 90, 300));
  EXPECT_TRUE(stillMarked(231)) << "nobody listened";
  // Loading again after an exit has to work, and it also leaves the state that TearDown() expects
  // to clear.
  lib_gesture::load();
  stroke(231, line({100, 100}, 90, 300));
  ASSERT_TRUE(lib_gesture::GestureResult(231));
  EXPECT_EQ(lib_gesture::GestureResult(231)->gesture, "SwipeD");
}

TEST(GestureEngines, AFreshEngineGetsTheListenerAgain) {
  {
    eng::HeadlessApp gone;
    lib_gesture::load();
  }
  // The engine was destroyed without a call to Exit(). If loaded() still said yes, the load()
  // below would do nothing and the new engine would never get its listener.
  EXPECT_FALSE(lib_gesture::loaded()) << "the listener went with its engine";
  eng::HeadlessApp app;
  lib_gesture::load();
  Points up = line({300, 800}, 270, 300);
  app.touch(TouchPhase::Began, 241, up.front().x, up.front().y);
  for (std::size_t i = 1; i < up.size(); ++i) app.touch(TouchPhase::Moved, 241, up[i].x, up[i].y);
  app.touch(TouchPhase::Ended, 241, up.back().x, up.back().y);
  auto r = lib_gesture::GestureResult(241);
  // The listener is removed before the ASSERT, which could otherwise leave the test early with it
  // still in place.
  lib_gesture::Exit();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gesture, "I");
}

TEST(GestureDebug, ConsoleLinesOnlyWithDebugOn) {
  eng::HeadlessApp app;
  // The log is cleared once the app exists, so lines from its start do not count.
  eng::clearLoggedLines();
  lib_gesture::load();
  lib_gesture::Exit();
  EXPECT_TRUE(eng::loggedLines().empty());
  lib_gesture::EnableDebug(true);
  lib_gesture::load();
  lib_gesture::Exit();
  // The debug switch is shared by all tests, so it is turned off before the check. The comparison
  // is with the whole log: the quiet pass adds nothing and the loud one adds exactly these two
  // lines.
  lib_gesture::EnableDebug(false);
  EXPECT_EQ(eng::loggedLines(),
            (std::vector<std::string>{"--> GESTURE READY", "--> GESTURE.CleanUp(): FINISHED."}));
}

}  // namespace
