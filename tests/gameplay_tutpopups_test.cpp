// Tutorial cards over a launched game: which cards a sequence opens for a set
// of seen-flags, what each press does (cross-fades, double presses), the
// flags in the saved file, the owner's fields and callbacks, the music, the
// graveyard card's back key, and a card that outlives its owner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/shapes.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "gameplay/tutpopups.h"
#include "gameplay_recording_owner.h"
#include "tests/foundation_launch.h"

namespace {

using gameplay_test::RecordingOwner;
using tutpopups::Card;

// Fixture that gives each test a launched game with the main music already playing, an owner for
// the cards to write to, and counters for the two callbacks. Tests open a card, press it by hand
// or by touch, and move time with runFor or runTo.
class CardTest : public ::testing::Test {
 protected:
  // The order matters: the music needs a started game, one frame runs after it begins, and the
  // recorder is cleared last so that musicCalls counts just what the cards did.
  CardTest() : launch_(options()) {
    launch_.start();
    raudio().playBgm("bgm_main");
    app().step();
    app().recorder().clearCalls();
  }
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    // Ten-millisecond frames land exactly on the times the tests ask for, such as 170, 350 or 750
    // ms.
    o.dtMs = 10;
    return o;
  }
  eng::HeadlessApp& app() { return launch_.app(); }
  // Runs the frames from now through the one `ms` later.
  void runFor(double ms) {
    // The end is fixed before the loop, since each step moves the clock. The frame at the end
    // itself still runs: 100 ms from time 0 runs the frames 0 to 100, which is 11, and leaves the
    // clock at 110.
    const double end = app().nowMs() + ms;
    while (app().nowMs() <= end) app().step();
  }
  // Unlike runFor, this stops with the clock at `t` or just past it and the frame at that time not
  // yet run.
  void runTo(double t) {
    while (app().nowMs() < t) app().step();
  }

  // The music's channel, and how often the cards paused and resumed it.
  bool musicPaused() { return eng::audio().isPaused(raudio().currentPlayingBgmChannel()); }
  bool musicPlaying() { return eng::audio().isPlaying(raudio().currentPlayingBgmChannel()); }
  // Counts recorded calls named `what` on the channels from CHANNEL_BGM to CHANNEL_BGM3, so a
  // button's sound on another channel cannot upset the result.
  int musicCalls(const std::string& what) {
    int n = 0;
    for (const auto& c : app().recorder().callsOf(what))
      n += c.channel >= Raudio::CHANNEL_BGM && c.channel <= Raudio::CHANNEL_BGM3 ? 1 : 0;
    return n;
  }
  // A misc flag as the saved file holds it.
  double saved(const std::string& key) {
    // Parsing with exceptions turned off makes a broken record a discarded value instead of a
    // throw. A key that is absent or not a number then reads as 0, the same as a flag never set.
    const auto record = nlohmann::json::parse(launch_.record(), nullptr, false);
    const auto& misc = recordField(record, "misc");
    const auto& v = recordField(misc, key);
    return v.is_number() ? v.get<double>() : 0;
  }
  // Sets the flags in memory through misc_set, as if the player had already acknowledged those
  // cards.
  void setSeen(const std::vector<std::string>& ids) {
    for (const auto& id : ids) misc_set(tutpopups::flagOf(id), 1);
  }
  // The callbacks hold `this`, so a card opened with them must not run them after the fixture is
  // gone.
  tutpopups::Callbacks counting() {
    return {[this] { ++opened_; }, [this] { ++closed_; }};
  }
  entity::TutorialHost& host() { return owner_.tutorial; }
  // The cards on top of the screen, bottom first.
  std::vector<Card*> cardsOnTop() {
    // The pointers are borrowed from the overlay's children and hold only while those nodes live.
    // Nodes of other types are skipped by the cast, and the child order is kept.
    std::vector<Card*> out;
    for (const auto& n : app().engine().overlay().children())
      if (auto* c = dynamic_cast<Card*>(n.get())) out.push_back(c);
    return out;
  }
  // Presses Okay through the touch of a finger on the button.
  void tapOkay(Card& card) {
    // The button's own origin is converted to content coordinates, so the tap still lands on it if
    // the layout moves.
    const eng::Vec2 at = card.btnOkay->localToContent({0, 0});
    app().tap(at.x, at.y);
  }
  // Opens and presses through to the close, one press per fully shown page.
  void pressThrough(Card& card) {
    // Waiting a whole fade after each press matters because a single card ignores presses during
    // its cross-fade. The loop has no other way out than the card closing.
    while (!card.closed()) {
      card.pressOkay();
      runFor(tutpopups::FADE_MS);
    }
  }

