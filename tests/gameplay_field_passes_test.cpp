// The play field's own passes without a game screen: a field on a bare
// stage, its owner a recorder, its kills reported to a recording sink (what
// a game screen scores) or to the null sink (what a page that only shows
// the creatures passes).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "gameplay/field_blasts.h"
#include "gameplay/field_rules.h"
#include "gameplay/field_touch.h"
#include "gameplay/kill_sink.h"
#include "gameplay/light_siphons.h"
#include "gameplay/play_field.h"
#include "gameplay_recording_owner.h"

namespace {

using eng::TouchPhase;
using gameplay_test::RecordingOwner;

// Calls the touch, blast, fog and dust passes on a PlayField with no game screen around it, and
// checks what they kill and in which order they report it. The fixture starts a headless engine,
// hangs a field on a bare group and gives it a recording owner. A test places creatures in the
// field's own lists, hands a pass a sink and compares the whole log, so a changed order fails as
// surely as a missing kill. Score factors and siphon strokes are plain functions and run without
// the fixture.
constexpr double kFrameMs = 33;

// Every report, in order: "kill tap 2" (a bullet's level reads "-"),
// "points 9", "tap 2", "cut 1".
class RecordingSink final : public kill_sink::KillSink {
 public:
  std::vector<std::string> log;
  void registerKill(const std::string& kind, std::optional<int> lvl) override {
    // A Warpod's kill carries no level either and reads "kill ender -".
    log.push_back("kill " + kind + " " + (lvl ? std::to_string(*lvl) : "-"));
  }
  void addMultPoint(double factor) override {
    // The cast drops the fraction, so a test that computes its expected factor has to cast it the
    // same way.
    log.push_back("points " + std::to_string(static_cast<long long>(factor)));
  }
  void tapKilled(int n) override { log.push_back("tap " + std::to_string(n)); }
  void fingerCut(int cuts) override { log.push_back("cut " + std::to_string(cuts)); }
};

eng::HeadlessOptions options() {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  return o;
}

class FieldPasses : public ::testing::Test {
 protected:
  FieldPasses() : app_(options()) {
    eng::setLogEcho(false);
    // The resources are loaded before the field is built and before a helper places anything by
    // CENTER_X and CENTER_Y.
    magicres::load(app_.engine().screen());
    root_ = eng::Group::make(&app_.engine().stage());
    field_ = std::make_unique<play_field::PlayField>(*root_, owner_, 0);
    field_->light->setRadius(64);
  }
  // Creatures and shots go while the field, its owner and the loaded resources still exist; the
  // resources are unloaded last.
  ~FieldPasses() override {
    field_->removeAllCreatures();
    field_->removeShots();
    enemy_tap::clean();
    enemy_ender::clean();
    magicres::unload();
  }
  play_field::PlayField& f() { return *field_; }
  // A Darkmite of the level at `dy` above the light and `dx` beside it.
  std::shared_ptr<enemy_tap::Darkmite> darkmite(int lvl, double dx, double dy) {
    // Creating a Darkmite does not list it; the helper does that itself, because the passes look
    // for their targets in tap.list. The offset dy is added and y grows downward, so -250 stands
    // above the light.
    auto e = f().createTapE({lvl});
    e->x = magicres::CENTER_X + dx;
    e->y = magicres::CENTER_Y + dy;
    e->commitXYRotToDgroup();
    f().tap.list.push_back(e);
    return e;
  }
  // Starts with all its lives, so a test that wants one circle to kill it sets lives to 1 first.
  std::shared_ptr<enemy_ender::Ender> warpod(double dx, double dy) {
    auto e =
        f().createEnderE({magicres::CENTER_X + dx, magicres::CENTER_Y + dy}, entity::ENDER_LIVES);
    f().ender.list.push_back(e);
    return e;
  }
  // Moves the enemies and then the engine clock by the same 33 ms, so 90 frames are 2970 ms for
  // both.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      f().moveEnemies(kFrameMs, false);
      app_.step(1);
    }
  }

  // Members are destroyed from last to first: field_ goes before the root_ and owner_ it was built
  // on, and the engine goes after them all.
  eng::HeadlessApp app_;
  std::unique_ptr<Raudio> sound_ = std::make_unique<Raudio>();
  RecordingOwner owner_;
  std::shared_ptr<eng::Group> root_;
  std::unique_ptr<play_field::PlayField> field_;
  RecordingSink sink_;
};

