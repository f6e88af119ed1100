/*
 * Turns creatures of three kinds into message records on the sending side and back into creatures
 * on the receiving side. sendAway() collects those that teleportAway() took off the field,
 * message() wraps their records, and place() rebuilds each through the field's factories, adds it
 * to the list of its kind and notes where it stands.
 */
#include "versus/teleport_flash.h"

#include <cmath>

#include "foundation/magicres.h"
#include "gameplay/attack_looks.h"
#include "gameplay/field_rules.h"

namespace teleport_flash {

namespace {

int floorInt(double v) {
  // A bare cast would round toward zero; floor takes -2.5 to -3.
  return static_cast<int>(std::floor(v));
}

// The tip when there is one, otherwise the root.
vector2 tendrilPlace(enemy_slash::SlashEnemy& e) {
  if (auto tip = play_field::tendrilTip(e)) return *tip;
  return e.spos;
}

}  // namespace

Departure sendAway(play_field::PlayField& f) {
  const attack_looks::Teleported t = attack_looks::teleportAway(f);
  Departure out;
  out.places = t.noted;
  for (const auto& e : t.darkmites)
    out.records.push_back(vs_messages::DarkmiteRecord{
        e->lvl, magicres::ratio_encode_x(e->x), magicres::ratio_encode_y(e->y),
        floorInt(e->move_speed.value_or(field_rules::DEFAULT_MOVE_SPEED))});
  for (const auto& e : t.specters) {
    const vector2 p = e->position();
    out.records.push_back(vs_messages::SpecterRecord{e->lvl, p.x, p.y, floorInt(e->vel.x),
                                                     floorInt(e->vel.y), e->lives});
  }
  for (const auto& e : t.tendrils)
    out.records.push_back(vs_messages::TendrilRecord{
        e->lvl, floorInt(e->timer.curtime), floorInt(e->timer.maxtime),
        magicres::ratio_encode_x(e->spos.x), magicres::ratio_encode_y(e->spos.y), e->lives});
  return out;
}

vs_messages::TeleportFlash message(double clock, std::vector<vs_messages::EnemyRecord> records) {
  vs_messages::TeleportFlash m;
  m.senderClock = std::floor(clock);
  // Counted before the move below, which takes the records away.
  m.declaredCount = static_cast<std::int64_t>(records.size());
  m.records = std::move(records);
  return m;
}

std::vector<vector2> place(play_field::PlayField& f,
                           const std::vector<vs_messages::EnemyRecord>& records) {
  std::vector<vector2> places;
  const vector2 centre(magicres::CENTER_X, magicres::CENTER_Y);
  for (const auto& rec : records) {
    if (const auto* d = std::get_if<vs_messages::DarkmiteRecord>(&rec)) {
      auto e = f.createTapE({d->lvl, false});
      e->x = magicres::ratio_decode_x(d->xr);
      e->y = magicres::ratio_decode_y(d->yr);
      e->move_speed = d->speed;
      f.faceLight(*e);
      f.tap.list.push_back(e);
      places.push_back({e->x, e->y});
    } else if (const auto* s = std::get_if<vs_messages::SpecterRecord>(&rec)) {
      auto e = f.createFlickE({s->lvl, false});
      enemy_flick::InitOptions o;
      o.start = {s->x, s->y};
      o.goal = centre;
      o.handleTouch = f.flickTouch;
      o.time_factor = 1;
      e->init(o);
      // Lives and velocity are set after init(), so the record's values have the last word over
      // it.
      e->lives = s->lives;
      e->updateHead();
      e->dgroup->setScale(play_field::SPECTER_SCALE);
      e->vel = {static_cast<double>(s->vx), static_cast<double>(s->vy)};
      f.flick.list.push_back(e);
      places.push_back(o.start);
    } else if (const auto* t = std::get_if<vs_messages::TendrilRecord>(&rec)) {
      auto e = f.createSlashE({t->lvl, false});
      // A growth of no length would finish before it began.
      e->timer = rtimer::create(std::max(1, t->maxtime));
      e->spos = {magicres::ratio_decode_x(t->sxr), magicres::ratio_decode_y(t->syr)};
      // Unlike the Specter's lives, this is an option for init() and must be set before it.
      e->livesOption = t->lives;
      e->init();
      // Progress is restored after init() and capped at the full growth: 900 of 800 becomes 800.
      e->timer.curtime = std::min<double>(t->curtime, e->timer.maxtime);
      f.slash.list.push_back(e);
      // Taken once the growth is restored, so that the place is looked up for the Tendril as it
      // now stands.
      places.push_back(tendrilPlace(*e));
    }
  }
  return places;
}

}  // namespace teleport_flash
