/*
 * Builds the popup once, hidden, and moves it between hidden, shown and hiding with tweens on the
 * frame's scale. The backdrop, the exit button and the back key all end in hide(), whose last
 * tween clears the flags and then runs onHide. The running tweens' ids are kept so that either
 * direction can cancel the other.
 */
#include "progression/standins_daily.h"

#include <cmath>
#include <numbers>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "progression/popup_parts.h"

namespace popup_inapp {

namespace {

// A show lasts 350 + 350 = 700 ms; a hide ends after 350 + 150 + 350 = 850 ms.
constexpr double kGrowMs = 350, kSettleMs = 350;
constexpr double kSwellDelayMs = 350, kSwellMs = 150, kShrinkMs = 350;
constexpr double kHeaderY = -240, kExitY = 230;

}  // namespace

std::shared_ptr<Offers> create(const Options& opts) {
  auto p = std::make_shared<Offers>();
  p->build(opts);
  return p;
}

void Offers::build(const Options& opts) {
  // weak_from_this() is empty until a shared_ptr owns the object, so build() runs after
  // make_shared and cannot move into a constructor. The listeners hold this weak pointer because a
  // strong one, kept by the popup's own children, would keep the popup alive for good.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  auto self = [weak]() -> Offers* {
    auto me = weak.lock();
    return me ? static_cast<Offers*>(me.get()) : nullptr;
  };

  backdrop = popup_parts::newBackdrop(this, BACKDROP_ALPHA);
  backdrop->addTouchListener([self](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Ended)
      if (Offers* me = self()) me->hide();
    return true;
  });

  frame = eng::Group::make(this);
  frameGlow = eng::Image::make(
      frame.get(), opts.realm ? "imgs/inapp/bg_glow_realm.png" : "imgs/inapp/bg_glow.png");
  auto bg = eng::Image::make(frame.get(), "imgs/inapp/bg.png");
  // Takes touches on the panel, so that they do not reach the backdrop and close the popup.
  bg->addTouchListener([](const eng::TouchEvent&) { return true; });

  tabHighlight = eng::Image::make(frame.get(), "imgs/inapp/photons_hl.png");
  tabHighlight->x = -160;
  tabHighlight->y = kHeaderY;
  tabHighlight->isVisible = false;
  tabHighlight->isHitTestable = true;
  auto icon = eng::Image::make(frame.get(), "imgs/inapp/photons_icon.png");
  icon->x = -230;
  icon->y = kHeaderY;
  auto label = eng::Text::make(frame.get(), "Photons", 0, kHeaderY, gfonts::fonts().vezus, 28);
  // Half the measured width is added to keep the left edge at -150: a label 100 wide gets x =
  // -100.
  label->x = -150 + label->width / 2;

  // Where the real popup lists its offers.
  auto note =
      eng::Text::make(frame.get(), "Offers are coming soon", 0, 0, gfonts::fonts().vezus, 26);
  note->setFillColor(170, 160, 210);

  btnExit = popup_parts::labelledButton("Exit popup", "imgs/inapp/back.png",
                                        "imgs/inapp/back_glow.png", 28);
  frame->insert(btnExit);
  btnExit->y = kExitY;
  btnExit->trigger = [self](veyra_ui::Button&) {
    if (Offers* me = self()) me->hide();
  };

  select("photons");
  isVisible = false;
}

void Offers::stopTweens() {
  for (eng::TweenId id : tweens_) eng::cancelTween(id);
  tweens_.clear();
}

void Offers::show() {
  // A hide still running would go on shrinking the frame against the new tweens.
  stopTweens();
  isVisible = true;
  hiding = false;
  frame->setScale(0.01);
  tweens_.push_back(popup_parts::scaleTo(frame, 1.1, kGrowMs, 0, eng::Ease::OutQuad));
  tweens_.push_back(popup_parts::scaleTo(frame, REST_SCALE, kSettleMs, kGrowMs, eng::Ease::InQuad));
}

void Offers::hide() {
  // isVisible stays true until a hide ends, so the hiding flag is what keeps a second call from
  // starting over.
  if (hiding || !isVisible) return;
  hiding = true;
  stopTweens();
  // A show may have been cut short at another scale.
  frame->setScale(REST_SCALE);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  tweens_.push_back(popup_parts::scaleTo(frame, 1.1, kSwellMs, kSwellDelayMs, eng::Ease::OutQuad));
  tweens_.push_back(popup_parts::scaleTo(frame, 0.01, kShrinkMs, kSwellDelayMs + kSwellMs,
                                         eng::Ease::InQuad, [weak] {
                                           auto me = weak.lock();
                                           if (!me) return;
                                           auto& p = static_cast<Offers&>(*me);
                                           p.isVisible = false;
                                           p.hiding = false;
                                           // The flags are already cleared, so the handler may
                                           // call show() again; the copy survives if the handler
                                           // replaces onHide.
                                           if (auto fn = p.onHide) fn();
                                         }));
}

bool Offers::handleBack() {
  if (!isVisible) return false;
  hide();
  return true;
}

void Offers::select(const std::string& tab) {
  tabHighlight->isVisible = true;
  currentSelected = tab;
}

void Offers::tick(double dt) {
  // One NaN or infinity added here would stay in the counter for good.
  if (std::isfinite(dt)) tcounter += dt;
  // The wave runs from 0 to 1: at 750 ms of the 3000 the frame's glow is full and the button's is
  // 0, at 2250 ms the reverse.
  const double s = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * std::fmod(tcounter, GLOW_PERIOD_MS) /
                                        GLOW_PERIOD_MS);
  frameGlow->alpha = s;
  btnExit->icon_glow->alpha = 1 - s;
}

}  // namespace popup_inapp
