/*
 * Plays one visit to a field of corpses: frame lays them out from the saved stock, a swipe slices
 * them, and each one opened pays photons, offers a power-up for photons or gives nothing. Rewards
 * go into the record first; the glows, texts and rolling counters then catch up with it. build
 * needs a Screen already held by a shared_ptr, because the callbacks it hands out keep weak
 * pointers to it. The tweens started here belong to life_, which cleanUp ends along with the
 * corpses.
 */
#include "progression/screen_realm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rng.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "progression/menu_exits.h"
#include "progression/popup_parts.h"

namespace screen_realm {

namespace {

using realm_entity::Content;
using realm_entity::Corpse;

constexpr double kPi = std::numbers::pi;
constexpr const char* kSmallGlow = "imgs/smallglow.png";
constexpr double kCornerMargin = 12;
constexpr double kCounterY = 50, kCounterTextSize = 27, kCounterGap = 8, kAddHitHeight = 44;
constexpr double kPowerupStep = 80, kPowerupTextSize = 18, kPowerupTextGap = 6;
constexpr double kTextEffectSize = 30, kTextEffectWait = 500, kTextEffectFade = 700;
constexpr double kTextEffectRise = 100;
constexpr double kAmbianceDriftX = 2, kAmbianceDriftY = 10;  // units a second
constexpr double kAmbianceWrap = 3000, kAmbianceRestart = -1500;
// The loot meter: the bar, its label and where it stands.
constexpr double kBarW = 521, kBarH = 16, kCapInset = 18, kFillPictureW = 15;
constexpr double kLootLabelSize = 25, kLootLabelGap = 22, kLootFromBottom = 40;
constexpr eng::Color kLootSpew{103 / 255.0, 82 / 255.0, 206 / 255.0, 1};
// The effects.
constexpr int kMoveGlowsMin = 3, kMoveGlowsMax = 5;
constexpr int kMoveSpreadMin = 2, kMoveSpreadMax = 12;
constexpr double kMoveGlowStep = 50, kMoveGlowMs = 350;
constexpr int kDestroyGlows = 14;
constexpr int kDestroyNearMin = 20, kDestroyNearMax = 60;
constexpr double kDestroyMs = 350;
constexpr double kPowerupWait = 900, kPowerupFly = 500, kPowerupFlyAlpha = 0.4;
// The not-enough dialog's panel, laid out for a wider screen and fitted.
constexpr double kShortW = 799, kShortH = 291;
constexpr double kBuyH = 360, kBuyTextYOff = -12, kBuyButtonsYOff = 56;

const std::array<const char*, 5> kCounterOrder = {"supernova", "nova", "wipeout_tap",
                                                  "wipeout_flick", "wipeout_slash"};

// Without a current audio object this does nothing, so a slice works the same with no sound.
void playSound(const char* key) {
  if (Raudio::hasCurrent()) raudio().playSfx(key);
}

int draw(int lo, int hi) {
  return static_cast<int>(eng::rng().integer(lo, hi));
}

// A whole number drawn within [lo, hi], the bounds rounded inward.
int drawWithin(double lo, double hi) {
  // Bounds of 90.4 and 300.7 draw from 91 to 300. When no whole number lies between them, as with
  // 10.2 and 10.8, a is 11 and b is 10, and 11 is returned although it lies just outside the
  // range.
  const int a = static_cast<int>(std::ceil(lo)), b = static_cast<int>(std::floor(hi));
  return b < a ? a : draw(a, b);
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

eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

// Rounds down, so a count in mid-roll at 12.9 reads "12" and never shows a number it has not
// reached.
std::string wholeText(double n) {
  return std::to_string(static_cast<long long>(std::floor(n)));
}

ContentSource& contentOverride() {
  static ContentSource source;
  return source;
}

vector2 positionOf(const eng::Node& n) {
  const eng::Vec2 at = n.localToContent({0, 0});
  return {at.x, at.y};
}

}  // namespace

// Takes effect for screens built afterwards, since build copies the source into the screen. An
// empty source brings back the default draw from realm_entity.
void setContentSource(ContentSource source) {
  contentOverride() = std::move(source);
}

// ---------------------------------------------------------------- geometry

Box goalBox(int q) {
  // The quadrants run clockwise from the top left, with anything but 1 to 3 read as the bottom
  // left. Each box reaches from the centre lines to an inset from the visible edges: with the left
  // edge at 0 and the centre at 500, quadrant 1 spans x 90 to 500 and quadrant 4 spans 40 to 500.
  const double l = magicres::left(), t = magicres::top();
  const double r = magicres::right(), b = magicres::bottom();
  const double cx = magicres::CENTER_X, cy = magicres::CENTER_Y;
  switch (q) {
    case 1:
      return {l + 90, cx, t + 90, cy};
    case 2:
      return {cx, r - 100, t + 100, cy};
    case 3:
      return {cx, r - 100, cy, b - 160};
    default:
      return {l + 40, cx, cy, b - 140};
  }
}

vector2 startPointFor(const vector2& goal) {
  const vector2 centre(magicres::CENTER_X, magicres::CENTER_Y);
  // Goes on from the goal, away from the centre, so a corpse comes in from its goal's own side.
  // With the centre at (500, 400) and a goal of (800, 400) the direction is (1, 0), giving y 400
  // and x 800 + START_BEYOND. The clamp below then limits each axis by itself, which can bend a
  // slanted path.
  const vector2 start = goal.add(goal.subtract(centre).normalized().cmult(START_BEYOND));
  return {std::clamp(start.x, magicres::left() - START_MARGIN, magicres::right() + START_MARGIN),
          std::clamp(start.y, magicres::top() - START_MARGIN, magicres::bottom() + START_MARGIN)};
}

// The limits themselves count as "v": 45 and 135 give "v", 44 and 136 give "h". It expects an
// angle from 0 up to 360, which angleFrom delivers.
std::string cutForAngle(double a) {
  return (a >= 45 && a <= 135) || (a >= 225 && a <= 315) ? "v" : "h";
}

double angleFrom(const vector2& corpse, const vector2& touch) {
  double a = std::atan2(touch.y - corpse.y, touch.x - corpse.x) * 180 / kPi;
  // atan2 gives -180 to 180, so the upper half comes out negative. A touch straight above the
  // corpse gives -90, which becomes 270 and so a "v" cut; one straight to its right stays 0 and
  // gives "h".
  if (a < 0) a += 360;
  return a;
}

std::string buyText(int powerup) {
  const auto name = realm_entity::powerupName(powerup);
  const auto cost = realm_entity::powerupCost(powerup);
  // An index without a name or a cost gives an empty text rather than a question with a hole in
  // it.
  if (!name || !cost) return {};
  const char* article = powerup == realm_entity::POWERUP_SUPERNOVA ? "an" : "a";
  return "You found " + std::string(article) + " " + std::string(*name) + ". Do you want to use " +
         std::to_string(*cost) + " Photons to break the shadow orb open?";
}

// ---------------------------------------------------------------- building

void Screen::build() {
  if (Raudio::hasCurrent()) raudio().playBgm(MUSIC);
  // remaining counts what this visit may still lay out, while the saved realm_entities falls only
  // when a corpse is sliced. Corpses left unsliced therefore stay in the stock for the next visit.
  // A negative saved value counts as none.
  stockAtEntry = remaining = std::max(0, static_cast<int>(misc_get("realm_entities")));
  contentSource = contentOverride();
  if (!contentSource) contentSource = [](int n) { return realm_entity::graveyardGetPowerup(n); };

  buildBackground();
  for (auto& layer : layers) layer = eng::Group::make(this);
  uiLayer = eng::Group::make(this);
  buildBackButton();
  buildPhotonCounter();
  buildPowerupCounters();
  buildHelpButton();
  particles = rveyra_particles::create();
  insert(particles);
  buildLootMeter();

  popup = popup_inapp::create({.realm = true});
  insert(popup);
  popup->x = magicres::CENTER_X;
  popup->y = magicres::CENTER_Y;

  // The callbacks are stored on the screen itself or on its children, so a strong pointer would
  // form a cycle and keep the screen alive. Each one locks the weak pointer and does nothing once
  // the screen has gone.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  addShoutout("onSuccessfulPurchase", [weak](const nlohmann::json& args) {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).onSuccessfulPurchase(args);
  });
  onClean = [weak] {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).cleanUp();
  };
  // Comes last, since the tutorial is opened over a screen whose parts must already exist. The
  // help button opens the same card again later.
  if (misc_get(tutpopups::FLAG_GRAVEYARD) != 1) showTutorial();
}

