/*
 * Stateless helpers that work on the lifetime, field, node or record handed to them; a null node
 * is ignored.
 */
#include "game_normal/game_shared.h"

#include <algorithm>
#include <cmath>

#include "engine/tween.h"
#include "foundation/userdata.h"

namespace game_shared {

void fadeTo(entity::Lifetime& life, const std::shared_ptr<eng::Node>& node, double alpha,
            double ms) {
  if (!node) return;
  eng::TweenProps p;
  p.alpha = alpha;
  eng::TweenOpts o;
  o.time = ms;
  life.tweenTo(node, p, o);
}

void takeOverBullet(play_field::PlayField& field, const std::shared_ptr<eng::Node>& bullet) {
  if (!bullet) return;
  // The shown position has to be read before removeSelf, while the bullet's parent group still
  // places it.
  const eng::Vec2 seen = bullet->localToContent({0, 0});
  bullet->removeSelf();
  const eng::Vec2 at = field.particleLayer->contentToLocal(seen);
  field.addBullet({at.x, at.y});
}

double savedNumber(const nlohmann::json& record, const char* key) {
  const nlohmann::json& v = recordField(record, key);
  // For example 2.5 stays 2.5, while -3 gives 0.
  return v.is_number() && std::isfinite(v.get<double>()) ? std::max(0.0, v.get<double>()) : 0.0;
}

}  // namespace game_shared
