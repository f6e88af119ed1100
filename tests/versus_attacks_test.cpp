// The versus attacks without a screen or a link: the meter's rules, the
// column's looks, Backfire's clock, and the exchange between two screens
// played out on play fields of a bare stage, each with a recording host
// standing in for the screen and its link.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "gameplay/light_siphons.h"
#include "gameplay/play_field.h"
#include "gameplay_recording_owner.h"
#include "versus/attack_column.h"
#include "versus/attack_exchange.h"
#include "versus/attack_meter.h"
#include "versus/backfire.h"
#include "versus/siphon_attack.h"
#include "versus/teleport_flash.h"
#include "versus/vs_messages.h"

namespace {

using nlohmann::json;

// One frame in milliseconds, shared by the headless app's clock and the loops that step time by
// hand. Such loops overshoot a limit that is no multiple of 33: one that runs while t < 1000 makes
// 31 ticks, or 1023 ms.
constexpr double kFrameMs = 33;

// ---------------------------------------------------------------------------
// The meter

TEST(AttackMeter, HandKillsGainByTheirGesture) {
  struct Case {
    const char* kind;
    int value;
    int gain;
  };
  // The tap gains listed equal 0.7 × kills² rounded up: 4 kills give 11.2, so 12. The flick rows
  // fit 1.5 × value rounded down (17 gives 25.5, so 25) and the slash rows twice the value. An
  // ender, or a tap that kills nothing, adds nothing.
  const Case cases[] = {
      {"tap", 1, 1},     {"tap", 2, 3},   {"tap", 3, 7},     {"tap", 4, 12},
      {"tap", 5, 18},    {"tap", 10, 70}, {"flick", 17, 25}, {"flick", 1, 1},
      {"slash", 25, 50}, {"slash", 1, 2}, {"ender", 1, 0},   {"tap", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.value));
    EXPECT_EQ(attack_meter::handKillGain(c.kind, c.value), c.gain);
  }
}

TEST(AttackMeter, StaysWithinZeroAndTheCap) {
  attack_meter::Meter m;
  ASSERT_TRUE(m.set(990));
  // The slash is worth 50, which would make 1040; a gain past the cap is cut to 1000 and the
  // excess is lost.
  m.addHandKill("slash", 25);
  EXPECT_EQ(m.level(), 1000);
  // Setting a level outside 0 to 1000 is refused, not clamped: the call returns false and the
  // meter keeps what it had.
  EXPECT_FALSE(m.set(1001));
  EXPECT_FALSE(m.set(-1));
  EXPECT_EQ(m.level(), 1000);
  ASSERT_TRUE(m.set(999));
  // Paying is all or nothing. At 999 the price of 1000 is refused and no unit is taken, while the
  // price of 800 then leaves 199.
  EXPECT_FALSE(m.pay(*attack_meter::price("teleport_flash")));
  EXPECT_EQ(m.level(), 999);
  EXPECT_TRUE(m.pay(*attack_meter::price("light_siphon")));
  EXPECT_EQ(m.level(), 199);
  ASSERT_TRUE(m.set(700));
  m.add(attack_meter::BACKFIRE_REFUND);
  EXPECT_EQ(m.level(), 1000);
}

TEST(AttackMeter, PricesFollowTheColumn) {
  EXPECT_EQ(attack_meter::price("teleport_flash"), 1000);
  EXPECT_EQ(attack_meter::price("light_siphon"), 800);
  EXPECT_EQ(attack_meter::price("send_fog"), 600);
  EXPECT_EQ(attack_meter::price("counter_attack"), 400);
  EXPECT_EQ(attack_meter::price("begin_frenzy"), 200);
  // An unknown name has no price, so code that dereferences the result directly must pass one of
  // the column's own names.
  EXPECT_EQ(attack_meter::price("nova"), std::nullopt);
  EXPECT_EQ(attack_meter::position("send_fog"), 3);
}

