// The upgrades screen and its popup: the catalogue's texts and prices, a
// purchase that takes the photons and raises the level in one save, the
// not-enough alert and its way to the offers, a full set of levels, the bar,
// the icons' opening and names that stay on the screen, a second popup
// replacing the first, and the back key's order.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/achievements.h"
#include "progression/popup_upgrade.h"
#include "progression/screen_upgrades.h"

namespace {

using nlohmann::json;
using popup_upgrade::UpgradePopup;
using screen_upgrades::Screen;

// Game time, in milliseconds, that lets the opening, a popup's exit or a scene change finish. The
// shorter waits in the tests look at a state on the way there.
constexpr double kSettleMs = 1500;

// Counts whole lines only, so "SAVE" does not match a line that carries more text after it. Each
// comparison adds 0 or 1.
int logged(const std::string& text) {
  int n = 0;
  for (const auto& line : eng::loggedLines()) n += line == text;
  return n;
}

// The default of 640 by 960 pixels is the size the plain tests run at; the layout tests pass their
// own.
eng::HeadlessOptions androidPhone(int w = 640, int h = 960) {
  eng::HeadlessOptions o;
  o.device.platformName = "Android";
  o.pixelW = w;
  o.pixelH = h;
  return o;
}

// The game launched straight into the upgrades screen over a saved record
// with the given balance and levels.
class UpgradesTest : public ::testing::Test {
 protected:
  // The logged lines are shared by the whole process, so those left by an earlier test are dropped
  // here.
  explicit UpgradesTest(eng::HeadlessOptions options = androidPhone()) : app_(options) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
  }
  // The game ends in the destructor's body because app_ is still alive there; members are
  // destroyed only afterwards. The traces are global switches and would otherwise stay on for the
  // next test.
  ~UpgradesTest() override {
    endGame();
    setRecordTrace(false);
    setSceneTrace(false);
  }

  // The order matters: the record is written before the launch that reads it, and tracing starts
  // after that write so it is not counted. The log is cleared last, so a test sees only the lines
  // it causes itself.
  void open(double photons, const json& levels = json::object()) {
    json record = firstRunUserData();
    record["photons"] = photons;
    // Levels are laid over the first-run record, so an upgrade that is not named keeps its
    // first-run level.
    for (const auto& [id, level] : levels.items()) record["upgrades"][id] = level;
    utils_save::saveUserData(record);
    setRecordTrace(true);
    setSceneTrace(true);
    app::startVeyra(app_.engine(), SceneRequest{screen_upgrades::NAME});
    app_.advance(kSettleMs);
    // The cast gives null if another scene is showing. The assertion then leaves only open(), not
    // the test that called it.
    screen_ = std::dynamic_pointer_cast<Screen>(stagehand().currentGroup());
    ASSERT_TRUE(screen_);
    eng::clearLoggedLines();
  }

  // Calls the screen directly instead of tapping an icon, then gives the popup 800 ms to come in.
  // The result is whatever popup the screen holds at that moment, which can be null.
  std::shared_ptr<UpgradePopup> popupFor(const std::string& id) {
    screen_->openUpgrade(id);
    app_.advance(800);
    return screen_->popup_upgrade;
  }
  // Sends a real touch at the node's own origin, converted to content coordinates, so a node that
  // has moved is still hit where it now stands.
  void tap(const eng::Node& node) {
    const eng::Vec2 at = node.localToContent({0, 0});
    app_.tap(at.x, at.y);
  }
  // The button is looked up at each press, so repeated presses never use one remembered from
  // before a purchase.
  void pressYes(const std::shared_ptr<UpgradePopup>& p) { tap(*p->panel->btn_yes); }
  // Reads the file on disk, not the game's memory. A missing file gives a null value, on which the
  // lookups in the tests yield null and fail the comparison instead of throwing.
  json saved() const {
    auto text = eng::readFile(app_.documentsDir() + "/" + utils_save::FILE_NAME);
    return text ? json::parse(*text, nullptr, false) : json();
  }
  // Matches the start of the line. The space after the name keeps "screen_main" from matching
  // "screen_mainmenu".
  bool sceneEntered(const std::string& name) const {
    for (const auto& line : eng::loggedLines())
      if (line.rfind("SCENE " + name + " ", 0) == 0) return true;
    return false;
  }

