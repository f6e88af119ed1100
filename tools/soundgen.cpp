/*
 * Checks, renders and writes the chosen sounds, with writeSounds driving the rest. It first
 * gathers the objections and stops before touching the disk if there are any. Then the entries are
 * rendered and encoded on up to four threads, each result going into a slot of its own, and the
 * calling thread writes the files in manifest order. From that point a failed render or write
 * costs just the sound it belongs to.
 */
#include "tools/soundgen.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "tools/sound_effects.h"
#include "tools/sound_music.h"
#include "tools/wav.h"

namespace snd {

namespace {

// The machine is shared with the rest of the build.
constexpr unsigned kMaxWorkers = 4;

// How far back from a loop's first beat its start may move to a quiet point:
// short enough that nobody hears the downbeat come late.
constexpr double kQuietStartWindow = 0.03;

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// The voice is checked first, so an entry with a bad voice and a bad scale reports just the voice.
std::string whyNotRenderable(const SoundEntry& sound) {
  if (sound.kind == SoundKind::Music) {
    if (!isMusicVoice(sound.voice))
      return sound.key + ": no music voice \"" + sound.voice + "\" (there are " +
             joined(musicVoices()) + ")";
    if (!isScale(sound.scale))
      return sound.key + ": no scale \"" + sound.scale + "\" (there are " + joined(scales()) + ")";
    return {};
  }
  if (!isEffectVoice(sound.voice, sound.loops))
    return sound.key + ": no " + (sound.loops ? "looping" : "one-shot") + " effect voice \"" +
           sound.voice + "\" (there are " + joined(effectVoices(sound.loops)) + ")";
  return {};
}

Samples renderCut(const SoundEntry& sound, int rate) {
  if (const std::string why = whyNotRenderable(sound); !why.empty())
    throw std::invalid_argument(why);
  return sound.kind == SoundKind::Music ? renderMusic(sound, rate) : renderEffect(sound, rate);
}

Samples renderSound(const SoundEntry& sound, int rate) {
  Samples s = renderCut(sound, rate);
  // One-shots are left as cut: turning one would put the end of its tail in front of its attack.
  if (sound.loops) startAtQuietPoint(s, rate, kQuietStartWindow);
  return s;
}

// The calling thread drains too: 8 cores give 4 workers with 3 spawned, and a count of 2 spawns 1.
// An exception leaving `work` on a spawned thread would end the program, so `work` has to catch
// its own.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  };
  // hardware_concurrency() may return 0 when it cannot tell; the clamp then leaves the calling
  // thread to do all the work.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
  std::vector<std::thread> pool;
  for (unsigned w = 1; w < workers && w < count; ++w) pool.emplace_back(drain);
  drain();
  for (std::thread& t : pool) t.join();
}

WriteReport writeSounds(const SoundManifest& manifest, const std::filesystem::path& dir,
                        const std::vector<std::string>& only) {
  WriteReport report;
  std::vector<const SoundEntry*> chosen;
  // Walking the manifest rather than `only` keeps its order and picks a sound once even when its
  // key is given twice.
  for (const SoundEntry& s : manifest.sounds)
    if (only.empty() || std::find(only.begin(), only.end(), s.key) != only.end())
      chosen.push_back(&s);
  for (const std::string& key : only)
    if (std::none_of(manifest.sounds.begin(), manifest.sounds.end(),
                     [&](const SoundEntry& s) { return s.key == key; }))
      report.errors.push_back(key + ": not in the manifest");
  for (const SoundEntry* s : chosen)
    if (std::string why = whyNotRenderable(*s); !why.empty()) report.errors.push_back(why);
  if (!report.errors.empty()) return report;

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    report.errors.push_back("cannot create " + dir.string() + ": " + ec.message());
    return report;
  }
  // Every sound draws on its own seeded stream, so rendering them side by
  // side gives the same files as one after another.
  std::vector<std::vector<std::uint8_t>> encoded(chosen.size());
  // Sized before the threads start, so the vectors never move under them; an empty string marks
  // success.
  std::vector<std::string> failures(chosen.size());
  forEachInParallel(chosen.size(), [&](std::size_t i) {
    try {
      encoded[i] = encodeWav(renderSound(*chosen[i], manifest.rateHz), manifest.rateHz);
    } catch (const std::exception& e) {
      failures[i] = chosen[i]->key + ": " + e.what();
    }
  });

  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (!failures[i].empty()) {
      report.errors.push_back(failures[i]);
      continue;
    }
    if (std::string why = writeFileAtomically(dir / chosen[i]->file, encoded[i]); !why.empty()) {
      report.errors.push_back(chosen[i]->key + ": " + why);
      continue;
    }
    ++report.written;
    report.bytes += encoded[i].size();
  }
  return report;
}

}  // namespace snd
