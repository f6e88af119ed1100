// Stand-ins for the social-network manager's two operations that the
// achievements need, while the real manager (progression/fbmanager, built
// alongside) is not in this build. They behave as the manager does for a
// player who never logged in: not logged in, and a post is not sent. The
// real module replaces this one whole; nothing here is meant to last.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

namespace fbmanager {

// The post's result: {success = boolean}.
using PostCallback = std::function<void(const nlohmann::json& result)>;

// Stand-in: the player is never logged in to the social network.
bool isLoggedIn();
// Stand-in: posts an unlock, args {achievement_id, achievement_text}. Nothing
// is sent and the callback is not called.
void postAchievement(PostCallback callback, const nlohmann::json& args);

}  // namespace fbmanager
