// The clock's consumers: one-shot and repeating timers, per-frame firing, and
// tweens of node properties and plain fields.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/timer.h"
#include "engine/tween.h"

namespace {

using namespace eng;

// ---------------------------------------------------------------- timers

TEST(Timers, DueTimersFireInDueOrderThenCreationOrder) {
  Timers timers;
  std::string order;
  timers.after(30, [&] { order += "late "; });
  timers.after(10, [&] { order += "first "; });
  timers.after(10, [&] { order += "second "; });
  timers.after(60, [&] { order += "never "; });
  // One update finds three timers due together, so the order comes from the list: the two due at
  // 10 in the order they were made, then the one at 30. The timer due at 60 is left, which is the
  // 1 counted below.
  timers.update(50);
  EXPECT_EQ(order, "first second late ");
  EXPECT_EQ(timers.count(), 1u);
}

TEST(Timers, RepeatingTimerFiresAtMostOncePerFrameWithoutCatchingUp) {
  Timers timers;
  std::vector<double> firedAt;
  double now = 0;
  // The callback is handed no time, so it records `now`, which the loop must set before each
  // update.
  timers.every(10, [&] { firedAt.push_back(now); });
  // A long frame covers ten periods: one firing, and the next is a period
  // after it, not at the periods the frame skipped.
  for (double t : {100.0, 105.0, 109.0, 110.0, 111.0, 125.0}) {
    now = t;
    timers.update(t);
  }
  // The firing at 100 sets the next due time to 110, so 105 and 109 are too early. 110 fires
  // because a timer is due at its exact time. The next is due at 120, so 111 passes and 125 fires.
  EXPECT_EQ(firedAt, (std::vector<double>{100, 110, 125}));
}

TEST(Timers, IterationsLimitTheFirings) {
  struct Case {
    int iterations;
    int expected;  // firings over 20 frames
  };
  // A limit of 0 or below means no limit: such a timer fires on all 20 frames.
  for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{0, 20}, Case{-1, 20}}) {
    Timers timers;
    int fired = 0;
    const TimerId id = timers.every(
        10, [&] { ++fired; }, c.iterations);
    for (int f = 1; f <= 20; ++f) timers.update(10.0 * f);
    EXPECT_EQ(fired, c.expected) << "iterations " << c.iterations;
    // Only the two unlimited cases expect 20 firings, so the comparison says which timers must
    // still exist; a limited one is gone after its last firing.
    EXPECT_EQ(timers.pending(id), c.expected == 20) << "iterations " << c.iterations;
  }
}

TEST(Timers, CancelFromInsideCallbacksIsSafe) {
  Timers timers;
  int selfFired = 0, victimFired = 0, laterFired = 0;
  // Both ids are declared first and captured by reference, because the callback is built before
  // either timer has an id and reads them only when update runs it.
  TimerId self = 0, victim = 0;
  self = timers.every(10, [&] {
    ++selfFired;
    timers.cancel(self);
    timers.cancel(victim);  // due in this same frame, after us
  });
  // Made after `self` and due at the same time, so the cancelling callback runs first. The third
  // timer shows that cancelling two entries in the middle of an update does not make it skip the
  // next one.
  victim = timers.after(10, [&] { ++victimFired; });
  timers.after(10, [&] { ++laterFired; });
  for (int f = 1; f <= 5; ++f) timers.update(10.0 * f);
  EXPECT_EQ(selfFired, 1);
  EXPECT_EQ(victimFired, 0);
  EXPECT_EQ(laterFired, 1);
  EXPECT_FALSE(timers.pending(self));
  EXPECT_EQ(timers.count(), 0u);
  // These two calls have no check after them: an id that is finished or unknown just has to be
  // accepted.
  timers.cancel(self);   // twice
  timers.cancel(12345);  // never made
}

TEST(Timers, TimerMadeByACallbackWaitsForTheNextUpdate) {
  Timers timers;
  int inner = 0;
  // A callback that re-arms itself at 0 ms must not spin one update for ever.
  std::function<void()> rearm = [&] {
    // The function passes itself on, which works because `rearm` is captured by reference and
    // outlives both updates.
    ++inner;
    timers.after(0, rearm);
  };
  timers.after(0, rearm);
  // The timer made inside this call is already due at 0, yet it has to wait, so the count stops at
  // 1.
  timers.update(0);
  EXPECT_EQ(inner, 1);
  timers.update(1);
  EXPECT_EQ(inner, 2);
}

