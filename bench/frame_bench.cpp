// The cost of one frame of a busy screen: 1,000 display objects (pictures,
// rectangles, texts and sprites in groups) with 300 tweens running, a finger
// moving and a HUD counter changing. Measured headless (no drawing), drawn by
// SDL's software renderer into a 640 x 960 target, and against the same
// triangles sent straight to SDL, so the renderer's own cost shows as a ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/software_target.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/render.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "engine/tween.h"

namespace {

constexpr int kGroups = 20, kPerGroup = 50;  // 1,000 leaves
constexpr int kTweens = 300;
constexpr int kPictures = 4;

void writePicture(const std::string& path, int w, int h, int seed) {
  eng::Pixels p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.set(x, y,
            {static_cast<std::uint8_t>(x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
             static_cast<std::uint8_t>(seed * 60),
             static_cast<std::uint8_t>((x + y) % 2 ? 255 : 200)});
  eng::savePNG(p, path);
}

class Scene {
 public:
  Scene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veyra-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) assets_ = pattern;
    std::filesystem::create_directories(assets_ + "/imgs");
    const int sizes[kPictures][2] = {{32, 32}, {48, 48}, {64, 64}, {24, 40}};
    for (int i = 0; i < kPictures; ++i) writePicture(picture(i), sizes[i][0], sizes[i][1], i);
    writePicture(assets_ + "/imgs/sheet.png", 128, 64, 3);

    eng::HeadlessOptions o;
    o.assetsDir = assets_;
    app_ = std::make_unique<eng::HeadlessApp>(o);
    build();
  }
  ~Scene() {
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(assets_, ec);
  }

  eng::HeadlessApp& app() { return *app_; }

  // Input, then timers, tweens, sprites and frame listeners, as a window frame.
  void frame(bool changeHud) {
    ++frames_;
    app_->touch(eng::TouchPhase::Moved, 1, 100 + frames_ % 400, 300 + frames_ % 300);
    if (changeHud) hud_->setText("Time " + std::to_string(frames_));
    app_->step(1);
  }

 private:
  std::string picture(int i) const { return assets_ + "/imgs/p" + std::to_string(i) + ".png"; }

  void build() {
    eng::Engine& e = app_->engine();
    auto backdrop = eng::Rect::makeFromEdges(&e.stage(), -100, -100, 840, 1160);
    backdrop->setFillColor(22, 7, 102);
    auto sheet = eng::ImageSheet::load(assets_ + "/imgs/sheet.png", eng::SheetSpec{32, 32, 8});
    std::vector<std::shared_ptr<eng::Node>> leaves;
    for (int g = 0; g < kGroups; ++g) {
      auto group = eng::Group::make(&e.stage());
      group->x = 80 + (g % 4) * 160;
      group->y = 100 + (g / 4) * 190;
      for (int i = 0; i < kPerGroup; ++i) {
        const double x = (i % 10) * 14 - 63, y = (i / 10) * 30 - 60;
        std::shared_ptr<eng::Node> n;
        const int kind = i % 20;
        if (kind < 8) {
          n = eng::Image::make(group.get(), picture(i % kPictures));
        } else if (kind < 14) {
          auto r = eng::Rect::make(group.get(), 0, 0, 20 + i % 3 * 10, 20);
          r->setFillColor(200, 40 + i, 90);
          n = r;
        } else if (kind < 17) {
          n = eng::Text::make(group.get(), "Wave " + std::to_string(i), 0, 0, "Monda", 18);
        } else {
          auto s =
              eng::Sprite::make(group.get(), sheet, {eng::Sequence::range("main", 1, 8, 800, 0)});
          s->play();
          n = s;
        }
        n->x = x;
        n->y = y;
        leaves.push_back(n);
      }
    }
    hud_ = eng::Text::make(&e.stage(), "Time 0", 320, 40, "Monda", 30);
    // Long tweens keep running for the whole measurement, writing every frame;
    // the turning ones turn about 3 degrees a frame.
    for (int i = 0; i < kTweens; ++i) {
      eng::TweenProps p;
      if (i % 3 == 0) p.rotation = 1e8;
      if (i % 3 == 1) p.x = leaves[i * 3]->x + 50;
      if (i % 3 == 2) p.alpha = 0.2;
      eng::TweenOpts opts;
      opts.time = 1e9;
      e.tweens().to(leaves[i * 3], p, opts);
    }
    app_->touch(eng::TouchPhase::Began, 1, 100, 300);
  }

  std::string assets_;
  std::unique_ptr<eng::HeadlessApp> app_;
  std::shared_ptr<eng::Text> hud_;
  int frames_ = 0;
};

