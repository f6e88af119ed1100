#include "engine/resources.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/text.h"

namespace eng {

struct Resources::Picture {
  SDL_Surface* surface = nullptr;
  std::string file;
  ImageInfo info;
  bool decodeFailed = false;
  bool opaqueKnown = false;
  Box opaque;
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    if (surface) SDL_FreeSurface(surface);
  }
};

namespace {

// Used when neither the asked face nor the system face opens, so a machine
// with a broken font setting still shows text.
constexpr const char* kLastResortFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A decoded picture is megabytes that live only until the device holds
// them. The C library would raise its threshold for mapping blocks from the
// system to the size of the first one freed and take the next ones from its
// heap, which it seldom gives back: the pictures of every scene passed
// through would stay resident. Blocks this big are mapped, and returned
// when freed.
void initDecoders() {
  static const bool done = [] {
#if defined(__GLIBC__)
    constexpr int kMappedBlockBytes = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    return true;
  }();
  (void)done;
}

bool initFonts() {
  static const bool ok = [] {
    if (TTF_WasInit() || TTF_Init() == 0) return true;
    logLine(std::string("[FONT] cannot start the font renderer: ") + TTF_GetError());
    return false;
  }();
  return ok;
}

bool isAbsolute(const std::string& path) {
  return !path.empty() && path[0] == '/';
}

void putPixel(SDL_Surface* s, int x, int y, Uint8 r, Uint8 g, Uint8 b) {
  auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
  reinterpret_cast<Uint32*>(row)[x] = SDL_MapRGBA(s->format, r, g, b, 255);
}

// Magenta and dark checks inside a white frame: unmistakable on any
// background, and legible at whatever size the picture is shown.
SDL_Surface* makeStandIn() {
  const int n = Resources::kStandInSize;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  constexpr int kBorder = 2, kCell = 8;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const bool border = x < kBorder || y < kBorder || x >= n - kBorder || y >= n - kBorder;
      const bool light = ((x / kCell) + (y / kCell)) % 2 == 0;
      if (border)
        putPixel(s, x, y, 255, 255, 255);
      else if (light)
        putPixel(s, x, y, 255, 0, 255);
      else
        putPixel(s, x, y, 48, 16, 48);
    }
  }
  return s;
}

// Rows widened from RGB at a time when a picture is uploaded.
constexpr int kBandRows = 64;

SDL_Surface* loadDecoded(const std::string& file) {
  initDecoders();
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (!raw) return nullptr;
  // A second copy of a big picture, however briefly, only when needed: a
  // JPEG's RGB is widened band by band as it is uploaded.
  if (raw->format->format == SDL_PIXELFORMAT_RGBA32 || raw->format->format == SDL_PIXELFORMAT_RGB24)
    return raw;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  return rgba;
}

