// Decoded pictures and fonts, shared by both backends (engine-internal; game
// code never includes this). A picture's size is read from its file's header;
// its pixels are decoded when something draws it, and a renderer that has
// copied them to its device lets them go again. A picture that is missing
// gets a visible stand-in surface of the requested or a default size.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/geom.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace eng {

class Files;
class Fonts;

// Text is measured with the real font, headless and in a window alike, so a
// headless screenshot lays text out as a window does. Fixed metrics (each code
// point size / 2 wide, lines size high) are there for tests whose layouts
// must not depend on the font file.
enum class TextMetrics { Font, Fixed };

struct ImageInfo {
  int w = 0, h = 0;
  bool missing = true;
};

class Resources {
 public:
  // Size of the stand-in for a missing picture whose size nobody asked for.
  static constexpr int kStandInSize = 64;

  Resources(const Files& files, const Fonts& fonts, TextMetrics metrics);
  TextMetrics metrics() const { return metrics_; }
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  // Asset-relative path ("imgs/light.png"). Logs one line the first time a
  // picture is missing.
  ImageInfo imageInfo(const std::string& path);
  // The decoded picture (RGBA, or RGB for one without alpha such as a JPEG),
  // or its stand-in; never null. Decoded now if it is not held.
  SDL_Surface* surface(const std::string& path);
  // Frees the decoded pixels of a picture (its size stays known); the next
  // surface() decodes it again.
  void releaseSurface(const std::string& path);
  // Bytes of decoded pixels held.
  std::size_t surfaceBytes() const;
  // Bounds of the pixels with alpha > 0 and any luminance, in pixels of the
  // picture (for clip masks). Empty when none.
  Box opaqueBounds(const std::string& path);

  // Font at a pixel size, by the game's font name. Null only when no font
  // file at all can be opened.
  TTF_Font* font(const std::string& fontName, int pixelSize);
  // Size of a block of text ("\n" lines) in content units at `size`.
  Vec2 measureText(const std::string& fontName, double size, const std::string& text);
  double lineHeight(const std::string& fontName, double size);

  // Bumped whenever a cached surface changes (renderers drop their textures).
  int generation() const { return generation_; }

 private:
  struct Picture;
  Picture& picture(const std::string& path);
  void decode(const std::string& path, Picture& pic);
  const Files& files_;
  const Fonts& fonts_;
  std::map<std::string, std::unique_ptr<Picture>> pictures_;
  std::map<std::pair<std::string, int>, TTF_Font*> fontCache_;
  TextMetrics metrics_;
  int generation_ = 0;
};

// Hands a decoded picture's rows to `take` as RGBA, 4 bytes a pixel in R,
// G, B, A order: all at once when it is held so, else a band of rows at a
// time, widened as they go, so a picture never needs a second whole copy.
// False when its pixels cannot be read.
bool forEachRgbaBand(SDL_Surface* s,
                     const std::function<void(int y, int h, const void* rgba, int pitch)>& take);

}  // namespace eng
