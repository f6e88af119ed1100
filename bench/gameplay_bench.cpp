// The cost of one frame of a crowded play field: N Darkmites of every level
// (the argument: 100, 300, 1,000 or 3,000) circling the light with their
// legs walking (the level-4 ones turning their bullet rings and shooting),
// the light with five shield orbs throwing sparks, and a particle layer held
// at its 400-particle cap by dust remains and impact bursts. Measured
// headless (the game's update and the engine's frame, no drawing) and with
// the frame drawn in memory into a 640 x 960 picture, as a window without a
// GPU draws it, against the blend yardstick; and with four HUD counters
// over the field, changing every frame against standing still.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "engine/draw_device.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/software_device.h"
#include "engine/text.h"
#include "engine/window_device.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/entity.h"
#include "gameplay/glow.h"
#include "gameplay/rveyra_particles.h"

namespace {

constexpr int kShields = 5;
constexpr double kFrameMs = 33;
constexpr double kCentreX = 320, kCentreY = 480;

// Takes the shot bullets off the field at once; a game screen would turn
// them into free bullets.
class FieldOwner : public entity::Owner {
 public:
  bool hasEnemyTapShoot() const override { return true; }
  void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) override {
    ++shots;
    if (bullet) bullet->removeSelf();
  }
  long shots = 0;
};

class Field {
 public:
  explicit Field(int darkmites) : count_(darkmites) {
    eng::setLogEcho(false);
    eng::HeadlessOptions o;
    o.dtMs = kFrameMs;
    app_ = std::make_unique<eng::HeadlessApp>(o);
    build();
  }
  ~Field() {
    darkmites_.clear();
    enemy_tap::clean();
  }

  eng::HeadlessApp& app() { return *app_; }
  const rveyra_particles::ParticleLayer& particles() const { return *particles_; }
  long shots() const { return owner_.shots; }

  // One running frame in the order of a game screen, then the engine's own
  // frame (tweens, sprites, the clock).
  void frame() {
    ++frames_;
    light_->tick(kFrameMs);
    moveDarkmites();
    emitDust();
    particles_->tick(kFrameMs);
    app_->step(1);
  }

 private:
  void build() {
    eng::Group& stage = app_->engine().stage();
    world_ = eng::Group::make(&stage);
    particles_ = rveyra_particles::create();
    glow::Options lo;
    lo.psystem = particles_;
    lo.shieldCount = kShields;
    light_ = glow::create(lo);
    world_->insert(light_);
    light_->x = kCentreX;
    light_->y = kCentreY;
    light_->setRadius(64);
    for (int i = 0; i < count_; ++i) darkmites_.push_back(spawn(i));
    world_->insert(particles_);
  }

  std::shared_ptr<enemy_tap::Darkmite> spawn(int i) {
    enemy_tap::CreateOptions o;
    o.lvl = i % 5;
    o.lgref = &owner_;
    o.psystem = particles_;
    o.parent = world_.get();
    auto e = enemy_tap::create(o);
    place(*e, i);
    return e;
  }

  // Each Darkmite circles the light on a ring of its own, facing its way.
  void place(enemy_tap::Darkmite& e, int i) const {
    const double ring = 120 + (i % 10) * 30;
    const double a = 2 * std::numbers::pi * i / count_ + frames_ * 0.01;
    e.x = kCentreX + ring * std::cos(a);
    e.y = kCentreY + ring * std::sin(a);
    e.rotation = a * 180 / std::numbers::pi + 180;
    e.commitXYRotToDgroup();
  }

  void moveDarkmites() {
    for (int i = 0; i < count_; ++i) {
      auto& e = darkmites_[i];
      place(*e, i);
      e->tick(kFrameMs);
      // A level-4 Darkmite that has shot its last bullet makes way for a
      // fresh one, so the field keeps shooting for the whole measurement.
      if (e->lvl == 4 && e->bullets.empty()) {
        e->r_destroy();
        e = spawn(i);
      }
    }
  }

  void emitDust() {
    const auto& e = *darkmites_[frames_ % count_];
    rveyra_particles::RemainsSpec dust;
    dust.x = e.x;
    dust.y = e.y;
    dust.r = 40;
    dust.num = 11;
    particles_->createBlackDustRemains(dust);
    if (frames_ % 4 == 0)
      particles_->createImpactDust({e.x, e.y}, {e.x - kCentreX, e.y - kCentreY});
  }

  int count_;
  std::unique_ptr<eng::HeadlessApp> app_;
  FieldOwner owner_;
  std::shared_ptr<eng::Group> world_;
  std::shared_ptr<rveyra_particles::ParticleLayer> particles_;
  std::shared_ptr<glow::Light> light_;
  std::vector<std::shared_ptr<enemy_tap::Darkmite>> darkmites_;
  long frames_ = 0;
};

// Brings the field to its steady state: the particle layer full and the
// first shots fired.
void warmUp(Field& field) {
  for (int i = 0; i < 200; ++i) field.frame();
}

void fieldSizes(benchmark::internal::Benchmark* b) {
  for (int n : {100, 300, 1000, 3000}) b->Arg(n);
  b->ArgName("darkmites")->Unit(benchmark::kMicrosecond);
}

void BM_GameplayFrameHeadless(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  warmUp(field);
  for (auto _ : state) field.frame();
  state.counters["particles"] = static_cast<double>(field.particles().particles.size());
  state.counters["shots"] = static_cast<double>(field.shots());
}
BENCHMARK(BM_GameplayFrameHeadless)->Apply(fieldSizes);

