// The almanac's demo pages share one construction: a small arena in which
// the game's own creatures run as they do in a game, an instruction, an
// overview and demo modes with an info box. This is that kit:
//   - the layers: a full-screen touch catcher at the bottom, the play field
//     (enemy, particle and fog layers; its light is not shown), and the
//     interface layer on top;
//   - the instruction overlay with its Okay and "?" buttons, the info box,
//     the Okay button of a demo mode, the ring flash;
//   - the Darkmites' Bezier paths, the swipe records and their trails;
//   - retiring creatures (they shrink or fade over 600 ms) and the sweep.
// A page is the owner of its creatures; the play field's touch passes kill
// them with the null kill sink, so nothing is scored. Every tween and delay
// a page starts runs through its Lifetime, which r_destroy ends.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/lib_gesture.h"
#include "foundation/magicres.h"
#include "foundation/veyra_ui.h"
#include "gameplay/entity.h"
#include "gameplay/play_field.h"
#include "help/almanac_page.h"

namespace page_kit {

// --- paths

// A Darkmite's walk: the curve, its six control points and its length.
struct Path {
  std::vector<vector2> points;
  std::function<vector2(double)> curve;
  double length = 0;
};
inline constexpr double WALK_SPEED = 30;  // units per second
inline constexpr int LENGTH_STEPS = 20;   // the length reads t = i / 20, i = 1..19

// The length of a path: the distances between its points at t = i / 20 for
// i = 1 to 19 (the ends left out).
double pathLength(const std::function<vector2(double)>& curve);
// How long a walk of that length takes at 30 units a second, in ms.
double walkMs(double length);
// One step of a path: dir turned by -30 to +30 degrees, then 50 to 400 units.
struct Step {
  vector2 point, dir;
};
Step nextPathPoint(const vector2& point, const vector2& dir);
// The curve from `start` to `end` through random steps out of each end
// toward the canvas centre (two on most pages: six control points).
Path darkmitePath(const vector2& start, const vector2& end, int stepsPerEnd = 2);
Path pathThrough(std::vector<vector2> points);

// --- the teleport flash

struct Flash {
  double white = 0, black = 0;
};
inline constexpr double FLASH_MS = 500;
// The alphas of the two flash rectangles at ratio r of the flash: white rises
// and falls over the first two thirds, black over the last two; never
// outside [0, 1].
Flash teleportFlash(double r);

// --- touches

// One finger's swipe record.
struct SwipeRecord {
  std::optional<vector2> prevTouch, startTouch;
  double swipeDist = 0;
  bool swipeGood = false;
  std::vector<vector2> endPoints;  // the trail, newest first
  int kills = 0;
  bool holdGood = false;
  double startTime = 0;
};
inline constexpr double SWIPE_GOOD = 30;
inline constexpr std::size_t TRAIL_POINTS = 5;
inline constexpr double TRAIL_WIDTH = 4;
// The trail lines' fade; the game's field fades its own as long.
inline constexpr double TRAIL_FADE_MS = 500;

// --- timings and looks

inline constexpr double RETIRE_MS = 600;
inline constexpr double SHRINK_MS = 500;
inline constexpr double FADE_IN_MS = 300;
inline constexpr double OVERLAY_FADE_MS = 350;
inline constexpr double OVERLAY_ALPHA = 0.3;
inline constexpr double QMARK_FLY_MS = 500;
inline constexpr double QMARK_PULSE_MS = 2500;
inline constexpr const char* OKAY_ICON = "imgs/confirm/yes.png";
inline constexpr const char* OKAY_GLOW = "imgs/confirm/yes_glow.png";
inline constexpr const char* QMARK_ICON = "imgs/realm/qmark.png";
inline constexpr const char* QMARK_GLOW = "imgs/realm/qmark_glow.png";
inline constexpr double TEXT_SIZE = 28;
inline constexpr double TITLE_SIZE = 32;
inline constexpr double INFORMATION_SIZE = 30;
// The least room an info box leaves at each side of the visible screen.
inline constexpr double INFO_BOX_MARGIN = 16;

// A `place` line's fields.
struct PlaceLine {
  std::string kind;
  vector2 at;
  int level = 1;
  bool fog = false, baby = false;
  std::string tag;
};

// The base of every demo page.
class KitPage : public almanac_page::Page, public entity::Owner {
 public:
  KitPage() = default;
  ~KitPage() override;

  // Layers, bottom to top: the touch catcher, what the page puts under the
  // creatures (`under`), the play field, the interface layer.
  std::shared_ptr<eng::Rect> catcher;
  std::shared_ptr<eng::Group> under;
  std::unique_ptr<play_field::PlayField> field;
  std::shared_ptr<eng::Group> interfaceLayer;

  std::map<int, SwipeRecord> swipeInfo;
  std::shared_ptr<eng::Text> instruction, information;
  std::shared_ptr<eng::Rect> blackbg;
  std::shared_ptr<veyra_ui::Button> okay_btn, qmark_btn;
  std::shared_ptr<eng::Group> info_box;

