// Display names of the modes, the creatures and the power-ups.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace strdb {

inline constexpr std::string_view mode_normal = "Normal";
inline constexpr std::string_view mode_frenzy = "Virev Erez";
inline constexpr std::string_view mode_evsun = "Vovaz Ozude";
inline constexpr std::string_view enemy_tap = "Darkmite";
inline constexpr std::string_view enemy_flick = "Specter";
inline constexpr std::string_view enemy_slash = "Tendril";
inline constexpr std::string_view enemy_ender = "Warpod";
inline constexpr std::string_view enemy_fogmite = "Fogmite";
inline constexpr std::string_view powerup_nova = "Light Bomb";
inline constexpr std::string_view powerup_supernova = "Electroblast";
inline constexpr std::string_view powerup_wipeout_tap = "Darkmite Flare";
inline constexpr std::string_view powerup_wipeout_flick = "Specter Flare";
inline constexpr std::string_view powerup_wipeout_slash = "Tendril Flare";

// The same names by key, for code that builds the key ("powerup_" + id).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 13> entries{{
    {"mode_normal", mode_normal},
    {"mode_frenzy", mode_frenzy},
    {"mode_evsun", mode_evsun},
    {"enemy_tap", enemy_tap},
    {"enemy_flick", enemy_flick},
    {"enemy_slash", enemy_slash},
    {"enemy_ender", enemy_ender},
    {"enemy_fogmite", enemy_fogmite},
    {"powerup_nova", powerup_nova},
    {"powerup_supernova", powerup_supernova},
    {"powerup_wipeout_tap", powerup_wipeout_tap},
    {"powerup_wipeout_flick", powerup_wipeout_flick},
    {"powerup_wipeout_slash", powerup_wipeout_slash},
}};

// The name under key; nothing for a key that has none.
std::optional<std::string_view> get(std::string_view key);

}  // namespace strdb
