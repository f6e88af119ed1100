// The totem kit driven by a small play field of its own, frame by frame on
// the virtual clock: tapped totems and the effect queue, the explosions and
// their points, turrets and bombs, ember flames, the aura rules of the
// passes, the four loops, and the restart and teardown that must leave no
// pending work behind.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/raudio.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/glow.h"
#include "gameplay/totem.h"
#include "gameplay/totem_aura_rules.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_effects.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_fields.h"
#include "gameplay/totem_kit.h"
#include "gameplay/totem_kit_glue.h"
#include "gameplay/totem_loops.h"

namespace {

using namespace totem_kit;
using totem::TOTEM_TYPE;

// Uses up scripted draws that a test left over. The generator is reached through the global
// eng::rng(), so without this the leftovers would be the first numbers the next test draws.
void drainScript() {
  while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
}

// A play field reduced to what the kit needs: a world with two layers, a
// light at the origin, Darkmites, bullets, motes, and a score.
class FakeField : public Host, public entity::Owner {
 public:
  // Builds from the outside in: the world first, then the layers inside it, then the light with
  // this field as its owner. The kit comes last because it takes the field as its Host and may ask
  // for any of these from then on.
  explicit FakeField(Config config = {}) {
    world = eng::Group::make();
    ground = eng::Group::make(world.get());
    effects = eng::Group::make(world.get());
    lightGroup = glow::create();
    world->insert(lightGroup);
    lightGroup->setRadius(64);
    lightGroup->lgref = this;
    totem_auras::attachAuraImages(*lightGroup);
    kit = std::make_unique<TotemKit>(*this, config);
  }
  // The kit goes first, while the light, the layers and the Darkmites it can reach through its
  // Host are all still there. Only then are the Darkmites destroyed and the world taken out of the
  // tree.
  ~FakeField() override {
    kit.reset();
    tap.destroyAll();
    world->removeSelf();
  }

  // --- Host
  eng::Box arena() const override { return {-640, -960, 640, 960}; }
  enemy_tap::TapRecord& darkmites() override { return tap; }
  std::vector<Bullet>* bullets() override { return &shots; }
  void bulletsDied() override { bulletsFlag = true; }
  glow::Light* light() override { return lightGroup.get(); }
  vector2 steering() const override { return accelDir; }
  eng::Group& effectsLayer() override { return *effects; }
  eng::Group& groundLayer() override { return *ground; }
  entity::Owner& owner() override { return *this; }
  bool playRunning() const override { return running; }
  std::shared_ptr<eng::Node> createMote(const vector2& at) override {
    auto m = eng::Image::make(effects.get(), "imgs/smallglow.png", 16, 16);
    m->x = at.x;
    m->y = at.y;
    // The field keeps its own reference to each mote, so a test can still read its position after
    // it has landed, and the addresses used as keys in the animating map stay unique.
    motes.push_back(m);
    return m;
  }
  void setMoteAnimating(const eng::Node& mote, bool on) override { animating[&mote] = on; }
  void addPoints(double n) override { points += n; }
  // A kill that comes without a level is stored as -1, which is how the tests tell a bullet from a
  // Darkmite in the kills list.
  void registerTapKill(std::optional<int> lvl) override { kills.push_back(lvl ? *lvl : -1); }
  void countTotem(const std::string& c) override { counters[c] += 1; }
  void vibrateScreen(double ms) override { shakes.push_back(ms); }
  // No test sets flash, so the kit gets null here and has to cope without a flash rectangle. The
  // tests notice a flash by the kit's timers instead.
  eng::Node* whiteFlash() override { return flash.get(); }
  double sfxLevel() const override { return sfx; }

  // --- Owner: what turrets, bombs and auras call back
  void callExplosion(const entity::ExplosionRequest& req) override {
    // What a turret, bomb or aura asks of its owner goes straight back into this field's kit
    // through the relay functions, so a chain such as turret, bomb, explosion runs whole inside
    // one test.
    relayCallExplosion(*kit, req);
  }
  void pushDeferredExplosionCalc(const entity::DeferredExplosion& req) override {
    relayPushDeferredExplosionCalc(*kit, req);
  }
  void shootFlames(const entity::FlameRequest& req) override { relayShootFlames(*kit, req); }
  void createGlowBullet(const vector2&) override { ++drops; }
  void createProximityBomb(const entity::BombRequest& req) override {
    relayCreateProximityBomb(*kit, req);
  }
  void explodeProximityBomb(const vector2& at) override { relayExplodeProximityBomb(*kit, at); }

  std::shared_ptr<enemy_tap::Darkmite> addDarkmite(double x, double y, int lvl = 1) {
    enemy_tap::CreateOptions o;
    o.lvl = lvl;
    o.lgref = this;
    o.parent = world.get();
    auto e = enemy_tap::create(o);
    e->x = x;
    e->y = y;
    e->commitXYRotToDgroup();
    tap.list.push_back(e);
    return e;
  }
  // The reference points into the shots vector, so the next addBullet may move the storage and
  // leave it dangling. Use it before adding another bullet, or index shots instead.
  Bullet& addBullet(double x, double y) {
    Bullet b;
    b.image = eng::Image::make(effects.get(), "imgs/e_tap/bullet.png", 12, 12);
    b.image->x = x;
    b.image->y = y;
    shots.push_back(b);
    return shots.back();
  }
  // Puts the totem straight into the kit's list without going through placeTotem. The kit owns its
  // life from here: sweepTotems and reset take it out of the list again.
  std::shared_ptr<totem::Totem> addTotem(int kind, double x, double y) {
    auto t = totem::create({.type = kind, .parent = effects.get()});
    t->setPosition(x, y);
    kit->powerup_totems.push_back(t);
    return t;
  }
  int deadDarkmites() const {
    int n = 0;
    for (auto& e : tap.list) n += e->isDead ? 1 : 0;
    return n;
  }

  std::shared_ptr<eng::Group> world, ground, effects;
  std::shared_ptr<eng::Rect> flash;
  std::shared_ptr<glow::Light> lightGroup;
  enemy_tap::TapRecord tap;
  std::vector<Bullet> shots;
  std::vector<std::shared_ptr<eng::Node>> motes;
  std::map<const eng::Node*, bool> animating;
  std::map<std::string, int> counters;
  std::vector<int> kills;
  std::vector<double> shakes;
  vector2 accelDir;
  double points = 0;
  int drops = 0;
  double sfx = 1;
  bool running = true;
  bool bulletsFlag = false;
  // Declared last, so it would be destroyed before the members above even without the explicit
  // reset in the destructor. Keep new members that the kit may reach above this line.
  std::unique_ptr<TotemKit> kit;
};

class TotemKitTest : public ::testing::Test {
 protected:
  TotemKitTest() { eng::setLogEcho(false); }
  // Draining here as well covers a test that ends early on a failed ASSERT, before it reaches its
  // own drainScript call.
  ~TotemKitTest() override { drainScript(); }

