// The almanac's "Special Creatures" page: the Fogmite and the Warpod. Two
// selectors stand in the overview; a tap that kills the Fogmite selector
// enters the Fogmite demo (spiral formations of Fogmites that circle the
// centre and leave fog where they die), a touch on the Warpod selector the
// Warpod demo (one Warpod at a time walking across; reaching its goal or a
// circle drawn round it costs it a life, a teleport with a flash and two
// babies). Taps kill Fogmites in every state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/rtimer.h"
#include "help/page_kit.h"

namespace almanac_pages::special {

inline constexpr const char* INSTRUCTION = "Select an enemy to view its description";
inline constexpr const char* FOGMITE = "fogmite";
inline constexpr const char* ENDER = "ender";
inline constexpr const char* FOGMITE_DESC =
    "Fogmites attack in a spiral motion\nwhile leaving fog when eliminated";
inline constexpr const char* ENDER_DESC =
    "Warpods teleport when attacked,\nbut enclosing them in a circular gesture\ntakes one from "
    "their 5 lives";
inline constexpr const char* RED_BACKDROP = "imgs/bgred.jpg";
inline constexpr const char* GREY_BACKDROP = "imgs/bg_gray.jpg";
inline constexpr double BACKDROP_FADE_MS = 350;
inline constexpr double FOG_MS = 6500;
inline constexpr double FORMATION_WAIT_MS = 5000;
inline constexpr double SPIRAL_MS = 5650, SPIRAL_EVERY_MS = 400;
inline constexpr double LIFETIME_MIN_MS = 15000, LIFETIME_MAX_MS = 20000;
inline constexpr double CIRCLING_SPEED = 110, CIRCLING_ANGLE = 80, MINIMUM_DIST = 200;
inline constexpr double GOAL_REACH = 30;
inline constexpr double BABY_DISTANCE = 200;
inline constexpr int BABY_JITTER = 15;

struct SpiralSpawner {
  double x = 0, y = 0;
  rtimer timer = rtimer::create(SPIRAL_MS);
  rtimer spawnTimer = rtimer::create(SPIRAL_EVERY_MS);
};

class SpecialPage : public page_kit::KitPage {
 public:
  std::optional<std::string> mode;
  std::shared_ptr<eng::Image> redBackdrop, greyBackdrop;
  std::shared_ptr<eng::Rect> whiteFlash, blackFlash;
  std::optional<SpiralSpawner> spiral_fog_spawner;
  double last_formation_time = -1000000;
  std::optional<rtimer> flashTeleportTimer;
  // The flash alphas as last set.
  page_kit::Flash flash;

  // Builds what lies between the catcher and the creatures.
  void buildBackdrops();
  void showInstruction(const std::optional<std::string>& text);
  void setMode(const std::optional<std::string>& name = std::nullopt);
  void showInfoBox(const std::optional<std::string>& name = std::nullopt);
  void handleTouch(const eng::TouchEvent& ev);
  void calcEnderEncircle(double x, double y, double r);
  void createInitialSelectors();
  void spawnEnderman();
  void spawnFormation();
  void createSpiralFogSpawner(const vector2& at);
  void spawnSpiralFog(const SpiralSpawner& spawner);
  void checkCollision();
  void createPieces(double dt);
  void movePieces(double dt);
  void cleanPieces();
  void destroyAll(const entity::Entity* keep = nullptr);
  void hideFlashTeleport();
  void updateFlashTeleport(double r);
  void tick(double dt) override;

  // A Fogmite from `startPos`: on a path to `endPos`, or (`nocurve`) with a
  // lifetime of 15 to 20 s and no path.
  std::shared_ptr<enemy_tap::Darkmite> createTapEnemy(const vector2& startPos,
                                                      const vector2& endPos, bool nocurve);
  // A Warpod of this page at `at`, not yet on the list.
  std::shared_ptr<enemy_ender::Ender> createEnderEnemy(const vector2& at, int lives,
                                                       std::optional<int> legs = std::nullopt);

  // Owner operations.
  void createFog(const vector2& at) override;
  void spawnBabyEnders(const vector2& position) override;
  void flashTeleport() override;

  nlohmann::ordered_json traceRecord() const override;
  bool place(const nlohmann::json& line) override;

 protected:
  bool onArenaTouch(const eng::TouchEvent& ev) override;

 private:
  void fadeBackdrop(const std::shared_ptr<eng::Image>& backdrop, double alpha);
  void stepSpiralSpawner(double dt);
  void stepFlash(double dt);
};

std::unique_ptr<almanac_page::PageModule> makeModule();

}  // namespace almanac_pages::special
