/*
 * Sells upgrade levels through a popup whose buttons, body text and bar are all derived from one
 * number, its level. build reads that level from the record and lays out the panel; a press on Yes
 * goes through onYes to buy, which changes the balance, the record and the level, and then the
 * panel is rebuilt and its bar set sliding. The slide, the button glow and the fill advance only
 * in tick, so the popup must be ticked while it is open. The opening screen is held weakly, and
 * counter updates, sparks and the alert are skipped once it is gone.
 */
#include "progression/popup_upgrade.h"

#include <cmath>
#include <numbers>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "progression/popup_parts.h"

namespace popup_upgrade {

namespace {

// The panel's frame: the dialog picture at the width the bar needs, stretched
// vertically by 1.2.
constexpr double kFrameW = 799, kFrameH = 270, kFrameStretch = 1.2;
constexpr double kTitleY = -118, kTitleSize = 28;
constexpr double kBodyTop = -90, kBodySize = 24, kBodyWidth = 660, kBodyLineSpacing = 1;
constexpr double kBarY = 16;
// The left cap's centre; the bar's base spans from it to the furthest right cap.
constexpr double kLeftCapX = -CAP_DISTANCE[MAX_LEVEL] / 2;
constexpr double kBarEndW = 12;
// The fill is kFillUnit wide at xScale 1 and stops kFillInset short of each cap's centre. At level
// 0 the caps stand 36 apart, which leaves exactly no fill; at level 1 they stand 143 apart, which
// leaves 107 units, an xScale of about 7.13.
constexpr double kFillInset = 18, kFillUnit = 15;
constexpr double kButtonsY = 96, kYesX = -125, kNoX = 135, kButtonSize = 28;
constexpr double kMoveBarMs = 500;

// The alert: the game's confirm dialog with its purchase button.
constexpr double kAlertW = 799, kAlertH = 291;

}  // namespace

const Upgrade* find(std::string_view id) {
  for (const Upgrade& u : infos)
    if (u.id == id) return &u;
  return nullptr;
}

std::optional<int> nextPrice(int level) {
  // Negative levels are priced as level 0. Level 4 still has a price, 10000, while level 5 and
  // above have none, which also keeps the index inside the table.
  if (level < 0) level = 0;
  if (level >= MAX_LEVEL) return std::nullopt;
  return prices[static_cast<std::size_t>(level)];
}

std::string bodyText(const Upgrade& upgrade, int level) {
  std::string text(upgrade.info);
  if (auto price = nextPrice(level)) text += " Upgrade for " + std::to_string(*price) + " Photons?";
  return text;
}

// ------------------------------------------------------------------ panel

double Panel::capX(int level) const {
  // Clamped because the level indexes a table with entries for 0 to 5 only.
  const int l = level < 0 ? 0 : (level > MAX_LEVEL ? MAX_LEVEL : level);
  // The result is a position in the panel, so the left cap must already be placed. Level 2 gives
  // -349.5 + 280 = -69.5.
  return leftCap->x + CAP_DISTANCE[static_cast<std::size_t>(l)];
}

void Panel::setBodyText() {
  if (bodyText) bodyText->removeSelf();
  bodyText = utils_text::drawBoundedString(popup_upgrade::bodyText(*popup_->upgrade, popup_->level),
                                           0, 0, gfonts::fonts().vezus, kBodySize, kBodyWidth,
                                           kBodyLineSpacing, this);
  bodyText->setFillColor(255, 255, 255);
  popup_parts::centreLines(*bodyText);
  // The paragraph's width is known only after wrapping, so it is drawn at 0 and then moved left by
  // half its width.
  bodyText->x = -bodyText->r_width / 2;
  bodyText->y = kBodyTop;
}

void Panel::setupButtons() {
  // Both buttons are dropped first, so that btn_no stays null when only OK is rebuilt and tick can
  // skip it.
  for (auto* b : {&btn_yes, &btn_no}) {
    if (*b) (*b)->removeSelf();
    b->reset();
  }
  // The triggers hold the popup weakly: the buttons live inside it, and a strong reference would
  // form a cycle that keeps it alive.
  std::weak_ptr<eng::Node> weak = popup_->weak_from_this();
  auto on = [weak](void (UpgradePopup::*fn)()) {
    return [weak, fn](veyra_ui::Button&) {
      if (auto me = weak.lock()) (static_cast<UpgradePopup&>(*me).*fn)();
    };
  };
  const bool last = !nextPrice(popup_->level);
  btn_yes = popup_parts::labelledButton(last ? "OK" : "Yes", popup_confirm::YES_ICON,
                                        popup_confirm::YES_ICON_GLOW, kButtonSize);
  insert(btn_yes);
  btn_yes->x = last ? 0 : kYesX;
  btn_yes->y = kButtonsY;
  btn_yes->trigger = on(&UpgradePopup::onYes);
  if (last) return;
  btn_no = popup_parts::labelledButton("No", popup_confirm::NO_ICON, popup_confirm::NO_ICON_GLOW,
                                       kButtonSize);
  insert(btn_no);
  btn_no->x = kNoX;
  btn_no->y = kButtonsY;
  btn_no->trigger = on(&UpgradePopup::onNo);
}

void Panel::moveBarRight(const BarMove& move) {
  // The slide starts from where the cap is now, so a purchase made during an earlier slide carries
  // on without a jump.
  startx = rightCap->x;
  goalx = move.x;
  right_timer = rtimer::create(move.time);
}

// ------------------------------------------------------------------ popup

std::shared_ptr<UpgradePopup> create(std::string_view id, std::weak_ptr<Ref> ref) {
  const Upgrade* u = find(id);
  if (!u) return nullptr;
  auto p = std::make_shared<UpgradePopup>();
  p->build(*u, std::move(ref));
  return p;
}

void UpgradePopup::build(const Upgrade& u, std::weak_ptr<Ref> ref) {
  upgrade = &u;
  id = std::string(u.id);
  ref_ = std::move(ref);
  // Read before the panel is filled, because the body text, the buttons and the right cap's place
  // all depend on it.
  level = upgrade_getUpgradeLevel(id);

  std::weak_ptr<eng::Node> weak = weak_from_this();
  backdrop = popup_parts::newBackdrop(this, 0);
  // Only the end of a touch closes the popup, but every phase is consumed so that none reaches
  // what lies beneath.
  backdrop->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Ended)
      if (auto me = weak.lock()) static_cast<UpgradePopup&>(*me).close();
    return true;
  });

  panel = std::make_shared<Panel>();
  panel->popup_ = this;
  insert(panel);
  panel->frame = eng::Image::make(panel.get(), popup_confirm::BG_IMAGE, kFrameW, kFrameH);
  panel->frame->yScale = kFrameStretch;
  // Consumes touches on the panel, which would otherwise fall through to the backdrop and close
  // the popup.
  panel->frame->addTouchListener([](const eng::TouchEvent&) { return true; });

  panel->title = eng::Text::make(panel.get(), std::string(u.txt), 0, kTitleY, gfonts::fonts().vezus,
                                 kTitleSize);
  panel->title->setFillColor(255, 255, 255);
  panel->setBodyText();

  panel->barBase = eng::Image::make(panel.get(), "imgs/upgrades/bar_base.png");
  panel->barBase->width = CAP_DISTANCE[MAX_LEVEL] + kBarEndW;
  panel->barBase->y = kBarY;
  panel->fill = eng::Image::make(panel.get(), "imgs/upgrades/bar_fill.png");
  panel->fill->width = kFillUnit;
  panel->fill->y = kBarY;
  panel->leftCap = eng::Image::make(panel.get(), "imgs/upgrades/bar_end.png");
  panel->leftCap->x = kLeftCapX;
  panel->leftCap->y = kBarY;
  panel->rightCap = eng::Image::make(panel.get(), "imgs/upgrades/bar_end.png");
  panel->rightCap->xScale = -1;
  // capX measures from the left cap, so this has to follow the left cap's placement.
  panel->rightCap->x = panel->capX(level);
  panel->rightCap->y = kBarY;
  panel->setupButtons();

  setPopParts(panel, backdrop, BACKDROP_ALPHA);
  popup_parts::fit(*this, backdrop.get(), kFrameW);
  // Sets the glow and the fill's place and width, so the first frame drawn is already right.
  tick(0);
}

