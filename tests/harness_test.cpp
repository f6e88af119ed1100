// The headless backend (virtual clock, UTC calendar, recorded sound), the
// in-process driver, and the `veyra` command line: options, input scripts,
// and a headless run of the demo that leaves a tree dump and a screenshot.
#include "app/harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/demo_scene.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/sdl_backend.h"
#include "engine/shapes.h"
#include "foundation/servicelog.h"
#include "progression/gamecenter.h"

namespace {

namespace fs = std::filesystem;

// The assets the build generated.
const std::string kAssets = std::string(VEYRA_BINARY_DIR) + "/assets";

// A folder of its own for each test, removed afterwards.
class TempDir {
 public:
  // mkdtemp fills in the X's of the string in place, so afterwards `pattern` holds the real folder
  // name. On failure the path is left empty.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "veyra-harness-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    // The overload with an error code keeps the destructor from throwing when something cannot be
    // removed.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Only joins the names; nothing is created, so it also serves for files that must not exist.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Binary mode keeps line endings as given, and an existing file is replaced. The temporary stream
// closes at the end of the statement, so the text can be read back as soon as this returns.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A silent mono 16-bit WAV of the given length.
void writeWav(const std::string& path, int rate, double ms) {
  // Half a second at 8000 Hz gives 4000 samples, and two bytes for each make 8000 bytes of data.
  const auto samples = static_cast<std::uint32_t>(rate * ms / 1000);
  const std::uint32_t bytes = samples * 2;
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    // WAV numbers are little-endian, so the lowest byte goes first.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus the
  // data, so 8036 for the half-second file.
  u32(36 + bytes);
  out += "WAVEfmt ";
  // The format block: its size of 16, PCM, one channel, the sample rate, bytes per second, bytes
  // per sample frame, and bits per sample. The order and widths are fixed by the format.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(bytes);
  // Zero is silence in signed 16-bit samples.
  out.append(bytes, '\0');
  writeText(path, out);
}

// Width and height from a PNG's header; {0, 0} when it is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Enough for the 8-byte signature, the length and name of the first chunk, and the width and
  // height that start at bytes 16 and 20. A shorter file fails the read and gives {0, 0}.
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in || !std::equal(sig, sig + 8, h) || std::string(h + 12, h + 16) != "IHDR") return {0, 0};
  // PNG numbers are big-endian, the reverse of the WAV ones above.
  auto be = [&](int at) {
    return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
  };
  return {be(16), be(20)};
}

// Every node of a dumped tree, depth first.
void collect(const nlohmann::json& node, std::vector<nlohmann::json>& out) {
  // Nodes are copied, children included, so the list does not depend on the tree it came from. A
  // parent comes before its children.
  out.push_back(node);
  if (node.contains("children"))
    for (const auto& c : node["children"]) collect(c, out);
}

// Returns the first match or null. The pointer goes into `nodes`, so it holds only while that
// vector is unchanged. A node without a tag counts as having an empty one.
const nlohmann::json* findTag(const std::vector<nlohmann::json>& nodes, const std::string& tag) {
  for (const auto& n : nodes)
    if (n.value("tag", "") == tag) return &n;
  return nullptr;
}

// --- calendar

