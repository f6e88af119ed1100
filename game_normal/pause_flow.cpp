/*
 * Carries a pause from its trigger to the return of play. A corner hold, the back key or a suspend
 * leads to showPause; hidePause waits for the popup to close, then starts the countdown, or skips
 * it when the light is out, and hideCountdownTimer gives play back. The layer's visibility and
 * countdown_group are the whole paused state, read through paused() and countingDown(). install
 * must run first, because showing and hiding use the popup and the layer unchecked. Delayed work
 * is tied to the host's pauseLife, so it ends with the visit.
 */
#include "game_normal/pause_flow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "game_normal/popup_options.h"
#include "progression/popup_missions.h"

namespace pause_flow {

namespace {

std::shared_ptr<eng::ImageSheet> fillbarSheet() {
  return eng::ImageSheet::load(FILLBAR_SHEET, {FILLBAR_FRAME, FILLBAR_FRAME, FILLBAR_FRAMES});
}

// holdZones picks the frame itself from the held time and never plays this sequence.
std::vector<eng::Sequence> fillbarInfo() {
  return {eng::Sequence::range("main", 1, FILLBAR_FRAMES, FILLBAR_MS, 1)};
}

}  // namespace

// May be called again at no cost: the ring is gone after the first call, and holdZones passes over
// the record while holdGood is false.
void Hold::endHold() {
  holdGood = false;
  if (fillbar) fillbar->removeSelf();
  fillbar.reset();
}

// Both borders are strict: with the right edge at 480, a start at x 330 is in no zone and one at
// 331 is. A start exactly on the centre line counts as Powerups.
Zone zoneOf(const vector2& start) {
  if (!(start.x > magicres::right() - ZONE_WIDTH)) return Zone::None;
  return start.y < magicres::CENTER_Y ? Zone::Pause : Zone::Powerups;
}

// With a trigger of 300, a hold of 100 ms gives 0, one of 250 gives r = 0.5 and frame 1 + 5 = 6,
// and one of 400 gives r = 1 and 11, which the outer min brings back to 10.
int ringFrame(double held, double triggerMs) {
  if (!(held > HOLD_GRACE_MS)) return 0;
  const double r = std::min(1.0, (held - HOLD_GRACE_MS) / triggerMs);
  return std::min(RING_FRAMES, 1 + static_cast<int>(std::floor(RING_FRAMES * r)));
}

PauseFlow::PauseFlow(Host& host, Options options) : host_(host), options_(options) {}

PauseFlow::~PauseFlow() = default;

void PauseFlow::install() {
  popup = popup_pause::create();
  layer_ = &host_.pauseGroup();
  layer_->insert(popup);
  popup->x = magicres::CENTER_X;
  popup->y = magicres::CENTER_Y;
  // The popup's callbacks outlive no screen: each runs only while the
  // visit lasts.
  entity::Lifetime& life = host_.pauseLife();
  // A second press while the popup is closing is dropped, so hidePause does not run twice for one
  // resume.
  popup->ev_play = [g = life.guard([this] {
    if (!hidingPause) hidePause();
  })](const popup_pause::ItemEvent&) { g(); };
  popup->ev_options = [g = life.guard([this] { openOptions(); })](const popup_pause::ItemEvent&) {
    g();
  };
  if (options_.missionsItem)
    popup->ev_missions =
        [g = life.guard([this] { openMissions(); })](const popup_pause::ItemEvent&) { g(); };
  popup->ev_menu = [g = life.guard([this] { leaveForMenu(); })](const popup_pause::ItemEvent&) {
    g();
  };
  // paused() reads this flag, so the screen starts out unpaused.
  layer_->isVisible = false;
}

bool PauseFlow::paused() const {
  return layer_ && layer_->isVisible;
}

// ---------------------------------------------------------------------------
// Pausing and resuming

void PauseFlow::showPause(popup_pause::ShowOptions opts) {
  if (options_.countsPauses) {
    ingame_counters::IngameCounters& c = host_.pauseCounters();
    c.add("times_paused");
    if (c.get("times_paused") >= RUDE_PAUSES) ingame_counters::flagOnce("rudeinterruptions");
  }
  layer_->isVisible = true;
  const popup_pause::ShowOptions look = host_.pauseLook();
  // The host's look replaces whatever the caller passed for these two, and ender wins when both
  // are on, so the popup never gets both.
  opts.frenzyMode = look.frenzyMode && !look.enderMode;
  opts.enderMode = look.enderMode;
  // A resume left dimmed by an unfinished handshake comes back lit.
  popup->setEnabled("resume", true);
  popup->show(opts);
  raudio().pauseBgm();
  host_.pauseLoops();
  host_.pauseCreatureSprites();
  if (options_.recordEnemiesWhilePaused) {
    const double live = static_cast<double>(host_.liveEnemyCount());
    if (live > misc_get(MAX_ENEMIES_KEY)) misc_set(MAX_ENEMIES_KEY, live);
  }
  host_.pauseEvent("showPause");
}

// The layer stays visible until the popup has closed, so paused() holds during the animation. The
// callback then hides the layer and opens the countdown in the same call, leaving no frame in
// between in which stopsPlay() is false.
void PauseFlow::hidePause() {
  hidingPause = true;
  host_.pauseEvent("hidePause");
  popup->hide(host_.pauseLife().guard([this] {
    layer_->isVisible = false;
    // With the light out there is no play to count down to, so sprites and sounds return at once,
    // whatever soundsResumeAtCountdownEnd says.
    if (host_.lightOut()) {
      host_.resumeCreatureSprites();
      resumeSounds();
    } else {
      if (!options_.soundsResumeAtCountdownEnd) resumeSounds();
      showCountdownTimer();
    }
    hidingPause = false;
  }));
}

void PauseFlow::resumeSounds() {
  raudio().resumeBgm();
  host_.resumeLoops();
}

void PauseFlow::showCountdownTimer() {
  // A suspend during a countdown can bring a second one before the first
  // has ended: the newer one takes over, and the older one's marks lapse.
  if (countdown_group) countdown_group->removeSelf();
  auto group = eng::Group::make(&host_.interfaceGroup());
  countdown_group = group;
  countdownTouches = 0;

  auto backdrop = magicres::newFullScreenRect(group.get());
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = COUNTDOWN_BACKDROP_ALPHA;
  backdrop->isHitTestable = true;
  backdrop->tag = "countdown.backdrop";
  entity::Lifetime& life = host_.pauseLife();
  // The exact comparison raises the flag at the fifteenth touch of a countdown and not again at
  // later ones. Only fingers going down count, yet the listener returns true for every phase, so
  // the backdrop takes the whole touch.
  backdrop->addTouchListener([g = life.guard([this] {
    if (++countdownTouches == EXCITED_TOUCHES) ingame_counters::flagOnce("excited");
  })](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Began) g();
    return true;
  });

