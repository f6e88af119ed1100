// The generated assets against the manifest and against the sizes the game
// relies on: every picture at its size, every sheet cut into its frames with
// each frame a different step, the sizes that are gameplay data, glows and
// rings that fade out, the darkness vignette, the masks, and a file for every
// sound key with the length it is meant to have.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kGenerated = fs::path(VEYRA_BINARY_DIR) / "assets";
const fs::path kManifest = fs::path(VEYRA_SOURCE_DIR) / "assets" / "manifest.json";

const json& manifest() {
  // Parsed once, on first use, and kept for the whole run, so the references handed out by
  // imageEntry stay valid. A missing or malformed manifest makes json::parse throw.
  static const json doc = [] {
    std::ifstream in(kManifest);
    return json::parse(in);
  }();
  return doc;
}

const json& imageEntry(const std::string& path) {
  for (const json& e : manifest()["images"])
    if (e["path"] == path) return e;
  // A miss records a failure but still returns a valid reference, to a null value. contains() is
  // false on null, so a caller that asserts on it stops there.
  static const json none;
  ADD_FAILURE() << path << " is not in the manifest";
  return none;
}

// A decoded PNG (straight alpha), or just the size of a JPEG.
struct Picture {
  // A size of -1 marks a picture that could not be read, so a comparison with a real size fails
  // without a separate check.
  int w = -1, h = -1;
  std::shared_ptr<cairo_surface_t> surface;

  bool decoded() const { return surface != nullptr; }
  // Straight RGBA, 0..255.
  void at(int x, int y, int& r, int& g, int& b, int& a) const {
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Cairo stores ARGB32 as native-endian 32-bit words with alpha in the top byte. Rows are
    // `stride` bytes apart, which may be more than 4 * w. Coordinates are not checked, so they
    // must lie inside a decoded picture.
    const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    a = static_cast<int>(p >> 24);
    // Cairo's colours are premultiplied by alpha, and this divides it out again with rounding: a
    // stored 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 carries no colour and
    // would divide by zero, so it gives 0.
    auto un = [a](std::uint32_t v) { return a ? static_cast<int>((v * 255 + a / 2) / a) : 0; };
    r = un((p >> 16) & 0xff);
    g = un((p >> 8) & 0xff);
    b = un(p & 0xff);
  }
  int alpha(int x, int y) const {
    int r, g, b, a;
    at(x, y, r, g, b, a);
    return a;
  }
  std::uint32_t raw(int x, int y) const {
    // Returns the premultiplied word untouched, which is enough to compare two pixels for
    // equality.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    return *reinterpret_cast<const std::uint32_t*>(
        data + y * cairo_image_surface_get_stride(surface.get()) + x * 4);
  }
};

bool jpegSize(const fs::path& file, int& w, int& h) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  // A JPEG opens with the bytes ff d8; the segments start right after them, at offset 2.
  if (d.size() < 4 || d[0] != 0xff || d[1] != 0xd8) return false;
  std::size_t i = 2;
  // The furthest byte read below is d[i + 8], so this bound keeps each step inside the file.
  while (i + 9 < d.size()) {
    if (d[i] != 0xff) return false;
    const int marker = d[i + 1];
    const std::size_t len = (d[i + 2] << 8) | d[i + 3];
    // Markers c0 to cf open a frame header holding the dimensions, except c4 (Huffman tables), c8
    // (reserved) and cc (arithmetic coding conditioning).
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      // Marker, length and a one-byte sample precision take up offsets 0 to 4. The height comes
      // next and then the width, both big-endian: bytes 02 80 read as 640.
      h = (d[i + 5] << 8) | d[i + 6];
      w = (d[i + 7] << 8) | d[i + 8];
      return true;
    }
    // The stored length counts its own two bytes but not the marker's two, hence the 2 added here.
    i += 2 + len;
  }
  return false;
}

Picture load(const std::string& path) {
  Picture pic;
  const fs::path file = kGenerated / path;
  if (file.extension() == ".jpg") {
    // The result can be ignored: on failure w and h keep their -1, and the size checks catch it.
    jpegSize(file, pic.w, pic.h);
    return pic;
  }
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.string().c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // Cairo returns an error surface rather than null when loading fails, and that surface has to
    // be released too.
    cairo_surface_destroy(s);
    return pic;
  }
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // Opaque PNGs come back as RGB24; draw them into ARGB32 so alpha reads 255.
    cairo_surface_t* argb = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = argb;
  }
  // Cairo requires a flush before the pixel memory is read directly, as at() and raw() do.
  cairo_surface_flush(s);
  pic.w = cairo_image_surface_get_width(s);
  pic.h = cairo_image_surface_get_height(s);
  // The shared pointer takes over the surface's one reference, so copies of a Picture share its
  // pixels and the last one frees them.
  pic.surface.reset(s, cairo_surface_destroy);
  return pic;
}

