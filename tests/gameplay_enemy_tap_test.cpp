// Darkmites and Fogmites: their look per level, spawn and death, the split
// through the owner, the fog and glow calls, the level-4 bullets and their
// shots, the path curve, the registry, and what survives a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/rveyra_particles.h"
#include "gameplay_recording_owner.h"

namespace {

using enemy_tap::Darkmite;
using enemy_tap::DeathOptions;

// Death options with the given flags set.
DeathOptions with(std::initializer_list<bool DeathOptions::*> flags) {
  // Flags not listed and the plain values, daybreakChance among them, keep the defaults of
  // DeathOptions.
  DeathOptions o;
  for (auto f : flags) o.*f = true;
  return o;
}

// A visible spawn skips the growth from 0.01, so the group stands at full scale at once while the
// summoning sickness still lasts t milliseconds.
enemy_tap::SpawnOptions visibleSpawn(double t = enemy_tap::SPAWN_MS) {
  enemy_tap::SpawnOptions o;
  o.visible = true;
  o.t = t;
  return o;
}

// Draws off whatever a case left scripted.
void drainScript() {
  while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
}
using gameplay_test::RecordingOwner;

// Fixture shared by the Darkmite tests. The clock moves 10 ms a frame, make() puts each Darkmite
// into record_, and the split effect appends children to that same list while a death is running.
// Checks on list sizes and registry counts rely on this.
class TapTest : public ::testing::Test {
 protected:
  TapTest() : app_(options()) {
    // The registry outlives a single test, and several tests compare its exact size, so each one
    // starts from an empty registry.
    enemy_tap::clean();
    record_.createSplitEffect = [this](Darkmite& e) {
      ++splits_;
      owner_.createFog({-1, -1});  // marks the moment in the owner's log
      split(e);
    };
  }
  ~TapTest() override {
    // Destroying the Darkmites comes first, while the app and the owner still exist. clean() only
    // forgets entries and would leave the objects standing.
    record_.destroyAll();
    enemy_tap::clean();
  }
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    o.dtMs = 10;
    return o;
  }
  // The loop also runs the frame at ms itself, so the clock ends one step further: after
  // runThrough(300) the last frame ran at 300 and the clock reads 310. Checks at 290 and 300
  // therefore see the frames just before and at the end of a 300 ms tween.
  void runThrough(double ms) {
    while (app_.nowMs() <= ms) app_.step(1);
  }
  // The list in record_ shares ownership with the returned pointer. A test that drops the result
  // leaves the list as the only holder; one that keeps it can still inspect the Darkmite after a
  // sweep.
  std::shared_ptr<Darkmite> make(int lvl, bool fog = false, bool owned = true) {
    enemy_tap::CreateOptions o;
    o.lvl = lvl;
    o.isFog = fog;
    o.lgref = owned ? &owner_ : nullptr;
    o.parent = &eng::stage();
    auto e = enemy_tap::create(o);
    record_.list.push_back(e);
    return e;
  }
  // The game screens' split: level L - 1 children, one in the parent's place
  // or several carried 50 units out.
  void split(Darkmite& parent) {
    // Level 4 leaves four children, level 3 three, and level 2 one, which stays in the parent's
    // place.
    const int n = parent.lvl == 4 ? 4 : parent.lvl == 3 ? 3 : 1;
    for (int i = 0; i < n; ++i) {
      auto c = make(parent.lvl - 1);
      c->x = parent.x;
      c->y = parent.y;
      // The tween below moves the group, not the x and y fields, so the parent's place has to
      // reach the group first. Otherwise the child would set out from the group's old position.
      c->commitXYRotToDgroup();
      c->beginSummoningSicknessAnimation(visibleSpawn());
      if (n > 1) {
        eng::TweenProps p;
        // Children stand a quarter turn apart: offsets (50, 0), (0, 50), (-50, 0), and for a
        // fourth child (0, -50). With three children the last direction stays empty.
        p.x = parent.x + 50 * std::cos(i * std::numbers::pi / 2);
        p.y = parent.y + 50 * std::sin(i * std::numbers::pi / 2);
        eng::TweenOpts o;
        o.time = 300;
        o.ease = eng::Ease::OutQuad;
        // Running on the child's own life ties the landing to the child: destroying it midway
        // cancels the movement.
        c->life().tweenTo(c->dgroup, p, o);
      }
    }
  }
  // One kill pass of an owner: every live Darkmite not yet dead.
  int killPass(const DeathOptions& opts = {}) {
    // The walk visits only the elements present when it starts, so children appended by a split
    // are left for the next pass.
    int killed = 0;
    entity::walkStartingLength(record_.list, [&](std::shared_ptr<Darkmite>& e) {
      if (e->isDead) return;
      // Marked before the death begins, so a second pass in the same frame skips this Darkmite
      // even though it stays in the list until the sweep.
      e->isDead = true;
      e->beginDeathSequence(record_, opts);
      ++killed;
    });
    return killed;
  }
  // Ticks by 100 ms until aliveTime reaches `until`; returns the aliveTime of
  // each shot handed to the owner.
  std::vector<double> tickShots(Darkmite& e, double until) {
    // Needs a Darkmite that still ticks. A destroyed one keeps its aliveTime, and the loop would
    // not end.
    std::vector<double> at;
    while (e.aliveTime < until) {
      const std::size_t before = owner_.count("enemyTapShoot");
      e.tick(100);
      // A shot is noticed by the owner's call count growing over the tick, so one tick yields at
      // most one entry, stamped with the time after the tick.
      if (owner_.count("enemyTapShoot") > before) at.push_back(e.aliveTime);
    }
    return at;
  }

