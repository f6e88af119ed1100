/*
 * Plays out one of five attacks at a time over the creature arena it inherits. modeStarted and
 * modeEnded switch an attack on and off, while tick spawns, moves and cleans up and repeats the
 * attacks that come in rounds. The two sides share frenzyMode, teleportTimer and the absorber
 * slots. An absorber is held in two arrays under one slot index, its state in env_lightAbsorbers
 * and its picture in absorberLooks, and both must be kept in step. buildVersus has to follow the
 * constructor, as the module does, because it makes the layers.
 */
#include "help/almanac_pages/versus_powerups.h"

#include "engine/log.h"
#include "foundation/magicres.h"
#include "game_normal/game_trace.h"
#include "gameplay/fog_wave.h"
#include "help/help_trace.h"

namespace almanac_pages::versus {

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

}  // namespace

VersusPage::VersusPage(const std::array<vector2, light_siphons::SLOTS>& corners)
    : corners_(corners) {}

void VersusPage::buildVersus() {
  build("almanac_pages.versus");
  // KitPage makes this layer before the field, so whatever is drawn into it lies beneath the
  // creatures.
  backdrop_ = under;
  frenzyImage = attack_looks::makeFrenzyImage(*backdrop_);
  frenzyImage->tag = "almanac.versus.frenzy";
  backfire = attack_looks::makeBackfireOverlay(*this);
  backfire.group->tag = "almanac.versus.backfire";
  // Inserting at the field group's own index puts the overlay just below the field and above the
  // backdrop.
  insert(static_cast<std::size_t>(indexOf(field->field.get())), backfire.group);
  // The clouds hide the absorbers too.
  insert(field->fogLayer);
  // The fog layer has just been added above the interface, so the interface is raised again to
  // keep it clear of the clouds.
  interfaceLayer->toFront();
  lightabsorber_sheet = attack_looks::loadSiphonSheet();
}

// ---------------------------------------------------------------------------
// The modes

void VersusPage::modeStarted(const std::string& id) {
  if (id == "begin_frenzy") {
    showFrenzy();
  } else if (id == "backfire") {
    fadeBackfire(true);
  } else if (id == "light_siphon") {
    createLightAbsorbers();
  } else if (id == "teleport_flash") {
    // Starts a full period, so time left over from an earlier visit to this mode does not bring
    // the first flash forward.
    teleportTimer.reset();
  }
  // Send Fog's clouds come with the next tick.
}

// Clears up without asking which mode ran, so a step added here must do no harm when its attack
// was not on.
void VersusPage::modeEnded() {
  hideFrenzy();
  fadeBackfire(false);
  field->removeFogs();
  clearLightAbsorbers();
}

void VersusPage::fadeBackfire(bool on) {
  fadeTo(backfire.group, on ? 1 : 0, OVERLAY_FADE_MS);
}

void VersusPage::showFrenzy() {
  // spawnRule and tick both read this flag: it selects FRENZY_RULES for spawning and the faster
  // step for movement.
  frenzyMode = true;
  attack_looks::fadeFrenzy(life(), frenzyImage, true);
}

void VersusPage::hideFrenzy() {
  frenzyMode = false;
  attack_looks::fadeFrenzy(life(), frenzyImage, false);
}

// ---------------------------------------------------------------------------
// Light Siphon

bool VersusPage::hasLightAbsorbers() const {
  return light_siphons::anyLeft(env_lightAbsorbers);
}

void VersusPage::createLightAbsorber(std::size_t slot) {
  // The new absorber remembers no earlier stroke, so damage from a previous set does not carry
  // over.
  env_lightAbsorbers[slot] = light_siphons::Absorber{corners_[slot], {}, {}};
  // Without this, filling a slot that is still occupied would leave the old picture standing in
  // the effects layer.
  if (absorberLooks[slot]) absorberLooks[slot]->removeSelf();
  absorberLooks[slot] =
      attack_looks::makeSiphon(*effects, life(), lightabsorber_sheet, corners_[slot]);
  absorberLooks[slot]->tag = "almanac.versus.absorber." + std::to_string(slot + 1);
}

void VersusPage::createLightAbsorbers() {
  for (std::size_t slot = 0; slot < light_siphons::SLOTS; ++slot) createLightAbsorber(slot);
}

void VersusPage::clearLightAbsorbers() {
  // The test comes before the decrement, so with four slots the body sees 3, 2, 1, 0 and no
  // wrapped unsigned value.
  for (std::size_t slot = light_siphons::SLOTS; slot-- > 0;) {
    if (absorberLooks[slot]) absorberLooks[slot]->removeSelf();
    absorberLooks[slot].reset();
    env_lightAbsorbers[slot].reset();
  }
}

void VersusPage::calcDestroyLightAbsorber(double x, double y, const std::string& gesture) {
  // A slot index comes back when an absorber broke. A stroke that merely arms them gives nothing,
  // and the pictures stay.
  const auto broken = light_siphons::strokeAgainst(env_lightAbsorbers, {x, y}, gesture, clock());
  if (!broken) return;
  if (auto& look = absorberLooks[*broken]) look->removeSelf();
  absorberLooks[*broken].reset();
}

// ---------------------------------------------------------------------------
// Send Fog, Teleport Flash

void VersusPage::updateFogs(double dt) {
  field->tickFogs(dt);
}

// KitPage's method of the same name draws into the enemy layer; this one uses the backdrop.
void VersusPage::showBlackRingTeleport(double x, double y) {
  // Under the creatures on this page.
  attack_looks::showRing(*backdrop_, life(), {x, y});
}

