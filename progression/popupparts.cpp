/*
 * Builds a black full-screen layer centred on its parent's origin, and turns a Label into a button
 * in the shared font.
 */
#include "progression/popupparts.h"

#include "foundation/gfonts.h"
#include "foundation/magicres.h"

namespace popupparts {

std::shared_ptr<eng::Rect> dimLayer(eng::Group* parent, double alpha) {
  auto dim = magicres::newFullScreenRect(parent);
  dim->x = 0;
  dim->y = 0;
  dim->setFillColor(0, 0, 0);
  dim->alpha = alpha;
  return dim;
}

std::shared_ptr<veyra_ui::Button> labelledButton(const Label& label) {
  veyra_ui::ButtonOptions o;
  o.icon = label.icon;
  o.icon_glow = label.glow;
  // The option is phrased the other way round: a Label left at its default keeps its glow
  // untinted.
  o.glow_notint = !label.tintGlow;
  o.text = label.text;
  o.font = gfonts::fonts().vezus;
  o.fontSize = label.fontSize;
  o.hspace = label.gap;
  return veyra_ui::newButton(o);
}

}  // namespace popupparts
