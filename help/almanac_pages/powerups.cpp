/*
 * Offers a row of powerup tiles and lets the chosen one be tried on the creatures of the Shadow
 * page. Releasing a tile calls setMode(), which swaps the panel for an info box and an Okay
 * button, and from then on tick() spawns creatures and the powerup. Blasts pass through two
 * stages: the trigger starts an effect and notes it in pending, and the end of the effect puts a
 * Blast on deferredExplosionCalc, which the next tick() resolves. Both lists appear in the trace.
 */
#include "help/almanac_pages/powerups.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "gameplay/field_touch.h"
#include "gameplay/kill_sink.h"
#include "gameplay/supernova.h"
#include "help/help_trace.h"

namespace almanac_pages::powerups {

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

// The orbs' light: far off the canvas, so no orb is ever absorbed.
const nova::LightSpot kFarLight{10000, 10000, 10};

void playSfx(const std::string& key) {
  // Does nothing while no Raudio is current, so the page can run without sound.
  if (Raudio::hasCurrent()) raudio().playSfx(key);
}

}  // namespace

// Compares ids in table order; an unknown id gives null, which setMode() treats as a return to the
// panel.
const PowerupInfo* powerupInfo(std::span<const PowerupInfo> table, const std::string& id) {
  for (const PowerupInfo& p : table)
    if (id == p.id) return &p;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The panel, the instruction and the modes

void PowerupsPage::setPowerupPanelVisible(bool visible) {
  // The panel is built at the first call and afterwards only shown or hidden, so tiles() is read
  // for it just once.
  if (!powerup_panel) {
    powerup_panel = eng::Group::make(interfaceLayer.get());
    powerup_panel->tag = panelTag() + ".panel";
    int i = 0;
    for (const PowerupInfo& p : tiles()) {
      const std::string id = p.id;
      ui::ButtonOptions o;
      o.defaultSrc = std::string("imgs/almanac/bigger_tile.png");
      o.overSrc = std::string("imgs/buttons/btn_powerup_holder_over.png");
      o.defaultX = 115;
      o.defaultY = 113;
      o.overX = 126;
      o.overY = 126;
      o.id = id;
      // Each tile keeps its own copy of the id for its callback. Only the "release" phase selects,
      // so pressing a tile alone changes nothing.
      o.onEvent = [this, id](const ui::ButtonEvent& ev) {
        if (destroyed()) return;
        if (ev.phase == "release") setMode(id);
      };
      auto tile = ui::newButton(o);
      powerup_panel->insert(tile);
      // Places the tiles one pitch apart, starting two pitches left of the middle. In a row of
      // five, i = 2 falls on W / 2 and i = 4 two pitches to its right.
      tile->x = W / 2 - 2 * TILE_PITCH + TILE_PITCH * i++;
      tile->y = H / 2 + TILE_Y_BELOW_CENTRE;
      tile->tag = panelTag() + ".tile." + id;
      auto icon = eng::Image::make(tile.get(), "imgs/almanac/" + id + ".png");
      icon->x = p.iconX;
      icon->y = p.iconY;
    }
  }
  powerup_panel->isVisible = visible;
}

void PowerupsPage::showInstruction(const std::optional<std::string>& text) {
  // The old text goes first, so repeated calls do not stack one text on another.
  if (instruction) {
    instruction->removeSelf();
    instruction.reset();
  }
  dropOkayButton(false);
  if (!text) {
    setPowerupPanelVisible(false);
    return;
  }
  instruction =
      eng::Text::make(interfaceLayer.get(), *text, W / 2, H / 2 - INSTRUCTION_ABOVE_CENTRE,
                      gfonts::fonts().vezus, page_kit::TEXT_SIZE);
  instruction->tag = "almanac.instruction";
  setPowerupPanelVisible(true);
}

void PowerupsPage::setMode(const std::optional<std::string>& id) {
  dropOkayButton(true);
  setInfoBox(std::nullopt, "");
  // A missing id and one that is not in the table both end here as null and lead back to the
  // instruction and the panel.
  const PowerupInfo* info = id ? powerupInfo(tiles(), *id) : nullptr;
  if (!info) {
    powerupMode.reset();
    showInstruction(std::string(INSTRUCTION));
    modeEnded();
    return;
  }
  powerupMode = *id;
  // Must come before the new Okay button is made, because showInstruction() also drops the Okay
  // button.
  showInstruction(std::nullopt);
  setInfoBox(std::string(info->name), info->desc);
  // The button hangs 30 below the bottom of the info box, so a description ending at y 500 puts it
  // at 530. The box has to be filled first; without one the middle of the screen is used.
  const double below = info_box ? info_box->contentBounds().yMax : H / 2;
  okay_btn = makeOkayButton(W / 2, below + 30, [this] {
    destroyAll();
    setMode();
  });
  modeStarted(*id);
}

// ---------------------------------------------------------------------------
// Spawning

bool PowerupsPage::canSpawnAPowerup() const {
  if (!powerupMode) return false;
  const std::string& m = *powerupMode;
  // A wipeout travels as a creature of level 0, the level spawnPowerup() gives it. One such
  // creature in the list holds back the next; empty entries are ignored.
  auto noCarrier = [](const auto& list) {
    return std::none_of(list.begin(), list.end(), [](const auto& e) { return e && e->lvl == 0; });
  };
  if (m == "nova") return powerup_novas.empty();
  if (m == "supernova") return powerup_supernovas.empty();
  if (m == "wipeout_tap") return noCarrier(field->tap.list);
  if (m == "wipeout_flick") return noCarrier(field->flick.list);
  if (m == "wipeout_slash") return noCarrier(field->slash.list);
  return true;
}

// Orbs write their trace line in createOrbAt(), so only the wipeout carriers are traced here. An
// id without a branch spawns nothing.
void PowerupsPage::spawnPowerup(const std::string& id) {
  const vector2 at = magicres::createRandomEdgePosition();
  if (id == "nova") {
    createOrbAt(false, at);
  } else if (id == "supernova") {
    createOrbAt(true, at);
  } else if (id == "wipeout_tap") {
    createTapEnemy(at, magicres::createRandomEdgePosition(), 0);
    traceSpawn("enemy_tap", 0, false, at, "powerup");
  } else if (id == "wipeout_flick") {
    createFlickEnemy(at, 0);
    traceSpawn("enemy_flick", 0, false, at, "powerup");
  } else if (id == "wipeout_slash") {
    createSlashEnemy(at, 0);
    traceSpawn("enemy_slash", 0, false, at, "powerup");
  }
}

void PowerupsPage::createPieces(double dt) {
  // Without a chosen powerup the arena gets no new creatures, unlike the Shadow page, which fills
  // in its overview too.
  if (!powerupMode || game_trace::noSpawns()) return;
  // The creatures come as in the Shadow page's overview.
  ShadowPage::createPieces(dt);
  if (!canSpawnAPowerup()) {
    // Moves forward in each frame in which the powerup is still around, so the wait counts from
    // its disappearance. If the last such frame is at 9000, the next one comes once the clock
    // passes 9000 plus POWERUP_RETRY_MS.
    last_powerup_failtime = clock();
    return;
  }
  if (clock() - last_powerup_failtime > POWERUP_RETRY_MS) spawnPowerup(*powerupMode);
}

// ---------------------------------------------------------------------------
// Orbs

std::shared_ptr<Drift> PowerupsPage::createNova() {
  return createOrbAt(false, magicres::createRandomEdgePosition());
}

std::shared_ptr<Drift> PowerupsPage::createSupernova() {
  return createOrbAt(true, magicres::createRandomEdgePosition());
}

std::shared_ptr<Drift> PowerupsPage::createOrbAt(bool super, const vector2& at) {
  nova::Options o;
  o.player = nova::fixedSpot(kFarLight);
  o.lgref = this;
  o.parent = effects.get();
  auto d = std::make_shared<Drift>();
  d->super = super;
  if (super)
    d->orb = supernova::create(o);
  else
    d->orb = nova::create(o);
  d->orb->tag = super ? "almanac.supernova" : "almanac.nova";
  // The Drift owns the orb and the orb stores these callbacks, so a strong pointer in them would
  // keep both alive for good.
  const std::weak_ptr<Drift> wd = d;
  d->orb->hitbox->addTouchListener([this, wd](const eng::TouchEvent& ev) {
    if (!destroyed() && ev.phase == eng::TouchPhase::Began) touchOrb(wd);
    return false;  // the arena takes the same touch as a tap
  });
  // Ending an orb by this hook also takes it off its list, which lets canSpawnAPowerup() allow the
  // next one.
  d->orb->rdestroy = [this, wd] {
    if (auto me = wd.lock()) removeOrb(me);
  };
  d->spos = at;
  // Mirrors the start through the centre, so the orb crosses the middle of the canvas. With a
  // centre of (400, 300), a start at (0, 100) ends at (800, 500) and dirpos is (800, 400).
  d->epos = kCentre.cmult(2).subtract(at);
  d->dirpos = d->epos.subtract(at);
  d->orb->x = at.x;
  d->orb->y = at.y;
  listOf(super).push_back(d);
  traceSpawn(super ? "supernova" : "nova", std::nullopt, false, at, "powerup");
  return d;
}

// The argument must not be a reference to the list's own element, since the erase would change
// what it refers to before the last line uses it. The hook in createOrbAt() passes its own locked
// copy.
void PowerupsPage::removeOrb(const std::shared_ptr<Drift>& d) {
  auto& list = listOf(d->super);
  if (auto it = std::find(list.begin(), list.end(), d); it != list.end()) list.erase(it);
  d->orb->removeSelf();
}

void PowerupsPage::touchOrb(const std::weak_ptr<Drift>& wd) {
  auto d = wd.lock();
  // An orb that has already gone off ignores further touches, so one orb gives one blast.
  if (!d || d->orb->exploded) return;
  const vector2 at(d->orb->x, d->orb->y);
  if (d->super) {
    playSfx("sfx_supernova");
    showSupernovaEffect(at);
  } else {
    playSfx("sfx_explosion");
    callExplosion(at);
  }
  // Only flagged here: movePowerups() removes the orb in its next pass, and it is not taken apart
  // within its own touch listener.
  d->orb->exploded = true;
}

void PowerupsPage::movePowerups(double dt) {
  // A tap or the end of a crossing takes an orb off its list: the walk goes
  // over the orbs it began with.
  for (bool super : {false, true}) {
    const std::vector<std::shared_ptr<Drift>> held = listOf(super);
    for (const auto& d : held) {
      if (d->orb->exploded) {
        d->orb->rdestroy();
        continue;
      }
      d->orb->tick(dt);
      // A resting orb is still ticked, but its crossing timer stands still, so it neither moves
      // nor runs out.
      if (d->resting) continue;
      d->timer.tick(dt);
      if (d->timer.isFinished()) {
        d->orb->rdestroy();
        continue;
      }
      // The crossing is a straight line at the timer's ratio: from x = 0 with a dirpos.x of 800, a
      // ratio of 0.25 gives x = 200.
      const double r = d->timer.getRatio();
      d->orb->x = d->spos.x + d->dirpos.x * r;
      d->orb->y = d->spos.y + d->dirpos.y * r;
    }
  }
}

// ---------------------------------------------------------------------------
// Blasts

void PowerupsPage::afterDelay(const std::string& kind, const vector2& at, double ms,
                              field_blasts::Blast b) {
  pending.push_back({kind, at, clock() + ms});
  // Copied from the stored entry, so the exact comparison in the callback finds it again. Each
  // callback erases a single entry, so two novas with equal due times each clear one.
  const double due = pending.back().due;
  life().after(ms, [this, kind, due, b] {
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const PendingBlast& p) { return p.kind == kind && p.due == due; });
    if (it != pending.end()) pending.erase(it);
    pushDeferredExplosionCalc(b);
  });
}

