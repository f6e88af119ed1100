// Specters: their drawing per level, the hop of the per-frame rule, the
// owners' grab and fling through real touches, the throws against the screen
// edge, the damaged heads, the death flight, the level-0 wipeout, and what
// survives a restart or a lost owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "gameplay/enemy_flick.h"
#include "gameplay_recording_owner.h"

namespace {

using enemy_flick::FlickEnemy;
using eng::TouchPhase;
using gameplay_test::RecordingOwner;

// Takes Specters from their creation through hops, grabs and throws to their removal, on a
// headless engine with a 10 ms step. Two kinds of time are at work: update moves a hop by the dt
// it is given, while sprite frames, throws, fades and death flights advance only when the app
// steps. A test spawns a Specter into record_, then either calls update, sends touches through the
// engine's input, or starts a throw directly. A finished death flags the Specter and its list, and
// the list's sweep then destroys it.
constexpr double kFrameMs = 10;
const vector2 kCentre{320, 480};

// The model is a parameter because the size of the touch catcher depends on the device.
eng::HeadlessOptions options(const std::string& model = "Desktop") {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  o.device.model = model;
  return o;
}

class FlickTest : public ::testing::Test {
 protected:
  FlickTest() : app_(options()) {
    magicres::load(app_.engine().screen());
    // Calls that reach no owner stay out of the log unless a test turns the report on; the
    // destructor turns it off again for the next test.
    entity::setReportMissing(false);
  }
  ~FlickTest() override {
    // The Specters go before the resources they are drawn with.
    record_.destroyAll();
    magicres::unload();
    entity::setReportMissing(false);
  }
  // Stops only when the clock is past ms, so the frame at ms itself has run. The exact half-way
  // values below, such as an alpha of 0.25 at 150 of 300 ms, depend on this.
  void runThrough(double ms) {
    while (app_.nowMs() <= ms) app_.step(1);
  }
  // A Specter on the stage at `at`, walking down the screen, in the list,
  // with the owners' grab handler.
  std::shared_ptr<FlickEnemy> spawn(int lvl, vector2 at = kCentre, bool owned = true) {
    enemy_flick::NewOptions o;
    o.lvl = lvl;
    // Without an owner the Specter's calls must end at the null owner instead.
    o.lgref = owned ? &owner_ : nullptr;
    o.parent = &eng::stage();
    auto e = enemy_flick::create(o);
    enemy_flick::InitOptions init;
    init.start = at;
    init.goal = at.add(vector2(0, 1000));
    enemy_flick::FlingHooks h;
    // The hook runs before the throw takes a life, so a level-3 Specter is noted here with 3 lives
    // and has 2 afterwards.
    h.onFling = [this](FlickEnemy& f) { livesAtFling_.push_back(f.lives); };
    init.handleTouch = enemy_flick::makeGrabHandler(record_, h);
    e->init(init);
    // The list shares ownership. A test that loops over cases therefore calls r_destroy on each
    // Specter, or the old one would still take the next case's touch.
    record_.list.push_back(e);
    return e;
  }
  // Starts a throw without a finger; dir is the velocity in units per ms that a release would have
  // measured.
  void fling(FlickEnemy& e, vector2 dir) { e.beginDeathAnimationSequence({&record_, dir}); }
  eng::TouchRecord touch(TouchPhase phase, vector2 at, int id = 1) {
    return app_.touch(phase, id, at.x, at.y);
  }
  // A finger that takes the Specter at `from`, moves by `step` once per
  // frame for `moves` frames and lets go in the frame of its last move.
  void swipe(vector2 from, vector2 step, int moves, int id = 1) {
    // The clock steps before each move, so samples lie 10 ms apart and a step of 3.6 units means
    // 0.36 units per ms. The end adds no time and no distance.
    touch(TouchPhase::Began, from, id);
    vector2 at = from;
    for (int i = 0; i < moves; ++i) {
      app_.step(1);
      at = at.add(step);
      touch(TouchPhase::Moved, at, id);
    }
    touch(TouchPhase::Ended, at, id);
  }
  // Searches every channel, counted from 1, so the test does not depend on which one the sound was
  // given.
  bool grabSoundPlayed() {
    const eng::SoundId s = sound_->sound("sfx_e_flick_touch");
    for (int ch = 1; ch <= eng::Audio::kChannels; ++ch)
      if (app_.engine().audio().channel(ch).sound == s) return true;
    return false;
  }
  static vector2 at(const FlickEnemy& e) { return e.position(); }

  eng::HeadlessApp app_;
  std::unique_ptr<Raudio> sound_ = std::make_unique<Raudio>();
  RecordingOwner owner_;
  enemy_flick::FlickRecord record_;
  std::vector<int> livesAtFling_;
};

void expectNear(const vector2& got, const vector2& want, double eps = 1e-6) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
}

