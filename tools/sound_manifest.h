// The sounds section of the asset manifest: for each sound key the file it
// is written to, whether it is an effect or music, whether it loops, its
// length, and the voice (and for music the tempo, key and scale) it is made in.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace snd {

enum class SoundKind { Effect, Music };

struct SoundEntry {
  std::string key;
  std::string file;  // a plain file name in the output folder
  SoundKind kind = SoundKind::Effect;
  bool loops = false;
  double lengthMs = 0;
  std::string voice;
  double pitchHz = 0;  // effects
  // Music: `bars` bars of four beats fill the length exactly.
  double bpm = 0;
  int bars = 0;
  double rootHz = 0;
  std::string scale;
};

struct SoundManifest {
  int rateHz = 22050;
  std::vector<SoundEntry> sounds;
};

// Thrown with a message naming the file, the key and the field at fault.
class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

SoundManifest parseSoundManifest(const nlohmann::json& doc);
SoundManifest readSoundManifest(const std::filesystem::path& file);

// The number of samples a sound has at `rate`: its length, rounded.
long sampleCount(const SoundEntry& sound, int rate);

}  // namespace snd