  // Declared before the owner, so it is destroyed after it: the owner goes away while the app
  // still exists.
  Launch launch_;
  RecordingOwner owner_;
  int opened_ = 0;
  int closed_ = 0;
};

// ---------------------------------------------------------------------------
// Sequences

TEST_F(CardTest, SequenceTable) {
  // One action on the card. `ms` counts only when `press` is false.
  struct Step {
    bool press;  // or wait
    double ms = 0;
  };
  // 350 ms outlasts a cross-fade, so the press after it meets a fully shown page.
  const Step press{true}, wait350{false, 350};
  // One scenario: the flags set beforehand, the actions, the pages that must open, and the flags
  // expected right after the last action. An empty `pages` means no card at all, and the later
  // columns are then not looked at.
  struct Row {
    const char* name;
    std::vector<std::string> seenBefore;
    std::vector<Step> steps;
    std::vector<std::string> pages;  // none: nothing opens
    std::vector<std::string> seenAfter;
    std::vector<std::string> unseenAfter;
    bool closes;
    int cshowing;  // when still open
  };
  const std::vector<std::string> list = tutpopups::NORMAL_SEQUENCE;
  const Row rows[] = {
      {"all seen", {"enemies", "pause", "powerups"}, {}, {}, {}, {}, false, 0},
      {"pause seen",
       {"pause"},
       {press, wait350, press},
       {"enemies", "powerups"},
       {"enemies", "powerups"},
       {},
       true,
       0},
      // The second press lands during the cross-fade: it marks the incoming
      // card and does not close, for a third page exists.
      {"double press",
       {},
       {press, press},
       {"enemies", "pause", "powerups"},
       {"enemies", "pause"},
       {"powerups"},
       false,
       2},
      // ... and when the incoming card is the last, the sequence closes at once.
      {"double press onto the last",
       {"enemies"},
       {press, press},
       {"pause", "powerups"},
       {"pause", "powerups"},
       {},
       true,
       0},
      {"one unseen", {"enemies", "powerups"}, {press}, {"pause"}, {"pause"}, {}, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Flags, counters, recorded calls and the owner's fields outlive a row, so each is put back
    // before the next card opens.
    for (const auto& id : list) misc_set(tutpopups::flagOf(id), 0);
    setSeen(r.seenBefore);
    opened_ = closed_ = 0;
    app().recorder().clearCalls();
    host() = entity::TutorialHost{};

    auto card = tutpopups::showTutorialSequence(&owner_, {list}, counting());
    // With nothing left to show the call returns null and has no side effects: no callback, no
    // pause of the music, no mark on the owner.
    if (r.pages.empty()) {
      EXPECT_EQ(card, nullptr);
      EXPECT_EQ(musicCalls("pause"), 0);
      EXPECT_TRUE(musicPlaying());
      EXPECT_EQ(opened_, 0);
      EXPECT_FALSE(host().hasPauseTutorialPopup);
      EXPECT_TRUE(host().tutorial_popup.expired());
      EXPECT_TRUE(cardsOnTop().empty());
      continue;
    }
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->form(), tutpopups::Form::Sequence);
    ASSERT_EQ(card->pages.size(), r.pages.size());
    // Pages keep the order of the sequence with the seen ones left out: with "pause" seen,
    // "enemies" is followed directly by "powerups". Only the first picture starts visible.
    for (std::size_t i = 0; i < r.pages.size(); ++i) {
      EXPECT_EQ(card->pages[i].r_id, r.pages[i]);
      EXPECT_EQ(card->pages[i].picture->path(), "imgs/tutorials/" + r.pages[i] + ".png");
      EXPECT_DOUBLE_EQ(card->pages[i].picture->alpha, i == 0 ? 1 : 0);
    }
    // `cshowing` counts pages from 1, not from 0.
    EXPECT_EQ(card->cshowing, 1);
    EXPECT_EQ(opened_, 1);
    EXPECT_TRUE(musicPaused());
    EXPECT_EQ(musicCalls("pause"), 1);
    EXPECT_TRUE(host().hasPauseTutorialPopup);
    EXPECT_EQ(host().tutorial_popup.lock(), card);
    // Nothing is marked until a press.
    for (const auto& id : r.pages) EXPECT_EQ(misc_get(tutpopups::flagOf(id)), 0) << id;

    for (const Step& s : r.steps) {
      if (s.press)
        card->pressOkay();
      else
        runFor(s.ms);
    }
    // These read the saved record rather than memory, so a press that set a flag without saving it
    // would fail here.
    for (const auto& id : r.seenAfter) EXPECT_EQ(saved(tutpopups::flagOf(id)), 1) << id;
    for (const auto& id : r.unseenAfter) EXPECT_EQ(saved(tutpopups::flagOf(id)), 0) << id;
    EXPECT_EQ(card->closed(), r.closes);
    // Closing must undo everything that opening did, exactly once: the callback, the owner's two
    // fields, the music and the node on the overlay.
    if (r.closes) {
      EXPECT_EQ(closed_, 1);
      EXPECT_FALSE(host().hasPauseTutorialPopup);
      EXPECT_TRUE(host().tutorial_popup.expired());
      EXPECT_EQ(musicCalls("resume"), 1);
      EXPECT_TRUE(musicPlaying());
      EXPECT_TRUE(cardsOnTop().empty());
    } else {
      EXPECT_EQ(card->cshowing, r.cshowing);
      EXPECT_EQ(closed_, 0);
      EXPECT_TRUE(host().hasPauseTutorialPopup);
      EXPECT_TRUE(musicPaused());
      // A row that ends with its card open is closed here, so that the next row does not begin
      // with a leftover card or paused music.
      pressThrough(*card);
      EXPECT_EQ(closed_, 1);
    }
  }
}