TEST(Timers, EmptyCallbackMakesNoTimer) {
  Timers timers;
  // Id 0 stands for "no timer"; nothing is stored that a later update could try to call.
  EXPECT_EQ(timers.after(10, nullptr), 0u);
  EXPECT_EQ(timers.count(), 0u);
  timers.update(100);
}

TEST(Timers, TimerMadeBetweenFramesCountsFromTheClockNotTheLastFrame) {
  HeadlessApp app;  // 33 ms frames
  app.step(3);      // frames ran at 0, 33, 66; the clock now reads 99
  ASSERT_DOUBLE_EQ(app.nowMs(), 99);
  double firedAt = -1;
  Engine& engine = app.engine();
  // The free function takes no timer list: it works on the running app's engine, and so does the
  // frame listener function further down.
  after(50, [&] { firedAt = engine.nowMs(); });
  app.advance(200);
  // Due at 149: the frame at 165 fires it. Counting from the frame at 66
  // would fire it one frame early, at 132.
  EXPECT_DOUBLE_EQ(firedAt, 165);
}

TEST(Timers, FrameListenersRunEveryFrameUntilRemoved) {
  HeadlessApp app;
  int frames = 0;
  const ListenerId id = addFrameListener([&] { ++frames; });
  EXPECT_EQ(addFrameListener(nullptr), 0u);
  app.step(4);
  removeFrameListener(id);
  app.step(4);
  EXPECT_EQ(frames, 4);
}

// ---------------------------------------------------------------- easing

TEST(Easing, CurvesStartAtZeroEndAtOneAndBendTheirWay) {
  struct Case {
    Ease ease;
    double half;  // value at t = 0.5
  };
  // The expected exponential curve is (1 - 2^(-10t)) / (1 - 2^(-10)). Without the division it
  // would end at about 0.999 instead of 1. At t = 0.5 it gives 0.96875 / 0.99902, about 0.9697.
  const double expoHalf = (1 - std::exp2(-5.0)) / (1 - std::exp2(-10.0));
  for (const Case& c : {Case{Ease::Linear, 0.5}, Case{Ease::InQuad, 0.25},
                        Case{Ease::OutQuad, 0.75}, Case{Ease::OutExpo, expoHalf}}) {
    const int which = static_cast<int>(c.ease);
    // The ends are compared exactly, since a finished tween must land on its goal and not beside
    // it; only the middle gets a tolerance. Times outside 0 to 1 hold the nearer end value.
    EXPECT_EQ(applyEase(c.ease, 0), 0.0) << which;
    EXPECT_EQ(applyEase(c.ease, 1), 1.0) << which;
    EXPECT_NEAR(applyEase(c.ease, 0.5), c.half, 1e-12) << which;
    EXPECT_EQ(applyEase(c.ease, -0.5), 0.0) << which;
    EXPECT_EQ(applyEase(c.ease, 1.5), 1.0) << which;
    // The last step into 1 is small: no jump at the end.
    EXPECT_NEAR(applyEase(c.ease, 0.999), 1.0, 0.01) << which;
  }
}

// ---------------------------------------------------------------- tweens

// A tree of its own, driven by hand: no engine, so the test owns the clock.
class TweenTest : public ::testing::Test {
 protected:
  // Each node goes under `root` because a tween is refused for a node that has been taken out of
  // the tree. The tests rely on the defaults: x and y at 0, alpha at 1.
  std::shared_ptr<Rect> rect() {
    auto r = std::make_shared<Rect>();
    root->insert(r);
    return r;
  }
  std::shared_ptr<Group> root = std::make_shared<Group>();
  Tweens tweens;
};

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStartsAfterItsDelay) {
  auto r = rect();
  TweenProps p;
  p.x = 100;
  TweenOpts o;
  o.time = 100;
  o.delay = 100;
  tweens.to(r, p, o);
  tweens.update(50);
  EXPECT_EQ(r->x, 0) << "nothing is written during the delay";
  r->x = 40;  // moved by the game before the tween starts
  tweens.update(100);
  EXPECT_DOUBLE_EQ(r->x, 40);
  tweens.update(150);
  // Halfway from 40 to 100 is 40 + 60 * 0.5 = 70. A start value read when the tween was made would
  // give 50 here.
  EXPECT_DOUBLE_EQ(r->x, 70);
  tweens.update(200);
  EXPECT_DOUBLE_EQ(r->x, 100);
}

