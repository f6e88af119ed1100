// What the progression popups and overlays are made of beyond the
// foundation's dialog: a dim layer or backdrop over the whole visible screen,
// a labelled icon button, centred message lines, and the fit to a narrow
// screen.
//
// Fit: popups laid out for a wider screen than a phone held upright keep the
// proportions they were laid out in (a 799-wide frame, a level bar whose
// right cap travels 699 units), and the popup is scaled down as a whole until
// its panel fits the visible width, so nothing runs off the sides of a
// 640-wide screen. The dim backdrop is stretched back over the whole screen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/popup_confirm.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

namespace popup_parts {

// The free room kept on either side of a fitted panel.
inline constexpr double SIDE_MARGIN = 10;

// The scale at which a panel `width` units wide fits the visible screen with
// SIDE_MARGIN on each side; never above 1, so a panel that fits stays as laid out.
double scaleFor(double width);

// Scales `popup` (centred on its origin) so that a panel `width` wide fits,
// and stretches `backdrop`, a full-screen rectangle centred on the popup's
// origin, so that it still covers the whole visible screen.
void fit(eng::Group& popup, eng::Rect* backdrop, double width);
void fitDialog(popup_confirm::Dialog& dialog, double width);

inline constexpr const char* BACK_ICON = "imgs/inapp/back.png";
inline constexpr const char* BACK_ICON_GLOW = "imgs/inapp/back_glow.png";

// Black over the whole visible screen at `alpha`, for a parent whose origin
// is the centre of the canvas. It takes no touches until given a listener.
std::shared_ptr<eng::Rect> dimLayer(eng::Group* parent, double alpha);
// The same, taking touches even when transparent: a popup's backdrop. The
// caller says what a touch on it does.
std::shared_ptr<eng::Rect> newBackdrop(eng::Group* popup, double alpha);

// An icon button with a white label in the regular face.
struct Label {
  std::string text;
  std::string icon, glow;
  double fontSize = 28;
  double gap = veyra_ui::ButtonOptions{}.hspace;
  bool tintGlow = false;
};
// Centred on its own origin; the caller inserts and places it.
std::shared_ptr<veyra_ui::Button> labelledButton(const Label& label);
// As the dialogs have them: the glow untinted and the label close to the icon.
std::shared_ptr<veyra_ui::Button> labelledButton(const std::string& label, const std::string& icon,
                                                 const std::string& glow, double fontSize);

// Centres each line of a wrapped paragraph on the paragraph's middle, for
// messages in the middle of a panel.
void centreLines(utils_text::BoundedText& text);

}  // namespace popup_parts