  if (options_.countdownLook == CountdownLook::Dial) {
    auto dial = eng::Image::make(group.get(), COUNTDOWN_IMAGE);
    dial->x = magicres::CENTER_X;
    dial->y = magicres::CENTER_Y;
    dial->tag = "countdown.dial";
    eng::TweenProps turn;
    turn.rotation = COUNTDOWN_TURN_DEG;
    eng::TweenOpts turnOpts;
    turnOpts.time = COUNTDOWN_MS;
    life.tweenTo(dial, turn, turnOpts);
    countdownText = eng::Text::make(group.get(), "3", magicres::CENTER_X, magicres::CENTER_Y,
                                    gfonts::fonts().mondabold, COUNTDOWN_TEXT_SIZE);
  } else {
    countdownText = eng::Text::make(group.get(), "3", magicres::CENTER_X, magicres::CENTER_Y,
                                    eng::Fonts::kSystem, PLAIN_COUNTDOWN_TEXT_SIZE);
    countdownText->setFillColor(0, 0, 0);
  }
  countdownText->tag = "countdown.text";

  const std::weak_ptr<eng::Group> mine = group;
  // Each mark remembers its own group weakly and acts only while that group is current. The null
  // test matters: once the countdown is over, an expired pointer and an empty countdown_group
  // would compare equal.
  auto mark = [this, mine](const char* text) {
    return [this, mine, text] {
      if (countdown_group && countdown_group == mine.lock()) countdownText->setText(text);
    };
  };
  life.after(COUNTDOWN_STEP_MS, mark("2"));
  life.after(2 * COUNTDOWN_STEP_MS, mark("1"));
  life.after(COUNTDOWN_MS, [this, mine] {
    if (countdown_group && countdown_group == mine.lock()) hideCountdownTimer();
  });
}

