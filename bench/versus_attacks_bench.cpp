// What the versus attacks cost a frame as a player meets them at their
// busiest: a field of 300 Darkmites standing on rings round the light (legs
// walking, the level-4 ones shooting), the 70 clouds of a Send Fog resting
// over it and four light siphons draining the light, pulling its motes in
// and catching them. Updated and drawn in memory at 640 x 960, as a window
// without a GPU draws it, against the blend yardstick: read it beside
// BM_GameplayFrameDrawnSoftware/darkmites:300.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "bench/yardstick.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/rng.h"
#include "engine/software_device.h"
#include "foundation/magicres.h"
#include "gameplay/fog_wave.h"
#include "gameplay/light_siphons.h"
#include "gameplay/play_field.h"
#include "versus/siphon_attack.h"

namespace {

constexpr double kFrameMs = 33;
constexpr int kDarkmites = 300;

class FieldOwner : public entity::Owner {
 public:
  explicit FieldOwner(play_field::PlayField*& field) : field_(field) {}
  bool hasEnemyTapShoot() const override { return true; }
  void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) override {
    if (bullet) bullet->removeSelf();
  }
  void createGlowBullet(const vector2& at) override {
    if (field_) field_->addMote(at);
  }

 private:
  play_field::PlayField*& field_;
};

class AttackedField {
 public:
  AttackedField() {
    eng::setLogEcho(false);
    eng::HeadlessOptions o;
    o.dtMs = kFrameMs;
    app_ = std::make_unique<eng::HeadlessApp>(o);
    magicres::load(app_->engine().screen());
    root_ = eng::Group::make(&app_->engine().stage());
    field_ = std::make_unique<play_field::PlayField>(*root_, owner_, 5);
    raw_ = field_.get();
    field_->light->setRadius(64);
    for (int i = 0; i < kDarkmites; ++i) {
      auto e = field_->createTapE({i % 5});
      e->cancelSummoningSickness();
      e->dgroup->setScale(1);
      const double ring = 120 + (i % 10) * 30;
      const double a = 2 * std::numbers::pi * i / kDarkmites;
      e->x = 320 + ring * std::cos(a);
      e->y = 480 + ring * std::sin(a);
      e->move_speed = 0;
      field_->faceLight(*e);
      field_->tap.list.push_back(e);
    }
    fog_wave::sendWave(*field_, field_->lightPosition(), 64 + fog_wave::GAME_CLEAR_MARGIN);
    siphons_ = std::make_unique<siphon_attack::Siphons>(*field_);
    siphons_->placeAbsorbers();
  }
  ~AttackedField() {
    siphons_.reset();
    field_->removeAllCreatures();
    field_->removeShots();
    field_->removeFogs();
    raw_ = nullptr;
    enemy_tap::clean();
    magicres::unload();
  }

  eng::HeadlessApp& app() { return *app_; }
  std::size_t clouds() const { return field_->fogs.size(); }

  // The clouds rest in place for the whole measurement and the light keeps
  // enough radius to go on draining; neither is the frame's work.
  void holdSteady() {
    for (auto& f : field_->fogs) f.timer.curtime = std::min(f.timer.curtime, 4000.0);
    field_->light->setRadius(64);
  }

  // One running frame in the order of the versus screen.
  void frame() {
    double target = field_->light->r_radius;
    siphons_->drain(kFrameMs, target, rng_);
    field_->light->tick(kFrameMs);
    field_->moveEnemies(kFrameMs, false);
    for (auto& m : field_->glowbullets) {
      if (m.isDead || !light_siphons::catcher(siphons_->absorbers(), m.position())) continue;
      m.isDead = true;
      field_->glowbulletsCheckDelFlag = true;
    }
    field_->sweepDeleted();
    field_->tickFogs(kFrameMs);
    field_->psystem->tick(kFrameMs);
    app_->step(1);
  }

 private:
  std::unique_ptr<eng::HeadlessApp> app_;
  play_field::PlayField* raw_ = nullptr;
  FieldOwner owner_{raw_};
  std::shared_ptr<eng::Group> root_;
  std::unique_ptr<play_field::PlayField> field_;
  std::unique_ptr<siphon_attack::Siphons> siphons_;
  eng::Rng rng_{9};
};

void BM_VersusAttackedFrameDrawnSoftware(benchmark::State& state) {
  AttackedField field;
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(640, 960, 0),
                         field.app().engine().resources());
  // The clouds' sweep done, the siphons faded in, the first motes caught.
  for (int i = 0; i < 100; ++i) {
    field.holdSteady();
    field.frame();
  }
  timeAgainstBlend(
      state, "attacks", [&] { field.holdSteady(); },
      [&] {
        field.frame();
        renderer.draw(field.app().engine());
      });
  state.counters["clouds"] = static_cast<double>(field.clouds());
  state.counters["quads"] = renderer.stats().quads;
}
BENCHMARK(BM_VersusAttackedFrameDrawnSoftware)->Unit(benchmark::kMicrosecond);

}  // namespace
