/*
 * Builds a new hub scene each time create is called: the background, then one picture with hit
 * area, highlight and label for each entry of CHOICES, and last the back button. Presses do
 * nothing but ask the stagehand for another scene with a fade, so no state is kept here between
 * openings.
 */
#include "help/screen_help_hub.h"

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "help/help_widgets.h"

namespace screen_help_hub {

namespace {

void addChoice(Scene& scene, const Choice& c) {
  const double cx = W / 2 + c.dx, cy = H / 2 + c.dy;
  auto image = eng::Image::make(&scene, c.image);
  image->x = cx;
  image->y = cy;
  image->tag = std::string("hub.image.") + c.label;
  auto hit =
      eng::Rect::make(&scene, cx, cy, image->width + HIT_EXTRA_W, image->height + HIT_EXTRA_H);
  // The player sees the picture, but this larger, invisible rectangle is what is handed to
  // actAsButton below.
  hit->alpha = 0;
  hit->tag = std::string("hub.hit.") + c.label;
  const double ly = cy + LABEL_BELOW;
  auto label = eng::Text::make(&scene, c.label, cx, ly, gfonts::fonts().vezus, LABEL_SIZE);
  auto hl = help_widgets::addHighlight(scene, cx, ly, label->width, label->height,
                                       HIGHLIGHT_EXTRA_W, HIGHLIGHT_EXTRA_H);
  hl->tag = std::string("hub.highlight.") + c.label;
  // The highlight is sized from the label and so has to be made after it; this puts the text back
  // on top.
  label->toFront();
  label->tag = std::string("hub.label.") + c.label;
  const std::string target = c.target;
  help_widgets::actAsButton(hit, hl, [target] { stagehand().changeScene(target, "fade"); });
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    help_widgets::addBackground(*scene);
    for (const Choice& c : CHOICES) addChoice(*scene, c);
    scene->insert(ui::newBackButton([] { stagehand().changeScene("screen_mainmenu", "fade"); }));
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_help_hub
