// The graveyard's corpses and the game's power-up vocabulary.
//
// The five power-ups are numbered 1 to 5 everywhere in the game; this module
// holds their index constants, display names and graveyard prices, and the
// two weighted draws: what a freshly spawned corpse holds, and which power-up
// the daily prize hands out. It also holds the two numbers of the corpse
// stock that the game screens credit after a game.
//
// A corpse drifts onto the graveyard's field along an eased path, swings
// about its goal, is cut open by a swipe into two flying halves, shows what
// it held (nothing, a few photons, or a power-up in a cage), is collected
// and fades away. Its owner (the graveyard screen) makes it, ticks it,
// sweeps it once `deleteFlag` is set and implements the four operations it
// calls back: flashScreen, createRemains, showLightDestroyAnim and
// showPowerupAnimation.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"
#include "foundation/rtimer.h"
#include "foundation/strdb.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace realm_entity {

// ---------------------------------------------------------------------------
// Power-ups

inline constexpr int POWERUP_NOVA = 1;
inline constexpr int POWERUP_WIPEOUT_TAP = 2;
inline constexpr int POWERUP_WIPEOUT_FLICK = 3;
inline constexpr int POWERUP_WIPEOUT_SLASH = 4;
inline constexpr int POWERUP_SUPERNOVA = 5;
inline constexpr int POWERUP_COUNT = 5;

// By index - 1.
inline constexpr std::array<std::string_view, POWERUP_COUNT> POWERUP_NAMES = {
    strdb::powerup_nova, strdb::powerup_wipeout_tap, strdb::powerup_wipeout_flick,
    strdb::powerup_wipeout_slash, strdb::powerup_supernova};
// Photons to break a caged power-up open in the graveyard, by index - 1.
inline constexpr std::array<int, POWERUP_COUNT> POWERUP_COSTS = {100, 300, 300, 300, 500};

bool isPowerupIndex(int index);
// "nova", "wipeout_tap", ... ; nothing outside 1..5.
std::optional<std::string> powerupId(int index);
// The display name and the price; nothing outside 1..5.
std::optional<std::string_view> powerupName(int index);
std::optional<int> powerupCost(int index);

// ---------------------------------------------------------------------------
// The corpse stock

// Kills that earn one corpse when a game is credited.
inline constexpr int KILLS_PER_ENTITY = 200;
// The most corpses the stock holds.
inline constexpr int MAX_REALM_ENTITIES = 150;

// ---------------------------------------------------------------------------
// Draws

// What a corpse holds: nothing, photons, or a caged power-up. Any index other
// than 1..5 counts as nothing (no picture, no cage).
struct Content {
  static constexpr int EMPTY = -1;
  int powerup = EMPTY;
  std::optional<int> photons;  // set: a photons record of this amount

  static Content none() { return {}; }
  static Content ofPhotons(int amt) { return {EMPTY, amt}; }
  static Content ofPowerup(int index) { return {index, std::nullopt}; }

  bool hasPhotons() const { return photons.has_value(); }
  bool hasPowerup() const { return !photons && isPowerupIndex(powerup); }
  bool isEmpty() const { return !hasPhotons() && !hasPowerup(); }
  bool operator==(const Content&) const = default;
};

// The empty share of corpse n of a visit, in percent: 50 at first, one point
// less every 6 corpses, never below 30. A negative n counts as 0.
int emptyShare(int n);
// The content of a new corpse, n being the corpses sliced so far this visit.
// Draws 1..100 for empty, then 1..100 for the kind, then 1..77 for photons.
Content graveyardGetPowerup(int n);
// The photon amount of a third draw d in 1..77: amount a (2..12) has weight
// 14 - a. Draws outside the range are clamped into it.
int photonsForDraw(int d);

// The shares of getRandomPowerup at a level, in percent.
struct PowerupShares {
  int supernova = 0;
  int eachWipeout = 0;
  int nova = 0;
};
// A negative level counts as 0.
PowerupShares powerupShares(int level);
inline constexpr int DEFAULT_POWERUP_LEVEL = 36;
// A power-up index drawn with one draw of 1..100.
int getRandomPowerup(int level = DEFAULT_POWERUP_LEVEL);

// ---------------------------------------------------------------------------
// Shared pictures

inline constexpr double WOBBLE_AMPLITUDE = 10;
// The middle of the range each corpse draws its swing period from.
inline constexpr int WOBBLE_PERIOD = 3500;
inline constexpr int WOBBLE_SPREAD = 90;

