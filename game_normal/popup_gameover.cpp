/*
 * Builds the end-of-game panel once from its parameters, then plays it out frame by frame.
 * create() runs build(), which works out the photon figures, lays out the parts and wires their
 * presses through weak pointers. Once the opening animation is over, tick() feeds frame time into
 * progress_, calling startStep() as a step opens and showStep() to draw its current ratio. A tap
 * calls completeStep(), which fills progress_ and leaves the drawing to the next tick(). Counting
 * stops as soon as closing is set.
 */
#include "game_normal/popup_gameover.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/rng.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/utils_save.h"
#include "progression/appstore.h"
#include "progression/fbmanager.h"
#include "progression/fbpopup.h"
#include "progression/twittermgr.h"

namespace popup_gameover {

namespace {

constexpr const char* kFbSuccess = "FB: >>>>> SUCCESS!";
constexpr const char* kFbFailure = "FB: >>>>> FAILURE T_T";

// Gives 0 for a value that is not a finite number, so that one bad entry can't spoil the balance
// arithmetic.
double figure(const nlohmann::json& ctrs, const char* key) {
  const nlohmann::json& v = recordField(ctrs, key);
  return v.is_number() && std::isfinite(v.get<double>()) ? v.get<double>() : 0;
}

std::shared_ptr<eng::Text> centredText(eng::Group* parent, const std::string& text, double y,
                                       double size) {
  auto t = eng::Text::make(parent, text, 0, y, gfonts::fonts().vezus, size);
  t->align = eng::TextAlign::Center;
  return t;
}

// The three keep their places while they fit inside the panel, apart from
// each other; labels wider than those places allow are spread evenly across
// the panel instead.
void spreadIfCramped(const std::vector<veyra_ui::Button*>& row, double half, double minGap) {
  // The x values are centres, so a label's edges lie half its width to either side. With half at
  // 296, a label 180 wide at -220 has its left edge at -310, past -296, and the row counts as
  // cramped.
  bool cramped = false;
  double sum = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const double w = row[i]->contentWidth();
    sum += w;
    if (row[i]->x - w / 2 < -half || row[i]->x + w / 2 > half) cramped = true;
    if (i + 1 < row.size() &&
        row[i]->x + w / 2 + minGap > row[i + 1]->x - row[i + 1]->contentWidth() / 2)
      cramped = true;
  }
  if (!cramped || row.size() < 2) return;
  // The width the labels leave is shared between the gaps: three labels of 180 leave 592 - 540 =
  // 52, so gap is 26 and the centres become -206, 0 and 206. When nothing is left the gap is 0
  // instead of negative, which would make the labels overlap. The size test above keeps the
  // divisor from being 0.
  const double gap = std::max(0.0, (2 * half - sum) / static_cast<double>(row.size() - 1));
  double x = -half;
  for (veyra_ui::Button* b : row) {
    b->x = x + b->contentWidth() / 2;
    x += b->contentWidth() + gap;
  }
}

}  // namespace

const std::vector<std::string>& quotes() {
  // A lone "\n" between spaces starts a new line.
  static const std::vector<std::string> list = {
      "The dark does not hate the light. It only waits.",
      "Every flame is a small rebellion. - Orren Vale",
      "Fear is only a shadow that forgot the light.",
      "We keep the vigil not because dawn is near, \n but because it is not.",
      "One ember remembers the whole fire. - Sister Ilke",
      "What hides in the dark \n is only as strong as our stillness.",
      "The night is long, and it has all the time in the world. Burn anyway.",
      "Courage is a candle in the wind. - Tamsin Rhoe",
      "Only a brighter hand drives the darkness back. \n - Caedmon the Warden",
  };
  return list;
}

// The balance passed in must already include the game's photons, since the start is found by
// taking them away again. A balance of 500 with 30 base and 20 bonus gives start 450, total 500
// and gain 50; without figures start equals total and the gain is 0.
PhotonFigures photonFigures(double balance, const nlohmann::json& ctrs) {
  PhotonFigures f;
  f.total = balance;
  f.start = balance - figure(ctrs, "photons_gained_base") - figure(ctrs, "photons_gained_bonus");
  f.gain = f.total - f.start;
  return f;
}

// build() calls weak_from_this(), which gives an empty pointer until a shared_ptr owns the object,
// so this work can't move into the constructor.
std::shared_ptr<PopupGameover> create(Params params) {
  auto p = std::make_shared<PopupGameover>();
  p->build(std::move(params));
  return p;
}