// The triangles of one recorded frame, sent the way a hand-written SDL loop
// would: one call per batch, clip and blend set only when they change.
class RawFrame {
 public:
  explicit RawFrame(std::vector<eng::RecordedBatch> batches) : batches_(std::move(batches)) {
    for (const auto& b : batches_) {
      std::vector<SDL_Vertex> v(b.vertices.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        const eng::DrawVertex& d = b.vertices[i];
        v[i] = SDL_Vertex{{d.x, d.y}, {d.r, d.g, d.b, d.a}, {d.u, d.v}};
      }
      vertices_.push_back(std::move(v));
    }
  }

  void draw(SDL_Renderer* sdl) const {
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
    for (std::size_t i = 0; i < batches_.size(); ++i) {
      const auto& b = batches_[i];
      const SDL_Rect want{b.clipX, b.clipY, b.clipW, b.clipH};
      if (b.clipped != clipped || (b.clipped && !SDL_RectEquals(&want, &clip))) {
        SDL_RenderSetClipRect(sdl, b.clipped ? &want : nullptr);
        clipped = b.clipped;
        clip = want;
      }
      const SDL_BlendMode mode = b.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
      if (b.texture)
        SDL_SetTextureBlendMode(b.texture, mode);
      else
        SDL_SetRenderDrawBlendMode(sdl, mode);
      SDL_RenderGeometry(sdl, b.texture, vertices_[i].data(), static_cast<int>(vertices_[i].size()),
                         b.indices.data(), static_cast<int>(b.indices.size()));
    }
    SDL_RenderFlush(sdl);
  }

  std::size_t batches() const { return batches_.size(); }

 private:
  std::vector<eng::RecordedBatch> batches_;
  std::vector<std::vector<SDL_Vertex>> vertices_;
};

// One frame into the scene, so turned objects are turned in the copy too.
RawFrame record(Scene& scene, eng::Renderer& renderer) {
  scene.frame(false);
  std::vector<eng::RecordedBatch> recorded;
  renderer.recordBatches(&recorded);
  renderer.draw(scene.app().engine());
  renderer.recordBatches(nullptr);
  return RawFrame(std::move(recorded));
}

void BM_FrameHeadless(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.frame(true);
  state.counters["tweens"] = static_cast<double>(scene.app().engine().tweens().count());
}
BENCHMARK(BM_FrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_FrameDrawnSoftware(benchmark::State& state) {
  Scene scene;
  SoftwareTarget target;
  if (!target.sdl()) {
    state.SkipWithError("no software renderer");
    return;
  }
  eng::Renderer renderer(target.sdl(), scene.app().engine().resources());
  for (auto _ : state) {
    scene.frame(true);
    renderer.draw(scene.app().engine());
    SDL_RenderFlush(target.sdl());
  }
  state.counters["quads"] = renderer.stats().quads;
  state.counters["geometry_calls"] = renderer.stats().geometryCalls;
}
BENCHMARK(BM_FrameDrawnSoftware)->Unit(benchmark::kMicrosecond);

void BM_RawGeometrySoftware(benchmark::State& state) {
  Scene scene;
  SoftwareTarget target;
  if (!target.sdl()) {
    state.SkipWithError("no software renderer");
    return;
  }
  eng::Renderer renderer(target.sdl(), scene.app().engine().resources());
  const RawFrame raw = record(scene, renderer);
  for (auto _ : state) raw.draw(target.sdl());
  state.counters["geometry_calls"] = static_cast<double>(raw.batches());
}
BENCHMARK(BM_RawGeometrySoftware)->Unit(benchmark::kMicrosecond);

// The renderer's draw against the raw replay of its own triangles, taken in
// turn on one unchanging frame so both send exactly the same work and see the
// same machine load. draw_ratio = draw / raw.
void BM_DrawOverheadRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scene scene;
  SoftwareTarget target;
  if (!target.sdl()) {
    state.SkipWithError("no software renderer");
    return;
  }
  eng::Renderer renderer(target.sdl(), scene.app().engine().resources());
  const RawFrame raw = record(scene, renderer);

  double drawNs = 0, rawNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    renderer.draw(scene.app().engine());
    SDL_RenderFlush(target.sdl());
    const auto t1 = Clock::now();
    raw.draw(target.sdl());
    const auto t2 = Clock::now();
    drawNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  if (rawNs > 0) state.counters["draw_ratio"] = drawNs / rawNs;
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["draw_us"] = drawNs / n / 1000;
    state.counters["raw_us"] = rawNs / n / 1000;
  }
}
BENCHMARK(BM_DrawOverheadRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