  // Members are destroyed in reverse order: the record goes before the owner its Darkmites refer
  // to, and the app goes last, after everything that uses its stage and clock.
  eng::HeadlessApp app_;
  RecordingOwner owner_;
  enemy_tap::TapRecord record_;
  int splits_ = 0;
};

// ---------------------------------------------------------------------------
// Construction

TEST_F(TapTest, CreateWithoutOptions) {
  // No options means level 1, no parent, no owner and no fog, yet the Darkmite is registered at
  // once.
  auto e = enemy_tap::create();
  EXPECT_EQ(e->lvl, 1);
  EXPECT_DOUBLE_EQ(e->r_radius, 16);
  EXPECT_DOUBLE_EQ(e->feet->xScale, 0.639);
  EXPECT_TRUE(e->bullets.empty());
  EXPECT_FALSE(e->bulletTimer);
  EXPECT_FALSE(e->isFog);
  EXPECT_EQ(e->img_fog, nullptr);
  EXPECT_FALSE(e->lgref.present());
  EXPECT_EQ(e->dgroup->parent(), nullptr);  // the owner inserts it
  EXPECT_DOUBLE_EQ(e->aliveTime, 0);
  ASSERT_EQ(enemy_tap::registered().size(), 1u);
  EXPECT_EQ(enemy_tap::registered()[0], e.get());
  // Legs below the head; the head leads back to the Darkmite.
  ASSERT_EQ(e->dgroup->numChildren(), 2u);
  EXPECT_EQ(e->dgroup->child(0), e->feet);
  EXPECT_EQ(e->dgroup->child(1), e->head);
  EXPECT_EQ(e->head->path(), "imgs/e_tap/level_1.png");
  ASSERT_NE(entity::findBackRef(*e->head), nullptr);
  EXPECT_EQ(entity::findBackRef(*e->head)->obj.lock().get(), e.get());
}

// Level 0 has its own, larger legs sheet. Levels 1 to 4 share one sheet and differ in scale,
// reaching full size at level 3. Only level 4 carries bullets, and the bullet timer exists exactly
// when they do.
TEST_F(TapTest, LookPerLevel) {
  struct Case {
    int lvl;
    const char* sheet;
    int frameW, frameH;
    double scale, lift;
    std::size_t bullets;
  };
  const Case cases[] = {
      {0, "imgs/e_tap/legs0.png", 61, 54, 1, 6, 0},
      {1, "imgs/e_tap/legs.png", 36, 31, 0.639, 0, 0},
      {2, "imgs/e_tap/legs.png", 36, 31, 0.806, 0, 0},
      {3, "imgs/e_tap/legs.png", 36, 31, 1, 0, 0},
      {4, "imgs/e_tap/legs.png", 36, 31, 1, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lvl);
    auto e = make(c.lvl);
    EXPECT_EQ(e->head->path(), "imgs/e_tap/level_" + std::to_string(c.lvl) + ".png");
    EXPECT_EQ(e->feet->sheet().path(), c.sheet);
    EXPECT_EQ(e->feet->sheet().spec().frameW, c.frameW);
    EXPECT_EQ(e->feet->sheet().spec().frameH, c.frameH);
    EXPECT_EQ(e->feet->sheet().spec().numFrames, 7);
    EXPECT_DOUBLE_EQ(e->feet->xScale, c.scale);
    EXPECT_DOUBLE_EQ(e->feet->yScale, c.scale);
    EXPECT_DOUBLE_EQ(e->feet->x, 0);
    // The legs hang from the lower edge of the head, half its height below the centre. Level 0
    // pulls them up by 6 units.
    EXPECT_DOUBLE_EQ(e->feet->y, e->head->contentHeight() / 2 - c.lift);
    EXPECT_EQ(e->feet->sequence(), "main");
    EXPECT_TRUE(e->feet->isPlaying());
    EXPECT_EQ(e->bullets.size(), c.bullets);
    EXPECT_EQ(e->bulletTimer.has_value(), c.bullets > 0);
  }
}

