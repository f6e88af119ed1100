/*
 * Builds the pause menu once, then opens and closes it with scale tweens and turns touches into
 * calls to the owner's ev_ callbacks. show() sets showing, which holds off the items, the backdrop
 * and the back key until a timer clears it; hide() shrinks the panel and then runs its callback. A
 * press on an item passes through onItemTouch() from first contact to release. tick() pulses the
 * glows, hides the panel while a question, options or missions panel lies over it, and ticks those
 * panels.
 */
#include "game_normal/popup_pause.h"

#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/rng.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/vector2.h"
#include "game_normal/tentacle_ring.h"

namespace popup_pause {

namespace {

constexpr const char* kPressSound = "sfx_click_press";
constexpr const char* kReleaseSound = "sfx_click_release";

void playSound(const char* key) {
  if (Raudio::hasCurrent()) raudio().playSfx(key);
}

// Two calls, the second delayed by the first one's duration, make a chain, which is how show() and
// hide() use it. done belongs to its own tween, so a chain passes it to the last.
eng::TweenId scaleTo(const std::shared_ptr<eng::Node>& node, double scale, double ms,
                     eng::Ease ease, double delay = 0, std::function<void()> done = nullptr) {
  eng::TweenProps props;
  props.xScale = scale;
  props.yScale = scale;
  eng::TweenOpts opts;
  opts.time = ms;
  opts.delay = delay;
  opts.ease = ease;
  opts.onComplete = std::move(done);
  return eng::tweenTo(node, props, opts);
}

bool insideArea(const eng::Image& area, const eng::TouchEvent& ev) {
  return area.contentBounds().contains(ev.x, ev.y);
}

}  // namespace

std::shared_ptr<PausePopup> create() {
  auto p = std::make_shared<PausePopup>();
  p->build();
  return p;
}

PausePopup::~PausePopup() {
  // Timers set by later() may still be pending when the popup goes.
  for (eng::TimerId id : timers_) eng::cancelTimer(id);
}

// Callbacks may capture a plain this, as show() does, because the weak pointer is tested before
// they run.
void PausePopup::later(double ms, std::function<void()> fn) {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  timers_.push_back(eng::after(ms, [weak, fn = std::move(fn)] {
    if (weak.lock()) fn();
  }));
}

void PausePopup::build() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  auto me = [weak]() -> PausePopup* {
    auto n = weak.lock();
    return n ? static_cast<PausePopup*>(n.get()) : nullptr;
  };

  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = 0;
  backdrop->isHitTestable = true;
  // The backdrop acts as the touch begins, whereas an item waits for the release.
  backdrop->addTouchListener([me](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Began)
      if (PausePopup* p = me()) p->onBackdrop();
    return true;
  });

  buildRing();

  panel = eng::Group::make(this);
  glows[0] = eng::Image::make(panel.get(), GLOW_NORMAL);
  glows[1] = eng::Image::make(panel.get(), GLOW_FRENZY);
  glows[2] = eng::Image::make(panel.get(), GLOW_ENDER);
  for (const auto& g : glows) g->isVisible = false;
  glows[0]->isVisible = true;

  panelImage = eng::Image::make(panel.get(), PANEL_IMAGE);
  panelImage->addTouchListener([](const eng::TouchEvent&) { return true; });

  title = eng::Text::make(panel.get(), "PAUSED", 0, -panelImage->height / 2 + TITLE_BELOW_TOP,
                          gfonts::fonts().vezus, TITLE_SIZE);
  title->tag = "pause.title";

  // The field is read when the item is pressed, not when it is built, so the owner can assign its
  // callbacks after create(). Calling the copy in fn lets a callback replace its own field while
  // it runs.
  auto call = [me](std::function<void(const ItemEvent&)> PausePopup::*field) {
    return [me, field] {
      PausePopup* p = me();
      if (!p) return;
      if (auto fn = p->*field) fn(ItemEvent{});
    };
  };
  buildItem("resume", 41, -80, call(&PausePopup::ev_play));
  buildItem("missions", 38, -20, call(&PausePopup::ev_missions));
  buildItem("options", 41, 40, call(&PausePopup::ev_options));
  // Asks first; ev_menu is called from the question's yes.
  buildItem("main menu", 41, 100, [me] {
    if (PausePopup* p = me()) p->askMainMenu();
  });
  panel->setScale(0.01);
}

void PausePopup::buildRing() {
  tentacles = tentacle_ring::build(this);
}

