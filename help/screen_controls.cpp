/*
 * Shows the control tutorials as a pager of images with a row of numbered markers and two arrows
 * below. Arrows and markers only ask the slider to jump; the slider reports the page it changed
 * to, and that report alone moves current_page and the markers after the first page is set. So a
 * swipe, an arrow and a marker all end in setPageNum.
 */
#include "help/screen_controls.h"

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "help/help_trace.h"
#include "help/help_widgets.h"

namespace screen_controls {

// Pages count from 1 while the marker array counts from 0. The selected flag is set even for a
// marker whose box is not built yet, but its looks are not, so the markers must exist before the
// call that is to show them.
void Controls::setPageNum(int n) {
  current_page = n;
  for (int i = 1; i <= PAGE_COUNT; ++i) {
    Marker& m = markers[i - 1];
    m.selected = i == n;
    if (!m.box) continue;
    // The box keeps taking touches while it is hidden.
    m.box->alpha = m.selected ? 1 : 0;
    if (m.selected)
      m.number->setFillColor(SELECTED_INK[0], SELECTED_INK[1], SELECTED_INK[2]);
    else
      m.number->setFillColor(255, 255, 255);
  }
}

std::vector<int> Controls::selectedMarkers() const {
  std::vector<int> out;
  for (int i = 1; i <= PAGE_COUNT; ++i)
    if (markers[i - 1].selected) out.push_back(i);
  return out;
}

namespace {

std::shared_ptr<eng::Node> makePage(const char* name) {
  auto page = eng::Group::make();
  auto image = eng::Image::make(page.get(), std::string("imgs/tutorials/") + name + ".png");
  image->x = W / 2;
  // The image is placed in canvas coordinates, since its group stays at its own origin here.
  image->y = H / 2 - PAGE_ABOVE_CENTRE;
  page->tag = std::string("controls.page.") + name;
  return page;
}

// Jumps, animated, to `page` when it lies within the pager.
void jump(const std::weak_ptr<Controls>& weak, int page) {
  // The range test lets callers pass a neighbouring page without harm at either end: 0 and
  // PAGE_COUNT + 1 do nothing.
  auto me = weak.lock();
  if (!me || !me->slider || page < 1 || page > PAGE_COUNT) return;
  me->slider->jumpToImage(page, true);
}

std::shared_ptr<ui::Button> makeArrow(const std::weak_ptr<Controls>& weak, bool right) {
  ui::ButtonOptions o;
  o.defaultSrc = std::string(ARROW_IMAGE);
  o.overSrc = std::string(ARROW_OVER_IMAGE);
  o.defaultX = ARROW_W;
  o.defaultY = ARROW_H;
  o.overX = ARROW_OVER_W;
  o.overY = ARROW_OVER_H;
  o.id = right ? "btnright" : "btnleft";
  o.onEvent = [weak, right](const ui::ButtonEvent& ev) {
    if (ev.phase != "release") return;
    auto me = weak.lock();
    if (!me) return;
    // The target is counted from the last page the slider reported, so a second release before
    // that report asks for the same page again.
    if (right && me->current_page < PAGE_COUNT) jump(weak, me->current_page + 1);
    if (!right && me->current_page > 1) jump(weak, me->current_page - 1);
  };
  auto b = ui::newButton(o);
  b->x = right ? ARROW_X : -ARROW_X;
  // Both arrows use the same image; the right one is turned half way round.
  if (right) b->rotation = 180;
  b->tag = std::string("controls.") + o.id;
  return b;
}

void buildMarkers(Controls& scene, const std::weak_ptr<Controls>& weak) {
  auto row = eng::Group::make(&scene);
  row->x = W / 2;
  // Measured from the visible bottom edge and not the canvas, so the row keeps its distance from
  // the edge on any screen shape.
  row->y = magicres::bottom() - ROW_ABOVE_BOTTOM;
  row->tag = "controls.markers";
  for (int i = 1; i <= PAGE_COUNT; ++i) {
    const double x = MARKER_FIRST_X + MARKER_PITCH * (i - 1);
    Marker& m = scene.markers[i - 1];
    // The box is made before the number so that the number is drawn over it. Both are placed from
    // the row's centre, as are the arrows at plus and minus ARROW_X.
    m.box = eng::Rect::make(row.get(), x, 0, BOX_W, BOX_H);
    m.box->setFillColor(255, 255, 255);
    // Needed because setPageNum hides the boxes of the other pages with alpha 0, and those are the
    // ones a player taps.
    m.box->isHitTestable = true;
    m.box->tag = "controls.marker." + std::to_string(i);
    m.number =
        eng::Text::make(row.get(), std::to_string(i), x, 0, gfonts::fonts().mondabold, MARKER_SIZE);
    m.box->addTouchListener([weak, i](const eng::TouchEvent& ev) {
      auto me = weak.lock();
      if (me && ev.phase == eng::TouchPhase::Ended && me->current_page != i) jump(weak, i);
      // Each phase is reported as taken, also on the current page's own marker, where no jump
      // follows.
      return true;
    });
  }
  row->insert(makeArrow(weak, false));
  row->insert(makeArrow(weak, true));
}

void traceFrame(const Controls& scene) {
  if (!help_trace::helpTraceOn()) return;
  nlohmann::ordered_json j;
  j["clock"] = help_trace::number(eng::nowMs());
  j["current_page"] = scene.current_page;
  j["selected"] = scene.selectedMarkers();
  help_trace::print("CONTROLS", j);
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = std::make_shared<Controls>();
    std::weak_ptr<Controls> weak = scene;
    help_widgets::addBackground(*scene);

    slideview2::Options o;
    for (const char* name : PAGES) o.imageSet.push_back(makePage(name));
    o.callback = [weak](const slideview2::PageEvent& ev) {
      if (auto me = weak.lock(); me && ev.phase == "changed_page") me->setPageNum(ev.page);
    };
    scene->slider = slideview2::create(o);
    // Inserted before the markers and the back button, so these lie above the pages.
    scene->insert(scene->slider);

    buildMarkers(*scene, weak);
    // Sets the first marker directly, without waiting for a report from the slider; it has to
    // follow buildMarkers.
    scene->setPageNum(1);
    scene->insert(ui::newBackButton([] { stagehand().changeScene("screen_help_hub", "fade"); }));

    // This back action leads to the main menu by way of the loading screen, unlike the on-screen
    // button above, which returns to the help hub. It yields false once the scene is gone.
    scene->backFunc = [weak] {
      auto me = weak.lock();
      return me && me->leaveOnBack([] {
        stagehand().changeScene(
            nlohmann::json{{"scene", "screen_mainmenu"}, {"effect", "crossfade"}}, "screen_loading",
            "crossfade");
      });
    };
    scene->frameFunc = [weak](double) {
      if (auto me = weak.lock()) traceFrame(*me);
    };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_controls
