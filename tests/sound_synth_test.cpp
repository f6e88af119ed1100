// The synthesised sounds: every key the game loads is written from the
// manifest as a WAV the mixer decodes at the stated length, loops meet their
// own start, effects start and end in silence, and the same manifest always
// gives the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "foundation/raudio.h"
#include "tools/sound_effects.h"
#include "tools/sound_manifest.h"
#include "tools/sound_music.h"
#include "tools/soundgen.h"
#include "tools/synth.h"
#include "tools/wav.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kManifest = fs::path(VEYRA_SOURCE_DIR) / "assets" / "manifest.json";
constexpr double kLsb = 1.0 / 32767;

// A folder of its own under the system's temporary folder, removed again.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two build folders running the tests apart.
    path_ = fs::temp_directory_path() /
            ("veyra_sound_" + tag + "_" + (info ? std::string(info->name()) : "suite") + "_" +
             std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::uint8_t> readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a WAV by walking its chunks, without the generator's own code, and
// says what is wrong with it (empty when it is a 16-bit mono PCM file).
struct Wav {
  int rate = 0;
  snd::Samples samples;
};

std::string parseWav(const std::vector<std::uint8_t>& b, Wav& out) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  auto tag = [&](std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); };
  if (b.size() < 12 || tag(0) != "RIFF" || tag(8) != "WAVE") return "not a RIFF WAVE file";
  if (u32(4) + 8 != b.size()) return "RIFF size does not match the file";
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = tag(at);
    const std::uint32_t size = u32(at + 4);
    if (at + 8 + size > b.size()) return "chunk " + id + " runs past the end";
    if (id == "fmt ") {
      if (size < 16) return "short fmt chunk";
      if (u16(at + 8) != 1) return "not PCM";
      if (u16(at + 10) != 1) return "not mono";
      out.rate = static_cast<int>(u32(at + 12));
      if (u32(at + 16) != u32(at + 12) * 2 || u16(at + 20) != 2)
        return "byte rate or block size wrong";
      if (u16(at + 22) != 16) return "not 16-bit";
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) return "data before fmt";
      if (size % 2) return "odd data size";
      out.samples.resize(size / 2);
      for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = static_cast<std::int16_t>(u16(at + 8 + 2 * i)) / 32767.0;
      return {};
    }
    at += 8 + size + (size & 1);
  }
  return "no data chunk";
}

// Every sound of the manifest, written once per test that needs them.
struct GeneratedSet {
  snd::SoundManifest manifest = snd::readSoundManifest(kManifest);
  TempDir dir{"set"};
  snd::WriteReport report = snd::writeSounds(manifest, dir.path());

  Wav load(const snd::SoundEntry& s) const {
    Wav w;
    const std::string why = parseWav(readBytes(dir.path() / s.file), w);
    EXPECT_EQ(why, "") << s.key;
    return w;
  }
};