// ---------------------------------------------------------------------------
// Construction

TEST_F(FlickTest, DrawingPerLevel) {
  struct Case {
    int lvl;
    const char* feet;
    int feetW, feetH;
    const char* curl;
    int curlW, curlH;
  };
  // Level 0 has sheets of its own; levels 1 and 4 share theirs and differ only in the head.
  const Case cases[] = {
      {0, "imgs/e_flick/flick_feet0.png", 190, 287, "imgs/e_flick/flick_curl0.png", 180, 226},
      {1, "imgs/e_flick/flick_feet.png", 163, 261, "imgs/e_flick/flick_curl.png", 156, 207},
      {4, "imgs/e_flick/flick_feet.png", 163, 261, "imgs/e_flick/flick_curl.png", 156, 207},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lvl);
    enemy_flick::NewOptions o;
    o.lvl = c.lvl;
    auto e = enemy_flick::create(o);
    EXPECT_EQ(e->lives, c.lvl);
    EXPECT_EQ(e->dgroup->parent(), nullptr);  // the owner inserts it
    EXPECT_EQ(e->epos, kCentre);
    // Until init places it the drawing stays at the origin, although the goal already defaults to
    // the centre.
    EXPECT_EQ(e->position(), vector2(0, 0));
    EXPECT_EQ(e->head->path(), "imgs/e_flick/level_" + std::to_string(c.lvl) + ".png");
    EXPECT_EQ(e->feet->sheet().path(), c.feet);
    EXPECT_EQ(e->feet->sheet().spec().frameW, c.feetW);
    EXPECT_EQ(e->feet->sheet().spec().frameH, c.feetH);
    EXPECT_EQ(e->feet->sheet().spec().numFrames, 3);
    EXPECT_EQ(e->curl->sheet().path(), c.curl);
    EXPECT_EQ(e->curl->sheet().spec().frameW, c.curlW);
    EXPECT_EQ(e->curl->sheet().spec().frameH, c.curlH);
    EXPECT_EQ(e->curl->sheet().spec().numFrames, 9);
    EXPECT_EQ(e->smoke->sheet().path(), "imgs/e_flick/flick_smoke.png");
    EXPECT_EQ(e->smoke->sheet().spec().frameW, 533);
    EXPECT_EQ(e->smoke->sheet().spec().frameH, 351);
    EXPECT_EQ(e->smoke->sheet().spec().numFrames, 6);
    // Feet at half their height, the curl 10 above them, the smoke below.
    EXPECT_DOUBLE_EQ(e->feet->y, c.feetH / 2.0);
    EXPECT_DOUBLE_EQ(e->curl->y, c.feetH / 2.0 - 10);
    EXPECT_FALSE(e->curl->isVisible);
    EXPECT_DOUBLE_EQ(e->smoke->x, -4);
    EXPECT_DOUBLE_EQ(e->smoke->y, c.feetH + 40.0);
    // The head on top of everything.
    EXPECT_EQ(e->dgroup->child(e->dgroup->numChildren() - 1), e->head);
  }
}

TEST_F(FlickTest, CatcherIsAnInvisibleOutlineThatLeadsBackToTheSpecter) {
  auto e = spawn(2);
  const auto& c = *e->evcatcher;
  // Larger than the head, so that a finger beside it still catches the Specter.
  EXPECT_DOUBLE_EQ(c.width, e->head->contentWidth() * 1.6);
  EXPECT_DOUBLE_EQ(c.height, e->head->contentHeight() * 1.6);
  EXPECT_FALSE(c.hasFill);
  EXPECT_DOUBLE_EQ(c.strokeWidth, 2);
  EXPECT_FALSE(c.isVisible);
  // An invisible object would normally be passed over by touches; this flag keeps it reachable.
  EXPECT_TRUE(c.isHitTestable);
  EXPECT_TRUE(c.hasTouchListeners());
  EXPECT_EQ(enemy_flick::enemyOf(e->evcatcher.get()), e);
  EXPECT_EQ(enemy_flick::enemyOf(e->head.get()), e);
  // The drawing holds only a weak reference, so it cannot keep its Specter alive.
  EXPECT_EQ(entity::findBackRef(*e->dgroup)->original_object.lock(), e);
  EXPECT_DOUBLE_EQ(e->getHeadRadius(), e->head->contentHeight() / 4);
}

TEST(FlickDevice, CatcherOnAnIPadIsSmaller) {
  eng::HeadlessApp app(options("iPad2,1"));
  auto e = enemy_flick::create();
  EXPECT_DOUBLE_EQ(e->evcatcher->width, e->head->contentWidth() * 1.3);
}

