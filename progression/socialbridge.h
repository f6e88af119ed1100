// The platform's bridge to the social network and its network reachability
// watch, and the local stand-in the game runs against.
//
// Every answer arrives as a later event, never inside the call that asked for
// it. A request carries its own handler, so each answer reaches the caller
// that asked for it and nobody else.
//
// The stand-in holds no token and no secret: its "session" is a flag. It
// writes every call to the service log as {"service":"social",...} or
// {"service":"reachability",...}.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace socialbridge {

// The name the stand-in logs its calls and keeps its logged-in state under.
inline constexpr const char* SERVICE = "social";

using RequestId = std::uint64_t;

// What the bridge reports: a session change or the answer to one request.
struct Event {
  enum class Type { Session, Request, Other };
  Type type = Type::Other;
  // Session events: "login", "logout", or another phase such as
  // "loginCancelled" or "loginFailed".
  std::string phase;
  // Request events: which request this answers, whether it failed, and the
  // answer's text (a JSON object when all is well).
  RequestId request = 0;
  bool isError = false;
  std::string response;
};
using Handler = std::function<void(const Event&)>;

struct ReachabilityEvent {
  bool isReachable = true;
};
using ReachabilityHandler = std::function<void(const ReachabilityEvent&)>;

class SocialBridge {
 public:
  virtual ~SocialBridge() = default;
  // Opens the session; `handler` receives the session events from now on.
  virtual void login(const std::string& appId, Handler handler,
                     const std::vector<std::string>& permissions) = 0;
  // A request on a path ("me", "me/feed"); method "GET" or "POST". The answer
  // goes to `handler`, tagged with the id returned here.
  virtual RequestId request(const std::string& path, const std::string& method,
                            const nlohmann::json& params, Handler handler) = 0;
  // Closes the session; the session handler then receives "logout".
  virtual void logout() = 0;

  // Reachability of a web host, where the platform can tell.
  virtual bool canDetectNetworkChanges() const = 0;
  virtual void watchReachability(const std::string& host, ReachabilityHandler handler) = 0;
  virtual void stopWatchingReachability() = 0;
};

// The local stand-in of the social network. Answers come after
// `answerDelayMs` on the engine's timers: the first name from the settings
// for the profile ("me"), {"id":"local-N"} for a feed post.
class LocalSocial : public SocialBridge {
 public:
  struct Options {
    double answerDelayMs = 0;
    std::string firstName = "Player";
    // The desktop cannot watch the network; the headless stand-in can, and
    // then reports `reachable`.
    bool canDetect = false;
    bool reachable = true;
  };
  // What tests make the stand-in do wrong, each until changed; a request
  // answers as the faults stood when it was made.
  struct Faults {
    bool feedError = false;       // feed posts answer with a request error
    bool profileError = false;    // the profile request answers with an error
    bool profileNoName = false;   // the profile answers without a first name
    bool garbledAnswers = false;  // answers that are not JSON
    std::string loginPhase;       // e.g. "loginCancelled" instead of "login"
  };

  explicit LocalSocial(Options options);
  ~LocalSocial() override;

  void login(const std::string& appId, Handler handler,
             const std::vector<std::string>& permissions) override;
  RequestId request(const std::string& path, const std::string& method,
                    const nlohmann::json& params, Handler handler) override;
  void logout() override;
  bool canDetectNetworkChanges() const override { return options_.canDetect; }
  void watchReachability(const std::string& host, ReachabilityHandler handler) override;
  void stopWatchingReachability() override;

  Faults faults;
  Options& options() { return options_; }
  // The feed posts made, their parameters in order.
  const std::vector<nlohmann::json>& posts() const { return posts_; }
  bool sessionOpen() const { return session_; }

 private:
  // Runs `fn` after the answer delay, unless this stand-in is gone by then.
  void later(std::function<void(LocalSocial&)> fn);

  Options options_;
  Handler session_handler_;
  ReachabilityHandler reach_handler_;
  bool session_ = false;
  RequestId next_request_ = 1;
  int next_post_ = 1;
  std::vector<nlohmann::json> posts_;
  std::shared_ptr<LocalSocial*> alive_;
};

// The game's stand-ins: the desktop one answers after a short pause, as a
// real network would, and cannot watch the network; the headless one for
// tests answers on the next frame and can report reachability.
std::shared_ptr<LocalSocial> makeDesktopStandIn();
std::shared_ptr<LocalSocial> makeHeadlessStandIn();

}  // namespace socialbridge
