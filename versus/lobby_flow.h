// What both lobby screens do with the link: the host's side (making the
// server and taking the one guest that joins) and the guest's (making the
// client and trying, without end, to join the first host it hears). Each
// listener is recorded with the link glue, so stopping the link removes it
// and the versus game screen's own listener of an event replaces it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace lobby_flow {

// What the host sends the guest as soon as it joined; nothing reads it.
nlohmann::json firstMessage();
// The host's announced status before and after the guest joined.
inline constexpr const char* STATUS_WAITING = "1 Player";
inline constexpr const char* STATUS_FULL = "2 Players";
// The game screens' parameters for a versus match.
nlohmann::json matchParams();

// Makes the server. When a guest joins, the host keeps it as its peer, sends
// it the first message, announces "2 Players", stops listening for joiners
// (later ones are not handled) and calls `joined`.
void host(std::function<void()> joined);

struct GuestHooks {
  std::function<void()> failed;     // an attempt got no reply; another starts
  std::function<void()> connected;  // the handshake succeeded
};
// Makes the client and starts the first attempt.
void join(GuestHooks hooks);

// The guest, once connected: the first message whose element 1 is the text
// of the versus game screen opens that screen; every other message is
// ignored. The listener goes once it opened the screen.
void awaitScene();

// Stops whichever side of the link runs.
void stopLink();

// A hook for the link's listeners, which outlive the lobby's scene (the game
// screen replaces them): it runs the step only while the lobby stands.
template <typename Lobby>
std::function<void()> whileAlive(std::weak_ptr<Lobby> lobby, void (Lobby::*step)()) {
  return [lobby, step] {
    if (auto self = lobby.lock()) ((*self).*step)();
  };
}

}  // namespace lobby_flow