TEST(HeadlessCalendar, UtcDatesRoundTrip) {
  struct Case {
    std::int64_t epoch;
    eng::LocalDate date;
  };
  // Chosen for the edges: the second before 1970 must round down into 1969, 2000 is a leap year
  // although it is a century, and 2100 begins past the range of a signed 32-bit count.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {951868800, {2000, 3, 1, 0, 0, 0}},
      {1709251199, {2024, 2, 29, 23, 59, 59}},
      {1768478400, {2026, 1, 15, 12, 0, 0}},
      {4102444800, {2100, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const eng::LocalDate d = eng::utcDateOf(c.epoch);
    EXPECT_EQ(d.year, c.date.year) << c.epoch;
    EXPECT_EQ(d.month, c.date.month) << c.epoch;
    EXPECT_EQ(d.day, c.date.day) << c.epoch;
    EXPECT_EQ(d.hour, c.date.hour) << c.epoch;
    EXPECT_EQ(d.minute, c.date.minute) << c.epoch;
    EXPECT_EQ(d.second, c.date.second) << c.epoch;
    // The conversion back must give the same number, so neither direction can be wrong alone.
    EXPECT_EQ(eng::epochOfUtcDate(c.date), c.epoch);
  }
}

TEST(HeadlessCalendar, DateFollowsTheVirtualClockAndCanBeSet) {
  eng::HeadlessBackend b;
  // A backend with default settings starts at noon on 15 January 2026.
  eng::LocalDate d = b.localDate(b.epochSeconds());
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.hour, 12);

  // Twelve hours less one millisecond reach 23:59:59.999, still the 15th. The single millisecond
  // added next turns the day.
  b.advanceClock(12 * 3600 * 1000.0 - 1);  // one ms before midnight
  EXPECT_EQ(b.localDate(b.epochSeconds()).day, 15);
  b.advanceClock(1);
  d = b.localDate(b.epochSeconds());
  EXPECT_EQ(d.day, 16);
  EXPECT_EQ(d.hour, 0);

  // Setting the date moves the calendar at the current clock time, after which it runs on: thirty
  // seconds from 23:59:30 cross into the new year.
  b.setDateNow({2025, 12, 31, 23, 59, 30});
  b.advanceClock(30000);
  d = b.localDate(b.epochSeconds());
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

// Makes a single number of the date's fields, so two dates can be compared or subtracted at once.
// No time zone is applied, even when the date is a local one.
std::int64_t secondsOf(const eng::LocalDate& d) {
  return eng::epochOfUtcDate(d);
}

TEST(WallClockStart, HeadlessTheEngineReadsTheStartAndRunsOnWithTheVirtualClock) {
  eng::HeadlessOptions o;
  o.wallClockStart = eng::LocalDate{2024, 3, 10, 23, 59, 58};
  eng::HeadlessApp app(o);
  EXPECT_EQ(secondsOf(eng::localDate()), secondsOf({2024, 3, 10, 23, 59, 58}));
  // Whole frames of 33 ms run until 2000 ms are covered, so the clock ends at 2013. That is still
  // two full seconds, which takes 23:59:58 to midnight.
  app.advance(2000);
  const eng::LocalDate d = eng::localDate();
  EXPECT_EQ(secondsOf(d), secondsOf({2024, 3, 11, 0, 0, 0}));
  EXPECT_EQ(eng::epochSeconds(), secondsOf(d));  // the headless calendar is UTC
  // The backend keeps its own clock; only what the engine reads is moved.
  EXPECT_EQ(app.backend().epochSeconds(), eng::HeadlessConfig{}.epochAtZero + 2);
}

// Restores an environment variable (and the time zone read from it).
class EnvGuard {
 public:
  // The value is copied, since a later setenv may invalidate the pointer from getenv. The optional
  // tells a variable that was unset from one that was empty.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
    ::tzset();
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the guard, as a literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WallClockStart, InAWindowTheLocalTimeReadsTheStartInTheMachinesZone) {
  // Made before the engine and so destroyed after it: the dummy video driver and the zone stay in
  // force for the engine's whole life.
  EnvGuard tz("TZ"), video("SDL_VIDEODRIVER");
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  // Eastern time, on the day its clocks went forward: the start must be read
  // as local summer time, not UTC and not winter time.
  ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  ::tzset();
  const eng::LocalDate start{2024, 3, 10, 12, 0, 0};
  eng::EngineConfig config;
  config.wallClockStart = start;
  eng::Engine engine(std::make_unique<eng::SdlBackend>(64, 96), config);
  // The window backend runs on the real clock, so a second may pass between building the engine
  // and reading it. The lag is measured and allowed for instead of expecting an exact time.
  const std::int64_t lag = secondsOf(eng::localDate()) - secondsOf(start);
  EXPECT_GE(lag, 0);
  EXPECT_LE(lag, 2);                                                  // the real clock ticks on
  // Noon in summer time is 16:00 UTC. Read as winter time it would be 17:00, and read as UTC it
  // would stay 12:00.
  EXPECT_EQ(eng::epochSeconds(), secondsOf(start) + 4 * 3600 + lag);  // EDT is UTC-4
}

TEST(HeadlessBackend, FramesMoveTheClockByTheirOwnStepAndNeverBack) {
  eng::HeadlessConfig config;
  config.dtMs = 20;
  eng::HeadlessBackend b(config);
  b.waitNextFrame(1000.0 / 30);  // the requested pace is for real clocks
  EXPECT_DOUBLE_EQ(b.nowMs(), 20);
  // A negative advance is ignored, so code that measures elapsed time never sees the clock run
  // backwards.
  b.advanceClock(-50);
  EXPECT_DOUBLE_EQ(b.nowMs(), 20);
  b.setDtMs(0);  // ignored: a frame must take time
  b.waitNextFrame(0);
  // The step is still the 20 ms set at first, so the second frame ends at 40.
  EXPECT_DOUBLE_EQ(b.nowMs(), 40);
}

TEST(HeadlessBackend, ScreenFollowsThePixelSize) {
  eng::HeadlessConfig config;
  // 768 by 1024 is a ratio of 0.75 against about 0.67 for the 640 by 960 canvas, so there is width
  // to spare and the screen begins left of the canvas's zero.
  config.pixelW = 768;
  config.pixelH = 1024;
  eng::HeadlessBackend b(config);
  const eng::Screen s = b.screen();
  EXPECT_EQ(s.pixelW, 768);
  EXPECT_EQ(s.pixelH, 1024);
  EXPECT_LT(s.originX, 0);  // wider than the canvas: margins left and right
  b.setPixelSize(0, -5);    // nonsense sizes fall back to the canvas
  EXPECT_EQ(b.screen().pixelW, 640);
  EXPECT_EQ(b.screen().pixelH, 960);
}

// --- recorded sound

class RecordingAudioTest : public ::testing::Test {
 protected:
  // The recorder reads its time from `clock`, so moving the clock is all it takes to make sounds
  // run and end. The clock is declared before it because members are built in that order.
  RecordingAudioTest() : out(clock) {
    writeWav(dir.file("half.wav"), 8000, 500);
    writeText(dir.file("tune.ogg"), "not decoded here");
    writeText(dir.file("broken.wav"), "RIFF but no more");
  }
  // Moves only the clock. No frames run here, so what a sound is doing has to be worked out when
  // it is asked for.
  void advance(double ms) { clock.ms += ms; }
  TempDir dir;
  eng::VirtualClock clock;
  eng::RecordingAudioOut out;
};

TEST_F(RecordingAudioTest, LoadsMeasureWavsAndRejectUnreadableFiles) {
  const int wav = out.load(dir.file("half.wav"));
  const int ogg = out.load(dir.file("tune.ogg"));
  EXPECT_GT(wav, 0);
  EXPECT_GT(ogg, 0);
  EXPECT_NE(wav, ogg);
  EXPECT_NEAR(out.lengthMs(wav), 500, 1);
  EXPECT_EQ(out.lengthMs(ogg), 0);  // unknown length: plays until stopped
  EXPECT_EQ(out.load(dir.file("missing.wav")), 0);
  EXPECT_EQ(out.load(dir.file("broken.wav")), 0);
  EXPECT_EQ(out.fileOf(wav), dir.file("half.wav"));
  // Attempts that failed are recorded too: two good files and two bad ones make four calls. A
  // failed load returns 0, which is why real handles are above 0.
  EXPECT_EQ(out.callsOf("load").size(), 4u);
}

TEST_F(RecordingAudioTest, ASoundEndsAfterItsLengthTimesItsPlays) {
  const int wav = out.load(dir.file("half.wav"));
  struct Case {
    // Repeats after the first play: 0 plays once, 2 plays three times and so lasts 3 × 500 = 1500
    // ms, and -1 never ends.
    int loops;
    double endsAfterMs;  // < 0: never
  };
  const Case cases[] = {{0, 500}, {2, 1500}, {-1, -1}};
  // Each case gets a channel of its own, so a sound still looping does not affect the next.
  int ch = 1;
  for (const auto& c : cases) {
    out.play(ch, wav, c.loops);
    const double start = clock.ms;
    if (c.endsAfterMs < 0) {
      advance(60000);
      EXPECT_TRUE(out.playing(ch)) << "loops " << c.loops;
    } else {
      // The clock is set from the start time, not advanced, to hit both sides of the edge: one
      // millisecond before the end the sound plays, and at the end it is over.
      clock.ms = start + c.endsAfterMs - 1;
      EXPECT_TRUE(out.playing(ch)) << "loops " << c.loops;
      EXPECT_EQ(out.handleOn(ch), wav);
      clock.ms = start + c.endsAfterMs;
      EXPECT_FALSE(out.playing(ch)) << "loops " << c.loops;
      EXPECT_EQ(out.handleOn(ch), 0);
    }
    ++ch;
  }
}

TEST_F(RecordingAudioTest, PausedTimeDoesNotCountAndStopEndsAtOnce) {
  const int wav = out.load(dir.file("half.wav"));
  out.play(3, wav, 0);
  advance(400);
  out.pause(3);
  // Twice the length of the sound passes while it is paused. Only 400 + 99 ms count afterwards, so
  // it is one millisecond short of its 500.
  advance(1000);
  EXPECT_TRUE(out.playing(3));  // paused, not ended
  out.resume(3);
  advance(99);
  EXPECT_TRUE(out.playing(3));
  advance(1);
  EXPECT_FALSE(out.playing(3));

  // The whole device pausing (suspend) freezes every channel too.
  out.play(4, wav, 0);
  advance(250);
  // The same sum with the device paused: 250 + 249 ms leave one to go, and the 5000 between do not
  // count.
  out.pauseDevice(true);
  advance(5000);
  out.pauseDevice(false);
  advance(249);
  EXPECT_TRUE(out.playing(4));
  advance(1);
  EXPECT_FALSE(out.playing(4));

  const int ogg = out.load(dir.file("tune.ogg"));
  out.play(5, ogg, 0);
  // A file of unknown length never ends by itself, even with no repeats asked for. It takes the
  // stop below.
  advance(100000);
  EXPECT_TRUE(out.playing(5));
  out.stop(5);
  EXPECT_FALSE(out.playing(5));
}

TEST_F(RecordingAudioTest, PlaysRecordTheChannelsVolumeAndChannelZeroMeansAll) {
  const int wav = out.load(dir.file("half.wav"));
  // The volume belongs to the channel and is set before the sound starts, so the recorded play
  // must carry it.
  out.setVolume(2, 0.25);
  out.play(2, wav, 1);
  const auto plays = out.callsOf("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].channel, 2);
  EXPECT_EQ(plays[0].loops, 1);
  EXPECT_DOUBLE_EQ(plays[0].volume, 0.25);
  EXPECT_EQ(plays[0].file, dir.file("half.wav"));

  out.play(7, wav, -1);
  out.setVolume(0, 0.5);
  EXPECT_DOUBLE_EQ(out.volume(2), 0.5);
  // Channel 31 was never used, yet it follows a change made to channel 0.
  EXPECT_DOUBLE_EQ(out.volume(31), 0.5);
  out.stop(0);
  EXPECT_FALSE(out.playing(2));
  EXPECT_FALSE(out.playing(7));
}

// A loop whose volume is set every frame, as the totems' loops are, must not
// make a run's memory grow with its length.
TEST_F(RecordingAudioTest, AVolumeThatChangesNothingIsNoCall) {
  out.setVolume(3, 0.5);
  out.setVolume(3, 0.5);
  out.setVolume(0, 0.5);  // every channel: the others were still at 1
  out.setVolume(0, 0.5);
  out.setVolume(3, 0.75);
  const auto volumes = out.callsOf("volume");
  // Five settings leave three records: 0.5 on channel 3, 0.5 on every channel, and 0.75 on channel
  // 3. The two repeats change nothing and are dropped.
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[0].channel, 3);
  EXPECT_EQ(volumes[1].channel, 0);
  EXPECT_DOUBLE_EQ(volumes[2].volume, 0.75);
}

TEST_F(RecordingAudioTest, OnlyTheLatestCallsAreKeptUnlessEveryCallIsAsked) {
  const int wav = out.load(dir.file("half.wav"));
  // One call per millisecond, so a call's time tells its place in the list. The channels go round
  // from 1 to 8.
  const auto playMany = [&](int n) {
    for (int i = 0; i < n; ++i) {
      advance(1);
      out.play(1 + i % 8, wav, -1);
    }
  };
  // Three times the limit, so the oldest two thirds have to be dropped, and the load before them
  // as well.
  playMany(3 * static_cast<int>(eng::RecordingAudioOut::kRecentCalls));
  ASSERT_EQ(out.calls().size(), eng::RecordingAudioOut::kRecentCalls);
  EXPECT_DOUBLE_EQ(out.calls().back().atMs, clock.ms) << "the latest kept";
  // With the calls 1 ms apart, the oldest one kept is the limit less one millisecond before the
  // latest.
  EXPECT_DOUBLE_EQ(out.calls().front().atMs, clock.ms - (eng::RecordingAudioOut::kRecentCalls - 1));
  // The channel table still knows every channel, whatever the calls forgot.
  for (int ch = 1; ch <= 8; ++ch) EXPECT_EQ(out.handleOn(ch), wav) << ch;
  // The file behind a handle is still known although the record of its loading is gone.
  EXPECT_EQ(out.fileOf(wav), dir.file("half.wav"));

  // Clearing first makes the count below consist of the new plays alone.
  out.clearCalls();
  out.keepEveryCall(true);
  playMany(2 * static_cast<int>(eng::RecordingAudioOut::kRecentCalls));
  EXPECT_EQ(out.calls().size(), 2 * eng::RecordingAudioOut::kRecentCalls);
}

// --- the in-process driver

TEST(HeadlessApp, FramesRunInOrderAndAdvanceRunsWholeFrames) {
  eng::HeadlessOptions o;
  o.dtMs = 33;
  eng::HeadlessApp app(o);
  std::vector<double> frameTimes;
  app.engine().frameListeners().add([&] { frameTimes.push_back(app.engine().nowMs()); });
  EXPECT_EQ(app.advance(100), 4);  // 0, 33, 66, 99: the clock then stands at 132
  EXPECT_EQ(frameTimes, (std::vector<double>{0, 33, 66, 99}));
  EXPECT_DOUBLE_EQ(app.nowMs(), 132);
  EXPECT_EQ(app.step(2), 2);
  // Four frames from the advance and two from the steps. The value is unsigned, hence the suffix.
  EXPECT_EQ(app.engine().frameCount(), 6u);
}

TEST(HeadlessApp, AnExitRequestEndsTheRun) {
  eng::HeadlessApp app;
  int exits = 0;
  app.engine().input().addSystemListener([&](eng::SystemEvent e) {
    if (e == eng::SystemEvent::Exit) ++exits;
  });
  app.engine().timers().after(50, [&] { app.engine().native().requestExit(); });
  // step returns the frames that really ran, not the hundred asked for. With the default 33 ms
  // they are at 0, 33 and 66.
  EXPECT_EQ(app.step(100), 3);  // the frame at 66 ms fires the timer, and is the last
  EXPECT_TRUE(app.finished());
  EXPECT_EQ(exits, 1);
  // A finished app stays finished: further steps run nothing.
  EXPECT_EQ(app.step(5), 0);
}

TEST(HeadlessApp, ATemporaryDocumentsFolderGoesAwayAndAGivenOneStays) {
  std::string temp;
  {
    // The inner block destroys the app before the folder is looked for again, since it is the
    // app's end that removes it.
    eng::HeadlessApp app;
    temp = app.documentsDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(app.engine().files().documentsDir(), temp);
    // A file inside shows that the removal copes with a folder that is not empty.
    EXPECT_TRUE(eng::writeFileAtomic(app.engine().files().documentsPath("userdata.txt"), "{}"));
  }
  EXPECT_FALSE(fs::exists(temp));

  // Outlives the app in the block below, so a folder deleted by the app could not be mistaken for
  // one deleted by this guard.
  TempDir mine;
  {
    eng::HeadlessOptions o;
    o.documentsDir = mine.path();
    eng::HeadlessApp app(o);
    EXPECT_TRUE(eng::writeFileAtomic(app.engine().files().documentsPath("userdata.txt"), "{}"));
  }
  EXPECT_TRUE(fs::exists(mine.file("userdata.txt")));
}

TEST(HeadlessApp, DragSendsEveryPhaseWithFramesBetween) {
  eng::HeadlessApp app;
  // Centred at (320, 480) and 400 units wide and high, it covers x from 120 to 520 and y from 280
  // to 680, so every point used below lies on it.
  auto pad = eng::Rect::make(&app.engine().stage(), 320, 480, 400, 400);
  std::vector<std::pair<eng::TouchPhase, std::uint64_t>> seen;
  pad->addTouchListener([&](const eng::TouchEvent& ev) {
    seen.emplace_back(ev.phase, app.engine().frameCount());
    return true;
  });
  // The third number is the count of frames run after each point: the first comes before any
  // frame, the next after two, and the last, which lifts the finger, after four.
  app.drag({{200, 400}, {250, 450}, {300, 500}}, 3, 2);
  using P = eng::TouchPhase;
  const std::vector<std::pair<P, std::uint64_t>> want = {
      {P::Began, 0}, {P::Moved, 2}, {P::Ended, 4}};
  EXPECT_EQ(seen, want);

  seen.clear();
  app.tap(320, 480, 1, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, P::Began);
  EXPECT_EQ(seen[1].first, P::Ended);
  // Press and release fall in different frames, one apart.
  EXPECT_EQ(seen[1].second, seen[0].second + 1);
}

TEST(HeadlessApp, EngineSoundGoesToTheRecorder) {
  TempDir assets;
  writeWav(assets.file("sfx_ping.wav"), 8000, 100);
  eng::HeadlessOptions o;
  o.assetsDir = assets.path();
  eng::HeadlessApp app(o);
  // The name says mp3, but the folder holds only a wav of the same base name, and that is what
  // must be found.
  const eng::SoundId ping = app.engine().audio().loadSound("sfx_ping.mp3");
  eng::PlayOpts opts;
  opts.channel = 12;
  // The result is the channel used, here the one asked for.
  EXPECT_EQ(app.engine().audio().play(ping, opts), 12);
  const auto plays = app.recorder().callsOf("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].channel, 12);
  EXPECT_EQ(fs::path(plays[0].file).filename(), "sfx_ping.wav");
  // 200 ms is past the sound's 100, so its channel is free again.
  app.advance(200);
  EXPECT_FALSE(app.recorder().playing(12));
}

// --- the demo scene

eng::Node* findNode(eng::Engine& engine, const std::string& tag) {
  // Returns the first match in walking order, or null. The node is not owned: one that removes
  // itself, like the ripple, must be looked up again after frames have run.
  eng::Node* found = nullptr;
  eng::walkTree(engine.stage(), [&](eng::Node& n) {
    if (!found && n.tag == tag) found = &n;
  });
  return found;
}

TEST(DemoScene, ATapRipplesAndClicksAndTheOrbFollowsItsFinger) {
  eng::HeadlessOptions o;
  o.assetsDir = kAssets;
  eng::HeadlessApp app(o);
  app::openDemoScene(app.engine());
  app.step(1);
  const auto music = app.recorder().callsOf("play");
  // Opening the scene starts one sound, the endless music on channel 1.
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0].channel, 1);
  EXPECT_EQ(music[0].loops, -1);
  EXPECT_EQ(fs::path(music[0].file).filename(), "bgm_menu2.wav");

  app.tap(600, 600);
  ASSERT_NE(findNode(app.engine(), "demo.ripple"), nullptr);
  const auto plays = app.recorder().callsOf("play");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(fs::path(plays[1].file).filename(), "sfx_click_press.wav");
  EXPECT_GT(plays[1].channel, 1);  // effects keep off the music's channel
  // The ripple takes itself off the stage within this time, so taps do not pile up nodes.
  app.advance(700);
  EXPECT_EQ(findNode(app.engine(), "demo.ripple"), nullptr);

  eng::Node* orb = findNode(app.engine(), "demo.orb");
  ASSERT_NE(orb, nullptr);
  // Grabbed 5 units off its centre, it keeps that offset to the finger.
  app.drag({{orb->x + 5, orb->y + 5}, {300, 300}, {105, 105}}, 4);
  // The finger ends at 105, and less the offset of 5 the centre stands at 100.
  EXPECT_DOUBLE_EQ(orb->x, 100);
  EXPECT_DOUBLE_EQ(orb->y, 100);
  // Once the finger is lifted the touch with id 4 has no owner left, so the id can be used for a
  // new one.
  EXPECT_EQ(app.engine().input().focus(4), nullptr);
  EXPECT_EQ(app.recorder().callsOf("play").size(), 2u);  // the orb took the touch
}

