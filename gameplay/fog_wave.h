// Send Fog's wave: seventy clouds made in one frame, each drawn toward a
// target point away from the light, starting unseen on the screen's edge and
// sweeping 220 degrees clockwise round the light while closing in to the
// target's distance, so each comes to rest 10 degrees past its target's
// direction. The versus game screen and the almanac's attack page send the
// same wave; they differ only in how far from the light a target must lie.
// The field sweeps its clouds round the canvas centre, where the light of
// every screen with fog stands.
#pragma once

#include <vector>

#include "foundation/vector2.h"
#include "gameplay/play_field.h"

namespace fog_wave {

inline constexpr int CLOUDS = 70;
// A target is drawn again, at most this many draws in all, until it lies
// outside the clear zone; after the last draw it stands wherever it fell.
inline constexpr int TARGET_DRAWS = 5;
inline constexpr double DELAY_STEP_MS = 50;
inline constexpr int LIFETIME_MIN_MS = 9000, LIFETIME_MAX_MS = 11000;
// The start direction is the target's turned back by this much, so the
// 220-degree sweep ends 10 degrees past it.
inline constexpr double START_TURN_DEG = -210;
// The almanac keeps its targets this far from the canvas centre; a game
// keeps them beyond the light's radius plus GAME_CLEAR_MARGIN.
inline constexpr double PAGE_CLEAR_REACH = 214;
inline constexpr double GAME_CLEAR_MARGIN = 150;

// A random whole point of the visible screen more than `clearReach` from
// `centre`, within TARGET_DRAWS draws.
vector2 drawTarget(const vector2& centre, double clearReach);

// The options of one sweeping cloud from `centre` toward `target`. A target
// at the centre itself has no direction and so no edge to start from: its
// cloud starts at a random edge point instead and sweeps in to the centre.
play_field::FogOptions cloudToward(const vector2& centre, const vector2& target, double lifetime,
                                   double delay);

// The whole wave's clouds, the i-th (from 1) fading in after 50 i ms and
// living 9000 to 11000 ms.
std::vector<play_field::FogOptions> planWave(const vector2& centre, double clearReach);

// Plans a wave and makes its clouds on the field, all at once.
void sendWave(play_field::PlayField& field, const vector2& centre, double clearReach);

}  // namespace fog_wave
