/*
 * Lays out the settings controls and ties them to the audio levels and to the flags in USERDATA.
 * Options::build adds the background first and the controls after it; each control then reports
 * through a callback that applies or flips its setting. The two ways out, the back button and
 * leaveByKey, both call save() before they ask for the next scene.
 */
#include "frontend/screen_options.h"

#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/raudio.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"
#include "foundation/utils_save.h"
#include "frontend/screen_loading.h"
#include "progression/fbmanager.h"

namespace screen_options {

namespace {

using namespace options_widgets;

// Also serves as the music slider's release callback, so dragging the knob does not save at each
// movement.
void save() {
  saveSettings();
}

}  // namespace

void Options::build() {
  background_ = shiftingbg::create();
  insert(background_);
  insert(ui::newBackButton([] {
    save();
    stagehand().changeScene("screen_mainmenu");
  }));
  buildSliders();
  buildToggles();
}

void Options::onFrame(double dt) {
  background_->tick(dt);
}

bool Options::onBack() {
  return leaveOnBack([this] { leaveByKey(); });
}

// Each slider sits 60 below its label, for example -150 under -210. The helper takes face by
// reference because it runs only inside this function; the stored onSpark callback outlives it and
// captures just this.
void Options::buildSliders() {
  const std::string face = gfonts::fonts().vezus;
  auto slider = [this, &face](const char* label, double labelDy, double sliderDy, const char* tag,
                              std::function<void(double)> change, std::function<void()> release) {
    eng::Text::make(this, label, W / 2, H / 2 + labelDy, face, TEXT_SIZE);
    auto s = newSlider(KNOB_IMAGE, RAIL_LEFT_IMAGE, RAIL_RIGHT_IMAGE, std::move(change),
                       std::move(release));
    s->x = W / 2;
    s->y = H / 2 + sliderDy;
    s->tag = tag;
    s->onSpark = [this](double x, double y) { spewFountain(x, y); };
    insert(s);
    return s;
  };
  music = slider("Background Music", MUSIC_LABEL_DY, MUSIC_SLIDER_DY, "options.music",
                 applyMusicLevel, save);
  effects = slider("Sound Effects", EFFECTS_LABEL_DY, EFFECTS_SLIDER_DY, "options.effects",
                   applyEffectsLevel, releaseEffects);
  music->setSliderValue(musicLevelNow());
  effects->setSliderValue(savedEffectsLevel());
}

// The first states are shown with buzz off, so opening the screen does not vibrate the device. A
// locked vibrate row gets no onToggle, which is why its saved flag cannot change here.
void Options::buildToggles() {
  auto row = [this](const char* label, double dy, const char* tag) {
    auto r = newToggleRow(label);
    r->x = W / 2;
    r->y = H / 2 + dy;
    r->tag = tag;
    insert(r);
    return r;
  };
  vibrate = row("Vibrate device", VIBRATE_ROW_DY, "options.vibrate");
  postToFb = row("Post to FB", FB_ROW_DY, "options.post_to_fb");
  if (utils_device::hasVibrate()) {
    setVibrate(isSet(recordField(USERDATA, "vibrate")), false);
    vibrate->onToggle = [this] {
      raudio().playSfx("sfx_click_press");
      toggleVibrate();
    };
  } else {
    // Shown off and locked; the saved setting stays as it is.
    setVibrate(false, false);
    vibrate->setActive(false);
  }
  setFB(isSet(recordField(USERDATA, "post_to_fb")), false);
  postToFb->onToggle = [this] {
    raudio().playSfx("sfx_click_press");
    toggleFB();
  };
}

void Options::setVibrate(bool on, bool buzz) {
  showToggle(*vibrate, on, buzz);
}

// flipSavedFlag hands back the new state, which is then shown. Going from off to on buzzes once as
// a sample; going from on to off does not.
void Options::toggleVibrate() {
  setVibrate(flipSavedFlag("vibrate"), true);
}

void Options::setFB(bool on, bool buzz) {
  showToggle(*postToFb, on, buzz);
}

void Options::toggleFB() {
  setFB(flipSavedFlag("post_to_fb"), false);
}

void Options::spewFountain(double x, double y) {
  // The qualified name is needed: inside the class, the plain name finds this two-argument member
  // instead.
  options_widgets::spewFountain(*this, x, y);
}

// Acts only when login and setting disagree: logged in with posting off logs out, logged out with
// posting on logs in. When they agree, the login is left alone.
void Options::leaveByKey() {
  const bool posting = isSet(recordField(USERDATA, "post_to_fb"));
  if (fbmanager::isLoggedIn() && !posting)
    fbmanager::logout();
  else if (!fbmanager::isLoggedIn() && posting)
    fbmanager::login();
  save();
  screen_loading::changeThroughHop("screen_mainmenu", "crossfade", "crossfade");
}

namespace {

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto options = std::make_shared<Options>();
    options->build();
    return options;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_options
