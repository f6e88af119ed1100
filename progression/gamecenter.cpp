/*
 * Connects the game to leaderboards and achievements through a replaceable bridge, and supplies a
 * local service that keeps scores in a file of its own. initialize() hooks into the engine; its
 * Start event asks the bridge to come up, and onInit() and the login handlers turn the answers
 * into the flags that posting depends on. StandInService queues its answers instead of calling
 * back at once, and the frame listener or deliverAnswers() hands them out. Handlers given to the
 * bridge are tied to a run token in the shared State, so answers from before a reset() do nothing.
 */
#include "progression/gamecenter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/stagehand.h"
#include "foundation/utils.h"
#include "foundation/utils_device.h"
#include "foundation/utils_save.h"

namespace gamecenter {

namespace {

// Scores are whole numbers; they go to the log as such ("value":12, not 12.0).
nlohmann::ordered_json scoreValue(double value) {
  constexpr double kLargestExact = 9007199254740992.0;  // 2^53
  // 12.5 stays a double, and so does a whole number beyond 2^53, which also keeps the cast within
  // the range of the integer type. NaN is not equal to itself and infinity fails the range test,
  // so neither is cast.
  if (std::floor(value) == value && std::fabs(value) <= kLargestExact)
    return static_cast<std::int64_t>(value);
  return value;
}

// The ordered JSON type keeps insertion order, so the service's name comes first on the line and
// the caller's fields follow in the order given.
void logCall(nlohmann::ordered_json fields) {
  nlohmann::ordered_json line = {{"service", kService}};
  for (auto& [key, value] : fields.items()) line[key] = value;
  serviceLog(line);
}

}  // namespace

// ------------------------------------------------------------ StandInService

void StandInService::record(Call call) {
  calls_.push_back(std::move(call));
}

// Queues the answer, so that a handler does not run before the call that asked for it has
// returned.
void StandInService::later(std::function<void()> answer) {
  pending_.push_back(std::move(answer));
}

void StandInService::init(Provider provider, Handler handler) {
  record({"initialize", "", 0, false});
  logCall({{"call", "initialize"}});
  // The outcome is settled now and only its delivery waits; login() instead settles it at
  // delivery.
  const bool ok = initAnswer(provider);
  later([handler = std::move(handler), ok] {
    if (handler) handler(ok);
  });
}

void StandInService::login(bool userInitiated, Handler handler) {
  record({"login", "", 0, userInitiated});
  logCall({{"call", "login"}, {"silent", !userInitiated}});
  later([this, handler = std::move(handler), userInitiated] {
    // Decided when the answer comes, as a service would: a login by hand
    // that succeeds changes the service's state only then.
    const bool ok = loginAnswer(userInitiated);
    if (handler) handler(ok);
  });
}

void StandInService::logout() {
  record({"logout", "", 0, false});
  logCall({{"call", "logout"}});
  // Takes effect at once and queues nothing, as a logout has no handler.
  onLogout();
}

void StandInService::submitScore(const std::string& board, double value, Handler handler) {
  record({"postScore", board, value, false});
  logCall({{"call", "postScore"}, {"board", board}, {"value", scoreValue(value)}});
  const bool ok = scoreAnswer(board, value);
  later([handler = std::move(handler), ok] {
    if (handler) handler(ok);
  });
}

void StandInService::unlockAchievement(const std::string& id, bool serviceBanner, Handler handler) {
  record({"unlockAchievement", id, 0, serviceBanner});
  logCall({{"call", "unlockAchievement"}, {"id", id}});
  const bool ok = achievementAnswer(id);
  later([handler = std::move(handler), ok] {
    if (handler) handler(ok);
  });
}

void StandInService::showLeaderboards(const std::string& timeScope,
                                      std::function<bool()> stillWanted) {
  record({"showLeaderboards", timeScope, 0, false});
  logCall({{"call", "showLeaderboards"}});
  later([this, timeScope, stillWanted = std::move(stillWanted)] {
    // The question is put at delivery, when the player may have moved on. Without a predicate the
    // view opens.
    if (!stillWanted || stillWanted()) openView(timeScope);
  });
}

void StandInService::deliverDue() {
  if (answersEachFrame()) deliverAll();
}

void StandInService::deliverAll() {
  // Answers that these give rise to wait for the next delivery.
  std::vector<std::function<void()>> due;
  // The swap leaves pending_ empty, so an answer that calls later() adds to the member and not to
  // the list being walked.
  due.swap(pending_);
  for (auto& answer : due) answer();
}

// ------------------------------------------------------------- LocalService

namespace {

constexpr const char* kLocalLog = "[GAMESERVICES] ";

struct BoardName {
  const char* category;
  const char* label;
  bool isTime;
};
// isTime decides whether the view writes the value as a time or as a number with separators.
constexpr BoardName kBoardNames[] = {{"normal_points", "Normal points", false},
                                     {"normal_time", "Normal time", true},
                                     {"frenzy_points", "Virev Erez points", false},
                                     {"frenzy_time", "Virev Erez time", true},
                                     {"evsun_points", "Vovaz Ozude points", false},
                                     {"evsun_time", "Vovaz Ozude time", true},
                                     {"total_achievements", "Achievements unlocked", false}};

}  // namespace

// What the local service remembers between runs, in its own file.
struct LocalService::Store {
  // Must be set before load() or save(); store() does so right after creating the object.
  std::string path;
  std::map<std::string, double> best;
  std::set<std::string> unlocked;

