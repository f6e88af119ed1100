/*
 * Imitates a social network locally: calls are written to the service log and answered after a
 * delay through later(). login() and logout() change the session that request() depends on, and
 * the session handler given to login() also hears of the logout. Public fault settings make chosen
 * answers fail, and two factories set up the desktop and headless variants.
 */
#include "progression/socialbridge.h"

#include <utility>

#include "engine/log.h"
#include "engine/timer.h"
#include "foundation/servicelog.h"
#include "progression/socialsettings.h"

namespace socialbridge {

namespace {

Event sessionEvent(const std::string& phase) {
  Event e;
  e.type = Event::Type::Session;
  e.phase = phase;
  return e;
}

constexpr const char* kReachability = "reachability";
// Long enough on the desktop for the player to see "Posting to Facebook...".
constexpr double kDesktopAnswerMs = 600;

nlohmann::ordered_json logEntry(const char* call) {
  return {{"service", SERVICE}, {"call", call}};
}

// Gives an empty string when params is not an object, the key is absent or its value is not a
// string, so a log entry can be written for any params.
std::string textOf(const nlohmann::json& params, const char* key) {
  const auto it = params.is_object() ? params.find(key) : params.end();
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// alive_ is a small shared box holding this object's address. Delayed callbacks keep a weak
// pointer to the box, not the address itself.
LocalSocial::LocalSocial(Options options)
    : options_(std::move(options)), alive_(std::make_shared<LocalSocial*>(this)) {}

LocalSocial::~LocalSocial() {
  *alive_ = nullptr;
}

// A callback that fires after the object's destruction finds the box gone or emptied and does
// nothing.
void LocalSocial::later(std::function<void(LocalSocial&)> fn) {
  std::weak_ptr<LocalSocial*> weak = alive_;
  eng::after(options_.answerDelayMs, [weak, fn = std::move(fn)] {
    const auto alive = weak.lock();
    if (alive && *alive) fn(**alive);
  });
}

void LocalSocial::login(const std::string&, Handler handler, const std::vector<std::string>&) {
  serviceLog(logEntry("login"));
  // Replaces any earlier handler and is kept after the answer, since logout() reports through it
  // too.
  session_handler_ = std::move(handler);
  later([](LocalSocial& me) {
    // The fault is read when the answer is due, not when login() is called. Any phase other than
    // "login" is reported without opening a session.
    const std::string phase = me.faults.loginPhase.empty() ? "login" : me.faults.loginPhase;
    if (phase == "login") {
      me.session_ = true;
      servicelog::logIn(SERVICE);
    }
    // Called through a copy, so the handler may call login() again and replace itself.
    if (auto h = me.session_handler_) h(sessionEvent(phase));
  });
}

RequestId LocalSocial::request(const std::string& path, const std::string& method,
                               const nlohmann::json& params, Handler handler) {
  // Returned at once and repeated in the answer, so the caller can match the two.
  const RequestId id = next_request_++;
  const bool feedPost = path == "me/feed" && method == "POST";
  if (feedPost) {
    nlohmann::ordered_json entry = logEntry("post");
    entry["path"] = path;
    entry["name"] = textOf(params, "name");
    entry["message"] = textOf(params, "message");
    entry["picture"] = textOf(params, "picture");
    serviceLog(entry);
  } else {
    nlohmann::ordered_json entry = logEntry("request");
    entry["path"] = path;
    serviceLog(entry);
  }
  // The answer is settled as the request is made, as a server would.
  const bool profile = path == "me" && !feedPost;
  const Faults faults = this->faults;
  // Only a POST to me/feed and a request for me can succeed, and both need a session. As this is
  // decided now, a logout before the delay is over does not change the answer.
  const bool failed = !session_ || (feedPost && faults.feedError) ||
                      (profile && faults.profileError) || (!feedPost && !profile);
  later([id, profile, failed, faults, params, handler = std::move(handler)](LocalSocial& me) {
    Event answer;
    answer.type = Event::Type::Request;
    answer.request = id;
    if (failed) {
      answer.isError = true;
      answer.response = R"({"error":{"message":"The request could not be completed."}})";
    } else if (faults.garbledAnswers) {
      // Not marked as an error although it is not JSON, so the handler has to cope with text it
      // cannot parse. A feed post answered this way is not recorded.
      answer.response = "<html>Service unavailable</html>";
    } else if (profile) {
      nlohmann::json who = nlohmann::json::object();
      if (!faults.profileNoName) who["first_name"] = me.options_.firstName;
      answer.response = who.dump();
    } else {
      const std::string postId = "local-" + std::to_string(me.next_post_++);
      me.posts_.push_back(params);
      eng::logLine("[SOCIAL] feed post " + postId + " recorded");
      answer.response = nlohmann::json{{"id", postId}}.dump();
    }
    if (handler) handler(answer);
  });
  return id;
}

void LocalSocial::logout() {
  serviceLog(logEntry("logout"));
  // The session closes at once and only the event waits, so a request made straight after logout()
  // fails.
  session_ = false;
  servicelog::logOut(SERVICE);
  later([](LocalSocial& me) {
    if (auto h = me.session_handler_) h(sessionEvent("logout"));
  });
}

void LocalSocial::watchReachability(const std::string& host, ReachabilityHandler handler) {
  serviceLog({{"service", kReachability}, {"call", "watch"}, {"host", host}});
  reach_handler_ = std::move(handler);
  later([](LocalSocial& me) {
    // Looks up the handler when the answer is due: stopping the watch before then silences it, and
    // a newer watch receives it instead.
    if (auto h = me.reach_handler_) h({me.options_.reachable});
  });
}

void LocalSocial::stopWatchingReachability() {
  // Without a watch there is nothing to stop, and no log entry is written.
  if (!reach_handler_) return;
  serviceLog({{"service", kReachability}, {"call", "stop"}});
  reach_handler_ = nullptr;
}

std::shared_ptr<LocalSocial> makeDesktopStandIn() {
  LocalSocial::Options o;
  o.answerDelayMs = kDesktopAnswerMs;
  o.firstName = socialsettings::settings().standInFirstName;
  o.canDetect = false;
  auto social = std::make_shared<LocalSocial>(o);
  social->faults.feedError = socialsettings::settings().standInFailsFeed;
  return social;
}

// Answers with no added delay, reports canDetect as true and, unlike the desktop variant, does not
// take the feed failure from the settings.
std::shared_ptr<LocalSocial> makeHeadlessStandIn() {
  LocalSocial::Options o;
  o.answerDelayMs = 0;
  o.firstName = socialsettings::settings().standInFirstName;
  o.canDetect = true;
  return std::make_shared<LocalSocial>(o);
}

}  // namespace socialbridge
