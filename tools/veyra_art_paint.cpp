/*
 * Turns the manifest's image list into checked ImageSpec records and hands each one to the painter
 * registered for its kind. parseImages stops with ManifestError at the first entry that breaks a
 * rule, so a caller gets the whole list or nothing. Kinds are not compared with the painter table
 * until paintImage looks one up. Look fields stay raw JSON in the record, and painters read them
 * through the ImageSpec accessors, which give a fallback when a field is missing.
 */
#include "tools/veyra_art_paint.h"

#include <set>

#include "tools/veyra_art_creatures.h"
#include "tools/veyra_art_effects.h"
#include "tools/veyra_art_scenes.h"
#include "tools/veyra_art_ui.h"

namespace art {

using nlohmann::json;

// The look holds a colour as three whole numbers, which rgb255 turns into an Rgb. A field that is
// missing, not an array or not three long gives the fallback.
Rgb ImageSpec::color(const char* key, Rgb fallback) const {
  const auto it = look.find(key);
  if (it == look.end() || !it->is_array() || it->size() != 3) return fallback;
  return rgb255((*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>());
}

double ImageSpec::number(const char* key, double fallback) const {
  const auto it = look.find(key);
  return it != look.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string ImageSpec::text(const char* key, const std::string& fallback) const {
  const auto it = look.find(key);
  return it != look.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool ImageSpec::flag(const char* key) const {
  const auto it = look.find(key);
  return it != look.end() && it->is_boolean() && it->get<bool>();
}

// Entries that aren't strings are dropped, so positions in the result can differ from those in the
// list.
std::vector<std::string> ImageSpec::texts(const char* key) const {
  std::vector<std::string> out;
  const auto it = look.find(key);
  if (it == look.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

bool ImageSpec::isJpeg() const {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
}

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ManifestError("manifest " + where + ": " + what);
}

// Whole number means the JSON type, so 64.0 is refused as well as 0. The upper limit also keeps
// the sheet products below within int: 16384 x 16384 is 268,435,456.
int positive(const json& e, const char* key, const std::string& where) {
  const auto it = e.find(key);
  if (it == e.end() || !it->is_number_integer() || it->get<int>() <= 0 || it->get<int>() > 16384)
    fail(where, std::string("\"") + key + "\" must be a whole number from 1 to 16384");
  return it->get<int>();
}

bool plainPath(const std::string& p) {
  if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = p.find('/', start);
    const std::string part = p.substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const bool png = p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0;
  const bool jpg = p.size() > 4 && p.compare(p.size() - 4, 4, ".jpg") == 0;
  return png || jpg;
}

}  // namespace

std::vector<ImageSpec> parseImages(const json& manifest) {
  const auto images = manifest.find("images");
  if (images == manifest.end() || !images->is_array()) fail("", "no \"images\" list");
  std::vector<ImageSpec> out;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < images->size(); ++i) {
    const json& e = (*images)[i];
    std::string where = "images[" + std::to_string(i) + "]";
    if (!e.is_object()) fail(where, "must be an object");
    ImageSpec s;
    if (!e.contains("path") || !e["path"].is_string()) fail(where, "missing \"path\"");
    s.path = e["path"].get<std::string>();
    where += " (" + s.path + ")";
    if (!plainPath(s.path))
      fail(where, "the path must be relative, without . or .., ending in .png or .jpg");
    if (!seen.insert(s.path).second) fail(where, "the path is listed twice");
    s.w = positive(e, "w", where);
    s.h = positive(e, "h", where);
    if (!e.contains("kind") || !e["kind"].is_string()) fail(where, "missing \"kind\"");
    s.kind = e["kind"].get<std::string>();
    if (e.contains("look")) {
      if (!e["look"].is_object()) fail(where, "\"look\" must be an object");
      s.look = e["look"];
    }
    if (e.contains("sheet")) {
      const json& sh = e["sheet"];
      if (!sh.is_object()) fail(where, "\"sheet\" must be an object");
      s.isSheet = true;
      s.sheet.frameW = positive(sh, "frame_w", where + " sheet");
      s.sheet.frameH = positive(sh, "frame_h", where + " sheet");
      s.sheet.frames = positive(sh, "frames", where + " sheet");
      s.sheet.columns = positive(sh, "columns", where + " sheet");
      // Rounds up to whole rows: 10 frames in 4 columns give (10 + 3) / 4 = 3 rows, the last one
      // half filled.
      const int rows = (s.sheet.frames + s.sheet.columns - 1) / s.sheet.columns;
      // The engine cuts frames row by row from the picture's width, so the
      // picture must be exactly whole frames wide and tall enough for all.
      if (s.w != s.sheet.frameW * s.sheet.columns || s.h != s.sheet.frameH * rows)
        fail(where, "a sheet of " + std::to_string(s.sheet.frames) + " frames of " +
                        std::to_string(s.sheet.frameW) + " x " + std::to_string(s.sheet.frameH) +
                        " in " + std::to_string(s.sheet.columns) + " columns must be " +
                        std::to_string(s.sheet.frameW * s.sheet.columns) + " x " +
                        std::to_string(s.sheet.frameH * rows));
    }
    out.push_back(std::move(s));
  }
  // A second pass, because a picture may name a twin listed after it and seen holds every path
  // only now. out has one record per entry in the same order, so out[i] belongs to entry i.
  for (std::size_t i = 0; i < images->size(); ++i) {
    const json& e = (*images)[i];
    if (e.contains("twin_of") && (!e["twin_of"].is_string() || !seen.count(e["twin_of"])))
      fail("images[" + std::to_string(i) + "] (" + out[i].path + ")",
           "\"twin_of\" must name another picture of the manifest");
  }
  return out;
}

PainterTable allPainters() {
  PainterTable t;
  addEffectPainters(t);
  addUiPainters(t);
  addCreaturePainters(t);
  addScenePainters(t);
  return t;
}

// Frames run row by row: with 4 columns, frame 5 lands in column 1 of row 1. A spec without a
// sheet has 0 frames, so fn is not called at all.
void forEachFrame(Canvas& canvas, const ImageSpec& spec,
                  const std::function<void(cairo_t*, int, double)>& fn) {
  cairo_t* cr = canvas.cr();
  const SheetLayout& l = spec.sheet;
  for (int i = 0; i < l.frames; ++i) {
    const int col = i % l.columns, row = i / l.columns;
    cairo_save(cr);
    cairo_translate(cr, col * l.frameW, row * l.frameH);
    cairo_rectangle(cr, 0, 0, l.frameW, l.frameH);
    cairo_clip(cr);
    fn(cr, i, l.frames > 1 ? static_cast<double>(i) / (l.frames - 1) : 0.0);
    // Undoes the move and the clip; without it the next cell's clip would be cut with this one and
    // come out empty.
    cairo_restore(cr);
  }
}

void paintImage(Canvas& canvas, const ImageSpec& spec, const PainterTable& painters) {
  const auto it = painters.find(spec.kind);
  if (it == painters.end())
    throw ManifestError("manifest (" + spec.path + "): no painter for the kind \"" + spec.kind +
                        "\"");
  // Keeps a painter's transform, clip, colours and line settings from reaching later drawing.
  // Cairo's saved state doesn't include the current path.
  cairo_save(canvas.cr());
  it->second(canvas, spec);
  cairo_restore(canvas.cr());
}

}  // namespace art
