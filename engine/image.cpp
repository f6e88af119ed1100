#include "engine/image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace eng {

namespace {

// What the current engine knows of a picture; with no engine running every
// picture is missing.
ImageInfo lookUp(const std::string& path) {
  if (!Engine::hasCurrent()) return ImageInfo{};
  return Engine::current().resources().imageInfo(path);
}

constexpr double kNotStarted = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// ---------------------------------------------------------------- Image

std::shared_ptr<Image> Image::make(Group* parent, const std::string& path) {
  const ImageInfo info = lookUp(path);
  const double w = info.missing ? Resources::kStandInSize : info.w;
  const double h = info.missing ? Resources::kStandInSize : info.h;
  return make(parent, path, w, h);
}

std::shared_ptr<Image> Image::make(Group* parent, const std::string& path, double w, double h) {
  const ImageInfo info = lookUp(path);
  auto img = std::make_shared<Image>();
  img->path_ = path;
  img->missing_ = info.missing;
  img->naturalW_ = info.missing ? w : info.w;
  img->naturalH_ = info.missing ? h : info.h;
  img->width = w;
  img->height = h;
  parentOrStage(parent).insert(img);
  return img;
}

// ---------------------------------------------------------------- ImageSheet

std::shared_ptr<ImageSheet> ImageSheet::load(const std::string& path, SheetSpec spec) {
  // Sprites of one kind share their sheet while any of them lives. The
  // engine's resources are part of the key: another engine may look in
  // another asset folder.
  using Key = std::tuple<const void*, std::string, int, int, int>;
  static std::map<Key, std::weak_ptr<ImageSheet>> cache;
  std::erase_if(cache, [](const auto& kv) { return kv.second.expired(); });

  if (spec.frameW <= 0 || spec.frameH <= 0 || spec.numFrames <= 0) {
    logLine("Image sheet " + path + ": bad frame layout " + std::to_string(spec.frameW) + "x" +
            std::to_string(spec.frameH) + " x " + std::to_string(spec.numFrames) +
            "; showing one stand-in frame");
    spec = SheetSpec{Resources::kStandInSize, Resources::kStandInSize, 1};
  }
  const void* owner = Engine::hasCurrent() ? &Engine::current().resources() : nullptr;
  const Key key{owner, path, spec.frameW, spec.frameH, spec.numFrames};
  if (auto found = cache[key].lock()) return found;

  const ImageInfo info = lookUp(path);
  auto sheet = std::make_shared<ImageSheet>();
  sheet->path_ = path;
  sheet->spec_ = spec;
  sheet->missing_ = info.missing;
  sheet->columns_ = info.missing ? 1 : std::max(1, info.w / spec.frameW);
  cache[key] = sheet;
  return sheet;
}

// ---------------------------------------------------------------- Sequence

Sequence Sequence::range(std::string name, int start, int count, double timeMs, int loopCount) {
  Sequence s;
  s.name = std::move(name);
  for (int i = 0; i < count; ++i) s.frames.push_back(start + i);
  s.timeMs = timeMs;
  s.loopCount = loopCount;
  return s;
}

// ---------------------------------------------------------------- Sprite

namespace {

double engineNow() {
  return Engine::hasCurrent() ? Engine::current().nowMs() : kNotStarted;
}

}  // namespace

Sprite::~Sprite() {
  // A removed sprite already left the engine's list.
  if (!destroyed() && Engine::hasCurrent()) Engine::current().removeSprite(this);
}

std::shared_ptr<Sprite> Sprite::make(Group* parent, std::shared_ptr<ImageSheet> sheet,
                                     std::vector<Sequence> sequences) {
  if (!sheet) sheet = ImageSheet::load("", SheetSpec{});
  const int numFrames = sheet->spec().numFrames;
  // Frames outside the sheet would show nothing; an empty list plays the whole
  // sheet, as a sprite made without sequences does.
  for (auto& seq : sequences) {
    std::erase_if(seq.frames, [numFrames](int f) { return f < 1 || f > numFrames; });
    if (seq.frames.empty()) seq.frames.push_back(1);
  }
  if (sequences.empty()) sequences.push_back(Sequence::range("", 1, numFrames, 1000, 0));

  auto s = std::make_shared<Sprite>();
  s->sheet_ = std::move(sheet);
  s->sequences_ = std::move(sequences);
  s->width = s->sheet_->spec().frameW;
  s->height = s->sheet_->spec().frameH;
  parentOrStage(parent).insert(s);
  if (Engine::hasCurrent()) Engine::current().addSprite(s.get());
  return s;
}

void Sprite::onDestroy() {
  playing_ = false;
  if (Engine::hasCurrent()) Engine::current().removeSprite(this);
}

const std::string& Sprite::sequence() const {
  static const std::string none;
  return sequences_.empty() ? none : sequences_[current_].name;
}

void Sprite::setSequence(const std::string& name) {
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    if (sequences_[i].name != name) continue;
    current_ = i;
    step_ = 1;
    playing_ = false;
    finished_ = false;
    loopsDone_ = 0;
    return;
  }
  logLine("Sprite has no sequence \"" + name + "\"; keeping \"" + sequence() + "\"");
}

void Sprite::play() {
  if (destroyed()) return;
  if (finished_) {
    step_ = 1;
    loopsDone_ = 0;
    finished_ = false;
  } else if (playing_) {
    return;
  }
  playing_ = true;
  stepStartMs_ = engineNow();
}

void Sprite::pause() {
  playing_ = false;
}

void Sprite::setFrame(int step) {
  if (sequences_.empty()) return;
  const int n = static_cast<int>(sequences_[current_].frames.size());
  step_ = std::clamp(step, 1, n);
  if (finished_) {
    finished_ = false;
    loopsDone_ = 0;
  }
  stepStartMs_ = engineNow();
}

void Sprite::advance(double nowMs) {
  if (!playing_ || sequences_.empty()) return;
  // Played with no clock at hand: the first tick starts the step.
  if (std::isnan(stepStartMs_)) stepStartMs_ = nowMs;
  const Sequence& seq = sequences_[current_];
  const int n = static_cast<int>(seq.frames.size());
  // A sequence with no time runs one step per frame at 30 a second.
  const double stepMs = seq.timeMs > 0 ? seq.timeMs / n : 1000.0 / 30.0;
  const double passed = std::floor((nowMs - stepStartMs_) / stepMs);
  if (!(passed >= 1)) return;

  // Whole steps passed since the current one began, counted from the start of
  // this round, so a long gap costs no loop.
  const double position = (step_ - 1) + passed;
  const double rounds = std::floor(position / n);
  if (seq.loopCount > 0 && loopsDone_ + rounds >= seq.loopCount) {
    step_ = n;
    loopsDone_ = seq.loopCount;
    playing_ = false;
    finished_ = true;
    return;
  }
  if (seq.loopCount > 0) loopsDone_ += static_cast<int>(rounds);
  // Within the round the position is the step; fmod only for a wrap.
  step_ = static_cast<int>(position < n ? position : std::fmod(position, n)) + 1;
  stepStartMs_ += passed * stepMs;
}

}  // namespace eng
