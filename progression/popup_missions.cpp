/*
 * Shows a level's missions with a progress bar, and plays what changed since an earlier snapshot:
 * new check marks, the bar's slide and, when the level number has moved, the swap to the next
 * level's rows. build() compares snapshot_ with current_ and schedules the steps through later()
 * and track(), whose ids cancelPending() drops when the popup goes. A purchase runs from a row's
 * button through confirmUnlockPurchase() to unlock(), which puts a freshly built popup in this
 * one's place. Row numbers i start at 1, while mgroups and buyButtons are indexed from 0.
 */
#include "progression/popup_missions.h"

#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "foundation/utils_text.h"
#include "progression/missions.h"

namespace popup_missions {

namespace {

using nlohmann::json;

// Layout in the popup's own units; the popup stands at the canvas centre.
constexpr double kFirstRowY = -150, kFirstRowYScreen = -140;
constexpr double kTitleY = -232;
constexpr double kOkayY = 205;
constexpr double kIconX = -285, kTextX = -245;
constexpr double kBuyX = 255;
// A row with a buy button wraps its text short of the button.
constexpr double kBuyRoom = 130;
constexpr double kLabelAboveBar = 28;
constexpr double kTitleSize = 30, kLabelSize = 24, kOkayFontSize = 28, kOkaySpacing = -8;
constexpr double kBuyFontSize = 22, kBuyIconScale = 0.5;
constexpr double kCounterIconScale = 0.7, kCounterTextSize = 23, kCounterGap = 8;
constexpr double kAddHitHeight = 44;
constexpr double kCounterPanelInset = 40;

constexpr const char* kIconTag = "missions.icon";
constexpr const char* kTextTag = "missions.text";
constexpr const char* kCheckTag = "missions.check";

// Wraps a bare mission record under "missions", the shape in which USERDATA holds it, so
// getLevelCompleteness() can also measure a snapshot.
json withMissions(const json& missionRecord) {
  return json{{"missions", missionRecord}};
}

const json& listOf(const json& missionRecord) {
  // Static, because the function returns a reference that must outlive the call; a record without
  // a proper list then reads as having no missions.
  static const json kEmpty = json::array();
  const json& list = recordField(missionRecord, "list");
  return list.is_array() ? list : kEmpty;
}

// The mission at a place of a list; null past its end.
const json& missionAt(const json& list, std::size_t index) {
  static const json kNone;
  return index < list.size() ? list[index] : kNone;
}

// Looks at direct children only and returns the first match. Rows keep no pointers to their parts,
// so animateCheck() finds the icon, text and check mark this way.
std::shared_ptr<eng::Node> childTagged(eng::Group& group, const char* tag) {
  for (const auto& c : group.children())
    if (c->tag == tag) return c;
  return nullptr;
}

eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

eng::TweenOpts timed(double ms, double delay = 0, eng::Ease ease = eng::Ease::Linear,
                     std::function<void()> done = nullptr) {
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  o.ease = ease;
  o.onComplete = std::move(done);
  return o;
}

// Rounds down, so a balance of 49.9 shows as 49 and not as 50.
std::string wholeText(double v) {
  return std::to_string(static_cast<long long>(std::floor(v)));
}

}  // namespace

std::string framePath(int theme) {
  switch (theme) {
    case shiftingbg::THEME_FRENZY:
      return "imgs/gameover/bg_glow_frenzy.png";
    case shiftingbg::THEME_ENDER:
      return "imgs/gameover/bg_glow_ender.png";
    default:
      return "imgs/gameover/bg.png";
  }
}

std::string tradeText(std::int64_t cost) {
  return "Do you want to trade " + std::to_string(cost) + " photons to complete this mission?";
}

std::shared_ptr<PopupMissions> create(Params params) {
  auto popup = std::make_shared<PopupMissions>();
  popup->tag = "popup_missions";
  popup->build(std::move(params));
  return popup;
}

// ------------------------------------------------------------------ building

void PopupMissions::build(Params params) {
  params_ = std::move(params);
  current_ = missions::getMissionData(USERDATA);
  // Without old data the snapshot equals the present state, so the popup opens at rest, with no
  // checks or bar slide to play.
  snapshot_ = params_.old_data ? *params_.old_data : current_;
  levelClosed_ = missions::levelOf(snapshot_) != missions::levelOf(current_);
  oldRatio_ = missions::getLevelCompleteness(withMissions(snapshot_));
  // With the level closed, the bar first has to fill up for the old level. The new level's own
  // ratio would be measured against other missions, so the goal here is 1.
  newRatio_ = levelClosed_ ? 1 : missions::getLevelCompleteness(withMissions(current_));

  buildFrame();

  rows = eng::Group::make(panel.get());
  veyra_meter::Params bp;
  bp.length = BAR_LENGTH;
  bp.ratio = oldRatio_;
  if (params_.screen) bp.back_color = std::array<double, 3>{0, 0, 0};
  bar = veyra_meter::create(bp);
  panel->insert(bar);
  bar->y = barY();
  // The label takes its place from the bar, so the bar must already exist and have its y.
  levelLabel = makeLevelLabel(missions::levelOf(snapshot_));

  buildRows();
  if (params_.unlockable) updatePhotons();
  // Rows sliding in and out are cut at the frame.
  if (!params_.screen) rows->setMask(MASK_IMAGE, 0, 0, FRAME_SCALE, FRAME_SCALE);
}

void PopupMissions::buildFrame() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = BACKDROP_ALPHA;
  backdrop->isHitTestable = !params_.screen;
  backdrop->isVisible = !params_.screen;
  backdrop->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Began)
      if (auto me = weak.lock()) static_cast<PopupMissions&>(*me).close();
    return true;
  });

  panel = eng::Group::make(this);
  frame = eng::Image::make(panel.get(), framePath(shiftingbg::currentbg));
  frame->setScale(FRAME_SCALE);
  frame->isVisible = !params_.screen;
  // A tap on the panel does not reach the backdrop below it.
  frame->addTouchListener([](const eng::TouchEvent&) { return true; });

  title = eng::Text::make(panel.get(), TITLE, 0, kTitleY, gfonts::fonts().vezus, kTitleSize);
  title->isVisible = !params_.screen;

  veyra_ui::ButtonOptions o;
  o.text = OKAY_TEXT;
  o.icon = popup_confirm::YES_ICON;
  o.icon_glow = popup_confirm::YES_ICON_GLOW;
  o.font = gfonts::fonts().vezus;
  o.fontSize = kOkayFontSize;
  o.hspace = kOkaySpacing;
  o.glow_notint = true;
  // Built in screen mode too, though hidden and disabled there, because tick() writes to its glow
  // in both modes.
  btnOkay = veyra_ui::newButton(o);
  panel->insert(btnOkay);
  btnOkay->y = kOkayY;
  btnOkay->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<PopupMissions&>(*me).close();
  };
  if (params_.screen) {
    btnOkay->isVisible = false;
    btnOkay->disable(1);
  }
  setPopParts(panel, backdrop, BACKDROP_ALPHA);
}

