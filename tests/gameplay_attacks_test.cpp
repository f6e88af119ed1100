// The versus attacks' shared looks on a bare play field: Send Fog's wave, the
// Teleport Flash's rings and what it takes, the Backfire overlay's pulse and
// where the Light Siphon's absorbers stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "gameplay/attack_looks.h"
#include "gameplay/fog_wave.h"
#include "gameplay/light_siphons.h"
#include "gameplay/play_field.h"
#include "gameplay_recording_owner.h"

namespace {

// Runs the attacks' effects on a play field without a game around it. The fixture builds a
// headless app, the screen measures, a root group and the field, and each test calls one attack
// directly. Fog tests make the random draws repeatable by seed or script and tick the clouds
// themselves; tests of rings and fades step the app so that timed changes run. The Backfire curves
// are plain functions and need no fixture.
const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

// A point has to lie within the screen and on one of its four sides. The first check matters
// because a point with x at the left edge but y far below the bottom would pass the second. The
// small tolerance absorbs rounding.
bool onTheEdge(const vector2& p) {
  const double e = 1e-6;
  const bool inside = p.x >= magicres::left() - e && p.x <= magicres::right() + e &&
                      p.y >= magicres::top() - e && p.y <= magicres::bottom() + e;
  return inside && (std::abs(p.x - magicres::left()) < e || std::abs(p.x - magicres::right()) < e ||
                    std::abs(p.y - magicres::top()) < e || std::abs(p.y - magicres::bottom()) < e);
}

class Attacks : public ::testing::Test {
 protected:
  // The order counts: the screen measures load from the app's screen, the root hangs on its stage,
  // and the field is built on that root.
  Attacks() : app_(options()) {
    eng::setLogEcho(false);
    magicres::load(app_.engine().screen());
    root_ = eng::Group::make(&app_.engine().stage());
    field_ = std::make_unique<play_field::PlayField>(*root_, owner_, 0);
  }
  ~Attacks() override {
    // Ended first, so that what runs under this lifetime stops before the creatures and clouds are
    // removed. The screen measures are unloaded last in this body, while the app still exists.
    life_.end();
    field_->removeAllCreatures();
    field_->removeFogs();
    enemy_tap::clean();
    magicres::unload();
  }
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    o.dtMs = 33;
    return o;
  }
  play_field::PlayField& f() { return *field_; }
  // Ticks the clouds until none sweeps any more.
  void settleFogs() {
    // 400 ticks of 25 ms make 10 s, well past the 3500 ms that the seventieth cloud waits before
    // it starts.
    for (int i = 0; i < 400; ++i) {
      f().tickFogs(25);
      if (std::none_of(f().fogs.begin(), f().fogs.end(), [](auto& c) { return c.doUpdate; }))
        return;
    }
    // FAIL returns from this helper alone; the test that called it goes on to its own checks.
    FAIL() << "the clouds never came to rest";
  }

  // Declared first and therefore destroyed last, after the lifetime, the field and the group on
  // its stage.
  eng::HeadlessApp app_;
  gameplay_test::RecordingOwner owner_;
  std::shared_ptr<eng::Group> root_;
  std::unique_ptr<play_field::PlayField> field_;
  entity::Lifetime life_;
};

// ---------------------------------------------------------------------------
// Send Fog

