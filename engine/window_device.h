// The draw device of a window (engine-internal). With a GPU the batches go
// to SDL_RenderGeometry; a software renderer instead gets the frame drawn in
// memory and shown as one picture, since SDL's own triangle filler cannot
// take big turned pictures (it crashes or shifts them once they reach past
// the window's edges).
#pragma once

#include <memory>

#include "engine/draw_device.h"

struct SDL_Renderer;

namespace eng {

// With `compositor` (or on SDL's software renderer, whose triangle filler
// must never see our batches) the frame is drawn in memory and shown as one
// picture; otherwise the batches go to the renderer.
std::unique_ptr<DrawDevice> makeWindowDevice(SDL_Renderer* sdl, bool compositor);
// Batches straight to SDL_RenderGeometry, whatever the renderer: a window's
// GPU, or (for measurements only) SDL's own software filler.
std::unique_ptr<DrawDevice> makeGeometryDevice(SDL_Renderer* sdl);
// Whether SDL fills this renderer's pixels on the CPU.
bool isSoftwareRenderer(SDL_Renderer* sdl);

}  // namespace eng
