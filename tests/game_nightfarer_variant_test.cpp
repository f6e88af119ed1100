// The second Vovaz Ozude screen against the first, on the real screens: what
// it reads of its params, its counter record, its two gated cards, its
// empty world, the Chakra tap and the debug row, the contact pass with its
// radius put back, the switches' other effects, its exits and its crediting.
// Where both names play, a table runs each case under both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "game_nightfarer/evsun_debug_row.h"
#include "game_nightfarer/evsun_totems.h"
#include "game_nightfarer_variant/evsun_vs_rules.h"
#include "game_nightfarer_variant/screen_maingame_evsun_vs.h"
#include "game_normal/game_trace.h"
#include "game_normal/popup_gameover.h"
#include "gameplay/totem_kit_glue.h"
#include "gameplay/tutpopups.h"
#include "tests/game_nightfarer_fixture.h"

namespace {

using evsun_test::EvsunRun;
using evsun_test::RunSetup;
using nlohmann::json;
using screen_maingame_evsun::EvsunGame;

// Loops run over these two names, and SCOPED_TRACE prints the one in play, so a failure in a
// shared body tells which screen it came from.
const char* const kBase = screen_maingame_evsun::NAME;
const char* const kVariant = screen_maingame_evsun_vs::NAME;

// Starts from the fixture's defaults with only the scene chosen. Callers must finish changing the
// copy before they build an EvsunRun from it.
RunSetup on(const std::string& scene) {
  RunSetup s;
  s.scene = scene;
  return s;
}

// A std::string on the left makes this a comparison of content, so it holds for a scene name
// passed in from the tables as a plain char pointer.
bool isVariant(const std::string& scene) {
  return scene == kVariant;
}

// The EVENT lines of one name, as records.
std::vector<json> events(const std::string& name) {
  std::vector<json> out;
  // The closing quote belongs to the prefix, so a longer name that merely begins with the wanted
  // one does not match. It also needs the name to be the first key of the traced object.
  const std::string head = "EVENT {\"name\":\"" + name + "\"";
  // The rfind at position 0 is a starts-with test, and substr(6) drops the word EVENT and its
  // space to leave bare JSON for the parser.
  for (const auto& line : eng::loggedLines())
    if (line.rfind(head, 0) == 0) out.push_back(json::parse(line.substr(6)));
  return out;
}

// Compares whole lines, where events() compares a prefix. The expected text must therefore match
// the trace in key order and number format too.
int logged(const std::string& line) {
  int n = 0;
  for (const auto& l : eng::loggedLines()) n += l == line ? 1 : 0;
  return n;
}

// The game and scene traces on for one test.
struct Traced : evsun_test::Traced {
  // Tied to scope, so the trace goes off again even when an ASSERT leaves the test early. The
  // tests here declare it ahead of the run, which means it outlives the run and still catches what
  // the run logs while closing.
  Traced() { setSceneTrace(true); }
  ~Traced() { setSceneTrace(false); }
};

// The light goes out where it stands: a small unshielded light under a
// Darkmite (the second screen keeps a light's radius, so only a light
// already below 8 goes out).
void putOut(EvsunRun& run) {
  run.light().setRadius(5);
  const vector2 at = run.game().lightPos();
  run.darkmite(1, at.x, at.y);
  run.frames(2);
  // A fatal assertion in a helper returns from the helper only. The calling test goes on, and its
  // later checks fail as well.
  ASSERT_TRUE(run.game().dead());
}

// Reads the file back from disk instead of looking at USERDATA, so it shows only what a save has
// really written. With no file or a broken one the parse throws, which fails the test.
json savedRecord(EvsunRun& run) {
  std::ifstream in(run.app().documentsDir() + "/" + utils_save::FILE_NAME);
  return json::parse(in);
}

// The order counts as well as the names: the tests compare this list element by element with the
// keys of the record as they were inserted.
const std::vector<std::string> kTenCounters = {
    "kills",          "tap_kills",
    "flick_kills",    "slash_kills",
    "max_radius",     "max_pause_time",
    "lvl4_tap_kills", "lvl0_tap_kills",
    "light_absorbed", "max_time_without_absorbing_light"};

// Takes an ordered_json on purpose. A plain json object sorts its keys, and the order of the
// counters would be lost before it could be compared.
std::vector<std::string> keysOf(const nlohmann::ordered_json& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

TEST(EvsunVariantOpening, AnyParamsStartALiveGameWithTheTenCounters) {
  // The values are picked to show up if anything were restored: 40 kills, 700 points, 65000 ms of
  // play, and a times_paused key that is not among the ten counters.
  const json restore = {{"ctrs", {{"mode", "evsun"}, {"kills", 40}, {"times_paused", 3}}},
                        {"score", 700},
                        {"time", 65000},
                        {"from", "evsun"}};
  const std::vector<std::pair<const char*, json>> cases = {
      {"no params", json::object()},
      {"a restore record", {{"skr", restore}}},
      {"a damaged restore record", {{"skr", {{"ctrs", "][ "}, {"score", "lots"}}}}},
      {"a restore record that is no record", {{"skr", 17}}},
      {"link and mode params", {{"multiplayer", 2}, {"mode", "frenzy"}, {"skr", restore}}},
  };
  for (const auto& [what, params] : cases) {
    SCOPED_TRACE(what);
    RunSetup s = on(kVariant);
    s.params = params;
    EvsunRun run(s);
    EvsunGame& g = run.game();
    // Before any frame of play, every counter reads 0.
    const nlohmann::ordered_json built = g.gameRecord()["ingame_counters"];
    // If building the run has already played some time, the time counters may have moved, so the
    // check for zeros is skipped. The key list is checked again after three frames in either case.
    if (g.currentTime == 0) {
      EXPECT_EQ(keysOf(built), kTenCounters);
      for (const auto& name : kTenCounters) EXPECT_EQ(built[name], 0) << name;
    }
    run.frames(3);
    EXPECT_FALSE(g.dead());
    EXPECT_TRUE(g.running());
    EXPECT_FALSE(g.credited());
    EXPECT_EQ(g.points, 0);
    // A fresh game has played only a few frames here, while a game that took over the record's
    // time would stand at 65000 or more.
    EXPECT_LT(g.currentTime, 200);
    const nlohmann::ordered_json ctrs = g.gameRecord()["ingame_counters"];
    EXPECT_EQ(keysOf(ctrs), kTenCounters) << ctrs.dump();
    EXPECT_EQ(ctrs["kills"], 0);
    EXPECT_EQ(g.ingame_counters.toJson(), ctrs);
  }
}

TEST(EvsunVariantOpening, AGameOverKeepsNoRestoreRecordNoDeathAndNoMissions) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    Traced traced;
    EvsunRun run(on(scene));
    // One kill moves the first mission, so a crediting that updates them
    // shows the missions popup.
    const json quiet = {{"id", "use_nova"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 999}};
    // The two quiet entries have a goal of 999, so this run does not complete them. The kill
    // mission needs a single kill, which the tap below supplies.
    USERDATA["missions"]["list"] = json::array(
        {{{"id", "kill"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 1}}, quiet, quiet});
    run.darkmite(1, 200, 0);
    run.tapWorld(200, 0);
    run.frames(2);
    ASSERT_EQ(run.game().ingame_counters.get("kills"), 1);
    // Only the Vovaz Ozude game keeps its best tap.
    EXPECT_EQ(USERDATA["misc"].contains("evsun_max_kills_tap"), !isVariant(scene));
    putOut(run);
    const bool v = isVariant(scene);
    // The run is credited once on both screens. They differ in what the crediting writes:
    // tap_killed grows on both, times_died on the first screen only.
    EXPECT_EQ(events("credited").size(), 1u);
    EXPECT_EQ(misc_get("times_died"), v ? 0 : 1);
    EXPECT_EQ(misc_get("tap_killed"), 1);
    EXPECT_EQ(USERDATA.contains("sudden_kill_restore"), !v);
    EXPECT_TRUE(run.game().popup_gameover);
    EXPECT_EQ(run.game().popup_missions != nullptr, !v);
  }
}

