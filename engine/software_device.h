// Drawing in memory (engine-internal). Every textured quad is filled as an
// affine image of its texture rectangle, sampled bilinearly and clipped to
// the output, so a picture of any size, turned by any angle, scaled,
// mirrored or reaching far past the edges lands where its matrix puts it;
// untextured shapes are filled by pixman. A frame's batches are worked out
// as they come and filled in bands of rows: on one thread at end(), on a few
// while the frame is still being drawn (its clear from begin(), each band's
// ops as they come, in the order drawn), end() waiting for the rest; every
// pixel comes out the same however many threads there are and whenever
// they get to it. Translucent layers cost about what opaque ones do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/draw_device.h"
#include "engine/render.h"

namespace eng {

class SoftwareDevice : public DrawDevice {
 public:
  // `threads` 0: as many as suit the machine.
  SoftwareDevice(int w, int h, int threads = 0);
  ~SoftwareDevice() override;
  SoftwareDevice(const SoftwareDevice&) = delete;
  SoftwareDevice& operator=(const SoftwareDevice&) = delete;

  // Later frames draw at this size.
  void resize(int w, int h);
  int width() const;
  int height() const;
  int threads() const;
  // The last frame as 32-bit words 0xAARRGGBB (opaque), row after row.
  const std::uint32_t* pixels() const;
  Pixels toPixels() const;
  // Bytes held in scaled copies of pictures.
  std::size_t scaledCopyBytes() const;

  bool begin(int& outputW, int& outputH) override;
  void draw(const DrawBatch& batch) override;
  void end() override;
  int maxPageSize() const override;
  PageId createPage(int w, int h, PageFormat format, PageFilter filter) override;
  void destroyPage(PageId page) override;
  void updatePage(PageId page, int x, int y, int w, int h, const void* pixels, int pitch) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A device drawing into a w x h picture in memory, for headless screenshots
// and benchmarks.
std::unique_ptr<SoftwareDevice> makeSoftwareDevice(int w, int h);

}  // namespace eng
