#include "versus/teleport_flash.h"

#include <algorithm>
#include <cmath>

#include "foundation/magicres.h"
#include "gameplay/entity.h"
#include "gameplay/field_rules.h"

namespace teleport_flash {

namespace {

int floorInt(double v) {
  return static_cast<int>(std::floor(v));
}

int clampRatio(long long v) {
  return static_cast<int>(std::clamp<long long>(v, -RATIO_LIMIT, RATIO_LIMIT));
}

// The whole number at `i`, or none when it is missing or not one.
std::optional<long long> wholeAt(const nlohmann::json& msg, std::size_t i) {
  if (i >= msg.size() || !msg[i].is_number()) return std::nullopt;
  const double v = msg[i].get<double>();
  if (!std::isfinite(v) || v != std::floor(v) || std::abs(v) > 1e15) return std::nullopt;
  return static_cast<long long>(v);
}

std::optional<double> numberAt(const nlohmann::json& msg, std::size_t i) {
  if (i >= msg.size() || !msg[i].is_number()) return std::nullopt;
  const double v = msg[i].get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

vector2 tendrilPlace(enemy_slash::SlashEnemy& e) {
  if (auto tip = play_field::tendrilTip(e)) return *tip;
  return e.spos;
}

}  // namespace

std::size_t recordLength(int kind) {
  return kind == DARKMITE ? 5 : 7;
}

Departure sendAway(play_field::PlayField& f) {
  Departure out;
  for (auto& e : f.tap.list) {
    if (!e || !play_field::canBeHit(*e) || e->deleteFlag || e->deleteTimer) continue;
    e->stopped = true;
    e->deleteTimer = SENT_MS;
    Record r;
    r.kind = DARKMITE;
    r.lvl = e->lvl;
    r.xr = magicres::ratio_encode_x(e->x);
    r.yr = magicres::ratio_encode_y(e->y);
    r.speed = floorInt(e->move_speed.value_or(field_rules::DEFAULT_MOVE_SPEED));
    out.records.push_back(r);
    out.places.push_back({e->x, e->y});
  }
  f.tap.checkDelFlag = true;
  for (auto& e : f.flick.list) {
    if (!e || e->isDead || e->held || e->destroyed() || e->deleteFlag || e->deleteTimer) continue;
    e->stopped = true;
    e->deleteTimer = SENT_MS;
    e->s_ratio = e->dgroup ? e->dgroup->xScale : 1;
    Record r;
    r.kind = SPECTER;
    r.lvl = e->lvl;
    const vector2 p = e->position();
    r.x = p.x;
    r.y = p.y;
    r.vx = floorInt(e->vel.x);
    r.vy = floorInt(e->vel.y);
    r.lives = e->lives;
    out.records.push_back(r);
    out.places.push_back(p);
  }
  f.flick.checkDelFlag = true;
  for (auto& e : f.slash.list) {
    if (!e || e->isDead || e->regrowing || e->destroyed() || e->deleteFlag || e->deleteTimer)
      continue;
    e->stopped = true;
    e->deleteTimer = SENT_MS;
    Record r;
    r.kind = TENDRIL;
    r.lvl = e->lvl;
    r.curtime = floorInt(e->timer.curtime);
    r.maxtime = floorInt(e->timer.maxtime);
    r.xr = magicres::ratio_encode_x(e->spos.x);
    r.yr = magicres::ratio_encode_y(e->spos.y);
    r.lives = e->lives;
    out.records.push_back(r);
    out.places.push_back(tendrilPlace(*e));
  }
  f.slash.checkDelFlag = true;
  return out;
}

nlohmann::json message(double clock, const std::vector<Record>& records) {
  nlohmann::json m = nlohmann::json::array({TAG, std::floor(clock), records.size()});
  for (const Record& r : records) {
    m.push_back(r.kind);
    m.push_back(r.lvl);
    switch (r.kind) {
      case DARKMITE:
        for (int v : {r.xr, r.yr, r.speed}) m.push_back(v);
        break;
      case SPECTER:
        m.push_back(r.x);
        m.push_back(r.y);
        for (int v : {r.vx, r.vy, r.lives}) m.push_back(v);
        break;
      default:
        for (int v : {r.curtime, r.maxtime, r.xr, r.yr, r.lives}) m.push_back(v);
        break;
    }
  }
  return m;
}

std::optional<std::vector<Record>> decode(const nlohmann::json& msg, std::string* why) {
  auto refuse = [why](const std::string& text) -> std::optional<std::vector<Record>> {
    if (why) *why = text;
    return std::nullopt;
  };
  if (!msg.is_array() || wholeAt(msg, 0) != TAG) return refuse("not a TFLASH_SEND");
  const auto count = wholeAt(msg, 2);
  if (!count || *count < 0) return refuse("its count is not a whole number of 0 or more");
  std::vector<Record> out;
  std::size_t i = 3;
  while (out.size() < static_cast<std::size_t>(*count) && out.size() < MAX_MADE && i < msg.size()) {
    const auto kind = wholeAt(msg, i);
    if (!kind || *kind < DARKMITE || *kind > TENDRIL)
      return refuse("record " + std::to_string(out.size() + 1) + " has no kind 1 to 3");
    const std::size_t len = recordLength(static_cast<int>(*kind));
    if (i + len > msg.size()) break;  // cut short: the list ends here
    Record r;
    r.kind = static_cast<int>(*kind);
    const auto lvl = wholeAt(msg, i + 1);
    if (!lvl || *lvl < entity::MIN_LEVEL || *lvl > entity::MAX_LEVEL)
      return refuse("record " + std::to_string(out.size() + 1) + " has no level 0 to 4");
    r.lvl = static_cast<int>(*lvl);
    std::optional<long long> a = wholeAt(msg, i + 2), b = wholeAt(msg, i + 3),
                             c = wholeAt(msg, i + 4);
    if (r.kind == DARKMITE) {
      if (!a || !b || !c) return refuse("a Darkmite record holds no whole xr, yr and speed");
      r.xr = clampRatio(*a);
      r.yr = clampRatio(*b);
      r.speed = static_cast<int>(std::clamp<long long>(*c, 0, 1000000));
    } else {
      const auto d = wholeAt(msg, i + 5), lives = wholeAt(msg, i + 6);
      if (!lives || *lives < 1)
        return refuse("record " + std::to_string(out.size() + 1) + " has no lives of 1 or more");
      r.lives = static_cast<int>(std::min<long long>(*lives, 1000000));
      if (r.kind == SPECTER) {
        const auto x = numberAt(msg, i + 2), y = numberAt(msg, i + 3);
        if (!x || !y || !c || !d) return refuse("a Specter record holds no x, y, vx and vy");
        r.x = *x;
        r.y = *y;
        r.vx = static_cast<int>(std::clamp<long long>(*c, -1000000, 1000000));
        r.vy = static_cast<int>(std::clamp<long long>(*d, -1000000, 1000000));
      } else {
        if (!a || !b || !c || !d) return refuse("a Tendril record holds no whole times and root");
        r.maxtime = static_cast<int>(std::clamp<long long>(*b, 1, 1000000000));
        r.curtime = static_cast<int>(std::clamp<long long>(*a, 0, r.maxtime));
        r.xr = clampRatio(*c);
        r.yr = clampRatio(*d);
      }
    }
    out.push_back(r);
    i += len;
  }
  return out;
}

std::vector<vector2> place(play_field::PlayField& f, const std::vector<Record>& records) {
  std::vector<vector2> places;
  const vector2 centre(magicres::CENTER_X, magicres::CENTER_Y);
  for (const Record& r : records) {
    const play_field::CreatureOptions opts{r.lvl, false};
    if (r.kind == DARKMITE) {
      auto e = f.createTapE(opts);
      e->x = magicres::ratio_decode_x(r.xr);
      e->y = magicres::ratio_decode_y(r.yr);
      e->move_speed = r.speed;
      f.faceLight(*e);
      f.tap.list.push_back(e);
      places.push_back({e->x, e->y});
    } else if (r.kind == SPECTER) {
      auto e = f.createFlickE(opts);
      enemy_flick::InitOptions o;
      o.start = {r.x, r.y};
      o.goal = centre;
      o.handleTouch = f.flickTouch;
      o.time_factor = 1;
      e->init(o);
      e->lives = r.lives;
      e->updateHead();
      e->dgroup->setScale(play_field::SPECTER_SCALE);
      e->vel = {static_cast<double>(r.vx), static_cast<double>(r.vy)};
      f.flick.list.push_back(e);
      places.push_back(o.start);
    } else {
      auto e = f.createSlashE(opts);
      e->timer = rtimer::create(r.maxtime);
      e->spos = {magicres::ratio_decode_x(r.xr), magicres::ratio_decode_y(r.yr)};
      e->livesOption = r.lives;
      e->init();
      e->timer.curtime = r.curtime;
      f.slash.list.push_back(e);
      places.push_back(tendrilPlace(*e));
    }
  }
  return places;
}

std::vector<vector2> ringPoints(std::vector<vector2> places, eng::Rng& rng) {
  if (places.size() <= MAX_RINGS) return places;
  // Fisher-Yates from the back, each swap partner drawn whole from the range.
  for (std::size_t i = places.size() - 1; i > 0; --i) {
    const auto j = static_cast<std::size_t>(rng.integer(0, static_cast<std::int64_t>(i)));
    std::swap(places[i], places[j]);
  }
  places.resize(MAX_RINGS);
  return places;
}

}  // namespace teleport_flash