  // A missing file leaves both collections empty, as on a first run. In a readable record, entries
  // of the wrong type are skipped one by one, so a single bad score does not cost the others.
  void load() {
    const std::optional<std::string> text = eng::readFile(path);
    if (!text) return;
    const std::optional<nlohmann::json> record = utils_save::decodeObject(*text);
    if (!record) {
      // Kept for a look rather than overwritten by the next report, and
      // beside the ones kept before.
      const std::string aside = utils_save::keepDamagedAside(path, text);
      eng::logLine(std::string(kLocalLog) + path + " could not be read; " +
                   (aside.empty() ? "it could not be kept aside" : "kept as " + aside));
      return;
    }
    const nlohmann::json& j = *record;
    if (const auto scores = j.find("scores"); scores != j.end() && scores->is_object())
      for (const auto& [board, value] : scores->items())
        if (value.is_number()) best[board] = value.get<double>();
    if (const auto ids = j.find("achievements"); ids != j.end() && ids->is_array())
      for (const auto& id : *ids)
        if (id.is_string()) unlocked.insert(id.get<std::string>());
  }

  // Writes the whole record each time. The set turns into a sorted array without duplicates. A
  // failed write is only logged, and the values stay in memory for the next save.
  void save() const {
    nlohmann::ordered_json j;
    j["scores"] = nlohmann::ordered_json::object();
    for (const auto& [board, value] : best) j["scores"][board] = scoreValue(value);
    j["achievements"] = unlocked;
    if (!eng::writeFileAtomic(path, j.dump(1, '\t') + "\n"))
      eng::logLine(std::string(kLocalLog) + "cannot write " + path);
  }
};

// The boards' view: the seven boards with the best score the service keeps
// for each, over the whole screen, above every scene.
struct LocalService::Overlay {
  std::shared_ptr<eng::Group> group;
  eng::ListenerId keys = 0;

  // The group can be destroyed from outside while this pointer still holds it, so both are
  // checked.
  bool open() const { return group && !group->destroyed(); }

  void close() {
    // The engine may be gone by the time the service is destroyed, hence the check before reaching
    // for its input. A second close() finds the id at 0 and the group empty, and does nothing.
    if (keys && eng::Engine::hasCurrent()) eng::Engine::current().input().removeKeyListener(keys);
    keys = 0;
    if (group) group->removeSelf();
    group.reset();
  }