TEST_F(FlickTest, InitPlacesAndTurnsItTowardItsGoal) {
  struct Case {
    vector2 goal;
    double rotation;
  };
  // Rotation 0 faces up and grows clockwise: right is 90, down 180, left -90.
  const Case cases[] = {{{320, 1000}, 180}, {{320, 0}, 0}, {{1000, 480}, 90}, {{0, 480}, -90}};
  for (const Case& c : cases) {
    auto e = enemy_flick::create();
    // A leftover velocity that init has to clear.
    e->vel = {5, 5};
    enemy_flick::InitOptions o;
    o.start = kCentre;
    o.goal = c.goal;
    o.time_factor = 0.5;
    e->init(o);
    EXPECT_EQ(e->position(), kCentre);
    // The remainder treats angles a full turn apart as equal, so 270 would pass for -90.
    EXPECT_NEAR(std::remainder(e->dgroup->rotation - c.rotation, 360), 0, 1e-9);
    EXPECT_EQ(e->spos, kCentre);
    EXPECT_EQ(e->epos, c.goal);
    EXPECT_EQ(e->vel, vector2(0, 0));
    EXPECT_DOUBLE_EQ(e->time_factor, 0.5);
    EXPECT_FALSE(e->evcatcher->hasTouchListeners());  // no handler given
  }
}

// ---------------------------------------------------------------------------
// Hops

TEST_F(FlickTest, HopFollowsThePerFrameRule) {
  // Start at 150 u/s, lose 100 dt / 1000 each frame, move by vel dt / 1000;
  // the frame whose speed is below that loss ends the hop at rest.
  struct Case {
    double dt, factor;
    double firstStep;  // the move of the first frame
    int framesPerHop;  // the last one comes to rest
    double hop;        // the distance of one hop
  };
  // Only dt times factor counts. At 100 ms the loss is 10 a frame, so the speeds run 140, 130 and
  // so on down to 0; their sum, 1050, times 0.1 s gives 105 units in 15 frames. Half the factor
  // takes 30 frames of 50 ms and gets 108.75, so the length of a hop depends slightly on the frame
  // time.
  const Case cases[] = {
      {100, 1, 14, 15, 105},
      {100, 0.5, 7.25, 30, 108.75},  // 3 s of calls
      {1000.0 / 30, 1, 146.66666666666666 / 30, 45, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt * c.factor);
    auto e = spawn(1, {320, 100});
    e->time_factor = c.factor;
    // Far enough down that the Specter never arrives and its direction stays the same.
    const vector2 goal{320, 5000};
    e->update(c.dt, goal);
    expectNear(at(*e), {320, 100 + c.firstStep});
    EXPECT_TRUE(e->feet->isPlaying());
    // Counts from 1 because the first frame of the hop has already been made above.
    for (int i = 1; i < c.framesPerHop; ++i) e->update(c.dt, goal);
    expectNear(at(*e), {320, 100 + c.hop});
    EXPECT_LT(e->vel.magnitude(), enemy_flick::REST_SPEED);
    // The next frame starts the next hop from where this one ended.
    e->update(c.dt, goal);
    expectNear(at(*e), {320, 100 + c.hop + c.firstStep});
    e->r_destroy();
  }
}

TEST_F(FlickTest, HopLosesSpeedAlongTheDirectionOfEachFramesGoal) {
  auto e = spawn(1, {320, 100});
  e->update(100, {320, 5000});  // 140 u/s down the screen
  EXPECT_EQ(e->vel, vector2(0, 140));
  EXPECT_DOUBLE_EQ(e->dgroup->rotation, 180);
  // The goal moves to the right: the loss of this frame points there.
  e->update(100, {5000, 114});
  // The goal is level with the Specter, so its direction is (1, 0) and the loss of 10 comes off x
  // alone. The downward 140 stays, and a tenth of a second carries it by (-1, 14) from (320, 114).
  expectNear(e->vel, {-10, 140});
  EXPECT_DOUBLE_EQ(e->dgroup->rotation, 90);
  expectNear(at(*e), {319, 128});
}

TEST_F(FlickTest, FeetPlayOncePerHopInTheirOrder) {
  auto e = spawn(1);
  // This one call starts the hop and with it the feet. No later update follows, so nothing can
  // start a second run.
  e->update(kFrameMs, {320, 5000});
  const double t0 = app_.nowMs();
  // Five frames of 200 ms, each read 50 ms after its start to keep clear of the changes.
  const std::vector<int> frames{2, 1, 2, 3, 1};
  for (std::size_t k = 0; k < frames.size(); ++k) {
    runThrough(t0 + 200.0 * static_cast<double>(k) + 50);
    EXPECT_EQ(e->feet->sheetFrame(), frames[k]) << k;
  }
  // The run takes 1000 ms; after it the feet rest on frame 1.
  runThrough(t0 + 1100);
  EXPECT_FALSE(e->feet->isPlaying());
  EXPECT_EQ(e->feet->sheetFrame(), 1);
}

