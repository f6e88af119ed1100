// The seam between the engine and the machine it runs on. Two backends
// implement it: SDL (a window, the mixer, the real clock) and headless (a
// virtual clock, injected input, recorded output).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/screen.h"
#include "engine/timer.h"

namespace eng {

class Engine;
class AudioOut;
class NativeHost;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual double nowMs() = 0;
  virtual std::int64_t epochSeconds() = 0;
  virtual LocalDate localDate(std::int64_t epochSeconds) = 0;
  // The inverse of localDate: the epoch second at which this calendar reads
  // `date`.
  virtual std::int64_t epochOfLocalDate(const LocalDate& date) = 0;
  virtual Screen screen() const = 0;
  // Turns waiting OS events into engine input (touches, keys, tilt, system events).
  virtual void pollEvents(Engine& engine) = 0;
  // Draws the display tree and shows it (headless: nothing).
  virtual void present(Engine& engine) = 0;
  // Waits until the next frame is due (headless: moves the virtual clock).
  virtual void waitNextFrame(double frameMs) = 0;
  virtual AudioOut& audioOut() = 0;
  virtual NativeHost& nativeHost() = 0;
  // How text is measured: real fonts (windows) or fixed metrics (headless).
  virtual bool fixedTextMetrics() const = 0;
};

}  // namespace eng
