// The power-up orbs (spin, breath, shrink and fade near the light, the one
// absorption and its owner calls), the chakra bomb (fuse, flight, blast and
// its fade), and the turret, on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "gameplay/glow.h"
#include "gameplay/nova.h"
#include "gameplay/proximity.h"
#include "gameplay/supernova.h"
#include "gameplay/turret.h"
#include "gameplay_recording_owner.h"

namespace {

using gameplay_test::RecordingOwner;
constexpr double kPi = std::numbers::pi;

// Base for the orb, bomb and turret tests. Two times run apart here: at() moves the virtual clock
// and its tweens, while an orb or bomb ages by the milliseconds passed to tick(), so a test can
// advance one without the other.
class OrbTest : public ::testing::Test {
 protected:
  OrbTest() { eng::setLogEcho(false); }
  // Draws off what a test scripted but did not use, so that leftovers cannot feed a later test.
  // The loop ends because a draw takes one scripted value away.
  ~OrbTest() override {
    while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
  }
  void at(double ms) {
    app_.backend().advanceClock(ms - app_.nowMs());
    app_.engine().stepFrame();
  }
  // A light at (0, 0) with radius 10.
  nova::PlayerReader light() { return nova::fixedSpot({0, 0, 10}); }
  // A new orb stands at (0, 0), the centre of the light, so its first tick absorbs it unless the
  // test moves it away before.
  std::shared_ptr<nova::Orb> makeNova(bool owned = true) {
    nova::Options o;
    o.player = light();
    o.lgref = owned ? &owner_ : nullptr;
    o.parent = &eng::stage();
    return nova::create(o);
  }
  std::shared_ptr<supernova::Orb> makeSupernova() {
    nova::Options o;
    o.player = light();
    o.lgref = &owner_;
    o.parent = &eng::stage();
    return supernova::create(o);
  }

  eng::HeadlessApp app_;
  RecordingOwner owner_;
};

// ---------------------------------------------------------------------------
// Orbs

TEST_F(OrbTest, NewOrbsAreUnscaledOpaqueWithTheirHitBoxes) {
  auto n = makeNova();
  auto s = makeSupernova();
  struct Row {
    nova::Orb* orb;
    double side;
    const char* picture;
  };
  for (const Row& r : {Row{n.get(), 54, "imgs/nova.png"}, Row{s.get(), 96, "imgs/supernova.png"}}) {
    SCOPED_TRACE(r.picture);
    EXPECT_DOUBLE_EQ(r.orb->x, 0);
    EXPECT_DOUBLE_EQ(r.orb->xScale, 1);
    EXPECT_DOUBLE_EQ(r.orb->alpha, 1);
    ASSERT_TRUE(r.orb->hitbox);
    EXPECT_EQ(r.orb->hitbox->parent(), r.orb->bomb.get());
    EXPECT_DOUBLE_EQ(r.orb->hitbox->width, r.side);
    EXPECT_DOUBLE_EQ(r.orb->hitbox->height, r.side);
    EXPECT_DOUBLE_EQ(r.orb->hitbox->alpha, 0);
    EXPECT_TRUE(r.orb->hitbox->isHitTestable);
    EXPECT_EQ(r.orb->picture->path(), r.picture);
  }
  // The Light Bomb's picture lies over its hit box; the Electroblast's
  // under it, with the bolt on top.
  EXPECT_GT(n->bomb->indexOf(n->picture.get()), n->bomb->indexOf(n->hitbox.get()));
  EXPECT_LT(s->bomb->indexOf(s->picture.get()), s->bomb->indexOf(s->hitbox.get()));
  EXPECT_EQ(s->bomb->indexOf(s->bolt.get()), 2);
}

TEST_F(OrbTest, ScaleAndAlphaByDistanceToTheLight) {
  struct Row {
    double c;      // centre distance
    double alpha;  // after the tick
    double k;      // size factor
  };
  // The light's radius is 10, so the gap to the rim is d = c - 10. The size factor falls from 1 at
  // d = 100 towards 0.05 at the rim: c = 60 gives 0.05 + 0.95 * 50 / 100 = 0.525. Alpha is c / 30
  // capped at 1, hence 0.5 at c = 15.
  const Row rows[] = {
      {500, 1, 1},    {111, 1, 1},   {110, 1, 1},  // d = 100: the shrink begins
      {60, 1, 0.525}, {30, 1, 0.24}, {20, 2.0 / 3, 0.145}, {15, 0.5, 0.0975}, {12, 0.4, 0.069},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.c);
    // A fresh orb per row starts its breath at 0. The factors 0.6 and 0.8 put it at distance c: 60
    // gives (36, 48).
    auto orb = makeNova();
    orb->x = r.c * 0.6;
    orb->y = r.c * 0.8;
    // 500 ms into the breath: at its widest, k (1 + 1/7).
    orb->tick(500);
    EXPECT_NEAR(orb->alpha, r.alpha, 1e-9);
    EXPECT_NEAR(orb->xScale, r.k * (1 + 1.0 / 7), 1e-9);
    EXPECT_DOUBLE_EQ(orb->yScale, orb->xScale);
    EXPECT_FALSE(orb->absorbed());
  }
}

