/*
 * Builds a game-over panel and runs it from pop-in to destruction. buildFrame has to come first,
 * since show, actionButton and pulseGlows use the parts it makes. A button press goes through
 * close, which pops the panel out, destroys it and only then runs the owner's callback. Timers and
 * callbacks hold the panel weakly and lock it before use, so one that is already gone is left
 * alone.
 */
#include "game_normal/gameover_panel.h"

#include <cmath>
#include <numbers>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"

namespace gameover_panel {

nlohmann::json countersOf(nlohmann::json ctrs) {
  // Anything but an object is replaced first, because writing a key into an array or a number
  // would throw. A null thus ends as a record with only photons_gained_base, at 0.
  if (!ctrs.is_object()) ctrs = nlohmann::json::object();
  if (!recordField(ctrs, "photons_gained_base").is_number()) ctrs["photons_gained_base"] = 0;
  return ctrs;
}

std::string glowSuffix() {
  if (shiftingbg::currentbg == 1) return "_frenzy";
  if (shiftingbg::currentbg == 2) return "_ender";
  return "";
}

// Starts at 0.5, peaks at 1 at 750 ms, falls to 0 at 2250 ms and is back at 0.5 at 3000 ms.
double glowPulse(double ms) {
  return 0.5 +
         0.5 * std::sin(2 * std::numbers::pi * std::fmod(ms, GLOW_PERIOD_MS) / GLOW_PERIOD_MS);
}

std::shared_ptr<veyra_ui::Button> panelButton(const char* text, const std::string& icon,
                                              double hspace, bool tintedGlow) {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/" + icon + ".png";
  o.icon_glow = "imgs/" + icon + "_glow.png";
  o.glow_notint = !tintedGlow;
  o.text = text;
  o.fontSize = BUTTON_SIZE;
  o.hspace = hspace;
  return veyra_ui::newButton(o);
}

Panel::~Panel() {
  // With no current engine there are no timers to cancel.
  if (!eng::Engine::hasCurrent()) return;
  for (eng::TimerId id : timers_) eng::cancelTimer(id);
}

void Panel::later(double ms, std::function<void(Panel&)> fn) {
  // A strong reference would let a pending timer keep the panel alive. weak_from_this is empty
  // inside a constructor, so this and actionButton work only once a shared_ptr owns the panel.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  timers_.push_back(eng::after(ms, [weak, fn = std::move(fn)] {
    if (auto n = weak.lock()) fn(static_cast<Panel&>(*n));
  }));
}

void Panel::fade(const std::shared_ptr<eng::Node>& node, double alpha, double ms, double delay) {
  if (!node) return;
  eng::TweenProps p;
  p.alpha = alpha;
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  eng::tweenTo(node, p, o);
}

void Panel::buildFrame(std::optional<double> panelHeight) {
  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = 0;
  backdrop->isHitTestable = true;
  backdrop->addTouchListener([](const eng::TouchEvent&) { return true; });

  tentacles = tentacle_ring::build(this);

  panel = eng::Group::make(this);
  glow = eng::Image::make(panel.get(), std::string(GLOW_IMAGE) + glowSuffix() + ".png");
  panelImage = eng::Image::make(panel.get(), PANEL_IMAGE);
  if (panelHeight && panelImage->height > 0) {
    // Both images take the picture's ratio, so the glow stays matched to it: a height of 600 over
    // a 400 picture gives 1.5. The test above keeps a picture without height from dividing by
    // zero.
    const double stretch = *panelHeight / panelImage->height;
    glow->yScale = stretch;
    panelImage->yScale = stretch;
  }
  setPopParts(panel, backdrop, BACKDROP_ALPHA);
  panel->setScale(popTimes.tiny);
}

std::shared_ptr<veyra_ui::Button> Panel::actionButton(const char* text, const char* icon,
                                                      double hspace, double x, double y,
                                                      std::function<void()> Panel::*callback) {
  auto b = panelButton(text, icon, hspace, true);
  panel->insert(b);
  b->x = x;
  b->y = y;
  b->tag = std::string("gameover.button.") + text;
  // The button belongs to the panel, so holding the panel strongly in its trigger would make a
  // cycle that never frees. The trigger keeps a member pointer rather than the function, so the
  // owner may set the callback after the button is made; an empty one is skipped.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  b->trigger = [weak, callback](veyra_ui::Button&) {
    auto n = weak.lock();
    if (!n) return;
    static_cast<Panel&>(*n).close([weak, callback] {
      // The panel is gone by now; the callback was set by its owner.
      if (auto m = weak.lock())
        if (auto fn = static_cast<Panel&>(*m).*callback) fn();
    });
  };
  return b;
}

// At a pulse of 1 the panel glow is full and the button glows are dark. Null buttons, and buttons
// without a glow, are passed over.
double Panel::pulseGlows(double dt, std::initializer_list<veyra_ui::Button*> buttons) {
  tcounter += dt;
  const double s = glowPulse(tcounter);
  glow->alpha = s;
  for (veyra_ui::Button* b : buttons)
    if (b && b->icon_glow) b->icon_glow->alpha = 1 - s;
  return s;
}

void Panel::show() {
  if (showing || wasDestroyed()) return;
  showing = true;
  tentacle_ring::play(tentacles, "forward");
  popIn();
  later(popTimes.popInMs(), [](Panel& p) {
    p.showing = false;
    p.onShown();
  });
}

void Panel::close(std::function<void()> callback) {
  if (closing || wasDestroyed()) return;
  // Off the disk before anything else: whatever happens next, this game-over
  // screen is over.
  if (USERDATA.is_object() && USERDATA.contains("sudden_kill_restore")) {
    USERDATA.erase("sudden_kill_restore");
    // Saved only when a record was really removed, which spares a write on other closes.
    utils_save::saveUserData(USERDATA);
  }
  closing = true;
  tentacle_ring::play(tentacles, "backward");
  onClosing();
  std::weak_ptr<eng::Node> weak = weak_from_this();
  popOut([weak, callback = std::move(callback)] {
    // This strong reference keeps the panel valid through r_destroy and the callback.
    auto n = weak.lock();
    if (!n) return;
    auto& p = static_cast<Panel&>(*n);
    p.closing = false;
    p.r_destroy();
    if (callback) callback();
    if (eng::Engine::hasCurrent()) eng::audio().stop(Raudio::YOUDIED_CHANNEL);
  });
}

}  // namespace gameover_panel