// --- options

TEST(HarnessArgs, GoodOptions) {
  // A command line and the checks on what it gives. An option may be written with its value after
  // a space or after an equals sign, and the rows mix both.
  struct Case {
    std::vector<std::string> args;
    std::function<void(const app::HarnessOptions&)> check;
  };
  const Case cases[] = {
      {{},
       [](const app::HarnessOptions& o) {
         EXPECT_FALSE(o.headless);
         // Minus one stands for no run time given, which is different from the explicit 0 in a
         // later row.
         EXPECT_EQ(o.ms, -1);
         EXPECT_EQ(o.dtMs, 33);
         EXPECT_EQ(o.platform, "Android");
         EXPECT_EQ(o.seed, 1u);
         EXPECT_TRUE(o.traces.empty());
         EXPECT_TRUE(o.demo.empty());
         EXPECT_FALSE(o.clock);
         EXPECT_FALSE(o.servicesLoggedIn);
         EXPECT_TRUE(o.serviceLogFile.empty());
         EXPECT_EQ(o.drawPath, eng::DrawPath::Auto);
       }},
      {{"--renderer", "gpu"},
       [](const app::HarnessOptions& o) { EXPECT_EQ(o.drawPath, eng::DrawPath::Gpu); }},
      {{"--renderer=compositor", "--headless"},
       [](const app::HarnessOptions& o) { EXPECT_EQ(o.drawPath, eng::DrawPath::Compositor); }},
      {{"--clock", "2024-02-29T23:59:59", "--services", "logged-in", "--service-log=s.log"},
       [](const app::HarnessOptions& o) {
         // Stops this check before the empty date would be read below.
         ASSERT_TRUE(o.clock);
         EXPECT_EQ(secondsOf(*o.clock), secondsOf({2024, 2, 29, 23, 59, 59}));
         EXPECT_TRUE(o.servicesLoggedIn);
         EXPECT_EQ(o.serviceLogFile, "s.log");
       }},
      {{"--services=logged-out", "--ms", "1e9", "--dt", "1"},
       [](const app::HarnessOptions& o) {
         EXPECT_FALSE(o.servicesLoggedIn);
         EXPECT_EQ(o.ms, 1e9);
         EXPECT_EQ(o.dtMs, 1);
       }},
      {{"--trace", "scenes", "--demo=ui", "--platform", "Win"},
       [](const app::HarnessOptions& o) {
         EXPECT_EQ(o.traces, std::vector<std::string>{"scenes"});
         EXPECT_EQ(o.demo, "ui");
         EXPECT_EQ(o.platform, "Win");
       }},
      {{"--headless", "--ms", "2000", "--dt", "16.5", "--seed", "18446744073709551615"},
       [](const app::HarnessOptions& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.ms, 2000);
         EXPECT_EQ(o.dtMs, 16.5);
         // The largest unsigned 64-bit number. Read through a double it would lose its last
         // digits.
         EXPECT_EQ(o.seed, 18446744073709551615ull);
       }},
      {{"--platform", "iPhone OS", "--window=768x1024", "--documents", "/tmp/d", "--assets=a"},
       [](const app::HarnessOptions& o) {
         EXPECT_EQ(o.platform, "iPhone OS");
         EXPECT_EQ(o.windowW, 768);
         EXPECT_EQ(o.windowH, 1024);
         EXPECT_EQ(o.documentsDir, "/tmp/d");
         EXPECT_EQ(o.assetsDir, "a");
       }},
      {{"--script", "s.jsonl", "--dump-tree", "t.json", "--screenshot", "s.png", "--ms", "0"},
       [](const app::HarnessOptions& o) {
         EXPECT_EQ(o.scriptFile, "s.jsonl");
         EXPECT_EQ(o.dumpTreeFile, "t.json");
         EXPECT_EQ(o.screenshotFile, "s.png");
         EXPECT_EQ(o.ms, 0);
       }},
      {{"--help"}, [](const app::HarnessOptions& o) { EXPECT_TRUE(o.help); }},
  };
  for (const auto& c : cases) {
    const app::ParsedArgs p = app::parseArgs(c.args);
    // The error text is printed when a row is refused, and its options are not looked at.
    ASSERT_TRUE(p.ok) << p.error;
    c.check(p.options);
  }
}