void PopupGameover::build(Params params) {
  params_ = std::move(params);
  params_.ctrs = gameover_panel::countersOf(std::move(params_.ctrs));
  photons_ = photonFigures(photons_getAmt(), params_.ctrs);

  // The steps below hang their parts on panel and panelImage, so the frame has to stand first.
  buildFrame();
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // A strong pointer here would let the popup own itself through its own picture. A touch counts
  // when it is released inside the picture.
  panelImage->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (ev.phase != eng::TouchPhase::Ended) return true;
    auto n = weak.lock();
    if (!n) return true;
    auto& p = static_cast<PopupGameover&>(*n);
    if (!p.closing && p.panelImage->contentBounds().contains(ev.x, ev.y)) p.completeStep();
    return true;
  });
  if (params_.newBestTime) buildBadge();
  buildTexts();
  buildShareRow();
  buildButtons();
}

void PopupGameover::buildBadge() {
  badge = eng::Group::make(panel.get());
  badge->x = BADGE_X;
  badge->y = BADGE_Y;
  badge->rotation = BADGE_ROTATION;
  // Stays clear until onShown() fades it in and starts the sprite.
  badge->alpha = 0;
  auto bg = eng::Image::make(badge.get(), ALERT_BG);
  bg->x = -30;
  auto sheet = eng::ImageSheet::load(ALERT_SHEET, {ALERT_FRAME_W, ALERT_FRAME_H, ALERT_FRAMES});
  alertSprite = eng::Sprite::make(badge.get(), sheet,
                                  {eng::Sequence::range("main", 1, ALERT_FRAMES, ALERT_MS, 1)});
  alertSprite->setSequence("main");
  const std::string kind = params_.newBestTime ? "best_time" : "high_score";
  badgeGlow = eng::Image::make(badge.get(), "imgs/gameover/" + kind + "_glow.png");
  eng::Image::make(badge.get(), "imgs/gameover/" + kind + ".png");
}

void PopupGameover::buildTexts() {
  // The draw starts at 1, hence the - 1 for the vector's index.
  const std::string& q = quotes()[eng::rng().integer(1, int(quotes().size())) - 1];
  // Never wider than the panel picture, so no line runs off the screen.
  const double width = std::min(QUOTE_WIDTH, panelImage->width - 2 * QUOTE_MARGIN);
  quote = utils_text::drawBoundedString(q, 0, QUOTE_TOP, gfonts::fonts().vezus, QUOTE_SIZE, width,
                                        QUOTE_SPACING, panel.get());
  // Half of a line's slack centres it: in a block 600 wide, a line of 400 moves right by 100. The
  // block is then pulled left by half its width so that it straddles the panel's centre.
  for (const auto& line : quote->r_texts) line->x += (quote->r_width - line->width) / 2;
  quote->x = -quote->r_width / 2;
  quote->tag = "gameover.quote";

  timeText = centredText(panel.get(), utils::getTimeFormattedString(0), TIME_Y, TIME_SIZE);
  timeText->tag = "gameover.time";
  pointsText = centredText(panel.get(), std::string("0") + POINTS_SUFFIX, POINTS_Y, POINTS_SIZE);
  pointsText->alpha = 0;
  pointsText->tag = "gameover.points";
  photonsText = centredText(panel.get(), utils::commafy(photons_.start), PHOTONS_Y, PHOTONS_SIZE);
  photonsText->alpha = 0;
  photonsText->tag = "gameover.photons";
  photonIcon = eng::Image::make(panel.get(), PHOTON_ICON);
  photonIcon->alpha = 0;
  placePhotons();
}

void PopupGameover::placePhotons() {
  // The icon hangs on the text's left edge, so this has to run again whenever the text may have
  // changed width. A balance 100 wide and an icon 40 wide put it at -50 - 5 - 20 = -75.
  photonIcon->x = photonsText->x - photonsText->width / 2 - PHOTON_ICON_GAP - photonIcon->width / 2;
  photonIcon->y = PHOTONS_Y;
}

