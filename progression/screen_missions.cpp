#include "progression/screen_missions.h"

#include "engine/engine.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
#include "foundation/ui.h"
#include "foundation/utils_device.h"

namespace screen_missions {

namespace {

constexpr const char* kMainMenu = "screen_mainmenu";
constexpr const char* kLoading = "screen_loading";

class Module;
Module* g_open = nullptr;

class Module : public SceneModule {
 public:
  ~Module() override {
    if (g_open == this) g_open = nullptr;
  }

  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    g_open = this;
    scene_ = Scene::make();
    bg_ = shiftingbg::create();
    scene_->insert(bg_);
    addBackButton();
    updateMissions();

    last_ = eng::nowMs();
    frameListener_ = eng::addFrameListener([this] { onFrame(); });
    if (utils_device::isAndroid())
      keyListener_ = eng::Engine::current().input().addKeyListener(
          [this](const eng::KeyEvent& ev) { return onKey(ev); });
    scene_->onClean = [this] { cleanScene(); };
    scene_->addShoutout("onSuccessfulPurchase",
                        [this](const nlohmann::json&) { onSuccessfulPurchase(); });
    return scene_;
  }

  // The popup in screen mode, with completions for photons, in `pm`.
  void updateMissions() {
    if (pm) pm->r_destroy();
    popup_missions::Params params;
    params.screen = true;
    params.unlockable = true;
    pm = popup_missions::create(params);
    adopt(pm);
  }

  void onSuccessfulPurchase() {
    if (pm) pm->onSuccessfulPurchase();
  }

  // The scene's clean(): its listeners go, and so does the popup.
  void cleanScene() {
    if (frameListener_) eng::removeFrameListener(frameListener_);
    if (keyListener_) eng::Engine::current().input().removeKeyListener(keyListener_);
    frameListener_ = keyListener_ = 0;
    if (auto p = pm) p->r_destroy();
    pm.reset();
  }

  std::shared_ptr<popup_missions::PopupMissions> pm;

 private:
  void adopt(const std::shared_ptr<popup_missions::PopupMissions>& popup) {
    if (!popup->parent()) scene_->insert(popup);
    popup->x = magicres::CENTER_X;
    popup->y = magicres::CENTER_Y;
    std::weak_ptr<popup_missions::PopupMissions> weak = popup;
    popup->destroyFunc = [this, weak] {
      if (pm == weak.lock()) pm.reset();
    };
    popup->transferFunc = [this](popup_missions::PopupMissions&,
                                 const std::shared_ptr<popup_missions::PopupMissions>& fresh) {
      pm = fresh;
      adopt(fresh);
    };
  }

  void addBackButton() {
    auto back = ui::newBackButton([] { stagehand().changeScene(kMainMenu); });
    back->tag = "missions.back";
    scene_->insert(back);
    back->x = magicres::left() + BACK_W / 2;
    back->y = magicres::top() + BACK_H / 2;
  }

  void onFrame() {
    const double now = eng::nowMs();
    const double dt = now - last_;
    last_ = now;
    bg_->tick(dt);
    if (auto p = pm) p->tick(dt);
  }

  bool onKey(const eng::KeyEvent& ev) {
    if (ev.keyName != "back") return false;
    if (ev.phase == eng::KeyPhase::Down && !leaving_) {
      leaving_ = true;
      stagehand().changeScene(nlohmann::json{{"scene", kMainMenu}, {"effect", "crossfade"}},
                              kLoading, "crossfade");
    }
    return true;
  }

  std::shared_ptr<Scene> scene_;
  std::shared_ptr<shiftingbg::Background> bg_;
  eng::ListenerId frameListener_ = 0, keyListener_ = 0;
  double last_ = 0;
  bool leaving_ = false;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

std::shared_ptr<popup_missions::PopupMissions> currentPopup() {
  return g_open ? g_open->pm : nullptr;
}

}  // namespace screen_missions
