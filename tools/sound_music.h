// The game's music: seamless loops of whole bars, each voice an arrangement
// of its own (a heartbeat pulse, warm pads, racing arpeggios, a bending drone,
// rising swells, a music box), played in the key and scale the manifest sets.
#pragma once

#include <string>
#include <vector>

#include "tools/sound_manifest.h"
#include "tools/synth.h"

namespace snd {

bool isMusicVoice(const std::string& voice);
std::vector<std::string> musicVoices();
bool isScale(const std::string& scale);
std::vector<std::string> scales();

// The loop's samples at `rate`, exactly as long as the manifest says; its
// last sample runs on into its first. Throws std::invalid_argument for an
// unknown voice or scale.
Samples renderMusic(const SoundEntry& sound, int rate);

}  // namespace snd
