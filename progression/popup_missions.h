// The missions popup: the three current missions (icon, text, check mark),
// the label "Level N" and the level bar.
//
// Given the snapshot taken before a game was credited (`old_data`), it shows
// what the game changed: missions newly completed get their check mark at
// 500 ms, 1000 ms, ..., the bar slides to the new completeness, and when the
// level closed the old rows give way to the next level's at 1500 + 500 K ms
// (K = the number of new check marks).
//
// In screen mode (the missions screen) there is no backdrop, frame, title or
// Okay button and the rows stand wider apart. With `unlockable` it also shows
// the photon counter with its add button, and a buy button beside each open
// mission that completes it outright for getCurrentMissionCost() photons. A
// bought completion replaces the popup with a new one, which animates the
// change; `transferFunc` tells the owner.
//
// The owner places the popup at the centre of the canvas, sets destroyFunc,
// calls show() (not in screen mode) and ticks it every frame. Destroying the
// popup cancels every step still pending.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"
#include "progression/popup_inapp.h"
#include "progression/veyra_meter.h"

namespace popup_missions {

inline constexpr const char* CHECK_IMAGE = "imgs/missions/check.png";
inline constexpr const char* MASK_IMAGE = "imgs/missions/mask.png";
inline constexpr const char* PHOTON_ICON = "imgs/icon_photon.png";
inline constexpr const char* ADD_ICON = "imgs/upgrades/add.png";
inline constexpr const char* ADD_ICON_GLOW = "imgs/upgrades/add_glow.png";
inline constexpr const char* OKAY_TEXT = "Okay";
inline constexpr const char* TITLE = "MISSIONS";
inline constexpr const char* NOT_ENOUGH_TEXT =
    "Sorry, you do not have enough photons to complete this mission.";

inline constexpr double FRAME_SCALE = 1.045;
inline constexpr double BACKDROP_ALPHA = 0.3;
inline constexpr double ROW_GAP = 90, ROW_GAP_SCREEN = 110;
inline constexpr double BAR_LENGTH = 620;
inline constexpr double BAR_BELOW_ROWS = 80, BAR_BELOW_ROWS_SCREEN = 100;
inline constexpr double TEXT_SIZE = 24;
inline constexpr double TEXT_WRAP = 540, TEXT_WRAP_LEAVING = 570;
inline constexpr double TEXT_LINE_SPACING = -8, TEXT_LINE_SPACING_ARRIVING = 0;
inline constexpr double DIMMED_ALPHA = 0.3;
// The check marks: the k-th new one at k x CHECK_STEP_MS, shrinking from
// CHECK_START_SCALE over CHECK_MS.
inline constexpr double CHECK_STEP_MS = 500, CHECK_MS = 500, CHECK_START_SCALE = 3;
inline constexpr double BAR_START_MS = 500;
// The level-up: the old rows leave one LEAVE_STEP_MS after another, the new
// ones arrive from the bottom row up, ARRIVE_STEP_MS apart, the first after
// ARRIVE_MS.
inline constexpr double LEVEL_UP_PAUSE_MS = 500;
inline constexpr double LEAVE_STEP_MS = 250, LEAVE_X = -500;
inline constexpr double ARRIVE_MS = 1500, ARRIVE_STEP_MS = 300, ARRIVE_FROM_Y = -1000;
inline constexpr double MOVE_MS = 500, LABEL_FADE_MS = 500;
inline constexpr double GLOW_PERIOD_MS = 3000;
// The photon counter in screen mode: its right end this far from the visible
// screen's right edge, its middle this far below the top.
inline constexpr double COUNTER_RIGHT_INSET = 50, COUNTER_TOP_INSET = 54;

// The trade dialog.
inline constexpr double DIALOG_W = 799, DIALOG_H = 291;
inline constexpr double DIALOG_TEXT_YOFF = 16, DIALOG_BTN_YOFF = -16, DIALOG_DARK = 0.8;

struct Params {
  // A mission record as getMissionData gives it, taken before the last
  // update; absent: the current record, shown without animation.
  std::optional<nlohmann::json> old_data;
  bool screen = false;
  bool unlockable = false;
};

// The frame picture for the colour theme of the animated background.
std::string framePath(int theme);
// The trade dialog's question for a cost.
std::string tradeText(std::int64_t cost);

class PopupMissions : public Popup {
 public:
  // Set by the missions screen: called with the old and the new popup after
  // a bought completion replaced this one.
  std::function<void(PopupMissions& old, const std::shared_ptr<PopupMissions>& fresh)> transferFunc;
  // The groups of the three rows shown, in list order.
  std::vector<std::shared_ptr<eng::Group>> mgroups;
  // Each row's buy button, in list order; null where the row has none.
  std::vector<std::shared_ptr<veyra_ui::Button>> buyButtons;
  // The pending start of the level-up; 0 when none is pending.
  eng::TimerId leveltimer = 0;
  std::shared_ptr<popup_inapp::InappPopup> popup_inapp;
  // The open trade or not-enough-photons dialog.
  std::shared_ptr<popup_confirm::Dialog> dialog;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;  // everything that pops in and out
  std::shared_ptr<eng::Image> frame;
  std::shared_ptr<eng::Text> title;
  std::shared_ptr<eng::Group> rows;  // the rows' layer
  std::shared_ptr<veyra_meter::Meter> bar;
  std::shared_ptr<eng::Text> levelLabel;
  std::shared_ptr<veyra_ui::Button> btnOkay;
  std::shared_ptr<eng::Group> photonCounter;
  std::shared_ptr<eng::Text> photonText;
  std::shared_ptr<veyra_ui::Button> btnAdd;