// Seven frames in 700 ms give 100 ms each, counted from 1: at 300 ms the fourth frame shows, and
// at 700 ms the loop is back at the first.
TEST_F(TapTest, LegsLoopSevenFramesIn700Ms) {
  auto e = make(1);
  runThrough(0);
  EXPECT_EQ(e->feet->sheetFrame(), 1);
  runThrough(300);
  EXPECT_EQ(e->feet->sheetFrame(), 4);
  runThrough(700);
  EXPECT_EQ(e->feet->sheetFrame(), 1);
}

TEST_F(TapTest, FogAuraPulsesWithTheClockAndDoublesForASelector) {
  auto e = make(1, true);
  ASSERT_NE(e->img_fog, nullptr);
  EXPECT_EQ(e->img_fog->path(), "imgs/e_tap/fog_aura.png");
  EXPECT_EQ(e->dgroup->child(2), e->img_fog);  // above the head
  // The alphas fit a sine with a period of 1000 ms, raised to run from 0 to 1: a quarter period
  // gives 1, half gives 0.5, three quarters 0. It follows the app clock, since each case ticks the
  // Darkmite by only 10 ms.
  struct Case {
    double clock, alpha;
  };
  for (const Case& c : {Case{250, 1}, Case{500, 0.5}, Case{750, 0}, Case{1250, 1}}) {
    runThrough(c.clock - 10);  // the clock now stands at c.clock
    ASSERT_DOUBLE_EQ(app_.nowMs(), c.clock);
    e->tick(10);
    EXPECT_NEAR(e->img_fog->alpha, c.alpha, 1e-9) << c.clock;
  }
  EXPECT_DOUBLE_EQ(e->img_fog->xScale, 1);
  e->is_selector = true;
  e->tick(10);
  EXPECT_DOUBLE_EQ(e->img_fog->xScale, 2);
  EXPECT_DOUBLE_EQ(e->img_fog->yScale, 2);
}

// Writing x, y and rotation changes nothing on the screen until commitXYRotToDgroup() copies them.
// getPosition() reads the group, so before the commit it still answers (0, 0).
TEST_F(TapTest, PlacementIsTheOwnersAndThePositionTheGroups) {
  auto e = make(1);
  e->x = 120;
  e->y = 80;
  e->rotation = 45;
  EXPECT_EQ(e->getPosition(), vector2(0, 0));
  e->commitXYRotToDgroup();
  EXPECT_DOUBLE_EQ(e->dgroup->rotation, 45);
  EXPECT_EQ(e->getPosition(), vector2(120, 80));
  e->setAlpha(0.25);
  EXPECT_DOUBLE_EQ(e->dgroup->alpha, 0.25);
}

// ---------------------------------------------------------------------------
// Spawn

TEST_F(TapTest, SpawnGrowsFromAlmostNothing) {
  // The default spawn lasts 500 ms and scales from 0.01 to 1. Half way that is 0.01 + 0.99 / 2 =
  // 0.505. The sickness ends together with the growth.
  auto e = make(1);
  e->beginSummoningSicknessAnimation();
  EXPECT_TRUE(e->summoningSickness);
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, 0.01);
  runThrough(250);
  EXPECT_NEAR(e->dgroup->xScale, 0.505, 1e-9);
  EXPECT_TRUE(e->summoningSickness);
  runThrough(500);
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, 1);
  EXPECT_DOUBLE_EQ(e->dgroup->yScale, 1);
  EXPECT_FALSE(e->summoningSickness);
}

TEST_F(TapTest, VisibleSpawnStandsAtFullSizeAndStillWaits) {
  auto e = make(1);
  e->beginSummoningSicknessAnimation(visibleSpawn(200));
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, 1);
  // The sickness must hold through the frame at 190 and be gone after the one at 200, although no
  // growth is visible.
  runThrough(190);
  EXPECT_TRUE(e->summoningSickness);
  runThrough(200);
  EXPECT_FALSE(e->summoningSickness);
}

TEST_F(TapTest, CancelledSpawnStopsWhereItWas) {
  auto e = make(1);
  e->beginSummoningSicknessAnimation();
  runThrough(250);
  // Cancelling ends the sickness at once but does not jump to full size. Running on to 600 passes
  // the 500 ms mark, where the growth would otherwise have finished.
  e->cancelSummoningSickness();
  EXPECT_FALSE(e->summoningSickness);
  const double scale = e->dgroup->xScale;
  runThrough(600);
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, scale);
  EXPECT_FALSE(e->summoningSickness);
}

// ---------------------------------------------------------------------------
// Dust

