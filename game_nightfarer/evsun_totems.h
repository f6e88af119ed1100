// The totems of the Vovaz Ozude game: the screen's side of the totem kit.
// The kit keeps the totems, their effects and fields, the explosions they
// set off, the aura rules and the four aura sound loops; this module tells it
// what the screen has (the world, the Darkmites, the bullets, the light, the
// layers, the score) and gives the screen's passes their totem steps, each a
// call into the kit, and the check-script lines that place a totem or give an
// aura.
//
// The screen keeps its bullets as the play field's shots; the kit works on
// its own bullet records. Every step that lets the kit touch bullets mirrors
// the shots into those records first and writes what the kit changed back
// after, so the shots stay the one list the rest of the screen reads.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vector2.h"
#include "gameplay/totem_kit.h"

namespace screen_maingame_evsun {

class EvsunGame;

class EvsunTotems : public totem_kit::Host {
 public:
  // Made with the screen, right after its music starts: the kit, the
  // Luminescence level and the loops at volume 0.
  explicit EvsunTotems(EvsunGame& game);
  ~EvsunTotems() override;
  EvsunTotems(const EvsunTotems&) = delete;
  EvsunTotems& operator=(const EvsunTotems&) = delete;

  totem_kit::TotemKit& kit() { return *kit_; }
  // A restart and leaving the screen: the kit's, and the motes it threw.
  void reset();
  void clean();
  const totem_kit::TotemKit& kit() const { return *kit_; }

  // --- the kit's host
  eng::Box arena() const override;
  enemy_tap::TapRecord& darkmites() override;
  std::vector<totem_kit::Bullet>* bullets() override;
  void bulletsDied() override;
  glow::Light* light() override;
  vector2 steering() const override;
  eng::Group& effectsLayer() override;
  eng::Group& groundLayer() override;
  entity::Owner& owner() override;
  bool playRunning() const override;
  std::shared_ptr<eng::Node> createMote(const vector2& at) override;
  void addPoints(double n) override;
  void registerTapKill(std::optional<int> lvl) override;
  void countTotem(const std::string& counter) override;
  void vibrateScreen(double ms) override;
  eng::Node* whiteFlash() override;
  eng::Node* daybreakFlash() override;
  rveyra_particles::ParticleLayer* particles() override;
  void setMoteAnimating(const eng::Node& mote, bool on) override;
  // A mote a Raspcore burst is still throwing: it does not drift.
  bool moteAnimating(const eng::Node* mote) const;

  // Runs fn with the screen's shots mirrored as the kit's bullets: what the
  // kit kills, turns or holds is written back when fn returns.
  template <class F>
  auto withBullets(F&& fn) {
    pullBullets();
    struct Push {
      EvsunTotems* t;
      ~Push() { t->pushBullets(); }
    } push{this};
    return fn();
  }

 private:
  void pullBullets();
  void pushBullets();

  EvsunGame& g_;
  std::vector<totem_kit::Bullet> mirror_;
  bool mirrored_ = false;
  std::vector<const eng::Node*> animating_;
  std::unique_ptr<totem_kit::TotemKit> kit_;
};

// --- the frame steps, in the order the frame runs them

// After the light moves: what the vortex aura holds follows it.
void dragStuckEnemies(EvsunGame& g);
// What the Raspcore aura adds to the radius this frame.
double raspcoreGrowth(EvsunGame& g, double dt);
// The totems' explosions due at this running frame.
void resolveTotemExplosions(EvsunGame& g);
// The movement pass's Darkmites (with the 90 s lifespan) and bullets, under
// the auras and near the fields.
void moveDarkmitesAndBullets(EvsunGame& g, double dt);
// The contact pass's first step: the totems the light absorbs.
int absorbTotems(EvsunGame& g, double r);
// Flames burn what they hold: Darkmites before the light's Darkmite
// contact, bullets after it.
void burnFlamesDarkmites(EvsunGame& g);
void burnFlamesBullets(EvsunGame& g);
// Contact while the light is protected; false when it is not (the screen's
// own hit rules then run).
bool protectedContact(EvsunGame& g, double r);
// The reaches of the harmful contacts, widened by the electric field.
double darkmiteContactReach(EvsunGame& g, double r, double enemyRadius);
double bulletContactReach(EvsunGame& g, double r);
// The sweep of absorbed and burst totems.
void sweepTotems(EvsunGame& g);
// The two flashes and the field objects of a running frame.
void updateFlashes(EvsunGame& g, double dt);
void updateFields(EvsunGame& g, double dt);
// Every frame: the loops follow the auras; the queued effects start.
void updateTotemLoops(EvsunGame& g);
void calcTotemEffects(EvsunGame& g);
// The tap pass: every totem within reach of the world point.
int tapTotems(EvsunGame& g, const vector2& at);
// Motes drift in at this speed while the light stands inside a circle of
// protection field.
inline constexpr double MOTE_FIELD_SPEED = 60;
bool lightInField(EvsunGame& g);
bool moteAnimating(EvsunGame& g, const eng::Node* mote);
// A Darkmite the spawners put down inside a field goes onto its rim.
void keepOutOfFields(EvsunGame& g, enemy_tap::Darkmite& e);

// --- the checks
// The kit's part of the GAME line, its numbers written as the rest of the
// line writes them (whole numbers without a fraction).
nlohmann::ordered_json describeTotems(const EvsunGame& g);
// {"place":"totem","type":K,"x":X,"y":Y}: what is wrong with it, or nothing.
std::optional<std::string> checkTotemPlaceLine(const nlohmann::json& line);
// {"aura":K}.
std::optional<std::string> checkAuraLine(const nlohmann::json& line);
// The lines applied (world coordinates); an error when refused.
std::optional<std::string> placeTotemLine(EvsunGame& g, const nlohmann::json& line);
std::optional<std::string> auraLine(EvsunGame& g, const nlohmann::json& line);

}  // namespace screen_maingame_evsun
