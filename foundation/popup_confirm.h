// The popups' common behaviour, and the generic yes/no dialog.
//
// Every popup of the game is a group that its owner builds, inserts into its
// scene, places (mostly at the canvas centre) and then shows. The owner sets
// callbacks as fields after building it, ticks it from its own per-frame
// listener and routes the back key to it. A popup pops in by scale
// (0.01 -> 1.1 -> 1) over a dim backdrop and pops out the reverse way; a
// popup whose screen asks for other step times or another rest scale sets
// `popTimes` before showing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

struct PopTimes {
  double backdropMs = 350;  // the backdrop's fade, in and out
  double growMs = 350;      // pop-in: tiny -> peak (outQuad)
  double settleMs = 350;    // pop-in: peak -> rest (inQuad)
  double swellMs = 150;     // pop-out: rest -> peak (outQuad)
  double shrinkMs = 350;    // pop-out: peak -> tiny (inQuad)
  double tiny = 0.01, peak = 1.1, rest = 1;
  double popInMs() const { return growMs + settleMs; }
  double popOutMs() const { return swellMs + shrinkMs; }
};

class Popup : public eng::Group {
 public:
  // Runs once, when the popup destroys itself; owners forget it there.
  std::function<void()> destroyFunc;
  // Set when the close begins; a closing popup no longer acts on touches.
  bool closing = false;
  PopTimes popTimes;

  // Pops the popup in.
  virtual void show() { popIn(); }
  // Driven by the owner's frame listener, with the frame time in ms.
  virtual void tick(double dt) { (void)dt; }
  // True when the popup took the back key.
  virtual bool handleBack() { return false; }
  // Calls destroyFunc, when set, and removes the group. Only the first call
  // does anything, so owners and the popup's own close may both call it.
  void r_destroy();
  bool wasDestroyed() const { return destroyedOnce_; }

 protected:
  // The parts the pop animations move: the panel scales, the backdrop fades
  // to `dimAlpha` (either may be null).
  void setPopParts(const std::shared_ptr<eng::Node>& panel,
                   const std::shared_ptr<eng::Node>& backdrop, double dimAlpha);
  void popIn();
  // Pops out from the steady state; `done` runs when the panel has shrunk.
  void popOut(std::function<void()> done);
  // The close of the contract: once only, the pop-out, then `atEnd`, then
  // r_destroy. False when the popup was already closing.
  bool closeOnce(std::function<void()> atEnd = nullptr);

 private:
  eng::TweenId track(eng::TweenId id);
  void stopPopTweens();
  std::weak_ptr<eng::Node> panel_, backdrop_;
  double dimAlpha_ = 0;
  std::vector<eng::TweenId> popTweens_;
  bool destroyedOnce_ = false;
};

namespace popup_confirm {

inline constexpr const char* BG_IMAGE = "imgs/confirm/confirm_bg.png";
inline constexpr const char* YES_ICON = "imgs/confirm/yes.png";
inline constexpr const char* YES_ICON_GLOW = "imgs/confirm/yes_glow.png";
inline constexpr const char* NO_ICON = "imgs/confirm/no.png";
inline constexpr const char* NO_ICON_GLOW = "imgs/confirm/no_glow.png";
inline constexpr const char* NO_OPTIONS_TEXT = "NOTEXT";
// The message wraps this much narrower than the panel.
inline constexpr double TEXT_MARGIN = 187;
inline constexpr double GLOW_PERIOD_MS = 3000;

struct Options {
  std::optional<std::string> text;
  std::string yes_text = "Yes";
  std::string no_text = "No";
  std::string no_icon = NO_ICON;
  std::string no_icon_glow = NO_ICON_GLOW;
  bool singular = false;      // only the Yes button, centred
  bool yesOnExit = false;     // Yes runs yesFunc once the close has ended
  bool yesUponExit = false;   // a touch on the backdrop counts as Yes
  bool doesnt_close = false;  // Yes, the backdrop and the back key keep it open
  double darkalpha = 0.3;
  std::optional<double> w, h;  // the panel picture's own size when absent
  double bg_yoff = 0;
  double fontSize = 28;
  double lineSpacing = -14;
  double text_yOff = 0;
  double btnFontSize = 28;  // the Yes label only; No is always 28
  double btn_yes_xOff = 0, btn_no_xOff = 0, btn_yOff = 0;
};

struct CloseOptions {
  bool yesOnExit = false;  // run yesFunc when the close ends
};

class Dialog : public Popup {
 public:
  std::function<void()> yesFunc, noFunc;
  // Copied from the option; the Yes button reads this field.
  bool yesOnExit = false;
  // An object of the owner's, outside the dialog, that fades with it.
  std::shared_ptr<eng::Node> extra_btn;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> panelImage;
  std::shared_ptr<utils_text::BoundedText> message;
  std::shared_ptr<veyra_ui::Button> btnYes;
  std::shared_ptr<veyra_ui::Button> btnNo;  // null when singular

  void show() override;
  // Pops out once; later calls while closing do nothing.
  void close(CloseOptions options = {});
  // Pulses both buttons' glows, one pulse every 3000 ms.
  void tick(double dt) override;
  // Closes unless doesnt_close, running no callback but destroyFunc. The
  // owners count the key as taken either way, so this always says true.
  bool handleBack() override;
  // "yes": the Yes button is dimmed and stops acting. Anything else: nothing.
  void disableButton(const std::string& which);

  const Options& options() const { return options_; }

 private:
  friend std::shared_ptr<Dialog> create(const Options& options);
  void build(const Options& options);
  void onYes();
  void onNo();
  void onBackdrop();
  void fadeExtra(double from, double to);
  static void run(const std::function<void()>& fn);

  Options options_;
  double glowClock_ = 0;
};

// With no options at all the message reads "NOTEXT".
std::shared_ptr<Dialog> create();
std::shared_ptr<Dialog> create(const Options& options);

}  // namespace popup_confirm
