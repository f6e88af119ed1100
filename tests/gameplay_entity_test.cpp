// The contract between gameplay objects and their owners: the lifetime guard
// that keeps late tweens and delayed calls off dead objects and owners, the
// null owner, the back-references, the list record and its sweep.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "gameplay/entity.h"
#include "gameplay_recording_owner.h"
#include "tests/gameplay_owner_guard.h"

namespace {

using gameplay_test::RecordingOwner;

// A minimal class-instance object: a group with one dot, and a death that
// flags it at the end of a 300 ms fade, as the enemies do.
struct Probe : entity::Entity {
  // Counts the calls of destroyParts(), to show that a repeated r_destroy() does its work once.
  int partsDestroyed = 0;
  // Not owned. Null means no logging; otherwise the vector must outlive the probe, whose
  // destructor may still write to it.
  std::vector<std::string>* destroyLog = nullptr;
  std::string name;

  explicit Probe(std::string n = "") : name(std::move(n)) {
    dgroup = eng::Group::make(&eng::stage());
    eng::Circle::make(dgroup.get(), 0, 0, 4);
  }
  // Called here, and not left to a base destructor, because the virtual destroyParts() still
  // reaches Probe's version at this point. After an earlier r_destroy() it does nothing.
  ~Probe() override { r_destroy(); }

  template <class T>
  void die(entity::EnemyList<T>& record) {
    isDead = true;
    eng::TweenProps p;
    p.alpha = 0;
    eng::TweenOpts o;
    o.time = 300;
    // Two raw pointers with two different guards: the probe's own life cancels the tween before
    // `this` can dangle, while the watch tells whether the record still exists.
    o.onComplete = [this, rec = &record, alive = record.watch()] {
      deleteFlag = true;
      // Without this check a probe that outlives its list would write into freed memory.
      if (!alive.expired()) rec->checkDelFlag = true;
    };
    life().tweenTo(dgroup, p, std::move(o));
  }

  void destroyParts() override {
    ++partsDestroyed;
    if (destroyLog) destroyLog->push_back(name);
  }
};

class EntityTest : public ::testing::Test {
 protected:
  // Reporting is a global switch, so it is set to off before each test and again after it.
  EntityTest() : app_(options()) { entity::setReportMissing(false); }
  ~EntityTest() override { entity::setReportMissing(false); }
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    o.dtMs = 10;
    return o;
  }
  // Runs frames until one has run with the clock at `ms` or later.
  void runThrough(double ms) {
    while (app_.nowMs() <= ms) app_.step(1);
  }
  // The list shares ownership with the returned pointer, so a test decides by keeping or dropping
  // the result whether the probe outlives its list.
  std::shared_ptr<Probe> probe(entity::EnemyList<Probe>& list, std::string name = "") {
    auto p = std::make_shared<Probe>(std::move(name));
    list.list.push_back(p);
    return p;
  }
  eng::HeadlessApp app_;
};

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(EntityTest, LifetimeRunsItsCallbacksWhileItLasts) {
  // The timer and the tween are both started through the life and both finish, since nothing ends
  // it before 100 ms.
  entity::Lifetime life;
  int fired = 0, completed = 0;
  auto dot = eng::Circle::make(&eng::stage(), 0, 0, 4);
  life.after(50, [&] { ++fired; });
  eng::TweenProps p;
  p.x = 100;
  eng::TweenOpts o;
  o.time = 100;
  o.onComplete = [&] { ++completed; };
  life.tweenTo(dot, p, o);
  runThrough(100);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(completed, 1);
  EXPECT_DOUBLE_EQ(dot->x, 100);
}