// Which card is open: the pause card has two pages, the Vovaz Ozude card three.
std::string openCard(EvsunGame& g) {
  // The popup is held weakly, so a card that is gone gives null and reads as no card. A page count
  // other than 2 or 3 comes back as "other", which makes an unexpected card fail the comparison
  // instead of passing unseen.
  auto card = g.tutorial().tutorial_popup.lock();
  if (!card) return "";
  return card->pages.size() == 2 ? "pause" : card->pages.size() == 3 ? "evsun" : "other";
}

void closeCard(EvsunRun& run) {
  // Holding the shared pointer keeps the card alive through the loop, so closed() can still be
  // asked after the game has let go of it.
  auto card = run.game().tutorial().tutorial_popup.lock();
  ASSERT_TRUE(card);
  // Presses once per page and waits a little longer than the fade before the next press. The limit
  // of ten ends the loop if the card never closes, and the ASSERT below then reports it.
  for (int i = 0; i < 10 && !card->closed(); ++i) {
    card->pressOkay();
    run.runFor(tutpopups::FADE_MS + 50);
  }
  ASSERT_TRUE(card->closed());
}

TEST(EvsunVariantCards, EachCardHasItsOwnGateAndTimer) {
  struct Opened {
    std::string card;
    double at;
  };
  struct Case {
    int tutPause, tutEvsun;
    std::vector<std::string> cards;
  };
  // All four pairs of the two flags. With both at 0 the order is evsun, then pause, so the table
  // relies on SEQUENCE_DELAY_MS being shorter than PAUSE_CARD_MS.
  const std::vector<Case> cases = {
      {0, 0, {"evsun", "pause"}},
      {1, 0, {"evsun"}},
      {0, 1, {"pause"}},
      {1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tutPause) + ", " + std::to_string(c.tutEvsun));
    RunSetup s = on(kVariant);
    s.cardsSeen = false;
    s.misc = {{"tut_pause", c.tutPause}, {"tut_evsun", c.tutEvsun}};
    EvsunRun run(s);
    EvsunGame& g = run.game();
    std::vector<Opened> opened;
    // Counts time of play, not time on the wall. The 4000 ms must lie beyond both cards' due
    // times, or an expected card would still be missing when the count is checked.
    while (g.currentTime < 4000) {
      run.frames(1);
      const std::string card = openCard(g);
      if (card.empty()) continue;
      // The time is noted before closeCard() runs further frames, so it is the moment the card was
      // first seen open.
      opened.push_back({card, g.currentTime});
      EXPECT_FALSE(g.running()) << "an open card halts play";
      closeCard(run);
    }
    ASSERT_EQ(opened.size(), c.cards.size());
    for (std::size_t i = 0; i < opened.size(); ++i) {
      EXPECT_EQ(opened[i].card, c.cards[i]);
      // Each opens on the first running frame past its time of play.
      const double due =
          opened[i].card == "pause" ? evsun_vs_rules::PAUSE_CARD_MS : tutpopups::SEQUENCE_DELAY_MS;
      // The card may come at its due time or less than 34 ms after it. One that opens early, or
      // that waits for something besides its own timer, falls outside.
      EXPECT_GE(opened[i].at, due);
      EXPECT_LT(opened[i].at, due + 34);
    }
    // The Vovaz Ozude card leaves the Vovaz Ozude game's flag to its own
    // sequence, so it comes back on the next entry.
    EXPECT_EQ(misc_get("tut_evsun"), c.tutEvsun);
    // Either the pause card was shown and set the flag, or the case began with it at 1. So it ends
    // at 1 in all four cases, where tut_evsun keeps its starting value.
    EXPECT_EQ(misc_get("tut_pause"), 1);
    // A new game on the same visit opens no card again.
    g.reset();
    while (g.currentTime < 3000) run.frames(1);
    EXPECT_EQ(openCard(g), "");
  }
}

