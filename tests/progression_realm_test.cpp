// The graveyard: where corpses start and which way a swipe cuts them, the
// share of empty corpses, a field filled from the stock one corpse a frame,
// the sweep that makes room, the no-more notice and the visit's clear counted
// once, a slice's counters, the shadow orb's sale in one save, the loot
// meter's payouts, and the back key's order.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "gameplay/realm_entity.h"
#include "progression/achievements.h"
#include "progression/screen_realm.h"

namespace {

using nlohmann::json;
using realm_entity::Content;
using screen_realm::Screen;

int logged(const std::string& text) {
  int n = 0;
  for (const auto& line : eng::loggedLines()) n += line == text;
  return n;
}

eng::HeadlessOptions androidPhone() {
  eng::HeadlessOptions o;
  o.device.platformName = "Android";
  return o;
}

// The game launched straight into the graveyard over a saved record.
class RealmTest : public ::testing::Test {
 protected:
  RealmTest() : app_(androidPhone()) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
  }
  ~RealmTest() override {
    endGame();
    screen_realm::setContentSource(nullptr);
    setRecordTrace(false);
    setSceneTrace(false);
  }

  // Nothing has ticked yet when this returns: the first frame is the test's.
  void open(int stock, double photons = 0, bool tutorialSeen = true,
            screen_realm::ContentSource contents = nullptr) {
    screen_realm::setContentSource(std::move(contents));
    json record = firstRunUserData();
    record["photons"] = photons;
    record["misc"]["realm_entities"] = stock;
    if (tutorialSeen) record["misc"]["tut_graveyard"] = 1;
    // Apprentice Looting already granted, so a first slice pays only what the
    // corpse holds and saves once.
    record["achievements"]["list"]["applooting"] = true;
    record["achievements"]["shown"]["applooting"] = true;
    utils_save::saveUserData(record);
    setRecordTrace(true);
    setSceneTrace(true);
    app::startVeyra(app_.engine(), SceneRequest{screen_realm::NAME});
    for (int i = 0; i < 10 && !screen_; ++i) {
      screen_ = std::dynamic_pointer_cast<Screen>(stagehand().currentGroup());
      if (!screen_) app_.step();
    }
    ASSERT_TRUE(screen_);
    eng::clearLoggedLines();
  }
  json saved() const {
    auto text = eng::readFile(app_.documentsDir() + "/" + utils_save::FILE_NAME);
    return text ? json::parse(*text, nullptr, false) : json();
  }
  double savedMisc(const std::string& key) const {
    const json file = saved();
    return file["misc"].value(key, 0.0);
  }
  // A swipe that begins beside the corpse, towards the screen's middle, and
  // moves over the corpse's middle.
  void swipeOver(const realm_entity::Corpse& c, int id = 1) {
    const eng::Vec2 at = c.dgroup->localToContent({0, 0});
    const double side = at.x < magicres::CENTER_X ? 120 : -120;
    app_.touch(eng::TouchPhase::Began, id, at.x + side, at.y + 3);
    app_.touch(eng::TouchPhase::Moved, id, at.x, at.y + 3);
    app_.touch(eng::TouchPhase::Ended, id, at.x - side, at.y + 3);
  }
  void tap(const eng::Node& node) {
    const eng::Vec2 at = node.localToContent({0, 0});
    app_.tap(at.x, at.y);
  }
  // Runs frames until the field is empty; false if it never empties.
  bool runUntilFieldEmpty(int maxFrames = 1000) {
    for (int i = 0; i < maxFrames && !screen_->entities.empty(); ++i) app_.step();
    return screen_->entities.empty();
  }
  std::shared_ptr<realm_entity::Corpse> openedCorpse(const Content& content) {
    auto c = screen_->createEntity({320, 480}, {320, 480}, content, 3);
    app_.advance(400);  // faded in
    c->kill("h");
    app_.advance(1500);  // the cut has ended
    return c;
  }

  eng::HeadlessApp app_;
  std::shared_ptr<Screen> screen_;
};

// ---------------------------------------------------------------- geometry