void Screen::buildBackground() {
  bg = eng::Image::make(this, "imgs/realm/bg.jpg");
  bg_brighter = eng::Image::make(this, "imgs/realm/bg_brighter.jpg");
  for (auto* img : {bg.get(), bg_brighter.get()}) {
    img->x = magicres::CENTER_X;
    img->y = magicres::CENTER_Y;
    if (img->width > 0) img->setScale(magicres::width() / img->width);
  }
  // The swipes: every touch that no corpse takes lands here.
  bg->isHitTestable = true;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  bg->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<Screen&>(*me).onBackgroundTouch(ev);
  });
  flash = magicres::newFullScreenRect(this);
  flash->setFillColor(255, 255, 255);
  flash->alpha = 0;
  ambiance = eng::Group::make(this);
  // Nine tiles around the group's origin reach one and a half tiles each way. placeAmbiance moves
  // the group at most half a tile from the centre, so at least one whole tile is left covering
  // each side.
  for (int row = -1; row <= 1; ++row)
    for (int col = -1; col <= 1; ++col) {
      auto tile = eng::Image::make(ambiance.get(), "imgs/ambiance.png");
      tile->x = col * tile->width;
      tile->y = row * tile->height;
    }
  ambiancePos_ = {magicres::CENTER_X, magicres::CENTER_Y};
  placeAmbiance();
}

// The picture stands at ambiancePos_; drawn as a tiling, the tile nearest the
// centre is all that needs placing.
void Screen::placeAmbiance() {
  const eng::Node& tile = *ambiance->child(0);
  // Moves a position by whole tiles into the half tile either side of the centre, where the tiling
  // looks the same. With centre 500 and size 400, 1300 becomes 500; 250 gives a remainder of -50,
  // which is raised to 350 and lands on 650. A size of 0 is passed through, as fmod could not
  // divide by it.
  auto wrap = [](double at, double centre, double size) {
    if (size <= 0) return at;
    const double off = std::fmod(at - centre + size / 2, size);
    return centre - size / 2 + (off < 0 ? off + size : off);
  };
  ambiance->x = wrap(ambiancePos_.x, magicres::CENTER_X, tile.width);
  ambiance->y = wrap(ambiancePos_.y, magicres::CENTER_Y, tile.height);
}

void Screen::buildBackButton() {
  btnBack = menu_exits::newBackButton(menu_exits::MARGINED_INSET_X, menu_exits::MARGINED_INSET_Y);
  uiLayer->insert(btnBack);
}

void Screen::buildPhotonCounter() {
  photonGroup = eng::Group::make(this);
  photonIcon = eng::Image::make(photonGroup.get(), "imgs/icon_photon.png");
  photonText =
      eng::Text::make(photonGroup.get(), "0", 0, 0, gfonts::fonts().vezus, kCounterTextSize);
  photonText->setFillColor(255, 255, 255);
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/upgrades/add.png";
  o.icon_glow = "imgs/upgrades/add_glow.png";
  o.glow_notint = true;
  o.hitHeight = kAddHitHeight;
  btnAdd = veyra_ui::newButton(o);
  photonGroup->insert(btnAdd);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnAdd->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).showInapp();
  };
  // The counter opens on the saved balance without a timer, so nothing rolls until updatePhotons
  // sets a new goal.
  photons.shown = photons.goal = photons_getAmt();
  setDisplayPhotons(photons.shown);
}