TEST(EvsunVariantWorld, NothingTricklesInAndTheRingWaveBringsTheFirstDarkmites) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    RunSetup s = on(scene);
    // This test watches the screen's own spawning, while the others put their creatures in by
    // hand.
    s.spawns = true;
    EvsunRun run(s);
    // Stops just short of the first ring wave, which arrives between 17000 and 18100 ms of play.
    // What stands on the field here came from the trickle alone.
    run.playUntil(17000);
    const bool v = isVariant(scene);
    if (v) {
      EXPECT_EQ(run.liveDarkmites(), 0);
      EXPECT_TRUE(run.game().field->glowbullets.empty());
    } else {
      EXPECT_GT(run.liveDarkmites(), 0);
      EXPECT_EQ(run.game().field->glowbullets.size(), 14u);
    }
    // The wave is measured as a difference, because the first screen already has trickled
    // Darkmites at this point. On the second screen this is 0.
    const int before = run.liveDarkmites();
    run.playUntil(18100);
    EXPECT_GE(run.liveDarkmites() - before, 6) << "the first ring wave";
    if (v) {
      EXPECT_TRUE(run.game().field->glowbullets.empty());
    }
  }
}

TEST(EvsunVariantTotems, ATappedChakraPopsAndActsAtTheTopOfItsSwell) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    totem_kit::TotemKit& kit = g.totems->kit();
    totem_kit::placeTotem(kit, totem::TOTEM_TYPE::CHAKRA, 250, 0);
    // Every counter but the time that runs on anyway.
    auto counts = [&g] {
      nlohmann::ordered_json c = g.ingame_counters.toJson();
      c.erase("max_time_without_absorbing_light");
      return c;
    };
    const nlohmann::ordered_json before = counts();
    run.tapWorld(250, 0);
    run.frames(1);
    // Both screens pay the 10000 points on the tap itself. What the second screen puts off is the
    // totem's effect.
    EXPECT_EQ(g.points, 10000);
    const bool v = isVariant(scene);
    // The first screen is finished after its two checks; the rest of the body times the swell that
    // only the second screen has.
    if (!v) {
      EXPECT_EQ(kit.powerup_turrets.size(), 1u) << "the Vovaz Ozude game acts at once";
      EXPECT_EQ(g.ingame_counters.get("t_chakra"), 1);
      continue;
    }
    EXPECT_TRUE(kit.powerup_turrets.empty());
    ASSERT_EQ(kit.powerup_totems.size(), 1u);
    // A tapped totem stays in the list and is marked as exploding, so the size of the list alone
    // does not tell whether it was tapped.
    EXPECT_TRUE(kit.powerup_totems[0]->exploding);
    // The waits close in on the top of the swell. About 120 ms after the tap there is no turret,
    // at about 190 ms it stands, and by about 590 ms the totem is gone.
    run.runFor(120);
    EXPECT_TRUE(kit.powerup_turrets.empty());
    run.runFor(70);
    EXPECT_EQ(kit.powerup_turrets.size(), 1u) << "the turret stands at the top of the swell";
    EXPECT_EQ(kit.powerup_totems.size(), 1u) << "the totem shrinks away meanwhile";
    run.runFor(400);
    EXPECT_TRUE(kit.powerup_totems.empty());
    // Compares every remaining counter with the copy taken before the tap, so a count under any
    // key would show, t_chakra included.
    EXPECT_EQ(counts(), before) << "a tapped totem counts nothing here";
  }
}