  // The new field is fully built before the old one is destroyed, so for a moment two worlds and
  // two kits live on the same engine. References into the old field are dead after this call.
  void useField(Config c) { field = std::make_unique<FakeField>(c); }
  TotemKit& kit() { return *field->kit; }

  // One engine frame (timers and tweens on the clock), then the kit's part
  // of the game screen's frame: the loops first, the running steps in their
  // order, and the effect queue last, in every state.
  void frame() {
    app.step();
    const double dt = app.backend().dtMs();
    updateTotemLoops(kit());
    // A paused field still steps the clock, sets the loop volumes and works the effect queue, but
    // nothing in this block moves. That is how a delay can run out during a pause while its kill
    // stays pending.
    if (field->running) {
      field->lightGroup->tick(dt);
      resolveDeferredExplosions(kit());
      burnFlamesDarkmites(kit());
      sweepTotems(kit());
      updateFlashes(kit(), dt);
      updateFields(kit(), dt);
    }
    calcTotemEffects(kit());
  }
  // Runs whole frames, so it can overshoot by up to one. Frames last about 33 ms: runFor(80) takes
  // three of them and ends near 100 ms. Checks close to a deadline have to leave room for this.
  void runFor(double ms) {
    const double end = app.nowMs() + ms;
    while (app.nowMs() < end) frame();
  }
  // Counts the plays whose file name contains the given text, so a sound's name is enough without
  // folder or extension.
  int playsOf(const std::string& file) {
    int n = 0;
    for (const auto& c : app.recorder().callsOf("play"))
      n += c.file.find(file) != std::string::npos ? 1 : 0;
    return n;
  }

  // The order of these three matters: the engine is built first and destroyed last, because the
  // field creates its groups and images on it and still takes them down in its destructor.
  eng::HeadlessApp app;
  std::unique_ptr<Raudio> ra = std::make_unique<Raudio>();
  std::unique_ptr<FakeField> field = std::make_unique<FakeField>();
};

// ---------------------------------------------------------------------------
// Explosions

TEST(TotemExplosionMath, PointsAndChainDivisors) {
  // The expected scores follow floor((n * n)^0.8). Three victims give 9^0.8 = 5.8, so 5; ten give
  // 100^0.8 = 39.8, so 39. The score grows faster than the count, so one large blast pays more
  // than several small ones.
  const std::pair<std::size_t, double> points[] = {{0, 0}, {1, 1},   {2, 3},   {3, 5},
                                                   {4, 9}, {10, 39}, {40, 365}};
  for (auto [n, p] : points) EXPECT_EQ(explosionPoints(n), p) << n;
  // The pairs sit on both sides of each step: 3 and 4, 12 and 13, 30 and 31. A divisor k means
  // each victim branches with chance one in k, so bigger kills branch less often per victim.
  const std::pair<std::size_t, int> divisors[] = {{0, 2},  {3, 2},  {4, 3},  {12, 3},
                                                  {13, 6}, {30, 6}, {31, 9}, {40, 9}};
  for (auto [n, k] : divisors) EXPECT_EQ(chainDivisor(n), k) << n;
}

TEST_F(TotemKitTest, ExplosionFreezesAtOnceAndKillsAtTheNextRunningFrameAfterItsDelay) {
  struct Case {
    const char* etype;
    double delay;
  };
  for (const Case& c : {Case{"ring", RING_DELAY_MS}, Case{"chakra", BLAST_DELAY_MS}}) {
    SCOPED_TRACE(c.etype);
    field = std::make_unique<FakeField>();
    auto inside = field->addDarkmite(100, 0);
    auto edge = field->addDarkmite(0, 200);
    // One unit past the radius. Together with the Darkmite at exactly 200 it fixes that the rim
    // itself counts as inside, both for the freeze and for the kill.
    auto outside = field->addDarkmite(0, 201);
    callExplosion(kit(), {.x = 0, .y = 0, .radius = 200, .etype = c.etype});
    EXPECT_TRUE(inside->stopped);
    EXPECT_TRUE(edge->stopped);
    EXPECT_FALSE(outside->stopped);
    // Only the ring shakes the screen at the moment of the call; the chakra blast does not.
    EXPECT_EQ(field->shakes.size(), std::string(c.etype) == "ring" ? 1u : 0u);
    // The loop below stops once 40 ms or less of the delay remain, and since a frame is shorter
    // than that, the last one still ends before the deadline. The 80 ms that follow then carry the
    // clock past it.
    const double start = app.nowMs();
    while (app.nowMs() - start < c.delay - 40) frame();
    EXPECT_FALSE(inside->isDead);
    runFor(80);
    EXPECT_TRUE(inside->isDead);
    EXPECT_TRUE(edge->isDead);
    EXPECT_FALSE(outside->isDead);
    // The kill also lifts the freeze that callExplosion had set.
    EXPECT_FALSE(inside->stopped);
    // Two kills score floor(4^0.8) = 3, and each is counted with its level.
    EXPECT_EQ(field->points, 3);
    EXPECT_EQ(field->kills, (std::vector<int>{1, 1}));
  }
}

TEST_F(TotemKitTest, APausedGameHoldsTheKillUntilPlayRunsAgain) {
  auto e = field->addDarkmite(50, 0);
  callExplosion(kit(), {.x = 0, .y = 0, .radius = 100, .etype = "ring"});
  field->running = false;
  // Far longer than the ring's delay, so the delay itself is over and the calculation sits in
  // deferredExplosionCalc. Only the paused play holds it back, and the first running frame
  // resolves it.
  runFor(3000);
  resolveDeferredExplosions(kit());  // asked while paused: it still waits
  EXPECT_FALSE(e->isDead);
  EXPECT_EQ(kit().deferredExplosionCalc.size(), 1u);
  field->running = true;
  frame();
  EXPECT_TRUE(e->isDead);
  EXPECT_TRUE(kit().deferredExplosionCalc.empty());
}

TEST_F(TotemKitTest, SeveralExplosionsWaitAtOnce) {
  auto a = field->addDarkmite(-300, 0);
  auto b = field->addDarkmite(300, 0);
  callExplosion(kit(), {.x = -300, .y = 0, .radius = 50, .etype = "ring"});
  runFor(400);
  callExplosion(kit(), {.x = 300, .y = 0, .radius = 50, .etype = "ring"});
  // Now the first explosion is about 1000 ms old and the second about 600, so one has fired and
  // the other has not. Each keeps its own delay; a later call neither replaces nor postpones an
  // earlier one.
  runFor(600);
  EXPECT_TRUE(a->isDead);
  EXPECT_FALSE(b->isDead);
  runFor(400);
  EXPECT_TRUE(b->isDead);
}

TEST_F(TotemKitTest, ExplosionKindsKillBulletsBurnAndDropMotes) {
  for (int i = 0; i < 40; ++i) field->addDarkmite(i, 0);
  field->addBullet(0, 10);
  field->addBullet(0, 500);
  // Calling resolveExplosion directly skips the freeze and the delay, so the result can be checked
  // without running a frame. The return value counts Darkmites and bullets together: 40 and 1.
  const std::size_t n = resolveExplosion(kit(), {.c = {0, 0}, .r = 100, .type = "daybreak"});
  EXPECT_EQ(n, 41u);
  EXPECT_TRUE(field->shots[0].isDead);
  EXPECT_FALSE(field->shots[1].isDead);
  EXPECT_TRUE(field->bulletsFlag);
  // The bullet counts toward the score like a Darkmite: the points are those of 41 victims, not of
  // 40 with something added.
  EXPECT_EQ(field->points, explosionPoints(41));
  // 40 Darkmites and one bullet, the bullet counted without a level.
  EXPECT_EQ(field->kills.size(), 41u);
  EXPECT_EQ(field->kills.back(), -1);
  EXPECT_EQ(field->drops, 31);
  // An unknown type kills nothing and returns zero, even though the far bullet and the bodies of
  // the first blast are still in the lists.
  EXPECT_EQ(resolveExplosion(kit(), {.c = {0, 0}, .r = 100, .type = "nonsense"}), 0u);
}

TEST_F(TotemKitTest, AChainBranchesAtMostThreeTimesAtThreeQuartersOfItsReach) {
  for (int i = 0; i < 40; ++i) field->addDarkmite(i * 5, 0);
  // Every draw would branch: still three, at the first three victims.
  eng::rng().scriptIntegers(std::vector<std::int64_t>(40, 1));
  resolveExplosion(kit(), {.c = {0, 0}, .r = 350, .type = "chain"});
  // The chain may stop drawing once it has its three branches, so part of the script can be left
  // over. It must go before the second half of the test scripts its own draws.
  drainScript();
  ASSERT_EQ(kit().totemEffectQueue.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kit().totemEffectQueue[i].type, TOTEM_TYPE::ELECTRIC_FIELD);
    // Three quarters of 350 is 262.5, and three quarters of that is the 196.875 checked for the
    // next generation. The reach shrinks with every step, which together with the cap of three
    // keeps a chain from spreading without end.
    EXPECT_DOUBLE_EQ(kit().totemEffectQueue[i].r, 262.5);
    EXPECT_DOUBLE_EQ(kit().totemEffectQueue[i].x, 5.0 * static_cast<double>(i));
  }
  // The next generation reaches 3/4 of this one.
  kit().totemEffectQueue.clear();
  for (int i = 0; i < 5; ++i) field->addDarkmite(1000 + i, 0);
  // Five victims give a divisor of 3. A draw of 1 branches and a draw of 2 does not, so only the
  // first victim queues a field.
  eng::rng().scriptIntegers({1, 2, 2, 2, 2});
  resolveExplosion(kit(), {.c = {1000, 0}, .r = 262.5, .type = "chain"});
  drainScript();
  ASSERT_EQ(kit().totemEffectQueue.size(), 1u);
  EXPECT_DOUBLE_EQ(kit().totemEffectQueue[0].r, 196.875);
  // A queued field kills through its ring, 300 ms after it starts.
  kit().totemEffectQueue.clear();
  auto later = field->addDarkmite(2000, 0);
  pushTotemEffect(kit(), {.type = TOTEM_TYPE::ELECTRIC_FIELD, .x = 2000, .y = 0});
  runFor(250);
  EXPECT_FALSE(later->isDead);
  runFor(150);
  EXPECT_TRUE(later->isDead);
}

