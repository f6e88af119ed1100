// The headless backend (virtual clock, UTC calendar, recorded sound), the
// in-process driver, and the `veyra` command line: options, input scripts,
// and a headless run of the demo that leaves a tree dump and a screenshot.
#include "app/harness.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/demo_scene.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/shapes.h"

namespace {

namespace fs = std::filesystem;

// The assets the build generated.
const std::string kAssets = std::string(VEYRA_BINARY_DIR) + "/assets";

// A folder of its own for each test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "veyra-harness-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A silent mono 16-bit WAV of the given length.
void writeWav(const std::string& path, int rate, double ms) {
  const auto samples = static_cast<std::uint32_t>(rate * ms / 1000);
  const std::uint32_t bytes = samples * 2;
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
  };
  out += "RIFF";
  u32(36 + bytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(bytes);
  out.append(bytes, '\0');
  writeText(path, out);
}

// Width and height from a PNG's header; {0, 0} when it is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in || !std::equal(sig, sig + 8, h) || std::string(h + 12, h + 16) != "IHDR") return {0, 0};
  auto be = [&](int at) {
    return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
  };
  return {be(16), be(20)};
}

// Every node of a dumped tree, depth first.
void collect(const nlohmann::json& node, std::vector<nlohmann::json>& out) {
  out.push_back(node);
  if (node.contains("children"))
    for (const auto& c : node["children"]) collect(c, out);
}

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
    EXPECT_EQ(eng::epochOfUtcDate(c.date), c.epoch);
  }
}

TEST(HeadlessCalendar, DateFollowsTheVirtualClockAndCanBeSet) {
  eng::HeadlessBackend b;
  eng::LocalDate d = b.localDate(b.epochSeconds());
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.hour, 12);

  b.advanceClock(12 * 3600 * 1000.0 - 1);  // one ms before midnight
  EXPECT_EQ(b.localDate(b.epochSeconds()).day, 15);
  b.advanceClock(1);
  d = b.localDate(b.epochSeconds());
  EXPECT_EQ(d.day, 16);
  EXPECT_EQ(d.hour, 0);

  b.setDateNow({2025, 12, 31, 23, 59, 30});
  b.advanceClock(30000);
  d = b.localDate(b.epochSeconds());
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

TEST(HeadlessBackend, FramesMoveTheClockByTheirOwnStepAndNeverBack) {
  eng::HeadlessConfig config;
  config.dtMs = 20;
  eng::HeadlessBackend b(config);
  b.waitNextFrame(1000.0 / 30);  // the requested pace is for real clocks
  EXPECT_DOUBLE_EQ(b.nowMs(), 20);
  b.advanceClock(-50);
  EXPECT_DOUBLE_EQ(b.nowMs(), 20);
  b.setDtMs(0);  // ignored: a frame must take time
  b.waitNextFrame(0);
  EXPECT_DOUBLE_EQ(b.nowMs(), 40);
}

TEST(HeadlessBackend, ScreenFollowsThePixelSize) {
  eng::HeadlessConfig config;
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
  RecordingAudioTest() : out(clock) {
    writeWav(dir.file("half.wav"), 8000, 500);
    writeText(dir.file("tune.ogg"), "not decoded here");
    writeText(dir.file("broken.wav"), "RIFF but no more");
  }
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
  EXPECT_EQ(out.callsOf("load").size(), 4u);
}

