/*
 * Turns finger events into taps, cuts, trails and caught circles on the field. The background's
 * listener queues its events, and calcTouchEvents later replays them through calcTouchEvent, which
 * keeps one SwipeInfo per touch id until the touch ends. Recognised strokes and a Specter's
 * touches bypass that queue and act inside the listener. Kills are scored through a ScoringSink
 * built on the spot for each field call.
 */
#include "game_normal/maingame_touch.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/lib_gesture.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame_scoring.h"
#include "game_normal/stroke_history.h"
#include "gameplay/field_touch.h"

namespace maingame {

namespace rules = light_rules;

namespace {

// One white line from an earlier point of the finger to its newest point,
// fading out to nothing.
void trailLine(GameScreen& g, const vector2& from, const vector2& to) {
  auto line = eng::Line::make(g.effects.get(), from.x, from.y, to.x, to.y);
  line->setStrokeColor(255, 255, 255);
  line->strokeWidth = rules::TRAIL_WIDTH;
  eng::TweenProps fade;
  fade.alpha = 0;
  fade.strokeWidth = 0;
  eng::TweenOpts o;
  o.time = rules::TRAIL_FADE_MS;
  // The callback holds the line weakly, so a line already gone when the fade ends is simply
  // skipped.
  o.onComplete = [l = std::weak_ptr<eng::Line>(line)] {
    if (auto n = l.lock()) n->removeSelf();
  };
  g.visitLife().tweenTo(line, fade, std::move(o));
}

// Joins the new point to every kept one, a fan rather than a chain. The newest point enters at the
// front and the oldest leaves at the back; points equal to p, itself included, are skipped, which
// avoids lines of no length.
void drawTrail(GameScreen& g, game_screen::SwipeInfo& s, const vector2& p) {
  s.endPoints.push_front(p);
  if (s.endPoints.size() > rules::TRAIL_POINTS) s.endPoints.pop_back();
  for (const vector2& q : s.endPoints)
    if (q != p) trailLine(g, q, p);
}

// Needs prevTouch set, which the caller checks. swipeDist adds up the path, not the distance from
// the start: 20 units out and 15 back make 35. The move that passes SWIPE_TRAVEL already cuts, but
// only along its own segment.
void moveFinger(GameScreen& g, game_screen::SwipeInfo& s, const vector2& p) {
  if (s.holdGood && s.startTouch && !play_field::within(p, *s.startTouch, rules::HOLD_REACH))
    s.endHold();
  s.swipeDist += p.subtract(*s.prevTouch).magnitude();
  if (s.swipeDist > rules::SWIPE_TRAVEL) s.swipeGood = true;
  if (s.swipeGood) {
    ScoringSink sink(g);
    field_touch::cutTendrils(*g.field, *s.prevTouch, p, s.kills, sink);
  }
  // Must come last, since both the distance and the cut above read the previous point.
  s.prevTouch = p;
}

}  // namespace

void backgroundTouch(GameScreen& g, const eng::TouchEvent& ev) {
  g.passCounters().set("done_something", 1);
  eng::TouchEvent queued = ev;
  queued.target = nullptr;  // the node may be gone by the next frame
  g.deferredTouchEvents.push_back(queued);
  if (g.dead() || ev.phase != eng::TouchPhase::Ended) return;
  const auto result = stroke_history::finishedStroke(ev);
  if (!result) return;
  if (result->gesture == "O") calcEnderEncircle(g, result->x, result->y, result->r);
  if (g.passes.onStroke) g.passes.onStroke(g, result->gesture, result->x, result->y);
  if (g.passes.gestureLines) eng::logLine("[GESTURE] " + result->gesture);
  stroke_history::remember(g.gesture_history, result->gesture);
}

void calcTouchEvents(GameScreen& g) {
  if (g.deferredTouchEvents.empty()) return;
  // The swap leaves an empty queue behind, so an event arriving during the loop waits for the next
  // pass and cannot disturb the iteration.
  std::vector<eng::TouchEvent> queue;
  queue.swap(g.deferredTouchEvents);
  for (const eng::TouchEvent& ev : queue) calcTouchEvent(g, ev);
}

void calcTouchEvent(GameScreen& g, const eng::TouchEvent& ev) {
  // An id not seen before gets a fresh record here, so a Moved without a Began finds no prevTouch
  // and only draws its trail.
  game_screen::SwipeInfo& s = g.swipeInfo[ev.id];
  const vector2 p(ev.x, ev.y);
  if (g.dead()) return;
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      s.swipeDist = 0;
      s.prevTouch = s.startTouch = p;
      s.holdGood = true;
      s.startTime = eng::nowMs();
      drawTrail(g, s, p);
      tapAt(g, p);
      break;
    case eng::TouchPhase::Moved:
      if (s.prevTouch) moveFinger(g, s, p);
      drawTrail(g, s, p);
      break;
    // A touch the system takes back ends like one the finger lifts: a
    // cancelled corner hold must never go on to pause or open the panel.
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      // Takes the ring off the screen before the record goes; erasing alone would drop the pointer
      // and leave the ring in its group. The reference s is dead after the erase.
      s.endHold();
      g.swipeInfo.erase(ev.id);
      break;
  }
}

void tapAt(GameScreen& g, const vector2& at) {
  ScoringSink sink(g);
  field_touch::tapAt(*g.field, at, sink);
}

// With the light out a new grab is refused, but later phases still pass, so a Specter already held
// can be let go.
bool flickTouch(GameScreen& g, const eng::TouchEvent& ev) {
  auto e = enemy_flick::enemyOf(ev.target);
  if (!e) return false;
  g.passCounters().set("done_something", 1);
  if (ev.phase == eng::TouchPhase::Began && g.dead()) return false;
  ScoringSink sink(g);
  return field_touch::flingTouch(*g.field, *e, ev, sink);
}

void calcEnderEncircle(GameScreen& g, double x, double y, double r) {
  ScoringSink sink(g);
  field_touch::encircle(*g.field, x, y, r, sink);
}

}  // namespace maingame
