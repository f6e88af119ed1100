// The upgrades screen: the five upgrade icons orbit the player's light, each
// with its name beside it; a touch on one opens the popup that sells its next
// level. A photon counter with an add button stands at the top right, and
// "Purchase items" at the bottom right opens the photon offers.
//
// The back button goes straight to the main menu. The back key closes the
// open upgrade popup first, then the offers popup, and otherwise leaves for
// the main menu through the loading scene, once.
#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "engine/listeners.h"
#include "engine/node.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"
#include "foundation/ui.h"
#include "foundation/vector2.h"
#include "foundation/veyra_ui.h"
#include "gameplay/glow.h"
#include "gameplay/rveyra_particles.h"
#include "progression/popup_inapp.h"
#include "progression/popup_upgrade.h"

namespace screen_upgrades {

inline constexpr const char* NAME = "screen_upgrades";

inline constexpr double LIGHT_RADIUS = 80;
inline constexpr double ORBIT_RADIUS = 150;
inline constexpr double FIRST_ICON_TURN = -25;
inline constexpr double ICON_STEP_TURN = -72;
inline constexpr double NAME_GAP = 56;
inline constexpr double NAME_SIZE = 22;
inline constexpr double WOBBLE = 10;
inline constexpr int WOBBLE_MIN_MS = 5700, WOBBLE_MAX_MS = 7300;
inline constexpr double OPEN_STEP_MS = 150;
inline constexpr double OPEN_FADE_MS = 350;
inline constexpr double OPEN_MOVE_MS = 400;
inline constexpr double OPEN_OVERSHOOT = 1.05;
inline constexpr double OPEN_TEXTS_AT_MS = 1000;
inline constexpr double OPEN_TEXTS_MS = 400;
inline constexpr double ICONS_FADE_MS = 350;
inline constexpr double GLOW_PERIOD_MS = 3000;

// Where icon i (0 to 4, catalogue order) rests, from the canvas centre.
vector2 restingOffset(int i);

// One upgrade's icon and name, swinging gently about its place once the
// opening animation has brought it there.
class IconGroup : public eng::Group {
 public:
  const popup_upgrade::Upgrade* upgrade = nullptr;
  std::shared_ptr<eng::Image> icon;
  std::shared_ptr<eng::Image> icon_light;
  // The display name, one text a line.
  std::shared_ptr<eng::Group> txt_name;
  vector2 goalPos;
  // The swing axis; turned now and then.
  vector2 perpdir;
  int wobblingTime = WOBBLE_MIN_MS;
  rtimer changeDirTimer;
  double internalTimer = 0;
  bool doneAnim = false;
  // The opening animation's tweens, so a new opening replaces them.
  std::vector<eng::TweenId> animTweens;

  void tick(double dt);

 private:
  void turnSwingAxis();
  eng::TweenId axisTweens_[2] = {0, 0};
};

class Screen : public Scene, public popup_upgrade::Ref {
 public:
  std::shared_ptr<shiftingbg::Background> bg;
  std::shared_ptr<glow::Light> light;
  std::shared_ptr<ui::Button> btnBack;
  std::array<std::shared_ptr<IconGroup>, popup_upgrade::UPGRADE_COUNT> pgroups;
  std::shared_ptr<popup_upgrade::UpgradePopup> popup_upgrade;
  std::shared_ptr<popup_inapp::InappPopup> popup;
  std::shared_ptr<veyra_ui::Button> btn_inapp;
  std::shared_ptr<popup_confirm::Dialog> popup_confirm;
  std::shared_ptr<eng::Group> photonGroup;
  std::shared_ptr<eng::Text> photonText;
  std::shared_ptr<eng::Image> photonIcon;
  std::shared_ptr<veyra_ui::Button> btnAdd;
  std::shared_ptr<rveyra_particles::ParticleLayer> particles;

  // Builds the whole screen; new(params) ignores its params.
  void build();

  // popup_upgrade::Ref
  void updatePhotons() override;
  void spewWhiteParticles(double x, double y) override;
  std::shared_ptr<popup_confirm::Dialog>& alertSlot() override { return popup_confirm; }
  void triggerInapp() override;
  eng::Group& alertGroup() override { return *this; }

  // The shout-out after a free share reward changed the balance.
  void onSuccessfulPurchase(const nlohmann::json& args);
  void showOpenAnim();
  // What a touch that ends on an icon does: the popup of that upgrade, in
  // place of the one open.
  void openUpgrade(std::string_view id);
  // The photon offers, with the icons faded away behind them.
  void showOffers();
  // One frame of dt ms, in the screen's order.
  void frame(double dt);
  void onFrame(double dt) override { frame(dt); }
  // The back key: the open popup first; true when the screen took it.
  bool onBack() override;

 private:
  void buildIcons();
  void placeName(IconGroup& g, const popup_upgrade::Upgrade& u);
  void buildPurchaseButton();
  double glowClock_ = 0;
};

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_upgrades