void PowerupsPage::callExplosion(const vector2& c, double radius) {
  powerup_looks::showBlastGlow(*effects, life(), c);
  // Freezing happens at once, while the blast itself waits for BLAST_DELAY_MS.
  field_blasts::freezeAround(*field, c, radius);
  field_blasts::Blast b;
  b.c = c;
  b.r = radius;
  afterDelay("nova", c, powerup_looks::BLAST_DELAY_MS, b);
}

void PowerupsPage::callExplosion(const entity::ExplosionRequest& req) {
  callExplosion({req.x, req.y}, req.radius);
}

void PowerupsPage::showSupernovaEffect(const vector2& at) {
  // The glow and the spiral lie above everything, the panel included.
  powerup_looks::SupernovaLayers layers{this, effects.get(), under.get()};
  pending.push_back({"supernova", at, clock() + powerup_looks::SUPERNOVA_BLAST_MS});
  const double due = pending.back().due;
  powerup_looks::showSupernova(layers, life(), at, [this, due] {
    std::erase_if(pending,
                  [&](const PendingBlast& p) { return p.kind == "supernova" && p.due == due; });
    field_blasts::Blast b;
    // No centre or radius is set, because this blast covers the full screen and applies to all
    // kinds.
    b.f = true;
    b.ft = "all";
    pushDeferredExplosionCalc(b);
  });
}

