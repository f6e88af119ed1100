// Drawing the display tree (engine-internal; game code never includes this).
// Every node becomes quads with its full world matrix, so skew, mirroring and
// near-zero squeezes draw as they should; content outside the 640 x 960
// canvas shows in the letterbox margins. The quads go in batches to a draw
// device: a window's GPU, or pixels composited in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class DrawDevice;
class Engine;
class Resources;

// What the last draw did, for tests and measurements.
struct RenderStats {
  int nodes = 0;           // visited, groups included
  int quads = 0;           // emitted
  int culled = 0;          // leaves whose bounds missed the window or the clip
  int geometryCalls = 0;   // batches: the draw calls a GPU gets
  int pagesMade = 0;       // textures made during the draw
  int pages = 0;           // textures held after it
  int glyphsRendered = 0;  // glyphs rendered during the draw
};

class Renderer {
 public:
  // Draws through `device`, which it keeps.
  Renderer(std::unique_ptr<DrawDevice> device, Resources& resources);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears to black and draws the stage, then the overlay, mapped onto the
  // device's whole output with the letterbox of its size. Does not present.
  void draw(Engine& engine);

  Resources& resources() const;
  const RenderStats& stats() const;
  DrawDevice& device() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An RGBA picture in memory, row by row, 4 bytes per pixel in R, G, B, A order.
struct Pixels {
  struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
  };
  int w = 0, h = 0;
  std::vector<std::uint8_t> bytes;

  Pixels() = default;
  Pixels(int width, int height);
  Rgba at(int x, int y) const;  // transparent black outside the picture
  void set(int x, int y, Rgba c);
};

// Draws the engine's tree in memory into a w x h picture (the same pixels a
// window without a GPU shows). `stats`, when given, receives what the draw
// did.
Pixels renderPixels(Engine& engine, int w, int h, RenderStats* stats = nullptr);
// Writes the picture as PNG through a temporary file, so a failed write
// leaves an older file at `path` whole.
bool savePNG(const Pixels& pixels, const std::string& path);
// Draws the tree at the screen's pixel size and saves it.
bool saveScreenshotPNG(Engine& engine, const std::string& path);

}  // namespace eng
