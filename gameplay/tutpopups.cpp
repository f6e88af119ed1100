/*
 * Builds tutorial cards, puts them on the engine's overlay and takes them down again. The show
 * functions turn a list of pictures into a CardPlan, Card::make builds the card from it, holdMusic
 * and onOpen run, and open puts it on screen and claims the owner. From then on pressOkay moves
 * from page to page and ends in close, which undoes the claims on the owner and the music. The
 * cards share one count of music holds, and a frame listener closes a card whose owner has gone.
 */
#include "gameplay/tutpopups.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"

namespace tutpopups {

namespace {

// Open cards that hold the music paused. The music comes back when the last
// of them closes, not while another card still shows.
int& musicHolds() {
  static int holds = 0;
  return holds;
}

// The module only ever writes 1, and always saves.
void markSeen(const std::string& flag) {
  misc_set(flag, 1, true);
}

eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

eng::TweenOpts fade(std::function<void()> done = nullptr) {
  eng::TweenOpts o;
  o.time = FADE_MS;
  o.onComplete = std::move(done);
  return o;
}

// Cards go above everything the scene manager and the banners show, and a
// newer card above an older one.
void insertOnTop(const std::shared_ptr<Card>& card) {
  eng::Group& top = eng::Engine::current().overlay();
  // Ends one past the last card: with the children card, other, card, other it is 3, and with no
  // card yet it stays 0.
  std::size_t at = 0;
  for (std::size_t i = 0; i < top.numChildren(); ++i)
    if (dynamic_cast<const Card*>(top.child(i).get())) at = i + 1;
  top.insert(at, card);
}

std::shared_ptr<veyra_ui::Button> okayButton() {
  veyra_ui::ButtonOptions o;
  o.icon = OKAY_ICON;
  o.icon_glow = OKAY_GLOW;
  o.glow_notint = true;
  o.text = OKAY_TEXT;
  o.font = gfonts::fonts().vezus;
  o.fontSize = OKAY_FONT_SIZE;
  o.hspace = OKAY_HSPACE;
  return veyra_ui::newButton(o);
}

// A single card's make-up.
struct SingleCard {
  std::vector<std::string> pictures;
  // The show functions fill these fields by position, so a new field belongs at the end.
  const char* flag;
  const char* background = BG_IMAGE;
  bool pausesMusic = true;
  bool offersDoClose = false;
};

std::string picture(const char* name) {
  return std::string(PICTURE_DIR) + name;
}

std::shared_ptr<Card> openSingle(entity::Owner* owner, const SingleCard& def,
                                 const Callbacks& callbacks) {
  if (!eng::Engine::hasCurrent()) return nullptr;
  CardPlan plan;
  plan.form = Form::Single;
  plan.pictures = def.pictures;
  plan.background = def.background;
  plan.pausesMusic = def.pausesMusic;
  plan.offersDoClose = def.offersDoClose;
  // Made first, so the card holds the owner weakly before any callback runs.
  auto card = Card::make(owner, plan, callbacks);
  card->holdMusic();
  // The flag is written but never read here: whether the card is due is for the caller to decide.
  // It is saved before onOpen, so the card counts as seen even if Okay is never pressed.
  markSeen(def.flag);
  if (callbacks.onOpen) callbacks.onOpen();
  card->open();
  return card;
}

}  // namespace

std::string flagOf(const std::string& id) {
  return "tut_" + id;
}

std::string pictureOf(const std::string& id) {
  return std::string(PICTURE_DIR) + id + ".png";
}

// ---------------------------------------------------------------------------
// Card

Card::~Card() {
  // A card taken down without closing (the engine going away) gives its hold
  // back without touching the sound.
  if (holdsMusic_) --musicHolds();
}

void Card::holdMusic() {
  // A card counts once however often this is called, which keeps the shared count in step with the
  // single release.
  if (!pausesMusic_ || holdsMusic_) return;
  holdsMusic_ = true;
  ++musicHolds();
  if (Raudio::hasCurrent()) raudio().pauseBgm();
}

void Card::releaseMusic() {
  if (!holdsMusic_) return;
  holdsMusic_ = false;
  // With two cards open the count is 2: the first to close leaves 1 and the music stays paused,
  // the second reaches 0 and resumes it.
  if (--musicHolds() <= 0) {
    musicHolds() = 0;
    if (Raudio::hasCurrent()) raudio().resumeBgm();
  }
}

std::shared_ptr<Card> Card::make(entity::Owner* owner, const CardPlan& plan,
                                 const Callbacks& callbacks) {
  auto card = std::make_shared<Card>();
  card->owner_ = owner;
  card->hadOwner_ = owner != nullptr;
  card->callbacks_ = callbacks;
  // Kept out of the constructor because build calls selfCard, and shared_from_this works only once
  // a shared_ptr owns the card.
  card->build(plan);
  return card;
}

std::shared_ptr<Card> Card::selfCard() {
  return std::static_pointer_cast<Card>(shared_from_this());
}

void Card::build(const CardPlan& plan) {
  form_ = plan.form;
  pausesMusic_ = plan.pausesMusic;
  offersDoClose_ = plan.offersDoClose;

  background = eng::Image::make(this, plan.background);
  background->x = magicres::CENTER_X;
  background->y = magicres::CENTER_Y;
  // Scaled to the screen's width. A picture without a width keeps its scale, which avoids dividing
  // by zero.
  if (background->width > 0) background->setScale(magicres::width() / background->width);

  dim = magicres::newFullScreenRect(this);
  dim->setFillColor(0, 0, 0);
  dim->alpha = DIM_ALPHA;
  dim->isHitTestable = true;
  dim->addTouchListener([](const eng::TouchEvent&) { return true; });

  content = eng::Group::make(this);
  for (std::size_t i = 0; i < plan.pictures.size(); ++i) {
    Page page;
    page.picture = eng::Image::make(content.get(), plan.pictures[i]);
    // The pages all lie on the same spot from the start with only the first visible; crossFade
    // just trades their alphas.
    page.picture->alpha = i == 0 ? 1 : 0;
    if (i < plan.ids.size()) page.r_id = plan.ids[i];
    pages.push_back(std::move(page));
  }
  btnOkay = okayButton();
  content->insert(btnOkay);
  // The card owns the button and the button owns this function, so a strong pointer here would be
  // a cycle that keeps the card alive for good.
  std::weak_ptr<Card> weak = selfCard();
  btnOkay->trigger = [weak](veyra_ui::Button&) {
    if (auto card = weak.lock()) card->pressOkay();
  };
  layOut();
}

void Card::layOut() {
  // Measured while the content still stands at the origin.
  double pictureH = 0;
  // The tallest picture sets the height for all pages, so the button does not move when the page
  // changes.
  for (const Page& p : pages) pictureH = std::max(pictureH, p.picture->height);
  const eng::Box button = btnOkay->contentBounds();
  const double buttonH = button.height();
  const double total = pictureH + buttonH;
  for (const Page& p : pages) {
    p.picture->x = 0;
    p.picture->y = -total / 2 + pictureH / 2;
  }
  // The button is centred on its own origin across, but its box need not be
  // centred on it from top to bottom.
  const double buttonMid = button.empty() ? btnOkay->y : (button.yMin + button.yMax) / 2;
  btnOkay->x = 0;
  // With a picture of 400 and a button box from -50 to 50, the total is 500: the picture's centre
  // goes to -50, covering -250 to 150, and the button moves to 200, covering 150 to 250. A box
  // from -30 to 70 has its middle at 20, so the button moves to 180 and covers the same span.
  btnOkay->y += total / 2 - buttonH / 2 - buttonMid;
  content->x = magicres::CENTER_X;
  content->y = magicres::CENTER_Y + CONTENT_DROP;
}

void Card::open() {
  if (closing || closed() || !eng::Engine::hasCurrent()) return;
  insertOnTop(selfCard());
  show();
  claimOwner();
  watchOwner();
}

void Card::show() {
  alpha = 0;
  life_.tweenTo(self(), alphaTo(1), fade());
}

void Card::claimOwner() {
  entity::Owner* o = owner_.raw();
  entity::TutorialHost* host = o ? o->tutorialHost() : nullptr;
  if (!host) return;
  host->hasPauseTutorialPopup = true;
  host->tutorial_popup = selfCard();
}

void Card::releaseOwner() {
  entity::Owner* o = owner_.raw();
  entity::TutorialHost* host = o ? o->tutorialHost() : nullptr;
  if (!host) return;
  // A card opened later holds the owner now; its own close clears the fields.
  auto current = host->tutorial_popup.lock();
  // An empty or expired handle falls through and is cleared too, so the owner is not left paused
  // by a card that no longer exists.
  if (current && current.get() != this) return;
  host->hasPauseTutorialPopup = false;
  host->tutorial_popup.reset();
}

// Once the owner is gone (its scene has ended) nobody ticks the card or
// reads its fields any more: the card takes itself away on the next frame.
void Card::watchOwner() {
  if (!hadOwner_ || watcher_ != 0) return;
  std::weak_ptr<Card> weak = selfCard();
  // The listener has to know its own id to remove itself, but the id exists only after
  // addFrameListener returns. The shared cell is filled in then and read on later frames.
  auto id = std::make_shared<eng::ListenerId>(0);
  *id = eng::addFrameListener([weak, id] {
    auto card = weak.lock();
    if (!card || card->closed()) {
      eng::removeFrameListener(*id);
      return;
    }
    // A plain close, so the listener and the music hold are given back as usual; onClose is
    // skipped because the owner is gone.
    if (card->ownerGone()) card->close();
  });
  watcher_ = *id;
}

void Card::stopWatching() {
  if (watcher_ != 0 && eng::Engine::hasCurrent()) eng::removeFrameListener(watcher_);
  watcher_ = 0;
}

void Card::tick(double) {
  if (closed() || !btnOkay || !btnOkay->icon_glow) return;
  const double c = std::fmod(eng::nowMs(), GLOW_PERIOD_MS);
  // Swings between 0 and 1 around 0.5: 750 ms into the 3000 ms period the alpha is 1, at 2250 ms
  // it is 0.
  btnOkay->icon_glow->alpha = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * c / GLOW_PERIOD_MS);
}