TEST_F(FlickTest, WalkingFramesShowTheFeetOnly) {
  auto e = spawn(1);
  // Turned on by hand, so the check below proves that update hides it.
  e->curl->isVisible = true;
  e->update(kFrameMs, {320, 5000});
  EXPECT_TRUE(e->feet->isVisible);
  EXPECT_FALSE(e->curl->isVisible);
  EXPECT_FALSE(e->smoke->isVisible);
  // The hop started the smoke's fade-in.
  runThrough(app_.nowMs() + 400);
  EXPECT_NEAR(e->smoke->alpha, 0.5, 0.02);
}

TEST_F(FlickTest, StandsStillWhileHeldThrownDyingOrFading) {
  struct Case {
    bool FlickEnemy::*flag;
    bool turns;
  };
  // Only a fading Specter keeps its angle; the others still turn though they do not move.
  const Case cases[] = {{&FlickEnemy::held, true},
                        {&FlickEnemy::isFlicked, true},
                        {&FlickEnemy::isDead, true},
                        {&FlickEnemy::fadeDeath, false}};
  for (const Case& c : cases) {
    auto e = spawn(1);
    // Opposite to the goal, so the angle tells which of the two points the Specter faces: 0 for
    // the throw's end, 180 for the goal.
    e->deathEndPos = {320, 0};  // where a throw would end: up the screen
    (*e).*c.flag = true;
    e->dgroup->rotation = 45;
    e->update(100, {320, 5000});
    EXPECT_EQ(at(*e), kCentre);
    EXPECT_EQ(e->vel, vector2(0, 0));
    // Held, the Specter faces its goal; thrown or dying, the throw's end.
    const double facing = c.flag == &FlickEnemy::held ? 180 : 0;
    EXPECT_DOUBLE_EQ(e->dgroup->rotation, c.turns ? facing : 45);
    e->r_destroy();
  }
  auto held = spawn(1);
  held->held = true;
  held->update(100, {320, 5000});
  EXPECT_TRUE(held->curl->isVisible);
  EXPECT_FALSE(held->feet->isVisible);
}

// ---------------------------------------------------------------------------
// Grab and fling, through the touch handler every owner uses

TEST_F(FlickTest, GrabTakesTheTouchAndCurlsUp) {
  auto e = spawn(2);
  // Ten units off the centre, so the jump under the finger shows.
  const auto rec = touch(TouchPhase::Began, {330, 490});
  EXPECT_EQ(rec.claimedBy, e->evcatcher.get());
  EXPECT_TRUE(e->held);
  EXPECT_EQ(e->touch_id, 1);
  EXPECT_EQ(at(*e), vector2(330, 490));  // jumps under the finger
  ASSERT_EQ(e->touches.size(), 1u);
  EXPECT_DOUBLE_EQ(e->touches[0].time, app_.nowMs());
  EXPECT_TRUE(e->curl->isPlaying());
  EXPECT_TRUE(grabSoundPlayed());
  // The catcher holds the focus of this finger until the touch ends, so its moves reach the
  // Specter.
  EXPECT_EQ(app_.engine().input().focus(1), e->evcatcher.get());

  // The finger drags it; only the last five samples stay.
  for (int i = 1; i <= 7; ++i) {
    app_.step(1);
    touch(TouchPhase::Moved, {330.0 + i, 490});
  }
  EXPECT_EQ(at(*e), vector2(337, 490));
  // The grab and seven moves make eight samples. The oldest three drop out, which leaves x from
  // 333 to 337.
  ASSERT_EQ(e->touches.size(), 5u);
  EXPECT_DOUBLE_EQ(e->touches.front().x, 333);
  // Another finger neither moves nor releases it.
  touch(TouchPhase::Began, {100, 100}, 2);
  touch(TouchPhase::Moved, {120, 100}, 2);
  touch(TouchPhase::Ended, {120, 100}, 2);
  EXPECT_EQ(at(*e), vector2(337, 490));
  EXPECT_TRUE(e->held);
}