TEST_F(CardTest, SequencePagesCrossFade) {
  // No callbacks are passed, which is allowed. No flag is set yet, so the four pages of the
  // sequence all open.
  auto card = tutpopups::showTutorialSequence(&owner_, {tutpopups::EVSUN_SEQUENCE});
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->pages.size(), 4u);
  card->pressOkay();
  // The page number moves at the press itself, while `changing` stays true until the fade is over.
  EXPECT_TRUE(card->changing);
  EXPECT_EQ(card->cshowing, 2);
  runFor(170);
  // 170 ms is about half of the fade. The tolerance of 0.05 leaves room for the picture being a
  // frame ahead or behind.
  EXPECT_NEAR(card->pages[0].picture->alpha, 0.5, 0.05);
  EXPECT_NEAR(card->pages[1].picture->alpha, 0.5, 0.05);
  runFor(180);
  EXPECT_FALSE(card->changing);
  EXPECT_DOUBLE_EQ(card->pages[0].picture->alpha, 0);
  EXPECT_DOUBLE_EQ(card->pages[1].picture->alpha, 1);
  // One press acknowledges just the page it was made on. The page that faded in stays unmarked
  // until its own press.
  EXPECT_EQ(misc_get("tut_evsun"), 1);
  EXPECT_EQ(misc_get("tut_evsun_tap"), 0);
}

// ---------------------------------------------------------------------------
// Single cards