// Looks the button up by its tag. It gives null when the row is off or has no button of that kind,
// so a caller has to check before dereferencing.
std::shared_ptr<eng::Node> debugButton(EvsunGame& g, int kind) {
  if (!g.debugRow) return nullptr;
  for (const auto& n : g.debugRow->children())
    if (n->tag == "evsun.debug_totem_" + std::to_string(kind)) return n;
  return nullptr;
}

TEST(EvsunVariantTotems, TheVovazOzudeGameKeepsItsDebugRowOff) {
  EvsunRun run(on(kBase));
  EXPECT_FALSE(run.game().debugRow);
}

TEST(EvsunVariantTotems, TheDebugRowPutsTotemsNearTheLightPastTheCap) {
  EvsunRun run(on(kVariant));
  EvsunGame& g = run.game();
  for (int k = 1; k <= totem::KIND_COUNT; ++k) {
    auto b = debugButton(g, k);
    ASSERT_TRUE(b) << k;
    // Converts the button's own origin to content coordinates, so the places of the row and its
    // parents are included in what is compared.
    const eng::Vec2 at = b->localToContent({0, 0});
    // Kinds count from 1 and stand 80 apart: kind 1 is 110 from the left edge of the visible
    // screen, kind 7 is 590 from it.
    EXPECT_NEAR(at.x, magicres::left() + 30 + 80 * k, 1e-6);
    EXPECT_NEAR(at.y, magicres::bottom() - 50, 1e-6);
  }
  // The screen's own totems up to its cap, far off.
  totem_kit::TotemKit& kit = g.totems->kit();
  for (int i = 0; i < g.maxTotemCount; ++i)
    totem_kit::placeTotem(kit, totem::TOTEM_TYPE::VORTEX, -600, -800 + 100 * i);
  // Moves the light off the origin, so a totem placed around the origin instead of around the
  // light would fail the distance check.
  run.moveLight(300, -100);
  run.frames(1);
  for (int i = 0; i < 4; ++i) run.tapOn(*debugButton(g, 7));
  ASSERT_EQ(kit.powerup_totems.size(), static_cast<std::size_t>(g.maxTotemCount + 4));
  // New totems are appended, so those from the button start at index maxTotemCount, right behind
  // the Vortex totems that filled the cap.
  for (std::size_t i = static_cast<std::size_t>(g.maxTotemCount); i < kit.powerup_totems.size();
       ++i) {
    const totem::Totem& t = *kit.powerup_totems[i];
    EXPECT_EQ(t.type, totem::TOTEM_TYPE::CHAKRA);
    // The distance is taken from the light at 300, -100, which is why y has 100 added. The
    // tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(std::hypot(t.x - 300, t.y + 100), screen_maingame_evsun::DEBUG_TOTEM_DISTANCE, 1);
  }
  // While paused, the popup above the row takes the touch.
  g.showPause();
  run.runFor(1100);
  run.tapOn(*debugButton(g, 2));
  EXPECT_EQ(kit.powerup_totems.size(), static_cast<std::size_t>(g.maxTotemCount + 4));
}