TEST_F(TotemKitTest, AChainOfFortyBranchesWithChanceOneInNine) {
  // The victims stand at x = their kill order, so the first branch tells how
  // many visits it took: geometric, with mean 8 misses at 1 in 9 (5 at 1 in
  // 6, 2 at 1 in 3).
  double misses = 0;
  int rounds = 0;
  for (int round = 0; round < 300; ++round) {
    field = std::make_unique<FakeField>();
    for (int i = 0; i < 40; ++i) field->addDarkmite(i, 0);
    // These draws are not scripted, unlike those of the test above, since it is the real
    // distribution that is measured here.
    resolveExplosion(kit(), {.c = {0, 0}, .r = 350, .type = "chain"});
    EXPECT_LE(kit().totemEffectQueue.size(), 3u);
    // With 40 victims at one in nine, a round has no branch at all with chance (8/9)^40, about 0.9
    // percent. Some 297 of the 300 rounds should remain, well over the 250 asked for below.
    if (kit().totemEffectQueue.empty()) continue;
    misses += kit().totemEffectQueue[0].x;
    ++rounds;
  }
  ASSERT_GT(rounds, 250);
  // Rounds without a branch are left out, which cuts the long tail and lowers the expected mean
  // from 8 to about 7.6. The bounds still keep out the 5 and the 2 that the other divisors would
  // give.
  EXPECT_GT(misses / rounds, 6.5);
  EXPECT_LT(misses / rounds, 9.5);
}

TEST_F(TotemKitTest, TheAlmanacResolvesAtOnceAndScoresNothing) {
  useField(Config::almanac());
  auto e = field->addDarkmite(10, 0);
  // With the almanac's config the push itself resolves the explosion, so no frame is needed and
  // the pending list stays empty. The Darkmite has begun to die but is not yet marked dead.
  pushDeferredExplosionCalc(kit(), {.c = {0, 0}, .r = 50});
  EXPECT_TRUE(e->deathStarted());
  EXPECT_FALSE(e->isDead);
  EXPECT_TRUE(kit().deferredExplosionCalc.empty());
  EXPECT_EQ(field->points, 0);
  EXPECT_TRUE(field->kills.empty());
}

// ---------------------------------------------------------------------------
// Tapping totems and the effect queue

TEST_F(TotemKitTest, ATappedChakraLeavesATurretInTheSameFrame) {
  auto t = field->addTotem(TOTEM_TYPE::CHAKRA, 100, 100);
  // The touch is 30 units off the totem's centre and still counts, so a tap need not hit the
  // middle.
  EXPECT_EQ(tapTotems(kit(), {130, 100}), 1);
  EXPECT_EQ(field->points, TOTEM_POINTS);
  EXPECT_EQ(field->counters["t_totems"], 1);
  EXPECT_EQ(field->counters["t_chakra"], 1);
  // Called by hand with no engine step in between: the turret has to appear with no time passed at
  // all, whereas the other kinds queue their effect only after swelling.
  calcTotemEffects(kit());  // the end of the same frame
  ASSERT_EQ(kit().powerup_turrets.size(), 1u);
  EXPECT_EQ(kit().powerup_turrets[0]->x, 100);
  frame();
  EXPECT_TRUE(kit().powerup_totems.empty());
}