void PopupGameover::buildShareRow() {
  shareRow = eng::Group::make(panel.get());
  shareRow->alpha = 0;
  shareText = eng::Text::make(shareRow.get(), SHARE_TEXT, 0, 0, gfonts::fonts().vezus, SHARE_SIZE);
  shareText->align = eng::TextAlign::Left;
  shareText->anchorX = 0;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // The argument at is the distance from the label's right edge to the button's left edge: a label
  // 80 wide and a button 150 wide with at 60 give a centre of 80 + 60 + 75 = 215. The lambda
  // borrows locals by reference and must not outlive this method, while the trigger it stores
  // copies what it needs.
  auto share = [&](const char* text, const char* icon, double at, void (PopupGameover::*action)()) {
    auto b = gameover_panel::panelButton(text, icon, -8, false);
    shareRow->insert(b);
    b->x = shareText->width + at + b->contentWidth() / 2;
    b->trigger = [weak, action](veyra_ui::Button&) {
      if (auto n = weak.lock()) {
        auto& p = static_cast<PopupGameover&>(*n);
        if (!p.closing) (p.*action)();
      }
    };
    b->tag = std::string("gameover.share.") + text;
    return b;
  };
  btnFacebook = share("Facebook", "gameover/fb", SHARE_FB_AT, &PopupGameover::shareOnFacebook);
  btnTwitter = share("Twitter", "gameover/twitter", SHARE_TW_AT, &PopupGameover::shareOnTwitter);
  // The row as a whole is centred on its point.
  const double width = btnTwitter->x + btnTwitter->contentWidth() / 2;
  // The label starts at the row's own 0, so Twitter's right edge is the width of the whole row.
  shareRow->x = SHARE_X - width / 2;
  shareRow->y = SHARE_Y;
}

void PopupGameover::buildButtons() {
  btnRestart = actionButton("Restart", "gameover/restart", -8, RESTART_X, BUTTONS_Y,
                            &PopupGameover::restartFunc);
  btnUpgrades = actionButton("Upgrades", "mainmenu/upgrade", -4, UPGRADES_X, BUTTONS_Y,
                             &PopupGameover::storeFunc);
  btnMenu =
      actionButton("Main Menu", "gameover/menu", -8, MENU_X, BUTTONS_Y, &PopupGameover::menuFunc);
  // Hidden until the last counting step.
  for (const auto& b : {btnRestart, btnUpgrades, btnMenu}) {
    b->isVisible = false;
    b->alpha = 0;
  }
  // Needs the three finished buttons because it measures their labels; while those fit, the places
  // given above stand.
  spreadIfCramped({btnRestart.get(), btnUpgrades.get(), btnMenu.get()}, ROW_HALF_WIDTH,
                  ROW_MIN_GAP);
  btnRate = gameover_panel::panelButton(RATE_TEXT, "gameover/rate", -8, false);
  // This button joins the popup itself, not panel, so it doesn't follow panel's alpha and
  // onClosing() has to fade it by name.
  insert(btnRate);
  btnRate->y = RATE_Y;
  btnRate->alpha = 0;
  btnRate->tag = "gameover.button.rate";
  // Read from the saved record, so a press in an earlier game keeps the button hidden in later
  // ones.
  ratePressed_ = isSet(recordField(USERDATA, "rated_app"));
  btnRate->isVisible = !ratePressed_;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnRate->trigger = [weak](veyra_ui::Button&) {
    if (auto n = weak.lock()) static_cast<PopupGameover&>(*n).rateTheGame();
  };
}

void PopupGameover::onShown() {
  // alertSprite is made together with the badge, so this one test covers both.
  if (!badge) return;
  fade(badge, 1, BADGE_FADE_MS);
  alertSprite->play();
}

int PopupGameover::stepsDone() const {
  int n = 0;
  for (std::size_t i = 0; i < STEP_MS.size(); ++i) n += progress_[i] >= STEP_MS[i] ? 1 : 0;
  return n;
}

// Draws nothing itself. The next tick() that counts finds the step full, shows it at ratio 1 and
// goes on to the following step within the same frame. With every step done, a call changes
// nothing.
void PopupGameover::completeStep() {
  for (std::size_t i = 0; i < STEP_MS.size(); ++i) {
    if (progress_[i] < STEP_MS[i]) {
      progress_[i] = STEP_MS[i];
      return;
    }
  }
}

void PopupGameover::tick(double dt) {
  const double s = pulseGlows(dt, {btnFacebook.get(), btnTwitter.get(), btnRestart.get(),
                                   btnUpgrades.get(), btnMenu.get(), btnRate.get()});
  if (badgeGlow) badgeGlow->alpha = 1 - s;
  // The pulse above runs on during the opening and closing animations, but counting doesn't.
  // Stopping on closing also keeps showStep() from writing btnRate's alpha over the fade that
  // onClosing() starts.
  if (showing || closing || wasDestroyed()) return;
  // The frame's time goes to the first step still counting; a step begins on
  // the frame after the one before it ends, or at once after a tap.
  double left = std::max(0.0, dt);
  for (int i = 0; i < int(STEP_MS.size()); ++i) {
    if (!started_[i]) startStep(i);
    if (progress_[i] < STEP_MS[i]) {
      // Time beyond a step's end is dropped, not carried over. At 740 of 750 with a dt of 16 the
      // step stops at 750 and left becomes 0; the next step is then started and drawn at ratio 0
      // in this frame, and its time begins to run with the next one.
      progress_[i] = std::min(STEP_MS[i], progress_[i] + left);
      left = 0;
    }
    showStep(i, progress_[i] / STEP_MS[i]);
    if (progress_[i] < STEP_MS[i]) break;
  }
}