TEST_F(Attacks, AWaveMakesSeventyCloudsAtOnceEachRestingTenDegreesPastItsTarget) {
  eng::rng().seed(17);
  const auto plan = fog_wave::planWave(kCentre, fog_wave::PAGE_CLEAR_REACH);
  // The same seed again, so that the wave draws the same numbers as the plan and cloud i can be
  // compared with entry i.
  eng::rng().seed(17);
  fog_wave::sendWave(f(), kCentre, fog_wave::PAGE_CLEAR_REACH);
  ASSERT_EQ(f().fogs.size(), 70u);
  ASSERT_EQ(plan.size(), 70u);
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const play_field::FogOptions& o = plan[i];
    const play_field::Fog& cloud = f().fogs[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(cloud.target.x, o.x) << "the field makes the planned wave";
    // Clouds start one after another, 50 ms apart: the first after 50 ms, the last after 3500 ms.
    EXPECT_EQ(cloud.delay, 50.0 * static_cast<double>(i + 1));
    EXPECT_GE(cloud.timer.maxtime, 9000);
    EXPECT_LE(cloud.timer.maxtime, 11000);
    EXPECT_TRUE(onTheEdge({cloud.image->x, cloud.image->y})) << "it starts on the edge";
    EXPECT_EQ(cloud.image->alpha, 0);
  }
  settleFogs();
  int clearOfTheCentre = 0;
  for (const play_field::Fog& cloud : f().fogs) {
    const vector2 rest = vector2(cloud.image->x, cloud.image->y).subtract(kCentre);
    const vector2 toTarget = cloud.target.subtract(kCentre);
    EXPECT_NEAR(rest.magnitude(), toTarget.magnitude(), 1e-6);
    // Comparing unit vectors by the length of their difference avoids the jump that angles make at
    // a full turn.
    EXPECT_NEAR(rest.normalized().subtract(toTarget.normalized().rotate(10)).magnitude(), 0, 1e-9);
    if (toTarget.magnitude() > fog_wave::PAGE_CLEAR_REACH) ++clearOfTheCentre;
  }
  // Five draws leave a point inside the clear zone only rarely.
  EXPECT_GE(clearOfTheCentre, 68);
}

