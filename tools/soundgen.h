// Turns the manifest's sounds into WAV files: checks every entry can be made
// before writing any, then renders and writes them one by one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/sound_manifest.h"
#include "tools/synth.h"

namespace snd {

// What is wrong with an entry the renderers cannot make (unknown voice or
// scale), or an empty string when it can be made.
std::string whyNotRenderable(const SoundEntry& sound);

// The sound's samples at `rate` as composed: a loop cut at its first beat.
// Throws std::invalid_argument when whyNotRenderable() has an objection.
Samples renderCut(const SoundEntry& sound, int rate);

// The sound as written: a loop turned to start at a quiet point a few
// milliseconds before its first beat, so its first play does not click.
Samples renderSound(const SoundEntry& sound, int rate);

// Runs work(0) .. work(count - 1), a few at a time on worker threads; each
// call must touch only its own results.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work);

struct WriteReport {
  std::vector<std::string> errors;  // empty when every sound was written
  int written = 0;
  std::uintmax_t bytes = 0;
};

// Writes every sound of the manifest (or only those whose key is in `only`,
// when it is not empty) into `dir`, creating it. Nothing is written when an
// entry cannot be made or a key in `only` is not in the manifest.
WriteReport writeSounds(const SoundManifest& manifest, const std::filesystem::path& dir,
                        const std::vector<std::string>& only = {});

}  // namespace snd
