// 16-bit mono PCM WAV, the format every mixer reads without a codec.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/synth.h"

namespace snd {

// Samples are clamped to -1..1 and rounded to 16 bits.
std::vector<std::uint8_t> encodeWav(const Samples& samples, int rate);

// Writes through a temporary file and renames it into place, so a failed
// write never leaves a cut-off sound where the game would load it. Returns
// an empty string on success, else what went wrong.
std::string writeFileAtomically(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes);

}  // namespace snd