TEST_F(Attacks, ATargetIsDrawnAgainUntilItLeavesTheClearZoneAtMostFiveTimes) {
  struct Case {
    const char* label;
    std::vector<std::int64_t> draws;
    vector2 target;
  };
  // Draws are taken in pairs, x then y. In the second case the points lie 0, 180 and about 505
  // units from the centre, so the third is taken. In the last case the distances are 214, 214, 0,
  // 14 and 28, and the fifth point is kept although it is inside.
  const Case cases[] = {
      {"the first outside", {100, 100}, {100, 100}},
      {"the third outside", {320, 480, 500, 480, 600, 900}, {600, 900}},
      // 214 from the centre is not more than 214.
      {"the fifth wherever it fell",
       {534, 480, 320, 266, 320, 480, 330, 490, 340, 500},
       {340, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    eng::rng().scriptIntegers(c.draws);
    const vector2 p = fog_wave::drawTarget(kCentre, fog_wave::PAGE_CLEAR_REACH);
    EXPECT_EQ(p.x, c.target.x);
    EXPECT_EQ(p.y, c.target.y);
    // Nothing left over means that drawing stopped at the expected try; a needless extra attempt
    // or an early stop would show here or in the target.
    EXPECT_EQ(eng::rng().scriptedLeft(), 0u);
  }
}

TEST_F(Attacks, ATargetAtTheCentreStillMakesItsCloudFromAnEdgePoint) {
  // Five draws at the centre itself, then the lifetime, for the first cloud.
  eng::rng().scriptIntegers({320, 480, 320, 480, 320, 480, 320, 480, 320, 480, 10000});
  fog_wave::sendWave(f(), kCentre, fog_wave::PAGE_CLEAR_REACH);
  ASSERT_EQ(f().fogs.size(), 70u);
  const play_field::Fog& first = f().fogs[0];
  EXPECT_EQ(first.target.x, kCentre.x);
  EXPECT_EQ(first.target.y, kCentre.y);
  EXPECT_EQ(first.timer.maxtime, 10000);
  const vector2 start(first.image->x, first.image->y);
  EXPECT_TRUE(onTheEdge(start)) << start.toString();
  // A target at the centre gives no direction to sweep along, so the cloud must get a unit
  // direction some other way, not a zero or undefined one.
  EXPECT_NEAR(first.sdir.magnitude(), 1, 1e-9);
  settleFogs();
  const vector2 rest(f().fogs[0].image->x, f().fogs[0].image->y);
  EXPECT_TRUE(std::isfinite(rest.x) && std::isfinite(rest.y));
  // Turning ten degrees about the centre leaves the centre itself where it is, so the usual rest
  // rule gives this very point.
  EXPECT_NEAR(rest.subtract(kCentre).magnitude(), 0, 1e-6) << "it sweeps in to the centre";
}

// ---------------------------------------------------------------------------
// Teleport Flash

TEST_F(Attacks, AFlashShowsARingAtEachPlaceUpToTenAndTheRingsGo) {
  struct Case {
    std::size_t noted, rings;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{10, 10}, Case{14, 10}}) {
    SCOPED_TRACE(c.noted);
    std::vector<vector2> noted;
    // The places differ in x alone, so the set of x values below is enough to reveal a repeated
    // place.
    for (std::size_t i = 0; i < c.noted; ++i) noted.emplace_back(10.0 * static_cast<double>(i), 5);
    const auto places = attack_looks::ringPlaces(noted);
    ASSERT_EQ(places.size(), c.rings);
    std::set<double> distinct;
    for (const vector2& p : places) {
      distinct.insert(p.x);
      EXPECT_TRUE(
          std::any_of(noted.begin(), noted.end(), [&](const vector2& n) { return n == p; }));
    }
    EXPECT_EQ(distinct.size(), c.rings) << "no place twice";
    auto layer = eng::Group::make(root_.get());
    attack_looks::showRings(*layer, life_, noted);
    EXPECT_EQ(layer->numChildren(), c.rings);
    // 20 steps of 33 ms make 660 ms, enough for one frame of delay and the 600 ms, 633 ms
    // together.
    app_.step(20);  // the rings' 600 ms count from the frame after they were made
    EXPECT_EQ(layer->numChildren(), 0u) << "each ring is gone after its 600 ms";
  }
}

TEST_F(Attacks, AFlashTakesTheFreeCreaturesAndLeavesTheHeldTheRegrowingAndTheDead) {
  // Creating a creature does not put it on the field's lists here; the helper adds it, so that
  // teleportAway can find it there.
  auto place = [](auto e, auto& list) {
    list.push_back(e);
    return e;
  };
  auto free1 = place(f().createTapE({1}), f().tap.list);
  auto dead = place(f().createTapE({2}), f().tap.list);
  dead->isDead = true;
  auto specter = place(f().createFlickE({1}), f().flick.list);
  f().startSpecter(*specter, {100, 100});
  auto heldOne = place(f().createFlickE({1}), f().flick.list);
  f().startSpecter(*heldOne, {500, 100});
  heldOne->held = true;
  auto tendril = place(f().createSlashE({1}), f().slash.list);
  f().startTendril(*tendril, {0, 480});
  auto regrowing = place(f().createSlashE({1}), f().slash.list);
  f().startTendril(*regrowing, {640, 480});
  regrowing->regrowing = true;
  // Set before the flash so that the size it starts from differs from full scale and can be
  // recognised below.
  specter->dgroup->setScale(0.6);

  const attack_looks::Teleported t = attack_looks::teleportAway(f());
  // Shared pointers compare by address, so this asks for the very same creature, not one like it.
  EXPECT_EQ(t.darkmites, (std::vector{free1}));
  EXPECT_EQ(t.specters, (std::vector{specter}));
  EXPECT_EQ(t.tendrils, (std::vector{tendril}));
  EXPECT_EQ(t.noted.size(), 3u);
  for (entity::Entity* e :
       {static_cast<entity::Entity*>(free1.get()), static_cast<entity::Entity*>(specter.get()),
        static_cast<entity::Entity*>(tendril.get())})
    EXPECT_TRUE(e->stopped);
  EXPECT_EQ(free1->deleteTimer, 600);
  EXPECT_EQ(specter->s_ratio, 0.6) << "a Specter shrinks on from its present size";
  EXPECT_FALSE(heldOne->stopped);
  EXPECT_FALSE(regrowing->stopped);
  EXPECT_FALSE(dead->stopped);
}

// ---------------------------------------------------------------------------
// Backfire, Begin Frenzy, Light Siphon

TEST(AttackLooks, TheBackfireImagesCrossFadeOverThreeSecondsAndItsFlashIsOnePulse) {
  struct Case {
    double ms, bg1;
  };
  // The first image peaks at 750 ms, is gone at 2250 and peaks again at 3750, which shows the
  // period of 3000 ms. The second image is its complement, so the two add up to 1.
  for (const Case& c : {Case{0, 0.5}, Case{750, 1}, Case{1500, 0.5}, Case{2250, 0}, Case{3000, 0.5},
                        Case{3750, 1}}) {
    SCOPED_TRACE(c.ms);
    const attack_looks::Pulse p = attack_looks::backfirePulse(c.ms);
    EXPECT_NEAR(p.bg1, c.bg1, 1e-9);
    EXPECT_NEAR(p.bg1 + p.bg2, 1, 1e-12);
  }
  EXPECT_NEAR(attack_looks::backfireFlashAlpha(0.5), 1, 1e-12);
  EXPECT_NEAR(attack_looks::backfireFlashAlpha(1), 0, 1e-12);
  struct Armed {
    double r, alpha;
  };
  // The armed flash rises quickly, half visible at 0.05, and falls as quickly at the end. A ratio
  // past the end, such as 1.2, gives 0 rather than a negative alpha.
  for (const Armed& a : {Armed{0, 0}, Armed{0.05, 0.5}, Armed{0.5, 1}, Armed{0.95, 0.5},
                         Armed{1, 0}, Armed{1.2, 0}}) {
    SCOPED_TRACE(a.r);
    EXPECT_NEAR(attack_looks::backfireArmedAlpha(a.r), a.alpha, 1e-9);
  }
}

TEST_F(Attacks, TheOverlayTheRedBackdropAndTheAbsorbersCoverTheirPlaces) {
  const attack_looks::BackfireOverlay o = attack_looks::makeBackfireOverlay(*root_);
  EXPECT_EQ(o.group->alpha, 0);
  EXPECT_EQ(o.bg2->alpha, 0);
  EXPECT_NEAR(o.bg1->width * o.bg1->xScale, magicres::width(), 1e-9);
  EXPECT_NEAR(o.bg1->height * o.bg1->yScale, magicres::height(), 1e-9);
  EXPECT_EQ(o.bg2->xScale, o.bg1->xScale) << "both take the first image's factors";
  auto red = attack_looks::makeFrenzyImage(*root_);
  EXPECT_NEAR(red->width * red->xScale, magicres::width(), 1e-9);
  EXPECT_NEAR(red->height * red->yScale, magicres::height(), 1e-9);
  attack_looks::fadeFrenzy(life_, red, true);
  // 12 steps make 396 ms, by which time the fade in has to be complete.
  app_.step(12);
  EXPECT_EQ(red->alpha, 1);

  const auto places = light_siphons::absorberPlaces();
  const vector2 expected[] = {{160, 160}, {480, 160}, {160, 800}, {480, 800}};
  auto sheet = attack_looks::loadSiphonSheet();
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(places[i], expected[i]);
    auto g = attack_looks::makeSiphon(*root_, life_, sheet, places[i]);
    // Its +y axis points away from the centre.
    const vector2 down = vector2(0, 1).rotate(g->rotation);
    // For the place (160, 160) the direction from the centre is (-160, -320) scaled to length 1;
    // the group's rotation must turn (0, 1) onto it.
    EXPECT_NEAR(down.subtract(places[i].subtract(kCentre).normalized()).magnitude(), 0, 1e-9);
    EXPECT_EQ(g->alpha, 0);
    ASSERT_EQ(g->numChildren(), 1u);
    EXPECT_EQ(g->child(0)->x, 10);
    // The offset is in the group's own axes, so 90 along +y moves the image outward from the
    // centre at each of the four places.
    EXPECT_EQ(g->child(0)->y, 90);
  }
}

}  // namespace