// Right to left from the screen's edge: the photon icon, the balance, the add
// button.
void Screen::layOutPhotonCounter() {
  // Each item is placed from the half width of the one to its right, so a longer number pushes the
  // add button left. That is why setDisplayPhotons runs this after every change of the text.
  const double y = magicres::top() + kCounterY;
  photonIcon->x = magicres::right() - kCornerMargin - photonIcon->width / 2;
  photonIcon->y = y;
  photonText->x = photonIcon->x - photonIcon->width / 2 - kCounterGap - photonText->width / 2;
  photonText->y = y;
  btnAdd->x = photonText->x - photonText->width / 2 - kCounterGap - btnAdd->icon->width / 2;
  btnAdd->y = y;
}

void Screen::buildPowerupCounters() {
  // Centres the column: five counters 80 apart start 160 above the centre and end 160 below it.
  const double firstY = magicres::CENTER_Y - kPowerupStep * (kCounterOrder.size() - 1) / 2.0;
  for (std::size_t i = 0; i < kCounterOrder.size(); ++i) {
    PowerupCounter c;
    c.id = kCounterOrder[i];
    c.icon = eng::Image::make(this, "imgs/buttons/btn_powerup_" + c.id + ".png");
    c.icon->x = magicres::right() - kCornerMargin - c.icon->width / 2;
    c.icon->y = firstY + kPowerupStep * static_cast<double>(i);
    c.count.shown = c.count.goal = powerup_getAmt(c.id);
    c.text = eng::Text::make(this, wholeText(c.count.shown), 0, c.icon->y, gfonts::fonts().vezus,
                             kPowerupTextSize);
    c.text->setFillColor(255, 255, 255);
    // The counter has to be in the list before setDisplayPowerup is called, because that finds it
    // by id through counterFor and would otherwise leave its text unplaced.
    powerupCounters.push_back(std::move(c));
    setDisplayPowerup(powerupCounters.back().id, powerupCounters.back().count.shown);
  }
}

void Screen::buildHelpButton() {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/realm/qmark.png";
  o.icon_glow = "imgs/realm/qmark_glow.png";
  o.glow_notint = true;
  btnHelp = veyra_ui::newButton(o);
  insert(btnHelp);
  btnHelp->x = magicres::right() - kCornerMargin - btnHelp->icon->width / 2;
  btnHelp->y = magicres::bottom() - kCornerMargin - btnHelp->icon->height / 2;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnHelp->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).showTutorial();
  };
}

void Screen::buildLootMeter() {
  lootGroup = eng::Group::make(this);
  lootGroup->x = magicres::left() + kCornerMargin;
  lootGroup->y = magicres::bottom() - kLootFromBottom;
  // Local x 0 is the left cap's centre.
  auto label = eng::Text::make(lootGroup.get(), "LOOT METER", 0, -kLootLabelGap - kBarH / 2,
                               gfonts::fonts().mondabold, kLootLabelSize);
  label->setFillColor(255, 255, 255);
  label->anchorX = 0;
  auto bar = eng::Rect::makeFromEdges(lootGroup.get(), 0, -kBarH / 2, kBarW, kBarH);
  bar->setFillColor(0, 0, 0);
  lootFill = eng::Image::make(lootGroup.get(), "imgs/upgrades/bar_fill.png");
  lootCapLeft = eng::Image::make(lootGroup.get(), "imgs/upgrades/bar_end.png");
  lootCapRight = eng::Image::make(lootGroup.get(), "imgs/upgrades/bar_end.png");
  lootCapRight->xScale = -1;
  lootCapLeft->x = lootCapLeft->width / 2;
  label->x = 0;
  redrawLootMeter();
}

void Screen::redrawLootMeter() {
  const double left = lootCapLeft->x;
  // The right cap marks the level: it stands LOOT_CAP_START from the left cap when empty and
  // LOOT_CAP_TRAVEL further when full. cur_ratio is the level being shown, which a tween may still
  // be moving towards ratio.
  lootCapRight->x = left + LOOT_CAP_START + LOOT_CAP_TRAVEL * cur_ratio;
  lootFill->isVisible = cur_ratio > 0;
  if (!lootFill->isVisible) return;
  // The fill runs between the caps' inner sides and is stretched from its middle. With from at 30
  // and to at 180 it is centred on 105 and scaled by 150 / 15 = 10.
  const double from = left + kCapInset, to = lootCapRight->x - kCapInset;
  lootFill->x = (from + to) / 2;
  lootFill->xScale = (to - from) / kFillPictureW;
}

// ---------------------------------------------------------------- counters

void Screen::updatePhotons(double target) {
  // Rolling starts from the number on screen and not from the old goal, so a second change in
  // mid-roll carries on without a jump.
  photons.start = photons.shown;
  photons.goal = target;
  photons.timer = rtimer::create(ROLL_MS);
}

void Screen::setDisplayPhotons(double n) {
  photons.shown = n;
  photonText->setText(wholeText(n));
  layOutPhotonCounter();
}

// The pointer leads into powerupCounters and holds only while that list does not grow, which it
// does in buildPowerupCounters alone. Callers must expect null for an id that has no counter.
PowerupCounter* Screen::counterFor(const std::string& id) {
  for (auto& c : powerupCounters)
    if (c.id == id) return &c;
  return nullptr;
}

void Screen::updatePowerups(const std::string& id, double amt) {
  PowerupCounter* c = counterFor(id);
  if (!c) return;
  c->count.start = c->count.shown;
  c->count.goal = amt;
  c->count.timer = rtimer::create(ROLL_MS);
}

void Screen::setDisplayPowerup(const std::string& id, double n) {
  PowerupCounter* c = counterFor(id);
  if (!c) return;
  c->count.shown = n;
  c->text->setText(wholeText(n));
  c->text->x = c->icon->x - c->icon->width / 2 - kPowerupTextGap - c->text->width / 2;
}