TEST_F(OrbTest, OrbBreathesAndSpins) {
  auto orb = makeNova();
  orb->x = 1000;
  struct Row {
    double dt, scale, rotation;
  };
  // Cumulative: 500, 1000, 1500, 2000 (breath back at 0), 8000.
  const Row rows[] = {{500, 1 + 1.0 / 7, 30},
                      {500, 1, 60},
                      {500, 1 - 1.0 / 7, 90},
                      {500, 1, 120},
                      {6000, 1, 120 + 360 - 360}};
  // The ticks add up on one orb. It turns 60 degrees a second, 30 per 500 ms, and breathes by 1/7
  // over 2000 ms. The last row adds three whole breaths and one full turn, so the rotation must
  // wrap from 480 to 120.
  for (const Row& r : rows) {
    orb->tick(r.dt);
    EXPECT_NEAR(orb->xScale, r.scale, 1e-9);
    EXPECT_NEAR(orb->rotation, r.rotation, 1e-9);
  }
  // Compared with 0, EXPECT_DOUBLE_EQ leaves practically no slack: the phase itself must return to
  // 0, without a growing total or a rounding remainder.
  EXPECT_DOUBLE_EQ(orb->phase, 0);
}

TEST_F(OrbTest, AbsorptionCallsRdestroyThenTheThreeRewardsOnce) {
  struct Row {
    bool super;
    double life;
    nlohmann::json swell;
    int photons;
  };
  // The plain orb needs json::object() because a default json is null, which differs from an empty
  // object. The nested braces in the other row build an object, not an array.
  const Row rows[] = {{false, 16, nlohmann::json::object(), 4}, {true, 64, {{"size", 1.3}}, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.super);
    owner_.clear();
    std::shared_ptr<nova::Orb> orb =
        r.super ? std::static_pointer_cast<nova::Orb>(makeSupernova()) : makeNova();
    int removals = 0;
    // Starts at a count the owner does not reach here, so the 0 checked below proves that the hook
    // ran, and ran before the rewards.
    std::size_t callsBeforeRemoval = 99;
    orb->rdestroy = [&] {
      ++removals;
      callsBeforeRemoval = owner_.calls().size();
    };
    orb->tick(16);
    EXPECT_TRUE(orb->absorbed());
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(callsBeforeRemoval, 0u);
    EXPECT_EQ(owner_.names(),
              (std::vector<std::string>{"playerGainLife", "playerShowAbsorbEffect", "addPhotons"}));
    EXPECT_EQ(owner_.calls()[0].args[0], r.life);
    EXPECT_EQ(owner_.calls()[1].args[0], r.swell);
    EXPECT_EQ(owner_.calls()[2].args[0], r.photons);
    // This hook leaves the orb in place on the light, so these ticks would pay out again if
    // absorption did not latch.
    for (int i = 0; i < 20; ++i) orb->tick(16);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(owner_.calls().size(), 3u);
  }
}

TEST_F(OrbTest, OrbStillListedWithoutRdestroyIsAbsorbedOnce) {
  auto orb = makeNova();
  for (int i = 0; i < 50; ++i) orb->tick(33);
  EXPECT_EQ(owner_.count("playerGainLife"), 1u);
  EXPECT_EQ(owner_.count("addPhotons"), 1u);
}