TEST_F(TweenTest, ChainedPopInPicksUpWhereTheFirstStepEnded) {
  // 0.01 -> 1.1 in 350 ms, then -> 1 in the next 350 ms, both made at once.
  auto r = rect();
  r->setScale(0.01);
  TweenProps up, down;
  up.xScale = up.yScale = 1.1;
  down.xScale = down.yScale = 1;
  TweenOpts first, second;
  // The chained assignment also sets the second step's delay, so it begins at 350, just as the
  // first one ends.
  first.time = second.time = second.delay = 350;
  first.ease = Ease::OutQuad;
  second.ease = Ease::InQuad;
  tweens.to(r, up, first);
  tweens.to(r, down, second);
  // Both tweens act in this update: the first writes its goal of 1.1, then the second, made later,
  // reads that as its start. The other order would start it from an older scale.
  tweens.update(350);
  EXPECT_DOUBLE_EQ(r->xScale, 1.1) << "the second step starts from the first one's goal";
  tweens.update(525);
  // 525 is halfway through the second step, where InQuad has covered a quarter of the way: 1.1 -
  // 0.1 * 0.25 = 1.075.
  EXPECT_DOUBLE_EQ(r->xScale, 1.1 + (1 - 1.1) * 0.25);
  tweens.update(700);
  EXPECT_EQ(r->xScale, 1.0);
  EXPECT_EQ(r->yScale, 1.0);
}

TEST_F(TweenTest, DirectSettingDuringATweenLastsOneFrame) {
  auto r = rect();
  TweenProps p;
  p.alpha = 0;
  tweens.to(r, p);  // default time
  tweens.update(0);
  tweens.update(100);
  r->alpha = 1;
  tweens.update(200);
  // The value is worked out from the start and the elapsed time, not from what the property holds
  // now, so the 1 set by hand is overwritten with 1 - 200/500 = 0.6.
  EXPECT_DOUBLE_EQ(r->alpha, 1 - 200.0 / 500);
}

TEST_F(TweenTest, DefaultTimeIsFiveHundredMilliseconds) {
  auto r = rect();
  TweenProps p;
  p.y = 500;
  bool done = false;
  TweenOpts o;
  o.onComplete = [&] { done = true; };
  tweens.to(r, p, o);
  tweens.update(0);
  tweens.update(250);
  EXPECT_DOUBLE_EQ(r->y, 250);
  tweens.update(499);
  EXPECT_FALSE(done);
  tweens.update(500);
  EXPECT_TRUE(done);
  EXPECT_EQ(r->y, 500);
}

TEST_F(TweenTest, GoalIsWrittenExactlyBeforeTheCallbackForEveryEase) {
  for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::OutExpo}) {
    auto r = rect();
    r->rotation = 1.0 / 3;
    TweenProps p;
    p.rotation = 0.1 + 0.2;  // a goal no sum of steps lands on by luck
    double seen = -1;
    TweenOpts o;
    o.time = 300;
    o.ease = e;
    o.onComplete = [&] { seen = r->rotation; };
    // A fresh list for each ease lets time run from 0 again.
    Tweens local;
    local.to(r, p, o);
    // The frames miss the end: 297 is before it and 330 is past it. The last write must therefore
    // be the goal itself, and the comparison below is exact.
    for (double t = 0; t <= 330; t += 33) local.update(t);
    EXPECT_EQ(seen, 0.1 + 0.2) << static_cast<int>(e);
  }
}

