// Draws every image the game names from the asset manifest:
//   veyra-art --manifest assets/manifest.json --out DIR [--fonts DIR] [--jobs N]
//   veyra-art --manifest assets/manifest.json --contact-sheet FILE.png [--fonts DIR]
// --out writes each picture under DIR at its path (and copies the Monda
// faces from --fonts into DIR/fonts); --contact-sheet lays them all out on
// one page with their paths. Both can be given at once. --jobs sets how many
// pictures are drawn at once: by default one per core.
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/veyra_art_paint.h"

namespace fs = std::filesystem;

namespace {

// An empty out or contactSheet means that output was not asked for, and an empty fonts means no
// faces are copied.
struct Options {
  fs::path manifest = "assets/manifest.json";
  fs::path out;
  fs::path fonts;
  fs::path contactSheet;
  // Every core: the pictures are independent of each other.
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
};

void usage() {
  std::fprintf(stderr,
               "usage: veyra-art [--manifest FILE] [--out DIR] [--fonts DIR] "
               "[--contact-sheet FILE.png] [--jobs N]\n");
}

// Returns false on a missing value, an unknown option, a --jobs value that is no number, or a
// command line that names no output. main answers false with the usage text and exit code 2.
bool parseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option. Advancing i here makes the loop step over the value, so
    // it is not read as an option itself.
    auto value = [&](fs::path& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--manifest") {
      if (!value(o.manifest)) return false;
    } else if (a == "--out") {
      if (!value(o.out)) return false;
    } else if (a == "--fonts") {
      if (!value(o.fonts)) return false;
    } else if (a == "--contact-sheet") {
      if (!value(o.contactSheet)) return false;
    } else if (a == "--jobs") {
      if (i + 1 >= argc) return false;
      try {
        // std::stoi throws on text that is no number or does not fit an int, and the catch turns
        // that into a usage error. Numbers outside the range are pulled in instead: 0 becomes 1
        // and 1000 becomes 256.
        o.jobs = std::clamp(std::stoi(argv[++i]), 1, 256);
      } catch (const std::exception&) {
        return false;
      }
    } else {
      std::fprintf(stderr, "veyra-art: unknown option %s\n", a.c_str());
      return false;
    }
  }
  return !o.out.empty() || !o.contactSheet.empty();
}

// Both failures leave as ManifestError, so the single catch in main covers a file that won't open
// as well as one that won't parse.
nlohmann::json readManifest(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw art::ManifestError("cannot open the manifest " + file.string());
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw art::ManifestError("the manifest " + file.string() + " is not valid JSON: " + e.what());
  }
}

