/*
 * Runs the versus lobby as a small set of states drawn with the same few objects: the choice,
 * waiting as host, player found, and looking or connected as guest. Button triggers start or stop
 * the link and switch the state; answers from the link come back through whileHere(), which holds
 * the Lobby weakly. Cancel returns to the choice from the later states, while the back button and
 * back key stop the link and leave. Module owns the Lobby and forwards the scene's frame and back
 * calls to it.
 */
#include "versus/screen_versus.h"

#include <algorithm>
#include <vector>

#include "engine/image.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/lan.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/veyra_ui.h"
#include "versus/lobby_flow.h"

namespace screen_versus {

namespace {

struct IconSpec {
  const char* label;
  const char* icon;
  const char* glow;
  double hspace;
  // Set for Continue alone, which uses one picture as both icon and glow.
  bool glowNotint = false;
};

constexpr IconSpec kCreate{"Create game", "imgs/versus/create_server.png",
                           "imgs/versus/create_server_glow.png", -8};
constexpr IconSpec kJoin{"Join game", "imgs/versus/join_server.png",
                         "imgs/versus/join_server_glow.png", -8};
constexpr IconSpec kCancel{"Cancel", "imgs/confirm/no.png", "imgs/confirm/no_glow.png", -8};
constexpr IconSpec kContinue{"Continue", "imgs/intro/skip.png", "imgs/intro/skip.png", -6, true};

// The text with line breaks where it would pass `width`, one Text object
// showing it, its lines centred on each other.
std::string wrapToWidth(const std::string& text, const std::string& font, double size,
                        double width) {
  std::string out, line;
  for (const std::string& word : utils::split(text, " ")) {
    const std::string longer = line.empty() ? word : line + " " + word;
    // The empty-line test lets a single word wider than the limit stand on its own line instead of
    // pushing out a blank one. With a limit of 560, words of 300, 200 and 200 and spaces of 10,
    // the first two make 510 and stay together; the third would make 720 and starts a new line.
    if (!line.empty() && eng::measureWidth(font, size, longer) > width) {
      out += (out.empty() ? "" : "\n") + line;
      line = word;
    } else {
      line = longer;
    }
  }
  // The last line is still pending when the loop ends, so it is added here; an empty text comes
  // back empty.
  return out + (out.empty() ? "" : "\n") + line;
}

std::shared_ptr<veyra_ui::Button> iconButton(const IconSpec& spec, double x, double y) {
  veyra_ui::ButtonOptions o;
  o.icon = spec.icon;
  o.icon_glow = spec.glow;
  o.glow_notint = spec.glowNotint;
  o.text = spec.label;
  o.font = gfonts::fonts().vezus;
  o.fontSize = TEXT_SIZE;
  o.hspace = spec.hspace;
  auto b = veyra_ui::newButton(o);
  b->x = x;
  b->y = y;
  return b;
}

// The link's listeners outlive the scene (the game screen replaces them),
// so what they call holds the lobby weakly.
class Lobby : public std::enable_shared_from_this<Lobby> {
 public:
  // The scene is held weakly so that the Lobby does not keep it alive after a scene change.
  explicit Lobby(std::shared_ptr<Scene> scene) : scene_(scene) {}

  void build() {
    // Not checked for null: build() must run while the caller still holds the scene, as
    // Module::create() does.
    auto scene = scene_.lock();
    bg_ = shiftingbg::create();
    scene->insert(bg_);
    scene->insert(ui::newBackButton([this] { leave(); }));
    choice_ = eng::Group::make(scene.get());
    choice_->tag = "choice";
    auto create = iconButton(kCreate, W / 2 - CHOICE_DX, H / 2 + CHOICE_DY);
    create->trigger = [this](veyra_ui::Button&) { createGame(); };
    choice_->insert(create);
    auto join = iconButton(kJoin, W / 2 + CHOICE_DX, H / 2 + CHOICE_DY);
    join->trigger = [this](veyra_ui::Button&) { joinGame(); };
    choice_->insert(join);
    status_ = eng::Text::make(scene.get(), "", W / 2, H / 2, gfonts::fonts().vezus, TEXT_SIZE);
    status_->setFillColor(255, 255, 255);
    status_->tag = "status";
    auto sheet =
        eng::ImageSheet::load(SPINNER_SHEET, {SPINNER_FRAME, SPINNER_FRAME, SPINNER_FRAMES});
    spinner_ = eng::Sprite::make(scene.get(), sheet,
                                 {eng::Sequence::range("spin", 1, SPINNER_FRAMES, SPINNER_MS, 0)});
    spinner_->tag = "spinner";
    spinner_->x = W / 2;
    spinner_->y = H / 2;
    // The animation is started once and keeps its state from here on; setLoadingVisible() merely
    // shows or hides it.
    spinner_->play();
    cancel_ = iconButton(kCancel, W / 2, H / 2 + ACTION_DY);
    cancel_->tag = "cancel";
    scene->insert(cancel_);
    // Comes last because it touches the status text, spinner, choice group and Cancel button,
    // which must exist by then.
    showChoice();
  }

  void tick(double dt) { bg_->tick(dt); }

