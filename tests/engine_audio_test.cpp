// Sound channels over an output: reserved channels, volumes under the master
// volume, fades that end at volume 0, sounds that end, missing files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"

namespace {

using namespace eng;

// An output that remembers what each channel was told, and ends a sound
// when the test says so.
class FakeOut : public AudioOut {
 public:
  // `sounding` and `paused` are kept apart, so a paused channel still counts as holding its sound.
  // `plays` counts starts and is not cleared by a stop, which lets a test tell a sound that never
  // reached the output from one that came and went.
  struct Channel {
    int handle = 0;
    int loops = 0;
    bool sounding = false;
    bool paused = false;
    double volume = 1;
    int plays = 0;
  };

  // The handle is the file's 1-based place in `files`: music, loaded first, gets 1 and click gets
  // 2.
  int load(const std::string& file) override {
    files.push_back(file);
    return static_cast<int>(files.size());
  }
  double lengthMs(int) const override { return 0; }
  // The volume is left alone, so a level set before the start still holds after it.
  void play(int ch, int handle, int loops) override {
    touched.push_back(ch);
    Channel& c = channels[ch];
    c.handle = handle;
    c.loops = loops;
    c.sounding = true;
    c.paused = false;
    ++c.plays;
  }
  void stop(int ch) override {
    touched.push_back(ch);
    channels[ch].sounding = false;
    channels[ch].paused = false;
  }
  void pause(int ch) override {
    touched.push_back(ch);
    channels[ch].paused = true;
  }
  void resume(int ch) override {
    touched.push_back(ch);
    channels[ch].paused = false;
  }
  void setVolume(int ch, double v) override {
    touched.push_back(ch);
    channels[ch].volume = v;
  }
  // Looks up with `find` because the method is const and a question must not create the channel's
  // entry.
  bool playing(int ch) const override {
    auto it = channels.find(ch);
    return it != channels.end() && it->second.sounding;
  }
  void pauseDevice(bool) override {}

  // Stands for a sound running out by itself. It stays out of `touched`, which records only what
  // `Audio` asks for.
  void end(int ch) { channels[ch].sounding = false; }

