// The graveyard: the corpses that finished games have earned drift onto the
// field, at most 12 at a time, and the player slices them open by swiping
// across them. A corpse holds nothing, a few photons (paid at once) or a
// power-up caged in a shadow orb, which a tap offers to break open for
// photons. Every 30 corpses sliced in one visit fill the loot meter, which
// pays 20 to 50 photons and empties at once. When the stock runs out the
// no-more notice shows.
//
// The screen owns its corpses: it makes, ticks and sweeps them, and draws the
// effects they ask for (the flash, the dust remains, the light closing in on a
// cage and the freed power-up's flight to its counter).
//
// The back button goes straight to the main menu. The back key closes the
// open dialog without choosing, then the tutorial card, then the offers
// popup, and otherwise leaves for the main menu through the loading scene,
// once.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/listeners.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/stagehand.h"
#include "foundation/ui.h"
#include "foundation/vector2.h"
#include "foundation/veyra_ui.h"
#include "gameplay/entity.h"
#include "gameplay/realm_entity.h"
#include "gameplay/rveyra_particles.h"
#include "gameplay/tutpopups.h"
#include "progression/popup_inapp.h"

namespace screen_realm {

inline constexpr const char* NAME = "screen_realm";

inline constexpr int MAX_ON_FIELD = 12;
inline constexpr int QUADRANTS = 4;
inline constexpr int GOAL_DRAWS = 11;
inline constexpr double GOAL_SPACING = 100;
inline constexpr double START_BEYOND = 406;
inline constexpr double START_MARGIN = 100;
inline constexpr std::array<double, 3> LAYER_RATIOS = {0.6, 0.8, 1};
inline constexpr double FLASH_MS = 300;
inline constexpr double ROLL_MS = 300;
inline constexpr double PULSE_MS = 3000;
inline constexpr int LOOT_SLICES = 30;
inline constexpr int LOOT_PRIZE_MIN = 20, LOOT_PRIZE_MAX = 50;
inline constexpr double LOOT_FILL_MS = 100;
inline constexpr double LOOT_CAP_START = 36, LOOT_CAP_TRAVEL = 492;
inline constexpr double NOMORE_FADE_MS = 350;
inline constexpr double NOMORE_DIM_ALPHA = 0.5;
inline constexpr double REMAINS_RADIUS = 50;
inline constexpr int TRAIL_POINTS = 5;
inline constexpr double TRAIL_WIDTH = 4, TRAIL_FADE_MS = 500;

inline constexpr const char* SLICE_SOUND = "sfx_slice_realm";
inline constexpr const char* MUSIC = "bgm_realm";
inline constexpr const char* NOMORE_IMAGE = "imgs/realm/nomore.png";
inline constexpr const char* CORPSE_TAG = "realm_entity";
inline constexpr const char* SHORT_TEXT = "Sorry, you currently do not have enough photons.";

// ---------------------------------------------------------------- geometry

struct Box {
  double xFrom, xTo, yFrom, yTo;
};
// The box goals of quadrant q (1 top left, 2 top right, 3 bottom right,
// 4 bottom left) are drawn from, on the visible screen.
Box goalBox(int q);
// Where a corpse heading for `goal` comes from: START_BEYOND past the goal on
// the ray from the canvas centre, held within START_MARGIN of the visible
// screen. A goal on the centre has no ray; the corpse starts there.
vector2 startPointFor(const vector2& goal);
// The cut of a slice from the angle, in degrees, of the touch seen from the
// corpse: "v" when the finger is above or below it, else "h".
std::string cutForAngle(double degrees);
// The angle of `touch` seen from `corpse`, in 0..360 (y grows downward).
double angleFrom(const vector2& corpse, const vector2& touch);
// "You found a Light Bomb. Do you want to use 100 Photons to break the shadow
// orb open?"; empty outside 1..5.
std::string buyText(int powerup);

// ---------------------------------------------------------------- the screen

// A number on screen that rolls to a new value over ROLL_MS.
struct RollingCount {
  double shown = 0;
  double start = 0;
  double goal = 0;
  std::optional<rtimer> timer;
};

// One counter of the right edge: a power-up's button picture and its stock.
struct PowerupCounter {
  std::string id;
  std::shared_ptr<eng::Image> icon;
  std::shared_ptr<eng::Text> text;
  RollingCount count;
};

struct DialogOptions {
  std::string text;
  bool choice = false;
  std::string no_text = "No";
  std::string no_icon = popup_confirm::NO_ICON;
  std::string no_icon_glow = popup_confirm::NO_ICON_GLOW;
  std::optional<double> w, h;
  double text_yOff = 0, btn_yOff = 0, btn_yes_xOff = 0, btn_no_xOff = 0;
  bool yesUponExit = false;
  bool yesOnExit = false;
  bool singular = false;
  std::function<void()> yes, no;
};

// What a new corpse holds, given the visit's slices so far.
using ContentSource = std::function<realm_entity::Content(int lootCounter)>;
// Where the screens entered from now on draw their corpses' contents; empty
// (the default) draws them with graveyardGetPowerup. For checks that need
// known contents.
void setContentSource(ContentSource source);

struct Trail {
  std::vector<vector2> endPoints;  // newest first
};

class Screen : public Scene, public entity::Owner {
 public:
  // Layers from the bottom; see build().
  std::shared_ptr<eng::Image> bg, bg_brighter;
  std::shared_ptr<eng::Rect> flash;
  // The drifting ambiance, tiled so that its drift never bares an edge.
  std::shared_ptr<eng::Group> ambiance;
  std::array<std::shared_ptr<eng::Group>, 3> layers;
  std::shared_ptr<eng::Group> uiLayer;
  std::shared_ptr<ui::Button> btnBack;
  std::shared_ptr<eng::Group> photonGroup;
  std::shared_ptr<eng::Image> photonIcon;
  std::shared_ptr<eng::Text> photonText;
  std::shared_ptr<veyra_ui::Button> btnAdd;
  std::vector<PowerupCounter> powerupCounters;  // top to bottom
  std::shared_ptr<veyra_ui::Button> btnHelp;
  std::shared_ptr<rveyra_particles::ParticleLayer> particles;
  std::shared_ptr<eng::Group> lootGroup;
  std::shared_ptr<eng::Image> lootCapLeft, lootCapRight, lootFill;
  std::shared_ptr<popup_inapp::InappPopup> popup;