// What reaches the light in a contact case besides Darkmites of a level.
constexpr int kNothing = -1, kBullet = 5;

// One frame of the contact pass on a light at the origin, at game time t,
// with `motes` motes on the light and perhaps a Darkmite of a level on it.
struct ContactCase {
  const char* what;
  double t;
  int shields, motes;
  int darkmite;  // its level, kNothing or kBullet
  // The radius expected after the one frame, on the first and the second screen. The light starts
  // from 64 in each row.
  double baseRadius, variantRadius;
  int shieldsAfter;
  // A ring blast of twice the radius at the light.
  bool baseBlast, variantBlast;
};

TEST(EvsunVariantContact, TheEndOfThePassPutsTheRadiusBack) {
  // On the first screen three motes at 120 s give 64 + 3 * 2 = 70 and one at 240 s gives 65, while
  // an unshielded hit halves 64 to 32. The second screen ends at 64 in those rows. In the last row
  // the shield takes the hit, and the mote leaves 65 on the first screen but 63 on the second.
  const std::vector<ContactCase> cases = {
      {"three motes at 120 s", 120000, 0, 3, kNothing, 70, 64, 0, false, false},
      {"a mote at 240 s", 240000, 0, 1, kNothing, 65, 64, 0, false, true},
      {"an unshielded hit", 60000, 0, 0, 1, 32, 64, 0, true, false},
      {"an unshielded hit at 240 s", 240000, 0, 0, 2, 32, 64, 0, true, false},
      {"an unshielded bullet", 60000, 0, 0, kBullet, 32, 64, 0, true, false},
      {"a shield's hit", 60000, 1, 0, 1, 64, 64, 0, true, true},
      {"a shield's hit and a mote at 240 s", 240000, 1, 1, 1, 65, 63, 0, true, true},
  };
  for (const ContactCase& c : cases) {
    for (const char* scene : {kBase, kVariant}) {
      SCOPED_TRACE(std::string(c.what) + " on " + scene);
      Traced traced;
      RunSetup s = on(scene);
      s.upgrades = {{"brightshieldrune", c.shields}};
      EvsunRun run(s);
      EvsunGame& g = run.game();
      run.frames(1);
      // Jumps the clock to the case's time instead of playing up to it. The points and photons are
      // read afterwards, so only what the contact frame adds is compared.
      g.currentTime = c.t;
      const double points = g.points, photons = g.photonsGained;
      // place() returns something true when it refuses a line, so false means the mote was put
      // down.
      for (int i = 0; i < c.motes; ++i)
        ASSERT_FALSE(g.place({{"place", "glowbullet"}, {"x", 0}, {"y", 0}}));
      if (c.darkmite == kBullet) {
        run.bullet(0, 0);
      } else if (c.darkmite != kNothing) {
        run.darkmite(c.darkmite, 0, 0);
      }
      run.frames(1);
      const bool v = isVariant(scene);
      const double radius = v ? c.variantRadius : c.baseRadius;
      const bool blast = v ? c.variantBlast : c.baseBlast;
      EXPECT_EQ(run.light().r_radius, radius);
      EXPECT_EQ(run.light().currentShieldCount, c.shieldsAfter);
      EXPECT_EQ(g.ingame_counters.get("light_absorbed"), c.motes);
      EXPECT_EQ(g.photonsGained - photons, c.motes);
      // Points are compared only in the rows with motes alone: 20 for each, so three motes make
      // 60.
      if (c.darkmite == kNothing) {
        EXPECT_EQ(g.points - points, 20 * c.motes);
      }
      const auto blasts = events("explosion");
      ASSERT_EQ(blasts.size(), blast ? 1u : 0u);
      if (blast) {
        EXPECT_EQ(blasts[0]["etype"], "ring");
        // This is twice the 64 the light had before the hit, not twice what is left of it. A
        // first-screen light cut down to 32 still sends out a ring of 128.
        EXPECT_EQ(blasts[0]["radius"], 128);
        EXPECT_EQ(blasts[0]["x"], 0);
        EXPECT_EQ(blasts[0]["y"], 0);
      }
      // The light keeps what the pass left it.
      run.runFor(1500);
      EXPECT_EQ(run.light().r_radius, radius);
      EXPECT_FALSE(g.dead());
    }
  }
}