// Written beside the target and renamed over it, so an interrupted run never
// leaves a half-written picture under the real name.
bool writeImage(const art::Canvas& canvas, const art::ImageSpec& spec, const fs::path& outDir,
                std::string& error) {
  const fs::path target = outDir / spec.path;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot make " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // The temporary file sits in the target's own directory, so the rename stays on one file system.
  // For "a.png" it is "a.png.tmp.png".
  fs::path temp = target;
  temp += spec.isJpeg() ? ".tmp.jpg" : ".tmp.png";
  const bool ok = spec.isJpeg() ? canvas.writeJpeg(temp, 92) : canvas.writePng(temp);
  if (!ok) {
    error = "cannot write " + temp.string();
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    // The message has to be built before the remove below, which reuses ec and overwrites the
    // rename's error.
    error = "cannot rename " + temp.string() + ": " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// A face that is absent from the source directory is skipped without counting as a failure. A copy
// that fails is reported and makes the result false, but the other face is still tried.
bool copyFonts(const fs::path& from, const fs::path& outDir) {
  if (from.empty()) return true;
  bool ok = true;
  for (const char* name : {"Monda-Regular.ttf", "Monda-Bold.ttf"}) {
    std::error_code ec;
    if (!fs::is_regular_file(from / name, ec)) continue;
    fs::create_directories(outDir / "fonts", ec);
    fs::copy_file(from / name, outDir / "fonts" / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "veyra-art: cannot copy %s: %s\n", name, ec.message().c_str());
      ok = false;
    }
  }
  return ok;
}

// --- the contact sheet

constexpr int kCellW = 190, kCellH = 200, kThumbW = 176, kThumbH = 150, kColumns = 12;

// Squares in the last column and row are cut to the area: a height of 150 gives 18 full squares of
// 8 and a last one of 6.
void checker(cairo_t* cr, double x, double y, double w, double h) {
  constexpr double kSquare = 8;
  for (double yy = 0; yy < h; yy += kSquare)
    for (double xx = 0; xx < w; xx += kSquare) {
      // The colour alternates because column plus row index changes parity with each step in
      // either direction.
      const bool dark = (static_cast<int>(xx / kSquare) + static_cast<int>(yy / kSquare)) % 2;
      cairo_rectangle(cr, x + xx, y + yy, std::min(kSquare, w - xx), std::min(kSquare, h - yy));
      const double v = dark ? 0.16 : 0.22;
      cairo_set_source_rgb(cr, v, v, v);
      cairo_fill(cr);
    }
}

// canvases runs parallel to specs and must hold a canvas at each index. main ensures this by
// calling only when canvases were kept and no picture failed.
bool writeContactSheet(const std::vector<art::ImageSpec>& specs,
                       const std::vector<std::unique_ptr<art::Canvas>>& canvases,
                       const fs::path& file) {
  // Rounds up, so a partly filled last row gets its space: 25 images give (25 + 11) / 12 = 3 rows.
  const int rows = static_cast<int>((specs.size() + kColumns - 1) / kColumns);
  constexpr int kHeader = 60;
  art::Canvas page(kColumns * kCellW, kHeader + rows * kCellH);
  cairo_t* cr = page.cr();
  cairo_set_source_rgb(cr, 0.07, 0.07, 0.09);
  cairo_paint(cr);
  art::TextStyle title{28, true, art::Align::Left};
  art::textPath(cr,
                "Veyra: Ashen Vigil - " + std::to_string(specs.size()) +
                    " images, drawn from assets/manifest.json (" + art::Fonts::get().description() +
                    ")",
                title, 16, kHeader / 2.0);
  cairo_set_source_rgb(cr, 1, 0.9, 0.75);
  cairo_fill(cr);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const art::ImageSpec& s = specs[i];
    const art::Canvas& img = *canvases[i];
    // Image 13 falls in column 1 of row 1: cx = 190 + 7 = 197 and cy = 60 + 200 + 6 = 266.
    const double cx = static_cast<double>(i % kColumns) * kCellW + (kCellW - kThumbW) / 2.0;
    const double cy = kHeader + static_cast<double>(i / kColumns) * kCellH + 6;
    checker(cr, cx, cy, kThumbW, kThumbH);
    // The 1.0 keeps small pictures at their own size. A 352 x 150 picture gets k = 0.5 and is
    // drawn 176 x 75, moved down by 37.5 to sit in the middle.
    const double k =
        std::min({1.0, static_cast<double>(kThumbW) / s.w, static_cast<double>(kThumbH) / s.h});
    cairo_save(cr);
    cairo_translate(cr, cx + (kThumbW - s.w * k) / 2, cy + (kThumbH - s.h * k) / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, img.surface(), 0, 0);
    // The filter belongs to the source pattern, so it must be set after the surface has become the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    std::string size = std::to_string(s.w) + " x " + std::to_string(s.h);
    if (s.isSheet)
      size += "  (" + std::to_string(s.sheet.frames) + " of " + std::to_string(s.sheet.frameW) +
              " x " + std::to_string(s.sheet.frameH) + ")";
    std::string name = s.path.rfind("imgs/", 0) == 0 ? s.path.substr(5) : s.path;
    art::TextStyle small{11, false, art::Align::Centre};
    small.size = art::fitTextSize(cr, name, small, kCellW - 6);
    // textPath only leaves an outline in the context; the colour and fill that follow draw it and
    // clear the path for the next label.
    art::textPath(cr, name, small, cx + kThumbW / 2.0, cy + kThumbH + 14);
    cairo_set_source_rgb(cr, 0.92, 0.92, 0.95);
    cairo_fill(cr);
    art::TextStyle tiny{10, false, art::Align::Centre};
    tiny.size = art::fitTextSize(cr, size, tiny, kCellW - 6);
    art::textPath(cr, size, tiny, cx + kThumbW / 2.0, cy + kThumbH + 30);
    cairo_set_source_rgb(cr, 0.6, 0.7, 0.85);
    cairo_fill(cr);
  }
  std::error_code ec;
  // A bare file name has no parent to create. If the directory can't be made, the PNG write below
  // fails and reports it.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  return page.writePng(file);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseArgs(argc, argv, o)) {
    usage();
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<art::ImageSpec> specs;
  try {
    specs = art::parseImages(readManifest(o.manifest));
  } catch (const art::ManifestError& e) {
    std::fprintf(stderr, "veyra-art: %s\n", e.what());
    return 1;
  }
  // Loading replaces the shared font state without a lock, so it has to finish before the worker
  // threads start.
  art::Fonts::get().load(o.fonts);
  if (!o.out.empty()) IMG_Init(IMG_INIT_JPG);
  const art::PainterTable painters = art::allPainters();

  // Each picture is independent: the threads share the list.
  std::vector<std::unique_ptr<art::Canvas>> canvases(specs.size());
  std::vector<std::string> errors;
  std::mutex errorsLock;
  std::atomic<std::size_t> nextIndex{0};
  // Without a contact sheet each canvas is freed as soon as its picture is done, so memory holds
  // about one canvas per worker rather than the whole set.
  const bool keep = !o.contactSheet.empty();
  auto worker = [&] {
    // The atomic increment hands each index to exactly one worker, and a slow picture doesn't hold
    // up the others.
    for (std::size_t i = nextIndex++; i < specs.size(); i = nextIndex++) {
      const art::ImageSpec& s = specs[i];
      auto canvas = std::make_unique<art::Canvas>(s.w, s.h);
      std::string error;
      try {
        art::paintImage(*canvas, s, painters);
        // The returned flag can be ignored because writeImage fills error on each path that
        // returns false.
        if (!o.out.empty()) writeImage(*canvas, s, o.out, error);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!error.empty()) {
        std::lock_guard<std::mutex> lock(errorsLock);
        errors.push_back(s.path + ": " + error);
      }
      // No lock is needed: the vector keeps its size and each slot is written by one thread only.
      if (keep) canvases[i] = std::move(canvas);
    }
  };
  std::vector<std::thread> threads;
  // Counting starts at 1 because the main thread works too; with --jobs 1 no extra thread is made.
  for (int t = 1; t < o.jobs; ++t) threads.emplace_back(worker);
  worker();
  // errors and canvases are read without the lock from here on, which is only valid once the
  // threads have ended.
  for (auto& t : threads) t.join();

  bool ok = errors.empty();
  // Threads finish in varying order, so sorting keeps the report the same from run to run.
  std::sort(errors.begin(), errors.end());
  for (const auto& e : errors) std::fprintf(stderr, "veyra-art: %s\n", e.c_str());
  if (ok && !o.out.empty()) ok = copyFonts(o.fonts, o.out);
  if (ok && keep) {
    if (!writeContactSheet(specs, canvases, o.contactSheet)) {
      std::fprintf(stderr, "veyra-art: cannot write %s\n", o.contactSheet.string().c_str());
      ok = false;
    }
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("veyra-art: %zu images in %.2f s%s%s\n", specs.size(), secs,
              o.out.empty() ? "" : (" into " + o.out.string()).c_str(),
              keep ? (", contact sheet " + o.contactSheet.string()).c_str() : "");
  if (!o.out.empty()) IMG_Quit();
  // Everything drawn is gone; cairo's caches go too, so a leak check of the
  // run sees only real leaks.
  canvases.clear();
  // Cairo expects no live objects when its static data is reset, so the faces held by the font
  // singleton are dropped first.
  art::Fonts::get().unload();
  cairo_debug_reset_static_data();
  return ok ? 0 : 1;
}
