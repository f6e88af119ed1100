// The credits: the credits art over the animated background, a button that
// opens the maker's page in the device's app store, and the way back to the
// main menu: the back button straight, the back key through the loading hop.
// Opened with no parameters by the main menu's CREDITS item.
#pragma once

#include <memory>
#include <string>

#include "foundation/stagehand.h"

namespace screen_credits {

inline constexpr const char* NAME = "screen_credits";
inline constexpr const char* CREDITS_IMAGE = "imgs/credits/credits.png";
inline constexpr const char* MAKER_ICON = "imgs/credits/qfn.png";
inline constexpr const char* MAKER_GLOW = "imgs/credits/qfn_glow.png";
inline constexpr const char* MAKER_LABEL = "Made by quillfen Inc.";
inline constexpr double MAKER_LABEL_SIZE = 30;
inline constexpr double CREDITS_ABOVE_CENTRE = 40;
inline constexpr double MAKER_DX = 40, MAKER_DY = 256;
// The maker's pages in the two app stores (settings).
inline constexpr const char* MAKER_PAGE_ANDROID =
    "https://play.google.com/store/apps/developer?id=quillfen+Inc.";
inline constexpr const char* MAKER_PAGE_IOS = "https://apps.apple.com/us/developer/quillfen-inc/";

std::unique_ptr<SceneModule> makeModule();

// The maker's page on the store of the platform the game runs on.
std::string makerPageFor(bool android);

}  // namespace screen_credits