TEST(EvsunVariantContact, ALevel0DarkmiteFeedsTheLightWithoutGrowingIt) {
  for (int shields : {0, 1}) {
    SCOPED_TRACE(shields);
    RunSetup s = on(kVariant);
    s.upgrades = {{"brightshieldrune", shields}};
    EvsunRun run(s);
    auto e = run.darkmite(0, 0, 0);
    run.frames(2);
    EXPECT_TRUE(e->isDead);
    // The photons come in as usual; only the growth is dropped. The radius therefore stays at 64
    // both with a shield and without one.
    EXPECT_EQ(run.game().photonsGained, 8);
    EXPECT_EQ(run.light().r_radius, 64);
    EXPECT_EQ(run.light().currentShieldCount, shields) << "no shield is spent on it";
  }
}

TEST(EvsunVariantSwitches, TheLightGainsNothingFromLifeOrRaspcore) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    g.playerGainLife(16);
    run.frames(2);
    const bool v = isVariant(scene);
    // On the first screen the 16 is added to the starting 64.
    EXPECT_EQ(run.light().r_radius, v ? 64 : 80);
    ASSERT_FALSE(screen_maingame_evsun::auraLine(g, {{"aura", totem::TOTEM_TYPE::RASPCORE}}));
    // Read after the aura has been accepted, so the comparison five seconds later sees only the
    // growth that came while it was on.
    const double r = run.light().r_radius;
    run.runFor(5000);
    if (v) {
      EXPECT_EQ(run.light().r_radius, 64);
    } else {
      EXPECT_GT(run.light().r_radius, r);
    }
  }
}

TEST(EvsunVariantSwitches, BulletsHomeSlowerAndEveryBlastIsTraced) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    Traced traced;
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    run.bullet(400, 0);
    // The clock is read on both sides of the one frame, so the speed comes out right whatever the
    // length of the frame.
    const double t0 = g.currentTime;
    run.frames(1);
    const double moved = 400 - g.field->bullets[0].position().x;
    // Distance over milliseconds, times 1000, is units per second. A frame of 20 ms would move the
    // bullet 1.6 at 80 per second and 2 at 100.
    EXPECT_NEAR(moved / (g.currentTime - t0) * 1000, isVariant(scene) ? 80 : 100, 1e-6);
    g.callExplosion({.x = 10, .y = -20, .radius = 220, .etype = "chakra"});
    // The whole line is compared, so key order and number format count. The time goes through
    // jsonNumber to be written the way the trace writes it.
    EXPECT_EQ(logged("EVENT {\"name\":\"explosion\",\"etype\":\"chakra\",\"radius\":220,\"x\":10,"
                     "\"y\":-20,\"currentTime\":" +
                     ingame_counters::jsonNumber(g.currentTime).dump() + "}"),
              1);
  }
}

