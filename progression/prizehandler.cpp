#include "progression/prizehandler.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/image.h"
#include "engine/rng.h"
#include "engine/shapes.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/tween_helpers.h"
#include "foundation/utils_save.h"
#include "gameplay/realm_entity.h"
#include "progression/popup_parts.h"

namespace prizehandler {

namespace {

// One row of the prize table: photons drawn from lo to hi, and the number
// of power-ups.
struct PrizeRow {
  int lo, hi, powerups;
};
// Day 1 first; the last row holds for day 7 and every day after.
constexpr std::array<PrizeRow, 7> kPrizes = {{{50, 50, 0},
                                              {80, 120, 0},
                                              {100, 180, 1},
                                              {150, 230, 1},
                                              {250, 300, 1},
                                              {300, 350, 2},
                                              {350, 500, 2}}};

const PrizeRow& prizeRow(int days) {
  const int row = std::clamp(days, 1, static_cast<int>(kPrizes.size())) - 1;
  return kPrizes[static_cast<std::size_t>(row)];
}

std::string powerupName(int index) {
  return std::string(realm_entity::powerupName(index).value_or(""));
}

// The space below the text, the button's row and the margin under it.
constexpr double kTextTopMargin = 40, kTextGap = 20, kButtonRow = 70, kBottomMargin = 30;
constexpr double kButtonFromBottom = 65;

// The frame's size: what the popup is fitted to the screen by.
constexpr double kFitWidth = FRAME_WIDTH;

// In memory only: the caller saves the prize in one write with whatever goes
// with it, so a crash can never leave part of a prize on disk.
void creditGrant(const Grant& grant) {
  photons_addAmt(grant.photons, false);
  for (const std::optional<int>& p : {grant.powerup, grant.powerup2})
    if (p)
      if (auto id = powerup_getId(*p)) powerup_addAmt(*id, 1, false);
}

// Days from 1970-01-01 on the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

RecordDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace

Grant drawGrant(int days) {
  const PrizeRow& row = prizeRow(days);
  Grant g;
  g.photons = static_cast<int>(eng::rng().integer(row.lo, row.hi));
  if (row.powerups >= 1) g.powerup = realm_entity::getRandomPowerup();
  if (row.powerups >= 2) g.powerup2 = realm_entity::getRandomPowerup();
  return g;
}

std::string rewardMessage(const Grant& g) {
  std::string text =
      "Thanks for playing! You can now claim your " + std::to_string(g.photons) + " Photons";
  if (g.powerup && g.powerup2)
    text +=
        ", 1x " + powerupName(*g.powerup) + ", and 1x " + powerupName(*g.powerup2) + " as rewards.";
  else if (g.powerup)
    text += " and 1x " + powerupName(*g.powerup) + " as rewards.";
  else
    text += " as reward.";
  return text + " Play Veyra everyday to get better rewards!";
}

FrameLayout frameLayout(double textHeight) {
  const double needed = kTextTopMargin + textHeight + kTextGap + kButtonRow + kBottomMargin;
  FrameLayout l;
  l.scale = std::max(1.0, needed / FRAME_HEIGHT);
  l.buttonY = FRAME_HEIGHT / 2 * l.scale - kButtonFromBottom;
  l.textTop = -FRAME_HEIGHT / 2 * l.scale + kTextTopMargin;
  return l;
}

// ------------------------------------------------------------------ popup

void RewardPopup::build(int dayCount, const Grant& g) {
  days = dayCount;
  grant = g;
  backdrop = popup_parts::newBackdrop(this, BACKDROP_ALPHA);
  // Only Collect closes the popup; every other touch stops here.
  backdrop->addTouchListener([](const eng::TouchEvent&) { return true; });

  panel = eng::Group::make(this);
  frame = eng::Image::make(panel.get(), FRAME_IMAGE, FRAME_WIDTH, FRAME_HEIGHT);
  frame->addTouchListener([](const eng::TouchEvent&) { return true; });

  message = utils_text::drawBoundedString(rewardMessage(g), 0, 0, gfonts::fonts().vezus, TEXT_SIZE,
                                          TEXT_WIDTH, TEXT_LINE_SPACING, panel.get());
  message->setFillColor(255, 255, 255);
  popup_parts::centreLines(*message);

  btnCollect = popup_parts::labelledButton("Collect", COLLECT_ICON, COLLECT_ICON_GLOW, 30);
  panel->insert(btnCollect);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnCollect->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<RewardPopup&>(*me).collect();
  };