double rmsOfRange(const snd::Samples& x, std::size_t from, std::size_t to) {
  if (to <= from) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Why a loop would be heard at its seam, or empty when it is seamless: the
// step from its last sample to its first must look like the steps around it,
// and neither end may be faded out.
std::string seamFault(const snd::Samples& x, int rate) {
  const std::size_t n = x.size();
  const auto near = static_cast<std::size_t>(0.02 * rate);
  if (n < 4 * near) return "too short to judge";
  double localStep = 0;
  for (std::size_t i = 1; i < near; ++i) {
    localStep = std::max(localStep, std::fabs(x[i] - x[i - 1]));
    localStep = std::max(localStep, std::fabs(x[n - i] - x[n - i - 1]));
  }
  const double seam = std::fabs(x[0] - x[n - 1]);
  if (seam > 1.5 * localStep + 2 * kLsb)
    return "jump of " + std::to_string(seam) + " at the seam, steps nearby up to " +
           std::to_string(localStep);
  // A kink (the wave turning back at the seam) clicks too, though no step is large.
  auto bend = [&](std::size_t i) {
    return std::fabs(x[(i + 1) % n] - 2 * x[i % n] + x[(i + n - 1) % n]);
  };
  double localBend = 0;
  for (std::size_t i = 2; i < near; ++i) localBend = std::max({localBend, bend(i), bend(n - i)});
  const double seamBend = std::max(bend(0), bend(n - 1));
  if (seamBend > 1.5 * localBend + 4 * kLsb)
    return "kink of " + std::to_string(seamBend) + " at the seam, bends nearby up to " +
           std::to_string(localBend);
  const double whole = rmsOfRange(x, 0, n);
  const auto edge = static_cast<std::size_t>(0.05 * rate);
  if (rmsOfRange(x, 0, edge) < 0.1 * whole || rmsOfRange(x, n - edge, n) < 0.1 * whole)
    return "an end is faded out";
  return {};
}

// Why a one-shot would click, or empty: it starts and ends at rest, comes in
// with a ramp and has died away by its end instead of being cut off.
std::string edgeFault(const snd::Samples& x, int rate) {
  const std::size_t n = x.size();
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  if (peak < 0.1) return "nearly silent";
  if (std::fabs(x.front()) > 2 * kLsb || std::fabs(x.back()) > 2 * kLsb)
    return "not silent at an end";
  const auto onset = std::max<std::size_t>(1, static_cast<std::size_t>(0.00025 * rate));
  for (std::size_t i = 0; i < onset; ++i)
    if (std::fabs(x[i]) > 0.3 * peak) return "starts with a jump";
  double loudest = 0;
  for (int t = 0; t < 10; ++t)
    loudest = std::max(loudest, rmsOfRange(x, n * t / 10, n * (t + 1) / 10));
  if (rmsOfRange(x, n * 9 / 10, n) > 0.35 * loudest) return "still sounding when it is cut off";
  return {};
}

// --- the checks themselves catch what they are for

TEST(SoundChecks, SeamCheckCatchesABrokenLoopAndPassesAClosedOne) {
  constexpr int kRate = 22050;
  const long n = kRate;  // a one-second loop
  auto tone = [&](double hz, bool fadeOut) {
    snd::Track t(n, kRate, true);
    for (long i = 0; i < n; ++i)
      t.data()[static_cast<std::size_t>(i)] =
          0.5 * std::sin(2 * snd::kPi * hz * i / kRate) * (fadeOut ? 1.0 - double(i) / n : 1.0);
    return t.data();
  };
  EXPECT_EQ(seamFault(tone(220, false), kRate), "");
  EXPECT_NE(seamFault(tone(220.25, false), kRate), "") << "a quarter cycle left over";
  EXPECT_NE(seamFault(tone(220.5, false), kRate), "") << "half a cycle: the wave turns back";
  EXPECT_NE(seamFault(tone(220, true), kRate), "") << "faded to nothing";

  // A gliding pitch closes only when the loop's phase is evened out.
  snd::Samples glide(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i)
    glide[static_cast<std::size_t>(i)] = 200.3 + 37.3 * std::sin(2 * snd::kPi * i / n);
  for (bool closed : {true, false}) {
    const snd::Samples phase = snd::phaseOf(glide, kRate, closed);
    snd::Samples wave(phase.size());
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 0.5 * snd::sineAt(phase[i]);
    EXPECT_EQ(seamFault(wave, kRate).empty(), closed) << (closed ? "closed" : "open");
  }
}

TEST(SoundChecks, EdgeCheckCatchesCutAndSuddenSounds) {
  constexpr int kRate = 22050;
  const std::size_t n = kRate / 5;
  snd::Samples decaying(n), cut(n), sudden(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = double(i) / n;
    const double ring = std::sin(2 * snd::kPi * 440 * i / kRate);
    const double attack = snd::smoothRamp(u * 20);
    decaying[i] = 0.5 * ring * attack * std::pow(1 - u, 3);
    cut[i] = 0.5 * ring * attack;
    sudden[i] = 0.5 * ring * std::pow(1 - u, 3);
  }
  EXPECT_EQ(edgeFault(decaying, kRate), "");
  EXPECT_NE(edgeFault(cut, kRate), "");
  EXPECT_NE(edgeFault(sudden, kRate), "");
}

// --- the generated set

TEST(SoundSet, EveryKeyTheGameLoadsIsAWavOfItsStatedLength) {
  GeneratedSet set;
  ASSERT_TRUE(set.report.errors.empty()) << set.report.errors.front();
  ASSERT_EQ(set.report.written, static_cast<int>(set.manifest.sounds.size()));

  std::map<std::string, const snd::SoundEntry*> byKey;
  for (const snd::SoundEntry& s : set.manifest.sounds) {
    byKey[s.key] = &s;
    SCOPED_TRACE(s.key);
    const Wav w = set.load(s);
    EXPECT_EQ(w.rate, set.manifest.rateHz);
    EXPECT_EQ(static_cast<long>(w.samples.size()), snd::sampleCount(s, set.manifest.rateHz));
  }

  // The game itself, pointed at the folder: it asks for "<name>.mp3" and the
  // resolver must find each WAV, which the mixer measures at its length.
  eng::HeadlessOptions options;
  options.assetsDir = set.dir.path().string();
  eng::HeadlessApp app(options);
  Raudio ra;
  EXPECT_EQ(ra.audiolib.size(), set.manifest.sounds.size()) << "keys the game does not load";
  std::map<std::string, double> lengthOfFile;
  for (const eng::AudioCall& call : app.recorder().callsOf("load"))
    lengthOfFile[fs::path(call.file).filename().string()] = app.recorder().lengthMs(call.handle);
  for (const auto& [key, id] : ra.audiolib) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(byKey.count(key)) << "the manifest has no sound for this key";
    EXPECT_FALSE(app.engine().audio().soundMissing(id));
    const snd::SoundEntry& s = *byKey[key];
    ASSERT_TRUE(lengthOfFile.count(s.file)) << "the game did not load " << s.file;
    // Lengths are rounded to whole samples: at most half a sample off.
    EXPECT_NEAR(lengthOfFile[s.file], s.lengthMs, 500.0 / set.manifest.rateHz + 1e-9);
  }
}