void PowerupsPage::callWipeout(const std::string& kind) {
  playSfx("sfx_supernova");
  playSfx("sfx_wipeout_" + kind);
  powerup_looks::freezeForFlare(*field, kind);
  pending.push_back({"wipeout_" + kind, kCentre, clock() + powerup_looks::FLARE_MS});
  const double due = pending.back().due;
  // The bare kind selects the creatures, and the prefixed form is the key in pending: "tap"
  // strikes the tap creatures and is listed as "wipeout_tap". The callback runs after this call
  // has returned, so it holds copies.
  const std::string k = "wipeout_" + kind;
  powerup_looks::showFlare(*effects, life(), [this, kind, k, due] {
    std::erase_if(pending, [&](const PendingBlast& p) { return p.kind == k && p.due == due; });
    field_blasts::Blast b;
    b.f = true;
    b.ft = kind;
    pushDeferredExplosionCalc(b);
  });
}

void PowerupsPage::pushDeferredExplosionCalc(const field_blasts::Blast& b) {
  deferredExplosionCalc.push_back(b);
}

void PowerupsPage::calcDeferredExplosions() {
  std::vector<field_blasts::Blast> queue;
  // The queue is emptied before anything is resolved, so a blast set off by another one goes into
  // the fresh list and waits for the next frame instead of growing the vector being walked.
  queue.swap(deferredExplosionCalc);
  for (const field_blasts::Blast& b : queue)
    field_blasts::resolve(*field, b, kill_sink::nullSink());
}

