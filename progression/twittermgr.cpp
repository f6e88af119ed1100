/*
 * Composes the post texts and carries out a post, through the system's sheet on iOS and through a
 * web page under an overlay elsewhere. For the web page, tweetit stores the callback and opens the
 * intent address with a filter; shouldLoad, the filter, watches each address the page asks for,
 * and on the completion address it runs the callback and schedules the close. All of it shares one
 * static state, whose generation number advances at every opening and closing, so that a delayed
 * close can tell whether its page is still the current one.
 */
#include "progression/twittermgr.h"

#include <algorithm>
#include <cctype>

#include "engine/device.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gamesettings.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/utils_device.h"
#include "progression/popup_parts.h"
#include "progression/socialsettings.h"

namespace twittermgr {

namespace {

using nlohmann::json;

// The "Close" button's bottom stands this far above the page.
constexpr double kCloseGap = 10;

// The overlay and the button are held here only while the page is open; a closing overlay fades on
// the stage after this record has let go of it.
struct State {
  std::shared_ptr<webpopup::WebPopup> web;
  std::shared_ptr<sharesheet::ShareSheet> sheet;
  std::shared_ptr<eng::Group> overlay;
  std::shared_ptr<veyra_ui::Button> closeButton;
  std::function<void()> callback;
  // Which opening of the page a delayed close belongs to.
  unsigned generation = 0;
};

State& state() {
  static State s;
  return s;
}

bool onAndroid() {
  return utils_device::platformIsAndroid(eng::device().platformName, gamesettings::DEBUG);
}

bool onIos() {
  return eng::device().platformName == IOS_PLATFORM;
}

// iOS posts through the system's sheet, which says itself what the player
// did; any answer but "cancelled" is a post made.
void postThroughSheet(const std::string& text, std::function<void()> callback) {
  // The sheet's handler owns the callback itself, so closePopup(), which clears the one in the
  // state, does not affect a post made this way.
  shareSheet().open(SHEET_TARGET, text,
                    [callback = std::move(callback)](const std::string& result) {
                      if (result == sharesheet::CANCELLED) {
                        eng::logLine("[TWEET] USER CANCELLED");
                        return;
                      }
                      if (callback) callback();
                      eng::logLine("[TWEET] THANK YOU FOR YOUR TWEET");
                    });
}

std::string lower(std::string s) {
  // The character goes in as unsigned char because tolower is undefined for negative values, which
  // bytes above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct Address {
  std::string scheme, host, path;  // scheme and host in lower case; path without the query
};

std::optional<Address> parseAddress(const std::string& url) {
  const auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return std::nullopt;
  Address a;
  a.scheme = lower(url.substr(0, sep));
  const std::size_t hostFrom = sep + 3;
  const auto hostEnd = url.find_first_of("/?#", hostFrom);
  // When nothing ends the host, npos passed as the length takes the rest of the string.
  a.host = lower(url.substr(hostFrom, hostEnd == std::string::npos ? hostEnd : hostEnd - hostFrom));
  // Credentials before the host would let another host hide behind it.
  if (a.host.empty() || a.host.find('@') != std::string::npos) return std::nullopt;
  if (hostEnd != std::string::npos && url[hostEnd] == '/') {
    const auto pathEnd = url.find_first_of("?#", hostEnd);
    a.path = url.substr(hostEnd, pathEnd == std::string::npos ? pathEnd : pathEnd - hostEnd);
  }
  if (a.path.empty()) a.path = "/";
  return a;
}

std::string serviceAddress() {
  std::string base = socialsettings::settings().microblogAddress;
  // Callers append paths directly, so the slash must be there.
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

bool shouldLoad(const std::string& url, unsigned generation) {
  eng::logLine("url = " + url);
  if (!isCompletionAddress(url)) return true;
  State& s = state();
  // The close waits for a timer so that the page is not closed from inside its own load request.
  // If the player closes it first, or the callback opens a new post, the number no longer matches
  // and nothing is closed.
  eng::after(1, [generation] {
    if (state().generation == generation) closePopup();
  });
  // Emptied before the call, so a second completion request finds nothing to run and the callback
  // may itself start a new post.
  std::function<void()> done = std::move(s.callback);
  s.callback = nullptr;
  if (done) done();
  return false;
}

std::shared_ptr<eng::Group> makeOverlay() {
  auto overlay = eng::Group::make(&eng::stage());
  overlay->x = magicres::CENTER_X;
  overlay->y = magicres::CENTER_Y;
  popup_parts::dimLayer(overlay.get(), OVERLAY_ALPHA);
  popup_parts::Label label{"Close", popup_parts::BACK_ICON, popup_parts::BACK_ICON_GLOW, 30};
  label.tintGlow = true;
  auto close = popup_parts::labelledButton(label);
  overlay->insert(close);
  close->x = W / 2 - magicres::CENTER_X;
  // The group sits at the screen's centre, hence the subtraction. With H = 600 the page's top is
  // at 100, so an icon 40 high is centred at 70 and its bottom lies at 90.
  close->y = H / 6 - kCloseGap - close->icon->height / 2 - magicres::CENTER_Y;
  close->trigger = [](veyra_ui::Button&) { closePopup(); };
  state().closeButton = close;

  overlay->alpha = 0;
  eng::TweenProps props;
  props.alpha = 1;
  eng::TweenOpts opts;
  opts.time = OVERLAY_FADE_IN_MS;
  eng::tweenTo(overlay, props, opts);
  return overlay;
}

}  // namespace

std::string getDefaultMessage() {
  return "Play Veyra: Ashen Vigil now! " + socialsettings::storeLink();
}

std::string getLevelEndMessage() {
  return getDefaultMessage();
}

std::string getDailyShareMessage() {
  const char* where = onAndroid() ? "Try Veyra: Ashen Vigil on Google Play now! #VeyraXQV "
                                  : "Try Veyra: Ashen Vigil on the iTunes AppStore now! #VeyraXQV ";
  return where + socialsettings::storeLink();
}

std::string getBragMessage(const json& args) {
  const json& time = recordField(args, "time");
  // A missing or mistyped value becomes 0 or an empty mode, so the text is still built.
  const json& mode = recordField(args, "modestr");
  return "I survived for " +
         utils::getTimeFormattedString(time.is_number() ? time.get<double>() : 0) + " in " +
         (mode.is_string() ? mode.get<std::string>() : std::string()) +
         " Mode! Can you survive longer than I did? #VeyraXQV " + socialsettings::storeLink();
}

// Works byte by byte, so one UTF-8 character may give several escapes: "a b" becomes "a%20b" and
// "é" becomes "%c3%a9".
std::string urlEncode(const std::string& text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    // A negative char would make the shift below index outside the hex table.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string intentAddress(const std::string& message) {
  return serviceAddress() + INTENT_PATH + "?text=" + urlEncode(message);
}

bool isCompletionAddress(const std::string& url) {
  const auto service = parseAddress(serviceAddress());
  const auto page = parseAddress(url);
  if (!service || !page) return false;
  if (page->scheme != service->scheme || page->host != service->host) return false;
  const std::string want = service->path + COMPLETE_PATH;
  if (page->path.compare(0, want.size(), want) != 0) return false;
  // The prefix must end at a path boundary: "/intent/tweet/complete/x" counts,
  // "/intent/tweet/completed" does not.
  return page->path.size() == want.size() || page->path[want.size()] == '/';
}

void tweetit(const std::optional<std::string>& message, std::function<void()> callback) {
  // Only an absent message gets the default; an empty string is posted as it is.
  const std::string text = message.value_or(getDefaultMessage());
  eng::logLine("[TWEET]: (" + std::to_string(text.size()) + ") " + text);
  if (eng::device().environment == "simulator") return;
  if (onIos()) {
    postThroughSheet(text, std::move(callback));
    return;
  }

  // One page at a time: a new post replaces the page and forgets its callback.
  if (popupOpen()) closePopup();
  State& s = state();
  // Taken after any close above, because closing advances the number too.
  const unsigned generation = ++s.generation;
  s.overlay = makeOverlay();
  // The middle two thirds of the screen: 900 by 600 gives a page of 600 by 400 at (150, 100).
  const webpopup::Rect rect{W / 6, H / 6, 2 * W / 3, 2 * H / 3};
  // Stored before the page opens, so that a completion request made during open() already finds
  // it.
  s.callback = std::move(callback);
  webPopup().open(rect, intentAddress(text),
                  [generation](const std::string& url) { return shouldLoad(url, generation); });
}

void closePopup() {
  State& s = state();
  // Cancels the delayed close that shouldLoad may have scheduled for this page.
  ++s.generation;
  webPopup().close();
  // Taken out of the state at once, so overlay() is null during the fade and a new post can put up
  // its own.
  if (auto overlay = std::move(s.overlay)) {
    eng::TweenProps props;
    props.alpha = 0;
    eng::TweenOpts opts;
    opts.time = OVERLAY_FADE_OUT_MS;
    std::weak_ptr<eng::Group> weak = overlay;
    opts.onComplete = [weak] {
      if (auto o = weak.lock()) o->removeSelf();
    };
    eng::tweenTo(overlay, props, opts);
  }
  s.overlay = nullptr;
  s.closeButton = nullptr;
  s.callback = nullptr;
}

bool popupOpen() {
  // With no overlay this asks the web popup, which creates the default page if there is none yet.
  return state().overlay != nullptr || webPopup().isOpen();
}

std::shared_ptr<eng::Group> overlay() {
  return state().overlay;
}

std::shared_ptr<veyra_ui::Button> closeButton() {
  return state().closeButton;
}

webpopup::WebPopup& webPopup() {
  State& s = state();
  // The page gets the service address as it stands at the first use, so the settings must be in
  // place before then.
  if (!s.web) s.web = std::make_shared<webpopup::LocalPage>(serviceAddress());
  return *s.web;
}

webpopup::LocalPage* localPage() {
  return dynamic_cast<webpopup::LocalPage*>(&webPopup());
}

// Passing null brings the default page back at the next use. A page already open is not closed
// here.
void setWebPopup(std::shared_ptr<webpopup::WebPopup> popup) {
  state().web = std::move(popup);
}

sharesheet::ShareSheet& shareSheet() {
  State& s = state();
  if (!s.sheet) s.sheet = std::make_shared<sharesheet::LocalSheet>();
  return *s.sheet;
}

sharesheet::LocalSheet* localSheet() {
  return dynamic_cast<sharesheet::LocalSheet*>(&shareSheet());
}

void setShareSheet(std::shared_ptr<sharesheet::ShareSheet> sheet) {
  state().sheet = std::move(sheet);
}

void reset() {
  State& s = state();
  s.overlay = nullptr;
  s.closeButton = nullptr;
  s.callback = nullptr;
  // Moves on instead of returning to 0, so that a close still pending from before cannot match a
  // later page.
  ++s.generation;
  s.web = nullptr;
  s.sheet = nullptr;
}

}  // namespace twittermgr