  // Declared before screen_ so that it is destroyed after it: the screen's last reference goes
  // while the engine still exists.
  eng::HeadlessApp app_;
  std::shared_ptr<Screen> screen_;
};

TEST(UpgradeCatalogue, BodyTextOffersTheNextLevelUntilTheLast) {
  // Indexed by the level already owned: entry 0 is the price of going from level 0 to 1, entry 4
  // of going from 4 to 5.
  const std::vector<int> expected = {500, 1500, 3000, 5000, 10000};
  for (const auto& u : popup_upgrade::infos) {
    SCOPED_TRACE(std::string(u.id));
    for (int level = 0; level < 5; ++level)
      EXPECT_EQ(
          popup_upgrade::bodyText(u, level),
          std::string(u.info) + " Upgrade for " + std::to_string(expected[level]) + " Photons?");
    EXPECT_EQ(popup_upgrade::bodyText(u, 5), std::string(u.info));
  }
  // One text is spelled out in full, since the loop builds its expectation from the same info
  // field that it checks.
  EXPECT_EQ(popup_upgrade::bodyText(*popup_upgrade::find("photoabsorption"), 0),
            "Absorb more photons from various sources. Upgrade for 500 Photons?");
  EXPECT_EQ(popup_upgrade::find("photons"), nullptr);
}

TEST_F(UpgradesTest, APurchaseTakesThePhotonsAndRaisesTheLevelInOneSave) {
  open(600);
  auto p = popupFor("photoabsorption");
  ASSERT_TRUE(p);
  pressYes(p);
  // The new balance and the new level must reach the file together, 600 - 500 = 100 photons and
  // level 1, so one press may log only one save.
  EXPECT_EQ(logged("SAVE"), 1);
  json file = saved();
  EXPECT_EQ(file["photons"], 100);
  EXPECT_EQ(file["upgrades"]["photoabsorption"], 1);
  EXPECT_EQ(screen_->photonText->text(), "100");
  // Still open, offering the next level.
  EXPECT_EQ(screen_->popup_upgrade, p);
  EXPECT_FALSE(p->closing);
  EXPECT_EQ(p->level, 1);
  EXPECT_NE(p->panel->btn_no, nullptr);

  // Not enough for 1500: the popup goes, the alert comes, nothing changes.
  app_.advance(600);
  pressYes(p);
  EXPECT_TRUE(p->closing);
  ASSERT_TRUE(screen_->popup_confirm);
  EXPECT_EQ(screen_->popup_confirm->options().text,
            "Sorry, you currently do not have enough photons.");
  EXPECT_EQ(screen_->popup_confirm->options().yes_text, "Okay");
  EXPECT_EQ(screen_->popup_confirm->options().no_text, "Get more Photons");
  app_.advance(kSettleMs);
  // The test's own shared pointer keeps the object alive, so it can still be asked after the
  // screen has let go of it.
  EXPECT_TRUE(p->wasDestroyed());
  EXPECT_EQ(screen_->popup_upgrade, nullptr);
  // The log has not been cleared since the purchase, so a count still at 1 means the refusal saved
  // nothing.
  EXPECT_EQ(logged("SAVE"), 1);
  EXPECT_EQ(photons_getAmt(), 100);
  EXPECT_EQ(upgrade_getUpgradeLevel("photoabsorption"), 1);
  // The alert sits on the screen, inside the visible width.
  const eng::Box box = screen_->popup_confirm->panelImage->contentBounds();
  EXPECT_GE(box.xMin, magicres::left());
  EXPECT_LE(box.xMax, magicres::right());
}