TEST_F(EntityTest, EndedLifetimeCancelsTweensTimersAndGuards) {
  entity::Lifetime life;
  int fired = 0, completed = 0, guarded = 0;
  auto dot = eng::Circle::make(&eng::stage(), 0, 0, 4);
  double field = 0;
  life.after(50, [&] { ++fired; });
  eng::TweenProps p;
  p.x = 100;
  eng::TweenOpts o;
  o.time = 100;
  o.onComplete = [&] { ++completed; };
  life.tweenTo(dot, p, o);
  eng::TweenOpts slow;
  slow.time = 100;
  life.tweenValue(&field, 10, slow);
  // The wrapped function stays callable after the life has ended, but the call then does nothing.
  auto late = life.guard([&] { ++guarded; });
  // At 20 ms the tweens have moved their values and the 50 ms timer has not fired yet, so ending
  // the life now has to stop all of them midway.
  runThrough(20);
  const double xAtEnd = dot->x, fieldAtEnd = field;
  EXPECT_GT(xAtEnd, 0);

  life.end();
  life.end();  // twice is harmless
  runThrough(300);
  late();
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(guarded, 0);
  EXPECT_DOUBLE_EQ(dot->x, xAtEnd);
  EXPECT_DOUBLE_EQ(field, fieldAtEnd);
  EXPECT_EQ(eng::tweens().count(), 0u);
  EXPECT_EQ(eng::timers().count(), 0u);
  // Nothing new starts on an ended life.
  EXPECT_EQ(life.after(10, [&] { ++fired; }), 0u);
}

TEST_F(EntityTest, LifetimeMayEndInsideItsOwnCallback) {
  auto life = std::make_unique<entity::Lifetime>();
  int second = 0;
  // The callback frees the very life that is running it. The second timer is due at the same
  // moment and must be dropped, not run on a freed life.
  life->after(10, [&] { life.reset(); });
  life->after(10, [&] { ++second; });
  runThrough(50);
  EXPECT_EQ(life, nullptr);
  EXPECT_EQ(second, 0);
}

TEST_F(EntityTest, CopiedLifetimeHasItsOwnLife) {
  entity::Lifetime a;
  int fired = 0;
  a.after(10, [&] { ++fired; });
  // The copy does not share the original's life, so ending it leaves the original's pending timer
  // alone.
  entity::Lifetime b = a;
  b.end();
  EXPECT_TRUE(a.alive());
  runThrough(20);
  EXPECT_EQ(fired, 1);
}

// ---------------------------------------------------------------------------
// Owners

TEST_F(EntityTest, NoOwnerMeansTheSharedNullOwner) {
  EXPECT_EQ(&entity::safeOwner(nullptr), &entity::nullOwner());
  RecordingOwner owner;
  EXPECT_EQ(&entity::safeOwner(&owner), &owner);

  // An empty reference never hands out null through get(); raw() is the way to see that there is
  // no owner.
  entity::OwnerRef none;
  EXPECT_FALSE(none.present());
  EXPECT_EQ(&none.get(), &entity::nullOwner());
  EXPECT_EQ(none.raw(), nullptr);
  // Every operation of the null owner is safe; the optional ones are absent.
  entity::Owner& o = none.get();
  // The optional operations are reported as absent, and calling them regardless does no harm.
  EXPECT_FALSE(o.hasRegisterKill());
  EXPECT_FALSE(o.hasEnemyTapShoot());
  o.registerKill("fogmite", std::nullopt);
  o.callWipeoutTapE();
  o.createFog({1, 2});
  o.createGlowBullet({1, 2});
  o.enemyTapShoot(nullptr);
  EXPECT_EQ(o.createSlashEinner({}), nullptr);
  entity::LightDestroyRequest destroyAnim;
  destroyAnim.onComplete = [] {};
  o.showLightDestroyAnim(destroyAnim);
  EXPECT_EQ(o.tutorialHost(), nullptr);
}

TEST_F(EntityTest, OwnerRefFallsBackOnceTheOwnerIsGone) {
  auto owner = std::make_unique<RecordingOwner>();
  entity::OwnerRef ref = owner.get();
  EXPECT_TRUE(ref.present());
  ref->flashScreen();
  EXPECT_EQ(owner->count("flashScreen"), 1u);

  // A delayed call of an object that outlives its owner reaches the null
  // owner, never the freed one.
  entity::setReportMissing(true);
  eng::clearLoggedLines();
  entity::Lifetime life;
  // The callback copies the reference, not a pointer to the owner. The life is still running when
  // the timer fires, so the call does happen, and the reference has to find out that the owner is
  // gone.
  life.after(100, [ref] { ref->flashScreen(); });
  owner.reset();
  EXPECT_FALSE(ref.present());
  EXPECT_EQ(ref.raw(), nullptr);
  runThrough(150);
  const auto& lines = eng::loggedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[OWNER] missing flashScreen"), lines.end());
}