TEST(RealmGeometry, CorpsesStartBeyondTheirGoalOnTheRayFromTheCentre) {
  eng::HeadlessApp app;
  magicres::load(app.engine().screen());
  // On the centre there is no ray: the corpse starts at its goal and stays.
  EXPECT_EQ(screen_realm::startPointFor({320, 480}), vector2(320, 480));
  // 406 further out, then held within 100 of the visible screen.
  EXPECT_EQ(screen_realm::startPointFor({320, 400}), vector2(320, -6));
  EXPECT_EQ(screen_realm::startPointFor({420, 480}), vector2(740, 480));
  const vector2 low = screen_realm::startPointFor({100, 900});
  EXPECT_NEAR(low.x, 100 - 220 * 406 / std::sqrt(220.0 * 220 + 420 * 420), 1e-9);
  EXPECT_EQ(low.y, 1060);
  EXPECT_EQ(screen_realm::startPointFor({-300, -300}), vector2(-100, -100));

  for (int q = 1; q <= 4; ++q) {
    SCOPED_TRACE(q);
    const screen_realm::Box b = screen_realm::goalBox(q);
    // Every corner of a box but the shared centre lines lies in its quadrant.
    const double x = (b.xFrom + b.xTo) / 2, y = (b.yFrom + b.yTo) / 2;
    EXPECT_EQ(magicres::getQuadrant(x, y), q);
  }
  const screen_realm::Box top = screen_realm::goalBox(1);
  EXPECT_EQ(top.xFrom, 90);
  EXPECT_EQ(top.yTo, 480);
  EXPECT_EQ(screen_realm::goalBox(3).yTo, 800);
  EXPECT_EQ(screen_realm::goalBox(4).xFrom, 40);
}

TEST(RealmGeometry, TheCutIsVerticalWhenTheFingerIsAboveOrBelow) {
  const std::vector<std::pair<double, std::string>> table = {
      {44, "h"}, {45, "v"}, {135, "v"}, {136, "h"}, {225, "v"}, {315, "v"}, {316, "h"}, {0, "h"},
  };
  for (const auto& [a, cut] : table) EXPECT_EQ(screen_realm::cutForAngle(a), cut) << a;
  // Screen y grows downward: a finger below the corpse is at 90 degrees.
  EXPECT_DOUBLE_EQ(screen_realm::angleFrom({100, 100}, {100, 150}), 90);
  EXPECT_DOUBLE_EQ(screen_realm::angleFrom({100, 100}, {50, 100}), 180);
  EXPECT_DOUBLE_EQ(screen_realm::angleFrom({100, 100}, {100, 50}), 270);
}

TEST(RealmGeometry, TheBuyQuestionNamesThePowerUpItsArticleAndCost) {
  const std::array<std::string, 5> expected = {
      "You found a Light Bomb. Do you want to use 100 Photons to break the shadow orb open?",
      "You found a Darkmite Flare. Do you want to use 300 Photons to break the shadow orb open?",
      "You found a Specter Flare. Do you want to use 300 Photons to break the shadow orb open?",
      "You found a Tendril Flare. Do you want to use 300 Photons to break the shadow orb open?",
      "You found an Electroblast. Do you want to use 500 Photons to break the shadow orb open?",
  };
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(screen_realm::buyText(i), expected[i - 1]);
  EXPECT_EQ(screen_realm::buyText(0), "");
  EXPECT_EQ(screen_realm::buyText(6), "");
}

// The empty share falls with the visit's slices: 50 % at first, 31 % at 119,
// 30 % from 120 on; the rest splits 40/30/8/8/8/6 over the kinds.
TEST(RealmLoot, ContentSharesFollowTheVisitsSlices) {
  eng::HeadlessApp app;
  eng::rng().seed(20240611);
  constexpr int kDraws = 40000;
  for (const auto& [n, empty] :
       std::vector<std::pair<int, double>>{{0, 50}, {119, 31}, {120, 30}}) {
    SCOPED_TRACE(n);
    int none = 0, photons = 0;
    std::array<int, 6> kinds{};
    for (int i = 0; i < kDraws; ++i) {
      const Content c = realm_entity::graveyardGetPowerup(n);
      if (c.hasPhotons()) {
        ++photons;
        EXPECT_GE(*c.photons, 2);
        EXPECT_LE(*c.photons, 12);
      } else if (c.hasPowerup()) {
        ++kinds[static_cast<std::size_t>(c.powerup)];
      } else {
        ++none;
      }
    }
    const double full = 100.0 / kDraws, rest = (100 - empty) / 100;
    EXPECT_NEAR(none * full, empty, 1.0);
    EXPECT_NEAR(photons * full, 40 * rest, 1.0);
    EXPECT_NEAR(kinds[1] * full, 30 * rest, 1.0);
    for (int k = 2; k <= 4; ++k)
      EXPECT_NEAR(kinds[static_cast<std::size_t>(k)] * full, 8 * rest, 0.6);
    EXPECT_NEAR(kinds[5] * full, 6 * rest, 0.6);
  }
}

// ---------------------------------------------------------------- the field