TEST(FieldRules, ScoreFactors) {
  using namespace field_rules;
  EXPECT_EQ(flingFactor(0), 17);
  EXPECT_EQ(flingFactor(318.5), 1);
  // Past the range the factor stays at 1 and does not fall to nothing.
  EXPECT_EQ(flingFactor(900), 1);
  // Both cut values fit the square of 25 - i + 1: segment 1 gives 25 squared, segment 24 gives 2
  // squared. A cut near the low end is worth the most.
  EXPECT_EQ(cutFactor(1, 25), 625);
  EXPECT_EQ(cutFactor(24, 25), 4);
}

TEST_F(FieldPasses, ATapReportsEachKillThenTheDarkmitesThenOneScore) {
  auto a = darkmite(1, -30, -250);
  auto b = darkmite(3, 30, -250);
  auto frozen = darkmite(2, 0, -260);
  // Only 10 units from the tap, nearer than either victim, so it can only be the freeze that
  // spares it.
  frozen->stopped = true;
  auto far = darkmite(1, 0, -400);
  f().addBullet({magicres::CENTER_X, magicres::CENTER_Y - 210});
  field_touch::tapAt(f(), {magicres::CENTER_X, magicres::CENTER_Y - 250}, sink_);
  // "tap 2" counts the Darkmites alone and comes before the bullet's kill. The score is the square
  // of the whole catch: two Darkmites and one bullet make 3, and 3 squared is 9.
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"kill tap 1", "kill tap 3", "tap 2", "kill tap -",
                                                 "points 9"}));
  EXPECT_TRUE(a->isDead);
  EXPECT_TRUE(b->isDead);
  EXPECT_TRUE(play_field::canBeHit(*frozen)) << "a frozen Darkmite waits for its blast";
  EXPECT_TRUE(play_field::canBeHit(*far));
  // The tap only marks the bullet dead and raises the flag for a later removal, so index 0 still
  // holds it here.
  EXPECT_TRUE(f().bullets[0].isDead);
  EXPECT_TRUE(f().bulletsCheckDelFlag);
  EXPECT_EQ(owner_.count("registerKill"), 0u) << "kills go to the sink, not the owner";
}

TEST_F(FieldPasses, TheNullSinkKillsTheSameAndScoresNothing) {
  auto e = darkmite(4, 0, -250);
  auto w = warpod(0, -300);
  w->lives = 1;
  field_touch::tapAt(f(), {e->x, e->y}, kill_sink::nullSink());
  const vector2 at = w->position();
  field_touch::encircle(f(), at.x, at.y, 50, kill_sink::nullSink());
  EXPECT_TRUE(e->isDead);
  EXPECT_TRUE(w->isDead);
  // The split leaves new level-3 Darkmites in the same list, next to the dead level-4 one, which
  // the level test leaves out.
  const auto children = std::count_if(f().tap.list.begin(), f().tap.list.end(),
                                      [](const auto& c) { return c->lvl == 3 && !c->isDead; });
  EXPECT_EQ(children, 4) << "the level-4 Darkmite still splits on the field";
  EXPECT_EQ(owner_.count("registerKill"), 0u);
}

TEST_F(FieldPasses, ACircleScoresOnlyTheWarpodItKills) {
  auto w = warpod(0, -300);
  vector2 at = w->position();
  field_touch::encircle(f(), at.x, at.y, 50, sink_);
  EXPECT_EQ(w->lives, entity::ENDER_LIVES - 1);
  EXPECT_TRUE(sink_.log.empty()) << "a Warpod that teleports away scores nothing";
  w->lives = 1;
  // The lost life made the Warpod teleport, so the old centre would miss it and its position is
  // read again.
  at = w->position();
  field_touch::encircle(f(), at.x, at.y, 50, sink_);
  EXPECT_TRUE(w->isDead);
  // For a Warpod the points come before the kill, the other way round from a tap.
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"points 5000", "kill ender -"}));
}