void Card::pressOkay() {
  if (closing || closed()) return;
  if (pages.empty()) {
    close();
    return;
  }
  const auto keep = selfCard();
  const int last = static_cast<int>(pages.size());
  if (form_ == Form::Sequence) {
    // A press during a cross-fade counts for the page fading in.
    const std::string flag = flagOf(pages[static_cast<std::size_t>(cshowing - 1)].r_id);
    // Marked before the card moves on, so each page is saved by its own press. With three pages, a
    // press on the first starts the fade to the second; another press during that fade marks the
    // second as seen but does not advance. If the page fading in is the last, the press closes the
    // card at once.
    if (misc_get(flag) != 1) markSeen(flag);
    if (closing) return;
    if (cshowing >= last)
      close();
    else if (!changing)
      crossFade();
    return;
  }
  // A single card ignores presses while its pages change.
  if (changing) return;
  if (cshowing >= last)
    close();
  else
    crossFade();
}

void Card::doClose() {
  if (offersDoClose_) pressOkay();
}

void Card::crossFade() {
  changing = true;
  const auto& from = pages[static_cast<std::size_t>(cshowing - 1)].picture;
  // Advanced as the fade starts, not as it ends, so that pressOkay already finds the incoming
  // page.
  ++cshowing;
  const auto& to = pages[static_cast<std::size_t>(cshowing - 1)].picture;
  life_.tweenTo(from, alphaTo(0), fade());
  life_.tweenTo(to, alphaTo(1), fade([this] { pageShown(); }));
}