TEST_F(FlickTest, ReleaseFlingsOnlyAboveTheSpeedLimit) {
  struct Case {
    double perFrame;  // units moved in each 10 ms frame
    int moves;
    bool flings;
  };
  // The limit itself does not fling: 3.5 units in 10 ms is not enough, 3.6 is. One fast move will
  // do, since the grab counts as the other sample.
  const Case cases[] = {
      {3.5, 4, false},  // 0.35 u/ms exactly
      {3.6, 4, true},  {1, 4, false},
      {40, 1, true},   {0, 0, false},  // a began and an end: one sample
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perFrame);
    livesAtFling_.clear();
    auto e = spawn(3);
    // A release that does not fling must clear this, or the next hop would start with a stale
    // speed.
    e->vel = {3, 3};
    swipe(kCentre, {c.perFrame, 0}, c.moves);
    EXPECT_EQ(e->isFlicked, c.flings);
    // A fling costs one life; putting the Specter down costs none.
    EXPECT_EQ(e->lives, c.flings ? 2 : 3);
    EXPECT_EQ(livesAtFling_, c.flings ? std::vector<int>{3} : std::vector<int>{});
    if (!c.flings) {
      EXPECT_EQ(e->vel, vector2(0, 0));
    }
    // Every release lets go of the Specter and the touch.
    EXPECT_FALSE(e->held);
    EXPECT_FALSE(e->touch_id);
    EXPECT_TRUE(e->touches.empty());
    EXPECT_EQ(app_.engine().input().focus(1), nullptr);
    e->r_destroy();
  }
}

TEST_F(FlickTest, FlingVelocityComesFromTheOldestKeptSample) {
  auto e = spawn(4);
  // Slow at first, then 5 fast moves: the slow ones fall out of the window.
  touch(TouchPhase::Began, kCentre);
  vector2 p = kCentre;
  // Eight moves and the grab give nine samples, of which the last five stay. They span 40 ms, and
  // the three slow steps and the first fast one end before or at the oldest of them.
  for (double step : {0.1, 0.1, 0.1, 8.0, 8.0, 8.0, 8.0, 8.0}) {
    app_.step(1);
    p = p.add(vector2(0, -step));
    touch(TouchPhase::Moved, p);
  }
  touch(TouchPhase::Ended, p);
  ASSERT_TRUE(e->isFlicked);
  // The oldest kept sample is 4 frames back, 32 units below: 0.8 u/ms up.
  // Thrown from (320, 439.7) straight up, it lands on the top edge.
  expectNear(e->deathEndPos, {320, 0});
  runThrough(app_.nowMs() + 300);
  EXPECT_FALSE(e->isFlicked);
  expectNear(at(*e), {320, 0});
  // The throw ended at the edge with 3 of 4 lives left, and the head shows that number.
  EXPECT_EQ(e->head->path(), "imgs/e_flick/level_4_3.png");
}

TEST_F(FlickTest, ReleaseWithoutTimePassingNeverFlings) {
  auto e = spawn(2);
  touch(TouchPhase::Began, kCentre);
  // 280 units in no time at all: the release has to treat this as no speed instead of dividing by
  // zero.
  touch(TouchPhase::Moved, {600, 480});  // same frame, same clock
  touch(TouchPhase::Ended, {600, 480});
  EXPECT_FALSE(e->isFlicked);
  EXPECT_EQ(e->lives, 2);
  EXPECT_FALSE(e->held);
}

TEST_F(FlickTest, CancelledTouchDropsTheSpecter) {
  auto e = spawn(2);
  touch(TouchPhase::Began, kCentre);
  app_.step(1);
  // 80 units in 10 ms would be a fling if the touch ended normally.
  touch(TouchPhase::Moved, {400, 480});
  touch(TouchPhase::Cancelled, {400, 480});
  EXPECT_FALSE(e->isFlicked);
  EXPECT_FALSE(e->held);
  EXPECT_EQ(app_.engine().input().focus(1), nullptr);
  // It hops on from where the finger left it.
  e->update(100, {400, 5000});
  // The hop starts anew from rest, so the first 100 ms move it 14 units down from y = 480.
  EXPECT_EQ(at(*e), vector2(400, 494));
}

TEST_F(FlickTest, NoGrabWhileThrownDyingFadingFrozenOrHeld) {
  // A frozen Specter is refused as well, and so is one that is already held, so a second finger
  // cannot take it over.
  const std::vector<bool FlickEnemy::*> flags = {&FlickEnemy::isFlicked, &FlickEnemy::isDead,
                                                 &FlickEnemy::fadeDeath, &FlickEnemy::stopped,
                                                 &FlickEnemy::held};
  for (auto flag : flags) {
    auto e = spawn(2);
    (*e).*flag = true;
    const auto rec = touch(TouchPhase::Began, kCentre);
    // With no claim the touch stays free for whatever else might want it.
    EXPECT_EQ(rec.claimedBy, nullptr);
    EXPECT_EQ(at(*e), kCentre);
    EXPECT_TRUE(e->touches.empty());
    touch(TouchPhase::Ended, kCentre);
    e->r_destroy();
  }
}