std::uint32_t bigEndian(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The size a PNG or JPEG file gives in its header, without decoding it;
// false for anything else, or a header that does not hold together.
bool headerSize(const std::string& file, int& w, int& h) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::equal(kPng, kPng + 8, head)) {
    if (std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    w = static_cast<int>(bigEndian(head + 16, 4));
    h = static_cast<int>(bigEndian(head + 20, 4));
    return w > 0 && h > 0;
  }
  if (head[0] != 0xFF || head[1] != 0xD8) return false;
  // JPEG: segment after segment to the frame header.
  in.seekg(2);
  for (int segments = 0; segments < 1000; ++segments) {
    unsigned char marker[4];
    if (!in.read(reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF) return false;
    const unsigned type = marker[1];
    const std::uint32_t length = bigEndian(marker + 2, 2);
    if (length < 2) return false;
    const bool frame = type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
    if (frame) {
      unsigned char sof[5];
      if (!in.read(reinterpret_cast<char*>(sof), 5)) return false;
      h = static_cast<int>(bigEndian(sof + 1, 2));
      w = static_cast<int>(bigEndian(sof + 3, 2));
      return w > 0 && h > 0;
    }
    in.seekg(length - 2, std::ios::cur);
  }
  return false;
}

Box computeOpaqueBounds(SDL_Surface* s) {
  Box box;
  if (!s || SDL_LockSurface(s) != 0) return box;
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  const int bytes = s->format->BytesPerPixel;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const Uint8* p = row + x * bytes;
      const Uint32 pixel = bytes == 4 ? *reinterpret_cast<const Uint32*>(p)
                                      : Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
      Uint8 r, g, b, a;
      SDL_GetRGBA(pixel, s->format, &r, &g, &b, &a);
      // A mask shows content where it is both drawn and not black.
      if (a == 0 || (r | g | b) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  SDL_UnlockSurface(s);
  if (x1 >= 0) box = Box{double(x0), double(y0), double(x1 + 1), double(y1 + 1)};
  return box;
}

std::size_t codePoints(std::string_view s) {
  return std::count_if(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

Vec2 fixedSize(double size, const std::vector<std::string>& lines) {
  std::size_t widest = 0;
  for (const auto& l : lines) widest = std::max(widest, codePoints(l));
  return {double(widest) * size / 2, double(lines.size()) * size};
}

// Fonts open at whole pixel sizes; a text of size 20.4 is measured at 20 and
// scaled back, so layouts follow the size asked for.
int pixelSizeFor(double size) {
  return std::clamp(static_cast<int>(std::lround(size)), 1, 2048);
}

}  // namespace

Resources::Resources(const Files& files, const Fonts& fonts, TextMetrics metrics)
    : files_(files), fonts_(fonts), metrics_(metrics) {}

Resources::~Resources() {
  for (auto& [key, f] : fontCache_)
    if (f) TTF_CloseFont(f);
}

Resources::Picture& Resources::picture(const std::string& path) {
  auto it = pictures_.find(path);
  if (it != pictures_.end()) return *it->second;
  auto pic = std::make_unique<Picture>();
  if (!path.empty()) pic->file = isAbsolute(path) ? path : files_.assetPath(path);
  int w = 0, h = 0;
  if (!pic->file.empty() && headerSize(pic->file, w, h)) {
    pic->info = ImageInfo{w, h, false};
  } else {
    // Another format, or none: only decoding tells.
    decode(path, *pic);
  }
  return *pictures_.emplace(path, std::move(pic)).first->second;
}

void Resources::decode(const std::string& path, Picture& pic) {
  if (!pic.decodeFailed && !pic.file.empty()) pic.surface = loadDecoded(pic.file);
  if (pic.surface) {
    pic.info = ImageInfo{pic.surface->w, pic.surface->h, false};
    return;
  }
  if (!pic.decodeFailed) logLine("[IMAGE] missing " + path);
  pic.decodeFailed = true;
  pic.surface = makeStandIn();
  pic.info.missing = true;
  pic.info.w = pic.info.h = kStandInSize;
}

ImageInfo Resources::imageInfo(const std::string& path) {
  return picture(path).info;
}

SDL_Surface* Resources::surface(const std::string& path) {
  Picture& p = picture(path);
  if (!p.surface) decode(path, p);
  return p.surface;
}

void Resources::releaseSurface(const std::string& path) {
  auto it = pictures_.find(path);
  if (it == pictures_.end() || it->second->info.missing || !it->second->surface) return;
  SDL_FreeSurface(it->second->surface);
  it->second->surface = nullptr;
}

std::size_t Resources::surfaceBytes() const {
  std::size_t n = 0;
  for (const auto& [path, p] : pictures_)
    if (p->surface) n += std::size_t(p->surface->pitch) * std::size_t(p->surface->h);
  return n;
}

Box Resources::opaqueBounds(const std::string& path) {
  Picture& p = picture(path);
  if (!p.opaqueKnown) {
    const bool held = p.surface != nullptr;
    p.opaque = computeOpaqueBounds(surface(path));
    p.opaqueKnown = true;
    if (!held) releaseSurface(path);
  }
  return p.opaque;
}

bool forEachRgbaBand(SDL_Surface* s,
                     const std::function<void(int y, int h, const void* rgba, int pitch)>& take) {
  if (!s || s->w <= 0 || s->h <= 0 || SDL_LockSurface(s) != 0) return false;
  bool read = true;
  const auto* pixels = static_cast<const Uint8*>(s->pixels);
  if (s->format->format == SDL_PIXELFORMAT_RGBA32) {
    take(0, s->h, pixels, s->pitch);
  } else {
    std::vector<Uint8> band(std::size_t(s->w) * 4 * kBandRows);
    for (int y = 0; y < s->h && read; y += kBandRows) {
      const int h = std::min(kBandRows, s->h - y);
      read = SDL_ConvertPixels(s->w, h, s->format->format, pixels + std::size_t(y) * s->pitch,
                               s->pitch, SDL_PIXELFORMAT_RGBA32, band.data(), s->w * 4) == 0;
      if (read) take(y, h, band.data(), s->w * 4);
    }
  }
  SDL_UnlockSurface(s);
  return read;
}

TTF_Font* Resources::font(const std::string& fontName, int pixelSize) {
  if (!initFonts()) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, 2048);
  const std::string file = fonts_.fileFor(fontName);
  const auto key = std::make_pair(file, pixelSize);
  if (auto it = fontCache_.find(key); it != fontCache_.end()) return it->second;

  static std::set<std::string> reported;
  TTF_Font* f = nullptr;
  for (const std::string& candidate :
       {file, fonts_.fileFor(Fonts::kSystem), std::string(kLastResortFont)}) {
    if (candidate.empty()) continue;
    f = TTF_OpenFont(candidate.c_str(), pixelSize);
    if (f) break;
    if (reported.insert(candidate).second) logLine("[FONT] cannot open " + candidate);
  }
  // Kept even when null, so a face that cannot open is not retried every frame.
  fontCache_[key] = f;
  return f;
}

Vec2 Resources::measureText(const std::string& fontName, double size, const std::string& text) {
  if (!(size > 0)) return {0, 0};
  const auto lines = splitLines(text);
  if (metrics_ == TextMetrics::Fixed) return fixedSize(size, lines);
  const int px = pixelSizeFor(size);
  TTF_Font* f = font(fontName, px);
  if (!f) return fixedSize(size, lines);
  const double toContent = size / px;
  double widest = 0;
  for (const auto& line : lines) {
    int w = 0, h = 0;
    if (!line.empty() && TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0)
      w = static_cast<int>(codePoints(line)) * px / 2;  // undecodable bytes
    widest = std::max(widest, double(w));
  }
  return {widest * toContent, double(lines.size()) * TTF_FontLineSkip(f) * toContent};
}

double Resources::lineHeight(const std::string& fontName, double size) {
  if (!(size > 0)) return 0;
  if (metrics_ == TextMetrics::Fixed) return size;
  const int px = pixelSizeFor(size);
  TTF_Font* f = font(fontName, px);
  return f ? TTF_FontLineSkip(f) * size / px : size;
}

}  // namespace eng