TEST_F(OrbTest, OrbAbsorbedExactlyOnTheRim) {
  auto orb = makeNova();
  orb->x = 6;
  orb->y = 8;  // 10 from the centre: on the rim
  orb->tick(16);
  EXPECT_TRUE(orb->absorbed());
  EXPECT_EQ(owner_.count("playerGainLife"), 1u);
}

TEST_F(OrbTest, RdestroyThatDropsTheOrbLeavesTheTickSafe) {
  std::vector<std::shared_ptr<nova::Orb>> list{makeNova(), makeNova()};
  for (auto& o : list) {
    // The hook captures a raw pointer: with a shared one the orb would hold itself, and
    // first.expired() could not become true.
    o->rdestroy = [&list, raw = o.get()] {
      std::erase_if(list, [raw](const auto& p) { return p.get() == raw; });
      raw->removeSelf();
    };
  }
  // Each absorption drops the list's hold, the last one on the orb, from
  // inside the orb's own tick.
  std::weak_ptr<nova::Orb> first = list.front();
  // The tick is called through the list entry that its own hook erases. It has to keep the orb
  // alive until the rewards, which follow rdestroy, are paid; the final count of two shows that
  // they arrive.
  list.front()->tick(16);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(list.size(), 1u);
  list.front()->tick(16);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(owner_.count("addPhotons"), 2u);
}

TEST_F(OrbTest, ListWalkSkipsOrbsThatLeftAndDefersOrbsThatCame) {
  // Three orbs on the light; the first one's absorption also takes the
  // third off the list (a restart would), and the owner's reward makes a
  // new orb on the light.
  std::vector<std::shared_ptr<nova::Orb>> list{makeNova(), makeNova(), makeNova()};
  nova::Orb* third = list[2].get();
  auto drop = [&list](nova::Orb* o) {
    std::erase_if(list, [o](const auto& p) { return p.get() == o; });
  };
  // Runs in the middle of the walk and both shrinks and grows the vector, which may move its
  // storage, so tickAll cannot rely on plain iterators into it.
  list[0]->rdestroy = [&, first = list[0].get()] {
    drop(first);
    drop(third);
    list.push_back(makeNova());
  };
  list[1]->rdestroy = [&, second = list[1].get()] { drop(second); };
  nova::tickAll(list, 16);
  // The first and second orb paid. The third was dropped before its turn, and the new one, though
  // on the light, waits for the next walk, which makes the count 3.
  EXPECT_EQ(owner_.count("addPhotons"), 2u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0]->absorbed());
  nova::tickAll(list, 16);
  EXPECT_EQ(owner_.count("addPhotons"), 3u);
}

TEST_F(OrbTest, TappedOrbIsNeverAbsorbed) {
  auto orb = makeNova();
  orb->exploded = true;
  const double rot = orb->rotation;
  for (int i = 0; i < 10; ++i) orb->tick(100);
  EXPECT_FALSE(orb->absorbed());
  EXPECT_TRUE(owner_.calls().empty());
  EXPECT_DOUBLE_EQ(orb->rotation, rot);
}

TEST_F(OrbTest, KeepScaleLeavesTheScaleButStillFadesAndAbsorbs) {
  auto orb = makeNova();
  orb->x = 15;
  // With true the tick leaves the scale alone; otherwise a gap of 5 would set it to 0.0975 * (1 +
  // 1/7). The alpha of 15 / 30 applies either way.
  orb->tick(500, true);
  EXPECT_DOUBLE_EQ(orb->xScale, 1);
  EXPECT_NEAR(orb->alpha, 0.5, 1e-9);
  orb->x = 5;
  orb->tick(500, true);
  EXPECT_DOUBLE_EQ(orb->xScale, 1);
  EXPECT_TRUE(orb->absorbed());
}

