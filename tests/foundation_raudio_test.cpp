/*
 * Checks the game's sound layer on a virtual clock: which sound lands on which channel, at what
 * volume, and when a fade turns into a stop. The fixture holds a headless app and a Raudio built
 * on top of it; tests call Raudio, move the clock with runTo or runThrough and then read the
 * channel's state from the engine's audio. Music takes channels 1 to 3 in turn, and a change of
 * track leaves a delayed stop behind, so timing and channel numbers have to be checked together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "foundation/raudio.h"

namespace {

using nlohmann::json;

// Frames of 1 ms let the tests tell 399 from 400 ms; a coarser step would blur such limits.
eng::HeadlessOptions oneMsFrames() {
  eng::HeadlessOptions o;
  o.dtMs = 1;
  return o;
}

class RaudioTest : public ::testing::Test {
 public:
  // Runs every frame before time t, so the next call happens at t.
  void runTo(double t) {
    while (app.nowMs() < t) app.step();
  }
  // Runs every frame up to and including the one at time t.
  void runThrough(double t) { runTo(t + 1); }

  eng::Audio& audio() { return app.engine().audio(); }
  eng::SoundId id(const char* key) { return ra->sound(key); }
  bool plays(int ch, eng::SoundId sound) {
    return audio().channel(ch).sound == sound && audio().isPlaying(ch);
  }

  // Declared before ra: members are built in order and destroyed in reverse, so the engine is
  // there for as long as the Raudio object.
  eng::HeadlessApp app{oneMsFrames()};
  std::unique_ptr<Raudio> ra = std::make_unique<Raudio>();
};

TEST_F(RaudioTest, SoundTableHoldsEveryKeyUnderItsFileName) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"bgm_main", "bgm.mp3"},
      {"bgm_menu", "bgm_menu2.mp3"},
      {"bgm_frenzy2", "bgm_frenzy2.mp3"},
      {"bgm_frenzy", "bgm_frenzy.mp3"},
      {"bgm_ender", "bgm_ender.mp3"},
      {"bgm_intro", "bgm_intro.mp3"},
      {"bgm_realm", "bgm_realm.mp3"},
      {"bgm_bloodmoon", "bgm_bloodmoon.mp3"},
      {"sfx_slice", "sfx_slice.mp3"},
      {"sfx_slice_realm", "sfx_slice_realm.mp3"},
      {"sfx_explosion", "sfx_explosion.mp3"},
      {"sfx_youdied", "sfx_youdied.mp3"},
      {"sfx_supernova", "sfx_supernova.mp3"},
      {"sfx_e_tap1", "sfx_e_tap1.mp3"},
      {"sfx_e_tap2", "sfx_e_tap2.mp3"},
      {"sfx_e_flick_touch", "sfx_e_flick_touch.mp3"},
      {"sfx_e_ender", "sfx_e_ender.mp3"},
      {"sfx_click_press", "sfx_click_press.mp3"},
      {"sfx_click_release", "sfx_click_release.mp3"},
      {"sfx_wipeout_tap", "sfx_wipeout_tap.mp3"},
      {"sfx_wipeout_flick", "sfx_wipeout_flick.mp3"},
      {"sfx_wipeout_slash", "sfx_wipeout_slash.mp3"},
      {"sfx_totem_electricfield_death", "sfx_totem_electricfield_death.mp3"},
      {"sfx_totem_embersoul_explosion", "sfx_totem_embersoul_explosion.mp3"},
      {"sfx_totem_circleofprotection_aura", "sfx_totem_circleofprotection_aura.mp3"},
      {"sfx_totem_embersoul_aura", "sfx_totem_embersoul_aura.mp3"},
      {"sfx_totem_vortex_field", "sfx_totem_vortex_field.mp3"},
      {"sfx_totem_vortex_aura", "sfx_totem_vortex_aura.mp3"},
  };
  // Equal sizes together with a hit for each listed key rule out extra keys; the set of ids then
  // shows that no two keys share a sound.
  EXPECT_EQ(ra->audiolib.size(), table.size());
  std::set<eng::SoundId> ids;
  for (const auto& [key, file] : table) {
    SCOPED_TRACE(key);
    ASSERT_EQ(ra->audiolib.count(key), 1u);
    const eng::SoundId sound = ra->audiolib.at(key);
    EXPECT_NE(sound, 0);
    EXPECT_EQ(audio().soundName(sound), file);
    ids.insert(sound);
  }
  EXPECT_EQ(ids.size(), table.size()) << "every key has its own sound";
  EXPECT_EQ(ra->sound("sfx_nothing"), 0);
  // With nine channels reserved, effects without a channel of their own start at 10.
  EXPECT_EQ(audio().reservedChannels(), 9);
}

TEST_F(RaudioTest, ChannelConstants) {
  EXPECT_EQ(Raudio::CHANNEL_BGM, 1);
  EXPECT_EQ(Raudio::CHANNEL_BGM2, 2);
  EXPECT_EQ(Raudio::CHANNEL_BGM3, 3);
  EXPECT_EQ(Raudio::CHANNEL_BGM_RADIO, 4);
  EXPECT_EQ(Raudio::YOUDIED_CHANNEL, 5);
  EXPECT_EQ(Raudio::CHANNEL_TOTEM_EMBER_SOUL, 6);
  EXPECT_EQ(Raudio::CHANNEL_TOTEM_VORTEX_AURA, 7);
  EXPECT_EQ(Raudio::CHANNEL_TOTEM_VORTEX_FIELD, 8);
  EXPECT_EQ(Raudio::CHANNEL_TOTEM_CIRCLEOFPROTECTION_FIELD, 9);
}

TEST_F(RaudioTest, MusicRotatesOverTheThreeMusicChannels) {
  const char* tracks[] = {"bgm_main", "bgm_menu", "bgm_intro", "bgm_realm"};
  const int channels[] = {1, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(tracks[i]);
    ra->playBgm(tracks[i]);
    EXPECT_EQ(ra->currentPlayingBgm(), id(tracks[i]));
    EXPECT_EQ(ra->currentPlayingBgmChannel(), channels[i]);
    // The next channel is ch % 3 + 1: 1 gives 2, 2 gives 3 and 3 goes back to 1.
    EXPECT_EQ(ra->nextBgmChannel(), channels[i] % 3 + 1);
    EXPECT_TRUE(plays(channels[i], id(tracks[i])));
    EXPECT_EQ(audio().channel(channels[i]).loops, -1) << "music loops for ever";
    runThrough(app.nowMs() + 400);
  }
}

TEST_F(RaudioTest, SameTrackAgainGoesOnButAfterAStopItStartsAgain) {
  ra->playBgm("bgm_menu");
  runThrough(app.nowMs() + 20);
  // Taken before the second call; were a delayed stop scheduled for the running track, the count
  // would rise.
  const std::size_t timers = app.engine().timers().count();
  ra->playBgm("bgm_menu", {.fadeOutTime = 50});
  EXPECT_FALSE(audio().channel(1).fading);
  EXPECT_EQ(app.engine().timers().count(), timers) << "no delayed stop";
  EXPECT_EQ(ra->nextBgmChannel(), 2);
  EXPECT_TRUE(plays(1, id("bgm_menu")));

  // stopBgm clears the current track, so the same key no longer counts as already playing and
  // starts on channel 2 while channel 1 fades out.
  ra->stopBgm();
  EXPECT_EQ(ra->currentPlayingBgm(), 0);
  ra->playBgm("bgm_menu");
  EXPECT_TRUE(plays(2, id("bgm_menu"))) << "restarted on the next channel";
  EXPECT_TRUE(audio().channel(1).fading);
}

// The fade lasts the given 300 ms and the stop follows 100 ms later, at 400. Halfway, at 150 ms,
// the saved level 0.8 is down to 0.4. The volume comes back together with the stop, so the channel
// does not stay at 0.
TEST_F(RaudioTest, StopFadesThenStopsTheChannelAndGivesItsVolumeBack) {
  const json record = {{"audio_bgm_level", 0.8}};
  ra->useRecord(&record);
  ra->playBgm("bgm_main");
  runThrough(app.nowMs() + 10);
  const double t0 = app.nowMs();
  ra->stopBgm(300);
  EXPECT_EQ(ra->currentPlayingBgm(), 0) << "no music counts as playing at once";
  EXPECT_EQ(ra->currentPlayingBgmChannel(), 1);

  runThrough(t0 + 150);
  EXPECT_NEAR(audio().getVolume(1), 0.4, 0.02);
  runThrough(t0 + 399);
  EXPECT_NEAR(audio().getVolume(1), 0, 1e-9);
  runThrough(t0 + 400);
  EXPECT_DOUBLE_EQ(audio().getVolume(1), 0.8);
  EXPECT_FALSE(audio().channel(1).active);
}

TEST_F(RaudioTest, StopWithoutMusicDoesNothing) {
  const std::size_t timers = app.engine().timers().count();
  // Clears what the set-up recorded, so that a call found below can only come from stopBgm.
  app.recorder().clearCalls();
  ra->stopBgm(500);
  EXPECT_EQ(app.engine().timers().count(), timers);
  EXPECT_TRUE(app.recorder().calls().empty());
}

// A level of 0 is a real setting and stays 0; a missing or wrongly typed one falls back to 1, as
// does having no record.
TEST_F(RaudioTest, MusicPlaysAtTheSavedLevelOnceThereIsARecord) {
  struct Case {
    const char* label;
    json record;
    bool given;
    double volume;
  };
  const std::vector<Case> cases = {
      {"no record yet", nullptr, false, 1},
      {"saved level", {{"audio_bgm_level", 0.3}}, true, 0.3},
      {"silent", {{"audio_bgm_level", 0}}, true, 0},
      {"level missing", json::object(), true, 1},
      {"level of the wrong type", {{"audio_bgm_level", "loud"}}, true, 1},
      {"record not an object", json::array({1}), true, 1},
  };
  const char* tracks[] = {"bgm_main", "bgm_menu"};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ra->useRecord(c.given ? &c.record : nullptr);
    // The two tracks alternate because playing the current one again would merely let it go on,
    // without a new start at the case's level.
    ra->playBgm(tracks[i++ % 2]);
    EXPECT_DOUBLE_EQ(audio().getVolume(ra->currentPlayingBgmChannel()), c.volume);
  }
  // The records live in this test's cases while ra lasts until the fixture is gone, so the pointer
  // is taken back.
  ra->useRecord(nullptr);
}

class RaudioSuspend : public RaudioTest, public ::testing::WithParamInterface<bool> {};

// Runs with and without a pause made before the suspend. Either way the music is back 500 ms after
// the resume, and still paused at 499.
TEST_P(RaudioSuspend, MusicResumesHalfASecondAfterTheApplicationDoes) {
  const bool pausedByScreen = GetParam();
  ra->playBgm("bgm_main");
  runThrough(app.nowMs() + 10);
  if (pausedByScreen) ra->pauseBgm();
  app.system(eng::SystemEvent::Suspend);
  EXPECT_TRUE(audio().isPaused(1));
  runThrough(app.nowMs() + 2000);  // time passes while the game is away
  const double t1 = app.nowMs();
  app.system(eng::SystemEvent::Resume);
  runThrough(t1 + 499);
  EXPECT_TRUE(audio().isPaused(1));
  runThrough(t1 + 500);
  EXPECT_FALSE(audio().isPaused(1));
  EXPECT_TRUE(plays(1, id("bgm_main")));
}

INSTANTIATE_TEST_SUITE_P(PausedOrNotBefore, RaudioSuspend, ::testing::Bool());

TEST_F(RaudioTest, PauseAndResumeActOnTheMusicChannelsOnly) {
  ra->playBgm("bgm_main");
  // A looping effect is still there at the later check, so a pause that reached channel 7 would
  // show.
  const int fx = ra->playSfx("sfx_totem_vortex_aura",
                             {.channel = Raudio::CHANNEL_TOTEM_VORTEX_AURA, .loops = -1});
  ra->pauseBgm();
  EXPECT_TRUE(audio().isPaused(1));
  EXPECT_FALSE(audio().isPaused(fx));
  ra->resumeBgm();
  EXPECT_TRUE(plays(1, id("bgm_main")));
}

TEST_F(RaudioTest, EffectsPlayOnTheNamedChannelOrAFreeOneFromTen) {
  EXPECT_EQ(ra->playSfx("sfx_youdied", {.channel = Raudio::YOUDIED_CHANNEL}), 5);
  EXPECT_EQ(audio().channel(5).sound, id("sfx_youdied"));
  const int free = ra->playSfx(id("sfx_click_press"));
  EXPECT_GE(free, 10);
  EXPECT_EQ(audio().channel(free).sound, id("sfx_click_press"));
  const int loop = ra->playSfx("sfx_totem_embersoul_aura",
                               {.channel = Raudio::CHANNEL_TOTEM_EMBER_SOUL, .loops = -1});
  EXPECT_EQ(loop, 6);
  EXPECT_EQ(audio().channel(6).loops, -1);
}

TEST_F(RaudioTest, EffectsVolumeReachesEveryEffectChannel) {
  ra->setSFXVolume(0.25);
  const int last = audio().totalChannels();
  for (int ch = 1; ch <= last; ++ch) {
    SCOPED_TRACE(ch);
    // Channels 1 to 3 are music and 4 is the radio; the effects volume leaves these four at 1 and
    // starts at channel 5.
    EXPECT_DOUBLE_EQ(audio().getVolume(ch), ch >= 5 ? 0.25 : 1.0);
  }
  // Effects that land on the last channels follow the player's setting too.
  EXPECT_EQ(ra->playSfx("sfx_explosion", {.channel = last}), last);
  EXPECT_DOUBLE_EQ(audio().getVolume(last), 0.25);
  const int free = ra->playSfx("sfx_slice");
  EXPECT_DOUBLE_EQ(audio().getVolume(free), 0.25);
}

TEST_F(RaudioTest, MusicVolumeSetsTheThreeMusicChannels) {
  ra->setBgmVolume(0.6);
  for (int ch = 1; ch <= 4; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_DOUBLE_EQ(audio().getVolume(ch), ch <= 3 ? 0.6 : 1.0);
  }
}

// The gap runs from the last call that played: the one turned away at 99 ms does not start it
// anew, or the one at 100 ms would fail too.
TEST_F(RaudioTest, DelayedEffectKeepsItsLeastGapPerKey) {
  const eng::SoundId tap = id("sfx_e_tap2");
  // Channel 10 is the first free one; stopping everything frees it again.
  auto playedNow = [&] {
    const bool played = audio().channel(10).active && audio().channel(10).sound == tap;
    audio().stop(0);
    return played;
  };
  const double t0 = app.nowMs();
  ra->playSfxDelay("tap", tap, 100);
  EXPECT_TRUE(playedNow()) << "the first call plays at once";
  runTo(t0 + 99);
  ra->playSfxDelay("tap", tap, 100);
  EXPECT_FALSE(playedNow());
  ra->playSfxDelay("other", tap, 100);
  EXPECT_TRUE(playedNow()) << "each key keeps its own gap";
  runTo(t0 + 100);
  ra->playSfxDelay("tap", tap, 100);
  EXPECT_TRUE(playedNow());
}

// Four changes inside one fade: the fourth track lands on channel 1, whose
// delayed stop from the first change is still pending, and must survive it.
TEST_F(RaudioTest, PendingStopNeverCutsANewerTrackOnItsChannel) {
  const double t0 = app.nowMs();
  const char* tracks[] = {"bgm_main", "bgm_menu", "bgm_intro", "bgm_realm"};
  // The tracks start at 0, 50, 100 and 150 ms. Channel 1 begins to fade at 50 ms and is taken
  // again by bgm_realm at 150, before its old stop is due.
  for (int i = 0; i < 4; ++i) {
    runTo(t0 + 50 * i);
    ra->playBgm(tracks[i]);
  }
  EXPECT_EQ(ra->currentPlayingBgmChannel(), 1);
  runThrough(t0 + 400);
  EXPECT_TRUE(plays(1, id("bgm_realm")));
  EXPECT_DOUBLE_EQ(audio().getVolume(1), 1);
  runThrough(t0 + 1000);
  EXPECT_TRUE(plays(1, id("bgm_realm")));
  EXPECT_DOUBLE_EQ(audio().getVolume(1), 1);
  // The two tracks in between were faded and stopped on their own channels.
  for (int ch : {2, 3}) {
    SCOPED_TRACE(ch);
    EXPECT_FALSE(audio().channel(ch).active);
    EXPECT_DOUBLE_EQ(audio().getVolume(ch), 1);
  }
}

}  // namespace