// Mean alpha (0..1) on a circle of radius r around the picture's centre.
double ringAlpha(const Picture& p, double r) {
  double sum = 0;
  constexpr int kSamples = 72;
  for (int i = 0; i < kSamples; ++i) {
    // 72 samples lie 5 degrees apart. Points that fall outside the picture are clamped to its
    // border, so too large a radius reads edge pixels instead of memory beyond them.
    const double a = i * 2 * M_PI / kSamples;
    const int x = static_cast<int>(std::lround(p.w / 2.0 + r * std::cos(a)));
    const int y = static_cast<int>(std::lround(p.h / 2.0 + r * std::sin(a)));
    sum += p.alpha(std::clamp(x, 0, p.w - 1), std::clamp(y, 0, p.h - 1)) / 255.0;
  }
  return sum / kSamples;
}

class GeneratedAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing folder gives this
    // one message rather than hundreds.
    ASSERT_TRUE(fs::is_directory(kGenerated))
        << kGenerated << " is missing: the build makes it (target veyra_assets)";
  }
};

TEST_F(GeneratedAssets, EveryImageOfTheManifestIsThereAtItsSize) {
  const json& images = manifest()["images"];
  // The appendix names 379 files; the demo scene adds its own sheet and the
  // closing intro scene its Tendril.
  EXPECT_EQ(images.size(), 381u);
  std::set<std::string> folders;
  for (const json& e : images) {
    const std::string path = e["path"];
    const Picture p = load(path);
    EXPECT_EQ(p.w, e["w"].get<int>()) << path;
    EXPECT_EQ(p.h, e["h"].get<int>()) << path;
    // JPEGs carry only a size and never a surface, so decoding is demanded of PNGs alone.
    if (path.size() > 4 && path.substr(path.size() - 4) == ".png") {
      EXPECT_TRUE(p.decoded()) << path << " does not decode as PNG";
    }
    folders.insert(fs::path(path).parent_path().string());
  }
  EXPECT_EQ(folders.size(), 36u) << "35 folders under imgs/ (its root included) and qfn/";
}

// One sheet's cell size in pixels and its number of used frames; the grid may have spare cells at
// the end of its last row.
struct SheetCase {
  const char* path;
  int frameW, frameH, frames;
};

// Frame layouts as the game cuts the sheets.
const SheetCase kSheets[] = {
    {"imgs/e_tap/legs.png", 36, 31, 7},
    {"imgs/e_tap/legs0.png", 61, 54, 7},
    {"imgs/e_flick/flick_feet.png", 163, 261, 3},
    {"imgs/e_flick/flick_feet0.png", 190, 287, 3},
    {"imgs/e_flick/flick_curl.png", 156, 207, 9},
    {"imgs/e_flick/flick_curl0.png", 180, 226, 9},
    {"imgs/e_flick/flick_smoke.png", 533, 351, 6},
    {"imgs/e_ender/enderman.png", 412, 243, 8},
    {"imgs/supernova_bolt.png", 21, 29, 4},
    {"imgs/realm/cage.png", 85, 75, 7},
    {"imgs/ingame/fillbar.png", 55, 55, 10},
    {"imgs/pause/tentacle.png", 121, 383, 14},
    {"imgs/gameover/alert_sprite.png", 320, 181, 13},
    {"imgs/intro/scene_3/specter_sheet.png", 290, 182, 15},
    {"imgs/totems/ember_sheet.png", 45, 123, 9},
    {"imgs/versus/light_siphon.png", 277, 306, 7},
    {"imgs/versus/loading_circle.png", 49, 49, 8},
    {"imgs/demo_sheet.png", 64, 64, 8},
};

