// The cost of one running frame of the Normal game screen on a crowded
// field, next to the cost of the same objects ticked without the screen.
// For a count N the field holds N Darkmites of every level, N / 10 Specters,
// N / 30 Tendrils and N / 100 Warpods (300, 30, 10 and 3 at N = 300), all
// standing off the light, a light with five shields and a particle layer
// kept at its 400-particle cap. The screen's frame adds the touch queue, the
// explosion queue, the contact pass over every kind, the sweep, the effects
// and the HUD; it should cost at most twice what the objects cost alone, and
// grow no faster than N.
//
// Then whole games: ten minutes of a Normal and of a Virev Erez game, start-up
// included, at 30 frames a second with the generator's fixed seed, the light
// taking no damage so the game lasts, and everything else as in play:
// spawner, waves, formations, drops, Flares left untouched; and ten minutes of
// Vovaz Ozude the same way, and of a versus game linked to a peer that only
// answers, which should cost at most one and a half Normal games. A game
// should run at least a thousand times
// faster than the player lives it.
//
// Left to grow, a light that takes no damage soon outshines everything and
// the field empties (after about two minutes nothing is left to draw or
// move), so those runs say little of what a real game costs. The crowded
// runs beside them hold the light at its starting radius, as a player who
// keeps it alive does, so the spawner's creatures keep coming and closing in
// at their own rates for the whole ten minutes; `creatures` is the mean of
// the live creatures a frame.
//
// Last, a window's frame as a machine without a GPU draws it, through the
// compositor, in processor time: a crowded field with the background
// crossfading under it, and the crossfade alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "app/composition.h"
#include "bench/yardstick.h"
#include "engine/events.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/sdl_backend.h"
#include "foundation/lan.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame.h"
#include "gameplay/play_field.h"
#include "versus/screen_maingame_vs.h"
#include "versus/vs_match.h"

namespace {

constexpr double kFrameMs = 33;
constexpr double kCentreX = 320, kCentreY = 480;

struct Counts {
  int darkmites, specters, tendrils, warpods;
  explicit Counts(int n)
      : darkmites(n), specters(n / 10), tendrils(n / 30), warpods(std::max(1, n / 100)) {}
};

vector2 ring(int i, int n, double radius) {
  const double a = 2 * std::numbers::pi * i / std::max(1, n);
  return {kCentreX + radius * std::cos(a), kCentreY + radius * std::sin(a)};
}

// Fills a field with standing creatures: they animate, but none comes near
// enough to the light to touch it, and no Darkmite shoots.
void populate(play_field::PlayField& f, const Counts& c) {
  for (int i = 0; i < c.darkmites; ++i) {
    auto e = f.createTapE({i % 5});
    const vector2 at = ring(i, c.darkmites, 200 + (i % 10) * 25);
    e->x = at.x;
    e->y = at.y;
    e->move_speed = 1e-6;
    e->stuckDir = vector2(0, 0);
    f.faceLight(*e);
    f.tap.list.push_back(e);
  }
  for (int i = 0; i < c.specters; ++i) {
    auto e = f.createFlickE({1 + i % 4});
    f.startSpecter(*e, ring(i, c.specters, 420));
    e->time_factor = 1e-6;
    f.flick.list.push_back(e);
  }
  for (int i = 0; i < c.tendrils; ++i) {
    auto e = f.createSlashE({1 + i % 4});
    f.startTendril(*e, ring(i, c.tendrils, 470));
    e->timer = rtimer::create(1e12);
    f.slash.list.push_back(e);
  }
  for (int i = 0; i < c.warpods; ++i) {
    auto e = f.createEnderE(ring(i, c.warpods, 380), entity::ENDER_LIVES);
    e->goal = e->position();
    f.ender.list.push_back(e);
  }
}

// Keeps the particle layer at its cap, as a busy fight does.
void emitDust(play_field::PlayField& f, long frame) {
  rveyra_particles::RemainsSpec dust;
  const vector2 at = ring(static_cast<int>(frame % 97), 97, 300);
  dust.x = at.x;
  dust.y = at.y;
  dust.r = 40;
  dust.num = 11;
  f.psystem->createBlackDustRemains(dust);
  if (frame % 4 == 0) f.psystem->createImpactDust(at, at.subtract(vector2(kCentreX, kCentreY)));
}

eng::HeadlessOptions headless() {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  return o;
}

// The objects without the screen: the same field, ticked as an owner that
// decides nothing would tick it.
class ObjectsAlone {
 public:
  ObjectsAlone(int n) : app_(headless()) {
    eng::setLogEcho(false);
    root_ = eng::Group::make(&app_.engine().stage());
    field_ = std::make_unique<play_field::PlayField>(*root_, owner_, 5);
    field_->light->setRadius(64);
    populate(*field_, Counts(n));
  }
  ~ObjectsAlone() {
    field_->removeAllCreatures();
    enemy_tap::clean();
    enemy_ender::clean();
  }
  void frame() {
    emitDust(*field_, frames_++);
    field_->light->tick(kFrameMs);
    field_->moveEnemies(kFrameMs, false);
    field_->psystem->tick(kFrameMs);
    app_.step(1);
  }

