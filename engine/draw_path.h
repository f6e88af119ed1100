// How a window draws (engine-internal apart from the choice itself): through
// SDL's accelerated renderer, batch by batch, or through the engine's own
// compositor, the finished frame shown as one picture. A real GPU is worth
// the batches; a GL that rasterises on the processor (llvmpipe and its kin,
// what a machine without a GPU driver or a virtual display gets) costs about
// twice the compositor's processor time, and its driver alone holds tens of
// megabytes, so such a window takes the compositor and never loads that GL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Renderer;
struct SDL_Window;

namespace eng {

enum class DrawPath {
  Auto,        // the compositor when the accelerated renderer is a software one
  Gpu,         // SDL's accelerated renderer, whatever it is
  Compositor,  // the engine's compositor
};

std::optional<DrawPath> drawPathNamed(std::string_view name);  // "auto", "gpu", "compositor"
const char* drawPathName(DrawPath path);

// What SDL says of a renderer.
struct RendererFacts {
  bool known = false;
  std::string name;         // SDL's name of the renderer ("opengl", "software", ...)
  std::uint32_t flags = 0;  // SDL_RendererFlags
  std::string glRenderer;   // GL_RENDERER of a GL renderer's context; empty otherwise
  std::string silence;      // why nothing is known of a renderer that should be there
};

// Whether the renderer fills its pixels on the processor: SDL's software
// renderer, or a GL whose renderer string names a software rasteriser.
bool rastersOnCpu(const RendererFacts& facts);

// The renderer a window opens and the path it draws by.
struct WindowRenderer {
  SDL_Renderer* sdl = nullptr;
  bool compositor = false;
  std::string report;  // the path and why, for the start-up line
};

// What SDL's accelerated renderer is, asked of a child process that opens it
// on a hidden window, so a software GL never loads in this one. Call it
// before SDL starts its video here; unknown (not `known`) when it cannot
// tell.
RendererFacts probeAcceleratedRenderer();

// Makes the window's renderer for the path asked for; Auto decides by the
// probe's answer, or when that is unknown by opening the accelerated
// renderer here.
WindowRenderer openWindowRenderer(SDL_Window* window, DrawPath path, const RendererFacts& probed);

}  // namespace eng