// Takes the row number from 1: row 1 stands at the first row's y and row 3 two gaps below it.
double PopupMissions::rowY(int i) const {
  const double gap = params_.screen ? ROW_GAP_SCREEN : ROW_GAP;
  return (params_.screen ? kFirstRowYScreen : kFirstRowY) + (i - 1) * gap;
}

double PopupMissions::barY() const {
  // Measured from the last place of a full level, not from the length of the list, so a short list
  // does not move the bar.
  return rowY(missions::MISSIONS_PER_LEVEL) +
         (params_.screen ? BAR_BELOW_ROWS_SCREEN : BAR_BELOW_ROWS);
}

std::shared_ptr<eng::Text> PopupMissions::makeLevelLabel(std::int64_t level) {
  auto label = eng::Text::make(panel.get(), "Level " + std::to_string(level), 0, 0,
                               gfonts::fonts().vezus, kLabelSize);
  label->tag = "missions.level";
  placeLabel(label);
  return label;
}

// Over the bar's left end, where the bar starts.
void PopupMissions::placeLabel(const std::shared_ptr<eng::Text>& label) {
  // Lines up the left edges, with both x values being centres: for a bar at 0 with length 400 and
  // a label 80 wide, x is 0 - 200 + 40 = -160.
  label->x = bar->x - bar->len / 2 + label->width / 2;
  label->y = bar->y - kLabelAboveBar;
}