TEST_F(FieldPasses, ACutReportsItsPlaceAndTheFingersCount) {
  auto t = f().createSlashE({1});
  f().startTendril(*t, {0, magicres::CENTER_Y});
  f().slash.list.push_back(t);
  frames(90);
  // The Tendril starts at the left edge at the light's height; the finger crosses that line
  // straight down at x = 60.
  const vector2 from{60, magicres::CENTER_Y - 50}, to{60, magicres::CENTER_Y + 50};
  // The segment is asked for before the cut, as the factor depends on it and the Tendril is dead
  // afterwards.
  const auto i = t->checkClosestSeg(from, to);
  ASSERT_TRUE(i) << "the Tendril has grown across the finger's path";
  // The count goes in by reference and runs on over the finger's cuts: one more makes 4, and "cut
  // 4" reports that total, not the single new cut.
  int cuts = 3;
  EXPECT_TRUE(field_touch::cutTendrils(f(), from, to, cuts, sink_));
  EXPECT_EQ(cuts, 4);
  const auto factor = static_cast<long long>(field_rules::cutFactor(*i, enemy_slash::numpts));
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"points " + std::to_string(factor), "kill slash 1",
                                                 "cut 4"}));
  EXPECT_EQ(owner_.count("flashScreen"), 1u) << "the host's screen flashes";
  EXPECT_FALSE(field_touch::cutTendrils(f(), from, to, cuts, sink_)) << "it is dead already";
  EXPECT_EQ(owner_.count("flashScreen"), 1u);
}

TEST_F(FieldPasses, AFlingThroughTheFieldsHandlerScoresByItsRelease) {
  // Leads from the touched object back to its Specter; without one the handler returns false and
  // never reaches the fling.
  f().flickTouch = [this](const eng::TouchEvent& ev) {
    auto e = enemy_flick::enemyOf(ev.target);
    return e && field_touch::flingTouch(f(), *e, ev, sink_);
  };
  auto s = f().createFlickE({2});
  f().startSpecter(*s, {magicres::CENTER_X, 60});
  f().flick.list.push_back(s);
  const vector2 at = s->position();
  app_.touch(TouchPhase::Began, 7, at.x, at.y);
  ASSERT_TRUE(s->held);
  // Puts 33 ms between the two samples. The finger covers 100 units in that time, about 3 units
  // per ms; with no time between them there would be no speed to throw by.
  app_.step(1);
  app_.touch(TouchPhase::Moved, 7, at.x + 100, at.y);
  app_.touch(TouchPhase::Ended, 7, at.x + 100, at.y);
  EXPECT_TRUE(s->isFlicked);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"points 1", "kill flick 2"}))
      << "let go more than 319 units from the light";
}

TEST_F(FieldPasses, ABlastFreezesNowAndKillsWhatItHoldsWhenResolved) {
  auto mite = darkmite(2, 0, -300);
  auto carrier = darkmite(0, 20, -300);
  f().addBullet({magicres::CENTER_X, magicres::CENTER_Y - 280});
  auto w = warpod(40, -300);
  const vector2 c{magicres::CENTER_X, magicres::CENTER_Y - 300};
  field_blasts::freezeAround(f(), c, 100);
  EXPECT_TRUE(mite->stopped);
  EXPECT_FALSE(carrier->stopped) << "level 0 never freezes";
  EXPECT_TRUE(f().bullets[0].stopped);
  EXPECT_FALSE(w->stopped) << "Warpods do not freeze";
  EXPECT_TRUE(sink_.log.empty());
  // The bullet and the frozen Darkmite make 2, squared 4. The carrier stands inside the radius too
  // but was never frozen, so it lives.
  field_blasts::resolve(f(), {c, 100, false, "", true}, sink_);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"kill tap 2", "kill tap -", "points 4"}));
  EXPECT_FALSE(play_field::canBeHit(*mite));
  EXPECT_TRUE(play_field::canBeHit(*carrier));
  EXPECT_FALSE(w->stunTimer) << "the ring of a hit light leaves Warpods walking";
  // The same blast with the last field false: now the Warpod in its radius is stunned.
  field_blasts::resolve(f(), {c, 100, false, "", false}, kill_sink::nullSink());
  EXPECT_TRUE(w->stunTimer);
}