TEST_F(OrbTest, AbsorptionCancelsTheOwnersTransition) {
  auto orb = makeNova();
  orb->x = 100;
  eng::TweenProps p;
  p.x = 0;
  eng::TweenOpts o;
  o.time = 7000;
  orb->transition = eng::tweenTo(orb, p, o);
  // The frame moves the tween but does not tick the orb, so the orb can near the centre without
  // being absorbed yet.
  at(app_.nowMs() + 6950);  // nearly there
  ASSERT_TRUE(eng::tweens().running(orb->transition));
  // Copied first, because absorption sets the orb's own handle to 0 and the check below needs the
  // old one.
  const auto tween = orb->transition;
  orb->x = 0;
  orb->tick(16);
  EXPECT_FALSE(eng::tweens().running(tween));
  EXPECT_EQ(orb->transition, 0u);
}

TEST_F(OrbTest, OrbWithoutOwnerOrLightIsSafe) {
  auto orb = makeNova(false);
  orb->tick(16);
  EXPECT_TRUE(orb->absorbed());
  EXPECT_TRUE(owner_.calls().empty());

  nova::Options o;  // no light at all: never absorbed, full size
  auto lost = nova::create(o);
  lost->tick(500);
  EXPECT_FALSE(lost->absorbed());
  EXPECT_NEAR(lost->xScale, 1 + 1.0 / 7, 1e-9);
}

TEST_F(OrbTest, OrbFollowsALiveLightAndIgnoresAGoneOne) {
  auto l = glow::create();
  l->setRadius(40);
  l->x = 300;
  l->y = 300;
  nova::Options o;
  o.player = nova::follow(l);
  o.lgref = &owner_;
  auto orb = nova::create(o);
  orb->x = 300;
  orb->y = 400;
  orb->tick(500);
  EXPECT_NEAR(orb->xScale, nova::sizeFactor(60) * (1 + 1.0 / 7), 1e-9);
  // Frees the light, which follow() must not keep alive. The orb then goes to the light's old
  // centre, where a remembered position would absorb it.
  l.reset();
  orb->x = 300;
  orb->y = 300;
  orb->tick(500);
  EXPECT_FALSE(orb->absorbed());
}

TEST_F(OrbTest, AlmanacLightFarAwayNeverAbsorbs) {
  nova::Options o;
  o.player = nova::fixedSpot({10000, 10000, 10});
  o.lgref = &owner_;
  auto orb = nova::create(o);
  for (int i = 0; i < 100; ++i) orb->tick(33);
  EXPECT_FALSE(orb->absorbed());
  EXPECT_DOUBLE_EQ(orb->alpha, 1);
}

TEST_F(OrbTest, BoltJumpsOnItsCircleEvery280Ms) {
  auto orb = makeSupernova();
  orb->x = 1000;
  ASSERT_TRUE(orb->bolt);
  EXPECT_DOUBLE_EQ(orb->bolt->anchorX, 0);
  EXPECT_DOUBLE_EQ(orb->bolt->anchorY, 1);
  EXPECT_DOUBLE_EQ(orb->bolt->x, 0);
  EXPECT_DOUBLE_EQ(orb->bolt->y, 25);
  EXPECT_EQ(orb->bolt->sequence(), "main");
  // A jump draws one integer and uses it as the angle in degrees on a circle of radius 25. The
  // first, 90, lands on (0, 25), where the bolt already stands, so rotation and isPlaying are what
  // reveal that jump.
  eng::rng().scriptIntegers({90, 0, 225});
  orb->tick(279);
  EXPECT_DOUBLE_EQ(orb->bolt->y, 25);
  EXPECT_FALSE(orb->bolt->isPlaying());
  struct Row {
    double rho;
  };
  for (const Row& r : {Row{90}, Row{0}, Row{225}}) {
    // 279 ms have already passed, so 1 ms completes the first period; the later jumps need a full
    // 280.
    orb->tick(r.rho == 90 ? 1 : 280);
    SCOPED_TRACE(r.rho);
    EXPECT_DOUBLE_EQ(orb->bolt->rotation, r.rho);
    EXPECT_NEAR(orb->bolt->x, 25 * std::cos(r.rho * kPi / 180), 1e-9);
    EXPECT_NEAR(orb->bolt->y, 25 * std::sin(r.rho * kPi / 180), 1e-9);
    EXPECT_TRUE(orb->bolt->isPlaying());
  }
}

// ---------------------------------------------------------------------------
// The chakra bomb

