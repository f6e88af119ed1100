// Posting to the micro-blog: the post texts, and the posting page. On iOS the
// page is the system's posting sheet, and the post counts as made on any
// answer but "cancelled". Elsewhere it is the service's web intent in a web
// popup over a dim overlay with a "Close" button; the post counts as made
// when the page asks to load the service's completion address, and closing
// the page never counts.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/node.h"
#include "foundation/veyra_ui.h"
#include "progression/sharesheet.h"
#include "progression/webpopup.h"

namespace twittermgr {

inline constexpr const char* IOS_PLATFORM = "iPhone OS";
inline constexpr const char* SHEET_TARGET = "twitter";
inline constexpr const char* INTENT_PATH = "intent/tweet";
inline constexpr const char* COMPLETE_PATH = "intent/tweet/complete";
inline constexpr double OVERLAY_ALPHA = 0.3;
inline constexpr double OVERLAY_FADE_IN_MS = 500;
inline constexpr double OVERLAY_FADE_OUT_MS = 300;

// The daily share names the store of the platform (Google Play on Android
// and on the desktop, the App Store elsewhere).
std::string getDailyShareMessage();
// args {time (ms), modestr}
std::string getBragMessage(const nlohmann::json& args);
// What tweetit posts when given no message.
std::string getDefaultMessage();
std::string getLevelEndMessage();

// Every byte but A-Z, a-z, 0-9 and "_" as "%" and two lowercase hex digits.
std::string urlEncode(const std::string& text);
// The posting page for a message: the service, "intent/tweet", and the
// message as the value of "text".
std::string intentAddress(const std::string& message);
// The service's own completion page: the configured scheme and host, and a
// path that is "intent/tweet/complete" under the service's address. An
// address that only mentions it (in its query, on another host) is not.
bool isCompletionAddress(const std::string& url);

// Writes the console line and opens the posting page; `callback` runs once
// when the post is made. A page already open is closed first, and its
// callback forgotten. In the simulator only the console line is written.
void tweetit(const std::optional<std::string>& message = std::nullopt,
             std::function<void()> callback = nullptr);
// Closes the page and fades the overlay out; the callback is forgotten.
void closePopup();

// --- the open page, for the launch, the probes and tests

bool popupOpen();
// The overlay while the page is open.
std::shared_ptr<eng::Group> overlay();
std::shared_ptr<veyra_ui::Button> closeButton();
webpopup::WebPopup& webPopup();
// The in-game page, or null when another popup was handed in.
webpopup::LocalPage* localPage();
void setWebPopup(std::shared_ptr<webpopup::WebPopup> popup);
sharesheet::ShareSheet& shareSheet();
// The in-game sheet, or null when another sheet was handed in.
sharesheet::LocalSheet* localSheet();
void setShareSheet(std::shared_ptr<sharesheet::ShareSheet> sheet);
// Back to the state at load (closes nothing: the engine the page was drawn
// in may be gone).
void reset();

}  // namespace twittermgr
