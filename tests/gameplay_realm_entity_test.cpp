// Graveyard corpses and the power-up tables: the two weighted draws at their
// thresholds, what a corpse shows for its content, its drift and swing, the
// cut with its owner calls on the clock, collection with the cage break, the
// fade and the pause rule, and what a corpse does once it or its owner is
// gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/image.h"
#include "engine/rng.h"
#include "gameplay/realm_entity.h"
#include "gameplay_recording_owner.h"

namespace {

using gameplay_test::RecordingOwner;
using realm_entity::Content;
using realm_entity::Corpse;

// Queues known integers in the shared random generator, so that each draw and its result can be
// worked out by hand. The draw tests script just before a call; the corpse tests script the body
// kind and swing period before creation, the stroke jitter before the cut, and the halves' draws
// before the frame that shows the halves. Two times run side by side there: stepping the headless
// app moves its clock, which carries fades, the cut and the callbacks, while tick is handed its
// own milliseconds for drift, swing and the late fade. Values left in the script would be dealt to
// later draws, so both fixtures draw until it is empty.
void drainScript() {
  while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
}

// ---------------------------------------------------------------------------
// The vocabulary

TEST(PowerupTable, IndexIdNameAndCost) {
  struct Row {
    int index;
    const char* id;
    const char* name;
    int cost;
  };
  const Row rows[] = {
      {realm_entity::POWERUP_NOVA, "nova", "Light Bomb", 100},
      {realm_entity::POWERUP_WIPEOUT_TAP, "wipeout_tap", "Darkmite Flare", 300},
      {realm_entity::POWERUP_WIPEOUT_FLICK, "wipeout_flick", "Specter Flare", 300},
      {realm_entity::POWERUP_WIPEOUT_SLASH, "wipeout_slash", "Tendril Flare", 300},
      {realm_entity::POWERUP_SUPERNOVA, "supernova", "Electroblast", 500},
  };
  // The constants must run 1 to 5 in the order of the rows, so a new power-up in the middle would
  // shift the ones after it.
  int expectedIndex = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.index, expectedIndex++);
    EXPECT_EQ(realm_entity::powerupId(r.index), r.id);
    EXPECT_EQ(realm_entity::powerupName(r.index), r.name);
    EXPECT_EQ(realm_entity::powerupCost(r.index), r.cost);
  }
  // Just outside 1 to 5, and one negative. The lookups give an empty result there, so a caller has
  // to test it before dereferencing.
  for (int bad : {-1, 0, 6}) {
    EXPECT_FALSE(realm_entity::powerupId(bad));
    EXPECT_FALSE(realm_entity::powerupName(bad));
    EXPECT_FALSE(realm_entity::powerupCost(bad));
  }
  EXPECT_EQ(realm_entity::KILLS_PER_ENTITY, 200);
  EXPECT_EQ(realm_entity::MAX_REALM_ENTITIES, 150);
}

// ---------------------------------------------------------------------------
// Draws, with the generator scripted

class DrawTest : public ::testing::Test {
 protected:
  // The body of a destructor runs before the members are destroyed, so app_ still stands while the
  // script is emptied.
  ~DrawTest() override { drainScript(); }
  // With `exact`, the draws must be used up, and no more.
  Content corpse(int n, const std::vector<std::int64_t>& draws, bool exact = true) {
    eng::rng().scriptIntegers(draws);
    Content c = realm_entity::graveyardGetPowerup(n);
    // A value left over means that the function drew less often than the row says, for example a
    // second draw skipped after a first one that should have found something.
    if (exact) {
      EXPECT_EQ(eng::rng().scriptedLeft(), 0u) << "every scripted draw is used";
    }
    // Matters for calls with exact off: with n 0 and draws 50, 41 the first draw already ends the
    // matter, and 41 would stay queued.
    drainScript();
    return c;
  }
  eng::HeadlessApp app_;
};

TEST_F(DrawTest, CorpseContentAtEachThreshold) {
  using realm_entity::POWERUP_NOVA;
  using realm_entity::POWERUP_SUPERNOVA;
  using realm_entity::POWERUP_WIPEOUT_FLICK;
  using realm_entity::POWERUP_WIPEOUT_SLASH;
  using realm_entity::POWERUP_WIPEOUT_TAP;
  // The length of draws is part of the expectation: one for an empty corpse, two for a power-up,
  // three for photons, because corpse() demands that the script is used up.
  struct Row {
    int n;
    std::vector<std::int64_t> draws;
    Content expect;
  };
  // The first draw means empty up to 50 - min(20, n / 6) in whole numbers: n 119 gives 50 - 19 =
  // 31, so 31 is empty and 32 is not; from n 120 on the limit stays at 30. The second draw picks
  // the kind: to 40 photons, to 70 nova, to 78 tap, to 86 flick, to 94 slash, then supernova.
  const Row rows[] = {
      // The empty share: 50 at first, one point less each 6 corpses, 30 at most off.
      {0, {50}, Content::none()},
      {0, {51, 41}, Content::ofPowerup(POWERUP_NOVA)},
      {5, {50}, Content::none()},
      {6, {50, 41}, Content::ofPowerup(POWERUP_NOVA)},
      {6, {49}, Content::none()},
      {119, {31}, Content::none()},
      {119, {32, 41}, Content::ofPowerup(POWERUP_NOVA)},
      {120, {30}, Content::none()},
      {120, {31, 41}, Content::ofPowerup(POWERUP_NOVA)},
      {5000, {30}, Content::none()},
      {5000, {31, 41}, Content::ofPowerup(POWERUP_NOVA)},
      // A negative count is taken as the start of a visit.
      {-60, {51, 41}, Content::ofPowerup(POWERUP_NOVA)},
      // The kind.
      {0, {100, 1, 1}, Content::ofPhotons(2)},
      {0, {100, 40, 77}, Content::ofPhotons(12)},
      {0, {100, 70}, Content::ofPowerup(POWERUP_NOVA)},
      {0, {100, 71}, Content::ofPowerup(POWERUP_WIPEOUT_TAP)},
      {0, {100, 78}, Content::ofPowerup(POWERUP_WIPEOUT_TAP)},
      {0, {100, 79}, Content::ofPowerup(POWERUP_WIPEOUT_FLICK)},
      {0, {100, 86}, Content::ofPowerup(POWERUP_WIPEOUT_FLICK)},
      {0, {100, 87}, Content::ofPowerup(POWERUP_WIPEOUT_SLASH)},
      {0, {100, 94}, Content::ofPowerup(POWERUP_WIPEOUT_SLASH)},
      {0, {100, 95}, Content::ofPowerup(POWERUP_SUPERNOVA)},
      {0, {100, 100}, Content::ofPowerup(POWERUP_SUPERNOVA)},
  };
  for (const Row& r : rows) {
    // Names the row in a failure, since several rows differ in a single draw.
    SCOPED_TRACE(testing::Message()
                 << "n " << r.n << " first draw " << r.draws[0] << " draws " << r.draws.size());
    EXPECT_EQ(corpse(r.n, r.draws), r.expect);
  }
}