void PopupMissions::buildRows() {
  const json& oldList = listOf(snapshot_);
  int k = 0;
  if (levelClosed_) {
    // The closed level's rows, all completed by now; those still open in
    // the snapshot get their check marks one after another.
    for (std::size_t n = 0; n < oldList.size(); ++n) {
      // A copy, so that marking the mission completed leaves snapshot_ as it was. doneBefore is
      // read before the mark, as afterwards it could no longer tell which rows need an animated
      // check.
      json shown = oldList[n];
      const bool doneBefore = missions::countsAsCompleted(shown);
      if (shown.is_object()) shown["completed"] = true;
      RowLook look;
      look.done = doneBefore;
      look.wrap = TEXT_WRAP_LEAVING;
      mgroups.push_back(makeRow(shown, static_cast<int>(n) + 1, look));
      // k counts only the newly completed rows, so rows that were done before leave no pause. If
      // rows 1 and 3 of three are new, they get turns 1 and 2.
      if (!doneBefore) animateCheck(static_cast<int>(n) + 1, ++k);
    }
    newChecks_ = k;
    later(BAR_START_MS, [k](PopupMissions& p) { p.bar->setFill(1, true, k); });
    // Waits for the bar's slide, whose duration depends on k, and then for a pause, so the full
    // bar can be seen before doLevelUp() empties it.
    const double levelUpAt = BAR_START_MS + veyra_meter::slideMs(k) + LEVEL_UP_PAUSE_MS;
    later(levelUpAt, [](PopupMissions& p) {
      // This timer has fired by now, so its id is cleared before the rows change.
      p.leveltimer = 0;
      p.doLevelUp();
    });
    // later() has just appended the level-up timer, so the last id is the one to keep; another
    // later() call in between would break this.
    leveltimer = timers_.back();
    // These rows offer no purchase, so the entries stay null, but the size still matches mgroups.
    buyButtons.resize(mgroups.size());
    return;
  }
  const json& list = listOf(current_);
  for (std::size_t n = 0; n < list.size(); ++n) {
    const int i = static_cast<int>(n) + 1;
    const bool doneNow = missions::countsAsCompleted(list[n]);
    const json& before = missionAt(oldList, n);
    // A row the snapshot lacks was open then.
    const bool doneBefore = !before.is_null() && missions::countsAsCompleted(before);
    RowLook look;
    // Dimmed from the start only if it was done both now and in the snapshot. A newly completed
    // row starts bright and unchecked, and animateCheck() brings it to the same look.
    look.done = doneNow && doneBefore;
    look.buy = params_.unlockable && !doneNow;
    mgroups.push_back(makeRow(list[n], i, look));
    if (doneNow && !doneBefore) animateCheck(i, ++k);
  }
  newChecks_ = k;
  // addBuyButton() grows the vector only as far as the last row with a button; this adds null
  // entries for completed rows after it.
  buyButtons.resize(mgroups.size());
  if (newRatio_ != oldRatio_) {
    const double goal = newRatio_;
    later(BAR_START_MS, [goal, k](PopupMissions& p) { p.bar->setFill(goal, true, k); });
  }
}

