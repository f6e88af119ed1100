/*
 * Decides what appears on the field and when, from the time played and the mode. spawnEnemies
 * turns per-second rates into single creatures, runWaveLogic starts and ends frenzy and ender
 * waves, and runFormations adds rings and spirals; all of them place creatures through the add
 * functions or straight into the field's lists. The wave and formation clocks are kept in g.waves,
 * while frenzyMode and enderMode on the screen are the flags through which these parts influence
 * each other. install has to set the field's drawLevel and onSpawn hooks before the field calls
 * them.
 */
#include "game_normal/spawner.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "game_normal/game_screen.h"
#include "game_normal/game_trace.h"

namespace spawner {

namespace {

// The rates hold up to and including bound, in milliseconds of play.
struct Row {
  double bound;
  Rates rates;
};

constexpr double kLater = INFINITY;

// Rows must stay in rising order of bound, because creationRates takes the first that fits. The
// last bound is infinite, so late times always find a row.
const std::vector<Row>& normalTable() {
  static const std::vector<Row> rows = {
      {8000, {0, 2, 0}},           {16000, {0.3, 0, 0}},        {24000, {0, 0, 0.3}},
      {80000, {0.24, 2.1, 0.37}},  {120000, {0.24, 1.6, 0.21}}, {160000, {0.04, 1.6, 0.08}},
      {190000, {0.11, 1.8, 0.21}}, {240000, {0.2, 2.1, 0.26}},  {260000, {0.11, 2.1, 0.21}},
      {320000, {0.15, 1.8, 0.26}}, {360000, {0.18, 1.9, 0.29}}, {400000, {0.21, 2.01, 0.31}},
      {kLater, {0.26, 2.3, 0.35}}};
  return rows;
}

const std::vector<Row>& virevTable() {
  static const std::vector<Row> rows = {{30000, {0.3, 1, 0.3}},   {60000, {0.4, 1.15, 0.8}},
                                        {90000, {0.4, 1.3, 0.8}}, {120000, {0.5, 1.3, 0.5}},
                                        {180000, {0.8, 2, 0.6}},  {240000, {1, 2, 0.6}},
                                        {320000, {1, 2, 1}},      {kLater, {1.2, 2.2, 1.3}}};
  return rows;
}

int whole(std::int64_t lo, std::int64_t hi) {
  return static_cast<int>(eng::rng().integer(lo, hi));
}

// Counts the whole spawns a rate has gathered this frame.
int gather(double& counter, double rate, double dt) {
  // The fraction left over is kept for later frames. At 2.1 per second and 16 ms a frame adds
  // 0.0336, so the 30th frame reaches 1.008: one spawn, and 0.008 stays in the counter.
  counter += rate * dt / 1000;
  const double n = std::floor(counter);
  if (n < 1) return 0;
  counter -= n;
  return static_cast<int>(n);
}

// Dead motes can still be in the list, so its size alone would overstate how many are left.
std::size_t liveMotes(const std::vector<play_field::Shot>& motes) {
  return static_cast<std::size_t>(
      std::count_if(motes.begin(), motes.end(), [](const auto& s) { return !s.isDead; }));
}

void music(const char* key) {
  raudio().playBgm(key, {.fadeOutTime = MUSIC_FADE_MS});
}

}  // namespace

// Repeated entries are the weights of a uniform draw. From 160000 ms the ten entries give level 1
// a 10% chance, level 2 30% and level 3 60%. No list may be empty, since drawLevel indexes into
// it.
std::vector<int> levelTable(double t) {
  if (t < 80000) return {1};
  if (t < 160000) return {1, 2, 2, 2};
  if (t < 240000) return {1, 2, 2, 2, 3, 3, 3, 3, 3, 3};
  if (t < 300000) return {2, 3, 3, 3, 3, 3, 3, 3, 4, 4};
  return {2, 3, 3, 4, 4, 4, 4, 4, 4, 4};
}

// bloodMoon selects both the table and the frenzy factor. Bounds are inclusive: a normal game at
// 8000 ms still uses the first row, and at 8001 the second.
Rates creationRates(double t, bool bloodMoon, bool frenzy) {
  const auto& rows = bloodMoon ? virevTable() : normalTable();
  Rates r = rows.back().rates;
  for (const Row& row : rows)
    if (t <= row.bound) {
      r = row.rates;
      break;
    }
  if (frenzy) {
    const double f = bloodMoon ? VIREV_FRENZY_FACTOR : NORMAL_FRENZY_FACTOR;
    r.specters *= f;
    r.darkmites *= f;
    r.tendrils *= f;
  }
  return r;
}

// Stays at 20 until 90000 ms, then climbs slowly at first. At 140000 k is 50000 and q is 0.1,
// giving 22.4; the cap of 32 is reached near 219600 ms.
double darkmiteSpeed(double t) {
  const double k = std::max(0.0, t - 90000);
  const double q = k / (k + 450000);
  return std::min(32.0, 20 + 240 * q * q);
}

// Starts at 2 and gains one every 75 seconds until it stops at 6, from 300000 ms on.
int allowedMotes(double t) {
  return std::min(6, 2 + static_cast<int>(std::floor(t / 75000)));
}

// An empty result tells startFrenzy to keep the length its timer already has.
std::optional<std::pair<int, int>> frenzyLengthRange(double t) {
  if (t < 330000) return std::nullopt;
  if (t <= 390000) return std::pair{16000, 19000};
  if (t <= 450000) return std::pair{21000, 24000};
  return std::pair{25000, 30000};
}

void install(game_screen::GameScreen& g) {
  // Looks the time up at each call, so levels follow the running game and not the moment of
  // installation.
  g.field->drawLevel = [&g] {
    const std::vector<int> list = levelTable(g.currentTime);
    return list[static_cast<std::size_t>(whole(0, static_cast<std::int64_t>(list.size()) - 1))];
  };
  play_field::PlayField& f = *g.field;
  f.onSpawn = [&g](const char* kind, std::optional<int> lvl, const vector2& at,
                   std::optional<double> speed, const char* by) {
    game_trace::traceSpawn(kind, lvl, false, at, speed, by, g.currentTime);
  };
}

// ---------------------------------------------------------------------------
// Creatures

void addDarkmite(game_screen::GameScreen& g, const vector2& at, std::optional<int> level, bool fog,
                 double speed, const std::string& by) {
  play_field::PlayField& f = *g.field;
  auto e = f.createTapE({level, fog});
  e->x = at.x;
  e->y = at.y;
  e->move_speed = speed;
  f.faceLight(*e);
  f.tap.list.push_back(e);
  // Traces the creature's own level, since the level argument may be empty.
  game_trace::traceSpawn("enemy_tap", e->lvl, fog, at, speed, by, g.currentTime);
}

void addSpecter(game_screen::GameScreen& g, const vector2& at, std::optional<int> level,
                double scale, const std::string& by) {
  play_field::PlayField& f = *g.field;
  auto e = f.createFlickE({level, false});
  f.startSpecter(*e, at);
  // Applied after startSpecter so that the caller's scale is the one that stands.
  e->dgroup->setScale(scale);
  f.flick.list.push_back(e);
  game_trace::traceSpawn("enemy_flick", e->lvl, false, at, std::nullopt, by, g.currentTime);
}

void addTendril(game_screen::GameScreen& g, const vector2& at, std::optional<int> level,
                const std::string& by) {
  play_field::PlayField& f = *g.field;
  auto e = f.createSlashE({level, false});
  f.startTendril(*e, at);
  f.slash.list.push_back(e);
  game_trace::traceSpawn("enemy_slash", e->lvl, false, at, std::nullopt, by, g.currentTime);
}

// ---------------------------------------------------------------------------
// The spawner

void spawnEnemies(game_screen::GameScreen& g, double dt, double t) {
  State& s = g.waves;
  // Leaves before the counters are touched, so the lull ahead of an ender wave and the wave itself
  // build up no backlog that would burst out afterwards.
  if (g.passes.enderWaves &&
      (s.enderTimer.maxtime - s.enderTimer.curtime <= LULL_MS || g.enderMode))
    return;
  if (game_trace::noSpawns()) return;
  play_field::PlayField& f = *g.field;
  const Rates r = creationRates(t, g.passes.bloodMoon, g.frenzyMode);
  f.tap.creation_rate = r.darkmites;
  f.flick.creation_rate = r.specters;
  f.slash.creation_rate = r.tendrils;

  // gather runs once, in the loop's initialiser; calling it in the condition would add the frame's
  // share again on each pass.
  for (int n = gather(f.tap.creation_counter, r.darkmites, dt); n > 0; --n)
    addDarkmite(g, magicres::createRandomEdgePosition(), std::nullopt, false, darkmiteSpeed(t),
                "spawner");
  for (int n = gather(f.flick.creation_counter, r.specters, dt); n > 0; --n)
    addSpecter(g, magicres::createRandomEdgePosition(), std::nullopt, play_field::SPECTER_SCALE,
               "spawner");
  for (int n = gather(f.slash.creation_counter, r.tendrils, dt); n > 0; --n)
    addTendril(g, magicres::createRandomEdgePosition(), std::nullopt, "spawner");

  // Motes follow a target number instead of a rate: however many are missing are all added in this
  // one frame.
  const int allowed = allowedMotes(g.currentTime);
  for (auto live = liveMotes(f.glowbullets); live < static_cast<std::size_t>(allowed); ++live) {
    const vector2 at = magicres::createRandomEdgePosition();
    f.addMote(at);
    game_trace::traceSpawn("glowbullet", std::nullopt, false, at, std::nullopt, "spawner",
                           g.currentTime);
  }
}

// ---------------------------------------------------------------------------
// Waves

namespace {

void startFrenzy(game_screen::GameScreen& g) {
  State& s = g.waves;
  g.frenzyMode = true;
  // A longer frenzy replaces the timer; before 330000 ms the old one is reused, which is why the
  // reset below is needed.
  if (auto range = frenzyLengthRange(g.currentTime))
    s.frenzyTimer = rtimer::create(whole(range->first, range->second));
  s.frenzyTimer.reset();
  g.background->showFrenzy();
  music("bgm_frenzy2");
  game_trace::traceEvent("frenzy_start", g.currentTime);
}

void endFrenzy(game_screen::GameScreen& g) {
  g.frenzyMode = false;
  // Counts a wave only where frenzies are the waves, so one started by an attack in another mode
  // adds nothing.
  if (g.passes.frenzyWaves) g.passCounters().add("wave_number");
  g.waves.frenzyTimer.reset();
  g.background->showNormal();
  music("bgm_main");
  g.field->field->x = g.field->field->y = 0;
  game_trace::traceEvent("frenzy_end", g.currentTime);
}

void startEnderWave(game_screen::GameScreen& g) {
  g.enderMode = true;
  g.background->showEnder();
  music("bgm_ender");
  game_trace::traceEvent("ender_start", g.currentTime);
  // The ender must be listed before runWaveLogic reaches its last step in this same call, because
  // an empty list there ends the wave.
  spawnEnderman(g);
}

void endEnderWave(game_screen::GameScreen& g) {
  g.enderMode = false;
  g.passCounters().add("wave_number");
  g.background->showFrenzy();
  music("bgm_bloodmoon");
  g.field->field->x = g.field->field->y = 0;
  game_trace::traceEvent("ender_end", g.currentTime);
}

double left(const rtimer& t) {
  return t.maxtime - t.curtime;
}

}  // namespace

// The steps share one frame and their order matters: a frenzy started in step 1-2 already gets its
// first tick in step 4.
void runWaveLogic(game_screen::GameScreen& g, double dt) {
  State& s = g.waves;
  const play_options::Options& o = g.passes;
  // 1-2. The Normal calm: the swarm on a frame that jumps the wave's end, or
  // a frenzy as it nears.
  if (o.frenzyWaves) {
    if (!g.frenzyMode) {
      s.waveTimer.tick(dt);
      if (s.waveTimer.isFinished()) {
        s.waveTimer.reset();
        createSwarm(g, magicres::createRandomEdgePosition());
      }
    } else {
      // Held at its start throughout a frenzy, so the next calm runs its full length.
      s.waveTimer.reset();
    }
    if (left(s.waveTimer) <= FRENZY_LEAD_MS && !g.frenzyMode) startFrenzy(g);
  }
  // 3. The Virev Erez ender clock.
  if (o.enderWaves) {
    s.enderTimer.tick(dt);
    if (s.enderTimer.isFinished()) s.enderTimer.reset();
    if (left(s.enderTimer) <= ENDER_LEAD_MS && !g.enderMode) startEnderWave(g);
  }
  // 4. The end of a Normal frenzy, or of one an attack started.
  if ((o.frenzyWaves || o.attackFrenzy) && g.frenzyMode) {
    s.frenzyTimer.tick(dt);
    // With bloodMoon the timer still runs, but its end does not stop the frenzy.
    if (s.frenzyTimer.isFinished() && !o.bloodMoon) endFrenzy(g);
  }
  // 5. The end of an ender wave, once the sweep took the last Warpod.
  if (o.enderWaves && g.enderMode && g.field->ender.list.empty()) endEnderWave(g);
}

// A second frenzy restarts the running timer at its present length; it neither adds time nor draws
// a new length.
void receiveFrenzy(game_screen::GameScreen& g) {
  if (g.frenzyMode)
    g.waves.frenzyTimer.reset();
  else
    startFrenzy(g);
}

void createSwarm(game_screen::GameScreen& g, const vector2& at) {
  game_trace::traceEvent("swarm", g.currentTime);
  if (game_trace::noSpawns()) return;
  const double t = g.currentTime;
  const vector2 L = g.field->lightPosition();
  const double reach = L.magnitude();
  // The leader's distance from the light relative to the light's distance from the origin. With
  // the light at (300, 400) and the leader at (300, 0) that is 400 / 500 = 0.8. The guard avoids
  // dividing by zero.
  const double factor = reach > 0 ? L.subtract(at).magnitude() / reach : 1;
  switch (whole(1, 3)) {
    case 1:
      addSpecter(g, at, 4, 1, "swarm");
      break;
    case 2:
      addTendril(g, at, 4, "swarm");
      break;
    default:
      addDarkmite(g, at, 4, false, FOGMITE_SPEED, "swarm");
      break;
  }
  const int lvl = t < 120000 ? 1 : t < 240000 ? 2 : 3;
  const int n = t < 90000    ? whole(2, 4)
                : t < 180000 ? whole(3, 5)
                : t < 240000 ? whole(4, 7)
                             : whole(5, 9);
  // D points from the light out through the leader, so followers start behind it. With the light
  // at (320, 480), the leader at (640, 480) and draws of 100 and 50, one starts at x 740, 50 to
  // the side.
  const vector2 D = at.subtract(L).normalized();
  const vector2 side = D.rotate(90);
  play_field::PlayField& f = *g.field;
  for (int i = 0; i < n; ++i) {
    const vector2 p = at.add(D.cmult(whole(80, 320))).add(side.cmult(whole(-180, 180)));
    auto e = f.createFlickE({lvl, false});
    f.startSpecter(*e, p);
    e->time_factor = factor;
    e->dgroup->setScale(SWARM_FOLLOWER_SCALE);
    f.flick.list.push_back(e);
    game_trace::traceSpawn("enemy_flick", lvl, false, p, std::nullopt, "swarm", g.currentTime);
  }
}

void spawnEnderman(game_screen::GameScreen& g) {
  if (game_trace::noSpawns()) return;
  const vector2 P = magicres::createRandomEdgePosition();
  play_field::PlayField& f = *g.field;
  f.ender.list.push_back(f.createEnderE(P, entity::ENDER_LIVES));
  game_trace::traceSpawn("enemy_ender", std::nullopt, false, P, ENDER_SPEED, "wave", g.currentTime);
}

// ---------------------------------------------------------------------------
// Formations and spirals

void spawnFormation(game_screen::GameScreen& g) {
  game_trace::traceEvent("formation", g.currentTime);
  if (game_trace::noSpawns()) return;
  if (whole(1, 2) == 1) {
    const int n = whole(14, 22);
    const double start = whole(1, 360);
    const vector2 L = g.field->lightPosition();
    const double half = magicres::height() / 2;
    for (int i = 0; i < n; ++i) {
      // Spreads the ring evenly from a random first angle: 18 darkmites stand 20 degrees apart.
      const double a = (start + 360.0 / n * i) * M_PI / 180;
      // Each gets its own distance from the light. At a height of 960 that is 440 to 470; ceil and
      // floor keep the whole-number draw inside the range when half the height is fractional.
      const double d = whole(static_cast<std::int64_t>(std::ceil(half - 40)),
                             static_cast<std::int64_t>(std::floor(half - 10)));
      addDarkmite(g, L.add(vector2(std::cos(a), std::sin(a)).cmult(d)), 1, true, FOGMITE_SPEED,
                  "formation");
    }
  } else {
    const double y = whole(1, 2) == 1 ? magicres::top() : magicres::bottom();
    createSpiralFogSpawner(g, {magicres::CENTER_X, y});
  }
}

// Assigning replaces a spiral still running, so there is at most one at a time.
void createSpiralFogSpawner(game_screen::GameScreen& g, const vector2& at) {
  g.waves.spiral = SpiralSpawner{at};
}

void spawnSpiralFog(game_screen::GameScreen& g, const SpiralSpawner& s) {
  addDarkmite(g, s.at, 1, true, FOGMITE_SPEED, "spiral");
  // Relies on addDarkmite appending to the list: the last entry is the fogmite just made.
  g.field->tap.list.back()->move_behavior =
      enemy_tap::MoveBehavior{.circling = true, .circling_speed = 110, .circling_angle = 80};
}

void runFormations(game_screen::GameScreen& g, double dt) {
  State& s = g.waves;
  // The formation clock stands still during an ender wave, while a spiral already begun below goes
  // on.
  if (g.passes.formations && !g.enderMode) {
    s.formationtimer.tick(dt);
    if (s.formationtimer.isFinished()) {
      spawnFormation(g);
      s.formationtimer.reset();
    }
  }
  if (s.spiral) {
    s.spiral->timer.tick(dt);
    // The spiral's lifetime is checked first, so the frame that ends it spawns nothing more.
    if (s.spiral->timer.isFinished()) {
      s.spiral.reset();
    } else {
      s.spiral->spawnTimer.tick(dt);
      if (s.spiral->spawnTimer.isFinished()) {
        s.spiral->spawnTimer.reset();
        spawnSpiralFog(g, *s.spiral);
      }
    }
  }
}

}  // namespace spawner
