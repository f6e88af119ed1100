// The daily prize: photons, and from the third day on power-ups, for playing
// on consecutive calendar days.
//
// runDailyCheck is the main menu's part: on the first visit of a calendar day
// it moves the streak on (or restarts it) and hands out that day's prize. The
// menu calls it when it is built; on a record without `began_ver_1_2` it calls
// it only once its first-run notice has closed.
//
// showReward credits the prize at once and saves it in one write, before anything is
// drawn, so a prize whose popup is never collected (the game closed, the menu
// left) is never lost. The popup that follows only tells the player; its
// Collect button changes no data.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/node.h"
#include "engine/tween.h"
#include "foundation/popup_confirm.h"
#include "foundation/userdata.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

namespace prizehandler {

inline constexpr const char* FRAME_IMAGE = "imgs/confirm/confirm_bg.png";
inline constexpr const char* COLLECT_ICON = "imgs/confirm/claim.png";
inline constexpr const char* COLLECT_ICON_GLOW = "imgs/confirm/claim_glow.png";

// The frame's base height, which a long message stretches, and its width.
inline constexpr double FRAME_HEIGHT = 270;
inline constexpr double FRAME_WIDTH = 720;
inline constexpr double TEXT_WIDTH = 621;
inline constexpr double TEXT_SIZE = 30;
inline constexpr double TEXT_LINE_SPACING = -13;
inline constexpr double BACKDROP_ALPHA = 0.3;
inline constexpr double POP_GROW_MS = 350, POP_SETTLE_MS = 350;
inline constexpr double COLLECT_SWELL_MS = 150, COLLECT_SHRINK_MS = 350;

// What one day's prize credits: photons, and up to two power-ups (1 to 5).
struct Grant {
  int photons = 0;
  std::optional<int> powerup;
  std::optional<int> powerup2;
};

// Draws the prize of a consecutive-day count from the engine's generator:
// day 1 (and anything below) 50 photons, day 7 and beyond the last row.
Grant drawGrant(int days);
// The popup's message for a grant, in its none, one or two power-up form.
std::string rewardMessage(const Grant& grant);

// The vertical stretch s of the frame for a message block of that height,
// and where the button and the text's top edge stand from the panel's centre.
struct FrameLayout {
  double scale = 1;
  double buttonY = 0;
  double textTop = 0;
};
FrameLayout frameLayout(double textHeight);

// The Collect popup: a dim backdrop that swallows every touch and, over it,
// the panel with the message and the Collect button.
class RewardPopup : public eng::Group {
 public:
  int days = 1;  // the day count the prize was for
  Grant grant;
  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> frame;
  std::shared_ptr<utils_text::BoundedText> message;
  std::shared_ptr<veyra_ui::Button> btnCollect;
  FrameLayout layout;

  // Pops the panel in at a constant rate.
  void show();
  // The panel swells and shrinks away, then the whole popup goes. Only the
  // first call does anything.
  void collect();
  bool collected() const { return collected_; }

 private:
  friend std::shared_ptr<RewardPopup> makePopup(int days, const Grant& grant, eng::Group* group);
  void build(int days, const Grant& grant);
  void stopTweens();
  std::vector<eng::TweenId> tweens_;
  bool collected_ = false;
};

struct RewardParams {
  int days = 1;
  // Receives the popup; none puts it at the top of the stage.
  eng::Group* group = nullptr;
};

// Credits the prize of `days` (its photons and power-ups, in one save), then
// shows its Collect popup and returns it.
std::shared_ptr<RewardPopup> showReward(const RewardParams& params = {});

// The calendar day before `day`: yesterday is the date before today on the
// calendar, whatever the length of the day between.
RecordDate previousDay(const RecordDate& day);

// The main menu's daily check, run with the menu's scene group. No prize date
// yet, or yesterday's: the streak grows by one. Today's: nothing happens and
// the result is null. Any other date, a later one too (the clock was set
// back): the streak restarts at 1. The new date, the count and the prize are
// written in one save before the prize shows; the returned popup is that
// prize's.
std::shared_ptr<RewardPopup> runDailyCheck(eng::Group* group);

}  // namespace prizehandler
