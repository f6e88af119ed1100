/*
 * Shows a popup with a scrolling list of free share offers and pays photons when a share succeeds.
 * The framed panel, tab, rail and exit button sit in one group and the masked list in another, so
 * showing and hiding can scale the first while fading the second. A tap on a row runs its offer; a
 * drag on a row is handed to the list. The knob and the list drive each other through one shared
 * scroll range. The owner has to call tick for the glow and the knob to move.
 */
#include "progression/popup_inapp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/log.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "progression/fbmanager.h"
#include "progression/popup_parts.h"
#include "progression/twittermgr.h"

namespace popup_inapp {

namespace {

using eng::TouchPhase;

constexpr const char* kGlow = "imgs/inapp/bg_glow.png";
constexpr const char* kGlowRealm = "imgs/inapp/bg_glow_realm.png";
constexpr const char* kPanel = "imgs/inapp/bg.png";
constexpr const char* kTabHighlight = "imgs/inapp/photons_hl.png";
constexpr const char* kTabIcon = "imgs/inapp/photons_icon.png";
constexpr const char* kMask = "imgs/inapp/mask.png";
constexpr const char* kRail = "imgs/inapp/rail.png";
constexpr const char* kKnob = "imgs/inapp/knob.png";
constexpr const char* kRowHighlight = "imgs/inapp/powerups_hl.png";

constexpr double kBackdropAlpha = 0.4;
constexpr double kTabY = -240, kTabHighlightX = -160, kTabIconX = -230, kTabLabelX = -150;
constexpr double kTabFontSize = 28;
constexpr double kListW = 514, kListH = 310, kScrollHeight = 1024;
// The x is minus half of the list's width, which centres the window: it spans -257 to 257.
constexpr double kListX = -257, kListY = -170;
constexpr double kRowX = 15, kRowTop = 40, kRowStep = 90, kRowsBottom = 30;
constexpr double kRowImageX = 20, kRowTextX = 66, kRowPriceRight = 450;
constexpr double kRowTextY = -12, kRowSubY = 12, kRowFontSize = 28, kRowSubSize = 17;
constexpr double kRowHighlightX = 250, kRowHighlightW = 530;
constexpr double kRailX = 270, kKnobGap = 20;
constexpr double kExitY = 230, kExitFontSize = 28, kExitGap = -8;

constexpr double kPeakScale = 1.1, kTinyScale = 0.01;
constexpr double kStepMs = 350, kListDelayMs = 400;
constexpr double kHideSwellMs = 150, kHideSwellAt = 350, kHideShrinkAt = 500;
constexpr double kBlinkMs = 50;

// The returned id is what a caller needs to cancel the tween later; a caller that drops it leaves
// the tween to run out.
eng::TweenId tween(const std::shared_ptr<eng::Node>& node, const eng::TweenProps& props, double ms,
                   double delay = 0, eng::Ease ease = eng::Ease::Linear,
                   std::function<void()> done = nullptr) {
  eng::TweenOpts opts;
  opts.time = ms;
  opts.delay = delay;
  opts.ease = ease;
  opts.onComplete = std::move(done);
  return eng::tweenTo(node, props, opts);
}

eng::TweenProps scaleProps(double s) {
  eng::TweenProps p;
  p.xScale = s;
  p.yScale = s;
  return p;
}

eng::TweenProps fadeProps(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

std::shared_ptr<eng::Text> whiteText(eng::Group* parent, const std::string& text, double x,
                                     double y, double size) {
  auto t = eng::Text::make(parent, text, x, y, gfonts::fonts().vezus, size);
  t->setFillColor(255, 255, 255);
  return t;
}

// Touch points are tested as they come, without conversion, so both sides must be in the same
// screen space.
bool inside(const eng::Node& node, const eng::TouchEvent& ev) {
  return node.contentBounds().contains(ev.x, ev.y);
}

eng::Input& input() {
  return eng::Engine::current().input();
}

}  // namespace

const std::vector<Offer>& offers() {
  static const std::vector<Offer> kOffers = {
      {"free_fb", "imgs/gameover/fb.png", "Share to Facebook", "Receive 50 Photons once a day",
       "FREE!"},
      {"free_tweet", "imgs/gameover/twitter.png", "Share to Twitter",
       "Receive 50 Photons once a day", "FREE!"},
  };
  return kOffers;
}

// The daily limit is checked when the share has succeeded, not when the row is tapped, so two
// shares started before the first one pays still give one reward. Any id other than "free_fb" is
// treated as the tweet. The day is marked before the photons are added, and the shoutout goes out
// last, when a stage exists to hear it.
void rewardFreeShare(const std::string& offerId) {
  const bool fb = offerId == "free_fb";
  if (!(fb ? dailyfree_fbGood() : dailyfree_tweetGood())) return;
  if (fb)
    dailyfree_setFB();
  else
    dailyfree_setTweet();
  photons_addAmt(FREE_SHARE_PHOTONS);
  if (Stagehand::hasCurrent()) stagehand().doShoutout("onSuccessfulPurchase", {{"id", offerId}});
}

// Building is a separate step because it calls weak_from_this(), which yields an empty pointer
// until a shared_ptr owns the popup.
std::shared_ptr<InappPopup> create(const Options& options) {
  auto popup = std::make_shared<InappPopup>();
  popup->build(options);
  return popup;
}

void InappPopup::build(const Options& options) {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  isVisible = false;

  backdrop = popup_parts::dimLayer(this, kBackdropAlpha);
  // The listeners hold weak pointers: a strong one, stored in a child of the popup, would keep the
  // popup alive through itself.
  backdrop->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (ev.phase == TouchPhase::Ended)
      if (auto me = weak.lock()) static_cast<InappPopup&>(*me).hide();
    return true;
  });

