// Numbered sound channels (1..kChannels). Effects are loaded whole at once;
// streams (music, long loops) are read when first played. Either can play on
// several channels at once; fades are driven by the engine clock and leave
// the channel at volume 0.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace eng {

using SoundId = int;  // 0 = no sound

// What a backend does with sound: the SDL mixer, or a recorder.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Loads a file; returns a handle > 0, or 0 when the file cannot be read.
  virtual int load(const std::string& file) = 0;
  // A sound that need not be in memory until it plays; an output may read it
  // then, or as it plays. The same handles and channels as load().
  virtual int loadStream(const std::string& file) { return load(file); }
  // Called once a frame, so that work finished in the background (a stream
  // read for its first play) takes effect.
  virtual void pump() {}
  virtual double lengthMs(int handle) const = 0;              // 0 when unknown
  virtual void play(int channel, int handle, int loops) = 0;  // loops -1 for ever
  virtual void stop(int channel) = 0;
  virtual void pause(int channel) = 0;
  virtual void resume(int channel) = 0;
  virtual void setVolume(int channel, double v) = 0;  // effective 0..1 (master applied)
  virtual bool playing(int channel) const = 0;        // still sounding (not stopped or ended)
  virtual void pauseDevice(bool paused) = 0;          // whole output, on suspend
};

struct PlayOpts {
  int channel = 0;  // 0 picks a free channel above the reserved ones
  int loops = 0;    // extra plays; -1 for ever
};

struct ChannelState {
  SoundId sound = 0;
  double volume = 1;
  bool active = false;  // playing or paused
  bool paused = false;
  int loops = 0;
  // fade in progress
  bool fading = false;
  double fadeFrom = 0, fadeStartMs = 0, fadeMs = 0;
};

class Audio {
 public:
  static constexpr int kChannels = 32;
  explicit Audio(AudioOut& out);

  // Resolves the asset name ("bgm.mp3" finds .mp3, .ogg or .wav). A missing
  // file logs one line and gives a sound that plays silence. One name is
  // loaded once, whichever way it is asked for first.
  SoundId loadSound(const std::string& assetName);
  // Music and long loops: read when first played, not at start-up.
  SoundId loadStream(const std::string& assetName);
  const std::string& soundName(SoundId id) const;
  bool soundMissing(SoundId id) const;

  int totalChannels() const { return kChannels; }
  void reserveChannels(int n) { reserved_ = n; }
  int reservedChannels() const { return reserved_; }
  int findFreeChannel() const;  // 0 when none

  // Returns the channel used, or 0 when no channel was free.
  int play(SoundId sound, PlayOpts opts = {});
  void stop(int channel);  // 0 = every channel
  void pause(int channel);
  void resume(int channel);
  void setVolume(int channel, double v);
  double getVolume(int channel) const;
  void setMasterVolume(double v);
  double getMasterVolume() const { return master_; }
  // Linear ramp to 0 over ms, then the channel stops; its volume stays 0.
  void fadeOut(int channel, double ms);
  void rewind(SoundId sound);         // next play of it starts from the beginning
  bool isPlaying(int channel) const;  // sounding, not paused
  bool isPaused(int channel) const;
  const ChannelState& channel(int ch) const;

  // Called by the engine once per frame.
  void update(double nowMs);
  void suspend(bool on) { out_.pauseDevice(on); }

 private:
  void apply(int ch);
  SoundId load(const std::string& assetName, bool stream);
  AudioOut& out_;
  struct Sound {
    std::string name;
    int handle;
  };
  std::vector<Sound> sounds_;
  std::vector<ChannelState> ch_;  // index = channel number; [0] unused
  int reserved_ = 0;
  double master_ = 1;
  double nowMs_ = 0;
};

Audio& audio();

}  // namespace eng