  // The Android back key: taken once, leaving through the loading hop.
  bool back() {
    auto scene = scene_.lock();
    // With the scene gone this reports false and the link is left as it is.
    return scene && scene->leaveOnBack([] {
      lobby_flow::stopLink();
      stagehand().changeScene({{"scene", "screen_mainmenu"}, {"effect", "crossfade"}},
                              "screen_loading", "crossfade");
    });
  }

  void setMessage(const std::string& text, double offset = OFFSET_CHOICE) {
    const std::string lines = wrapToWidth(text, status_->font(), TEXT_SIZE, TEXT_WIDTH);
    status_->setText(lines);
    // A wrapped text grows upwards: its last line keeps the place the line
    // alone would take, clear of the spinner and the buttons below.
    const auto breaks = std::count(lines.begin(), lines.end(), '\n');
    // The text is centred on y, so k breaks need a shift of k half line heights. With a line
    // height of 30, an offset of -50 and one break, y is H / 2 - 65 and the lower line is centred
    // at H / 2 - 50.
    status_->y = H / 2 + offset - breaks * eng::lineHeight(status_->font(), TEXT_SIZE) / 2;
  }
  void setLoadingVisible(bool on) { spinner_->isVisible = on; }

 private:
  // Restores the opening state from whichever state came before, including Cancel's place, which
  // playerFound() moves aside.
  void showChoice() {
    choice_->isVisible = true;
    setMessage(TEXT_WELCOME, OFFSET_CHOICE);
    setLoadingVisible(false);
    cancel_->isVisible = false;
    cancel_->trigger = nullptr;
    cancel_->x = W / 2;
  }

  // The caller supplies what Cancel must stop, server or client, as the two roles share this one
  // button.
  void showCancel(std::function<void()> stop) {
    cancel_->isVisible = true;
    cancel_->trigger = [this, stop](veyra_ui::Button&) {
      stop();
      // Continue exists only after a player was found, so Cancel may come before there is one to
      // remove.
      if (continue_) {
        continue_->removeSelf();
        continue_.reset();
      }
      // Kept last because showChoice() clears this same trigger, and the captured stop with it.
      showChoice();
    };
  }

  std::function<void()> whileHere(void (Lobby::*step)()) {
    return lobby_flow::whileAlive(weak_from_this(), step);
  }

  void createGame() {
    lobby_flow::host(whileHere(&Lobby::playerFound));
    waitForOtherPlayer();
  }

  void waitForOtherPlayer() {
    choice_->isVisible = false;
    setMessage(TEXT_SEARCHING, OFFSET_WAITING);
    setLoadingVisible(true);
    showCancel([] { lan_stopServer(); });
  }

  void playerFound() {
    setLoadingVisible(false);
    setMessage(TEXT_FOUND, OFFSET_WAITING);
    // The Lobby may still be alive when its scene is not; without a scene there is nowhere to put
    // Continue.
    auto scene = scene_.lock();
    if (!scene) return;
    continue_ = iconButton(kContinue, W / 2 - ACTION_DX, H / 2 + ACTION_DY);
    continue_->tag = "continue";
    continue_->trigger = [](veyra_ui::Button&) {
      // The scene name is sent before this device moves on: the guest gets no Continue of its own
      // and waits in lobby_flow::awaitScene() after connecting.
      lan_sendToOtherPriority(nlohmann::json::array({LAN_VERSUS_SCENE}));
      stagehand().changeScene(lobby_flow::matchParams(), LAN_VERSUS_SCENE);
    };
    scene->insert(continue_);
    // Makes room for the pair: Continue stands 100 left of the middle and Cancel 100 right.
    cancel_->x = W / 2 + ACTION_DX;
  }

  // Only the text changes; the spinner and Cancel stay, so the guest can still give up between
  // attempts.
  void attemptFailed() { setMessage(TEXT_RETRYING, OFFSET_WAITING); }
  void connected() {
    setMessage(TEXT_CONNECTED, OFFSET_WAITING);
    lobby_flow::awaitScene();
  }

  void joinGame() {
    lobby_flow::join({whileHere(&Lobby::attemptFailed), whileHere(&Lobby::connected)});
    lookForServerAndConnect();
  }

  void lookForServerAndConnect() {
    choice_->isVisible = false;
    setMessage(TEXT_LOOKING, OFFSET_WAITING);
    setLoadingVisible(true);
    showCancel([] { lan_stopClient(); });
  }

  // The on-screen back button's way out. The back key takes back() instead, which passes through
  // the loading scene; both stop the link first.
  void leave() {
    lobby_flow::stopLink();
    stagehand().changeScene({{"startidx", 2}}, "screen_mainmenu");
  }

  std::weak_ptr<Scene> scene_;
  std::shared_ptr<shiftingbg::Background> bg_;
  std::shared_ptr<eng::Group> choice_;
  std::shared_ptr<eng::Text> status_;
  std::shared_ptr<eng::Sprite> spinner_;
  std::shared_ptr<veyra_ui::Button> cancel_, continue_;
};

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    lobby_ = std::make_shared<Lobby>(scene);
    lobby_->build();
    // These read lobby_ through the Module when called, so the Module has to outlive the scene's
    // use of them.
    scene->frameFunc = [this](double dt) { lobby_->tick(dt); };
    scene->backFunc = [this] { return lobby_->back(); };
    return scene;
  }

 private:
  std::shared_ptr<Lobby> lobby_;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_versus