// Refusals are told in words, so each row checks a piece of the message as well as the failure:
// the option's name, the value given or the accepted spellings.
TEST(HarnessArgs, BadOptionsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"stray"}, "unexpected argument"},
      {{"--ms"}, "--ms needs a value"},
      {{"--ms", "-5"}, "--ms"},
      {{"--ms", "12abc"}, "12abc"},
      {{"--ms", "abc"}, "--ms needs a number"},
      {{"--ms", "1e300"}, "--ms"},  // a run that would never end
      {{"--ms", "nan"}, "--ms"},
      {{"--dt", "0"}, "--dt"},
      {{"--dt", "1e-300"}, "--dt"},  // billions of frames for a second
      {{"--clock", "2024-03-10"}, "--clock"},
      {{"--clock", "2023-02-29T12:00:00"}, "not \"2023-02-29T12:00:00\""},
      {{"--clock"}, "--clock needs a value"},
      {{"--services", "yes"}, "--services must be"},
      {{"--services", "Logged-In"}, "--services"},
      {{"--service-log"}, "--service-log needs a value"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "99999999999999999999999"}, "--seed"},
      {{"--window", "640"}, "--window"},
      {{"--window", "0x960"}, "--window"},
      {{"--window", "640x960x2"}, "--window"},
      {{"--platform", "android"}, "\"Android\""},
      {{"--headless=yes"}, "takes no value"},
      {{"--documents="}, "needs a value"},
      {{"--trace", "touches"}, "\"scenes\""},
      {{"--demo", "game"}, "\"engine\" or \"ui\""},
      // Copying params nested this deep would overflow the stack.
      {{"--scene", "screen_loading", "--scene-params",
        "{\"a\":" + std::string(30000, '[') + std::string(30000, ']') + "}"},
       "--scene-params nests deeper than 64 levels"},
      {{"--renderer", "bogus"}, "--renderer must be \"auto\", \"gpu\" or \"compositor\""},
      {{"--renderer", "GPU"}, "--renderer"},
      {{"--renderer"}, "--renderer needs a value"},
  };
  for (const auto& c : cases) {
    const app::ParsedArgs p = app::parseArgs(c.args);
    EXPECT_FALSE(p.ok) << c.args[0];
    EXPECT_NE(p.error.find(c.mentions), std::string::npos)
        << "error \"" << p.error << "\" should mention " << c.mentions;
  }
}