TEST_F(RecordingAudioTest, ASoundEndsAfterItsLengthTimesItsPlays) {
  const int wav = out.load(dir.file("half.wav"));
  struct Case {
    int loops;
    double endsAfterMs;  // < 0: never
  };
  const Case cases[] = {{0, 500}, {2, 1500}, {-1, -1}};
  int ch = 1;
  for (const auto& c : cases) {
    out.play(ch, wav, c.loops);
    const double start = clock.ms;
    if (c.endsAfterMs < 0) {
      advance(60000);
      EXPECT_TRUE(out.playing(ch)) << "loops " << c.loops;
    } else {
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
  out.pauseDevice(true);
  advance(5000);
  out.pauseDevice(false);
  advance(249);
  EXPECT_TRUE(out.playing(4));
  advance(1);
  EXPECT_FALSE(out.playing(4));

  const int ogg = out.load(dir.file("tune.ogg"));
  out.play(5, ogg, 0);
  advance(100000);
  EXPECT_TRUE(out.playing(5));
  out.stop(5);
  EXPECT_FALSE(out.playing(5));
}

TEST_F(RecordingAudioTest, PlaysRecordTheChannelsVolumeAndChannelZeroMeansAll) {
  const int wav = out.load(dir.file("half.wav"));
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
  EXPECT_DOUBLE_EQ(out.volume(31), 0.5);
  out.stop(0);
  EXPECT_FALSE(out.playing(2));
  EXPECT_FALSE(out.playing(7));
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
  EXPECT_EQ(app.engine().frameCount(), 6u);
}

TEST(HeadlessApp, AnExitRequestEndsTheRun) {
  eng::HeadlessApp app;
  int exits = 0;
  app.engine().input().addSystemListener([&](eng::SystemEvent e) {
    if (e == eng::SystemEvent::Exit) ++exits;
  });
  app.engine().timers().after(50, [&] { app.engine().native().requestExit(); });
  EXPECT_EQ(app.step(100), 3);  // the frame at 66 ms fires the timer, and is the last
  EXPECT_TRUE(app.finished());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(app.step(5), 0);
}

TEST(HeadlessApp, ATemporaryDocumentsFolderGoesAwayAndAGivenOneStays) {
  std::string temp;
  {
    eng::HeadlessApp app;
    temp = app.documentsDir();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_EQ(app.engine().files().documentsDir(), temp);
    EXPECT_TRUE(eng::writeFileAtomic(app.engine().files().documentsPath("userdata.txt"), "{}"));
  }
  EXPECT_FALSE(fs::exists(temp));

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
  auto pad = eng::Rect::make(&app.engine().stage(), 320, 480, 400, 400);
  std::vector<std::pair<eng::TouchPhase, std::uint64_t>> seen;
  pad->addTouchListener([&](const eng::TouchEvent& ev) {
    seen.emplace_back(ev.phase, app.engine().frameCount());
    return true;
  });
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
  EXPECT_EQ(seen[1].second, seen[0].second + 1);
}

TEST(HeadlessApp, EngineSoundGoesToTheRecorder) {
  TempDir assets;
  writeWav(assets.file("sfx_ping.wav"), 8000, 100);
  eng::HeadlessOptions o;
  o.assetsDir = assets.path();
  eng::HeadlessApp app(o);
  const eng::SoundId ping = app.engine().audio().loadSound("sfx_ping.mp3");
  eng::PlayOpts opts;
  opts.channel = 12;
  EXPECT_EQ(app.engine().audio().play(ping, opts), 12);
  const auto plays = app.recorder().callsOf("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].channel, 12);
  EXPECT_EQ(fs::path(plays[0].file).filename(), "sfx_ping.wav");
  app.advance(200);
  EXPECT_FALSE(app.recorder().playing(12));
}

// --- the demo scene

eng::Node* findNode(eng::Engine& engine, const std::string& tag) {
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
  app.advance(700);
  EXPECT_EQ(findNode(app.engine(), "demo.ripple"), nullptr);

  eng::Node* orb = findNode(app.engine(), "demo.orb");
  ASSERT_NE(orb, nullptr);
  // Grabbed 5 units off its centre, it keeps that offset to the finger.
  app.drag({{orb->x + 5, orb->y + 5}, {300, 300}, {105, 105}}, 4);
  EXPECT_DOUBLE_EQ(orb->x, 100);
  EXPECT_DOUBLE_EQ(orb->y, 100);
  EXPECT_EQ(app.engine().input().focus(4), nullptr);
  EXPECT_EQ(app.recorder().callsOf("play").size(), 2u);  // the orb took the touch
}

// --- options

TEST(HarnessArgs, GoodOptions) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const app::HarnessOptions&)> check;
  };
  const Case cases[] = {
      {{},
       [](const app::HarnessOptions& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.ms, -1);
         EXPECT_EQ(o.dtMs, 33);
         EXPECT_EQ(o.platform, "Android");
         EXPECT_EQ(o.seed, 1u);
         EXPECT_TRUE(o.traces.empty());
         EXPECT_TRUE(o.demo.empty());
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
    ASSERT_TRUE(p.ok) << p.error;
    c.check(p.options);
  }
}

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
      {{"--dt", "0"}, "--dt"},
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
  };
  for (const auto& c : cases) {
    const app::ParsedArgs p = app::parseArgs(c.args);
    EXPECT_FALSE(p.ok) << c.args[0];
    EXPECT_NE(p.error.find(c.mentions), std::string::npos)
        << "error \"" << p.error << "\" should mention " << c.mentions;
  }
}

// --- scripts

TEST(HarnessScript, ParsesEveryKindAndKeepsTimeOrder) {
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
  ASSERT_EQ(s.events.size(), 6u);
  using K = app::ScriptEvent::Kind;
  EXPECT_EQ(s.events[0].kind, K::App);
  EXPECT_EQ(s.events[0].app, eng::SystemEvent::Suspend);
  EXPECT_EQ(s.events[1].kind, K::Key);  // same time as the tilt: file order
  EXPECT_EQ(s.events[1].key, "back");
  EXPECT_EQ(s.events[1].keyPhase, eng::KeyPhase::Down);
  EXPECT_EQ(s.events[2].kind, K::Tilt);
  EXPECT_EQ(s.events[2].gravity[1], -0.25);
  EXPECT_EQ(s.events[3].kind, K::Touch);
  EXPECT_EQ(s.events[3].phase, eng::TouchPhase::Began);
  EXPECT_EQ(s.events[3].id, 1);
  EXPECT_EQ(s.events[3].line, 1);
  EXPECT_EQ(s.events[4].id, 0);  // no id: the mouse's
  EXPECT_EQ(s.events[4].x, 10.5);
  EXPECT_EQ(s.events[5].keyPhase, eng::KeyPhase::Up);
}

