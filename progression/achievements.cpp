/*
 * Works out from the saved counters which achievements are earned, pays each one once, reports it
 * and shows the banners one at a time. checkForAchievements makes two passes over LIST(): the
 * first writes newly met ids to `list` and adds their photons, the second queues ids that are in
 * `list` but not yet in `shown`. A frame listener, started by startQueueDriver, takes the front
 * id, marks it shown, saves and calls showPopup, whose closing tween frees the way for the next.
 * Until that listener runs, queued ids simply wait. The steps share the State object and the
 * USERDATA record.
 */
#include "progression/achievements.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "foundation/frame_clock.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/fbmanager.h"
#include "progression/gamecenter.h"

namespace achievements {

std::shared_ptr<eng::Group> dgroup;

namespace {

using nlohmann::json;

// --- conditions

std::function<bool()> flag(std::string key) {
  // The counter is read when the condition is called, not when the row is built, so rows made once
  // keep following the record. Any positive value passes, so a count can serve as a flag: one
  // looted corpse is enough for "applooting".
  return [key = std::move(key)] { return misc_get(key) > 0; };
}

// The limit itself counts: with n = 500, 499 fails and 500 passes.
std::function<bool()> atLeast(std::string key, double n) {
  return [key = std::move(key), n] { return misc_get(key) >= n; };
}

std::function<bool()> either(std::function<bool()> a, std::function<bool()> b) {
  return [a = std::move(a), b = std::move(b)] { return a() || b(); };
}

// The saved best Virev Erez survival time, 0 when missing.
double bestFrenzyTime() {
  // Whatever is not a number at the end of this path gives 0, which can't meet the 300000 ms that
  // "unstoppable" asks for.
  const json& t = recordField(recordField(recordField(USERDATA, "hs"), "time"), "frenzy");
  return t.is_number() ? t.get<double>() : 0;
}

Row row(const char* id, const char* title, double photons, std::function<bool()> checker,
        const char* desc, const char* hint) {
  // The id is also given as android_id, so reportId returns the same string on both platforms. The
  // fields are filled by position, and the order of Row differs from that of the parameters here:
  // a change to Row must be followed in this line.
  return Row{id, title, desc, hint, photons, id, std::move(checker)};
}

std::vector<Row> makeRows() {
  std::vector<Row> r;
  r.push_back(row("headstrong", "Headstrong", 500, flag("headstrong"),
                  "Survive for 4 minutes without using a powerup",
                  "Powerups? Ain't nobody got time fo' dat"));
  r.push_back(row("applooting", "Apprentice Looting", 30, flag("looted_corpses"),
                  "Loot a corpse from the graveyard", "Grave-digging first-timer"));
  r.push_back(row("strokeofluck", "Stroke of Luck", 80, flag("used_powerup_in_frenzy"),
                  "Use a powerup while being swarmed", "Just in time!"));
  r.push_back(row("gravedigger", "Gravedigger", 200, atLeast("looted_corpses", 500),
                  "Loot 500 corpses from the graveyard", "There be treasure in thar graves"));
  r.push_back(row("undertaker", "The Undertaker", 200, atLeast("realm_cleared", 50),
                  "Clear all corpses in the realm 50 times", "Paranoid zombie-hater"));
  r.push_back(row("apocalypsenow", "Apocalypse Now", 80, flag("activated_all_powerups"),
                  "Activate all 5 types of powerups within 10 seconds", "Light show"));
  // The game screens set the flag at radius 250.
  r.push_back(row("solarharvester", "Solar Harvester", 200, flag("solarharvester"),
                  "Grow your light to a radius of 250", "Like a house of cards"));
  r.push_back(row("panicattack", "Panic Attack", 120, atLeast("max_enemies_while_paused", 100),
                  "Pause the game while there are at least 100 enemies on the screen",
                  "Wait! I need a breather"));
  r.push_back(row("pacifist", "The Pacifist", 30, flag("pacifist"),
                  "Do absolutely nothing until you die",
                  "The game ain't gonna play by itself, you know"));
  r.push_back(row("cigarettebreak", "Cigarette Break", 80, flag("cigarettebreak"),
                  "Pause the game for 3 minutes", "Time waits for no one"));
  r.push_back(row("theonepercent", "The 1%", 200, atLeast("lifetime_photons", 1000000),
                  "Earn 1,000,000 lifetime photons", "Amass f*6.63*10^-28 J"));
  r.push_back(row("loyalcustomer", "Loyal Customer", 200, flag("loyalcustomer"),
                  "Play the game for 10 consecutive days", "Be a great customer"));
  r.push_back(row("readyforaction", "Ready for Action", 200, flag("readyforaction"),
                  "Purchase all upgrades", "Have everything but the kitchen sink"));
  r.push_back(row("excited", "Excited", 80, flag("excited"),
                  "Tap the screen 15 times during the countdown timer", "Impatience is a virtue"));
  r.push_back(row("thirtylives", "30 Lives", 120, flag("thirtylives"),
                  "Do the ff gestures in order: Up, Up, Down, Down, Left, Right, Left, Right, B, A",
                  "How does it go again? Up, up..."));
  // Either side is enough: a saved flag unlocks the row even when the counter stands below 100.
  r.push_back(row("novshadowslayer", "Novice Shadow Slayer", 30,
                  either(flag("novshadowslayer"), atLeast("enemies_killed", 100)),
                  "Kill 100 enemies", "This should be easy enough to get. Really."));
  r.push_back(
      row("connoiseur", "Connoiseur", 120,
          either(flag("connoiseur"),
                 [] {
                   // Each counter has to reach 10000 by itself; 30000 of one kind and none of the
                   // others doesn't pass.
                   return misc_get("tap_killed") >= 10000 && misc_get("flick_killed") >= 10000 &&
                          misc_get("slash_killed") >= 10000;
                 }),
          "Kill 10000 Darkmites, 10000 Spectres and 10000 Tendrils", "Send them to the graveyard"));
  r.push_back(row("medusaslayer", "Perseus' Heir", 120, flag("medusaslayer"),
                  "Kill 10 tentacles in a single swipe", "Efficient slashing"));
  r.push_back(row("deathbringer", "Deathbringer", 200, flag("deathbringer"),
                  "Kill 30 of each of the highest level enemy types in a single session",
                  "I ain't afraid of no Level 4"));
  r.push_back(row("wardenswrath", "St. Warden's Wrath", 120,
                  either(flag("wardenswrath"),
                         [] {
                           // Here the three counters are added up, so 100 + 150 + 50 passes just
                           // as 300 of one kind does.
                           return misc_get("lvl0_tap_killed") + misc_get("lvl0_flick_killed") +
                                      misc_get("lvl0_slash_killed") >=
                                  300;
                         }),
                  "Kill 300 Light/Ally monsters", "You can absorb them too, you know"));
  // The counter is in milliseconds: 60000 is the one minute of the description, and 180000 in the
  // next row the three minutes.
  r.push_back(row("sunscreened", "Sunscreened", 80,
                  either(flag("sunscreened"), atLeast("evsun_max_time_no_light", 60000)),
                  "Survive for 1 minute without absorbing any light in Vovaz Ozude mode",
                  "Living in the dark"));
  // Only the time counts: the screens' misc key "heliophobe" unlocks nothing.
  r.push_back(row("heliophobe", "Heliophobe", 200, atLeast("evsun_max_time_no_light", 180000),
                  "Survive for 3 minutes without absorbing any light in Vovaz Ozude mode",
                  "Living longer in the dark"));
  r.push_back(row("destroyer", "The Destroyer", 120, atLeast("evsun_max_kills_tap", 100),
                  "Kill 100 enemies in a single tap", "Efficient tapping"));
  r.push_back(row(
      "unstoppable", "Unstoppable", 500, [] { return bestFrenzyTime() >= 300000; },
      "Survive for 5 minutes in Virev Erez mode", "Madness? This. Is. VIREV EREZ!"));
  r.push_back(row("fivemoreminutes", "Five More Minutes", 80, flag("fivemoreminutes"),
                  "Play for at least 30 minutes in a single mode without exiting or returning to "
                  "the Main Menu. (Restarts are fine.)",
                  "Just one more game..."));
  r.push_back(row("dontstopbelievin", "Don't Stop Believin'", 200, atLeast("times_died", 500),
                  "Die 500 times across all game modes", "Never lose hope"));
  r.push_back(row("rudeinterruptions", "Rude Interruptions", 80, flag("rudeinterruptions"),
                  "Pause the game 10 times in a single session", "Can't play straight"));
  return r;
}

// --- module state

Social realSocial() {
  return {fbmanager::isLoggedIn, fbmanager::postAchievement};
}

// All that changes during a run apart from the saved record. reset replaces it as a whole, so a
// new field needs a default that suits a fresh start.
struct State {
  std::deque<std::string> queue;
  bool showingPopup = false;
  // The frame in which the last banner went: the next starts a frame later.
  std::uint64_t lastRemovedFrame = 0;
  // Tells that lastRemovedFrame holds a real frame. Without it the initial 0 would hold back a
  // first banner in frame 0.
  bool removedOnce = false;
  eng::ListenerId driver = 0;
  // True while a check runs; a nested call sees it and returns.
  bool checking = false;
  int checks = 0;
  std::function<void()> observer;
  Social social = realSocial();
  // Banner callbacks of an earlier run (before a reset) find this gone.
  std::shared_ptr<int> run = std::make_shared<int>(0);
};

State& state() {
  static State s;
  return s;
}

// Returns a reference into USERDATA, so writes through it change the record itself. The table is
// asserted on each call, so callers can index `list` and `shown` without testing for them.
json& savedRecord() {
  assertTable();
  return USERDATA["achievements"];
}

bool inMap(const char* map, const std::string& id) {
  return isSet(recordField(savedRecord()[map], id));
}

bool queued(const std::string& id) {
  const auto& q = state().queue;
  return std::find(q.begin(), q.end(), id) != q.end();
}

// Does nothing unless the player's post_to_fb setting is set and the network reports a login. Both
// functions of Social may be empty, so each is tested before it is called. The outcome is only
// logged; neither `list` nor `shown` depends on it.
void postToSocial(const Row& r) {
  const Social& social = state().social;
  if (!isSet(recordField(USERDATA, "post_to_fb")) || !social.isLoggedIn || !social.isLoggedIn())
    return;
  if (!social.postAchievement) return;
  social.postAchievement(
      [](const json& result) {
        const json& success = recordField(result, "success");
        eng::logLine(success.is_boolean() && success.get<bool>() ? "FB: >>>>> SUCCESS!"
                                                                 : "FB: >>>>> FAILURE T_T");
      },
      {{"achievement_id", r.id}, {"achievement_text", r.title}});
}

// Returns whether any row was newly unlocked, so that the caller can save once for the whole pass
// instead of once per row.
bool unlockPass() {
  bool changed = false;
  for (const Row& r : LIST()) {
    if (!r.checker() || inMap("list", r.id)) continue;
    // This entry is what keeps the photons from being paid twice: later passes find the id in
    // `list` and skip the row.
    savedRecord()["list"][r.id] = true;
    changed = true;
    photons_addAmt(r.photons, false);
  }
  return changed;
}

// Looks at the whole of `list`, not just at what unlockPass added, and so picks up ids left
// without a banner by an earlier run. The condition must still hold too: an unlocked id whose
// counter has since been cleared is not queued. The queued test is needed because `shown` is only
// written when driveQueue takes the id; without it, each check in between would report and post
// again.
void reportPass() {
  for (const Row& r : LIST()) {
    if (!r.checker() || !inMap("list", r.id) || inMap("shown", r.id) || queued(r.id)) continue;
    state().queue.push_back(r.id);
    gamecenter::unlockAchievement(reportId(r));
    postToSocial(r);
  }
}

// Takes the next id off the queue once no banner shows, a frame after the
// last one went.
void driveQueue() {
  State& s = state();
  if (s.queue.empty() || s.showingPopup) return;
  // If a banner went in frame 120, calls in frame 120 are turned away and the next banner can
  // start in frame 121.
  if (s.removedOnce && eng::Engine::hasCurrent() &&
      eng::Engine::current().frameCount() <= s.lastRemovedFrame)
    return;
  // The record may have changed since the check that queued the id, so both maps are made sure of
  // again before writing.
  assertTable();
  // A copy, because pop_front destroys the element.
  const std::string id = s.queue.front();
  s.queue.pop_front();
  // Marked and saved before the banner appears: a run that ends while it slides will not show it
  // again.
  USERDATA["achievements"]["shown"][id] = true;
  utils_save::saveUserData(USERDATA);
  showPopup(id);
}

const char* themeWord() {
  switch (shiftingbg::currentbg) {
    case shiftingbg::THEME_FRENZY:
      return "frenzy";
    case shiftingbg::THEME_ENDER:
      return "ender";
    default:
      return "normal";
  }
}

// The delay counts from this call, so a caller can set up several moves of one node at once, as
// showPopup does.
void moveY(const std::shared_ptr<eng::Node>& node, double y, double delay,
           std::function<void()> done = nullptr) {
  eng::TweenProps props;
  props.y = y;
  eng::TweenOpts opts;
  opts.time = BANNER_SLIDE_MS;
  opts.delay = delay;
  opts.onComplete = std::move(done);
  eng::tweenTo(node, props, opts);
}

}  // namespace

std::string reportId(const Row& r) {
  return gamecenter::usesGameCenter() ? r.id : r.android_id;
}

std::string Row::icon() const {
  return "imgs/achievements/icons/" + id + ".png";
}

// An unknown id gives the shared empty row rather than an error; showPopup recognises it by its
// empty title. The row is static so that the returned reference stays valid.
const Row& List::getItem(const std::string& id) const {
  static const Row none;
  for (const Row& r : rows_)
    if (r.id == id) return r;
  return none;
}

// Built on the first call and constant afterwards, so references to its rows stay valid for the
// rest of the run.
const List& LIST() {
  static const List list(makeRows());
  return list;
}

// Replaces whatever is not an object, such as null or an array, by an empty one and leaves
// existing objects with their entries alone. It can therefore be called at any time and as often
// as needed.
void assertTable() {
  json& r = USERDATA;
  if (!r.is_object()) r = json::object();
  json& a = r["achievements"];
  if (!a.is_object()) a = json::object();
  for (const char* map : {"list", "shown"})
    if (!a[map].is_object()) a[map] = json::object();
}

bool isUnlocked(const std::string& id) {
  return inMap("list", id);
}

int totalAchievementsUnlocked() {
  return static_cast<int>(
      std::count_if(LIST().begin(), LIST().end(), [](const Row& r) { return isUnlocked(r.id); }));
}

void checkForAchievements() {
  State& s = state();
  // A saving misc_set runs the check; a check must never start inside one.
  if (s.checking) return;
  s.checking = true;
  // Clears the flag on every way out, an exception from a condition or the observer included. Were
  // it left set, all later checks would return at once.
  struct Done {
    ~Done() { state().checking = false; }
  } done;
  ++s.checks;
  if (s.observer) s.observer();
  assertTable();
  // Unlocking has to come first, since reportPass only queues ids already in `list`; in this order
  // a new achievement is queued by the same check that unlocks it.
  const bool changed = unlockPass();
  reportPass();
  // Queueing alone changes nothing in the record, so it needs no save here; driveQueue saves when
  // it marks an id as shown.
  if (changed) utils_save::saveUserData(USERDATA);
}

bool isShowingPopup() {
  return state().showingPopup;
}

const std::deque<std::string>& queue() {
  return state().queue;
}

// Builds the banner and sets up its whole life in one go: the slide in, the pulse of the glow, and
// the delayed slide out that removes it and clears showingPopup. It touches neither the queue nor
// `shown`; that is the work of driveQueue.
void showPopup(const std::string& id) {
  State& s = state();
  if (s.showingPopup) return;
  s.showingPopup = true;

  auto banner = eng::Group::make(dgroup ? dgroup.get() : nullptr);
  banner->tag = "achievements.banner";
  auto glow = eng::Image::make(
      banner.get(), std::string("imgs/achievements/popup/popup_bg_glow_") + themeWord() + ".png");
  eng::Image::make(banner.get(), "imgs/achievements/popup/popup_bg.png");
  auto caption = eng::Image::make(banner.get(), "imgs/achievements/popup/txt_unlocked.png");
  caption->anchorX = 0;
  caption->x = -80;
  caption->y = -16;
  const Row& r = LIST().getItem(id);
  // An id that names no row still gets a banner, with the caption but without title and icon.
  if (!r.title.empty()) {
    auto title = eng::Text::make(banner.get(), r.title, -80, 16, gfonts::fonts().vezus, 18);
    title->anchorX = 0;
    title->setFillColor(255, 255, 255);
    auto icon = eng::Image::make(banner.get(), r.icon());
    icon->x = -140;
  }

  // The glow pulses for as long as the banner shows.
  struct Pulse {
    double phase = 0;
    frame_clock::FrameClock clock;
  };
  auto pulse = std::make_shared<Pulse>();
  // Weak, so that the frame listener doesn't keep the glow alive after its banner has gone.
  std::weak_ptr<eng::Image> weakGlow = glow;
  const eng::ListenerId pulseId = eng::addFrameListener([pulse, weakGlow] {
    // The remainder keeps the phase below 2000 ms. The alpha starts at 0.5, is 1 at 500 ms, 0.5
    // again at 1000 and 0 at 1500.
    pulse->phase = std::fmod(pulse->phase + pulse->clock.tick(), BANNER_GLOW_PERIOD_MS);
    if (auto g = weakGlow.lock())
      g->alpha = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * pulse->phase / BANNER_GLOW_PERIOD_MS);
  });