  layout = frameLayout(message->blockHeight());
  frame->yScale = layout.scale;
  btnCollect->y = layout.buttonY;
  // Centred on its top edge.
  message->x = -message->r_width / 2;
  message->y = layout.textTop;

  popup_parts::fit(*this, backdrop.get(), kFitWidth);
}

void RewardPopup::stopTweens() {
  for (eng::TweenId id : tweens_) eng::cancelTween(id);
  tweens_.clear();
}

void RewardPopup::show() {
  stopTweens();
  panel->toFront();
  panel->setScale(0.01);
  tweens_.push_back(tweens::scaleTo(panel, 1.1, tweens::over(POP_GROW_MS)));
  tweens_.push_back(
      tweens::scaleTo(panel, 1, tweens::over(POP_SETTLE_MS, eng::Ease::Linear, POP_GROW_MS)));
}

void RewardPopup::collect() {
  if (collected_) return;
  collected_ = true;
  stopTweens();
  // Nothing left to press once the panel starts to go.
  btnCollect->trigger = nullptr;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  tweens_.push_back(tweens::scaleTo(panel, 1.1, tweens::over(COLLECT_SWELL_MS)));
  tweens_.push_back(tweens::scaleTo(
      panel, 0.01, tweens::over(COLLECT_SHRINK_MS, eng::Ease::Linear, COLLECT_SWELL_MS), [weak] {
        if (auto me = weak.lock()) me->removeSelf();
      }));
}

std::shared_ptr<RewardPopup> makePopup(int days, const Grant& grant, eng::Group* group) {
  auto popup = std::make_shared<RewardPopup>();
  popup->build(days, grant);
  eng::parentOrStage(group).insert(popup);
  popup->x = magicres::CENTER_X;
  popup->y = magicres::CENTER_Y;
  return popup;
}

// ------------------------------------------------------------------ credit

namespace {

// Credits a drawn prize and saves it once, before the popup is built. A save
// that must also grant an achievement set unsaved beforehand checks them.
std::shared_ptr<RewardPopup> creditAndShow(const RewardParams& params, bool checkAchievements) {
  const Grant grant = drawGrant(params.days);
  creditGrant(grant);
  if (checkAchievements)
    misc_save();
  else
    utils_save::saveUserData(USERDATA);
  auto popup = makePopup(params.days, grant, params.group);
  popup->show();
  return popup;
}

}  // namespace

std::shared_ptr<RewardPopup> showReward(const RewardParams& params) {
  return creditAndShow(params, false);
}

// ------------------------------------------------------------------ check

RecordDate previousDay(const RecordDate& day) {
  const std::int64_t days =
      daysFromCivil(day.year, static_cast<unsigned>(day.month), static_cast<unsigned>(day.day));
  return civilFromDays(days - 1);
}

std::shared_ptr<RewardPopup> runDailyCheck(eng::Group* group) {
  const std::optional<RecordDate> last = dailyprize_getLastDate();
  const RecordDate now = today();
  if (last && *last == now) return nullptr;
  const bool streak = !last || *last == previousDay(now);
  // The date, the count and the prize reach the file in the one save
  // creditAndShow makes: a day whose date was saved without its prize would
  // never give that prize again.
  dailyprize_setLastDate(now, false);
  bool loyal = false;
  if (streak)
    loyal = dailyprize_increaseConsecutiveDays(false);
  else
    dailyprize_resetConsecutiveDays(false);
  return creditAndShow({dailyprize_getConsecutiveDays(), group}, loyal);
}

}  // namespace prizehandler
