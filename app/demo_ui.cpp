/*
 * Builds a single scene group holding the kit's widgets and animates it from one frame listener.
 * openUiDemo puts the group on the stage and then calls build, which makes the widgets, registers
 * the frame, key and timer callbacks and opens the dialog. From then on frame passes the elapsed
 * time to the backgrounds and the dialog and sets the meters and the flash, while widget callbacks
 * report through say. The callbacks hold the scene weakly, and onDestroy takes the three
 * registered with the engine out again.
 */
#include "app/demo_ui.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/popup_confirm.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
#include "foundation/slideview2.h"
#include "foundation/strdb.h"
#include "foundation/ui.h"
#include "foundation/utils.h"
#include "foundation/veyra_ui.h"

namespace app {

namespace {

// Scales both sides of a preview: a canvas 640 wide comes out 128 wide.
constexpr double kPreviewScale = 0.2;
// Longer than kFlashMs, so a flash is over before the next one starts.
constexpr double kFlashEveryMs = 4000;
constexpr double kFlashMs = 500;
constexpr double kMeterCycleMs = 4000;
// Rows from the top, around the dialog in the middle, so that one picture
// shows every widget.
constexpr double kTitleY = 46;
constexpr double kPreviewTop = 70;
constexpr double kIconRowY = 320;
constexpr double kImageRowY = 650;
constexpr double kStatusY = 705;
constexpr double kSliderY = 600;  // the pages' cards at 740..860
constexpr double kPagerRowY = 905;

class UiDemo : public eng::Group {
 public:
  void build(eng::Engine& engine);

 protected:
  void onDestroy() override;

 private:
  void addPreviews();
  void addButtons();
  void addMeters();
  void addSlider();
  void openDialog();
  void say(const std::string& what);
  void frame();