// Frames are cut row by row, as many columns as whole frames fit the width.
bool framesDiffer(const Picture& p, const SheetCase& c, int a, int b) {
  // With 4 columns, frame 5 lies in column 1 of row 1. Both frames must fit inside the picture,
  // because raw() does not check its coordinates.
  const int columns = p.w / c.frameW;
  const int ax = (a % columns) * c.frameW, ay = (a / columns) * c.frameH;
  const int bx = (b % columns) * c.frameW, by = (b / columns) * c.frameH;
  long differing = 0;
  for (int y = 0; y < c.frameH; ++y)
    for (int x = 0; x < c.frameW; ++x)
      if (p.raw(ax + x, ay + y) != p.raw(bx + x, by + y)) ++differing;
  // A 64 x 64 frame has 4096 pixels, so 21 differing ones (21 * 200 = 4200) count as a new step
  // and 20 (4000) do not.
  return differing * 200 > static_cast<long>(c.frameW) * c.frameH;  // over half a percent
}

TEST_F(GeneratedAssets, SheetsHoldTheirFramesAndEachFrameIsAStepOfItsAnimation) {
  int sheetsInManifest = 0;
  for (const json& e : manifest()["images"]) sheetsInManifest += e.contains("sheet") ? 1 : 0;
  // Equal counts, together with the lookup of each table row below, mean that a sheet added to the
  // manifest but not to the table is noticed.
  EXPECT_EQ(sheetsInManifest, static_cast<int>(std::size(kSheets)));
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(c.path);
    const json& e = imageEntry(c.path);
    ASSERT_TRUE(e.contains("sheet"));
    EXPECT_EQ(e["sheet"]["frame_w"], c.frameW);
    EXPECT_EQ(e["sheet"]["frame_h"], c.frameH);
    EXPECT_EQ(e["sheet"]["frames"], c.frames);
    const Picture p = load(c.path);
    ASSERT_TRUE(p.decoded());
    EXPECT_EQ(p.w % c.frameW, 0) << "the width is not whole frames";
    EXPECT_EQ(p.h % c.frameH, 0) << "the height is not whole frames";
    const int columns = p.w / c.frameW, rows = p.h / c.frameH;
    EXPECT_GE(columns * rows, c.frames) << "the frames do not fit";
    // Eight frames in 4 columns need 2 rows: 4 * 1 < 8 passes. A third row would give 4 * 2 < 8,
    // which fails.
    EXPECT_LT(columns * (rows - 1), c.frames) << "a whole row of the sheet is unused";
    // The expectation above does not stop the test, so this skips the pixel comparison when some
    // frames would lie outside the picture.
    if (columns * rows < c.frames) continue;
    // Compares neighbours only; the last frame is not compared with the first. The message counts
    // frames from 1.
    for (int i = 0; i + 1 < c.frames; ++i)
      EXPECT_TRUE(framesDiffer(p, c, i, i + 1)) << "frames " << i + 1 << " and " << i + 2;
  }
}

// An exact size and the reason it matters, which is printed when the check fails.
struct SizeCase {
  const char* path;
  int w, h;
  const char* why;
};

const SizeCase kGameplaySizes[] = {
    {"imgs/buttons/btn_realm_back.png", 77, 76, "stated button size"},
    {"imgs/buttons/btn_realm_back_over.png", 77, 76, "stated button size"},
    {"imgs/mainmenu/r_arrow.png", 31, 46, "stated button size"},
    {"imgs/mainmenu/r_arrow_over.png", 31, 46, "stated button size"},
    {"imgs/buttons/btn_controls_arrow.png", 45, 49, "stated button size"},
    {"imgs/buttons/btn_controls_arrow_over.png", 51, 57, "stated button size"},
    {"imgs/buttons/btn_powerup_holder.png", 75, 76, "stated button size"},
    {"imgs/buttons/btn_powerup_holder_over.png", 79, 80, "stated button size"},
    {"imgs/almanac/bigger_tile.png", 115, 113, "stated tile size"},
    {"imgs/buttons/btn_play.png", 288, 83, "stated button size"},
    {"imgs/buttons/btn_menu_over.png", 288, 83, "stated button size"},
    {"imgs/buttons/btn_pause.png", 56, 56, "stated button size"},
    {"imgs/buttons/btn_pause_over.png", 56, 56, "stated button size"},
    {"imgs/buttons/outline.png", 62, 62, "the pressed frame of a 62 x 62 button"},
    // Rings scaled by r / N show a ring of diameter 2r only when N wide.
    {"imgs/light_ring.png", 175, 175, "scaled by r/175"},
    {"imgs/upgrades/barrier_ring.png", 175, 175, "the light ring's tweens, r/175"},
    {"imgs/totems/electric_field_ring.png", 384, 384, "scaled by r/384"},
    {"imgs/totems/ember_soul_ring.png", 384, 384, "scaled by r/384"},
    {"imgs/totems/vortex_ring.png", 384, 384, "scaled by R/384"},
    {"imgs/totems/daybreak_ring.png", 369, 369, "scaled by r/369"},
    {"imgs/totems/circle_of_protection_ring.png", 132, 132, "scaled by (r + 140) x 1.12 / 132"},
    {"imgs/totems/circle_of_protection_throb.png", 132, 132, "the ring's scale"},
    {"imgs/totems/vortex_aura_ring.png", 132, 132, "scaled by (r + 200) x 1.2 / 132"},
    {"imgs/totems/electric_field_aura_ring.png", 128, 128, "scaled by (r + 140) x 1.12 / 128"},
};

