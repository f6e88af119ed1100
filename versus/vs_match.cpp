#include "versus/vs_match.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/events.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/lan.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "versus/link_wire.h"
#include "versus/screen_maingame_vs.h"
#include "versus/vs_messages.h"

namespace vs_match {

using nlohmann::json;

namespace {

using vs_messages::Tag;
namespace msg = vs_messages;

json bare(Tag tag) {
  return msg::encode(msg::Bare{tag});
}

json seeded(Tag tag, std::int64_t seed) {
  return msg::encode(msg::Seeded{tag, seed});
}

constexpr int kSlotRange = 99;

void listen(VsGame& g, const char* name, std::function<void(const eng::Event&)> fn) {
  const eng::ListenerId id = eng::events().add(name, std::move(fn));
  lan_addEvent(name, id);
  g.linkListeners.emplace_back(name, id);
}

// Listeners outlive nothing: each holds the screen weakly.
std::function<void(const eng::Event&)> forScreen(VsGame& g, void (*fn)(VsGame&, const json& data)) {
  std::weak_ptr<eng::Node> weak = g.weak_from_this();
  return [weak, fn](const eng::Event& ev) {
    auto keep = weak.lock();
    if (!keep) return;
    auto& screen = static_cast<VsGame&>(*keep);
    if (screen.cleaned()) return;
    fn(screen, ev.data);
  };
}

std::int64_t newSeed() {
  return eng::Engine::current().epochSeconds();
}

void seedWith(VsGame& g, std::int64_t seed) {
  g.multiplayer_state.game_seed = seed;
  eng::rng().seed(static_cast<std::uint64_t>(seed));
}

void startIfBoth(VsGame& g, bool fromPause) {
  MatchState& m = g.multiplayer_state;
  if (!m.done_server || !m.done_client || m.began_game) return;
  m.began_game = true;
  game_trace::traceEvent("begin", g.currentTime, {{"seed", m.game_seed.value_or(0)}});
  g.hideBeginGamePopup();
  if (fromPause && g.paused()) g.hidePause();
}

void resumeIfBoth(VsGame& g) {
  MatchState& m = g.multiplayer_state;
  if (!m.pause_done_server || !m.pause_done_client) return;
  if (g.paused() && !g.pause->hidingPause) g.hidePause();
  g.pause->popup->setEnabled("resume", true);
}

void restartIfBoth(VsGame& g) {
  const MatchState& m = g.multiplayer_state;
  if (m.restart_done_server && m.restart_done_client) g.reset();
}

// This device's half of the start or the restart, once per game: the host
// draws the new seed, seeds itself and sends it; the guest only says so.
void pressHalf(VsGame& g, bool& hostDone, bool& guestDone, Tag hostTag, Tag guestTag) {
  if (isHost()) {
    if (hostDone) return;
    hostDone = true;
    seedWith(g, newSeed());
    sendPlain(seeded(hostTag, *g.multiplayer_state.game_seed));
  } else if (!guestDone) {
    guestDone = true;
    sendPlain(bare(guestTag));
  }
}

// --- one message of each kind

// A start without a whole seed was refused by the decoder: it never reaches
// the generator.
void takeStartS2C(VsGame& g, std::int64_t seed) {
  MatchState& s = g.multiplayer_state;
  // Once the host's half is in, a copy of it must not reseed the game.
  if (s.began_game || s.done_server) return;
  seedWith(g, seed);
  s.done_server = true;
  startIfBoth(g, true);
}

void takeStartC2S(VsGame& g) {
  MatchState& s = g.multiplayer_state;
  if (s.began_game || s.done_client) return;
  s.done_client = true;
  startIfBoth(g, true);
}

void takeState(VsGame& g, const msg::State& state) {
  MatchState& s = g.multiplayer_state;
  s.other_score = state.points;
  s.other_life = state.radius;
  s.other_deathTime = state.deathTime;
  s.other_meter_level = state.meter_level;
}

void takeRestart(VsGame& g, std::optional<std::int64_t> seed) {
  const bool fromHost = seed.has_value();
  MatchState& s = g.multiplayer_state;
  // The halves of the handshake that began this game, come again while it
  // runs.
  if (g.guards.restartDone && !g.dead()) return;
  if (fromHost) {
    if (s.restart_done_server) return;
    seedWith(g, *seed);
    s.restart_done_server = true;
  } else {
    if (s.restart_done_client) return;
    s.restart_done_client = true;
  }
  restartIfBoth(g);
}

void takePause(VsGame& g) {
  MatchState& s = g.multiplayer_state;
  s.pause_done_server = s.pause_done_client = false;
  // A pause of both devices: this one's resume now needs the opponent's.
  g.localPause = false;
  // A game that is over has nothing to pause; its answer to the resume
  // lets the opponent go on.
  if (g.dead()) return;
  if (!g.paused())
    g.showPause();
  else
    g.pause->popup->setEnabled("resume", true);
}

void takeUnpause(VsGame& g, bool fromHost) {
  MatchState& s = g.multiplayer_state;
  if (!s.began_game) return;
  bool& theirs = fromHost ? s.pause_done_server : s.pause_done_client;
  if (!g.paused() || g.localPause) {
    // This device plays on: it answers, so the opponent is never left
    // waiting behind a dimmed resume for a press that will not come.
    if (theirs) return;
    theirs = true;
    bool& mine = fromHost ? s.pause_done_client : s.pause_done_server;
    mine = true;
    if (isHost())
      sendPlain(seeded(Tag::UNPAUSE_S2C, s.game_seed.value_or(0)));
    else
      sendPlain(bare(Tag::UNPAUSE_C2S));
    return;
  }
  if (theirs) return;
  theirs = true;
  resumeIfBoth(g);
}

void takeGameover(VsGame& g, double time) {
  const std::optional<double> t = time;
  Guards& guards = g.guards;
  // A copy from a game that was restarted since.
  if (std::find(guards.pastOpponentDeaths.begin(), guards.pastOpponentDeaths.end(), *t) !=
      guards.pastOpponentDeaths.end())
    return;
  MatchState& s = g.multiplayer_state;
  s.other_deathTime = *t;
  game_trace::traceEvent("gameover_received", g.currentTime, {{"time", *t}});
  if (!g.dead()) {
    guards.wonByMessage = true;
    g.endAsWin();
    sendPriority(bare(Tag::GAMEOVER_CONFIRM));
    return;
  }
  // The winner's notice after its confirm: this device lost, whatever the
  // two game clocks (which pauses and the start set apart) say.
  if (guards.confirmedLoss || guards.wonByMessage) return;
  // Both lights went out: compared with this device's own death, the
  // earlier light lost.
  if (s.deathTime < 0 || s.deathTime < *t) return;
  s.win = true;
  sendPriority(bare(Tag::GAMEOVER_CONFIRM));
}

void takeGameoverConfirm(VsGame& g) {
  // A confirm answers this game's GAMEOVER; one that comes before it was
  // sent belongs to an earlier game.
  if (!g.dead() || !g.gameoverSent || g.guards.wonByMessage) return;
  g.multiplayer_state.win = false;
  g.guards.confirmedLoss = true;
}

void takeHalt(VsGame& g, Tag tag, std::optional<int> slot) {
  Guards& guards = g.guards;
  if (tag == Tag::SEND_ENDED_INTUT) {
    if (slot && (!guards.lastHaltEndSlot || slotAfter(*slot, *guards.lastHaltEndSlot)))
      guards.lastHaltEndSlot = slot;
    g.closeInTutPopup();
    return;
  }
  // Overtaken by a newer "closed": that card is gone already.
  if (slot && guards.lastHaltEndSlot && !slotAfter(*slot, *guards.lastHaltEndSlot)) return;
  g.showInTutPopup();
}

}  // namespace

bool slotAfter(int a, int b) {
  const int d = ((a - b) % kSlotRange + kSlotRange) % kSlotRange;
  return d > 0 && d < kSlotRange / 2;
}

std::int64_t SendIds::idOf(int slot) {
  if (!newest_) return *(newest_ = slot);
  const int newestSlot =
      static_cast<int>(((*newest_ - 1) % kSlotRange + kSlotRange) % kSlotRange) + 1;
  const int ahead = ((slot - newestSlot) % kSlotRange + kSlotRange) % kSlotRange;
  if (slotAfter(slot, newestSlot)) return *(newest_ = *newest_ + ahead);
  // The newest again, or an older send's copy.
  return *newest_ - (ahead == 0 ? 0 : kSlotRange - ahead);
}

bool isHost() {
  return lan_isServer();
}

void install(VsGame& g) {
  if (isHost()) {
    listen(g, NETPAIR_RECEIVED, forScreen(g, onReceived));
    listen(g, NETPAIR_PLAYER_DROPPED, forScreen(g, onHostPlayerDropped));
  } else {
    listen(g, NETPAIR_RECEIVED, forScreen(g, onReceived));
    auto lost = [](VsGame& screen, const json&) { onGuestLinkLost(screen); };
    listen(g, NETPAIR_CONNECTION_FAILED, forScreen(g, lost));
    listen(g, NETPAIR_DISCONNECTED, forScreen(g, lost));
  }
}

void onReceived(VsGame& g, const json& data) {
  if (!g.multiplayer || !data.is_object()) return;
  const bool host = isHost();
  if (host) {
    // Only the guest that joined this host's match speaks here.
    const auto id = netpair::wholeNumber(recordField(data, "clientID"));
    if (!LAN_TABLE.server_client || !id || *id != LAN_TABLE.server_client->clientID()) return;
  }
  const msg::Decoded decoded = msg::decode(recordField(data, "message"));
  if (!decoded) {
    // The lobby's own messages come late now and then; anything else
    // refused is worth a line.
    if (!decoded.notGameMessage()) eng::logLine("versus: message refused: " + decoded.reason);
    return;
  }
  const msg::Message& m = *decoded.message;
  const Tag tag = msg::tagOf(m);
  if (!msg::handledBy(host ? msg::Side::Host : msg::Side::Guest, tag)) return;
  std::optional<int> slot;
  std::optional<attack_exchange::CopyId> copy;
  if (const auto s = netpair::wholeNumber(recordField(data, "slot"))) {
    slot = static_cast<int>(*s);
    // Every priority send moves the count on, whatever it carries.
    if (*s >= 1 && *s <= kSlotRange)
      copy = static_cast<attack_exchange::CopyId>(g.sendIds.idOf(*slot));
  }
  if (attack_exchange::isAttackTag(tag)) {
    g.attacks->exchange().receive(m, copy);
    return;
  }
  switch (tag) {
    case Tag::START_S2C:
      takeStartS2C(g, std::get<msg::Seeded>(m).seed);
      break;
    case Tag::START_C2S:
      takeStartC2S(g);
      break;
    case Tag::FULLSTATE:
    case Tag::CURRSTATE:
      takeState(g, std::get<msg::State>(m));
      break;
    case Tag::RESTART_S2C:
      takeRestart(g, std::get<msg::Seeded>(m).seed);
      break;
    case Tag::RESTART_C2S:
      takeRestart(g, std::nullopt);
      break;
    case Tag::PAUSE:
      takePause(g);
      break;
    case Tag::UNPAUSE_S2C:
      takeUnpause(g, true);
      break;
    case Tag::UNPAUSE_C2S:
      takeUnpause(g, false);
      break;
    case Tag::QUIT:
      g.multiplayer = false;
      g.showPauseWithoutResume();
      break;
    case Tag::GAMEOVER:
      takeGameover(g, std::get<msg::GameOver>(m).currentTime);
      break;
    case Tag::GAMEOVER_CONFIRM:
      takeGameoverConfirm(g);
      break;
    case Tag::SEND_BEGAN_INTUT:
    case Tag::SEND_ENDED_INTUT:
      takeHalt(g, tag, slot);
      break;
    default:
      break;
  }
}

void onGuestLinkLost(VsGame& g) {
  eng::logLine("connection failed, redisplay menu");
  g.multiplayer = false;
  lan_stopClient();
  g.showPauseWithoutResume();
}

void onHostPlayerDropped(VsGame& g, const json& data) {
  // Another device that reached the host at link level is none of its
  // match's business.
  const auto id = netpair::wholeNumber(recordField(data, "clientID"));
  if (!LAN_TABLE.server_client || !id || *id != LAN_TABLE.server_client->clientID()) return;
  const json& why = recordField(data, "message");
  eng::logLine("player dropped because " + (why.is_string() ? why.get<std::string>() : ""));
  LAN_TABLE.server_client.reset();
  g.multiplayer = false;
  lan_stopServer();
  g.showPauseWithoutResume();
}

void pressStart(VsGame& g) {
  if (g.hidingBGP) return;
  if (!g.multiplayer) {
    g.hideBeginGamePopup();
    return;
  }
  MatchState& s = g.multiplayer_state;
  pressHalf(g, s.done_server, s.done_client, Tag::START_S2C, Tag::START_C2S);
  startIfBoth(g, false);
  if (!s.began_game && g.begin_game_popup) g.begin_game_popup->disableButton("yes");
}

void pressResume(VsGame& g) {
  if (g.pause->hidingPause) return;
  if (!g.multiplayer || g.localPause) {
    g.localPause = false;
    g.hidePause();
    return;
  }
  MatchState& s = g.multiplayer_state;
  if (!s.began_game) {
    pressStart(g);
    if (s.began_game && g.paused() && !g.pause->hidingPause) g.hidePause();
    return;
  }
  if (isHost()) {
    s.pause_done_server = true;
    sendPlain(seeded(Tag::UNPAUSE_S2C, s.game_seed.value_or(0)));
  } else {
    s.pause_done_client = true;
    sendPlain(bare(Tag::UNPAUSE_C2S));
  }
  if (s.pause_done_server && s.pause_done_client)
    resumeIfBoth(g);
  else
    g.pause->popup->setEnabled("resume", false);
}

void pressRestart(VsGame& g) {
  MatchState& s = g.multiplayer_state;
  s.win = false;
  if (!g.multiplayer) {
    g.reset();
    return;
  }
  pressHalf(g, s.restart_done_server, s.restart_done_client, Tag::RESTART_S2C, Tag::RESTART_C2S);
  restartIfBoth(g);
}

void pauseByHold(VsGame& g) {
  g.localPause = false;
  if (!g.multiplayer) return;
  MatchState& s = g.multiplayer_state;
  s.pause_done_server = s.pause_done_client = false;
  sendPlain(bare(Tag::PAUSE));
}

void sendState(VsGame& g) {
  msg::State state;
  state.tag = isHost() ? Tag::FULLSTATE : Tag::CURRSTATE;
  state.points = g.points;
  state.radius = g.dead() ? 0 : g.field->light->r_radius;
  state.deathTime = g.deathTime;
  state.meter_level = g.meterLevel();
  sendPlain(msg::encode(state));
}

void sendGameover(VsGame& g, double currentTime) {
  sendPriority(msg::encode(msg::GameOver{currentTime}));
  g.gameoverSent = true;
  game_trace::traceEvent("gameover_sent", currentTime);
}

void quitAndStop(VsGame& g) {
  if (!g.multiplayer) return;
  // Off first: the link's own reports of the stop find nothing to do.
  g.multiplayer = false;
  sendPlain(bare(Tag::QUIT));
  if (isHost())
    lan_stopServer();
  else
    lan_stopClient();
}

void newGame(VsGame& g) {
  MatchState& s = g.multiplayer_state;
  if (s.other_deathTime >= 0) g.guards.pastOpponentDeaths.push_back(s.other_deathTime);
  s.other_deathTime = -1;
  s.deathTime = -1;
  s.restart_done_server = s.restart_done_client = false;
  g.guards.restartDone = true;
  g.guards.wonByMessage = g.guards.confirmedLoss = false;
  g.gameoverSent = false;
}

void dropListeners(VsGame& g) {
  for (const auto& [name, id] : g.linkListeners) {
    // Only what is still this screen's: a screen after it may have
    // recorded its own under the name.
    auto recorded = LAN_TABLE.events.find(name);
    if (recorded != LAN_TABLE.events.end() && recorded->second == id) lan_removeEvent(name);
  }
  g.linkListeners.clear();
}

tutpopups::Callbacks haltHooks() {
  tutpopups::Callbacks halt;
  halt.onOpen = [] { sendPriority(bare(Tag::SEND_BEGAN_INTUT)); };
  halt.onClose = [] { sendPriority(bare(Tag::SEND_ENDED_INTUT)); };
  return halt;
}

void sendPlain(const json& message) {
  if (isHost()) {
    if (LAN_TABLE.server_client) LAN_TABLE.server_client->send(message);
  } else if (lan_isClient() && LAN_TABLE.client) {
    LAN_TABLE.client->send(message);
  }
}

void sendPriority(const json& message) {
  lan_sendToOtherPriority(message);
}

}  // namespace vs_match