TEST_F(DrawTest, PhotonAmountsAtEachThreshold) {
  // Each amount maps to the highest third draw that still gives it. The bands narrow by one each
  // time, 12 draws for 2 photons, 11 for 3, down to 2 for 12, which adds up to 77.
  const std::map<int, int> lastDrawOf = {{2, 12}, {3, 23}, {4, 33},  {5, 42},  {6, 50}, {7, 57},
                                         {8, 63}, {9, 68}, {10, 72}, {11, 75}, {12, 77}};
  // The lowest draw of a band is one past the end of the band before. This relies on std::map
  // going through the amounts in ascending order.
  int first = 1;
  for (const auto& [amount, last] : lastDrawOf) {
    SCOPED_TRACE(amount);
    // 100 passes the empty share and 1 picks photons, so the third draw alone decides the amount.
    EXPECT_EQ(corpse(0, {100, 1, first}), Content::ofPhotons(amount));
    EXPECT_EQ(corpse(0, {100, 1, last}), Content::ofPhotons(amount));
    first = last + 1;
  }
}

TEST_F(DrawTest, SharesOfTheFirstCorpse) {
  // Every combination of the first two draws (the third only splits photons).
  std::map<std::string, int> share;
  // Here exact is off because a first draw up to 50 leaves the 41 unused. The 41 gives a nova, so
  // isEmpty depends on the first draw alone.
  for (int d1 = 1; d1 <= 100; ++d1)
    if (corpse(0, {d1, 41}, false).isEmpty()) ++share["empty"];
  // 51 is the lowest first draw that finds something at n 0. The third value is scripted just for
  // photons, since a power-up would leave it over and fail the exact check.
  for (int d2 = 1; d2 <= 100; ++d2) {
    const Content c = corpse(
        0, d2 <= 40 ? std::vector<std::int64_t>{51, d2, 1} : std::vector<std::int64_t>{51, d2});
    ++share[c.hasPhotons() ? "photons" : *realm_entity::powerupId(c.powerup)];
  }
  // Half the corpses hold something; of those: 40 % photons, 30 % Light Bombs...
  EXPECT_EQ(share["empty"], 50);
  // Counts out of the 100 possible second draws, so they are percentages of the corpses that hold
  // something; halve them for the share of all corpses, such as 20 % with photons.
  EXPECT_EQ(share["photons"], 40);
  EXPECT_EQ(share["nova"], 30);
  EXPECT_EQ(share["wipeout_tap"], 8);
  EXPECT_EQ(share["wipeout_flick"], 8);
  EXPECT_EQ(share["wipeout_slash"], 8);
  EXPECT_EQ(share["supernova"], 6);

  // Running through the whole range 1 to 77 once turns the weights into exact counts, with no
  // statistics needed.
  std::map<int, int> amounts;
  for (int d3 = 1; d3 <= 77; ++d3) ++amounts[*corpse(0, {100, 1, d3}).photons];
  ASSERT_EQ(amounts.size(), 11u);
  // The weight of an amount is 14 less the amount: 12 draws give 2 photons and 2 draws give 12.
  for (const auto& [amt, count] : amounts) EXPECT_EQ(count, 14 - amt) << amt;
}

TEST_F(DrawTest, RandomPowerupSharesPerLevel) {
  struct Row {
    // An empty level calls the overload or default without an argument, which must match the row
    // for 36.
    std::optional<int> level;  // none: the default
    int tap, flick, slash, nova, supernova;
  };
  // The counts in a row add up to 100. They fit whole steps of 4 levels: each wipeout gets 5 +
  // level / 4 and the supernova 1 + level / 4, both capped at 20, and the nova takes the rest.
  // Level 75 gives 18 steps: wipeouts 23 capped to 20, supernova 19, nova 100 - 60 - 19 = 21.
  const Row rows[] = {
      {std::nullopt, 14, 14, 14, 48, 10},
      {36, 14, 14, 14, 48, 10},
      {0, 5, 5, 5, 84, 1},
      {3, 5, 5, 5, 84, 1},
      {4, 6, 6, 6, 80, 2},
      {75, 20, 20, 20, 21, 19},
      {76, 20, 20, 20, 20, 20},
      {400, 20, 20, 20, 20, 20},
      // A negative level counts as 0.
      {-40, 5, 5, 5, 84, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level ? std::to_string(*r.level) : "default");
    std::map<int, int> count;
    // One call for each possible draw, so the tally is the exact share and not an estimate.
    for (int d = 1; d <= 100; ++d) {
      eng::rng().scriptIntegers({d});
      ++count[r.level ? realm_entity::getRandomPowerup(*r.level)
                      : realm_entity::getRandomPowerup()];
      // Exactly one integer is spent per power-up; a further value in the script would be left for
      // someone else.
      EXPECT_EQ(eng::rng().scriptedLeft(), 0u);
    }
    EXPECT_EQ(count[realm_entity::POWERUP_WIPEOUT_TAP], r.tap);
    EXPECT_EQ(count[realm_entity::POWERUP_WIPEOUT_FLICK], r.flick);
    EXPECT_EQ(count[realm_entity::POWERUP_WIPEOUT_SLASH], r.slash);
    EXPECT_EQ(count[realm_entity::POWERUP_NOVA], r.nova);
    EXPECT_EQ(count[realm_entity::POWERUP_SUPERNOVA], r.supernova);
  }
}