// An almanac page that offers one operation.
struct FogPage : entity::Owner {
  // Shows that calls of the offered operation reach the override and not the default.
  int fogs = 0;
  void createFog(const vector2&) override { ++fogs; }
};

// Every test fails when an owner it drives reaches a default operation, in
// every build, so a screen that forgot a callback shows.
TEST_F(EntityTest, AnOwnerThatReachesADefaultOperationFailsTheTest) {
  // The macro catches the expected failure and checks its text, so this test passes just because
  // the default operation was reported.
  EXPECT_NONFATAL_FAILURE(FogPage().callWipeoutSlashE(),
                          "FogPage does not implement callWipeoutSlashE");
  FogPage page;
  page.createFog({0, 0});                   // an operation it offers
  entity::nullOwner().callWipeoutSlashE();  // owner-less objects reach these on purpose
  {
    // The permission lasts only as long as this object, so missing operations count as failures
    // again after the block.
    owner_guard::AllowMissingOperations partialOnPurpose;
    page.callWipeoutSlashE();
  }
  EXPECT_EQ(page.fogs, 1);
}

TEST_F(EntityTest, MissingOperationsAreReportedOnlyWhenAsked) {
  // Needed for the whole test, since it calls default operations on purpose and would otherwise
  // fail through the guard.
  owner_guard::AllowMissingOperations partialOnPurpose;
  FogPage page;
  eng::clearLoggedLines();
  page.callWipeoutTapE();
  EXPECT_TRUE(eng::loggedLines().empty());

  entity::setReportMissing(true);
  page.callWipeoutTapE();
  // An operation the page implements leaves no report, which is why only two lines are expected.
  page.createFog({0, 0});
  page.registerKill("fogmite", std::nullopt);
  EXPECT_EQ(eng::loggedLines(), (std::vector<std::string>{"[OWNER] missing callWipeoutTapE",
                                                          "[OWNER] missing registerKill"}));
  EXPECT_EQ(page.fogs, 1);
}

TEST_F(EntityTest, RecordingOwnerLogsCallsInOrderAndCanHideOptionalOnes) {
  RecordingOwner owner;
  // The calls go through the base class, as gameplay objects make them, so they test the
  // overrides.
  entity::Owner& o = owner;
  o.createFog({3, 4});
  o.registerKill("tap", 2);
  entity::ExplosionRequest blast;
  // Only the place is set. The radius of 220 and the type "chakra" in the expected record come
  // from defaults.
  blast.x = 1;
  blast.y = 2;
  o.callExplosion(blast);
  o.playerShowAbsorbEffect({.size = 1.3});
  o.createRemains(5, 6);
  EXPECT_EQ(owner.names(), (std::vector<std::string>{"createFog", "registerKill", "callExplosion",
                                                     "playerShowAbsorbEffect", "createRemains"}));
  EXPECT_EQ(owner.calls()[0].args, nlohmann::json::parse(R"([{"x":3.0,"y":4.0}])"));
  EXPECT_EQ(owner.calls()[1].args, nlohmann::json::parse(R"(["tap",2])"));
  EXPECT_EQ(owner.calls()[2].args,
            nlohmann::json::parse(R"([{"x":1.0,"y":2.0,"radius":220.0,"etype":"chakra"}])"));
  EXPECT_EQ(owner.calls()[3].args, nlohmann::json::parse(R"([{"size":1.3}])"));
  EXPECT_EQ(owner.calls()[4].args, nlohmann::json::parse("[5.0,6.0]"));

  EXPECT_TRUE(o.hasRegisterKill());
  EXPECT_TRUE(o.hasEnemyTapShoot());
  // The flags change what the owner claims to offer at run time, so one class can play both kinds
  // of owner.
  owner.offerRegisterKill = false;
  owner.offerEnemyTapShoot = false;
  EXPECT_FALSE(o.hasRegisterKill());
  EXPECT_FALSE(o.hasEnemyTapShoot());
  ASSERT_NE(o.tutorialHost(), nullptr);
  EXPECT_FALSE(o.tutorialHost()->hasPauseTutorialPopup);
}