TEST_F(TweenTest, CallbacksRunInCreationOrderOnceEveryTweenHasWrittenTheFrame) {
  auto a = rect(), b = rect(), c = rect();
  std::vector<std::string> order;
  double bSeenByA = -1;
  TweenProps p;
  p.x = 100;
  TweenOpts o;
  o.time = 100;
  o.onComplete = [&] {
    order.push_back("a");
    // b is halfway at 100 ms of its 200, so x is 50. If a's callback ran before b was written, it
    // would still see 25 from the frame at 50.
    bSeenByA = b->x;
  };
  tweens.to(a, p, o);
  TweenOpts ob;
  ob.time = 200;
  tweens.to(b, p, ob);
  TweenOpts oc;
  oc.time = 100;
  oc.onComplete = [&] { order.push_back("c"); };
  tweens.to(c, p, oc);
  tweens.update(0);
  tweens.update(50);
  tweens.update(100);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
  EXPECT_DOUBLE_EQ(bSeenByA, 50) << "a's callback sees b at this frame's value";
}

TEST_F(TweenTest, CancelWritesNothingAndCallsNothing) {
  auto r = rect();
  TweenProps p;
  p.x = 100;
  bool called = false;
  TweenOpts o;
  o.time = 100;
  o.onComplete = [&] { called = true; };
  const TweenId id = tweens.to(r, p, o);
  tweens.update(0);
  tweens.update(50);
  tweens.cancel(id);
  EXPECT_FALSE(tweens.running(id));
  tweens.update(100);
  tweens.update(200);
  // A cancelled tween leaves the property where the last frame put it, neither back at 0 nor on at
  // 100.
  EXPECT_DOUBLE_EQ(r->x, 50);
  EXPECT_FALSE(called);
  EXPECT_EQ(tweens.count(), 0u);
}

TEST_F(TweenTest, CancelFromAnotherCallbackOfTheSameFrameStopsItsCallback) {
  auto a = rect(), b = rect();
  TweenProps p;
  p.x = 10;
  TweenId second = 0;
  bool secondCalled = false;
  TweenOpts oa;
  oa.time = 100;
  oa.onComplete = [&] { tweens.cancel(second); };
  // Copies the duration; the copied callback is replaced on the next line.
  TweenOpts ob = oa;
  ob.onComplete = [&] { secondCalled = true; };
  tweens.to(a, p, oa);
  second = tweens.to(b, p, ob);
  // Both tweens count from the clock at their making, 0, so this single update starts and finishes
  // them. a's callback then cancels b when b has reached its end but has not been called yet.
  tweens.update(100);
  EXPECT_FALSE(secondCalled);
}

TEST_F(TweenTest, RemovedOrFreedTargetStopsTheTweenSilently) {
  enum class Gone { Node, ParentGroup, Freed };
  for (Gone gone : {Gone::Node, Gone::ParentGroup, Gone::Freed}) {
    const int which = static_cast<int>(gone);
    auto group = Group::make(root.get());
    auto r = std::make_shared<Rect>();
    group->insert(r);
    // Watches the node without keeping it alive, so the last check can tell whether it was freed.
    std::weak_ptr<Rect> watch = r;
    TweenProps p;
    p.x = 100;
    bool called = false;
    TweenOpts o;
    o.time = 100;
    o.onComplete = [&] { called = true; };
    Tweens local;
    const TweenId id = local.to(r, p, o);
    local.update(0);
    local.update(50);
    if (gone == Gone::ParentGroup) {
      // Only the group is removed by name; the node inside has to count as gone with it.
      group->removeSelf();
    } else {
      r->removeSelf();
    }
    // The node left its group above, so this drops the last owner.
    if (gone == Gone::Freed) r.reset();
    local.update(100);
    EXPECT_FALSE(called) << which;
    EXPECT_FALSE(local.running(id)) << which;
    if (auto still = watch.lock()) {
      EXPECT_DOUBLE_EQ(still->x, 50) << which;
    }
    // The node must be freed in exactly one case. If the tween kept an owning pointer to its
    // target, the watch would not expire.
    EXPECT_EQ(gone == Gone::Freed, watch.expired()) << which;
  }
}

