// The platform's game services: Google Play game services on Android, Game
// Center on iOS. The module signs the player in when the application starts
// (on Android silently), keeps the two flags the rest of the game reads,
// reports leaderboard scores and achievements, opens the leaderboard view
// and, on Android, lets the player log in and out by hand.
//
// The services themselves sit behind a GameServicesBridge. Every answer of a
// bridge arrives as a later event, never inside the call that asked, so the
// game behaves the same over the real services and over the stand-ins:
//   - LocalService, the desktop's: it answers at the next frame, keeps the
//     best score per board and the unlocked achievements in its own file in
//     the documents folder, and shows its boards in a simple overlay;
//   - ScriptedService, for tests: scripted results, a list of the calls that
//     reached it, and answers delivered only when the test says so.
// Every call that reaches a stand-in is written to the service log.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gamesettings.h"

namespace gamecenter {

// The stand-ins' name in the service log and in the services' login state.
inline constexpr const char* kService = "gameservices";

// Every score names one of these leaderboard categories. Times are in
// hundredths of a second.
inline constexpr std::array<const char*, 7> CATEGORIES = {
    "normal_points", "normal_time", "frenzy_points",     "frenzy_time",
    "evsun_points",  "evsun_time",  "total_achievements"};

// The iOS identifiers: this prefix, then "leaderboard_" and the category, or
// "a." and the achievement's id. The Android identifiers of the boards are
// settings the service issues; until it does they equal the categories.
inline constexpr const char* IOS_PREFIX = "com.veyra.ashenvigil.";

// The local service's own file in the documents folder (never the player's
// record).
inline constexpr const char* LOCAL_FILE_NAME = "gameservices.json";

// The alerts of a login by hand, and of "Log in" while the service is down.
inline constexpr const char* LOGIN_OK_TITLE = "Success!";
inline constexpr const char* LOGIN_OK_MESSAGE = "User has logged into Google+";
inline constexpr const char* LOGIN_FAIL_TITLE = "Fail";
inline constexpr const char* LOGIN_FAIL_MESSAGE = "User is not logged into Google+";
inline constexpr const char* NOT_INITTED_TITLE = "Warning";
inline constexpr const char* NOT_INITTED_MESSAGE =
    "VeyraXQV had problems communicating with the servers. Please restart the application and "
    "try again.";

// --- the bridge to the platform's services

enum class Provider { GooglePlay, GameCenter };

class GameServicesBridge {
 public:
  // Android: whether the call worked. iOS init: whether a player is
  // authenticated.
  using Handler = std::function<void(bool ok)>;
  virtual ~GameServicesBridge() = default;

  virtual void init(Provider provider, Handler handler) = 0;
  virtual void login(bool userInitiated, Handler handler) = 0;
  virtual void logout() = 0;
  virtual void submitScore(const std::string& board, double value, Handler handler) = 0;
  // The game shows its own banner, so it asks for the service's to stay off.
  virtual void unlockAchievement(const std::string& id, bool serviceBanner, Handler handler) = 0;
  // The view opens later; by then the screen that asked may be gone, which
  // `stillWanted` says.
  virtual void showLeaderboards(const std::string& timeScope,
                                std::function<bool()> stillWanted) = 0;

  // Delivers the answers waiting when the frame's turn comes; the game's
  // frames call it. A bridge whose answers a test delivers by hand ignores
  // it.
  virtual void deliverDue() = 0;
  // Delivers every answer waiting now; answers these give rise to wait.
  virtual void deliverAll() = 0;
  virtual std::size_t pendingAnswers() const = 0;
  // Closes the service's own view (the boards) when it is open.
  virtual bool closeView() { return false; }
  virtual bool viewOpen() const { return false; }
};

// What both stand-ins share: each call is logged and listed, and answered by
// a later event with what the back end decides.
class StandInService : public GameServicesBridge {
 public:
  struct Call {
    std::string what;   // "initialize", "login", "logout", "postScore",
                        // "unlockAchievement", "showLeaderboards"
    std::string id;     // board or achievement id; the time scope
    double value = 0;   // the score
    bool flag = false;  // login: user-initiated; unlock: the service's banner
  };

  void init(Provider provider, Handler handler) override;
  void login(bool userInitiated, Handler handler) override;
  void logout() override;
  void submitScore(const std::string& board, double value, Handler handler) override;
  void unlockAchievement(const std::string& id, bool serviceBanner, Handler handler) override;
  void showLeaderboards(const std::string& timeScope, std::function<bool()> stillWanted) override;
  void deliverDue() override;
  void deliverAll() override;
  std::size_t pendingAnswers() const override { return pending_.size(); }

  const std::vector<Call>& calls() const { return calls_; }

