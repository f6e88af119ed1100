// Full-screen layers drawn in memory, as headless screenshots and windows
// without a GPU draw them: the game's background (foundation/shiftingbg)
// crossfading between its themes, and one full-screen picture translucent
// against the same picture opaque.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/yardstick.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/software_device.h"
#include "foundation/shiftingbg.h"

namespace {

constexpr double kFrameMs = 33;

// crossfade_vs_blend: one frame of the normal background fading into the
// red one (or back), its ambiance rising, against the yardstick.
void BM_ThemeCrossfade(benchmark::State& state) {
  eng::setLogEcho(false);
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  eng::HeadlessApp app(o);
  auto bg = shiftingbg::create();
  app.engine().stage().insert(bg);
  eng::Renderer renderer(eng::makeSoftwareDevice(640, 960), app.engine().resources());
  long frames = 0;
  bool red = false;
  timeAgainstBlend(state, "crossfade", [&] {
    // A new crossfade whenever the last one is done, so every frame is one.
    if (frames++ % 30 == 0) {
      red = !red;
      if (red)
        bg->showFrenzy();
      else
        bg->showNormal();
    }
    bg->tick(kFrameMs);
    app.step(1);
    renderer.draw(app.engine());
  });
  state.counters["red_alpha"] = bg->redImage->alpha;
}
BENCHMARK(BM_ThemeCrossfade)->Unit(benchmark::kMicrosecond);

// The night background over the whole screen at full alpha, then at half;
// half_vs_opaque compares the two.
void BM_TranslucentFullScreenPicture(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  eng::setLogEcho(false);
  eng::HeadlessApp app;
  auto picture = eng::Image::make(&app.engine().stage(), shiftingbg::NORMAL_IMAGE, 640, 960);
  picture->x = 320;
  picture->y = 480;
  eng::Renderer renderer(eng::makeSoftwareDevice(640, 960), app.engine().resources());
  renderer.draw(app.engine());
  double opaqueNs = 0, halfNs = 0;
  for (auto _ : state) {
    picture->alpha = 1;
    const auto t0 = Clock::now();
    renderer.draw(app.engine());
    const auto t1 = Clock::now();
    picture->alpha = 0.5;
    renderer.draw(app.engine());
    const auto t2 = Clock::now();
    opaqueNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    halfNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  if (opaqueNs <= 0 || n <= 0) return;
  state.counters["half_vs_opaque"] = halfNs / opaqueNs;
  state.counters["opaque_us"] = opaqueNs / n / 1000;
  state.counters["half_us"] = halfNs / n / 1000;
}
BENCHMARK(BM_TranslucentFullScreenPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
