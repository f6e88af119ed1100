// The heads-up display of the game screens: time, points and photons at the
// top, and, where the mode has waves, the wave number at the bottom. Both the
// Normal and the Vovaz Ozude screens build theirs here.
#pragma once

#include <memory>
#include <optional>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/text.h"
#include "foundation/magicres.h"

namespace game_hud {

inline constexpr const char* TIME_ICON = "imgs/ingame/time_icon.png";
inline constexpr const char* PHOTON_ICON = "imgs/inapp/photons_icon.png";
inline constexpr double HUD_FONT_SIZE = 18;
inline constexpr double HUD_ALPHA = 0.6;
inline constexpr double PHOTON_ICON_SCALE = 0.7;

struct Hud {
  // The visible screen the HUD was laid out on. A window that changes shape
  // leaves the open screen's layout as it was, so the texts keep to these
  // rather than to the new bounds, which would put them out of sight.
  magicres::Bounds bounds;
  std::shared_ptr<eng::Image> timeIcon, photonIcon;
  std::shared_ptr<eng::Text> timeText, pointsText, photonsText;
  std::shared_ptr<eng::Text> waveText;  // none in a mode without waves
};

// Builds the texts and icons into `layer`.
Hud build(eng::Group& layer, bool withWave);
// What a frame refreshes: everything, or (while play stands still, on a
// screen that keeps its HUD as play left it) the points and photons only,
// the points text where it stood.
enum class Refresh { All, Score };

// Writes the figures and lays the texts out again (their widths change).
void update(const Hud& hud, double currentTime, double points, double photons,
            std::optional<long long> wave = std::nullopt, Refresh what = Refresh::All);

}  // namespace game_hud
