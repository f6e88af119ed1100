// How the versus attacks look, wherever they are shown: the Teleport Flash's
// ring flashes and the creatures it takes off a field, the Backfire
// overlay's pulse and flash, the red frenzy backdrop and the Light Siphon's
// absorber figure. The versus game screen and the almanac's attack page
// show them alike; each passes its own layers and lifetime, so nothing runs
// on after the screen or page that started it has ended that lifetime.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"
#include "gameplay/play_field.h"

namespace attack_looks {

// --- Teleport Flash

inline constexpr const char* RING_IMAGE = "imgs/teleport_ring.png";
inline constexpr double RING_MS = 600, RING_FADE_DELAY_MS = 400, RING_FADE_MS = 150;
// However many creatures a flash takes, no more rings than this show.
inline constexpr std::size_t MAX_RINGS = 10;
inline constexpr double TELEPORT_RETIRE_MS = 600;

// One ring flash at `at` in `layer`: it grows from 0.01 to full size over
// 600 ms, fading out over its last 200, and is then removed.
void showRing(eng::Group& layer, entity::Lifetime& life, const vector2& at);
// Where a flash's rings show: every noted place when there are at most ten,
// else ten of them at random.
std::vector<vector2> ringPlaces(const std::vector<vector2>& noted);
void showRings(eng::Group& layer, entity::Lifetime& life, const std::vector<vector2>& noted);

// What a Teleport Flash took off a field: the creatures, each stopped and
// shrinking (Tendrils fading) over 600 ms before it is swept, and the places
// it noted for rings.
struct Teleported {
  std::vector<std::shared_ptr<enemy_tap::Darkmite>> darkmites;
  std::vector<std::shared_ptr<enemy_flick::FlickEnemy>> specters;
  std::vector<std::shared_ptr<enemy_slash::SlashEnemy>> tendrils;
  std::vector<vector2> noted;
};
// Takes every Darkmite that is neither dead, dying nor flagged, every Specter
// that is neither dead, held by a finger nor flagged, and every Tendril that
// is neither dead, regrowing nor flagged; none that is already on its way
// out (stopped with its countdown running) goes twice. The host moves and sweeps them as it
// does retiring creatures.
Teleported teleportAway(play_field::PlayField& field);

// --- Backfire

inline constexpr const char* BACKFIRE_IMAGE = "imgs/backfire1.png";
inline constexpr const char* BACKFIRE_CROSS_IMAGE = "imgs/backfire2.png";
// The two images cross-fade with this period.
inline constexpr double BACKFIRE_PULSE_MS = 3000;
// A reflected attack's flash is one pulse of this length.
inline constexpr double BACKFIRE_FLASH_MS = 1000;
inline constexpr double BACKFIRE_ARMED_MS = 7000;

// A group at alpha 0 holding `bg1` and over it `bg2` (alpha 0), both at the
// canvas centre, stretched by the factors that make `bg1` cover the visible
// screen.
struct BackfireOverlay {
  std::shared_ptr<eng::Group> group;
  std::shared_ptr<eng::Image> bg1, bg2;
};
BackfireOverlay makeBackfireOverlay(eng::Group& parent);

struct Pulse {
  double bg1 = 0, bg2 = 0;
};
// The cross-fade at time `ms` (of whatever clock the host pulses by).
Pulse backfirePulse(double ms);
void applyPulse(const BackfireOverlay& overlay, double ms);
// The overlay's alpha at ratio r of a reflected attack's flash: one pulse.
double backfireFlashAlpha(double r);
// The overlay's alpha at ratio r of an armed Backfire's 7000 ms: it rises
// over the first tenth, holds, and falls over the last tenth.
double backfireArmedAlpha(double r);

// --- Begin Frenzy

inline constexpr const char* FRENZY_IMAGE = "imgs/bgred.jpg";
inline constexpr double FRENZY_FADE_MS = 350;
// The red backdrop at the canvas centre, stretched over the visible screen,
// at alpha 0.
std::shared_ptr<eng::Image> makeFrenzyImage(eng::Group& layer);
// Fades it in (the frenzy begins) or out over 350 ms.
void fadeFrenzy(entity::Lifetime& life, const std::shared_ptr<eng::Image>& image, bool on);

// --- Light Siphon

inline constexpr const char* SIPHON_SHEET = "imgs/versus/light_siphon.png";
inline constexpr int SIPHON_FRAME_W = 277, SIPHON_FRAME_H = 306, SIPHON_FRAMES = 7;
inline constexpr double SIPHON_CYCLE_MS = 1050;
inline constexpr double SIPHON_FADE_IN_MS = 500;
// The figure hangs this far inside its group, so it reaches out toward its
// corner from the point it stands for.
inline constexpr double SIPHON_SPRITE_X = 10, SIPHON_SPRITE_Y = 90;

std::shared_ptr<eng::ImageSheet> loadSiphonSheet();
// An absorber's figure at `at` in `layer`, its animation looping, turned so
// its group's +y axis points away from the canvas centre, fading in over
// 500 ms.
std::shared_ptr<eng::Group> makeSiphon(eng::Group& layer, entity::Lifetime& life,
                                       const std::shared_ptr<eng::ImageSheet>& sheet,
                                       const vector2& at);

}  // namespace attack_looks
