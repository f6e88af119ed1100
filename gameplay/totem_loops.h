// The four totem sound loops on the reserved channels 6 to 9. They play for
// the whole life of the field from volume 0; every frame, in every state, the
// volume of each follows its aura or the nearest field.
#pragma once

#include <array>
#include <nlohmann/json.hpp>

#include "gameplay/totem_kit.h"

namespace totem_kit {

inline constexpr double LOOP_LOUDNESS = 0.7;

// Volumes of channels 6, 7, 8, 9 for the kit's light and fields at the given
// effects level; all 0 without a light.
std::array<double, 4> totemLoopVolumes(const TotemKit& kit, double sfxLevel);

// {"6": {volume, playing}, ... "9"}: the volumes the kit last gave (0
// without a kit) and whether the engine plays each channel.
nlohmann::ordered_json loopsRecord(const TotemKit* kit);

void startTotemLoops(TotemKit& kit);
void pauseTotemLoops(TotemKit& kit);
void resumeTotemLoops(TotemKit& kit);
// Volume 0 and halted.
void stopTotemLoops(TotemKit& kit);
void updateTotemLoops(TotemKit& kit);

}  // namespace totem_kit