  // The page's clock: the engine's.
  double clock() const;
  entity::Lifetime& life() { return life_; }

  // The ring flash at (x, y), in the enemy layer.
  void showBlackRingTeleport(double x, double y);
  void showInformation(const std::string& text);
  // The Okay button: it fades in over 300 ms and only then acts, once.
  std::shared_ptr<veyra_ui::Button> makeOkayButton(double x, double y,
                                                   std::function<void()> onFirstRelease);
  // Drops the current Okay button: at once, or fading out over 300 ms.
  void dropOkayButton(bool fade);
  // The instruction overlay: the dim that takes every touch, the text
  // centred at (W/2, textY), its Okay at (W/2, okayY) and the "?" button,
  // made at (W/2, qmarkY) the first time and kept for the page's life. Okay
  // calls onOkay (which should close the overlay), "?" calls onQmark.
  // Replaces a standing text and Okay.
  struct OverlayLayout {
    double textY = magicres::CENTER_Y - 30, okayY = magicres::CENTER_Y + 30,
           qmarkY = magicres::CENTER_Y - 80;
  };
  void openInstruction(const std::string& text, const OverlayLayout& at,
                       std::function<void()> onOkay, std::function<void()> onQmark);
  // Closes it: the dim fades, the "?" flies to the bottom right corner.
  void closeInstruction();
  // The "?" button's glow pulses with the page's clock.
  void pulseQmark();

  // Replaces the info box (fading the old one out) by a titled box of
  // centred lines, centred on the canvas and fading in; without a title only
  // removes it.
  void setInfoBox(const std::optional<std::string>& title, const std::string& desc);

  // A touch event's swipe record and trail; returns the record (none when
  // the event has no touch). The caller's cut test runs between the distance
  // and the trail: `onMove(record, from, to)` for a "moved" of a record
  // that has travelled far enough.
  void trackSwipe(const eng::TouchEvent& ev,
                  const std::function<void(SwipeRecord&, const vector2&, const vector2&)>& onMove);

  // Feeds a touch event to the stroke recogniser, which a page that takes
  // its touches itself must do with every phase; on "ended" returns the
  // finished stroke, if the finger drew one.
  static std::optional<lib_gesture::Result> finishedStroke(const eng::TouchEvent& ev);

  // Tweens `node`'s alpha to `alpha` through the page's lifetime; `removeAtEnd`
  // removes the node when the fade ends.
  void fadeTo(const std::shared_ptr<eng::Node>& node, double alpha, double ms,
              bool removeAtEnd = false, double delay = 0);

  // A Darkmite of the page standing at `at`, facing up, on the Darkmite list.
  std::shared_ptr<enemy_tap::Darkmite> addDarkmite(const vector2& at, int lvl, bool fog);
  // Puts the Darkmite on a walk from `start` to `end`.
  static void giveWalk(enemy_tap::Darkmite& e, const vector2& start, const vector2& end,
                       int stepsPerEnd = 2);
  // A script's Darkmite: ready at once, standing where it was put.
  std::shared_ptr<enemy_tap::Darkmite> placeDarkmite(const PlaceLine& p, bool fog);
  // One frame of a Darkmite that does not walk (dead, appearing or frozen):
  // a retiring one shrinks and is flagged at the end. False for one that walks.
  bool holdDarkmite(enemy_tap::Darkmite& e, double dt);
  // The Darkmite's own tick, which a frozen one that does not retire skips.
  static void tickDarkmite(enemy_tap::Darkmite& e, double dt);

  // Retires every creature of the lists but `keep`: stopped, and gone after
  // 600 ms (a second retire starts the 600 ms afresh).
  void retireAll(const entity::Entity* keep);
  // One frame of a retiring creature's countdown; true once it has ended.
  static bool retireStep(std::optional<double>& deleteTimer, double dt);

  // The records the checks read.
  nlohmann::ordered_json creaturesRecord() const;
  static nlohmann::ordered_json point(const vector2& p);

  static PlaceLine readPlaceLine(const nlohmann::json& line);
  // The log line of a `place` line the page cannot apply; false.
  static bool refusePlace(const std::string& pageName, const PlaceLine& p,
                          const nlohmann::json& line);

  // Prints the SPAWN line of a creature the page made.
  void traceSpawn(const char* kind, std::optional<int> lvl, bool fog, const vector2& at,
                  const char* by) const;

  // Builds the layers, once the page is held by a shared pointer;
  // `underLayer` makes the group between the catcher and the field.
  void buildLayers(bool underLayer);

 protected:
  // The arena's touch listener, on the catcher.
  virtual bool onArenaTouch(const eng::TouchEvent& ev) = 0;
  void destroyParts() override;

 private:
  void drawTrail(const SwipeRecord& rec, const vector2& at);

  entity::Lifetime life_;
  std::vector<std::weak_ptr<eng::Line>> trails_;
};

}  // namespace page_kit