TEST_F(DrawTest, RandomPowerupBandsComeInTheirOrder) {
  // The default level: 14 each for the wipeouts, then 48 novas, then 10.
  const std::pair<int, int> edges[] = {
      {1, realm_entity::POWERUP_WIPEOUT_TAP},    {14, realm_entity::POWERUP_WIPEOUT_TAP},
      {15, realm_entity::POWERUP_WIPEOUT_FLICK}, {28, realm_entity::POWERUP_WIPEOUT_FLICK},
      {29, realm_entity::POWERUP_WIPEOUT_SLASH}, {42, realm_entity::POWERUP_WIPEOUT_SLASH},
      {43, realm_entity::POWERUP_NOVA},          {90, realm_entity::POWERUP_NOVA},
      {91, realm_entity::POWERUP_SUPERNOVA},     {100, realm_entity::POWERUP_SUPERNOVA},
  };
  // Checks both ends of each band. The tally by level would pass with the bands in another order,
  // and this test would not.
  for (const auto& [d, index] : edges) {
    eng::rng().scriptIntegers({d});
    EXPECT_EQ(realm_entity::getRandomPowerup(), index) << d;
  }
}

// ---------------------------------------------------------------------------
// Corpses

class CorpseTest : public ::testing::Test {
 protected:
  CorpseTest() : app_(options()) {}
  // Destroying the corpses first stops their timers and callbacks while the owner and the app
  // still exist. Corpses that a test has already destroyed are destroyed again here, which
  // r_destroy must allow. cleanUp then drops the shared cage sheet, so the next test starts
  // without it.
  ~CorpseTest() override {
    for (auto& c : corpses_) c->r_destroy();
    drainScript();
    realm_entity::cleanUp();
  }
  // Static because the constructor uses it to build app_, before the other members exist.
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    // Frames fall on multiples of 10 ms, which is why the timing tests check pairs such as 140 and
    // 150: the last frame before an event and the frame of the event.
    o.dtMs = 10;
    return o;
  }
  // Runs every frame up to and including the one at time ms.
  void runThrough(double ms) {
    while (app_.nowMs() <= ms) app_.step(1);
  }
  // A corpse of body kind `id` and swing period `period`, going from `from`
  // to `to`, held by this fixture.
  std::shared_ptr<Corpse> make(Content content = Content::none(), int id = 4,
                               int period = realm_entity::WOBBLE_PERIOD,
                               entity::Owner* owner = nullptr, vector2 from = {100, 200},
                               vector2 to = {400, 600}) {
    // Creation draws the body kind first and the swing period second, so both must be queued, in
    // this order, before create runs.
    eng::rng().scriptIntegers({id, period});
    realm_entity::NewOptions o;
    o.spos = from;
    o.epos = to;
    o.powerup = content;
    o.lgref = owner;
    o.parent = &eng::stage();
    auto c = realm_entity::create(o);
    // The fixture keeps a share of each corpse, so one that a test lets go of still lives until
    // the destructor destroys it.
    corpses_.push_back(c);
    return c;
  }
  std::shared_ptr<Corpse> owned(Content content = Content::none()) {
    return make(content, 4, realm_entity::WOBBLE_PERIOD, &owner_);
  }
  // Kills with the given stroke jitter, counting onDone.
  void kill(Corpse& c, const std::string& dir, int jitter = 0) {
    // The cut draws its jitter at once. A cut that is refused draws nothing, which is why the
    // tests call drainScript after such a kill.
    eng::rng().scriptIntegers({jitter});
    c.kill(dir, [this] { ++done_; });
  }
  // Counts the slice pictures among the direct children of the group; more than one would mean
  // that a second cut had drawn its own stroke.
  static std::size_t strokes(const Corpse& c) {
    std::size_t n = 0;
    for (const auto& child : c.dgroup->children())
      if (auto* img = dynamic_cast<const eng::Image*>(child.get()))
        n += img->path() == "imgs/realm/slice.png" ? 1 : 0;
    return n;
  }

  // Members are destroyed in reverse order, so the corpses go before the owner they point to, and
  // the app goes last.
  eng::HeadlessApp app_;
  // Records the calls of all owned corpses of a test together; a test that counts per corpse has
  // to clear it in between.
  RecordingOwner owner_;
  std::vector<std::shared_ptr<Corpse>> corpses_;
  int done_ = 0;
};

