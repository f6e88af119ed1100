// A versus match on one device, over the link's logging stand-ins: the
// opponent's messages raised as the link raises them (with the clientID of
// the host's one guest and the slot of a priority message), and what this
// device sends, shows and keeps.
#include <gtest/gtest.h>

#include <any>

#include "engine/events.h"
#include "engine/rng.h"
#include "engine/text.h"
#include "foundation/lan.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "tests/frontend_fixture.h"
#include "tests/versus_match_fixture.h"
#include "versus/popup_gameover_vs.h"
#include "versus/screen_maingame_vs.h"
#include "versus/vs_match.h"

namespace {

using namespace versus_test;

// --- the start handshake

TEST(VersusStart, TheHostSeedsAndSendsItsClockAndWaitsForTheGuest) {
  // begin() is left out, so the start dialog is still open and each half of the handshake can be
  // checked by itself.
  Match m(true);
  m.game.tap(kStartX, kStartY);
  m.game.run(100);
  const auto seed = m.g().multiplayer_state.game_seed;
  ASSERT_TRUE(seed);
  EXPECT_EQ(*seed, m.game.engine().epochSeconds());
  EXPECT_EQ(countOf(m.plain(), {1, *seed}), 1);
  EXPECT_TRUE(m.g().begin_game_popup) << "nothing runs until the guest pressed Start";
  EXPECT_EQ(m.g().begin_game_popup->btnYes->alpha, 0.5) << "Start dims";
  m.game.tap(kStartX, kStartY);
  EXPECT_EQ(countOf(m.plain(), {1, *seed}), 1) << "one half per game";
  // Tag 2 is the guest's START_C2S. The game begins only with both halves in, and the 800 ms that
  // follow give the dialog time to go.
  m.receive({2});
  m.game.run(800);
  EXPECT_TRUE(m.g().multiplayer_state.began_game);
  EXPECT_FALSE(m.g().begin_game_popup);
  EXPECT_TRUE(m.g().running());
}

TEST(VersusStart, TheGuestTakesTheHostsSeedOnceAndNothingElseReachesTheGenerator) {
  Match m(false);
  // Neither the lobby's late record nor a start without a whole seed counts.
  m.receive(json{{"1", 1}, {"playerNumber", 2}});
  // All three are led by tag 1 but fail the decoder: no field, a string, a fraction. Were one of
  // them to set done_server, the guest could start on a seed the host never sent.
  m.receive({1});
  m.receive({1, "42"});
  m.receive({1, 4.5});
  EXPECT_FALSE(m.g().multiplayer_state.done_server);
  m.receive({1, 777});
  EXPECT_EQ(m.g().multiplayer_state.game_seed, 777);
  eng::Rng expected(777);
  m.game.tap(kStartX, kStartY);
  m.game.run(800);
  EXPECT_EQ(countOf(m.plain(), {2}), 1);
  EXPECT_TRUE(m.g().running());
  // A resent host half after the game began: no reseeding.
  m.receive({1, 888});
  EXPECT_EQ(m.g().multiplayer_state.game_seed, 777);
}

// --- the state message and the bar

TEST(VersusState, TenStatesInThreeSecondsFromTheFirstFrameOnAndTheOpponentsKeptApart) {
  // The host sends its state under tag 3 and the guest under tag 4, and each reads the other's
  // tag, so the whole check runs once per role.
  for (bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "guest");
    Match m(host);
    eng::clearLoggedLines();
    m.game.run(3000);
    std::vector<json> states;
    for (const json& s : m.plain())
      if (s[0] == (host ? 3 : 4)) states.push_back(s);
    // Ten in 3000 ms is about one state every 300 ms; the tolerance of 1 covers where the first
    // and last of them fall.
    EXPECT_NEAR(static_cast<double>(states.size()), 10, 1);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), json({host ? 3 : 4, 0, 64, -1, 0}));
    // With 64 here and 32 assumed there, (64 - 32) / (64 + 32) gives 1/3.
    EXPECT_NEAR(m.g().barRatio(), 1.0 / 3, 1e-9) << "an unreported opponent counts as 32";
    // White takes 184 * (1 + ratio): 184 + 61.33 = 245.33 at 1/3, and nothing at -1.
    EXPECT_NEAR(m.g().bar->white->xScale, 184 + 184.0 / 3, 0.01);
    m.receive({host ? 4 : 3, 120, 0, 5000, 40});
    EXPECT_EQ(m.g().barRatio(), 1);
    EXPECT_EQ(m.g().multiplayer_state.other_deathTime, 5000);
    EXPECT_EQ(m.g().multiplayer_state.deathTime, -1) << "the opponent's death is not ours";
    m.receive({host ? 4 : 3, "x", 0, 5000, 40});
    // Well formed, but under the tag this side itself sends, so this side must not handle it.
    // Taking it would replace the opponent's 120 points with 1.
    m.receive({host ? 3 : 4, 1, 64, -1, 0});
    EXPECT_EQ(m.g().multiplayer_state.other_score, 120) << "malformed or the other side's";
  }
}

