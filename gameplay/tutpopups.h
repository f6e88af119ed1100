// One-time tutorial cards: full-screen pictures with an "Okay" button that
// teach a part of the game the first time the player meets it.
//
// A card stands above everything the scene manager shows (and above the
// achievement banners), outside the owner's scene. It fades in, takes every
// touch under it, halts its owner through the owner's TutorialHost fields
// while it is open, and removes itself at once when it closes. The saved
// record remembers what was seen in misc "tut_" + card id.
//
// Two forms:
// - a sequence shows, one after another, the cards of a list that have not
//   been seen; each is marked seen when its Okay is pressed;
// - a single card is opened for one occasion and marks itself seen as it
//   opens.
//
// The card keeps its owner through a weak handle: once the owner is gone it
// never writes the owner's fields or calls the owner's callbacks again, and
// it removes itself on the next frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/listeners.h"
#include "engine/shapes.h"
#include "foundation/popup_confirm.h"
#include "foundation/veyra_ui.h"
#include "gameplay/entity.h"

namespace tutpopups {

inline constexpr double FADE_MS = 350;
inline constexpr double DIM_ALPHA = 0.5;
// The pictures and the button stand this far below the screen's middle.
inline constexpr double CONTENT_DROP = 15;
inline constexpr double GLOW_PERIOD_MS = 3000;

inline constexpr const char* PICTURE_DIR = "imgs/tutorials/";
inline constexpr const char* BG_IMAGE = "imgs/bg.jpg";
inline constexpr const char* GRAVEYARD_BG_IMAGE = "imgs/realm/bg.jpg";
inline constexpr const char* OKAY_TEXT = "Okay";
inline constexpr const char* OKAY_ICON = "imgs/confirm/yes.png";
inline constexpr const char* OKAY_GLOW = "imgs/confirm/yes_glow.png";
inline constexpr double OKAY_FONT_SIZE = 30;
inline constexpr double OKAY_HSPACE = -8;

// The seen-flags of the single cards.
inline constexpr const char* FLAG_PAUSE = "tut_pause";
inline constexpr const char* FLAG_ENDER = "tut_ender";
inline constexpr const char* FLAG_LIGHT_SIPHON = "tut_light_siphon";
inline constexpr const char* FLAG_LIGHT_SIPHON_2 = "tut_light_siphon_2";
inline constexpr const char* FLAG_GRAVEYARD = "tut_graveyard";
inline constexpr const char* FLAG_ENEMY = "tut_enemy";
// The variant Vovaz Ozude screen's card keeps its own flag, so the card shows
// on every entry there until the Vovaz Ozude game's own sequence has marked
// `tut_evsun`.
inline constexpr const char* FLAG_EVSUN_CARD = "tut_evsun_2";

// "tut_" + id.
std::string flagOf(const std::string& id);
// The picture of a sequence card.
std::string pictureOf(const std::string& id);

// The owners' sequences.
inline const std::vector<std::string> NORMAL_SEQUENCE = {"enemies", "pause", "powerups"};
inline const std::vector<std::string> EVSUN_SEQUENCE = {"evsun", "evsun_tap", "evsun_totem",
                                                        "pause"};
inline const std::vector<std::string> VERSUS_SEQUENCE = {"versus_1", "versus_2", "enemies",
                                                         "pause"};
// Each owner opens its sequence this long into play.
inline constexpr double SEQUENCE_DELAY_MS = 50;

// Either may be empty. onOpen runs once as the card opens, onClose once after
// it has closed; neither runs once the owner is gone.
struct Callbacks {
  std::function<void()> onOpen;
  std::function<void()> onClose;
};

struct SequenceOptions {
  std::vector<std::string> list;  // card ids, in order
};

enum class Form { Sequence, Single };

struct Page {
  std::shared_ptr<eng::Image> picture;
  std::string r_id;  // the card id, in a sequence
};

// What a card is made of.
struct CardPlan {
  Form form = Form::Single;
  std::vector<std::string> pictures;
  // The card id of each picture, in a sequence.
  std::vector<std::string> ids;
  std::string background = BG_IMAGE;
  bool pausesMusic = true;
  bool offersDoClose = false;
};

class Card : public Popup {
 public:
  Card() = default;
  ~Card() override;

