// The seven totem auras the light takes on when it absorbs a totem. Each aura
// runs on its own timer and flag and shows its images around the light: a
// fade-in over the first 500 ms, full light, then a flicker and fade over
// its last 2500 ms. A new aura cuts every other running one short into that
// flicker, except raspcore, which always runs its full time.
//
// Three auras act through the light's owner: the ember soul throws flames
// every 64 ms, the chakra leaves a bomb every 500 ms and bursts once near its
// end, and the vortex blast (which no screen sets off) queues an explosion.
// Those calls go out only while the light has an owner.
//
// The auras plug into the light (glow::Auras); the light ticks them between
// its shield orbs and its layers and ends them when it is reset. Owners that
// run auras attach the thirteen aura images (attachAuraImages) and reach the
// aura operations through auras(light).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "gameplay/entity.h"
#include "gameplay/glow.h"
#include "gameplay/totem.h"

namespace totem_auras {

inline constexpr double FADE_IN_MS = 500;
// The closing stretch of every aura; a cut aura jumps to its start.
inline constexpr double END_MS = 2500;
inline constexpr double KILL_FLASH_MS = 500;
inline constexpr double FLAME_PERIOD_MS = 64;
inline constexpr double BOMB_PERIOD_MS = 500;
inline constexpr double BOMB_SIZE = 3;
// The chakra bursts on its first tick past this.
inline constexpr double BURST_AFTER_MS = totem::TOTEM_CONSTANTS::CHAKRA_AURA_TIME - 200;
// The light's flame output grows by one flame per 60 units of life.
inline constexpr double FLAME_LIFE_STEP = 60;

// Image sizing against the light's drawn radius.
inline constexpr double MAIN_IMAGE_FACTOR = 1.4;
inline constexpr double RING_REACH_FACTOR = 1.12;
inline constexpr double VORTEX_RING_FACTOR = 1.2;
inline constexpr double ELECTRIC_RING_RADIUS = 128;
inline constexpr double PROTECTION_RING_RADIUS = 132;
inline constexpr double VORTEX_RING_RADIUS = 132;
inline constexpr double RING_TURN_DEG_PER_S = 25;
inline constexpr double KILL_FLASH_ALPHA = 0.6;
// The circle of protection's throb: three swells every 2000 ms of the clock.
inline constexpr double THROB_PERIOD_MS = 2000;
inline constexpr double THROB_SWELL = 0.08;

// The vortex blast, sized from R = r_radius + VORTEX_ADD_R.
inline constexpr const char* VORTEX_BLAST_IMAGE = "imgs/totems/vortex_ring.png";
inline constexpr double VORTEX_BLAST_IMAGE_SIZE = 384;
inline constexpr double VORTEX_BLAST_START = 0.6;
inline constexpr double VORTEX_BLAST_MID = 2.4;
inline constexpr double VORTEX_BLAST_END = 4;
inline constexpr double VORTEX_BLAST_GROW_MS = 300;
inline constexpr double VORTEX_BLAST_FADE_MS = 700;
inline constexpr double VORTEX_BLAST_MID_ALPHA = 0.5;

// The display sizes of the aura pictures.
inline constexpr double AURA_IMAGE_SIZE = 160;
inline constexpr double ELECTRIC_RING_IMAGE_SIZE = 2 * ELECTRIC_RING_RADIUS;
inline constexpr double PROTECTION_RING_IMAGE_SIZE = 2 * PROTECTION_RING_RADIUS;
inline constexpr double VORTEX_RING_IMAGE_SIZE = 2 * VORTEX_RING_RADIUS;

// The aura's length; 0 for a kind outside 1 to 7.
double auraLength(int kind);
// The closing flicker, t ms into the last 2500: 1 down to 0.4, two quick
// flickers, then a fade that reaches 0 a little before the end.
double endCurve(double t);
// The images' alpha e ms into an aura of length T.
double auraAlpha(double e, double T);

class TotemAuras : public glow::Auras {
 public:
  explicit TotemAuras(glow::Light& light) : light_(light) {}
  ~TotemAuras() override;

  // glow::Auras: the seven aura steps of one light tick, and the end of every
  // aura at a reset.
  void tick(glow::Light& light, double dt) override;
  void reset(glow::Light& light) override;

  // The light absorbed a totem of the kind: the running auras but raspcore
  // are cut to their closing stretch, and the kind's aura starts afresh. A
  // kind outside 1 to 7 still cuts the others and starts nothing.
  void triggerTotemAura(int kind);
  // Every aura ends now: timers dropped, flags down; the images hide on the
  // next tick. The kill flash, flame and bomb timers are kept.
  void auraReset();
  // For the circle of protection, ember soul and vortex while it runs: the
  // aura's progress and its main image's alpha (0 without images); (0, 0)
  // otherwise. The owner's aura loops follow the second.
  std::pair<double, double> getTotemRatio(int kind) const;
  // Restarts the 500 ms flash of the outer electric ring.
  void showElectricFieldKillEffect();
  // The vortex's closing blast around the light; its explosion is queued
  // with the owner 300 ms in. A new call replaces a running one.
  void showVortexExplodingAnimation();

  // The aura timers, each present only while its aura runs.
  std::optional<rtimer> electricFieldTimer, circleOfProtectionTimer, emberSoulTimer, vortexTimer,
      daybreakTimer, raspcoreTimer, chakraTimer;
  // Made on first use and kept; each advances only while its aura runs.
  std::optional<rtimer> electricFieldKillTimer, emberSoulFiringTimer, chakraDepositTimer;
  bool chakraExploded = false;
  bool vortexExploded = false;
  // The blast ring while it shows.
  std::shared_ptr<eng::Image> vortexBlastRing;

  // The timer of a kind, or null outside 1 to 7.
  std::optional<rtimer>* timerOf(int kind);
  const std::optional<rtimer>* timerOf(int kind) const;

  glow::Light& light() const { return light_; }

 private:
  struct AuraKind;
  static const std::array<AuraKind, totem::KIND_COUNT>& auraKinds();
  // One aura's step; false when the tick must stop because an owner call
  // ended these auras.
  bool stepAura(const AuraKind& kind, double dt);
  // Advances a period timer (made on first use); at its end it restarts and
  // makes the call, with an owner only. False when the call ended these auras.
  bool runPeriodic(std::optional<rtimer>& timer, double period, double dt,
                   void (TotemAuras::*call)());
  void shootFlames();
  void depositBomb();
  void burst();
  void sizeImages(const AuraKind& kind, double dt);
  void tickKillFlash(double dt);
  void endVortexBlast();
  // The owner, only while the light has one.
  entity::Owner* owner() const { return light_.lgref.raw(); }

  glow::Light& light_;
  std::array<eng::TweenId, 2> blastTweens_{0, 0};
  entity::Lifetime life_;
};

// The light's totem auras, put on the light at the first call.
TotemAuras& auras(glow::Light& light);
// The light's totem auras, or null when it has none.
TotemAuras* findAuras(const glow::Light& light);

// Makes the thirteen aura images centred on the light, hidden, in the order
// the auras are painted, inserts them into the light, brings `aboveLight` to
// the front and keeps them in `auraImages`, and puts the auras on the light.
// Images already attached are replaced.
void attachAuraImages(glow::Light& light);

}  // namespace totem_auras
