// Writes the stand-in sounds and the demo sprite sheet into the asset folder:
//   veyra-make-assets [ASSET_DIR]      (default: assets)
// Everything is computed from fixed tables, so the files come out the same on
// every run and can be kept in the repository.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.45;  // of full scale, leaving room for several sounds at once

using Samples = std::vector<double>;

// Deterministic noise (xorshift32), in -1..1.
class Noise {
 public:
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  // Must not be zero, since xorshift would then give zero for ever.
  std::uint32_t state_ = 2463534242u;
};

bool writeWav(const std::filesystem::path& path, const Samples& samples) {
  std::vector<std::int16_t> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Samples beyond full scale are flattened, as 1.2 would become 39320 and not fit 16 bits.
    const double v = std::clamp(samples[i], -1.0, 1.0);
    pcm[i] = static_cast<std::int16_t>(std::lround(v * 32767.0));
  }
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::ofstream out(path, std::ios::binary);
  // WAV numbers are stored low byte first, and shifting writes them so on a machine of either byte
  // order.
  auto u32 = [&](std::uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.write(b, 4);
  };
  auto u16 = [&](std::uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
  };
  out.write("RIFF", 4);
  // The size of what follows this field: 4 bytes of WAVE, 24 of the format chunk, 8 of the data
  // header and the samples. A 4000 ms loop has 176400 data bytes, giving 176436 here.
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
  // 16-bit mono and change together with it.
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));
  return static_cast<bool>(out);
}

int samplesFor(double ms) {
  return static_cast<int>(std::lround(ms * kRate / 1000.0));
}

// --- music: a few seconds of notes over a drone, whose every partial fits a
// whole number of cycles into the loop, so the end runs into the start.

struct MusicRecipe {
  const char* file;
  double rootHz;
  double noteMs;
  // Must not be empty, as the note number is taken modulo its size.
  std::vector<int> pattern;  // semitones above the root, repeated over the loop
};

// Eight notes of 500 ms or sixteen of 250 ms fill it exactly, so the eight-step patterns play once
// or twice and no note is cut at the seam.
constexpr double kMusicLoopMs = 4000;

// Rounds to the nearest multiple of one cycle per loop, but never below one cycle. In 4000 ms the
// step is 0.25 Hz, so 261.63 Hz becomes 261.75.
double loopFrequency(double hz, double loopMs) {
  const double step = 1000.0 / loopMs;
  return std::max(step, std::round(hz / step) * step);
}

Samples makeMusic(const MusicRecipe& m) {
  const int n = samplesFor(kMusicLoopMs);
  // Kept fractional: a 250 ms note is 5512.5 samples, and rounding it would let the notes drift
  // against the loop.
  const double noteLen = m.noteMs * kRate / 1000.0;
  const double droneHz = loopFrequency(m.rootHz / 2, kMusicLoopMs);
  Samples s(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const auto note = static_cast<std::size_t>(i / noteLen);
    const double inNote = std::fmod(i, noteLen);
    const int semis = m.pattern[note % m.pattern.size()];
    const double hz = loopFrequency(m.rootHz * std::pow(2.0, semis / 12.0), kMusicLoopMs);
    const double u = inNote / noteLen;
    // Short attack, then a decay that reaches 0 at the note's end.
    const double env = std::min(1.0, inNote / (0.01 * kRate)) * (1 - u) * (1 - u);
    const double lead = std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t);
    // The swell takes 2 s, so it fits twice into the loop; it moves the drone between 0.2 and 1.
    const double drone = std::sin(2 * kPi * droneHz * t) * (0.6 + 0.4 * std::sin(2 * kPi * t / 2));
    // 1.3 is the most the lead's two sines can add up to, so the mix stays within 0.9 of kPeak.
    s[i] = kPeak * (0.55 * env * lead / 1.3 + 0.35 * drone);
  }
  return s;
}

// --- looping effects: steady partials with a slow swell, all periodic in the loop.

struct LoopRecipe {
  const char* file;
  double ms;
  std::vector<std::pair<double, double>> partials;  // Hz, amplitude
  double swellHz;
};

Samples makeLoop(const LoopRecipe& l) {
  const int n = samplesFor(l.ms);
  const double swell = loopFrequency(l.swellHz, l.ms);
  double total = 0;
  // Dividing by this sum bounds the mix at 1, so a recipe's amplitudes are relative to each other
  // and must not total zero.
  for (const auto& p : l.partials) total += p.second;
  Samples s(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (const auto& [hz, amp] : l.partials)
      v += amp * std::sin(2 * kPi * loopFrequency(hz, l.ms) * t);
    s[i] = kPeak * (v / total) * (0.7 + 0.3 * std::sin(2 * kPi * swell * t));
  }
  return s;
}

// --- one-shot effects: a swept tone mixed with (optionally smoothed) noise.