TEST_F(UpgradesTest, PurchaseTable) {
  struct Case {
    const char* id;
    double photons;
    int level;
    double photonsAfter;
    int levelAfter;
    bool alert;
  };
  // The price follows from the level owned: at level 3 it is 5000, so 12345.5 becomes 7345.5 and
  // the half photon survives.
  const Case cases[] = {
      {"luminescence", 1500, 1, 0, 2, false},      // exactly the price
      {"darkresistance", 2999, 2, 2999, 2, true},  // one photon short
      {"lightsummoner", 10000, 4, 0, 5, false},    // the last level
      {"brightshieldrune", 12345.5, 3, 7345.5, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // All rows share one app, so the previous row's game must end before the next launch. Each
    // open() then brings a new screen and an empty log, which makes the alert and save checks hold
    // per row.
    endGame();
    open(c.photons, {{c.id, c.level}});
    auto p = popupFor(c.id);
    pressYes(p);
    EXPECT_EQ(photons_getAmt(), c.photonsAfter);
    EXPECT_EQ(upgrade_getUpgradeLevel(c.id), c.levelAfter);
    EXPECT_EQ(saved()["upgrades"][c.id], c.levelAfter);
    EXPECT_EQ(screen_->popup_confirm != nullptr, c.alert);
    EXPECT_EQ(logged("SAVE"), c.alert ? 0 : 1);
  }
}

TEST_F(UpgradesTest, TheLastLevelLeavesTheInfoAndOneOkAndSlidesTheCapWithSparks) {
  open(10000, {{"brightshieldrune", 4}});
  auto p = popupFor("brightshieldrune");
  const auto& panel = *p->panel;
  // Positions are measured from the left cap: 558 units at level 4 and 699 at level 5.
  const double left = panel.leftCap->x;
  EXPECT_DOUBLE_EQ(panel.rightCap->x, left + 558);
  const std::size_t specks = screen_->particles->numChildren();
  pressYes(p);
  // No time has passed since the press, so the text and buttons must change at once, while the cap
  // has yet to slide.
  ASSERT_NE(panel.btn_yes, nullptr);
  EXPECT_EQ(panel.btn_yes->display_text->text(), "OK");
  EXPECT_EQ(panel.btn_no, nullptr);
  EXPECT_EQ(p->panel->bodyText->r_texts.size(), 1u);
  EXPECT_EQ(p->panel->bodyText->r_texts[0]->text(),
            "Adds a light barrier for every upgrade level.");

  // 250 ms falls in the middle of the slide, hence strict bounds on both sides. At 650 ms the cap
  // must stand exactly at 699 with its timer released.
  app_.advance(250);
  EXPECT_GT(panel.rightCap->x, left + 558);
  EXPECT_LT(panel.rightCap->x, left + 699);
  EXPECT_GT(screen_->particles->numChildren(), specks);
  app_.advance(400);
  EXPECT_DOUBLE_EQ(panel.rightCap->x, left + 699);
  EXPECT_FALSE(panel.right_timer);

  // OK only closes: nothing is bought past the last level.
  pressYes(p);
  EXPECT_TRUE(p->closing);
  EXPECT_EQ(photons_getAmt(), 0);
  EXPECT_EQ(upgrade_getUpgradeLevel("brightshieldrune"), 5);
}

TEST_F(UpgradesTest, AtLevelZeroTheFillIsHiddenAndTheCapStandsAtItsFirstDistance) {
  open(0, {{"luminescence", 3}});
  auto p = popupFor("photoabsorption");
  EXPECT_FALSE(p->panel->fill->isVisible);
  EXPECT_DOUBLE_EQ(p->panel->rightCap->x, p->panel->leftCap->x + 36);
  EXPECT_EQ(p->panel->bodyText->r_texts.front()->text().rfind("Absorb more photons", 0), 0u);

  // At level 3 the fill spans the caps, less their inner edges.
  p = popupFor("luminescence");
  const auto& panel = *p->panel;
  EXPECT_TRUE(panel.fill->isVisible);
  const eng::Box fill = panel.fill->contentBounds();
  const eng::Box from = panel.leftCap->contentBounds(), to = panel.rightCap->contentBounds();
  EXPECT_GT(fill.xMin, from.xMin);
  EXPECT_LT(fill.xMax, to.xMax);
  // The fill should take (417 - 36) / 429, about 0.888, of the width between the caps' outer
  // edges. Using a ratio keeps the check independent of the content's scale; one unit is allowed
  // for rounding.
  EXPECT_NEAR(fill.xMax - fill.xMin, (to.xMax - from.xMin) * (417.0 - 36) / 429, 1);
}

TEST_F(UpgradesTest, BuyingAllTwentyFiveLevelsSpendsExactlyTheirPriceAndSetsReadyForAction) {
  // Each upgrade costs 20000 in full, so five cost 100000. One wrong price would leave photons
  // over or stop a later purchase.
  const double all = 5.0 * (500 + 1500 + 3000 + 5000 + 10000);
  open(all);
  const int checksBefore = achievements::checkCount();
  for (const auto& id : popup_upgrade::ids) {
    auto p = popupFor(std::string(id));
    // The presses follow each other with no time between them, so the popup must take the next one
    // while its bar is still moving.
    for (int i = 0; i < 5; ++i) pressYes(p);
    EXPECT_EQ(upgrade_getUpgradeLevel(std::string(id)), 5);
  }
  EXPECT_EQ(photons_getAmt(), 0);
  // One save per level and none besides: setting readyforaction must not write the record a second
  // time.
  EXPECT_EQ(logged("SAVE"), 25);
  EXPECT_EQ(misc_get("readyforaction"), 1);
  EXPECT_EQ(saved()["misc"]["readyforaction"], 1);
  // Set without an achievement check of its own: the next check grants it.
  EXPECT_EQ(achievements::checkCount(), checksBefore);
}

TEST_F(UpgradesTest, YesDoesNothingOnceTheCloseHasBegun) {
  open(600);
  auto p = popupFor("photoabsorption");
  // The 600 photons would cover the price of 500, so only the closing state can stop this
  // purchase.
  p->close();
  pressYes(p);
  app_.advance(kSettleMs);
  EXPECT_EQ(photons_getAmt(), 600);
  EXPECT_EQ(upgrade_getUpgradeLevel("photoabsorption"), 0);
  EXPECT_EQ(logged("SAVE"), 0);
  EXPECT_EQ(screen_->popup_confirm, nullptr);
}

TEST_F(UpgradesTest, AnotherIconReplacesTheOpenPopupAndKeepsTheNewOne) {
  open(600);
  auto first = popupFor("photoabsorption");
  // What a touch that ends on another icon does; the old popup's end must
  // not forget the new one.
  screen_->openUpgrade("lightsummoner");
  // Read before any time passes: the new popup takes the slot at once, while the first one's exit
  // ends during the later wait.
  auto second = screen_->popup_upgrade;
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->id, "lightsummoner");
  app_.advance(kSettleMs);
  EXPECT_TRUE(first->wasDestroyed());
  EXPECT_EQ(screen_->popup_upgrade, second);
}