 private:
  eng::HeadlessApp app_;
  entity::NullOwner owner_;
  std::shared_ptr<eng::Group> root_;
  std::unique_ptr<play_field::PlayField> field_;
  long frames_ = 0;
};

// A game screen opened the way the game opens it, with every tutorial card
// seen so nothing halts play.
template <class Screen, class Step>
std::shared_ptr<Screen> openScreenIn(eng::Engine& engine, const std::string& documents,
                                     const std::string& scene, const nlohmann::json& params,
                                     Step&& step) {
  eng::setLogEcho(false);
  nlohmann::json record = firstRunUserData();
  for (const char* card : {"tut_enemies", "tut_pause", "tut_powerups", "tut_ender", "tut_evsun",
                           "tut_evsun_tap", "tut_evsun_totem", "tut_versus_1", "tut_versus_2"})
    record["misc"][card] = 1;
  record["upgrades"]["brightshieldrune"] = 5;
  eng::writeFileAtomic(documents + "/" + utils_save::FILE_NAME, record.dump());
  app::startVeyra(engine, SceneRequest{scene, params});
  while (stagehand().getCurrScene() != scene || stagehand().changing()) step();
  return std::dynamic_pointer_cast<Screen>(stagehand().currentGroup());
}

template <class Screen>
std::shared_ptr<Screen> openScreen(eng::HeadlessApp& app, const std::string& scene,
                                   const nlohmann::json& params) {
  return openScreenIn<Screen>(app.engine(), app.documentsDir(), scene, params,
                              [&app] { app.step(); });
}

std::shared_ptr<maingame::MainGame> openGame(eng::HeadlessApp& app, const std::string& mode) {
  return openScreen<maingame::MainGame>(app, "screen_maingame", {{"mode", mode}});
}

// The whole game screen on a crowded field.
class ScreenRun {
 public:
  ScreenRun(int n) : app_(headless()) {
    game_ = openGame(app_, "normal");
    populate(*game_->field, Counts(n));
  }
  ~ScreenRun() {
    game_.reset();
    endGame();
  }
  void frame() {
    emitDust(*game_->field, frames_++);
    // The light stays at its size, so the crowd never comes within reach.
    game_->growthTimer.reset();
    app_.step(1);
  }

