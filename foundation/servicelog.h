// The local stand-ins of the outside services (game services, the social
// network, the store...): whether the player is logged in to each, and a log
// of every call that reaches one, for scripted runs and their checks.
//
// Every service starts a run in one state (logged out unless the launcher
// says otherwise), and a login asked for during the run succeeds. The log
// holds one JSON object a line, e.g.
//   {"service":"gameservices","call":"postScore","board":"normal_points","value":12}
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace servicelog {

// Puts every service back to the start of a run: all logged in or all logged
// out, whatever logins and logouts happened since.
void resetServices(bool loggedIn);
bool loggedIn(const std::string& service);
// The stand-ins answer at once, and a login always succeeds.
void logIn(const std::string& service);
void logOut(const std::string& service);

// Appends to `path` from now on (the file is made when missing). False, with
// the reason in `error`, when it cannot be opened for writing; the log is
// then off.
bool openLog(const std::string& path, std::string* error = nullptr);
void closeLog();
bool logOpen();
// Why a call of the log opened last did not reach its file (a full disk, a
// device that takes nothing), from the first that did not; empty while every
// call did. Closing the log may still find one.
std::string logFailure();

}  // namespace servicelog

// Appends one call as a line of the log, keys in the order given, when a log
// is open. Each line reaches the file before this returns, so a run that
// crashes keeps what led up to it.
void serviceLog(const nlohmann::ordered_json& call);