// ---------------------------------------------------------------------------
// Touches and frames

void PowerupsPage::handleTouch(const eng::TouchEvent& ev) {
  // The rule here sets neither firstOnly nor a beforeCut hook, so a stroke does not enter a mode.
  // The tap below likewise counts whichever powerup is chosen.
  trackSwipe(ev, [this](page_kit::SwipeRecord& rec, const vector2& from, const vector2& to) {
    field_touch::CutRule rule;
    rule.flashScreen = false;
    field_touch::cutTendrils(*field, from, to, rec.kills, kill_sink::nullSink(), rule);
  });
  if (ev.phase == eng::TouchPhase::Began)
    field_touch::tapAt(*field, {ev.x, ev.y}, kill_sink::nullSink());
}

bool PowerupsPage::onArenaTouch(const eng::TouchEvent& ev) {
  handleTouch(ev);
  return true;
}

void PowerupsPage::destroyAll(const entity::Entity* keep) {
  retireAll(keep);
  for (bool super : {false, true}) {
    // Walks a copy, because rdestroy() takes each orb off the real list.
    const std::vector<std::shared_ptr<Drift>> held = listOf(super);
    for (const auto& d : held) d->orb->rdestroy();
    listOf(super).clear();
  }
}

// Queued blasts are resolved before the movement and the sweep, so what they do to the creatures
// is taken up in the same frame.
void PowerupsPage::tick(double dt) {
  if (destroyed()) return;
  field->psystem->tick(dt);
  createPieces(dt);
  calcDeferredExplosions();
  movePieces(dt);
  movePowerups(dt);
  cleanPieces();
}