// Builds one row at its resting place, with its parts tagged for later lookup. A mission of
// unknown kind gets no icon but keeps its text. The caller stores the row in mgroups; doLevelUp()
// then moves it to its starting point.
std::shared_ptr<eng::Group> PopupMissions::makeRow(const json& mission, int i,
                                                   const RowLook& look) {
  auto row = eng::Group::make(rows.get());
  row->tag = "missions.row." + std::to_string(i);
  row->y = rowY(i);
  const double alpha = look.done ? DIMMED_ALPHA : 1;
  if (const missions::Kind* kind = missions::kindOf(mission)) {
    auto icon = eng::Image::make(row.get(), kind->iconPath());
    icon->tag = kIconTag;
    icon->x = kIconX;
    icon->alpha = alpha;
  }
  const double wrap = look.buy ? look.wrap - kBuyRoom : look.wrap;
  auto text =
      utils_text::drawBoundedString(missions::textOf(mission), kTextX, 0, gfonts::fonts().vezus,
                                    TEXT_SIZE, wrap, look.lineSpacing, row.get());
  text->tag = kTextTag;
  text->setFillColor(255, 255, 255);
  // Raises the block by half its height, so that one line or several are centred on the row: a
  // block 60 high goes to -30.
  text->y = -text->blockHeight() / 2;
  text->alpha = alpha;
  // Made for open rows as well, but hidden, so that animateCheck() has a resting mark to reveal
  // when its large one has shrunk.
  auto check = eng::Image::make(row.get(), CHECK_IMAGE);
  check->tag = kCheckTag;
  check->x = kIconX;
  check->isVisible = look.done;
  if (look.buy) addBuyButton(*row, i);
  return row;
}

void PopupMissions::addBuyButton(eng::Group& row, int i) {
  veyra_ui::ButtonOptions o;
  o.text = std::to_string(missions::getCurrentMissionCost());
  o.icon = PHOTON_ICON;
  o.icon_glow = PHOTON_ICON;
  o.icon_scale = kBuyIconScale;
  o.font = gfonts::fonts().vezus;
  o.fontSize = kBuyFontSize;
  o.glow_notint = true;
  auto button = veyra_ui::newButton(o);
  button->tag = "missions.buy." + std::to_string(i);
  row.insert(button);
  button->x = kBuyX;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  button->trigger = [weak, i](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<PopupMissions&>(*me).confirmUnlockPurchase(i);
  };
  // Runs while makeRow() is still working, before the caller has pushed the row or sized
  // buyButtons, so the slot for i may not exist yet.
  if (buyButtons.size() < static_cast<std::size_t>(i))
    buyButtons.resize(static_cast<std::size_t>(i));
  buyButtons[static_cast<std::size_t>(i) - 1] = button;
}

// ------------------------------------------------------------------ steps

void PopupMissions::later(double ms, std::function<void(PopupMissions&)> step) {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  timers_.push_back(eng::after(ms, [weak, step = std::move(step)] {
    auto me = weak.lock();
    if (!me || me->destroyed()) return;
    step(static_cast<PopupMissions&>(*me));
  }));
}

eng::TweenId PopupMissions::track(eng::TweenId id) {
  tweens_.push_back(id);
  return id;
}

void PopupMissions::cancelPending() {
  // The popup can outlive the engine. With no current engine there is nothing to cancel, and only
  // the ids are dropped.
  if (eng::Engine::hasCurrent()) {
    for (eng::TimerId id : timers_) eng::cancelTimer(id);
    for (eng::TweenId id : tweens_) eng::cancelTween(id);
  }
  timers_.clear();
  tweens_.clear();
  leveltimer = 0;
}

