// The attacks on the versus screen itself: the column it builds and shows,
// the meter its kills fill, and each attack's messages as the opponent's
// link delivers them (with the slot of each priority send) and as this
// device sends them.
#include <gtest/gtest.h>

#include "engine/image.h"
#include "gameplay/attack_looks.h"
#include "gameplay/light_siphons.h"
#include "tests/versus_match_fixture.h"
#include "versus/attack_meter.h"
#include "versus/vs_match.h"
#include "versus/vs_messages.h"

namespace {

using namespace versus_test;
using vs_messages::Tag;

// The column's buttons on a 640-wide screen, top to bottom.
constexpr double kButtonX = 597;
double buttonY(int position) {
  return 356 + 64 * (position - 1);
}

class VersusAttacks : public ::testing::Test {
 protected:
  VersusAttacks() : m(true) {
    // The siphon cards are seen: nothing halts play unless a test asks.
    misc_set(tutpopups::FLAG_LIGHT_SIPHON, 1, false);
    misc_set(tutpopups::FLAG_LIGHT_SIPHON_2, 1, false);
    m.begin();
  }

  attack_exchange::Exchange& ex() { return m.g().attacks->exchange(); }
  void setMeter(int level) {
    m.g().shoutout("set", {{"t", 0}, {"set", {{"meter_level", level}}}});
    m.game.run(50);
  }
  void press(int position) {
    m.game.tap(kButtonX, buttonY(position));
    m.game.run(50);
  }
  // The opponent's priority send, each with a slot of its own.
  void receive(const json& message) { m.receive(message, nextSlot()); }
  int nextSlot() {
    slot_ = slot_ % 99 + 1;
    return slot_;
  }
  // What this device sent with priority, of one tag.
  std::vector<json> sent(Tag tag) const {
    std::vector<json> out;
    for (const json& s : m.priority())
      if (s.is_array() && !s.empty() && s[0] == static_cast<int>(tag)) out.push_back(s);
    return out;
  }
  // The attack icons on the tug-of-war bar: beside "You" or "Opponent".
  int barIcons(const std::string& effect, bool you) {
    const auto& bar = *m.g().bar;
    int n = 0;
    for (const auto& c : bar.children()) {
      auto img = std::dynamic_pointer_cast<eng::Image>(c);
      if (!img || img->path() != tugofbar::ICON_PREFIX + effect + ".png") continue;
      if ((img->x < bar.you->x) == you) ++n;
    }
    return n;
  }
  // The slots holding a siphon, as the GAME line reads them.
  std::vector<int> siphons() {
    return m.g().gameRecord()["attacks"]["siphons"].get<std::vector<int>>();
  }
  int rings() {
    int n = 0;
    for (const auto& c : m.g().field->lightLayer->children())
      if (auto img = std::dynamic_pointer_cast<eng::Image>(c);
          img && img->path() == attack_looks::RING_IMAGE)
        ++n;
    return n;
  }
  void placeDarkmites(int n, double x, double y) {
    for (int i = 0; i < n; ++i)
      m.g().place({{"place", "enemy_tap"}, {"level", 1}, {"x", x + i % 3}, {"y", y}, {"speed", 0}});
  }
  // A straight stroke of 100 units centred at `at`, drawn in ten steps.
  void stroke(const vector2& at, const vector2& dir) {
    const vector2 from = at.subtract(dir.cmult(50));
    m.game.touch(eng::TouchPhase::Began, from.x, from.y, 4);
    for (int i = 1; i <= 10; ++i) {
      const vector2 p = from.add(dir.cmult(10.0 * i));
      m.game.touch(eng::TouchPhase::Moved, p.x, p.y, 4);
    }
    const vector2 to = from.add(dir.cmult(100));
    m.game.touch(eng::TouchPhase::Ended, to.x, to.y, 4);
    m.game.run(50);
  }

  Match m;