void Screen::rollCount(RollingCount& c, const std::function<void(double)>& show, double dt) {
  if (!c.timer) return;
  c.timer->tick(dt);
  const double r = c.timer->getRatio();
  // From 100 to 150 at a ratio of 0.5 this shows 125. The number is shown before the timer is
  // dropped, so the step that reaches ratio 1 still puts the goal itself on screen.
  show(std::floor(c.start + r * (c.goal - c.start)));
  if (r >= 1) c.timer.reset();
}

void Screen::rollCounters(double dt) {
  rollCount(
      photons, [this](double n) { setDisplayPhotons(n); }, dt);
  for (auto& c : powerupCounters) {
    const std::string id = c.id;
    rollCount(
        c.count, [this, id](double n) { setDisplayPowerup(id, n); }, dt);
  }
}

void Screen::onSuccessfulPurchase(const nlohmann::json&) {
  // The balance is read back from the record, so the purchase's arguments are not needed here.
  updatePhotons(photons_getAmt());
}

vector2 Screen::photonIconPoint() const {
  return positionOf(*photonIcon);
}

// ---------------------------------------------------------------- effects

void Screen::flashScreen() {
  // Only starts the clock; frame turns it into the white rectangle's alpha. A second call during a
  // flash starts it again from full white.
  flashTimer = rtimer::create(FLASH_MS);
}

void Screen::createRemains(double x, double y) {
  rveyra_particles::RemainsSpec dust;
  // The particles are placed in their own group's coordinates, while callers give content
  // coordinates.
  const eng::Vec2 at = particles->contentToLocal({x, y});
  dust.x = at.x;
  dust.y = at.y;
  dust.r = REMAINS_RADIUS;
  particles->createBlackDustRemains(dust);
}

void Screen::showPhotonMove(const vector2& from, std::optional<vector2> to) {
  // Without a target the glows fly to the photon icon. They leave 50 ms apart and take 350 ms
  // each, so with five of them the first lands at 350 ms and the last at 550 ms.
  const vector2 goal = to.value_or(photonIconPoint());
  const int k = draw(kMoveGlowsMin, kMoveGlowsMax);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  for (int i = 0; i < k; ++i) {
    auto glow = eng::Image::make(this, kSmallGlow);
    const vector2 off = vector2(draw(kMoveSpreadMin, kMoveSpreadMax), 0).rotate(draw(1, 360));
    glow->x = from.x + off.x;
    glow->y = from.y + off.y;
    eng::TweenProps fly;
    fly.x = goal.x;
    fly.y = goal.y;
    std::weak_ptr<eng::Node> weakGlow = glow;
    // The first glow to land starts the counter rolling, once for the whole swarm. The photons
    // must be in the record by then, since the new goal is read from it at that moment.
    const bool first = i == 0;
    life_.tweenTo(
        glow, fly,
        timed(kMoveGlowMs, kMoveGlowStep * i, eng::Ease::OutQuad, [weak, weakGlow, first] {
          if (auto g = weakGlow.lock()) g->removeSelf();
          if (auto me = weak.lock(); me && first)
            static_cast<Screen&>(*me).updatePhotons(photons_getAmt());
        }));
  }
}

void Screen::showTextEffect(const std::string& strn, double x, double y) {
  auto text = eng::Text::make(this, strn, x, y, gfonts::fonts().vezus, kTextEffectSize);
  text->setFillColor(255, 255, 255);
  // x is the left edge of the text, so a caller who wants it centred has to subtract half its
  // width, as loot_calcAndShowPrize does. The text stands still for 500 ms, then rises and fades
  // for 700 ms.
  text->anchorX = 0;
  eng::TweenProps away;
  away.alpha = 0;
  away.y = y - kTextEffectRise;
  std::weak_ptr<eng::Node> weakText = text;
  life_.tweenTo(text, away, timed(kTextEffectFade, kTextEffectWait, eng::Ease::Linear, [weakText] {
                  if (auto t = weakText.lock()) t->removeSelf();
                }));
}

void Screen::showLightDestroyAnim(const entity::LightDestroyRequest& req) {
  // All the glows' callbacks share this one copy, which outlives the request. It may hold no
  // function, so it is tested before the call.
  auto done = std::make_shared<std::function<void()>>(req.onComplete);
  for (int i = 0; i < kDestroyGlows; ++i) {
    const vector2 dir = vector2(0, -1).rotate(draw(1, 360));
    // The glows start outside the circle and close in on its rim: with a radius of 50 they begin
    // 70 to 110 from the centre and end at 50. All take the same time, so the first one's end can
    // stand for the whole group when onComplete is called.
    const double far = req.r + draw(kDestroyNearMin, kDestroyNearMax);
    auto glow = eng::Image::make(this, kSmallGlow);
    glow->x = req.x + dir.x * far;
    glow->y = req.y + dir.y * far;
    eng::TweenProps in;
    in.x = req.x + dir.x * req.r;
    in.y = req.y + dir.y * req.r;
    std::weak_ptr<eng::Node> weakGlow = glow;
    const bool first = i == 0;
    life_.tweenTo(glow, in, timed(kDestroyMs, 0, eng::Ease::OutQuad, [weakGlow, first, done] {
                    if (auto g = weakGlow.lock()) g->removeSelf();
                    if (first && *done) (*done)();
                  }));
  }
}

