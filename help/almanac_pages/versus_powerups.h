// The almanac's "Versus Mode Powerups" page: the Normal Powerups page with
// the five versus attacks in place of the power-ups, each shown on one
// device as it looks on a game screen. Begin Frenzy turns the backdrop red
// and brings more creatures, faster; Backfire pulses its shield behind the
// creatures; Send Fog sweeps seventy clouds in over them; Light Siphon
// stands four absorbers in the corners, each broken by two straight strokes
// in different directions; Teleport Flash takes every creature away every
// five seconds, with ring flashes where they stood. No orb, carrier or blast
// ever shows here.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "foundation/rtimer.h"
#include "gameplay/attack_looks.h"
#include "gameplay/light_siphons.h"
#include "help/almanac_pages/powerups.h"

namespace almanac_pages::versus {

inline constexpr double TELEPORT_PERIOD_MS = 5000;
inline constexpr double FRENZY_SPEEDUP = 1.5;
inline constexpr double OVERLAY_FADE_MS = 350;

// In the panel's order, left to right. The names are this page's own texts.
inline constexpr powerups::PowerupInfo ATTACK_INFO[] = {
    {"begin_frenzy", "Begin Frenzy", "Triggers a quick Virev Erez mode\non your opponent's screen",
     -8, 6},
    {"backfire", "Backfire",
     "Creates a temporary shield which can\nreciprocate any powerup used by your opponent"},
    {"send_fog", "Send Fog",
     "Temporarily clouds your opponent's screen\nwith fog, making the enemies hard to see"},
    {"light_siphon", "Light Siphon",
     " Sends 4 Light Siphons to absorb light\nfrom your opponent's screen to yours"},
    {"teleport_flash", "Teleport Flash", "Teleports all enemies on\nyour screen to your opponent"},
};

// The spawner in the frenzy: more of each kind, sooner.
inline constexpr enemies::SpawnRule FRENZY_RULES[3] = {{20, 800}, {8, 2000}, {5, 2300}};

class VersusPage : public powerups::PowerupsPage {
 public:
  // The absorbers' places, taken when the page module loads.
  explicit VersusPage(const std::array<vector2, light_siphons::SLOTS>& corners);

  // Layers of its own: the red frenzy image and the ring flashes lie in the
  // backdrop, the Backfire overlay over it and under the creatures, the
  // absorbers in the effects layer and the fog over them.
  void buildVersus();

  bool frenzyMode = false;
  rtimer teleportTimer = rtimer::create(TELEPORT_PERIOD_MS);
  light_siphons::Slots env_lightAbsorbers;
  std::array<std::shared_ptr<eng::Group>, light_siphons::SLOTS> absorberLooks;
  std::shared_ptr<eng::ImageSheet> lightabsorber_sheet;
  std::shared_ptr<eng::Image> frenzyImage;
  attack_looks::BackfireOverlay backfire;

  bool hasLightAbsorbers() const;
  void createLightAbsorbers();
  void clearLightAbsorbers();
  // A straight stroke centred at (x, y): arms the absorbers or breaks one.
  void calcDestroyLightAbsorber(double x, double y, const std::string& gesture);
  void updateFogs(double dt);
  void showFrenzy();
  void hideFrenzy();
  void showBlackRingTeleport(double x, double y);
  void doActualTeleportFlash();
  void createPieces(double dt);
  void tick(double dt) override;

  nlohmann::ordered_json traceRecord() const override;
  bool place(const nlohmann::json& line) override;

 protected:
  std::span<const powerups::PowerupInfo> tiles() const override { return ATTACK_INFO; }
  std::string panelTag() const override { return "almanac.versus"; }
  void modeStarted(const std::string& id) override;
  void modeEnded() override;
  enemies::SpawnRule spawnRule(enemies::Kind k) const override {
    return frenzyMode ? FRENZY_RULES[k] : enemies::OVERVIEW_RULES[k];
  }
  bool onArenaTouch(const eng::TouchEvent& ev) override;
  void destroyParts() override;

 private:
  void createLightAbsorber(std::size_t slot);
  void fadeBackfire(bool on);
  std::array<vector2, light_siphons::SLOTS> corners_;
  std::shared_ptr<eng::Group> backdrop_;
};

std::unique_ptr<almanac_page::PageModule> makeModule();

}  // namespace almanac_pages::versus