TEST(HarnessArgs, TheClockTakesOnlyRealDatesInItsOneSpelling) {
  struct Good {
    const char* text;
    eng::LocalDate date;
  };
  // The range runs from the first second of 1970 to the last one of year 9999. 2000 has a 29
  // February because it divides by 400.
  const Good good[] = {
      {"2024-03-10T23:59:00", {2024, 3, 10, 23, 59, 0}},
      {"2024-02-29T00:00:00", {2024, 2, 29, 0, 0, 0}},  // leap year
      {"2000-02-29T12:30:45", {2000, 2, 29, 12, 30, 45}},
      {"1970-01-01T00:00:00", {1970, 1, 1, 0, 0, 0}},
      {"9999-12-31T23:59:59", {9999, 12, 31, 23, 59, 59}},
      {"2023-04-30T08:05:09", {2023, 4, 30, 8, 5, 9}},
  };
  for (const auto& g : good) {
    const auto d = app::parseClock(g.text);
    // Must hold before the date is read on the next line.
    ASSERT_TRUE(d) << g.text;
    EXPECT_EQ(secondsOf(*d), secondsOf(g.date)) << g.text;
  }
  // Several of these have the right length of 19 characters and a fault inside, such as a leading
  // space, a sign or a short month made up for by an extra digit, so checking the length alone is
  // not enough.
  const char* bad[] = {
      "",
      "2023-02-29T12:00:00",  // not a leap year
      "1900-02-29T12:00:00",  // a century that is not one
      "2100-02-29T12:00:00",
      "2024-04-31T12:00:00",  // April has 30 days
      "2024-13-01T12:00:00",
      "2024-00-10T12:00:00",
      "2024-01-00T12:00:00",
      "2024-01-32T12:00:00",
      "2024-01-01T24:00:00",
      "2024-01-01T23:60:00",
      "2024-01-01T23:59:60",
      "1969-12-31T23:59:59",  // before the epoch
      "2024-03-10 23:59:00",
      "2024-03-10t23:59:00",
      "2024-03-10T23:59",
      "2024-03-10T23:59:00Z",
      "2024-03-10T23:59:00.5",
      "24-03-10T23:59:00",
      "2024-3-10T23:59:000",
      "+024-03-10T23:59:00",
      "2024-03-1aT23:59:00",
      " 2024-03-10T23:59:0",
      "2024/03/10T23:59:00",
  };
  for (const char* b : bad) EXPECT_FALSE(app::parseClock(b)) << b;
}

// --- scripts

TEST(HarnessScript, ParsesEveryKindAndKeepsTimeOrder) {
  // The lines are out of time order on purpose, with an empty line, one of spaces and a carriage
  // return, and no newline after the last.
  const std::string text =
      "{\"t\":1200,\"touch\":\"began\",\"id\":1,\"x\":320,\"y\":480}\n"
      "\n"
      "{\"t\":100,\"key\":\"back\"}\n"
      "{\"t\":100,\"tilt\":[0.5,-0.25,-1]}\n"
      "  \r\n"
      "{\"t\":50,\"app\":\"suspend\"}\n"
      "{\"t\":1300,\"touch\":\"ended\",\"x\":10.5,\"y\":20}\n"
      "{\"t\":1400,\"key\":\"back\",\"phase\":\"up\"}";
  const app::ParsedScript s = app::parseScript(text, "run.jsonl");
  ASSERT_TRUE(s.ok) << s.error;
  // Eight lines, two of them blank, leave six events, sorted by time as 50, 100, 100, 1200, 1300
  // and 1400.
  ASSERT_EQ(s.events.size(), 6u);
  using K = app::ScriptEvent::Kind;
  EXPECT_EQ(s.events[0].kind, K::App);
  EXPECT_EQ(s.events[0].app, eng::SystemEvent::Suspend);
  EXPECT_EQ(s.events[1].kind, K::Key);  // same time as the tilt: file order
  EXPECT_EQ(s.events[1].key, "back");
  // A key without a phase counts as pressed down.
  EXPECT_EQ(s.events[1].keyPhase, eng::KeyPhase::Down);
  EXPECT_EQ(s.events[2].kind, K::Tilt);
  EXPECT_EQ(s.events[2].gravity[1], -0.25);
  EXPECT_EQ(s.events[3].kind, K::Touch);
  EXPECT_EQ(s.events[3].phase, eng::TouchPhase::Began);
  EXPECT_EQ(s.events[3].id, 1);
  // The event keeps its line in the file although sorting has moved it to fourth place.
  EXPECT_EQ(s.events[3].line, 1);
  EXPECT_EQ(s.events[4].id, 0);  // no id: the mouse's
  EXPECT_EQ(s.events[4].x, 10.5);
  EXPECT_EQ(s.events[5].keyPhase, eng::KeyPhase::Up);
}