void Screen::showPowerupAnimation(const entity::PowerupAnimRequest& req) {
  PowerupCounter* c = counterFor(req.powerup);
  auto glow = eng::Image::make(uiLayer.get(), "imgs/realm/" + req.powerup + "_glow.png");
  glow->x = req.x;
  glow->y = req.y;
  glow->setScale(req.scale);
  if (!c) return;
  eng::TweenProps fly;
  fly.x = c->icon->x;
  fly.y = c->icon->y;
  fly.alpha = kPowerupFlyAlpha;
  // Shrinks or grows the glow to the icon's width: an icon of 60 and a picture of 120 give 0.5. A
  // picture without a width keeps a scale of 1 instead of dividing by zero.
  const double s = glow->width > 0 ? c->icon->width / glow->width : 1;
  fly.xScale = fly.yScale = s;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  std::weak_ptr<eng::Node> weakGlow = glow;
  const std::string id = req.powerup;
  life_.tweenTo(glow, fly,
                timed(kPowerupFly, kPowerupWait, eng::Ease::OutQuad, [weak, weakGlow, id] {
                  // The counter starts to roll when the glow arrives at its icon, with the amount
                  // read from the record at that moment.
                  if (auto me = weak.lock())
                    static_cast<Screen&>(*me).updatePowerups(id, powerup_getAmt(id));
                  if (auto g = weakGlow.lock()) g->removeSelf();
                }));
}

// ---------------------------------------------------------------- dialogs

void Screen::showPopup(const DialogOptions& opts) {
  // frame passes this flag to each corpse's tick, so the field knows that a question is open.
  hasPopup = true;
  popup_confirm::Options o;
  o.text = opts.text;
  o.yes_text = opts.choice ? "Yes" : "OK";
  o.no_text = opts.no_text;
  o.no_icon = opts.no_icon;
  o.no_icon_glow = opts.no_icon_glow;
  o.w = opts.w;
  o.h = opts.h;
  o.text_yOff = opts.text_yOff;
  o.btn_yOff = opts.btn_yOff;
  o.btn_yes_xOff = opts.btn_yes_xOff;
  o.btn_no_xOff = opts.btn_no_xOff;
  o.yesUponExit = opts.yesUponExit;
  o.yesOnExit = opts.yesOnExit;
  o.singular = opts.singular;
  auto dialog = popup_confirm::create(o);
  if (opts.w) popup_parts::fitDialog(*dialog, *opts.w);
  insert(dialog);
  dialog->x = magicres::CENTER_X;
  dialog->y = magicres::CENTER_Y;
  dialog->show();

  std::weak_ptr<eng::Node> weak = weak_from_this();
  auto me = [weak]() -> Screen* {
    auto s = weak.lock();
    return s ? static_cast<Screen*>(s.get()) : nullptr;
  };
  // Each answer acts once, however the dialog reports it.
  auto answered = std::make_shared<bool>(false);
  // The yes and no wrappers share one flag, so whichever answer comes first also shuts out the
  // other. The flag is set before the answer runs, so an answer that leads back into the dialog
  // cannot repeat itself.
  auto once = [answered](const std::function<void()>& fn) {
    return [answered, fn] {
      if (*answered) return;
      *answered = true;
      if (fn) fn();
    };
  };
  const std::function<void()> yes = opts.yes, no = opts.no;
  const bool choice = opts.choice;
  dialog->yesFunc = once([me, yes] {
    if (Screen* s = me()) s->hasPopup = false;
    if (yes) yes();
  });
  // In a yes-or-no question, no only closes the matter and opts.no is not called. opts.no runs
  // only in a dialog without a choice, where that button is an offer of its own, such as the one
  // to get more photons.
  dialog->noFunc = once([me, no, choice] {
    if (choice) {
      if (Screen* s = me()) s->hasPopup = false;
    } else if (no) {
      no();
    }
  });
  dialog->destroyFunc = [me] {
    if (Screen* s = me()) {
      s->hasPopup = false;
      s->popup_c.reset();
    }
  };
  popup_c = dialog;
}

void Screen::openBuyDialog(const std::shared_ptr<Corpse>& corpse) {
  if (!corpse || !corpse->powerup.hasPowerup()) return;
  DialogOptions o;
  o.text = buyText(corpse->powerup.powerup);
  o.choice = true;
  o.yesOnExit = true;
  // The question runs to five lines; the panel stands tall enough for them.
  o.h = kBuyH;
  o.text_yOff = kBuyTextYOff;
  o.btn_yOff = kBuyButtonsYOff;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  std::weak_ptr<Corpse> weakCorpse = corpse;
  // The dialog can outlast the corpse or the screen; if either has gone when yes is pressed,
  // nothing is charged.
  o.yes = [weak, weakCorpse] {
    auto me = weak.lock();
    auto c = weakCorpse.lock();
    if (me && c) static_cast<Screen&>(*me).buy(c);
  };
  showPopup(o);
}

void Screen::buy(const std::shared_ptr<Corpse>& corpse) {
  const int index = corpse->powerup.powerup;
  const auto id = realm_entity::powerupId(index);
  const auto cost = realm_entity::powerupCost(index);
  if (!id || !cost) return;
  // The balance is checked when the player says yes and not when the question opens. A balance
  // equal to the cost is enough and leaves 0. A shortage changes nothing in the record and leaves
  // the corpse waiting, so it can be tapped again.
  if (photons_getAmt() < *cost) {
    DialogOptions o;
    o.text = SHORT_TEXT;
    o.no_text = "Get more Photons";
    o.no_icon = "imgs/upgrades/purchase.png";
    o.no_icon_glow = "imgs/upgrades/purchase_light.png";
    o.w = kShortW;
    o.h = kShortH;
    o.text_yOff = 18;
    o.btn_yOff = -18;
    o.btn_yes_xOff = -46;
    o.btn_no_xOff = -28;
    o.yesUponExit = true;
    std::weak_ptr<eng::Node> weak = weak_from_this();
    o.no = [weak] {
      if (auto me = weak.lock()) static_cast<Screen&>(*me).showInapp();
    };
    showPopup(o);
    return;
  }
  // The cost and the power-up go into the record together, in one save: a
  // crash between two saves would hand out a free power-up.
  photons_addAmt(-*cost, false);
  powerup_addAmt(*id, 1);
  updatePhotons(photons_getAmt());
  // Marks the corpse as taken only after the payment and the power-up are in the record; until
  // then onCorpseTouch would still accept a tap on it.
  corpse->get();
}

