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
// Vovaz Ozude the same way. A game should run at least a thousand times
// faster than the player lives it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "app/composition.h"
#include "bench/yardstick.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame.h"
#include "gameplay/play_field.h"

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
template <class Screen>
std::shared_ptr<Screen> openScreen(eng::HeadlessApp& app, const std::string& scene,
                                   const nlohmann::json& params) {
  eng::setLogEcho(false);
  nlohmann::json record = firstRunUserData();
  for (const char* card : {"tut_enemies", "tut_pause", "tut_powerups", "tut_ender", "tut_evsun",
                           "tut_evsun_tap", "tut_evsun_totem"})
    record["misc"][card] = 1;
  record["upgrades"]["brightshieldrune"] = 5;
  eng::writeFileAtomic(app.documentsDir() + "/" + utils_save::FILE_NAME, record.dump());
  app::startVeyra(app.engine(), SceneRequest{scene, params});
  while (stagehand().getCurrScene() != scene || stagehand().changing()) app.step();
  return std::dynamic_pointer_cast<Screen>(stagehand().currentGroup());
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

// One ten-minute game from a fresh start-up; returns its frames, or -1 when
// the game ended or halted short of ten minutes.
template <class Screen>
long playTenMinutes(const std::string& scene, const nlohmann::json& params) {
  eng::HeadlessApp app(headless());  // seeded the same on every start
  light_rules::setNoDamage(true);
  auto game = openScreen<Screen>(app, scene, params);
  // Bounded, in case something halts play: a stalled game is no benchmark.
  const long most = static_cast<long>(2 * kGameMs / kFrameMs);
  long frames = 0;
  while (game->currentTime < kGameMs && !game->dead() && frames < most) {
    app.step(1);
    ++frames;
  }
  benchmark::DoNotOptimize(game->points);
  const bool whole = game->currentTime >= kGameMs;
  game.reset();
  endGame();
  light_rules::setNoDamage(false);
  return whole ? frames : -1;
}

// Reports the whole game against the yardstick, and `frame_us`, the cost of
// one frame, and `realtime_x`, how many times faster than real time it ran.
template <class Screen>
void measureGame(benchmark::State& state, const std::string& scene, const nlohmann::json& params) {
  long frames = 0;
  bool whole = true;
  timeAgainstBlend(state, "game", [&] {
    frames = playTenMinutes<Screen>(scene, params);
    whole = whole && frames > 0;
  });
  if (!whole) {
    state.SkipWithError("the game did not last ten minutes");
    return;
  }
  if (!state.counters.count("game_us")) return;
  const double gameUs = state.counters["game_us"];
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frame_us"] = gameUs / static_cast<double>(frames);
  state.counters["realtime_x"] = kGameMs * 1000 / gameUs;
}

void BM_NormalTenMinuteGame(benchmark::State& state) {
  measureGame<maingame::MainGame>(state, "screen_maingame", {{"mode", "normal"}});
}
BENCHMARK(BM_NormalTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VirevErezTenMinuteGame(benchmark::State& state) {
  measureGame<maingame::MainGame>(state, "screen_maingame", {{"mode", "frenzy"}});
}
BENCHMARK(BM_VirevErezTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

// Vovaz Ozude, held level: no tilt, so the light stays where it starts.
void BM_VovazOzudeTenMinuteGame(benchmark::State& state) {
  measureGame<screen_maingame_evsun::EvsunGame>(state, "screen_maingame_evsun",
                                                nlohmann::json::object());
}
BENCHMARK(BM_VovazOzudeTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
