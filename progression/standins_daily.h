// Stand-ins for pieces of the game that are still being built elsewhere,
// used by the upgrades screen until the real ones land.
//
// popup_inapp: the photon offers popup with its free daily shares. The real
// popup (its list of offers, the scrolling rail, the shares to the social
// network and the micro-blog, the 50-photon rewards) replaces this one; until
// then it is the frame, its "Photons" tab and its "Exit popup" button, shown
// and hidden as the real one is, so the screens that open it behave as they
// will.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"

namespace popup_inapp {

inline constexpr double BACKDROP_ALPHA = 0.4;
inline constexpr double REST_SCALE = 0.89;
inline constexpr double GLOW_PERIOD_MS = 3000;

struct Options {
  bool realm = false;  // the graveyard's glow around the frame
};

class Offers : public Popup {
 public:
  // The node's isVisible is the popup's: shown or showing, and still true
  // while a hide runs.
  bool hiding = false;
  std::string currentSelected;
  double tcounter = 0;
  // Runs once a hide has ended.
  std::function<void()> onHide;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> frame;
  std::shared_ptr<eng::Image> frameGlow;
  std::shared_ptr<eng::Image> tabHighlight;
  std::shared_ptr<veyra_ui::Button> btnExit;

  void show() override;
  // Ignored while a hide runs.
  void hide();
  // False while hidden; otherwise hides and takes the key.
  bool handleBack() override;
  void select(const std::string& tab);
  void tick(double dt) override;

 private:
  friend std::shared_ptr<Offers> create(const Options& opts);
  void build(const Options& opts);
  void stopTweens();
  std::vector<eng::TweenId> tweens_;
};

// Built hidden; the owner inserts it, centres it and calls show().
std::shared_ptr<Offers> create(const Options& opts = {});

}  // namespace popup_inapp