 protected:
  virtual bool initAnswer(Provider provider) = 0;
  virtual bool loginAnswer(bool userInitiated) = 0;
  virtual void onLogout() {}
  virtual bool scoreAnswer(const std::string& board, double value) = 0;
  virtual bool achievementAnswer(const std::string& id) = 0;
  virtual void openView(const std::string& timeScope) { (void)timeScope; }
  // Whether deliverDue() delivers (the local service) or only deliverAll()
  // does (a test's hand).
  virtual bool answersEachFrame() const = 0;

 private:
  void later(std::function<void()> answer);
  void record(Call call);
  std::vector<std::function<void()>> pending_;
  std::vector<Call> calls_;
};

// The desktop's service. It always comes up; a player is signed in (Game
// Center's init, the silent login) when the run started logged in (the
// launcher's --services), and a login asked for by hand always succeeds.
class LocalService : public StandInService {
 public:
  LocalService();
  ~LocalService() override;
  bool closeView() override;
  bool viewOpen() const override;

  // What the service keeps: the best score per board and the unlocked ids.
  double bestScore(const std::string& board) const;
  bool hasAchievement(const std::string& id) const;

 protected:
  bool initAnswer(Provider provider) override;
  bool loginAnswer(bool userInitiated) override;
  void onLogout() override;
  bool scoreAnswer(const std::string& board, double value) override;
  bool achievementAnswer(const std::string& id) override;
  void openView(const std::string& timeScope) override;
  bool answersEachFrame() const override { return true; }

 private:
  struct Store;
  struct Overlay;
  Store& store() const;
  mutable std::unique_ptr<Store> store_;
  std::unique_ptr<Overlay> overlay_;
};

// The tests' service: scripted results, answered only by deliverAll().
class ScriptedService : public StandInService {
 public:
  struct Script {
    bool initOk = true;
    bool silentLoginOk = true;
    bool userLoginOk = true;
  };
  ScriptedService() = default;
  explicit ScriptedService(Script s) : script(s) {}
  Script script;
  int viewsOpened = 0;

 protected:
  bool initAnswer(Provider) override { return script.initOk; }
  bool loginAnswer(bool userInitiated) override {
    return userInitiated ? script.userLoginOk : script.silentLoginOk;
  }
  bool scoreAnswer(const std::string&, double) override { return true; }
  bool achievementAnswer(const std::string&) override { return true; }
  void openView(const std::string&) override { ++viewsOpened; }
  bool answersEachFrame() const override { return false; }
};

// The bridge in use; a LocalService unless one was set.
GameServicesBridge& bridge();
void setBridge(std::shared_ptr<GameServicesBridge> bridge);

// --- the module

// Unless `noGoogle`, waits for the application-start event and then
// initialises the service (on Android followed by a silent login).
void initialize(bool noGoogle = gamesettings::NO_GOOGLE);

bool inittedGC();
bool loggedIntoGC();
// Whether this device uses Game Center (iOS) rather than Google Play; the
// desktop takes the Android way.
bool usesGameCenter();

// Starts a login by hand and returns true, or returns false when the service
// is not initialised.
bool googlePlayDoLogin();
// Clears the login at once and tells the listener, before the service has
// answered.
void googlePlayDoLogout();

// "HIGH SCORE REPORTED!" once the service answers, or "HIGH SCORE NOT
// REPORTED!" and nothing sent while logged out.
void postScore(const std::string& category, double value);
// "ACHIEVEMENT REPORTED!" once the service answers, or "ACHIEVEMENT NOT
// REPORTED!" and nothing sent with no id or while logged out. On iOS the id
// is the achievement's own and gets the service's prefix here.
void unlockAchievement(const std::string& id = "");
// Opens the service's boards when logged in (iOS: today's scores).
void showLeaderboards();
// The back key for the boards' view; true when it closed it.
bool handleBack();

// The single listener told of login changes. A listener is known by its
// handle: clearListener removes it only when it is the current one.
using Listener = std::shared_ptr<const std::function<void()>>;
Listener makeListener(std::function<void()> fn);
void addListener(Listener fn);
void clearListener(const Listener& fn);

// Runs `fn` once the start's sign-in has settled: the service answered the
// init and, when that worked on Android, the silent login too. At once when
// it has settled, or when the services will never start.
void whenSignInSettled(std::function<void()> fn);

// Delivers every waiting answer, and the answers those give rise to, without
// running frames.
void deliverAnswers();

// Back to the state at load, as a fresh process has it (the bridge too).
void reset();

// --- what the game asked of the module, for tests

struct Call {
  std::string what;      // "initialize", "postScore", "unlockAchievement",
                         // "showLeaderboards", "login", "logout"
  std::string category;  // postScore
  double value = 0;      // postScore
  std::string id;        // unlockAchievement, as the caller gave it
};
const std::vector<Call>& calls();
void clearCalls();
// Runs with every call as it is recorded (empty: none).
void onCall(std::function<void(const Call&)> observer);

}  // namespace gamecenter
