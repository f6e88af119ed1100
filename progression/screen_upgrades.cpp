/*
 * Runs a shop scene whose icons are animated by two systems in turn. build() creates the layers,
 * icons and buttons, keeps them as members and wires their callbacks through weak pointers, so
 * that a child's callback does not hold the screen alive. showOpenAnim() flies the icons out with
 * tweens, and each group's tick() takes over its position once doneAnim is set. showOffers() fades
 * the icons, and hiding the offers runs the opening again. frame() passes the elapsed time on to
 * the parts. build() has to run on an object that a shared_ptr already owns.
 */
#include "progression/screen_upgrades.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rng.h"
#include "engine/timer.h"
#include "foundation/gamesettings.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"
#include "progression/debug_buttons.h"
#include "progression/menu_exits.h"

namespace screen_upgrades {

namespace {

using popup_upgrade::Side;
using popup_upgrade::Upgrade;

constexpr double kCornerMargin = 12;
constexpr double kCounterY = 50, kCounterTextSize = 27, kCounterGap = 8, kAddHitHeight = 44;
constexpr double kPurchaseSize = 30, kPurchaseFromBottom = 60;
// The part of a wobble period spent turning the swing axis: with a period of 6000 ms the turn
// takes 4800 ms, which leaves 1200 ms before the next one is due.
constexpr double kSwingTurnShare = 0.8;
// A name is kept this far inside the visible screen, beyond its swing.
constexpr double kNameMargin = 2;

vector2 canvasCentre() {
  return {magicres::CENTER_X, magicres::CENTER_Y};
}

// Hands back the tween's id so that the caller can cancel it; leaving out done means no callback
// at the end.
eng::TweenId tweenProps(const std::shared_ptr<eng::Node>& node, const eng::TweenProps& props,
                        double ms, double delay, std::function<void()> done = nullptr) {
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  o.onComplete = std::move(done);
  return eng::tweenTo(node, props, o);
}

// Only alpha is set, so a fade can run beside a move on the same node, as it does in the opening.
eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

eng::TweenProps moveTo(const vector2& at) {
  eng::TweenProps p;
  p.x = at.x;
  p.y = at.y;
  return p;
}

// How a name is set beside its icon: the words on as few lines as keep it
// within the room between the icon and the screen's edge. A name that cannot
// be set so in a few lines (a long single word on the cramped side) goes on
// one line above its icon instead.
struct NameLayout {
  std::vector<std::string> lines;
  bool under = false;
};

constexpr std::size_t kMostNameLines = 3;
constexpr double kNameLineStep = 1.1;  // times the size
constexpr double kUnderGap = 6;

// Measures with the font and size that placeName() draws with. The two must stay the same, or
// lines judged to fit would overrun.
double nameWidth(const std::string& text) {
  return eng::measureWidth(gfonts::fonts().vezus, NAME_SIZE, text);
}

// Fills each line greedily and breaks before the word that would take it past room: with a room of
// 100, two words 60 and 50 wide go on two lines. An empty name still gives one line, an empty one.
NameLayout layoutName(std::string_view name, double room) {
  NameLayout l;
  std::string line;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(' ', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string word(name.substr(start, end - start));
    const std::string joined = line.empty() ? word : line + " " + word;
    // The first word of a line is accepted whatever its width, so a long word does not leave an
    // empty line before it. The width check after the loop catches it.
    if (!line.empty() && nameWidth(joined) > room) {
      l.lines.push_back(line);
      line = word;
    } else {
      line = joined;
    }
    start = end + 1;
  }
  l.lines.push_back(line);
  bool fits = l.lines.size() <= kMostNameLines;
  for (const std::string& ln : l.lines) fits = fits && nameWidth(ln) <= room;
  // The single line may be wider than room, so placeName() places it by the screen's edges
  // instead.
  if (!fits) l = {{std::string(name)}, true};
  return l;
}

}  // namespace

// Starts straight above the centre and turns from there: -25 degrees for icon 0, -97 for icon 1,
// -313 for icon 4. Five steps of 72 make a full circle, so the icons are evenly spaced.
vector2 restingOffset(int i) {
  return vector2(0, -ORBIT_RADIUS).rotate(FIRST_ICON_TURN + i * ICON_STEP_TURN);
}

// ------------------------------------------------------------------ icons

void IconGroup::tick(double dt) {
  // Until the opening is over its tweens own x and y. A dt that is not finite would stay in
  // internalTimer and spoil every later position.
  if (!doneAnim || !std::isfinite(dt)) return;
  internalTimer += dt;
  // The offset is zero at the start of a period, so the swing begins just where the opening left
  // the icon. A quarter of the way through it is the full 10 along perpdir, and at three quarters
  // 10 the other way.
  const double phase = std::fmod(internalTimer, wobblingTime) / wobblingTime;
  const vector2 at = canvasCentre().add(goalPos).add(
      perpdir.cmult(WOBBLE * std::sin(2 * std::numbers::pi * phase)));
  x = at.x;
  y = at.y;
  changeDirTimer.tick(dt);
  if (changeDirTimer.isFinished()) {
    turnSwingAxis();
    changeDirTimer.reset();
  }
}

// Turns the axis by a random whole number of degrees. Both components are tweened with the same
// options, so the axis travels along a straight chord and is shorter than a unit vector on the
// way: the swing narrows during a turn, and for a half turn it shrinks to nothing midway.
void IconGroup::turnSwingAxis() {
  const vector2 goal = perpdir.rotate(static_cast<double>(eng::rng().integer(1, 360)));
  eng::TweenOpts o;
  o.time = kSwingTurnShare * wobblingTime;
  // The tweens write through raw pointers into this group, so they are given a weak owner to tie
  // them to its lifetime.
  std::weak_ptr<void> owner = weak_from_this();
  for (eng::TweenId id : axisTweens_) eng::tweens().cancel(id);
  axisTweens_[0] = eng::tweens().value(owner, &perpdir.x, goal.x, o);
  axisTweens_[1] = eng::tweens().value(owner, &perpdir.y, goal.y, o);
}

// ------------------------------------------------------------------ screen

void Screen::build() {
  bg = shiftingbg::create();
  insert(bg);

  // Created ahead of the light, which emits through it, but inserted last so that it lies over the
  // rest.
  particles = rveyra_particles::create();
  glow::Options lightOptions;
  lightOptions.psystem = particles;
  light = glow::create(lightOptions);
  insert(light);
  light->x = magicres::CENTER_X;
  light->y = magicres::CENTER_Y;
  light->setRadius(LIGHT_RADIUS);

  btnBack = menu_exits::newBackButton(menu_exits::MARGINED_INSET_X, menu_exits::MARGINED_INSET_Y);
  insert(btnBack);

  // The popups do not exist yet, which is why updatePhotons() tests each one before raising it.
  updatePhotons();
  buildIcons();
  // Needs the groups that buildIcons() has just stored, since it walks through pgroups without a
  // null check.
  showOpenAnim();
  buildPurchaseButton();
  if (gamesettings::cheatsEnabled())
    debug_buttons::addPhotonArea(*this, [this] { updatePhotons(); });

  popup = popup_inapp::create();
  insert(popup);
  popup->x = magicres::CENTER_X;
  popup->y = magicres::CENTER_Y;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  popup->onHide = [weak] {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).showOpenAnim();
  };

