/*
 * Runs the life of a popup, from pop-in through a single close to its destruction, and builds the
 * yes/no dialog on top of it. Button, backdrop and back-key input all end in Dialog::close, which
 * goes through closeOnce to popOut; when the panel has shrunk, the end callback runs and then
 * r_destroy. The closing flag, set before the pop-out starts, is what stops further input. The
 * panel and backdrop have to be handed over with setPopParts before anything can be animated.
 */
#include "foundation/popup_confirm.h"

#include <cmath>
#include <numbers>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/tween_helpers.h"

// ------------------------------------------------------------------ Popup

void Popup::r_destroy() {
  if (destroyedOnce_) return;
  // Set before destroyFunc runs, so a destroyFunc that calls r_destroy again returns at once
  // instead of recursing.
  destroyedOnce_ = true;
  auto keep = self();  // destroyFunc may drop the owner's last reference
  if (auto fn = destroyFunc) fn();
  removeSelf();
}

void Popup::setPopParts(const std::shared_ptr<eng::Node>& panel,
                        const std::shared_ptr<eng::Node>& backdrop, double dimAlpha) {
  panel_ = panel;
  backdrop_ = backdrop;
  dimAlpha_ = dimAlpha;
}

eng::TweenId Popup::track(eng::TweenId id) {
  popTweens_.push_back(id);
  return id;
}

void Popup::stopPopTweens() {
  // A close during the pop-in starts from the steady state instead of
  // fighting the pop-in's tweens.
  for (eng::TweenId id : popTweens_) eng::cancelTween(id);
  popTweens_.clear();
}

void Popup::popIn() {
  stopPopTweens();
  const PopTimes& t = popTimes;
  if (auto backdrop = backdrop_.lock()) {
    backdrop->alpha = 0;
    track(tweens::fadeTo(backdrop, dimAlpha_, tweens::over(t.backdropMs)));
  }
  if (auto panel = panel_.lock()) {
    panel->setScale(t.tiny);
    track(tweens::scaleTo(panel, t.peak, tweens::over(t.growMs, eng::Ease::OutQuad)));
    // Both scale tweens are queued now; the second waits growMs. With the default times the panel
    // reaches 1.1 at 350 ms and settles at 1 at 700 ms.
    track(tweens::scaleTo(panel, t.rest, tweens::over(t.settleMs, eng::Ease::InQuad, t.growMs)));
  }
}

void Popup::popOut(std::function<void()> done) {
  stopPopTweens();
  const PopTimes& t = popTimes;
  if (auto backdrop = backdrop_.lock()) {
    backdrop->alpha = dimAlpha_;
    track(tweens::fadeTo(backdrop, 0, tweens::over(t.backdropMs)));
  }
  auto panel = panel_.lock();
  if (!panel) {
    // Without a panel there is no tween to carry done, so it runs at once, before popOut returns,
    // and does not wait for the backdrop.
    if (done) done();
    return;
  }
  panel->setScale(t.rest);
  track(tweens::scaleTo(panel, t.peak, tweens::over(t.swellMs, eng::Ease::OutQuad)));
  // Only the last tween carries done. By default it ends at 150 + 350 = 500 ms, after the
  // backdrop's 350 ms fade.
  track(tweens::scaleTo(panel, t.tiny, tweens::over(t.shrinkMs, eng::Ease::InQuad, t.swellMs),
                        std::move(done)));
}

bool Popup::closeOnce(std::function<void()> atEnd) {
  if (closing) return false;
  closing = true;
  // The pop-out does not keep the popup alive. If the popup is gone before the end, atEnd and
  // r_destroy are both skipped.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  popOut([weak, atEnd = std::move(atEnd)] {
    auto me = weak.lock();
    if (!me) return;
    if (atEnd) atEnd();
    static_cast<Popup&>(*me).r_destroy();
  });
  return true;
}

// ------------------------------------------------------------------ dialog

namespace popup_confirm {

namespace {

constexpr double kYesX = -125, kNoX = 135, kButtonsY = 60, kTextY = -60;
constexpr double kButtonSpacing = -8;
constexpr double kNoFontSize = 28;

veyra_ui::ButtonOptions dialogButton(const std::string& label, const std::string& icon,
                                     const std::string& glow, double fontSize) {
  veyra_ui::ButtonOptions o;
  o.icon = icon;
  o.icon_glow = glow;
  o.glow_notint = true;
  o.text = label;
  o.font = gfonts::fonts().vezus;
  o.fontSize = fontSize;
  o.hspace = kButtonSpacing;
  return o;
}

}  // namespace

// "NOTEXT" appears only on this path; options passed in without a text give an empty message.
std::shared_ptr<Dialog> create() {
  Options o;
  o.text = NO_OPTIONS_TEXT;
  return create(o);
}

std::shared_ptr<Dialog> create(const Options& options) {
  auto d = std::make_shared<Dialog>();
  // Building is a step of its own because weak_from_this works only once a shared pointer owns the
  // dialog, which is not yet so in its constructor.
  d->build(options);
  return d;
}

void Dialog::build(const Options& o) {
  options_ = o;
  yesOnExit = o.yesOnExit;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // Turns a member function into a callback that holds the dialog weakly. The dialog owns the
  // buttons and the backdrop that store these callbacks, so a shared pointer would form a cycle.
  auto on = [weak](void (Dialog::*fn)()) {
    return [weak, fn] {
      if (auto me = weak.lock()) (static_cast<Dialog&>(*me).*fn)();
    };
  };

  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = o.darkalpha;
  // Dimmed or not, it stands between the player and the screen below.
  backdrop->isHitTestable = true;
  backdrop->addTouchListener([tap = on(&Dialog::onBackdrop)](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Began) tap();
    return true;
  });