TEST(SoundSet, EffectsStartAndEndInSilenceAndNoTwoKeysSoundAlike) {
  GeneratedSet set;
  ASSERT_TRUE(set.report.errors.empty()) << set.report.errors.front();
  const int rate = set.manifest.rateHz;
  // Whole files as strings: GCC 12 warns falsely on sets of byte vectors.
  std::set<std::string> distinct;
  for (const snd::SoundEntry& s : set.manifest.sounds) {
    SCOPED_TRACE(s.key);
    const Wav w = set.load(s);
    ASSERT_FALSE(w.samples.empty());
    const std::vector<std::uint8_t> bytes = readBytes(set.dir.path() / s.file);
    distinct.emplace(bytes.begin(), bytes.end());
    const long clipped = std::count_if(w.samples.begin(), w.samples.end(),
                                       [](double v) { return std::fabs(v) >= 1.0; });
    EXPECT_EQ(clipped, 0) << "samples at full scale";
    if (s.loops) {
      EXPECT_EQ(seamFault(w.samples, rate), "");
      // The first play of a loop starts from silence, so it must not jump either.
      EXPECT_LT(std::fabs(w.samples.front()), 0.02);
    } else {
      EXPECT_EQ(edgeFault(w.samples, rate), "");
      EXPECT_LE(s.lengthMs, 3000) << "effects are short";
    }
    if (s.kind == snd::SoundKind::Music) {
      const double rms = rmsOfRange(w.samples, 0, w.samples.size());
      EXPECT_GT(rms, 0.06) << "music too quiet";
      EXPECT_LT(rms, 0.25) << "music too loud beside the effects";
    }
  }
  EXPECT_EQ(distinct.size(), set.manifest.sounds.size()) << "two keys sound exactly alike";
}