  insert(particles);
  addShoutout("onSuccessfulPurchase", [weak](const nlohmann::json& args) {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).onSuccessfulPurchase(args);
  });
}

void Screen::buildIcons() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  for (int i = 0; i < popup_upgrade::UPGRADE_COUNT; ++i) {
    const Upgrade& u = popup_upgrade::infos[static_cast<std::size_t>(i)];
    auto g = std::make_shared<IconGroup>();
    insert(g);
    g->upgrade = &u;
    g->goalPos = restingOffset(i);
    // Unit length, so that WOBBLE alone sets the reach. The first swings run towards the centre
    // and away from it.
    g->perpdir = g->goalPos.normalized();
    // A random period for each icon keeps them from swinging in step. The same period also times
    // the axis turns.
    g->wobblingTime = static_cast<int>(eng::rng().integer(WOBBLE_MIN_MS, WOBBLE_MAX_MS));
    g->changeDirTimer = rtimer::create(g->wobblingTime);

    const std::string id(u.id);
    g->icon_light = eng::Image::make(g.get(), "imgs/upgrades/" + id + "_light.png");
    g->icon = eng::Image::make(g.get(), "imgs/upgrades/" + id + ".png");
    // The glow underneath takes the icon's touches, faded out or not.
    g->icon_light->isHitTestable = true;

    placeName(*g, u);

    // A touch that ends on the icon or its name opens the upgrade.
    auto onTouch = [weak, id](const eng::TouchEvent& ev) {
      if (ev.phase == eng::TouchPhase::Ended)
        if (auto me = weak.lock()) static_cast<Screen&>(*me).openUpgrade(id);
      // True for the earlier phases as well, so the touch counts as handled from its beginning.
      return true;
    };
    g->icon_light->addTouchListener(onTouch);
    for (std::size_t k = 0; k < g->txt_name->numChildren(); ++k)
      g->txt_name->child(k)->addTouchListener(onTouch);
    pgroups[static_cast<std::size_t>(i)] = g;
  }
}