// Runs once per step, just before that step is first drawn. Step 0 has no case because timeText is
// visible from the start.
void PopupGameover::startStep(int i) {
  started_[i] = true;
  if (i == 1) {
    fade(shareRow, 1, FADE_MS);
    fade(pointsText, 1, QUICK_FADE_MS);
  } else if (i == 2) {
    fade(photonsText, 1, QUICK_FADE_MS);
    fade(photonIcon, 1, QUICK_FADE_MS);
    if (photons_.gain > 0) {
      gainText = eng::Text::make(panel.get(), "+" + utils::commafy(photons_.gain), 0, PHOTONS_Y,
                                 gfonts::fonts().vezus, PHOTONS_SIZE);
      gainText->align = eng::TextAlign::Left;
      gainText->anchorX = 0;
      gainText->tag = "gameover.gain";
      // Beside the balance as it will read when the count is done.
      photonsText->setText(utils::commafy(photons_.total));
      gainText->x = photonsText->x + photonsText->width / 2 + PHOTON_ICON_GAP;
      eng::TweenProps p;
      p.y = PHOTONS_Y - GAIN_RISE;
      p.alpha = 0;
      eng::TweenOpts o;
      o.time = GAIN_RISE_MS;
      o.delay = GAIN_WAIT_MS;
      eng::tweenTo(gainText, p, o);
    }
  } else if (i == 3) {
    // Their alpha is still 0 here; showStep() raises it with the ratio.
    for (const auto& b : {btnRestart, btnUpgrades, btnMenu}) b->isVisible = true;
  }
}

void PopupGameover::showStep(int i, double r) {
  switch (i) {
    case 0:
      timeText->setText(utils::getTimeFormattedString(std::floor(r * params_.time)));
      break;
    case 1:
      pointsText->setText(utils::commafy(std::floor(r * params_.score)) + POINTS_SUFFIX);
      break;
    case 2:
      // Rounding down keeps the count whole: from 450 with a gain of 51, the halfway figure is 450
      // + 25 = 475.
      photonsText->setText(utils::commafy(photons_.start + std::floor(r * photons_.gain)));
      // The text can widen as it counts, for example from 990 to 1,040.
      placePhotons();
      break;
    default:
      for (const auto& b : {btnRestart, btnUpgrades, btnMenu}) b->alpha = r;
      btnRate->alpha = ratePressed_ ? 0 : r;
      break;
  }
}

void PopupGameover::onClosing() {
  fade(btnRate, 0, FADE_MS);
}

void PopupGameover::shareOnFacebook() {
  // The overlay is up before the post is sent, so even an immediate answer finds it.
  auto overlay = fbpopup::create(this);
  overlay->x = 0;
  overlay->y = 0;
  fbOverlay_ = overlay;
  nlohmann::json args = {
      {"score", params_.score}, {"time", params_.time}, {"modestr", params_.modestr}};
  if (params_.newBestTime) args["hs"] = {{"t", true}};
  // The answer may come after the panel and its overlay are gone (the back
  // key leaves the scene while a post runs): it then touches nothing.
  std::weak_ptr<fbpopup::Overlay> weakOverlay = overlay;
  fbmanager::postBragShare(
      [weakOverlay](const nlohmann::json& result) {
        const bool ok = isSet(recordField(result, "success"));
        eng::logLine(ok ? kFbSuccess : kFbFailure);
        if (auto o = weakOverlay.lock(); o && !o->cleaned) o->showResult(ok);
      },
      args);
}

void PopupGameover::shareOnTwitter() {
  nlohmann::json args = {
      {"score", params_.score}, {"time", params_.time}, {"modestr", params_.modestr}};
  // The callback is empty because no overlay waits for an outcome here, unlike the Facebook share.
  twittermgr::tweetit(twittermgr::getBragMessage(args), [] {});
}

void PopupGameover::rateTheGame() {
  if (ratePressed_) return;
  // The flag is stored before rateApp() is called, so the press is on record whatever that call
  // does to the running app.
  USERDATA["rated_app"] = true;
  utils_save::saveUserData(USERDATA);
  ratePressed_ = true;
  btnRate->trigger = nullptr;
  fade(btnRate, 0, FADE_MS);
  appstore::rateApp();
}

}  // namespace popup_gameover
