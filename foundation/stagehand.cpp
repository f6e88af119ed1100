/*
 * Runs one scene at a time and swaps it for another through a stack of layers. changeScene sorts
 * its arguments, sweeps loose stage objects into the current scene and has the next one built in
 * its own layer; startEffect then plays a plan of tweened phases, or waits a short delay, and
 * finishChange cleans the old scene and moves the new one into its place. While changing_ is set,
 * further requests start nothing. From the first scene on, a frame and a key listener serve the
 * scenes in the two slots. Errors are gathered by report, which leads to quitting the engine.
 */
#include "foundation/stagehand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/native.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/utils_device.h"

namespace {

// Managers nest like a stack: the constructor saves the previous one and the destructor puts it
// back. They therefore have to be destroyed in reverse order of creation, or this would point at
// the wrong manager.
Stagehand* g_current = nullptr;

// Stands for "no scene": a change to it sweeps the stage and builds nothing, and objects tagged
// with it are not moved into a scene.
const std::string kEmpty = "main";
// Practically invisible, yet above zero, because a fully transparent object takes no touches.
constexpr double kBackingAlpha = 0.01;

std::string describe(const std::exception_ptr& error) {
  try {
    // Rethrowing is the way to get at the type behind an exception_ptr; what() exists just for the
    // standard family.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Runs fn; returns the error text when it threw.
template <typename Fn>
std::optional<std::string> attempt(Fn&& fn) {
  // Scene and module code runs through here, so whatever it throws becomes text for report.
  // Success is the empty optional; an exception with an empty message still counts as a failure.
  try {
    fn();
    return std::nullopt;
  } catch (...) {
    return describe(std::current_exception());
  }
}

std::optional<double> timeValue(const nlohmann::json& ms) {
  if (!ms.is_number()) return std::nullopt;
  const double v = ms.get<double>();
  // Zero is accepted. Negative, infinite and NaN values are refused, and the callers then keep the
  // time they had.
  if (!std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

bool holdsTrue(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  // Requires a real boolean: {"nodelay": 1} and {"nodelay": "true"} both give false.
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// The cover colour of "fade": a name, or red, green and blue; black otherwise.
Rgb fadeColour(const nlohmann::json& c1, const nlohmann::json& c2, const nlohmann::json& c3) {
  if (c1.is_string()) {
    static const std::map<std::string, Rgb> named = {
        {"red", {255, 0, 0}},      {"green", {0, 255, 0}},  {"blue", {0, 0, 255}},
        {"yellow", {255, 255, 0}}, {"pink", {255, 0, 255}}, {"white", {255, 255, 255}},
    };
    // "Red" is lowered to "red" and gives 255, 0, 0. An unknown name gives black without a look at
    // the other two arguments.
    auto it = named.find(lower(c1.get<std::string>()));
    return it == named.end() ? Rgb{} : it->second;
  }
  if (c1.is_number() && c2.is_number() && c3.is_number())
    return {c1.get<double>(), c2.get<double>(), c3.get<double>()};
  return {};
}

// An unset property is left as it is, so props(0, {}) moves a node to x 0 and keeps its y, scale
// and alpha.
void applyProps(eng::Node& n, const eng::TweenProps& p) {
  if (p.x) n.x = *p.x;
  if (p.y) n.y = *p.y;
  if (p.xScale) n.xScale = *p.xScale;
  if (p.yScale) n.yScale = *p.yScale;
  if (p.alpha) n.alpha = *p.alpha;
}

// The order is x, y, xScale, yScale, alpha, and {} means "leave alone": props({}, {}, {}, {}, 0)
// touches nothing but alpha.
eng::TweenProps props(std::optional<double> x, std::optional<double> y,
                      std::optional<double> xScale = {}, std::optional<double> yScale = {},
                      std::optional<double> alpha = {}) {
  eng::TweenProps p;
  p.x = x;
  p.y = y;
  p.xScale = xScale;
  p.yScale = yScale;
  p.alpha = alpha;
  return p;
}

}  // namespace

void Scene::addShoutout(const std::string& name, std::function<void(const nlohmann::json&)> fn) {
  // A second handler under the same name replaces the first.
  shoutouts_[name] = std::move(fn);
}

bool Scene::leaveOnBack(const std::function<void()>& leave) {
  if (handledBack) return false;
  // Set before leave runs, so a second press, or a call from inside leave, gets false and the
  // scene is not left twice. The return is true even when leave is empty.
  handledBack = true;
  if (leave) leave();
  return true;
}

bool Scene::shoutout(const std::string& name, const nlohmann::json& args) {
  auto it = shoutouts_.find(name);
  if (it == shoutouts_.end() || !it->second) return false;
  auto fn = it->second;  // the handler may replace itself
  fn(args);
  return true;
}

namespace stagehand_detail {

// Which display object an effect moves: the leaving scene's layer, the
// entering scene's layer, or the colour cover of "fade".
enum class Target { Old, New, Cover };

struct Move {
  Target target;
  eng::TweenProps to;
};

// Moves of one phase run together over `lengthT` effect times; `jumps` are set
// at once when the phase begins.
struct Phase {
  double lengthT = 1;
  std::vector<Move> jumps;
  std::vector<Move> moves;
};

// A transition described as data. newStart is applied to the entering layer before the first
// phase, and the phases run in order. cover must be set when a move names Target::Cover, since
// that is what makes startEffect create the rectangle the move needs.
struct Plan {
  eng::TweenProps newStart;
  std::vector<Phase> phases;
  bool cover = false;
};

}  // namespace stagehand_detail

namespace {

using stagehand_detail::Move;
using stagehand_detail::Phase;
using stagehand_detail::Plan;
using stagehand_detail::Target;

// The slides: the entering scene comes from (dx, dy) screens away; in the
// move family the leaving one goes the other way.
std::optional<std::pair<eng::TweenProps, std::vector<Move>>> slide(const std::string& effect,
                                                                   double w, double h) {
  struct Spec {
    double dx, dy;
  };
  static const std::map<std::string, Spec> from = {
      {"Right", {1, 0}}, {"Left", {-1, 0}}, {"Top", {0, -1}}, {"Bottom", {0, 1}}};
  // With a 640 wide screen, "moveFromRight" starts the new scene at x 640 and sends it to 0 while
  // the old one goes to -640. "overFromRight" has the same start, but the old scene stays where it
  // is and is covered.
  for (const char* family : {"moveFrom", "overFrom"}) {
    const std::string prefix = family;
    if (effect.rfind(prefix, 0) != 0) continue;
    auto it = from.find(effect.substr(prefix.size()));
    // A known family with an unknown direction is no slide; planFor then finds no other match for
    // it either.
    if (it == from.end()) return std::nullopt;
    const auto [dx, dy] = it->second;
    const bool horizontal = dx != 0;
    eng::TweenProps start = props(dx * w, dy * h);
    std::vector<Move> moves;
    moves.push_back({Target::New, horizontal ? props(0, {}) : props({}, 0)});
    if (prefix == "moveFrom")
      moves.push_back({Target::Old, horizontal ? props(-dx * w, {}) : props({}, -dy * h)});
    return std::make_pair(start, moves);
  }
  return std::nullopt;
}

// Names are matched exactly, case included. No plan means no animation, and startEffect falls back
// to its delay.
std::optional<Plan> planFor(const std::string& effect, double w, double h) {
  if (auto s = slide(effect, w, h)) {
    Plan plan;
    plan.newStart = s->first;
    plan.phases.push_back(Phase{1, {}, s->second});
    return plan;
  }
  if (effect == "crossfade") {
    Plan plan;
    plan.newStart = props(0, 0, {}, {}, 0);
    // The length of 2 counts effect times: at an effect time of 300 ms both fades take 600 ms.
    plan.phases.push_back(Phase{
        2, {}, {{Target::Old, props({}, {}, {}, {}, 0)}, {Target::New, props({}, {}, {}, {}, 1)}}});
    return plan;
  }
  if (effect == "fade") {
    Plan plan;
    // newStart stays empty, so the new scene waits off screen until the cover is opaque. The
    // second phase then swaps the two layers by jumps, hidden under the cover, before the cover
    // fades out.
    plan.cover = true;
    plan.phases.push_back(Phase{1, {}, {{Target::Cover, props({}, {}, {}, {}, 1)}}});
    plan.phases.push_back(Phase{1,
                                {{Target::Old, props(3 * w, {})}, {Target::New, props(0, {})}},
                                {{Target::Cover, props({}, {}, {}, {}, 0)}}});
    return plan;
  }
  if (effect == "flip") {
    Plan plan;
    // Layers scale about their left edge, so x has to move as the width shrinks. On a 640 wide
    // screen, halfway through the old scene has a scale of about 0.5 and x 160, spanning 160 to
    // 480, still centred on 320.
    plan.newStart = props(w / 2, 0, 0.001);
    plan.phases.push_back(Phase{1, {}, {{Target::Old, props(w / 2, {}, 0.001)}}});
    plan.phases.push_back(Phase{1, {}, {{Target::New, props(0, {}, 1)}}});
    return plan;
  }
  if (effect == "downFlip") {
    Plan plan;
    // A scale of 0.7 with an offset of 0.15 leaves equal margins: 640 units shrink to 448 starting
    // at 96, so they end at 544. The four phases shrink the old scene, fold it, unfold the new one
    // and grow it, four effect times in all.
    plan.newStart = props(w / 2, 0.15 * h, 0.001, 0.7);
    plan.phases.push_back(Phase{1, {}, {{Target::Old, props(0.15 * w, 0.15 * h, 0.7, 0.7)}}});
    plan.phases.push_back(Phase{1, {}, {{Target::Old, props(w / 2, {}, 0.001)}}});
    plan.phases.push_back(Phase{1, {}, {{Target::New, props(0.15 * w, {}, 0.7)}}});
    plan.phases.push_back(Phase{1, {}, {{Target::New, props(0, 0, 1, 1)}}});
    return plan;
  }
  return std::nullopt;
}

}  // namespace

Stagehand::Stagehand() {
  width_ = magicres::width();
  height_ = magicres::height();
  view_ = std::make_shared<eng::Group>();
  // The layers must exist before the calls below, which place them and put the blocker into one of
  // them.
  for (auto& l : layers_) l = std::make_shared<eng::Group>();
  placeLayer(Layer::Previous, -width_, 0);
  placeLayer(Layer::Next, 3 * width_, 0);
  makeBlocker(false);
  restack();
  previous_ = g_current;
  g_current = this;
  // The event bus belongs to the engine, so without one there is nothing to listen to; the
  // destructor makes the same test before it removes anything.
  if (eng::Engine::hasCurrent())
    resizeListener_ = eng::events().add(
        eng::RESIZE_EVENT, [alive = std::weak_ptr<int>(alive_), this](const eng::Event&) {
          if (alive.lock()) followBounds();
        });
  eng::logLine(std::string(47, '-'));
}

Stagehand::~Stagehand() {
  // Comes before the engine test, so the previous manager is restored even when the engine has
  // already gone.
  g_current = previous_;
  if (!eng::Engine::hasCurrent()) return;
  eng::events().remove(resizeListener_);
  if (frameListener_) eng::removeFrameListener(frameListener_);
  if (keyListener_) eng::Engine::current().input().removeKeyListener(keyListener_);
  if (!view_->destroyed()) view_->removeSelf();
}

void Stagehand::makeBlocker(bool visible) {
  if (blocker_) blocker_->removeSelf();
  // The edges are left, top, width and height: at a width of 640 the blocker reaches from -640 to
  // 1280, a full screen beyond each side. It is made anew on a resize because its size is fixed
  // here.
  blocker_ = eng::Rect::makeFromEdges(layer(Layer::Blocker).get(), -width_, -height_, 3 * width_,
                                      3 * height_);
  blocker_->setFillColor(255, 255, 255);
  blocker_->alpha = kBackingAlpha;
  blocker_->isVisible = visible;
  // Taking each touch is what shuts out the scenes below while the blocker is visible.
  blocker_->addTouchListener([](const eng::TouchEvent&) { return true; });
}

// The window changed shape and magicres already holds the new bounds. What
// the manager lays out itself follows them; a scene built for other bounds
// keeps its layout, clipped to them, so nothing it placed for the old shape
// shows in the new margins. The next scene is built for the new bounds.
void Stagehand::followBounds() {
  width_ = magicres::width();
  height_ = magicres::height();
  makeBlocker(blocker_ && blocker_->isVisible);
  // During a change the effect is in charge of this layer, and a resize must not throw the
  // entering scene back off screen.
  if (!changing_) placeLayer(Layer::Next, 3 * width_, 0);
  for (Slot* slot : {&curr_, &next_}) {
    if (!slot->group) continue;
    const magicres::Bounds& b = slot->builtFor;
    // Bounds that match the scene's own again lift the clip that an earlier resize may have set.
    if (b == magicres::bounds())
      slot->group->clearClip();
    else
      slot->group->setClip(eng::Box{b.left, b.top, b.right, b.bottom});
  }
}

Stagehand& Stagehand::current() {
  if (!g_current) {
    eng::logLine("stagehand: no scene manager has been made");
    std::abort();
  }
  return *g_current;
}

bool Stagehand::hasCurrent() {
  return g_current != nullptr;
}

Stagehand& stagehand() {
  return Stagehand::current();
}

void Stagehand::registerModule(const std::string& name, ModuleFactory factory) {
  // Replaces an earlier registration, but an instance already in loaded_ stays in use until its
  // scene leaves, because loadModule looks there first.
  registry_[name] = Registration{std::move(factory), {}, false};
}

void Stagehand::registerScene(const std::string& name, SceneFunction fn) {
  registry_[name] = Registration{{}, std::move(fn), true};
}

void Stagehand::changeFxTime(const nlohmann::json& ms) {
  if (auto v = timeValue(ms)) effectMs_ = *v;
}

void Stagehand::changeSafeDelay(const nlohmann::json& ms) {
  if (auto v = timeValue(ms)) safeDelayMs_ = *v;
}

bool Stagehand::doShoutout(const std::string& name, const nlohmann::json& params) {
  auto scene = std::dynamic_pointer_cast<Scene>(curr_.group);
  return scene && scene->shoutout(name, params);
}

std::function<void()> Stagehand::guarded(std::function<void()> fn) {
  // For callbacks that capture `this` and may fire late, from a timer, a tween or an alert. The
  // weak pointer does not prolong the manager's life; once alive_ is gone with it, the callback
  // does nothing.
  return [alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
    if (alive.lock()) fn();
  };
}

void Stagehand::restack() {
  // Inserting all layers in array order restores the stacking that a single freshly made group
  // would upset.
  for (auto& l : layers_) view_->insert(l);
}

void Stagehand::replaceLayer(Layer l) {
  auto& slot = layer(l);
  // The layer may already be off the view, since finishChange and loadNext remove it themselves
  // before they clean a scene.
  if (slot->parent()) slot->removeSelf();
  slot = std::make_shared<eng::Group>();
  if (l == Layer::Next) placeLayer(Layer::Next, 3 * width_, 0);
  restack();
}

void Stagehand::placeLayer(Layer l, double x, double y) {
  auto& g = *layer(l);
  g.x = x;
  g.y = y;
  // Scale and alpha are reset along with the position because effects change them: "flip" ends
  // with the old layer at an xScale of 0.001.
  g.setScale(1);
  g.alpha = 1;
}

bool Stagehand::changeScene(const nlohmann::json& a, const nlohmann::json& b,
                            const nlohmann::json& c, const nlohmann::json& d,
                            const nlohmann::json& e, const nlohmann::json& f) {
  static const nlohmann::json kNone;
  // The parameters may be left out, which shifts the rest by one. ({...}, "menu", "fade", "red")
  // and ("menu", "fade", "red") ask for the same change, the second with null parameters.
  const bool hasParams = a.is_object() || a.is_array();
  const nlohmann::json& params = hasParams ? a : kNone;
  const nlohmann::json& name = hasParams ? b : a;
  const nlohmann::json& effect = hasParams ? c : b;
  const nlohmann::json& colour1 = hasParams ? d : c;
  const nlohmann::json& colour2 = hasParams ? e : d;
  const nlohmann::json& colour3 = hasParams ? f : e;

  // Traced before the test below, so refused requests are recorded too, with their first argument
  // false.
  traceChange(!changing_, name, effect, effectMs_, params);
  // True here does not mean that a change began, just that the request was no error.
  if (changing_) return true;
  // The error returns below leave this set, so no other change can start while an error alert
  // waits for its answer.
  changing_ = true;

  if (!name.is_string()) {
    report("The scene name must be a string. scene = " + name.dump());
    return false;
  }
  const std::string sceneName = name.get<std::string>();

  // Has to come before the new scene is built: what lies untagged now belongs to the old scene and
  // takes its name.
  sweepStage(curr_.name, curr_.group.get());
  if (sceneName == kEmpty) {
    changing_ = false;
    return true;
  }

  // Touches stay blocked from here until finishChange, through loading and the whole effect.
  blocker_->isVisible = true;
  entering_ = sceneName;
  if (!loadNext(params, sceneName)) return false;
  placeLayer(Layer::Next, 3 * width_, 0);
  // The earlier sweep left nothing untagged, so what is untagged now appeared while the new scene
  // was being built and belongs to it.
  sweepStage(sceneName, next_.group.get());
  startEffect(effect.is_string() ? effect.get<std::string>() : std::string(), params, colour1,
              colour2, colour3);
  return true;
}

// Loose objects on the stage belong to the scene that was current when they
// appeared: untagged ones take the scene's name, and tagged ones join its
// group, so they leave with it. What start-up made carries "main" and stays.
void Stagehand::sweepStage(const std::string& sceneName, eng::Group* sceneGroup) {
  eng::Group& stage = eng::stage();
  // The child that holds our own view must never move into a scene inside it.
  const eng::Node* viewHolder = view_.get();
  while (viewHolder && viewHolder->parent() && viewHolder->parent() != &stage)
    viewHolder = viewHolder->parent();

  // A copy, because the inserts below take children off the stage while the loop is running.
  const std::vector<std::shared_ptr<eng::Node>> children = stage.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->tag.empty()) (*it)->tag = sceneName;
  // Without a group to join, the objects keep their new tag and stay on the stage.
  if (sceneName == kEmpty || !sceneGroup) return;
  // Bottom up, so the objects keep their paint order inside the scene.
  for (const auto& child : children)
    if (child->tag == sceneName && child.get() != viewHolder) sceneGroup->insert(child);
}

SceneModule* Stagehand::loadModule(const std::string& name) {
  // A loaded module is reused with whatever state it holds, until unloadModule drops it.
  if (auto it = loaded_.find(name); it != loaded_.end()) return it->second.get();
  auto fail = [&](const std::string& detail) -> SceneModule* {
    report(
        "Failed to load module '" + name + "' - Please check if the file exists and it is correct.",
        detail);
    return nullptr;
  };
  auto reg = registry_.find(name);
  if (reg == registry_.end()) return fail("no scene module is registered as '" + name + "'");
  std::unique_ptr<SceneModule> module;
  if (reg->second.isFunction) {
    module = moduleOf(reg->second.function);
  } else {
    if (!reg->second.factory) return fail("the module has no factory");
    if (auto err = attempt([&] { module = reg->second.factory(); })) return fail(*err);
    if (!module) return fail("the module's factory made nothing");
  }
  // The map owns the module; the returned pointer is good until the module is unloaded.
  return (loaded_[name] = std::move(module)).get();
}

bool Stagehand::loadNext(const nlohmann::json& params, const std::string& name) {
  SceneModule* module = loadModule(name);
  if (!module) return false;
  const Registration& reg = registry_.at(name);
  // loadModule wraps even an empty function, so it is caught here with a clearer message than the
  // exception that calling it would give.
  if (reg.isFunction && !reg.function) {
    report("Module '" + name + "' must have a new() function.");
    return false;
  }

  // Empty the next slot (nothing is there between changes).
  if (auto held = std::dynamic_pointer_cast<Scene>(next_.group)) {
    // As in finishChange, the layer comes off the view before clean() runs.
    layer(Layer::Next)->removeSelf();
    if (auto err = attempt([&] { held->clean(); }))
      report("Failed to clean object '" + next_.name +
                 "' - Please verify the localGroup.clean() function.",
             *err);
  }
  next_ = Slot{};
  replaceLayer(Layer::Next);

  listen();
  // The hook runs before the scene exists, so it can prepare things the build relies on.
  if (onSceneEnter) onSceneEnter(name, params);
  // The scene's frame clock starts as it is built.
  frame_clock::FrameClock clock;
  std::shared_ptr<eng::Group> group;
  // A throw leaves next_ empty, and the false return keeps changeScene from starting an effect.
  if (auto err = attempt([&] { group = module->create(params); })) {
    report("Failed to execute new( params ) function on '" + name + "'.", *err);
    return false;
  }
  if (!group) {
    report("Module '" + name + "' must return a new display group.");
    return false;
  }

  // The slot's backing lies under the scene. It passes every touch on, so
  // touches that nothing in the scene takes still reach the global listeners
  // (the stroke recogniser lives there).
  auto backing = eng::Rect::makeFromEdges(layer(Layer::Next).get(), 0, 0, width_, height_);
  backing->alpha = kBackingAlpha;
  layer(Layer::Next)->insert(group);
  next_.name = name;
  next_.group = group;
  // followBounds compares this with the current bounds to decide whether the scene needs a clip.
  next_.builtFor = magicres::bounds();
  next_.clock = clock;
  if (auto scene = std::dynamic_pointer_cast<Scene>(group))
    if (auto err = attempt([&] { scene->initVars(); }))
      report("Failed to initiate variables of object '" + name +
                 "' - Please verify the localGroup.initVars() function.",
             *err);
  return true;
}

void Stagehand::startEffect(const std::string& effect, const nlohmann::json& params,
                            const nlohmann::json& colour1, const nlohmann::json& colour2,
                            const nlohmann::json& colour3) {
  auto plan = planFor(effect, width_, height_);
  if (!plan) {
    // With nodelay the change finishes inside the changeScene call, so the old scene has been
    // cleaned by the time that call returns. A scene that asks for this must not rely on its own
    // objects afterwards.
    if (holdsTrue(params, "nodelay")) {
      finishChange();
      return;
    }
    eng::after(safeDelayMs_, guarded([this] { finishChange(); }));
    return;
  }
  applyProps(*layer(Layer::Next), plan->newStart);
  if (plan->cover) {
    const Rgb rgb = fadeColour(colour1, colour2, colour3);
    cover_ = eng::Rect::makeFromEdges(layer(Layer::Cover).get(), -width_, -height_, 3 * width_,
                                      3 * height_);
    cover_->setFillColor(rgb.r, rgb.g, rgb.b);
    cover_->alpha = 0;
  }
  // Shared ownership keeps the plan alive between phases, when the pending tween callbacks are its
  // holders.
  runPhases(std::make_shared<Plan>(std::move(*plan)), 0);
}

void Stagehand::runPhases(std::shared_ptr<Plan> plan, std::size_t index) {
  if (index == plan->phases.size()) {
    if (cover_) {
      cover_->removeSelf();
      cover_.reset();
    }
    finishChange();
    return;
  }
  const Phase& phase = plan->phases[index];
  auto nodeOf = [this](Target t) -> std::shared_ptr<eng::Node> {
    switch (t) {
      case Target::Old:
        return layer(Layer::Current);
      case Target::New:
        return layer(Layer::Next);
      case Target::Cover:
        return cover_;
    }
    return nullptr;
  };
  for (const Move& j : phase.jumps) applyProps(*nodeOf(j.target), j.to);
  // The count is shared because each tween gets its own copy of the callback. In "crossfade" it
  // goes from 2 to 1 to 0, and the second completion starts the next index. A phase therefore
  // needs at least one move; with none, nothing would ever call on the next.
  auto remaining = std::make_shared<std::size_t>(phase.moves.size());
  auto next = guarded([this, plan, index, remaining] {
    if (--*remaining == 0) runPhases(plan, index + 1);
  });
  for (const Move& m : phase.moves) {
    eng::TweenOpts opts;
    opts.time = phase.lengthT * effectMs_;
    opts.ease = eng::Ease::Linear;
    opts.onComplete = next;
    eng::tweenTo(nodeOf(m.target), m.to, opts);
  }
}

void Stagehand::finishChange() {
  // Undoes what the effect did to the old layer, so clean() finds it at its normal place and size.
  placeLayer(Layer::Current, 0, 0);
  // The copy holds the old scene's group until this function returns, past the unloading of its
  // module and the new value of curr_.
  const Slot leaving = curr_;
  layer(Layer::Current)->removeSelf();
  if (auto scene = std::dynamic_pointer_cast<Scene>(leaving.group))
    if (auto err = attempt([&] { scene->clean(); }))
      report("Failed to clean object '" + leaving.name +
                 "' - Please verify the localGroup.clean() function.",
             *err);
  replaceLayer(Layer::Current);

  // When a scene is changed to itself, the new one was built by the same module instance, which
  // must then stay loaded.
  if (leaving.name != entering_ && leaving.name != kEmpty) unloadModule(leaving.name);

  curr_ = next_;
  // Moves the scene out of the entering layer, so the reset of that layer below no longer affects
  // it.
  layer(Layer::Current)->insert(curr_.group);
  placeLayer(Layer::Next, 3 * width_, 0);
  next_ = Slot{};
  // Cleared after the slots are in order. A change requested by the old scene's clean() above
  // still found it set and was dropped.
  changing_ = false;
  blocker_->isVisible = false;
}

// Registered with the first scene, so the listeners that start-up made
// before it (the achievement banners' driver) keep running first, as they
// did before any scene had a frame.
void Stagehand::listen() {
  if (frameListener_) return;
  frameListener_ = eng::addFrameListener([this] { runFrame(); });
  keyListener_ = eng::Engine::current().input().addKeyListener(
      [this](const eng::KeyEvent& ev) { return offerBack(ev); });
}

// Returns shared pointers, so a scene survives the caller's loop even if a handler in that loop
// replaces it. Groups that are not a Scene are left out; the current scene comes first.
std::vector<std::shared_ptr<Scene>> Stagehand::liveScenes() const {
  std::vector<std::shared_ptr<Scene>> live;
  for (const Slot* slot : {&curr_, &next_})
    if (auto scene = std::dynamic_pointer_cast<Scene>(slot->group)) live.push_back(scene);
  return live;
}

// Null means that the scene has left both slots, which is how loops over liveScenes notice one
// that was replaced on the way.
Stagehand::Slot* Stagehand::slotOf(const Scene& scene) {
  for (Slot* slot : {&curr_, &next_})
    if (slot->group.get() == &scene) return slot;
  return nullptr;
}

// The scenes live as the frame begins: one built during the frame waits for
// the next, one cleaned during it (a change without delay) is skipped.
void Stagehand::runFrame() {
  for (const auto& scene : liveScenes()) {
    // Looked up afresh for each scene: one that moved from next_ to curr_ during the frame is
    // found in its new slot, where its clock was copied too.
    Slot* slot = slotOf(*scene);
    if (slot && slot->clock) scene->onFrame(slot->clock->tick());
  }
}

// The phone's back key, as Android sends it; other platforms have none.
bool Stagehand::offerBack(const eng::KeyEvent& ev) {
  const bool handled = takeBack(ev);
  traceKey(ev.keyName, ev.phase == eng::KeyPhase::Down ? "down" : "up", handled);
  return handled;
}

bool Stagehand::takeBack(const eng::KeyEvent& ev) {
  if (ev.keyName != "back" || ev.phase != eng::KeyPhase::Down) return false;
  if (!utils_device::isAndroid()) return false;
  // The current scene is asked before the entering one, and the first to accept ends the search.
  // The slot test skips a scene that an earlier handler removed.
  for (const auto& scene : liveScenes())
    if (slotOf(*scene) && scene->onBack()) return true;
  return false;
}

void Stagehand::unloadModule(const std::string& name) {
  auto it = loaded_.find(name);
  if (it == loaded_.end()) return;
  // A module whose clean() throws is reported and then dropped all the same.
  if (auto err = attempt([&] { it->second->clean(); }))
    report("Failed to clean module '" + name + "' - Please verify the clean() function.", *err);
  loaded_.erase(name);
}

void Stagehand::report(const std::string& text, const std::string& detail) {
  const std::string message = "Stagehand ERROR: " + text;
  // Without showDebug the engine is told to quit at once. With it, the call returns while the
  // alert is still open, and the stop follows when the alert is answered.
  if (!showDebug) {
    stopWithError(message, detail);
    return;
  }
  // Keeps the first error, as later ones may be mere consequences of it; they still get their own
  // alert.
  if (!unanswered_) unanswered_.emplace(message, detail);
  auto stop = guarded([this, message, detail] { stopWithError(message, detail); });
  eng::native().showAlert("Stagehand Class - ERROR", message, {"OK"}, [stop](int) { stop(); });
}

bool Stagehand::stopOnUnansweredError() {
  if (!unanswered_) return false;
  // Copies the texts out, because stopWithError resets unanswered_ and references into it would
  // dangle.
  const auto [message, detail] = *unanswered_;
  stopWithError(message, detail);
  return true;
}

void Stagehand::stopWithError(const std::string& message, const std::string& detail) {
  unanswered_.reset();
  const std::string dashes(23, '-');
  eng::logLine("");
  eng::logLine(dashes);
  eng::logLine(message);
  eng::logLine(dashes);
  if (!detail.empty()) eng::logLine(detail);
  eng::logLine(dashes);
  failed_ = true;
  eng::Engine::current().quit();
}

// A scene made by a plain function: no module state to keep.
namespace {

// Each create() calls the function afresh. clean() is not overridden, so unloading does no more
// than the base class does.
class FunctionModule : public SceneModule {
 public:
  explicit FunctionModule(Stagehand::SceneFunction fn) : fn_(std::move(fn)) {}
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override { return fn_(params); }

 private:
  Stagehand::SceneFunction fn_;
};

}  // namespace

std::unique_ptr<SceneModule> moduleOf(Stagehand::SceneFunction fn) {
  return std::make_unique<FunctionModule>(std::move(fn));
}
