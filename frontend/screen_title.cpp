/*
 * Shows the title and waits for a tap that leads to the main menu. Entry stops the music and sets
 * a timer to start the intro track; the tap listener shares that timer's id so that it can cancel
 * it. RECORDING_MODE swaps the art for black and the pulsing text for a store picture, while the
 * tap works the same in both.
 */
#include "frontend/screen_title.h"

#include <cmath>
#include <numbers>

#include "engine/image.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gamesettings.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/tween_helpers.h"

namespace screen_title {

namespace {

// Returns either kind of background as a plain node, so the caller attaches one touch listener
// whichever was made.
std::shared_ptr<eng::Node> makeBackground(Scene& scene) {
  if (gamesettings::RECORDING_MODE) {
    auto black = magicres::newFullScreenRect(&scene);
    black->setFillColor(0, 0, 0);
    return black;
  }
  auto art = eng::Image::make(&scene, TITLE_IMAGE);
  art->anchorY = 0;
  art->x = magicres::CENTER_X;
  art->y = magicres::top();
  return art;
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    // From its beginning, on the next music channel, also after a Skip.
    raudio().stopBgm();
    // Held by shared pointer because the touch listener needs the id after create has returned.
    auto restart = std::make_shared<eng::TimerId>(
        eng::after(MUSIC_RESTART_MS, [] { raudio().playBgm("bgm_intro"); }));

    auto background = makeBackground(*scene);
    background->addTouchListener([restart](const eng::TouchEvent& ev) {
      if (ev.phase != eng::TouchPhase::Ended) return true;
      // Left before the music came back, the menu's own music must not be
      // replaced by the title's.
      eng::cancelTimer(*restart);
      // A second tap while the crossfade runs does no harm: the scene manager drops requests made
      // during a change.
      stagehand().changeScene("screen_mainmenu", "crossfade");
      return true;
    });

    if (gamesettings::RECORDING_MODE) {
      auto store = eng::Image::make(scene.get(), STORE_IMAGE);
      store->x = magicres::CENTER_X;
      store->y = magicres::CENTER_Y;
      store->alpha = 0;
      tweens::fadeTo(store, 1, tweens::over(STORE_FADE_MS));
    } else {
      auto text = eng::Text::make(scene.get(), TAP_TEXT, magicres::CENTER_X,
                                  magicres::bottom() - TAP_TEXT_FROM_BOTTOM, gfonts::fonts().vezus,
                                  TAP_TEXT_SIZE);
      // Set once here so that the text has its pulse level before the first frame callback.
      text->alpha = pulseAlpha(eng::nowMs());
      std::weak_ptr<eng::Text> weak = text;
      // The pulse follows the engine clock, not the time since entry.
      scene->frameFunc = [weak](double) {
        if (auto t = weak.lock()) t->alpha = pulseAlpha(eng::nowMs());
      };
    }
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

double pulseAlpha(double clockMs) {
  const double p = std::fmod(clockMs, PULSE_MS) / PULSE_MS;
  return 0.5 + 0.5 * std::sin(2 * std::numbers::pi * p);
}

}  // namespace screen_title