struct CageSheetInfo {
  const char* path;
  int frameW, frameH, numFrames;
  double timeMs;
  int loopCount;
  const char* sequence;
};
inline constexpr CageSheetInfo CAGE_SHEET_INFO = {"imgs/realm/cage.png", 85, 75, 7, 700, 1, "cage"};

// The cage animation, built on first use and shared by every corpse until
// cleanUp().
struct CageSheetData {
  std::shared_ptr<eng::ImageSheet> sheet;
  std::vector<eng::Sequence> sequences;
};
const CageSheetData& getCageSheetData();

// Kept for the graveyard's clean-up; nothing fills or reads it.
extern nlohmann::json DEATH_SHEET_DATA;

// Drops the cached cage animation and empties DEATH_SHEET_DATA. The graveyard
// calls it when it closes.
void cleanUp();

// ---------------------------------------------------------------------------
// The corpse

inline constexpr double MOVE_MS = 7000;
inline constexpr double FADE_MS = 10000;
inline constexpr double FADE_IN_MS = 350;
// The cut: the stroke grows, then the halves fly while the stroke fades.
inline constexpr double STROKE_GROW_MS = 150;
inline constexpr double STROKE_FADE_MS = 350;
inline constexpr double HALVES_MS = 1000;
inline constexpr double REMAINS_DELAY_MS = 200;
// The caged power-up starts to glow this long after the cut.
inline constexpr double GLOW_WAIT_MS = 900;
inline constexpr double GLOW_FADE_MS = 350;
// Collection: a pause, then the fade.
inline constexpr double GET_WAIT_MS = 800;
inline constexpr double GET_FADE_MS = 350;
inline constexpr int BODY_KINDS = 5;

// Where the body picture of a kind sits and how large it is drawn.
struct BodyLayout {
  double x, y, scale;
};
BodyLayout bodyLayout(int id);
std::string bodyImage(int id);
// Halves: "h1" and "h2" for a horizontal cut, "v1" and "v2" for a vertical one.
std::string halfImage(int id, const std::string& half);

// The content's picture when it is a power-up: the glow below the icon.
class PowerupPicture : public eng::Group {
 public:
  std::shared_ptr<eng::Image> icon;
  std::shared_ptr<eng::Image> icon_glow;
};

struct NewOptions {
  vector2 spos;
  vector2 epos;
  Content powerup;
  entity::Owner* lgref = nullptr;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Corpse : public entity::Entity {
 public:
  Corpse() = default;
  ~Corpse() override;

  // Builds the visuals and timers; runs once (create calls it).
  void init();
  // Once per frame; paused while the owner shows a dialog (an opened corpse
  // then keeps its fade where it is). A collected corpse's opacity belongs to
  // its collection fade, so the tick leaves it alone.
  void tick(double dt, bool paused);
  // Cuts the corpse open, "h" horizontally and anything else vertically;
  // onDone runs when the cut's stroke has faded. Only the first call acts.
  void kill(const std::string& dir, std::function<void()> onDone = nullptr);
  // Builds the two flying halves; kill runs it.
  void generateHalves(const std::string& dir);
  // Collects an opened corpse once: a caged power-up breaks out through the
  // owner, and the corpse fades and is flagged.
  void get();

  vector2 spos, epos;
  vector2 dir;
  // The swing axis, turned now and then once the corpse has arrived.
  vector2 perpdir;
  Content powerup;
  int id = 1;
  std::shared_ptr<eng::Image> body;
  // The photons' icons, when it holds photons.
  std::shared_ptr<eng::Group> photon_group;
  // When it holds a power-up: its picture and the cage over it.
  std::shared_ptr<PowerupPicture> powerup_group;
  std::shared_ptr<eng::Sprite> cage;
  // Set by kill, and by generateHalves.
  std::shared_ptr<eng::Image> stroke;
  std::shared_ptr<eng::Image> half1, half2;
  rtimer moveTimer;
  rtimer fadeTimer;
  rtimer changeDirTimer;
  int wobblingTime = WOBBLE_PERIOD;
  double internalTimer = 0;
  bool killed = false;
  bool gotten = false;
  // The graveyard's: a touch began on this opened corpse.
  bool beganTouch = false;

  // The break has shown (the owner called back).
  bool cageBroken() const { return cageBroken_; }

 private:
  void buildContent();
  void buildPhotons(int amt);
  void buildPowerup(int index);
  void fitCage();
  void turnSwingAxis();
  void breakCage();

  bool inited_ = false;
  bool cageBroken_ = false;
  eng::TweenId fadeInTween_ = 0;
  eng::TweenId axisTweens_[2] = {0, 0};
};

std::shared_ptr<Corpse> create(const NewOptions& opts);

}  // namespace realm_entity
