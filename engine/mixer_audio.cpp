#include "engine/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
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

// Where the samples of a WAV file lie, when they are in the mixer's own
// format (16-bit PCM, our rate and channels, the machine's byte order).
struct WavData {
  std::int64_t offset = -1, bytes = 0;
  bool found() const { return offset >= 0 && bytes > 0; }
};

std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

WavData mixerFormatWav(const std::string& file) {
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return {};
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return {};
  WavData out;
  unsigned char head[12];
  bool formatFits = false;
  if (std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
      std::memcmp(head + 8, "WAVE", 4) == 0) {
    std::int64_t at = 12;
    unsigned char chunk[8];
    // A handful of chunks at most before the samples; a file that goes on
    // with others is read whole instead.
    for (int i = 0; i < 16 && std::fread(chunk, 1, 8, f) == 8; ++i) {
      const std::uint32_t size = le32(chunk + 4);
      at += 8;
      if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
        unsigned char fmt[16];
        if (std::fread(fmt, 1, 16, f) != 16) break;
        formatFits = le16(fmt) == 1 && le16(fmt + 2) == MixerAudioOut::kMixChannels &&
                     le32(fmt + 4) == MixerAudioOut::kMixRate && le16(fmt + 14) == 16;
        if (std::fseek(f, static_cast<long>(at + size + (size & 1)), SEEK_SET) != 0) break;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (formatFits) out = WavData{at, size & ~std::uint32_t(1)};
        break;
      } else if (std::fseek(f, static_cast<long>(at + size + (size & 1)), SEEK_SET) != 0) {
        break;
      }
      at += size + (size & 1);
    }
  }
  std::fclose(f);
  if (!out.found()) return {};
  // A header that claims more than the file holds plays what there is.
  std::error_code ec;
  const auto length = std::filesystem::file_size(file, ec);
  if (ec || static_cast<std::int64_t>(length) <= out.offset) return {};
  out.bytes = std::min<std::int64_t>(out.bytes, static_cast<std::int64_t>(length) - out.offset) &
              ~std::int64_t(1);
  return out.found() ? out : WavData{};
}

// What the mixer plays under a stream: silence, long enough that looping it
// costs nothing.
constexpr int kCarrierBytes = 8192;

}  // namespace

// A stream playing on one channel. The mixer's thread calls fill() with the
// channel's share of each buffer; the game's thread reads `ended` and halts
// the channel, and frees this only once the mixer has let go of it.
struct MixerAudioOut::ChannelStream {
  int fd = -1;
  std::int64_t offset = 0, bytes = 0, at = 0;
  int loopsLeft = 0;  // -1 for ever
  std::atomic<bool> ended{false};

  ~ChannelStream() {
    if (fd >= 0) ::close(fd);
  }

  static void fill(int, void* buffer, int len, void* self) {
    static_cast<ChannelStream*>(self)->fill(static_cast<std::uint8_t*>(buffer), len);
  }

  void fill(std::uint8_t* out, int len) {
    while (len > 0) {
      if (at >= bytes) {
        if (loopsLeft == 0) break;
        if (loopsLeft > 0) --loopsLeft;
        at = 0;
      }
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(len, bytes - at));
      const ssize_t got = ::pread(fd, out, want, offset + at);
      if (got <= 0) {
        loopsLeft = 0;
        at = bytes;
        break;
      }
      out += got;
      len -= static_cast<int>(got);
      at += got;
    }
    if (len > 0) {
      std::memset(out, 0, static_cast<std::size_t>(len));
      ended.store(true, std::memory_order_release);
    }
  }
};

struct MixerAudioOut::Sound {
  std::string file;
  bool stream = false;
  WavData samples;  // a stream played from its file when found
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
      waitingLoops_(Audio::kChannels + 1, 0),
      streams_(Audio::kChannels + 1) {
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
  static std::uint8_t silence[kCarrierBytes];
  carrier_ = Mix_QuickLoad_RAW(silence, kCarrierBytes);
  open_ = true;
}

MixerAudioOut::~MixerAudioOut() {
  reader_.reset();  // finishes the sound in hand; the rest are never read
  if (open_) {
    for (int ch = 1; ch <= Audio::kChannels; ++ch) endStream(ch);
    Mix_HaltChannel(-1);
    for (const auto& s : sounds_)
      if (s->ready()) Mix_FreeChunk(s->chunk);
    Mix_FreeChunk(carrier_);  // its bytes are ours, and stay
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
  if (stream) s->samples = mixerFormatWav(file);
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
  const Sound* s = sound(handle);
  if (s && s->samples.found())
    return double(s->samples.bytes) / (2.0 * kMixRate * kMixChannels) * 1000;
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

void MixerAudioOut::startStream(int ch, const Sound& s, int loops) {
  auto stream = std::make_unique<ChannelStream>();
  stream->fd = ::open(s.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (stream->fd < 0) {
    logLine("[AUDIO] cannot read sound " + s.file);
    return;
  }
  stream->offset = s.samples.offset;
  stream->bytes = s.samples.bytes;
  stream->loopsLeft = loops < 0 ? -1 : loops;
  const int mc = mixerChannel(ch);
  // Registered before the channel starts, so its first buffer is the
  // stream's already.
  if (Mix_RegisterEffect(mc, &ChannelStream::fill, nullptr, stream.get()) == 0) return;
  streams_[ch] = std::move(stream);
  start(ch, carrier_, -1);
}

void MixerAudioOut::endStream(int ch) {
  if (!streams_[ch]) return;
  const int mc = mixerChannel(ch);
  Mix_HaltChannel(mc);
  // Returns once the mixer's thread is out of the stream's fill.
  Mix_UnregisterAllEffects(mc);
  streams_[ch].reset();
}

void MixerAudioOut::pump() {
  if (!open_) return;
  for (int ch = 1; ch <= Audio::kChannels; ++ch)
    if (streams_[ch] && streams_[ch]->ended.load(std::memory_order_acquire)) endStream(ch);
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
  endStream(channel);
  Mix_HaltChannel(mc);
  Sound* s = sound(handle);
  if (!s || s->failed()) return;
  if (s->samples.found()) {
    startStream(channel, *s, loops);
    return;
  }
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
  if (!open_) return;
  endStream(channel);
  Mix_HaltChannel(mc);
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
  // A sound still being read counts as sounding: it is about to. A stream
  // past its end is over, whether or not the next pump() has halted it.
  if (streams_[channel]) return !streams_[channel]->ended.load(std::memory_order_acquire);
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