  frame = eng::Group::make(this);
  frameGlow = eng::Image::make(frame.get(), options.realm ? kGlowRealm : kGlow);
  panel = eng::Image::make(frame.get(), kPanel);
  // Takes touches on the panel, so that they do not fall through to the backdrop and close the
  // popup.
  panel->addTouchListener([](const eng::TouchEvent&) { return true; });

  buildTab();
  buildList();
  buildRail();
  // Has to follow the list and the rail, since selecting a tab fades in both the list layer and
  // the knob.
  select(TAB_PHOTONS);

  btnExit = popup_parts::labelledButton(
      {"Exit popup", popup_parts::BACK_ICON, popup_parts::BACK_ICON_GLOW, kExitFontSize, kExitGap});
  frame->insert(btnExit);
  btnExit->x = 0;
  btnExit->y = kExitY;
  btnExit->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<InappPopup&>(*me).hide();
  };
  frame->setScale(REST_SCALE);
}

void InappPopup::buildTab() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  tabHighlight = eng::Image::make(frame.get(), kTabHighlight);
  tabHighlight->x = kTabHighlightX;
  tabHighlight->y = kTabY;
  tabHighlight->isHitTestable = true;
  tabHighlight->tag = TAB_PHOTONS;
  tabHighlight->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<InappPopup&>(*me).onTabTouch(ev);
  });
  tabIcon = eng::Image::make(frame.get(), kTabIcon);
  tabIcon->x = kTabIconX;
  tabIcon->y = kTabY;
  tabLabel = whiteText(frame.get(), "Photons", kTabLabelX, kTabY, kTabFontSize);
}

void InappPopup::buildList() {
  // A child of the popup, not of the frame, so it does not follow the frame's swelling and needs
  // the rest scale set on it directly.
  listLayer = eng::Group::make(this);
  listLayer->setScale(REST_SCALE);
  // The mask lies over the list's window.
  listLayer->setMask(kMask, kListX + kListW / 2, kListY + kListH / 2);

  list = offer_scroll::create({kListW, kListH, kScrollHeight});
  listLayer->insert(list);
  list->x = kListX;
  list->y = kListY;

  const int n = static_cast<int>(offers().size());
  // The unseen rectangle runs from the content's top past the last row: two offers give 40 + 90 +
  // 30 = 160. The scroll range does not come from it but from the fixed scroll height.
  const double spanned = kRowTop + kRowStep * (n - 1) + kRowsBottom;
  auto span = eng::Rect::makeFromEdges(list->content.get(), 0, 0, kListW, spanned);
  span->hasFill = false;
  span->alpha = 0;
  for (int i = 0; i < n; ++i) rows.push_back(buildRow(offers()[i], i + 1));
}