class BombTest : public OrbTest {
 protected:
  // Overwrites lgref and parent, so a test that wants another owner has to call proximity::create
  // itself.
  std::shared_ptr<proximity::Bomb> make(proximity::Options o) {
    o.lgref = &owner_;
    o.parent = &eng::stage();
    return proximity::create(o);
  }
};

TEST_F(BombTest, FuseOf800GoesOffOnTheEighthTenthOfASecond) {
  proximity::Options o;
  o.x = 40;
  o.y = 50;
  o.t = 800;
  o.size = 1;
  auto b = make(o);
  EXPECT_DOUBLE_EQ(b->fuse(), 800);
  // Seven ticks leave 100 ms on the fuse. The eighth brings it to exactly 0, which already counts
  // as burnt out.
  for (int i = 0; i < 7; ++i) b->tick(100);
  EXPECT_TRUE(owner_.calls().empty());
  EXPECT_FALSE(b->exploded);
  const double t0 = app_.nowMs();
  b->tick(100);
  EXPECT_TRUE(b->exploded);
  ASSERT_EQ(owner_.calls().size(), 1u);
  EXPECT_EQ(owner_.calls()[0].name, "callExplosion");
  EXPECT_EQ(owner_.calls()[0].args[0],
            (nlohmann::json{{"x", 40}, {"y", 50}, {"radius", 220}, {"etype", "chakra"}}));
  // Neither more ticks nor a direct call gives a second blast. These 500 ms of ticks do not
  // advance the fade either: it runs on the virtual clock, from t0 to t0 + 350.
  for (int i = 0; i < 5; ++i) b->tick(100);
  b->doExplosion();
  EXPECT_EQ(owner_.calls().size(), 1u);

  at(t0 + 340);
  EXPECT_FALSE(b->deleteFlag);
  EXPECT_GT(b->alpha, 0);
  at(t0 + 350);
  EXPECT_TRUE(b->deleteFlag);
  EXPECT_DOUBLE_EQ(b->alpha, 0);
}

TEST_F(BombTest, BlastRadiusIgnoresTheSizeAndTheFuseDefaultsTo1500) {
  for (double size : {1.0, 3.0}) {
    owner_.clear();
    proximity::Options o;
    o.size = size;
    auto b = make(o);
    EXPECT_DOUBLE_EQ(b->fuse(), 1500);
    // The size scales the inner group alone; the bomb itself stays at 1, and so does the reported
    // radius of 220.
    EXPECT_DOUBLE_EQ(b->bomb->xScale, size);
    EXPECT_DOUBLE_EQ(b->xScale, 1);
    b->tick(1499);
    EXPECT_FALSE(b->exploded);
    b->tick(1);
    ASSERT_EQ(owner_.calls().size(), 1u);
    EXPECT_EQ(owner_.calls()[0].args[0]["radius"], 220);
  }
}

TEST_F(BombTest, CountdownReadsThreeTwoOneAndStaysHidden) {
  proximity::Options o;
  o.t = 900;
  auto b = make(o);
  ASSERT_TRUE(b->countdown);
  EXPECT_FALSE(b->countdown->isVisible);
  EXPECT_EQ(b->countdown->text(), "3");
  struct Row {
    double dt;
    const char* text;
  };
  // The text counts thirds of the 900 ms fuse and changes exactly on the boundary: 800 left reads
  // 3, 600 reads 2, 300 reads 1. The ticks add up to 899, so the last row stops 1 ms before the
  // blast.
  for (const Row& r : {Row{100, "3"}, Row{200, "2"}, Row{300, "1"}, Row{299, "1"}}) {
    b->tick(r.dt);
    EXPECT_EQ(b->countdown->text(), r.text) << b->timeLeft();
  }
  EXPECT_FALSE(b->countdown->isVisible);
}

TEST_F(BombTest, ThrownBombFliesOnItsLongFuse) {
  proximity::Options o;
  o.t = 800;
  o.dir = vector2(1, 0);
  auto b = make(o);
  // A direction replaces the requested fuse of 800 with 15000. The ticks below add up to 1000 ms,
  // enough to have set off the short one.
  EXPECT_DOUBLE_EQ(b->fuse(), 15000);
  for (int i = 0; i < 10; ++i) b->tick(100);
  EXPECT_DOUBLE_EQ(b->x, 500);
  EXPECT_DOUBLE_EQ(b->y, 0);
  EXPECT_TRUE(owner_.calls().empty());
}