TEST(AttackMeter, GaugeAndIconsShowTheLevel) {
  struct Case {
    int level;
    bool visible;
    int height;
    double y;
    int lit;  // icons lit, counted from the cheapest
  };
  // The listed heights are 0.322 × level, rounded: 250 gives 80.5, so 81, and level 1 rounds to 0,
  // which hides the gauge. The centre y is 161 less half the height, so the bottom edge stays put
  // as the bar grows. Levels 599 and 600 share the height 193 but differ by an icon, because the
  // icons compare the level itself with the price.
  const Case cases[] = {
      {0, false, 0, 161, 0},     {1, false, 0, 161, 0},     {2, true, 1, 160.5, 0},
      {200, true, 64, 129, 1},   {250, true, 81, 120.5, 1}, {599, true, 193, 64.5, 2},
      {600, true, 193, 64.5, 3}, {999, true, 322, 0, 4},    {1000, true, 322, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const auto g = attack_meter::gauge(c.level);
    EXPECT_EQ(g.visible, c.visible);
    EXPECT_EQ(g.height, c.height);
    if (c.visible) {
      EXPECT_DOUBLE_EQ(g.y, c.y);
    }
    int lit = 0;
    for (const auto& a : attack_meter::ATTACKS)
      lit += attack_meter::iconAlpha(c.level, a.units) == attack_meter::ICON_LIT ? 1 : 0;
    EXPECT_EQ(lit, c.lit);
  }
}

// ---------------------------------------------------------------------------
// Backfire

TEST(Backfire, RunsOutOnceAndRefunds) {
  backfire::Backfire b;
  b.arm();
  int refunds = 0;
  // The loop makes 212 ticks, or 6996 ms, and so stops 4 ms before the armed time ends. The next
  // tick crosses 7000 and reports the refund; the nine after it must report nothing, or the meter
  // would be refunded again.
  for (double t = 0; t < 7000 - kFrameMs; t += kFrameMs) refunds += b.tick(kFrameMs) ? 1 : 0;
  EXPECT_EQ(refunds, 0);
  EXPECT_TRUE(b.armed());
  for (int i = 0; i < 10; ++i) refunds += b.tick(kFrameMs) ? 1 : 0;
  EXPECT_EQ(refunds, 1);
  EXPECT_FALSE(b.armed());
  EXPECT_EQ(b.overlayAlpha(), 0);
}

TEST(Backfire, ArmingAgainRestartsAndAPulseHoldsTheClock) {
  backfire::Backfire b;
  b.arm();
  b.tick(5000);
  // Only 2000 ms were left here. Arming sets the full 7000 afresh instead of adding to the
  // remainder.
  b.arm();
  EXPECT_DOUBLE_EQ(*b.msLeft(), 7000);
  b.tick(350);  // a tenth in, halfway up the fade
  EXPECT_NEAR(b.overlayAlpha(), 0.5, 1e-9);
  b.tick(1000);
  EXPECT_EQ(b.overlayAlpha(), 1);
  // 350 and 1000 ms have been used by now, which leaves 5650. The next tick of 500 goes to the
  // pulse, and 600 more carries it past its end.
  b.flash();
  b.tick(500);
  EXPECT_NEAR(b.overlayAlpha(), 1, 1e-9);  // the pulse's top
  EXPECT_DOUBLE_EQ(*b.msLeft(), 5650);     // the armed time stood still
  b.tick(600);
  EXPECT_FALSE(b.flashing());
}

// ---------------------------------------------------------------------------
// A play field on a bare stage, with a window of its own shape

class Arena {
 public:
  explicit Arena(int pixelW = 640, int pixelH = 960) : app_(options(pixelW, pixelH)) {
    eng::setLogEcho(false);
    magicres::load(app_.engine().screen());
    root_ = eng::Group::make(&app_.engine().stage());
    field = std::make_unique<play_field::PlayField>(*root_, owner, 0);
    field->light->setRadius(64);
  }
  // This body runs before the members are destroyed, so the creatures, shots and fogs are taken
  // off while the stage still exists. The unload comes last, after the field has been emptied, and
  // undoes the load made in the constructor.
  ~Arena() {
    field->removeAllCreatures();
    field->removeShots();
    field->removeFogs();
    enemy_tap::clean();
    enemy_ender::clean();
    magicres::unload();
  }
  // Puts a darkmite straight into the field's list at full scale, with no summoning phase to wait
  // for. The scale checks on departing darkmites start from that 1. The position must be set
  // before it is committed to the display group.
  std::shared_ptr<enemy_tap::Darkmite> darkmite(double x, double y, int lvl = 1) {
    auto e = field->createTapE({lvl});
    e->cancelSummoningSickness();
    e->dgroup->setScale(1);
    e->x = x;
    e->y = y;
    e->move_speed = 20;
    e->commitXYRotToDgroup();
    field->tap.list.push_back(e);
    return e;
  }
  // Moving comes before sweeping, so a creature whose time runs out during the move is gone from
  // its list when the same frame ends. The false flag means no frenzy.
  void frame(double dt = kFrameMs) {
    field->moveEnemies(dt, false);
    field->sweepDeleted();
  }

  gameplay_test::RecordingOwner owner;
  std::unique_ptr<play_field::PlayField> field;

 private:
  // Static because it is called while the app member is still being initialised, before the arena
  // is complete.
  static eng::HeadlessOptions options(int w, int h) {
    eng::HeadlessOptions o;
    o.dtMs = kFrameMs;
    o.pixelW = w;
    o.pixelH = h;
    return o;
  }
  eng::HeadlessApp app_;
  std::unique_ptr<Raudio> sound_ = std::make_unique<Raudio>();
  std::shared_ptr<eng::Group> root_;
};

// ---------------------------------------------------------------------------
// Teleport Flash records

TEST(TeleportFlash, ADarkmiteAtTheRightEdgeArrivesAtTheOtherRightEdge) {
  json sent;
  {
    // The screen edges come from free functions, not from an arena, so they follow whichever
    // screen is loaded. The inner block destroys this 720-wide arena, and unloads its screen,
    // before the 640-wide one is made; only the encoded message outlives it.
    Arena wide(720, 960);
    ASSERT_DOUBLE_EQ(magicres::right(), 680);
    wide.darkmite(680, 480, 3);
    const auto d = teleport_flash::sendAway(*wide.field);
    ASSERT_EQ(d.records.size(), 1u);
    const auto& rec = std::get<vs_messages::DarkmiteRecord>(d.records[0]);
    // The right edge travels as 1000, not as pixels, and the middle height of 480 travels as 0.
    // That lets x = 680 on this screen become x = 640 on the narrower one, still exactly at the
    // edge.
    EXPECT_EQ(rec.xr, 1000);
    EXPECT_EQ(rec.yr, 0);
    EXPECT_EQ(rec.speed, 20);
    sent = vs_messages::encode(teleport_flash::message(1234.5, d.records));
    // After the tag come the clock, cut from 1234.5 to 1234, and the count of records. The single
    // record then holds its kind 1, level 3, the two scaled coordinates and the speed.
    EXPECT_EQ(sent, json::parse("[16,1234,1,1,3,1000,0,20]"));
  }
  Arena narrow(640, 960);
  const auto decoded = vs_messages::decode(sent);
  ASSERT_TRUE(decoded);
  const auto places = teleport_flash::place(
      *narrow.field, std::get<vs_messages::TeleportFlash>(*decoded.message).records);
  ASSERT_EQ(narrow.field->tap.list.size(), 1u);
  EXPECT_DOUBLE_EQ(narrow.field->tap.list[0]->x, 640);
  EXPECT_EQ(narrow.field->tap.list[0]->lvl, 3);
  EXPECT_EQ(narrow.field->tap.list[0]->move_speed, 20);
  EXPECT_EQ(places.size(), 1u);
}

TEST(TeleportFlash, EveryKindTravelsWithItsFields) {
  Arena a;
  a.darkmite(100, 200, 2);
  auto s = a.field->createFlickE({3});
  a.field->startSpecter(*s, {-40, 300});
  s->lives = 2;
  // The fractions show how velocities are rounded: downward, not toward zero, so 12.7 becomes 12
  // and -3.2 becomes -4. The tendril's time of 2500.9 likewise arrives as 2500.
  s->vel = {12.7, -3.2};
  a.field->flick.list.push_back(s);
  auto t = a.field->createSlashE({4});
  a.field->startTendril(*t, {320, 0});
  t->lives = 1;
  t->timer.curtime = 2500.9;
  a.field->slash.list.push_back(t);
  const auto d = teleport_flash::sendAway(*a.field);
  const json m = vs_messages::encode(teleport_flash::message(0, d.records));
  // 5 + 7 + 7 elements after the tag, the clock and the count.
  EXPECT_EQ(m.size(), 3u + 19u);
  const auto decoded = vs_messages::decode(m);
  ASSERT_TRUE(decoded);
  const auto back = std::get<vs_messages::TeleportFlash>(*decoded.message).records;
  EXPECT_EQ(back, d.records);
  // Records come out as darkmites, then specters, then tendrils. If that order changed, std::get
  // would throw here because the variant would hold another kind.
  const auto& sp = std::get<vs_messages::SpecterRecord>(back[1]);
  EXPECT_DOUBLE_EQ(sp.x, -40);
  EXPECT_EQ(sp.vx, 12);
  EXPECT_EQ(sp.vy, -4);
  const auto& td = std::get<vs_messages::TendrilRecord>(back[2]);
  EXPECT_EQ(td.curtime, 2500);
  EXPECT_EQ(td.lives, 1);

  // Both arenas are 640 wide, so the specter's x of -40, beyond the left edge, must come back
  // unchanged.
  Arena other;
  teleport_flash::place(*other.field, back);
  ASSERT_EQ(other.field->flick.list.size(), 1u);
  EXPECT_DOUBLE_EQ(other.field->flick.list[0]->position().x, -40);
  EXPECT_EQ(other.field->flick.list[0]->lives, 2);
  ASSERT_EQ(other.field->slash.list.size(), 1u);
  EXPECT_EQ(other.field->slash.list[0]->lives, 1);
  EXPECT_DOUBLE_EQ(other.field->slash.list[0]->timer.curtime, 2500);
}

TEST(TeleportFlash, ASentDarkmiteShrinksAndLeavesInTheFrameItsTimeRunsOut) {
  Arena a;
  auto e = a.darkmite(100, 100);
  teleport_flash::sendAway(*a.field);
  EXPECT_TRUE(e->stopped);
  // The four steps add up to the 600 ms a sent creature has: 90 leaves 510 and the size still
  // full, 260 leaves 250 at about half size, and 249 leaves a single millisecond, so the darkmite
  // is still listed. The last step reaches zero and the sweep in that same frame removes it.
  a.frame(90);
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, 1);
  a.frame(260);  // 250 left
  EXPECT_NEAR(e->dgroup->xScale, 0.501, 1e-9);
  EXPECT_DOUBLE_EQ(e->x, 100);  // frozen where it stood
  a.frame(249);
  EXPECT_EQ(a.field->tap.list.size(), 1u);
  a.frame(1);
  EXPECT_TRUE(a.field->tap.list.empty());
}