TEST_F(EntityTest, CopiedOwnerIsANewOwner) {
  auto a = std::make_unique<RecordingOwner>();
  // The copy must not take over the original's life mark. Otherwise destroying the original would
  // make references to the copy fall back to the null owner.
  RecordingOwner b = *a;
  entity::OwnerRef toB = &b;
  a.reset();
  EXPECT_TRUE(toB.present());
}

// ---------------------------------------------------------------------------
// Entities and back-references

TEST_F(EntityTest, DestroyTwiceRemovesTheGroupOnce) {
  auto p = std::make_shared<Probe>();
  // Taken after the probe has joined the stage, so the first destroy lowers it by one and the
  // second must not lower it again.
  const std::size_t before = eng::stage().numChildren();
  p->r_destroy();
  EXPECT_EQ(eng::stage().numChildren(), before - 1);
  EXPECT_TRUE(p->destroyed());
  EXPECT_TRUE(p->dgroup->destroyed());
  p->r_destroy();
  EXPECT_EQ(eng::stage().numChildren(), before - 1);
  EXPECT_EQ(p->partsDestroyed, 1);
}

TEST_F(EntityTest, BackRefsAreWeak) {
  auto p = std::make_shared<Probe>();
  auto head = eng::Circle::make(p->dgroup.get(), 0, 0, 8);
  EXPECT_EQ(entity::findBackRef(*head), nullptr);
  // backRef() creates the record on first use and returns the same one later, so obj and ridx end
  // up together. findBackRef() only looks, and gives null when there is none.
  entity::backRef(*head).obj = p->weakAs();
  entity::backRef(*head).ridx = 3;  // the same record again
  const entity::BackRef* ref = entity::findBackRef(*head);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->obj.lock().get(), p.get());
  EXPECT_EQ(ref->ridx, 3);
  // Frees the probe, since the back-reference does not count as a holder. The head is kept by the
  // test's own pointer, so its record can still be read.
  p.reset();
  EXPECT_TRUE(entity::findBackRef(*head)->obj.expired());
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(EntityTest, WalkStopsAtTheLengthItStartedWith) {
  std::vector<std::shared_ptr<int>> list;
  for (int i = 0; i < 3; ++i) list.push_back(std::make_shared<int>(i));
  std::vector<int> seen;
  // Each visit appends two children (the vector reallocates on the way).
  // The visit still reads its element after the list has grown.
  entity::walkStartingLength(list, [&](std::shared_ptr<int>& e) {
    // This can move the vector's storage. The lines after it still read e, so the walk must hand
    // out a reference that does not point into the vector.
    list.push_back(std::make_shared<int>(*e + 10));
    list.push_back(std::make_shared<int>(*e + 20));
    seen.push_back(*e);
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  // Three starting elements plus two for each of the three visits. The six new ones were not
  // visited.
  EXPECT_EQ(list.size(), 9u);
}

TEST_F(EntityTest, SweepDropsTheFlaggedKeepsTheOrderAndDestroysOnce) {
  std::vector<std::string> destroyed;  // outlives the record, whose end destroys the rest
  entity::EnemyList<Probe> record;
  for (const char* n : {"a", "b", "c", "d", "e"}) probe(record, n)->destroyLog = &destroyed;
  // The sweep has to cope with null entries. It drops them and counts them as removed, which makes
  // 3 together with "b" and "d".
  record.list.push_back(nullptr);  // a hole from some owner's bookkeeping
  record.list[1]->deleteFlag = true;
  record.list[3]->deleteFlag = true;

  // Without the request nothing is swept.
  EXPECT_EQ(record.sweep(), 0u);
  EXPECT_EQ(record.list.size(), 6u);

  record.checkDelFlag = true;
  EXPECT_EQ(record.sweep(), 3u);
  EXPECT_FALSE(record.checkDelFlag);
  std::vector<std::string> left;
  for (auto& p : record.list) left.push_back(p->name);
  EXPECT_EQ(left, (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "d"}));
}

TEST_F(EntityTest, AnObjectMadeDuringTheSweepStays) {
  struct Spawner : Probe {
    entity::EnemyList<Probe>* into = nullptr;
    // Appends to the list while the sweep is working on it. The new object must not be lost or
    // skipped over, and it lands behind the survivors.
    void destroyParts() override {
      Probe::destroyParts();
      into->list.push_back(std::make_shared<Probe>("child"));
    }
  };
  entity::EnemyList<Probe> record;
  auto s = std::make_shared<Spawner>();
  s->into = &record;
  s->deleteFlag = true;
  record.list.push_back(s);
  probe(record, "other");
  record.checkDelFlag = true;
  record.sweep();
  ASSERT_EQ(record.list.size(), 2u);
  EXPECT_EQ(record.list[0]->name, "other");
  EXPECT_EQ(record.list[1]->name, "child");
}

TEST_F(EntityTest, SpawnAccumulatorKeepsTheFraction) {
  struct Case {
    double rate;
    std::vector<double> dts;
    std::vector<int> spawns;
  };
  // The rate is per second. At 10, a step of 250 ms makes 2.5: two spawns, with 0.5 kept. The next
  // 50 ms bring it to 1 and one spawn; the last leave 0.5. At 2, each 100 ms adds 0.2, so the
  // fifth step spawns.
  const std::vector<Case> cases = {
      {2, {100, 100, 100, 100, 100, 100}, {0, 0, 0, 0, 1, 0}},
      {10, {250, 50, 50}, {2, 1, 0}},
      {0, {1000, 1000}, {0, 0}},
      {1.5, {1000, 1000, 1000}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    entity::EnemyList<Probe> record;
    record.creation_rate = c.rate;
    std::vector<int> got;
    for (double dt : c.dts) got.push_back(record.spawnsDue(dt));
    EXPECT_EQ(got, c.spawns) << "rate " << c.rate;
    // Whole spawns are taken off the counter, so only a fraction is carried into the next step.
    EXPECT_LT(record.creation_counter, 1);
  }
}

TEST_F(EntityTest, RestartDuringDeathAnimationsLeavesNothingBehind) {
  auto record = std::make_unique<entity::EnemyList<Probe>>();
  for (int i = 0; i < 4; ++i) probe(*record)->die(*record);
  // A weak pointer, so that the watch does not itself keep the probe alive.
  std::weak_ptr<Probe> watched = record->list[0];
  runThrough(150);  // the fades are half way

  record->destroyAll();
  EXPECT_TRUE(record->list.empty());
  EXPECT_TRUE(watched.expired());  // the objects are freed, their tweens with them
  // Well past the 300 ms at which the fades would have ended. A surviving callback would have set
  // checkDelFlag on the record, which still exists.
  runThrough(650);
  EXPECT_FALSE(record->checkDelFlag);
  EXPECT_TRUE(record->list.empty());
  EXPECT_EQ(eng::tweens().count(), 0u);
}

TEST_F(EntityTest, DeathThatOutlivesItsListFlagsOnlyItself) {
  auto record = std::make_unique<entity::EnemyList<Probe>>();
  auto kept = probe(*record);
  kept->die(*record);
  record.reset();  // the list is gone; the object is still held here
  // The fade belongs to the probe's life and not to the list, so it completes and sets the probe's
  // own flag.
  runThrough(350);
  EXPECT_TRUE(kept->deleteFlag);
}

TEST_F(EntityTest, DeathFlagsObjectAndListThenTheSweepRemovesIt) {
  entity::EnemyList<Probe> record;
  auto a = probe(record, "a");
  probe(record, "b");
  a->die(record);
  // The flags must still be unset in the last frame before the 300 ms are over, and set in the
  // next.
  runThrough(290);
  EXPECT_FALSE(a->deleteFlag);
  EXPECT_FALSE(record.checkDelFlag);
  runThrough(300);
  EXPECT_TRUE(a->deleteFlag);
  EXPECT_TRUE(record.checkDelFlag);
  record.sweep();
  ASSERT_EQ(record.list.size(), 1u);
  EXPECT_EQ(record.list[0]->name, "b");
  // The pointer kept here shows that the sweep destroys the object itself and does not merely drop
  // it from the list.
  EXPECT_TRUE(a->destroyed());
}

}  // namespace
