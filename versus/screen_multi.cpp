/*
 * Builds a two-button lobby scene and carries a choice through to the game scene. Create starts
 * hosting through lobby_flow and Join starts looking for a host; the callbacks passed along come
 * back as status texts and, once the devices have met, a scene change with
 * lobby_flow::matchParams(). Module keeps the Multi alive, because the buttons hold a plain
 * pointer to it.
 */
#include "versus/screen_multi.h"

#include "engine/image.h"
#include "engine/text.h"
#include "foundation/lan.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "versus/lobby_flow.h"

namespace screen_multi {

namespace {

struct ImageSpec {
  const char* id;
  const char* label;
  const char* image;
  const char* pressed;
  double dx;
};

constexpr ImageSpec kCreate{"btncreate", "Create game", "imgs/versus/create_server.png",
                            "imgs/versus/create_server_glow.png", -BUTTON_DX};
constexpr ImageSpec kJoin{"btnjoin", "Join game", "imgs/versus/join_server.png",
                          "imgs/versus/join_server_glow.png", BUTTON_DX};

// The link's listeners outlive the scene, so they reach it weakly.
class Multi : public std::enable_shared_from_this<Multi> {
 public:
  void build(Scene& scene) {
    auto bg = eng::Image::make(&scene, BACKGROUND);
    // The picture covers the visible screen, margins included.
    const double scale = std::max(magicres::width() / bg->width, magicres::height() / bg->height);
    // The larger ratio wins, so the other axis overflows rather than leaving a gap: an 800x600
    // picture on a 1000x600 screen gives 1.25 and 1, is scaled by 1.25 and loses 150 units of
    // height.
    bg->xScale = bg->yScale = scale;
    bg->x = W / 2;
    bg->y = H / 2;
    // Buttons and labels share this group, so one isVisible switch hides them together.
    buttons_ = eng::Group::make(&scene);
    buttons_->tag = "choice";
    addButton(kCreate, [this] { create(); });
    addButton(kJoin, [this] { join(); });
    status_ = eng::Text::make(&scene, "", W / 2, H / 2 + STATUS_DY, eng::Fonts::kSystem, TEXT_SIZE);
    status_->tag = "status";
    scene.insert(ui::newBackButton([] {
      lobby_flow::stopLink();
      stagehand().changeScene("screen_mainmenu");
    }));
    raudio().playBgm("bgm_menu");
  }

 private:
  void addButton(const ImageSpec& spec, std::function<void()> act) {
    ui::ButtonOptions o;
    o.defaultSrc = std::string(spec.image);
    o.overSrc = std::string(spec.pressed);
    o.id = spec.id;
    o.onEvent = [act](const ui::ButtonEvent& ev) {
      if (ev.phase == "release") act();
    };
    auto b = ui::newButton(o);
    b->tag = spec.id;
    b->x = W / 2 + spec.dx;
    b->y = H / 2 + BUTTON_DY;
    buttons_->insert(b);
    auto label = eng::Text::make(buttons_.get(), spec.label, b->x, b->y + LABEL_DY,
                                 eng::Fonts::kSystem, TEXT_SIZE * 0.8);
    label->tag = std::string(spec.id) + "_label";
  }

  std::function<void()> whileHere(void (Multi::*step)()) {
    return lobby_flow::whileAlive(weak_from_this(), step);
  }

  // Hiding the choice first keeps a second press from starting another link; nothing in this class
  // shows it again.
  void create() {
    buttons_->isVisible = false;
    status_->setText(TEXT_WAITING);
    lobby_flow::host(whileHere(&Multi::playerFound));
  }
  void playerFound() {
    status_->setText(TEXT_FOUND);
    stagehand().changeScene(lobby_flow::matchParams(), GAME_SCENE);
  }
  void join() {
    buttons_->isVisible = false;
    status_->setText(TEXT_LOOKING);
    // Failure goes first, success second: both have the same type, so swapping them would still
    // compile.
    lobby_flow::join({whileHere(&Multi::attemptFailed), whileHere(&Multi::connected)});
  }
  void attemptFailed() { status_->setText(TEXT_RETRYING); }
  void connected() {
    status_->setText(TEXT_CONNECTED);
    stagehand().changeScene(lobby_flow::matchParams(), GAME_SCENE);
  }

  std::shared_ptr<eng::Group> buttons_;
  std::shared_ptr<eng::Text> status_;
};

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    // Needs make_shared, since whileHere() takes weak_from_this(). A later create() drops the
    // previous Multi here, and its weak callbacks expire.
    multi_ = std::make_shared<Multi>();
    multi_->build(*scene);
    return scene;
  }

 private:
  std::shared_ptr<Multi> multi_;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_multi
