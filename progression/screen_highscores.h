// The best results screen: for Normal, Virev Erez and Vovaz Ozude, the
// longest survival, the most points and the most kills of one game, as the
// game screens saved them in hs (a value never saved reads 0). The
// "Global Leaderboards" button opens the game services' boards. Opening the
// screen posts the number of unlocked achievements.
//
// The back button changes straight to the main menu; the back key (Android)
// goes there once, through the loading scene.
#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/stagehand.h"

namespace screen_highscores {

inline constexpr const char* NAME = "screen_highscores";

struct Mode {
  const char* key;
  const char* name;
  double iconWidth;
};
inline constexpr std::array<Mode, 3> MODES = {
    {{"normal", "Normal", 218}, {"frenzy", "Virev Erez", 197}, {"evsun", "Vovaz Ozude", 191}}};

// Each mode's band is this share of the visible height; the three together
// are centred in it.
inline constexpr double BAND_SHARE = 0.28;
// The icon's centre from the visible screen's left edge, and the texts' left
// edge from the icon's centre.
inline constexpr double ICON_X = 250;
inline constexpr double TEXT_DX = 120;

struct ModeTexts {
  std::string time;    // "00:00:00.00"
  std::string title;   // "Best Time in Normal Mode"
  std::string points;  // "Highest points earned: 1,234,567"
  std::string kills;   // "Most shadows killed: 999"
};
ModeTexts textsFor(const nlohmann::json& record, const Mode& mode);

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_highscores
