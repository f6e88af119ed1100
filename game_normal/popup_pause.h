// The pause popup every game screen shows while play is stopped: a ring of
// tentacles around a glowing panel with four items (resume, missions,
// options, main menu). The screen builds it once, sets the four callbacks,
// and shows and hides it at every pause; the missions and options popups and
// the main-menu question open inside it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "foundation/popup_confirm.h"
#include "game_normal/tentacle_ring.h"

namespace popup_pause {

// The tentacle ring is shared with the game-over panel.
using tentacle_ring::BACKWARD_MS, tentacle_ring::FORWARD_MS, tentacle_ring::SHEET_FRAME_H,
    tentacle_ring::SHEET_FRAME_W, tentacle_ring::SHEET_FRAMES, tentacle_ring::SHEET_IMAGE;
inline constexpr const char* PANEL_IMAGE = "imgs/pause/pause.png";
inline constexpr const char* GLOW_NORMAL = "imgs/pause/pause_glow.png";
inline constexpr const char* GLOW_FRENZY = "imgs/pause/pause_glow_frenzy.png";
inline constexpr const char* GLOW_ENDER = "imgs/pause/pause_glow_ender.png";
inline constexpr const char* ITEM_AREA_IMAGE = "imgs/inapp/powerups_hl.png";

using tentacle_ring::RING_RADIUS, tentacle_ring::RING_STEP_DEG, tentacle_ring::TENTACLE_SCALE,
    tentacle_ring::TENTACLES;
inline constexpr double TITLE_SIZE = 46, TITLE_BELOW_TOP = 99;
// The items' touch areas are this much narrower than the panel.
inline constexpr double ITEM_AREA_MARGIN = 250;

inline constexpr double SHOWING_MS = 1000;
inline constexpr double BACKDROP_ALPHA = 0.2, BACKDROP_FADE_MS = 250;
inline constexpr double GROW_MS = 250, SETTLE_MS = 250;   // 0.01 -> 1.1 -> 1
inline constexpr double SWELL_MS = 150, SHRINK_MS = 250;  // 1 -> 1.1 -> 0.01
inline constexpr double GLOW_PERIOD_MS = 3000;
inline constexpr double DISABLED_ALPHA = 0.5;

inline constexpr double QUESTION_W = 600, QUESTION_H = 340, QUESTION_TEXT_DY = -10;
inline constexpr const char* MENU_QUESTION =
    "Are you sure you want to return to the Main Menu? Your current session will not be saved.";

struct ShowOptions {
  bool hide_play = false;  // resume hidden, and the backdrop no longer resumes
  bool hide_menu = false;
  bool frenzyMode = false;
  bool enderMode = false;
};

// The record the item callbacks are called with.
struct ItemEvent {
  std::string phase = "release";
};

struct Item {
  std::string name;
  std::shared_ptr<eng::Text> text;
  std::shared_ptr<eng::Image> area;  // invisible but touchable; the highlight while pressed
  bool held = false;
  bool live = true;
};

class PausePopup : public Popup {
 public:
  std::function<void(const ItemEvent&)> ev_play, ev_missions, ev_options, ev_menu;

  bool showing = false;
  bool hiding = false;
  bool prevent_back_evs = false;
  double pause_time = 0;
  double tcounter = 0;

  std::shared_ptr<eng::Rect> backdrop;
  std::vector<std::shared_ptr<eng::Sprite>> tentacles;
  std::shared_ptr<eng::Group> panel;
  std::shared_ptr<eng::Image> panelImage;
  std::array<std::shared_ptr<eng::Image>, 3> glows;  // normal, frenzy, ender
  std::shared_ptr<eng::Text> title;
  std::vector<Item> items;  // resume, missions, options, main menu

  // The child popups open inside it; null while closed. Their owners (the
  // game screen for options and missions) set and clear them.
  std::shared_ptr<popup_confirm::Dialog> popup_confirm;
  std::shared_ptr<Popup> options;
  std::shared_ptr<Popup> missions;

  ~PausePopup() override;

  // Ignored while the popup is still showing itself, or once destroyed.
  void show(const ShowOptions& opts);
  void show() override { show(ShowOptions{}); }
  // Ignored while hiding; `callback` runs once the panel has shrunk away.
  void hide(std::function<void()> callback = nullptr);
  void tick(double dt) override;
  // Only "resume" is known: its area takes touches or not, its text dims.
  void setEnabled(const std::string& name, bool enabled);
  // The open menu loses its resume item, as a show with hide_play would
  // have shown it.
  void hideResume();
  // The back key while paused, for the rows that belong to the popup: true
  // when the popup took it (opening or closing, or a child popup closed).
  // False means none of those applied and the screen resumes.
  bool handleBack() override;

  Item* item(const std::string& name);
  // The main-menu question, replacing an open one.
  void askMainMenu();
  // Hides the pause panel while a child popup lies over it, and shows it
  // again once none does (also run by tick).
  void standAside();

 private:
  friend std::shared_ptr<PausePopup> create();
  void build();
  void buildRing();
  void buildItem(const std::string& name, double size, double y, std::function<void()> action);
  bool onItemTouch(Item& item, const eng::TouchEvent& ev, const std::function<void()>& action);
  void onBackdrop();
  void showItem(const std::string& name, bool shown);
  void playTentacles(const char* sequence);
  void later(double ms, std::function<void()> fn);

  std::vector<eng::TimerId> timers_;
  std::vector<eng::TweenId> tweens_;
};

// popup_pause.new(): the popup with its content built, not yet inserted.
std::shared_ptr<PausePopup> create();

}  // namespace popup_pause