void VersusPage::doActualTeleportFlash() {
  const attack_looks::Teleported gone = attack_looks::teleportAway(*field);
  // The rings are placed from what teleportAway noted, not from the field, which it has already
  // changed.
  for (const vector2& at : attack_looks::ringPlaces(gone.noted)) showBlackRingTeleport(at.x, at.y);
}

// ---------------------------------------------------------------------------
// Touches and frames

bool VersusPage::onArenaTouch(const eng::TouchEvent& ev) {
  handleTouch(ev);
  if (auto r = finishedStroke(ev); r && light_siphons::isStraightStroke(r->gesture))
    calcDestroyLightAbsorber(r->x, r->y, r->gesture);
  return true;
}

void VersusPage::createPieces(double dt) {
  if (!powerupMode) return;
  if (*powerupMode == "light_siphon") {
    // No creature comes; a fresh set stands once the last has broken.
    if (!hasLightAbsorbers()) createLightAbsorbers();
    return;
  }
  // The creatures come as on the Normal Powerups page; its power-up step
  // knows no attack and makes nothing.
  PowerupsPage::createPieces(dt);
  // Holds on the first tick of the mode and again whenever the last cloud has gone, so the waves
  // repeat while the mode lasts.
  if (*powerupMode == "send_fog" && field->fogs.empty())
    fog_wave::sendWave(*field, kCentre, fog_wave::PAGE_CLEAR_REACH);
}

void VersusPage::tick(double dt) {
  // Teardown in KitPage drops field, which the next line uses without a check.
  if (destroyed()) return;
  field->psystem->tick(dt);
  createPieces(dt);
  calcDeferredExplosions();
  // The frenzy speeds up movement alone: a 16 ms frame moves the creatures by 24 ms, while
  // spawning, clouds and timers keep the real step.
  movePieces(frenzyMode ? FRENZY_SPEEDUP * dt : dt);
  updateFogs(dt);
  movePowerups(dt);
  cleanPieces();
  attack_looks::applyPulse(backfire, clock());
  // An empty optional compares unequal to the text, so no separate check for a missing mode is
  // needed, and the timer stands still in other modes.
  if (powerupMode == "teleport_flash") {
    teleportTimer.tick(dt);
    if (teleportTimer.isFinished()) {
      teleportTimer.reset();
      doActualTeleportFlash();
    }
  }
}

void VersusPage::destroyParts() {
  clearLightAbsorbers();
  frenzyMode = false;
  PowerupsPage::destroyParts();
}

// ---------------------------------------------------------------------------
// What the checks see

nlohmann::ordered_json VersusPage::traceRecord() const {
  // Four entries are taken over from the base record. The rest is written here, and ordered_json
  // keeps the order in which keys are first set.
  nlohmann::ordered_json j = PowerupsPage::traceRecord();
  nlohmann::ordered_json out;
  out["mode"] = j["mode"];
  out["frenzyMode"] = frenzyMode;
  auto absorbers = nlohmann::ordered_json::array();
  for (std::size_t slot = 0; slot < light_siphons::SLOTS; ++slot) {
    const auto& a = env_lightAbsorbers[slot];
    if (!a) {
      // A null holds the place of an empty slot, so an absorber's position in the array is still
      // its slot index.
      absorbers.push_back(nullptr);
      continue;
    }
    nlohmann::ordered_json r;
    r["x"] = help_trace::number(a->at.x);
    r["y"] = help_trace::number(a->at.y);
    r["rotation"] = help_trace::number(absorberLooks[slot] ? absorberLooks[slot]->rotation : 0.0);
    r["prevG"] = a->prevG ? nlohmann::ordered_json(*a->prevG) : nlohmann::ordered_json();
    r["prevTime"] =
        a->prevTime ? nlohmann::ordered_json(help_trace::number(*a->prevTime)) : nullptr;
    absorbers.push_back(r);
  }
  out["absorbers"] = absorbers;
  auto fogs = nlohmann::ordered_json::array();
  if (field)
    for (const play_field::Fog& f : field->fogs)
      fogs.push_back({{"x", help_trace::number(f.image->x)},
                      {"y", help_trace::number(f.image->y)},
                      {"target", point(f.target)}});
  out["fogs"] = fogs;
  out["backfire"] = {{"bg1", help_trace::number(backfire.bg1 ? backfire.bg1->alpha : 0.0)},
                     {"bg2", help_trace::number(backfire.bg2 ? backfire.bg2->alpha : 0.0)}};
  out["orbs"] = j["orbs"];
  out["explosions"] = j["explosions"];
  out["creatures"] = j["creatures"];
  return out;
}

bool VersusPage::place(const nlohmann::json& line) {
  const page_kit::PlaceLine p = readPlaceLine(line);
  // Fog bars the tap creature alone: enemy_tap with fog is refused, while the flick and slash
  // kinds are passed on whatever their fog flag says.
  if ((p.kind == "enemy_tap" && !p.fog) || p.kind == "enemy_flick" || p.kind == "enemy_slash")
    return ShadowPage::place(line);
  // No orb, no Fogmite, no Warpod: nothing but the three creatures comes here.
  return refusePlace("Versus Mode Powerups", p, line);
}

// ---------------------------------------------------------------------------
// The module

namespace {

class Module : public almanac_page::PageModule {
 public:
  std::shared_ptr<almanac_page::Page> create() override {
    auto page = std::make_shared<VersusPage>(corners_);
    page->buildVersus();
    return page;
  }

 private:
  // Worked out once, when the module is made, and handed to each page it creates.
  std::array<vector2, light_siphons::SLOTS> corners_ = light_siphons::absorberPlaces();
};

}  // namespace

std::unique_ptr<almanac_page::PageModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace almanac_pages::versus