std::shared_ptr<Row> InappPopup::buildRow(const Offer& offer, int index) {
  auto row = std::make_shared<Row>();
  row->offer = offer;
  list->content->insert(row);
  row->x = kRowX;
  // The index counts from 1, so the first row lies at 40 and the second at 130.
  row->y = kRowTop + kRowStep * (index - 1);

  row->highlight = eng::Image::make(row.get(), kRowHighlight);
  row->highlight->x = kRowHighlightX;
  row->highlight->y = 0;
  // Stretches the highlight to 530 whatever the image's own width: one 265 wide gets a scale of 2.
  // A width of 0 is skipped to avoid dividing by it.
  if (row->highlight->width > 0) row->highlight->xScale = kRowHighlightW / row->highlight->width;
  row->highlight->isVisible = false;
  // The highlight is also the row's touch target, so it must take touches while it is hidden.
  row->highlight->isHitTestable = true;

  row->image = eng::Image::make(row.get(), offer.image);
  row->image->x = kRowImageX;
  row->image->y = 0;

  const bool twoLines = !offer.subtxt.empty();
  // An offer without a second line has its text centred on the row instead of raised.
  row->txt = whiteText(row.get(), offer.txt, 0, twoLines ? kRowTextY : 0, kRowFontSize);
  row->txt->setAnchor(eng::RefPoint::CenterLeft);
  row->txt->x = kRowTextX;
  if (twoLines) {
    row->subtxt = whiteText(row.get(), offer.subtxt, 0, kRowSubY, kRowSubSize);
    row->subtxt->setAnchor(eng::RefPoint::CenterLeft);
    row->subtxt->x = kRowTextX;
  }
  row->price = whiteText(row.get(), offer.price, 0, 0, kRowFontSize);
  row->price->setAnchor(eng::RefPoint::CenterRight);
  row->price->x = kRowPriceRight;

  std::weak_ptr<eng::Node> weakPopup = weak_from_this();
  // The row owns the highlight that owns this listener, so a strong pointer to the row would be a
  // cycle.
  std::weak_ptr<eng::Node> weakRow = row;
  row->highlight->addTouchListener([weakPopup, weakRow](const eng::TouchEvent& ev) {
    auto me = weakPopup.lock();
    auto r = weakRow.lock();
    return me && r && static_cast<InappPopup&>(*me).onRowTouch(static_cast<Row&>(*r), ev);
  });
  return row;
}

void InappPopup::buildRail() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  rail = eng::Image::make(frame.get(), kRail);
  rail->x = kRailX;
  rail->y = 0;
  knob = eng::Image::make(frame.get(), kKnob);
  knob->x = kRailX + kKnobGap;
  knob->y = railTop();
  knob->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<InappPopup&>(*me).onKnobTouch(ev);
  });
}

double InappPopup::railTop() const {
  // The rail is placed by its centre, so its top is half its scaled height above y.
  return rail->y - railHeight() / 2;
}

double InappPopup::railHeight() const {
  return rail->height * rail->yScale;
}

std::shared_ptr<Row> InappPopup::row(const std::string& id) const {
  for (const auto& r : rows)
    if (r->offer.id == id) return r;
  return nullptr;
}

// --- touches