TEST_F(CorpseTest, BodyPerKind) {
  struct Row {
    int id;
    double x, y, scale;
  };
  // Offset and scale of the body inside its group. Kind 4 has neither, so make uses it by default
  // and the cut tests can take the corpse's own position as the body's centre.
  const Row rows[] = {
      {1, 0, 15, 1.7}, {2, -5, 20, 1.4}, {3, 0, 10, 1.2}, {4, 0, 0, 1}, {5, 5, 15, 1.4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    auto c = make(Content::none(), r.id);
    EXPECT_EQ(c->id, r.id);
    ASSERT_TRUE(c->body);
    EXPECT_EQ(c->body->path(), "imgs/realm/dead_" + std::to_string(r.id) + ".png");
    EXPECT_DOUBLE_EQ(c->body->x, r.x);
    EXPECT_DOUBLE_EQ(c->body->y, r.y);
    EXPECT_DOUBLE_EQ(c->body->xScale, r.scale);
    EXPECT_DOUBLE_EQ(c->body->yScale, r.scale);
  }
}

TEST_F(CorpseTest, ContentPictures) {
  struct Row {
    Content content;
    std::vector<double> photonScales;  // empty: no photon icons
    bool caged;
  };
  // Up to 8 photons show two icons and from 9 on three, so 8 and 9 are the rows at the switch.
  const Row rows[] = {
      {Content::none(), {}, false},
      {Content::ofPhotons(2), {0.4, 0.8}, false},
      {Content::ofPhotons(8), {0.4, 0.8}, false},
      {Content::ofPhotons(9), {0.4, 0.6, 0.8}, false},
      {Content::ofPhotons(12), {0.4, 0.6, 0.8}, false},
      {Content::ofPowerup(realm_entity::POWERUP_WIPEOUT_FLICK), {}, true},
      // Not a content of the game: shown as an empty corpse.
      {Content::ofPowerup(7), {}, false},
      {Content::ofPowerup(0), {}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "photons " << r.content.photons.value_or(-1) << " powerup "
                                    << r.content.powerup);
    auto c = make(r.content);
    // The group must be missing altogether when there are no photons, not merely empty.
    EXPECT_EQ(c->photon_group != nullptr, !r.photonScales.empty());
    if (c->photon_group) {
      ASSERT_EQ(c->photon_group->numChildren(), r.photonScales.size());
      for (std::size_t i = 0; i < r.photonScales.size(); ++i) {
        auto* icon = dynamic_cast<eng::Image*>(c->photon_group->child(i).get());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->path(), "imgs/icon_photon.png");
        EXPECT_DOUBLE_EQ(icon->xScale, r.photonScales[i]);
      }
      // The cluster stands on the corpse's centre.
      const eng::Box b = c->photon_group->contentBounds();
      // These bounds are in stage coordinates, so their middle is compared with the corpse's
      // position and not with zero.
      EXPECT_NEAR((b.xMin + b.xMax) / 2, c->dgroup->x, 1e-9);
      EXPECT_NEAR((b.yMin + b.yMax) / 2, c->dgroup->y, 1e-9);
    }
    EXPECT_EQ(c->cage != nullptr, r.caged);
    EXPECT_EQ(c->powerup_group != nullptr, r.caged);
    // The body is always drawn on top.
    EXPECT_EQ(c->dgroup->children().back(), c->body);
  }
}

TEST_F(CorpseTest, CagedPowerupUnderItsBody) {
  auto c = make(Content::ofPowerup(realm_entity::POWERUP_SUPERNOVA));
  // Stops the test here if either is missing, because the lines below dereference both.
  ASSERT_TRUE(c->powerup_group && c->cage);
  // Children are drawn from first to last: picture at the back, cage over it, body in front.
  ASSERT_EQ(c->dgroup->numChildren(), 3u);
  EXPECT_EQ(c->dgroup->child(0), c->powerup_group);
  EXPECT_EQ(c->dgroup->child(1), c->cage);
  EXPECT_EQ(c->dgroup->child(2), c->body);
  EXPECT_EQ(c->powerup_group->icon->path(), "imgs/realm/supernova.png");
  EXPECT_EQ(c->powerup_group->icon_glow->path(), "imgs/realm/supernova_glow.png");
  EXPECT_DOUBLE_EQ(c->powerup_group->icon->alpha, 1);
  // The glow picture is there from the start but fully transparent; the cut later swaps the two
  // alphas.
  EXPECT_DOUBLE_EQ(c->powerup_group->icon_glow->alpha, 0);
  // The cage shows its first frame, still.
  EXPECT_EQ(c->cage->sheet().path(), "imgs/realm/cage.png");
  EXPECT_EQ(c->cage->sheet().spec().frameW, 85);
  EXPECT_EQ(c->cage->sheet().spec().frameH, 75);
  EXPECT_EQ(c->cage->sheet().spec().numFrames, 7);
  EXPECT_EQ(c->cage->frame(), 1);
  EXPECT_FALSE(c->cage->isPlaying());
  // The cage stands 30 wider and taller than the picture, fitted by the
  // padded picture's longer side (its height on a tie).
  const eng::Box pic = c->powerup_group->contentBounds();
  const double padW = pic.width() + 30, padH = pic.height() + 30;
  // A padded picture of 70 by 70 is a tie, so the height decides: 70 / 75 = 0.933, which makes the
  // cage about 79 by 70 and covers both sides.
  const double scale = padH < padW ? padW / 85 : padH / 75;
  EXPECT_DOUBLE_EQ(c->cage->xScale, scale);
  EXPECT_DOUBLE_EQ(c->cage->yScale, scale);
  // Fitting by one side must still cover the other. When the width decides, that holds as long as
  // padH is at most 75 / 85 of padW, so a picture of new proportions can fail here.
  EXPECT_GE(85 * scale, padW - 1e-9);
  EXPECT_GE(75 * scale, padH - 1e-9);
}