TEST(TeleportFlash, AFrenzyRunsTheCountdownFaster) {
  Arena a;
  a.darkmite(100, 100);
  teleport_flash::sendAway(*a.field);
  // The darkmite survives 450 ms and is gone at 452, where the plain countdown takes 600. The
  // speed-up must therefore lie between about 1.327 and 1.333.
  a.field->moveEnemies(450, true);
  a.field->sweepDeleted();
  EXPECT_EQ(a.field->tap.list.size(), 1u);
  a.field->moveEnemies(2, true);
  a.field->sweepDeleted();
  EXPECT_TRUE(a.field->tap.list.empty());
}

TEST(TeleportFlash, ACreatureOnItsWayOutIsNotSentTwice) {
  Arena a;
  a.darkmite(100, 100);
  EXPECT_EQ(teleport_flash::sendAway(*a.field).records.size(), 1u);
  // The departing darkmite is still in the list while it shrinks. Sending has to pass over it, or
  // a second flash in that time would deliver the same creature twice.
  EXPECT_TRUE(teleport_flash::sendAway(*a.field).records.empty());
}

// ---------------------------------------------------------------------------
// Light siphons on the field

TEST(SiphonField, MotesSteerToTheNearestSiphonAndTheLowerSlotWinsATie) {
  light_siphons::Slots slots;
  slots[1] = light_siphons::Absorber{{400, 100}, {}, {}};
  slots[3] = light_siphons::Absorber{{400, 300}, {}, {}};
  // The slot array counts from 0, whereas messages number siphons from 1. This point is 100 from
  // both siphons, so the lower index wins; at y = 250 the distances are 150 and 50.
  EXPECT_EQ(light_siphons::nearest(slots, {400, 200}), 1u);
  EXPECT_EQ(light_siphons::nearest(slots, {400, 250}), 3u);
  vector2 vel(0, 30);
  // With d = 100 the pull is 120 × 0.6875², about 56.72, and the step is about -86.72. Added to
  // the mote's ordinary move of +30 in that second, it leaves the mote 56.72 nearer the siphon.
  // The velocity is passed in and may be turned, but must keep its length of 30.
  const vector2 step = light_siphons::pullStep(slots, {400, 200}, vel, 1000);
  // d = 100: s = 120 × (1 − 100/320)², toward slot 2 (up), minus the course.
  const double s = 120 * (1 - 100.0 / 320) * (1 - 100.0 / 320);
  EXPECT_NEAR(step.x, 0, 1e-9);
  EXPECT_NEAR(step.y, -s - 30, 1e-9);
  EXPECT_NEAR(vel.magnitude(), 30, 1e-9);
  // This mote is 70 from the siphon at y = 100 and is caught; at 71.01 it is out of reach and no
  // slot is returned.
  EXPECT_EQ(light_siphons::catcher(slots, {400, 170}), 1u);
  EXPECT_EQ(light_siphons::catcher(slots, {400, 171.01}), std::nullopt);
}

