/*
 * Builds the almanac's menu rows and runs the opening and closing of its pages. The rows and the
 * open page sit in one sliding layer, so moving that layer left carries the menu out as the page
 * comes in. A choice goes through loadPage, which sets loading until the slide ends; back goes
 * through closePage, which sets closing until the page is destroyed and the rows are back. These
 * two flags decide which calls are ignored. The scene's frame function ticks the open page and
 * then prints the trace.
 */
#include "help/screen_almanac.h"

#include <algorithm>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "gameplay/enemy_ender.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/totem_loops.h"
#include "help/help_trace.h"
#include "help/help_widgets.h"

namespace screen_almanac {

namespace {

// Pages that are invisible while they slide in, then fade in.
bool fadesIn(const std::string& id) {
  return id == "totems" || id == "enemies";
}

// Half the canvas plus half the visible width: the visible right edge when the visible area is
// centred on the canvas. With a canvas of 800 and 1000 visible it gives 900.
double offRight() {
  return (W + magicres::width()) / 2;
}

}  // namespace

std::shared_ptr<almanac_page::Page> Almanac::loadPage(const std::string& id) {
  if (loading || closing) return nullptr;
  almanac_page::PageModule* mod = almanac_page::module(id);
  if (!mod) {
    eng::logLine("veyra: the almanac has no category \"" + id + "\"");
    return nullptr;
  }
  loading = true;
  auto page = mod->create();
  ++made[id];
  // This list shares ownership of the page, so the page outlives a change of current_page and
  // alive() can still count it until a close erases it.
  undestroyed_.emplace_back(id, page);
  slidingLayer->insert(page);
  page->x = offRight();
  page->y = 0;
  current_page = page;
  current_id = id;
  if (fadesIn(id)) page->alpha = 0;

  // The fade is set off with the slide, to begin the moment the slide ends,
  // so the page's timeline keeps to the choice whatever the frame length.
  eng::TweenProps slide;
  // The page stands at offRight inside the layer, so a layer at minus offRight puts it at x = 0 on
  // the canvas.
  slide.x = -offRight();
  eng::TweenOpts s;
  s.time = SLIDE_MS;
  // The callback holds a bare `this`; the tween runs through life_, which endWork ends when the
  // scene is cleaned up.
  s.onComplete = [this] { loading = false; };
  eng::TweenProps in;
  in.alpha = 1;
  eng::TweenOpts f;
  f.time = FADE_MS;
  f.delay = SLIDE_MS;
  fadeIn_ = life_.tweenTo(page, in, f);
  life_.tweenTo(slidingLayer, slide, s);
  return page;
}

void Almanac::closePage() {
  if (closing || !current_page) return;
  closing = true;
  // A back during the slide-in: the page fades out, never in.
  life_.cancelTween(fadeIn_);
  // The close ends the page it started with, whatever opens meanwhile.
  std::weak_ptr<almanac_page::Page> weakPage = current_page;
  // Copied because current_id may have changed or been cleared by the time the slide ends, and the
  // count must go to the page that was closed.
  const std::string id = current_id;
  eng::TweenProps out;
  out.alpha = 0;
  eng::TweenOpts f;
  f.time = FADE_MS;
  life_.tweenTo(current_page, out, f);
  eng::TweenProps slide;
  slide.x = 0;
  eng::TweenOpts s;
  s.time = SLIDE_MS;
  // The wait lets the page fade before the layer moves, and keeps this slide clear of a slide-in
  // still running. With back pressed 100 ms after the choice, the slide-in ends at 300 ms, this
  // slide starts at 400 and the close is done at 700.
  s.delay = FADE_MS;
  s.onComplete = [this, weakPage, id] {
    auto page = weakPage.lock();
    if (page && !page->destroyed()) {
      page->r_destroy();
      ++destroyed[id];
    }
    std::erase_if(undestroyed_, [&](const auto& e) { return e.second == page; });
    if (current_page == page) {
      current_page.reset();
      current_id.clear();
    }
    closing = false;
  };
  life_.tweenTo(slidingLayer, slide, s);
}

// While a page closes it is still the current page, so a second back ends in closePage, which
// ignores it, and does not leave for the hub.
void Almanac::back() {
  if (current_page) {
    closePage();
    return;
  }
  stagehand().changeScene("screen_help_hub", "fade");
}

int Almanac::alive() const {
  return static_cast<int>(std::count_if(undestroyed_.begin(), undestroyed_.end(),
                                        [](const auto& e) { return !e.second->destroyed(); }));
}

void Almanac::frame(double dt) {
  // A page gets ticks while it slides in, but none from the moment its close begins, although it
  // stays visible during the fade.
  if (current_page && !closing && !current_page->destroyed()) {
    ++ticks[current_id];
    current_page->tick(dt);
  }
  if (help_trace::helpTraceOn()) help_trace::print("ALMANAC", traceRecord());
}

nlohmann::ordered_json Almanac::traceRecord() const {
  auto counts = [](const std::map<std::string, int>& m) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : m) j[k] = v;
    return j;
  };
  nlohmann::ordered_json j;
  j["clock"] = help_trace::number(eng::nowMs());
  j["current_page"] = current_page ? nlohmann::ordered_json(current_id) : nlohmann::ordered_json();
  j["loading"] = loading;
  j["closing"] = closing;
  j["layer_x"] = help_trace::number(slidingLayer ? slidingLayer->x : 0);
  j["page_alpha"] =
      current_page ? help_trace::number(current_page->alpha) : nlohmann::ordered_json();
  j["made"] = counts(made);
  j["ticks"] = counts(ticks);
  j["destroyed"] = counts(destroyed);
  j["alive"] = alive();
  j["registry"] = {{"enemy_tap", enemy_tap::registered().size()},
                   {"enemy_ender", enemy_ender::registered().size()}};
  j["page"] = current_page ? current_page->traceRecord() : nlohmann::ordered_json();
  j["loops"] = help_trace::numbers(
      totem_kit::loopsRecord(current_page ? current_page->totemKit() : nullptr));
  return j;
}