TEST_F(CorpseTest, CagesShareOneSheetUntilCleanUp) {
  auto a = make(Content::ofPowerup(1));
  auto b = make(Content::ofPowerup(2));
  // Compares addresses: the two cages use the same sheet object, not two equal ones.
  EXPECT_EQ(&a->cage->sheet(), &b->cage->sheet());
  EXPECT_EQ(realm_entity::getCageSheetData().sheet.get(), &a->cage->sheet());
  // A dummy entry, put in so that there is something for cleanUp to empty.
  realm_entity::DEATH_SHEET_DATA["x"] = 1;
  realm_entity::cleanUp();
  EXPECT_TRUE(realm_entity::DEATH_SHEET_DATA.empty());
  // The corpses keep theirs; the next one builds the animation afresh.
  const auto& data = realm_entity::getCageSheetData();
  ASSERT_EQ(data.sequences.size(), 1u);
  EXPECT_EQ(data.sequences[0].frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // Seven frames in 700 ms are 100 ms each, and with a loop count of 1 the cage stops on its last
  // frame.
  EXPECT_DOUBLE_EQ(data.sequences[0].timeMs, 700);
  EXPECT_EQ(data.sequences[0].loopCount, 1);
}

TEST_F(CorpseTest, FadesInAtItsStart) {
  auto c = make();
  EXPECT_DOUBLE_EQ(c->dgroup->x, 100);
  EXPECT_DOUBLE_EQ(c->dgroup->y, 200);
  EXPECT_DOUBLE_EQ(c->dgroup->alpha, 0);
  runThrough(170);
  // A steady fade over 350 ms stands at 170 / 350 = 0.49 here, well inside the tolerance.
  EXPECT_NEAR(c->dgroup->alpha, 0.5, 0.05);
  runThrough(350);
  EXPECT_DOUBLE_EQ(c->dgroup->alpha, 1);
  ASSERT_NE(entity::findBackRef(*c->dgroup), nullptr);
  // The reference from the display group back to the corpse is weak: it has to be locked, and it
  // does not keep the corpse alive.
  EXPECT_EQ(entity::findBackRef(*c->dgroup)->original_object.lock().get(), c.get());
}

TEST_F(CorpseTest, DriftsAlongAnEasedPathAndSwings) {
  // The path of (300, 400) is 500 long, so the unit axis square to it has components of 0.8 and
  // 0.6 in size.
  auto c = make(Content::none(), 4, 3500, nullptr, {100, 200}, {400, 600});
  EXPECT_EQ(c->wobblingTime, 3500);
  EXPECT_DOUBLE_EQ(c->dir.x, 300);
  EXPECT_DOUBLE_EQ(c->dir.y, 400);
  // The swing axis is the path's direction turned square, of unit length.
  EXPECT_NEAR(c->perpdir.x * 300 + c->perpdir.y * 400, 0, 1e-9);
  EXPECT_NEAR(c->perpdir.magnitude(), 1, 1e-12);
  const vector2 axis = c->perpdir;

  double t = 0;
  // Each time is a multiple of the 125 ms tick, or the loop below would overshoot it. They are
  // also quarters of the 3500 ms swing: the swing is +10 at 875, 0 at 1750 and -10 at 2625. From
  // 7000 on the corpse has arrived and just swings.
  for (double at : {875.0, 1750.0, 2625.0, 3500.0, 4375.0, 7000.0, 7875.0, 8750.0}) {
    SCOPED_TRACE(at);
    while (t < at) {
      c->tick(125, false);
      t += 125;
    }
    // The way takes 7000 ms and slows towards its end. At 3500 ms r is sin(45 degrees) = 0.707 and
    // the swing is 0, so the corpse stands at about (312.1, 482.8).
    const double r = at < 7000 ? std::sin(at / 7000 * std::numbers::pi / 2) : 1;
    const double swing = 10 * std::sin(2 * std::numbers::pi * std::fmod(at, 3500) / 3500);
    EXPECT_NEAR(c->dgroup->x, 100 + 300 * r + axis.x * swing, 1e-9);
    EXPECT_NEAR(c->dgroup->y, 200 + 400 * r + axis.y * swing, 1e-9);
  }
  // The timer is the plain sum of the ticks and goes on after arrival. 8750 is less than a period
  // past 7000, so the axis has not turned yet.
  EXPECT_DOUBLE_EQ(c->internalTimer, 8750);
}

TEST_F(CorpseTest, SwingAxisTurnsOncePerPeriodAfterArriving) {
  auto c = make(Content::none(), 4, 3500);
  // A copy, because the corpse changes its own axis later in the test.
  const vector2 axis = c->perpdir;
  // Arrival plus most of a period: no turn yet.
  for (int i = 0; i < 100; ++i) c->tick(100, false);  // 10000 ms
  EXPECT_EQ(c->perpdir, axis);
  // The angle is drawn inside the tick that reaches 7000 + 3500 = 10500 ms, so it must be queued
  // right before that tick.
  eng::rng().scriptIntegers({90});
  c->tick(500, false);  // 3500 ms since arrival
  EXPECT_EQ(eng::rng().scriptedLeft(), 0u);
  // The two components move straight to the turned axis over 0.8 periods,
  // so half-way the axis is shorter than one unit.
  const vector2 goal = axis.rotate(90);
  // The turn runs on the app's clock, which the ticks above did not move, so its time is counted
  // from here.
  const double start = app_.nowMs();
  runThrough(start + 1400);
  // Half-way between two unit vectors at right angles the length is about 0.71.
  EXPECT_LT(c->perpdir.magnitude(), 0.99);
  runThrough(start + 2800);
  EXPECT_NEAR(c->perpdir.x, goal.x, 1e-9);
  EXPECT_NEAR(c->perpdir.y, goal.y, 1e-9);
}

// The timeline of a cut, counted from kill: flash and stroke at 0, body replaced by halves at 150,
// remains at 350, and at 500 the stroke gone and onDone called.
TEST_F(CorpseTest, CutTimingOnTheClock) {
  auto c = owned();
  kill(*c, "h");
  // The flash comes with the stroke.
  EXPECT_EQ(owner_.names(), (std::vector<std::string>{"flashScreen"}));
  EXPECT_TRUE(c->killed);
  ASSERT_TRUE(c->stroke);
  // The stroke starts almost invisible and grows to 2 by the time the halves appear.
  EXPECT_DOUBLE_EQ(c->stroke->xScale, 0.01);
  runThrough(140);
  EXPECT_FALSE(c->half1);
  EXPECT_DOUBLE_EQ(c->body->alpha, 1);
  runThrough(150);
  EXPECT_DOUBLE_EQ(c->stroke->xScale, 2);
  ASSERT_TRUE(c->half1 && c->half2);
  EXPECT_DOUBLE_EQ(c->body->alpha, 0);
  runThrough(340);
  EXPECT_EQ(owner_.count("createRemains"), 0u);
  runThrough(350);
  EXPECT_EQ(owner_.count("createRemains"), 2u);
  runThrough(490);
  EXPECT_EQ(done_, 0);
  runThrough(500);
  EXPECT_EQ(done_, 1);
  EXPECT_DOUBLE_EQ(c->stroke->alpha, 0);

  // A second cut changes nothing.
  kill(*c, "v");
  drainScript();
  runThrough(2000);
  EXPECT_EQ(owner_.count("flashScreen"), 1u);
  EXPECT_EQ(owner_.count("createRemains"), 2u);
  EXPECT_EQ(done_, 1);
  EXPECT_EQ(strokes(*c), 1u);
}

TEST_F(CorpseTest, CutDirections) {
  struct Row {
    const char* dir;
    int jitter;
    // A fixed tilt plus the jitter: 15 for a horizontal cut, so 10 gives 25 and -10 gives 5, and
    // -60 for a vertical one, so -10 gives -70.
    double rotation;
    const char* halves;  // the cut the half pictures are named after
    // Each half is anchored on its edge at the cut: the upper one by its bottom (0.5, 1), the left
    // one by its right side (1, 0.5). So both can be placed at the same point and still fit
    // together.
    vector2 anchor1, anchor2;
    // Where each half's centre lies from the cut, in halves of its width and
    // height: above and below, or left and right.
    vector2 side1, side2;
    // Each half's draws, in order, and where it ends.
    std::vector<std::int64_t> draws;
    // The first two draws are x and y of the first half with the sign turned, the next two those
    // of the second half as they are: 12, 40, 20, 70 end at (-12, -40) and (20, 70).
    vector2 end1, end2;
  };
  // clang-format off
  const Row rows[] = {
      // upper half (a, b), lower half (a, b)
      {"h", 10, 25, "h", {0.5, 1}, {0.5, 0}, {0, -1}, {0, 1}, {12, 40, 20, 70}, {-12, -40}, {20, 70}},
      {"h", -10, 5, "h", {0.5, 1}, {0.5, 0}, {0, -1}, {0, 1}, {10, 30, 10, 30}, {-10, -30}, {10, 30}},
      // left half (b, a), right half (b, a)
      {"v", -10, -70, "v", {1, 0.5}, {0, 0.5}, {-1, 0}, {1, 0}, {50, 15, 30, 10}, {-50, -15}, {30, 10}},
      // Anything but "h" cuts vertically.
      {"x", 0, -60, "v", {1, 0.5}, {0, 0.5}, {-1, 0}, {1, 0}, {70, 20, 70, 20}, {-70, -20}, {70, 20}},
  };
  // clang-format on
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dir << " " << r.jitter);
    // Without this the remains of earlier rows would be counted again and the size check of 2
    // would fail from the second row on.
    owner_.clear();
    auto c = owned();
    const double start = app_.nowMs();
    kill(*c, r.dir, r.jitter);
    EXPECT_DOUBLE_EQ(c->stroke->rotation, r.rotation);
    EXPECT_DOUBLE_EQ(c->stroke->x, c->body->x);
    EXPECT_DOUBLE_EQ(c->stroke->y, c->body->y);
    // Queued after kill, which has taken the jitter by now, and before the frame at 150 ms that
    // makes the halves and draws their targets.
    eng::rng().scriptIntegers(r.draws);
    runThrough(start + 150);
    EXPECT_EQ(eng::rng().scriptedLeft(), 0u);
    ASSERT_TRUE(c->half1 && c->half2);
    const std::string stem = std::string("imgs/realm/dead_4_half_") + r.halves;
    EXPECT_EQ(c->half1->path(), stem + "1.png");
    EXPECT_EQ(c->half2->path(), stem + "2.png");
    EXPECT_DOUBLE_EQ(c->half1->anchorX, r.anchor1.x);
    EXPECT_DOUBLE_EQ(c->half1->anchorY, r.anchor1.y);
    EXPECT_DOUBLE_EQ(c->half2->anchorX, r.anchor2.x);
    EXPECT_DOUBLE_EQ(c->half2->anchorY, r.anchor2.y);
    // Drawn at their own size, not the body's.
    EXPECT_DOUBLE_EQ(c->half1->xScale, 1);
    runThrough(start + 350);
    const auto remains = owner_.callsOf("createRemains");
    ASSERT_EQ(remains.size(), 2u);
    // On screen: the corpse stands at its start, the body (kind 4) at its centre.
    auto centre = [](const eng::Image& half, vector2 side) {
      // With the anchor on the cut, a half's centre lies half its size away: for the upper half x
      // is 100 and y is 200 less half its height.
      return vector2{100 + side.x * half.width / 2, 200 + side.y * half.height / 2};
    };
    // No tick runs in this test, so the corpse has not drifted from (100, 200), and the expected
    // points hold no travel of the halves.
    const vector2 c1 = centre(*c->half1, r.side1), c2 = centre(*c->half2, r.side2);
    EXPECT_DOUBLE_EQ(remains[0].args[0].get<double>(), c1.x);
    EXPECT_DOUBLE_EQ(remains[0].args[1].get<double>(), c1.y);
    EXPECT_DOUBLE_EQ(remains[1].args[0].get<double>(), c2.x);
    EXPECT_DOUBLE_EQ(remains[1].args[1].get<double>(), c2.y);
    // By 1150 ms the halves have reached their targets and shrunk to almost nothing.
    runThrough(start + 1150);
    EXPECT_DOUBLE_EQ(c->half1->x, r.end1.x);
    EXPECT_DOUBLE_EQ(c->half1->y, r.end1.y);
    EXPECT_DOUBLE_EQ(c->half2->x, r.end2.x);
    EXPECT_DOUBLE_EQ(c->half2->y, r.end2.y);
    EXPECT_DOUBLE_EQ(c->half1->xScale, 0.01);
    EXPECT_DOUBLE_EQ(c->half2->yScale, 0.01);
  }
}