TEST_F(FieldPasses, ALocalBlastTakesFrozenSpectersNearAndFrozenTendrilsAnywhere) {
  auto s = f().createFlickE({2});
  f().startSpecter(*s, {magicres::CENTER_X, 100});
  f().flick.list.push_back(s);
  auto t = f().createSlashE({1});
  f().startTendril(*t, {0, magicres::CENTER_Y});
  f().slash.list.push_back(t);
  frames(30);
  s->stopped = true;
  t->stopped = true;
  // The radius of 50 lies around the Specter only; the Tendril dies because it is frozen, wherever
  // it is.
  field_blasts::resolve(f(), {s->position(), 50, false, "", false}, sink_);
  // The distance is taken from spos, where the Specter started, not from where 30 frames have
  // carried it.
  const auto fling = static_cast<long long>(
      field_rules::flingFactor(f().lightPosition().subtract(s->spos).magnitude()));
  // The Specter's kill comes before its points, the Tendril's after them. The leading "points 0"
  // is the square of an empty catch.
  EXPECT_EQ(sink_.log,
            (std::vector<std::string>{"points 0", "kill flick 2", "points " + std::to_string(fling),
                                      "points 576", "kill slash 1"}))
      << "Darkmites and bullets score first, even none of them";
  EXPECT_TRUE(s->fadeDeath);
  EXPECT_TRUE(t->isDead);
}

TEST_F(FieldPasses, AFullScreenBlastTakesItsKindAboveLevelZero) {
  auto a = darkmite(1, -200, -300);
  auto b = darkmite(3, 200, 300);
  auto carrier = darkmite(0, 0, -300);
  // Place and radius are left at zero: a full-screen blast picks by kind and needs neither a
  // distance nor a frozen target.
  field_blasts::resolve(f(), {{}, 0, true, "tap", false}, sink_);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"kill tap 1", "kill tap 3", "points 4"}));
  EXPECT_FALSE(play_field::canBeHit(*a));
  EXPECT_FALSE(play_field::canBeHit(*b));
  EXPECT_TRUE(play_field::canBeHit(*carrier));
}

TEST_F(FieldPasses, AnAnimatedFogCloudSweepsInFromItsStartAndRestsTenDegreesPastItsTarget) {
  const vector2 c(magicres::CENTER_X, magicres::CENTER_Y);
  const vector2 p(520, 200);
  // The cloud starts 210 degrees back from its target's direction, 400 units from the centre, and
  // moves to the target's own distance, anim_b.
  const vector2 d = p.subtract(c).normalized().rotate(-210);
  play_field::FogOptions o;
  o.x = p.x;
  o.y = p.y;
  o.delay = 100;
  o.lifetime = 5000;
  o.do_animation = true;
  o.spos = c.add(d.cmult(400));
  o.sdir = d;
  o.anim_a = 400;
  o.anim_b = p.subtract(c).magnitude();
  f().createFog(o);
  play_field::Fog& fog = f().fogs.back();
  EXPECT_EQ(fog.image->x, o.spos.x);
  EXPECT_EQ(fog.image->alpha, 0);
  f().tickFogs(50);
  EXPECT_NEAR(vector2(fog.image->x, fog.image->y).subtract(o.spos).magnitude(), 0, 1e-9)
      << "it waits out its delay at its start";
  // 70 ticks add 2310 ms, enough to finish the sweep while the cloud still has lifetime left.
  for (int i = 0; i < 70; ++i) f().tickFogs(33);
  EXPECT_FALSE(fog.doUpdate);
  const vector2 rest = vector2(fog.image->x, fog.image->y).subtract(c);
  EXPECT_NEAR(rest.magnitude(), o.anim_b, 1e-6);
  // Comparing unit vectors checks the angle without caring how it wraps at 360 degrees.
  EXPECT_NEAR(rest.normalized().subtract(p.subtract(c).normalized().rotate(10)).magnitude(), 0,
              1e-9);
  // Its lifetime counts from its making, the delay included.
  for (int i = 0; i < 200 && !f().fogs.empty(); ++i) f().tickFogs(33);
  // The loop had room for 6600 ms and stops once the list is empty. The reference fog is dead from
  // then on.
  EXPECT_TRUE(f().fogs.empty());
  // A Fogmite's still cloud stays where it is for 8500 ms.
  f().createFog(vector2(100, 100));
  f().tickFogs(8400);
  ASSERT_EQ(f().fogs.size(), 1u);
  EXPECT_EQ(f().fogs[0].image->x, 100);
  // This tick brings the age to exactly 8500 ms, and that is already enough to remove it.
  f().tickFogs(100);
  EXPECT_TRUE(f().fogs.empty());
}

