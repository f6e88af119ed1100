// What a painter of the art generator gets (one image of the manifest: its
// path, size, kind, look and frame layout) and the table of painters by kind.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/veyra_art_canvas.h"

namespace art {

struct SheetLayout {
  int frameW = 0, frameH = 0, frames = 0, columns = 0;
};

struct ImageSpec {
  std::string path;  // asset-relative, "imgs/light.png"
  int w = 0, h = 0;
  std::string kind;
  nlohmann::json look = nlohmann::json::object();
  bool isSheet = false;
  SheetLayout sheet;

  // Look fields with defaults.
  Rgb color(const char* key = "color", Rgb fallback = {1, 1, 1}) const;
  double number(const char* key, double fallback) const;
  std::string text(const char* key, const std::string& fallback = "") const;
  bool flag(const char* key) const;
  std::vector<std::string> texts(const char* key) const;
  Rng rng(const std::string& salt = "") const { return Rng(path + "#" + salt); }
  bool isJpeg() const;
};

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads and checks the "images" section: sizes positive, paths plain and
// unique, sheets whose frames fill the picture exactly.
std::vector<ImageSpec> parseImages(const nlohmann::json& manifest);

using Painter = std::function<void(Canvas&, const ImageSpec&)>;
using PainterTable = std::map<std::string, Painter>;

// The painters of every module, by kind.
PainterTable allPainters();

// Runs fn once per frame of a sheet with the context moved and clipped to
// the frame's cell; t runs 0 .. 1 over the frames (frame i of n: i / (n - 1)).
void forEachFrame(Canvas& canvas, const ImageSpec& spec,
                  const std::function<void(cairo_t*, int index, double t)>& fn);

// Paints one image of the manifest; throws ManifestError for an unknown kind.
void paintImage(Canvas& canvas, const ImageSpec& spec, const PainterTable& painters);

}  // namespace art