TEST_F(TotemKitTest, OtherKindsSwellFirstAndTwoTotemsUnderOneTouchAreBothTapped) {
  field->addTotem(TOTEM_TYPE::CIRCLE_OF_PROTECTION, 0, 300);
  field->addTotem(TOTEM_TYPE::VORTEX, 40, 300);
  field->addTotem(TOTEM_TYPE::VORTEX, 200, 300);
  // The touch lies 20 units from each of the first two totems and 180 from the third, so one call
  // taps exactly two and pays for both.
  EXPECT_EQ(tapTotems(kit(), {20, 300}), 2);
  EXPECT_EQ(field->points, 2 * TOTEM_POINTS);
  EXPECT_EQ(tapTotems(kit(), {20, 300}), 0);  // popping totems are not tapped again
  // The swell is still going on after this and over after the next 100 ms. Until then the fields
  // do not exist, although the points have already been paid.
  runFor(100);
  EXPECT_TRUE(kit().powerup_circleofprotections.empty());
  runFor(100);
  ASSERT_EQ(kit().powerup_circleofprotections.size(), 1u);
  EXPECT_EQ(kit().powerup_circleofprotections[0]->center(), vector2(0, 300));
  ASSERT_EQ(kit().powerup_vortices.size(), 1u);
  EXPECT_DOUBLE_EQ(kit().powerup_vortices[0]->radius, 128);
  runFor(500);
  EXPECT_EQ(kit().powerup_totems.size(), 1u);
}

TEST_F(TotemKitTest, ADaybreakEffectFlashesWhenQueued) {
  pushTotemEffect(kit(), {.type = TOTEM_TYPE::DAYBREAK, .x = 0, .y = 0});
  // The flash belongs to the push, not to the start of the effect: the timer is set before
  // calcTotemEffects has run even once.
  EXPECT_TRUE(kit().daybreakFlashTimer.has_value());
  auto e = field->addDarkmite(270, 0);
  auto far = field->addDarkmite(290, 0);
  runFor(400);
  EXPECT_TRUE(e->isDead);  // within 0.8 x 350
  EXPECT_FALSE(far->isDead);
}

TEST_F(TotemKitTest, ARaspcoreBurstThrowsMotesThatLandAnimated) {
  explodeGlowBullets(kit(), 0, 0);
  const std::size_t n = field->motes.size();
  EXPECT_GE(n, 30u);
  EXPECT_LE(n, 50u);
  // The flag is on while a mote is in flight and off once it has landed, 400 ms later at the
  // latest, at 100 to 150 units from the centre. The checks on the distance leave 0.1 for
  // rounding.
  for (auto& m : field->motes) EXPECT_TRUE(field->animating[m.get()]);
  runFor(400);
  for (auto& m : field->motes) {
    EXPECT_FALSE(field->animating[m.get()]);
    const double d = vector2(m->x, m->y).magnitude();
    EXPECT_GE(d, 99.9);
    EXPECT_LE(d, 150.1);
  }
}

// ---------------------------------------------------------------------------
// Restart and teardown

TEST_F(TotemKitTest, ARestartDuringASwellQueuesNothingIntoTheNewRun) {
  field->addDarkmite(10, 0);
  field->addTotem(TOTEM_TYPE::ELECTRIC_FIELD, 0, 0);
  field->addTotem(TOTEM_TYPE::EMBER_SOUL, 0, 30);
  tapTotems(kit(), {0, 0});
  // Long enough for both totems to be in the middle of their swell, which is not finished at 100
  // ms, so their effects are still to be queued when the reset comes.
  runFor(70);
  const int before = kit().runId();
  kit().reset();
  EXPECT_NE(kit().runId(), before);
  // Stands within reach of where the electric field would have opened. If an effect of the old run
  // slipped past the reset, this Darkmite would die of it.
  auto fresh = field->addDarkmite(20, 0);
  runFor(2000);
  EXPECT_TRUE(kit().totemEffectQueue.empty());
  EXPECT_TRUE(kit().deferredExplosionCalc.empty());
  EXPECT_TRUE(kit().powerup_emberflames.empty());
  EXPECT_TRUE(kit().powerup_totems.empty());
  EXPECT_FALSE(fresh->isDead);
  // An empty layer shows that the reset removed the images too, not only the entries in the kit's
  // lists.
  EXPECT_EQ(field->effects->numChildren(), 0u);
}

TEST_F(TotemKitTest, ARestartCancelsRingsAndBlastDelaysInFlight) {
  auto e = field->addDarkmite(10, 0);
  pushTotemEffect(kit(), {.type = TOTEM_TYPE::ELECTRIC_FIELD, .x = 0, .y = 0});
  frame();  // the ring is growing
  callExplosion(kit(), {.x = 0, .y = 0, .radius = 100, .etype = "chakra"});
  spawnTurret(kit(), 300, 0);
  createProximityBomb(kit(), {.x = 0, .y = 500});
  flashScreen(kit());
  kit().reset();
  e->stopped = false;
  runFor(2000);
  EXPECT_FALSE(e->isDead);
  EXPECT_TRUE(kit().deferredExplosionCalc.empty());
  EXPECT_TRUE(kit().powerup_turrets.empty());
  EXPECT_TRUE(kit().powerup_proximities.empty());
  EXPECT_FALSE(kit().flashTimer.has_value());
  EXPECT_EQ(field->effects->numChildren(), 0u);
}

TEST_F(TotemKitTest, CleanWithExplosionsPendingLeavesNothingToRun) {
  field->addDarkmite(10, 0);
  startTotemLoops(kit());
  callExplosion(kit(), {.x = 0, .y = 0, .radius = 100, .etype = "ring"});
  pushTotemEffect(kit(), {.type = TOTEM_TYPE::DAYBREAK, .x = 0, .y = 0});
  calcTotemEffects(kit());
  field->addTotem(TOTEM_TYPE::VORTEX, 0, 0);
  tapTotems(kit(), {0, 0});
  // Pending by now are the blast's delay, a growing daybreak ring, a swelling totem and four
  // playing loops. The second call shows that clean may be repeated on a kit that is already
  // clean.
  kit().clean();
  kit().clean();
  // The field goes; whatever was pending must not reach it.
  field.reset();
  // The clock is advanced directly, because frame() works on the field and there is none now. A
  // timer or tween that survived clean would fire in this span and reach a destroyed Host.
  app.advance(3000);
  for (int ch = 6; ch <= 9; ++ch) {
    EXPECT_FALSE(app.engine().audio().isPlaying(ch)) << ch;
    EXPECT_EQ(app.engine().audio().getVolume(ch), 0) << ch;
  }
  field = std::make_unique<FakeField>();
}

// ---------------------------------------------------------------------------
// Turrets and bombs