void Card::pageShown() {
  changing = false;
  if (form_ != Form::Single) return;
  // With three pages, the second sets showing2 and the third showingEnd. With two, the second is
  // also the last and sets only showingEnd. A one-page card never fades, so both stay false.
  if (cshowing >= static_cast<int>(pages.size()))
    showingEnd = true;
  else if (cshowing == 2)
    showing2 = true;
}

void Card::close() {
  if (closing) return;
  closing = true;
  // Removing the card from the screen may drop the last other share, and the steps after it still
  // use the members.
  const auto keep = selfCard();
  stopWatching();
  life_.end();
  // Removed at once: no fade-out.
  r_destroy();
  releaseOwner();
  releaseMusic();
  // Runs last, when the owner's fields and the music hold have been given back, so the callback
  // may open another card. A card made without an owner still gets its callback.
  if (!ownerGone() && callbacks_.onClose) {
    const auto onClose = callbacks_.onClose;
    onClose();
  }
}

// ---------------------------------------------------------------------------
// Openers

std::shared_ptr<Card> showTutorialSequence(entity::Owner* owner, const SequenceOptions& opts,
                                           const Callbacks& callbacks) {
  if (!eng::Engine::hasCurrent()) return nullptr;
  CardPlan plan;
  plan.form = Form::Sequence;
  for (const std::string& id : opts.list) {
    // A value other than 0 counts as seen. With "enemies" already seen, NORMAL_SEQUENCE gives a
    // card of two pages, pause and powerups.
    if (misc_get(flagOf(id)) != 0) continue;
    plan.ids.push_back(id);
    plan.pictures.push_back(pictureOf(id));
  }
  // Left before the music is held or onOpen runs, so a caller that gets null will see no onClose
  // either.
  if (plan.ids.empty()) return nullptr;
  auto card = Card::make(owner, plan, callbacks);
  card->holdMusic();
  if (callbacks.onOpen) callbacks.onOpen();
  card->open();
  return card;
}