TEST(HarnessScript, AMalformedLineNamesItsLine) {
  // `line` is put in the middle of a script that is otherwise correct, and `mentions` is a piece
  // of the expected message.
  struct Case {
    std::string line;
    std::string mentions;
  };
  const Case cases[] = {
      {"{\"t\":10,\"touch\":\"began\",\"x\":1", "not valid JSON"},
      {"[1,2,3]", "JSON object"},
      {"{\"touch\":\"began\",\"x\":1,\"y\":2}", "\"t\" is missing"},
      {"{\"t\":\"soon\",\"key\":\"back\"}", "\"t\" must be a number"},
      {"{\"t\":-1,\"key\":\"back\"}", "0 or more"},
      {"{\"t\":1e300,\"key\":\"back\"}", "at most 1000000000"},
      {"{\"t\":1000000000.5,\"key\":\"back\"}", "at most 1000000000"},
      {"{\"t\":1}", "exactly one of"},
      {"{\"t\":1,\"key\":\"back\",\"app\":\"exit\"}", "exactly one of"},
      {"{\"t\":1,\"touch\":\"pressed\",\"x\":1,\"y\":2}", "not \"pressed\""},
      {"{\"t\":1,\"touch\":\"began\",\"x\":1}", "\"y\" is missing"},
      {"{\"t\":1,\"touch\":\"began\",\"id\":1.5,\"x\":1,\"y\":2}", "\"id\""},
      {"{\"t\":1,\"touch\":\"began\",\"x\":1,\"y\":2,\"z\":3}", "unknown field \"z\""},
      {"{\"t\":1,\"key\":\"\"}", "non-empty"},
      {"{\"t\":1,\"tilt\":[1,2]}", "three numbers"},
      {"{\"t\":1,\"tilt\":[1,\"a\",2]}", "three numbers"},
      {"{\"t\":1,\"app\":\"pause\"}", "not \"pause\""},
      {"{\"t\":1,\"set\":" + std::string(30000, '[') + std::string(30000, ']') + "}",
       "nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    const std::string text =
        "{\"t\":0,\"key\":\"back\"}\n\n" + c.line + "\n{\"t\":5,\"key\":\"back\"}\n";
    const app::ParsedScript s = app::parseScript(text, "bad.jsonl");
    EXPECT_FALSE(s.ok) << c.line;
    // One bad line rejects the whole script: even the good first line gives no event.
    EXPECT_TRUE(s.events.empty());
    // Searching backwards from position 0 asks whether the message starts with this text.
    EXPECT_EQ(s.error.rfind("bad.jsonl:3: ", 0), 0u) << s.error;
    EXPECT_NE(s.error.find(c.mentions), std::string::npos)
        << "error \"" << s.error << "\" should mention " << c.mentions;
  }
  // The upper limit itself is accepted; just above it, at 1000000000.5, the time is refused.
  EXPECT_TRUE(app::parseScript("{\"t\":1000000000,\"key\":\"back\"}", "edge.jsonl").ok);
}

// --- headless runs through the command line's own entry

class HarnessRun : public ::testing::Test {
 protected:
  // Options for a run without a window on the built assets. The rest keep their defaults, among
  // them the 33 ms frame that the times below are worked out from.
  app::HarnessOptions headless(double ms) {
    app::HarnessOptions o;
    o.headless = true;
    o.ms = ms;
    o.assetsDir = kAssets;
    return o;
  }
  TempDir dir;
};

TEST_F(HarnessRun, DemoRunWritesTheTreeAndAScreenshotOfTheWindowSize) {
  app::HarnessOptions o = headless(2000);
  // 480 by 800 is narrower in shape than the canvas, which brings in the margins above and below
  // that the background has to cover.
  o.windowW = 480;
  o.windowH = 800;
  o.dumpTreeFile = dir.file("t.json");
  o.screenshotFile = dir.file("s.png");
  ASSERT_EQ(app::runHarness(o, app::openDemoScene), 0);

  const auto text = eng::readFile(o.dumpTreeFile);
  ASSERT_TRUE(text);
  const auto tree = nlohmann::json::parse(*text);
  std::vector<nlohmann::json> nodes;
  collect(tree, nodes);
  // Gives one failure for each missing tag rather than stopping at the first.
  for (const char* tag :
       {"demo.background", "demo.rect", "demo.outline", "demo.circle", "demo.line", "demo.pulse",
        "demo.glider", "demo.sprite", "demo.title", "demo.hint", "demo.orb"})
    EXPECT_NE(findTag(nodes, tag), nullptr) << tag;

  const auto* sprite = findTag(nodes, "demo.sprite");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ((*sprite)["type"], "sprite");
  EXPECT_EQ((*sprite)["image"], app::kDemoSheet);
  const auto* hint = findTag(nodes, "demo.hint");
  ASSERT_NE(hint, nullptr);
  // The line break in the hint must come through the dump and the parse intact.
  EXPECT_NE((*hint)["text"].get<std::string>().find('\n'), std::string::npos);
  const auto* clock = findTag(nodes, "demo.clock");
  ASSERT_NE(clock, nullptr);
  // A repeating timer rewrote it while the clock ran.
  EXPECT_NE((*clock)["text"], "0.0 s");

  // The background reaches the letterbox margins of a narrow window.
  const auto* bg = findTag(nodes, "demo.background");
  ASSERT_NE(bg, nullptr);
  // 480 pixels across 640 units is a scale of 0.75, at which 800 pixels show about 1067 units of
  // height, more than the canvas's 960.
  EXPECT_GT((*bg)["height"].get<double>(), 960);

  EXPECT_EQ(pngSize(o.screenshotFile), std::make_pair(480, 800));
}

TEST_F(HarnessRun, ScriptTouchesReachTheListenerAtTheFirstFrameAtTheirTime) {
  writeText(dir.file("s.jsonl"),
            "{\"t\":100,\"touch\":\"began\",\"id\":2,\"x\":320,\"y\":480}\n"
            "{\"t\":100,\"touch\":\"moved\",\"id\":2,\"x\":330,\"y\":480}\n"
            "{\"t\":165,\"touch\":\"ended\",\"id\":2,\"x\":340,\"y\":490}\n"
            "{\"t\":5000,\"touch\":\"began\",\"id\":3,\"x\":320,\"y\":480}\n");
  // What the listener saw and when. `frames` is the count of frames finished at that moment, so
  // input handed over before a frame does not include that frame.
  struct Seen {
    eng::TouchPhase phase;
    std::uint64_t frames;
    double clock, x;
  };
  std::vector<Seen> seen;
  auto start = [&](eng::Engine& engine) {
    // The stage keeps the node alive after this local pointer is gone.
    auto pad = eng::Rect::make(&engine.stage(), 320, 480, 200, 200);
    pad->addTouchListener([&](const eng::TouchEvent& ev) {
      seen.push_back({ev.phase, engine.frameCount(), engine.nowMs(), ev.x});
      return true;
    });
  };
  app::HarnessOptions o = headless(1000);
  o.scriptFile = dir.file("s.jsonl");
  ASSERT_EQ(app::runHarness(o, start), 0);
  // Frames start at 0, 33, 66, 99, 132, 165: t = 100 goes in before the
  // frame at 132, t = 165 before the one at 165; t = 5000 is after the run.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].phase, eng::TouchPhase::Began);
  // The frames at 0, 33, 66 and 99 are done and the one at 132 is about to run. Both events for t
  // = 100 arrive together, in file order.
  EXPECT_EQ(seen[0].frames, 4u);
  EXPECT_DOUBLE_EQ(seen[0].clock, 132);
  EXPECT_EQ(seen[1].phase, eng::TouchPhase::Moved);
  EXPECT_EQ(seen[1].frames, 4u);
  EXPECT_DOUBLE_EQ(seen[1].x, 330);
  EXPECT_EQ(seen[2].phase, eng::TouchPhase::Ended);
  EXPECT_EQ(seen[2].frames, 5u);
  EXPECT_DOUBLE_EQ(seen[2].clock, 165);
}

TEST_F(HarnessRun, WithoutARunTimeTheScriptDecidesAndExitEndsIt) {
  // `frames` is the exact length of the run when no time is given. With no script either, a single
  // frame runs.
  struct Case {
    std::string script;  // empty: no script
    std::uint64_t frames;
  };
  const Case cases[] = {
      {"", 1},
      {"{\"t\":200,\"key\":\"back\"}\n", 8},  // frames 0..198, then the one that saw it at 231
      {"{\"t\":200,\"app\":\"exit\"}\n", 7},  // exit ends the run before the frame at 231
  };
  for (const auto& c : cases) {
    std::uint64_t frames = 0;
    std::vector<eng::SystemEvent> system;
    auto start = [&](eng::Engine& engine) {
      // Counted through a listener because the engine is out of reach once runHarness has
      // returned.
      engine.frameListeners().add([&] { ++frames; });
      engine.input().addSystemListener([&](eng::SystemEvent e) { system.push_back(e); });
    };
    // Fresh options for each case, so the script file of one does not carry over to the next.
    app::HarnessOptions o = headless(-1);
    if (!c.script.empty()) {
      writeText(dir.file("s.jsonl"), c.script);
      o.scriptFile = dir.file("s.jsonl");
    }
    EXPECT_EQ(app::runHarness(o, start), 0);
    EXPECT_EQ(frames, c.frames) << c.script;
    ASSERT_FALSE(system.empty());
    // The start hook runs before the engine announces the start, otherwise a listener added there
    // would miss this event.
    EXPECT_EQ(system.front(), eng::SystemEvent::Start);
  }
}

TEST_F(HarnessRun, ABadScriptOrMissingFileStopsBeforeRunning) {
  writeText(dir.file("bad.jsonl"), "{\"t\":0,\"key\":\"back\"}\n{\"t\":1,\"tilt\":3}\n");
  // Shared by both runs, so a single check at the end covers them.
  bool started = false;
  auto start = [&](eng::Engine&) { started = true; };
  app::HarnessOptions o = headless(100);
  o.scriptFile = dir.file("bad.jsonl");
  // 2 means the run could not be set up, as opposed to 1 for a run that went wrong.
  EXPECT_EQ(app::runHarness(o, start), 2);
  o.scriptFile = dir.file("none.jsonl");
  EXPECT_EQ(app::runHarness(o, start), 2);
  EXPECT_FALSE(started);
}

TEST_F(HarnessRun, BadSetupsExitTwoNamingTheFlagWithoutStarting) {
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  writeText(dir.file("far.jsonl"), "{\"t\":5,\"key\":\"back\"}\n{\"t\":1e300,\"key\":\"back\"}\n");
  writeText(dir.file("plain"), "a file");
  // `set` spoils one option of an otherwise working run, and `mentions` is what must then appear
  // on the error output.
  struct Case {
    const char* what;
    std::function<void(app::HarnessOptions&)> set;
    std::string mentions;
  };
  const Case cases[] = {
      {"script missing", [&](auto& o) { o.scriptFile = dir.file("none.jsonl"); },
       "--script: cannot read"},
      // A named pipe nobody writes would hold the open for ever.
      {"script a fifo", [&](auto& o) { o.scriptFile = dir.file("fifo"); }, "is not a regular file"},
      {"script a folder", [&](auto& o) { o.scriptFile = dir.path(); }, "is not a regular file"},
      {"event out of reach", [&](auto& o) { o.scriptFile = dir.file("far.jsonl"); },
       "far.jsonl:2: \"t\" must be at most"},
      {"documents a file", [&](auto& o) { o.documentsDir = dir.file("plain"); }, "--documents: "},
      {"documents under a file", [&](auto& o) { o.documentsDir = dir.file("plain/docs"); },
       "--documents: cannot make the folder"},
      {"service log folder missing",
       [&](auto& o) { o.serviceLogFile = dir.file("no/such/services.log"); },
       "--service-log: cannot write"},
      {"service log a folder", [&](auto& o) { o.serviceLogFile = dir.path(); },
       "--service-log: cannot write"},
      // Nobody reads the pipe: refused, not waited on.
      {"service log a fifo", [&](auto& o) { o.serviceLogFile = dir.file("fifo"); },
       "--service-log: cannot write"},
  };
  for (const auto& c : cases) {
    bool started = false;
    app::HarnessOptions o = headless(100);
    c.set(o);
    ::testing::internal::CaptureStderr();
    // The hook does nothing but record that it ran. A setup error has to be found before then.
    EXPECT_EQ(app::runHarness(o, [&](eng::Engine&) { started = true; }), 2) << c.what;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started) << c.what;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << c.what << ": " << err;
  }
}