TEST_F(GeneratedAssets, SizesThatAreGameplayDataHold) {
  for (const SizeCase& c : kGameplaySizes) {
    const Picture p = load(c.path);
    EXPECT_EQ(p.w, c.w) << c.path << ": " << c.why;
    EXPECT_EQ(p.h, c.h) << c.path << ": " << c.why;
  }
  // A Specter's collision radius is a quarter of its head's height; a
  // damaged head must not change it.
  for (const auto& [lvl, lives] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}}) {
    const std::string base = "imgs/e_flick/level_" + std::to_string(lvl);
    // For level 3 with 2 lives this compares level_3_2.png with level_3.png. Only heights are
    // compared, since the radius comes from the height.
    EXPECT_EQ(load(base + "_" + std::to_string(lives) + ".png").h, load(base + ".png").h)
        << "level " << lvl << " with " << lives << " lives";
  }
  // Blasts grown to scale 9 cover their kill radius: the chakra bomb's 220
  // and the Light Bomb's 300.
  EXPECT_NEAR(load("imgs/totems/chakra_ring.png").w * 9 / 2.0, 220, 11);
  // Half the width times 9 must come within 15 of 300, which allows widths from 64 to 70 pixels.
  EXPECT_NEAR(load("imgs/nova_glow.png").w * 9 / 2.0, 300, 15);
}

TEST_F(GeneratedAssets, TheLightsLayersStandForARadiusOf60AtScaleOne) {
  // At scale 1 the light has radius 60: its flame layer is lit out to about
  // there and fades beyond; its core stays inside it.
  const Picture light = load("imgs/light.png");
  ASSERT_TRUE(light.decoded());
  EXPECT_GT(ringAlpha(light, 55), 0.4) << "the flame body falls short of radius 60";
  // Compares the two rings with each other, so the flame only has to be dimmer at 70 than at 55,
  // with no fixed level at 70.
  EXPECT_LT(ringAlpha(light, 70), ringAlpha(light, 55));
  // Measured one pixel inside the border, where any remaining alpha would show as the square edge
  // of the picture.
  EXPECT_LT(ringAlpha(light, light.w / 2.0 - 1), 0.1) << "the halo ends in a hard edge";
  const Picture core = load("imgs/light_center.png");
  ASSERT_TRUE(core.decoded());
  EXPECT_GT(ringAlpha(core, 25), 0.8);
  EXPECT_LT(ringAlpha(core, 60), 0.2) << "the core spills past the light's radius";
}

TEST_F(GeneratedAssets, GlowsRingsAndAurasFadeToTransparent) {
  int checked = 0;
  for (const json& e : manifest()["images"]) {
    const std::string kind = e["kind"];
    // Pictures of other kinds may have solid edges, so only these four kinds are held to the
    // fading rule.
    if (kind != "glow" && kind != "ring" && kind != "aura" && kind != "light_layer") continue;
    const std::string path = e["path"];
    const Picture p = load(path);
    ASSERT_TRUE(p.decoded()) << path;
    ++checked;
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {p.w - 1, 0}, {0, p.h - 1}, {p.w - 1, p.h - 1}})
      EXPECT_EQ(p.alpha(x, y), 0) << path << " corner " << x << "," << y;
    // Transparent corners alone would also pass for a blank picture, so at least one pixel must
    // have alpha above 32. Looking at every second pixel in both directions cuts the work to a
    // quarter.
    int lit = 0;
    for (int y = 0; y < p.h; y += 2)
      for (int x = 0; x < p.w; x += 2) lit += p.alpha(x, y) > 32 ? 1 : 0;
    EXPECT_GT(lit, 0) << path << " is empty";
  }
  // Guards against the filter matching next to nothing, for example after a kind is renamed, which
  // would let the loop pass without checking.
  EXPECT_GT(checked, 40);
}