// --- the end of a game

TEST(VersusEnd, TheLightOutLosesSendsItsTimeAndTheOpponentsNoticeWins) {
  Match loser(true);
  loser.begin();
  loser.game.run(1000);
  const double died = misc_get("times_died");
  loser.lightOut();
  ASSERT_TRUE(loser.g().dead());
  const double t = loser.g().multiplayer_state.deathTime;
  EXPECT_GT(t, 0);
  EXPECT_FALSE(loser.g().multiplayer_state.win);
  // Tag 24 is GAMEOVER. It has to carry the very deathTime kept here, because the receiver
  // compares that number with its own death time to judge the result.
  EXPECT_EQ(countOf(loser.priority(), {24, t}), 1);
  EXPECT_EQ(misc_get("times_died"), died + 1);
  // The screen's pointer does not give access to params(), so it is cast to the versus panel; the
  // cast yields null if some other panel was shown.
  auto panel =
      std::dynamic_pointer_cast<popup_gameover_vs::PopupGameoverVs>(loser.g().popup_gameover);
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->params().win);
  loser.receive({25}, 3);
  EXPECT_FALSE(loser.g().multiplayer_state.win);
  // The winner now reports a radius of 0: the loser's bar is all black still.
  loser.receive({4, 0, 0, 5000, 0});
  loser.game.run(500);
  EXPECT_EQ(loser.g().barRatio(), -1);
  EXPECT_LT(loser.g().bar->white->xScale, 0.01);
}

TEST(VersusEnd, TheOpponentsGameoverWinsOnceAndIsAnsweredOnce) {
  Match winner(false);
  winner.begin();
  winner.game.run(1000);
  const double died = misc_get("times_died");
  winner.receive({24, 900.5}, 4);
  EXPECT_TRUE(winner.g().dead());
  EXPECT_TRUE(winner.g().multiplayer_state.win);
  EXPECT_TRUE(winner.g().credited());
  EXPECT_EQ(misc_get("times_died"), died + 1);
  winner.game.run(100);
  // Read after the extra 100 ms, since the winner's own notice goes out with its own death time
  // and not with the 900.5 it received.
  const double own = winner.g().multiplayer_state.deathTime;
  EXPECT_EQ(countOf(winner.priority(), {25}), 1);
  EXPECT_EQ(countOf(winner.priority(), {24, own}), 1) << "its own notice follows";
  auto panel =
      std::dynamic_pointer_cast<popup_gameover_vs::PopupGameoverVs>(winner.g().popup_gameover);
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->params().win);
  // A resent copy: answered by the rule, never credited again.
  winner.receive({24, 900.5}, 4);
  EXPECT_EQ(misc_get("times_died"), died + 1);
  EXPECT_TRUE(winner.g().multiplayer_state.win);
  EXPECT_EQ(USERDATA["hs"]["versus"]["wins"], 1);
}