TEST_F(UpgradesTest, GetMorePhotonsShowsTheOffersAndTheirHideReplaysTheOpening) {
  open(0);
  // With no photons the press is refused, which brings up the alert whose second button leads to
  // the offers.
  pressYes(popupFor("photoabsorption"));
  ASSERT_TRUE(screen_->popup_confirm);
  tap(*screen_->popup_confirm->btnNo);
  app_.advance(800);
  EXPECT_TRUE(screen_->popup->isVisible);
  for (const auto& g : screen_->pgroups) EXPECT_EQ(g->alpha, 0);

  screen_->popup->hide();
  app_.advance(900);
  EXPECT_FALSE(screen_->popup->isVisible);
  // The offers are gone but the icons are not yet done, which shows that the opening has started
  // over and is still running.
  for (const auto& g : screen_->pgroups) EXPECT_FALSE(g->doneAnim);
  app_.advance(kSettleMs);
  for (const auto& g : screen_->pgroups) {
    EXPECT_TRUE(g->doneAnim);
    EXPECT_EQ(g->alpha, 1);
  }
}

TEST_F(UpgradesTest, BackKeyClosesThePopupThenTheOffersThenLeavesOnce) {
  open(0);
  auto p = popupFor("luminescence");
  EXPECT_TRUE(app_.key("back"));
  EXPECT_TRUE(p->closing);
  app_.advance(kSettleMs);

  screen_->showOffers();
  app_.advance(800);
  EXPECT_TRUE(app_.key("back"));
  EXPECT_TRUE(screen_->popup->hiding);
  app_.advance(kSettleMs);
  EXPECT_FALSE(sceneEntered("screen_loading"));

  EXPECT_TRUE(app_.key("back"));
  // The first press has already begun the exit, so the key is no longer taken, and the log below
  // must show a single move to the loading scene.
  EXPECT_FALSE(app_.key("back"));
  app_.advance(kSettleMs);
  EXPECT_EQ(logged(R"(SCENE screen_loading {"effect":"crossfade","scene":"screen_mainmenu"})"), 1);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
}

