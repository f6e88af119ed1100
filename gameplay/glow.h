// The player's light: the bright disc the creatures of darkness attack. Its
// logical radius `r_radius` is the player's life and the score multiplier;
// the drawn radius `r_dradius` eases after it, and every size the light draws
// follows from that one. The light turns and pulses four layers, carries the
// orbiting shield orbs, plays the hit and absorb animations and hosts the
// totem auras.
//
// The light decides nothing: its owner places it, settles its radius, ticks
// it once per running frame, tests collisions against `r_radius`, spends
// shields and then asks for the hit or absorb animation. The light calls its
// owner (`lgref`) only from its auras.
//
// Paint order inside the light, bottom to top: the back orb group, the four
// layers, `absorbGroup`, `aboveLight` (the front orbs). Owners that run auras
// insert the aura images afterwards and bring `aboveLight` to the front; the
// rings of a hit go on top as they appear.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/tween.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"
#include "gameplay/rveyra_particles.h"

namespace glow {

inline constexpr const char* LIGHT_IMAGE = "imgs/light.png";
inline constexpr const char* LIGHT_CENTER_IMAGE = "imgs/light_center.png";
inline constexpr const char* LIGHT_RING_IMAGE = "imgs/light_ring.png";
inline constexpr const char* BARRIER_ORB_IMAGE = "imgs/upgrades/barrier_orb.png";
inline constexpr const char* BARRIER_RING_IMAGE = "imgs/upgrades/barrier_ring.png";

// Display sizes of the pictures. A layer at scale 1 stands for a light of
// the reference radius, so the light pictures are two reference radii wide;
// the ring pictures are 2 x 175 wide, which the ring scales divide by.
inline constexpr double kReferenceRadius = 60;
inline constexpr double kLightImageSize = 2 * kReferenceRadius;
inline constexpr double kRingRadius = 175;
inline constexpr double kRingImageSize = 2 * kRingRadius;
inline constexpr double kOrbImageSize = 24;

inline constexpr double kStartRadius = 8;
inline constexpr double kGradualMs = 1000;

// The four layers: scale factor and phase speed in turns per second.
inline constexpr int kLayerCount = 4;
inline constexpr std::array<double, kLayerCount> kLayerScale{1, 0.9, 0.8, 1};
inline constexpr std::array<double, kLayerCount> kLayerSpeed{0.2, 0.1, 0.05, 0};
inline constexpr double kLayerAlphaBase = 0.65;
inline constexpr double kLayerAlphaSwing = 0.35;

// Shield orbs: six pictures, one per remaining shield, on a tilted ellipse.
inline constexpr int kOrbCount = 6;
inline constexpr double kOrbGap = 0.3;  // radians between neighbours
inline constexpr double kOrbMajorExtra = 23;
inline constexpr double kOrbMinorAxis = 10;
inline constexpr double kOrbTiltDeg = -20;
inline constexpr double kOrbMsPerHalfTurn = 2000;  // pi radians
inline constexpr double kOrbStartY = 60;
inline constexpr double kOrbFadeStep = 0.15;
inline constexpr double kOrbLeadScale = 1.3;

// The hit animation (ms from the call).
inline constexpr double kSwellFactor = 1.5;
inline constexpr double kSwellMs = 250;
inline constexpr double kRingStartFactor = 0.7;
inline constexpr double kSettleMs = 350;
inline constexpr double kDipFactor = 0.7;  // unshielded: settle below, then rise
inline constexpr double kRiseDelayMs = 600;
inline constexpr double kRiseMs = 300;

// The absorb swell.
inline constexpr double kAbsorbFromFactor = 0.9;
inline constexpr double kAbsorbToFactor = 1.1;
inline constexpr double kAbsorbGrowMs = 200;
inline constexpr double kAbsorbHoldMs = 20;
inline constexpr double kAbsorbFadeMs = 600;
inline constexpr double kAbsorbEndFactor = 0.7;

using rveyra_particles::Rgb;
// The glow colour of each aura, in order of precedence.
inline constexpr Rgb kElectricFieldGlow{190, 28, 207};
inline constexpr Rgb kCircleOfProtectionGlow{237, 118, 215};
inline constexpr Rgb kEmberSoulGlow{67, 212, 227};
inline constexpr Rgb kVortexGlow{11, 221, 186};
inline constexpr Rgb kRaspcoreGlow{124, 204, 8};
inline constexpr Rgb kDaybreakGlow{108, 183, 11};
inline constexpr Rgb kChakraGlow{224, 106, 7};

class Light;

// The totem auras the light hosts, built on their own and handed to the
// light. The light ticks them between its shield orbs and its layers (the
// seven aura steps in their order) and asks them to end every aura when it
// is reset. They own the light's aura flags and aura images.
class Auras {
 public:
  virtual ~Auras() = default;
  virtual void tick(Light& light, double dt) = 0;
  // Ends the auras as a restart wants them ended: flags, timers, images.
  virtual void reset(Light& light) = 0;
};

// The aura display objects an owner that runs auras attaches to its light,
// each centred on it, in this order.
struct AuraImages {
  std::shared_ptr<eng::Node> electricFieldAura, electricFieldAuraRingBelow,
      electricFieldAuraRingAbove, electricFieldAuraRingAbove2;
  std::shared_ptr<eng::Node> circleOfProtectionAura, circleOfProtectionRing,
      circleOfProtectionThrob;
  std::shared_ptr<eng::Node> emberSoulAura;
  std::shared_ptr<eng::Node> vortexAura, vortexAuraRing;
  std::shared_ptr<eng::Node> daybreakAura;
  std::shared_ptr<eng::Node> raspcoreAura;
  std::shared_ptr<eng::Node> chakraAura;
};

struct Options {
  std::weak_ptr<rveyra_particles::ParticleLayer> psystem;
  int shieldCount = 0;  // the shield upgrade's level; below 0 counts as 0
};

class Light : public eng::Group {
 public:
  Light() = default;
  ~Light() override;