// Plays the k-th new check: a large mark shrinks onto the icon while icon and text dim, then gives
// way to the row's own mark. The start is CHECK_STEP_MS * k, so turn 2 begins one step after turn
// 1.
void PopupMissions::animateCheck(int row, int k) {
  later(CHECK_STEP_MS * k, [row](PopupMissions& p) {
    // mgroups is read when the timer fires, not when it is set, so the row number is checked
    // against the rows present then.
    if (row < 1 || static_cast<std::size_t>(row) > p.mgroups.size()) return;
    const std::shared_ptr<eng::Group> g = p.mgroups[static_cast<std::size_t>(row) - 1];
    auto big = eng::Image::make(g.get(), CHECK_IMAGE);
    big->x = kIconX;
    big->setScale(CHECK_START_SCALE);
    std::weak_ptr<eng::Group> weakRow = g;
    eng::TweenProps shrink;
    shrink.xScale = 1;
    shrink.yScale = 1;
    // The completion holds the large mark itself but the row only weakly, so a row that has gone
    // is skipped while the mark is still removed.
    p.track(eng::tweenTo(big, shrink, timed(CHECK_MS, 0, eng::Ease::InQuad, [weakRow, big] {
                           if (auto r = weakRow.lock())
                             if (auto check = childTagged(*r, kCheckTag)) check->isVisible = true;
                           big->removeSelf();
                         })));
    for (const char* tag : {kIconTag, kTextTag})
      if (auto part = childTagged(*g, tag))
        p.track(eng::tweenTo(part, alphaTo(DIMMED_ALPHA), timed(CHECK_MS)));
  });
}

// Swaps the closed level's rows for those of current_. Both sets are on display for a while, as an
// old row is removed only when its own tween ends.
void PopupMissions::doLevelUp() {
  // The old rows leave to the left, one after another.
  for (std::size_t n = 0; n < mgroups.size(); ++n) {
    eng::TweenProps away = alphaTo(0);
    away.x = LEAVE_X;
    const std::shared_ptr<eng::Group> old = mgroups[n];
    track(eng::tweenTo(old, away,
                       timed(MOVE_MS, LEAVE_STEP_MS * static_cast<double>(n + 1), eng::Ease::Linear,
                             [old] { old->removeSelf(); })));
  }
  // The leaving rows stay alive through their tweens. Clearing the vectors now lets row numbers
  // refer to the new level from here on.
  mgroups.clear();
  buyButtons.clear();
  // The new level's rows drop in, the bottom one first.
  const json& list = listOf(current_);
  for (std::size_t n = 0; n < list.size(); ++n) {
    const int i = static_cast<int>(n) + 1;
    const bool done = missions::countsAsCompleted(list[n]);
    RowLook look;
    look.done = done;
    look.lineSpacing = TEXT_LINE_SPACING_ARRIVING;
    look.buy = params_.unlockable && !done;
    auto row = makeRow(list[n], i, look);
    row->y = ARRIVE_FROM_Y;
    row->alpha = 0;
    eng::TweenProps in = alphaTo(1);
    in.y = rowY(i);
    // The delay shrinks as i grows: row 1 waits the full ARRIVE_MS and row 3 two steps less, so
    // the lowest lands first. ARRIVE_MS must cover the steps of the whole list, or the delay would
    // turn negative.
    track(eng::tweenTo(row, in, timed(MOVE_MS, ARRIVE_MS + ARRIVE_STEP_MS * (1 - i))));
    mgroups.push_back(row);
  }
  buyButtons.resize(mgroups.size());
  bar->setFill(0);
  // The label of the closed level fades out, the new one in.
  if (auto old = levelLabel) {
    track(eng::tweenTo(old, alphaTo(0),
                       timed(LABEL_FADE_MS, 0, eng::Ease::Linear, [old] { old->removeSelf(); })));
  }
  // The member points at the new label at once; the old one lives on in its tween's completion
  // until it has faded. The new label waits LABEL_FADE_MS, so the two fades follow each other.
  levelLabel = makeLevelLabel(missions::levelOf(current_));
  levelLabel->alpha = 0;
  track(eng::tweenTo(levelLabel, alphaTo(1), timed(LABEL_FADE_MS, LABEL_FADE_MS)));
}

// ------------------------------------------------------------------ photons