TEST_F(TapTest, DustOfSpawnAndDeathPerLevel) {
  auto layer = rveyra_particles::create();
  struct Case {
    int lvl;
    bool burnt;
    std::size_t specks;
  };
  // Spawn and death raise the same number of specks at a given level, and level 0 raises none. The
  // last case repeats level 3 with a burnt death, which changes the colour and not the count.
  const Case cases[] = {{0, false, 0}, {1, false, 4},  {2, false, 5},
                        {3, false, 8}, {4, false, 11}, {3, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lvl);
    enemy_tap::CreateOptions o;
    o.lvl = c.lvl;
    o.psystem = layer;
    auto e = enemy_tap::create(o);
    e->x = 200;
    e->y = 300;
    for (int pass = 0; pass < 2; ++pass) {
      // The layer is shared by all cases and both passes, so older specks would spoil the count.
      layer->particles.clear();
      eng::rng().scriptIntegers({-120});  // the rise
      if (pass == 0)
        e->beginSummoningSicknessAnimation();
      else
        e->beginDeathSequence(record_,
                              c.burnt ? with({&DeathOptions::ignoreSplit, &DeathOptions::burnt})
                                      : with({&DeathOptions::ignoreSplit}));
      // Any scripted value not consumed would be handed to the draws of the next pass.
      drainScript();
      ASSERT_EQ(layer->particles.size(), c.specks);
      // Only the death can be burnt. The spawn of the same Darkmite in pass 0 still raises black
      // dust.
      const bool blue = pass == 1 && c.burnt;
      for (const auto& p : layer->particles) {
        // All specks of a burst share the one scripted rise, so a single draw settles the distance
        // for each of them.
        EXPECT_NEAR(p->goaly - p->starty, -120, 1e-9);
        EXPECT_NEAR(p->shape->fill.r, blue ? 68 / 255.0 : 0, 1e-9);
        EXPECT_NEAR(p->shape->fill.g, blue ? 213 / 255.0 : 0, 1e-9);
        EXPECT_NEAR(p->shape->fill.b, blue ? 1 : 0, 1e-9);
      }
    }
  }
}

TEST_F(TapTest, NoLayerOrAGoneLayerRaisesNoDust) {
  auto layer = rveyra_particles::create();
  enemy_tap::CreateOptions o;
  o.psystem = layer;
  auto e = enemy_tap::create(o);
  auto bare = enemy_tap::create();
  // The options and the Darkmite both still refer to the layer here, so this frees it only because
  // they hold it weakly.
  layer.reset();
  eng::rng().scriptIntegers({-120});
  for (auto& d : {e, bare}) {
    d->beginSummoningSicknessAnimation();
    d->beginDeathSequence(record_);
  }
  // No rise was drawn: no dust was asked for.
  EXPECT_EQ(eng::rng().scriptedLeft(), 1u);
  drainScript();
}

// ---------------------------------------------------------------------------
// Death

TEST_F(TapTest, DeathFadesThenFlagsTheDarkmiteAndItsList) {
  auto e = make(1);
  e->isDead = true;
  e->beginDeathSequence(record_);
  // Half of the 300 ms fade: the scale goes from 1 to 0.4 and stands at 0.7, the alpha goes from 1
  // to 0 and stands at 0.5.
  runThrough(150);
  EXPECT_NEAR(e->dgroup->xScale, 0.7, 1e-9);
  EXPECT_NEAR(e->dgroup->alpha, 0.5, 1e-9);
  EXPECT_FALSE(e->deleteFlag);
  runThrough(290);
  EXPECT_FALSE(e->deleteFlag);
  EXPECT_FALSE(record_.checkDelFlag);
  runThrough(300);
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, 0.4);
  EXPECT_DOUBLE_EQ(e->dgroup->alpha, 0);
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_TRUE(record_.checkDelFlag);

  // The fade only sets flags. Removal from the list, the registry and the display happens in the
  // sweep, and the pointer held here lets the test look at the Darkmite afterwards.
  EXPECT_EQ(record_.sweep(), 1u);
  EXPECT_TRUE(record_.list.empty());
  EXPECT_TRUE(e->destroyed());
  EXPECT_TRUE(enemy_tap::registered().empty());
  EXPECT_EQ(e->dgroup->parent(), nullptr);
}

TEST_F(TapTest, SplitCallsPerLevelAndOption) {
  struct Case {
    int lvl;
    bool ignoreSplit;
    int splits;
    std::size_t children;
  };
  // Levels 2 and up call the split effect once, whatever the number of children. Levels 0 and 1 do
  // not call it, and ignoreSplit suppresses it.
  const Case cases[] = {{0, false, 0, 0}, {1, false, 0, 0}, {2, false, 1, 1}, {3, false, 1, 3},
                        {4, false, 1, 4}, {4, true, 0, 0},  {2, true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lvl);
    record_.destroyAll();
    splits_ = 0;
    auto e = make(c.lvl);
    e->beginDeathSequence(record_,
                          c.ignoreSplit ? with({&DeathOptions::ignoreSplit}) : DeathOptions{});
    EXPECT_EQ(splits_, c.splits);
    // The dying parent stays at index 0 until a sweep, hence one more than the children.
    ASSERT_EQ(record_.list.size(), 1 + c.children);
    for (std::size_t i = 1; i < record_.list.size(); ++i)
      EXPECT_EQ(record_.list[i]->lvl, c.lvl - 1);
  }
}