  // Builds a card for `owner` (may be null). Not yet on screen.
  static std::shared_ptr<Card> make(entity::Owner* owner, const CardPlan& plan,
                                    const Callbacks& callbacks);

  // Sequence: 1-based position of the shown page. Single cards count their
  // pages the same way.
  int cshowing = 1;
  // A cross-fade between pages runs.
  bool changing = false;
  // Three-page card: the second page is fully shown.
  bool showing2 = false;
  // Multi-page single card: the last page is fully shown.
  bool showingEnd = false;
  // `closing` (from Popup): the card has begun to close; it closes once.

  std::shared_ptr<eng::Image> background;
  std::shared_ptr<eng::Rect> dim;
  std::shared_ptr<eng::Group> content;
  std::vector<Page> pages;
  std::shared_ptr<veyra_ui::Button> btnOkay;

  // Puts the card on top of the screen, fades it in and tells the owner
  // (hasPauseTutorialPopup, tutorial_popup). The show functions call it.
  void open();
  // Fades the card in from transparent.
  void show() override;
  // Pulses the Okay glow on the engine clock; dt is not needed.
  void tick(double dt) override;
  // What the Okay button does.
  void pressOkay();
  // The graveyard card's back key: exactly its Okay. Does nothing on the
  // other cards, which take no key.
  bool offersDoClose() const { return offersDoClose_; }
  void doClose();

  // Pauses the music until this card closes (cards that keep it playing do
  // nothing). The show functions call it as the card opens.
  void holdMusic();

  Form form() const { return form_; }
  bool pausesMusic() const { return pausesMusic_; }
  bool closed() const { return wasDestroyed(); }
  // The owner it was given is gone.
  bool ownerGone() const { return hadOwner_ && !owner_.present(); }

 private:
  void build(const CardPlan& plan);
  void layOut();
  void crossFade();
  void pageShown();
  void close();
  // Clears the owner's fields when they still name this card.
  void releaseOwner();
  void releaseMusic();
  void claimOwner();
  void watchOwner();
  void stopWatching();
  std::shared_ptr<Card> selfCard();

  entity::OwnerRef owner_;
  bool hadOwner_ = false;
  Callbacks callbacks_;
  Form form_ = Form::Single;
  bool pausesMusic_ = true;
  bool holdsMusic_ = false;
  bool offersDoClose_ = false;
  entity::Lifetime life_;
  eng::ListenerId watcher_ = 0;
};

// Shows the unseen cards of the list (flag exactly 0), in order. With none
// unseen nothing happens at all. Returns the card, or null.
std::shared_ptr<Card> showTutorialSequence(entity::Owner* owner, const SequenceOptions& opts,
                                           const Callbacks& callbacks = {});

// Single cards; each marks its flag as it opens.
std::shared_ptr<Card> showPauseTutorialPopup(entity::Owner* owner, const Callbacks& callbacks = {});
std::shared_ptr<Card> showEnderTutorialPopup(entity::Owner* owner, const Callbacks& callbacks = {});
std::shared_ptr<Card> showLightSiphonTutorialPopup(entity::Owner* owner,
                                                   const Callbacks& callbacks = {});
std::shared_ptr<Card> showLightSiphon2TutorialPopup(entity::Owner* owner,
                                                    const Callbacks& callbacks = {});
std::shared_ptr<Card> showEnemyTutorialPopup(entity::Owner* owner, const Callbacks& callbacks = {});
std::shared_ptr<Card> showEvsunTutorialPopup(entity::Owner* owner);
// Leaves the music playing; the card offers doClose for the back key. The
// graveyard decides itself whether the card is due.
std::shared_ptr<Card> showGraveyardTutorialPopup(entity::Owner* owner);

}  // namespace tutpopups