  // The visit.
  int stockAtEntry = 0;
  int remaining = 0;
  int lootCounter = 0;
  std::vector<std::shared_ptr<realm_entity::Corpse>> entities;
  std::array<int, QUADRANTS> spawnCounts{};
  std::map<int, Trail> swipeInfo;
  // The loot meter.
  int kill_count = 0;
  double cur_ratio = 0, ratio = 0;
  bool animating = false;
  // Every payout of the meter this visit, in order.
  std::vector<int> lootPaid;
  RollingCount photons;
  bool hasPopup = false;
  std::shared_ptr<popup_confirm::Dialog> popup_c;
  std::optional<rtimer> flashTimer;
  std::shared_ptr<eng::Image> nomore_img;
  std::shared_ptr<eng::Rect> nomore_bg;
  entity::TutorialHost tutorial;
  // Where the content of a new corpse comes from (see setContentSource).
  ContentSource contentSource;
  // Frames run since entry.
  int frameCount = 0;

  void build();

  // Owner operations of the corpses.
  void flashScreen() override;
  void createRemains(double x, double y) override;
  void showLightDestroyAnim(const entity::LightDestroyRequest& req) override;
  void showPowerupAnimation(const entity::PowerupAnimRequest& req) override;
  entity::TutorialHost* tutorialHost() override { return &tutorial; }

  void onSuccessfulPurchase(const nlohmann::json& args);

  void updatePhotons(double target);
  void setDisplayPhotons(double n);
  void updatePowerups(const std::string& id, double amt);
  void setDisplayPowerup(const std::string& id, double n);
  // `to` defaults to the photon counter's icon.
  void showPhotonMove(const vector2& from, std::optional<vector2> to = std::nullopt);
  void showTextEffect(const std::string& strn, double x, double y);
  void showPopup(const DialogOptions& opts);
  // A corpse with this content coming from `spos` to `epos` in depth layer
  // 1..3, on the field with its touch handler.
  std::shared_ptr<realm_entity::Corpse> createEntity(const vector2& spos, const vector2& epos,
                                                     const realm_entity::Content& content,
                                                     int layer);
  void showTutorial();
  void showNoMoreEntities();
  void loot_addKill();
  void loot_showFill(double to, bool animate);
  void loot_calcAndShowPrize();
  void showInapp();

  // What a move over an unopened corpse does, `at` being the touch point.
  void slice(const std::shared_ptr<realm_entity::Corpse>& corpse, const vector2& at);
  // What a tap on an opened, caged corpse does.
  void openBuyDialog(const std::shared_ptr<realm_entity::Corpse>& corpse);
  // One frame of dt ms, in the screen's order.
  void frame(double dt);
  void onFrame(double dt) override { frame(dt); }
  void spawnStep();
  bool onBack() override;
  bool tutorialOpen() const { return tutorial.hasPauseTutorialPopup; }
  // The field's corpses that still carry their group.
  std::size_t corpsesOnField() const { return entities.size(); }

 private:
  void buildBackground();
  void placeAmbiance();
  void buildBackButton();
  void buildPhotonCounter();
  void layOutPhotonCounter();
  void buildPowerupCounters();
  void buildHelpButton();
  void buildLootMeter();
  void redrawLootMeter();
  void cleanUp();
  void sweepOne();
  void rollCounters(double dt);
  static void rollCount(RollingCount& c, const std::function<void(double)>& show, double dt);
  vector2 drawGoal();
  bool onBackgroundTouch(const eng::TouchEvent& ev);
  bool onCorpseTouch(const std::weak_ptr<realm_entity::Corpse>& weak, const eng::TouchEvent& ev);
  void drawTrail(Trail& trail, const vector2& at);
  void endTouch(int id);
  void buy(const std::shared_ptr<realm_entity::Corpse>& corpse);
  void clearBeganTouch();
  vector2 photonIconPoint() const;
  PowerupCounter* counterFor(const std::string& id);

  entity::Lifetime life_;
  eng::TweenId fillTween_ = 0;
  vector2 ambiancePos_;
  bool nomoreShownOnce_ = false;
  bool clearedCounted_ = false;
  bool cleaned_ = false;
};

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_realm
