/*
 * Creates the icons and texts once, then rewrites and repositions them from the figures passed to
 * each update. Texts start empty and unplaced, so an update with Refresh::All has to come before a
 * Score one. Positions derive from the bounds stored at build.
 */
#include "game_normal/game_hud.h"

#include <string>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/utils.h"

namespace game_hud {

namespace {

std::shared_ptr<eng::Text> hudText(eng::Group* parent, double anchorX, double anchorY) {
  auto t = eng::Text::make(parent, "", 0, 0, gfonts::fonts().vezus, HUD_FONT_SIZE);
  t->anchorX = anchorX;
  t->anchorY = anchorY;
  t->alpha = HUD_ALPHA;
  t->align = eng::TextAlign::Left;
  return t;
}

}  // namespace

Hud build(eng::Group& layer, bool withWave) {
  Hud h;
  h.bounds = magicres::bounds();
  h.timeIcon = eng::Image::make(&layer, TIME_ICON);
  // x is the icon's centre, so half its width keeps the left edge 20 in from the bounds.
  h.timeIcon->x = h.bounds.left + 20 + h.timeIcon->width / 2;
  h.timeIcon->y = h.bounds.top + 25;
  h.timeText = hudText(&layer, 0, 0);
  h.photonIcon = eng::Image::make(&layer, PHOTON_ICON);
  h.photonIcon->setScale(PHOTON_ICON_SCALE);
  h.photonIcon->alpha = HUD_ALPHA;
  h.photonsText = hudText(&layer, 1, 0.5);
  if (withWave) h.waveText = hudText(&layer, 0, 0.5);
  h.pointsText = hudText(&layer, 0, 0);
  return h;
}

void update(const Hud& h, double currentTime, double points, double photons,
            std::optional<long long> wave, Refresh what) {
  h.pointsText->setText(utils::commafy(points));
  if (what == Refresh::All) {
    h.timeText->setText(utils::getTimeFormattedString(currentTime));
    h.timeText->x = h.bounds.left + 50;
    h.timeText->y = h.bounds.top + 10;
    h.pointsText->x = h.bounds.left + 20;
    h.pointsText->y = h.bounds.top + 35;
  }
  h.photonsText->setText(utils::commafy(photons));
  h.photonsText->x = h.bounds.right - 20;
  h.photonsText->y = h.bounds.top + 28;
  // Needs the new photon text first, since its width sets the icon's place. The text is anchored
  // at its right edge: with that at 300, a width of 40 and an icon 20 wide, the icon's centre is
  // 300 - 40 - 2 - 7 = 251.
  h.photonIcon->x =
      h.photonsText->x - h.photonsText->width - 2 - h.photonIcon->width * PHOTON_ICON_SCALE / 2;
  h.photonIcon->y = h.photonsText->y;
  // Needs both a text made by build and a number from the caller; otherwise the wave line stays as
  // it was.
  if (h.waveText && wave) {
    h.waveText->setText("Wave " + std::to_string(*wave));
    h.waveText->x = h.bounds.left + 20;
    h.waveText->y = h.bounds.bottom - 28;
  }
}

}  // namespace game_hud
