// A small scene that shows the engine at work until the game's own screens
// open at start-up: a background over the whole window, shapes, tweens, a
// sprite, text, touch and sound. Every object carries a "demo." tag.
#pragma once

namespace eng {
class Engine;
}

namespace app {

// The demo sprite sheet: eight 64 x 64 frames in one row.
inline constexpr const char* kDemoSheet = "imgs/demo_sheet.png";
inline constexpr int kDemoFrameSize = 64;
inline constexpr int kDemoFrames = 8;

void openDemoScene(eng::Engine& engine);

}  // namespace app