void PopupMissions::updatePhotons() {
  if (photonCounter) photonCounter->removeSelf();
  photonCounter = eng::Group::make(panel.get());
  photonCounter->tag = "missions.counter";

  veyra_ui::ButtonOptions o;
  o.icon = ADD_ICON;
  o.icon_glow = ADD_ICON_GLOW;
  o.glow_notint = true;
  o.hitHeight = kAddHitHeight;
  btnAdd = veyra_ui::newButton(o);
  btnAdd->tag = "missions.add";
  photonCounter->insert(btnAdd);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnAdd->trigger = [weak](veyra_ui::Button&) {
    auto me = weak.lock();
    if (!me) return;
    auto& p = static_cast<PopupMissions&>(*me);
    // Ends an offers popup that is still up before making another, so at most one is held and
    // ticked.
    if (p.popup_inapp) p.popup_inapp->r_destroy();
    p.popup_inapp = popup_inapp::create();
    p.insert(p.popup_inapp);
    std::weak_ptr<popup_inapp::InappPopup> opened = p.popup_inapp;
    p.popup_inapp->destroyFunc = [weak, opened] {
      auto owner = weak.lock();
      if (!owner) return;
      auto& q = static_cast<PopupMissions&>(*owner);
      // Clears the pointer only if it still names the popup that ended, so the late end of an
      // older one cannot drop its successor.
      if (q.popup_inapp == opened.lock()) q.popup_inapp.reset();
    };
    // Made afresh for every visit, so once hidden it goes.
    p.popup_inapp->onHide = [opened] {
      if (auto o = opened.lock()) o->r_destroy();
    };
    p.popup_inapp->show();
  };

  // Right-aligned: the add button at the right end, the balance and the
  // photon icon to its left.
  const double addW = btnAdd->contentWidth();
  // The group's x = 0 is its right end, and positions run leftwards from there. With a button 40
  // wide, text 60 and an icon 40 (28 when scaled), the centres are -20, then -40 - 8 - 30 = -78,
  // then -78 - 30 - 8 - 14 = -130.
  btnAdd->x = -addW / 2;
  photonText = eng::Text::make(photonCounter.get(), wholeText(photons_getAmt()), 0, 0,
                               gfonts::fonts().vezus, kCounterTextSize);
  photonText->tag = "missions.photons";
  photonText->x = -addW - kCounterGap - photonText->width / 2;
  auto icon = eng::Image::make(photonCounter.get(), PHOTON_ICON);
  icon->setScale(kCounterIconScale);
  icon->x =
      photonText->x - photonText->width / 2 - kCounterGap - icon->width * kCounterIconScale / 2;

  if (params_.screen) {
    // The screen edges come in canvas coordinates while the popup's origin is the canvas centre,
    // so the centre is subtracted.
    photonCounter->x = magicres::right() - COUNTER_RIGHT_INSET - magicres::CENTER_X;
    photonCounter->y = magicres::top() + COUNTER_TOP_INSET - magicres::CENTER_Y;
  } else {
    // The frame's width and height are taken before scaling, so FRAME_SCALE is applied here to
    // reach the panel's visible corner.
    photonCounter->x = frame->width * FRAME_SCALE / 2 - kCounterPanelInset;
    photonCounter->y = -frame->height * FRAME_SCALE / 2 + kCounterPanelInset;
  }
}

void PopupMissions::confirmUnlockPurchase(int i) {
  // One dialog at a time; one that is closing makes way.
  if (dialog && !dialog->closing) return;
  const std::int64_t cost = missions::getCurrentMissionCost();
  popup_confirm::Options o;
  o.w = DIALOG_W;
  o.h = DIALOG_H;
  o.text_yOff = DIALOG_TEXT_YOFF;
  o.btn_yOff = DIALOG_BTN_YOFF;
  o.darkalpha = DIALOG_DARK;
  // A balance equal to the cost is enough. With less, the dialog has a single button and no
  // yesFunc, so confirming it buys nothing.
  const bool affordable = static_cast<double>(cost) <= photons_getAmt();
  if (affordable) {
    o.text = tradeText(cost);
  } else {
    o.singular = true;
    o.text = NOT_ENOUGH_TEXT;
    o.yes_text = OKAY_TEXT;
  }
  auto d = popup_confirm::create(o);
  d->tag = "missions.dialog";
  std::weak_ptr<eng::Node> weak = weak_from_this();
  if (affordable) {
    // Keeps the cost the dialog showed, so the player pays the price agreed to even if the current
    // cost has changed since.
    d->yesFunc = [weak, i, cost] {
      auto me = weak.lock();
      if (!me || me->destroyed()) return;
      auto& p = static_cast<PopupMissions&>(*me);
      photons_addAmt(-static_cast<double>(cost), false);
      // Must come before unlock(), which destroys this popup. The save follows both the payment
      // and the unlock, so one call covers them.
      p.updatePhotons();
      p.unlock(i);
      utils_save::saveUserData(USERDATA);
    };
  }
  std::weak_ptr<popup_confirm::Dialog> opened = d;
  d->destroyFunc = [weak, opened] {
    auto me = weak.lock();
    if (!me) return;
    auto& p = static_cast<PopupMissions&>(*me);
    if (p.dialog == opened.lock()) p.dialog.reset();
  };
  dialog = d;
  insert(d);
  d->show();
}

