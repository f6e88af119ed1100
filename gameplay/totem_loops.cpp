/*
 * Turns the light's auras and its distance to the fields into four volumes and hands them to the
 * engine's channels. startTotemLoops sets all four loops playing in silence, so updateTotemLoops
 * only has to change volumes and never starts a sound. totemLoopVolumes does the arithmetic
 * without touching the audio; the update stores its result in kit.loopVolume, which loopsRecord
 * reads back.
 */
#include "gameplay/totem_loops.h"

#include <limits>

#include "engine/engine.h"
#include "foundation/raudio.h"
#include "gameplay/totem_auras.h"

namespace totem_kit {

namespace {

using totem::TOTEM_TYPE;

// The loops below run from the first channel to the last and use the distance from the first as
// the index into kit.loopVolume, so the four channels must stay consecutive and in the order of
// totemLoopVolumes' result.
constexpr int kFirstChannel = Raudio::CHANNEL_TOTEM_EMBER_SOUL;
constexpr int kLastChannel = Raudio::CHANNEL_TOTEM_CIRCLEOFPROTECTION_FIELD;

double auraAlpha(const glow::Light& light, int kind) {
  const auto* auras = totem_auras::findAuras(light);
  return auras ? auras->getTotemRatio(kind).second : 0;
}

bool haveAudio() {
  return eng::Engine::hasCurrent();
}

}  // namespace

std::array<double, 4> totemLoopVolumes(const TotemKit& kit, double sfxLevel) {
  std::array<double, 4> v{0, 0, 0, 0};
  const glow::Light* light = kit.host.light();
  if (!light) return v;
  const double base = LOOP_LOUDNESS * sfxLevel;
  const vector2 at(light->x, light->y);
  v[0] = auraAlpha(*light, TOTEM_TYPE::EMBER_SOUL) * base;
  v[1] = auraAlpha(*light, TOTEM_TYPE::VORTEX) * base;
  double nearest = std::numeric_limits<double>::infinity();
  double holeRadius = 0;
  for (const auto& h : kit.powerup_vortices) {
    if (!h) continue;
    const double d = h->center().subtract(at).magnitude();
    if (d < nearest) {
      nearest = d;
      holeRadius = h->radius;
    }
  }
  // Falls off in a straight line to silence at three radii: with a radius of 100 and the light 150
  // away, the factor is 1 - 150/300 = 0.5. The radius test also covers having no vortex and keeps
  // the division from zero.
  if (holeRadius > 0 && nearest <= 3 * holeRadius) v[2] = (1 - nearest / (3 * holeRadius)) * base;
  const double protection = auraAlpha(*light, TOTEM_TYPE::CIRCLE_OF_PROTECTION);
  // The light's own aura outranks the fields, which count only while it is at 0. The first field
  // in list order that holds the light then sets the volume.
  if (protection > 0) {
    v[3] = protection * base;
  } else {
    for (const auto& f : kit.powerup_circleofprotections) {
      if (!f) continue;
      const double d = f->center().subtract(at).magnitude();
      if (d < CIRCLE_OF_PROTECTION_FIELD_R) {
        v[3] = (1 - d / CIRCLE_OF_PROTECTION_FIELD_R) * base;
        break;
      }
    }
  }
  return v;
}

void startTotemLoops(TotemKit& kit) {
  if (!haveAudio()) return;
  for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) {
    eng::audio().setVolume(ch, 0);
    kit.loopVolume[ch - kFirstChannel] = 0;
  }
  if (!Raudio::hasCurrent()) return;
  const std::pair<int, const char*> loops[] = {
      {Raudio::CHANNEL_TOTEM_CIRCLEOFPROTECTION_FIELD, "sfx_totem_circleofprotection_aura"},
      {Raudio::CHANNEL_TOTEM_EMBER_SOUL, "sfx_totem_embersoul_aura"},
      {Raudio::CHANNEL_TOTEM_VORTEX_AURA, "sfx_totem_vortex_aura"},
      {Raudio::CHANNEL_TOTEM_VORTEX_FIELD, "sfx_totem_vortex_field"},
  };
  for (const auto& [ch, key] : loops) raudio().playSfx(key, {.channel = ch, .loops = -1});
  // Playing may reset a channel's volume; the loops start silent.
  for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) eng::audio().setVolume(ch, 0);
}

void pauseTotemLoops(TotemKit&) {
  if (!haveAudio()) return;
  for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) eng::audio().pause(ch);
}

void resumeTotemLoops(TotemKit&) {
  if (!haveAudio()) return;
  for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) eng::audio().resume(ch);
}

void stopTotemLoops(TotemKit& kit) {
  if (!haveAudio()) return;
  for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) {
    eng::audio().setVolume(ch, 0);
    eng::audio().stop(ch);
    kit.loopVolume[ch - kFirstChannel] = 0;
  }
}

void updateTotemLoops(TotemKit& kit) {
  // Once the kit is cleaned the channels are left alone, so a late frame cannot raise a volume
  // that stopTotemLoops has set to 0.
  if (!haveAudio() || kit.cleaned()) return;
  const auto v = totemLoopVolumes(kit, kit.host.sfxLevel());
  for (int i = 0; i < 4; ++i) {
    kit.loopVolume[i] = v[static_cast<std::size_t>(i)];
    eng::audio().setVolume(kFirstChannel + i, kit.loopVolume[i]);
  }
}

nlohmann::ordered_json loopsRecord(const TotemKit* kit) {
  nlohmann::ordered_json loops = nlohmann::ordered_json::object();
  for (int ch = kFirstChannel; ch <= kLastChannel; ++ch) {
    const double volume = kit ? kit->loopVolume[ch - kFirstChannel] : 0;
    // The engine is checked first, so the record can be built without one; playing is then false.
    const bool playing = eng::Engine::hasCurrent() && eng::audio().isPlaying(ch);
    loops[std::to_string(ch)] = {{"volume", volume}, {"playing", playing}};
  }
  return loops;
}

}  // namespace totem_kit