TEST_F(RealmTest, AStockOfTwelveFillsTheFieldOneCorpseAFrame) {
  open(12);
  while (screen_->frameCount < 12) {
    EXPECT_EQ(screen_->entities.size(), static_cast<std::size_t>(screen_->frameCount));
    app_.step();
  }
  EXPECT_EQ(screen_->entities.size(), 12u);
  app_.step(5);
  EXPECT_EQ(screen_->entities.size(), 12u);
  EXPECT_EQ(screen_->remaining, 0);
  EXPECT_FALSE(screen_->nomore_img);
  // The goals spread over the four quadrants, each in its box (a goal on a
  // centre line counts to the left or upper quadrant).
  int counted = 0;
  for (int n : screen_->spawnCounts) {
    counted += n;
    EXPECT_GE(n, 1);
  }
  EXPECT_EQ(counted, 12);
  for (const auto& c : screen_->entities) {
    const int q = magicres::getQuadrant(c->epos.x, c->epos.y);
    const screen_realm::Box b = screen_realm::goalBox(q);
    EXPECT_GE(c->epos.x, b.xFrom);
    EXPECT_LE(c->epos.x, b.xTo);
    EXPECT_GE(c->epos.y, b.yFrom);
    EXPECT_LE(c->epos.y, b.yTo);
    EXPECT_EQ(c->dgroup->tag, "realm_entity");
  }
  // Unsliced corpses are not taken from the stock.
  EXPECT_EQ(misc_get("realm_entities"), 12);
}

TEST_F(RealmTest, TheThirteenthCorpseComesTheFrameAfterTheFirstSweep) {
  open(20);
  app_.step(12);
  ASSERT_EQ(screen_->entities.size(), 12u);
  app_.step(3);
  EXPECT_EQ(screen_->entities.size(), 12u);
  auto first = screen_->entities.front();
  first->deleteFlag = true;
  app_.step();
  EXPECT_EQ(screen_->entities.size(), 11u);
  EXPECT_TRUE(first->destroyed());
  app_.step();
  EXPECT_EQ(screen_->entities.size(), 12u);
  EXPECT_EQ(screen_->remaining, 7);
}

TEST_F(RealmTest, AnEmptyStockShowsTheNoticeAtOnceAndCountsNoClear) {
  open(0);
  app_.step();
  ASSERT_TRUE(screen_->nomore_img);
  EXPECT_EQ(screen_->nomore_img->path(), screen_realm::NOMORE_IMAGE);
  app_.advance(1000);
  EXPECT_EQ(misc_get("realm_cleared"), 0);
  EXPECT_EQ(logged("SAVE"), 0);
}

TEST_F(RealmTest, SlicingTheLastCorpseCountsItAndClearsTheVisitOnce) {
  open(1, 0, true, [](int) { return Content::none(); });
  const int checksBefore = achievements::checkCount();
  app_.advance(800);
  ASSERT_EQ(screen_->entities.size(), 1u);
  auto corpse = screen_->entities.front();
  swipeOver(*corpse);
  EXPECT_TRUE(corpse->killed);
  EXPECT_EQ(screen_->lootCounter, 1);
  EXPECT_EQ(screen_->kill_count, 1);
  // One save carries both counters, and the achievements were checked first.
  EXPECT_EQ(logged("SAVE"), 1);
  EXPECT_EQ(savedMisc("realm_entities"), 0);
  EXPECT_EQ(savedMisc("looted_corpses"), 1);
  EXPECT_GT(achievements::checkCount(), checksBefore);

  ASSERT_TRUE(runUntilFieldEmpty());
  app_.step();
  EXPECT_TRUE(screen_->nomore_img);
  EXPECT_EQ(savedMisc("realm_cleared"), 1);

  // "?" and its card closed again on the empty field: the notice is back,
  // the clear is not counted again.
  tap(*screen_->btnHelp);
  EXPECT_TRUE(screen_->tutorialOpen());
  EXPECT_FALSE(screen_->nomore_img);
  app_.advance(500);
  auto card = screen_->tutorial.tutorial_popup.lock();
  ASSERT_TRUE(card);
  card->doClose();
  app_.step(2);
  EXPECT_TRUE(screen_->nomore_img);
  app_.advance(500);
  EXPECT_EQ(savedMisc("realm_cleared"), 1);
}

TEST_F(RealmTest, ThePlayfieldWaitsWhileTheTutorialCardIsOpen) {
  open(12, 0, false);
  EXPECT_TRUE(screen_->tutorialOpen());
  app_.step(20);
  EXPECT_TRUE(screen_->entities.empty());
  // The back key closes the card before anything else.
  app_.key("back");
  EXPECT_FALSE(screen_->tutorialOpen());
  app_.step(12);
  EXPECT_EQ(screen_->entities.size(), 12u);
}