// A log that opened but takes nothing (a full disk) would drop every call
// while the run looks fine.
TEST_F(HarnessRun, AServiceLogThatCannotBeWrittenFailsTheRun) {
  app::HarnessOptions o = headless(100);
  // On Linux this device opens like a file, but each write fails with the error of a full disk, so
  // the fault appears only once something is logged.
  o.serviceLogFile = "/dev/full";
  ::testing::internal::CaptureStderr();
  // The start hook makes a service call, so that there is something to write to the log.
  const int code = app::runHarness(o, [](eng::Engine&) {
    gamecenter::reset();
    gamecenter::initialize();
  });
  const std::string err = ::testing::internal::GetCapturedStderr();
  // This state belongs to the process and not to the run, so it is cleared for the tests that
  // follow.
  gamecenter::reset();
  // The run had already begun, so this is a failed run with 1 and not a setup error with 2.
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("--service-log: cannot write /dev/full: No space left on device"),
            std::string::npos)
      << err;
}

TEST_F(HarnessRun, AMissingDocumentsFolderIsMade) {
  app::HarnessOptions o = headless(33);
  // Two levels are missing, so the parent has to be made as well.
  o.documentsDir = dir.file("new/docs");
  std::string seen;
  auto start = [&](eng::Engine& engine) { seen = engine.files().documentsDir(); };
  EXPECT_EQ(app::runHarness(o, start), 0);
  EXPECT_TRUE(fs::is_directory(o.documentsDir));
  EXPECT_EQ(seen, o.documentsDir);
  // The second call finds the folder left by the first.
  EXPECT_EQ(app::runHarness(o, start), 0);  // and an existing one is used as it is
}

