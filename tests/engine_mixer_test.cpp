// The window's sound output on SDL's dummy audio driver: effects are read
// right after load in the mixer's own format, streams only when first
// played, both off the game's thread, and a play asked for before its sound
// is in behaves as if it had started at once.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/mixer_audio.h"
#include "temp_folder.h"
#include "tools/wav.h"

namespace {

class Mixer : public ::testing::Test {
 protected:
  Mixer() {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    const char* v = std::getenv("SDL_AUDIODRIVER");
    saved_ = v ? std::optional<std::string>(v) : std::nullopt;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  ~Mixer() override {
    out_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (saved_)
      ::setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    else
      ::unsetenv("SDL_AUDIODRIVER");
  }

  // A tone of `samples` samples at the game's rate, as the build makes them.
  std::string tone(const std::string& name, int samples) {
    snd::Samples s(samples);
    for (int i = 0; i < samples; ++i) s[i] = 0.3 * std::sin(i * 0.05);
    const std::string file = dir_ / name;
    EXPECT_EQ(snd::writeFileAtomically(file, snd::encodeWav(s, eng::MixerAudioOut::kMixRate)), "");
    return file;
  }

  // The output, or null when this machine has no dummy audio driver.
  eng::MixerAudioOut* mixer() {
    out_ = std::make_unique<eng::MixerAudioOut>();
    return out_->open() ? out_.get() : nullptr;
  }

  TempFolder dir_{"veyra-mixer"};
  std::optional<std::string> saved_;
  std::unique_ptr<eng::MixerAudioOut> out_;
};

TEST_F(Mixer, EffectsAreReadAfterLoadWithoutConversion) {
  eng::MixerAudioOut* out = mixer();
  if (!out) GTEST_SKIP() << "no dummy audio driver";
  const int effect = out->load(tone("sfx_ping.wav", 11025));
  ASSERT_GT(effect, 0);
  out->finishReading();
  // Half a second of 16-bit mono, byte for byte: nothing was resampled or
  // widened to stereo.
  EXPECT_EQ(out->bytesHeld(), 11025u * 2);
  EXPECT_NEAR(out->lengthMs(effect), 500, 1);
  EXPECT_EQ(out->load(dir_ / "no_such.wav"), 0);
}

// What the mixer sends to the device, summed while a test listens.
std::atomic<long long> g_heard{0};
void listen(void*, Uint8* stream, int len) {
  long long sum = 0;
  for (int i = 0; i + 1 < len; i += 2) {
    std::int16_t v;
    std::memcpy(&v, stream + i, 2);
    sum += std::abs(v);
  }
  g_heard += sum;
}

// Waits, a few seconds at most, until `done` holds, pumping as the engine's
// frames do.
template <typename Done>
bool within(eng::MixerAudioOut& out, Done&& done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    SDL_Delay(10);
    out.pump();
  }
  return done();
}

// Music and long loops in the mixer's own format play from their files: never
// held whole however many channels play them, sounding from the first
// buffer, and over when their plays are.
TEST_F(Mixer, StreamsPlayFromTheirFilesWithoutBeingHeld) {
  eng::MixerAudioOut* out = mixer();
  if (!out) GTEST_SKIP() << "no dummy audio driver";
  const int music = out->loadStream(tone("bgm.wav", 22050 * 4));
  const int shortLoop = out->loadStream(tone("sfx_totem_vortex_aura.wav", 2205));
  ASSERT_GT(music, 0);
  ASSERT_GT(shortLoop, 0);
  EXPECT_NEAR(out->lengthMs(music), 4000, 1);  // from the file's header
  EXPECT_EQ(out->loadStream(dir_ / "no_such.wav"), 0);

  Mix_SetPostMix(listen, nullptr);
  out->setVolume(1, 0.5);
  out->play(1, music, -1);
  out->play(2, music, -1);
  EXPECT_TRUE(out->playing(1));
  EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME / 2);
  g_heard = 0;
  EXPECT_TRUE(within(*out, [] { return g_heard > 1000000; }));
  out->finishReading();
  EXPECT_EQ(out->bytesHeld(), 0u);
  out->stop(1);
  out->stop(2);
  EXPECT_FALSE(out->playing(1));