void Screen::showInapp() {
  popup->toFront();
  popup->show();
}

// ---------------------------------------------------------------- the field

vector2 Screen::drawGoal() {
  // Only the quadrants with the fewest corpses are drawn from, which spreads them over the field.
  // Counts of 1, 0, 0, 1 leave quadrants 2 and 3 as candidates.
  const int least = *std::min_element(spawnCounts.begin(), spawnCounts.end());
  std::vector<int> candidates;
  for (int q = 0; q < QUADRANTS; ++q)
    if (spawnCounts[static_cast<std::size_t>(q)] == least) candidates.push_back(q + 1);
  vector2 goal;
  for (int n = 1; n <= GOAL_DRAWS; ++n) {
    const int q =
        candidates[static_cast<std::size_t>(draw(1, static_cast<int>(candidates.size())) - 1)];
    const Box b = goalBox(q);
    goal = {static_cast<double>(drawWithin(b.xFrom, b.xTo)),
            static_cast<double>(drawWithin(b.yFrom, b.yTo))};
    // The last draw is taken even when it is crowded, so the search always ends and a full field
    // still gets a goal.
    if (n == GOAL_DRAWS) break;
    const bool crowded = std::any_of(entities.begin(), entities.end(), [&](const auto& c) {
      return c->epos.subtract(goal).magnitude() < GOAL_SPACING;
    });
    if (!crowded) break;
  }
  return goal;
}

void Screen::spawnStep() {
  // Tests the field as well as the stock, so the notice waits until the last corpse has been swept
  // away and not merely laid out. It is reached on every such frame; showNoMoreEntities ignores
  // the repeats.
  if (entities.empty() && remaining == 0) showNoMoreEntities();
  // At most one corpse is laid out in a frame, so an empty field fills over several frames.
  if (static_cast<int>(entities.size()) >= MAX_ON_FIELD || remaining <= 0) return;
  remaining -= 1;
  const int layer = draw(1, static_cast<int>(LAYER_RATIOS.size()));
  const vector2 goal = drawGoal();
  // Counted by where the goal lies, not by the quadrant drawn. sweepOne works it out the same way
  // from epos, so each corpse is taken off the count it was added to.
  spawnCounts[static_cast<std::size_t>(magicres::getQuadrant(goal.x, goal.y) - 1)] += 1;
  const vector2 start = startPointFor(goal);
  createEntity(start, goal, contentSource(lootCounter), layer);
}

std::shared_ptr<Corpse> Screen::createEntity(const vector2& spos, const vector2& epos,
                                             const Content& content, int layer) {
  // Layers are numbered from 1 and index both layers and LAYER_RATIOS; the clamp keeps a stray
  // number from reading outside them.
  layer = std::clamp(layer, 1, static_cast<int>(LAYER_RATIOS.size()));
  realm_entity::NewOptions o;
  o.spos = spos;
  o.epos = epos;
  o.powerup = content;
  o.lgref = this;
  o.parent = layers[static_cast<std::size_t>(layer - 1)].get();
  auto corpse = realm_entity::create(o);
  corpse->psystem = particles;
  corpse->dgroup->tag = CORPSE_TAG;
  corpse->dgroup->setScale(LAYER_RATIOS[static_cast<std::size_t>(layer - 1)]);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  std::weak_ptr<Corpse> weakCorpse = corpse;
  // The corpse's own group holds this listener, so it refers to the corpse weakly. A touch that
  // returns false here is left for the background.
  corpse->dgroup->addTouchListener([weak, weakCorpse](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<Screen&>(*me).onCorpseTouch(weakCorpse, ev);
  });
  entities.push_back(corpse);
  return corpse;
}

void Screen::sweepOne() {
  // Takes one corpse a frame, after the walk that ticks them has finished, so the list does not
  // lose an element while it is being walked. Others that are flagged wait for the following
  // frames.
  auto it = std::find_if(entities.begin(), entities.end(),
                         [](const auto& c) { return c && c->deleteFlag; });
  if (it == entities.end()) return;
  auto corpse = *it;
  entities.erase(it);
  auto& count = spawnCounts[static_cast<std::size_t>(
      magicres::getQuadrant(corpse->epos.x, corpse->epos.y) - 1)];
  count = std::max(0, count - 1);
  corpse->r_destroy();
}

void Screen::showNoMoreEntities() {
  // spawnStep calls this on every frame while the field is empty, so an image already standing
  // ends the call.
  if (nomore_img) return;
  // The dimming belongs to the first showing only. After the tutorial has removed the image a
  // later call brings back the image alone, over the backdrop that stayed.
  if (!nomoreShownOnce_) {
    nomore_bg = magicres::newFullScreenRect(layers[1].get());
    nomore_bg->setFillColor(0, 0, 0);
    nomore_bg->alpha = 0;
    life_.tweenTo(nomore_bg, alphaTo(NOMORE_DIM_ALPHA), timed(NOMORE_FADE_MS));
  }
  nomore_img = eng::Image::make(this, NOMORE_IMAGE);
  nomore_img->x = magicres::CENTER_X;
  nomore_img->y = magicres::CENTER_Y;
  nomore_img->alpha = 0;
  life_.tweenTo(nomore_img, alphaTo(1), timed(NOMORE_FADE_MS));
  // A visit counts as a clearing only if it began with corpses, and only once; entering with an
  // empty stock shows the notice without counting.
  if (!nomoreShownOnce_ && stockAtEntry > 0) {
    clearedCounted_ = true;
    misc_add("realm_cleared", 1);
  }
  nomoreShownOnce_ = true;
}

void Screen::showTutorial() {
  // Clears the notice out of the card's way. With the field still empty, spawnStep puts it back
  // once the card is closed.
  if (nomore_img) {
    nomore_img->removeSelf();
    nomore_img.reset();
  }
  tutpopups::showGraveyardTutorialPopup(this);
}