// The tile moves right only when its usual place would cross the inset, and the title follows by
// the same shift only when the gap gets under 12. Were W 800, left = 60 would put the tile at
// 121.5 and leave the title at 200, a gap of 21; left = 80 puts the tile at 141.5, the gap would
// be 1, so the title moves to 241.5.
RowPlace rowPlace(double left) {
  const double wanted = W / 2 - TILE_LEFT_OF_CENTRE;
  const double tileX = std::max(wanted, left + TILE_EDGE_INSET + TILE_W / 2);
  double titleX = W / 2 - TITLE_LEFT_OF_CENTRE;
  if (titleX - (tileX + TILE_W / 2) < TITLE_MIN_GAP) titleX += tileX - wanted;
  return {tileX, titleX};
}

namespace {

void addRow(Almanac& scene, int i, const Category& c) {
  // Rows count from 1, so the five stand at -210, -105, 0, 105 and 210 from the canvas centre.
  const double y = H / 2 - ROW_FIRST_ABOVE_CENTRE + ROW_PITCH * (i - 1);
  eng::Group& layer = *scene.slidingLayer;
  const std::string id = c.id;
  const RowPlace place = rowPlace(magicres::left());

  ui::ButtonOptions o;
  o.defaultSrc = std::string(TILE_IMAGE);
  o.overSrc = std::string(TILE_OVER_IMAGE);
  o.defaultX = TILE_W;
  o.defaultY = TILE_H;
  o.overX = TILE_OVER_W;
  o.overY = TILE_OVER_H;
  o.id = id;
  o.onEvent = [&scene, id](const ui::ButtonEvent& ev) {
    const bool sound = Raudio::hasCurrent();
    if (ev.phase == "press" && sound) raudio().playSfx("sfx_click_press");
    if (ev.phase == "release") {
      if (sound) raudio().playSfx("sfx_click_release");
      scene.loadPage(id);
    }
  };
  auto tile = ui::newButton(o);
  tile->x = place.tileX;
  tile->y = y;
  tile->tag = "almanac.tile." + id;
  layer.insert(tile);
  auto icon = eng::Image::make(tile.get(), std::string("imgs/almanac/") + c.img + ".png");
  icon->x = c.offx;
  icon->y = c.offy;

  auto title = eng::Text::make(&layer, c.display_name, 0, y, gfonts::fonts().vezus, TITLE_SIZE);
  // With the anchor at its left edge the title's x is that edge, which is what rowPlace returns;
  // the highlight below adds half the width to find the centre.
  title->anchorX = 0;
  title->x = place.titleX;
  title->tag = "almanac.title." + id;
  auto hl = help_widgets::addHighlight(layer, title->x + title->width / 2, y, title->width,
                                       title->height, HIGHLIGHT_EXTRA_W, HIGHLIGHT_EXTRA_H);
  hl->tag = "almanac.highlight." + id;
  // The highlight was added after the title and would cover it.
  title->toFront();
  help_widgets::actAsButton(hl, hl, [&scene, id] { scene.loadPage(id); });
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = std::make_shared<Almanac>();
    help_widgets::addBackground(*scene);
    scene->slidingLayer = eng::Group::make(scene.get());
    scene->slidingLayer->tag = "almanac.sliding";
    int i = 1;
    for (const Category& c : CATEGORIES) addRow(*scene, i++, c);
    // The scene stores the closures made below, so a shared pointer in them would keep the scene
    // alive for good.
    std::weak_ptr<Almanac> weak = scene;
    // The button goes into the scene and not the sliding layer, so it stays in place while a page
    // is open.
    scene->insert(ui::newBackButton([weak] {
      if (auto me = weak.lock()) me->back();
    }));
    scene->frameFunc = [weak](double dt) {
      if (auto me = weak.lock()) me->frame(dt);
    };
    // The script's creatures go to the open page.
    scene->addShoutout("place", [weak](const nlohmann::json& line) {
      auto me = weak.lock();
      if (!me || !me->current_page || me->closing) {
        eng::logLine("veyra: no almanac page is open for: " + line.dump());
        return;
      }
      me->current_page->place(line);
    });
    // The light's lines go to the open page, which may take them.
    for (const char* name : {"set_light", "set_radius"}) {
      const std::string n = name;
      scene->addShoutout(n, [weak, n](const nlohmann::json& line) {
        auto me = weak.lock();
        if (!me || !me->current_page || me->closing) {
          eng::logLine("veyra: no almanac page is open for: " + line.dump());
          return;
        }
        me->current_page->scriptLine(n, line);
      });
    }
    scene->onClean = [weak] {
      if (auto me = weak.lock()) me->endWork();
    };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_almanac