TEST_F(CorpseTest, CagedPowerupStartsToGlowAfterTheCut) {
  auto c = make(Content::ofPowerup(realm_entity::POWERUP_NOVA));
  kill(*c, "h");
  // The swap from icon to glow has not begun at 900 ms and is complete by 1250.
  runThrough(900);
  EXPECT_DOUBLE_EQ(c->powerup_group->icon->alpha, 1);
  EXPECT_DOUBLE_EQ(c->powerup_group->icon_glow->alpha, 0);
  runThrough(1250);
  EXPECT_DOUBLE_EQ(c->powerup_group->icon->alpha, 0);
  EXPECT_DOUBLE_EQ(c->powerup_group->icon_glow->alpha, 1);
}

TEST_F(CorpseTest, WithoutAnOwnerTheCutStillRuns) {
  auto c = make();
  kill(*c, "v");
  runThrough(500);
  EXPECT_EQ(done_, 1);
  EXPECT_TRUE(c->half1);
}

TEST_F(CorpseTest, FadeAndPauseAfterTheCut) {
  struct Row {
    bool paused;
    bool flagged;
  };
  for (const Row r : {Row{false, true}, Row{true, false}}) {
    SCOPED_TRACE(r.paused ? "paused" : "running");
    auto c = make();
    // The fade-in must be over first, or the alpha values below would not start from 1.
    runThrough(app_.nowMs() + 400);  // faded in
    kill(*c, "h");
    std::vector<double> alpha;
    vector2 before{c->dgroup->x, c->dgroup->y};
    for (int i = 1; i <= 100; ++i) {
      // The clock stands still in this loop, so what changes here comes from tick alone. A hundred
      // ticks of 100 ms make 10000 ms.
      c->tick(100, r.paused);
      alpha.push_back(c->dgroup->alpha);
      // At 9900 ms the corpse is still almost gone but unflagged; the flag comes with the
      // hundredth tick, and not at all while paused.
      if (i == 99) {
        EXPECT_FALSE(c->deleteFlag);
      }
    }
    EXPECT_EQ(c->deleteFlag, r.flagged);
    // Paused or not, it goes on drifting.
    EXPECT_NE(c->dgroup->x, before.x);
    for (int i = 0; i < 100; ++i) {
      const double t = 100.0 * (i + 1);
      // Full for 5000 ms after the cut, then down to 0 over the next 5000: at 7500 ms the alpha is
      // 0.5. A pause holds it at 1.
      const double expect = r.paused || t <= 5000 ? 1 : 1 - (t - 5000) / 5000;
      EXPECT_NEAR(alpha[static_cast<std::size_t>(i)], expect, 1e-9) << t;
    }
  }
}

