#include "progression/popup_parts.h"

#include <algorithm>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"

namespace popup_parts {

namespace {

constexpr double kLabelSpacing = -8;

}  // namespace

double scaleFor(double width) {
  if (!(width > 0)) return 1;
  return std::min(1.0, (magicres::width() - 2 * SIDE_MARGIN) / width);
}

void fit(eng::Group& popup, eng::Rect* backdrop, double width) {
  const double s = scaleFor(width);
  popup.setScale(s);
  if (!backdrop) return;
  backdrop->width = magicres::width() / s;
  backdrop->height = magicres::height() / s;
}

void fitDialog(popup_confirm::Dialog& dialog, double width) {
  fit(dialog, dialog.backdrop.get(), width);
}

std::shared_ptr<eng::Rect> newBackdrop(eng::Group* popup, double alpha) {
  auto r = magicres::newFullScreenRect(popup);
  r->x = 0;
  r->y = 0;
  r->setFillColor(0, 0, 0);
  r->alpha = alpha;
  r->isHitTestable = true;
  return r;
}

std::shared_ptr<veyra_ui::Button> labelledButton(const std::string& label, const std::string& icon,
                                                 const std::string& glow, double fontSize) {
  veyra_ui::ButtonOptions o;
  o.icon = icon;
  o.icon_glow = glow;
  o.glow_notint = true;
  o.text = label;
  o.font = gfonts::fonts().vezus;
  o.fontSize = fontSize;
  o.hspace = kLabelSpacing;
  return veyra_ui::newButton(o);
}

void centreLines(utils_text::BoundedText& text) {
  for (const auto& line : text.r_texts) {
    line->anchorX = 0.5;
    line->x = text.r_width / 2;
  }
}

}  // namespace popup_parts
