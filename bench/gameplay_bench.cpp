// The cost of one frame of a crowded play field: 300 Darkmites of every level
// circling the light with their legs walking (the level-4 ones turning their
// bullet rings and shooting), the light with five shield orbs throwing
// sparks, and a particle layer held at its 400-particle cap by dust remains
// and impact bursts. Measured headless (the game's update and the engine's
// frame, no drawing) and with the frame drawn in memory into a 640 x 960
// picture, as a window without a GPU draws it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/software_device.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/entity.h"
#include "gameplay/glow.h"
#include "gameplay/rveyra_particles.h"

namespace {

constexpr int kDarkmites = 300;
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
  Field() {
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
    for (int i = 0; i < kDarkmites; ++i) darkmites_.push_back(spawn(i));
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
    const double a = 2 * std::numbers::pi * i / kDarkmites + frames_ * 0.01;
    e.x = kCentreX + ring * std::cos(a);
    e.y = kCentreY + ring * std::sin(a);
    e.rotation = a * 180 / std::numbers::pi + 180;
    e.commitXYRotToDgroup();
  }

  void moveDarkmites() {
    for (int i = 0; i < kDarkmites; ++i) {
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
    const auto& e = *darkmites_[frames_ % kDarkmites];
    rveyra_particles::RemainsSpec dust;
    dust.x = e.x;
    dust.y = e.y;
    dust.r = 40;
    dust.num = 11;
    particles_->createBlackDustRemains(dust);
    if (frames_ % 4 == 0)
      particles_->createImpactDust({e.x, e.y}, {e.x - kCentreX, e.y - kCentreY});
  }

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

void BM_GameplayFrameHeadless(benchmark::State& state) {
  Field field;
  warmUp(field);
  for (auto _ : state) field.frame();
  state.counters["particles"] = static_cast<double>(field.particles().particles.size());
  state.counters["shots"] = static_cast<double>(field.shots());
}
BENCHMARK(BM_GameplayFrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_GameplayFrameDrawnSoftware(benchmark::State& state) {
  Field field;
  eng::Renderer renderer(eng::makeSoftwareDevice(640, 960), field.app().engine().resources());
  warmUp(field);
  for (auto _ : state) {
    field.frame();
    renderer.draw(field.app().engine());
  }
  state.counters["quads"] = renderer.stats().quads;
  state.counters["particles"] = static_cast<double>(field.particles().particles.size());
}
BENCHMARK(BM_GameplayFrameDrawnSoftware)->Unit(benchmark::kMicrosecond);

}  // namespace