// Clearing countdown_group is what makes countingDown() false and lets play go on; the trace event
// comes last, when that has happened.
void PauseFlow::hideCountdownTimer() {
  if (countdown_group) countdown_group->removeSelf();
  countdown_group.reset();
  countdownText.reset();
  host_.resumeCreatureSprites();
  if (options_.soundsResumeAtCountdownEnd) resumeSounds();
  host_.pauseEvent("countdown_end");
}

void PauseFlow::tickPaused(double dt) {
  if (!paused()) return;
  // The popup ticks first, so the counter below takes in this frame's share of pause_time. The
  // flag comes at 180000 ms, three minutes, in a single pause, as the counter keeps the longest
  // and not the sum.
  popup->tick(dt);
  ingame_counters::IngameCounters& c = host_.pauseCounters();
  c.raise("max_pause_time", popup->pause_time);
  if (c.get("max_pause_time") >= CIGARETTEBREAK_MS) ingame_counters::flagOnce("cigarettebreak");
}

// ---------------------------------------------------------------------------
// The pause menu's items

namespace {

// A child popup opened inside the pause popup, kept in `field` until it goes.
// Returns what forgets it, for the child's close callback.
std::function<void()> adopt(popup_pause::PausePopup& pause,
                            std::shared_ptr<Popup> popup_pause::PausePopup::*field,
                            const std::shared_ptr<Popup>& child) {
  // The member pointer lets one function serve both kinds of child. standAside follows each change
  // of the field, on opening and on closing.
  pause.insert(child);
  pause.*field = child;
  pause.standAside();
  const std::weak_ptr<eng::Node> weakPause = pause.shared_from_this();
  // The child stores the returned callback, so a strong pointer here would make the child own
  // itself and never be freed.
  const std::weak_ptr<Popup> weakChild = child;
  return [weakPause, weakChild, field] {
    auto p = std::static_pointer_cast<popup_pause::PausePopup>(weakPause.lock());
    // Only the child still on record forgets itself.
    if (!p || p.get()->*field != weakChild.lock()) return;
    p.get()->*field = nullptr;
    p->standAside();
  };
}

}  // namespace

void PauseFlow::openOptions() {
  auto opened = popup_options::create();
  opened->r_onClose = adopt(*popup, &popup_pause::PausePopup::options, opened);
}

void PauseFlow::openMissions() {
  auto opened = popup_missions::create();
  // The callback is in place before show(), so the child cannot open without a way to be
  // forgotten.
  opened->destroyFunc = adopt(*popup, &popup_pause::PausePopup::missions, opened);
  opened->show();
}

void PauseFlow::leaveForMenu() {
  // A second press would otherwise credit the game and change the scene twice.
  if (leaving_) return;
  leaving_ = true;
  // The screen is on its way out: the back key no longer acts.
  handledBack = true;
  // showPause stopped the music and hidePause does not run on this way out, so it is resumed here.
  raudio().resumeBgm();
  if (options_.creditOnMenu && !host_.lightOut()) host_.creditGame();
  leaveToMenuHop();
}