TEST(VersusEnd, AGameoverIsJudgedByThisDevicesOwnDeathNotTheOpponentsReport) {
  Match m(true);
  m.begin();
  m.game.run(1000);
  m.lightOut();
  const double own = m.g().multiplayer_state.deathTime;
  // The opponent's state carries its own (larger) death time; it must not
  // replace ours.
  m.receive({4, 0, 0, own + 5000, 0});
  // The smaller time went out first. This one is 10 above our own, so we have lost and no 25
  // (GAMEOVER_CONFIRM) goes back.
  m.receive({24, own + 10}, 5);
  EXPECT_FALSE(m.g().multiplayer_state.win) << "ours went out first";
  EXPECT_EQ(countOf(m.priority(), {25}), 0);
  // Now 10 below our own, in a newer slot and with no confirm received: the result turns into a
  // win and the 25 is sent.
  m.receive({24, own - 10}, 6);
  EXPECT_TRUE(m.g().multiplayer_state.win) << "theirs went out first";
  EXPECT_EQ(countOf(m.priority(), {25}), 1);
}

// The two game clocks differ (pauses, the start): the winner's own notice
// may carry a time below the loser's death, and must not win the game back.
TEST(VersusEnd, TheWinnersOwnNoticeNeverTurnsTheResultAround) {
  for (bool confirmFirst : {true, false}) {
    SCOPED_TRACE(confirmFirst ? "confirm first" : "notice first");
    Match loser(true);
    loser.begin();
    // The game runs long enough for own - 500 to stay at 0 or above. The decoder refuses a
    // negative time, and the notice would then test nothing.
    loser.game.run(2000);
    loser.lightOut();
    const double own = loser.g().multiplayer_state.deathTime;
    if (confirmFirst) loser.receive({25}, 4);
    loser.receive({24, own - 500}, 5);
    // Here slot 4 arrives after slot 5, so a confirm must count even when a newer notice overtook
    // it. Until it comes, a time below ours reads as a win, as in the test above.
    if (!confirmFirst) loser.receive({25}, 4);
    EXPECT_FALSE(loser.g().multiplayer_state.win);
    // Both passes expect exactly 1, so a new Match has to start with its losses back at 0, and
    // neither order may count the loss twice.
    EXPECT_EQ(USERDATA["hs"]["versus"]["losses"], 1);
  }
  Match winner(false);
  winner.begin();
  winner.receive({24, 5000}, 4);
  winner.game.run(100);
  // A confirm settles a loss for a device that sent its notice first. This game was already won
  // through slot 4, so the same message must leave win alone.
  winner.receive({25}, 5);
  EXPECT_TRUE(winner.g().multiplayer_state.win) << "the first notice decided it";
}

TEST(VersusEnd, ConfirmsAndNoticesOfAnEarlierGameNeverEndTheNewOne) {
  Match m(true);
  m.begin();
  // A confirm with no notice of ours behind it.
  m.receive({25}, 2);
  EXPECT_FALSE(m.g().dead());
  m.game.run(500);
  m.receive({24, 400}, 3);
  m.game.run(100);
  ASSERT_TRUE(m.g().dead());
  m.pressRestart();
  m.receive({6});
  m.game.run(100);
  ASSERT_FALSE(m.g().dead()) << "the restart handshake completed";
  // This is an exact copy of the old notice, slot included. The confirm after it has a fresh slot,
  // so its slot cannot give it away; it must fail because this game has sent no notice to confirm.
  m.receive({24, 400}, 3);
  m.receive({25}, 9);
  m.game.run(100);
  EXPECT_FALSE(m.g().dead());
  EXPECT_TRUE(m.g().running());
}

// --- restart