TEST(EvsunVariantPause, NoPauseCountsAPlainCountdownAndAQuietMissionsItem) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    const bool v = isVariant(scene);
    // Ten full pauses make one interruption count on the first screen: times_paused reaches 10 and
    // rudeinterruptions goes to 1. The second screen leaves both at 0.
    for (int i = 0; i < 10; ++i) {
      g.showPause();
      run.runFor(1100);
      g.hidePause();
      // Waits out the countdown from 3, so that play is running again before the next pause
      // begins.
      run.runFor(3600);
      ASSERT_TRUE(g.running());
    }
    EXPECT_EQ(g.ingame_counters.get("times_paused"), v ? 0 : 10);
    EXPECT_EQ(misc_get("rudeinterruptions"), v ? 0 : 1);
    // Tests whether a handler is attached at all. On the second screen the item has none, so
    // pressing it has nothing to call.
    EXPECT_EQ(static_cast<bool>(g.pause->popup->ev_missions), !v);

    // Called directly, so the group is inspected in its first state, with the digit still at 3.
    g.pause->showCountdownTimer();
    const auto& parts = g.pause->countdown_group->children();
    const bool dial = std::any_of(parts.begin(), parts.end(),
                                  [](const auto& n) { return n->tag == "countdown.dial"; });
    EXPECT_EQ(dial, !v);
    const eng::Text& digits = *g.pause->countdownText;
    EXPECT_EQ(digits.text(), "3");
    EXPECT_EQ(digits.size(), v ? 40 : 38);
    EXPECT_EQ(digits.font(), v ? std::string(eng::Fonts::kSystem) : gfonts::fonts().mondabold);
    EXPECT_EQ(digits.color.r, v ? 0 : 1);
    EXPECT_EQ(digits.x, magicres::CENTER_X);
    EXPECT_EQ(digits.y, magicres::CENTER_Y);
  }
}

TEST(EvsunVariantHud, TheTimeTextFollowsOnlyTheFramesOfPlay) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    run.frames(2);
    g.showPause();
    // Taken once play is halted and before the clock is changed. If the time text were refreshed
    // outside the frames of play, it would jump to the 65000 set next.
    const std::string shown = g.hud.timeText->text();
    g.currentTime = 65000;
    g.points = 1234;
    run.frames(2);
    EXPECT_EQ(g.hud.pointsText->text(), "1,234") << "the score follows every frame";
    EXPECT_EQ(g.hud.timeText->text(),
              isVariant(scene) ? shown : utils::getTimeFormattedString(65000));
  }
}

TEST(EvsunVariantHud, TheTextsKeepTheirPlacesWhenTheWindowChangesShape) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    run.frames(2);
    // The places are remembered before the window changes, and the texts are compared with these
    // values, not with a layout worked out again.
    const eng::Vec2 points{g.hud.pointsText->x, g.hud.pointsText->y};
    const eng::Vec2 time{g.hud.timeText->x, g.hud.timeText->y};
    const double photons = g.hud.photonsText->x;
    // A wider window: the visible screen grows to the sides.
    magicres::load(eng::Screen::forWindow(640, 560));
    // Makes sure the visible screen really grew beyond the bounds the HUD was laid out in. Without
    // that, unmoved texts would prove nothing.
    ASSERT_LT(magicres::left(), g.hud.bounds.left);
    // A new score makes the points text be written again, which is when a fresh alignment to the
    // wider screen would show.
    g.points = 1234;
    run.frames(2);
    EXPECT_EQ(g.hud.pointsText->text(), "1,234");
    EXPECT_EQ(g.hud.pointsText->x, points.x);
    EXPECT_EQ(g.hud.pointsText->y, points.y);
    EXPECT_EQ(g.hud.timeText->x, time.x);
    EXPECT_EQ(g.hud.timeText->y, time.y);
    EXPECT_EQ(g.hud.photonsText->x, photons);
    // magicres holds one screen for the whole program, so the engine's own is loaded again before
    // the next pass builds its run.
    magicres::load(run.app().engine().screen());
  }
}

TEST(EvsunVariantHud, TheTrailDustStaysWhiteUnderAnAura) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    ASSERT_FALSE(screen_maingame_evsun::auraLine(g, {{"aura", totem::TOTEM_TYPE::RASPCORE}}));
    run.runFor(500);
    int white = 0, tinted = 0;
    // Only circles are counted as dust; other children of the particle system are skipped. A dot
    // is white when all three channels are exactly 1.
    for (const auto& n : g.field->psystem->children())
      if (auto dot = std::dynamic_pointer_cast<eng::Circle>(n)) {
        const eng::Color c = dot->fill;
        (c.r == 1 && c.g == 1 && c.b == 1 ? white : tinted) += 1;
      }
    // Needed for the second screen, where an empty particle system would also show no tinted dot.
    EXPECT_GT(white + tinted, 0) << "trail dust every 100 ms";
    EXPECT_EQ(tinted > 0, !isVariant(scene)) << "the Raspcore aura's green";
  }
}

