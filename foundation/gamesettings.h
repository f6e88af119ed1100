// Build switches. Every switch is off in every build we ship; turning one on
// is a local change for a debugging or recording session, never a setting the
// player sees.
#pragma once

#include <optional>

namespace gamesettings {

inline constexpr const char* VERSION_NUMBER = "v2014.09.18";

// The main menu shows VERSION_NUMBER at its bottom.
inline constexpr bool SHOW_VERSION_NUMBER = false;
// Clean footage for trailers: the intro scenes lose their skip button and the
// title screen shows black instead of its art and texts.
inline constexpr bool RECORDING_MODE = false;
// Lets the desktop simulator ("Win") count as Android, so the game-services
// button and the back key can be tried without a phone.
inline constexpr bool DEBUG = false;
// Debug buttons on the achievements and upgrades screens.
inline constexpr bool CHEATS_ENABLED = false;
// Debug buttons and aids in the Vovaz Ozude game.
inline constexpr bool KESTO_MODE = false;
// Debug buttons on the main menu and in the versus game.
inline constexpr bool NIRBO_MODE = false;
// No game-services sign-in at start-up and no game-services button.
inline constexpr bool NO_GOOGLE = false;

// The debug switches as the screens read them: the build's own value unless
// a test stands another in (none puts the build's back).
bool cheatsEnabled();
bool nirboMode();
void overrideCheats(std::optional<bool> on);
void overrideNirbo(std::optional<bool> on);

}  // namespace gamesettings
