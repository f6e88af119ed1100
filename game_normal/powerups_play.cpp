/*
 * Drop timers and stock buttons both lead to the same creation functions, and a touched orb or a
 * called flare becomes a blast and a recorded use. The orbs, timers and panel live in g.powerups,
 * where an orb is a shared Flight in one of two lists and its callbacks hold it only weakly.
 * install comes first, since it reads the upgrade level that arming uses; tickPowerupOrbs and
 * runDropTimers then advance the orbs and timers by dt. A nova explodes on the touch itself, while
 * the supernova and the flares queue their blasts on g.deferredExplosionCalc from a callback.
 */
#include "game_normal/powerups_play.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine.h"
#include "engine/rng.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "game_normal/game_screen.h"
#include "game_normal/game_trace.h"
#include "game_normal/maingame_combat.h"
#include "game_normal/spawner.h"
#include "gameplay/powerup_looks.h"
#include "gameplay/supernova.h"

namespace powerups_play {

namespace {

constexpr std::array<double, 6> kCuts = {0, 1000, 1500, 2000, 3000, 5000};
constexpr const char* kAllIds[] = {"nova", "wipeout_tap", "wipeout_flick", "wipeout_slash",
                                   "supernova"};

// Replaces the timer with a new one of a freshly drawn length, so no two periods need be equal and
// nothing carries over from the old timer.
void arm(rtimer& t, double base, int level) {
  const auto [lo, hi] = dropPeriodRange(base, level);
  t = rtimer::create(static_cast<double>(eng::rng().integer(lo, hi)));
}

using powerup_looks::alphaTo;
using powerup_looks::timed;

std::vector<std::shared_ptr<Flight>>& listOf(State& s, bool super) {
  return super ? s.supernovas : s.novas;
}

// The exploded flag is set last and tested first, so a second touch on an orb that is still in its
// list does nothing. The flight stays listed here; only rdestroy or reset takes it out.
void touchOrb(game_screen::GameScreen& g, const std::weak_ptr<Flight>& wf, bool super) {
  auto fl = wf.lock();
  if (!fl || fl->orb->exploded) return;
  nova::Orb& orb = *fl->orb;
  raudio().playSfx(super ? "sfx_supernova" : "sfx_explosion");
  if (orb.bomb) g.gameLife().tweenTo(orb.bomb, alphaTo(0), timed(ORB_FADE_MS));
  g.vibrateScreen(VIBRATE_MS);
  if (super) {
    showSupernovaEffect(g, {orb.x, orb.y});
    setUsedAPowerup(g, "supernova");
  } else {
    maingame::callExplosion(g, {orb.x, orb.y, std::nullopt, "", false});
    setUsedAPowerup(g, "nova");
  }
  orb.exploded = true;
}

// Straight-line flight: the start plus the timer's share of the whole way. With spos.x 100,
// dirpos.x 200 and a ratio of 0.25 the orb stands at x 150.
void place(Flight& f) {
  const double r = f.timer.getRatio();
  f.orb->x = f.spos.x + f.dirpos.x * r;
  f.orb->y = f.spos.y + f.dirpos.y * r;
}

bool inList(const std::vector<std::shared_ptr<Flight>>& list, const std::shared_ptr<Flight>& f) {
  return std::find(list.begin(), list.end(), f) != list.end();
}

// Orbs leave the list from inside their own tick (absorption), so the walk
// takes the orbs it began with and skips the ones gone since.
void tickList(std::vector<std::shared_ptr<Flight>>& list, double dt) {
  // The copy shares ownership, so a flight erased during its own tick stays alive until the walk
  // is over.
  const std::vector<std::shared_ptr<Flight>> held = list;
  for (const auto& f : held) {
    if (!inList(list, f)) continue;
    f->orb->tick(dt);
    // Tested again after the tick, which may have absorbed the orb or emptied the list; such an
    // orb must not be moved or destroyed a second time.
    if (f->orb->absorbed() || !inList(list, f)) continue;
    f->timer.tick(dt);
    if (f->timer.isFinished())
      f->orb->rdestroy();
    else
      place(*f);
  }
}

}  // namespace

// Levels outside 0 to 5 are clamped, so the table is never read past its ends.
double summonerCut(int level) {
  return kCuts[static_cast<std::size_t>(std::clamp(level, 0, 5))];
}

// The cut shifts the middle of the range and leaves its width alone. A nova at level 3 gives 22000
// - 2000 = 20000, so the period is drawn from 17000 to 23000 ms.
std::pair<int, int> dropPeriodRange(double base, int summonerLevel) {
  const double mid = base - summonerCut(summonerLevel);
  return {static_cast<int>(mid - DROP_SPREAD_MS), static_cast<int>(mid + DROP_SPREAD_MS)};
}

void reset_novatimer(game_screen::GameScreen& g) {
  arm(g.powerups.novatimer, NOVA_BASE_MS, g.powerups.summonerLevel);
}

void reset_supernovatimer(game_screen::GameScreen& g) {
  arm(g.powerups.supernovatimer, SUPERNOVA_BASE_MS, g.powerups.summonerLevel);
}

void reset_wipeouttimer(game_screen::GameScreen& g) {
  arm(g.powerups.wipeouttimer, WIPEOUT_BASE_MS, g.powerups.summonerLevel);
}

void install(game_screen::GameScreen& g) {
  State& s = g.powerups;
  // Read before the three timers are armed, because each reset function takes its cut from this
  // field.
  s.summonerLevel = upgrade_getUpgradeLevel("lightsummoner");
  reset_novatimer(g);
  reset_supernovatimer(g);
  reset_wipeouttimer(g);
  if (!g.passes.stockPanel) return;
  s.panel = eng::Group::make(g.interface.get());
  // The panel starts hidden. With the right edge at 640 it waits at x 720, and its goal when shown
  // is 588.
  s.panel->x = magicres::right() + PANEL_OFFSCREEN;
  s.panel->y = PANEL_Y;
  s.goal_x = magicres::right() - PANEL_SHOWN;
  setupPowerups(g);
}

// Removes the orbs directly instead of through rdestroy, which would erase from the list this loop
// is walking. The lists are cleared afterwards.
void reset(game_screen::GameScreen& g) {
  State& s = g.powerups;
  for (auto* list : {&s.novas, &s.supernovas}) {
    for (auto& f : *list)
      if (f->orb) f->orb->removeSelf();
    list->clear();
  }
  reset_novatimer(g);
  reset_supernovatimer(g);
  reset_wipeouttimer(g);
}

// ---------------------------------------------------------------------------
// Orbs

void createOrbAt(game_screen::GameScreen& g, bool super, const vector2& at, const std::string& by) {
  nova::Options o;
  o.player = nova::follow(g.field->light);
  o.lgref = &g;
  o.parent = g.effects.get();
  auto fl = std::make_shared<Flight>();
  if (super)
    fl->orb = supernova::create(o);
  else
    fl->orb = nova::create(o);
  // The listener and rdestroy are stored inside the orb that the flight owns. A shared pointer
  // captured there would form a cycle and keep both alive for good.
  const std::weak_ptr<Flight> wf = fl;
  fl->orb->hitbox->addTouchListener([&g, wf, super](const eng::TouchEvent& ev) {
    if (ev.phase == eng::TouchPhase::Began) touchOrb(g, wf, super);
    return false;  // the field under it takes the same touch as a tap
  });
  fl->orb->rdestroy = [&g, wf, super] {
    // The locked pointer keeps the flight alive after the erase, which may drop the list's last
    // reference, so removeSelf still has an orb to work on.
    auto f = wf.lock();
    if (!f) return;
    auto& list = listOf(g.powerups, super);
    std::erase(list, f);
    f->orb->removeSelf();
  };
  fl->spos = at;
  fl->epos = {magicres::CENTER_X, magicres::CENTER_Y};
  fl->dirpos = fl->epos.subtract(at);
  // Puts the orb at its start before the first tick, so it does not wait elsewhere for a frame.
  place(*fl);
  listOf(g.powerups, super).push_back(fl);
  game_trace::traceSpawn(super ? "supernova" : "nova", std::nullopt, false, at, std::nullopt, by,
                         g.currentTime);
}

void createNova(game_screen::GameScreen& g, const std::string& by) {
  createOrbAt(g, false, magicres::createRandomEdgePosition(), by);
}

void createSupernova(game_screen::GameScreen& g, const std::string& by) {
  createOrbAt(g, true, magicres::createRandomEdgePosition(), by);
}

// The kind decides which creature carries the flare: a specter for flick, a tendril for slash, and
// a darkmite for tap or any other text. All carriers are made with level 0.
void createWipeout(game_screen::GameScreen& g, const std::string& kind, const std::string& by) {
  static const char* kinds[] = {"flick", "slash", "tap"};
  const std::string k = kind.empty() ? kinds[eng::rng().integer(0, 2)] : kind;
  const vector2 P = magicres::createRandomEdgePosition();
  if (k == "flick")
    spawner::addSpecter(g, P, 0, CARRIER_SPECTER_SCALE, by);
  else if (k == "slash")
    spawner::addTendril(g, P, 0, by);
  else
    spawner::addDarkmite(g, P, 0, false, spawner::CARRIER_SPEED, by);
}

// The prefix "wipeout_" is 8 characters long, so "wipeout_tap" passes "tap" on. An id that matches
// nothing creates nothing.
void summonPowerup(game_screen::GameScreen& g, const std::string& id) {
  if (id == "nova")
    createNova(g, "stock");
  else if (id == "supernova")
    createSupernova(g, "stock");
  else if (id.rfind("wipeout_", 0) == 0)
    createWipeout(g, id.substr(8), "stock");
}

void tickPowerupOrbs(game_screen::GameScreen& g, double dt) {
  tickList(g.powerups.novas, dt);
  tickList(g.powerups.supernovas, dt);
}

void runDropTimers(game_screen::GameScreen& g, double dt) {
  if (!g.passes.drops) return;
  State& s = g.powerups;
  // Holds the timer by reference, so reArm, which assigns a new timer to the same State field, and
  // the tick here work on one object.
  struct Drop {
    rtimer& timer;
    void (*reArm)(game_screen::GameScreen&);
    void (*drop)(game_screen::GameScreen&);
  };
  const Drop drops[] = {
      {s.novatimer, reset_novatimer, [](game_screen::GameScreen& m) { createNova(m); }},
      {s.supernovatimer, reset_supernovatimer,
       [](game_screen::GameScreen& m) { createSupernova(m); }},
      {s.wipeouttimer, reset_wipeouttimer,
       [](game_screen::GameScreen& m) { createWipeout(m, ""); }}};
  for (const Drop& d : drops) {
    d.timer.tick(dt);
    // An ender wave holds a finished timer at its end until the wave is over.
    if (!d.timer.isFinished() || g.enderMode) continue;
    // With spawns switched off the drop is skipped but the timer is still re-armed, so the clocks
    // keep cycling.
    if (!game_trace::noSpawns()) d.drop(g);
    d.reArm(g);
  }
}

// ---------------------------------------------------------------------------
// The Electroblast and the Flares

void showSupernovaEffect(game_screen::GameScreen& g, const vector2& at) {
  glow::Light& light = *g.field->light;
  // Both flags stay set until the effect's last callback clears them, so the light repels for the
  // whole show and not just at the blast.
  light.repelling = light.flashing = true;
  // With bloodMoon the frenzy backdrop is the rule and an ender wave the exception; otherwise it
  // simply follows frenzyMode.
  const bool frenzyLook = g.passes.bloodMoon ? !g.enderMode : g.frenzyMode;
  powerup_looks::SupernovaLayers layers{g.effects.get(), g.effects.get(), g.backEffects.get()};
  if (frenzyLook) layers.backdropImage = "imgs/bg_repel_frenzy.jpg";
  // Taken now, not inside the callback, so the queued blast carries the generation it was started
  // in even if a new game has begun meanwhile.
  const int generation = g.generation();
  powerup_looks::showSupernova(
      layers, g.gameLife(), at,
      [&g, generation] {
        g.deferredExplosionCalc.push_back({{{0, 0}, 0, true, "all", false}, generation});
      },
      [&g] { g.field->light->flashing = g.field->light->repelling = false; });
}

// The use is recorded at the call, before the flare is shown. The kind also names the sound and
// ends up in the queued blast, so it must be one of the three known words.
void callWipeout(game_screen::GameScreen& g, const std::string& kind) {
  setUsedAPowerup(g, "wipeout_" + kind);
  raudio().playSfx("sfx_supernova");
  raudio().playSfx("sfx_wipeout_" + kind);
  powerup_looks::freezeForFlare(*g.field, kind);
  const int generation = g.generation();
  powerup_looks::showFlare(*g.effects, g.gameLife(), [&g, kind, generation] {
    g.deferredExplosionCalc.push_back({{{0, 0}, 0, true, kind, false}, generation});
  });
}

void setUsedAPowerup(game_screen::GameScreen& g, const std::string& id) {
  g.usedAPowerup = true;
  if (g.frenzyMode && !g.passes.bloodMoon && misc_get("used_powerup_in_frenzy") == 0)
    misc_set("used_powerup_in_frenzy", 1);
  g.powerup_last_use[id] = eng::nowMs();
  // Finds the oldest and newest last use over the five ids. An id still at 0 keeps lo at 0 and
  // blocks the award. Uses at 1000, 3000, 5000, 8000 and 10500 ms span 9500 and count; a last one
  // at 11500 spans 10500 and does not.
  double lo = INFINITY, hi = -INFINITY;
  for (const char* p : kAllIds) {
    lo = std::min(lo, g.powerup_last_use[p]);
    hi = std::max(hi, g.powerup_last_use[p]);
  }
  if (lo > 0 && hi > 0 && hi - lo <= ALL_POWERUPS_WINDOW_MS &&
      misc_get("activated_all_powerups") != 1)
    misc_set("activated_all_powerups", 1);
  g.passCounters().add("used_" + id);
}

// ---------------------------------------------------------------------------
// The stock panel

ui::ButtonOptions holderButtonOptions(const std::string& id) {
  ui::ButtonOptions o;
  o.defaultSrc = std::string("imgs/buttons/btn_powerup_holder.png");
  o.overSrc = std::string("imgs/buttons/btn_powerup_holder_over.png");
  o.defaultX = 75;
  o.defaultY = 76;
  o.overX = 79;
  o.overY = 80;
  o.id = id;
  return o;
}

// Rebuilds the whole group rather than updating it, so the counts and the handlers always match
// the stock read here.
void setupPowerups(game_screen::GameScreen& g) {
  State& s = g.powerups;
  if (s.powerup_group) s.powerup_group->removeSelf();
  s.powerup_group = eng::Group::make(s.panel.get());
  const std::weak_ptr<eng::Node> screen = g.shared_from_this();
  for (std::size_t i = 0; i < PANEL_IDS.size(); ++i) {
    const std::string& id = PANEL_IDS[i];
    // Spaces the five buttons 80 apart around the panel's middle: -160, -80, 0, 80 and 160.
    const double y = -160 + 80.0 * static_cast<double>(i);
    const int stock = static_cast<int>(powerup_getAmt(id));
    ui::ButtonOptions o = holderButtonOptions(id);
    // A button with no stock gets no handler, which keeps a touch from spending below zero.
    if (stock > 0)
      o.onEvent = [&g, screen](const ui::ButtonEvent& ev) {
        if (screen.lock()) stockButtonTouch(g, ev.phase, ev.id);
      };
    auto b = ui::newButton(o);
    s.powerup_group->insert(b);
    b->y = y;
    auto icon = eng::Image::make(b.get(), "imgs/buttons/btn_powerup_" + id + ".png");
    auto count = eng::Text::make(s.powerup_group.get(), std::to_string(stock), -COUNT_OFFSET, y,
                                 gfonts::fonts().vezus, 18);
    count->anchorX = 1;
    count->align = eng::TextAlign::Right;
  }
}

namespace {

eng::TweenId slidePanel(game_screen::GameScreen& g, double x) {
  eng::TweenProps to;
  to.x = x;
  eng::TweenOpts o;
  o.time = PANEL_SLIDE_MS;
  return g.visitLife().tweenTo(g.powerups.panel, to, o);
}

}  // namespace

void slidePanelIn(game_screen::GameScreen& g) {
  if (!g.powerups.panel) return;
  State& s = g.powerups;
  // Both slides are cancelled, the same direction included, so two tweens never pull on the
  // panel's x at once.
  g.visitLife().cancelTween(s.hideTrans);
  g.visitLife().cancelTween(s.showTrans);
  s.hideTrans = 0;
  s.showTrans = slidePanel(g, s.goal_x);
  g.hidePauseBtnTimer.reset();
  g.hidePauseBtnTimer.setEnabled(true);
  game_trace::traceEvent("panel_show", g.currentTime);
}

void slidePanelOut(game_screen::GameScreen& g) {
  if (!g.powerups.panel) return;
  State& s = g.powerups;
  g.visitLife().cancelTween(s.showTrans);
  g.visitLife().cancelTween(s.hideTrans);
  s.showTrans = 0;
  s.hideTrans = slidePanel(g, magicres::right() + PANEL_OFFSCREEN);
  g.hidePauseBtnTimer.reset();
  g.hidePauseBtnTimer.setEnabled(false);
  game_trace::traceEvent("panel_hide", g.currentTime);
}

// False without a panel and during most of a slide; the half-unit tolerance spares an exact
// comparison of doubles.
bool panelAtGoal(const game_screen::GameScreen& g) {
  const State& s = g.powerups;
  return s.panel && std::abs(s.panel->x - s.goal_x) < 0.5;
}

void stockButtonTouch(game_screen::GameScreen& g, const std::string& phase, const std::string& id) {
  if (phase == "press") {
    raudio().playSfx("sfx_click_press");
    return;
  }
  if (phase != "release") return;
  raudio().playSfx("sfx_click_release");
  // After death the click still sounds, but nothing is summoned and no stock is spent.
  if (g.dead()) return;
  g.hidePauseBtnTimer.reset();
  summonPowerup(g, id);
  powerup_addAmt(id, -1);
  // The button that called this is in the group being replaced: it stays
  // alive until its touch has been handled.
  g.visitLife().after(0, [old = g.powerups.powerup_group] { (void)old; });
  // Must follow powerup_addAmt, since the rebuild reads the stock again: using the last one shows
  // 0 and leaves that button without a handler.
  setupPowerups(g);
}

}  // namespace powerups_play
