/*
 * Keeps the login session and turns the game's shares into feed requests, with its data in the one
 * State behind state(). The public post functions go through post(), which sends at once when
 * logged in and otherwise starts login(). What the bridge reports comes back through fbListener():
 * a login event asks for the profile, the profile's answer marks the player as logged in and
 * releases the waiting post, and a post's answer is matched to its callback by request id. A
 * request that fails ends in sessionFailed(), and the steps on the way report through setStatus().
 */
#include "progression/fbmanager.h"

#include <map>
#include <set>
#include <utility>

#include "engine/log.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "progression/socialsettings.h"

namespace fbmanager {

namespace {

using nlohmann::json;

// The values index the table in infoOf(), so the order here and the order of its rows must stay
// the same.
enum class Kind { DailyShare, Brag, Achievement, NewTime };

struct Post {
  Kind kind = Kind::DailyShare;
  Callback onPost;
  json args = json::object();
};

// loggedIn turns true only in profileAnswer(), once a usable name is there; an open session alone
// is not enough. nextToken starts at 1 because 0 means that there is no listener.
struct State {
  bool initialized = false;
  bool loggedIn = false;
  json profile = json::object();
  std::string status = LOGGED_OUT;
  StatusListener listener;
  ListenerToken listenerToken = 0;
  ListenerToken nextToken = 1;
  bool networkWatch = false;
  // The one post waiting for the login.
  std::optional<Post> pending;
  // Sent posts by the request that carries them, and the profile requests.
  std::map<socialbridge::RequestId, Post> inFlight;
  std::set<socialbridge::RequestId> profileRequests;
  std::shared_ptr<socialbridge::SocialBridge> bridge;
};

// Built on first use and shared by the whole module; reset() assigns over it, so references to it
// stay valid.
State& state() {
  static State s;
  return s;
}

void console(const std::string& text) {
  eng::logLine("[RDEBUG] >> " + text);
}

struct KindInfo {
  const char* flag;          // set in the post's arguments
  const char* announcement;  // the console line as it goes out
};

const KindInfo& infoOf(Kind kind) {
  static const KindInfo kInfo[] = {
      {"dailyshare", "FB: Posting daily share"},
      {"brag", "FB: Posting score"},
      {"achievement", "FB: Posting achievement"},
      {"new_time", "FB: Posting new time"},
  };
  // Kind::Achievement has the value 2 and so picks the third row. A new kind needs its row at the
  // same position, or the lookup reads the wrong row or runs past the end.
  return kInfo[static_cast<int>(kind)];
}

// Numbers are accepted as well as strings, so an achievement_id of 7 reads as "7"; a value of
// another type gives an empty string.
std::string text(const json& args, const char* key) {
  const json& v = recordField(args, key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

double number(const json& args, const char* key) {
  const json& v = recordField(args, key);
  return v.is_number() ? v.get<double>() : 0;
}

// The mode's display name; the new-time record also carries the key.
std::string modeName(const json& args) {
  const std::string name = text(args, "modestr");
  return name.empty() ? text(args, "mode") : name;
}

// An empty callback is allowed: the outcome is still logged and nothing is called.
void complete(const Callback& callback, bool success) {
  console(success ? "FB: post answered: success" : "FB: post answered: failure");
  if (auto cb = callback) cb(json{{"success", success}});
}

void failPending() {
  State& s = state();
  if (!s.pending) return;
  // The callback is moved out and the slot emptied before it runs, so a callback that posts again
  // can fill the slot without this function clearing the new post.
  Callback cb = std::move(s.pending->onPost);
  s.pending.reset();
  complete(cb, false);
}

socialbridge::Handler routedHandler() {
  return [](const socialbridge::Event& event) { fbListener(event); };
}

// Flags the arguments with the post's kind, which is how generatePostParams() chooses the text,
// then files the post under the id of its request. The id is known only when request() returns, so
// the answer has to arrive after that for requestEvent() to find the post.
void send(Post post) {
  State& s = state();
  json args = post.args.is_object() ? post.args : json::object();
  args[infoOf(post.kind).flag] = true;
  console(infoOf(post.kind).announcement);
  const json params = generatePostParams(args);
  post.args = std::move(args);
  const socialbridge::RequestId id = bridge().request(FEED_PATH, "POST", params, routedHandler());
  s.inFlight.emplace(id, std::move(post));
}

// The common path of the four public post functions. Arguments that are not a JSON object are
// replaced by an empty one, so the later field lookups and the kind flag have a record to work on.
void post(Kind kind, Callback callback, json args) {
  State& s = state();
  if (!args.is_object()) args = json::object();
  Post p{kind, std::move(callback), std::move(args)};
  if (!s.loggedIn) {
    // Only a post with a callback waits for the login; it replaces any
    // earlier one, whose callback is then never called.
    if (p.onPost) s.pending = std::move(p);
    console("FB: Not logged in. Logging in");
    login();
    return;
  }
  send(std::move(p));
}

void sessionEvent(const socialbridge::Event& event) {
  State& s = state();
  if (event.phase == "login") {
    // The status stays at "Logging in..." here, since the session counts as logged in only when
    // the profile has arrived.
    setStatus(LOGGING_IN);
    // Logging in is how the player asks for posting; the next save keeps it.
    USERDATA["post_to_fb"] = true;
    console("FB: Logged in; asking for the profile");
    // The id is remembered so that requestEvent() can tell the profile's answer from the answer to
    // a post.
    s.profileRequests.insert(
        bridge().request(PROFILE_PATH, "GET", json::object(), routedHandler()));
  } else if (event.phase == "logout") {
    s.loggedIn = false;
    s.profile = json::object();
    setStatus(LOGGED_OUT);
  } else {
    console("FB: session phase " + event.phase);
  }
}

// The session cannot be trusted after a failed request: the pending post
// fails, the status says so and the session closes.
void sessionFailed() {
  failPending();
  setStatus(ERROR);
  console("FB: Try Logout");
  logout();
}

void profileAnswer(const socialbridge::Event& event) {
  State& s = state();
  // With exceptions switched off, text that is not JSON gives a discarded value, which fails the
  // is_object() test below instead of throwing.
  const json answer = json::parse(event.response, nullptr, false);
  const json& name = recordField(answer, "first_name");
  if (event.isError || !answer.is_object() || !name.is_string() ||
      name.get<std::string>().empty()) {
    console(event.isError ? "FB: Request error (profile)" : "FB: profile without a name");
    sessionFailed();
    return;
  }
  console("FB: profile answered: ok");
  s.profile = answer;
  // The profile and the flag are set before setStatus(), so a listener that asks isLoggedIn() or
  // getFBStat() already gets the new state.
  s.loggedIn = true;
  setStatus(std::string(LOGGED_IN) + name.get<std::string>());
  if (s.pending) {
    // The post leaves the waiting slot before it is sent, so it counts either as pending or as in
    // flight, not as both. The profile is stored by now, so the post can carry the player's name.
    Post p = std::move(*s.pending);
    s.pending.reset();
    send(std::move(p));
  }
}

void postAnswer(Post post, const socialbridge::Event& event) {
  if (event.isError) {
    console("FB: Request error (post)");
    // The post's own callback hears of the failure first; sessionFailed() then fails the waiting
    // post, if there is one, and logs out.
    complete(post.onPost, false);
    sessionFailed();
    return;
  }
  // Only an answer that reads as a record counts as a made post.
  const json answer = json::parse(event.response, nullptr, false);
  if (answer.is_object()) console("FB: Score posted");
  complete(post.onPost, answer.is_object());
}

void requestEvent(const socialbridge::Event& event) {
  State& s = state();
  // erase() returns 1 when the id belonged to a profile request, so this one call both recognises
  // the answer and forgets the request.
  if (s.profileRequests.erase(event.request)) {
    profileAnswer(event);
    return;
  }
  const auto it = s.inFlight.find(event.request);
  if (it == s.inFlight.end()) {
    console("FB: answer to no request of ours; ignored");
    return;
  }
  // Taken out of the map before postAnswer() runs the callback: postsInFlight() no longer counts
  // the post, and a callback that sends another one may change the map freely.
  Post p = std::move(it->second);
  s.inFlight.erase(it);
  postAnswer(std::move(p), event);
}

}  // namespace

void initialize() {
  State& s = state();
  if (s.initialized) return;
  s.initialized = true;
  s.networkWatch = false;
  setStatus(LOGGED_OUT);
}

void login() {
  State& s = state();
  if (s.loggedIn) return;
  setStatus(LOGGING_IN);
  // The watch starts after the status is set, because networkListener() reports an error only
  // while the status is "Logging in...".
  addNetworkListener();
  bridge().login(socialsettings::settings().appId, routedHandler(), {PUBLISH_PERMISSION});
}

void logout() {
  bridge().logout();
}

bool isLoggedIn() {
  return state().loggedIn;
}

json getFBStat() {
  const State& s = state();
  if (!s.loggedIn) return json::object();
  json stat{{"loggedIn", true}};
  const json& name = recordField(s.profile, "first_name");
  if (name.is_string()) stat["name"] = name;
  return stat;
}

std::string status() {
  return state().status;
}

void postDailyShare(Callback callback) {
  post(Kind::DailyShare, std::move(callback), json::object());
}

void postBragShare(Callback callback, const json& args) {
  post(Kind::Brag, std::move(callback), args);
}

void postAchievement(Callback callback, const json& args) {
  post(Kind::Achievement, std::move(callback), args);
}

void postNewTime(Callback callback, const json& args) {
  post(Kind::NewTime, std::move(callback), args);
}

ListenerToken addStatusListener(StatusListener listener) {
  State& s = state();
  s.listener = std::move(listener);
  // Tokens count up and are not reused until reset(): the first listener gets 1 and its
  // replacement 2, so whoever holds 1 can see that it has been replaced. An empty listener gives 0
  // and uses up no number.
  s.listenerToken = s.listener ? s.nextToken++ : 0;
  return s.listenerToken;
}

void removeStatusListener() {
  state().listener = nullptr;
  state().listenerToken = 0;
}

ListenerToken statusListenerToken() {
  return state().listenerToken;
}

// Called without a text it repeats the current status to the listener, which is how
// refreshListeners() works.
void setStatus(const std::optional<std::string>& text) {
  State& s = state();
  if (text) s.status = *text;
  // A copy: the listener may replace itself.
  if (StatusListener listener = s.listener) listener(s.status);
}

void refreshListeners() {
  setStatus();
}

std::string dailyShareMessage() {
  return "Play Veyra: Ashen Vigil now! " + socialsettings::storeLink();
}

// The time passes through number(), so a record without a numeric time is worded as a time of 0.
std::string bragMessage(const json& args) {
  return "I survived for " + utils::getTimeFormattedString(number(args, "time")) + " in " +
         modeName(args) + " Mode! Can you survive longer than I did? #VeyraXQV " +
         socialsettings::storeLink();
}

std::string achievementMessage(const json& args) {
  return "I have just unlocked the " + text(args, "achievement_text") +
         " achievement in Veyra: Ashen Vigil! Try to unlock it too! #VeyraXQV " +
         socialsettings::storeLink();
}

std::string newTimeMessage(const json& args) {
  return "My new longest time for the " + modeName(args) + " Mode is now " +
         utils::getTimeFormattedString(number(args, "time")) +
         "! Can you survive longer than I did? #VeyraXQV " + socialsettings::storeLink();
}

// The flags are tested in a fixed order, so a record with both brag and new_time set is worded as
// a brag. Only the achievement replaces the default icon as the picture.
json generatePostParams(const json& args) {
  const socialsettings::Settings& cfg = socialsettings::settings();
  std::string picture = cfg.iconPicture;
  std::string message;
  if (isSet(recordField(args, "dailyshare"))) {
    message = dailyShareMessage();
  } else if (isSet(recordField(args, "brag"))) {
    message = bragMessage(args);
  } else if (isSet(recordField(args, "achievement"))) {
    message = achievementMessage(args);
    // An achievement_id of 7 gives the base followed by "7.png".
    picture = cfg.achievementPictureBase + text(args, "achievement_id") + ".png";
  } else if (isSet(recordField(args, "new_time"))) {
    message = newTimeMessage(args);
  } else {
    message = dailyShareMessage();
  }
  const json& first = recordField(state().profile, "first_name");
  const std::string name = first.is_string() ? first.get<std::string>() : std::string();
  return json{{"caption", cfg.makerAddress},
              {"picture", picture},
              {"message", message},
              {"description", ""},
              {"name", name + " played Veyra: Ashen Vigil!"},
              {"link", cfg.makerAddress}};
}

void fbListener(const socialbridge::Event& event) {
  switch (event.type) {
    case socialbridge::Event::Type::Session:
      sessionEvent(event);
      break;
    case socialbridge::Event::Type::Request:
      requestEvent(event);
      break;
    case socialbridge::Event::Type::Other:
      console("FB: event of another kind");
      break;
  }
}

// Serves one report per watch: whatever the first event says, the watch ends. Losing the network
// matters only while a login is under way; at other times the status is left alone.
void networkListener(const socialbridge::ReachabilityEvent& event) {
  State& s = state();
  if (!s.networkWatch) return;
  if (!event.isReachable && s.status == LOGGING_IN) setStatus(ERROR);
  removeNetworkListener();
}

void addNetworkListener() {
  State& s = state();
  if (s.networkWatch || !bridge().canDetectNetworkChanges()) return;
  // Set before the bridge starts watching, because networkListener() drops events while the flag
  // is off and a report made during the call would be lost.
  s.networkWatch = true;
  bridge().watchReachability(socialsettings::settings().socialHost,
                             [](const socialbridge::ReachabilityEvent& e) { networkListener(e); });
}

void removeNetworkListener() {
  State& s = state();
  if (!s.networkWatch) return;
  s.networkWatch = false;
  bridge().stopWatchingReachability();
}

void reset() {
  // Waiting and sent posts are dropped without their callbacks being called. The listener and the
  // bridge go too, and tokens start again at 1.
  state() = State{};
}

void setBridge(std::shared_ptr<socialbridge::SocialBridge> b) {
  state().bridge = std::move(b);
}

socialbridge::SocialBridge& bridge() {
  State& s = state();
  if (!s.bridge) s.bridge = socialbridge::makeDesktopStandIn();
  return *s.bridge;
}

std::size_t postsInFlight() {
  return state().inFlight.size();
}

bool hasPendingPost() {
  return state().pending.has_value();
}

}  // namespace fbmanager