void UpgradePopup::show() {
  popIn();
}

void UpgradePopup::close() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // The flag is read when the callback runs, not when close is called, so an owner may still set
  // it in between.
  closeOnce([weak] {
    auto me = weak.lock();
    if (me && static_cast<UpgradePopup&>(*me).blockDestroyFunc)
      static_cast<UpgradePopup&>(*me).destroyFunc = nullptr;
  });
}

void UpgradePopup::r_destroy() {
  if (blockDestroyFunc) destroyFunc = nullptr;
  Popup::r_destroy();
}

void UpgradePopup::tick(double dt) {
  // A NaN or infinite step is left out, since it would stay in the counter and spoil the glow for
  // good.
  if (std::isfinite(dt)) tcounter += dt;
  // Swings between 0 and 1: 0.5 at the start, 1 at 750 ms and 0 at 2250 ms of each 3000 ms period.
  const double glow = 0.5 + 0.5 * std::sin(2 * std::numbers::pi *
                                           std::fmod(tcounter, GLOW_PERIOD_MS) / GLOW_PERIOD_MS);
  for (const auto& b : {panel->btn_yes, panel->btn_no})
    if (b) b->icon_glow->alpha = glow;

  if (panel->right_timer) {
    rtimer& t = *panel->right_timer;
    t.tick(std::isfinite(dt) ? dt : 0);
    // The clamp keeps a long frame from carrying the cap past its goal; at ratio 1 it lands
    // exactly there and the timer is dropped.
    const double r = std::clamp(t.getRatio(), 0.0, 1.0);
    panel->rightCap->x = panel->startx + r * (panel->goalx - panel->startx);
    if (r >= 1) panel->right_timer.reset();
    if (auto ref = ref_.lock()) {
      // The sparks are drawn by the screen, so the cap's centre is converted out of the scaled
      // panel's coordinates.
      const eng::Vec2 at = panel->rightCap->localToContent({0, 0});
      ref->spewWhiteParticles(at.x, at.y);
    }
  }

  // The fill spans the bar between the caps, less their inner edges.
  panel->fill->isVisible = level > 0;
  const double from = panel->leftCap->x + kFillInset, to = panel->rightCap->x - kFillInset;
  panel->fill->x = (from + to) / 2;
  panel->fill->xScale = std::max(0.0, to - from) / kFillUnit;

  if (auto ref = ref_.lock())
    if (auto& alert = ref->alertSlot()) alert->tick(dt);
}

