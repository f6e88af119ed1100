// A software renderer drawing into a 640 x 960 picture, for the benchmarks
// that time a drawn frame.
#pragma once

#include <SDL.h>

class SoftwareTarget {
 public:
  SoftwareTarget() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 640, 960, 32, SDL_PIXELFORMAT_RGBA32);
    sdl_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  }
  ~SoftwareTarget() {
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  SoftwareTarget(const SoftwareTarget&) = delete;
  SoftwareTarget& operator=(const SoftwareTarget&) = delete;
  SDL_Renderer* sdl() const { return sdl_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
};
