/*
 * Builds the layer that covers the screen while a post is on its way and swaps its text as things
 * change. create() makes the overlay and then calls build(), which adds the dim layer, the text
 * and the exit button; the poster later calls showResult(), which fades the overlay out. Each way
 * out ends in close(), which sets the cleaned flag that keeps a late result from touching a closed
 * overlay.
 */
#include "progression/fbpopup.h"

#include "engine/device.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "progression/popup_parts.h"

namespace fbpopup {

namespace {

constexpr double kTextSize = 40;
// The text keeps this far from the screen's sides.
constexpr double kTextMargin = 60;
constexpr double kExitFromRight = 160, kExitFromBottom = 70;

bool inSimulator() {
  return eng::device().environment == "simulator";
}

}  // namespace

std::shared_ptr<Overlay> create(eng::Group* parent) {
  auto overlay = std::make_shared<Overlay>();
  overlay->build();
  if (parent) parent->insert(overlay);
  return overlay;
}

void Overlay::build() {
  // The overlay owns the parts that hold these handlers, so a strong pointer in them would keep it
  // alive for good. weak_from_this() also needs the shared pointer to exist, which is why this is
  // not done in a constructor.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  auto closer = [weak] {
    if (auto me = weak.lock()) static_cast<Overlay&>(*me).close();
  };

  dim = popup_parts::dimLayer(this, DIM_ALPHA);
  // Nothing under the overlay reacts while it is up.
  dim->addTouchListener([closer](const eng::TouchEvent& ev) {
    // A tap on the dark layer closes the overlay in the simulator only; elsewhere the button does
    // it.
    if (ev.phase == eng::TouchPhase::Ended && inSimulator()) closer();
    return true;
  });

  setMessage(POSTING_TEXT);

  popup_parts::Label exit{"Exit popup", popup_parts::BACK_ICON, popup_parts::BACK_ICON_GLOW};
  exit.fontSize = veyra_ui::ButtonOptions{}.fontSize;
  exit.tintGlow = true;
  btnExit = popup_parts::labelledButton(exit);
  insert(btnExit);
  btnExit->x = magicres::width() / 2 - kExitFromRight;
  btnExit->y = magicres::height() / 2 - kExitFromBottom;
  btnExit->trigger = [closer](veyra_ui::Button&) { closer(); };
}

void Overlay::setMessage(const std::string& text) {
  // The old text's index is read before its removal so that the new text takes the same place
  // among the children. The first text goes in at 1, after the dim layer.
  const std::size_t at = message ? static_cast<std::size_t>(indexOf(message.get())) : 1;
  if (message) message->removeSelf();
  message = utils_text::drawBoundedString(text, 0, 0, gfonts::fonts().vezus, kTextSize,
                                          magicres::width() - 2 * kTextMargin);
  insert(at, message);
  message->setFillColor(255, 255, 255);
  // Each line centred under the one above it, the block on the origin.
  for (const auto& line : message->r_texts) line->x += (message->r_width - line->width) / 2;
  message->x = -message->r_width / 2;
  message->y = -message->blockHeight() / 2;
  shown_.push_back(text);
}

void Overlay::clean() {
  cleaned = true;
}

void Overlay::close() {
  // Holds the overlay until this function returns, since leaving the parent may drop the last
  // other reference.
  auto keep = self();
  clean();
  removeSelf();
}

void Overlay::showResult(bool success) {
  if (cleaned) return;
  setMessage(success ? DONE_TEXT : ERROR_TEXT);
  std::weak_ptr<eng::Node> weak = weak_from_this();
  eng::TweenProps props;
  props.alpha = 0;
  eng::TweenOpts opts;
  opts.time = RESULT_FADE_MS;
  opts.delay = RESULT_SHOWN_MS;
  opts.onComplete = [weak] {
    if (auto me = weak.lock()) static_cast<Overlay&>(*me).close();
  };
  // The fade ends, and the overlay closes, about 1500 ms after the result appears: 1000 of waiting
  // and 500 of fading.
  eng::tweenTo(self(), props, opts);
}

}  // namespace fbpopup
