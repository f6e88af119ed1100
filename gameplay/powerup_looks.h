// How the power-ups look and when their blasts land, wherever they are set
// off: the Light Bomb's glow, the Electroblast's spiral, backdrop and white
// flash, and the Flares' freeze and flash. A game screen and an almanac page
// show them alike; each passes its own layers and lifetime, and is told
// through `onBlast` when the blast is due, so it can queue it for its own
// resolver (field_blasts) with its own kill sink.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"
#include "gameplay/play_field.h"

namespace powerup_looks {

inline constexpr const char* NOVA_GLOW_IMAGE = "imgs/nova_glow.png";
inline constexpr const char* SUPERNOVA_GLOW_IMAGE = "imgs/supernova_glow.png";
inline constexpr const char* SUPERNOVA_SPIRAL_IMAGE = "imgs/supernova_spiral.png";
inline constexpr const char* REPEL_BACKDROP = "imgs/bg_repel.jpg";
// The Light Bomb's glow: it starts growing after 16 ms, and the kill is due
// when it has shone a second.
inline constexpr double GLOW_START_MS = 16;
inline constexpr double GLOW_GROW_MS = 600;
inline constexpr double GLOW_FADE_AT_MS = 816;
inline constexpr double GLOW_FADE_MS = 500;
inline constexpr double GLOW_SCALE = 9;
inline constexpr double BLAST_DELAY_MS = 1000 + GLOW_START_MS;
inline constexpr double DEFAULT_BLAST_RADIUS = 300;
// The Electroblast strikes when its glow has grown.
inline constexpr double SUPERNOVA_BLAST_MS = 800;
// A Flare's kill comes when its flash has been gone a while.
inline constexpr double FLARE_MS = 1360;

// Tween settings the looks are made of.
eng::TweenOpts timed(double ms, double delay = 0, eng::Ease ease = eng::Ease::Linear);
eng::TweenProps alphaTo(double a);
eng::TweenProps scaleTo(double s);

// A white rectangle over the whole visible screen in `layer`, at alpha 0.
std::shared_ptr<eng::Rect> whiteScreen(eng::Group& layer, double scale);

// The Light Bomb's glow at `c`: it grows to 9 times its size and fades.
void showBlastGlow(eng::Group& layer, entity::Lifetime& life, const vector2& c);

// Where the Electroblast draws: its glow and spiral, its white flash, and
// its backdrop under the creatures.
struct SupernovaLayers {
  eng::Group* glow;
  eng::Group* flash;
  eng::Group* backdrop;
  std::string backdropImage = REPEL_BACKDROP;
};
// The Electroblast at `at`. `onBlast` runs 800 ms on, as the white flash
// rises; `onEnd` when the glow has shrunk away (3 s after the tap).
void showSupernova(const SupernovaLayers& layers, entity::Lifetime& life, const vector2& at,
                   std::function<void()> onBlast, std::function<void()> onEnd = {});

// A Flare of kind "tap", "flick" or "slash": freezes now every live creature
// of that kind above level 0 (a frozen Specter's head shows one more damage
// step), flashes white in `flash`, and runs `onBlast` 1360 ms on.
void freezeForFlare(play_field::PlayField& f, const std::string& kind);
void showFlare(eng::Group& flash, entity::Lifetime& life, std::function<void()> onBlast);

}  // namespace powerup_looks