  void show() override;
  // Once only: pops out, then destroys the popup.
  void close();
  // Closes the popup and says true.
  bool handleBack() override;
  // Pulses the Okay glow and ticks the bar and this popup's dialog and
  // photon offers popup.
  void tick(double dt) override;
  // Cancels every pending step, calls destroyFunc and removes the popup.
  void r_destroy();
  void onSuccessfulPurchase() { updatePhotons(); }
  void updatePhotons();
  // Rows count from 1.
  void confirmUnlockPurchase(int i);
  void unlock(int i);
  void doLevelUp();

  const Params& params() const { return params_; }
  // The snapshot's level differs from the current one.
  bool levelClosed() const { return levelClosed_; }
  // The number of check marks this popup animates.
  int newChecks() const { return newChecks_; }
  double oldRatio() const { return oldRatio_; }
  double newRatio() const { return newRatio_; }
  // Nothing is pending or moving any more.
  bool settled() const;

 protected:
  void onDestroy() override;

 private:
  friend std::shared_ptr<PopupMissions> create(Params params);
  struct RowLook {
    bool done = false;  // dimmed, with its check mark
    double wrap = TEXT_WRAP;
    double lineSpacing = TEXT_LINE_SPACING;
    bool buy = false;
  };
  void build(Params params);
  void buildFrame();
  void buildRows();
  std::shared_ptr<eng::Group> makeRow(const nlohmann::json& mission, int i, const RowLook& look);
  void addBuyButton(eng::Group& row, int i);
  void placeLabel(const std::shared_ptr<eng::Text>& label);
  void animateCheck(int row, int k);
  void later(double ms, std::function<void(PopupMissions&)> step);
  eng::TweenId track(eng::TweenId id);
  void cancelPending();
  double rowY(int i) const;
  double barY() const;
  std::shared_ptr<eng::Text> makeLevelLabel(std::int64_t level);

  Params params_;
  nlohmann::json snapshot_, current_;
  bool levelClosed_ = false;
  int newChecks_ = 0;
  double oldRatio_ = 0, newRatio_ = 0;
  double glowClock_ = 0;
  std::vector<eng::TimerId> timers_;
  std::vector<eng::TweenId> tweens_;
};

std::shared_ptr<PopupMissions> create(Params params = {});

}  // namespace popup_missions