  const double top = magicres::top();
  banner->x = W / 2;
  banner->y = top + BANNER_HIDDEN_DY;
  // Both moves are set up now. This one ends after 350 ms, the banner then rests until 1500, and
  // the second ends at 1850.
  moveY(banner, top + BANNER_SHOWN_DY, 0);
  std::weak_ptr<int> run = s.run;
  std::weak_ptr<eng::Group> weakBanner = banner;
  moveY(banner, top + BANNER_HIDDEN_DY, BANNER_LEAVE_AT_MS, [run, weakBanner, pulseId] {
    // The listener and the banner go in any case, as they belong to this popup. The state is only
    // touched while the run that opened it lasts: after a reset, an old banner would otherwise
    // clear showingPopup under a new one.
    eng::removeFrameListener(pulseId);
    if (auto b = weakBanner.lock()) b->removeSelf();
    if (!run.lock()) return;
    State& st = state();
    st.showingPopup = false;
    st.removedOnce = true;
    st.lastRemovedFrame = eng::Engine::hasCurrent() ? eng::Engine::current().frameCount() : 0;
  });
}

// Any earlier driver is removed first, so a second call replaces the listener instead of adding
// another. Without a current engine no driver is started.
void startQueueDriver() {
  cleanUp();
  if (!eng::Engine::hasCurrent()) return;
  std::weak_ptr<int> run = state().run;
  state().driver = eng::addFrameListener([run] {
    if (run.lock()) driveQueue();
  });
}

void cleanUp() {
  State& s = state();
  // The id only means something to a current engine; without one it is just forgotten. Calling
  // this with no driver does nothing.
  if (s.driver && eng::Engine::hasCurrent()) eng::removeFrameListener(s.driver);
  s.driver = 0;
}

void setSocial(Social social) {
  state().social = std::move(social);
}

// The driver has to be removed before the state is replaced, because its id would be lost with it.
// The new State brings a new `run`, which ends the weak pointers held by old callbacks. The check
// observer is carried over, and the saved record is left as it is.
void reset() {
  cleanUp();
  State& s = state();
  std::function<void()> observer = std::move(s.observer);
  s = State{};
  s.observer = std::move(observer);
}

int checkCount() {
  return state().checks;
}

void clearChecks() {
  state().checks = 0;
}

void onCheck(std::function<void()> observer) {
  state().observer = std::move(observer);
}

}  // namespace achievements