  std::vector<std::string> files;
  std::map<int, Channel> channels;
  std::vector<int> touched;  // every channel number the output was given
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` overwrites the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/veyra-audio-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    // Neither name exists as .mp3, so both loads below must settle on another format. One byte of
    // content is enough, as `FakeOut` doesn't open the files.
    for (const char* name : {"music.ogg", "click.wav"}) std::ofstream(dir + "/" + name) << "x";
    music = audio.loadSound(dir + "/music.mp3");
    click = audio.loadSound(dir + "/click.mp3");
    // Sets the clock to 0. A fade begun before the next update counts from here, so `update(150)`
    // is halfway through a 300 ms fade.
    audio.update(0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string dir;
  FakeOut out;
  // Must stay declared after `out`: members are built in order and destroyed in reverse, so the
  // output outlives the `Audio` that calls it.
  Audio audio{out};
  SoundId music = 0, click = 0;
};

TEST_F(AudioTest, SoundsResolveToTheFormatThatExists) {
  ASSERT_EQ(out.files.size(), 2u);
  EXPECT_EQ(out.files[0], dir + "/music.ogg");
  EXPECT_EQ(out.files[1], dir + "/click.wav");
  EXPECT_EQ(audio.loadSound(dir + "/music.mp3"), music) << "a name is loaded once";
  EXPECT_EQ(out.files.size(), 2u);
  EXPECT_EQ(audio.soundName(click), dir + "/click.mp3");
}

TEST_F(AudioTest, FadeRampsLinearlyToZeroThenStopsTheChannelAndLeavesItAtZero) {
  audio.setMasterVolume(0.5);
  audio.setVolume(1, 0.8);
  // The braces give the channel, then the loops; -1 repeats until stopped, so only the fade can
  // end this sound.
  ASSERT_EQ(audio.play(music, {1, -1}), 1);
  audio.fadeOut(1, 300);
  audio.update(150);
  // Half of the 300 ms has passed, so 0.8 has dropped to 0.4; the output gets 0.4 * 0.5 = 0.2.
  EXPECT_DOUBLE_EQ(audio.getVolume(1), 0.4);
  EXPECT_DOUBLE_EQ(out.channels[1].volume, 0.2) << "the master volume applies to the ramp";
  EXPECT_TRUE(audio.isPlaying(1));
  audio.update(300);
  EXPECT_EQ(audio.getVolume(1), 0);
  EXPECT_EQ(out.channels[1].volume, 0);
  EXPECT_FALSE(out.channels[1].sounding);
  EXPECT_FALSE(audio.isPlaying(1));
  EXPECT_FALSE(audio.channel(1).fading);
  audio.update(1000);
  EXPECT_EQ(audio.getVolume(1), 0) << "the volume stays 0 after the fade";
}

TEST_F(AudioTest, SettingTheVolumeDuringAFadeDoesNotBringTheTrackBack) {
  audio.play(music, {2, -1});
  audio.fadeOut(2, 200);
  audio.update(100);
  audio.setVolume(2, 1);  // the music slider moves while the old track fades
  // The fade still ends at its own time, 200, and its 0 wins over the 1 set halfway.
  audio.update(200);
  EXPECT_FALSE(audio.isPlaying(2));
  EXPECT_EQ(audio.getVolume(2), 0);
}

TEST_F(AudioTest, NewPlayOnAFadingChannelCancelsTheFade) {
  audio.play(music, {3, -1});
  audio.fadeOut(3, 300);
  audio.update(150);
  // Set while the fade is still running, this level has to survive both the new play and the
  // moment at 300 when the old fade would have ended.
  audio.setVolume(3, 0.7);
  audio.play(music, {3, -1});
  audio.update(300);
  audio.update(600);
  EXPECT_TRUE(audio.isPlaying(3));
  EXPECT_DOUBLE_EQ(audio.getVolume(3), 0.7);
  EXPECT_DOUBLE_EQ(out.channels[3].volume, 0.7);
}

TEST_F(AudioTest, FadeOfAQuietChannelOrOverNoTimeEndsAtOnce) {
  audio.setVolume(4, 0.9);
  audio.fadeOut(4, 500);  // nothing plays there
  // No update runs between the fade and this check, so the 0 must be set by `fadeOut` itself. The
  // same goes for the fade of length 0 below.
  EXPECT_EQ(audio.getVolume(4), 0);
  audio.play(click, {5, 0});
  audio.fadeOut(5, 0);
  EXPECT_EQ(audio.getVolume(5), 0);
  EXPECT_FALSE(audio.isPlaying(5));
}

TEST_F(AudioTest, ReservedChannelsAreNeverPickedAndAnEndedSoundFreesItsChannel) {
  audio.reserveChannels(9);
  std::vector<int> got;
  // With 1 to 9 reserved, unnamed plays take the lowest free channel, from 10 up to `kChannels`,
  // and this loop fills them all.
  for (int i = 0; i < Audio::kChannels - 9; ++i) got.push_back(audio.play(click));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 10 + static_cast<int>(i));
  EXPECT_EQ(audio.play(click), 0) << "every free channel is taken";
  EXPECT_EQ(audio.findFreeChannel(), 0);
  EXPECT_EQ(audio.play(click, {3, 0}), 3) << "a reserved channel plays when named";

  out.end(17);
  // The output has gone quiet by itself; the update comes before the channel is expected to be
  // free again.
  audio.update(10);
  EXPECT_FALSE(audio.isPlaying(17));
  EXPECT_EQ(audio.play(click), 17);

  audio.pause(20);
  out.end(20);  // a paused channel is still held, even if the output says otherwise
  audio.stop(21);
  // 20 is lower than 21 and would be picked first if the pause had not kept it taken.
  EXPECT_EQ(audio.play(click), 21);
}

TEST_F(AudioTest, MasterVolumeScalesEveryChannel) {
  audio.setVolume(1, 0.5);
  audio.setVolume(12, 1);
  // No channel is set again after this, so the master change itself must send every new product to
  // the output: 0.5 * 0.5 = 0.25 for channel 1.
  audio.setMasterVolume(0.5);
  EXPECT_DOUBLE_EQ(out.channels[1].volume, 0.25);
  EXPECT_DOUBLE_EQ(out.channels[12].volume, 0.5);
  EXPECT_DOUBLE_EQ(audio.getVolume(1), 0.5) << "the channel keeps its own volume";
  EXPECT_DOUBLE_EQ(audio.getMasterVolume(), 0.5);
  audio.setMasterVolume(1);
  EXPECT_DOUBLE_EQ(out.channels[1].volume, 0.5);
}

TEST_F(AudioTest, VolumesAreKeptBetweenZeroAndOne) {
  struct Case {
    double asked, kept;
  };
  // NAN needs its own case because it compares false with everything, so a plain clamp to the
  // range can let it through.
  for (const Case& c : {Case{2, 1}, Case{-1, 0}, Case{NAN, 0}, Case{0.3, 0.3}}) {
    audio.setVolume(6, c.asked);
    EXPECT_DOUBLE_EQ(audio.getVolume(6), c.kept) << c.asked;
    EXPECT_DOUBLE_EQ(out.channels[6].volume, c.kept) << c.asked;
  }
}

TEST_F(AudioTest, PauseResumeAndStopOfIdleOrUnknownChannelsAreHarmless) {
  out.touched.clear();
  // 7 is a real channel with nothing on it; the others lie outside 1 to `kChannels`.
  for (int ch : {7, 0, -1, 33, 1000}) {
    audio.pause(ch);
    audio.resume(ch);
    audio.stop(ch);
  }
  audio.setVolume(33, 0.5);
  audio.setVolume(-2, 0.5);
  audio.fadeOut(40, 100);
  EXPECT_EQ(audio.play(click, {33, 0}), 0);
  // Calls for the idle channel 7 may reach the output, but a number out of range must not.
  for (int ch : out.touched) EXPECT_TRUE(ch >= 1 && ch <= Audio::kChannels) << ch;
  EXPECT_EQ(out.channels[7].plays, 0);
  EXPECT_FALSE(audio.isPaused(7));
}

TEST_F(AudioTest, PauseAndResumeHoldTheSound) {
  audio.play(music, {1, -1});
  audio.pause(1);
  EXPECT_TRUE(audio.isPaused(1));
  // Paused counts as not playing, although the output still holds the sound.
  EXPECT_FALSE(audio.isPlaying(1));
  EXPECT_TRUE(out.channels[1].paused);
  audio.resume(1);
  EXPECT_TRUE(audio.isPlaying(1));
  EXPECT_FALSE(out.channels[1].paused);
}

TEST_F(AudioTest, MissingFileLogsOnceAndPlaysSilence) {
  setLogEcho(false);
  // The comparison below is with the whole log, so lines from earlier work must go first.
  clearLoggedLines();
  const SoundId gone = audio.loadSound(dir + "/gone.mp3");
  EXPECT_EQ(audio.loadSound(dir + "/gone.mp3"), gone);
  EXPECT_EQ(loggedLines(),
            (std::vector<std::string>{"[AUDIO] missing sound " + dir + "/gone.mp3"}));
  setLogEcho(true);
  EXPECT_TRUE(audio.soundMissing(gone));
  EXPECT_FALSE(audio.soundMissing(music));

  // Makes 10 the first channel an unnamed play can get, so the number below is predictable.
  audio.reserveChannels(9);
  const int once = audio.play(gone);
  EXPECT_EQ(once, 10) << "the call succeeds on a channel";
  EXPECT_EQ(out.channels[10].plays, 0) << "nothing reaches the output";
  EXPECT_EQ(audio.channel(10).sound, gone);
  EXPECT_FALSE(audio.isPlaying(10)) << "silence played once is over at once";

  // A silent loop holds its channel until stopped, as the real one would.
  EXPECT_EQ(audio.play(gone, {8, -1}), 8);
  // The output was given no sound to play, so this answer has to come from what `Audio` itself
  // remembers.
  EXPECT_TRUE(audio.isPlaying(8));
  audio.stop(8);
  EXPECT_FALSE(audio.isPlaying(8));
}

TEST_F(AudioTest, PlayingOverASoundReplacesIt) {
  audio.play(music, {2, -1});
  audio.play(click, {2, 0});
  EXPECT_EQ(out.channels[2].handle, 2);
  EXPECT_EQ(audio.channel(2).sound, click);
  // Silence of a missing sound also ends what the channel held.
  const SoundId gone = audio.loadSound(dir + "/gone.mp3");
  // A missing sound starts nothing on the output that would replace the click, so the channel has
  // to be stopped explicitly.
  audio.play(gone, {2, 0});
  EXPECT_FALSE(out.channels[2].sounding);
}

TEST(AudioInEngine, FadeRunsOnTheEngineClock) {
  HeadlessApp app;  // 33 ms frames
  Audio& a = app.engine().audio();
  const SoundId bgm = a.loadStream("bgm.mp3");
  // A missing stream would play as silence, and the recorder checks at the end would then pass
  // without proving anything.
  ASSERT_FALSE(a.soundMissing(bgm));
  a.play(bgm, {1, -1});
  app.step(3);  // frames at 0, 33, 66; the clock reads 99
  a.fadeOut(1, 330);
  app.step(1);  // the frame at 99 is the fade's first
  // The fade counts from 99, where the clock stood, and not from the last frame at 66, which would
  // already give 1 - 33/330 = 0.9.
  EXPECT_DOUBLE_EQ(a.getVolume(1), 1);
  app.step(5);  // 132 .. 264
  // At 264 the fade has run 264 - 99 = 165 of its 330 ms, so half the volume is left.
  EXPECT_NEAR(a.getVolume(1), 1 - 165.0 / 330, 1e-9);
  app.step(5);  // 297 .. 429: over at 429
  EXPECT_EQ(a.getVolume(1), 0);
  EXPECT_FALSE(a.isPlaying(1));
  EXPECT_EQ(app.recorder().handleOn(1), 0);
  EXPECT_EQ(app.recorder().volume(1), 0);
}

}  // namespace