// ---------------------------------------------------------------------------
// Throws and damage

TEST_F(FlickTest, ThrowLandsOnTheFirstEdgeItsRayCrosses) {
  struct Case {
    vector2 from, dir, lands;
  };
  // The ray is followed past 1000 times the velocity: (0.2, 0.1) needs 1600 times to cover the 320
  // units to the right edge and drops 160 on the way, to y = 640. With (0.01, 0) the wall is out
  // of reach, and 1000 times the velocity gives only 10 units.
  const Case cases[] = {
      {kCentre, {1, 0}, {640, 480}},
      {kCentre, {0, -1}, {320, 0}},
      {kCentre, {0.2, 0.1}, {640, 640}},
      // Toward a corner: the top edge is tried first.
      {kCentre, {-0.32, -0.48}, {0, 0}},
      {kCentre, {0.32, 0.48}, {640, 960}},
      // A ray that meets no edge: 1000 times the velocity.
      {{-100, 480}, {-1, 0}, {-1100, 480}},
      {kCentre, {0.01, 0}, {330, 480}},  // too short to reach a wall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir.toString());
    auto e = spawn(2, c.from);
    fling(*e, c.dir);
    expectNear(e->deathEndPos, c.lands);
    runThrough(app_.nowMs() + 150);
    // Out-quad: three quarters of the way at half the time, fully opaque.
    expectNear(at(*e), c.from.add(c.lands.subtract(c.from).cmult(0.75)), 1e-6);
    EXPECT_DOUBLE_EQ(e->dgroup->alpha, 1);
    runThrough(app_.nowMs() + 150);
    expectNear(at(*e), c.lands);
    // Level 2 still has a life after one throw, so it lands and is free to walk again.
    EXPECT_FALSE(e->isFlicked);
    EXPECT_FALSE(e->isDead);
    e->r_destroy();
  }
}

TEST_F(FlickTest, LevelFourFlingChainShowsTheDamageThenFliesAway) {
  auto e = spawn(4);
  for (int lives : {3, 2, 1}) {
    // The last throw left it on the right edge, so each round starts from the centre again.
    e->dgroup->x = kCentre.x;
    e->dgroup->y = kCentre.y;
    e->vel = {1, 1};
    fling(*e, {0.5, 0});
    EXPECT_TRUE(e->isFlicked);
    runThrough(app_.nowMs() + 300);
    EXPECT_FALSE(e->isFlicked);
    EXPECT_EQ(e->vel, vector2(0, 0));
    EXPECT_EQ(e->lives, lives);
    EXPECT_EQ(e->head->path(), "imgs/e_flick/level_4_" + std::to_string(lives) + ".png");
    // The damaged head is a new image and has to lead back to its Specter like the first one.
    EXPECT_EQ(enemy_flick::enemyOf(e->head.get()), e);
    EXPECT_FALSE(e->deleteFlag);
  }
  // The last fling: a death flight of 4000 times the velocity, not normalised.
  e->dgroup->x = kCentre.x;
  e->dgroup->y = kCentre.y;
  const double t0 = app_.nowMs();
  fling(*e, {0.5, -0.25});
  // The last life is gone, so this is a flight to death and no longer a throw against the edge.
  EXPECT_TRUE(e->isDead);
  EXPECT_FALSE(e->isFlicked);
  // 320 + 0.5 * 4000 = 2320 and 480 - 0.25 * 4000 = -520; the screen edges do not stop it.
  expectNear(e->deathEndPos, {2320, -520});
  runThrough(t0 + 3000);
  // Half the time gives half the way: the flight is linear, unlike the throw, and the alpha falls
  // evenly with it.
  expectNear(at(*e), {1320, -20});
  EXPECT_NEAR(e->dgroup->alpha, 0.5, 1e-9);
  runThrough(t0 + 5990);
  EXPECT_FALSE(e->deleteFlag);
  EXPECT_FALSE(record_.checkDelFlag);
  runThrough(t0 + 6000);
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_TRUE(record_.checkDelFlag);
  // No image is chosen for 0 lives; the head keeps the one it had.
  EXPECT_EQ(e->head->path(), "imgs/e_flick/level_4_1.png");
  // The flight only raised the flags; the sweep is what destroys the Specter and takes it off the
  // list.
  EXPECT_EQ(record_.sweep(), 1u);
  EXPECT_TRUE(e->r_destroyed);
  EXPECT_EQ(e->getHeadRadius(), 0);
  // Dying at a higher level does not call the wipeout, which belongs to level 0.
  EXPECT_TRUE(owner_.calls().empty());
}