  // `r_radius` and `r_dradius` become r at once. Any running change of the
  // drawn radius (a gradual change, the hit animation's swell and settle) is
  // cancelled first, so a restart never leaves the old game's tween to carry
  // the drawn radius away; rings already showing play on.
  void setRadius(double r);
  // The normal way to change the life: `r_radius` at once, the drawn radius
  // over 1000 ms, restarted on every call. During a hit animation only
  // `r_radius` changes and the animation catches up at its end.
  void setGradualRadius(double r);
  // The hit: `r_radius` becomes newRadius, the drawn radius swells by half
  // in 250 ms, rings sized from oldRadius spread out and the drawn radius
  // settles on newRadius (a dip to 0.7 first when unshielded). A new call
  // replaces a running one.
  void showExplodingAnimation(double newRadius, double oldRadius, bool shielded);
  // A swell of light over the light, sized from `r_radius` at the call.
  void showAbsorbEffect(const entity::AbsorbOptions& opts = {});
  bool hasShield() const { return currentShieldCount > 0; }
  void reduceShield();
  // Shields back to the start count, and the auras ended. The radius stays:
  // a restart calls setRadius(64) first.
  void reset();
  // One running frame of dt ms: shield orbs, auras, layers.
  void tick(double dt);
  bool isInvulnerable() const;
  // The tint of the first running aura, white when none runs.
  Rgb getGlowColor() const;

  // The hit animation is in progress (`rt_explode` set).
  bool exploding() const { return rt_explode != 0; }

  void setAuras(std::unique_ptr<Auras> auras) { auras_ = std::move(auras); }
  Auras* auras() const { return auras_.get(); }

  double r_radius = kStartRadius;
  double r_dradius = kStartRadius;
  int startShieldCount = 0;
  int currentShieldCount = 0;
  std::weak_ptr<rveyra_particles::ParticleLayer> psystem;
  entity::OwnerRef lgref;

  std::vector<std::shared_ptr<eng::Image>> glows;  // the four layers, in paint order
  std::shared_ptr<eng::Group> backOrbs;            // orbs passing behind the light
  std::shared_ptr<eng::Group> absorbGroup;
  std::shared_ptr<eng::Group> aboveLight;  // orbs in front of the light
  // Orb i + 1 stands for the (i + 1)-th remaining shield.
  std::vector<std::shared_ptr<eng::Image>> shieldOrbs;

  // Which auras run; the auras set and clear them.
  bool invulnerable = false;  // the electric field
  bool hasCircleOfProtection = false;
  bool hasEmberSoul = false;
  bool hasVortex = false;
  bool hasRaspcore = false;
  bool hasDaybreak = false;
  bool hasChakra = false;
  bool showingVortexExplosion = false;
  AuraImages auraImages;

  // The swell of the hit animation; set from the call to the animation's end.
  eng::TweenId rt_explode = 0;

  // Written by owners: the steering velocity (Vovaz Ozude), and the
  // Electroblast's state while it goes off (nothing moves while `flashing`).
  vector2 vel;
  bool flashing = false;
  bool repelling = false;

 private:
  friend std::shared_ptr<Light> create(const Options& opts);
  void build(const Options& opts);
  void tickOrbs(double dt);
  void placeOrb(int i, int n, double a, double b);
  void tickLayers(double dt);
  void cancelRadiusTweens();
  void cancelHitTweens();
  void showRings(double swollen, double oldRadius, bool shielded);
  void endExplosion();
  void endAuras();

  entity::Lifetime life_;
  eng::TweenId gradual_ = 0;
  std::array<eng::TweenId, 2> settle_{0, 0};
  std::array<double, kLayerCount> phase_{0, 0, 0, 0};
  double orbit_ = 0;  // the shared orbit angle, radians
  std::array<double, kOrbCount> orbAngle_{};
  std::unique_ptr<Auras> auras_;
};

// A new light with both radii 8, the shields of opts and no aura running.
// The owner inserts it into its world group and places it.
std::shared_ptr<Light> create(const Options& opts = {});

}  // namespace glow
