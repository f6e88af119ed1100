// The cost of one frame of a busy screen: 1,000 display objects (pictures,
// rectangles, texts and sprites in groups) with 300 tweens running, a finger
// moving and a HUD counter changing. Measured headless (no drawing), drawn in
// memory into a 640 x 960 target, and against the same batches sent straight
// to the compositor, so the renderer's own cost shows as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/render.h"
#include "engine/shapes.h"
#include "engine/software_device.h"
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

// A device that keeps a copy of every batch it is sent, so a measurement can
// replay exactly the same work straight into the compositor.
class RecordingDevice : public eng::DrawDevice {
 public:
  explicit RecordingDevice(eng::SoftwareDevice& into) : into_(into) {}
  struct Batch {
    eng::PageId page;
    bool additive;
    eng::ClipRect clip;
    std::vector<eng::DrawQuad> quads;
  };
  std::vector<Batch> batches;

  bool begin(int& w, int& h) override { return into_.begin(w, h); }
  void draw(const eng::DrawBatch& b) override {
    batches.push_back({b.page, b.additive, b.clip, {b.quads.begin(), b.quads.end()}});
    into_.draw(b);
  }
  void end() override { into_.end(); }
  int maxPageSize() const override { return into_.maxPageSize(); }
  eng::PageId createPage(int w, int h, eng::PageFormat f, eng::PageFilter filter) override {
    return into_.createPage(w, h, f, filter);
  }
  void destroyPage(eng::PageId p) override { into_.destroyPage(p); }
  void updatePage(eng::PageId p, int x, int y, int w, int h, const void* px, int pitch) override {
    into_.updatePage(p, x, y, w, h, px, pitch);
  }

 private:
  eng::SoftwareDevice& into_;
};

// The batches of one recorded frame, sent the way a hand-written loop over
// the compositor would.
class RawFrame {
 public:
  RawFrame(eng::SoftwareDevice& device, std::vector<RecordingDevice::Batch> batches)
      : device_(device), batches_(std::move(batches)) {}
  void draw() const {
    int w = 0, h = 0;
    device_.begin(w, h);
    for (const auto& b : batches_) device_.draw({b.page, b.additive, b.clip, b.quads});
    device_.end();
  }
  std::size_t batches() const { return batches_.size(); }

 private:
  eng::SoftwareDevice& device_;
  std::vector<RecordingDevice::Batch> batches_;
};

void BM_FrameHeadless(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.frame(true);
  state.counters["tweens"] = static_cast<double>(scene.app().engine().tweens().count());
}
BENCHMARK(BM_FrameHeadless)->Unit(benchmark::kMicrosecond);

void BM_FrameDrawnSoftware(benchmark::State& state) {
  Scene scene;
  eng::Renderer renderer(eng::makeSoftwareDevice(640, 960), scene.app().engine().resources());
  for (auto _ : state) {
    scene.frame(true);
    renderer.draw(scene.app().engine());
  }
  state.counters["quads"] = renderer.stats().quads;
  state.counters["geometry_calls"] = renderer.stats().geometryCalls;
}
BENCHMARK(BM_FrameDrawnSoftware)->Unit(benchmark::kMicrosecond);

// The renderer's draw against a replay of the batches it sent, taken in turn
// on one unchanging frame so both do exactly the same compositing and see
// the same machine load. draw_ratio = draw / raw.
void BM_DrawOverheadRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Scene scene;
  eng::SoftwareDevice memory(640, 960);
  auto recorder = std::make_unique<RecordingDevice>(memory);
  RecordingDevice* recording = recorder.get();
  eng::Renderer renderer(std::move(recorder), scene.app().engine().resources());
  scene.frame(false);
  renderer.draw(scene.app().engine());
  const RawFrame raw(memory, std::move(recording->batches));

  double drawNs = 0, rawNs = 0;
  for (auto _ : state) {
    recording->batches.clear();
    const auto t0 = Clock::now();
    renderer.draw(scene.app().engine());
    const auto t1 = Clock::now();
    raw.draw();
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
  state.counters["geometry_calls"] = static_cast<double>(raw.batches());
}
BENCHMARK(BM_DrawOverheadRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
