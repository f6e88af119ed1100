// The game's sound effects: one-shot voices (a tap's pluck, a slice's swish,
// a blast's rumble, clicks, the supernova's swell, the death sting ...) and
// the looping voices of the totem auras.
#pragma once

#include <string>
#include <vector>

#include "tools/sound_manifest.h"
#include "tools/synth.h"

namespace snd {

// Whether `voice` is an effect voice of that kind (looping or one-shot).
bool isEffectVoice(const std::string& voice, bool loops);
std::vector<std::string> effectVoices(bool loops);

// The effect's samples at `rate`, exactly as long as the manifest says. A
// one-shot starts and ends in silence; a loop meets its own start.
// Throws std::invalid_argument for an unknown voice.
Samples renderEffect(const SoundEntry& sound, int rate);

}  // namespace snd