TEST_F(CorpseTest, GetOnlyOnAnOpenedCorpseAndOnce) {
  auto c = owned(Content::ofPhotons(5));
  // Before the cut a get is ignored, and it is not remembered: three seconds later nothing is
  // flagged.
  c->get();
  EXPECT_FALSE(c->gotten);
  runThrough(3000);
  EXPECT_FALSE(c->deleteFlag);

  const double cut = app_.nowMs();
  kill(*c, "h");
  // The killed state counts from the call to kill, so a get works at once and need not wait for
  // the halves.
  c->get();
  EXPECT_TRUE(c->gotten);
  c->get();
  runThrough(cut + 800);
  // The collected corpse stays fully visible for at least 800 ms; its fade and the flag are
  // complete at 1150.
  EXPECT_DOUBLE_EQ(c->dgroup->alpha, 1);
  runThrough(cut + 1140);
  EXPECT_FALSE(c->deleteFlag);
  runThrough(cut + 1150);
  EXPECT_TRUE(c->deleteFlag);
  EXPECT_DOUBLE_EQ(c->dgroup->alpha, 0);
  // No cage: no owner call beyond the cut's.
  EXPECT_EQ(owner_.count("showLightDestroyAnim"), 0u);
}

TEST_F(CorpseTest, CollectedCorpseStaysWhereItWasTaken) {
  auto c = make();
  for (int i = 0; i < 10; ++i) c->tick(100, false);
  kill(*c, "h");
  c->get();
  const vector2 at{c->dgroup->x, c->dgroup->y};
  // Once it is gotten, ticks no longer move the corpse, unlike a pause, which stops the fade but
  // not the drift.
  for (int i = 0; i < 10; ++i) c->tick(100, false);
  EXPECT_DOUBLE_EQ(c->dgroup->x, at.x);
  EXPECT_DOUBLE_EQ(c->dgroup->y, at.y);
}