TEST(SoundSet, LoopsAreSeamlessWhereTheyWereCut) {
  // A loop is written from a quiet point a little before its first beat, so
  // the file's own ends do not show where the loop was closed: each render is
  // checked at its cut, and a written loop must be that same circle, turned.
  const snd::SoundManifest manifest = snd::readSoundManifest(kManifest);
  const int rate = manifest.rateHz;
  std::vector<const snd::SoundEntry*> loops;
  for (const snd::SoundEntry& s : manifest.sounds)
    if (s.loops) loops.push_back(&s);
  ASSERT_FALSE(loops.empty());
  std::vector<snd::Samples> cuts(loops.size());
  snd::forEachInParallel(loops.size(),
                         [&](std::size_t i) { cuts[i] = snd::renderCut(*loops[i], rate); });
  for (std::size_t i = 0; i < loops.size(); ++i) {
    SCOPED_TRACE(loops[i]->key);
    EXPECT_EQ(seamFault(cuts[i], rate), "");
  }

  const snd::Samples& cut = cuts.back();
  const snd::Samples written = snd::renderSound(*loops.back(), rate);
  ASSERT_EQ(written.size(), cut.size());
  const auto window = static_cast<std::size_t>(0.03 * rate);
  bool turned = false;
  // Turned back by k samples: the written loop opens with the cut's last k.
  for (std::size_t k = 0; k <= window && !turned; ++k)
    turned = std::equal(written.begin(), written.begin() + k, cut.end() - k) &&
             std::equal(written.begin() + k, written.end(), cut.begin());
  EXPECT_TRUE(turned) << loops.back()->key << " is not its render turned to a quiet start";
}

TEST(SoundSet, EveryLoopVoiceClosesAtAnAwkwardLength) {
  // The manifest's loops happen to hold whole cycles of their pitches; a
  // length and pitch that do not must still close without a click.
  constexpr int kRate = 22050;
  std::vector<snd::SoundEntry> entries;
  for (const std::string& voice : snd::effectVoices(true)) {
    snd::SoundEntry s;
    s.key = "odd_" + voice;
    s.loops = true;
    s.lengthMs = 3217;
    s.voice = voice;
    s.pitchHz = 97.3;
    entries.push_back(s);
  }
  for (const std::string& voice : snd::musicVoices()) {
    snd::SoundEntry s;
    s.key = "odd_" + voice;
    s.kind = snd::SoundKind::Music;
    s.loops = true;
    s.bars = 2;
    s.bpm = 97;
    s.lengthMs = s.bars * 4 * 60000.0 / s.bpm;
    s.voice = voice;
    s.rootHz = 103.7;
    s.scale = "minor";
    entries.push_back(s);
  }
  std::vector<snd::Samples> cuts(entries.size());
  snd::forEachInParallel(entries.size(),
                         [&](std::size_t i) { cuts[i] = snd::renderCut(entries[i], kRate); });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].key);
    EXPECT_EQ(static_cast<long>(cuts[i].size()), snd::sampleCount(entries[i], kRate));
    EXPECT_EQ(seamFault(cuts[i], kRate), "");
  }
}

TEST(SoundSet, SameManifestGivesTheSameBytesInAnyOrder) {
  const snd::SoundManifest manifest = snd::readSoundManifest(kManifest);
  // One of each kind, written side by side on worker threads, then each
  // rendered alone in the opposite order.
  std::vector<std::string> keys;
  for (auto want : {snd::SoundKind::Music, snd::SoundKind::Effect})
    for (bool loops : {true, false})
      for (const snd::SoundEntry& s : manifest.sounds)
        if (s.kind == want && s.loops == loops) {
          keys.push_back(s.key);
          break;
        }
  ASSERT_EQ(keys.size(), 3u);
  TempDir dir("order");
  const snd::WriteReport report = snd::writeSounds(manifest, dir.path(), keys);
  ASSERT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.written, 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    SCOPED_TRACE(*it);
    const auto& sound = *std::find_if(manifest.sounds.begin(), manifest.sounds.end(),
                                      [&](const snd::SoundEntry& s) { return s.key == *it; });
    const auto alone = snd::encodeWav(snd::renderSound(sound, manifest.rateHz), manifest.rateHz);
    EXPECT_TRUE(alone == readBytes(dir.path() / sound.file));
  }
}

// --- bad manifests

