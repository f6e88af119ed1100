// Send Fog on the struck screen: 70 clouds, one every 50 ms, each coming in
// from the edge of the visible screen and swinging 220 degrees round the
// light to rest 10 degrees past a point of its own, outside a clear ring
// round the light (radius + 150), for 9 to 11 seconds.
#pragma once

#include <vector>

#include "engine/rng.h"
#include "foundation/vector2.h"
#include "gameplay/play_field.h"

namespace fog_wave {

inline constexpr int CLOUDS = 70;
inline constexpr double CLOUD_GAP_MS = 50;
inline constexpr double CLEAR_MARGIN = 150;
inline constexpr int TARGET_DRAWS = 5;
inline constexpr int LIFE_MIN_MS = 9000, LIFE_MAX_MS = 11000;
inline constexpr double START_TURN_DEG = -210;
// The full-screen picture that sweeps over the screen as the clouds close.
inline constexpr const char* FLASH_IMAGE = "imgs/bg_send_fog.jpg";
inline constexpr double FLASH_AT_MS = 3250;
inline constexpr double FLASH_FADE_MS = 250;

// The clouds of one wave round a light at `light` of radius `radius`, drawn
// from `rng`.
std::vector<play_field::FogOptions> clouds(const vector2& light, double radius, eng::Rng& rng);

// Makes them on the field (fog image "imgs/e_tap/fog.png").
void send(play_field::PlayField& f, eng::Rng& rng);

}  // namespace fog_wave
