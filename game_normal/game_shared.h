// Small steps both game screens take the same way: fading a layer on one of
// the screen's lifetimes, taking over a Darkmite's orbiting bullet, and
// reading a number out of a saved restore record.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/node.h"
#include "gameplay/entity.h"
#include "gameplay/play_field.h"

namespace game_shared {

// Fades `node` (if any) to `alpha` in `ms`, guarded by `life`.
void fadeTo(entity::Lifetime& life, const std::shared_ptr<eng::Node>& node, double alpha,
            double ms);
// The bullet leaves its Darkmite's group and flies on from where it is shown,
// as an enemy bullet of the field.
void takeOverBullet(play_field::PlayField& field, const std::shared_ptr<eng::Node>& bullet);
// The record's number under `key`, or 0 when it is missing, negative or not
// a finite number (the record comes from a file).
double savedNumber(const nlohmann::json& record, const char* key);

}  // namespace game_shared