TEST_F(BombTest, ThrownBombStillMovesOnItsBlastFrameOnly) {
  proximity::Options o;
  o.dir = vector2(0, 2);  // taken as a direction
  auto b = make(o);
  // The direction (0, 2) is brought to length 1, so 14000 ms at 500 units a second give 7000; used
  // raw it would give 14000.
  b->tick(14000);
  EXPECT_DOUBLE_EQ(b->y, 7000);
  b->tick(1000);
  EXPECT_TRUE(b->exploded);
  // Blast at the point reached before the frame's move, then the move.
  EXPECT_EQ(owner_.calls()[0].args[0]["y"], 7000);
  EXPECT_DOUBLE_EQ(b->y, 7500);
  b->tick(1000);
  EXPECT_DOUBLE_EQ(b->y, 7500);
}

TEST_F(BombTest, OwnerSetsOffAFlyingBombOnceWhateverItsFlag) {
  proximity::Options o;
  o.dir = vector2(1, 0);
  auto b = make(o);
  // Goes off at once with the whole fuse left. As the flag is cleared next, the limit of one blast
  // must rest on other state in the bomb.
  b->doExplosion();
  b->exploded = false;  // an owner clearing it must not bring a second blast
  b->doExplosion();
  EXPECT_EQ(owner_.count("callExplosion"), 1u);
}

TEST_F(BombTest, BombDroppedDuringItsFadeIsNotTouched) {
  proximity::Options o;
  o.t = 100;
  auto b = make(o);
  const double t0 = app_.nowMs();
  b->tick(100);
  // The stage and the test both let go during the fade. The clock then passes its end, so the
  // completion must cope with a bomb that is gone.
  b->removeSelf();
  b.reset();
  at(t0 + 400);
  EXPECT_EQ(owner_.count("callExplosion"), 1u);
}

TEST_F(BombTest, BombTakenOffTheScreenStillGetsItsFlag) {
  proximity::Options o;
  o.t = 100;
  auto b = make(o);
  const double t0 = app_.nowMs();
  b->tick(100);
  // Leaving the stage does not cancel the fade: the test still holds the bomb, and the flag comes
  // at the usual 350 ms.
  b->removeSelf();
  at(t0 + 350);
  EXPECT_TRUE(b->deleteFlag);
}

TEST_F(BombTest, BombOfAGoneOwnerBlastsHarmlessly) {
  auto gone = std::make_unique<RecordingOwner>();
  proximity::Options o;
  o.t = 100;
  o.lgref = gone.get();
  // Created directly, since make() would put owner_ in place of the owner freed here. With no one
  // left to record the call, the exploded flag is what remains to check.
  auto b = proximity::create(o);
  gone.reset();
  b->tick(100);
  EXPECT_TRUE(b->exploded);
}

// ---------------------------------------------------------------------------
// The turret

TEST_F(OrbTest, TurretStandsTurnedAboutWithFiveShots) {
  turret::Options o;
  o.x = 120;
  o.y = 340;
  o.lgref = &owner_;
  auto t = turret::create(o);
  EXPECT_DOUBLE_EQ(t->x, 120);
  EXPECT_DOUBLE_EQ(t->y, 340);
  // The half turn is expected twice, on the turret and on its picture, so a change to either one
  // shows here.
  EXPECT_DOUBLE_EQ(t->rotation, 180);
  EXPECT_EQ(t->picture->path(), "imgs/totems/chakra.png");
  EXPECT_DOUBLE_EQ(t->picture->rotation, 180);
  EXPECT_EQ(t->shotsLeft, 5);
  EXPECT_DOUBLE_EQ(t->shootTimer.maxtime, 1500);
  EXPECT_DOUBLE_EQ(t->shootTimer.curtime, 0);
  EXPECT_FALSE(t->isDead || t->firstShot || t->deleteFlag);
  EXPECT_TRUE(t->target.expired());
  EXPECT_TRUE(owner_.calls().empty());
}

}  // namespace
