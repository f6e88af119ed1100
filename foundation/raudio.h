// raudio: the game's one sound module. Start-up makes it once (before the
// saved record is read); it reserves channels 1 to 9, loads every sound into
// `audiolib`, and pauses the music while the application is suspended.
//
//   raudio().playBgm("bgm_menu");                       // fades the old track out (200 ms)
//   raudio().playBgm("bgm_main", {.fadeOutTime = 3000});
//   raudio().stopBgm(1500);
//   raudio().playSfx("sfx_click_press");                // once, on a free channel from 10 up
//   raudio().playSfx("sfx_youdied", {.channel = Raudio::YOUDIED_CHANNEL});
//   raudio().playSfx("sfx_totem_vortex_aura",
//                    {.channel = Raudio::CHANNEL_TOTEM_VORTEX_AURA, .loops = -1});
//   raudio().setSFXVolume(0.5);                         // every effect channel, 5 to the last
//   raudio().setBgmVolume(0.5);                         // the three music channels
//
// Music rotates over channels 1, 2 and 3, so a new track starts on a fresh
// channel while the old one fades on its own. Per-channel volume, pause,
// resume and stop of the totem loops and of channel 5 go through eng::audio().
// Once the saved record exists, start-up hands it over with useRecord(); until
// then music plays at volume 1, afterwards at its `audio_bgm_level`.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/listeners.h"
#include "engine/timer.h"

namespace eng {
class Engine;
}

struct BgmOptions {
  double fadeOutTime = 200;  // fade of the track being replaced
};

struct SfxOptions {
  int channel = 0;  // 0: a free channel from 10 up
  int loops = 0;    // extra plays; -1 for ever
};

class Raudio {
 public:
  static constexpr int CHANNEL_BGM = 1;
  static constexpr int CHANNEL_BGM2 = 2;
  static constexpr int CHANNEL_BGM3 = 3;
  static constexpr int CHANNEL_BGM_RADIO = 4;
  static constexpr int YOUDIED_CHANNEL = 5;
  static constexpr int CHANNEL_TOTEM_EMBER_SOUL = 6;
  static constexpr int CHANNEL_TOTEM_VORTEX_AURA = 7;
  static constexpr int CHANNEL_TOTEM_VORTEX_FIELD = 8;
  static constexpr int CHANNEL_TOTEM_CIRCLEOFPROTECTION_FIELD = 9;
  static constexpr int kReservedChannels = 9;
  static constexpr int kFirstEffectChannel = YOUDIED_CHANNEL;
  static constexpr double kDefaultFadeMs = 200;
  // A faded channel is stopped this long after its fade ends.
  static constexpr double kStopAfterFadeMs = 100;
  static constexpr double kResumeDelayMs = 500;

  // Needs the current engine; becomes the current sound module.
  Raudio();
  ~Raudio();
  Raudio(const Raudio&) = delete;
  Raudio& operator=(const Raudio&) = delete;

  static Raudio& current();
  static bool hasCurrent();

  // Every sound of the game by key ("bgm_main", "sfx_slice", ...).
  const std::map<std::string, eng::SoundId> audiolib;
  // The sound of a key; 0 (silence) for a key the table lacks.
  eng::SoundId sound(const std::string& key) const;

  // The saved record whose `audio_bgm_level` sets the music volume; null
  // means none yet. The record must outlive this module or be taken back.
  void useRecord(const nlohmann::json* record) { record_ = record; }

  // Does nothing when that track already plays; 0 only stops the music.
  void playBgm(eng::SoundId stream, BgmOptions opts = {});
  void playBgm(const std::string& key, BgmOptions opts = {});
  void stopBgm(double fadeMs = kDefaultFadeMs);
  void pauseBgm();
  void resumeBgm();
  // Returns the channel used (0 when none was free).
  int playSfx(eng::SoundId sound, SfxOptions opts = {});
  int playSfx(const std::string& key, SfxOptions opts = {});
  // Plays only when at least `gapMs` has passed since the last play under `key`.
  void playSfxDelay(const std::string& key, eng::SoundId sound, double gapMs);
  void setSFXVolume(double v);
  void setBgmVolume(double v);

  eng::SoundId currentPlayingBgm() const { return currentPlayingBgm_; }
  int currentPlayingBgmChannel() const { return currentPlayingBgmChannel_; }
  int nextBgmChannel() const { return nextBgmChannel_; }

 private:
  double musicLevel() const;
  // The key of a sound of the table; empty for any other.
  std::string keyOf(eng::SoundId id) const;
  // Fades the current track out and lets it go (stopBgm without the request).
  void fadeOutBgm(double fadeMs);
  void later(double ms, std::function<void()> fn);

  eng::Engine* engine_;
  const nlohmann::json* record_ = nullptr;
  eng::SoundId currentPlayingBgm_ = 0;
  int currentPlayingBgmChannel_ = 0;
  int nextBgmChannel_ = CHANNEL_BGM;
  // Bumped whenever a track starts on a music channel, so a delayed stop
  // meant for an older track on that channel lets the new one play.
  int generation_[CHANNEL_BGM3 + 1] = {};
  std::map<std::string, double> lastPlayMs_;
  std::vector<eng::TimerId> timers_;
  eng::ListenerId systemListener_ = 0;
  Raudio* previous_ = nullptr;
};

// The current sound module (made by start-up).
Raudio& raudio();