// The list closes up over a tween that stops while it waits out its delay;
// the ones made before and after it go on writing in their order.
TEST_F(TweenTest, FreedDuringItsDelayStopsAtTheNextUpdateAndTheOthersGoOn) {
  auto before = rect(), waiting = rect(), after = rect();
  TweenProps p;
  p.x = 100;
  TweenOpts o;
  o.time = 100;
  tweens.to(before, p, o);
  TweenOpts delayed = o;
  delayed.delay = 1000;
  const TweenId gone = tweens.to(waiting, p, delayed);
  TweenProps q;
  q.x = 40;
  tweens.to(after, q, o);
  tweens.update(0);
  EXPECT_EQ(tweens.count(), 3u);
  waiting->removeSelf();
  waiting.reset();
  // The stopped tween had 950 ms of delay left, yet it goes now and not when its delay ends.
  tweens.update(50);
  EXPECT_FALSE(tweens.running(gone));
  EXPECT_EQ(tweens.count(), 2u);
  EXPECT_DOUBLE_EQ(before->x, 50);
  EXPECT_DOUBLE_EQ(after->x, 20);
  tweens.update(100);
  EXPECT_DOUBLE_EQ(before->x, 100);
  EXPECT_DOUBLE_EQ(after->x, 40);
  EXPECT_EQ(tweens.count(), 0u);
}

TEST_F(TweenTest, RemovalInsideAnEarlierCallbackDropsALaterOnesCallback) {
  auto a = rect(), b = rect();
  TweenProps p;
  p.x = 10;
  bool bCalled = false;
  TweenOpts oa;
  oa.time = 100;
  // By the time this runs b has reached its goal too, so only its pending callback is left to
  // drop.
  oa.onComplete = [&] { b->removeSelf(); };
  TweenOpts ob = oa;
  ob.onComplete = [&] { bCalled = true; };
  tweens.to(a, p, oa);
  tweens.to(b, p, ob);
  tweens.update(100);
  EXPECT_FALSE(bCalled);
}

TEST_F(TweenTest, TweenOnARemovedNodeIsNeverMade) {
  auto r = rect();
  r->removeSelf();
  TweenProps p;
  p.x = 1;
  EXPECT_EQ(tweens.to(r, p), 0u);
  EXPECT_EQ(tweens.to(nullptr, p), 0u);
}

TEST_F(TweenTest, GoalOfNoNumberLeavesItsPropertyAlone) {
  auto r = rect();
  r->x = 5;
  TweenProps p;
  p.x = std::nan("");
  p.y = INFINITY;
  p.alpha = 0;
  TweenOpts o;
  o.time = 100;
  tweens.to(r, p, o);
  tweens.update(0);
  tweens.update(100);
  EXPECT_EQ(r->x, 5);
  EXPECT_EQ(r->y, 0);
  EXPECT_EQ(r->alpha, 0) << "the other properties still move";
  auto field = std::make_shared<double>(1);
  // `to` skips a goal that is no number and still moves the rest, but a field tween has just one
  // goal, so none is made and the id is 0.
  EXPECT_EQ(tweens.value(field, field.get(), NAN), 0u);
}

TEST_F(TweenTest, LaterCreatedTweenWinsTheProperty) {
  auto r = rect();
  TweenProps toRight, toLeft;
  toRight.x = 100;
  toLeft.x = -100;
  TweenOpts o;
  o.time = 100;
  tweens.to(r, toRight, o);
  tweens.to(r, toLeft, o);
  EXPECT_EQ(tweens.countFor(r.get()), 2u);
  tweens.update(0);
  tweens.update(50);
  // Both tweens write in every update, the first 50 and then the later one -50, so the last write
  // stands.
  EXPECT_DOUBLE_EQ(r->x, -50);
  tweens.update(100);
  EXPECT_EQ(r->x, -100);
  EXPECT_EQ(tweens.countFor(r.get()), 0u);
}

TEST_F(TweenTest, TweenMadeInACallbackJoinsAfterTheUpdate) {
  auto r = rect();
  TweenProps first, then;
  first.x = 10;
  then.x = 20;
  TweenId made = 0;
  TweenOpts o;
  o.time = 100;
  o.onComplete = [&] {
    TweenOpts now;
    // With no duration this tween could finish at once, so x staying at 10 below shows that it
    // waits for the next update.
    now.time = 0;
    made = tweens.to(r, then, now);
  };
  tweens.to(r, first, o);
  tweens.update(100);
  EXPECT_EQ(r->x, 10);
  EXPECT_TRUE(tweens.running(made));
  // The finished tween has already left the list; the one counted is the new one.
  EXPECT_EQ(tweens.countFor(r.get()), 1u);
  tweens.update(133);
  EXPECT_EQ(r->x, 20);
  EXPECT_FALSE(tweens.running(made));
}

