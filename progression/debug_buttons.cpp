/*
 * Makes the debug buttons and the photon area and holds the actions behind them. The actions write
 * straight to the saved record, and those that change the scene do so last, after the record is
 * updated. The screens pass in their group and, where something on screen must follow, a callback;
 * nothing is remembered here between calls.
 */
#include "progression/debug_buttons.h"

#include "engine/input.h"
#include "foundation/magicres.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/popup_parts.h"
#include "progression/prizehandler.h"

namespace debug_buttons {

namespace {

constexpr const char* kIcon = "imgs/confirm/yes.png";
constexpr const char* kIconGlow = "imgs/confirm/yes_glow.png";
constexpr double kFontSize = 20;
constexpr double kEdgeGap = 20;
constexpr double kRowPitch = 110;
constexpr double kMenuButtonsTop = 270, kMenuRowPitch = 70;

// Empties the two maps and keeps whatever else the record holds. Saving is left to the caller.
void emptyAchievementRecord() {
  nlohmann::json& a = USERDATA["achievements"];
  if (!a.is_object()) a = nlohmann::json::object();
  a["list"] = nlohmann::json::object();
  a["shown"] = nlohmann::json::object();
}

}  // namespace

std::shared_ptr<veyra_ui::Button> add(eng::Group& parent, const std::string& label, double edge,
                                      double y, Side side, std::function<void()> action) {
  popup_parts::Label look{label, kIcon, kIconGlow, kFontSize};
  auto button = popup_parts::labelledButton(look);
  parent.insert(button);
  // x is the button's middle, so half the width is added or taken off: a left edge of 20 and a
  // width of 100 give x = 70.
  const double half = button->contentWidth() / 2;
  button->x = side == Side::Left ? edge + half : edge - half;
  button->y = y;
  button->trigger = [action = std::move(action)](veyra_ui::Button&) { action(); };
  return button;
}

// The misc counters stay, so the next check unlocks, pays and announces again each row whose
// condition still holds.
void resetAlerts() {
  emptyAchievementRecord();
  utils_save::saveUserData(USERDATA);
}

void resetAchievements() {
  emptyAchievementRecord();
  // Emptied as well, because the conditions that read misc would otherwise still hold at the next
  // check. The best time read by "unstoppable" lies outside misc and stays.
  USERDATA["misc"] = nlohmann::json::object();
  utils_save::saveUserData(USERDATA);
  stagehand().changeScene("screen_mainmenu");
}

void receiveDailyReward() {
  dailyprize_setLastDate(prizehandler::previousDay(today()));
  stagehand().changeScene("screen_mainmenu");
}

void helper() {
  // The false leaves the saving to photons_addAmt on the next line, so both changes are saved
  // together.
  misc_set("realm_entities", HELPER_STOCK, false);
  photons_addAmt(HELPER_PHOTONS);
}

void addAchievementCheats(eng::Group& scene) {
  const std::pair<const char*, void (*)()> buttons[] = {{RESET_ALERTS, resetAlerts},
                                                        {RESET_ACHIEVEMENTS, resetAchievements},
                                                        {RECEIVE_DAILY_REWARD, receiveDailyReward},
                                                        {HELPER, helper}};
  // The buttons sit 130, 240, 350 and 460 below the visible top.
  double y = magicres::top() + kEdgeGap + kRowPitch;
  for (const auto& [label, action] : buttons) {
    add(scene, label, magicres::right() - kEdgeGap, y, Side::Right, action);
    y += kRowPitch;
  }
}

std::shared_ptr<eng::Rect> addPhotonArea(eng::Group& scene, std::function<void()> refresh) {
  auto area = eng::Rect::makeFromEdges(&scene, magicres::left(), magicres::bottom() - AREA_SIDE,
                                       AREA_SIDE, AREA_SIDE);
  area->alpha = 0;
  // Needed because the rectangle is invisible and still has to take touches.
  area->isHitTestable = true;
  area->addTouchListener([refresh = std::move(refresh)](const eng::TouchEvent& ev) {
    // One touch passes through several phases; paying only at its end adds the photons once per
    // tap.
    if (ev.phase == eng::TouchPhase::Ended) {
      photons_addAmt(AREA_PHOTONS);
      if (refresh) refresh();
    }
    return true;
  });
  return area;
}

// Only the second call saves, and it covers both values, so the order of the two matters.
void resetSiphonTips() {
  misc_set("tut_light_siphon", 0, false);
  misc_set("tut_light_siphon_2", 0);
}

void addMenuButtons(eng::Group& scene, std::function<void()> showNotice) {
  // Below the logo, above the carousel.
  const double x = magicres::left() + kEdgeGap, y = magicres::top() + kMenuButtonsTop;
  add(scene, SHOW_NOTICE, x, y, Side::Left, std::move(showNotice));
  add(scene, RESET_SIPHON_TIPS, x, y + kMenuRowPitch, Side::Left, resetSiphonTips);
}

}  // namespace debug_buttons
