// The animated background of the game screens and most menus: full-screen
// pictures for the normal, frenzy (red) and ender (grey) themes, crossfaded on
// command, under two copies of an ambiance layer that rise for ever. The
// Virev Erez background also has a two-colour teleport flash, made on the
// stage so that the scene manager gathers it above the scene's own content.
//
// The theme last chosen, `currentbg`, belongs to the module and outlives
// every background: popups pick their glow by it, and the main menu resets it.
#pragma once

#include <memory>
#include <string>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"

namespace shiftingbg {

inline constexpr int THEME_NORMAL = 0;
inline constexpr int THEME_FRENZY = 1;
inline constexpr int THEME_ENDER = 2;
// 0 normal, 1 frenzy, 2 ender.
extern int currentbg;

inline constexpr const char* NORMAL_IMAGE = "imgs/bg.jpg";
inline constexpr const char* RED_IMAGE = "imgs/bgred.jpg";
inline constexpr const char* GREY_IMAGE = "imgs/bg_gray.jpg";
inline constexpr const char* AMBIANCE_IMAGE = "imgs/ambiance.png";
inline constexpr const char* OVERLAY_IMAGE = "imgs/overlay.png";
inline constexpr const char* GLOW_IMAGE = "imgs/smallglow.png";

inline constexpr double CROSSFADE_MS = 1000;
inline constexpr double RISE_PER_SECOND = 10;
// The ambiance copies follow each other one canvas height apart and wrap
// once a copy's centre is half a canvas height above the top.
inline constexpr double AMBIANCE_PITCH = 960;
inline constexpr double AMBIANCE_WRAP_Y = -480;
inline constexpr double FLASH_PEAK = 0.3;
inline constexpr double GLOW_TRAVEL_MS = 15000;
inline constexpr double GLOW_FADE_DELAY_MS = 13000;
inline constexpr double GLOW_FADE_MS = 2000;

struct Options {
  std::string mode = "normal";  // or "frenzy"
};

struct FlashAlphas {
  double white = 0, black = 0;
};
// The teleport flash at progress r (0..1): the white swells and fades over
// the first two thirds, the black shade over the last two thirds.
FlashAlphas flashAlphas(double r);

class Background : public eng::Group {
 public:
  ~Background() override;

  // Rises the ambiance by dt milliseconds' worth.
  void tick(double dt);
  // Sets `currentbg` at once, then crossfades over 1000 ms to the theme's
  // picture; pictures this mode lacks are skipped, so the missing theme
  // fades to black under the ambiance.
  void showNormal();
  void showFrenzy();
  void showEnder();
  // Frenzy backgrounds only; a normal background ignores both.
  void hideFlashTeleport();
  void updateFlashTeleport(double r);
  // One glow that drifts from a random canvas edge to the centre.
  void createGlowEffect();

  bool isFrenzy() const { return frenzy_; }

  std::shared_ptr<eng::Image> normalImage;  // null in mode "frenzy"
  std::shared_ptr<eng::Image> redImage;
  std::shared_ptr<eng::Image> greyImage;  // null in mode "normal"
  std::shared_ptr<eng::Image> ambiance1, ambiance2;
  std::shared_ptr<eng::Group> glowLayer;
  std::shared_ptr<eng::Image> overlay;
  // On the stage, not in this group; null in mode "normal".
  std::shared_ptr<eng::Rect> flashWhite, flashBlack;

 protected:
  void onDestroy() override;

 private:
  friend std::shared_ptr<Background> create(const Options& options);
  void build(const Options& options);
  void crossfadeTo(int theme);
  void dropFlash();
  bool frenzy_ = false;
};

std::shared_ptr<Background> create(const Options& options = {});

}  // namespace shiftingbg