// field_vs_blend: one frame, update and drawing, against the yardstick.
// geometry_calls: the draw calls a GPU would get for it.
void drawnSoftware(benchmark::State& state, int threads) {
  Field field(static_cast<int>(state.range(0)));
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(640, 960, threads),
                         field.app().engine().resources());
  warmUp(field);
  timeAgainstBlend(state, "field", [&] {
    field.frame();
    renderer.draw(field.app().engine());
  });
  state.counters["quads"] = renderer.stats().quads;
  state.counters["geometry_calls"] = renderer.stats().geometryCalls;
  state.counters["particles"] = static_cast<double>(field.particles().particles.size());
}

// On the compositor's own threads (half the cores, at most four).
void BM_GameplayFrameDrawnSoftware(benchmark::State& state) {
  drawnSoftware(state, 0);
}
BENCHMARK(BM_GameplayFrameDrawnSoftware)->Apply(fieldSizes);

// The same on one core, the game's own thread filling every band.
void BM_GameplayFrameDrawnOneCore(benchmark::State& state) {
  drawnSoftware(state, 1);
}
BENCHMARK(BM_GameplayFrameDrawnOneCore)
    ->Arg(300)
    ->ArgName("darkmites")
    ->Unit(benchmark::kMicrosecond);

// The same frame through SDL's own software renderer, as every drawing
// without a GPU went before (small sprites only, so it does not crash):
// sdl_field_vs_blend puts field_vs_blend in proportion.
void BM_GameplayFrameSdlSoftware(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!sdl) {
    state.SkipWithError("no software renderer");
    if (surface) SDL_FreeSurface(surface);
    return;
  }
  {
    eng::Renderer renderer(eng::makeGeometryDevice(sdl), field.app().engine().resources());
    warmUp(field);
    timeAgainstBlend(state, "sdl_field", [&] {
      field.frame();
      renderer.draw(field.app().engine());
      SDL_RenderFlush(sdl);
    });
  }  // its textures go before the renderer that owns them
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_GameplayFrameSdlSoftware)
    ->Arg(300)
    ->ArgName("darkmites")
    ->Unit(benchmark::kMicrosecond);

// The game HUD's four counters (points, time, photons, combo) over the
// 300-Darkmite field. Frames with every counter changing alternate with
// frames where they stand still; hud_changing_vs_still compares the two.
void BM_HudCountersChanging(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Field field(300);
  eng::Engine& engine = field.app().engine();
  std::vector<std::shared_ptr<eng::Text>> hud;
  for (int i = 0; i < 4; ++i) {
    auto t = eng::Text::make(&engine.overlay(), "0", 90 + i * 150, 40, "Monda", 30);
    hud.push_back(t);
  }
  eng::Renderer renderer(eng::makeSoftwareDevice(640, 960), engine.resources());
  warmUp(field);
  long tick = 0;
  const auto changeCounters = [&] {
    ++tick;
    hud[0]->setText(std::to_string(tick * 137));
    hud[1]->setText(std::to_string(tick / 30 / 60) + ":" + std::to_string(tick / 30 % 60));
    hud[2]->setText(std::to_string(1000 + tick * 7));
    hud[3]->setText("x" + std::to_string(tick % 50));
  };
  double changingNs = 0, stillNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    changeCounters();
    field.frame();
    renderer.draw(engine);
    const auto t1 = Clock::now();
    field.frame();
    renderer.draw(engine);
    const auto t2 = Clock::now();
    changingNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    stillNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  if (stillNs > 0) state.counters["hud_changing_vs_still"] = changingNs / stillNs;
  state.counters["pages_made_last_frame"] = renderer.stats().pagesMade;
}
BENCHMARK(BM_HudCountersChanging)->Unit(benchmark::kMicrosecond);

// What the game's thread does before a compositor's threads can fill
// anything: the same field's update and the renderer's walk of it, handed
// to a device that takes the batches and fills nothing. The yardstick run
// between frames leaves the caches as a frame's fill leaves them. walk_us is
// the renderer's part of field_us.
class BatchSink : public eng::DrawDevice {
 public:
  bool begin(int& w, int& h) override {
    w = 640;
    h = 960;
    return true;
  }
  void draw(const eng::DrawBatch& batch) override {
    for (const eng::DrawQuad& q : batch.quads) checksum_ += q.p[0].x + q.p[2].y + q.u0 + q.a;
  }
  void end() override { benchmark::DoNotOptimize(checksum_); }
  int maxPageSize() const override { return 4096; }
  eng::PageId createPage(int, int, eng::PageFormat, eng::PageFilter) override {
    return nextPage_++;
  }
  void destroyPage(eng::PageId) override {}
  void updatePage(eng::PageId, int, int, int, int, const void*, int) override {}

 private:
  double checksum_ = 0;
  eng::PageId nextPage_ = 1;
};

void BM_GameplayFrameWalkOnly(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Field field(static_cast<int>(state.range(0)));
  eng::Renderer renderer(std::make_unique<BatchSink>(), field.app().engine().resources());
  warmUp(field);
  double walkNs = 0;
  timeAgainstBlend(state, "field", [&] {
    field.frame();
    const auto t0 = Clock::now();
    renderer.draw(field.app().engine());
    walkNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  });
  if (state.iterations() > 0)
    state.counters["walk_us"] = walkNs / static_cast<double>(state.iterations()) / 1000;
  state.counters["quads"] = renderer.stats().quads;
}
BENCHMARK(BM_GameplayFrameWalkOnly)->Arg(300)->ArgName("darkmites")->Unit(benchmark::kMicrosecond);

}  // namespace