// The name beside its icon, on the side the catalogue gives, kept on the
// visible screen however far the icon swings.
void Screen::placeName(IconGroup& g, const popup_upgrade::Upgrade& u) {
  // 10 for the swing plus 2 of margin: a name laid out 12 inside the edge still clears it by 2 at
  // the far end of a swing.
  const double reserve = WOBBLE + kNameMargin;
  const double iconX = magicres::CENTER_X + g.goalPos.x;
  const bool left = u.pos == Side::Left;
  // The room runs from the name's inner end, NAME_GAP away from the icon's centre, to the reserve
  // at the screen's edge. For a left name whose icon is 200 from the left edge it is 200 - 56 - 12
  // = 132.
  const double room = left ? iconX - NAME_GAP - (magicres::left() + reserve)
                           : magicres::right() - reserve - (iconX + NAME_GAP);
  const NameLayout layout = layoutName(u.txt, room);
  g.txt_name = eng::Group::make(&g);
  const double step = NAME_SIZE * kNameLineStep;
  // Centres the block of lines on the icon: with a step of 24.2, three lines stand at -24.2, 0 and
  // 24.2, and a single line at 0.
  const double firstY = -step * (static_cast<double>(layout.lines.size()) - 1) / 2;
  for (std::size_t k = 0; k < layout.lines.size(); ++k) {
    auto t = eng::Text::make(g.txt_name.get(), layout.lines[k], 0, firstY + step * k,
                             gfonts::fonts().vezus, NAME_SIZE);
    t->setFillColor(255, 255, 255);
    // Texts are placed by their centre, so half the width turns a distance to an edge into a
    // position.
    const double half = t->width / 2;
    if (layout.under) {
      // Centred above the icon, but never past the screen's edges: below it
      // the next icon's swing would reach the name.
      const double lo = magicres::left() + reserve + half - iconX;
      const double hi = magicres::right() - reserve - half - iconX;
      // Stays centred at 0 unless an edge pushes it aside. A name wider than the screen allows
      // makes lo greater than hi, and std::clamp is undefined for reversed bounds, hence the min
      // and max.
      t->x = std::clamp(0.0, std::min(lo, hi), std::max(lo, hi));
      t->y = -(g.icon->height / 2 + kUnderGap + t->height / 2);
    } else {
      t->x = left ? -NAME_GAP - half : NAME_GAP + half;
    }
  }
}

void Screen::buildPurchaseButton() {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/upgrades/purchase.png";
  o.icon_glow = "imgs/upgrades/purchase_light.png";
  o.glow_notint = true;
  o.text = "Purchase items";
  o.font = gfonts::fonts().vezus;
  o.fontSize = kPurchaseSize;
  btn_inapp = veyra_ui::newButton(o);
  insert(btn_inapp);
  // Worked out from the measured width, so the right end stays 12 inside the screen whatever the
  // caption's length.
  btn_inapp->x = magicres::right() - kCornerMargin - btn_inapp->contentWidth() / 2;
  btn_inapp->y = magicres::bottom() - kPurchaseFromBottom;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btn_inapp->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).showOffers();
  };
}

