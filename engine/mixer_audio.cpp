#include "engine/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/log.h"

namespace eng {

namespace {

bool readable(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

enum class ReadState { Unread, Queued, Ready, Failed };

}  // namespace

struct MixerAudioOut::Sound {
  std::string file;
  bool stream = false;
  // Written by the reader before it marks the sound Ready.
  Mix_Chunk* chunk = nullptr;
  std::atomic<ReadState> state{ReadState::Unread};
  bool failureLogged = false;

  bool ready() const { return state.load(std::memory_order_acquire) == ReadState::Ready; }
  bool failed() const { return state.load(std::memory_order_acquire) == ReadState::Failed; }
};

// One thread that decodes sounds in the order asked, urgent ones first.
class MixerAudioOut::Reader {
 public:
  ~Reader() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void add(Sound* s, bool urgent) {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (urgent)
        queue_.push_front(s);
      else
        queue_.push_back(s);
      if (!thread_.joinable())
        thread_ = std::thread([this] {
          run();
          // SDL keeps an error message per thread; a thread it did not make
          // must hand it back.
          SDL_TLSCleanup();
        });
    }
    wake_.notify_all();
  }

  // Until the queue is empty and nothing is being decoded.
  void drain() {
    std::unique_lock<std::mutex> lock(m_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      Sound* s = queue_.front();
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      // The mixer decodes with the format it was opened at and touches
      // nothing the game's thread uses meanwhile.
      s->chunk = Mix_LoadWAV(s->file.c_str());
      s->state.store(s->chunk ? ReadState::Ready : ReadState::Failed, std::memory_order_release);
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable wake_, idle_;
  std::deque<Sound*> queue_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

MixerAudioOut::MixerAudioOut(bool openDevice)
    : reader_(std::make_unique<Reader>()),
      channelPaused_(Audio::kChannels + 1, false),
      silentLoop_(Audio::kChannels + 1, false),
      waitingHandle_(Audio::kChannels + 1, 0),
      waitingLoops_(Audio::kChannels + 1, 0) {
  if (!openDevice) return;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logLine(std::string("[AUDIO] no sound device (") + SDL_GetError() + "); playing silently");
    return;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  // Exactly this format, whatever the card takes: SDL converts the mix, a
  // few hundred samples at a time, instead of every sound at load.
  if (Mix_OpenAudioDevice(kMixRate, AUDIO_S16SYS, kMixChannels, 512, nullptr, 0) != 0) {
    logLine(std::string("[AUDIO] no sound device (") + Mix_GetError() + "); playing silently");
    return;
  }
  Mix_AllocateChannels(Audio::kChannels);
  open_ = true;
}

MixerAudioOut::~MixerAudioOut() {
  reader_.reset();  // finishes the sound in hand; the rest are never read
  if (open_) {
    Mix_HaltChannel(-1);
    for (const auto& s : sounds_)
      if (s->ready()) Mix_FreeChunk(s->chunk);
    Mix_CloseAudio();
  }
  Mix_Quit();
}

int MixerAudioOut::mixerChannel(int channel) {
  return channel >= 1 && channel <= Audio::kChannels ? channel - 1 : -1;
}

MixerAudioOut::Sound* MixerAudioOut::sound(int handle) const {
  if (handle < 1 || handle > static_cast<int>(sounds_.size())) return nullptr;
  return sounds_[handle - 1].get();
}

Mix_Chunk* MixerAudioOut::chunk(int handle) const {
  const Sound* s = sound(handle);
  return s && s->ready() ? s->chunk : nullptr;
}

void MixerAudioOut::read(Sound& s, bool urgent) {
  if (s.state.load(std::memory_order_acquire) != ReadState::Unread) return;
  s.state.store(ReadState::Queued, std::memory_order_release);
  reader_->add(&s, urgent);
}

int MixerAudioOut::add(const std::string& file, bool stream) {
  // Silent or not, a file that is there counts as a sound and one that is
  // not does not.
  if (!readable(file)) return 0;
  auto s = std::make_unique<Sound>();
  s->file = file;
  s->stream = stream;
  sounds_.push_back(std::move(s));
  if (open_ && !stream) read(*sounds_.back(), false);
  return static_cast<int>(sounds_.size());
}

int MixerAudioOut::load(const std::string& file) {
  return add(file, false);
}

int MixerAudioOut::loadStream(const std::string& file) {
  return add(file, true);
}

double MixerAudioOut::lengthMs(int handle) const {
  const Mix_Chunk* c = chunk(handle);
  int freq = 0, channels = 0;
  Uint16 format = 0;
  if (!c || Mix_QuerySpec(&freq, &format, &channels) == 0) return 0;
  const double bytesPerSecond = double(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  return bytesPerSecond > 0 ? c->alen / bytesPerSecond * 1000 : 0;
}

std::size_t MixerAudioOut::bytesHeld() const {
  std::size_t n = 0;
  for (const auto& s : sounds_)
    if (s->ready()) n += s->chunk->alen;
  return n;
}

void MixerAudioOut::finishReading() {
  reader_->drain();
  pump();
}

void MixerAudioOut::start(int ch, Mix_Chunk* c, int loops) {
  const int mc = mixerChannel(ch);
  Mix_PlayChannel(mc, c, loops < 0 ? -1 : loops);
  // Started while paused by the game or while the app is away: it waits
  // with the rest.
  if (devicePaused_ || channelPaused_[ch]) Mix_Pause(mc);
}

void MixerAudioOut::pump() {
  if (!open_) return;
  for (int ch = 1; ch <= Audio::kChannels; ++ch) {
    Sound* s = sound(waitingHandle_[ch]);
    if (!s) continue;
    if (s->ready()) {
      waitingHandle_[ch] = 0;
      start(ch, s->chunk, waitingLoops_[ch]);
    } else if (s->failed()) {
      waitingHandle_[ch] = 0;
      if (!s->failureLogged) logLine("[AUDIO] cannot decode sound " + s->file);
      s->failureLogged = true;
    }
  }
}

void MixerAudioOut::play(int channel, int handle, int loops) {
  const int mc = mixerChannel(channel);
  if (mc < 0) return;
  channelPaused_[channel] = false;
  waitingHandle_[channel] = 0;
  if (!open_) {
    // Sound of unknown length ends at once, unless it loops for ever.
    silentLoop_[channel] = handle > 0 && loops < 0;
    return;
  }
  Mix_HaltChannel(mc);
  Sound* s = sound(handle);
  if (!s || s->failed()) return;
  if (s->ready()) {
    start(channel, s->chunk, loops);
    return;
  }
  read(*s, true);
  waitingHandle_[channel] = handle;
  waitingLoops_[channel] = loops;
}

void MixerAudioOut::stop(int channel) {
  const int mc = mixerChannel(channel);
  if (mc < 0) return;
  channelPaused_[channel] = false;
  silentLoop_[channel] = false;
  waitingHandle_[channel] = 0;
  if (open_) Mix_HaltChannel(mc);
}

void MixerAudioOut::pause(int channel) {
  const int mc = mixerChannel(channel);
  if (mc < 0) return;
  channelPaused_[channel] = true;
  if (open_) Mix_Pause(mc);
}

void MixerAudioOut::resume(int channel) {
  const int mc = mixerChannel(channel);
  if (mc < 0) return;
  channelPaused_[channel] = false;
  if (open_ && !devicePaused_) Mix_Resume(mc);
}

void MixerAudioOut::setVolume(int channel, double v) {
  const int mc = mixerChannel(channel);
  if (mc < 0 || !open_) return;
  const double level = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
  Mix_Volume(mc, static_cast<int>(std::lround(level * MIX_MAX_VOLUME)));
}

bool MixerAudioOut::playing(int channel) const {
  const int mc = mixerChannel(channel);
  if (mc < 0) return false;
  if (!open_) return silentLoop_[channel];
  // A sound still being read counts as sounding: it is about to.
  return waitingHandle_[channel] != 0 || Mix_Playing(mc) != 0;
}

void MixerAudioOut::pauseDevice(bool paused) {
  if (paused == devicePaused_) return;
  devicePaused_ = paused;
  if (!open_) return;
  if (paused) {
    Mix_Pause(-1);
    return;
  }
  // Only what the game itself had not paused comes back.
  for (int ch = 1; ch <= Audio::kChannels; ++ch)
    if (!channelPaused_[ch]) Mix_Resume(mixerChannel(ch));
}

}  // namespace eng