// Spends the photons and raises the level in memory, then saves once: the
// level's own write carries the new balance with it.
bool UpgradePopup::buy(int price) {
  // A balance equal to the price is enough. A refusal returns before anything has changed.
  if (price > photons_getAmt()) return false;
  photons_addAmt(-price, false);
  if (auto ref = ref_.lock()) ref->updatePhotons();
  upgrade_setUpgradeLevel(id, level + 1);
  level += 1;
  return true;
}

void UpgradePopup::onYes() {
  if (closing) return;
  const std::optional<int> price = nextPrice(level);
  if (!price) {
    close();
    return;
  }
  // Keeps the popup alive to the end of the call, as closing may release the owner's reference.
  auto keep = self();
  if (!buy(*price)) {
    close();
    showAlertPopup(ALERT_TEXT);
    return;
  }
  // These steps read the level buy has just raised. Going from 4 to 5 leaves a single OK, drops
  // the offer from the text and slides the cap from 558 to 699 units from the left one.
  panel->setupButtons();
  panel->setBodyText();
  panel->moveBarRight({kMoveBarMs, panel->capX(level)});
}

void UpgradePopup::onNo() {
  if (closing) return;
  auto keep = self();
  close();
  // Calls a copy, so the callback may replace or clear noFunc while it runs.
  if (auto fn = noFunc) fn();
}

void UpgradePopup::showAlertPopup(const std::string& text) {
  auto ref = ref_.lock();
  if (!ref) return;
  // The copy keeps the old alert alive while its own destroyFunc empties the slot it came from.
  if (auto old = ref->alertSlot()) old->r_destroy();

  popup_confirm::Options o;
  o.text = text;
  o.yes_text = "Okay";
  o.no_text = "Get more Photons";
  o.no_icon = "imgs/upgrades/purchase.png";
  o.no_icon_glow = "imgs/upgrades/purchase_light.png";
  o.w = kAlertW;
  o.h = kAlertH;
  o.text_yOff = 18;
  o.btn_yOff = -18;
  o.btn_yes_xOff = -46;
  o.btn_no_xOff = -28;
  o.yesUponExit = true;
  auto dialog = popup_confirm::create(o);
  popup_parts::fitDialog(*dialog, kAlertW);

  std::weak_ptr<Ref> weakRef = ref_;
  std::weak_ptr<eng::Node> weakDialog = dialog;
  dialog->destroyFunc = [weakRef, weakDialog] {
    auto r = weakRef.lock();
    if (!r) return;
    // Empties the slot only if it still holds this dialog, so a late end of an older alert cannot
    // clear a newer one.
    auto& slot = r->alertSlot();
    if (slot && slot == weakDialog.lock()) slot.reset();
  };
  // The dialog's No side serves as the purchase button, so declining leads to the photon offers.
  dialog->noFunc = [weakRef] {
    if (auto r = weakRef.lock()) r->triggerInapp();
  };
  ref->alertGroup().insert(dialog);
  dialog->x = magicres::CENTER_X;
  dialog->y = magicres::CENTER_Y;
  dialog->show();
  ref->alertSlot() = dialog;
}

}  // namespace popup_upgrade