std::shared_ptr<Card> showPauseTutorialPopup(entity::Owner* owner, const Callbacks& callbacks) {
  // One flag covers both pages. It is the same flag the sequences use for their "pause" page, so
  // they leave that page out afterwards, while "powerups" keeps its own flag.
  return openSingle(owner, {{picture("pause.png"), picture("powerups.png")}, FLAG_PAUSE},
                    callbacks);
}

std::shared_ptr<Card> showEnderTutorialPopup(entity::Owner* owner, const Callbacks& callbacks) {
  return openSingle(owner, {{picture("ender.png")}, FLAG_ENDER}, callbacks);
}

std::shared_ptr<Card> showLightSiphonTutorialPopup(entity::Owner* owner,
                                                   const Callbacks& callbacks) {
  return openSingle(owner, {{picture("lightsiphon.png")}, FLAG_LIGHT_SIPHON}, callbacks);
}

std::shared_ptr<Card> showLightSiphon2TutorialPopup(entity::Owner* owner,
                                                    const Callbacks& callbacks) {
  return openSingle(owner, {{picture("lightsiphon_2.png")}, FLAG_LIGHT_SIPHON_2}, callbacks);
}

std::shared_ptr<Card> showEnemyTutorialPopup(entity::Owner* owner, const Callbacks& callbacks) {
  // Marks "tut_enemy", whereas the sequence page "enemies" uses "tut_enemies"; seeing one does not
  // mark the other.
  return openSingle(owner, {{picture("enemies.png")}, FLAG_ENEMY}, callbacks);
}

std::shared_ptr<Card> showEvsunTutorialPopup(entity::Owner* owner) {
  return openSingle(owner,
                    {{picture("evsun.png"), picture("evsun_tap.png"), picture("evsun_totem.png")},
                     FLAG_EVSUN_CARD},
                    {});
}

std::shared_ptr<Card> showGraveyardTutorialPopup(entity::Owner* owner) {
  // The last two values are pausesMusic and offersDoClose, in that order.
  return openSingle(
      owner, {{picture("graveyard.png")}, FLAG_GRAVEYARD, GRAVEYARD_BG_IMAGE, false, true}, {});
}

}  // namespace tutpopups
