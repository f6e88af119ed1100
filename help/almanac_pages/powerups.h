// The almanac's "Normal Powerups" page: a panel of the five power-ups; a
// tile opens the power-up's demo, with its name and description, in an
// arena where Darkmites, Spectres and Tendrils come and go and the power-up
// keeps coming back: an orb to tap (Light Bomb, Electroblast), or a level-0
// carrier to kill with its own gesture (the three Flares). Taps and cuts
// work all the time and never select; nothing is scored. Blasts freeze what
// they reach at once and kill it at the next tick, through the play field's
// resolver with the null kill sink.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/rtimer.h"
#include "gameplay/field_blasts.h"
#include "gameplay/nova.h"
#include "gameplay/powerup_looks.h"
#include "help/almanac_pages/enemies.h"

namespace almanac_pages::powerups {

inline constexpr const char* INSTRUCTION = "Select a powerup to view its description";
inline constexpr double POWERUP_RETRY_MS = 2000;
inline constexpr double ORB_CROSSING_MS = 14000;
inline constexpr double TILE_PITCH = 120, TILE_Y_BELOW_CENTRE = 40;
inline constexpr double INSTRUCTION_ABOVE_CENTRE = 70;

// A tile of the panel: its id, the info box's title and description, and
// how far its icon sits off the tile's centre.
struct PowerupInfo {
  const char* id;
  const char* name;
  const char* desc;
  double iconX = 0, iconY = 0;
};
// In the panel's order, left to right.
inline constexpr PowerupInfo POWERUP_INFO[] = {
    {"supernova", "Electroblast",
     "Creates a full-screen explosion\nkilling all the enemies in sight"},
    {"nova", "Light Bomb", "Creates a partial explosion that\nkills some of the enemies in sight"},
    {"wipeout_tap", "Darkmite Flare", "Kills all the Darkmites on the\nscreen when tapped"},
    {"wipeout_flick", "Specter Flare", "Kills all the Spectres on the\nscreen when flicked"},
    {"wipeout_slash", "Tendril Flare", "Kills all the Tendrils on the\nscreen when sliced", 8, 8},
};
const PowerupInfo* powerupInfo(std::span<const PowerupInfo> table, const std::string& id);

// An orb crossing the arena in a straight line through the centre.
struct Drift {
  bool super = false;
  std::shared_ptr<nova::Orb> orb;
  vector2 spos, epos, dirpos;
  rtimer timer = rtimer::create(ORB_CROSSING_MS);
  bool resting = false;  // a script's orb, standing where it was put
};

// A blast on its way: shown, its kill not yet due.
struct PendingBlast {
  std::string kind;  // "nova", "supernova" or "wipeout_" + the creature kind
  vector2 at;
  double due = 0;
};

class PowerupsPage : public enemies::ShadowPage {
 public:
  std::optional<std::string> powerupMode;
  std::shared_ptr<eng::Group> powerup_panel, effects;
  double last_powerup_failtime = 0;
  std::vector<std::shared_ptr<Drift>> powerup_novas, powerup_supernovas;
  std::vector<field_blasts::Blast> deferredExplosionCalc;
  std::vector<PendingBlast> pending;

  // Lays the page out under `pageTag` and opens its overview: the layers,
  // the effects layer over the creatures, the instruction and the panel.
  void build(const std::string& pageTag);

  void setPowerupPanelVisible(bool visible);
  void showInstruction(const std::optional<std::string>& text);
  void setMode(const std::optional<std::string>& id = std::nullopt);
  bool canSpawnAPowerup() const;
  void spawnPowerup(const std::string& id);
  void createPieces(double dt);
  void handleTouch(const eng::TouchEvent& ev);
  void destroyAll(const entity::Entity* keep = nullptr);
  void tick(double dt) override;

  std::shared_ptr<Drift> createNova();
  std::shared_ptr<Drift> createSupernova();
  std::shared_ptr<Drift> createOrbAt(bool super, const vector2& at);
  void callExplosion(const vector2& c, double radius = powerup_looks::DEFAULT_BLAST_RADIUS);
  void showSupernovaEffect(const vector2& at);
  // The positional form; the table form of the Totems page is not this page's.
  using entity::Owner::pushDeferredExplosionCalc;
  void pushDeferredExplosionCalc(const field_blasts::Blast& b);
  void calcDeferredExplosions();
  void movePowerups(double dt);

  // Owner operations.
  void callWipeoutTapE() override { callWipeout("tap"); }
  void callWipeoutFlickE() override { callWipeout("flick"); }
  void callWipeoutSlashE() override { callWipeout("slash"); }
  void callExplosion(const entity::ExplosionRequest& req) override;

  nlohmann::ordered_json traceRecord() const override;
  bool place(const nlohmann::json& line) override;

 protected:
  // The panel's tiles, and the tag its nodes take ("<tag>.panel",
  // "<tag>.tile.<id>").
  virtual std::span<const PowerupInfo> tiles() const { return POWERUP_INFO; }
  virtual std::string panelTag() const { return "almanac.powerups"; }
  // What a demo mode adds when it is entered, and what Okay undoes.
  virtual void modeStarted(const std::string&) {}
  virtual void modeEnded() {}
  bool onArenaTouch(const eng::TouchEvent& ev) override;
  bool touchSelects() const override { return false; }
  int pathSteps() const override { return 3; }
  void destroyParts() override;

 private:
  void callWipeout(const std::string& kind);
  void touchOrb(const std::weak_ptr<Drift>& wd);
  // The blast of `kind` at `at` is due `ms` from now.
  void afterDelay(const std::string& kind, const vector2& at, double ms, field_blasts::Blast b);
  void removeOrb(const std::shared_ptr<Drift>& d);
  std::vector<std::shared_ptr<Drift>>& listOf(bool super) {
    return super ? powerup_supernovas : powerup_novas;
  }
};

std::unique_ptr<almanac_page::PageModule> makeModule();

}  // namespace almanac_pages::powerups