TEST_F(TapTest, SplitComesFirstInTheDeath) {
  auto e = make(3, true);
  e->beginDeathSequence(record_);
  // The split's marker, then the fog cloud of the dying Fogmite.
  ASSERT_EQ(owner_.names(), (std::vector<std::string>{"createFog", "createFog", "registerKill"}));
  // Both fog calls carry the same name, so the marker's x of -1 is what proves that the split ran
  // before the Fogmite's own cloud.
  EXPECT_EQ(owner_.calls()[0].args[0]["x"], -1);
}

TEST_F(TapTest, Level0WipeoutUnlessCollidedOrIgnoringSplit) {
  struct Case {
    int lvl;
    DeathOptions opts;
    std::size_t wipeouts;
  };
  // A level-0 death calls the wipeout unless it collided or ignores the split. Being burnt does
  // not prevent it, and level 1 does not trigger it.
  const Case cases[] = {{0, {}, 1},
                        {0, with({&DeathOptions::collided}), 0},
                        {0, with({&DeathOptions::ignoreSplit}), 0},
                        {0, with({&DeathOptions::burnt}), 1},
                        {1, {}, 0}};
  for (const Case& c : cases) {
    owner_.clear();
    make(c.lvl)->beginDeathSequence(record_, c.opts);
    EXPECT_EQ(owner_.count("callWipeoutTapE"), c.wipeouts) << c.lvl;
  }
}

TEST_F(TapTest, FogmiteLeavesFogThenCountsItself) {
  struct Case {
    bool selector, offersKill;
    std::vector<std::string> calls;
  };
  // The two calls are independent: a selector leaves no fog but is still counted, and an owner
  // that does not offer registerKill is not called for it but still gets the fog.
  const Case cases[] = {
      {false, true, {"createFog", "registerKill"}},
      {true, true, {"registerKill"}},
      {false, false, {"createFog"}},
      {true, false, {}},
  };
  for (const Case& c : cases) {
    owner_.clear();
    owner_.offerRegisterKill = c.offersKill;
    auto e = make(1, true);
    e->x = 40;
    e->y = 60;
    e->is_selector = c.selector;
    e->beginDeathSequence(record_);
    EXPECT_EQ(owner_.names(), c.calls);
    for (const auto& call : owner_.calls()) {
      // The fog appears where x and y stand, though they were not committed to the group.
      const char* expected =
          call.name == "createFog" ? R"([{"x":40.0,"y":60.0}])" : R"(["fogmite",null])";
      EXPECT_EQ(call.args, nlohmann::json::parse(expected)) << call.name;
    }
  }
}

TEST_F(TapTest, DaybreakDropsAGlowMoteByChance) {
  // For a draw within 0..100 the mote drops when the draw is at most the chance: 50 against 40
  // gives nothing, 50 against 50 drops.
  struct Case {
    std::int64_t draw;
    double chance;
    bool drops;
  };
  // 0..100 against the chance; a chance of 0 still lets a draw of 0 through.
  const Case cases[] = {{50, 40, false}, {50, 50, true}, {100, 100, true},
                        {0, 0, true},    {1, 0, false},  {101, 100, true}};
  for (const Case& c : cases) {
    owner_.clear();
    auto e = make(1);
    e->x = 100;
    e->y = 200;
    // The chance draw, then the distance (1..25) and the direction (1..360).
    eng::rng().scriptIntegers({c.draw, 10, 90});
    DeathOptions o = with({&DeathOptions::daybreak});
    o.daybreakChance = c.chance;
    e->beginDeathSequence(record_, o);
    // When no mote drops, the scripted distance and direction can be left over, and the next case
    // would take them for its chance draw.
    drainScript();
    ASSERT_EQ(owner_.count("createGlowBullet"), c.drops ? 1u : 0u) << c.draw << " " << c.chance;
    if (c.drops) {
      const nlohmann::json at = owner_.callsOf("createGlowBullet")[0].args[0];
      const vector2 off =
          vector2(at["x"].get<double>(), at["y"].get<double>()).subtract(vector2(100, 200));
      // 10 units at 90 degrees: to the left of the Darkmite on the screen.
      EXPECT_NEAR(off.x, -10, 1e-9);
      EXPECT_NEAR(off.y, 0, 1e-9);
    }
  }
}