// ---------------------------------------------------------------- touches

bool Screen::onBackgroundTouch(const eng::TouchEvent& ev) {
  const vector2 at(ev.x, ev.y);
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      // A new touch starts its own trail, whatever an old one under its id
      // left behind.
      swipeInfo[ev.id] = {};
      drawTrail(swipeInfo[ev.id], at);
      break;
    case eng::TouchPhase::Moved:
      drawTrail(swipeInfo[ev.id], at);
      break;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      endTouch(ev.id);
      break;
  }
  return true;
}

void Screen::drawTrail(Trail& trail, const vector2& at) {
  // The newest point goes in front, so the resize drops the oldest. A line then runs from every
  // kept point to the finger: with A, B and C kept and the finger at C, lines go from C, B and A
  // to C. Where they overlap, the trail is thickest near the finger.
  trail.endPoints.insert(trail.endPoints.begin(), at);
  if (trail.endPoints.size() > static_cast<std::size_t>(TRAIL_POINTS))
    trail.endPoints.resize(TRAIL_POINTS);
  for (const vector2& p : trail.endPoints) {
    auto line = eng::Line::make(this, p.x, p.y, at.x, at.y);
    line->strokeWidth = TRAIL_WIDTH;
    line->setStrokeColor(255, 255, 255);
    eng::TweenProps fade;
    fade.alpha = 0;
    fade.strokeWidth = 0;
    std::weak_ptr<eng::Node> weakLine = line;
    life_.tweenTo(line, fade, timed(TRAIL_FADE_MS, 0, eng::Ease::Linear, [weakLine] {
                    if (auto l = weakLine.lock()) l->removeSelf();
                  }));
  }
}

void Screen::endTouch(int id) {
  swipeInfo.erase(id);
  clearBeganTouch();
}

void Screen::clearBeganTouch() {
  // Clears the mark on every corpse, whichever finger set it, so a lifted finger ends all taps in
  // progress.
  for (auto& c : entities) c->beganTouch = false;
}

bool Screen::onCorpseTouch(const std::weak_ptr<Corpse>& weak, const eng::TouchEvent& ev) {
  auto corpse = weak.lock();
  if (!corpse || corpse->destroyed()) return false;
  switch (ev.phase) {
    case eng::TouchPhase::Moved:
      // swipeInfo has an entry only for a touch whose start reached the background. Began returns
      // false below for that reason: a swipe that starts on a corpse is still recorded and can
      // slice it on its first move.
      if (swipeInfo.count(ev.id) && !corpse->killed) slice(corpse, {ev.x, ev.y});
      return true;
    case eng::TouchPhase::Began:
      // A tap counts only if it begins on a corpse that is already open. A swipe that cuts one and
      // lifts over it has no mark, so it does not open the buy dialog by accident.
      if (corpse->killed && !corpse->gotten) corpse->beganTouch = true;
      return false;
    case eng::TouchPhase::Ended:
      // Returning false lets the background finish the touch through endTouch. A tap taken here
      // stops at the corpse, so it clears the marks itself; its old trail entry is replaced when
      // that id begins again.
      if (!corpse->killed || corpse->gotten || !corpse->beganTouch) return false;
      clearBeganTouch();
      if (corpse->powerup.hasPowerup()) openBuyDialog(corpse);
      return true;
    case eng::TouchPhase::Cancelled:
      return false;
  }
  return false;
}

void Screen::slice(const std::shared_ptr<Corpse>& corpse, const vector2& at) {
  if (!corpse || corpse->killed) return;
  // Comes before the saving below, because a prize won by this kill is added to the balance
  // unsaved and relies on the rest of the slice to write it.
  loot_addKill();
  // A corpse laid out beyond the stock (none is, in a visit) takes it no
  // lower than empty.
  misc_set("realm_entities", std::max(0.0, misc_get("realm_entities") - 1), false);
  // Its photons are paid with the save that takes it from the stock, so no
  // crash can take the corpse without its photons; the effects follow once
  // it has fallen open.
  if (corpse->powerup.hasPhotons()) photons_addAmt(*corpse->powerup.photons, false);
  const vector2 pos(corpse->dgroup->x, corpse->dgroup->y);
  // Both points are in content coordinates, which the angle needs; the group's own x and y are
  // relative to its layer.
  const std::string cut = cutForAngle(angleFrom(positionOf(*corpse->dgroup), at));
  std::weak_ptr<eng::Node> weak = weak_from_this();
  std::weak_ptr<Corpse> weakCorpse = corpse;
  // Runs once the corpse has opened, when the screen or the corpse may already be gone. Only the
  // effects and get() depend on it, so skipping it loses no photons.
  corpse->kill(cut, [weak, weakCorpse, at] {
    auto me = weak.lock();
    auto c = weakCorpse.lock();
    if (!me || !c) return;
    auto& s = static_cast<Screen&>(*me);
    if (c->powerup.hasPowerup()) return;  // it waits to be bought
    if (c->powerup.hasPhotons()) {
      const int amt = *c->powerup.photons;
      s.showPhotonMove(positionOf(*c->dgroup));
      c->get();
      s.showTextEffect("+" + std::to_string(amt), at.x, at.y);
      return;
    }
    c->get();
  });
  playSound(SLICE_SOUND);
  misc_add("looted_corpses", 1);
  // spawnStep hands this count to contentSource, so what a corpse holds can depend on how many
  // were sliced before it was laid out.
  lootCounter += 1;
}

// ---------------------------------------------------------------- loot meter

void Screen::loot_addKill() {
  kill_count += 1;
  // The cast makes the division fractional; between whole numbers every kill short of the full
  // meter would give 0.
  loot_showFill(static_cast<double>(kill_count) / LOOT_SLICES, true);
  if (kill_count >= LOOT_SLICES) {
    loot_calcAndShowPrize();
    kill_count = 0;
    loot_showFill(0, false);
  }
}