void PopupMissions::unlock(int i) {
  // Keeps this popup alive to the end of the method: r_destroy() may release the owner's last
  // reference, yet transferFunc is still called with *this.
  auto keep = self();
  json& list = USERDATA["missions"]["list"];
  if (!list.is_array() || i < 1 || static_cast<std::size_t>(i) > list.size()) return;
  // Taken before the mission is marked, so the new popup sees it as open in the snapshot and
  // animates its check. If updateMissions() moves the level on, the same comparison starts the
  // level change.
  params_.old_data = missions::getMissionData(USERDATA);
  json& mission = list[static_cast<std::size_t>(i) - 1];
  if (mission.is_object()) mission["completed"] = true;
  missions::updateMissions(USERDATA, json::object());

  std::shared_ptr<PopupMissions> fresh = create(params_);
  fresh->destroyFunc = destroyFunc;
  // Handed on so that a further purchase in the new popup can report its own replacement.
  fresh->transferFunc = transferFunc;
  // The new popup takes this one's place in its owner's display.
  fresh->x = x;
  fresh->y = y;
  // The index has to be read while this popup is still in the group, so the insertion comes before
  // r_destroy(). Taking the same index keeps the drawing order among the owner's other children.
  if (Group* owner = parent()) owner->insert(static_cast<std::size_t>(owner->indexOf(this)), fresh);
  r_destroy();
  // Calls a copy, so the function stays valid while it runs even if the owner resets the member
  // from inside it.
  if (auto fn = transferFunc) fn(*this, fresh);
}

// ------------------------------------------------------------------ life

void PopupMissions::show() {
  popIn();
}

void PopupMissions::close() {
  closeOnce();
}

bool PopupMissions::handleBack() {
  close();
  return true;
}

void PopupMissions::tick(double dt) {
  // A NaN or infinite step is left out, since once added it would spoil the clock for good.
  if (std::isfinite(dt)) glowClock_ += dt;
  const double phase = std::fmod(glowClock_, GLOW_PERIOD_MS) / GLOW_PERIOD_MS;
  // Swings between 0 and 1: the glow starts at 0.5, peaks a quarter into the period and is dark at
  // three quarters.
  btnOkay->icon_glow->alpha = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase);
  bar->tick(dt);
  // Copies: a tick may end either popup.
  if (auto d = dialog) d->tick(dt);
  if (auto offers = popup_inapp) offers->tick(dt);
}

void PopupMissions::r_destroy() {
  cancelPending();
  Popup::r_destroy();
}

// Tells whether the popup has come to rest, with no dialog up. Ids stay in the lists after they
// finish, so the engine is asked about each one; an open offers popup does not count.
bool PopupMissions::settled() const {
  if (bar->animating || dialog) return false;
  if (!eng::Engine::hasCurrent()) return true;
  for (eng::TimerId id : timers_)
    if (eng::timers().pending(id)) return false;
  for (eng::TweenId id : tweens_)
    if (eng::tweens().running(id)) return false;
  return true;
}

void PopupMissions::onDestroy() {
  // After r_destroy() both lists are already empty, so this second call cancels nothing.
  cancelPending();
  Popup::onDestroy();
}

}  // namespace popup_missions