TEST_F(UpgradesTest, BackKeyWithTheAlertOpenLeavesTheScreen) {
  open(0);
  auto p = popupFor("darkresistance");
  pressYes(p);
  ASSERT_TRUE(screen_->popup_confirm);
  app_.advance(100);  // the upgrade popup is on its way out
  // The alert does not use up the key, and neither does a popup that is already closing, so one
  // press leaves the screen.
  EXPECT_TRUE(app_.key("back"));
  app_.advance(kSettleMs);
  EXPECT_TRUE(sceneEntered("screen_loading"));
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
}

TEST_F(UpgradesTest, TheBackButtonGoesStraightToTheMainMenu) {
  open(0);
  tap(*screen_->btnBack);
  app_.advance(kSettleMs);
  EXPECT_TRUE(sceneEntered("screen_mainmenu"));
  // The button skips the loading scene that the back key passes through.
  EXPECT_FALSE(sceneEntered("screen_loading"));
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
}

TEST_F(UpgradesTest, AFreeShareRewardRebuildsTheCounter) {
  open(100);
  photons_addAmt(50);
  // The counter is read with no time advanced, so the screen must rebuild its text while it
  // handles this message.
  stagehand().doShoutout("onSuccessfulPurchase", {{"id", "free_tweet"}});
  EXPECT_EQ(screen_->photonText->text(), "150");
}

// The opening brings every icon to its place on the circle, and no name runs
// off the screen or over another name or icon, on a phone and a tablet.
class UpgradesLayoutTest : public UpgradesTest,
                           public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  // GetParam() is static, so it can be used here although the base that provides it is constructed
  // after UpgradesTest.
  UpgradesLayoutTest() : UpgradesTest(androidPhone(GetParam().first, GetParam().second)) {}
};

TEST_P(UpgradesLayoutTest, IconsRestOnTheCircleAndNamesStayClear) {
  open(0);
  std::vector<eng::Box> boxes;
  for (int i = 0; i < 5; ++i) {
    const auto& g = screen_->pgroups[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string(g->upgrade->id));
    EXPECT_TRUE(g->doneAnim);
    const vector2 rest = screen_upgrades::restingOffset(i);
    EXPECT_NEAR(std::hypot(rest.x, rest.y), 150, 1e-9);
    // The offset is taken from the content's centre at (320, 480). An icon may stand up to 10
    // units from its resting point; the tiny extra absorbs rounding.
    EXPECT_LE(std::hypot(g->x - 320 - rest.x, g->y - 480 - rest.y), 10 + 1e-6);
    EXPECT_EQ(g->txt_name->alpha, 1);
    const eng::Box name = g->txt_name->contentBounds();
    EXPECT_GE(name.xMin, magicres::left());
    EXPECT_LE(name.xMax, magicres::right());
    // Names take the even places and icons the odd ones, so in a failure message box 3 is the icon
    // of group 1.
    boxes.push_back(name);
    boxes.push_back(g->icon->contentBounds());
  }
  // Luminescence at the left, Dark Resistance near the bottom.
  EXPECT_LT(screen_upgrades::restingOffset(1).x, -140);
  EXPECT_GT(screen_upgrades::restingOffset(2).y, 140);
  for (std::size_t a = 0; a < boxes.size(); ++a)
    for (std::size_t b = a + 1; b < boxes.size(); ++b) {
      // Two boxes are apart if they are separated on at least one axis; touching edges count as
      // apart. Ten boxes make 45 pairs, including each name with its own icon.
      const bool apart = boxes[a].xMax <= boxes[b].xMin || boxes[b].xMax <= boxes[a].xMin ||
                         boxes[a].yMax <= boxes[b].yMin || boxes[b].yMax <= boxes[a].yMin;
      EXPECT_TRUE(apart) << "boxes " << a << " and " << b << " overlap";
    }
}

// The three sizes differ in shape, with heights of 1.5, about 1.78 and about 1.33 times the width,
// so the layout is tried against different proportions.
INSTANTIATE_TEST_SUITE_P(Screens, UpgradesLayoutTest,
                         ::testing::Values(std::pair{640, 960}, std::pair{720, 1280},
                                           std::pair{768, 1024}));

}  // namespace
