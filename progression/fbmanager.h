// The social-network manager: the game's one session with the social
// network, the status text the login popup shows, and the four kinds of feed
// post (the daily share, the survival brag, an unlocked achievement and a new
// best time).
//
// A post made while logged out starts the login and waits as the one pending
// post; it goes out once the player's profile has arrived. A later post made
// before that replaces it, and the replaced callback is never called. Once a
// post is sent its callback travels with its request, so each answer
// completes the post that asked for it and no other.
//
// Every callback receives {"success": true|false}. The manager holds no
// token: the bridge keeps the session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "progression/socialbridge.h"

namespace fbmanager {

// The status texts; the logged-in one is followed by the first name.
inline constexpr const char* LOGGING_IN = "Logging in...";
inline constexpr const char* LOGGED_OUT = "Logged out";
inline constexpr const char* LOGGED_IN = "Logged in as ";
inline constexpr const char* ERROR = "Error logging in";

inline constexpr const char* FEED_PATH = "me/feed";
inline constexpr const char* PROFILE_PATH = "me";
inline constexpr const char* PUBLISH_PERMISSION = "publish_stream";

// Receives {"success": bool}.
using Callback = std::function<void(const nlohmann::json& result)>;
using StatusListener = std::function<void(const std::string& status)>;
using ListenerToken = std::uint64_t;

// The first call sets the status to "Logged out"; later calls do nothing.
void initialize();
// Does nothing when logged in; otherwise "Logging in...", the network watch
// and the platform's login with the publishing permission.
void login();
// The logged-in state clears when the bridge's logout event arrives.
void logout();
bool isLoggedIn();
// {"loggedIn": true, "name": first name} when logged in, else {}.
nlohmann::json getFBStat();
std::string status();

void postDailyShare(Callback callback = nullptr);
// args {time (ms), modestr}
void postBragShare(Callback callback, const nlohmann::json& args);
// args {achievement_id, achievement_text}
void postAchievement(Callback callback, const nlohmann::json& args);
// args {mode, time (ms), modestr}
void postNewTime(Callback callback, const nlohmann::json& args);

// The one status listener; a new one replaces the old. The token tells a
// listener whether it is still the one.
ListenerToken addStatusListener(StatusListener listener);
void removeStatusListener();
ListenerToken statusListenerToken();  // 0: none
// Makes `text` the status when given, then tells the listener.
void setStatus(const std::optional<std::string>& text = std::nullopt);
void refreshListeners();

// The feed post for the first kind flag set in args: dailyshare, brag,
// achievement, new_time (a record without any is the daily share).
nlohmann::json generatePostParams(const nlohmann::json& args);
// The post texts; `link` is the store link.
std::string dailyShareMessage();
std::string bragMessage(const nlohmann::json& args);
std::string achievementMessage(const nlohmann::json& args);
std::string newTimeMessage(const nlohmann::json& args);

// The session and request handler.
void fbListener(const socialbridge::Event& event);
void networkListener(const socialbridge::ReachabilityEvent& event);
void addNetworkListener();
void removeNetworkListener();

// --- for the launch and for tests

// Back to the state at load, over a fresh desktop stand-in.
void reset();
// Replaces the bridge (tests hand in the headless stand-in).
void setBridge(std::shared_ptr<socialbridge::SocialBridge> bridge);
socialbridge::SocialBridge& bridge();
// Posts sent and not yet answered, and whether one waits for the login.
std::size_t postsInFlight();
bool hasPendingPost();

}  // namespace fbmanager