void Screen::updatePhotons() {
  // The counter is rebuilt whole because each item's place depends on the width of the one to its
  // right, and a new balance changes the text's width.
  if (photonGroup) photonGroup->removeSelf();
  photonGroup = eng::Group::make(this);
  // Right to left from the screen's edge: the photon icon, the balance, the
  // add button.
  photonIcon = eng::Image::make(photonGroup.get(), "imgs/icon_photon.png");
  photonIcon->x = magicres::right() - kCornerMargin - photonIcon->width / 2;
  photonIcon->y = magicres::top() + kCounterY;
  // A fraction is rounded down, so 12.9 shows as 12 and the counter does not promise more than
  // there is.
  const std::string balance = std::to_string(static_cast<long long>(std::floor(photons_getAmt())));
  photonText = eng::Text::make(photonGroup.get(), balance, 0, photonIcon->y, gfonts::fonts().vezus,
                               kCounterTextSize);
  photonText->setFillColor(255, 255, 255);
  // With an icon 30 wide and a text 40 wide, the icon's centre is 27 from the right edge and the
  // text's is 27 + 15 + 8 + 20 = 70 from it.
  photonText->x = photonIcon->x - photonIcon->width / 2 - kCounterGap - photonText->width / 2;

  veyra_ui::ButtonOptions o;
  o.icon = "imgs/upgrades/add.png";
  o.icon_glow = "imgs/upgrades/add_glow.png";
  o.glow_notint = true;
  o.hitHeight = kAddHitHeight;
  btnAdd = veyra_ui::newButton(o);
  photonGroup->insert(btnAdd);
  btnAdd->x = photonText->x - photonText->width / 2 - kCounterGap - btnAdd->icon->width / 2;
  btnAdd->y = photonIcon->y;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  btnAdd->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).showOffers();
  };
  // Above the icons, below any popup.
  if (popup) popup->toFront();
  // The last one raised ends in front: the confirmation over the upgrade popup, and that over the
  // offers.
  if (popup_upgrade) popup_upgrade->toFront();
  if (popup_confirm) popup_confirm->toFront();
}

// Takes a point in content coordinates and converts it to the particle layer's own before spawning
// there.
void Screen::spewWhiteParticles(double px, double py) {
  const eng::Vec2 at = particles->contentToLocal({px, py});
  particles->spewFountain(at.x, at.y, rveyra_particles::kWhite);
}

void Screen::triggerInapp() {
  if (!btn_inapp) return;
  // Runs the handler a touch on the button would run. The copy in fn stays valid even if the
  // handler replaces trigger.
  if (auto fn = btn_inapp->trigger) fn(*btn_inapp);
}

void Screen::onSuccessfulPurchase(const nlohmann::json&) {
  updatePhotons();
}

void Screen::showOffers() {
  popup->toFront();
  popup->show();
  // An opening still under way would bring the icons back behind the offers.
  for (auto& g : pgroups) {
    for (eng::TweenId id : g->animTweens) eng::cancelTween(id);
    // Stored in animTweens so that the next opening can cancel the fade. doneAnim is left alone,
    // so icons that have settled go on swinging as they fade.
    g->animTweens.assign(1, tweenProps(g, alphaTo(0), ICONS_FADE_MS, 0));
  }
}