TEST_F(FieldPasses, ABlastSpectersDustRoundsItsHalvesUp) {
  struct Case {
    int lvl;
    std::size_t specks;  // 4 + lvl² / 2, a half counting as a whole
  };
  // Level 1 gives 4.5 and so 5, level 3 gives 8.5 and so 9; whole-number division would yield 4
  // and 8.
  for (const Case& c : {Case{1, 5}, Case{2, 6}, Case{3, 9}}) {
    SCOPED_TRACE(c.lvl);
    auto e = f().createFlickE({c.lvl});
    f().flick.list.push_back(e);
    f().startSpecter(*e, {100, 100});
    // The particles of earlier levels are still in the system, so only the difference counts.
    const std::size_t before = f().psystem->particles.size();
    field_blasts::fadeOutSpecter(f(), *e);
    EXPECT_EQ(f().psystem->particles.size() - before, c.specks);
  }
}

TEST(LightSiphons, AStrokeArmsEveryAbsorberAndAnotherDirectionCloseByBreaksOne) {
  using light_siphons::Slots;
  auto four = [] {
    Slots s;
    const vector2 corners[] = {{160, 160}, {480, 160}, {160, 800}, {480, 800}};
    for (std::size_t i = 0; i < 4; ++i) s[i] = light_siphons::Absorber{corners[i], {}, {}};
    return s;
  };
  struct Case {
    const char* label;
    std::string second;
    double dx, dt;
    std::optional<std::size_t> broken;
  };
  const Case cases[] = {
      {"another direction, 110 away, 1500 ms on", "SwipeD", 110, 1500, 0},
      {"111 away", "SwipeD", 111, 100, std::nullopt},
      {"the same direction", "SwipeR", 0, 100, std::nullopt},
      {"1501 ms on", "SwipeD", 0, 1501, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Slots s = four();
    // The first stroke finds no earlier direction to differ from, so it can only arm, wherever it
    // lands.
    EXPECT_FALSE(light_siphons::strokeAgainst(s, {320, 480}, "SwipeR", 1000));
    for (const auto& a : s) EXPECT_EQ(a->prevG, "SwipeR");
    // The second stroke is dx beside absorber 0. Both limits are inclusive: 110 units and 1500 ms
    // still break it, 111 or 1501 do not.
    EXPECT_EQ(light_siphons::strokeAgainst(s, {160 + c.dx, 160}, c.second, 1000 + c.dt), c.broken);
    EXPECT_EQ(s[0].has_value(), !c.broken);
  }
  // One arming serves all four: each further stroke breaks one more.
  Slots s = four();
  light_siphons::strokeAgainst(s, {320, 480}, "I", 0);
  // Each stroke lands on one corner with a new direction. The results 1, 2, 3, 0 are the corners'
  // own places, which do not shift as slots empty.
  EXPECT_EQ(light_siphons::strokeAgainst(s, {480, 160}, "NE", 10), 1u);
  EXPECT_EQ(light_siphons::strokeAgainst(s, {160, 800}, "SW", 20), 2u);
  EXPECT_EQ(light_siphons::strokeAgainst(s, {480, 800}, "SE", 30), 3u);
  EXPECT_EQ(light_siphons::strokeAgainst(s, {160, 160}, "NW", 40), 0u);
  EXPECT_FALSE(light_siphons::anyLeft(s));
  EXPECT_TRUE(light_siphons::isStraightStroke("SwipeL"));
  EXPECT_FALSE(light_siphons::isStraightStroke("O"));
}

}  // namespace