struct EffectRecipe {
  const char* file;
  double ms;
  // Both must be above zero, since the sweep goes by their ratio.
  double fromHz, toHz;
  double tone, noise;  // mix
  double smooth;       // 0 = raw noise, towards 1 = darker
  double vibratoHz;
};

Samples makeEffect(const EffectRecipe& e) {
  const int n = samplesFor(e.ms);
  const int attack = std::max(1, samplesFor(5));
  // A new generator for each effect starts from the same seed, so an effect's samples don't depend
  // on which others were made before it.
  Noise noise;
  Samples s(n);
  double phase = 0, lowpassed = 0;
  for (int i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / n;
    const double t = static_cast<double>(i) / kRate;
    // Moves by equal ratios in equal times: 1800 to 400 Hz passes about 849 Hz halfway, not 1100.
    double hz = e.fromHz * std::pow(e.toHz / e.fromHz, u);
    if (e.vibratoHz > 0) hz *= 1 + 0.04 * std::sin(2 * kPi * e.vibratoHz * t);
    phase += 2 * kPi * hz / kRate;
    // A one-pole low-pass: at smooth 0 the noise passes unchanged, at 0.9 it moves a tenth of the
    // way to each new value. The factor 1 + 2 * smooth below makes up for some of the lost level.
    lowpassed += (1 - e.smooth) * (noise.next() - lowpassed);
    const double env = std::min(1.0, static_cast<double>(i) / attack) * (1 - u) * (1 - u);
    s[i] = kPeak * env * (e.tone * std::sin(phase) + e.noise * lowpassed * (1 + 2 * e.smooth));
  }
  return s;
}

// --- the demo sheet: a glowing ember whose flame turns by one eighth a frame.

constexpr int kFrame = 64, kFrames = 8;