TEST_F(CorpseTest, CageBreaksThroughTheOwner) {
  auto c = owned(Content::ofPowerup(realm_entity::POWERUP_WIPEOUT_TAP));
  // The graveyard draws corpses of a far layer smaller.
  c->dgroup->setScale(0.6);
  kill(*c, "h");
  runThrough(600);
  // The removal is timed from the get, so this moment is kept for the checks at the end.
  const double takenAt = app_.nowMs();
  c->get();
  const auto anim = owner_.callsOf("showLightDestroyAnim");
  ASSERT_EQ(anim.size(), 1u);
  const double cageScale = c->cage->xScale;
  EXPECT_DOUBLE_EQ(anim[0].args[0]["x"].get<double>(), c->dgroup->x);
  EXPECT_DOUBLE_EQ(anim[0].args[0]["y"].get<double>(), c->dgroup->y);
  // Half the cage's width on screen less a margin. The corpse's scale of 0.6 goes into the width
  // but not into the margin: with cage scale s this is 25.5 s - 9 s = 16.5 s.
  EXPECT_NEAR(anim[0].args[0]["r"].get<double>(), 85 * cageScale * 0.6 / 2 - 9 * cageScale, 1e-9);
  // The power-up flies off, and the cage starts to move, when the owner calls back and not before.
  EXPECT_EQ(owner_.count("showPowerupAnimation"), 0u);
  EXPECT_FALSE(c->cage->isPlaying());

  // The owner's animation closes in on the cage and calls back (twice, here).
  ASSERT_EQ(owner_.pendingLightDestroy.size(), 1u);
  // A copy of the callback, so it can be run twice whatever the owner does with its list.
  auto onComplete = owner_.pendingLightDestroy[0];
  onComplete();
  onComplete();
  EXPECT_TRUE(c->cageBroken());
  EXPECT_TRUE(c->cage->isPlaying());
  EXPECT_FALSE(c->powerup_group->icon_glow->isVisible);
  const auto fly = owner_.callsOf("showPowerupAnimation");
  // One flight for two callbacks: the corpse must remember that its cage is broken, or the player
  // would see the power-up fly twice.
  ASSERT_EQ(fly.size(), 1u);
  EXPECT_EQ(fly[0].args[0]["powerup"], "wipeout_tap");
  EXPECT_DOUBLE_EQ(fly[0].args[0]["scale"].get<double>(), 0.6);
  EXPECT_DOUBLE_EQ(fly[0].args[0]["x"].get<double>(), c->dgroup->x);
  // A little more than the 700 ms of the cage animation, so it has stopped on frame 7.
  runThrough(app_.nowMs() + 750);
  EXPECT_EQ(c->cage->frame(), 7);
  EXPECT_FALSE(c->cage->isPlaying());
  runThrough(takenAt + 1140);
  EXPECT_FALSE(c->deleteFlag);
  runThrough(takenAt + 1150);
  EXPECT_TRUE(c->deleteFlag);
}

TEST_F(CorpseTest, CagedGetWithoutAnOwnerStillFadesAndFlags) {
  auto c = make(Content::ofPowerup(realm_entity::POWERUP_SUPERNOVA));
  kill(*c, "v");
  c->get();
  runThrough(1150);
  EXPECT_TRUE(c->deleteFlag);
  // Breaking the cage depends on the owner's callback; with no owner it stays whole, while the
  // fade and the flag run without it.
  EXPECT_FALSE(c->cageBroken());
  EXPECT_FALSE(c->cage->isPlaying());
}

TEST_F(CorpseTest, DestroyedCorpseRunsNothingMore) {
  auto c = owned(Content::ofPowerup(realm_entity::POWERUP_NOVA));
  kill(*c, "h");
  // Between two events of the cut: the halves are there since 150 ms, and the remains are due at
  // 350.
  runThrough(160);
  c->get();
  ASSERT_EQ(owner_.pendingLightDestroy.size(), 1u);
  c->r_destroy();
  // A second destroy must do nothing, as the fixture's destructor will call it once more.
  c->r_destroy();
  EXPECT_EQ(c->dgroup->parent(), nullptr);
  // The owner's late callback, the remains timer and the fades find nothing.
  owner_.pendingLightDestroy[0]();
  runThrough(2000);
  EXPECT_EQ(done_, 0);
  EXPECT_EQ(owner_.count("createRemains"), 0u);
  EXPECT_EQ(owner_.count("showPowerupAnimation"), 0u);
  EXPECT_FALSE(c->deleteFlag);
  // A tick or a cut after the destroy must be harmless too. The jitter queued by kill is not
  // drawn, so it is drained before the test ends.
  c->tick(100, false);
  kill(*c, "h");
  drainScript();
  EXPECT_EQ(owner_.count("flashScreen"), 1u);
}

TEST_F(CorpseTest, CorpseOutlivesItsOwner) {
  // On the heap, so that the owner can be freed while the corpse and its timers go on.
  auto gone = std::make_unique<RecordingOwner>();
  auto c = make(Content::ofPowerup(realm_entity::POWERUP_NOVA), 4, 3500, gone.get());
  kill(*c, "h");
  runThrough(160);
  gone.reset();
  // The remains are due, the onDone fires, and a get needs the owner: all
  // go to nobody.
  runThrough(600);
  // onDone belongs to the caller of kill and not to the owner, so it still comes.
  EXPECT_EQ(done_, 1);
  c->get();
  runThrough(2000);
  // The get at about 600 ms sets the flag some 1150 ms later, inside the 2000 run here.
  EXPECT_TRUE(c->deleteFlag);
  EXPECT_FALSE(c->cageBroken());
}

TEST_F(CorpseTest, SweptByAnOwnerList) {
  // The graveyard keeps its own list and sweeps what is flagged.
  std::vector<std::shared_ptr<Corpse>> field;
  for (int i = 0; i < 3; ++i) field.push_back(owned(Content::ofPhotons(3)));
  kill(*field[1], "h");
  field[1]->get();
  runThrough(1150);
  // Sweeping destroys the flagged corpse as well as taking it out of the list, and returns how
  // many went.
  EXPECT_EQ(entity::sweepFlagged(field), 1u);
  ASSERT_EQ(field.size(), 2u);
  // The fixture's list was filled in the same order as field, so index 1 is the swept corpse, kept
  // in memory by that second share.
  EXPECT_TRUE(corpses_[1]->destroyed());
  EXPECT_EQ(corpses_[1]->dgroup->parent(), nullptr);
}

}  // namespace