TEST_F(TweenTest, LineWidthAndStrokeWidthAreTheStroke) {
  auto line = std::make_shared<Line>();
  root->insert(line);
  line->strokeWidth = 4;
  TweenProps byWidth;
  byWidth.width = 0;
  TweenOpts o;
  o.time = 100;
  tweens.to(line, byWidth, o);
  tweens.update(0);
  tweens.update(50);
  // For a line, `width` moves the stroke: halfway from 4 to 0 is 2, while the node's own width is
  // left alone.
  EXPECT_DOUBLE_EQ(line->strokeWidth, 2);
  EXPECT_EQ(line->width, 0);

  auto group = Group::make(root.get());
  TweenProps stroke;
  stroke.strokeWidth = 9;
  stroke.alpha = 0;
  tweens.to(group, stroke, o);  // made at 50; a group has no stroke, only its alpha moves
  tweens.update(100);
  EXPECT_EQ(line->strokeWidth, 0);
  EXPECT_DOUBLE_EQ(group->alpha, 0.5);
  tweens.update(150);
  EXPECT_EQ(group->alpha, 0);
}

TEST_F(TweenTest, PlainFieldTweensWhileItsOwnerLives) {
  struct Light {
    double radius = 10;
  };
  auto light = std::make_shared<Light>();
  bool called = false;
  TweenOpts o;
  o.time = 100;
  o.onComplete = [&] { called = true; };
  // The first argument is the owner whose life guards the raw field pointer; the tween must not
  // keep it alive, or the reset below would free nothing.
  const TweenId id = tweens.value(light, &light->radius, 30, o);
  tweens.update(0);
  tweens.update(50);
  EXPECT_DOUBLE_EQ(light->radius, 20);
  light.reset();  // the field is gone with its owner
  tweens.update(100);
  EXPECT_FALSE(called);
  EXPECT_FALSE(tweens.running(id));

  // Nothing vouches for a field without an owner, and no field is no tween.
  double loose = 0;
  EXPECT_EQ(tweens.value(std::weak_ptr<void>(), &loose, 1), 0u);
  auto other = std::make_shared<Light>();
  EXPECT_EQ(tweens.value(other, nullptr, 1), 0u);
}

TEST_F(TweenTest, ZeroToZeroFieldTweenServesAsADelay) {
  // The value never changes, so only the callback's timing matters. The caller has to hold on to
  // `junk`, as the tween stops without calling back once the owner is gone.
  auto junk = std::make_shared<double>(0);
  int calls = 0;
  TweenOpts o;
  o.time = 300;
  o.onComplete = [&] { ++calls; };
  tweens.value(junk, junk.get(), 0, o);
  for (double t = 0; t < 300; t += 33) tweens.update(t);
  EXPECT_EQ(calls, 0);
  tweens.update(300);
  // One more frame past the end shows that the callback is not repeated.
  tweens.update(333);
  EXPECT_EQ(calls, 1);
}

TEST(TweensInEngine, TweensRunOnTheEngineClockAndStopWithTheirNode) {
  HeadlessApp app;  // 33 ms frames
  auto r = Rect::make(nullptr, 0, 0, 10, 10);
  TweenProps p;
  // 330 units in 330 ms is one per millisecond, so x equals the clock: 165 at the frame at 165.
  p.x = 330;
  TweenOpts o;
  o.time = 330;
  tweenTo(r, p, o);
  app.step(1);  // the frame at 0 starts it
  app.step(5);  // frames at 33 .. 165
  EXPECT_DOUBLE_EQ(r->x, 165);
  r->removeSelf();
  app.step(2);
  EXPECT_DOUBLE_EQ(r->x, 165);
  // This is the free function that returns the engine's list. In a TweenTest the member of the
  // same name would hide it.
  EXPECT_EQ(tweens().count(), 0u);
}

}  // namespace
