/*
 * Turns a JSON sound list into checked entries, and stops at the first fault with a ManifestError.
 * Control runs from reading the text, through settling the sample rate, to checking each entry
 * field by field. The rate must come first, because the highest allowed pitches depend on it. The
 * field helpers carry a `where` string, so a message can say which entry is wrong.
 */
#include "tools/sound_manifest.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace snd {

namespace {

using nlohmann::json;

// Bounds that keep a typo from asking for hours of audio or a silent rate.
constexpr int kMinRate = 8000, kMaxRate = 96000;
constexpr double kMaxLengthMs = 10 * 60 * 1000;
// A share of the fitted tempo, not a number of beats: at 120 bpm, 118.8 to 121.2 pass.
constexpr double kBpmTolerance = 0.01;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ManifestError(where + ": " + what);
}

// The result refers into `entry`, so it must not outlive the document. A field set to null counts
// as present and is left to the caller's type check.
const json& field(const json& entry, const char* name, const std::string& where) {
  auto it = entry.find(name);
  if (it == entry.end()) fail(where, std::string("missing \"") + name + "\"");
  return *it;
}

std::string stringField(const json& entry, const char* name, const std::string& where) {
  const json& v = field(entry, name, where);
  // The type is tested first because get<std::string>() on another type throws the JSON library's
  // own exception, which readSoundManifest does not catch.
  if (!v.is_string() || v.get<std::string>().empty())
    fail(where, std::string("\"") + name + "\" must be a non-empty string");
  return v.get<std::string>();
}

double numberField(const json& entry, const char* name, const std::string& where, double lo,
                   double hi) {
  const json& v = field(entry, name, where);
  if (!v.is_number()) fail(where, std::string("\"") + name + "\" must be a number");
  const double d = v.get<double>();
  // Both bounds are allowed values. NaN would pass both comparisons, hence the separate finiteness
  // test.
  if (!std::isfinite(d) || d < lo || d > hi)
    fail(where, std::string("\"") + name + "\" = " + v.dump() + " is outside " + json(lo).dump() +
                    " .. " + json(hi).dump());
  return d;
}

// The generator writes into one folder: a name that climbs out of it, hides
// in a subfolder or pretends to be another format is refused.
void checkFileName(const std::string& file, const std::string& where) {
  const bool plain = file.find('/') == std::string::npos && file.find('\\') == std::string::npos &&
                     file != "." && file != "..";
  // Asking for more than four characters refuses a bare ".wav" and keeps size() - 4 from wrapping
  // below zero. The match is case-sensitive.
  const bool wav = file.size() > 4 && file.compare(file.size() - 4, 4, ".wav") == 0;
  if (!plain || !wav)
    fail(where, "\"file\" must be a plain name ending in .wav, not \"" + file + "\"");
}

SoundEntry parseSound(const json& entry, std::size_t index, int rate) {
  std::string where = "sounds[" + std::to_string(index) + "]";
  if (!entry.is_object()) fail(where, "must be an object");
  SoundEntry s;
  s.key = stringField(entry, "key", where);
  where += " (" + s.key + ")";
  s.file = stringField(entry, "file", where);
  checkFileName(s.file, where);
  const std::string kind = stringField(entry, "kind", where);
  if (kind == "effect") {
    s.kind = SoundKind::Effect;
  } else if (kind == "music") {
    s.kind = SoundKind::Music;
  } else {
    fail(where, "\"kind\" must be \"effect\" or \"music\", not \"" + kind + "\"");
  }
  const json& loop = field(entry, "loop", where);
  if (!loop.is_boolean()) fail(where, "\"loop\" must be true or false");
  s.loops = loop.get<bool>();
  s.lengthMs = numberField(entry, "length_ms", where, 1, kMaxLengthMs);
  if (sampleCount(s, rate) < 2) fail(where, "\"length_ms\" is shorter than two samples");
  s.voice = stringField(entry, "voice", where);
  const double nyquist = rate / 2.0;
  if (s.kind == SoundKind::Effect) {
    // An effect is complete here: music fields in its entry are not read and keep their defaults.
    s.pitchHz = numberField(entry, "pitch_hz", where, 20, nyquist);
    return s;
  }
  // Music plays on a looping channel; a one-shot track would click at its seam.
  if (!s.loops) fail(where, "music must loop");
  // The range check runs before the cast, so the value fits an int. The cast drops a fraction,
  // which the next line catches: 4.5 becomes 4 and is refused.
  s.bars = static_cast<int>(numberField(entry, "bars", where, 1, 1000));
  if (entry.at("bars").get<double>() != s.bars) fail(where, "\"bars\" must be a whole number");
  // An eighth of the Nyquist limit leaves three octaves above the root: at 22050 Hz the root may
  // reach 1378.125 Hz.
  s.rootHz = numberField(entry, "root_hz", where, 20, nyquist / 8);
  s.scale = stringField(entry, "scale", where);
  // The loop holds whole bars, so the tempo follows from length and bars; a
  // stated tempo that disagrees would leave a limping bar at the seam.
  const double fitted = s.bars * 4 * 60000.0 / s.lengthMs;
  // For example, 8 bars in 16000 ms give 8 * 4 * 60000 / 16000 = 120 bpm; a stated 121 passes and
  // 122 fails.
  s.bpm = entry.contains("bpm") ? numberField(entry, "bpm", where, 20, 400) : fitted;
  if (std::fabs(s.bpm - fitted) > kBpmTolerance * fitted)
    fail(where, "\"bpm\" " + json(s.bpm).dump() + " does not fit " + std::to_string(s.bars) +
                    " bars into " + json(s.lengthMs).dump() + " ms (that is " +
                    json(fitted).dump() + " bpm)");
  // The stated tempo serves only as a check; keeping the fitted one makes the beats fill the
  // length exactly.
  s.bpm = fitted;
  return s;
}

}  // namespace

// The renderers size their tracks with this too, so the rounding must stay in one place: 33 ms at
// 22050 Hz is 727.65, giving 728 samples.
long sampleCount(const SoundEntry& sound, int rate) {
  return std::lround(sound.lengthMs * rate / 1000.0);
}

SoundManifest parseSoundManifest(const json& doc) {
  if (!doc.is_object()) fail("manifest", "must be an object");
  SoundManifest m;
  if (doc.contains("sound_rate_hz"))
    m.rateHz = static_cast<int>(numberField(doc, "sound_rate_hz", "manifest", kMinRate, kMaxRate));
  const json& sounds = field(doc, "sounds", "manifest");
  if (!sounds.is_array()) fail("manifest", "\"sounds\" must be a list");
  std::set<std::string> keys, files;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    SoundEntry s = parseSound(sounds[i], i, m.rateHz);
    // insert() reports false for a key already in the set, so one call both tests and records it.
    if (!keys.insert(s.key).second)
      fail("sounds[" + std::to_string(i) + "]", "key \"" + s.key + "\" appears twice");
    if (!files.insert(s.file).second)
      fail("sounds[" + std::to_string(i) + "] (" + s.key + ")",
           "file \"" + s.file + "\" is already written by another key");
    m.sounds.push_back(std::move(s));
  }
  return m;
}

SoundManifest readSoundManifest(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ManifestError(file.string() + ": cannot be read");
  // With exceptions turned off, bad syntax comes back as a discarded value, tested below.
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) throw ManifestError(file.string() + ": not valid JSON");
  // Errors from the parser know the entry but not the path, so it is put in front here.
  try {
    return parseSoundManifest(doc);
  } catch (const ManifestError& e) {
    throw ManifestError(file.string() + ": " + e.what());
  }
}

}  // namespace snd