void PowerupsPage::destroyParts() {
  for (bool super : {false, true}) {
    // Cuts the hook back to the page before the lists are emptied; the orbs' images leave with the
    // effects group when the page is removed.
    for (const auto& d : listOf(super)) d->orb->rdestroy = nullptr;
    listOf(super).clear();
  }
  pending.clear();
  deferredExplosionCalc.clear();
  ShadowPage::destroyParts();
}

// ---------------------------------------------------------------------------
// What the checks see

nlohmann::ordered_json PowerupsPage::traceRecord() const {
  nlohmann::ordered_json j;
  j["mode"] = powerupMode ? nlohmann::ordered_json(*powerupMode) : nlohmann::ordered_json();
  auto orbs = nlohmann::ordered_json::array();
  for (bool super : {false, true})
    for (const auto& d : super ? powerup_supernovas : powerup_novas)
      orbs.push_back({{"kind", super ? "supernova" : "nova"},
                      {"x", help_trace::number(d->orb->x)},
                      {"y", help_trace::number(d->orb->y)},
                      {"exploded", d->orb->exploded}});
  j["orbs"] = orbs;
  auto blasts = nlohmann::ordered_json::array();
  // The "queued" field tells the two stages apart: false while the effect still runs, true once
  // the blast waits for the next tick().
  for (const PendingBlast& p : pending)
    blasts.push_back({{"kind", p.kind},
                      {"at", point(p.at)},
                      {"due", help_trace::number(p.due)},
                      {"queued", false}});
  for (const field_blasts::Blast& b : deferredExplosionCalc)
    blasts.push_back({{"kind", b.f ? "fullscreen_" + b.ft : "nova"},
                      {"at", point(b.c)},
                      {"r", help_trace::number(b.r)},
                      {"queued", true}});
  j["explosions"] = blasts;
  j["creatures"] = creaturesRecord();
  return j;
}

bool PowerupsPage::place(const nlohmann::json& line) {
  const page_kit::PlaceLine p = readPlaceLine(line);
  if (p.kind == "nova" || p.kind == "supernova") {
    auto d = createOrbAt(p.kind == "supernova", p.at);
    // A placed orb stays on its spot until it is touched or cleared, and a tag in the line
    // replaces the default one.
    d->resting = true;
    if (!p.tag.empty()) d->orb->tag = p.tag;
    return true;
  }
  if ((p.kind == "enemy_tap" && !p.fog) || p.kind == "enemy_flick" || p.kind == "enemy_slash")
    return ShadowPage::place(line);
  return refusePlace("Normal Powerups", p, line);
}

// ---------------------------------------------------------------------------
// The module

void PowerupsPage::build(const std::string& pageTag) {
  tag = pageTag;
  // Asks for the layer beneath as well, which the next line tags and showSupernovaEffect() draws
  // on.
  buildShadowLayers(true);
  under->tag = "almanac.backdrop";
  // Orbs, the Light Bomb's glow and the white flashes lie over the
  // creatures and under the panel.
  effects = eng::Group::make(this);
  effects->tag = "almanac.effects";
  // The effects group was added last and would cover the panel, so the interface is raised again.
  interfaceLayer->toFront();
  // Counts the first wait for a powerup from the opening of the page.
  last_powerup_failtime = clock();
  showInstruction(std::string(INSTRUCTION));
}

namespace {

class Module : public almanac_page::PageModule {
 public:
  std::shared_ptr<almanac_page::Page> create() override {
    auto page = std::make_shared<PowerupsPage>();
    page->build("almanac_pages.powerups");
    return page;
  }
};

}  // namespace

std::unique_ptr<almanac_page::PageModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace almanac_pages::powerups
