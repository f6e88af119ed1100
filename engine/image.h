// Images, image sheets and sprites. A picture that cannot be loaded shows a
// visible stand-in of the requested size instead.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"

namespace eng {

class Image : public Node {
 public:
  Image() : Node(NodeKind::Image) {}
  // At the picture's natural size.
  static std::shared_ptr<Image> make(Group* parent, const std::string& path);
  // Displayed at w x h.
  static std::shared_ptr<Image> make(Group* parent, const std::string& path, double w, double h);

  const std::string& path() const { return path_; }
  double contentWidth() const { return naturalW_; }
  double contentHeight() const { return naturalH_; }
  bool missing() const { return missing_; }  // drawn as a stand-in
  Color tint{1, 1, 1, 1};
  void setFillColor(double r, double g, double b, double a = 1) {
    tint = Color::rgb255(r, g, b, a);
  }

 private:
  std::string path_;
  double naturalW_ = 0, naturalH_ = 0;
  bool missing_ = false;
};

struct SheetSpec {
  int frameW = 0, frameH = 0, numFrames = 0;
};

// A picture cut into equal frames, row by row. Shared between sprites.
class ImageSheet {
 public:
  static std::shared_ptr<ImageSheet> load(const std::string& path, SheetSpec spec);
  const std::string& path() const { return path_; }
  const SheetSpec& spec() const { return spec_; }
  bool missing() const { return missing_; }
  // Source rectangle of frame n (1-based), in pixels of the picture. Inline:
  // every sprite drawn asks for one every frame.
  Box frameRect(int n) const {
    n = std::clamp(n, 1, std::max(1, spec_.numFrames));
    const int col = (n - 1) % columns_, row = (n - 1) / columns_;
    const double x = col * spec_.frameW, y = row * spec_.frameH;
    return Box{x, y, x + spec_.frameW, y + spec_.frameH};
  }

 private:
  std::string path_;
  SheetSpec spec_;
  int columns_ = 1;
  bool missing_ = false;
};

struct Sequence {
  std::string name;
  std::vector<int> frames;  // 1-based frames of the sheet, in play order
  double timeMs = 1000;     // for all steps together
  int loopCount = 0;        // 0 = for ever, 1 = once, n = n times
  // A sequence of frames start..start+count-1.
  static Sequence range(std::string name, int start, int count, double timeMs, int loopCount);
};

// Animates on the engine clock (not game time): only pause() stops it.
class Sprite : public Node {
 public:
  Sprite() : Node(NodeKind::Sprite) {}
  ~Sprite() override;
  static std::shared_ptr<Sprite> make(Group* parent, std::shared_ptr<ImageSheet> sheet,
                                      std::vector<Sequence> sequences);

  void setSequence(const std::string& name);  // stops on its first step
  // Starts or continues; a finished sequence starts again from its first step.
  void play();
  void pause();
  void setFrame(int step);  // 1-based step of the current sequence
  int frame() const { return step_; }
  bool isPlaying() const { return playing_; }
  const std::string& sequence() const;
  const ImageSheet& sheet() const { return *sheet_; }
  // The sheet frame (1-based) shown now.
  int sheetFrame() const {
    if (sequences_.empty()) return 1;
    return sequences_[current_].frames[static_cast<std::size_t>(step_ - 1)];
  }
  Color tint{1, 1, 1, 1};
  void setFillColor(double r, double g, double b, double a = 1) {
    tint = Color::rgb255(r, g, b, a);
  }

  // Called by the engine once per frame with the clock.
  void advance(double nowMs);
  // Asks the processor for what advance() reads first.
  void prefetchForAdvance() const {
    __builtin_prefetch(&playing_);
    __builtin_prefetch(&stepStartMs_);
  }

 protected:
  void onDestroy() override;

 private:
  std::shared_ptr<ImageSheet> sheet_;
  std::vector<Sequence> sequences_;
  std::size_t current_ = 0;
  int step_ = 1;
  bool playing_ = false;
  bool finished_ = false;
  double stepStartMs_ = 0;
  int loopsDone_ = 0;
};

}  // namespace eng