TEST(SiphonField, FourSiphonsSixteenIntoTheCornersAndTheirDrain) {
  Arena a(720, 960);
  eng::Rng rng(5);
  siphon_attack::Siphons s(*a.field);
  s.placeAbsorbers();
  const auto places = light_siphons::absorberPlaces();
  // A 720-wide screen runs from -40 to 680, so the places follow the real edges: the first is
  // (120, 160) and the last (520, 800).
  EXPECT_EQ(places[0], vector2(-40 + 160, 160));
  EXPECT_EQ(places[3], vector2(680 - 160, 960 - 160));
  EXPECT_EQ(s.absorberSlots(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(a.field->siphoning());
  const int motes[] = {0, 1, 2, 2, 3};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(siphon_attack::drainMotes(n), motes[n]);
  double target = 64;
  int made = 0;
  // The loop runs 1023 ms, yet the results are exactly 3 motes and a loss of 3.2. The drain
  // therefore works in steps, since a loss in proportion to the time would be about 3.27.
  for (double t = 0; t < 1000; t += kFrameMs) made += s.drain(kFrameMs, target, rng);
  EXPECT_EQ(made, 3);
  EXPECT_NEAR(target, 64 - 4 * 0.8, 1e-9);
  EXPECT_EQ(a.owner.count("createGlowBullet"), 3u);
  target = 8.5;
  // A full second's loss would take 8.5 down to 5.3; it stops at the floor of 8 instead.
  for (double t = 0; t < 1000; t += kFrameMs) s.drain(kFrameMs, target, rng);
  EXPECT_DOUBLE_EQ(target, 8);  // draining never puts the light out
}

TEST(SiphonField, ALastSiphonGoneSendsTheMotesHome) {
  Arena a;
  siphon_attack::Siphons s(*a.field);
  s.placeAbsorbers();
  play_field::Shot& m = a.field->addMote({100, 100});
  m.r_vel = {30, 0};
  for (int i = 0; i < 10; ++i) a.field->moveEnemies(kFrameMs, false);
  EXPECT_NEAR(m.r_vel.magnitude(), 30, 1e-9);
  EXPECT_LT(m.position().subtract(light_siphons::absorberPlaces()[0]).magnitude(),
            vector2(100, 100).subtract(light_siphons::absorberPlaces()[0]).magnitude());
  s.clear();
  EXPECT_FALSE(a.field->siphoning());
  // Clearing the siphons turns the motes at once, as no frame is run before this check. The mote
  // keeps its speed of 30 and now heads for the light at (320, 480).
  const vector2 home = vector2(320, 480).subtract(m.position()).normalized().cmult(30);
  EXPECT_NEAR(m.r_vel.subtract(home).magnitude(), 0, 1e-9);
}

// ---------------------------------------------------------------------------
// The exchange between two screens

class RecordingHost final : public attack_exchange::Host {
 public:
  std::vector<json> sent;
  std::vector<std::string> feedback;  // "send_fog you", "send_fog opponent"
  int flashes = 0, rings = 0, frenzies = 0, fogWaves = 0;
  std::vector<bool> siphonCards;
  double now = 0;

  void sendPriority(const json& m) override { sent.push_back(m); }
  void showHitFeedback(const std::string& effect, bool mine) override {
    // The flag tells whose attack it is, while the recorded word names the side that is struck:
    // buying a Teleport Flash records "teleport_flash opponent".
    feedback.push_back(effect + (mine ? " opponent" : " you"));
  }
  void flashScreen() override { ++flashes; }
  void showTeleportRing(const vector2&) override { ++rings; }
  void startFrenzy() override { ++frenzies; }
  void fogWaveBegan() override { ++fogWaves; }
  void siphonsPlaced(bool drainer) override { siphonCards.push_back(drainer); }
  // Time is set by the test, so the interval between two strokes is exact and no frames need to
  // run.
  double clock() const override { return now; }
  // Hands back the newest message and forgets all the others. A test that expects several, or
  // cares about their order, must read the list itself. With nothing sent it gives a null value,
  // which matches no expected message.
  json takeLast() {
    json m = sent.empty() ? json() : sent.back();
    sent.clear();
    return m;
  }
};

// The exchange is built from the arena's field, the generator and the host, so it must stay
// declared after them: members are constructed in declaration order and destroyed in reverse. Two
// sides in one test share the loaded screen values, which works because both arenas have the same
// default size.
class Side {
 public:
  Side() : rng(7), exchange(*arena.field, rng, host) {}
  Arena arena;
  eng::Rng rng;
  RecordingHost host;
  attack_exchange::Exchange exchange;
};

TEST(AttackExchange, TeleportFlashIsBoughtOnlyWithAFullMeter) {
  Side a;
  ASSERT_TRUE(a.exchange.meter.set(999));
  EXPECT_FALSE(a.exchange.buy("teleport_flash", false));
  EXPECT_TRUE(a.host.sent.empty());
  EXPECT_EQ(a.exchange.meter.level(), 999);
  ASSERT_TRUE(a.exchange.meter.set(1000));
  EXPECT_TRUE(a.exchange.buy("teleport_flash", false));
  EXPECT_EQ(a.exchange.meter.level(), 0);
  EXPECT_EQ(a.host.sent, std::vector<json>{json::parse("[14]")});
  EXPECT_EQ(a.host.feedback, std::vector<std::string>{"teleport_flash opponent"});
}

TEST(AttackExchange, AnAttackBoughtAfterTheGameEndedIsPaidAndNotLaunched) {
  Side a;
  ASSERT_TRUE(a.exchange.meter.set(600));
  // The second argument says the game is over. Payment happens before that is considered, so the
  // 600 is spent although nothing is sent.
  EXPECT_TRUE(a.exchange.buy("send_fog", true));
  EXPECT_EQ(a.exchange.meter.level(), 0);
  EXPECT_TRUE(a.host.sent.empty());
}

TEST(AttackExchange, FourteenEnemiesMakeTenRingsOnEachSide) {
  Side sender, receiver;
  for (int i = 0; i < 14; ++i) sender.arena.darkmite(40.0 + 40 * i, 100);
  // The creatures are not gathered at the purchase. The target first answers the ping, with true
  // when no Backfire is armed, and that answer makes the attacker collect its creatures and send
  // them. The rings stop at ten, but all 14 records travel.
  receiver.exchange.receive(json::parse("[14]"));
  EXPECT_EQ(receiver.host.takeLast(), json::parse("[15,true]"));
  sender.exchange.receive(json::parse("[15,true]"));
  EXPECT_EQ(sender.host.flashes, 1);
  EXPECT_EQ(sender.host.rings, 10);
  const json flash = sender.host.takeLast();
  ASSERT_EQ(flash[0], 16);
  EXPECT_EQ(flash[2], 14);
  receiver.exchange.receive(flash);
  EXPECT_EQ(receiver.arena.field->tap.list.size(), 14u);
  EXPECT_EQ(receiver.host.rings, 10);
}

TEST(AttackExchange, ADuplicateCopyPlacesNoEnemyAndGrantsNoMoteTwice) {
  Side a;
  const json flash = json::parse("[16,0,2,1,1,0,0,5,1,2,100,100,5]");
  a.exchange.receive(flash, 41);
  // The id decides what counts as a copy, not the content: 41 again is dropped, while the same
  // records under 42 place two more darkmites.
  a.exchange.receive(flash, 41);
  EXPECT_EQ(a.arena.field->tap.list.size(), 2u);
  a.exchange.receive(flash, 42);  // another send of the same records
  EXPECT_EQ(a.arena.field->tap.list.size(), 4u);

  a.exchange.siphons.placeProviders();
  a.exchange.receive(json::parse("[23,1]"), 7);
  // This frame spends the first report's mote. Without it, a copy that slipped through would merge
  // with the pending report and the count would still be 1.
  a.exchange.runningFrame(kFrameMs);
  a.exchange.receive(json::parse("[23,1]"), 7);
  a.exchange.runningFrame(kFrameMs);
  EXPECT_EQ(a.arena.owner.count("createGlowBullet"), 1u);
  EXPECT_EQ(a.exchange.copiesDropped(), 2);
  // Two reports in one frame give one mote, as the drainer's providers do.
  a.exchange.receive(json::parse("[23,2]"), 8);
  a.exchange.receive(json::parse("[23,2]"), 9);
  a.exchange.runningFrame(kFrameMs);
  EXPECT_EQ(a.arena.owner.count("createGlowBullet"), 2u);
}

TEST(AttackExchange, SendFogAgainstAnArmedBackfireComesBack) {
  Side sender, target;
  ASSERT_TRUE(target.exchange.meter.set(400));
  ASSERT_TRUE(target.exchange.buy("counter_attack", false));
  EXPECT_TRUE(target.host.sent.empty());  // the opponent is not told
  // The bounce uses up the Backfire: the fog goes back marked true, this field stays clear, and a
  // further attack would land.
  target.exchange.receive(json::parse("[18]"));
  EXPECT_EQ(target.host.takeLast(), json::parse("[18,true]"));
  EXPECT_FALSE(target.exchange.backfire.armed());
  EXPECT_EQ(target.host.feedback, std::vector<std::string>{"counter_attack opponent"});
  EXPECT_TRUE(target.arena.field->fogs.empty());

  sender.exchange.receive(json::parse("[18,true]"));
  EXPECT_EQ(sender.arena.field->fogs.size(), 70u);
  EXPECT_TRUE(sender.exchange.backfire.flashing());
  EXPECT_EQ(sender.host.feedback, std::vector<std::string>{"counter_attack you"});
  EXPECT_EQ(sender.host.fogWaves, 1);

  // With both armed the fog bounces again.
  Side both;
  both.exchange.backfire.arm();
  both.exchange.receive(json::parse("[18,true]"));
  EXPECT_EQ(both.host.takeLast(), json::parse("[18,true]"));
  EXPECT_TRUE(both.arena.field->fogs.empty());
}

TEST(AttackExchange, BeginFrenzyStrikesOrComesBack) {
  Side a;
  a.exchange.receive(json::parse("[17]"));
  EXPECT_EQ(a.host.frenzies, 1);
  EXPECT_EQ(a.host.feedback, std::vector<std::string>{"begin_frenzy you"});
  a.exchange.backfire.arm();
  a.exchange.receive(json::parse("[17]"));
  EXPECT_EQ(a.host.frenzies, 1);
  EXPECT_EQ(a.host.takeLast(), json::parse("[17,true]"));
}

TEST(AttackExchange, LightSiphonDrainsAndACrossBreaksSiphonThree) {
  Side drainer, drained;
  drained.exchange.receive(json::parse("[19]"));
  EXPECT_EQ(drained.host.takeLast(), json::parse("[20,true]"));
  drainer.exchange.receive(json::parse("[20,true]"));
  EXPECT_EQ(drainer.host.takeLast(), json::parse("[21]"));
  EXPECT_EQ(drainer.host.siphonCards, std::vector<bool>{true});
  for (int slot = 1; slot <= 4; ++slot) EXPECT_TRUE(drainer.exchange.siphons.hasProvider(slot));
  drained.exchange.receive(json::parse("[21]"));
  EXPECT_EQ(drained.exchange.siphons.absorberSlots(), (std::vector<int>{1, 2, 3, 4}));

  const vector2 three = light_siphons::absorberPlaces()[2];
  drained.host.now = 1000;
  // Index 2 is siphon 3. It breaks after two strokes in different directions, here 1400 ms apart
  // and so inside the 1500 ms allowed. They pass 50 and 100 from its centre, so neither has to hit
  // the middle.
  drained.exchange.stroke(three.add(vector2(50, 0)), "SwipeR");
  EXPECT_TRUE(drained.host.sent.empty());
  drained.host.now = 2400;
  drained.exchange.stroke(three.add(vector2(0, 100)), "SwipeD");
  EXPECT_EQ(drained.host.takeLast(), json::parse("[22,3]"));
  EXPECT_EQ(drained.exchange.siphons.absorberSlots(), (std::vector<int>{1, 2, 4}));

  drainer.exchange.receive(json::parse("[22,3]"));
  EXPECT_FALSE(drainer.exchange.siphons.hasProvider(3));
  EXPECT_TRUE(drainer.exchange.siphons.hasProvider(4));
  EXPECT_EQ(drainer.host.feedback.back(), "light_siphon you");

  drained.exchange.moteCaught(2);
  EXPECT_EQ(drained.host.takeLast(), json::parse("[23,2]"));
}

TEST(AttackExchange, ATurnedBackSiphonDrainsTheAttacker) {
  Side attacker, target;
  target.exchange.backfire.arm();
  target.exchange.receive(json::parse("[19]"));
  // With a Backfire armed the roles swap: the target refuses and at once announces its own
  // siphons, keeping the providers. The refusal has to go first. On the other side it merely
  // starts the pulse, and the siphons appear with the second message.
  ASSERT_EQ(target.host.sent.size(), 2u);
  EXPECT_EQ(target.host.sent[0], json::parse("[20,false]"));
  EXPECT_EQ(target.host.sent[1], json::parse("[21]"));
  EXPECT_TRUE(target.exchange.siphons.hasProvider(1));
  attacker.exchange.receive(json::parse("[20,false]"));
  EXPECT_TRUE(attacker.exchange.backfire.flashing());
  EXPECT_FALSE(attacker.exchange.siphons.hasAbsorbers());
  attacker.exchange.receive(json::parse("[21]"));
  EXPECT_TRUE(attacker.exchange.siphons.hasAbsorbers());
}

TEST(AttackExchange, BadSlotsAndAnswersChangeNothing) {
  Side a;
  a.exchange.siphons.placeProviders();
  // In order: slots 0 and 5 outside 1 to 4, a slot given as text, a missing slot, a fractional
  // slot, an answer that is a number instead of a boolean, a missing answer, an unknown record
  // kind, and a negative count. Each is refused whole, so no part of it takes effect.
  for (const char* m : {"[22,0]", "[22,5]", "[23,\"1\"]", "[22]", "[23,1.5]", "[15,1]", "[20]",
                        "[16,0,1,4,1,0,0,5]", "[16,0,-1]"})
    a.exchange.receive(json::parse(m));
  EXPECT_EQ(a.exchange.refused(), 9);
  EXPECT_TRUE(a.arena.field->tap.list.empty());
  for (int slot = 1; slot <= 4; ++slot) EXPECT_TRUE(a.exchange.siphons.hasProvider(slot));
  a.exchange.runningFrame(kFrameMs);
  EXPECT_EQ(a.arena.owner.count("createGlowBullet"), 0u);
  EXPECT_TRUE(a.host.sent.empty());
  a.exchange.receive(json::parse("[3,0,64,-1,0]"));  // not the exchange's
  a.exchange.receive(json::parse("[\"screen_maingame_vs\"]"));
  EXPECT_EQ(a.exchange.refused(), 9);
}

TEST(AttackExchange, AnExpiredBackfireRefundsItsMeter) {
  Side a;
  ASSERT_TRUE(a.exchange.meter.set(800));
  a.exchange.buy("counter_attack", false);
  // Buying again restarts the clock and takes another 400, but does not stack a second Backfire.
  // The 216 ticks below cover 7128 ms, and one refund comes back, not two.
  a.exchange.buy("counter_attack", false);
  EXPECT_EQ(a.exchange.meter.level(), 0);
  for (double t = 0; t < 7100; t += kFrameMs) a.exchange.runningFrame(kFrameMs);
  EXPECT_EQ(a.exchange.meter.level(), attack_meter::BACKFIRE_REFUND);
  EXPECT_EQ(a.exchange.record(std::nullopt)["counter_attack"], 0);
}

// ---------------------------------------------------------------------------
// The column

TEST(AttackColumn, ButtonsStandDownTheRightEdgeAndPayOnACoveredRelease) {
  Arena a(720, 960);
  auto panel = eng::Group::make(a.field->field.get());
  // The right edge is 680, so the panel stands at 641 and the buttons, 4 to its left, at 637. The
  // first button is 124 above the panel's centre, and the rest follow 64 apart.
  panel->x = magicres::right() - 39;
  panel->y = 480;
  std::vector<std::string> bought;
  attack_meter::Meter meter;
  // The callback both pays and answers whether it could. A refusal must leave the meter and the
  // list untouched, since the caller learns of it from the returned false alone.
  auto column = attack_column::setupPowerups(*panel, [&](const std::string& id) {
    if (!meter.pay(*attack_meter::price(id))) return false;
    bought.push_back(id);
    return true;
  });
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(panel->x + column.powerup_btns[i]->x, 637);
    EXPECT_DOUBLE_EQ(panel->y + column.powerup_btns[i]->y, 356 + 64.0 * static_cast<double>(i));
    EXPECT_EQ(column.icons[i]->tag, attack_meter::ATTACKS[i].id);
    EXPECT_DOUBLE_EQ(column.icons[i]->alpha, attack_meter::ICON_START);
  }
  EXPECT_EQ(column.powerup_fill->tag, "powerup_fill");
  column.show(250);
  EXPECT_TRUE(column.powerup_fill->isVisible);
  EXPECT_DOUBLE_EQ(column.powerup_fill->yScale, 81);
  EXPECT_DOUBLE_EQ(column.icons[4]->alpha, 1);
  EXPECT_DOUBLE_EQ(column.icons[3]->alpha, 0.2);
  column.show(1);
  EXPECT_FALSE(column.powerup_fill->isVisible);

  ASSERT_TRUE(meter.set(999));
  attack_column::attackButtonTouch("release", "teleport_flash", [&](const std::string& id) {
    return meter.pay(*attack_meter::price(id));
  });
  EXPECT_EQ(meter.level(), 999);
  const attack_column::Buy buy = [&](const std::string& id) {
    if (!meter.pay(*attack_meter::price(id))) return false;
    bought.push_back(id);
    return true;
  };
  std::vector<std::string> clicks;
  // This hook is shared by the whole program and captures a local list by reference, so it must be
  // cleared before the test returns. The checks in between are EXPECT, not ASSERT, because a
  // failed ASSERT would leave early with the hook still set.
  Raudio::onRequest = [&](const nlohmann::ordered_json& r) {
    if (r.value("call", "") == "playSfx") clicks.push_back(r.value("key", ""));
  };
  attack_column::attackButtonTouch("press", "teleport_flash", buy);
  // The meter stands at 999, one short of the price, so this release buys nothing and makes no
  // click. The later release on the Light Siphon pays 800 and leaves 199.
  attack_column::attackButtonTouch("release", "teleport_flash", buy);
  attack_column::attackButtonTouch("press", "light_siphon", buy);
  EXPECT_TRUE(bought.empty());
  attack_column::attackButtonTouch("release", "light_siphon", buy);
  Raudio::onRequest = nullptr;
  EXPECT_EQ(bought, std::vector<std::string>{"light_siphon"});
  EXPECT_EQ(meter.level(), 199);
  // A press always clicks; only the release that paid clicks again.
  EXPECT_EQ(clicks,
            (std::vector<std::string>{"sfx_click_press", "sfx_click_press", "sfx_click_release"}));

  // A second build replaces the first.
  attack_column::setupPowerups(*panel, buy);
  EXPECT_EQ(panel->children().size(), 1u);
}

}  // namespace