TEST(VersusRestart, BothHalvesStartTheNextGameAndResentHalvesChangeNothing) {
  Match host(true);
  host.begin();
  host.lightOut();
  host.pressRestart();
  // Read after the press, so the message has to carry the seed the host itself now holds for the
  // next game.
  const auto seed = host.g().multiplayer_state.game_seed;
  EXPECT_EQ(countOf(host.plain(), {5, *seed}), 1);
  EXPECT_TRUE(host.g().dead()) << "waits for the guest";
  host.receive({6});
  EXPECT_FALSE(host.g().dead());
  EXPECT_EQ(host.g().meterLevel(), 0);
  host.game.run(100);
  // The game is already running, so this 6 belongs to a restart that is over. If the flag stayed
  // set, the next restart could go ahead without waiting for the guest.
  host.receive({6});
  EXPECT_FALSE(host.g().multiplayer_state.restart_done_client) << "a copy of the done half";
}

TEST(VersusRestart, TheGuestReseedsFromTheHostsRestartOnlyOnce) {
  Match guest(false);
  guest.begin();
  guest.lightOut();
  // The host's half comes before the guest has pressed: the seed is taken at once, but the game
  // stays ended until the press below.
  guest.receive({5, 4242});
  EXPECT_EQ(guest.g().multiplayer_state.game_seed, 4242);
  EXPECT_TRUE(guest.g().dead());
  guest.pressRestart();
  EXPECT_EQ(countOf(guest.plain(), {6}), 1);
  EXPECT_FALSE(guest.g().dead());
  guest.receive({5, 5151});
  EXPECT_EQ(guest.g().multiplayer_state.game_seed, 4242);
  EXPECT_FALSE(guest.g().multiplayer_state.restart_done_server);
}

// --- pause

TEST(VersusPause, AHoldPausesBothAndResumeWaitsForTheOther) {
  Match m(false);
  m.begin();
  m.game.touch(eng::TouchPhase::Began, 600, 150);
  m.game.run(600);
  EXPECT_TRUE(m.g().paused());
  EXPECT_EQ(countOf(m.plain(), {7}), 1);
  m.g().pause->popup->ev_play({});
  EXPECT_EQ(countOf(m.plain(), {9}), 1);
  EXPECT_FALSE(m.g().pause->popup->item("resume")->live) << "dimmed until the host resumes";
  EXPECT_TRUE(m.g().paused());
  // Tag 8 is the host's resume half. The decoder demands one whole number with it, so a bare 8
  // would be refused and the menu would stay.
  m.receive({8, 1234567});
  m.game.run(700);
  EXPECT_FALSE(m.g().paused());
  EXPECT_TRUE(m.g().pause->countingDown());
  // The countdown that began when the menu closed has to run out before play goes on.
  m.game.run(3200);
  EXPECT_TRUE(m.g().running());
}

TEST(VersusPause, AReceivedPauseOpensTheMenuAndClearsEarlierResumes) {
  Match m(true);
  m.begin();
  // This 9 comes while the game runs. If the pause that follows did not clear it, the host's
  // single press would find the guest's half already in and resume alone.
  m.receive({9});
  m.receive({7});
  m.game.run(100);
  EXPECT_TRUE(m.g().paused());
  EXPECT_FALSE(m.g().multiplayer_state.pause_done_client);
  m.g().pause->popup->ev_play({});
  EXPECT_TRUE(m.g().paused()) << "both must press again";
}

TEST(VersusPause, TheBackKeyPausesHereAloneAndResumesHereAlone) {
  Match m(true);
  m.begin();
  EXPECT_TRUE(m.game.backKey());
  m.game.run(1100);
  EXPECT_TRUE(m.g().paused());
  EXPECT_EQ(countOf(m.plain(), {7}), 0);
  m.g().pause->popup->ev_play({});
  m.game.run(700);
  EXPECT_FALSE(m.g().paused()) << "no handshake for a pause the opponent never heard of";
  EXPECT_EQ(countOf(m.plain(), {8, *m.g().multiplayer_state.game_seed}), 0);
}