void Screen::loot_showFill(double to, bool animate) {
  // An older tween would go on writing cur_ratio against the new target, so it is cancelled before
  // either way of setting the level.
  life_.cancelTween(fillTween_);
  fillTween_ = 0;
  ratio = to;
  if (!animate) {
    cur_ratio = to;
    animating = false;
    redrawLootMeter();
    return;
  }
  animating = true;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // The tween writes straight into this member, so it must not run on after the screen is gone;
  // life_ owns it, and cleanUp ends life_.
  fillTween_ = life_.tweenValue(&cur_ratio, to, timed(LOOT_FILL_MS, 0, eng::Ease::Linear, [weak] {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).animating = false;
  }));
}

void Screen::loot_calcAndShowPrize() {
  const int n = draw(LOOT_PRIZE_MIN, LOOT_PRIZE_MAX);
  lootPaid.push_back(n);
  // The middle of the bar at half its cap travel, raised to the label's height, turned from the
  // meter group's coordinates into content ones for the effects.
  const eng::Vec2 at = lootGroup->localToContent(
      {lootCapLeft->x + (LOOT_CAP_START + LOOT_CAP_TRAVEL) / 2, -kBarH / 2 - kLootLabelGap});
  const std::string strn = "+" + std::to_string(n);
  showTextEffect(strn, at.x - eng::measureWidth(gfonts::fonts().vezus, kTextEffectSize, strn) / 2,
                 at.y);
  // Saved by the slice that filled the meter, with the corpse it took.
  photons_addAmt(n, false);
  // Follows the credit, because the first glow to land reads the balance it should roll to.
  showPhotonMove({at.x, at.y});
}

// ---------------------------------------------------------------- the frame

void Screen::frame(double dt) {
  // Written as a negation so that a dt that is not a number, for which every comparison is false,
  // becomes 0 just like a negative one.
  if (!(dt >= 0)) dt = 0;
  frameCount += 1;
  ambiancePos_.x += kAmbianceDriftX * dt / 1000;
  ambiancePos_.y += kAmbianceDriftY * dt / 1000;
  if (ambiancePos_.x > kAmbianceWrap) ambiancePos_.x = kAmbianceRestart;
  if (ambiancePos_.y > kAmbianceWrap) ambiancePos_.y = kAmbianceRestart;
  placeAmbiance();

  // While the card is open only the ambiance and the card move. Spawning, corpses, particles and
  // rolling counters stand still and pick up where they were, since their time comes from dt.
  if (tutorialOpen()) {
    if (auto card = tutorial.tutorial_popup.lock()) card->tick(dt);
    return;
  }
  popup->tick(dt);
  const double now = eng::nowMs();
  // A sine wave between 0 and 1: a quarter of the way through PULSE_MS gives 1, three quarters
  // gives 0. It follows the clock and not dt, so a pause does not shift its phase.
  bg_brighter->alpha = 0.5 + 0.5 * std::sin(2 * kPi * std::fmod(now, PULSE_MS) / PULSE_MS);
  spawnStep();
  if (flashTimer) {
    flashTimer->tick(dt);
    // Fades from full white to nothing: a quarter of the way through, the alpha is 0.75.
    flash->alpha = 1 - flashTimer->getRatio();
    if (flashTimer->isFinished()) {
      flashTimer.reset();
      flash->alpha = 0;
    }
  } else {
    flash->alpha = 0;
  }
  entity::walkStartingLength(entities, [&](std::shared_ptr<Corpse>& c) {
    if (c) c->tick(dt, hasPopup);
  });
  sweepOne();
  redrawLootMeter();
  if (animating) {
    // Sparks follow the right cap while the level moves. The cap was placed by the redraw just
    // above; its position goes through content coordinates into those of the particles.
    const eng::Vec2 at =
        particles->contentToLocal(lootGroup->localToContent({lootCapRight->x, lootCapRight->y}));
    particles->spewFountain(at.x, at.y, {kLootSpew.r * 255, kLootSpew.g * 255, kLootSpew.b * 255});
  }
  particles->tick(dt);
  rollCounters(dt);
}

bool Screen::onBack() {
  if (handledBack) return false;
  // The local copy keeps the dialog alive while it closes, since its destroyFunc lets go of
  // popup_c.
  if (auto dialog = popup_c) {
    // Closed without choosing: neither answer runs.
    dialog->yesFunc = nullptr;
    dialog->noFunc = nullptr;
    dialog->handleBack();
    popup_c.reset();
    return true;
  }
  if (tutorialOpen()) {
    if (auto card = tutorial.tutorial_popup.lock()) card->doClose();
    return true;
  }
  // The press closes what is open first, in the order dialog, tutorial, photon shop; only when
  // none of them takes it does the screen itself leave.
  if (popup->handleBack()) return true;
  return menu_exits::leaveByKey(*this);
}

// Nothing of the visit reaches the screen once it has been left: the
// listeners go, every effect's tween and timer is cancelled and the corpses
// are destroyed with theirs.
void Screen::cleanUp() {
  if (cleaned_) return;
  cleaned_ = true;
  life_.end();
  std::vector<std::shared_ptr<Corpse>> all;
  // The list is emptied before the corpses are destroyed, so nothing that runs during their
  // destruction finds a half-destroyed one in entities.
  all.swap(entities);
  for (auto& c : all)
    if (c) c->r_destroy();
  if (popup_c) {
    popup_c->yesFunc = nullptr;
    popup_c->noFunc = nullptr;
  }
  realm_entity::cleanUp();
}

// ---------------------------------------------------------------- module

std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json&) {
    // build cannot move into the constructor: weak_from_this gives an empty pointer until
    // make_shared has finished, and every callback would then do nothing.
    auto screen = std::make_shared<Screen>();
    screen->build();
    return screen;
  });
}

}  // namespace screen_realm