// Each icon moves out to 1.05 times its distance (157.5 instead of 150) and then settles back.
// With a delay of 2 it starts at 300 ms, overshoots at 700 and rests at 1100. The names and the
// change from glow to picture run from 1000 to 1400 ms for all icons, whatever their delay.
void Screen::showOpenAnim() {
  const vector2 centre = canvasCentre();
  for (auto& g : pgroups) {
    // A leftover tween would pull at x and y as well, and could set doneAnim while the new opening
    // is still moving the icon.
    for (eng::TweenId id : g->animTweens) eng::cancelTween(id);
    g->animTweens.clear();
    g->x = centre.x;
    g->y = centre.y;
    g->alpha = 0;
    g->icon->isVisible = false;
    g->icon->alpha = 0;
    g->icon_light->alpha = 1;
    g->txt_name->alpha = 0;
    g->doneAnim = false;
    g->internalTimer = 0;

    const double d = OPEN_STEP_MS * g->upgrade->delay;
    std::weak_ptr<eng::Node> weak = g;
    auto icon = [weak]() -> IconGroup* {
      auto me = weak.lock();
      return me ? static_cast<IconGroup*>(me.get()) : nullptr;
    };
    auto& t = g->animTweens;
    t.push_back(tweenProps(g, alphaTo(1), OPEN_FADE_MS, d));
    t.push_back(tweenProps(g, moveTo(centre.add(g->goalPos.cmult(OPEN_OVERSHOOT))), OPEN_MOVE_MS, d,
                           [icon] {
                             if (IconGroup* me = icon()) me->icon->isVisible = true;
                           }));
    t.push_back(
        tweenProps(g, moveTo(centre.add(g->goalPos)), OPEN_MOVE_MS, d + OPEN_MOVE_MS, [icon] {
          if (IconGroup* me = icon()) me->doneAnim = true;
        }));
    t.push_back(tweenProps(g->txt_name, alphaTo(1), OPEN_TEXTS_MS, OPEN_TEXTS_AT_MS));
    t.push_back(tweenProps(g->icon, alphaTo(1), OPEN_TEXTS_MS, OPEN_TEXTS_AT_MS));
    t.push_back(tweenProps(g->icon_light, alphaTo(0), OPEN_TEXTS_MS, OPEN_TEXTS_AT_MS));
  }
}

void Screen::openUpgrade(std::string_view id) {
  if (popup_upgrade) {
    // Keeps the old popup from running its destroyFunc, which would empty the slot after the new
    // popup has been put there.
    popup_upgrade->blockDestroyFunc = true;
    popup_upgrade->close();
  }
  // The shared pointer is to the node base, while Ref is a separate base of Screen, so the cast
  // goes through Screen to reach it.
  std::weak_ptr<popup_upgrade::Ref> ref = std::static_pointer_cast<Screen>(shared_from_this());
  // A name before :: is looked up among namespaces and types only, so this finds the namespace
  // although a member has the same name.
  auto p = popup_upgrade::create(id, ref);
  if (!p) return;
  p->x = magicres::CENTER_X;
  p->y = magicres::CENTER_Y;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  p->destroyFunc = [weak] {
    if (auto me = weak.lock()) static_cast<Screen&>(*me).popup_upgrade.reset();
  };
  popup_upgrade = p;
  insert(p);
  p->show();
}

void Screen::frame(double dt) {
  bg->tick(dt);
  light->tick(dt / 2);
  popup->tick(dt);
  glowClock_ += dt;
  // Pulses between 0 and 1 over 3000 ms: 0.5 at the start, 1 at 750 ms and 0 at 2250 ms.
  btn_inapp->icon_glow->alpha =
      0.5 +
      0.5 * std::sin(2 * std::numbers::pi * std::fmod(glowClock_, GLOW_PERIOD_MS) / GLOW_PERIOD_MS);
  for (auto& g : pgroups) g->tick(dt);
  // The local copy keeps the popup alive through its own tick, even if that leads to destroyFunc
  // emptying the member.
  if (auto p = popup_upgrade) p->tick(dt);
  particles->tick(dt);
  // Repeated each frame because opening or raising a popup puts it above the particles.
  particles->toFront();
}

bool Screen::onBack() {
  // Once leaving has been handled, further presses are refused, so the exit happens only once.
  if (handledBack) return false;
  // A popup already on its way out no longer holds the key.
  if (popup_upgrade && !popup_upgrade->closing) {
    popup_upgrade->close();
    return true;
  }
  if (popup->isVisible) {
    popup->handleBack();
    return true;
  }
  return menu_exits::leaveByKey(*this);
}

// ------------------------------------------------------------------ module

std::unique_ptr<SceneModule> makeModule() {
  // build() is separate from the constructor because weak_from_this() yields nothing until
  // make_shared has finished.
  return moduleOf([](const nlohmann::json&) {
    auto screen = std::make_shared<Screen>();
    screen->build();
    return screen;
  });
}

}  // namespace screen_upgrades