TEST_F(HarnessRun, TheClockFlagCrossesMidnightOnTheVirtualClock) {
  app::HarnessOptions o = headless(120000);
  o.clock = app::parseClock("2024-03-10T23:59:00");
  ASSERT_TRUE(o.clock);
  std::vector<std::pair<double, eng::LocalDate>> dates;
  auto start = [&](eng::Engine& engine) {
    // The game's date is noted together with the frame's time, so the turn of the day can be
    // placed on the clock.
    engine.frameListeners().add([&] { dates.emplace_back(engine.nowMs(), eng::localDate()); });
  };
  ASSERT_EQ(app::runHarness(o, start), 0);
  ASSERT_GT(dates.size(), 2u);
  EXPECT_EQ(secondsOf(dates.front().second), secondsOf({2024, 3, 10, 23, 59, 0}));
  const eng::LocalDate last = dates.back().second;
  EXPECT_EQ(last.month, 3);
  // The last frame before 120000 ms is at 119988, which makes it 00:00:59 on the 11th: the hour
  // and the minute are both still 0.
  EXPECT_EQ(last.day, 11);
  EXPECT_EQ(last.hour, 0);
  EXPECT_EQ(last.minute, 0);
  // The date turns at the first frame a minute into the run.
  const auto turn =
      std::find_if(dates.begin(), dates.end(), [](const auto& d) { return d.second.day == 11; });
  // Both checks come before the iterator is used: there must be a frame on the 11th, and one
  // before it to compare with.
  ASSERT_NE(turn, dates.begin());
  ASSERT_NE(turn, dates.end());
  // At 33 ms a frame, 59994 is still the 10th and 60027 is the first frame of the 11th.
  EXPECT_GE(turn->first, 60000);
  EXPECT_LT(std::prev(turn)->first, 60000);
}

TEST_F(HarnessRun, ServicesStartAsToldAndEveryCallReachesTheLogAtOnce) {
  const std::string log = dir.file("services.log");
  // The log starts with a line from before, because a run must add to the file and not replace it.
  writeText(log, "{\"from\":\"an earlier run\"}\n");
  app::HarnessOptions o = headless(200);
  o.servicesLoggedIn = true;
  o.serviceLogFile = log;
  bool loggedInAtStart = false;
  std::optional<std::string> onDiskMidRun;
  auto start = [&](eng::Engine&) {
    // Read as the hook begins, which shows that the login state is in place before the game
    // starts.
    loggedInAtStart = servicelog::loggedIn(gamecenter::kService);
    gamecenter::reset();
    gamecenter::initialize();
    // Once the start's sign-in has answered, the scores reach the service.
    gamecenter::whenSignInSettled([&] {
      gamecenter::postScore("total_achievements", 12);
      gamecenter::postScore("normal_time", 1234.5);
      // Already in the file while the run goes on: a crash would keep it.
      onDiskMidRun = eng::readFile(log);
    });
  };
  ASSERT_EQ(app::runHarness(o, start), 0);
  EXPECT_TRUE(loggedInAtStart);
  const std::string want =
      "{\"from\":\"an earlier run\"}\n"
      "{\"service\":\"gameservices\",\"call\":\"initialize\"}\n"
      "{\"service\":\"gameservices\",\"call\":\"login\",\"silent\":true}\n"
      "{\"service\":\"gameservices\",\"call\":\"postScore\",\"board\":\"total_achievements\","
      "\"value\":12}\n"
      "{\"service\":\"gameservices\",\"call\":\"postScore\",\"board\":\"normal_time\","
      "\"value\":1234.5}\n";
  // The whole text is compared, so an extra call, a missing one or a changed order fails. Matching
  // during the run shows that nothing waits for the end to be written.
  EXPECT_EQ(onDiskMidRun.value_or(""), want);
  EXPECT_EQ(eng::readFile(log).value_or(""), want);

  // After the run nothing is logged and the services are back to logged out.
  EXPECT_FALSE(servicelog::logOpen());
  // Made after the run, this call must leave the file as it was.
  gamecenter::postScore("normal_points", 5);
  EXPECT_EQ(eng::readFile(log).value_or(""), want);
  EXPECT_FALSE(servicelog::loggedIn(gamecenter::kService));
  gamecenter::reset();

  // Logged out by default; a login asked for during the run succeeds, and
  // only for the service that asked.
  o = headless(33);
  std::vector<bool> states;
  auto login = [&](eng::Engine&) {
    states.push_back(servicelog::loggedIn(gamecenter::kService));
    servicelog::logIn(gamecenter::kService);
    states.push_back(servicelog::loggedIn(gamecenter::kService));
    states.push_back(servicelog::loggedIn("social"));
    servicelog::logOut(gamecenter::kService);
    states.push_back(servicelog::loggedIn(gamecenter::kService));
  };
  ASSERT_EQ(app::runHarness(o, login), 0);
  // In order: logged out at the start, logged in after asking, the other service untouched, and
  // logged out again at the end.
  EXPECT_EQ(states, (std::vector<bool>{false, true, false, false}));
  // The calls are remembered for the whole process, so they are emptied for later tests.
  gamecenter::clearCalls();
}

TEST_F(HarnessRun, TheFinishHookSeesTheEngineAndItsCodeWins) {
  app::HarnessOptions o = headless(100);
  std::uint64_t framesSeen = 0;
  // Runs when the frames are over and the engine still exists. What it returns becomes the result
  // of the run.
  auto finish = [&](eng::Engine& engine) {
    framesSeen = engine.frameCount();
    return 1;
  };
  // The start hook may be null, and the run then has just the engine's own frames.
  EXPECT_EQ(app::runHarness(o, nullptr, finish), 1);
  EXPECT_GT(framesSeen, 0u);
  EXPECT_EQ(app::runHarness(o, nullptr, [](eng::Engine&) { return 0; }), 0);
}

TEST_F(HarnessRun, AnUnwritableOutputIsAFailure) {
  app::HarnessOptions o = headless(33);
  // Folders are made for the documents option but not for an output file, so this path cannot be
  // opened.
  o.dumpTreeFile = dir.file("no/such/folder/t.json");
  // The run itself went through and only its result could not be stored, so the code is 1 and not
  // the 2 of a bad setup.
  EXPECT_EQ(app::runHarness(o, nullptr), 1);
}

}  // namespace
