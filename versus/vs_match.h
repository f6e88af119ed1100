// How the two devices of a versus match keep their games in step: the start
// handshake with the host's seed, pause and the resume handshake, the end of
// a game and who won, the restart handshake with a new seed, the halt while
// the opponent reads a tutorial card, QUIT and the loss of the peer. Both
// sides run the same code; the host is the device running the link's server.
//
// Everything that arrives comes from the network, so the handlers trust
// nothing: the host hears only its own guest, every message is checked
// before it acts, and the copies the link may deliver late (a resent half of
// a handshake, an earlier game's GAMEOVER or confirm, a halt that a newer
// "tutorial closed" has overtaken) change nothing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "gameplay/tutpopups.h"

namespace screen_maingame_vs {
class VsGame;
}

namespace vs_match {

using screen_maingame_vs::VsGame;

// The match record of the screen (`multiplayer_state`).
struct MatchState {
  // The start handshake: the host, the guest pressed Start; both did.
  bool done_server = false, done_client = false, began_game = false;
  // The host's calendar second at Start and at each Restart.
  std::optional<std::int64_t> game_seed;
  bool restart_done_server = false, restart_done_client = false;
  bool pause_done_server = false, pause_done_client = false;
  // This device won the current game.
  bool win = false;
  // This device's own death time: -1 until its game-over step. The
  // opponent's is kept apart, so a state message never moves the mark a
  // GAMEOVER is judged by.
  double deathTime = -1;
  double other_score = 0;
  std::optional<double> other_life;  // none until the first state
  double other_meter_level = 0;
  double other_deathTime = -1;
};

// What tells a late copy from a message of the current game.
struct Guards {
  // The slot of the newest "tutorial closed" handled: a halt in an older
  // slot came before it and is over.
  std::optional<int> lastHaltEndSlot;
  // The opponent's death times of earlier games: a GAMEOVER carrying one
  // belongs to a game already restarted.
  std::vector<double> pastOpponentDeaths;
  // The restart handshake that began this game completed: its halves
  // arriving again are copies.
  bool restartDone = false;
  // This game ended by the opponent's GAMEOVER while it still ran: that
  // first notice decided it, and no confirm takes the win back.
  bool wonByMessage = false;
  // The opponent confirmed this device's GAMEOVER: its own notice that
  // follows is the winner's, not a light that went out first.
  bool confirmedLoss = false;
};

// The priority slots run 1 to 99 and wrap; `a` came after `b` when it lies
// less than half the range ahead.
bool slotAfter(int a, int b);

// The link numbers the opponent's priority sends by slot, and every copy of
// one send carries its slot; after 99 sends the slots come round again. Read
// against the newest slot heard, a slot unwraps to a running count: the same
// for each copy of a send (as long as fewer than half the range of newer
// sends came between), a new one for the send that takes the slot next.
class SendIds {
 public:
  std::int64_t idOf(int slot);

 private:
  std::optional<std::int64_t> newest_;
};

bool isHost();

// The link's listeners of the screen, recorded with the link glue; and
// their removal when the screen goes.
void install(VsGame& g);
void dropListeners(VsGame& g);
// A netpairReceived event's data ({message, clientID on the host, slot for
// a priority message}).
void onReceived(VsGame& g, const nlohmann::json& data);
void onGuestLinkLost(VsGame& g);
void onHostPlayerDropped(VsGame& g, const nlohmann::json& data);

// The local presses and steps that speak to the peer.
void pressStart(VsGame& g);
void pressResume(VsGame& g);
void pressRestart(VsGame& g);
void pauseByHold(VsGame& g);
void sendState(VsGame& g);
void sendGameover(VsGame& g, double currentTime);
// QUIT to the peer and this side of the link stopped (linked games only).
void quitAndStop(VsGame& g);
// A new game began: the opponent's last death belongs to the past.
void newGame(VsGame& g);

// Every tutorial card of the screen tells the opponent it opened and closed,
// so the opponent halts meanwhile.
tutpopups::Callbacks haltHooks();

// The two channels: one datagram, or acknowledged and resent.
void sendPlain(const nlohmann::json& message);
void sendPriority(const nlohmann::json& message);

}  // namespace vs_match