void PausePopup::buildItem(const std::string& name, double size, double y,
                           std::function<void()> action) {
  Item it;
  it.name = name;
  // One image serves as touch target and highlight: hidden it still takes touches, and visible it
  // marks the press.
  it.area = eng::Image::make(panel.get(), ITEM_AREA_IMAGE);
  it.area->width = std::max(1.0, panelImage->width - ITEM_AREA_MARGIN);
  it.area->y = y;
  it.area->isVisible = false;
  it.area->isHitTestable = true;
  it.area->tag = "pause.item." + name;
  it.text = eng::Text::make(panel.get(), name, 0, y, gfonts::fonts().vezus, size);
  it.text->tag = "pause.text." + name;
  items.push_back(it);

  std::weak_ptr<eng::Node> weak = weak_from_this();
  // An index stays right while later items are pushed, where a reference into items might not. It
  // relies on items keeping their order.
  const std::size_t index = items.size() - 1;
  items.back().area->addTouchListener([weak, index, action](const eng::TouchEvent& ev) {
    auto n = weak.lock();
    if (!n) return false;
    auto& p = static_cast<PausePopup&>(*n);
    return p.onItemTouch(p.items[index], ev, action);
  });
}

// held is set only by an accepted Began, so the later phases of a refused touch are swallowed
// without effect.
bool PausePopup::onItemTouch(Item& it, const eng::TouchEvent& ev,
                             const std::function<void()>& action) {
  eng::Input& input = eng::Engine::current().input();
  if (ev.phase == eng::TouchPhase::Began) {
    if (showing || !it.live) return true;
    it.held = true;
    it.area->isVisible = true;
    // Focus keeps the rest of this touch coming here when the finger leaves the area, which the
    // inside tests below depend on.
    input.setFocus(ev.id, it.area.get());
    playSound(kPressSound);
    return true;
  }
  if (!it.held) return true;
  const bool in = insideArea(*it.area, ev);
  if (ev.phase == eng::TouchPhase::Moved) {
    // Sliding back in after leaving sounds like a new press.
    if (in && !it.area->isVisible) playSound(kPressSound);
    it.area->isVisible = in;
    return true;
  }
  // Ended, or cancelled by the system: either way the press is over, and
  // only a release inside acts.
  input.setFocus(ev.id, nullptr);
  it.area->isVisible = false;
  it.held = false;
  // showing and live are tested again because the item may have been hidden or disabled during the
  // hold. The press state is already reset and keep holds the popup, since the action may remove
  // it.
  if (in && ev.phase == eng::TouchPhase::Ended && !showing && it.live) {
    playSound(kReleaseSound);
    auto keep = self();
    action();
  }
  return true;
}

void PausePopup::onBackdrop() {
  // With resume hidden, a touch beside the panel must not resume the game either.
  if (showing || prevent_back_evs) return;
  auto keep = self();
  if (auto fn = ev_play) fn(ItemEvent{});
}

Item* PausePopup::item(const std::string& name) {
  for (Item& it : items)
    if (it.name == name) return &it;
  return nullptr;
}

void PausePopup::showItem(const std::string& name, bool shown) {
  Item* it = item(name);
  if (!it) return;
  it->text->isVisible = shown;
  // Ending hit testing doesn't stop a press in progress, whose focus still brings its events here;
  // clearing live keeps its release from acting.
  it->live = shown;
  it->area->isHitTestable = shown;
  if (!shown) it->area->isVisible = false;
}

void PausePopup::playTentacles(const char* sequence) {
  tentacle_ring::play(tentacles, sequence);
}

void PausePopup::show(const ShowOptions& opts) {
  if (showing || wasDestroyed()) return;
  showing = true;
  pause_time = 0;
  playTentacles("forward");

  backdrop->alpha = 0;
  eng::TweenProps fade;
  fade.alpha = BACKDROP_ALPHA;
  eng::TweenOpts fadeOpts;
  fadeOpts.time = BACKDROP_FADE_MS;
  eng::tweenTo(backdrop, fade, fadeOpts);

  panel->setScale(0.01);
  scaleTo(panel, 1.1, GROW_MS, eng::Ease::OutQuad);
  // Waits for the growth to end, so the panel overshoots to 1.1 and then settles at 1.
  scaleTo(panel, 1, SETTLE_MS, eng::Ease::InQuad, GROW_MS);
  later(SHOWING_MS, [this] { showing = false; });

  showItem("resume", !opts.hide_play);
  // Without this the backdrop would still call ev_play although the item is gone.
  prevent_back_evs = opts.hide_play;
  showItem("main menu", !opts.hide_menu);

  // Frenzy wins when both modes are set, and exactly one glow is left visible.
  const int glow = opts.frenzyMode ? 1 : opts.enderMode ? 2 : 0;
  for (int i = 0; i < 3; ++i) glows[i]->isVisible = i == glow;
}