TEST(EvsunVariantExits, EveryWayToTheMainMenuOpensItsThirdPage) {
  enum class Way { PauseMenu, PanelMenu, BackAfterDeath };
  for (const Way way : {Way::PauseMenu, Way::PanelMenu, Way::BackAfterDeath}) {
    for (const char* scene : {kBase, kVariant}) {
      SCOPED_TRACE(std::string(scene) + " way " + std::to_string(static_cast<int>(way)));
      Traced traced;
      EvsunRun run(on(scene));
      EvsunGame& g = run.game();
      if (way == Way::PauseMenu) {
        g.showPause();
        run.runFor(1100);
        // Calls the handler of the menu item directly, with no tap on the popup.
        g.pause->popup->ev_menu(popup_pause::ItemEvent{});
      } else {
        putOut(run);
        if (way == Way::PanelMenu) {
          run.runFor(3500);
          auto panel = std::dynamic_pointer_cast<popup_gameover::PopupGameover>(g.popup_gameover);
          // The game holds the popup under a more general type, so the cast is what gives access
          // to its menu button.
          ASSERT_TRUE(panel);
          run.tapOn(*panel->btnMenu);
        } else {
          // Pressed soon after the death with no wait for the panel, so this way out must work
          // without it.
          run.app().key("back");
        }
      }
      run.letGo();
      // The change of scene takes some frames. The limit of 200 keeps a change that never comes
      // from hanging the test, and the check below then fails.
      for (int i = 0; i < 200 && stagehand().getCurrScene() != "screen_mainmenu"; ++i)
        run.frames(1);
      EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
      const int page = isVariant(scene) ? 3 : 2;
      // Asks for exactly one such line, so a menu opened twice fails as well as one opened on the
      // wrong page.
      EXPECT_EQ(logged("SCENE screen_mainmenu {\"startidx\":" + std::to_string(page) + "}"), 1);
    }
  }
}

TEST(EvsunVariantEnd, AnExitMidRunSavesEveryTotalItCredits) {
  for (const char* scene : {kBase, kVariant}) {
    SCOPED_TRACE(scene);
    EvsunRun run(on(scene));
    EvsunGame& g = run.game();
    const double photons = photons_getAmt();
    // The three stand 10 apart and the tap lands on the middle one, which takes all of them and
    // makes tap_kills 3 with a single touch.
    for (int i = 0; i < 3; ++i) run.darkmite(1, 200, 10 * i);
    run.tapWorld(200, 10);
    run.frames(2);
    ASSERT_EQ(g.ingame_counters.get("tap_kills"), 3);
    // The totals are set by hand to spare half an hour of play: 1900000 ms are 31 minutes and 40
    // seconds.
    g.photonsGained = 20;
    g.currentTime = 1900000;  // past the half hour that raises fivemoreminutes
    g.ingame_counters.set("max_time_without_absorbing_light", 1900000);
    run.app().system(eng::SystemEvent::Exit);
    EXPECT_TRUE(g.credited());

    // What the next start reads.
    const json saved = savedRecord(run);
    const json& misc = saved["misc"];
    const bool v = isVariant(scene);
    // Nothing the crediting wrote waits in memory for a save that never comes.
    EXPECT_EQ(saved["misc"], USERDATA["misc"]);
    EXPECT_EQ(saved["photons"], USERDATA["photons"]);
    // The run's 20, and what the achievements it unlocked give.
    EXPECT_GE(saved["photons"].get<double>(), photons + 20);
    EXPECT_EQ(misc["tap_killed"], 3);
    EXPECT_EQ(misc["enemies_killed"], 3);
    EXPECT_EQ(misc["realm_overflow"], 3);
    EXPECT_EQ(misc["evsun_max_time_no_light"], 1900000);
    // value() supplies 0 where the key was never written, as can happen on the second screen. On
    // the first, leaving in the middle of a run counts as a death.
    EXPECT_EQ(misc.value("times_died", 0), v ? 0 : 1);
    EXPECT_EQ(misc.value("fivemoreminutes", 0), v ? 0 : 1);
    EXPECT_FALSE(saved.contains("sudden_kill_restore"));
    EXPECT_EQ(g.ingame_counters.toJson().contains("ctime"), !v);
    // One crediting per run, however many exits come.
    g.onSystemEvent(eng::SystemEvent::Exit);
    EXPECT_EQ(savedRecord(run)["misc"]["tap_killed"], 3);
  }
}

}  // namespace