TEST(HarnessScript, AMalformedLineNamesItsLine) {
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
  };
  for (const auto& c : cases) {
    const std::string text =
        "{\"t\":0,\"key\":\"back\"}\n\n" + c.line + "\n{\"t\":5,\"key\":\"back\"}\n";
    const app::ParsedScript s = app::parseScript(text, "bad.jsonl");
    EXPECT_FALSE(s.ok) << c.line;
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.error.rfind("bad.jsonl:3: ", 0), 0u) << s.error;
    EXPECT_NE(s.error.find(c.mentions), std::string::npos)
        << "error \"" << s.error << "\" should mention " << c.mentions;
  }
}

// --- headless runs through the command line's own entry

class HarnessRun : public ::testing::Test {
 protected:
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
  EXPECT_NE((*hint)["text"].get<std::string>().find('\n'), std::string::npos);
  const auto* clock = findTag(nodes, "demo.clock");
  ASSERT_NE(clock, nullptr);
  // A repeating timer rewrote it while the clock ran.
  EXPECT_NE((*clock)["text"], "0.0 s");

  // The background reaches the letterbox margins of a narrow window.
  const auto* bg = findTag(nodes, "demo.background");
  ASSERT_NE(bg, nullptr);
  EXPECT_GT((*bg)["height"].get<double>(), 960);

  EXPECT_EQ(pngSize(o.screenshotFile), std::make_pair(480, 800));
}

TEST_F(HarnessRun, ScriptTouchesReachTheListenerAtTheFirstFrameAtTheirTime) {
  writeText(dir.file("s.jsonl"),
            "{\"t\":100,\"touch\":\"began\",\"id\":2,\"x\":320,\"y\":480}\n"
            "{\"t\":100,\"touch\":\"moved\",\"id\":2,\"x\":330,\"y\":480}\n"
            "{\"t\":165,\"touch\":\"ended\",\"id\":2,\"x\":340,\"y\":490}\n"
            "{\"t\":5000,\"touch\":\"began\",\"id\":3,\"x\":320,\"y\":480}\n");
  struct Seen {
    eng::TouchPhase phase;
    std::uint64_t frames;
    double clock, x;
  };
  std::vector<Seen> seen;
  auto start = [&](eng::Engine& engine) {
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
      engine.frameListeners().add([&] { ++frames; });
      engine.input().addSystemListener([&](eng::SystemEvent e) { system.push_back(e); });
    };
    app::HarnessOptions o = headless(-1);
    if (!c.script.empty()) {
      writeText(dir.file("s.jsonl"), c.script);
      o.scriptFile = dir.file("s.jsonl");
    }
    EXPECT_EQ(app::runHarness(o, start), 0);
    EXPECT_EQ(frames, c.frames) << c.script;
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.front(), eng::SystemEvent::Start);
  }
}

TEST_F(HarnessRun, ABadScriptOrMissingFileStopsBeforeRunning) {
  writeText(dir.file("bad.jsonl"), "{\"t\":0,\"key\":\"back\"}\n{\"t\":1,\"tilt\":3}\n");
  bool started = false;
  auto start = [&](eng::Engine&) { started = true; };
  app::HarnessOptions o = headless(100);
  o.scriptFile = dir.file("bad.jsonl");
  EXPECT_EQ(app::runHarness(o, start), 2);
  o.scriptFile = dir.file("none.jsonl");
  EXPECT_EQ(app::runHarness(o, start), 2);
  EXPECT_FALSE(started);
}

TEST_F(HarnessRun, TheFinishHookSeesTheEngineAndItsCodeWins) {
  app::HarnessOptions o = headless(100);
  std::uint64_t framesSeen = 0;
  auto finish = [&](eng::Engine& engine) {
    framesSeen = engine.frameCount();
    return 1;
  };
  EXPECT_EQ(app::runHarness(o, nullptr, finish), 1);
  EXPECT_GT(framesSeen, 0u);
  EXPECT_EQ(app::runHarness(o, nullptr, [](eng::Engine&) { return 0; }), 0);
}

TEST_F(HarnessRun, AnUnwritableOutputIsAFailure) {
  app::HarnessOptions o = headless(33);
  o.dumpTreeFile = dir.file("no/such/folder/t.json");
  EXPECT_EQ(app::runHarness(o, nullptr), 1);
}

}  // namespace