TEST_F(CardTest, PauseCardStepsOnlyOnFullyShownPages) {
  auto card = tutpopups::showPauseTutorialPopup(&owner_, counting());
  ASSERT_NE(card, nullptr);
  // Marked and saved as it opens, before any press.
  EXPECT_EQ(saved("tut_pause"), 1);
  EXPECT_EQ(opened_, 1);
  ASSERT_EQ(card->pages.size(), 2u);
  EXPECT_EQ(card->pages[0].picture->path(), "imgs/tutorials/pause.png");
  EXPECT_EQ(card->pages[1].picture->path(), "imgs/tutorials/powerups.png");

  // Starts the fade to the second page. The presses at 0 and 200 ms into it must neither close the
  // card nor be remembered for later.
  card->pressOkay();
  EXPECT_TRUE(card->changing);
  card->pressOkay();  // during the cross-fade: ignored
  runFor(200);
  card->pressOkay();
  EXPECT_FALSE(card->closed());
  EXPECT_FALSE(card->showingEnd);
  runFor(150);
  // `showingEnd` turns true when the last page is fully shown, 350 ms after the press, and only
  // then does Okay close the card. With two pages there is no middle stage, so `showing2` stays
  // false.
  EXPECT_TRUE(card->showingEnd);
  EXPECT_FALSE(card->showing2);
  EXPECT_FALSE(card->closed());
  card->pressOkay();
  EXPECT_TRUE(card->closed());
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(musicCalls("resume"), 1);
  EXPECT_FALSE(host().hasPauseTutorialPopup);
}

TEST_F(CardTest, VovazOzudeCardHasThreePagesAndItsOwnFlag) {
  auto card = tutpopups::showEvsunTutorialPopup(&owner_);
  ASSERT_NE(card, nullptr);
  // This card marks a flag different from the one the sequence uses for the same first picture, so
  // seeing it here does not count as having seen it there.
  EXPECT_EQ(saved("tut_evsun_2"), 1);
  EXPECT_EQ(misc_get("tut_evsun"), 0);
  ASSERT_EQ(card->pages.size(), 3u);
  EXPECT_EQ(card->pages[2].picture->path(), "imgs/tutorials/evsun_totem.png");
  EXPECT_TRUE(musicPaused());

  card->pressOkay();
  card->pressOkay();  // ignored mid-fade
  runFor(350);
  // With three pages the middle one has its own stage: `showing2` after the first fade,
  // `showingEnd` after the second.
  EXPECT_TRUE(card->showing2);
  EXPECT_FALSE(card->showingEnd);
  EXPECT_EQ(card->cshowing, 2);
  card->pressOkay();
  card->pressOkay();  // ignored mid-fade
  runFor(350);
  EXPECT_TRUE(card->showingEnd);
  EXPECT_EQ(card->cshowing, 3);
  EXPECT_FALSE(card->closed());
  card->pressOkay();
  EXPECT_TRUE(card->closed());
  EXPECT_TRUE(musicPlaying());
  EXPECT_TRUE(host().tutorial_popup.expired());
  // So the variant screen shows it again on its next entry.
  EXPECT_EQ(misc_get("tut_evsun"), 0);
}

