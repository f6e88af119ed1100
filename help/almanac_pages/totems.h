// The almanac's "Totems" page: the seven totem kinds of Vovaz Ozude on one
// screen. The player steers the light by tilting the device (on the "Win"
// profile also by a finger) and either taps a totem, which bursts and leaves
// its field effect, or runs the light into it, which gives the light the
// kind's aura. The first totem chosen starts that kind's demo: the info box
// explains it, Darkmites stream in toward the light and a fresh totem of the
// kind comes whenever the arena is clear again. Okay ends the demo.
//
// The totems, their effects, fields, explosions, auras and the four aura
// loops are the game's own totem kit, run with the almanac's rules: the
// arena is the visible screen, explosions resolve at once and nothing is
// scored. The page adds only what is its own: the light's drift back to 64,
// its floor and cap, the shrink of totems near the light, the spawner and the
// light motes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "foundation/rtimer.h"
#include "gameplay/totem_kit.h"
#include "help/page_kit.h"

namespace almanac_pages::totems {

inline constexpr const char* INSTRUCTION = "Tap or Absorb a totem\nto view its description";
inline constexpr const char* TAP = "tap";
inline constexpr const char* ABSORB = "absorb";
inline constexpr double OVERVIEW_RADIUS = 250;
inline constexpr double TOTEM_AREA_INSET = 100;
inline constexpr double SHRINK_RING = 190;
inline constexpr std::size_t DARKMITE_CAP = 50;
inline constexpr double SPAWN_RATE = 3.3;  // Darkmites a second
inline constexpr double DARKMITE_SPEED = 30;
inline constexpr double DARKMITE_SPAWN_MS = 1300;
inline constexpr double DARKMITE_LIFETIME_MS = 90000;
inline constexpr std::size_t RASPCORE_MOTES = 30;
inline constexpr double LIGHT_START_RADIUS = 64;
inline constexpr double LIGHT_MIN_RADIUS = 32, LIGHT_MAX_RADIUS = 128;
inline constexpr double DRIFT_MS = 1000, DRIFT_STEP = 2;
inline constexpr double LIGHT_FADE_MS = 350;
inline constexpr int TAP_KILL_CAP = 120;

// The kind's name, and its description for the way ("tap" or any other).
std::string totemName(int kind);
std::string totemInfo(int kind, const std::string& way);
// The overview's point of kind i (1 to 7): 250 from the centre, kind 1 straight
// above it, the others clockwise.
vector2 overviewPoint(int kind);
// The drift's next radius: 2 up under Raspcore, else 2 down, never below 64.
double driftRadius(double r, bool raspcore);
// The 90-degree arc the spawner places in, opposite to the steering; the
// whole circle (1 to 360) without steering.
std::pair<int, int> spawnArc(const vector2& steering);

struct Mode {
  std::optional<int> type;
  std::string way;
};

class TotemsPage : public page_kit::KitPage, public totem_kit::Host {
 public:
  TotemsPage();
  ~TotemsPage() override;

  std::optional<Mode> mode;
  vector2 accelDir;
  std::unique_ptr<totem_kit::TotemKit> kit;
  std::shared_ptr<eng::Rect> whiteFlashRect, daybreakFlashRect;
  rtimer driftTimer = rtimer::create(DRIFT_MS);
  double screenDiagonal = 0;
  bool steersByTouch = false;

  // Called once the page is held by a shared pointer.
  void build();

  void showInstruction(const std::optional<std::string>& text);
  void showInfoBox(std::optional<int> kind = std::nullopt, const std::string& way = "");
  void setMode(std::optional<int> kind = std::nullopt, const std::string& way = "");
  void createPlayer();
  bool hasPlayer() const { return hasPlayer_; }
  void setPlayerRadius(double r);
  void calcTouchEvent(const eng::TouchEvent& ev);
  void onAccelerometer(const eng::AccelEvent& ev);
  void createInitialTotems();
  totem::Totem* spawnTotem(std::optional<int> type, std::optional<vector2> pos);
  bool clearToCreateATotem() const;
  void destroyAllTotems();
  void destroyAll();
  void createPieces(double dt);
  void movePieces(double dt);
  void checkCollision();
  void cleanPieces();
  vector2 randomPlayerProximity(double dmin, double dmax, int amin, int amax) const;
  std::shared_ptr<enemy_tap::Darkmite> createTapEnemy();
  int calcDaybreakChance() const;
  void tick(double dt) override;

  // --- the kit's host
  eng::Box arena() const override;
  // The point held inside the arena: the light's centre never leaves it.
  vector2 clampToArena(const vector2& p) const;
  enemy_tap::TapRecord& darkmites() override;
  glow::Light* light() override;
  vector2 steering() const override { return accelDir; }
  eng::Group& effectsLayer() override;
  eng::Group& groundLayer() override;
  entity::Owner& owner() override { return *this; }
  bool playRunning() const override { return true; }
  std::shared_ptr<eng::Node> createMote(const vector2& at) override;
  void setMoteAnimating(const eng::Node& mote, bool on) override;
  eng::Node* whiteFlash() override { return whiteFlashRect.get(); }
  eng::Node* daybreakFlash() override { return daybreakFlashRect.get(); }
  rveyra_particles::ParticleLayer* particles() override;

  // --- owner operations the light, bombs, turrets and Darkmites call
  void callExplosion(const entity::ExplosionRequest& req) override;
  void pushDeferredExplosionCalc(const entity::DeferredExplosion& req) override;
  void shootFlames(const entity::FlameRequest& req) override;
  void createProximityBomb(const entity::BombRequest& req) override;
  void explodeProximityBomb(const vector2& at) override;
  void createGlowBullet(const vector2& point) override;
  void flashScreen() override;

  nlohmann::ordered_json traceRecord() const override;
  bool place(const nlohmann::json& line) override;
  bool scriptLine(const std::string& name, const nlohmann::json& line) override;
  const totem_kit::TotemKit* totemKit() const override { return kit.get(); }

 protected:
  bool onArenaTouch(const eng::TouchEvent& ev) override;
  void destroyParts() override;

 private:
  void tapDarkmites(const vector2& p);
  void tapTotem(const vector2& p);
  void moveLight(double dt);
  void drift(double dt);
  void followStuckEnemies();
  void spawnDarkmites(double dt);
  void refillMotes();
  void moveDarkmites(double dt);
  void driftMotes(double dt);
  void contact();
  void createSplitChildren(enemy_tap::Darkmite& parent);
  bool moteAnimating(const eng::Node* mote) const;
  bool lightInField() const;

  bool hasPlayer_ = false;
  eng::ListenerId accelListener_ = 0;
  bool listening_ = false;
  std::vector<const eng::Node*> animating_;
};

std::unique_ptr<almanac_page::PageModule> makeModule();

}  // namespace almanac_pages::totems