 private:
  eng::HeadlessApp app_;
  std::shared_ptr<maingame::MainGame> game_;
  long frames_ = 0;
};

template <class Run>
void measure(benchmark::State& state) {
  Run run(static_cast<int>(state.range(0)));
  for (int i = 0; i < 60; ++i) run.frame();  // summoning pauses over, particles at the cap
  for (auto _ : state) run.frame();
  state.SetComplexityN(state.range(0));
}

// The counts every benchmark here takes, and the growth it is checked for.
void counts(benchmark::internal::Benchmark* b) {
  for (int n : {100, 300, 1000, 3000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}

void BM_FieldObjectsFrame(benchmark::State& state) {
  measure<ObjectsAlone>(state);
}
BENCHMARK(BM_FieldObjectsFrame)->Apply(counts);

void BM_NormalScreenFrame(benchmark::State& state) {
  measure<ScreenRun>(state);
}
BENCHMARK(BM_NormalScreenFrame)->Apply(counts);

constexpr double kGameMs = 10 * 60 * 1000;

enum class Field {
  Growing,  // the light grows as it will: the field soon empties
  Crowded,  // the light held at its starting radius
};

struct GameRun {
  long frames = -1;      // -1 when the game ended or halted short of ten minutes
  double creatures = 0;  // live creatures a frame, on average
};

std::size_t liveCreatures(const play_field::PlayField& f) {
  return f.tap.list.size() + f.flick.list.size() + f.slash.list.size() + f.ender.list.size();
}

// The yardstick is timed once in this many frames of a game (30 times in
// ten minutes).
constexpr long kFramesPerSample = 600;

// One ten-minute game from a fresh start-up; `between` runs between frames,
// once every kFramesPerSample.
template <class Screen, class Between>
GameRun playTenMinutes(const std::string& scene, const nlohmann::json& params, Field field,
                       const std::function<void(Screen&)>& prepare, Between&& between) {
  eng::HeadlessApp app(headless());  // seeded the same on every start
  light_rules::setNoDamage(true);
  auto game = openScreen<Screen>(app, scene, params);
  if (prepare) prepare(*game);
  const double held = game->field->light->r_radius;
  // Bounded, in case something halts play: a stalled game is no benchmark.
  const long most = static_cast<long>(2 * kGameMs / kFrameMs);
  long frames = 0;
  double creatures = 0;
  while (game->currentTime < kGameMs && !game->dead() && frames < most) {
    app.step(1);
    ++frames;
    if (field == Field::Crowded && game->field->light->r_radius != held)
      game->field->light->setRadius(held);
    creatures += static_cast<double>(liveCreatures(*game->field));
    if (frames % kFramesPerSample == 0) between();
  }
  benchmark::DoNotOptimize(game->points);
  const bool whole = game->currentTime >= kGameMs;
  game.reset();
  endGame();
  light_rules::setNoDamage(false);
  GameRun run;
  run.frames = whole ? frames : -1;
  run.creatures = frames > 0 ? creatures / static_cast<double>(frames) : 0;
  return run;
}

// Reports `game_us`, the cost of a whole game (start-up included), and
// `frame_us`, the cost of one frame, `blend_us`, the yardstick's median over
// samples taken between the games' frames, `frame_vs_blend`, the one against
// the other, and `realtime_x`, how many times faster than real time it ran.
template <class Screen>
void measureGame(benchmark::State& state, const std::string& scene, const nlohmann::json& params,
                 Field field = Field::Growing, std::function<void(Screen&)> prepare = {}) {
  using Clock = std::chrono::steady_clock;
  SampledYardstick yardstick;
  GameRun run;
  bool whole = true;
  double gameUs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double sampledBefore = yardstick.totalUs();
    run = playTenMinutes<Screen>(scene, params, field, prepare, [&] { yardstick.sample(state); });
    gameUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count() -
              (yardstick.totalUs() - sampledBefore);
    whole = whole && run.frames > 0;
  }
  if (!whole) {
    state.SkipWithError("the game did not last ten minutes");
    return;
  }
  const double games = static_cast<double>(state.iterations());
  if (games <= 0 || yardstick.empty()) return;
  const double frameUs = gameUs / games / static_cast<double>(run.frames);
  state.counters["game_us"] = gameUs / games;
  state.counters["frames"] = static_cast<double>(run.frames);
  state.counters["frame_us"] = frameUs;
  state.counters["blend_us"] = yardstick.medianUs();
  state.counters["frame_vs_blend"] = frameUs / yardstick.medianUs();
  state.counters["realtime_x"] = kGameMs * 1000 / (gameUs / games);
  state.counters["creatures"] = run.creatures;
}

void BM_NormalTenMinuteGame(benchmark::State& state) {
  measureGame<maingame::MainGame>(state, "screen_maingame", {{"mode", "normal"}});
}
BENCHMARK(BM_NormalTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VirevErezTenMinuteGame(benchmark::State& state) {
  measureGame<maingame::MainGame>(state, "screen_maingame", {{"mode", "frenzy"}});
}
BENCHMARK(BM_VirevErezTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The versus opponent of a benchmark: it takes every message and answers
// each state with its own, a light at rest that never ends its game.
class AnsweringPeer final : public LanPeer {
 public:
  int clientID() const override { return 7; }
  void send(const nlohmann::json& message) override {
    ++sent;
    if (!message.is_array() || message.empty() || message[0] != 3) return;
    eng::Event ev;
    ev.name = NETPAIR_RECEIVED;
    ev.data = {{"clientID", 7}, {"message", {4, 0, 64, -1, 0}}};
    eng::events().dispatch(std::move(ev));
  }
  void sendPriority(const nlohmann::json&, LanSendCallback) override { ++sent; }
  void sendFile(const std::string&, const std::string&, const std::string&) override {}
  void disconnect() override {}
  long sent = 0;
};

// A versus game, linked to a peer that only answers: the state message
// goes out and comes back every 300 ms.
void BM_VersusTenMinuteGame(benchmark::State& state) {
  auto peer = std::make_shared<AnsweringPeer>();
  measureGame<screen_maingame_vs::VsGame>(state, "screen_maingame_vs", {{"mode", "versus"}},
                                          Field::Growing, [peer](screen_maingame_vs::VsGame& g) {
                                            lan_setFactories(nullptr, nullptr);
                                            lan_makeServer();
                                            lan_serverAddClient(peer);
                                            g.multiplayer = true;
                                            vs_match::install(g);
                                          });
  state.counters["messages"] = static_cast<double>(peer->sent);
}
BENCHMARK(BM_VersusTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

// Vovaz Ozude, held level: no tilt, so the light stays where it starts.
void BM_VovazOzudeTenMinuteGame(benchmark::State& state) {
  measureGame<screen_maingame_evsun::EvsunGame>(state, "screen_maingame_evsun",
                                                nlohmann::json::object());
}
BENCHMARK(BM_VovazOzudeTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The second Vovaz Ozude screen, held level the same way: its rules are
// read from fields set when it opens, so it should cost what the first does.
void BM_VovazOzudeVariantTenMinuteGame(benchmark::State& state) {
  measureGame<screen_maingame_evsun::EvsunGame>(state, "screen_maingame_evsun_vs",
                                                nlohmann::json::object());
}
BENCHMARK(BM_VovazOzudeVariantTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NormalTenMinuteCrowdedGame(benchmark::State& state) {
  measureGame<maingame::MainGame>(state, "screen_maingame", {{"mode", "normal"}}, Field::Crowded);
}
BENCHMARK(BM_NormalTenMinuteCrowdedGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VirevErezTenMinuteCrowdedGame(benchmark::State& state) {
  measureGame<maingame::MainGame>(state, "screen_maingame", {{"mode", "frenzy"}}, Field::Crowded);
}
BENCHMARK(BM_VirevErezTenMinuteCrowdedGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VovazOzudeTenMinuteCrowdedGame(benchmark::State& state) {
  measureGame<screen_maingame_evsun::EvsunGame>(state, "screen_maingame_evsun",
                                                nlohmann::json::object(), Field::Crowded);
}
BENCHMARK(BM_VovazOzudeTenMinuteCrowdedGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// ---------------------------------------------------------------- a window

namespace {

double processMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A window drawn through the compositor, as a machine without a GPU shows
// it, on SDL's dummy drivers (no display, a sound device that plays into
// nothing): a Normal game at the window's default size.
class WindowRun {
 public:
  WindowRun() {
    env_.emplace_back("SDL_VIDEODRIVER", "dummy");
    env_.emplace_back("SDL_AUDIODRIVER", "dummy");
    for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
    documents_ = (std::filesystem::temp_directory_path() / "veyra-window-XXXXXX").string();
    if (!::mkdtemp(documents_.data())) documents_.clear();
    auto window = std::make_unique<eng::SdlBackend>(480, 720, eng::DrawPath::Compositor);
    ok_ = window->ok() && !documents_.empty();
    eng::EngineConfig config;
    config.documentsDir = documents_;
    engine_ = std::make_unique<eng::Engine>(std::move(window), config);
    if (ok_)
      game_ = openScreenIn<maingame::MainGame>(*engine_, documents_, "screen_maingame",
                                               {{"mode", "normal"}}, [this] { frame(); });
  }
  ~WindowRun() {
    game_.reset();
    endGame();
    engine_.reset();
    for (const auto& [name, value] : env_) ::unsetenv(name.c_str());
    std::error_code ec;
    if (!documents_.empty()) std::filesystem::remove_all(documents_, ec);
  }
  bool ok() const { return ok_ && game_ != nullptr; }
  maingame::MainGame& game() { return *game_; }

  // One frame as the window's loop runs it, but without waiting for the next.
  void frame() {
    engine_->stepFrame();
    engine_->present();
  }

 private:
  std::vector<std::pair<std::string, std::string>> env_;
  std::string documents_;
  bool ok_ = false;
  std::unique_ptr<eng::Engine> engine_;
  std::shared_ptr<maingame::MainGame> game_;
};

// Crossfades the game's background between its themes without a pause, so
// every frame draws two full-screen pictures at part alpha.
void keepCrossfading(shiftingbg::Background& bg, long frame) {
  if (frame % 30 != 0) return;
  if (frame / 30 % 2 == 0)
    bg.showFrenzy();
  else
    bg.showNormal();
}

// Reports `frame_cpu_ms`, the processor time of a frame on every thread of
// the process (the compositor's bands included), and `of_frame`, that over
// the 33 ms a frame may take.
template <class Setup, class EachFrame>
void measureWindow(benchmark::State& state, Setup&& setup, EachFrame&& eachFrame) {
  WindowRun run;
  if (!run.ok()) {
    state.SkipWithError("no window on SDL's dummy video driver");
    return;
  }
  setup(run.game());
  long frames = 0;
  for (int i = 0; i < 60; ++i) {  // summoning pauses over, particles at the cap
    eachFrame(run.game(), frames++);
    run.frame();
  }
  double cpuMs = 0;
  for (auto _ : state) {
    const double t0 = processMs();
    eachFrame(run.game(), frames++);
    run.frame();
    cpuMs += processMs() - t0;
  }
  const double n = static_cast<double>(state.iterations());
  if (n <= 0) return;
  state.counters["frame_cpu_ms"] = cpuMs / n;
  state.counters["of_frame"] = cpuMs / n / kFrameMs;
}

// A crowded field (280 Darkmites and their company, the particles at their
// cap) with the background crossfading under it.
void BM_WindowCrowdedFrame(benchmark::State& state) {
  measureWindow(
      state, [](maingame::MainGame& g) { populate(*g.field, Counts(280)); },
      [](maingame::MainGame& g, long frame) {
        emitDust(*g.field, frame);
        g.growthTimer.reset();
        keepCrossfading(*g.background, frame);
      });
}
BENCHMARK(BM_WindowCrowdedFrame)->Unit(benchmark::kMillisecond);

// The background's crossfade alone, on a field the spawner has only begun.
void BM_WindowCrossfadeFrame(benchmark::State& state) {
  measureWindow(
      state, [](maingame::MainGame&) {},
      [](maingame::MainGame& g, long frame) { keepCrossfading(*g.background, frame); });
}
BENCHMARK(BM_WindowCrossfadeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