// The photons reach the file in the save that takes the corpse from the
// stock, so no crash can keep one without the other; the counter rolls up
// only once the cut has ended and its glows have flown.
TEST_F(RealmTest, APhotonCorpseIsPaidInTheSaveThatTakesItAndShownWhenTheCutEnds) {
  // Two corpses, so the field never empties (its clear is a save of its own).
  open(2, 10, true, [](int) { return Content::ofPhotons(7); });
  app_.advance(800);
  swipeOver(*screen_->entities.front());
  EXPECT_EQ(logged("SAVE"), 1);
  EXPECT_EQ(saved()["photons"], 17);
  EXPECT_EQ(savedMisc("realm_entities"), 1);
  EXPECT_EQ(screen_->photonText->text(), "10");
  app_.advance(2000);
  EXPECT_EQ(logged("SAVE"), 1) << "the end of the cut pays nothing more";
  EXPECT_EQ(photons_getAmt(), 17);
  EXPECT_EQ(screen_->photonText->text(), "17");
}

// ---------------------------------------------------------------- buying

struct BuyCase {
  int index;
  double balance;
  bool bought;
};

// What ctest shows of a case, instead of its bytes.
void PrintTo(const BuyCase& c, std::ostream* os) {
  *os << "orb " << c.index << ", balance " << c.balance << (c.bought ? ", bought" : ", short");
}

class RealmBuyTest : public RealmTest, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(RealmBuyTest, TheShadowOrbSellsForItsCostInOneSaveOrSendsToTheOffers) {
  const BuyCase bc = GetParam();
  {
    open(0, bc.balance);
    const std::string id = *realm_entity::powerupId(bc.index);
    const double stock = powerup_getAmt(id);
    auto corpse = openedCorpse(Content::ofPowerup(bc.index));
    tap(*corpse->powerup_group->icon);
    auto dialog = screen_->popup_c;
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(screen_->hasPopup);
    EXPECT_EQ(dialog->options().text, screen_realm::buyText(bc.index));
    EXPECT_EQ(dialog->options().yes_text, "Yes");
    app_.advance(800);
    eng::clearLoggedLines();
    // A second press while it closes buys nothing more.
    tap(*dialog->btnYes);
    tap(*dialog->btnYes);
    app_.advance(1000);
    if (bc.bought) {
      EXPECT_EQ(logged("SAVE"), 1);
      EXPECT_EQ(saved()["photons"], 0);
      EXPECT_EQ(saved()["powerups"][id], stock + 1);
      EXPECT_TRUE(corpse->gotten);
      app_.advance(2500);
      EXPECT_EQ(screen_->photonText->text(), "0");
      const auto* counter = &screen_->powerupCounters.front();
      for (const auto& c : screen_->powerupCounters)
        if (c.id == id) counter = &c;
      EXPECT_EQ(counter->text->text(), std::to_string(static_cast<int>(stock) + 1));
    } else {
      EXPECT_EQ(logged("SAVE"), 0);
      EXPECT_EQ(photons_getAmt(), bc.balance);
      EXPECT_EQ(powerup_getAmt(id), stock);
      EXPECT_FALSE(corpse->gotten);
      // The not-enough dialog shows, though the buy dialog's end forgot it.
      std::shared_ptr<popup_confirm::Dialog> shortDialog;
      for (std::size_t i = 0; i < screen_->numChildren(); ++i)
        if (auto d = std::dynamic_pointer_cast<popup_confirm::Dialog>(screen_->child(i)))
          if (!d->wasDestroyed()) shortDialog = d;
      ASSERT_TRUE(shortDialog);
      EXPECT_EQ(shortDialog->options().text, screen_realm::SHORT_TEXT);
      EXPECT_EQ(shortDialog->options().yes_text, "OK");
      EXPECT_EQ(shortDialog->options().no_text, "Get more Photons");
      EXPECT_FALSE(screen_->hasPopup);
      app_.advance(800);
      tap(*shortDialog->btnNo);
      app_.advance(1000);
      EXPECT_TRUE(screen_->popup->isVisible);
    }
  }
}

// Named by what they buy and hold, the same in every build.
std::string buyCaseName(const ::testing::TestParamInfo<BuyCase>& info) {
  const BuyCase& c = info.param;
  return "Orb" + std::to_string(c.index) + "With" + std::to_string(static_cast<int>(c.balance)) +
         (c.bought ? "Buys" : "IsShort");
}

