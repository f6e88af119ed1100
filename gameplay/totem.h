// Totems: the floating relics of the Vovaz Ozude field. Tapped, a totem pops
// and its owner sets off the kind's field effect; reached by the light, the
// owner drops it and the light takes on the kind's aura (totem_auras).
//
// The module holds the seven kinds, the constants owners and the auras share,
// the kinds' id texts (owners name their counters "t_" + id and "a_" + id)
// and the floating totem itself: it fades in, wobbles along a direction that
// turns once per period, holds still while the light draws it in, and plays
// the pop when tapped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace totem {

struct TOTEM_TYPE {
  static constexpr int ELECTRIC_FIELD = 1;
  static constexpr int CIRCLE_OF_PROTECTION = 2;
  static constexpr int EMBER_SOUL = 3;
  static constexpr int VORTEX = 4;
  static constexpr int DAYBREAK = 5;
  static constexpr int RASPCORE = 6;
  static constexpr int CHAKRA = 7;
};
inline constexpr int KIND_COUNT = 7;

// Times in ms, lengths in canvas units.
struct TOTEM_CONSTANTS {
  static constexpr double ELECTRIC_FIELD_INVULNERABILITY_TIME = 9000;
  static constexpr double CIRCLE_OF_PROTECTION_AURA_TIME = 12000;
  // The circle a tapped totem leaves on the field (the owner's).
  static constexpr double CIRCLE_OF_PROTECTION_ALIVE_TIME = 9000;
  static constexpr double EMBER_SOUL_AURA_TIME = 7000;
  static constexpr double VORTEX_ALIVE_TIME = 12000;
  static constexpr double DAYBREAK_AURA_TIME = 6000;
  static constexpr double RASPCORE_AURA_TIME = 10000;
  static constexpr double CHAKRA_AURA_TIME = 2600;
  // Reaches beyond the light's radius.
  static constexpr double ELECTRIC_FIELD_ADD_R = 140;
  static constexpr double CIRCLE_OF_PROTECTION_ADD_R = 140;
  static constexpr double EMBER_SOUL_ADD_R = 80;
  static constexpr double VORTEX_ADD_R = 200;
  // The light absorbs a totem whose centre comes within
  // 0.9 * r_radius + TOTEM_RADIUS of its own.
  static constexpr double TOTEM_RADIUS = 20;
};

// The float: an offset of up to 20 units along the wobble direction, one
// swing per period; the period differs a little from totem to totem so a
// field of them never swings in step.
inline constexpr double WOBBLE_AMPLITUDE = 20;
inline constexpr int WOBBLE_PERIOD_MS = 3500;
inline constexpr int WOBBLE_PERIOD_JITTER_MS = 90;
// A new direction is eased in over this share of the period.
inline constexpr double TURN_SHARE = 0.8;
inline constexpr double FADE_IN_MS = 350;
// The pop of a tapped totem.
inline constexpr double POP_SCALE = 1.2;
inline constexpr double POP_GROW_MS = 150;
inline constexpr double POP_END_SCALE = 0.01;
inline constexpr double POP_SHRINK_MS = 350;
// The totem pictures' display size.
inline constexpr double IMAGE_SIZE = 100;

bool isKind(int kind);
// Each of the seven kinds with the same chance.
int getRandomTotemType();
// "electric_field", ...; none outside 1 to 7.
std::optional<std::string> getTotemIdFromIdx(int kind);
// "Electric Field", ... as the almanac names them; none outside 1 to 7.
std::optional<std::string> getTotemDisplayName(int kind);
// "imgs/totems/<id>.png"; none outside 1 to 7.
std::optional<std::string> totemImage(int kind);

struct Options {
  int type = 0;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Totem : public entity::Entity {
 public:
  Totem() = default;
  ~Totem() override;

  // The resting position; the group moves there at once.
  void setPosition(double px, double py);
  // One running frame: the wobble, or the still pose while drawn in.
  void tick(double dt);
  // The tapped totem's pop. onGrown runs at the top of the swell (the owner
  // sets off the field effect there), onShrunk when it has shrunk away (the
  // owner drops the totem). Neither runs once the totem is destroyed. Starts
  // once.
  void doExplodeAnim(std::function<void()> onGrown = {}, std::function<void()> onShrunk = {});

  int type = 0;
  std::shared_ptr<eng::Image> image;  // none for a kind outside 1 to 7
  double x = 0, y = 0;
  // A unit vector, except while a turn is being eased in.
  vector2 perpdir{1, 0};
  double wobblingTime = WOBBLE_PERIOD_MS;
  rtimer changeDirTimer;
  // ms of wobble; an owner that releases a drawn-in totem sets it back to 0
  // so the wobble resumes from no offset.
  double internalTimer = 0;
  // The light is pulling it in: it holds still at (x, y).
  bool drawninto = false;
  bool exploding = false;
  bool returning = false;

  // Owners' own marks for dropping it from their list.
  bool isAbsorbed = false;
  bool isExploded = false;

 private:
  friend std::shared_ptr<Totem> create(const Options& opts);
  void build();
  void turnDirection();

  eng::TweenId turnX_ = 0, turnY_ = 0;
};

// A totem of the kind, fading in; a kind outside 1 to 7 gives one with an
// empty group.
std::shared_ptr<Totem> create(const Options& opts);

}  // namespace totem