bool InappPopup::onRowTouch(Row& row, const eng::TouchEvent& ev) {
  eng::Image& hl = *row.highlight;
  switch (ev.phase) {
    case TouchPhase::Began:
      hl.isVisible = true;
      input().setFocus(ev.id, &hl);
      pressX_ = ev.x;
      pressY_ = ev.y;
      return true;
    case TouchPhase::Moved:
      // Without the focus this touch is no longer the row's, for instance after it was handed to
      // the list.
      if (input().focus(ev.id) != &hl) return false;
      // Movement past the slop on either axis turns the press into a drag. The row lets go of the
      // focus before the list takes it; the other way round, clearing would wipe the list's new
      // focus.
      if (std::abs(ev.x - pressX_) > ROW_SLOP || std::abs(ev.y - pressY_) > ROW_SLOP) {
        hl.isVisible = false;
        input().setFocus(ev.id, nullptr);
        list->takeFocus(ev);
      } else {
        hl.isVisible = inside(hl, ev);
      }
      return true;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      if (input().focus(ev.id) != &hl) return false;
      // A cancelled touch, or one lifted outside the highlight, runs nothing.
      const bool released = ev.phase == TouchPhase::Ended && inside(hl, ev);
      hl.isVisible = false;
      input().setFocus(ev.id, nullptr);
      // Runs last, when the highlight and the focus are already cleared, so the offer starts with
      // the row at rest.
      if (released) runOffer(row.offer.id);
      return true;
    }
  }
  return false;
}

bool InappPopup::onTabTouch(const eng::TouchEvent& ev) {
  eng::Image& hl = *tabHighlight;
  switch (ev.phase) {
    case TouchPhase::Began:
      tabHeld_ = true;
      input().setFocus(ev.id, &hl);
      hl.isVisible = true;
      return true;
    case TouchPhase::Moved:
      if (!tabHeld_) return false;
      hl.isVisible = inside(hl, ev);
      return true;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
      if (!tabHeld_) return false;
      tabHeld_ = false;
      input().setFocus(ev.id, nullptr);
      const bool released = ev.phase == TouchPhase::Ended && inside(hl, ev);
      if (released) select(hl.tag);
      return true;
    }
  }
  return false;
}

bool InappPopup::onKnobTouch(const eng::TouchEvent& ev) {
  switch (ev.phase) {
    case TouchPhase::Began:
      input().setFocus(ev.id, knob.get());
      return true;
    case TouchPhase::Moved: {
      if (input().focus(ev.id) != knob.get()) return false;
      // The finger is converted into the frame's space, where the rail and knob are placed, and
      // held to the rail's length.
      const double y =
          std::clamp(frame->contentToLocal({ev.x, ev.y}).y, railTop(), railTop() + railHeight());
      knob->y = y;
      // Halfway down the rail gives 0.5, so half of the scroll range; the list then clamps the
      // offset to its own limits. A rail without height reads as the top.
      const double fraction = railHeight() > 0 ? (y - railTop()) / railHeight() : 0;
      list->scrollToPosition(fraction * KNOB_SCROLL_RANGE);
      return true;
    }
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      input().setFocus(ev.id, nullptr);
      return true;
  }
  return false;
}

// --- the offers

void InappPopup::runOffer(const std::string& id) {
  if (id == "free_tweet") {
    // The reward is passed as a callback and does not involve the popup, so it can be paid after
    // the popup is gone.
    twittermgr::tweetit(twittermgr::getDailyShareMessage(), [] { rewardFreeShare("free_tweet"); });
    return;
  }
  if (id != "free_fb") return;
  auto overlay = fbpopup::create(this);
  overlay_ = overlay;
  // The callback may outlive the overlay, so it locks this pointer before showing a result.
  std::weak_ptr<fbpopup::Overlay> weak = overlay;
  // The reward does not depend on the overlay: a player who closes it still
  // gets the share paid once it succeeds.
  fbmanager::postDailyShare([weak](const nlohmann::json& result) {
    const bool success = isSet(recordField(result, "success"));
    if (success) rewardFreeShare("free_fb");
    eng::logLine(success ? "FB: >>>>> SUCCESS!" : "FB: >>>>> FAILURE T_T");
    if (auto o = weak.lock()) o->showResult(success);
  });
}

// --- showing, hiding, tabs and the tick