TEST_F(FlickTest, LevelOneDiesAtItsFirstFling) {
  auto e = spawn(1);
  fling(*e, {0, 1});
  EXPECT_TRUE(e->isDead);
  EXPECT_EQ(e->lives, 0);
  expectNear(e->deathEndPos, {320, 4480});
}

TEST_F(FlickTest, LevelZeroThrowFadesThenFiresTheWipeoutOnce) {
  auto e = spawn(0);
  const double t0 = app_.nowMs();
  fling(*e, {0.3, 0.4});  // |dir| = 0.5: normalised, then 356 units
  EXPECT_TRUE(e->isDead);
  EXPECT_TRUE(e->isFlicked);
  // (0.3, 0.4) divided by 0.5 is (0.6, 0.8), and times 356 that is (213.6, 284.8). The strength of
  // the fling does not change the distance.
  expectNear(e->deathEndPos, {320 + 213.6, 480 + 284.8});
  runThrough(t0 + 150);
  // The fade is out-quad as well: half the time leaves a quarter of the alpha.
  EXPECT_NEAR(e->dgroup->alpha, 0.25, 1e-9);
  EXPECT_TRUE(owner_.calls().empty());
  runThrough(t0 + 290);
  EXPECT_FALSE(e->deleteFlag);
  runThrough(t0 + 300);
  EXPECT_DOUBLE_EQ(e->dgroup->alpha, 0);
  expectNear(at(*e), {533.6, 764.8});
  // The owner hears of it only when the fade has ended, not at the release.
  EXPECT_EQ(owner_.names(), std::vector<std::string>{"callWipeoutFlickE"});
  EXPECT_EQ(owner_.calls()[0].args, nlohmann::json::array());
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_TRUE(record_.checkDelFlag);
  EXPECT_FALSE(e->isFlicked);
  // A second fling of a dying Specter changes nothing.
  fling(*e, {1, 0});
  runThrough(t0 + 700);
  EXPECT_EQ(owner_.count("callWipeoutFlickE"), 1u);
  // The first fling took it from 0 to -1 and the second took nothing, so lives may be negative
  // here.
  EXPECT_EQ(e->lives, -1);
}

TEST_F(FlickTest, DegenerateHeadShowsOneStepMoreAndKeepsTheLives) {
  struct Case {
    int lvl, lives;
    const char* image;  // null: unchanged
  };
  // The image number is lives - 1: level 4 with 3 lives shows level_4_2. When that gives 0 or less
  // there is no such image and the head stays.
  const Case cases[] = {{2, 2, "imgs/e_flick/level_2_1.png"},
                        {0, 0, nullptr},
                        {1, 1, "imgs/e_flick/level_1_1.png"},
                        {4, 3, "imgs/e_flick/level_4_2.png"},
                        {4, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lvl * 10 + c.lives);
    auto e = spawn(c.lvl);
    e->lives = c.lives;
    const std::string before = e->head->path();
    e->degenerateHead();
    EXPECT_EQ(e->head->path(), c.image ? std::string(c.image) : before);
    EXPECT_EQ(e->lives, c.lives);
    EXPECT_EQ(enemy_flick::enemyOf(e->head.get()), e);
    // A replaced head is inserted last again, or the body would cover it.
    EXPECT_EQ(e->dgroup->child(e->dgroup->numChildren() - 1), e->head);
    e->r_destroy();
  }
}

TEST_F(FlickTest, UpdateHeadShowsTheLivesLeft) {
  struct Case {
    int lvl, lives;
    const char* image;
  };
  // A numbered image appears only for lives from 1 up to one below the level; full lives and none
  // at all both show the plain head.
  const Case cases[] = {{3, 2, "imgs/e_flick/level_3_2.png"},
                        {3, 3, "imgs/e_flick/level_3.png"},
                        {1, 1, "imgs/e_flick/level_1.png"},  // level 1 keeps its head
                        {2, 0, "imgs/e_flick/level_2.png"}};
  for (const Case& c : cases) {
    auto e = spawn(c.lvl);
    e->lives = c.lives;
    e->updateHead();
    EXPECT_EQ(e->head->path(), c.image) << c.lvl << " " << c.lives;
    e->r_destroy();
  }
}

// ---------------------------------------------------------------------------
// Lifetime

class WipeoutRestarts : public RecordingOwner {
 public:
  // Not owned; it must be set before the throw ends and outlive the owner's last wipeout.
  enemy_flick::FlickRecord* record = nullptr;
  void callWipeoutFlickE() override {
    RecordingOwner::callWipeoutFlickE();
    // Destroys the very Specter whose throw is ending, while its final step is still running.
    record->destroyAll();
  }
};