TEST_F(GeneratedAssets, AGlowIsLargerThanThePictureItLightsUp) {
  int twins = 0;
  for (const json& e : manifest()["images"]) {
    if (!e.contains("twin_of")) continue;
    const std::string path = e["path"];
    // Twins are not necessarily glows; the others make no promise about size and are left out.
    if (path.find("_glow") == std::string::npos) continue;
    ++twins;
    const Picture glow = load(path), base = load(e["twin_of"]);
    EXPECT_GE(glow.w, base.w) << path;
    EXPECT_GE(glow.h, base.h) << path;
  }
  // As with the fading check, a minimum count keeps the test from passing with nothing compared.
  EXPECT_GT(twins, 30);
}

TEST_F(GeneratedAssets, TheDarknessIsOpaqueOutsideAClearDisc) {
  const Picture p = load("imgs/gameover.png");
  ASSERT_TRUE(p.decoded());
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{0, 0}, {p.w - 1, 0}, {0, p.h - 1}, {p.w - 1, p.h - 1}}) {
    int r, g, b, a;
    p.at(x, y, r, g, b, a);
    EXPECT_EQ(a, 255) << "corner " << x << "," << y;
    // Channels cannot be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(r + g + b, 0) << "the darkness is black";
  }
  EXPECT_EQ(p.alpha(p.w / 2, p.h / 2), 0);
  // Drawn at the light's radius / 4, a disc of 4k pixels lights k radii: the
  // light sees between 5 and 8 of its radii before the dark closes.
  double half = 0;
  // Walks right from the centre and keeps the last column that is still less than half opaque.
  // That distance has to be between 20 and 32 pixels, which is 5 to 8 radii once divided by 4.
  for (int r = 0; r < p.w / 2; ++r)
    if (p.alpha(p.w / 2 + r, p.h / 2) < 128) half = r;
  EXPECT_GE(half / 4, 5);
  EXPECT_LE(half / 4, 8);
  // The scan alone cannot tell whether the dark ever closes before the border, so the border pixel
  // itself must be fully opaque.
  EXPECT_EQ(p.alpha(p.w - 1, p.h / 2), 255) << "the disc must not reach the edge";
}

TEST_F(GeneratedAssets, MasksAreWhiteWhereContentShows) {
  for (const char* path : {"imgs/missions/mask.png", "imgs/inapp/mask.png"}) {
    const Picture p = load(path);
    ASSERT_TRUE(p.decoded()) << path;
    int r, g, b, a;
    p.at(p.w / 2, p.h / 2, r, g, b, a);
    EXPECT_EQ(a, 255) << path;
    // At full alpha no channel exceeds 255, so a sum of 765 is possible only for pure white.
    EXPECT_EQ(r + g + b, 3 * 255) << path;
    EXPECT_EQ(p.alpha(0, 0), 0) << path << " shows content outside its frame";
  }
}

struct WavInfo {
  // Set only once a data chunk has been reached with a usable format read before it; otherwise the
  // other fields may be partly filled.
  bool ok = false;
  int channels = 0, rate = 0, bits = 0;
  std::uint32_t dataBytes = 0;
};

WavInfo readWav(const fs::path& file) {
  WavInfo w;
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  // Both readers assemble little-endian values and leave bounds to their callers. The top byte is
  // widened to unsigned before the shift, since 0x80 or more shifted by 24 would not fit a signed
  // int.
  auto u32 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(d[i] | (d[i + 1] << 8) | (d[i + 2] << 16) |
                                      (static_cast<std::uint32_t>(d[i + 3]) << 24));
  };
  auto u16 = [&](std::size_t i) { return static_cast<int>(d[i] | (d[i + 1] << 8)); };
  if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
      std::string(d.begin() + 8, d.begin() + 12) != "WAVE")
    return w;
  // Walks the chunks after the 12-byte RIFF header. Each starts with a 4-byte id and a 4-byte
  // size, and the condition ensures that those 8 bytes are present.
  for (std::size_t i = 12; i + 8 <= d.size();) {
    const std::string id(d.begin() + i, d.begin() + i + 4);
    const std::uint32_t size = u32(i + 4);
    if (id == "fmt " && i + 24 <= d.size()) {
      // The chunk's body starts at i + 8: channels are 2 bytes into it, the rate 4 and the bits
      // per sample 14. The last field ends at i + 24, hence the bound above.
      w.channels = u16(i + 10);
      w.rate = static_cast<int>(u32(i + 12));
      w.bits = u16(i + 22);
    } else if (id == "data") {
      // The size is capped at what the file really holds, so a truncated sound measures short
      // instead of passing on its header's word.
      w.dataBytes = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(d.size() - i - 8));
      w.ok = w.channels > 0 && w.rate > 0 && w.bits > 0;
      return w;
    }
    // RIFF pads odd-sized chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    i += 8 + size + (size & 1);
  }
  return w;
}