  // A tenth of a second played three times is over after three tenths.
  out->play(3, shortLoop, 2);
  EXPECT_TRUE(out->playing(3));
  EXPECT_TRUE(within(*out, [&] { return !out->playing(3); }));
  EXPECT_TRUE(within(*out, [] { return Mix_Playing(2) == 0; }));
  g_heard = 0;
  EXPECT_TRUE(within(*out, [] { return g_heard == 0; }));  // silence once it is over
  Mix_SetPostMix(nullptr, nullptr);
}

// A stream in another format is read whole when first played, once.
TEST_F(Mixer, OtherStreamsAreReadOnFirstPlayOnly) {
  eng::MixerAudioOut* out = mixer();
  if (!out) GTEST_SKIP() << "no dummy audio driver";
  snd::Samples samples(44100);
  const std::string file = dir_ / "bgm_fast.wav";
  ASSERT_EQ(snd::writeFileAtomically(file, snd::encodeWav(samples, 44100)), "");
  const int music = out->loadStream(file);
  ASSERT_GT(music, 0);
  EXPECT_EQ(out->bytesHeld(), 0u);
  EXPECT_EQ(out->lengthMs(music), 0);  // not known until read
  out->play(1, music, -1);
  EXPECT_TRUE(out->playing(1));  // asked for: it counts as sounding at once
  out->finishReading();
  EXPECT_TRUE(out->playing(1));
  EXPECT_EQ(out->bytesHeld(), 22050u * 2);  // converted to the mixer's rate
  out->play(2, music, 0);
  EXPECT_EQ(out->bytesHeld(), 22050u * 2);
}

TEST_F(Mixer, PlaysAskedForBeforeTheStreamIsInKeepTheirPauseAndStop) {
  eng::MixerAudioOut* out = mixer();
  if (!out) GTEST_SKIP() << "no dummy audio driver";
  const int music = out->loadStream(tone("bgm.wav", 22050 * 4));
  const int loop = out->loadStream(tone("sfx_totem_vortex_aura.wav", 22050));

  out->play(1, music, -1);
  out->pause(1);  // paused before it was in: it starts paused
  out->play(2, loop, -1);
  out->stop(2);  // stopped before it was in: it never starts
  out->play(3, loop, -1);
  out->pauseDevice(true);  // the app went away meanwhile
  out->finishReading();
  EXPECT_TRUE(out->playing(1));
  EXPECT_EQ(Mix_Paused(0), 1);
  EXPECT_FALSE(out->playing(2));
  EXPECT_EQ(Mix_Paused(2), 1);
  out->pauseDevice(false);
  EXPECT_EQ(Mix_Paused(0), 1);  // the game's own pause outlasts the app's
  EXPECT_EQ(Mix_Paused(2), 0);
}

TEST_F(Mixer, AStreamThatCannotBeDecodedEndsSilently) {
  eng::MixerAudioOut* out = mixer();
  if (!out) GTEST_SKIP() << "no dummy audio driver";
  const std::string bad = dir_ / "bgm_broken.mp3";
  std::ofstream(bad) << "not really an mp3";
  const int stream = out->loadStream(bad);
  ASSERT_GT(stream, 0);  // there is a file; what it holds shows when it plays
  out->play(1, stream, -1);
  out->finishReading();
  EXPECT_FALSE(out->playing(1));
  EXPECT_EQ(std::count(eng::loggedLines().begin(), eng::loggedLines().end(),
                       "[AUDIO] cannot decode sound " + bad),
            1);
  out->play(1, stream, -1);  // tried once: not read again
  EXPECT_FALSE(out->playing(1));
}

}  // namespace