  panel = eng::Group::make(this);
  panelImage = eng::Image::make(panel.get(), BG_IMAGE);
  // The size must be settled before the message is made, because the wrap width is taken from the
  // picture: a width of 600 leaves 413 for the text.
  if (o.w) panelImage->width = *o.w;
  if (o.h) panelImage->height = *o.h;
  panelImage->x = 0;
  panelImage->y = o.bg_yoff;
  // Taps on the panel itself do nothing, and in particular do not close it.
  panelImage->addTouchListener([](const eng::TouchEvent&) { return true; });

  message =
      utils_text::drawBoundedString(o.text.value_or(""), 0, 0, gfonts::fonts().vezus, o.fontSize,
                                    panelImage->width - TEXT_MARGIN, o.lineSpacing, panel.get());
  message->setFillColor(255, 255, 255);
  message->x = -message->r_width / 2;
  // Centres the block on its line whatever its number of lines: a block 80 high with no offset
  // gets y = -60 - 40 = -100.
  message->y = kTextY + o.text_yOff - message->blockHeight() / 2;

  btnYes = veyra_ui::newButton(dialogButton(o.yes_text, YES_ICON, YES_ICON_GLOW, o.btnFontSize));
  panel->insert(btnYes);
  btnYes->x = (o.singular ? 0 : kYesX) + o.btn_yes_xOff;
  btnYes->y = kButtonsY + o.btn_yOff;
  btnYes->trigger = [yes = on(&Dialog::onYes)](veyra_ui::Button&) { yes(); };

  if (!o.singular) {
    btnNo = veyra_ui::newButton(dialogButton(o.no_text, o.no_icon, o.no_icon_glow, kNoFontSize));
    panel->insert(btnNo);
    btnNo->x = kNoX + o.btn_no_xOff;
    btnNo->y = kButtonsY + o.btn_yOff;
    btnNo->trigger = [no = on(&Dialog::onNo)](veyra_ui::Button&) { no(); };
  }

  setPopParts(panel, backdrop, o.darkalpha);
}

void Dialog::run(const std::function<void()>& fn) {
  // A copy: the callback may clear or replace the field it came from.
  if (auto f = fn) f();
}

void Dialog::fadeExtra(double from, double to) {
  if (!extra_btn) return;
  extra_btn->alpha = from;
  // Uses the backdrop's time so that the outside object keeps pace with the dimming.
  tweens::fadeTo(extra_btn, to, tweens::over(popTimes.backdropMs));
}

void Dialog::show() {
  popIn();
  fadeExtra(0, 1);
}

void Dialog::close(CloseOptions options) {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  const bool yesAtEnd = options.yesOnExit;
  const bool started = closeOnce([weak, yesAtEnd] {
    auto me = weak.lock();
    // yesFunc is read when the pop-out ends, not when close is called, and it runs before
    // destroyFunc.
    if (me && yesAtEnd) run(static_cast<Dialog&>(*me).yesFunc);
  });
  // A repeated close must not reach this, as it would set extra_btn back to full alpha in the
  // middle of its fade.
  if (started) fadeExtra(1, 0);
}

// Once the close has begun, neither button nor the backdrop acts again: a
// second press would run a callback twice (and spend photons twice).
void Dialog::onYes() {
  if (closing) return;
  auto keep = self();
  // This way leaves closing false, so Yes can be pressed again and runs yesFunc each time.
  if (options_.doesnt_close) {
    run(yesFunc);
  } else if (yesOnExit) {
    close({.yesOnExit = true});
  } else {
    // Closing first sets the flag before yesFunc runs, so a press made from inside the callback is
    // ignored. The callback runs at the start of the pop-out, not after it.
    close();
    run(yesFunc);
  }
}

// No closes the dialog even when doesnt_close is set.
void Dialog::onNo() {
  if (closing) return;
  auto keep = self();
  close();
  run(noFunc);
}

void Dialog::onBackdrop() {
  if (closing || options_.doesnt_close) return;
  auto keep = self();
  close();
  // Either callback runs at once here; yesOnExit has no say in a touch on the backdrop.
  run(options_.yesUponExit ? yesFunc : noFunc);
}

void Dialog::tick(double dt) {
  // One NaN or infinite frame time would spoil the running sum for good, so such a frame adds
  // nothing.
  if (std::isfinite(dt)) glowClock_ += dt;
  const double phase = std::fmod(glowClock_, GLOW_PERIOD_MS) / GLOW_PERIOD_MS;
  // Maps the sine to 0..1: the glow starts at 0.5, is full at 750 ms and gone at 2250 ms of each
  // period.
  const double a = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase);
  for (const auto& b : {btnYes, btnNo})
    if (b) b->icon_glow->alpha = a;
}

bool Dialog::handleBack() {
  if (!options_.doesnt_close) close();
  return true;
}

void Dialog::disableButton(const std::string& which) {
  if (which == "yes" && btnYes) btnYes->disable(0.5);
}

}  // namespace popup_confirm
