#include "game_normal/popup_gameover.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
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

double figure(const nlohmann::json& ctrs, const char* key) {
  const nlohmann::json& v = recordField(ctrs, key);
  return v.is_number() && std::isfinite(v.get<double>()) ? v.get<double>() : 0;
}

std::string glowSuffix() {
  if (shiftingbg::currentbg == 1) return "_frenzy";
  if (shiftingbg::currentbg == 2) return "_ender";
  return "";
}

std::shared_ptr<eng::Text> centredText(eng::Group* parent, const std::string& text, double y,
                                       double size) {
  auto t = eng::Text::make(parent, text, 0, y, gfonts::fonts().vezus, size);
  t->align = eng::TextAlign::Center;
  return t;
}

// An icon button of the panel in the regular face.
std::shared_ptr<veyra_ui::Button> panelButton(const char* text, const std::string& icon,
                                              double hspace, bool tintedGlow) {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/" + icon + ".png";
  o.icon_glow = "imgs/" + icon + "_glow.png";
  o.glow_notint = !tintedGlow;
  o.text = text;
  o.fontSize = BUTTON_SIZE;
  o.hspace = hspace;
  return veyra_ui::newButton(o);
}

// The three keep their places while they fit inside the panel, apart from
// each other; labels wider than those places allow are spread evenly across
// the panel instead.
void spreadIfCramped(const std::vector<veyra_ui::Button*>& row, double half, double minGap) {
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

PhotonFigures photonFigures(double balance, const nlohmann::json& ctrs) {
  PhotonFigures f;
  f.total = balance;
  f.start = balance - figure(ctrs, "photons_gained_base") - figure(ctrs, "photons_gained_bonus");
  f.gain = f.total - f.start;
  return f;
}

std::shared_ptr<PopupGameover> create(Params params) {
  auto p = std::make_shared<PopupGameover>();
  p->build(std::move(params));
  return p;
}

PopupGameover::~PopupGameover() {
  if (!eng::Engine::hasCurrent()) return;
  for (eng::TimerId id : timers_) eng::cancelTimer(id);
}

void PopupGameover::later(double ms, std::function<void(PopupGameover&)> fn) {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  timers_.push_back(eng::after(ms, [weak, fn = std::move(fn)] {
    if (auto n = weak.lock()) fn(static_cast<PopupGameover&>(*n));
  }));
}

void PopupGameover::fade(const std::shared_ptr<eng::Node>& node, double alpha, double ms,
                         double delay) {
  if (!node) return;
  eng::TweenProps p;
  p.alpha = alpha;
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  eng::tweenTo(node, p, o);
}

void PopupGameover::build(Params params) {
  params_ = std::move(params);
  if (!params_.ctrs.is_object()) params_.ctrs = nlohmann::json::object();
  if (!recordField(params_.ctrs, "photons_gained_base").is_number())
    params_.ctrs["photons_gained_base"] = 0;
  photons_ = photonFigures(photons_getAmt(), params_.ctrs);

  backdrop = magicres::newFullScreenRect(this);
  backdrop->x = 0;
  backdrop->y = 0;
  backdrop->setFillColor(0, 0, 0);
  backdrop->alpha = 0;
  backdrop->isHitTestable = true;
  backdrop->addTouchListener([](const eng::TouchEvent&) { return true; });

  tentacles = tentacle_ring::build(this);

  panel = eng::Group::make(this);
  glow = eng::Image::make(panel.get(), std::string(GLOW_IMAGE) + glowSuffix() + ".png");
  panelImage = eng::Image::make(panel.get(), PANEL_IMAGE);
  std::weak_ptr<eng::Node> weak = weak_from_this();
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
  setPopParts(panel, backdrop, BACKDROP_ALPHA);
  panel->setScale(popTimes.tiny);
}

void PopupGameover::buildBadge() {
  badge = eng::Group::make(panel.get());
  badge->x = BADGE_X;
  badge->y = BADGE_Y;
  badge->rotation = BADGE_ROTATION;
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
  const std::string& q = quotes()[eng::rng().integer(1, int(quotes().size())) - 1];
  // Never wider than the panel picture, so no line runs off the screen.
  const double width = std::min(QUOTE_WIDTH, panelImage->width - 2 * QUOTE_MARGIN);
  quote = utils_text::drawBoundedString(q, 0, QUOTE_TOP, gfonts::fonts().vezus, QUOTE_SIZE, width,
                                        QUOTE_SPACING, panel.get());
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
  auto share = [&](const char* text, const char* icon, double at, void (PopupGameover::*action)()) {
    auto b = panelButton(text, icon, -8, false);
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
  shareRow->x = SHARE_X - width / 2;
  shareRow->y = SHARE_Y;
}

std::shared_ptr<veyra_ui::Button> PopupGameover::actionButton(
    const char* text, const char* icon, double hspace, double x,
    std::function<void()> PopupGameover::*callback) {
  auto b = panelButton(text, icon, hspace, true);
  panel->insert(b);
  b->x = x;
  b->y = BUTTONS_Y;
  b->isVisible = false;
  b->alpha = 0;
  b->tag = std::string("gameover.button.") + text;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  b->trigger = [weak, callback](veyra_ui::Button&) {
    auto n = weak.lock();
    if (!n) return;
    auto& p = static_cast<PopupGameover&>(*n);
    p.close([weak, callback] {
      // The panel is gone by now; the callback was set by its owner.
      if (auto m = weak.lock())
        if (auto fn = static_cast<PopupGameover&>(*m).*callback) fn();
    });
  };
  return b;
}

void PopupGameover::buildButtons() {
  btnRestart =
      actionButton("Restart", "gameover/restart", -8, RESTART_X, &PopupGameover::restartFunc);
  btnUpgrades =
      actionButton("Upgrades", "mainmenu/upgrade", -4, UPGRADES_X, &PopupGameover::storeFunc);
  btnMenu = actionButton("Main Menu", "gameover/menu", -8, MENU_X, &PopupGameover::menuFunc);
  spreadIfCramped({btnRestart.get(), btnUpgrades.get(), btnMenu.get()}, ROW_HALF_WIDTH,
                  ROW_MIN_GAP);
  btnRate = panelButton(RATE_TEXT, "gameover/rate", -8, false);
  insert(btnRate);
  btnRate->y = RATE_Y;
  btnRate->alpha = 0;
  btnRate->tag = "gameover.button.rate";
  ratePressed_ = isSet(recordField(USERDATA, "rated_app"));
  btnRate->isVisible = !ratePressed_;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnRate->trigger = [weak](veyra_ui::Button&) {
    if (auto n = weak.lock()) static_cast<PopupGameover&>(*n).rateTheGame();
  };
}

void PopupGameover::show() {
  if (showing || wasDestroyed()) return;
  showing = true;
  tentacle_ring::play(tentacles, "forward");
  popIn();
  later(popTimes.popInMs(), [](PopupGameover& p) {
    p.showing = false;
    if (!p.badge) return;
    p.fade(p.badge, 1, BADGE_FADE_MS);
    p.alertSprite->play();
  });
}

int PopupGameover::stepsDone() const {
  int n = 0;
  for (std::size_t i = 0; i < STEP_MS.size(); ++i) n += progress_[i] >= STEP_MS[i] ? 1 : 0;
  return n;
}

void PopupGameover::completeStep() {
  for (std::size_t i = 0; i < STEP_MS.size(); ++i) {
    if (progress_[i] < STEP_MS[i]) {
      progress_[i] = STEP_MS[i];
      return;
    }
  }
}

void PopupGameover::tick(double dt) {
  tcounter += dt;
  pulse();
  if (showing || closing || wasDestroyed()) return;
  // The frame's time goes to the first step still counting; a step begins on
  // the frame after the one before it ends, or at once after a tap.
  double left = std::max(0.0, dt);
  for (int i = 0; i < int(STEP_MS.size()); ++i) {
    if (!started_[i]) startStep(i);
    if (progress_[i] < STEP_MS[i]) {
      progress_[i] = std::min(STEP_MS[i], progress_[i] + left);
      left = 0;
    }
    showStep(i, progress_[i] / STEP_MS[i]);
    if (progress_[i] < STEP_MS[i]) break;
  }
}

void PopupGameover::pulse() {
  const double s = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * std::fmod(tcounter, GLOW_PERIOD_MS) /
                                        GLOW_PERIOD_MS);
  glow->alpha = s;
  for (const auto& b : {btnFacebook, btnTwitter, btnRestart, btnUpgrades, btnMenu, btnRate})
    if (b && b->icon_glow) b->icon_glow->alpha = 1 - s;
  if (badgeGlow) badgeGlow->alpha = 1 - s;
}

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
      photonsText->setText(utils::commafy(photons_.start + std::floor(r * photons_.gain)));
      placePhotons();
      break;
    default:
      for (const auto& b : {btnRestart, btnUpgrades, btnMenu}) b->alpha = r;
      btnRate->alpha = ratePressed_ ? 0 : r;
      break;
  }
}