TEST(VersusPause, ADeviceThatPlaysOnAnswersAResumeSoTheOtherIsNotStuck) {
  Match m(true);
  m.begin();
  m.receive({9});
  EXPECT_EQ(countOf(m.plain(), {8, *m.g().multiplayer_state.game_seed}), 1);
  // The count stays at 1: a repeated 9 gets no second answer.
  m.receive({9});
  EXPECT_EQ(countOf(m.plain(), {8, *m.g().multiplayer_state.game_seed}), 1);
}

// --- the tutorial halt

TEST(VersusHalt, AnOverlayThatANewerCloseOvertookNeverComes) {
  Match m(false);
  m.begin();
  // With no overlay open, this close still leaves its mark: slot 11 is now the newest one heard,
  // and later halts are measured against it.
  m.receive({27}, 11);
  EXPECT_FALSE(m.g().intut_popup) << "a close without a card";
  m.receive({26}, 12);
  m.receive({26}, 12);
  ASSERT_TRUE(m.g().intut_popup);
  EXPECT_EQ(m.g().layer_intut->numChildren(), 1u) << "one overlay";
  m.game.run(100);
  EXPECT_FALSE(m.g().running());
  m.receive({27}, 14);
  EXPECT_FALSE(m.g().intut_popup);
  // Slot 13 is older than the close in slot 14, so the halt is dropped. Opening it would leave an
  // overlay whose close has already gone by.
  m.receive({26}, 13);
  EXPECT_FALSE(m.g().intut_popup) << "came before the close that overtook it";
  m.receive({26}, 15);
  EXPECT_TRUE(m.g().intut_popup);
}

TEST(VersusHalt, ThisDevicesOwnCardHaltsTheOpponent) {
  Match m(true);
  // A record that has not seen the first match's cards.
  for (const char* card : {"tut_versus_1", "tut_versus_2", "tut_enemies", "tut_pause"})
    misc_set(card, 0);
  m.begin();
  m.game.run(200);
  ASSERT_TRUE(m.g().tutorial().hasPauseTutorialPopup);
  EXPECT_EQ(countOf(m.priority(), {26}), 1);
  EXPECT_EQ(countOf(m.priority(), {27}), 0);
  EXPECT_FALSE(m.g().running());
}

TEST(VersusHalt, SlotsWrap) {
  // Slot numbers start over, so 2 counts as after 98 although it is smaller. A slot is not after
  // itself, which is what keeps a duplicate out.
  EXPECT_TRUE(vs_match::slotAfter(2, 98));
  EXPECT_TRUE(vs_match::slotAfter(5, 4));
  EXPECT_FALSE(vs_match::slotAfter(4, 5));
  EXPECT_FALSE(vs_match::slotAfter(98, 2));
  EXPECT_FALSE(vs_match::slotAfter(7, 7));
}

// --- who may speak, and losing the peer

TEST(VersusPeer, TheHostHearsOnlyItsOwnGuest) {
  Match m(true);
  m.begin();
  // The last argument is the sender's clientID. 9 is not the host's guest, so neither the game
  // over, nor the pause, nor the drop may have an effect.
  m.receive({24, 100}, 5, 9);
  m.receive({7}, std::nullopt, 9);
  m.raise(NETPAIR_PLAYER_DROPPED, {{"clientID", 9}, {"message", "timeout"}});
  m.game.run(100);
  EXPECT_FALSE(m.g().dead());
  EXPECT_FALSE(m.g().paused());
  EXPECT_TRUE(m.g().multiplayer);
  EXPECT_TRUE(LAN_TABLE.server_client);
}

TEST(VersusPeer, TheHostLosingItsGuestSaysWhyAndPausesWithoutResume) {
  Match m(true);
  m.begin();
  m.raise(NETPAIR_PLAYER_DROPPED, {{"clientID", kGuestId}, {"message", "timeout"}});
  m.game.run(1100);
  EXPECT_EQ(Game::count("player dropped because timeout"), 1);
  EXPECT_FALSE(LAN_TABLE.server_client);
  EXPECT_FALSE(m.g().multiplayer);
  EXPECT_FALSE(lan_isServer());
  EXPECT_TRUE(m.g().paused());
  EXPECT_FALSE(m.g().pause->popup->item("resume")->live);
  // States sent while the link was up are cleared away, so that whatever is found below was sent
  // after the loss.
  eng::clearLoggedLines();
  m.game.run(1000);
  EXPECT_TRUE(plainSent(true).empty()) << "no state without a link";
}