  void show(const Store& store) {
    // Closing any earlier view first leaves no more than one group and one key listener at a time.
    close();
    eng::Engine& engine = eng::Engine::current();
    group = eng::Group::make(&engine.overlay());
    group->tag = "gameservices.leaderboards";
    const gfonts::Fonts f = gfonts::fonts();
    auto dim = magicres::newFullScreenRect(group.get());
    dim->setFillColor(4, 6, 18);
    dim->isHitTestable = true;
    // The view takes every touch; one that comes up closes it.
    dim->addTouchListener([this](const eng::TouchEvent& e) {
      if (e.phase == eng::TouchPhase::Ended) close();
      return true;
    });
    constexpr double kRowPitch = 74, kSideMargin = 70;
    const double cx = magicres::CENTER_X, cy = magicres::CENTER_Y;
    for (const char* picture : {"imgs/highscores/trophy_glow.png", "imgs/highscores/trophy.png"}) {
      auto trophy = eng::Image::make(group.get(), picture);
      trophy->x = cx;
      trophy->y = cy - 405;
    }
    auto title = eng::Text::make(group.get(), "Leaderboards", cx, cy - 330, f.mondabold, 46);
    title->setFillColor(255, 255, 255);
    // Centres the seven rows on the screen: the first is at cy - 222, the fourth at cy and the
    // last at cy + 222.
    const double first = cy - 3 * kRowPitch;
    for (std::size_t i = 0; i < std::size(kBoardNames); ++i) {
      const BoardName& b = kBoardNames[i];
      const double y = first + static_cast<double>(i) * kRowPitch;
      auto label =
          eng::Text::make(group.get(), b.label, magicres::left() + kSideMargin, y, f.vezus, 28);
      label->anchorX = 0;
      label->setFillColor(200, 214, 240);
      const auto it = store.best.find(b.category);
      std::string value = "-";
      // A board without a score keeps the dash. Times are multiplied by 10 for the formatter, so a
      // stored 1234 is passed on as 12340.
      if (it != store.best.end())
        value =
            b.isTime ? utils::getTimeFormattedString(it->second * 10) : utils::commafy(it->second);
      auto number =
          eng::Text::make(group.get(), value, magicres::right() - kSideMargin, y, f.mondabold, 28);
      number->anchorX = 1;
      number->setFillColor(255, 255, 255);
      // The rule lies halfway to the next row, 37 below this one, so the last row has none.
      if (i + 1 < std::size(kBoardNames)) {
        auto rule = eng::Rect::make(group.get(), cx, y + kRowPitch / 2,
                                    magicres::width() - 2 * kSideMargin, 1);
        rule->setFillColor(90, 110, 160);
        rule->alpha = 0.6;
      }
    }
    auto hint = eng::Text::make(group.get(), "Tap anywhere to close", cx, cy + 330, f.vezus, 24);
    hint->setFillColor(150, 160, 190);
    // The id is kept so that close() can remove the listener, which captures this object and must
    // not outlive it.
    keys = engine.input().addKeyListener([this](const eng::KeyEvent& e) {
      if (e.keyName != "back" || e.phase != eng::KeyPhase::Down || !open()) return false;
      close();
      return true;
    });
  }
};

LocalService::LocalService() : overlay_(std::make_unique<Overlay>()) {}

// The view's group belongs to the engine's overlay layer and its listeners point at overlay_, so
// it has to be closed before overlay_ is destroyed.
LocalService::~LocalService() {
  overlay_->close();
}

// The file is read on first use rather than when the service is made. Later calls return the same
// object, which also holds changes that could not be written.
LocalService::Store& LocalService::store() const {
  if (!store_) {
    store_ = std::make_unique<Store>();
    store_->path = eng::files().documentsPath(LOCAL_FILE_NAME);
    store_->load();
  }
  return *store_;
}

bool LocalService::initAnswer(Provider provider) {
  // Google Play answers whether it came up; Game Center whether a player is
  // signed in on the device.
  return provider == Provider::GooglePlay || servicelog::loggedIn(kService);
}

// A silent login only reports whether the player is already signed in; a login by hand signs in
// and succeeds.
bool LocalService::loginAnswer(bool userInitiated) {
  if (!userInitiated) return servicelog::loggedIn(kService);
  servicelog::logIn(kService);
  return true;
}

void LocalService::onLogout() {
  servicelog::logOut(kService);
}

bool LocalService::scoreAnswer(const std::string& board, double value) {
  Store& s = store();
  const auto it = s.best.find(board);
  // Only a strictly higher value replaces the best one and is written: with 120 stored, 100 and
  // 120 change nothing and 130 is saved. A board's first score is kept whatever its value. The
  // report counts as accepted either way.
  if (it == s.best.end() || value > it->second) {
    s.best[board] = value;
    s.save();
  }
  return true;
}

bool LocalService::achievementAnswer(const std::string& id) {
  Store& s = store();
  // insert() tells whether the id was new, so unlocking the same achievement again does not
  // rewrite the file.
  if (s.unlocked.insert(id).second) s.save();
  return true;
}

void LocalService::openView(const std::string&) {
  if (eng::Engine::hasCurrent()) overlay_->show(store());
}

bool LocalService::closeView() {
  if (!overlay_->open()) return false;
  overlay_->close();
  return true;
}

bool LocalService::viewOpen() const {
  return overlay_->open();
}

// A board without a score also gives 0, so the result cannot tell the two apart.
double LocalService::bestScore(const std::string& board) const {
  const auto it = store().best.find(board);
  return it == store().best.end() ? 0 : it->second;
}

bool LocalService::hasAchievement(const std::string& id) const {
  return store().unlocked.count(id) > 0;
}

// ------------------------------------------------------------------ module

namespace {

struct Journal {
  std::vector<Call> calls;
  std::function<void(const Call&)> observer;
};

// Everything the module remembers. initted means that the service came up, loggedIn that a player
// is signed in; posting and the boards depend on the second. The two listener ids are kept so that
// reset() can unhook them.
struct State {
  bool initted = false;
  bool loggedIn = false;
  Listener listener;
  std::shared_ptr<GameServicesBridge> bridge;
  // Between initialize() and the last answer of the start's sign-in.
  bool signInPending = false;
  std::vector<std::function<void()>> settledWaiters;
  eng::ListenerId systemListener = 0;
  eng::ListenerId pump = 0;
  // Answers for an earlier run (before a reset) find their token gone.
  std::shared_ptr<int> run = std::make_shared<int>(0);
  Journal journal;
};

State& state() {
  static State s;
  return s;
}

// The public functions call this before their own checks, so calls that are then turned away are
// listed too.
void journal(Call call) {
  Journal& j = state().journal;
  j.calls.push_back(std::move(call));
  if (j.observer) j.observer(j.calls.back());
}

// A handler that does nothing once the module has been reset.
GameServicesBridge::Handler forThisRun(std::function<void(bool)> fn) {
  // The State holds the only lasting strong reference to the token. When reset() replaces the
  // State the token dies, lock() gives null and the late answer is dropped.
  std::weak_ptr<int> run = state().run;
  return [run, fn = std::move(fn)](bool ok) {
    if (run.lock()) fn(ok);
  };
}

void callListener() {
  // A copy: the listener may replace itself.
  if (Listener l = state().listener; l && *l) (*l)();
}

// The end point of the start's sign-in, whatever its result. The flag is cleared and the list
// swapped out before the waiters run, so one that calls whenSignInSettled() again is served at
// once instead of growing the list being walked. A repeated call does nothing.
void settle() {
  State& s = state();
  if (!s.signInPending) return;
  s.signInPending = false;
  std::vector<std::function<void()>> waiters;
  waiters.swap(s.settledWaiters);
  for (auto& fn : waiters) fn();
}

void alert(const char* title, const char* message, std::vector<std::string> buttons) {
  if (eng::Engine::hasCurrent()) eng::native().showAlert(title, message, std::move(buttons), {});
}

// A failure shows no alert and leaves loggedIn as it was. On success the flag is set and the
// listener called before settle(), so the waiters find the player logged in.
void onSilentLogin(bool ok) {
  if (ok) {
    state().loggedIn = true;
    callListener();
  }
  settle();
}

// On Game Center this one answer finishes the sign-in. On Google Play a success leads to a silent
// login, and signInPending stays set until that is answered; a failure settles straight away, so
// the waiters are not left hanging.
void onInit(bool ok) {
  State& s = state();
  if (usesGameCenter()) {
    // Game Center answers with the player: both flags follow it.
    s.initted = ok;
    s.loggedIn = ok;
    settle();
    return;
  }
  s.initted = ok;
  if (!ok) {
    settle();
    return;
  }
  bridge().login(false, forThisRun(onSilentLogin));
}

// The answer to a login the player asked for, so both outcomes show an alert. The flag is set
// before the listener runs, which may read it.
void onUserLogin(bool ok) {
  if (!ok) {
    alert(LOGIN_FAIL_TITLE, LOGIN_FAIL_MESSAGE, {"OK"});
    return;
  }
  state().loggedIn = true;
  alert(LOGIN_OK_TITLE, LOGIN_OK_MESSAGE, {"OK"});
  callListener();
}

// The board's identifier on this platform; empty for a category that has no
// board.
std::string boardId(const std::string& category) {
  if (std::find(CATEGORIES.begin(), CATEGORIES.end(), category) == CATEGORIES.end()) return "";
  // "normal_time" stays as it is on Android; elsewhere it becomes the prefix followed by
  // "leaderboard_normal_time".
  return usesGameCenter() ? std::string(IOS_PREFIX) + "leaderboard_" + category : category;
}

}  // namespace

GameServicesBridge& bridge() {
  State& s = state();
  // The local service is made on first use when setBridge() has given no other.
  if (!s.bridge) s.bridge = std::make_shared<LocalService>();
  return *s.bridge;
}

void setBridge(std::shared_ptr<GameServicesBridge> b) {
  state().bridge = std::move(b);
}

// Everything that is not Android counts as Game Center, desktop runs included.
bool usesGameCenter() {
  return !utils_device::isAndroid();
}

void initialize(bool noGoogle) {
  journal({"initialize", "", 0, ""});
  // With noGoogle set or no engine running, nothing is hooked up and signInPending stays off, so
  // whenSignInSettled() runs its function at once.
  if (noGoogle || !eng::Engine::hasCurrent()) return;
  State& s = state();
  s.signInPending = true;
  eng::Engine& engine = eng::Engine::current();
  std::weak_ptr<int> run = s.run;
  // Lets the bridge hand out due answers every frame. Like the listener below, it holds the run
  // token weakly and goes quiet after a reset.
  s.pump = engine.frameListeners().add([run] {
    if (run.lock()) bridge().deliverDue();
  });
  // The service is not asked to come up here but when the engine reports Start; until then the
  // sign-in counts as pending.
  s.systemListener = engine.input().addSystemListener([run](eng::SystemEvent ev) {
    if (ev != eng::SystemEvent::Start || !run.lock()) return;
    const Provider provider = usesGameCenter() ? Provider::GameCenter : Provider::GooglePlay;
    bridge().init(provider, forThisRun(onInit));
  });
}

bool inittedGC() {
  return state().initted;
}

bool loggedIntoGC() {
  return state().loggedIn;
}

// True means only that a login was asked for; the outcome comes later through onUserLogin().
// Before the service has come up the answer is false and the bridge is not called.
bool googlePlayDoLogin() {
  journal({"login", "", 0, ""});
  if (!state().initted) return false;
  bridge().login(true, forThisRun(onUserLogin));
  return true;
}

void googlePlayDoLogout() {
  journal({"logout", "", 0, ""});
  State& s = state();
  if (!s.loggedIn) return;
  bridge().logout();
  // Cleared without waiting for an answer, and before the listener runs so that it sees the new
  // state. When nobody is logged in, neither the bridge nor the listener is called.
  s.loggedIn = false;
  callListener();
}

void postScore(const std::string& category, double value) {
  journal({"postScore", category, value, ""});
  const std::string board = boardId(category);
  // boardId() gives an empty name for a category outside CATEGORIES, so such a score is logged as
  // not reported, like one posted while logged out.
  if (!state().loggedIn || board.empty()) {
    eng::logLine("HIGH SCORE NOT REPORTED!");
    return;
  }
  bridge().submitScore(board, value,
                       forThisRun([](bool) { eng::logLine("HIGH SCORE REPORTED!"); }));
}

void unlockAchievement(const std::string& id) {
  journal({"unlockAchievement", "", 0, id});
  if (!state().loggedIn || id.empty()) {
    eng::logLine("ACHIEVEMENT NOT REPORTED!");
    return;
  }
  // Outside Android an id "x" is sent as the prefix followed by "a.x"; on Android it is sent
  // unchanged.
  const std::string serviceId = usesGameCenter() ? std::string(IOS_PREFIX) + "a." + id : id;
  bridge().unlockAchievement(serviceId, false,
                             forThisRun([](bool) { eng::logLine("ACHIEVEMENT REPORTED!"); }));
}

void showLeaderboards() {
  journal({"showLeaderboards", "", 0, ""});
  if (!state().loggedIn) return;
  // The view comes up later; by then the player may have left the screen
  // that asked for it, and then it stays shut.
  std::function<bool()> stillWanted;
  // Without a Stagehand there is no scene to compare with, and the bridge gets an empty predicate.
  if (Stagehand::hasCurrent()) {
    std::weak_ptr<eng::Group> asker = stagehand().currentGroup();
    std::weak_ptr<int> run = state().run;
    stillWanted = [asker, run] {
      auto scene = asker.lock();
      // The view is wanted only if no reset has happened and the scene that asked still exists, is
      // still the current one and is not being changed for another. The weak pointer keeps a scene
      // that has been left from being held in memory by the waiting answer.
      return run.lock() && scene && !scene->destroyed() && Stagehand::hasCurrent() &&
             stagehand().currentGroup() == scene && !stagehand().changing();
    };
  }
  bridge().showLeaderboards(usesGameCenter() ? "today" : "", std::move(stillWanted));
}

bool handleBack() {
  // Reads the stored bridge directly, since bridge() would create a local service just to answer a
  // back press. The result tells whether a view was closed.
  return state().bridge && state().bridge->closeView();
}

Listener makeListener(std::function<void()> fn) {
  // Functions cannot be compared with each other, but shared pointers can, which gives
  // clearListener() something to match.
  return std::make_shared<const std::function<void()>>(std::move(fn));
}

void addListener(Listener fn) {
  state().listener = std::move(fn);
}

void clearListener(const Listener& fn) {
  // Removes the listener only if it is still the registered one, so a screen that cleans up late
  // does not take away its successor's.
  if (state().listener == fn) state().listener.reset();
}

// Runs the function now if no sign-in is under way, otherwise once settle() is reached. It says
// nothing about success; the caller has to ask loggedIntoGC().
void whenSignInSettled(std::function<void()> fn) {
  if (!fn) return;
  if (!state().signInPending) {
    fn();
    return;
  }
  state().settledWaiters.push_back(std::move(fn));
}

void deliverAnswers() {
  // Each round may give rise to the next (init, then the silent login).
  for (int round = 0; round < 16 && bridge().pendingAnswers() > 0; ++round) bridge().deliverAll();
}

void reset() {
  State& s = state();
  if (eng::Engine::hasCurrent()) {
    eng::Engine& engine = eng::Engine::current();
    // The listeners are removed while their ids are still known, because assigning a new State
    // below forgets them.
    if (s.pump) engine.frameListeners().remove(s.pump);
    if (s.systemListener) engine.input().removeSystemListener(s.systemListener);
  }
  Journal keep = std::move(s.journal);
  // Replaces the run token along with everything else, which silences answers still on their way.
  // Waiters are dropped without being called, and the journal's calls are cleared; its observer
  // alone is carried over.
  s = State{};
  s.journal.observer = std::move(keep.observer);
}

const std::vector<Call>& calls() {
  return state().journal.calls;
}

void clearCalls() {
  state().journal.calls.clear();
}

// There is one observer, so a new one replaces the last. It hears of calls made from now on, not
// of those already listed.
void onCall(std::function<void(const Call&)> observer) {
  state().journal.observer = std::move(observer);
}

}  // namespace gamecenter