void putPixel(SDL_Surface* surf, int x, int y, double r, double g, double b, double a) {
  // x and y must lie on the surface. Rows are pitch bytes apart, which can be more than the pixels
  // take, and RGBA32 keeps the bytes in r, g, b, a order on any machine.
  auto* px = static_cast<Uint8*>(surf->pixels) + y * surf->pitch + x * 4;
  auto c = [](double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  px[0] = c(r);
  px[1] = c(g);
  px[2] = c(b);
  px[3] = c(a);
}

bool writeSheet(const std::filesystem::path& path) {
  SDL_Surface* surf =
      SDL_CreateRGBSurfaceWithFormat(0, kFrame * kFrames, kFrame, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surf) return false;
  for (int f = 0; f < kFrames; ++f) {
    const double turn = f * 2 * kPi / kFrames;
    for (int y = 0; y < kFrame; ++y) {
      for (int x = 0; x < kFrame; ++x) {
        // Measured between the pixel's centre and the frame's, and scaled so that d is 1 at the
        // middle of each side and about 1.4 in the corners.
        const double dx = x + 0.5 - kFrame / 2.0, dy = y + 0.5 - kFrame / 2.0;
        const double d = std::sqrt(dx * dx + dy * dy) / (kFrame / 2.0);
        // Angle from "up", clockwise, like the game's rotations.
        const double ang = std::atan2(dx, -dy);
        // Wraps the difference to the short way round. In the last frame turn is about 5.50, so a
        // pixel at -0.70 differs by -6.20, which becomes 0.09 and lies on the flame.
        double diff = std::fabs(std::remainder(ang - turn, 2 * kPi));
        const double glow = std::max(0.0, 1 - d);
        const double flame = d < 0.95 ? std::max(0.0, 1 - diff / 0.5) * (1 - d * 0.6) : 0;
        const double core = d < 0.28 ? 1.0 : 0.0;
        double a = std::clamp(glow * glow * 0.8 + flame + core, 0.0, 1.0);
        double r = 1.0, g = 0.45 + 0.5 * (flame + core), b = 0.15 + 0.7 * core;
        // A dot per frame number along the bottom, so frames tell apart.
        const int dots = f + 1;
        for (int k = 0; k < dots; ++k) {
          // Centred on the frame: the eight dots of the last one run from 11 to 53, inside its 64
          // pixels.
          const double cx = kFrame / 2.0 + (k - (dots - 1) / 2.0) * 6, cy = kFrame - 5;
          if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < 2.0) {
            r = g = b = 1;
            a = 1;
          }
        }
        putPixel(surf, f * kFrame + x, y, r, std::min(1.0, g), std::min(1.0, b), a);
      }
    }
  }
  const bool ok = IMG_SavePNG(surf, path.string().c_str()) == 0;
  SDL_FreeSurface(surf);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? argv[1] : "assets";

  // The game loads every sound at start-up by its key; bgm_main and bgm_menu
  // live in bgm and bgm_menu2.
  const std::vector<MusicRecipe> music = {
      {"bgm.wav", 220.00, 500, {0, 3, 7, 10, 7, 3, 0, -2}},
      {"bgm_menu2.wav", 261.63, 500, {0, 4, 7, 12, 7, 4, 9, 5}},
      {"bgm_frenzy2.wav", 293.66, 250, {0, 7, 3, 10, 0, 12, 3, 7}},
      {"bgm_frenzy.wav", 329.63, 250, {0, 3, 7, 3, 10, 7, 12, 7}},
      {"bgm_ender.wav", 146.83, 500, {0, 1, 0, -1, 0, 6, 5, 1}},
      {"bgm_intro.wav", 196.00, 500, {0, 7, 12, 14, 12, 7, 5, 7}},
      {"bgm_realm.wav", 174.61, 500, {0, 6, 3, 9, 0, 6, 11, 6}},
      {"bgm_bloodmoon.wav", 164.81, 250, {0, 1, 5, 1, 0, 8, 7, 1}},
  };
  const std::vector<EffectRecipe> effects = {
      {"sfx_slice.wav", 220, 1800, 400, 0.35, 0.8, 0.2, 0},
      {"sfx_slice_realm.wav", 300, 1200, 250, 0.4, 0.7, 0.4, 0},
      {"sfx_explosion.wav", 900, 120, 40, 0.4, 1.0, 0.9, 0},
      {"sfx_youdied.wav", 1100, 520, 110, 1.0, 0.15, 0.8, 5},
      {"sfx_supernova.wav", 800, 180, 1600, 0.8, 0.5, 0.6, 0},
      {"sfx_e_tap1.wav", 80, 950, 700, 1.0, 0.1, 0.0, 0},
      {"sfx_e_tap2.wav", 110, 700, 380, 1.0, 0.25, 0.3, 0},
      {"sfx_e_flick_touch.wav", 160, 480, 980, 1.0, 0.2, 0.5, 0},
      {"sfx_e_ender.wav", 450, 320, 95, 1.0, 0.2, 0.7, 7},
      {"sfx_click_press.wav", 45, 1300, 1100, 1.0, 0.1, 0.0, 0},
      {"sfx_click_release.wav", 45, 850, 700, 1.0, 0.1, 0.0, 0},
      {"sfx_wipeout_tap.wav", 600, 900, 200, 0.8, 0.5, 0.5, 0},
      {"sfx_wipeout_flick.wav", 600, 300, 1200, 0.8, 0.5, 0.5, 0},
      {"sfx_wipeout_slash.wav", 600, 2000, 300, 0.5, 0.9, 0.3, 0},
      {"sfx_totem_electricfield_death.wav", 400, 2400, 600, 0.3, 1.0, 0.0, 0},
      {"sfx_totem_embersoul_explosion.wav", 700, 200, 60, 0.5, 1.0, 0.85, 0},
  };
  // At 2000 ms the step is 0.5 Hz and all these frequencies lie on it. The 110 and 110.5 Hz pair
  // beats once per loop; 110.2 would round to 110 and lose the beat.
  const std::vector<LoopRecipe> loops = {
      {"sfx_totem_circleofprotection_aura.wav", 2000, {{220, 1.0}, {330, 0.4}, {440, 0.2}}, 1.0},
      {"sfx_totem_embersoul_aura.wav", 2000, {{165, 1.0}, {247.5, 0.5}, {495, 0.2}}, 1.5},
      {"sfx_totem_vortex_aura.wav", 2000, {{110, 1.0}, {110.5, 1.0}, {220, 0.3}}, 0.5},
      {"sfx_totem_vortex_field.wav", 2000, {{55, 1.0}, {82.5, 0.6}, {165, 0.2}}, 0.5},
  };

  std::error_code ec;
  // Also makes the asset folder itself. An error here isn't reported on its own; the writes into
  // the absent folder fail and are.
  fs::create_directories(dir / "imgs", ec);
  bool ok = true;
  std::uintmax_t total = 0;
  auto written = [&](const fs::path& p, bool good) {
    if (!good) {
      std::fprintf(stderr, "veyra-make-assets: cannot write %s\n", p.string().c_str());
      ok = false;
      return;
    }
    total += fs::file_size(p, ec);
  };
  // The file is made before written() is entered, as the result is its argument; a failure is
  // noted and the rest still go ahead.
  for (const auto& m : music) written(dir / m.file, writeWav(dir / m.file, makeMusic(m)));
  for (const auto& e : effects) written(dir / e.file, writeWav(dir / e.file, makeEffect(e)));
  for (const auto& l : loops) written(dir / l.file, writeWav(dir / l.file, makeLoop(l)));
  const fs::path sheet = dir / "imgs" / "demo_sheet.png";
  written(sheet, writeSheet(sheet));
  std::printf("veyra-make-assets: %zu files, %ju bytes in %s\n",
              music.size() + effects.size() + loops.size() + 1, total, dir.string().c_str());
  return ok ? 0 : 1;
}
