/*
 * Loads the game's sounds into a map from key to id and plays them, with music and effects on
 * separate channels. Each new track starts on the next music channel while the old one fades out
 * on its own, so the two overlap. A fade leaves a delayed stop behind, and a generation count per
 * channel tells that timer whether the channel has since been given to another track. The object
 * registers itself as the current one, which raudio() returns, and its timers and system listener
 * hold a plain pointer to it, so the destructor has to take them back.
 */
#include "foundation/raudio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"

namespace {

// Not owned. The constructor sets it and the destructor puts back the previous object, so nested
// objects must be destroyed in the reverse order of their making.
Raudio* g_current = nullptr;

enum class Kind { Stream, Loaded };

struct Entry {
  const char* key;
  Kind kind;
};

// Music streams, loaded effects and looping effect streams.
constexpr Entry kSounds[] = {
    {"bgm_main", Kind::Stream},
    {"bgm_menu", Kind::Stream},
    {"bgm_frenzy2", Kind::Stream},
    {"bgm_frenzy", Kind::Stream},
    {"bgm_ender", Kind::Stream},
    {"bgm_intro", Kind::Stream},
    {"bgm_realm", Kind::Stream},
    {"bgm_bloodmoon", Kind::Stream},
    {"sfx_slice", Kind::Loaded},
    {"sfx_slice_realm", Kind::Loaded},
    {"sfx_explosion", Kind::Loaded},
    {"sfx_youdied", Kind::Loaded},
    {"sfx_supernova", Kind::Loaded},
    {"sfx_e_tap1", Kind::Loaded},
    {"sfx_e_tap2", Kind::Loaded},
    {"sfx_e_flick_touch", Kind::Loaded},
    {"sfx_e_ender", Kind::Loaded},
    {"sfx_click_press", Kind::Loaded},
    {"sfx_click_release", Kind::Loaded},
    {"sfx_wipeout_tap", Kind::Loaded},
    {"sfx_wipeout_flick", Kind::Loaded},
    {"sfx_wipeout_slash", Kind::Loaded},
    {"sfx_totem_electricfield_death", Kind::Loaded},
    {"sfx_totem_embersoul_explosion", Kind::Loaded},
    {"sfx_totem_circleofprotection_aura", Kind::Stream},
    {"sfx_totem_embersoul_aura", Kind::Stream},
    {"sfx_totem_vortex_field", Kind::Stream},
    {"sfx_totem_vortex_aura", Kind::Stream},
};

// Sounds are files named after their keys; two tracks kept older names.
std::string fileOf(const std::string& key) {
  if (key == "bgm_main") return "bgm.mp3";
  if (key == "bgm_menu") return "bgm_menu2.mp3";
  return key + ".mp3";
}

// Runs before the constructor's body has set g_current, so nothing in here may count on raudio()
// returning the new object.
std::map<std::string, eng::SoundId> loadAll() {
  eng::Audio& audio = eng::audio();
  audio.reserveChannels(Raudio::kReservedChannels);
  std::map<std::string, eng::SoundId> lib;
  for (const Entry& e : kSounds)
    lib[e.key] =
        e.kind == Kind::Stream ? audio.loadStream(fileOf(e.key)) : audio.loadSound(fileOf(e.key));
  return lib;
}

// A NaN would pass through the clamp unchanged, so callers test std::isfinite first.
double unitVolume(double v) {
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

Raudio::Raudio() : audiolib(loadAll()), engine_(&eng::Engine::current()) {
  systemListener_ = engine_->input().addSystemListener([this](eng::SystemEvent ev) {
    if (ev == eng::SystemEvent::Suspend) pauseBgm();
    // Suspending pauses at once, but resuming waits; going through later lets the destructor
    // cancel a resume that is still due.
    if (ev == eng::SystemEvent::Resume) later(kResumeDelayMs, [this] { resumeBgm(); });
  });
  previous_ = g_current;
  g_current = this;
}

Raudio::~Raudio() {
  g_current = previous_;
  // engine_ is a plain pointer and may be stale once another engine, or none, is current. In that
  // case the listener and the timers are left untouched.
  if (!eng::Engine::hasCurrent() || &eng::Engine::current() != engine_) return;
  engine_->input().removeSystemListener(systemListener_);
  for (eng::TimerId id : timers_) engine_->timers().cancel(id);
}

Raudio& Raudio::current() {
  if (!g_current) {
    eng::logLine("raudio: the sound module has not been made");
    std::abort();
  }
  return *g_current;
}

bool Raudio::hasCurrent() {
  return g_current != nullptr;
}

Raudio& raudio() {
  return Raudio::current();
}

eng::SoundId Raudio::sound(const std::string& key) const {
  auto it = audiolib.find(key);
  // An unknown key gives 0, which playBgm reads as no track: the running music fades out and
  // nothing follows it.
  return it == audiolib.end() ? 0 : it->second;
}

void Raudio::later(double ms, std::function<void()> fn) {
  eng::Timers& timers = engine_->timers();
  // Forgets the timers that are no longer pending, so the list does not grow with every track
  // change.
  std::erase_if(timers_, [&timers](eng::TimerId id) { return !timers.pending(id); });
  timers_.push_back(timers.after(ms, std::move(fn)));
}

// The level a new track starts at. A missing record or setting, a value that is not a number and
// one that is not finite all mean full volume; a finite value is clamped, so 1.4 gives 1.
double Raudio::musicLevel() const {
  if (!record_ || !record_->is_object()) return 1;
  auto it = record_->find("audio_bgm_level");
  if (it == record_->end() || !it->is_number()) return 1;
  const double v = it->get<double>();
  return std::isfinite(v) ? unitVolume(v) : 1;
}

// Searches the whole map, as ids are not indexed; used for the sound traces. An id that is not
// found gives an empty key.
std::string Raudio::keyOf(eng::SoundId id) const {
  for (const auto& [key, sound] : audiolib)
    if (sound == id) return key;
  return {};
}

void Raudio::playBgm(eng::SoundId stream, BgmOptions opts) {
  traceSound({{"call", "playBgm"}, {"key", keyOf(stream)}, {"fadeOutTime", opts.fadeOutTime}});
  // Asking for the track that is already playing neither restarts nor fades it, so callers may
  // repeat the request freely.
  if (stream == currentPlayingBgm_) return;
  fadeOutBgm(opts.fadeOutTime);
  if (!stream) return;
  eng::Audio& audio = eng::audio();
  const int ch = nextBgmChannel_;
  // A quick third change lands on a channel whose old track is still fading.
  if (audio.channel(ch).active) audio.stop(ch);
  // Disowns any delayed stop still due on this channel. If its fade began at generation 4, the
  // count is now 5, and the timer carrying 4 returns without silencing the new track.
  ++generation_[ch];
  audio.rewind(stream);
  // Set before play, so the track does not start at whatever volume an earlier fade left on the
  // channel.
  audio.setVolume(ch, musicLevel());
  audio.play(stream, {ch, -1});
  currentPlayingBgm_ = stream;
  currentPlayingBgmChannel_ = ch;
  // Moves on by one and wraps to 1 after CHANNEL_BGM3, so the next change leaves this channel free
  // to fade.
  nextBgmChannel_ = ch % CHANNEL_BGM3 + 1;
}

void Raudio::playBgm(const std::string& key, BgmOptions opts) {
  playBgm(sound(key), opts);
}

void Raudio::stopBgm(double fadeMs) {
  traceSound({{"call", "stopBgm"}, {"ms", fadeMs}});
  fadeOutBgm(fadeMs);
}

void Raudio::fadeOutBgm(double fadeMs) {
  if (!currentPlayingBgm_) return;
  // A negative or non-finite time means the default fade; 0 is kept as given.
  if (!std::isfinite(fadeMs) || fadeMs < 0) fadeMs = kDefaultFadeMs;
  eng::Audio& audio = eng::audio();
  const int ch = currentPlayingBgmChannel_;
  // Has to be read before the fade starts, since the fade itself brings the channel's volume down.
  const double volume = audio.getVolume(ch);
  const int generation = generation_[ch];
  audio.fadeOut(ch, fadeMs);
  // The fade leaves the channel at 0; give it its volume back once it is quiet.
  later(fadeMs + kStopAfterFadeMs, [this, ch, volume, generation] {
    if (generation_[ch] != generation) return;
    eng::audio().stop(ch);
    eng::audio().setVolume(ch, volume);
  });
  // Cleared at once, not when the fade ends: a second stop then does nothing, and the same track
  // may be started again on the next channel while its old run is still fading.
  currentPlayingBgm_ = 0;
}

void Raudio::pauseBgm() {
  traceSound({{"call", "pauseBgm"}});
  // Covers all the music channels, because during a change the old track may still be fading on
  // one while the new one plays on another.
  for (int ch = CHANNEL_BGM; ch <= CHANNEL_BGM3; ++ch) eng::audio().pause(ch);
}

void Raudio::resumeBgm() {
  traceSound({{"call", "resumeBgm"}});
  for (int ch = CHANNEL_BGM; ch <= CHANNEL_BGM3; ++ch) eng::audio().resume(ch);
}

int Raudio::playSfx(eng::SoundId sound, SfxOptions opts) {
  // The trace shows a null channel when no positive one was asked for.
  traceSound({{"call", "playSfx"},
              {"key", keyOf(sound)},
              {"channel", opts.channel > 0 ? nlohmann::ordered_json(opts.channel)
                                           : nlohmann::ordered_json()}});
  return eng::audio().play(sound, {opts.channel, opts.loops});
}

int Raudio::playSfx(const std::string& key, SfxOptions opts) {
  return playSfx(sound(key), opts);
}

// Limits how often a sound may start. The key only names the limit and the sound is passed
// separately, so different sounds can share one limit.
void Raudio::playSfxDelay(const std::string& key, eng::SoundId sound, double gapMs) {
  const double now = engine_->nowMs();
  auto it = lastPlayMs_.find(key);
  // With a gap of 100, calls at 0, 60 and 100 ms play, drop and play. A dropped call does not
  // renew the time, so a steady stream of calls still gets through.
  if (it != lastPlayMs_.end() && now - it->second < gapMs) return;
  lastPlayMs_[key] = now;
  playSfx(sound);
}

void Raudio::setSFXVolume(double v) {
  // A level that is not finite leaves the channels as they are.
  if (!std::isfinite(v)) return;
  eng::Audio& audio = eng::audio();
  // Channels count from 1, so the last one is totalChannels() itself and the bound is inclusive.
  for (int ch = kFirstEffectChannel; ch <= audio.totalChannels(); ++ch)
    audio.setVolume(ch, unitVolume(v));
}

void Raudio::setBgmVolume(double v) {
  if (!std::isfinite(v)) return;
  // Idle channels are set as well, so the music channels share one level whichever of them is in
  // use.
  for (int ch = CHANNEL_BGM; ch <= CHANNEL_BGM3; ++ch) eng::audio().setVolume(ch, unitVolume(v));
}