void PopupGameover::close(std::function<void()> callback) {
  if (closing || wasDestroyed()) return;
  // Off the disk before anything else: whatever happens next, this game-over
  // screen is over.
  if (USERDATA.is_object() && USERDATA.contains("sudden_kill_restore")) {
    USERDATA.erase("sudden_kill_restore");
    utils_save::saveUserData(USERDATA);
  }
  closing = true;
  tentacle_ring::play(tentacles, "backward");
  fade(btnRate, 0, FADE_MS);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  popOut([weak, callback = std::move(callback)] {
    auto n = weak.lock();
    if (!n) return;
    auto& p = static_cast<PopupGameover&>(*n);
    p.closing = false;
    p.r_destroy();
    if (callback) callback();
    if (eng::Engine::hasCurrent()) eng::audio().stop(Raudio::YOUDIED_CHANNEL);
  });
}

void PopupGameover::shareOnFacebook() {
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
  twittermgr::tweetit(twittermgr::getBragMessage(args), [] {});
}

void PopupGameover::rateTheGame() {
  if (ratePressed_) return;
  USERDATA["rated_app"] = true;
  utils_save::saveUserData(USERDATA);
  ratePressed_ = true;
  btnRate->trigger = nullptr;
  fade(btnRate, 0, FADE_MS);
  appstore::rateApp();
}

}  // namespace popup_gameover