eng::TweenId InappPopup::track(eng::TweenId id) {
  // Remembers a show or hide tween so that the next show or hide can cancel it.
  animations_.push_back(id);
  return id;
}

void InappPopup::stopAnimations() {
  for (eng::TweenId id : animations_) eng::cancelTween(id);
  animations_.clear();
  // The list fade started by select is kept apart from the tracked ones, but it moves the same
  // alpha and would fight a show or hide if left running.
  eng::cancelTween(listFade_);
  listFade_ = 0;
}

// The frame grows from 0.01 to 1.1 in the first 350 ms and settles to the rest scale by 700. The
// list fades in from 400 to 750.
void InappPopup::show() {
  stopAnimations();
  hiding = false;
  isVisible = true;
  frame->setScale(kTinyScale);
  listLayer->alpha = 0;
  track(tween(frame, scaleProps(kPeakScale), kStepMs, 0, eng::Ease::OutQuad));
  track(tween(frame, scaleProps(REST_SCALE), kStepMs, kStepMs, eng::Ease::InQuad));
  track(tween(listLayer, fadeProps(1), kStepMs, kListDelayMs));
}

void InappPopup::hide() {
  // A second call while closing would restart the animation and put off onHide.
  if (hiding) return;
  stopAnimations();
  hiding = true;
  // A show cut short may leave any scale or alpha, so closing starts from the settled look. The
  // list fades until 350 ms, the frame swells until 500 and has shrunk away at 850.
  frame->setScale(REST_SCALE);
  listLayer->alpha = 1;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  track(tween(listLayer, fadeProps(0), kStepMs));
  track(tween(frame, scaleProps(kPeakScale), kHideSwellMs, kHideSwellAt, eng::Ease::OutQuad));
  track(tween(frame, scaleProps(kTinyScale), kStepMs, kHideShrinkAt, eng::Ease::InQuad, [weak] {
    auto me = weak.lock();
    if (!me) return;
    auto& popup = static_cast<InappPopup&>(*me);
    popup.isVisible = false;
    popup.hiding = false;
    // The state is reset first and the callback copied, so onHide may show the popup again or
    // replace itself.
    if (auto done = popup.onHide) done();
  }));
}

bool InappPopup::handleBack() {
  if (!isVisible) return false;
  hide();
  // The key counts as handled while the popup is already closing, though hide() then does nothing.
  return true;
}

void InappPopup::select(const std::string& tab) {
  tabHighlight->isVisible = true;
  tabHighlight->alpha = 1;
  tween(tabHighlight, fadeProps(0), kBlinkMs);
  tween(tabHighlight, fadeProps(1), kBlinkMs, kBlinkMs);
  // Choosing the current tab again just blinks the highlight, out in 50 ms and back in the next
  // 50.
  if (tab != currentSelected) {
    listLayer->isVisible = true;
    knob->isVisible = true;
    listLayer->alpha = 0;
    knob->alpha = 0;
    listFade_ = tween(listLayer, fadeProps(1), kStepMs);
    tween(knob, fadeProps(1), kStepMs);
  }
  currentSelected = tab;
}

void InappPopup::placeKnob() {
  // Divides by the same range the knob's drag multiplies by, so a dragged knob stays put unless
  // the list clamped the offset.
  const double fraction = std::clamp(list->getContentPosition() / KNOB_SCROLL_RANGE, 0.0, 1.0);
  knob->y = railTop() + railHeight() * fraction;
}

void InappPopup::tick(double dt) {
  tcounter += dt;
  // The wave runs between 0 and 1, starting at 0.5: a quarter into the period the frame's glow is
  // full and the exit button's is out, at three quarters the reverse.
  const double s = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * std::fmod(tcounter, GLOW_PERIOD_MS) /
                                        GLOW_PERIOD_MS);
  frameGlow->alpha = s;
  btnExit->icon_glow->alpha = 1 - s;
  // Done on each tick because dragging the list moves its content without telling the knob.
  placeKnob();
}

}  // namespace popup_inapp
