/*
 * Assembles the credits scene from an animated background, the art and two buttons. Once built,
 * the scene is driven by callbacks: the frame function passes each step on to the background, the
 * back function handles leaving, and the buttons carry their own actions. The callbacks stored on
 * the scene hold only weak pointers.
 */
#include "frontend/screen_credits.h"

#include "engine/image.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"
#include "foundation/veyra_ui.h"
#include "frontend/screen_loading.h"
#include "frontend/standins_frontend.h"

namespace screen_credits {

namespace {

std::shared_ptr<veyra_ui::Button> makeMakerButton() {
  veyra_ui::ButtonOptions o;
  o.icon = MAKER_ICON;
  o.icon_glow = MAKER_GLOW;
  o.text = MAKER_LABEL;
  o.font = gfonts::fonts().mondabold;
  o.fontSize = MAKER_LABEL_SIZE;
  auto button = veyra_ui::newButton(o);
  button->x = W / 2 + MAKER_DX;
  button->y = H / 2 + MAKER_DY;
  // The store page is chosen when the button is pressed, not when it is built.
  button->trigger = [](veyra_ui::Button&) {
    standins_frontend::openAddress(makerPageFor(utils_device::isAndroid()));
  };
  return button;
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    auto background = shiftingbg::create();
    scene->insert(background);
    auto art = eng::Image::make(scene.get(), CREDITS_IMAGE);
    art->x = W / 2;
    art->y = H / 2 - CREDITS_ABOVE_CENTRE;
    scene->insert(makeMakerButton());
    scene->insert(ui::newBackButton([] { stagehand().changeScene("screen_mainmenu"); }));

    // A strong pointer captured in backFunc would make the scene own itself and outlive its use.
    // If the scene is gone, the function returns false.
    std::weak_ptr<Scene> weak = scene;
    scene->backFunc = [weak] {
      auto me = weak.lock();
      return me && me->leaveOnBack([] {
        screen_loading::changeThroughHop("screen_mainmenu", "crossfade", "crossfade");
      });
    };
    std::weak_ptr<shiftingbg::Background> weakBg = background;
    scene->frameFunc = [weakBg](double dt) {
      if (auto bg = weakBg.lock()) bg->tick(dt);
    };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

std::string makerPageFor(bool android) {
  return android ? MAKER_PAGE_ANDROID : MAKER_PAGE_IOS;
}

}  // namespace screen_credits
