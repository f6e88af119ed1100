#include "app/trace_creatures.h"

#include <memory>
#include <optional>

#include "engine/engine.h"
#include "engine/log.h"
#include "gameplay/enemy_ender.h"
#include "gameplay/enemy_flick.h"
#include "gameplay/enemy_slash.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/entity.h"

namespace app {

namespace {

bool liveEntity(const std::weak_ptr<entity::Entity>& ref) {
  auto e = ref.lock();
  return e && !e->destroyed();
}

}  // namespace

CreatureCounts countCreatures(eng::Engine& engine) {
  CreatureCounts c;
  c.tap = static_cast<int>(enemy_tap::registered().size());
  c.ender = static_cast<int>(enemy_ender::registered().size());
  // Specters and Tendrils keep no registry; each one's group carries a
  // back-reference to it.
  eng::Group* root = engine.stage().parent();
  eng::walkTree(root ? static_cast<eng::Node&>(*root) : engine.stage(), [&](eng::Node& n) {
    const entity::BackRef* ref = entity::findBackRef(n);
    if (!ref) return;
    if (liveEntity(ref->original_object) &&
        std::dynamic_pointer_cast<enemy_flick::FlickEnemy>(ref->original_object.lock()))
      ++c.flick;
    if (liveEntity(ref->rparent_entity) &&
        std::dynamic_pointer_cast<enemy_slash::SlashEnemy>(ref->rparent_entity.lock()))
      ++c.slash;
  });
  return c;
}

std::string creaturesLine(double ms, const CreatureCounts& c) {
  return "CREATURES " + std::to_string(static_cast<long long>(ms)) +
         " tap=" + std::to_string(c.tap) + " flick=" + std::to_string(c.flick) +
         " slash=" + std::to_string(c.slash) + " ender=" + std::to_string(c.ender);
}

namespace {

// Runs last among the frame listeners: it moves itself to the end of the
// list every frame, so it counts after the scenes have moved their
// creatures.
struct CreatureTrace : std::enable_shared_from_this<CreatureTrace> {
  eng::Engine* engine = nullptr;
  std::optional<CreatureCounts> last;
  eng::ListenerId id = 0;

  void arm() {
    auto self = shared_from_this();
    id = engine->frameListeners().add([self] { self->onFrame(); });
  }
  void onFrame() {
    engine->frameListeners().remove(id);
    const CreatureCounts now = countCreatures(*engine);
    if (!last || !(*last == now)) {
      eng::logLine(creaturesLine(engine->nowMs(), now));
      last = now;
    }
    arm();
  }
};

}  // namespace

void startCreatureTrace(eng::Engine& engine) {
  auto trace = std::make_shared<CreatureTrace>();
  trace->engine = &engine;
  trace->arm();
}

}  // namespace app