TEST_F(TapTest, OwnerlessDarkmiteDiesOnForbiddenPathsWithoutFault) {
  // Fog, daybreak and an unguarded level-0 death reach the null owner.
  entity::setReportMissing(true);
  // The reports are the evidence here: each operation of the null owner logs a line, which shows
  // that the death took all three paths. The log is cleared so that older lines cannot satisfy the
  // search.
  eng::clearLoggedLines();
  auto fog = make(0, true, false);
  fog->beginDeathSequence(record_, with({&DeathOptions::daybreak}));
  // The switch is global, so it is turned off before the checks, which could otherwise leave it on
  // for later tests.
  entity::setReportMissing(false);
  EXPECT_EQ(owner_.calls().size(), 0u);
  const auto& lines = eng::loggedLines();
  for (const char* op : {"callWipeoutTapE", "createFog", "createGlowBullet"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("[OWNER] missing ") + op),
              lines.end())
        << op;
  runThrough(300);
  EXPECT_TRUE(fog->deleteFlag);
}

TEST_F(TapTest, DeathStartsOnceForATapAndACollisionInOneFrame) {
  auto e = make(3, true);
  // A level-3 death leaves three level-2 children in the list. The next pass finds the parent
  // marked dead and kills just those three, without splitting them.
  EXPECT_EQ(killPass(), 1);  // the tap
  // The collision: only the children are new.
  EXPECT_EQ(killPass(with({&DeathOptions::collided, &DeathOptions::ignoreSplit})), 3);
  // This call goes past the isDead check of the kill pass, so the death sequence itself has to
  // refuse a second start. One split and one registerKill show that it does.
  e->beginDeathSequence(record_);  // a careless third call
  EXPECT_EQ(splits_, 1);
  EXPECT_EQ(owner_.count("registerKill"), 1u);
  runThrough(300);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(TapTest, ChildrenOfAKillWaitForTheNextPass) {
  make(4);
  make(4);
  // Two level-4 deaths add 4 children each: 2 + 8 = 10 entries. The second pass kills the 8
  // level-3 children, which add 3 each: 10 + 24 = 34. Dead ones still count, as no sweep runs.
  EXPECT_EQ(killPass(), 2);
  EXPECT_EQ(record_.list.size(), 10u);
  // The eight children are alive after the pass that made them.
  int alive = 0;
  for (auto& e : record_.list) alive += e->isDead ? 0 : 1;
  EXPECT_EQ(alive, 8);
  EXPECT_EQ(killPass(), 8);
  EXPECT_EQ(record_.list.size(), 34u);  // each level 3 left three level 2
}

TEST_F(TapTest, SplitChildrenLandAndTheSweepKeepsThem) {
  auto e = make(4);
  e->x = 300;
  e->y = 400;
  e->commitXYRotToDgroup();
  e->beginDeathSequence(record_);
  // The parent's fade and the children's flight both take 300 ms, so they finish in the same
  // frame.
  runThrough(300);
  EXPECT_TRUE(record_.checkDelFlag);
  record_.sweep();
  ASSERT_EQ(record_.list.size(), 4u);
  for (auto& c : record_.list) {
    EXPECT_FALSE(c->deleteFlag);
    // Measured on the group, because the flight moves the group and leaves the child's x and y at
    // the parent's place.
    EXPECT_NEAR(c->getPosition().subtract(vector2(300, 400)).magnitude(), 50, 1e-9);
  }
  EXPECT_EQ(enemy_tap::registered().size(), 4u);
}

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(TapTest, RestartInTheMiddleOfDeathAnimations) {
  // Besides the four parents, the list now holds 0 + 1 + 3 + 4 = 8 children in their spawn.
  for (int lvl : {1, 2, 3, 4}) make(lvl, lvl == 3)->beginDeathSequence(record_);
  // Weak pointers observe without keeping alive; shared ones would hide a Darkmite that the record
  // failed to free.
  std::vector<std::weak_ptr<Darkmite>> watched;
  for (auto& e : record_.list) watched.push_back(e);
  runThrough(150);  // fades, spawns and landings all under way

  record_.destroyAll();
  EXPECT_TRUE(record_.list.empty());
  EXPECT_TRUE(enemy_tap::registered().empty());
  for (auto& w : watched) EXPECT_TRUE(w.expired());
  // Late enough for the 300 ms fades and the 500 ms spawns to have ended, so a callback that
  // survived the restart would have shown itself.
  runThrough(650);
  EXPECT_FALSE(record_.checkDelFlag);
  EXPECT_TRUE(record_.list.empty());
  EXPECT_EQ(eng::tweens().count(), 0u);
}

TEST_F(TapTest, OwnerRestartingInsideTheSplitEndsTheDeathQuietly) {
  // Replaces the fixture's effect with one that empties the record from inside the Darkmite's own
  // death. After the effect returns, the sequence must notice that the Darkmite is gone before it
  // touches the fog, the kill count or the fade.
  record_.createSplitEffect = [this](Darkmite&) { record_.destroyAll(); };
  make(2, true);
  // Only the list holds the Darkmite, so the restart frees it mid-death.
  record_.list[0]->beginDeathSequence(record_);
  EXPECT_TRUE(record_.list.empty());
  EXPECT_EQ(owner_.calls().size(), 0u);  // no fog from a destroyed Fogmite
  runThrough(400);
  EXPECT_FALSE(record_.checkDelFlag);
}

TEST_F(TapTest, DeathOutlivingItsRecordFlagsOnlyItself) {
  auto record = std::make_unique<enemy_tap::TapRecord>();
  // Created directly and not through make(), so no list owns it and it survives the end of its
  // record.
  auto e = enemy_tap::create();
  e->beginDeathSequence(*record);
  // The fade still completes afterwards. It may set the Darkmite's own flag, but must not write
  // checkDelFlag into the freed record.
  record.reset();
  runThrough(300);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(TapTest, DarkmiteOutlivingItsOwnerCallsNothingOnIt) {
  auto owner = std::make_unique<RecordingOwner>();
  enemy_tap::CreateOptions o;
  o.lvl = 4;
  o.lgref = owner.get();
  auto e = enemy_tap::create(o);
  owner.reset();
  // These 5000 ms pass the first shot time at 4000. The null owner does not offer enemyTapShoot,
  // so the bullet is kept.
  for (int i = 0; i < 50; ++i) e->tick(100);
  EXPECT_EQ(e->bullets.size(), 4u);  // the null owner takes no bullets
  // Set by hand after creation, so that the death takes the fog path and reaches for the vanished
  // owner.
  e->isFog = true;
  e->beginDeathSequence(record_, with({&DeathOptions::daybreak}));
  runThrough(300);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(TapTest, DestroyTwiceLeavesDisplayAndRegistryOnce) {
  auto a = make(1);
  auto b = make(1);
  const std::size_t onStage = eng::stage().numChildren();
  // The second call must find nothing left to do: the stage loses one child, not two, and the
  // other Darkmite stays registered.
  a->r_destroy();
  a->r_destroy();
  EXPECT_EQ(eng::stage().numChildren(), onStage - 1);
  ASSERT_EQ(enemy_tap::registered().size(), 1u);
  EXPECT_EQ(enemy_tap::registered()[0], b.get());
  // A destroyed Darkmite neither ticks nor dies.
  a->tick(100);
  EXPECT_DOUBLE_EQ(a->aliveTime, 0);
  a->beginDeathSequence(record_);
  runThrough(400);
  EXPECT_FALSE(a->deleteFlag);
}

// ---------------------------------------------------------------------------
// Registry

TEST_F(TapTest, PauseAndResumeTheLegsOfEveryRegisteredDarkmite) {
  auto a = make(1);
  auto b = make(4);
  // Works through the registry, so it reaches Darkmites of different levels without being given a
  // list.
  enemy_tap::pauseAllSprites();
  EXPECT_FALSE(a->feet->isPlaying());
  EXPECT_FALSE(b->feet->isPlaying());
  enemy_tap::resumeAllSprites();
  EXPECT_TRUE(a->feet->isPlaying());
  EXPECT_TRUE(b->feet->isPlaying());
}

TEST_F(TapTest, CleanForgetsAndDestroysNothing) {
  auto a = make(1);
  const std::size_t onStage = eng::stage().numChildren();
  enemy_tap::clean();
  EXPECT_TRUE(enemy_tap::registered().empty());
  // After clean() the registry no longer knows the Darkmite, so its legs go on playing.
  enemy_tap::pauseAllSprites();
  EXPECT_TRUE(a->feet->isPlaying());
  EXPECT_EQ(eng::stage().numChildren(), onStage);
  EXPECT_FALSE(a->dgroup->destroyed());
  a->r_destroy();  // after clean: no registry entry to find, no fault
  EXPECT_EQ(eng::stage().numChildren(), onStage - 1);
}

// ---------------------------------------------------------------------------
// Bullets

TEST_F(TapTest, BulletsCircleOnceEvery3000Ms) {
  auto e = make(4);
  for (double alive : {0.0, 750.0, 1000.0, 3000.0, 3900.0}) {
    // Ticking by the difference brings aliveTime to the exact value. At 0 there is no tick, which
    // checks that the bullets are placed at creation.
    if (alive > e->aliveTime) e->tick(alive - e->aliveTime);
    // One turn takes 3000 ms. At 750 the phase is a quarter turn, so the first bullet stands at
    // (0, 50).
    const double phi = 2 * std::numbers::pi * alive / 3000;
    for (int i = 0; i < 4; ++i) {
      const double a = phi + 2 * std::numbers::pi * i / 4;
      EXPECT_NEAR(e->bullets[i]->x, 50 * std::cos(a), 1e-9) << alive << " " << i;
      EXPECT_NEAR(e->bullets[i]->y, 50 * std::sin(a), 1e-9) << alive << " " << i;
    }
  }
  // At the start bullet 4 stands at 270 degrees: straight up on the screen.
  auto fresh = make(4);
  EXPECT_NEAR(fresh->bullets[3]->x, 0, 1e-9);
  EXPECT_NEAR(fresh->bullets[3]->y, -50, 1e-9);
  EXPECT_NEAR(fresh->bullets[0]->x, 50, 1e-9);
}

TEST_F(TapTest, FourShotsEvery4000MsLastBulletFirst) {
  auto e = make(4);
  // A copy, because the Darkmite's own list loses its last bullet with each shot.
  const std::vector<std::shared_ptr<eng::Image>> original = e->bullets;
  // The last bullet leaves at 16000. The timer ends with it, so nothing happens at 20000.
  EXPECT_EQ(tickShots(*e, 20000), (std::vector<double>{4000, 8000, 12000, 16000}));
  ASSERT_EQ(owner_.shotBullets.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(owner_.shotBullets[i], original[3 - i]) << i;
  EXPECT_TRUE(e->bullets.empty());
  EXPECT_FALSE(e->bulletTimer);
  // The shot bullet is still in the group when the owner receives it.
  EXPECT_EQ(owner_.shotBullets[0]->parent(), e->dgroup.get());
}

TEST_F(TapTest, RemainingBulletsKeepTheirPlaces) {
  auto e = make(4);
  tickShots(*e, 4000);
  ASSERT_EQ(e->bullets.size(), 3u);
  e->tick(500);
  // At 4500 ms the circle has made one and a half turns, so the first bullet is at x = -50. The
  // three that remain stay a quarter turn apart and are not spread out again to thirds.
  const double phi = 2 * std::numbers::pi * 4500 / 3000;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(e->bullets[i]->x, 50 * std::cos(phi + std::numbers::pi * i / 2), 1e-9);
}

TEST_F(TapTest, HeldOrFrozenDarkmiteDelaysItsNextShotByTheHold) {
  struct Case {
    bool stuck, frozen;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    // The second case counts its shots from a clean log.
    owner_.clear();
    auto e = make(4);
    EXPECT_EQ(tickShots(*e, 6000), (std::vector<double>{4000}));
    if (c.stuck) e->stuckDir = vector2(1, 0);
    e->stopped = c.frozen;
    // aliveTime goes on during the hold, from 6000 to 16000, while the shot interval stands still.
    // Either of the two conditions is enough for that.
    EXPECT_TRUE(tickShots(*e, 16000).empty());
    e->stuckDir.reset();
    e->stopped = false;
    // 2000 ms of the interval had run before the hold.
    EXPECT_EQ(tickShots(*e, 30000), (std::vector<double>{18000, 22000, 26000}));
  }
}

TEST_F(TapTest, WithoutEnemyTapShootTheBulletsOnlyCircle) {
  owner_.offerEnemyTapShoot = false;
  auto e = make(4);
  const std::vector<std::shared_ptr<eng::Image>> original = e->bullets;
  // Several intervals end here without a shot. The timer keeps its rhythm and saves nothing up:
  // offered at 20000, the next shot comes at 24000, and only one.
  EXPECT_TRUE(tickShots(*e, 20000).empty());
  EXPECT_EQ(e->bullets, original);
  EXPECT_TRUE(e->bulletTimer);
  EXPECT_EQ(owner_.calls().size(), 0u);
  // Offered later, the next interval's end shoots.
  owner_.offerEnemyTapShoot = true;
  EXPECT_EQ(tickShots(*e, 24000), (std::vector<double>{24000}));
}

// ---------------------------------------------------------------------------
// Curve

TEST_F(TapTest, CurveIsSampledOnceAndInterpolated) {
  auto e = make(1);
  EXPECT_EQ(e->getCurve(0.5), vector2(0, 0));  // no curve
  e->curve = [](double t) { return vector2(100 + 300 * t * t, 50 - 20 * t); };
  struct Case {
    double t;
    vector2 expect;
  };
  // The curve is sampled every 1/30, and 0.05 lies midway between the second and third samples.
  // The expected x is their mean, about 100.833, where the curve itself would give 100.75. This
  // tells interpolation from a direct evaluation.
  const double s1 = 1.0 / 30, s2 = 2.0 / 30;
  const Case cases[] = {
      {0, {100, 50}},
      {1, {400, 30}},
      {1.5, {400, 30}},
      {-0.2, {100, 50}},  // a held-back timer waits at the start
      {0.05, {100 + 300 * (s1 * s1 + s2 * s2) / 2, 50 - 20 * 0.05}},
      {0.5, {100 + 300 * 0.25, 40}},
  };
  for (const Case& c : cases) {
    const vector2 p = e->getCurve(c.t);
    EXPECT_NEAR(p.x, c.expect.x, 1e-9) << c.t;
    EXPECT_NEAR(p.y, c.expect.y, 1e-9) << c.t;
  }
  // The count stays the same however many positions are asked for, and calling initCurve() again
  // does not sample a second time.
  EXPECT_EQ(e->curveEvaluations(), 32);
  e->initCurve();
  EXPECT_EQ(e->curveEvaluations(), 32);
}

}  // namespace