TEST_F(TotemKitTest, ATurretFiresFiveBombsFifteenHundredApartWhileDarkmitesExist) {
  field->addDarkmite(0, -900);
  spawnTurret(kit(), 0, 0);
  // Told apart by what owns them, not by address: a bomb that went off frees
  // its memory, and the next one may be made at the same place.
  std::set<std::weak_ptr<proximity::Bomb>, std::owner_less<>> seen;
  std::vector<double> firedAt;
  const double start = app.nowMs();
  // Five shots at 1500 ms apart are done near 7500 ms; watching until 9000 also shows that the
  // turret leaves once its shots are spent. Shots are noticed only at the end of a frame, hence
  // the tolerance of 40 ms.
  while (app.nowMs() - start < 9000) {
    frame();
    for (auto& b : kit().powerup_proximities)
      if (seen.insert(b).second) firedAt.push_back(app.nowMs() - start);
  }
  ASSERT_EQ(firedAt.size(), 5u);
  EXPECT_NEAR(firedAt[0], 1500, 40);
  for (std::size_t i = 1; i < firedAt.size(); ++i)
    EXPECT_NEAR(firedAt[i] - firedAt[i - 1], 1500, 40);
  EXPECT_TRUE(kit().powerup_turrets.empty());
}

TEST_F(TotemKitTest, WithNoDarkmitesATurretWaitsWithItsShots) {
  auto e = field->addDarkmite(0, -900);
  spawnTurret(kit(), 0, 0);
  runFor(1600);
  ASSERT_EQ(kit().powerup_turrets.size(), 1u);
  EXPECT_EQ(kit().powerup_turrets[0]->shotsLeft, 4);
  field->tap.destroyAll();
  // Time enough for all four remaining shots. The count stays at 4, so without a target the turret
  // neither fires nor loses shots nor goes away.
  runFor(6000);
  ASSERT_EQ(kit().powerup_turrets.size(), 1u);
  EXPECT_EQ(kit().powerup_turrets[0]->shotsLeft, 4);
}

TEST_F(TotemKitTest, TheMuzzleAndTheFirstTurnAreFieldsOfTheKit) {
  for (bool variant : {false, true}) {
    SCOPED_TRACE(variant);
    useField(variant ? Config::variant() : Config::evsun());
    field->addDarkmite(900, 0);  // to the right: facing 90
    spawnTurret(kit(), 0, 0);
    frame();
    // The game screen's first aim starts from 180 and turns; the variant
    // faces its target at once.
    EXPECT_NEAR(kit().powerup_turrets[0]->rotation, variant ? 90 : 180, 1e-6);
    while (kit().powerup_proximities.empty()) frame();
    // Read in the very frame that fired it, before it has flown anywhere, so its x is the distance
    // of the muzzle from the turret: 20 with one config, 170 with the other.
    const auto& b = kit().powerup_proximities[0];
    EXPECT_NEAR(b->x, variant ? 170 : 20, 1e-6);
    EXPECT_NEAR(b->y, 0, 1e-6);
    ASSERT_TRUE(b->dir.has_value());
    EXPECT_NEAR(b->dir->x, 1, 1e-9);
  }
}

TEST_F(TotemKitTest, TheVariantsRingAndBlastLooksAreFieldsOfTheKit) {
  // Finds the first image with this path among the direct children of the effects layer, or gives
  // null. An image in a nested group would not be found.
  const auto imageOf = [&](const std::string& path) -> std::shared_ptr<eng::Image> {
    for (auto& n : field->effects->children())
      if (auto img = std::dynamic_pointer_cast<eng::Image>(n); img && img->path() == path)
        return img;
    return nullptr;
  };
  for (bool variant : {false, true}) {
    SCOPED_TRACE(variant);
    useField(variant ? Config::variant() : Config::evsun());
    pushTotemEffect(kit(), {.type = TOTEM_TYPE::DAYBREAK, .x = 0, .y = 0});
    calcTotemEffects(kit());
    auto ring = imageOf("imgs/totems/daybreak_ring.png");
    ASSERT_TRUE(ring);
    // No frame has passed, so this is the ring's starting size: 0.3 of the radius 350 is 105, over
    // the config's own divisor. That gives 105 / 369 = 0.285, or 105 / 384 = 0.273 for the
    // variant.
    EXPECT_NEAR(ring->xScale, 350 * 0.3 / (variant ? 384 : 369), 1e-9);
    callExplosion(kit(), {.x = 0, .y = 0, .radius = 220, .etype = "chakra"});
    auto chakra = imageOf(CHAKRA_BLAST_IMAGE);
    auto nova = imageOf(NOVA_BLAST_IMAGE);
    EXPECT_EQ(chakra != nullptr, !variant);
    EXPECT_EQ(nova != nullptr, variant);
    if (chakra) {
      EXPECT_EQ(chakra->blend, eng::BlendMode::Add);
    }
  }
}