TEST_F(CardTest, SingleCardTable) {
  using Opener = std::function<std::shared_ptr<Card>(entity::Owner*, const tutpopups::Callbacks&)>;
  // What sets one opener apart from the others: its pictures, its flag, its background, and
  // whether it pauses the music, runs callbacks or can be closed through doClose.
  struct Row {
    const char* name;
    Opener open;
    std::vector<std::string> pictures;
    const char* flag;
    const char* background;
    bool pausesMusic;
    bool takesCallbacks;
    bool offersDoClose;
  };
  // Fits the openers that take just an owner into the table's common signature. The callbacks are
  // dropped, which is why those rows expect both counters to stay at 0.
  auto noCallbacks = [](std::shared_ptr<Card> (*fn)(entity::Owner*)) {
    return [fn](entity::Owner* o, const tutpopups::Callbacks&) { return fn(o); };
  };
  const Row rows[] = {
      {"pause",
       tutpopups::showPauseTutorialPopup,
       {"imgs/tutorials/pause.png", "imgs/tutorials/powerups.png"},
       "tut_pause",
       "imgs/bg.jpg",
       true,
       true,
       false},
      {"ender",
       tutpopups::showEnderTutorialPopup,
       {"imgs/tutorials/ender.png"},
       "tut_ender",
       "imgs/bg.jpg",
       true,
       true,
       false},
      {"siphon",
       tutpopups::showLightSiphonTutorialPopup,
       {"imgs/tutorials/lightsiphon.png"},
       "tut_light_siphon",
       "imgs/bg.jpg",
       true,
       true,
       false},
      {"siphon 2",
       tutpopups::showLightSiphon2TutorialPopup,
       {"imgs/tutorials/lightsiphon_2.png"},
       "tut_light_siphon_2",
       "imgs/bg.jpg",
       true,
       true,
       false},
      {"enemy",
       tutpopups::showEnemyTutorialPopup,
       {"imgs/tutorials/enemies.png"},
       "tut_enemy",
       "imgs/bg.jpg",
       true,
       true,
       false},
      {"evsun",
       noCallbacks(tutpopups::showEvsunTutorialPopup),
       {"imgs/tutorials/evsun.png", "imgs/tutorials/evsun_tap.png",
        "imgs/tutorials/evsun_totem.png"},
       "tut_evsun_2",
       "imgs/bg.jpg",
       true,
       false,
       false},
      {"graveyard",
       noCallbacks(tutpopups::showGraveyardTutorialPopup),
       {"imgs/tutorials/graveyard.png"},
       "tut_graveyard",
       "imgs/realm/bg.jpg",
       false,
       false,
       true},
  };
  // Flags are not reset between rows, because every row has its own. The check for 0 before
  // opening would catch one card marking another's flag.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    opened_ = closed_ = 0;
    app().recorder().clearCalls();
    EXPECT_EQ(saved(r.flag), 0);
    auto card = r.open(&owner_, counting());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->form(), tutpopups::Form::Single);
    EXPECT_EQ(saved(r.flag), 1);
    EXPECT_EQ(opened_, r.takesCallbacks ? 1 : 0);
    EXPECT_EQ(musicPaused(), r.pausesMusic);
    EXPECT_EQ(card->offersDoClose(), r.offersDoClose);
    EXPECT_TRUE(host().hasPauseTutorialPopup);
    EXPECT_EQ(host().tutorial_popup.lock(), card);

    // The look: the background over the whole width, the dim layer, the
    // pictures with the Okay button under them, 15 below the middle.
    EXPECT_EQ(card->background->path(), r.background);
    // The middle of the 640 by 960 canvas.
    EXPECT_DOUBLE_EQ(card->background->x, 320);
    EXPECT_DOUBLE_EQ(card->background->y, 480);
    EXPECT_DOUBLE_EQ(card->background->width * card->background->xScale, magicres::width());
    EXPECT_DOUBLE_EQ(card->dim->alpha, 0.5);
    EXPECT_DOUBLE_EQ(card->dim->fill.r, 0);
    EXPECT_DOUBLE_EQ(card->content->x, 320);
    EXPECT_DOUBLE_EQ(card->content->y, 495);
    ASSERT_EQ(card->pages.size(), r.pictures.size());
    for (std::size_t i = 0; i < r.pictures.size(); ++i) {
      EXPECT_EQ(card->pages[i].picture->path(), r.pictures[i]);
      EXPECT_DOUBLE_EQ(card->pages[i].picture->x, 0);
      // y grows downwards, so a smaller y puts the picture above the button.
      EXPECT_LT(card->pages[i].picture->y, card->btnOkay->y);
    }
    ASSERT_TRUE(card->btnOkay->display_text);
    EXPECT_EQ(card->btnOkay->icon->path(), "imgs/confirm/yes.png");
    EXPECT_EQ(card->btnOkay->icon_glow->path(), "imgs/confirm/yes_glow.png");

    pressThrough(*card);
    EXPECT_EQ(closed_, r.takesCallbacks ? 1 : 0);
    EXPECT_FALSE(host().hasPauseTutorialPopup);
    EXPECT_TRUE(host().tutorial_popup.expired());
    EXPECT_TRUE(musicPlaying());
    EXPECT_EQ(musicCalls("pause"), r.pausesMusic ? 1 : 0);
    EXPECT_EQ(musicCalls("resume"), r.pausesMusic ? 1 : 0);
    EXPECT_TRUE(cardsOnTop().empty());
  }
}

TEST_F(CardTest, FadesInOnTopOfEverything) {
  auto card = tutpopups::showEnderTutorialPopup(&owner_);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->parent(), &app().engine().overlay());
  // The card opens invisible and fades in as a whole, on the same timing as a change of page: half
  // at 170 ms, full by 350.
  EXPECT_DOUBLE_EQ(card->alpha, 0);
  runFor(170);
  EXPECT_NEAR(card->alpha, 0.5, 0.05);
  runFor(180);
  EXPECT_DOUBLE_EQ(card->alpha, 1);
}

