/*
 * Builds the main menu and turns presses on it into scene changes. Two static tables, the bottom
 * row and the mode list, pair each entry with a Route, and open() turns a Route into a direct
 * change or one through the loading hop. Menu::build assembles the scene in a fixed order;
 * afterwards onFrame moves the glows, the carousel, the arrows and an open notice. USERDATA
 * remembers between visits which one-time hints have been seen.
 */
#include "frontend/screen_mainmenu.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gamesettings.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/shiftingbg.h"
#include "foundation/tween_helpers.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"
#include "foundation/utils_save.h"
#include "frontend/screen_loading.h"
#include "frontend/standins_frontend.h"
#include "progression/achievements.h"
#include "progression/debug_buttons.h"
#include "progression/popup_fbstat.h"
#include "progression/popup_gplusstat.h"
#include "progression/prizehandler.h"

namespace screen_mainmenu {

namespace {

using nlohmann::json;

// Milliseconds, handed to the scene manager on each entry to the menu; well under the 500 ms the
// loading hop waits before it asks for its onward change.
constexpr double kEffectMs = 200;

// The effect given here covers only the change into the hop. With null params, hopParams leaves
// the key out and the target gets none.
Route hop(const std::string& scene, const std::string& hopEffect, json params = nullptr) {
  return {scene, true, hopEffect, std::move(params)};
}

Route direct(const std::string& scene) {
  return {scene, false, "", nullptr};
}

veyra_ui::ButtonOptions iconOptions(const std::string& key) {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/mainmenu/" + key + ".png";
  o.icon_glow = "imgs/mainmenu/" + key + "_glow.png";
  o.glow_notint = true;
  o.hover_scale = HOVER_SCALE;
  return o;
}

}  // namespace

const std::vector<Item>& iconRow() {
  // Built once, on the first call. MISSIONS must stay first, because buildIconRow hangs the badge
  // on the front button and reopens the front route. A ninth item would also need new spacing in
  // iconX.
  static const std::vector<Item> row = {
      {"MISSIONS", "missions", hop("screen_missions", "crossfade")},
      {"GRAVEYARD", "graveyard", hop("screen_realm", "fade")},
      {"UPGRADES", "upgrade", hop("screen_upgrades", "fade")},
      {"ACHIEVEMENTS", "achievements", hop("screen_achievements", "fade")},
      {"HIGHSCORES", "highscores", direct("screen_highscores")},
      {"INFORMATION", "info", hop("screen_help_hub", "fade")},
      {"SETTINGS", "settings", hop("screen_options", "fade")},
      {"CREDITS", "credits", direct("screen_credits")},
  };
  return row;
}

const std::vector<Mode>& modes() {
  static const std::vector<Mode> list = {
      {"Normal Mode", "normal", hop("screen_maingame", "fade", {{"mode", "normal"}})},
      {"Virev Erez Mode", "frenzy", hop("screen_maingame", "fade", {{"mode", "frenzy"}})},
      {"Vovaz Ozude Mode", "evsun", hop("screen_maingame_evsun", "fade")},
      {"Versus Mode", "versus", hop("screen_versus", "fade")},
  };
  return list;
}

void open(const Route& route) {
  if (route.throughHop)
    screen_loading::changeThroughHop(route.scene, "crossfade", route.hopEffect, route.params);
  else
    stagehand().changeScene(route.scene);
}

// Eight items fill the middle eight of nine slots' width. With a visible width of 900, s is 100:
// item 1 stands at W/2 - 350 and item 8 at W/2 + 350.
double iconX(int i) {
  const double s = magicres::width() / 9;
  return W / 2 - 3.5 * s + (i - 1) * s;
}

double iconY() {
  return magicres::bottom() - 0.1 * magicres::height();
}

// The order matters: setupModeButtons needs the carousel and the icon layer, and onFrame(0) needs
// the carousel, the arrows and the icons. The background's touch listener reads the carousel only
// when a touch comes, so it may be attached before the carousel exists.
void Menu::build(const json& params) {
  stagehand().changeFxTime(kEffectMs);
  raudio().playBgm("bgm_menu");
  shiftingbg::currentbg = shiftingbg::THEME_NORMAL;
  buildBackground();
  buildIconRow();
  buildLogo();
  std::vector<mainmenu_carousel::PageSpec> pages;
  for (const Mode& mode : modes())
    pages.push_back({mode.key, mode.label, [route = mode.route] { open(route); }});
  carousel = std::make_unique<mainmenu_carousel::Carousel>(
      std::move(pages), mainmenu_carousel::pageScale(magicres::width()), H / 2);
  // A startidx that is not a number, or is infinite or NaN, falls back to page 1.
  const json& startidx = recordField(params, "startidx");
  setupModeButtons(
      startidx.is_number() && std::isfinite(startidx.get<double>()) ? startidx.get<double>() : 1);
  buildArrows();
  if (gamesettings::SHOW_VERSION_NUMBER)
    eng::Text::make(this, gamesettings::VERSION_NUMBER, W / 2, magicres::bottom() - 20,
                    gfonts::fonts().vezus, VERSION_SIZE);
  buildSocialButtons();
  if (gamesettings::nirboMode()) debug_buttons::addMenuButtons(*this, [this] { showNotice(); });
  onFrame(0);  // the pages' alphas and the arrows as the first frame shows them
  noticeOrDailyCheck();
  achievements::checkForAchievements();
  listen();
  onClean = [this] { removeListeners(); };
}

Menu::~Menu() {
  removeListeners();
}

void Menu::buildBackground() {
  auto bg = eng::Image::make(this, BACKGROUND_IMAGE);
  bg->setScale(magicres::width() / bg->width);
  bg->x = W / 2;
  bg->y = H / 2;
  bg->addTouchListener(
      [this](const eng::TouchEvent& ev) { return carousel->onBackgroundTouch(*background_, ev); });
  background_ = bg;
}

void Menu::buildIconRow() {
  iconLayer_ = eng::Group::make(this);
  int i = 0;
  for (const Item& item : iconRow()) {
    veyra_ui::ButtonOptions o = iconOptions(item.key);
    o.bubble =
        veyra_ui::Bubble{item.label, gfonts::fonts().mondabold, BUBBLE_SIZE, 0, BUBBLE_POINTER_Y};
    auto button = veyra_ui::newButton(o);
    button->x = iconX(++i);
    button->y = iconY();
    button->tag = "mainmenu.item_" + item.key;
    iconLayer_->insert(button);
    button->trigger = [route = item.route](veyra_ui::Button&) { open(route); };
    icons.push_back(button);
  }
  // MISSIONS carries its badge until the player first opens it.
  if (isSet(recordField(USERDATA, "opened_missions_before"))) return;
  auto missions = icons.front();
  auto badge = eng::Image::make(missions.get(), NEW_BADGE_IMAGE);
  badge->x = BADGE_X;
  badge->y = BADGE_Y;
  var_newLabel = badge;
  // Replaces the plain trigger set in the loop. The first press drops the badge reference as the
  // fade starts, so a second press during the fade opens the scene without saving again.
  missions->trigger = [this, route = iconRow().front().route](veyra_ui::Button&) {
    if (var_newLabel) {
      USERDATA["opened_missions_before"] = true;
      utils_save::saveUserData(USERDATA);
      tweens::fadeTo(var_newLabel, 0, tweens::over(BADGE_FADE_MS));
      var_newLabel.reset();
    }
    open(route);
  };
}

void Menu::buildLogo() {
  auto logo = eng::Image::make(this, LOGO_IMAGE);
  logo->anchorY = 0;
  logo->x = W / 2;
  logo->y = magicres::top() + 0.1 * magicres::height() - 60;
}

void Menu::setupModeButtons(double startidx) {
  carousel->setup(*this, startidx);
  // The carousel must not cover the row's bubbles.
  iconLayer_->toFront();
}

// One pair of pictures serves both arrows, the left one mirrored by its negative xScale. The
// carousel steps on release, not on press.
void Menu::buildArrows() {
  auto arrow = [this](const char* id, const char* tag, double x, int direction) {
    ui::ButtonOptions o;
    o.defaultSrc = std::string(ARROW_IMAGE);
    o.overSrc = std::string(ARROW_OVER_IMAGE);
    o.defaultX = o.overX = ARROW_W;
    o.defaultY = o.overY = ARROW_H;
    o.id = id;
    o.onEvent = [this, direction](const ui::ButtonEvent& ev) {
      if (ev.phase == "release") carousel->step(direction);
    };
    auto button = ui::newButton(o);
    button->tag = tag;
    button->x = x;
    button->y = H / 2;
    insert(button);
    return button;
  };
  arrowRight = arrow("btnright", "mainmenu.arrow_right", magicres::right() - ARROW_INSET, +1);
  arrowLeft = arrow("btnleft", "mainmenu.arrow_left", magicres::left() + ARROW_INSET, -1);
  arrowLeft->xScale = -1;
}

// These buttons join the row in icons and share its glow wave: 9 buttons in all, or 10 on Android.
// With NO_GOOGLE the tenth is hidden but still takes its place in the wave.
void Menu::buildSocialButtons() {
  auto social = [this](const std::string& key, double x, auto makePopup) {
    auto button = veyra_ui::newButton(iconOptions(key));
    button->x = x;
    button->y = magicres::top() + 50;
    button->tag = "mainmenu." + key;
    insert(button);
    button->trigger = [this, makePopup](veyra_ui::Button&) {
      auto popup = makePopup();
      insert(popup);
      popup->x = W / 2;
      popup->y = H / 2;
      popup->open();
    };
    icons.push_back(button);
    return button;
  };
  social("fb", magicres::right() - 50, [] { return popup_fbstat::create(); });
  if (!utils_device::isAndroid()) return;
  auto gplus = social("gplus", magicres::right() - 120, [] { return popup_gplusstat::create(); });
  gplus->isVisible = !gamesettings::NO_GOOGLE;
}

// The flag is saved before the notice shows, so closing the game with the notice open does not
// bring it back next time. On that first visit the daily check waits for the notice to close.
void Menu::noticeOrDailyCheck() {
  if (isSet(recordField(USERDATA, "began_ver_1_2"))) {
    prizehandler::runDailyCheck(this);
    return;
  }
  USERDATA["began_ver_1_2"] = true;
  utils_save::saveUserData(USERDATA);
  showNotice();
}

void Menu::showNotice() {
  // The debug buttons can ask for the notice too; a request while one is open is ignored.
  if (notice) return;
  popup_confirm::Options o;
  o.text = NOTICE_TEXT;
  o.w = 799;
  o.h = 351;
  o.bg_yoff = -5;
  o.text_yOff = 16;
  o.btn_yOff = -16;
  o.darkalpha = 0.8;
  o.singular = true;
  o.yes_text = "Okay";
  o.yesOnExit = true;
  o.fontSize = 30;
  o.btnFontSize = 30;
  o.lineSpacing = -13;
  notice = popup_confirm::create(o);
  notice->x = W / 2;
  notice->y = H / 2;
  insert(notice);
  // The prize follows once the notice has closed, by Okay or its backdrop.
  notice->destroyFunc = [this] {
    notice.reset();
    prizehandler::runDailyCheck(this);
  };
  notice->show();
}

void Menu::listen() {
  system_ = eng::Engine::current().input().addSystemListener([](eng::SystemEvent ev) {
    if (ev == eng::SystemEvent::Suspend) achievements::checkForAchievements();
  });
}

// Runs from both onClean and the destructor; zeroing the id makes the second call do nothing. The
// engine check covers a menu destroyed after the engine has gone.
void Menu::removeListeners() {
  if (!eng::Engine::hasCurrent()) return;
  if (system_) eng::Engine::current().input().removeSystemListener(system_);
  system_ = 0;
}

// p is the place within one pulse, from 0 up to but not including 1: at half of PULSE_MS it is
// 0.5, and at one and a half times PULSE_MS it is 0.5 again. The icons and the carousel get the
// same p, so they share one phase.
void Menu::onFrame(double dt) {
  pulseMs_ += dt;
  const double p = std::fmod(pulseMs_, mainmenu_carousel::PULSE_MS) / mainmenu_carousel::PULSE_MS;
  const int n = static_cast<int>(icons.size());
  for (int i = 0; i < n; ++i)
    icons[static_cast<std::size_t>(i)]->icon_glow->alpha =
        mainmenu_carousel::waveAlpha(p, i + 1, n);
  carousel->update(p);
  arrowLeft->isVisible = mainmenu_carousel::leftArrowShown(carousel->x());
  arrowRight->isVisible = mainmenu_carousel::rightArrowShown(carousel->x(), carousel->min());
  if (notice) notice->tick(dt);
}

bool Menu::onBack() {
  // The question stays unanswered for the rest of the visit when it is
  // dismissed without a button.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  // The answer can come after the menu has gone, so the alert holds only a weak reference. Buttons
  // count from 1 in the order given: Yes is 1, and No is 2, which clears handledBack so that the
  // next back key asks again.
  return leaveOnBack([weak] {
    eng::native().showAlert(QUIT_TITLE, QUIT_MESSAGE, {"Yes", "No"}, [weak](int button) {
      if (button == 1) eng::native().requestExit();
      auto me = weak.lock();
      if (button == 2 && me) static_cast<Menu&>(*me).handledBack = false;
    });
  });
}

namespace {

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const json& params) override {
    auto menu = std::make_shared<Menu>();
    menu->build(params);
    return menu;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_mainmenu
