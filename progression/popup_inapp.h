// The photon offers popup: a framed panel with a "Photons" tab, a scrolling
// list of offers with a rail and a knob, and "Exit popup". Its offers are the
// two free daily shares, one on the social network and one on the
// micro-blog; each pays 50 photons at most once a calendar day per service,
// and tells the open screen through the shout-out "onSuccessfulPurchase"
// with {"id": offer}.
//
// The owner inserts the popup, places it at the centre of the screen, calls
// show(), ticks it every frame and routes the back key to it. A hidden popup
// stays in its owner's group, ready for the next show().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"
#include "progression/fbpopup.h"
#include "progression/offer_scroll.h"

namespace popup_inapp {

inline constexpr const char* TAB_PHOTONS = "photons";
inline constexpr double FREE_SHARE_PHOTONS = 50;
inline constexpr double REST_SCALE = 0.89;
// How far a touch on a row may move before it becomes a drag of the list.
inline constexpr double ROW_SLOP = 5;
// The list offset the knob's travel spans (the rail's bottom).
inline constexpr double KNOB_SCROLL_RANGE = -312;
inline constexpr double GLOW_PERIOD_MS = 3000;

struct Offer {
  std::string id;
  std::string image;
  std::string txt;
  std::string subtxt;  // empty: none
  std::string price;
};
// The offers in list order: free_fb, free_tweet.
const std::vector<Offer>& offers();

struct Options {
  // The graveyard's glow around the frame.
  bool realm = false;
};

class Row : public eng::Group {
 public:
  Offer offer;
  std::shared_ptr<eng::Image> image;
  std::shared_ptr<eng::Text> txt, subtxt, price;
  // The press highlight, which takes the row's touches.
  std::shared_ptr<eng::Image> highlight;
};

class InappPopup : public Popup {
 public:
  // Runs when a hide has finished.
  std::function<void()> onHide;
  bool hiding = false;
  std::string currentSelected;
  double tcounter = 0;

  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Group> frame;
  std::shared_ptr<eng::Image> frameGlow, panel;
  std::shared_ptr<eng::Image> tabHighlight, tabIcon;
  std::shared_ptr<eng::Text> tabLabel;
  std::shared_ptr<eng::Group> listLayer;
  std::shared_ptr<offer_scroll::ScrollView> list;
  std::vector<std::shared_ptr<Row>> rows;
  std::shared_ptr<eng::Image> rail, knob;
  std::shared_ptr<veyra_ui::Button> btnExit;

  void show() override;
  // Ignored while a hide runs; calls onHide at its end.
  void hide();
  // False while hidden; otherwise hides and takes the key.
  bool handleBack() override;
  void select(const std::string& tab);
  void tick(double dt) override;

  // Carries out an offer, as a release on its row does.
  void runOffer(const std::string& id);
  // The posting overlay of the last social-network share, while it is up.
  std::shared_ptr<fbpopup::Overlay> postingOverlay() const { return overlay_.lock(); }
  std::shared_ptr<Row> row(const std::string& id) const;

 private:
  friend std::shared_ptr<InappPopup> create(const Options& options);
  void build(const Options& options);
  void buildTab();
  void buildList();
  std::shared_ptr<Row> buildRow(const Offer& offer, int index);
  void buildRail();
  bool onRowTouch(Row& row, const eng::TouchEvent& ev);
  bool onTabTouch(const eng::TouchEvent& ev);
  bool onKnobTouch(const eng::TouchEvent& ev);
  void placeKnob();
  double railTop() const;
  double railHeight() const;
  eng::TweenId track(eng::TweenId id);
  void stopAnimations();

  std::vector<eng::TweenId> animations_;
  eng::TweenId listFade_ = 0;
  std::weak_ptr<fbpopup::Overlay> overlay_;
  // The row touch in progress: where it began.
  double pressX_ = 0, pressY_ = 0;
  bool tabHeld_ = false;
};

std::shared_ptr<InappPopup> create(const Options& options = {});

// Pays one free daily share when today's is still open: the day is taken,
// 50 photons are added (and saved), and the open screen is told.
void rewardFreeShare(const std::string& offerId);

}  // namespace popup_inapp