INSTANTIATE_TEST_SUITE_P(Balances, RealmBuyTest,
                         ::testing::Values(BuyCase{5, 500, true}, BuyCase{5, 499, false},
                                           BuyCase{1, 100, true}, BuyCase{3, 299, false}),
                         buyCaseName);

TEST_F(RealmTest, OpenedCorpsesKeepTheirFadeWhileTheBuyDialogIsOpen) {
  open(0, 0);
  auto corpse = openedCorpse(Content::ofPowerup(1));
  tap(*corpse->powerup_group->icon);
  ASSERT_TRUE(screen_->hasPopup);
  app_.advance(15000);
  EXPECT_FALSE(corpse->deleteFlag);
  EXPECT_EQ(screen_->entities.size(), 1u);
  // The back key closes it without choosing; the orb then fades and is lost.
  app_.key("back");
  EXPECT_FALSE(screen_->popup_c);
  app_.advance(1000);
  EXPECT_FALSE(screen_->hasPopup);
  EXPECT_EQ(photons_getAmt(), 0);
  app_.advance(11000);
  EXPECT_TRUE(screen_->entities.empty());
  EXPECT_EQ(powerup_getAmt("nova"), 0);
}

// ---------------------------------------------------------------- the meter

TEST_F(RealmTest, EveryThirtiethSlicePaysAndEmptiesTheMeterAtOnce) {
  open(0, 0);
  app_.step();
  int paid = 0;
  for (int i = 1; i <= 60; ++i) {
    auto c = screen_->createEntity({320, 480}, {320, 480}, Content::none(), 2);
    const int saves = logged("SAVE");
    screen_->slice(c, {330, 480});
    EXPECT_EQ(logged("SAVE"), saves + 1) << "one save a slice, the meter's pay in it";
    if (i % 30 == 0) {
      ASSERT_EQ(screen_->lootPaid.size(), static_cast<std::size_t>(i / 30));
      const int n = screen_->lootPaid.back();
      EXPECT_GE(n, screen_realm::LOOT_PRIZE_MIN);
      EXPECT_LE(n, screen_realm::LOOT_PRIZE_MAX);
      paid += n;
      EXPECT_EQ(saved()["photons"], paid) << "paid in the save of the slice that filled it";
      EXPECT_EQ(screen_->kill_count, 0);
      EXPECT_EQ(screen_->cur_ratio, 0);
      EXPECT_FALSE(screen_->lootFill->isVisible);
    } else if (i == 29) {
      app_.step(5);
      EXPECT_NEAR(screen_->cur_ratio, 29.0 / 30, 1e-9);
    }
  }
  EXPECT_EQ(screen_->lootCounter, 60);
  EXPECT_EQ(photons_getAmt(), paid);
  EXPECT_EQ(misc_get("looted_corpses"), 60);
  // The stock, empty at entry, stays at 0.
  EXPECT_EQ(misc_get("realm_entities"), 0);
}

// ---------------------------------------------------------------- leaving

TEST_F(RealmTest, TheBackKeyLeavesThroughTheLoadingSceneOnce) {
  open(3);
  app_.step(3);
  screen_->showInapp();
  app_.advance(800);
  app_.key("back");
  app_.advance(1000);
  EXPECT_FALSE(screen_->popup->isVisible);
  EXPECT_EQ(stagehand().getCurrScene(), screen_realm::NAME);
  app_.key("back");
  app_.key("back");
  app_.advance(100);
  EXPECT_TRUE(screen_->handledBack);
  app_.advance(2000);
  int loadings = 0;
  for (const auto& line : eng::loggedLines())
    loadings += line.rfind("SCENE screen_loading ", 0) == 0;
  EXPECT_EQ(loadings, 1);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
}

TEST_F(RealmTest, NothingOfTheVisitRunsAfterTheScreenIsLeft) {
  open(12, 0, true, [](int) { return Content::ofPhotons(5); });
  app_.advance(800);
  const double before = photons_getAmt();
  swipeOver(*screen_->entities.front());
  tap(*screen_->btnBack);
  std::weak_ptr<Screen> weak = screen_;
  std::vector<std::weak_ptr<realm_entity::Corpse>> corpses(screen_->entities.begin(),
                                                           screen_->entities.end());
  screen_.reset();
  app_.advance(3000);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
  for (auto& w : corpses)
    if (auto c = w.lock()) {
      EXPECT_TRUE(c->destroyed());
    }
  // The cut's effects were cut off with the screen, but not its photons.
  EXPECT_EQ(photons_getAmt(), before + 5);
  EXPECT_EQ(saved()["photons"], before + 5);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