TEST_F(CardTest, TakesEveryTouchAndOkayByFinger) {
  int below = 0;
  // Lies under the card and reaches 200 units past the canvas on every side, so any touch the card
  // lets through is counted.
  auto field = eng::Rect::makeFromEdges(&eng::stage(), -200, -200, 1040, 1360);
  field->addTouchListener([&](const eng::TouchEvent& ev) {
    below += ev.phase == eng::TouchPhase::Began ? 1 : 0;
    return true;
  });
  auto card = tutpopups::showEnemyTutorialPopup(&owner_, counting());
  ASSERT_NE(card, nullptr);
  runFor(400);
  app().tap(60, 60);
  app().tap(600, 900);
  EXPECT_EQ(below, 0);
  EXPECT_FALSE(card->closed());
  tapOkay(*card);
  EXPECT_TRUE(card->closed());
  EXPECT_EQ(closed_, 1);
  app().tap(60, 60);
  // The same tap as before now arrives, which shows that it was the card that held it back
  // earlier.
  EXPECT_EQ(below, 1);
  // The listener refers to the local `below`, so the node has to leave the stage before this
  // function returns.
  field->removeSelf();
}

TEST_F(CardTest, OkayGlowPulsesWithTheClock) {
  auto card = tutpopups::showEnderTutorialPopup(&owner_);
  ASSERT_NE(card, nullptr);
  // Rounds up to the next whole period of 3000 ms, so from 20 ms the base is 3000 and the first
  // sample is at 3750. The expected values follow 0.5 + 0.5 sin(2πt / 3000).
  const double base = std::ceil(app().nowMs() / 3000) * 3000;
  const std::pair<double, double> at[] = {
      {base + 750, 1}, {base + 1500, 0.5}, {base + 2250, 0}, {base + 3000, 0.5}};
  for (const auto& [t, alpha] : at) {
    runTo(t);
    ASSERT_DOUBLE_EQ(app().nowMs(), t);
    // runTo stops before the frame at `t` runs, so the tick is made by hand. Its 33 differs from
    // the real 10 ms step, and the glow must still match the clock.
    card->tick(33);
    EXPECT_NEAR(card->btnOkay->icon_glow->alpha, alpha, 1e-9) << t;
  }
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(CardTest, GraveyardCardClosesOnceAndKeepsTheMusic) {
  auto card = tutpopups::showGraveyardTutorialPopup(&owner_);
  ASSERT_NE(card, nullptr);
  int removals = 0;
  // Counts removals of the node, to show that three attempts to close take it away once.
  card->destroyFunc = [&] { ++removals; };
  EXPECT_TRUE(host().hasPauseTutorialPopup);
  card->doClose();
  EXPECT_FALSE(host().hasPauseTutorialPopup);
  // The owner halts itself again for its own reasons; a late close must not
  // undo that.
  host().hasPauseTutorialPopup = true;
  // On a closed card both ways of closing do nothing. If either cleared the flag again, the owner
  // would start moving during a halt of its own.
  card->doClose();
  card->pressOkay();
  EXPECT_EQ(removals, 1);
  EXPECT_TRUE(host().hasPauseTutorialPopup);
  EXPECT_TRUE(card->closed());
  EXPECT_EQ(musicCalls("pause"), 0);
  EXPECT_EQ(musicCalls("resume"), 0);
  EXPECT_TRUE(musicPlaying());
}

TEST_F(CardTest, OtherCardsTakeNoBackKey) {
  auto card = tutpopups::showEnderTutorialPopup(&owner_, counting());
  ASSERT_NE(card, nullptr);
  // Only a card that offers doClose reacts to it. Here the card stays open and handleBack reports
  // the key as not taken.
  card->doClose();
  EXPECT_FALSE(card->closed());
  EXPECT_FALSE(card->handleBack());
  card->pressOkay();
  // The second press comes after the close and must not run onClose or resume the music again.
  card->pressOkay();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(musicCalls("resume"), 1);
}

TEST_F(CardTest, CardWithoutAnOwner) {
  // A null owner is valid: there are no fields to write, but callbacks, flags and pages work as
  // usual.
  auto card = tutpopups::showTutorialSequence(nullptr, {{"enemies"}}, counting());
  ASSERT_NE(card, nullptr);
  runFor(100);
  EXPECT_FALSE(card->closed());  // nothing went, so nothing takes it away
  card->pressOkay();
  EXPECT_TRUE(card->closed());
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(saved("tut_enemies"), 1);
}

TEST_F(CardTest, LaterCardKeepsTheOwnerHalted) {
  auto first = tutpopups::showLightSiphonTutorialPopup(&owner_);
  auto second = tutpopups::showLightSiphon2TutorialPopup(&owner_);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(cardsOnTop(), (std::vector<Card*>{first.get(), second.get()}));
  // The owner's fields now belong to the second card, so closing the first must leave them alone,
  // and the music stays paused until the last card closes.
  first->pressOkay();
  EXPECT_TRUE(host().hasPauseTutorialPopup);
  EXPECT_EQ(host().tutorial_popup.lock(), second);
  EXPECT_TRUE(musicPaused());
  second->pressOkay();
  EXPECT_FALSE(host().hasPauseTutorialPopup);
  EXPECT_TRUE(host().tutorial_popup.expired());
  EXPECT_TRUE(musicPlaying());
}

// The owner's scene ends while its card is open. The card must neither write
// the freed owner's fields nor run its callbacks, which reach into it.
TEST_F(CardTest, OwnerGoneThenOkay) {
  // Held by pointer so that the test can destroy the owner at a chosen moment while the card lives
  // on.
  auto gone = std::make_unique<RecordingOwner>();
  RecordingOwner* raw = gone.get();
  int closes = 0;
  tutpopups::Callbacks cb;
  // Writes into the owner on purpose: run after the owner is freed, it would touch dead memory, so
  // `closes` must stay 0.
  cb.onClose = [raw, &closes] {
    ++closes;
    raw->tutorial.hasPauseTutorialPopup = true;
  };
  auto card = tutpopups::showEnderTutorialPopup(raw, cb);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(raw->tutorial.hasPauseTutorialPopup);
  gone.reset();
  EXPECT_TRUE(card->ownerGone());
  card->pressOkay();  // before any frame
  EXPECT_TRUE(card->closed());
  EXPECT_EQ(closes, 0);
  // The music belongs to the game and not to the owner, so it resumes even though onClose was
  // skipped.
  EXPECT_TRUE(musicPlaying());
}

TEST_F(CardTest, OwnerGoneTakesTheCardAway) {
  auto gone = std::make_unique<RecordingOwner>();
  int closes = 0;
  // An empty onOpen is allowed next to a real onClose.
  auto card = tutpopups::showTutorialSequence(gone.get(), {tutpopups::VERSUS_SEQUENCE},
                                              {nullptr, [&closes] { ++closes; }});
  ASSERT_NE(card, nullptr);
  runFor(100);
  EXPECT_FALSE(card->closed());
  // No press follows. The card must notice the loss by itself within the next few frames and leave
  // without marking its page as seen.
  gone.reset();
  runFor(20);
  EXPECT_TRUE(card->closed());
  EXPECT_TRUE(cardsOnTop().empty());
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(musicPlaying());
  // Nothing was acknowledged.
  EXPECT_EQ(saved("tut_versus_1"), 0);
}

// An owner that ends itself from its own onOpen (a peer's quit arriving).
TEST_F(CardTest, OwnerEndsDuringOnOpen) {
  auto gone = std::make_unique<RecordingOwner>();
  tutpopups::Callbacks cb;
  // Runs inside the call that opens the card, so the opener cannot rely on the owner once onOpen
  // has returned. The caller still gets a card, which the following frames remove.
  cb.onOpen = [&gone] { gone.reset(); };
  auto card = tutpopups::showEnderTutorialPopup(gone.get(), cb);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->ownerGone());
  runFor(20);
  EXPECT_TRUE(card->closed());
}

}  // namespace