TEST_F(GeneratedAssets, EverySoundKeyHasItsFileOfItsLength) {
  // The 28 keys the game loads at start-up, and where they live.
  const std::map<std::string, std::string> expected = {
      {"bgm_main", "bgm.wav"},
      {"bgm_menu", "bgm_menu2.wav"},
      {"bgm_frenzy2", "bgm_frenzy2.wav"},
      {"bgm_frenzy", "bgm_frenzy.wav"},
      {"bgm_ender", "bgm_ender.wav"},
      {"bgm_intro", "bgm_intro.wav"},
      {"bgm_realm", "bgm_realm.wav"},
      {"bgm_bloodmoon", "bgm_bloodmoon.wav"},
      {"sfx_slice", "sfx_slice.wav"},
      {"sfx_slice_realm", "sfx_slice_realm.wav"},
      {"sfx_explosion", "sfx_explosion.wav"},
      {"sfx_youdied", "sfx_youdied.wav"},
      {"sfx_supernova", "sfx_supernova.wav"},
      {"sfx_e_tap1", "sfx_e_tap1.wav"},
      {"sfx_e_tap2", "sfx_e_tap2.wav"},
      {"sfx_e_flick_touch", "sfx_e_flick_touch.wav"},
      {"sfx_e_ender", "sfx_e_ender.wav"},
      {"sfx_click_press", "sfx_click_press.wav"},
      {"sfx_click_release", "sfx_click_release.wav"},
      {"sfx_wipeout_tap", "sfx_wipeout_tap.wav"},
      {"sfx_wipeout_flick", "sfx_wipeout_flick.wav"},
      {"sfx_wipeout_slash", "sfx_wipeout_slash.wav"},
      {"sfx_totem_electricfield_death", "sfx_totem_electricfield_death.wav"},
      {"sfx_totem_embersoul_explosion", "sfx_totem_embersoul_explosion.wav"},
      {"sfx_totem_circleofprotection_aura", "sfx_totem_circleofprotection_aura.wav"},
      {"sfx_totem_embersoul_aura", "sfx_totem_embersoul_aura.wav"},
      {"sfx_totem_vortex_aura", "sfx_totem_vortex_aura.wav"},
      {"sfx_totem_vortex_field", "sfx_totem_vortex_field.wav"},
  };
  const json& sounds = manifest()["sounds"];
  std::map<std::string, std::string> listed;
  for (const json& s : sounds) listed[s["key"]] = s["file"];
  // Comparing whole maps catches missing keys, extra keys and changed file names together,
  // whatever order the manifest lists them in.
  EXPECT_EQ(listed, expected);
  for (const json& s : sounds) {
    const std::string file = s["file"];
    const WavInfo w = readWav(kGenerated / file);
    ASSERT_TRUE(w.ok) << file << " is missing or not a WAV";
    // Data bytes divided by bytes per second: 44100 bytes of 16-bit mono at 22050 Hz give 1000 ms.
    // The assertion on ok guarantees a non-zero channel count and rate.
    const double ms = 1000.0 * w.dataBytes / (w.channels * (w.bits / 8) * w.rate);
    // A file holds whole samples, so its length may miss the manifest's by up to one sample
    // period, with 0.01 ms more for rounding.
    EXPECT_NEAR(ms, s["length_ms"].get<double>(), 1000.0 / w.rate + 0.01) << file;
  }
}

TEST_F(GeneratedAssets, TheGamesFontsAreCopiedBesideThePictures) {
  const fs::path source = fs::path(VEYRA_SOURCE_DIR) / "assets" / "fonts";
  for (const char* name : {"Monda-Regular.ttf", "Monda-Bold.ttf"}) {
    if (!fs::exists(source / name)) continue;  // DejaVu stands in; nothing to copy
    EXPECT_TRUE(fs::exists(kGenerated / "fonts" / name)) << name;
    // Only the sizes are compared, which reveals a truncated or differently sized copy without
    // reading either font.
    EXPECT_EQ(fs::file_size(kGenerated / "fonts" / name), fs::file_size(source / name)) << name;
  }
}

}  // namespace