TEST(VersusPeer, TheGuestLosingTheLinkOrHearingQuitPausesWithoutResume) {
  for (const char* how : {"disconnected", "quit"}) {
    SCOPED_TRACE(how);
    Match m(false);
    m.begin();
    if (std::string(how) == "quit")
      m.receive({10});
    else
      m.raise(NETPAIR_DISCONNECTED, {{"message", "timeout"}});
    m.game.run(1100);
    EXPECT_FALSE(m.g().multiplayer);
    EXPECT_TRUE(m.g().paused());
    EXPECT_FALSE(m.g().pause->popup->item("resume")->live);
    if (std::string(how) != "quit") {
      EXPECT_EQ(Game::count("connection failed, redisplay menu"), 1);
    }
    // Alone now: resume is gone, restart would reset at once.
    EXPECT_FALSE(m.g().pause->popup->item("resume")->live);
  }
}

TEST(VersusPeer, LeavingSendsQuitStopsTheLinkAndLeavesNoListener) {
  Match m(false);
  m.begin();
  m.g().pause->popup->ev_menu({});
  EXPECT_EQ(countOf(m.plain(), {10}), 1);
  EXPECT_FALSE(lan_isClient());
  m.game.run(1500);
  EXPECT_EQ(m.game.current(), "screen_mainmenu");
  EXPECT_TRUE(LAN_TABLE.events.empty());
  EXPECT_EQ(eng::events().count(NETPAIR_RECEIVED), 0u);
}

// Alone after a QUIT, the screen leaves without stopping the link: its own
// listeners go with it, and nothing reaches it afterwards.
TEST(VersusPeer, AScreenThatIsGoneHearsNothing) {
  Match m(false);
  m.begin();
  m.receive({10});
  m.game.run(1100);
  m.g().pause->popup->ev_menu({});
  m.game.run(1500);
  ASSERT_EQ(m.game.current(), "screen_mainmenu");
  EXPECT_TRUE(lan_isClient()) << "left for the link's own time-out";
  EXPECT_TRUE(LAN_TABLE.events.empty());
  // The link is still up, so these events can really be raised. A listener left behind would act
  // for a screen that is gone.
  m.receive({24, 100}, 3);
  m.raise(NETPAIR_DISCONNECTED, {{"message", "timeout"}});
  m.game.run(100);
  EXPECT_EQ(Game::count("connection failed, redisplay menu"), 0);
  EXPECT_EQ(m.game.current(), "screen_mainmenu");
}

TEST(VersusPeer, TheBeginDialogsExitLeavesWithTheVersusPage) {
  Match m(true);
  m.game.tap(445, kStartY);
  m.game.run(600);
  EXPECT_EQ(countOf(m.plain(), {10}), 1);
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_mainmenu fade 200 {\"startidx\":2}");
}

// --- kills feed the meter

TEST(VersusMeter, ATapOfThreeDarkmitesFillsItAndItStopsAtItsTop) {
  Match m(true, false);
  m.game.run(200);
  // The three stand at x 100, 101 and 102, close enough for the one tap at 101 to hit them all.
  for (int i = 0; i < 3; ++i)
    m.g().place({{"place", "enemy_tap"}, {"level", 1}, {"x", 100 + i}, {"y", 100}});
  m.game.tap(101, 100);
  m.game.run(100);
  EXPECT_EQ(m.g().meterLevel(), 7);
  // 7 + 5000 is held at 1000. The state decoder refuses a meter level above 1000, so a higher
  // value here would cost the peer the whole state message.
  m.g().addMeter(5000);
  EXPECT_EQ(m.g().meterLevel(), 1000);
}

}  // namespace
