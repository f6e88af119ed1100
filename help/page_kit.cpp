/*
 * Gives the almanac's pages a common arena: random walks for creatures, an instruction overlay,
 * swipe trails, fades and teardown. buildLayers has to come first, because it makes field and
 * interfaceLayer, which other methods use without a check; it also sends touches on the
 * full-screen catcher to onArenaTouch. openInstruction and closeInstruction work on the same text,
 * Okay button, dimming rectangle and question mark. Tweens run through life_, so ending it in
 * destroyParts stops them before the nodes they act on are taken away.
 */
#include "help/page_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/geom.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "foundation/utils_text.h"
#include "game_normal/game_trace.h"
#include "gameplay/attack_looks.h"
#include "help/help_trace.h"

namespace page_kit {

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

double pathLength(const std::function<vector2(double)>& curve) {
  // Adds up the 18 straight chords between the samples at t = 0.05 and t = 0.95. The stretches
  // before and after them are left out, and walkMs bases the walking time on this sum.
  double length = 0;
  std::optional<vector2> prev;
  // t from i / 20, not a sum of 0.05 steps, so the last point is t = 0.95
  // exactly and never a rounding short of it.
  for (int i = 1; i < LENGTH_STEPS; ++i) {
    const vector2 p = curve(static_cast<double>(i) / LENGTH_STEPS);
    if (prev) length += p.subtract(*prev).magnitude();
    prev = p;
  }
  return length;
}

double walkMs(double length) {
  // The speed is in units per second, so a path as long as WALK_SPEED takes 1000 ms.
  return 1000 * length / WALK_SPEED;
}

Step nextPathPoint(const vector2& point, const vector2& dir) {
  // The draw is in hundredths: 1250 gives a turn of 12.5, and the range is -30 to 30. The turn is
  // drawn before the length, and swapping the two would change the path that a given random
  // sequence yields.
  const double turn = static_cast<double>(eng::rng().integer(-3000, 3000)) / 100;
  const vector2 d = dir.rotate(turn);
  const double len = static_cast<double>(eng::rng().integer(50, 400));
  // The turned direction is returned too, so the next step bends from this one and the turns add
  // up along the path. dir should have length 1, or len is no longer the distance moved.
  return {point.add(d.cmult(len)), d};
}

Path pathThrough(std::vector<vector2> points) {
  std::vector<eng::Vec2> cps;
  cps.reserve(points.size());
  for (const vector2& p : points) cps.push_back({p.x, p.y});
  auto eval = eng::bezier(std::move(cps));
  Path path;
  path.points = std::move(points);
  // The lambda owns its copy of the evaluator, so giveWalk can keep the curve after its Path has
  // gone.
  path.curve = [eval](double t) {
    const eng::Vec2 v = eval(t);
    return vector2(v.x, v.y);
  };
  path.length = pathLength(path.curve);
  return path;
}

// Both ends first head for the centre of the screen. With stepsPerEnd = 2 the curve gets six
// points: start, two steps out of it, the end's two steps in reverse order, and end. The reversal
// is needed because the back list grows away from the end, while the creature walks towards it.
Path darkmitePath(const vector2& start, const vector2& end, int stepsPerEnd) {
  // The steps out of the start are drawn before those out of the end; the
  // curve runs out along the first and back in along the second.
  std::vector<vector2> out{start}, back;
  Step s{start, kCentre.subtract(start).normalized()};
  for (int i = 0; i < stepsPerEnd; ++i) out.push_back((s = nextPathPoint(s.point, s.dir)).point);
  s = {end, kCentre.subtract(end).normalized()};
  for (int i = 0; i < stepsPerEnd; ++i) back.push_back((s = nextPathPoint(s.point, s.dir)).point);
  out.insert(out.end(), back.rbegin(), back.rend());
  out.push_back(end);
  return pathThrough(std::move(out));
}

// ---------------------------------------------------------------------------
// The teleport flash

Flash teleportFlash(double r) {
  // White rises and falls over r from 0 to 0.66 and black over 0.33 to 0.99, so they overlap in
  // between. At r = 0.33 white is at its peak of 0.3 and black is 0; at r = 0.66 black is at 0.3
  // and white is 0.
  Flash f;
  f.white = r < 0.66 ? 0.3 * std::sin(M_PI * r / 0.66) : 0;
  // Past r = 0.99 the sine turns negative: an alpha below 0 is no flash.
  f.black = r > 0.33 ? 0.3 * std::min(1.0, std::sin(M_PI * (r - 0.33) / 0.66)) : 0;
  f.white = clamp01(f.white);
  f.black = clamp01(f.black);
  return f;
}

// ---------------------------------------------------------------------------
// The page

KitPage::~KitPage() {
  // Stops the tweens of a page that goes without destroyParts. After destroyParts this is a second
  // call, so ending twice has to stay harmless.
  life_.end();
}

double KitPage::clock() const {
  return eng::nowMs();
}

void KitPage::buildLayers(bool underLayer) {
  // Invisible but still open to touches, and made first so that it lies beneath the layers that
  // follow.
  catcher = magicres::newFullScreenRect(this);
  catcher->alpha = 0;
  catcher->isHitTestable = true;
  catcher->tag = "almanac.catcher";
  // Has to come before the field to be drawn beneath it. Pages that do not ask for this layer have
  // a null under.
  if (underLayer) under = eng::Group::make(this);
  field = std::make_unique<play_field::PlayField>(*this, *this, 0);
  // The arena shows creatures only; the light stays out of sight.
  field->lightLayer->isVisible = false;
  interfaceLayer = eng::Group::make(this);
  // The listener captures this without owning it, so the weak pointer is tested before any member
  // is used.
  std::weak_ptr<eng::Node> weak = self();
  catcher->addTouchListener([weak, this](const eng::TouchEvent& ev) {
    if (weak.expired() || destroyed()) return false;
    return onArenaTouch(ev);
  });
}

void KitPage::showBlackRingTeleport(double x, double y) {
  attack_looks::showRing(*field->enemyLayer, life_, {x, y});
}

void KitPage::showInformation(const std::string& text) {
  if (information) information->removeSelf();
  information = eng::Text::make(interfaceLayer.get(), text, W / 2, magicres::top() + 120,
                                gfonts::fonts().vezus, INFORMATION_SIZE);
}

std::shared_ptr<veyra_ui::Button> KitPage::makeOkayButton(double x, double y,
                                                          std::function<void()> onFirstRelease) {
  veyra_ui::ButtonOptions o;
  o.icon = OKAY_ICON;
  o.icon_glow = OKAY_GLOW;
  o.text = "Okay";
  o.font = gfonts::fonts().vezus;
  o.fontSize = TEXT_SIZE;
  o.hspace = -8;
  o.glow_notint = true;
  auto button = veyra_ui::newButton(o);
  interfaceLayer->insert(button);
  button->x = x;
  button->y = y;
  button->alpha = 0;
  button->tag = "almanac.okay";
  // The button can be dropped while it is still fading in; the callback then finds nothing to arm.
  std::weak_ptr<veyra_ui::Button> weak = button;
  eng::TweenProps in;
  in.alpha = 1;
  eng::TweenOpts t;
  t.time = FADE_IN_MS;
  // Armed only once it shows, and spent by its first release.
  t.onComplete = [weak, act = std::move(onFirstRelease)] {
    auto b = weak.lock();
    if (!b) return;
    b->trigger = [act](veyra_ui::Button& pressed) {
      pressed.trigger = nullptr;
      if (act) act();
    };
  };
  life_.tweenTo(button, in, t);
  return button;
}

void KitPage::fadeTo(const std::shared_ptr<eng::Node>& node, double alpha, double ms,
                     bool removeAtEnd, double delay) {
  eng::TweenProps p;
  p.alpha = alpha;
  eng::TweenOpts t;
  t.time = ms;
  t.delay = delay;
  if (removeAtEnd) {
    // The callback holds the node weakly, so one that has already gone when the fade ends is
    // passed over.
    std::weak_ptr<eng::Node> weak = node;
    t.onComplete = [weak] {
      if (auto n = weak.lock()) n->removeSelf();
    };
  }
  life_.tweenTo(node, p, t);
}

void KitPage::dropOkayButton(bool fade) {
  if (!okay_btn) return;
  // The member is emptied first, so a new Okay button can take its place while the old one is
  // still fading out.
  auto b = std::move(okay_btn);
  okay_btn.reset();
  // A button on its way out must not fire, even if it is pressed during the fade.
  b->trigger = nullptr;
  if (fade)
    fadeTo(b, 0, FADE_IN_MS, true);
  else
    b->removeSelf();
}

void KitPage::openInstruction(const std::string& text, const OverlayLayout& at,
                              std::function<void()> onOkay, std::function<void()> onQmark) {
  // An overlay may already be open. Its text and Okay button are then replaced at once, while the
  // dimming rectangle stays, so the background does not fade in a second time.
  if (instruction) {
    instruction->removeSelf();
    instruction.reset();
  }
  dropOkayButton(false);
  if (!blackbg) {
    blackbg = magicres::newFullScreenRect(interfaceLayer.get());
    blackbg->setFillColor(0, 0, 0);
    blackbg->alpha = 0;
    blackbg->tag = "almanac.dim";
    // Nothing under the overlay can be touched.
    blackbg->addTouchListener([](const eng::TouchEvent&) { return true; });
    fadeTo(blackbg, OVERLAY_ALPHA, OVERLAY_FADE_MS);
  }
  // The text and the button go into the same layer after the dimming rectangle, which puts them
  // above it.
  instruction = eng::Text::make(interfaceLayer.get(), text, W / 2, at.textY, gfonts::fonts().vezus,
                                TEXT_SIZE);
  instruction->tag = "almanac.instruction";
  okay_btn = makeOkayButton(W / 2, at.okayY, std::move(onOkay));
  // The question mark is made at the first opening and reused later. A later call hides it where
  // it stands, and the onQmark and qmarkY passed with that call have no effect.
  if (qmark_btn) {
    fadeTo(qmark_btn, 0, QMARK_FLY_MS);
    qmark_btn->evrect->isHitTestable = false;
    qmark_btn->toFront();
    return;
  }
  veyra_ui::ButtonOptions o;
  o.icon = QMARK_ICON;
  o.icon_glow = QMARK_GLOW;
  o.glow_notint = true;
  o.hitHeight = 44;
  qmark_btn = veyra_ui::newButton(o);
  interfaceLayer->insert(qmark_btn);
  qmark_btn->x = W / 2;
  qmark_btn->y = at.qmarkY;
  qmark_btn->alpha = 0;
  // It waits hidden and deaf to touches until closeInstruction brings it out.
  qmark_btn->evrect->isHitTestable = false;
  qmark_btn->tag = "almanac.qmark";
  qmark_btn->trigger = [onQmark = std::move(onQmark)](veyra_ui::Button&) {
    if (onQmark) onQmark();
  };
}

void KitPage::closeInstruction() {
  if (instruction) {
    instruction->removeSelf();
    instruction.reset();
  }
  dropOkayButton(false);
  if (blackbg) {
    // It takes touches until it has faded.
    fadeTo(blackbg, 0, OVERLAY_FADE_MS, true);
    // Let go while it is still fading, so that reopening the overlay makes a fresh rectangle and
    // does not hold on to one about to be removed.
    blackbg.reset();
  }
  if (!qmark_btn) return;
  // The button fades in where it stands, then flies to a point 50 units in from the right and
  // bottom edges, and takes touches once it lands. On later closings it is already there, but the
  // same wait passes before it can be pressed.
  fadeTo(qmark_btn, 1, OVERLAY_FADE_MS);
  eng::TweenProps fly;
  fly.x = magicres::right() - 50;
  fly.y = magicres::bottom() - 50;
  eng::TweenOpts f;
  f.time = QMARK_FLY_MS;
  f.delay = OVERLAY_FADE_MS;
  std::weak_ptr<veyra_ui::Button> weak = qmark_btn;
  f.onComplete = [weak] {
    if (auto q = weak.lock()) q->evrect->isHitTestable = true;
  };
  life_.tweenTo(qmark_btn, fly, f);
}

void KitPage::pulseQmark() {
  // The glow starts a period at 0.5, reaches 1 after a quarter and 0 after three quarters. fmod
  // keeps the sine's argument within one turn however large the clock grows.
  if (qmark_btn && qmark_btn->icon_glow)
    qmark_btn->icon_glow->alpha =
        0.5 + 0.5 * std::sin(2 * M_PI * std::fmod(clock(), QMARK_PULSE_MS) / QMARK_PULSE_MS);
}

void KitPage::setInfoBox(const std::optional<std::string>& title, const std::string& desc) {
  // The old box fades out by itself while the new one fades in, so both can show for a moment.
  // Without a title the old box goes and nothing replaces it.
  if (info_box) {
    fadeTo(info_box, 0, FADE_IN_MS, true);
    info_box.reset();
  }
  if (!title) return;
  auto box = eng::Group::make(interfaceLayer.get());
  box->tag = "almanac.info_box";
  const std::string& face = gfonts::fonts().vezus;
  auto head = eng::Text::make(box.get(), *title, 0, 0, face, TITLE_SIZE);
  auto block = utils_text::displayNewText(desc, 0, 0, face, TEXT_SIZE, "center", box.get());
  // Half the block's height is added to put its top 10 units below the rule at y = 30: a block 60
  // high gets y = 70 and reaches from 40 to 100.
  block->y = 30 + block->r_height / 2 + 10;
  const double w = std::max(head->width, block->r_width);
  auto rule = eng::Line::make(box.get(), -w / 2, 30, w / 2, 30);
  rule->strokeWidth = 2;
  // A description wider than the screen would run off both sides: the box
  // shrinks as a whole to keep a margin.
  const double room = magicres::width() - 2 * INFO_BOX_MARGIN;
  // The box is shrunk but not enlarged: a width of 800 in a room of 600 gives a scale of 0.75.
  if (w > room) box->setScale(room / w);
  // Placing goes by the bounds, so it has to follow the scaling.
  eng::placeByBounds(*box, eng::RefPoint::Center, W / 2, H / 2);
  box->alpha = 0;
  fadeTo(box, 1, FADE_IN_MS);
  info_box = box;
}

void KitPage::trackSwipe(
    const eng::TouchEvent& ev,
    const std::function<void(SwipeRecord&, const vector2&, const vector2&)>& onMove) {
  SwipeRecord& rec = swipeInfo[ev.id];
  const vector2 at(ev.x, ev.y);
  if (ev.phase == eng::TouchPhase::Began || ev.phase == eng::TouchPhase::Moved) {
    if (ev.phase == eng::TouchPhase::Began) {
      rec.swipeDist = 0;
      rec.prevTouch = rec.startTouch = at;
      rec.holdGood = true;
      rec.startTime = clock();
    } else if (rec.prevTouch) {
      // This is the length of the way travelled, not the distance from the start, so a zigzag
      // counts in full. Once the sum passes SWIPE_GOOD, later moves of the touch count as a swipe
      // too, and onMove already gets the segment that crossed the limit.
      rec.swipeDist += at.subtract(*rec.prevTouch).magnitude();
      if (rec.swipeDist > SWIPE_GOOD) rec.swipeGood = true;
      const vector2 from = *rec.prevTouch;
      if (rec.swipeGood && onMove) onMove(rec, from, at);
      rec.prevTouch = at;
    }
    // The newest point goes in front, so cutting the list to TRAIL_POINTS drops the oldest.
    rec.endPoints.insert(rec.endPoints.begin(), at);
    if (rec.endPoints.size() > TRAIL_POINTS) rec.endPoints.resize(TRAIL_POINTS);
    drawTrail(rec, at);
  } else if (ev.phase == eng::TouchPhase::Ended) {
    swipeInfo.erase(ev.id);
  }
  // A cancelled touch keeps its record until its id is used again.
}

std::optional<lib_gesture::Result> KitPage::finishedStroke(const eng::TouchEvent& ev) {
  // Called for every phase, not just the first, so that the recognizer sees the whole stroke
  // before its result is asked for.
  lib_gesture::Start(ev);
  if (ev.phase != eng::TouchPhase::Ended) return std::nullopt;
  return lib_gesture::GestureResult(ev.id);
}

void KitPage::drawTrail(const SwipeRecord& rec, const vector2& at) {
  // Lines remove themselves when they have faded; sweeping out their dead entries keeps the list
  // short during a long swipe.
  std::erase_if(trails_, [](const std::weak_ptr<eng::Line>& l) { return l.expired(); });
  // Lines run from the remembered points to the newest one, which makes a fan and not a chain.
  for (const vector2& p : rec.endPoints) {
    // The line belongs to the stage, not to the page, which is why destroyParts has to remove the
    // trails itself.
    auto line = eng::Line::make(&eng::stage(), p.x, p.y, at.x, at.y);
    line->strokeWidth = TRAIL_WIDTH;
    line->setStrokeColor(255, 255, 255);
    line->tag = "almanac.trail";
    std::weak_ptr<eng::Line> weak = line;
    eng::TweenProps fade;
    fade.alpha = 0;
    fade.strokeWidth = 0;
    eng::TweenOpts t;
    t.time = TRAIL_FADE_MS;
    t.onComplete = [weak] {
      if (auto l = weak.lock()) l->removeSelf();
    };
    life_.tweenTo(line, fade, t);
    trails_.push_back(weak);
  }
}

std::shared_ptr<enemy_tap::Darkmite> KitPage::addDarkmite(const vector2& at, int lvl, bool fog) {
  auto e = field->createTapE({.forceLevel = lvl, .isFog = fog});
  e->x = at.x;
  e->y = at.y;
  e->rotation = 0;
  e->commitXYRotToDgroup();
  field->tap.list.push_back(e);
  return e;
}

void KitPage::giveWalk(enemy_tap::Darkmite& e, const vector2& start, const vector2& end,
                       int stepsPerEnd) {
  const Path path = darkmitePath(start, end, stepsPerEnd);
  e.curve = path.curve;
  e.startPos = start;
  e.endPos = end;
  e.initCurve();
  // The time follows from the length, so creatures on long and short paths share one average pace.
  e.timer = rtimer::create(walkMs(path.length));
}

std::shared_ptr<enemy_tap::Darkmite> KitPage::placeDarkmite(const PlaceLine& p, bool fog) {
  auto e = addDarkmite(p.at, p.level, fog);
  // holdDarkmite holds back a creature with summoning sickness. Cancelling it and setting the full
  // scale makes a placed creature ready at once.
  e->cancelSummoningSickness();
  e->dgroup->setScale(1);
  e->dgroup->tag = p.tag;
  return e;
}

// Returns false for a creature that is free to walk, and true for one that is dead, has summoning
// sickness or is stopped. A stopped creature with a deleteTimer also shrinks as the timer runs
// down, and is marked for deletion when it ends.
bool KitPage::holdDarkmite(enemy_tap::Darkmite& e, double dt) {
  if (!e.isDead && !e.summoningSickness && !e.stopped) return false;
  if (!e.stopped || !e.deleteTimer) return true;
  if (retireStep(e.deleteTimer, dt)) {
    e.deleteFlag = true;
    field->tap.checkDelFlag = true;
  } else {
    e.dgroup->setScale(play_field::sentScale(*e.deleteTimer));
  }
  return true;
}

void KitPage::tickDarkmite(enemy_tap::Darkmite& e, double dt) {
  // A stopped creature goes on ticking while its deleteTimer runs; without a timer it stands
  // frozen, as a dead one does.
  if (!e.isDead && !(e.stopped && !e.deleteTimer)) e.tick(dt);
}

// Starts the countdown for tap, slash and flick creatures except keep; a null keep spares none.
// Calling it again sets the timers back to RETIRE_MS. The ender list is left alone.
void KitPage::retireAll(const entity::Entity* keep) {
  auto retire = [keep](auto& list) {
    for (auto& e : list) {
      if (!e || e.get() == keep) continue;
      e->stopped = true;
      e->deleteTimer = RETIRE_MS;
    }
  };
  retire(field->tap.list);
  retire(field->slash.list);
  for (auto& e : field->flick.list) {
    if (!e || e.get() == keep) continue;
    e->stopped = true;
    e->deleteTimer = RETIRE_MS;
    // Flick creatures also record the scale they have now, or 1 when they have no display group.
    e->s_ratio = e->dgroup ? e->dgroup->xScale : 1;
  }
}

bool KitPage::retireStep(std::optional<double>& deleteTimer, double dt) {
  return play_field::countDown(deleteTimer, dt);
}

nlohmann::ordered_json KitPage::point(const vector2& p) {
  return nlohmann::ordered_json::array({help_trace::number(p.x), help_trace::number(p.y)});
}

namespace {

nlohmann::ordered_json creature(const char* kind, std::optional<int> lvl, const eng::Node* group,
                                const vector2& at, bool isDead, bool stopped, bool dying, bool held,
                                std::optional<vector2> start) {
  nlohmann::ordered_json j;
  j["kind"] = kind;
  // A default ordered_json is null, so a missing level, tag or start keeps its key in the record.
  j["lvl"] = lvl ? nlohmann::ordered_json(*lvl) : nlohmann::ordered_json();
  j["tag"] =
      group && !group->tag.empty() ? nlohmann::ordered_json(group->tag) : nlohmann::ordered_json();
  j["x"] = help_trace::number(at.x);
  j["y"] = help_trace::number(at.y);
  j["isDead"] = isDead;
  j["stopped"] = stopped;
  j["dying"] = dying;
  j["held"] = held;
  j["start"] = start ? KitPage::point(*start) : nlohmann::ordered_json();
  return j;
}

}  // namespace

// Lists tap, flick, slash and ender creatures in that order, and gives an empty array when there
// is no field. What counts as dying differs by kind: a flick creature is dying once flicked or
// fading, while for a slash creature it equals isDead.
nlohmann::ordered_json KitPage::creaturesRecord() const {
  auto out = nlohmann::ordered_json::array();
  if (!field) return out;
  for (const auto& e : field->tap.list) {
    if (!e) continue;
    std::optional<vector2> start;
    // A start is reported for a creature that has a curve to walk, not for one that was simply
    // placed.
    if (e->curve && e->startPos) start = e->startPos;
    out.push_back(creature("enemy_tap", e->lvl, e->dgroup.get(), {e->x, e->y}, e->isDead,
                           e->stopped, e->deathStarted(), false, start));
  }
  for (const auto& e : field->flick.list)
    if (e)
      out.push_back(creature("enemy_flick", e->lvl, e->dgroup.get(), e->position(), e->isDead,
                             e->stopped, e->isFlicked || e->fadeDeath, e->held, std::nullopt));
  for (const auto& e : field->slash.list)
    if (e)
      out.push_back(creature("enemy_slash", e->lvl, e->dgroup.get(), e->spos, e->isDead, e->stopped,
                             e->isDead, false, std::nullopt));
  for (const auto& e : field->ender.list)
    if (e)
      out.push_back(creature("enemy_ender", std::nullopt, e->dgroup.get(), e->position(), e->isDead,
                             e->stopped, e->fadeStarted(), false, std::nullopt));
  return out;
}

// Missing keys fall back to an empty kind and tag, position (0, 0), level 1 and false flags. A key
// that is present with a type that cannot be converted throws instead.
PlaceLine KitPage::readPlaceLine(const nlohmann::json& line) {
  PlaceLine p;
  p.kind = line.value("place", std::string());
  p.at = {line.value("x", 0.0), line.value("y", 0.0)};
  p.level = line.value("level", 1);
  p.fog = line.value("fog", false);
  p.baby = line.value("baby", false);
  p.tag = line.value("tag", std::string());
  return p;
}

// Returns false so that a page's place can hand the result straight back, as VersusPage does.
bool KitPage::refusePlace(const std::string& pageName, const PlaceLine& p,
                          const nlohmann::json& line) {
  eng::logLine("veyra: the " + pageName + " page has no " + p.kind + (p.fog ? " with fog" : "") +
               ": " + line.dump());
  return false;
}

void KitPage::traceSpawn(const char* kind, std::optional<int> lvl, bool fog, const vector2& at,
                         const char* by) const {
  game_trace::traceSpawn(kind, lvl, fog, at, std::nullopt, by, clock());
}

void KitPage::destroyParts() {
  // Nothing the page started runs on after it: its tweens and delays stop,
  // its creatures leave the game's registries, its trails go.
  life_.end();
  if (field) {
    field->removeAllCreatures();
    field->removeFogs();
    field->endPendingWork();
  }
  // The list holds weak pointers, so lines that have already faded and gone are skipped.
  for (auto& t : trails_)
    if (auto l = t.lock()) l->removeSelf();
  trails_.clear();
  swipeInfo.clear();
  removeSelf();
  // Dropped last, after the creatures and fogs have been cleared through it. From here on field is
  // null, which creaturesRecord checks for.
  field.reset();
}

}  // namespace page_kit