TEST_F(FlickTest, OwnerRestartingInsideTheWipeoutEndsTheThrowQuietly) {
  WipeoutRestarts owner;
  owner.record = &record_;
  enemy_flick::NewOptions o;
  o.lvl = 0;
  o.lgref = &owner;
  o.parent = &eng::stage();
  record_.list.push_back(enemy_flick::create(o));
  // The list holds the only lasting reference, so this weak one shows whether the ending throw
  // keeps the Specter longer than it should.
  std::weak_ptr<FlickEnemy> watched = record_.list[0];
  record_.list[0]->beginDeathAnimationSequence({&record_, {1, 0}});
  runThrough(app_.nowMs() + 300);
  EXPECT_EQ(owner.count("callWipeoutFlickE"), 1u);
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(record_.list.empty());
}

TEST_F(FlickTest, RestartDuringThrowsAndFlightsLeavesNothingBehind) {
  spawn(0);
  spawn(2);
  spawn(1);
  fling(*record_.list[0], {1, 0});
  fling(*record_.list[1], {1, 0});
  fling(*record_.list[2], {1, 0});
  // Taken before the restart, which empties the list.
  std::vector<std::weak_ptr<FlickEnemy>> watched(record_.list.begin(), record_.list.end());
  runThrough(app_.nowMs() + 100);
  record_.destroyAll();
  for (auto& w : watched) EXPECT_TRUE(w.expired());
  // Longer than the 6000 ms of a death flight, so any callback left over would have run by now.
  runThrough(app_.nowMs() + 7000);
  EXPECT_TRUE(owner_.calls().empty());
  EXPECT_FALSE(record_.checkDelFlag);
  // A running tween that survived its Specter would still be counted here.
  EXPECT_EQ(eng::tweens().count(), 0u);
}

TEST_F(FlickTest, SpecterOutlivingItsOwnerAndItsListFlagsOnlyItself) {
  auto owner = std::make_unique<RecordingOwner>();
  auto record = std::make_unique<enemy_flick::FlickRecord>();
  enemy_flick::NewOptions o;
  o.lvl = 0;
  o.lgref = owner.get();
  auto e = enemy_flick::create(o);
  e->beginDeathAnimationSequence({record.get(), {1, 0}});
  // Both go while the throw is running, so its end may reach neither the owner nor the list.
  owner.reset();
  record.reset();
  runThrough(app_.nowMs() + 300);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(FlickTest, OwnerlessLevelZeroReachesTheNullOwner) {
  entity::setReportMissing(true);
  // Drops the lines of earlier tests, so a match can only come from this throw.
  eng::clearLoggedLines();
  auto e = spawn(0, kCentre, false);
  fling(*e, {1, 0});
  runThrough(app_.nowMs() + 300);
  const auto& lines = eng::loggedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[OWNER] missing callWipeoutFlickE"),
            lines.end());
  // The fixture's own owner was not passed in and must not be called in its place.
  EXPECT_TRUE(owner_.calls().empty());
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(FlickTest, DestroyTwiceRemovesTheDrawingOnceAndStopsEverything) {
  auto e = spawn(3);
  touch(TouchPhase::Began, kCentre);
  // Counted while the Specter is on the stage; two destroys may lower it by one only.
  const std::size_t onStage = eng::stage().numChildren();
  e->r_destroy();
  e->r_destroy();
  EXPECT_TRUE(e->r_destroyed);
  EXPECT_EQ(eng::stage().numChildren(), onStage - 1);
  // The finger is still down, so destroying has to give its focus back.
  EXPECT_EQ(app_.engine().input().focus(1), nullptr);
  // Nothing moves, grabs, throws or redraws a head afterwards.
  e->held = false;
  e->update(100, {320, 5000});
  EXPECT_EQ(at(*e), kCentre);
  fling(*e, {1, 0});
  // The refused fling does not even cost a life.
  EXPECT_EQ(e->lives, 3);
  e->updateHead();
  e->degenerateHead();
  // Neither call may build a new head on a destroyed Specter.
  EXPECT_EQ(e->head, nullptr);
  EXPECT_FALSE(enemy_flick::grabAndFling(*e, {}, record_));
}

TEST_F(FlickTest, HandlerOfAGoneListTakesNoTouch) {
  auto record = std::make_unique<enemy_flick::FlickRecord>();
  auto e = enemy_flick::create({2, &owner_, &eng::stage()});
  enemy_flick::InitOptions o;
  o.start = kCentre;
  o.goal = {320, 5000};
  o.handleTouch = enemy_flick::makeGrabHandler(*record);
  e->init(o);
  // The handler was made from this list and outlives it, so it has to notice that the list is gone
  // before using it.
  record.reset();
  EXPECT_EQ(touch(TouchPhase::Began, kCentre).claimedBy, nullptr);
  EXPECT_FALSE(e->held);
}

}  // namespace