void PausePopup::hide(std::function<void()> callback) {
  // A call made while the panel is already shrinking is ignored, and its callback is dropped.
  if (hiding) return;
  hiding = true;
  playTentacles("backward");
  std::weak_ptr<eng::Node> weak = weak_from_this();
  scaleTo(panel, 1.1, SWELL_MS, eng::Ease::OutQuad);
  scaleTo(panel, 0.01, SHRINK_MS, eng::Ease::InQuad, SWELL_MS,
          [weak, callback = std::move(callback)] {
            auto n = weak.lock();
            if (!n) return;
            // Cleared before the callback, which may therefore call hide() again. If the popup is
            // gone by now, the callback doesn't run.
            static_cast<PausePopup&>(*n).hiding = false;
            if (callback) callback();
          });
}

void PausePopup::tick(double dt) {
  if (std::isfinite(dt)) {
    // pause_time starts from 0 at each show(), while tcounter runs on so the glow doesn't jump.
    pause_time += dt;
    tcounter += dt;
  }
  const double phase = std::fmod(tcounter, GLOW_PERIOD_MS) / GLOW_PERIOD_MS;
  const double a = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase);
  for (const auto& g : glows) g->alpha = a;
  // No method here assigns options or missions, so the panel's visibility is settled anew on each
  // frame.
  standAside();
  // Copies: a child may close itself, and clear its field, while ticking.
  for (std::shared_ptr<Popup> child : {std::shared_ptr<Popup>(popup_confirm), options, missions})
    if (child) child->tick(dt);
}

void PausePopup::standAside() {
  // The panels are translucent: the pause panel's items would show through
  // a question, options or missions panel laid over it.
  panel->isVisible = !(popup_confirm || options || missions);
}

// Dims the item where showItem() would hide it. Other names are ignored, and build() has added
// resume by then, so the pointer needs no test.
void PausePopup::setEnabled(const std::string& name, bool enabled) {
  if (name != "resume") return;
  Item* it = item(name);
  it->area->isHitTestable = enabled;
  it->live = enabled;
  it->text->alpha = enabled ? 1 : DISABLED_ALPHA;
}

void PausePopup::hideResume() {
  showItem("resume", false);
  prevent_back_evs = true;
}

// Takes off one layer per press, trying options, then the question, then missions. A press is
// swallowed while the panel opens or closes; false means that nothing lay on top and leaves the
// press to the caller.
bool PausePopup::handleBack() {
  if (showing || hiding) return true;
  if (options) {
    options->handleBack();
    return true;
  }
  if (popup_confirm) {
    // The copy keeps the dialog alive while its destroyFunc clears the field.
    auto dialog = popup_confirm;
    dialog->close();
    return true;
  }
  if (missions) {
    missions->handleBack();
    return true;
  }
  return false;
}

void PausePopup::askMainMenu() {
  if (popup_confirm) popup_confirm->r_destroy();
  // Before :: the name popup_confirm finds the namespace; on its own it is the member holding the
  // open question.
  popup_confirm::Options o;
  o.text = MENU_QUESTION;
  // Wide and tall enough that the four lines of the question sit inside the
  // panel, clear of the buttons.
  o.w = QUESTION_W;
  o.h = QUESTION_H;
  o.text_yOff = QUESTION_TEXT_DY;
  auto dialog = popup_confirm::create(o);
  insert(dialog);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // The dialog stores the function that captures this, so a strong pointer would make it own
  // itself.
  std::weak_ptr<eng::Node> weakDialog = dialog;
  dialog->destroyFunc = [weak, weakDialog] {
    auto n = weak.lock();
    if (!n) return;
    auto& p = static_cast<PausePopup&>(*n);
    // Only the question still on record forgets itself.
    if (p.popup_confirm && p.popup_confirm == weakDialog.lock()) p.popup_confirm = nullptr;
    p.standAside();
  };
  dialog->yesFunc = [weak] {
    auto n = weak.lock();
    if (!n) return;
    if (auto fn = static_cast<PausePopup&>(*n).ev_menu) fn(ItemEvent{});
  };
  popup_confirm = dialog;
  // Hides the items now, without waiting for the next tick().
  standAside();
  dialog->show();
}

}  // namespace popup_pause