json goodDoc() {
  return json::parse(R"({
    "sound_rate_hz": 22050,
    "sounds": [
      {"key": "sfx_a", "file": "sfx_a.wav", "kind": "effect", "loop": false,
       "length_ms": 50, "voice": "click", "pitch_hz": 1000},
      {"key": "bgm_a", "file": "bgm_a.wav", "kind": "music", "loop": true,
       "length_ms": 2000, "voice": "pad", "bpm": 120, "bars": 1, "root_hz": 110,
       "scale": "minor"}
    ]})");
}

TEST(SoundManifest, RefusesEntriesItCannotWriteSafely) {
  ASSERT_EQ(snd::parseSoundManifest(goodDoc()).sounds.size(), 2u);
  struct Case {
    const char* what;
    void (*spoil)(json&);
    const char* named;  // the message must point here
  };
  const std::vector<Case> cases = {
      {"climbs out of the folder", [](json& d) { d["sounds"][0]["file"] = "../sfx_a.wav"; },
       "file"},
      {"hides in a subfolder", [](json& d) { d["sounds"][0]["file"] = "sub/sfx_a.wav"; }, "file"},
      {"pretends to be mp3", [](json& d) { d["sounds"][0]["file"] = "sfx_a.mp3"; }, "file"},
      {"no length", [](json& d) { d["sounds"][0].erase("length_ms"); }, "length_ms"},
      {"negative length", [](json& d) { d["sounds"][0]["length_ms"] = -5; }, "length_ms"},
      {"hours long", [](json& d) { d["sounds"][0]["length_ms"] = 1e9; }, "length_ms"},
      {"length as text", [](json& d) { d["sounds"][0]["length_ms"] = "50"; }, "length_ms"},
      {"pitch past Nyquist", [](json& d) { d["sounds"][0]["pitch_hz"] = 20000; }, "pitch_hz"},
      {"unknown kind", [](json& d) { d["sounds"][0]["kind"] = "noise"; }, "kind"},
      {"loop not a flag", [](json& d) { d["sounds"][0]["loop"] = "yes"; }, "loop"},
      {"music that stops", [](json& d) { d["sounds"][1]["loop"] = false; }, "loop"},
      {"tempo that does not fill the bars", [](json& d) { d["sounds"][1]["bpm"] = 100; }, "bpm"},
      {"half a bar", [](json& d) { d["sounds"][1]["bars"] = 1.5; }, "bars"},
      {"same key twice", [](json& d) { d["sounds"][1]["key"] = "sfx_a"; }, "sfx_a"},
      {"same file twice", [](json& d) { d["sounds"][1]["file"] = "sfx_a.wav"; }, "sfx_a.wav"},
      {"silly rate", [](json& d) { d["sound_rate_hz"] = 100; }, "sound_rate_hz"},
      {"sounds not a list", [](json& d) { d["sounds"] = json::object(); }, "sounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json doc = goodDoc();
    c.spoil(doc);
    try {
      snd::parseSoundManifest(doc);
      ADD_FAILURE() << "accepted";
    } catch (const snd::ManifestError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

TEST(SoundManifest, WritesNothingWhenAnyEntryCannotBeMade) {
  struct Case {
    const char* what;
    void (*spoil)(json&);
    std::vector<std::string> only;
  };
  const std::vector<Case> cases = {
      {"unknown effect voice", [](json& d) { d["sounds"][0]["voice"] = "kazoo"; }, {}},
      {"looping voice used once", [](json& d) { d["sounds"][0]["voice"] = "hum"; }, {}},
      {"unknown music voice", [](json& d) { d["sounds"][1]["voice"] = "polka"; }, {}},
      {"unknown scale", [](json& d) { d["sounds"][1]["scale"] = "klingon"; }, {}},
      {"asked for a key that is not there", [](json&) {}, {"sfx_a", "sfx_missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json doc = goodDoc();
    c.spoil(doc);
    TempDir dir("refused");
    const snd::WriteReport r = snd::writeSounds(snd::parseSoundManifest(doc), dir.path(), c.only);
    EXPECT_FALSE(r.errors.empty());
    EXPECT_EQ(r.written, 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
