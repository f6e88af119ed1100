#include "engine/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/timer.h"

namespace eng {

namespace {

double unitVolume(double v) {
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

std::string soundFile(const std::string& assetName) {
  if (Engine::hasCurrent()) return Engine::current().files().resolveSound(assetName);
  // Driven on its own (tests): names are paths.
  return Files({}, {}).resolveSound(assetName);
}

}  // namespace

Audio::Audio(AudioOut& out) : out_(out), ch_(kChannels + 1) {}

SoundId Audio::loadSound(const std::string& assetName) {
  return load(assetName, false);
}

SoundId Audio::loadStream(const std::string& assetName) {
  return load(assetName, true);
}

SoundId Audio::load(const std::string& assetName, bool stream) {
  // A sound plays on any number of channels at once, so one name is loaded
  // once however often it is asked for.
  for (std::size_t i = 0; i < sounds_.size(); ++i)
    if (sounds_[i].name == assetName) return static_cast<SoundId>(i + 1);
  const std::string file = soundFile(assetName);
  int handle = 0;
  if (file.empty()) {
    logLine("[AUDIO] missing sound " + assetName);
  } else {
    handle = stream ? out_.loadStream(file) : out_.load(file);
    if (handle <= 0) {
      handle = 0;
      logLine("[AUDIO] cannot decode sound " + file);
    }
  }
  // A sound that cannot play still gets a handle: callers keep it and play
  // it, and it plays silence.
  sounds_.push_back({assetName, handle});
  return static_cast<SoundId>(sounds_.size());
}

const std::string& Audio::soundName(SoundId id) const {
  static const std::string none;
  if (id < 1 || id > static_cast<SoundId>(sounds_.size())) return none;
  return sounds_[id - 1].name;
}

bool Audio::soundMissing(SoundId id) const {
  if (id < 1 || id > static_cast<SoundId>(sounds_.size())) return true;
  return sounds_[id - 1].handle == 0;
}

namespace {

bool validChannel(int ch) {
  return ch >= 1 && ch <= Audio::kChannels;
}

// Calls `fn` for the channel, or for every channel when it is 0; numbers
// outside the table are ignored (the output would read some as "all").
template <typename Fn>
void forChannels(int ch, Fn&& fn) {
  if (ch == 0) {
    for (int i = 1; i <= Audio::kChannels; ++i) fn(i);
  } else if (validChannel(ch)) {
    fn(ch);
  }
}

}  // namespace

bool Audio::isPaused(int ch) const {
  return validChannel(ch) && ch_[ch].active && ch_[ch].paused;
}

bool Audio::isPlaying(int ch) const {
  if (!validChannel(ch)) return false;
  const ChannelState& c = ch_[ch];
  if (!c.active || c.paused) return false;
  // The silent stand-in for a missing file sounds for as long as it loops;
  // played once, it is over at once.
  if (soundMissing(c.sound)) return c.loops < 0;
  return out_.playing(ch);
}

int Audio::findFreeChannel() const {
  for (int ch = std::max(reserved_, 0) + 1; ch <= kChannels; ++ch)
    if (!isPlaying(ch) && !isPaused(ch)) return ch;
  return 0;
}

int Audio::play(SoundId sound, PlayOpts opts) {
  if (sound < 1 || sound > static_cast<SoundId>(sounds_.size())) return 0;
  const int ch = opts.channel == 0 ? findFreeChannel() : opts.channel;
  if (!validChannel(ch)) return 0;
  ChannelState& c = ch_[ch];
  // A new sound ends what the channel held, a fade of it included; the
  // channel's volume stays what it was set to.
  c.sound = sound;
  c.active = true;
  c.paused = false;
  c.loops = opts.loops < 0 ? -1 : opts.loops;
  c.fading = false;
  apply(ch);
  const int handle = sounds_[sound - 1].handle;
  if (handle == 0)
    out_.stop(ch);
  else
    out_.play(ch, handle, c.loops);
  return ch;
}

void Audio::stop(int channel) {
  forChannels(channel, [this](int ch) {
    ChannelState& c = ch_[ch];
    if (!c.active) return;
    c.active = false;
    c.paused = false;
    c.fading = false;
    out_.stop(ch);
  });
}

void Audio::pause(int channel) {
  forChannels(channel, [this](int ch) {
    if (!isPlaying(ch)) return;
    ch_[ch].paused = true;
    out_.pause(ch);
  });
}

void Audio::resume(int channel) {
  forChannels(channel, [this](int ch) {
    if (!isPaused(ch)) return;
    ch_[ch].paused = false;
    out_.resume(ch);
  });
}

void Audio::setVolume(int ch, double v) {
  // A fade in progress goes on from where it started: the music slider moved
  // during a fade must not bring the fading track back.
  if (!validChannel(ch)) return;
  ch_[ch].volume = unitVolume(v);
  apply(ch);
}

double Audio::getVolume(int ch) const {
  if (ch == 0) return master_;
  return validChannel(ch) ? ch_[ch].volume : 0;
}

void Audio::setMasterVolume(double v) {
  master_ = unitVolume(v);
  for (int ch = 1; ch <= kChannels; ++ch) apply(ch);
}

void Audio::fadeOut(int channel, double ms) {
  const double now = clockFor(this, nowMs_);
  forChannels(channel, [this, ms, now](int ch) {
    ChannelState& c = ch_[ch];
    if (!c.active || !std::isfinite(ms) || ms <= 0) {
      // Nothing to hear, or no time to hear it go: the end state at once.
      c.fading = false;
      c.volume = 0;
      apply(ch);
      stop(ch);
      return;
    }
    c.fading = true;
    c.fadeFrom = c.volume;
    c.fadeStartMs = now;
    c.fadeMs = ms;
  });
}

void Audio::rewind(SoundId) {
  // Each play of a sound starts at its beginning, on a channel of its own,
  // so there is no play position to move back.
}

const ChannelState& Audio::channel(int ch) const {
  static const ChannelState none;
  return validChannel(ch) ? ch_[ch] : none;
}

void Audio::update(double nowMs) {
  nowMs_ = nowMs;
  out_.pump();
  for (int ch = 1; ch <= kChannels; ++ch) {
    ChannelState& c = ch_[ch];
    if (c.fading) {
      const double t = (nowMs - c.fadeStartMs) / c.fadeMs;
      if (t >= 1) {
        c.fading = false;
        c.volume = 0;
        apply(ch);
        stop(ch);
      } else if (t > 0) {
        c.volume = c.fadeFrom * (1 - t);
        apply(ch);
      }
    }
    // A sound that ended leaves its channel free for the next.
    if (c.active && !c.paused && !isPlaying(ch)) c.active = false;
  }
}

void Audio::apply(int ch) {
  out_.setVolume(ch, ch_[ch].volume * master_);
}

Audio& audio() {
  return Engine::current().audio();
}

}  // namespace eng
