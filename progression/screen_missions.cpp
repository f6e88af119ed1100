/*
 * Hosts the missions popup as a whole scene over the moving background. makeModule hands out a
 * Module whose create builds the scene and the popup, and onFrame then ticks both. The popup can
 * be destroyed or replaced while the scene stands, so adopt hooks its callbacks to keep pm on the
 * current one. g_open points at the module created last, which is how currentPopup finds the popup
 * from outside.
 */
#include "progression/screen_missions.h"

#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "progression/menu_exits.h"

namespace screen_missions {

namespace {

class Module;
Module* g_open = nullptr;

class Module : public SceneModule {
 public:
  ~Module() override {
    // A newer module may have taken g_open already; clearing it then would hide that module's
    // popup from currentPopup.
    if (g_open == this) g_open = nullptr;
  }

  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    g_open = this;
    scene_ = Scene::make();
    bg_ = shiftingbg::create();
    scene_->insert(bg_);
    addBackButton();
    updateMissions();

    scene_->frameFunc = [this](double dt) { onFrame(dt); };
    // Straight to the menu, also while a dialog of the popup is open; later
    // presses are still taken, so nothing else acts on them.
    scene_->backFunc = [this] {
      menu_exits::leaveByKey(*scene_);
      return true;
    };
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

  // The scene's clean(): the popup goes.
  void cleanScene() {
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
      // The popup owns this callback, so it holds itself only weakly. The comparison leaves pm
      // alone once a transfer has put another popup there.
      if (pm == weak.lock()) pm.reset();
    };
    popup->transferFunc = [this](popup_missions::PopupMissions&,
                                 const std::shared_ptr<popup_missions::PopupMissions>& fresh) {
      pm = fresh;
      adopt(fresh);
    };
  }

  void addBackButton() {
    auto back = menu_exits::newBackButton(BACK_W / 2, BACK_H / 2);
    back->tag = "missions.back";
    scene_->insert(back);
  }

  void onFrame(double dt) {
    bg_->tick(dt);
    // The copy keeps the popup alive through its own tick, even if that clears or replaces pm.
    if (auto p = pm) p->tick(dt);
  }

  std::shared_ptr<Scene> scene_;
  std::shared_ptr<shiftingbg::Background> bg_;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

std::shared_ptr<popup_missions::PopupMissions> currentPopup() {
  return g_open ? g_open->pm : nullptr;
}

}  // namespace screen_missions
