// The almanac's "Shadow Creatures" page: the three common creatures, the
// Darkmite (tap), the Spectre (flick) and the Tendril (slash), live in a
// small arena. Behind the instruction overlay the arena fills with all three
// at random levels; touching one (or cutting a Tendril) enters its demo mode
// at its level, with an info box: only that kind and level spawn, and the
// player kills them with their own gesture. Okay retires them all and
// returns to the overview.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "help/page_kit.h"

namespace almanac_pages::enemies {

inline constexpr const char* INSTRUCTION = "Tap an enemy type to view its description";

// The spawner's rules: per state and kind, the list length below which it
// spawns and the time that must have passed since the kind's last spawn.
struct SpawnRule {
  int cap;
  double intervalMs;
};
enum Kind { TAP = 0, FLICK = 1, SLASH = 2 };
inline constexpr SpawnRule OVERVIEW_RULES[3] = {{10, 1200}, {6, 3600}, {3, 3600}};
inline constexpr SpawnRule MODE_RULES[3] = {{20, 600}, {10, 1800}, {8, 1800}};
inline constexpr const char* KIND_NAMES[3] = {"tap", "flick", "slash"};
inline constexpr const char* DISPLAY_NAMES[3] = {"Darkmite", "Spectre", "Tendril"};
inline constexpr double SPECTER_GOAL_REACH = 1.3;
inline constexpr int SPECTER_GOAL_TURN = 2000;  // hundredths of a degree either way
inline constexpr double SPECTER_OFF_SCREEN = 100;
inline constexpr double TENDRIL_GROWTH_MS = 11500;
inline constexpr double CHILD_TENDRIL_MS = 8000;
inline constexpr double SPLIT_REACH = 50, SPLIT_GLIDE_MS = 300;

// The description of a kind at a level (the level-4 text serves above 3).
std::string levelDescription(Kind kind, int lvl);

struct Mode {
  Kind kind;
  int lvl;
};

class ShadowPage : public page_kit::KitPage {
 public:
  ShadowPage();
  // The kit's layers, with the field's split children and its own spawns
  // made and traced by the page.
  void buildShadowLayers(bool underLayer);

  std::optional<Mode> mode;
  // Each kind's last spawn; none until the spawner first finds it below its cap.
  std::array<std::optional<double>, 3> last_create;

  void showInstruction(const std::optional<std::string>& text);
  void setMode(std::optional<Kind> kind = std::nullopt, const entity::Entity* creature = nullptr);
  void showInfoBox(std::optional<Kind> kind = std::nullopt, int lvl = 1);
  void handleTouch(const eng::TouchEvent& ev);
  void createPieces(double dt);
  void movePieces(double dt);
  void cleanPieces();
  void destroyAll(const entity::Entity* keep = nullptr);
  void tick(double dt) override;

  std::shared_ptr<enemy_tap::Darkmite> createTapEnemy(const vector2& startPos,
                                                      const vector2& endPos, int lvl);
  std::shared_ptr<enemy_flick::FlickEnemy> createFlickEnemy(const vector2& at, int lvl);
  std::shared_ptr<enemy_slash::SlashEnemy> createSlashEnemy(const vector2& at, int lvl);
  // The children of a dying Darkmite of level 2 to 4, each on a path of its own.
  void createSplitEffect(enemy_tap::Darkmite& parent);

  // Owner operations.
  enemy_slash::SlashEnemy* createSlashEinner(const entity::SlashChildOptions& opts) override;
  void onDelete(const std::string& type) override;

  nlohmann::ordered_json traceRecord() const override;
  bool place(const nlohmann::json& line) override;

 protected:
  bool onArenaTouch(const eng::TouchEvent& ev) override;
  // Whether touching a creature selects its kind; where it does not, every
  // Specter can be grabbed and touches on the others reach the arena.
  virtual bool touchSelects() const { return true; }
  // The random steps of a Darkmite's path out of each of its ends.
  virtual int pathSteps() const { return 2; }
  // The spawner's cap and interval for a kind now.
  virtual SpawnRule spawnRule(Kind k) const { return mode ? MODE_RULES[k] : OVERVIEW_RULES[k]; }

 private:
  bool inMode(Kind k) const { return mode && mode->kind == k; }
  // A touch that begins on a creature outside its kind's mode selects it.
  void select(Kind kind, const entity::Entity& creature, double x, double y);
  void listenOnHead(enemy_tap::Darkmite& e);
  void listenOnSegments(enemy_slash::SlashEnemy& e);
  bool onFlickTouch(const eng::TouchEvent& ev);
  void spawn(Kind kind, int lvl);
};

std::unique_ptr<almanac_page::PageModule> makeModule();

}  // namespace almanac_pages::enemies
