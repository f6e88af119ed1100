// The upgrade catalogue, and the popup that sells the next level of one
// upgrade.
//
// Five upgrades of five levels each, bought one level at a time with
// photons. The levels live in the record (the upgrade_ record functions); the
// game screens read them when a game is built. The popup shows the upgrade's
// name, its effect line and price, a bar that grows with the level, and
// Yes and No (or one OK once the upgrade is complete). Yes buys the next
// level when the balance covers it and stays open for the one after; without
// the photons it closes and a "not enough photons" alert opens instead.
//
// A purchase takes the photons and raises the level in memory and then
// writes the record once, so no crash can take the photons without giving
// the level.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

namespace popup_upgrade {

inline constexpr int UPGRADE_COUNT = 5;
inline constexpr int MAX_LEVEL = 5;

// Which side of its icon the upgrades screen writes the name on.
enum class Side { Left, Right };

struct Upgrade {
  std::string_view id;
  std::string_view txt;   // the display name
  std::string_view info;  // the effect line
  Side pos;
  int delay;  // the step of the screen's opening animation
};

// In screen order.
inline constexpr std::array<std::string_view, UPGRADE_COUNT> ids = {
    "photoabsorption", "luminescence", "darkresistance", "lightsummoner", "brightshieldrune"};
inline constexpr std::array<Upgrade, UPGRADE_COUNT> infos = {{
    {"photoabsorption", "Photoabsorption", "Absorb more photons from various sources.", Side::Left,
     4},
    {"luminescence", "Luminescence", "Lets your light grow at a faster pace.", Side::Left, 3},
    {"darkresistance", "Dark Resistance", "Receive less damage from the dark forces.", Side::Left,
     2},
    {"lightsummoner", "Light Summoner", "Powerups appear more often.", Side::Right, 1},
    {"brightshieldrune", "Bright Shield Rune", "Adds a light barrier for every upgrade level.",
     Side::Right, 0},
}};
// The price of levels 1 to 5: prices[L] buys level L + 1.
inline constexpr std::array<int, MAX_LEVEL> prices = {500, 1500, 3000, 5000, 10000};
// How far the bar's right cap stands from its left cap at levels 0 to 5.
inline constexpr std::array<double, MAX_LEVEL + 1> CAP_DISTANCE = {36, 143, 280, 417, 558, 699};

inline constexpr const char* ALERT_TEXT = "Sorry, you currently do not have enough photons.";

// The catalogue entry of an id; nothing for an id outside the five.
const Upgrade* find(std::string_view id);
// The price of the level after L; nothing at level 5 (or beyond).
std::optional<int> nextPrice(int level);
// The effect line, followed by the offer while a next level exists.
std::string bodyText(const Upgrade& upgrade, int level);

// What the popup needs of the screen that opened it.
class Ref {
 public:
  virtual ~Ref() = default;
  // Rebuilds the photon counter from the saved balance.
  virtual void updatePhotons() = 0;
  // A white spark fountain at a point of the screen.
  virtual void spewWhiteParticles(double x, double y) = 0;
  // The open alert, if any (the screen's `popup_confirm`).
  virtual std::shared_ptr<popup_confirm::Dialog>& alertSlot() = 0;
  // What the screen's "Purchase items" button does: the photon offers.
  virtual void triggerInapp() = 0;
  // Where the alert goes.
  virtual eng::Group& alertGroup() = 0;
};

class UpgradePopup;

struct BarMove {
  double time = 500;
  double x = 0;
};

// The panel: title, body, level bar and buttons, drawn around its centre.
class Panel : public eng::Group {
 public:
  std::shared_ptr<eng::Image> frame;
  std::shared_ptr<eng::Text> title;
  std::shared_ptr<utils_text::BoundedText> bodyText;
  std::shared_ptr<eng::Image> barBase, leftCap, rightCap, fill;
  std::shared_ptr<veyra_ui::Button> btn_yes;
  std::shared_ptr<veyra_ui::Button> btn_no;  // null at the last level
  // Runs while the right cap slides to its new place.
  std::optional<rtimer> right_timer;
  double startx = 0, goalx = 0;

  // Rebuilds the body for the popup's level.
  void setBodyText();
  // Yes and No while a next level exists, else one OK.
  void setupButtons();
  // Slides the right cap to x over `time` ms, with sparks.
  void moveBarRight(const BarMove& move);
  // The cap's distance for a level, from the left cap.
  double capX(int level) const;

 private:
  friend class UpgradePopup;
  UpgradePopup* popup_ = nullptr;  // the owner; the panel lives inside it
};

class UpgradePopup : public Popup {
 public:
  static constexpr double BACKDROP_ALPHA = 0.5;
  static constexpr double GLOW_PERIOD_MS = 3000;

  const Upgrade* upgrade = nullptr;
  std::string id;
  int level = 0;  // L: read when built, raised by each purchase
  // Runs after No. The upgrades screen sets none.
  std::function<void()> noFunc;
  // Keeps r_destroy from calling destroyFunc: the owner has already
  // replaced this popup with another.
  bool blockDestroyFunc = false;
  double tcounter = 0;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<Panel> panel;

  void show() override;
  // Pops out once, then r_destroy.
  void close();
  void tick(double dt) override;
  void r_destroy();
  // The not-enough-photons alert, in the screen; replaces one already open.
  void showAlertPopup(const std::string& text);

  // The buttons' actions.
  void onYes();
  void onNo();

 private:
  friend std::shared_ptr<UpgradePopup> create(std::string_view id, std::weak_ptr<Ref> ref);
  void build(const Upgrade& upgrade, std::weak_ptr<Ref> ref);
  bool buy(int price);
  std::weak_ptr<Ref> ref_;
};

// The popup for one upgrade, not yet shown; null for an id outside the five.
// The owner centres it on the canvas, inserts it and shows it.
std::shared_ptr<UpgradePopup> create(std::string_view id, std::weak_ptr<Ref> ref);

}  // namespace popup_upgrade