  // Declared first among the members, so it is destroyed after the others.
  std::unique_ptr<Raudio> ownSound_;  // when nothing started the sound module
  eng::Engine* engine_ = nullptr;
  std::shared_ptr<shiftingbg::Background> main_;
  std::vector<std::shared_ptr<shiftingbg::Background>> previews_;
  // A second reference to one of previews_, not a background of its own; null until a preview in
  // frenzy is found.
  std::shared_ptr<shiftingbg::Background> flashSource_;
  // Set only while a dialog is open: openDialog, frame and the back key all go by this.
  std::shared_ptr<popup_confirm::Dialog> dialog_;
  std::shared_ptr<veyra_ui::ImageMeter> imageMeter_;
  std::shared_ptr<veyra_ui::CircleMeter> circleMeter_;
  std::shared_ptr<slideview2::Slider> slider_;
  std::shared_ptr<eng::Text> status_, pageLabel_;
  eng::ListenerId frameListener_ = 0, keyListener_ = 0;
  eng::TimerId flashTimer_ = 0;
  // A flashStartMs_ below 0 means that no flash is running; 0 is a valid start time.
  double lastMs_ = 0, flashStartMs_ = -1, meterClock_ = 0;
};

std::string face() {
  return gfonts::fonts().vezus;
}

// White text in the kit's face. The parent group holds the text, so callers keep the result only
// when they change it later.
std::shared_ptr<eng::Text> label(eng::Group& parent, const std::string& text, double x, double y,
                                 double size) {
  auto t = eng::Text::make(&parent, text, x, y, face(), size);
  t->setFillColor(255, 255, 255);
  return t;
}

// Needs a scene owned by a shared pointer, since the callbacks are built on weak_from_this. Meant
// to be called once: a second call would overwrite the listener ids that onDestroy needs.
void UiDemo::build(eng::Engine& engine) {
  engine_ = &engine;
  tag = "demo_ui.scene";
  // Comes before the widgets are made, so a sound module is already there for them. One that is
  // running is left alone.
  if (!Raudio::hasCurrent()) ownSound_ = std::make_unique<Raudio>();
  shiftingbg::currentbg = shiftingbg::THEME_NORMAL;

  main_ = shiftingbg::create();
  insert(main_);
  label(*this, "Veyra UI kit", 320, kTitleY, 30);
  addPreviews();
  addButtons();
  addMeters();
  addSlider();
  status_ = label(*this, "Touch anything", 320, kStatusY, 22);

  std::weak_ptr<eng::Node> weak = weak_from_this();
  // Taken just before the listener is added, so the first step is the time since here and not
  // since the clock's zero.
  lastMs_ = engine.nowMs();
  frameListener_ = engine.frameListeners().add([weak] {
    if (auto me = weak.lock()) static_cast<UiDemo&>(*me).frame();
  });
  // The key counts as handled only when an open dialog takes "back"; otherwise false leaves it to
  // others.
  keyListener_ = engine.input().addKeyListener([weak](const eng::KeyEvent& ev) {
    auto me = weak.lock();
    if (!me || ev.keyName != "back" || ev.phase != eng::KeyPhase::Down) return false;
    auto& demo = static_cast<UiDemo&>(*me);
    return demo.dialog_ && demo.dialog_->handleBack();
  });
  // The timer only notes when a flash begins; frame draws its progress from that time.
  flashTimer_ = engine.timers().every(kFlashEveryMs, [weak] {
    if (auto me = weak.lock()) {
      auto& demo = static_cast<UiDemo&>(*me);
      demo.flashStartMs_ = demo.engine_->nowMs();
    }
  });
  // Last, so the dialog enters the group after the other widgets.
  openDialog();
}

void UiDemo::onDestroy() {
  // The engine pointer is null when build never ran, and then nothing was registered. The
  // listeners and the timer belong to the engine and would stay there after the scene is gone.
  if (engine_) {
    engine_->frameListeners().remove(frameListener_);
    engine_->input().removeKeyListener(keyListener_);
    engine_->timers().cancel(flashTimer_);
  }
  Group::onDestroy();
  // The scene's own references go after the base class has cleaned up, so the backgrounds still
  // exist during that step. flashSource_ must go too, or it would keep one preview alive.
  previews_.clear();
  flashSource_.reset();
  main_.reset();
}

// The three themes side by side, each a whole background shrunk and clipped
// to its canvas.
void UiDemo::addPreviews() {
  // The mode is what the background is created with; the theme picks the extra call made on it
  // afterwards. Ender is thus created as "frenzy" and then switched.
  struct Theme {
    const char* mode;
    int theme;
    std::string name;
  };
  const Theme themes[] = {{"normal", shiftingbg::THEME_NORMAL, std::string(strdb::mode_normal)},
                          {"frenzy", shiftingbg::THEME_FRENZY, std::string(strdb::mode_frenzy)},
                          {"frenzy", shiftingbg::THEME_ENDER, std::string(strdb::enemy_ender)}};
  const double w = magicres::CANVAS_W * kPreviewScale, h = magicres::CANVAS_H * kPreviewScale;
  for (int i = 0; i < 3; ++i) {
    auto frame = eng::Group::make(this);
    // Centres the row on x 320 with gaps of 40. With w at 128 the left edges are 88, 256 and 424.
    frame->x = 320 + (i - 1) * (w + 40) - w / 2;
    frame->y = kPreviewTop;
    frame->setScale(kPreviewScale);
    // The clip box is in the frame's own units, before scaling, so it spans the full canvas and
    // not the shrunken size.
    frame->setClip(eng::Box{0, 0, magicres::CANVAS_W, magicres::CANVAS_H});
    auto bg = shiftingbg::create({.mode = themes[i].mode});
    frame->insert(bg);
    if (themes[i].theme == shiftingbg::THEME_FRENZY) bg->showFrenzy();
    if (themes[i].theme == shiftingbg::THEME_ENDER) bg->showEnder();
    // The first preview that reports frenzy gets the flash; later ones don't replace it.
    if (bg->isFrenzy() && !flashSource_) flashSource_ = bg;
    previews_.push_back(bg);
    label(*this, themes[i].name + " (" + std::to_string(themes[i].theme) + ")", frame->x + w / 2,
          kPreviewTop + h + 14, 18);
  }
  // The main background keeps the normal theme the screens start with.
  shiftingbg::currentbg = shiftingbg::THEME_NORMAL;
}

void UiDemo::addButtons() {
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // Makes a press handler with its own copy of the text, which stays valid after this method has
  // returned.
  auto sayer = [weak](std::string what) {
    return [weak, what](veyra_ui::Button&) {
      if (auto me = weak.lock()) static_cast<UiDemo&>(*me).say(what);
    };
  };

  veyra_ui::ButtonOptions play;
  play.icon = popup_confirm::YES_ICON;
  play.icon_glow = popup_confirm::YES_ICON_GLOW;
  play.text = "Play";
  play.fontSize = 28;
  play.hspace = -8;
  play.hover_scale = 1.1;
  play.bubble = veyra_ui::Bubble{"Start a game", gfonts::fonts().mondabold, 20, 0, -80};
  auto btnPlay = veyra_ui::newButton(play);
  btnPlay->x = 130;
  btnPlay->y = kIconRowY;
  btnPlay->trigger = sayer("Play pressed");
  insert(btnPlay);

  veyra_ui::ButtonOptions bare;
  bare.icon = popup_confirm::NO_ICON;
  bare.icon_glow = popup_confirm::NO_ICON_GLOW;
  auto btnBare = veyra_ui::newButton(bare);
  btnBare->x = 320;
  btnBare->y = kIconRowY;
  btnBare->trigger = sayer("Icon pressed");
  insert(btnBare);

  // Copies the look of the play button, then drops the bubble, whose text would not fit.
  veyra_ui::ButtonOptions locked = play;
  locked.text = "Locked";
  locked.bubble.reset();
  auto btnLocked = veyra_ui::newButton(locked);
  btnLocked->x = 500;
  btnLocked->y = kIconRowY;
  // Set although the button is disabled, so a press that got through would show in the status
  // line.
  btnLocked->trigger = sayer("Locked pressed");
  btnLocked->disable();
  insert(btnLocked);

  // Writes the phase and the id, so letting go of the back button reads "release btnback".
  auto onEvent = [weak](const ui::ButtonEvent& e) {
    if (auto me = weak.lock()) static_cast<UiDemo&>(*me).say(e.phase + " " + e.id);
  };
  auto back = ui::newButton({.defaultSrc = std::string("imgs/buttons/btn_realm_back.png"),
                             .overSrc = std::string("imgs/buttons/btn_realm_back_over.png"),
                             .defaultX = 77,
                             .defaultY = 76,
                             .overX = 77,
                             .overY = 76,
                             .onEvent = onEvent,
                             .id = "btnback"});
  back->x = 80;
  back->y = kImageRowY;
  insert(back);

  auto holder = ui::newButton({.defaultSrc = std::string("imgs/buttons/btn_powerup_holder.png"),
                               .overSrc = std::string("imgs/buttons/btn_powerup_holder_over.png"),
                               .defaultX = 75,
                               .defaultY = 76,
                               .overX = 79,
                               .overY = 80,
                               .onEvent = nullptr,
                               .id = "nova"});
  holder->x = 190;
  holder->y = kImageRowY;
  insert(holder);
  label(*this, "no onEvent", 190, kImageRowY + 48, 14);

  auto again = veyra_ui::newButton([] {
    veyra_ui::ButtonOptions o;
    o.icon = popup_confirm::YES_ICON;
    o.icon_glow = popup_confirm::YES_ICON_GLOW;
    o.text = "Ask again";
    o.fontSize = 24;
    o.hspace = -8;
    return o;
  }());
  again->x = 480;
  again->y = kPagerRowY;
  again->trigger = [weak](veyra_ui::Button&) {
    if (auto me = weak.lock()) static_cast<UiDemo&>(*me).openDialog();
  };
  insert(again);
}

// Both meters are kept as members because frame sets their ratio on every call.
void UiDemo::addMeters() {
  imageMeter_ = veyra_ui::newImageMeter("imgs/icon_photon.png");
  imageMeter_->x = 420;
  imageMeter_->y = kImageRowY;
  insert(imageMeter_);
  circleMeter_ = veyra_ui::newCircleMeter();
  circleMeter_->x = 540;
  circleMeter_->y = kImageRowY;
  insert(circleMeter_);
}

void UiDemo::addSlider() {
  slideview2::Options o;
  const char* names[] = {"Tap a Darkmite", "Flick a Specter", "Slash a Tendril"};
  const double tints[][3] = {{69, 156, 223}, {196, 60, 60}, {120, 120, 120}};
  for (int i = 0; i < 3; ++i) {
    auto page = std::make_shared<eng::Group>();
    // The card's centre is 200 below the page's top. With the slider at y 600 that is 800, and a
    // height of 120 gives 740 to 860.
    auto card = eng::Rect::make(page.get(), 320, 200, 420, 120);
    card->setFillColor(tints[i][0], tints[i][1], tints[i][2], 0.85);
    card->strokeWidth = 3;
    card->setStrokeColor(255, 255, 255);
    label(*page, "Page " + std::to_string(i + 1), 320, 175, 28);
    label(*page, names[i], 320, 220, 24);
    o.imageSet.push_back(page);
  }
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // Uses pageLabel_, which is made after the slider, so it relies on page events coming only after
  // that.
  o.callback = [weak](const slideview2::PageEvent& e) {
    auto me = weak.lock();
    if (!me) return;
    auto& demo = static_cast<UiDemo&>(*me);
    demo.pageLabel_->setText(std::to_string(e.page) + " / 3");
    demo.say(e.phase + " " + std::to_string(e.page));
  };
  slider_ = slideview2::create(o);
  slider_->y = kSliderY;
  insert(slider_);

  pageLabel_ = label(*this, "1 / 3", 170, kPagerRowY, 24);
  // The outer lambda captures by reference because it is used only inside this method. The handler
  // it builds lives on with the button, so it copies the weak pointer and the step.
  auto arrow = [&](const char* id, double x, int step) {
    auto b = ui::newButton({.defaultSrc = std::string("imgs/buttons/btn_controls_arrow.png"),
                            .overSrc = std::string("imgs/buttons/btn_controls_arrow_over.png"),
                            .defaultX = 45,
                            .defaultY = 49,
                            .overX = 51,
                            .overY = 57,
                            .onEvent =
                                [weak, step](const ui::ButtonEvent& e) {
                                  auto me = weak.lock();
                                  if (!me || e.phase != "release") return;
                                  auto& s = *static_cast<UiDemo&>(*me).slider_;
                                  const int page = s.currentPage() + step;
                                  // Steps past either end are ignored: left on page 1 asks for 0,
                                  // and right on page 3 asks for 4.
                                  if (page >= 1 && page <= s.pageCount()) s.jumpToImage(page, true);
                                },
                            .id = id});
    b->x = x;
    b->y = kPagerRowY;
    if (step > 0) b->xScale = -1;  // the picture points left
    insert(b);
  };
  arrow("btnleft", 80, -1);
  arrow("btnright", 260, 1);
}

void UiDemo::openDialog() {
  // One dialog at a time: asking again while one is open does nothing.
  if (dialog_) return;
  popup_confirm::Options o;
  o.text = "Do you want to trade " + utils::commafy(1200.0) + " photons to complete this mission?";
  o.w = 540;
  o.h = 230;
  dialog_ = popup_confirm::create(o);
  dialog_->x = magicres::CENTER_X;
  dialog_->y = magicres::CENTER_Y;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  auto act = [weak](std::string what) {
    return [weak, what] {
      if (auto me = weak.lock()) static_cast<UiDemo&>(*me).say(what);
    };
  };
  dialog_->yesFunc = act("Yes: photons traded");
  dialog_->noFunc = act("No: kept the photons");
  // Dropping the reference lets openDialog make a new dialog and stops frame from ticking the old
  // one.
  dialog_->destroyFunc = [weak] {
    if (auto me = weak.lock()) static_cast<UiDemo&>(*me).dialog_.reset();
  };
  insert(dialog_);
  dialog_->show();
}

void UiDemo::say(const std::string& what) {
  // The status text is made after the widgets, so a message that comes before it is dropped.
  if (status_) status_->setText(what);
}

void UiDemo::frame() {
  const double now = engine_->nowMs();
  const double dt = now - lastMs_;
  lastMs_ = now;
  main_->tick(dt);
  for (auto& bg : previews_) bg->tick(dt);
  if (dialog_) dialog_->tick(dt);

  meterClock_ += dt;
  // Climbs from 0 towards 1.2 and starts over: 0.6 after 2000 ms, and past 1 from about 3333 ms,
  // so the meters are also shown a ratio above full.
  const double r = 1.2 * std::fmod(meterClock_, kMeterCycleMs) / kMeterCycleMs;
  imageMeter_->setRatio(r);
  circleMeter_->setRatio(r);

  if (flashSource_ && flashStartMs_ >= 0) {
    // Progress runs from 0 to 1: 250 ms after the start it is 0.5, and at 500 ms the flash is
    // hidden and marked as not running.
    const double t = (now - flashStartMs_) / kFlashMs;
    if (t >= 1) {
      flashSource_->hideFlashTeleport();
      flashStartMs_ = -1;
    } else {
      flashSource_->updateFlashTeleport(t);
    }
  }
}

}  // namespace

void openUiDemo(eng::Engine& engine) {
  // The stage's reference keeps the scene alive once this function returns.
  auto demo = std::make_shared<UiDemo>();
  engine.stage().insert(demo);
  demo->build(engine);
}

}  // namespace app
