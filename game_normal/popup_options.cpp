/*
 * Lays out the options panel in one go and ties its controls to the saved settings. The sliders
 * and the vibration switch hand their changes to the shared options_widgets functions. Done, the
 * backdrop and the back key all lead to close(), which saves, removes the popup and then tells the
 * owner. Callbacks reach the popup through a weak pointer, so one that fires late finds nothing to
 * act on.
 */
#include "game_normal/popup_options.h"

#include <cmath>
#include <numbers>

#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"

namespace popup_options {

using namespace options_widgets;

const char* glowTheme(int currentbg) {
  return currentbg == 1 ? "frenzy" : currentbg == 2 ? "ender" : "normal";
}

std::shared_ptr<OptionsPopup> create(const Params& params) {
  auto p = std::make_shared<OptionsPopup>();
  p->build(params);
  return p;
}

void OptionsPopup::build(const Params& params) {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  auto me = [weak]() -> OptionsPopup* {
    auto n = weak.lock();
    return n ? static_cast<OptionsPopup*>(n.get()) : nullptr;
  };

  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = params.from_main_menu ? MAIN_MENU_BACKDROP_ALPHA : 0;
  // Even at alpha 0 the rectangle has to catch touches, because it closes the panel and shields
  // what lies beneath.
  backdrop->isHitTestable = true;
  backdrop->addTouchListener([me](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Ended)
      if (OptionsPopup* p = me()) p->close();
    return true;
  });

  // Values other than 1 and 2 fall back to the running background: with 0 passed in and
  // shiftingbg::currentbg at 2, the glow is "ender".
  const int theme =
      params.currentbg == 1 || params.currentbg == 2 ? params.currentbg : shiftingbg::currentbg;
  glow = eng::Image::make(this, std::string(GLOW_PREFIX) + glowTheme(theme) + ".png");
  panel = eng::Image::make(this, PANEL_IMAGE);
  // Swallows touches on the picture, which could otherwise reach the backdrop and close the panel.
  panel->addTouchListener([](const eng::TouchEvent&) { return true; });

  const std::string face = gfonts::fonts().vezus;
  for (auto [text, y] :
       {std::pair{"OPTIONS", TITLE_Y}, std::pair{"Background Music", MUSIC_LABEL_Y},
        std::pair{"Sound Effects", EFFECTS_LABEL_Y}})
    eng::Text::make(this, text, 0, y, face, TEXT_SIZE);

  auto slider = [this, me](double y, const char* tag, std::function<void(double)> change,
                           std::function<void()> release) {
    auto s = newSlider(KNOB_IMAGE, RAIL_LEFT_IMAGE, RAIL_RIGHT_IMAGE, std::move(change),
                       std::move(release), PANEL_LOOK);
    s->y = y;
    s->tag = tag;
    s->onSpark = [me](double x, double sy) {
      if (OptionsPopup* p = me()) p->spewFountain(x, sy);
    };
    insert(s);
    return s;
  };
  music = slider(MUSIC_Y, "options.music", applyMusicLevel, saveSettings);
  effects = slider(EFFECTS_Y, "options.effects", applyEffectsLevel, releaseEffects);
  music->setSliderValue(musicLevelNow());
  effects->setSliderValue(savedEffectsLevel());

  vibrateRow = newToggleRow("Vibrate device", PANEL_LOOK);
  vibrateRow->y = VIBRATE_Y;
  vibrateRow->tag = "options.vibrate";
  insert(vibrateRow);
  if (utils_device::hasVibrate()) {
    // No buzz here, since showing the saved state isn't a press by the player.
    setVibrate(isSet(recordField(USERDATA, "vibrate")), false);
    vibrateRow->onToggle = [me] {
      if (Raudio::hasCurrent()) raudio().playSfx("sfx_click_press");
      if (OptionsPopup* p = me()) p->toggleVibrate();
    };
  } else {
    // Shown off and locked; the saved setting stays as it is.
    setVibrate(false, false);
    vibrateRow->setActive(false);
  }

  veyra_ui::ButtonOptions done;
  done.icon = popup_confirm::YES_ICON;
  done.icon_glow = popup_confirm::YES_ICON_GLOW;
  done.glow_notint = true;
  done.text = "Done";
  done.font = face;
  done.fontSize = DONE_SIZE;
  closeButton = veyra_ui::newButton(done);
  closeButton->y = DONE_Y;
  closeButton->tag = "options.done";
  closeButton->trigger = [me](veyra_ui::Button&) {
    if (OptionsPopup* p = me()) p->close();
  };
  insert(closeButton);
}

void OptionsPopup::close() {
  if (closed_) return;
  // Set before the other steps, so that a call made from within them returns at once. keep holds
  // the object through r_destroy(), which may drop the last other reference before r_onClose is
  // read.
  closed_ = true;
  auto keep = self();
  saveSettings();
  r_destroy();
  if (auto fn = r_onClose) fn();
}

void OptionsPopup::setVibrate(bool on, bool buzz) {
  showToggle(*vibrateRow, on, buzz);
}

void OptionsPopup::toggleVibrate() {
  setVibrate(flipSavedFlag("vibrate"), true);
}

void OptionsPopup::spewFountain(double x, double y) {
  // The namespace is spelled out because the bare name would find this method.
  options_widgets::spewFountain(*this, x, y);
}

void OptionsPopup::tick(double dt) {
  // A NaN or infinite dt would stay in tcounter for good, so it is skipped. The alpha swings
  // between 0 and 1 over 3000 ms: 0.5 at 0, 1 at 750 and 0 at 2250.
  if (std::isfinite(dt)) tcounter += dt;
  const double phase = std::fmod(tcounter, GLOW_PERIOD_MS) / GLOW_PERIOD_MS;
  glow->alpha = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase);
}

bool OptionsPopup::handleBack() {
  // Back takes the same path as a press on Done, and counts as handled even when the trigger is
  // empty.
  if (closeButton->trigger) closeButton->trigger(*closeButton);
  return true;
}

}  // namespace popup_options
