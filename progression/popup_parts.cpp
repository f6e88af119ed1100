/*
 * Shared building blocks for popups. A popup is built at its layout size, then fit shrinks it as a
 * whole through scaleFor and enlarges its backdrop by the inverse. The touch-taking backdrop is
 * the plain dim layer with one flag added, and the short button overload fills in a Label for the
 * full one.
 */
#include "progression/popup_parts.h"

#include <algorithm>

#include "foundation/gfonts.h"
#include "foundation/magicres.h"

namespace popup_parts {

namespace {

constexpr double kLabelSpacing = -8;

}  // namespace

double scaleFor(double width) {
  // A zero, negative or NaN width gives 1 instead of a meaningless division.
  if (!(width > 0)) return 1;
  // On a 640-wide screen a 799-wide panel gets (640 - 20) / 799, about 0.776.
  return std::min(1.0, (magicres::width() - 2 * SIDE_MARGIN) / width);
}

void fit(eng::Group& popup, eng::Rect* backdrop, double width) {
  const double s = scaleFor(width);
  popup.setScale(s);
  if (!backdrop) return;
  // The backdrop is scaled with its popup, so dividing by s cancels that: at 0.776 it is about 825
  // units wide and covers 640.
  backdrop->width = magicres::width() / s;
  backdrop->height = magicres::height() / s;
}

void fitDialog(popup_confirm::Dialog& dialog, double width) {
  fit(dialog, dialog.backdrop.get(), width);
}

std::shared_ptr<eng::Rect> dimLayer(eng::Group* parent, double alpha) {
  auto dim = magicres::newFullScreenRect(parent);
  dim->x = 0;
  dim->y = 0;
  dim->setFillColor(0, 0, 0);
  dim->alpha = alpha;
  return dim;
}

std::shared_ptr<eng::Rect> newBackdrop(eng::Group* popup, double alpha) {
  auto r = dimLayer(popup, alpha);
  r->isHitTestable = true;
  return r;
}

std::shared_ptr<veyra_ui::Button> labelledButton(const Label& label) {
  veyra_ui::ButtonOptions o;
  o.icon = label.icon;
  o.icon_glow = label.glow;
  o.glow_notint = !label.tintGlow;
  o.text = label.text;
  o.font = gfonts::fonts().vezus;
  o.fontSize = label.fontSize;
  o.hspace = label.gap;
  return veyra_ui::newButton(o);
}

std::shared_ptr<veyra_ui::Button> labelledButton(const std::string& label, const std::string& icon,
                                                 const std::string& glow, double fontSize) {
  return labelledButton(Label{label, icon, glow, fontSize, kLabelSpacing});
}

void centreLines(utils_text::BoundedText& text) {
  for (const auto& line : text.r_texts) {
    line->anchorX = 0.5;
    line->x = text.r_width / 2;
  }
}

}  // namespace popup_parts
