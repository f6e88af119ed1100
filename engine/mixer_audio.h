// The window's sound output over SDL_mixer (engine-internal). Every sound is
// a chunk on a numbered mixer channel, so music tracks cross-fade on
// channels of their own.
//
// The mixer runs at the rate and layout the game's sounds are made at, so
// reading them converts nothing (SDL fits the mix to the sound card as it
// plays); a file of another format is converted once, when it is read.
// Sounds are read on a thread of their own: effects right after load(), in
// the order loaded. Streams in the mixer's own format (the game's music and
// long loops) are never read whole: each channel that plays one reads its
// file a mixer buffer at a time; a stream of any other format is read whole
// when first played, ahead of any effect still waiting. A play asked for before its sound is in
// starts as soon as it is (usually by the next frame) and meanwhile counts as sounding. Without an
// audio device it stays silent and the game runs on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"

struct Mix_Chunk;

namespace eng {

class MixerAudioOut : public AudioOut {
 public:
  // The game's sounds: 16-bit mono at 22,050 Hz.
  static constexpr int kMixRate = 22050;
  static constexpr int kMixChannels = 1;

  // With `openDevice` false it stays silent from the start.
  explicit MixerAudioOut(bool openDevice = true);
  ~MixerAudioOut() override;
  MixerAudioOut(const MixerAudioOut&) = delete;
  MixerAudioOut& operator=(const MixerAudioOut&) = delete;

  bool open() const { return open_; }

  // Both give 0 only for a file that is not there; one that cannot be
  // decoded shows when it plays: silence, and one line in the log.
  int load(const std::string& file) override;
  int loadStream(const std::string& file) override;
  void pump() override;
  // 0 until an effect, or a stream not in the mixer's own format, is read.
  double lengthMs(int handle) const override;
  void play(int channel, int handle, int loops) override;
  void stop(int channel) override;
  void pause(int channel) override;
  void resume(int channel) override;
  void setVolume(int channel, double v) override;
  bool playing(int channel) const override;
  void pauseDevice(bool paused) override;

  // Bytes of sound held in memory (a stream played from its file holds none).
  std::size_t bytesHeld() const;
  // Waits until every sound asked for is read, and starts the plays that
  // waited on them.
  void finishReading();

 private:
  struct Sound;
  class Reader;
  struct ChannelStream;
  // Our channel n (1-based) on the mixer; -1 for a channel we do not have.
  static int mixerChannel(int channel);
  Sound* sound(int handle) const;
  Mix_Chunk* chunk(int handle) const;
  int add(const std::string& file, bool stream);
  void read(Sound& s, bool urgent);
  void start(int ch, Mix_Chunk* c, int loops);
  void startStream(int ch, const Sound& s, int loops);
  // Halts the channel and lets go of the stream it played, if any.
  void endStream(int ch);

  bool open_ = false;
  bool devicePaused_ = false;
  std::vector<std::unique_ptr<Sound>> sounds_;  // handle = index + 1
  std::unique_ptr<Reader> reader_;
  // Channels the game paused, kept apart from a paused device so resuming the
  // device does not wake them.
  std::vector<bool> channelPaused_;
  // Without a device: channels whose sound would still be looping.
  std::vector<bool> silentLoop_;
  // A play asked for before its sound was read: the handle (0: none) and its
  // loops, per channel.
  std::vector<int> waitingHandle_, waitingLoops_;
  // Per channel, the stream it plays from its file (null: none). The mixer
  // plays a short silent chunk there in a loop, and the stream writes its
  // samples over it as it goes.
  std::vector<std::unique_ptr<ChannelStream>> streams_;
  Mix_Chunk* carrier_ = nullptr;
};

}  // namespace eng