TEST_F(TotemKitTest, AFlyingBombIgnoresFrozenAndSpawningDarkmites) {
  struct Case {
    const char* what;
    double dist;
    bool frozen, spawning;
    bool variant;
    bool blows;
  };
  // The two rows at 50 differ only in the config, which shows that the trigger distance is part of
  // it. The frozen and spawning Darkmites stand at 10, well inside 25, so distance cannot be why
  // they are ignored.
  const Case cases[] = {
      {"live within 25", 20, false, false, false, true},
      {"live at 50", 50, false, false, false, false},
      {"variant at 50", 50, false, false, true, true},
      {"frozen", 10, true, false, false, false},
      {"spawning", 10, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useField(c.variant ? Config::variant() : Config::evsun());
    auto e = field->addDarkmite(0, c.dist);
    e->stopped = c.frozen;
    e->summoningSickness = c.spawning;
    // Giving a direction is what makes it a flying bomb. The next line sets it to zero but leaves
    // it present, so the bomb keeps the flying rules while its distance to the Darkmite stays as
    // listed.
    auto* b = createProximityBomb(kit(), {.x = 0, .y = 0, .dir = vector2(1, 0)});
    b->dir = vector2(0, 0);  // holds still for the test
    updateProximities(kit(), 1);
    EXPECT_EQ(b->exploded, c.blows);
  }
}

TEST_F(TotemKitTest, AFlyingBombGoesOffAtTheWorldEdge) {
  // Starts 40 units short of the right edge that arena() reports at 640. It goes off only after
  // crossing that line, which is why its x ends up greater than 640.
  auto* b = createProximityBomb(kit(), {.x = 600, .y = 0, .dir = vector2(1, 0)});
  runFor(50);
  EXPECT_FALSE(b->exploded);
  runFor(100);
  EXPECT_TRUE(b->exploded);
  EXPECT_GT(b->x, 640);
}

TEST_F(TotemKitTest, TheChakraBurstThrowsSevenBombs) {
  explodeProximityBomb(kit(), 0, 0);
  ASSERT_EQ(kit().powerup_proximities.size(), 7u);
  runFor(600);
  for (auto& b : kit().powerup_proximities) EXPECT_NEAR(vector2(b->x, b->y).magnitude(), 300, 1);
  // The seven fly to a circle of radius 300, and the first of them goes straight to the right.
  EXPECT_NEAR(kit().powerup_proximities[0]->x, 300, 1);
}

// ---------------------------------------------------------------------------
// Fields and flames

TEST_F(TotemKitTest, EmberFlamesBurnWhatTheirBoxesHold) {
  generateFlame(kit(), {.x = 0, .y = 0, .lifetime = 5000});
  generateFlame(kit(), {.x = 10, .y = 0, .lifetime = 5000});
  auto under = field->addDarkmite(5, 0);
  // The second flame is centred at 10 and its box reaches 22.5 to the side, so 32.5 is exactly on
  // its edge and still burns. The first flame's box ends before that.
  auto edge = field->addDarkmite(32.5, 0);  // on the second box's edge
  auto frozen = field->addDarkmite(0, 10);
  frozen->stopped = true;
  auto spawning = field->addDarkmite(0, -10);
  spawning->summoningSickness = true;
  auto free = field->addDarkmite(200, 0);
  field->addBullet(0, 20);
  // under: two flames; edge: the second flame only; spawning: both.
  EXPECT_EQ(burnFlamesDarkmites(kit()), 20 + 10 + 20);
  EXPECT_TRUE(under->isDead);
  EXPECT_TRUE(edge->isDead);
  EXPECT_FALSE(frozen->isDead);
  EXPECT_TRUE(spawning->isDead);
  EXPECT_FALSE(free->isDead);
  // The bullet lies in both boxes and pays 3 for each flame. Flames score through these return
  // values alone and register no tap kill.
  EXPECT_EQ(burnFlamesBullets(kit()), 6);
  EXPECT_TRUE(field->kills.empty());
}

TEST_F(TotemKitTest, AShotFlameFliesFastFirstAndFades) {
  shootFlames(kit(), 0, 0, 64, 2);
  ASSERT_EQ(kit().powerup_emberflames.size(), 2u);
  const auto f = kit().powerup_emberflames[0];
  const double reach = std::hypot(f->end_x, f->end_y);
  // The target lies 800 units beyond the 64 passed to shootFlames.
  EXPECT_NEAR(reach, 864, 1e-6);
  EXPECT_LE(std::abs(bearingDeg({f->end_x, f->end_y})), 15.0001);  // no tilt: along +x
  runFor(300);
  EXPECT_GT(std::hypot(f->sprite->x, f->sprite->y), 0.45 * reach);
  runFor(1000);
  EXPECT_TRUE(kit().powerup_emberflames.empty());
}

TEST_F(TotemKitTest, CircleFieldsHoldDarkmitesOnTheirRimAndEnd) {
  spawnCircleOfProtection(kit(), 0, 0);
  auto e = field->addDarkmite(100, 0);
  // Inside the field the Darkmite is put on the rim along the line from the centre, from 100 out
  // to 350. The returned heading points back inward, 100 - 350 = -250.
  const vector2 heading = checkCircleOfProtection(kit(), *e, {1, 0});
  EXPECT_NEAR(e->x, 350, 1e-9);
  EXPECT_NEAR(heading.x, -250, 1e-9);
  // At the exact centre there is no line outward to follow, so the heading passed in decides: with
  // {1, 0} the Darkmite goes out on the opposite side, at -350.
  auto centre = field->addDarkmite(0, 0);
  checkCircleOfProtection(kit(), *centre, {1, 0});
  EXPECT_NEAR(centre->x, -350, 1e-9);
  runFor(9100);
  EXPECT_TRUE(kit().powerup_circleofprotections.empty());
}

// ---------------------------------------------------------------------------
// Loops

TEST_F(TotemKitTest, LoopVolumesFollowTheAurasAndTheNearestFields) {
  auto& light = *field->lightGroup;
  // Index i belongs to channel 6 + i, so the vortex at index 2 plays on channel 8 and the circle
  // of protection at index 3 on channel 9.
  const auto vol = [&](double sfx) { return totemLoopVolumes(kit(), sfx); };
  EXPECT_EQ(vol(1), (std::array<double, 4>{0, 0, 0, 0}));
  totem_auras::auras(light).triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
  light.tick(1000);
  EXPECT_NEAR(vol(1)[0], 0.7, 1e-9);
  spawnCircleOfProtection(kit(), 175, 0);
  // Halfway to the rim gives half of the 0.7 maximum: 0.7 * (1 - 175 / 350) = 0.35. At 350 nothing
  // is left.
  EXPECT_NEAR(vol(1)[3], 0.35, 1e-9);
  kit().powerup_circleofprotections[0]->group->x = 350;
  EXPECT_EQ(vol(1)[3], 0);
  // The values below fit 0.7 * (1 - d / 3R), with d the distance from the light: 0.7 at the
  // centre, 0.35 at 1.5 R, and silence beyond 3 R.
  generateVortex(kit(), 0, 0);  // R = 128
  EXPECT_NEAR(vol(1)[2], 0.7, 1e-9);
  kit().powerup_vortices[0]->image->x = 1.5 * 128;
  EXPECT_NEAR(vol(1)[2], 0.35, 1e-9);
  kit().powerup_vortices[0]->image->x = 3 * 128 + 1;
  EXPECT_EQ(vol(1)[2], 0);
  kit().powerup_vortices[0]->image->x = 0;
  EXPECT_EQ(vol(0), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(TotemKitTest, LoopsPlayFromSilenceAndPauseResumeAndStopOnlyTheirChannels) {
  auto& audio = app.engine().audio();
  // A looping sound outside channels 6 to 9. It must keep playing through the pause and the clean
  // below, which touch the totem channels alone.
  ra->playSfx("sfx_slice", {.channel = 12, .loops = -1});
  startTotemLoops(kit());
  for (int ch = 6; ch <= 9; ++ch) {
    EXPECT_TRUE(audio.isPlaying(ch)) << ch;
    EXPECT_EQ(audio.getVolume(ch), 0) << ch;
    EXPECT_EQ(audio.channel(ch).loops, -1) << ch;
  }
  EXPECT_EQ(audio.channel(8).sound, ra->sound("sfx_totem_vortex_field"));
  EXPECT_EQ(audio.channel(9).sound, ra->sound("sfx_totem_circleofprotection_aura"));
  generateVortex(kit(), 0, 0);
  frame();
  EXPECT_NEAR(audio.getVolume(8), 0.7, 1e-9);
  pauseTotemLoops(kit());
  for (int ch = 6; ch <= 9; ++ch) EXPECT_TRUE(audio.isPaused(ch)) << ch;
  EXPECT_TRUE(audio.isPlaying(12));
  resumeTotemLoops(kit());
  for (int ch = 6; ch <= 9; ++ch) EXPECT_TRUE(audio.isPlaying(ch)) << ch;
  field->sfx = 0;
  frame();
  for (int ch = 6; ch <= 9; ++ch) EXPECT_EQ(audio.getVolume(ch), 0) << ch;
  // Brings the vortex loop back up first, so that the zero volume checked after clean is the work
  // of clean and not left over from the muted frame.
  field->sfx = 1;
  frame();
  kit().clean();
  for (int ch = 6; ch <= 9; ++ch) {
    EXPECT_FALSE(audio.isPlaying(ch)) << ch;
    EXPECT_EQ(audio.getVolume(ch), 0) << ch;
  }
  EXPECT_TRUE(audio.isPlaying(12));
  // A frame after clean sets nothing again.
  frame();
  EXPECT_EQ(audio.getVolume(8), 0);
}

// ---------------------------------------------------------------------------
// Aura rules

TEST_F(TotemKitTest, TheContactPassAbsorbsTotemsWithinNineTenthsOfTheRadiusPlusTwenty) {
  struct Case {
    double dist;
    bool absorbed;
  };
  // The limit for a light of radius 64 is 0.9 * 64 + 20 = 77.6, and a totem exactly on it is
  // taken. The case at 0 covers a totem on the light's own centre.
  for (const Case& c : {Case{77, true}, Case{77.6, true}, Case{78, false}, Case{0, true}}) {
    SCOPED_TRACE(c.dist);
    field = std::make_unique<FakeField>();
    auto t = field->addTotem(TOTEM_TYPE::VORTEX, c.dist, 0);
    EXPECT_EQ(absorbTotems(kit(), 64), c.absorbed ? 1 : 0);
    EXPECT_EQ(t->isAbsorbed, c.absorbed);
    EXPECT_EQ(field->lightGroup->hasVortex, c.absorbed);
    EXPECT_EQ(field->points, c.absorbed ? TOTEM_POINTS : 0);
    // Absorbed totems are counted under a_ keys and tapped ones under t_ keys, so one totem never
    // raises both.
    EXPECT_EQ(field->counters["a_vortex"], c.absorbed ? 1 : 0);
    EXPECT_EQ(field->counters["a_totems"], c.absorbed ? 1 : 0);
  }
}

TEST_F(TotemKitTest, UnderTheElectricFieldTheLightReachesFurtherWithOneSoundAndOneFlash) {
  totem_auras::auras(*field->lightGroup).triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  ASSERT_TRUE(field->lightGroup->invulnerable);
  auto near = field->addDarkmite(215, 0);
  auto also = field->addDarkmite(0, -200);
  auto far = field->addDarkmite(0, 221);
  field->addBullet(-200, 0);
  // Forgets what was played so far, such as sounds from starting the aura, so the count below
  // covers this contact pass alone.
  app.recorder().clearCalls();
  const ProtectedContact c = protectedContact(kit(), 64);
  EXPECT_EQ(c.darkmites, 2);
  EXPECT_EQ(c.bullets, 1);
  EXPECT_TRUE(near->isDead);
  EXPECT_TRUE(also->isDead);
  EXPECT_FALSE(far->isDead);
  EXPECT_EQ(field->points, 10 + 10 + 3);
  EXPECT_TRUE(field->kills.empty());
  EXPECT_EQ(playsOf("sfx_totem_electricfield_death"), 1);
  EXPECT_TRUE(kit().flashTimer.has_value());
  // Under the aura the light reaches 204, and a Darkmite adds its own 16, which makes 220. So 215
  // is a hit and 221 a miss, while a bullet adds nothing and is hit up to 204.
  EXPECT_EQ(darkmiteContactReach(kit(), 64, 16), 220);
  EXPECT_EQ(bulletContactReach(kit(), 64), 204);
}

TEST_F(TotemKitTest, AnUnprotectedLightKillsNothingByContactRules) {
  auto e = field->addDarkmite(10, 0);
  const ProtectedContact c = protectedContact(kit(), 64);
  EXPECT_EQ(c.darkmites, 0);
  EXPECT_FALSE(e->isDead);
  // Without the aura the reach is just the two radii, 64 + 16 = 80. The Darkmite at 10 is well
  // inside it and lives, since this pass kills only for a protected light.
  EXPECT_EQ(darkmiteContactReach(kit(), 64, 16), 80);
}

TEST_F(TotemKitTest, UnderTheElectricFieldDarkmitesWalkAway) {
  totem_auras::auras(*field->lightGroup).triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  auto e = field->addDarkmite(300, 0);
  e->move_speed = 100;
  EXPECT_TRUE(moveDarkmite(kit(), *e, 100));
  // A speed of 100 per second over 100 ms makes 10 units, taken away from the light instead of
  // toward it. The rotation below is not brought back under 360: 450 faces the same way as 90.
  EXPECT_NEAR(e->x, 310, 1e-9);
  EXPECT_NEAR(e->rotation, 90 + 180 + 180, 1e-9);  // faces away from the light
}

TEST_F(TotemKitTest, AVortexCatchKeepsItsOffsetAsTheLightMovesAndClosesInAtAFifth) {
  totem_auras::auras(*field->lightGroup).triggerTotemAura(TOTEM_TYPE::VORTEX);
  auto e = field->addDarkmite(150, 0);
  e->move_speed = 100;
  moveDarkmite(kit(), *e, 100);
  EXPECT_NEAR(e->x, 148, 1e-9);  // 10 units at a fifth
  ASSERT_TRUE(e->stuckDir.has_value());
  field->lightGroup->x = 500;
  field->lightGroup->y = 200;
  dragStuckEnemies(kit());
  // The offset stored at the catch, (148, 0), is added to the light's new position (500, 200), so
  // the Darkmite moves along with the light.
  EXPECT_NEAR(e->x, 648, 1e-9);
  EXPECT_NEAR(e->y, 200, 1e-9);
  // The aura over, the hold goes.
  totem_auras::auras(*field->lightGroup).auraReset();
  // Resetting the aura alone is not enough here: the light is ticked once to take it in, and the
  // next move then lets the Darkmite go.
  field->lightGroup->tick(1);
  moveDarkmite(kit(), *e, 1);
  EXPECT_FALSE(e->stuckDir.has_value());
}

TEST_F(TotemKitTest, AVortexHolePullsAtTwiceTheSpeedAndMarksTheDarkmite) {
  generateVortex(kit(), 500, 0);
  auto e = field->addDarkmite(400, 0);
  e->move_speed = 50;
  moveDarkmite(kit(), *e, 100);
  // The hole pulls at double speed: 50 per second over 100 ms is 5 units, doubled to 10, toward
  // the hole at 500 and away from the light.
  EXPECT_NEAR(e->x, 410, 1e-9);
  EXPECT_TRUE(e->inVortex);
}

TEST_F(TotemKitTest, BulletsFlyByTheAurasAndTheFields) {
  struct Case {
    const char* what;
    int aura;  // 0: none
    bool hole, circle;
    vector2 start, velocity;
  };
  // The plain speed is 100 toward the light. The electric field turns it round, the vortex aura
  // cuts it to a fifth within its reach, and a hole pulls at 160 toward its own centre.
  const Case cases[] = {
      {"toward the light", 0, false, false, {400, 0}, {-100, 0}},
      {"away under the electric field",
       TOTEM_TYPE::ELECTRIC_FIELD,
       false,
       false,
       {400, 0},
       {100, 0}},
      {"slowed in the vortex aura's reach", TOTEM_TYPE::VORTEX, false, false, {200, 0}, {-20, 0}},
      {"into a hole", 0, true, false, {0, 450}, {0, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field = std::make_unique<FakeField>();
    if (c.aura) giveAura(kit(), c.aura);
    if (c.hole) generateVortex(kit(), 0, 500);
    Bullet& b = field->addBullet(c.start.x, c.start.y);
    moveBullet(kit(), b, 100);
    EXPECT_NEAR(b.r_vel.x, c.velocity.x, 1e-9);
    EXPECT_NEAR(b.r_vel.y, c.velocity.y, 1e-9);
    // The step lasts 100 ms, so the bullet moves a tenth of its velocity per second.
    EXPECT_NEAR(b.position().x, c.start.x + c.velocity.x / 10, 1e-9);
    EXPECT_EQ(b.stuckDir.has_value(), c.aura == TOTEM_TYPE::VORTEX);
  }
  // A field puts a bullet inside it back on its rim.
  field = std::make_unique<FakeField>();
  spawnCircleOfProtection(kit(), 1000, 0);
  Bullet& b = field->addBullet(900, 0);
  moveBullet(kit(), b, 100);
  // The field at 1000 has radius 350, so the near side of its rim is at 650.
  EXPECT_NEAR(b.position().x, 650, 1e-9);
}

TEST_F(TotemKitTest, TheCircleOfProtectionAuraHoldsDarkmitesAtItsReach) {
  totem_auras::auras(*field->lightGroup).triggerTotemAura(TOTEM_TYPE::CIRCLE_OF_PROTECTION);
  auto walker = field->addDarkmite(0, 400);
  walker->move_speed = 300;
  auto spawning = field->addDarkmite(100, 0);
  spawning->summoningSickness = true;
  for (int i = 0; i < 100; ++i) {
    // Each step could cover 9.9 units, 990 in all, more than twice the way to the light. The
    // walker must therefore run into the limit at 204 and be held there again and again.
    moveDarkmite(kit(), *walker, 33);
    EXPECT_GE(vector2(walker->x, walker->y).magnitude(), 204 - 1e-9);
  }
  moveDarkmite(kit(), *spawning, 33);
  // A spawning Darkmite already inside is pushed out to the rim as well; it gets no exemption
  // here.
  EXPECT_NEAR(spawning->x, 204, 1e-9);
}

TEST_F(TotemKitTest, RaspcoreGrowsByTwoPerPeriodAndKeepsItsTimerBetweenAuras) {
  const std::pair<int, double> periods[] = {{0, 1000}, {1, 700}, {2, 650},
                                            {3, 600},  {4, 550}, {5, 500}};
  for (auto [lvl, ms] : periods) EXPECT_DOUBLE_EQ(raspcorePeriod(lvl), ms) << lvl;
  kit().useLuminescence(5);
  EXPECT_EQ(raspcoreGrowth(kit(), 400), 0);  // no aura: the timer stands
  auto& auras = totem_auras::auras(*field->lightGroup);
  auras.triggerTotemAura(TOTEM_TYPE::RASPCORE);
  EXPECT_EQ(raspcoreGrowth(kit(), 400), 0);
  auras.auraReset();
  field->lightGroup->tick(1);
  // The 400 ms gathered under the first aura are kept, but this 400 is not added because no aura
  // is active. If it were, the period of 500 would be full and the growth would come here.
  EXPECT_EQ(raspcoreGrowth(kit(), 400), 0);
  auras.triggerTotemAura(TOTEM_TYPE::RASPCORE);
  EXPECT_EQ(raspcoreGrowth(kit(), 100), 2);  // 400 + 100 kept across the auras
  double grown = 0;
  // Fifteen frames of 33 ms make 495, just short of 500, so a period takes sixteen. 303 / 16 gives
  // 18 full periods. Carrying the overshoot along would make it 19, from 9999 / 500.
  for (int i = 0; i < 303; ++i) grown += raspcoreGrowth(kit(), 33);
  EXPECT_EQ(grown, 2 * 18);  // 16 frames a period: the overshoot is dropped
}

TEST_F(TotemKitTest, TheChakraAuraDropsBombsAndBurstsThroughTheField) {
  for (bool variant : {false, true}) {
    SCOPED_TRACE(variant);
    useField(variant ? Config::variant() : Config::evsun());
    ASSERT_TRUE(giveAura(kit(), TOTEM_TYPE::CHAKRA));
    std::set<const proximity::Bomb*> seen;
    std::set<double> sizes;
    const double start = app.nowMs();
    while (app.nowMs() - start < 2700) {
      frame();
      for (auto& b : kit().powerup_proximities)
        if (seen.insert(b.get()).second) sizes.insert(b->bomb->xScale);
    }
    // One every 500 ms of the aura, and the seven of the burst.
    EXPECT_GE(seen.size(), 4u + 7u);
    EXPECT_LE(seen.size(), 5u + 7u);
    // The bombs dropped along the way and those of the final burst share one scale, which the
    // config sets: 1 for the variant and 3 otherwise.
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(*sizes.begin(), variant ? 1 : 3);
  }
}

TEST_F(TotemKitTest, TheChecksSeeWhatTheKitHolds) {
  // A kind that does not exist gives null and places nothing, as the single entry in the totems
  // list confirms further down.
  EXPECT_EQ(placeTotem(kit(), 9, 0, 0), nullptr);
  ASSERT_NE(placeTotem(kit(), TOTEM_TYPE::DAYBREAK, 300, -200), nullptr);
  spawnCircleOfProtection(kit(), 10, 20);
  generateVortex(kit(), -30, 40);
  generateFlame(kit(), {.x = 0, .y = 0, .lifetime = 1000});
  spawnTurret(kit(), 5, 6);
  ASSERT_TRUE(giveAura(kit(), TOTEM_TYPE::VORTEX));
  startTotemLoops(kit());
  // One frame is needed for the loops to take their volumes from the fields. It also takes about
  // 33 ms off the vortex aura's 12000, which the check below allows for.
  frame();
  const auto j = describeTotems(kit());
  EXPECT_EQ(j["totems"].dump(), R"([{"type":5,"x":300.0,"y":-200.0}])");
  ASSERT_EQ(j["fields"].size(), 2u);
  EXPECT_EQ(j["fields"][0]["kind"], "protection");
  EXPECT_EQ(j["fields"][0]["r"], 350);
  EXPECT_EQ(j["fields"][1]["kind"], "vortex");
  EXPECT_EQ(j["fields"][1]["r"], 128);
  EXPECT_EQ(j["flames"], 1);
  EXPECT_EQ(j["turrets"][0]["shotsLeft"], 5);
  EXPECT_EQ(j["bombs"], 0);
  ASSERT_TRUE(j["auras"].contains("vortex"));
  EXPECT_NEAR(j["auras"]["vortex"].get<double>(), 12000 - 33, 1);
  EXPECT_EQ(j["loops"]["8"]["playing"], true);
  EXPECT_GT(j["loops"]["8"]["volume"].get<double>(), 0.5);  // 52 from a hole of 128
  EXPECT_EQ(j["loops"]["6"]["volume"], 0);
}

}  // namespace