 private:
  int slot_ = 0;
};

TEST_F(VersusAttacks, TapsFillTheOneMeterThatTheStateTheTraceAndTheGaugeRead) {
  struct Case {
    int kills, gain;
  };
  for (const Case c : {Case{1, 1}, Case{2, 3}, Case{3, 7}, Case{10, 70}}) {
    setMeter(0);
    placeDarkmites(c.kills, 150, 200);
    m.game.tap(151, 200);
    m.game.run(100);
    EXPECT_EQ(m.g().meterLevel(), c.gain) << c.kills << " kills";
  }
  setMeter(250);
  EXPECT_EQ(m.g().gameRecord()["meter_level"].get<int>(), 250);
  EXPECT_EQ(m.g().column.powerup_fill->yScale, 81);
  eng::clearLoggedLines();
  m.game.run(400);
  bool stated = false;
  for (const json& s : m.plain())
    if (s[0] == static_cast<int>(Tag::FULLSTATE)) stated = s[4] == 250;
  EXPECT_TRUE(stated) << "the state message carries the same meter";
}

TEST_F(VersusAttacks, TheGaugeAndTheIconsFollowTheMeterEveryFrame) {
  struct Case {
    int level;
    bool shown;
    int height;
    int lit;  // icons lit, from the bottom of the column
  };
  for (const Case c : {Case{1, false, 0, 0}, Case{200, true, 64, 1}, Case{250, true, 81, 1},
                       Case{999, true, 322, 4}, Case{1000, true, 322, 5}}) {
    setMeter(c.level);
    const auto& col = m.g().column;
    EXPECT_EQ(col.powerup_fill->isVisible, c.shown) << c.level;
    if (c.shown) {
      EXPECT_EQ(col.powerup_fill->yScale, c.height) << c.level;
      EXPECT_EQ(col.powerup_fill->y, attack_meter::GAUGE_MAX_Y - c.height / 2.0) << c.level;
    }
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(col.icons[i]->alpha,
                5 - i <= c.lit ? attack_meter::ICON_LIT : attack_meter::ICON_DIM)
          << c.level << " icon " << i;
  }
}

TEST_F(VersusAttacks, TeleportFlashIsBoughtAtAFullMeterOnlyAndShowsBesideTheOpponent) {
  setMeter(999);
  press(1);
  EXPECT_EQ(m.g().meterLevel(), 999);
  EXPECT_TRUE(sent(Tag::TFLASH_PING).empty());
  setMeter(1000);
  press(1);
  EXPECT_EQ(m.g().meterLevel(), 0);
  EXPECT_EQ(sent(Tag::TFLASH_PING), std::vector<json>{json::parse("[14]")});
  EXPECT_EQ(barIcons("teleport_flash", false), 1);
  EXPECT_EQ(m.g().column.icons[4]->alpha, attack_meter::ICON_DIM) << "all dim on the next frame";
}

TEST_F(VersusAttacks, BackfireTurnsTheFogBackAndAReflectedFogFallsOnTheSender) {
  setMeter(400);
  press(4);
  EXPECT_EQ(m.g().meterLevel(), 0);
  EXPECT_GT(m.g().gameRecord()["attacks"]["counter_attack"].get<double>(), 6800);
  receive(json::parse("[18]"));
  EXPECT_EQ(sent(Tag::SFOG_SEND), std::vector<json>{json::parse("[18,true]")});
  EXPECT_TRUE(m.g().field->fogs.empty());
  EXPECT_EQ(barIcons("counter_attack", false), 1);
  EXPECT_EQ(m.g().gameRecord()["attacks"]["counter_attack"].get<double>(), 0);

  // The opponent had its own Backfire: the fog comes back here.
  receive(json::parse("[18,true]"));
  EXPECT_EQ(m.g().field->fogs.size(), 70u);
  EXPECT_EQ(barIcons("counter_attack", true), 1);
  m.game.run(300);
  EXPECT_GT(m.g().backfireOverlay.group->alpha, 0) << "the Backfire flash";
  m.game.run(1000);
  EXPECT_EQ(m.g().backfireOverlay.group->alpha, 0);

  // Armed again, a reflected fog bounces back once more.
  setMeter(400);
  press(4);
  receive(json::parse("[18,true]"));
  EXPECT_EQ(sent(Tag::SFOG_SEND).size(), 2u);
  EXPECT_EQ(sent(Tag::SFOG_SEND).back(), json::parse("[18,true]"));
}

TEST_F(VersusAttacks, AnUnusedBackfireRefundsAndItsOverlayComesAndGoes) {
  setMeter(1000);
  press(4);
  setMeter(700);
  m.game.run(3500);
  EXPECT_EQ(m.g().backfireOverlay.group->alpha, 1);
  m.game.run(4000);
  EXPECT_EQ(m.g().meterLevel(), 1000) << "700 + 560, never past the top";
  EXPECT_EQ(m.g().backfireOverlay.group->alpha, 0);
}

TEST_F(VersusAttacks, TheDrainedSideHoldsFourSiphonsThatTakeItsMotesAndBreakToACross) {
  receive(json::parse("[19]"));
  EXPECT_EQ(sent(Tag::LSIPHON_PONG), std::vector<json>{json::parse("[20,true]")});
  EXPECT_EQ(barIcons("light_siphon", true), 1);
  receive(json::parse("[21]"));
  EXPECT_EQ(siphons(), (std::vector<int>{1, 2, 3, 4}));

  // Four siphons drain 3.2 a second against the growth of 1; no mote feeds
  // the light, and each one a siphon takes is reported by its slot.
  const double photons = m.g().photonsGained, radius = m.g().field->light->r_radius;
  m.game.run(6000);
  EXPECT_NEAR(m.g().field->light->r_radius, radius - 6 * 2.2, 2.5);
  EXPECT_EQ(m.g().photonsGained, photons);
  const auto caught = sent(Tag::LSIPHON_SEND_PHOTON);
  EXPECT_FALSE(caught.empty());
  for (const json& c : caught) EXPECT_TRUE(c[1] >= 1 && c[1] <= 4) << c;

  // Two different straight strokes over siphon 3 within 1500 ms.
  const vector2 three = light_siphons::absorberPlaces()[2];
  stroke(three, vector2(1, 0));
  EXPECT_TRUE(sent(Tag::LSIPHON_KILL).empty());
  stroke(three.add(vector2(0, 40)), vector2(0, 1));
  EXPECT_EQ(sent(Tag::LSIPHON_KILL), std::vector<json>{json::parse("[22,3]")});
  EXPECT_TRUE(Game::lines("[GESTURE]").empty()) << "no console line for a stroke here";
  EXPECT_EQ(siphons(), (std::vector<int>{1, 2, 4}));
}

TEST_F(VersusAttacks, TheDrainerPlacesProvidersAndLosesTheOneWhoseSiphonBroke) {
  setMeter(800);
  press(2);
  EXPECT_EQ(sent(Tag::LSIPHON_PING), std::vector<json>{json::parse("[19]")});
  receive(json::parse("[20,true]"));
  EXPECT_EQ(sent(Tag::LSIPHON_SEND), std::vector<json>{json::parse("[21]")});
  for (int slot = 1; slot <= 4; ++slot) EXPECT_TRUE(ex().siphons.hasProvider(slot));
  const auto motes = m.g().field->glowbullets.size();
  receive(json::parse("[23,2]"));
  m.game.run(50);
  EXPECT_EQ(m.g().field->glowbullets.size(), motes + 1) << "the provider's mote";
  receive(json::parse("[22,3]"));
  EXPECT_FALSE(ex().siphons.hasProvider(3));
  EXPECT_EQ(barIcons("light_siphon", true), 1);
}

TEST_F(VersusAttacks, ASiphonCardOpensOnceForEachSideAndHaltsTheOpponent) {
  misc_set(tutpopups::FLAG_LIGHT_SIPHON, 0, false);
  receive(json::parse("[21]"));
  m.game.run(100);
  EXPECT_FALSE(m.g().running()) << "the card halts play";
  EXPECT_EQ(sent(Tag::SEND_BEGAN_INTUT).size(), 1u);
  EXPECT_EQ(misc_get(tutpopups::FLAG_LIGHT_SIPHON), 1);
}

TEST_F(VersusAttacks, ATeleportFlashLeavesWithTenRingsAndArrivesWithTen) {
  placeDarkmites(14, 150, 250);
  receive(json::parse("[15,true]"));
  const auto flash = sent(Tag::TFLASH_SEND);
  ASSERT_EQ(flash.size(), 1u);
  EXPECT_EQ(flash[0][2], 14);
  EXPECT_EQ(rings(), 10);
  m.game.run(700);
  // Only what the spawner brought since is left: no sent one, frozen.
  for (const auto& e : m.g().field->tap.list) EXPECT_FALSE(e->stopped);
  EXPECT_EQ(rings(), 0);

  const auto before = m.g().field->tap.list.size();
  receive(flash[0]);
  EXPECT_EQ(m.g().field->tap.list.size(), before + 14);
  EXPECT_EQ(rings(), 10);
}

TEST_F(VersusAttacks, ABackfireTurnsATeleportFlashIntoThisSidesOwnFlash) {
  placeDarkmites(3, 150, 250);
  setMeter(400);
  press(4);
  receive(json::parse("[14]"));
  EXPECT_EQ(sent(Tag::TFLASH_PONG), std::vector<json>{json::parse("[15,false]")});
  const auto flash = sent(Tag::TFLASH_SEND);
  ASSERT_EQ(flash.size(), 1u) << "its own creatures go to the attacker";
  EXPECT_EQ(flash[0][2], 3);
  EXPECT_EQ(rings(), 3);

  // On the attacker's side: its flash came back as a Backfire pulse.
  receive(json::parse("[15,false]"));
  EXPECT_EQ(barIcons("counter_attack", true), 1);
  m.game.run(300);
  EXPECT_GT(m.g().backfireOverlay.group->alpha, 0);
}

TEST_F(VersusAttacks, ACopyOfASendChangesNothingButASlotComingRoundAgainIsANewSend) {
  const json one = json::parse("[16,0,1,1,1,0,0,5]");
  m.receive(one, 7);
  m.receive(one, 7);
  EXPECT_EQ(m.g().field->tap.list.size(), 1u);
  // 98 sends later the link gives slot 7 to a new send.
  for (int slot = 8; slot <= 99; ++slot) m.receive(json::parse("[23,1]"), slot);
  for (int slot = 1; slot <= 6; ++slot) m.receive(json::parse("[23,1]"), slot);
  m.receive(one, 7);
  EXPECT_EQ(m.g().field->tap.list.size(), 2u);
}

TEST_F(VersusAttacks, BeginFrenzyRunsItsWaveAndARestartEndsItButKeepsAnArmedBackfire) {
  receive(json::parse("[17]"));
  EXPECT_TRUE(m.g().frenzyMode);
  EXPECT_EQ(barIcons("begin_frenzy", true), 1);
  EXPECT_NEAR(m.g().gameRecord()["attacks"]["frenzy"].get<double>(), 13000, 50);
  m.game.run(13200);
  EXPECT_FALSE(m.g().frenzyMode) << "ended on its own timer";

  receive(json::parse("[17]"));
  receive(json::parse("[21]"));
  setMeter(1000);
  press(4);
  m.lightOut();
  ASSERT_TRUE(m.g().dead());
  // A missions popup may stand over the panel after a long game: the
  // panel's Restart itself.
  m.g().restartGame();
  m.receive({6});
  ASSERT_FALSE(m.g().dead());
  EXPECT_FALSE(m.g().frenzyMode);
  EXPECT_EQ(m.g().meterLevel(), 0);
  EXPECT_TRUE(siphons().empty());
  EXPECT_GT(m.g().gameRecord()["attacks"]["counter_attack"].get<double>(), 0);
}

TEST(VersusSendIds, CopiesShareTheirSendsIdAndASlotComingRoundGetsANewOne) {
  vs_match::SendIds ids;
  const auto a = ids.idOf(98);
  const auto b = ids.idOf(99);
  EXPECT_EQ(ids.idOf(1), b + 1) << "across the wrap";
  EXPECT_EQ(ids.idOf(98), a) << "a late copy";
  EXPECT_EQ(ids.idOf(99), b);
  for (int s = 2; s <= 97; ++s) ids.idOf(s);
  EXPECT_EQ(ids.idOf(98), a + 99);
}

}  // namespace