void PauseFlow::leaveToMenuHop() {
  const nlohmann::json params = {{"params", {{"startidx", options_.menuStartIdx}}},
                                 {"scene", "screen_mainmenu"},
                                 {"effect", "crossfade"}};
  // The change goes to screen_loading; the main menu is named as the scene in the params handed
  // along.
  stagehand().changeScene(params, "screen_loading", "crossfade");
}

std::string PauseFlow::openChild() const {
  if (!popup) return "";
  if (popup->options) return "options";
  if (popup->popup_confirm) return "confirm";
  if (popup->missions) return "missions";
  return "";
}

// ---------------------------------------------------------------------------
// Hold zones

void PauseFlow::holdZones(const std::vector<Hold*>& holds) {
  const double now = eng::nowMs();
  bool pausedNow = false;
  for (Hold* h : holds) {
    if (!h->startTouch || !h->holdGood) continue;
    const Zone zone = zoneOf(*h->startTouch);
    if (zone == Zone::None || (zone == Zone::Powerups && !options_.powerupZone)) continue;
    const double trigger = zone == Zone::Pause ? TIME_TIL_PAUSE_TRIGGER : TIME_TIL_POWERUPS_TRIGGER;
    const double held = now - h->startTime;
    // Frame 0 means the grace still lasts, so a short tap never builds a ring. Later frames reuse
    // the ring made by the first.
    if (const int frame = ringFrame(held, trigger)) {
      if (!h->fillbar) {
        auto ring = eng::Sprite::make(&host_.interfaceGroup(), fillbarSheet(), fillbarInfo());
        ring->x = h->startTouch->x;
        ring->y = h->startTouch->y;
        ring->setScale(RING_SCALE);
        ring->tag = "hold.ring";
        h->fillbar = ring;
      }
      static_cast<eng::Sprite&>(*h->fillbar).setFrame(frame);
    }
    // The grace adds to the trigger: the pause corner fires past 100 + 300 = 400 ms, the power-up
    // corner past 300 ms.
    if (!(held > HOLD_GRACE_MS + trigger)) continue;
    // Ended before the action, so a finger that stays down fires once and not on every following
    // frame.
    h->endHold();
    if (zone == Zone::Powerups) {
      host_.showPowerupPanel();
      continue;
    }
    raudio().playSfx("sfx_click_release");
    host_.pauseByHold();
    showPause();
    pausedNow = true;
    // One pause is enough: the other fingers' holds end with it.
    if (options_.pauseClearsAllHolds) break;
  }
  // Goes over the whole list again, because fingers placed before the pausing one may have gained
  // a ring in this same pass.
  if (pausedNow && options_.pauseClearsAllHolds)
    for (Hold* h : holds) h->endHold();
}

// ---------------------------------------------------------------------------
// The back key and the application's suspend

bool PauseFlow::onBack() {
  if (handledBack) return false;
  if (host_.lightOut()) {
    // The game was credited when the light went out; the game-over panel
    // stays, and with it the restore record for the next start.
    handledBack = true;
    leaveToMenuHop();
    return true;
  }
  if (!paused()) {
    // During a countdown the key is taken but changes nothing.
    if (!countingDown()) showPause();
    return true;
  }
  // While the popup is moving in or out the key is swallowed. After that the popup has the first
  // say, and only when it declines does the key resume play.
  if (popup->showing || popup->hiding) return true;
  if (!popup->handleBack()) hidePause();
  return true;
}

void PauseFlow::onSuspend() {
  if (!host_.lightOut()) showPause();
}

void addRecordFields(const PauseFlow& flow, int rings, nlohmann::ordered_json& record) {
  record["paused"] = flow.paused();
  record["countdown"] = flow.countingDown();
  record["hold_rings"] = rings;
  const std::string child = flow.openChild();
  // With no child open the field is JSON null, not an empty string. An ordered_json keeps
  // insertion order, so the order of these assignments is the order in the record.
  record["popup"] = child.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(child);
}

}  // namespace pause_flow
