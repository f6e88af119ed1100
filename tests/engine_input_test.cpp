// Touch routing: which objects a touch reaches, in which order, who claims
// it, touch focus, the global listeners' share, and the other input events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/shapes.h"

namespace {

using namespace eng;

using Log = std::vector<std::string>;

// A listener that writes its name (and the phase) and answers `claim`.
TouchListener noting(Log& log, std::string name, bool claim = false) {
  // The log is held by reference and must outlive every object this listener is added to; name and
  // claim are copied, so temporaries may be passed. A began touch on "top" is written as
  // "top:began".
  return [&log, name, claim](const TouchEvent& ev) {
    log.push_back(name + ":" + phaseName(ev.phase));
    return claim;
  };
}

// Start position and target are left at their defaults on purpose: Input has to fill them in, and
// the tests below check that it does.
TouchEvent touchAt(TouchPhase phase, double x, double y, int id = 0) {
  TouchEvent ev;
  ev.phase = phase;
  ev.id = id;
  ev.x = x;
  ev.y = y;
  return ev;
}

// root
//   scene (group)
//     bottom  (rect over 0..200)
//     inner (group, no listener)
//       top   (rect over 50..150)
//   far (rect over 400..500)
struct Tree {
  // Creation order is stacking order. Inner is made after bottom, so top lies above bottom where
  // they overlap, at 50..150. The last two arguments are width and height: 50, 50, 100, 100 covers
  // 50..150.
  Tree() {
    scene = Group::make(root.get());
    bottom = Rect::makeFromEdges(scene.get(), 0, 0, 200, 200);
    inner = Group::make(scene.get());
    top = Rect::makeFromEdges(inner.get(), 50, 50, 100, 100);
    far = Rect::makeFromEdges(root.get(), 400, 400, 100, 100);
  }
  // With the default empty claimer no name matches and every listener declines. Inner gets no
  // listener, so it can turn up in a hit list but never in the log.
  void listenEverywhere(const std::string& claimer = "") {
    root->addTouchListener(noting(log, "root", claimer == "root"));
    scene->addTouchListener(noting(log, "scene", claimer == "scene"));
    bottom->addTouchListener(noting(log, "bottom", claimer == "bottom"));
    top->addTouchListener(noting(log, "top", claimer == "top"));
    far->addTouchListener(noting(log, "far", claimer == "far"));
    input.addGlobalTouchListener(noting(log, "global", claimer == "global"));
  }
  // Goes through the one Input of this tree, so fingers that are down and focus that is set carry
  // over from one send to the next. The record returned is for this touch alone.
  TouchRecord send(TouchPhase phase, double x, double y, int id = 0) {
    return input.deliverTouch(*root, touchAt(phase, x, y, id));
  }

  // Members are built in this order and destroyed in reverse, so the objects go before the log
  // their listeners refer to, and root exists before the constructor body uses it.
  Input input;
  Log log;
  std::shared_ptr<Group> root = std::make_shared<Group>();
  std::shared_ptr<Group> scene, inner;
  std::shared_ptr<Rect> bottom, top, far;
};

// Googletest builds a new fixture object for each test, so each one starts with an empty log, no
// finger down and no focus.
class RoutingTest : public ::testing::Test, public Tree {};

// At 100, 100 both rects are hit: top comes first, then inner, scene and root, and bottom stands
// alone at the end because its ancestors are already listed. At 10, 10 only bottom is hit, and
// inner, with no hit leaf under it, stays out. At 300, 300 the groups do not appear on their own.
TEST_F(RoutingTest, HitLeavesComeTopFirstEachFollowedByItsUnofferedAncestors) {
  const std::vector<Node*> want = {top.get(), inner.get(), scene.get(), root.get(), bottom.get()};
  EXPECT_EQ(Input::hitList(*root, 100, 100), want);
  EXPECT_EQ(Input::hitList(*root, 10, 10),
            (std::vector<Node*>{bottom.get(), scene.get(), root.get()}));
  EXPECT_TRUE(Input::hitList(*root, 300, 300).empty());
}

// All touches land at 100, 100, so far never shows up in the expected logs. A claim cuts the log
// off right after the claimer and keeps the globals from running. A global listener's claim counts
// for nothing: globalsRan stays true and claimedBy stays null.
TEST(Routing, EachHandlerSeesTheTouchUntilOneClaimsIt) {
  struct Case {
    std::string claimer;
    Log seen;
    bool globalsRan;
  };
  const std::vector<Case> cases = {
      {"", {"top:began", "scene:began", "root:began", "bottom:began", "global:began"}, true},
      {"top", {"top:began"}, false},
      {"scene", {"top:began", "scene:began"}, false},
      {"bottom", {"top:began", "scene:began", "root:began", "bottom:began"}, false},
      {"global", {"top:began", "scene:began", "root:began", "bottom:began", "global:began"}, true},
  };
  for (const Case& c : cases) {
    // A new tree for each case, since the touch is never ended and its state would otherwise reach
    // the next case.
    Tree t;
    t.listenEverywhere(c.claimer);
    const TouchRecord rec = t.send(TouchPhase::Began, 100, 100);
    EXPECT_EQ(t.log, c.seen) << "claimed by '" << c.claimer << "'";
    EXPECT_EQ(rec.globalsRan, c.globalsRan) << "claimed by '" << c.claimer << "'";
    if (c.claimer.empty() || c.claimer == "global") {
      EXPECT_EQ(rec.claimedBy, nullptr);
    } else {
      ASSERT_NE(rec.claimedBy, nullptr);
      // Routing stops at the claimer, so it must be the last object offered the touch. With
      // "scene" claiming, the list is top, scene.
      EXPECT_EQ(rec.offeredTo.back(), rec.claimedBy);
    }
    EXPECT_EQ(t.input.lastTouch().offeredTo, rec.offeredTo);
  }
}

// Inner, scene and root are hit too, but without listeners they are skipped and leave no entry in
// offeredTo.
TEST_F(RoutingTest, OnlyObjectsWithListenersAreOffered) {
  top->addTouchListener(noting(log, "top"));
  bottom->addTouchListener(noting(log, "bottom"));
  const TouchRecord rec = send(TouchPhase::Began, 100, 100);
  EXPECT_EQ(rec.offeredTo, (std::vector<const Node*>{top.get(), bottom.get()}));
  EXPECT_TRUE(rec.globalsRan);
}

TEST_F(RoutingTest, AnUnclaimingBackgroundRunsBeforeTheGlobalListenerOnEveryPhase) {
  // The stroke recogniser listens globally; the play field feeds it itself
  // first and must then let the same touch through.
  bottom->addTouchListener(noting(log, "field"));
  // The expected log alternates field and strokes, which pins the order within each phase: the
  // object hears a phase first, the global listener hears the same phase before the next one is
  // sent.
  input.addGlobalTouchListener(noting(log, "strokes"));
  send(TouchPhase::Began, 10, 10);
  send(TouchPhase::Moved, 20, 20);
  send(TouchPhase::Ended, 30, 30);
  EXPECT_EQ(log, (Log{"field:began", "strokes:began", "field:moved", "strokes:moved", "field:ended",
                      "strokes:ended"}));
}

// The point 300, 300 hits nothing in the tree, yet the globals still run. The first one answers
// true and the second is called all the same. The id returned when adding a listener is what
// removes it, leaving the other in place.
TEST_F(RoutingTest, EveryGlobalListenerSeesAnUnclaimedTouch) {
  input.addGlobalTouchListener(noting(log, "first", true));
  const ListenerId second = input.addGlobalTouchListener(noting(log, "second"));
  send(TouchPhase::Began, 300, 300);
  EXPECT_EQ(log, (Log{"first:began", "second:began"}));
  input.removeGlobalTouchListener(second);
  log.clear();
  send(TouchPhase::Ended, 300, 300);
  EXPECT_EQ(log, (Log{"first:ended"}));
}

TEST_F(RoutingTest, EventsNameTheirTargetAndWhereTheTouchBegan) {
  // Copies are kept because target differs from one receiver to the next. Two sends to three
  // listeners make six events: 0 to 2 for began, 3 to 5 for moved.
  std::vector<TouchEvent> seen;
  auto keep = [&seen](const TouchEvent& ev) {
    seen.push_back(ev);
    return false;
  };
  top->addTouchListener(keep);
  scene->addTouchListener(keep);
  input.addGlobalTouchListener(keep);
  send(TouchPhase::Began, 60, 70);
  send(TouchPhase::Moved, 90, 95);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].target, top.get());
  EXPECT_EQ(seen[1].target, scene.get());
  // A global listener belongs to no object, so its event carries a null target.
  EXPECT_EQ(seen[2].target, nullptr);
  // The moved event is sent at 90, 95 but must still report 60, 70, so Input has to remember where
  // each touch began.
  for (const TouchEvent& ev : seen) {
    EXPECT_EQ(ev.xStart, 60);
    EXPECT_EQ(ev.yStart, 70);
  }
  EXPECT_EQ(seen[3].x, 90);
  EXPECT_EQ(seen[3].phase, TouchPhase::Moved);
  EXPECT_EQ(input.lastTouch().event.xStart, 60);
}

TEST_F(RoutingTest, AListenerMayRemoveItsOwnObject) {
  // A raw pointer, because a shared one captured in the rect's own listener would keep the rect
  // alive and the test would prove nothing.
  Rect* self = top.get();
  top->addTouchListener([self, this](const TouchEvent&) {
    log.push_back("top");
    self->removeSelf();
    return false;
  });
  top.reset();  // the tree holds the only reference now
  scene->addTouchListener(noting(log, "scene"));
  bottom->addTouchListener(noting(log, "bottom"));
  // The listener drops the tree's reference to top while top's own listener is running, so routing
  // has to hold the object until the call returns. The rest of the route was fixed beforehand:
  // scene and bottom still get their turn.
  send(TouchPhase::Began, 100, 100);
  EXPECT_EQ(log, (Log{"top", "scene:began", "bottom:began"}));
  EXPECT_EQ(inner->numChildren(), 0u);
  log.clear();
  // Now only bottom is hit, so it leads and scene follows as its ancestor, the reverse of the
  // order before top was removed.
  send(TouchPhase::Moved, 100, 100);
  EXPECT_EQ(log, (Log{"bottom:moved", "scene:moved"}));

  // Offered directly, outside any routing that holds it.
  Rect* direct = bottom.get();
  // The noting listener already on bottom answers false, so the true that dispatchTouch returns
  // comes from this one.
  bottom->addTouchListener([direct](const TouchEvent&) {
    direct->removeSelf();
    return true;
  });
  bottom.reset();
  // No route keeps bottom alive here and the tree's reference goes during the call, so
  // dispatchTouch itself must hold the object until it is done. The one child left in scene is
  // inner.
  EXPECT_TRUE(direct->dispatchTouch(touchAt(TouchPhase::Began, 0, 0)));
  EXPECT_EQ(scene->numChildren(), 1u);
}

// ---------------------------------------------------------------- hit testing

TEST(HitTesting, WhatCanTakeATouch) {
  // Setup changes the group or the leaf before the hit test; hit tells whether the leaf must then
  // come first in the list at 75, 75.
  struct Case {
    std::string name;
    std::function<void(Group& parent, Rect& leaf)> setup;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"plain", [](Group&, Rect&) {}, true},
      {"transparent", [](Group&, Rect& r) { r.alpha = 0; }, false},
      {"transparent but hit-testable",
       [](Group&, Rect& r) {
         r.alpha = 0;
         // This flag outweighs the leaf's own zero alpha or hidden state. It does not outweigh a
         // hidden group above it, as a later case shows.
         r.isHitTestable = true;
       },
       true},
      {"hidden", [](Group&, Rect& r) { r.isVisible = false; }, false},
      {"hidden but hit-testable",
       [](Group&, Rect& r) {
         r.isVisible = false;
         r.isHitTestable = true;
       },
       true},
      {"hit-testable under a hidden group",
       [](Group& g, Rect& r) {
         // Hiding a group takes its whole subtree out of hit testing, whatever the leaf says. A
         // group's zero alpha does not: that case further down still hits.
         g.isVisible = false;
         r.alpha = 0;
         r.isHitTestable = true;
       },
       false},
      {"visible under a hidden group", [](Group& g, Rect&) { g.isVisible = false; }, false},
      {"visible under a transparent group", [](Group& g, Rect&) { g.alpha = 0; }, true},
      {"nearly transparent blocker", [](Group&, Rect& r) { r.alpha = 0.01; }, true},
      {"moved away", [](Group&, Rect& r) { r.x = 500; }, false},
      {"inside the group's clip",
       [](Group& g, Rect&) {
         // The clip is in the group's own coordinates and holds the point 75, 75. The next case
         // ends it at 50, which cuts the point off although the leaf is there.
         g.setClip(Box{0, 0, 150, 150});
       },
       true},
      {"cut off by the group's clip",
       [](Group& g, Rect&) {
         g.setClip(Box{0, 0, 50, 50});
       },
       false},
      {"under a turned and scaled group",
       [](Group& g, Rect&) { g.x = 200, g.y = 0, g.rotation = 90, g.setScale(0.5); }, false},
  };
  // In the turned case the leaf's local 50..100 square lands on x 150..175, y 25..50: x is 200
  // minus half the local y, and y is half the local x. The point 75, 75 is therefore outside.
  for (const Case& c : cases) {
    auto root = std::make_shared<Group>();
    auto mid = Group::make(root.get());
    auto group = Group::make(mid.get());
    auto leaf = Rect::makeFromEdges(group.get(), 50, 50, 50, 50);  // 50..100
    c.setup(*group, *leaf);
    // The centre of the leaf's 50..100 square, so an unchanged leaf is hit well away from its
    // edges.
    const auto hits = Input::hitList(*root, 75, 75);
    const bool hit = !hits.empty() && hits.front() == leaf.get();
    EXPECT_EQ(hit, c.hit) << c.name;
  }
}

TEST(HitTesting, FollowsTurnedAndScaledGroups) {
  auto root = std::make_shared<Group>();
  auto g = Group::make(root.get());
  g->x = 200, g->y = 0, g->rotation = 90, g->setScale(0.5);
  // Local 0..100 x 0..40 turns onto x 180..200, y 0..50.
  auto leaf = Rect::makeFromEdges(g.get(), 0, 0, 100, 40);
  // Turned back into the group, 190, 25 is local 50, 20, inside 100 x 40. The point 175, 25
  // becomes local 50, 50, past the height of 40, so it misses.
  EXPECT_EQ(Input::hitList(*root, 190, 25).front(), leaf.get());
  EXPECT_TRUE(Input::hitList(*root, 175, 25).empty());
  auto mirrored = Rect::makeFromEdges(root.get(), 300, 0, 40, 40);
  // A negative scale must not turn the hit area inside out: the rect over 300..340 still answers
  // at its middle, 320.
  mirrored->xScale = -1;
  EXPECT_EQ(Input::hitList(*root, 320, 20).front(), mirrored.get());
}

// The visibility check covers the root passed in as well as the objects below it. The point lies
// on the child, so only the hidden root explains the empty list.
TEST(HitTesting, AHiddenRootTakesNothing) {
  auto root = std::make_shared<Group>();
  Rect::makeFromEdges(root.get(), 0, 0, 10, 10);
  root->isVisible = false;
  EXPECT_TRUE(Input::hitList(*root, 5, 5).empty());
}

// ---------------------------------------------------------------- focus

TEST_F(RoutingTest, FocusSendsTheWholeTouchToItsHolderWhereverItGoes) {
  // A button: takes focus on began and claims everything.
  top->addTouchListener([this](const TouchEvent& ev) {
    log.push_back(std::string("button:") + phaseName(ev.phase));
    // Target is the object whose listener is running, here top, and focus is stored under the
    // touch's id.
    if (ev.phase == TouchPhase::Began) input.setFocus(ev.id, ev.target);
    return true;
  });
  far->addTouchListener(noting(log, "far", true));
  input.addGlobalTouchListener(noting(log, "global"));

  send(TouchPhase::Began, 100, 100);
  EXPECT_EQ(input.focus(0), top.get());
  // The finger is now over far, which would claim it, but hit testing is bypassed and top is the
  // only object offered the touch.
  const TouchRecord moved = send(TouchPhase::Moved, 450, 450);
  EXPECT_EQ(moved.offeredTo, (std::vector<const Node*>{top.get()}));
  // The holder hears the end before focus is let go. Released any earlier, this touch would go to
  // far.
  send(TouchPhase::Ended, 450, 450);
  EXPECT_EQ(log, (Log{"button:began", "button:moved", "button:ended"}));
  EXPECT_EQ(input.focus(0), nullptr) << "the end of the touch releases focus";

  log.clear();
  // The same id begins again and is routed by position: far gets it and claims it, so the global
  // listener hears nothing.
  send(TouchPhase::Began, 450, 450);
  EXPECT_EQ(log, (Log{"far:began"}));
}

// The point is still over scene, which claims whatever it is offered, so its absence from the log
// shows that a focused touch does not fall back to the objects under it when the holder declines.
TEST_F(RoutingTest, AFocusHolderThatDeclinesLeavesTheTouchToTheGlobalsOnly) {
  top->addTouchListener(noting(log, "holder"));
  scene->addTouchListener(noting(log, "scene", true));
  input.addGlobalTouchListener(noting(log, "global"));
  send(TouchPhase::Began, 100, 100);  // reaches the scene, which claims
  input.setFocus(0, top.get());
  log.clear();
  const TouchRecord rec = send(TouchPhase::Moved, 100, 100);
  EXPECT_EQ(log, (Log{"holder:moved", "global:moved"}));
  EXPECT_TRUE(rec.globalsRan);
  EXPECT_EQ(rec.claimedBy, nullptr);
}

// Both fingers move to 100, 100, but finger 1 goes to far, its holder, while finger 2 is routed by
// position to top. Multitouch must be on or the second finger would be dropped.
TEST_F(RoutingTest, FocusIsPerTouchAndCanBeReleased) {
  input.setMultitouch(true);
  top->addTouchListener(noting(log, "top"));
  far->addTouchListener(noting(log, "far"));
  send(TouchPhase::Began, 100, 100, 1);
  send(TouchPhase::Began, 450, 450, 2);
  input.setFocus(1, far.get());
  log.clear();
  send(TouchPhase::Moved, 100, 100, 1);
  send(TouchPhase::Moved, 100, 100, 2);
  EXPECT_EQ(log, (Log{"far:moved", "top:moved"}));

  // A null target gives focus up while the finger is still down, and the next move goes by
  // position again.
  input.setFocus(1, nullptr);
  log.clear();
  send(TouchPhase::Moved, 100, 100, 1);
  EXPECT_EQ(log, (Log{"top:moved"}));
}

TEST_F(RoutingTest, RemovingTheFocusHolderReleasesTheTouch) {
  far->addTouchListener(noting(log, "far", true));
  top->addTouchListener(noting(log, "top"));
  send(TouchPhase::Began, 450, 450);
  input.setFocus(0, far.get());
  // The fixture still holds a pointer to far, so leaving the tree is what releases focus, not
  // destruction. The touch itself goes on and its next move is routed by position.
  far->removeSelf();
  EXPECT_EQ(input.focus(0), nullptr);
  log.clear();
  send(TouchPhase::Moved, 100, 100);
  EXPECT_EQ(log, (Log{"top:moved"}));
}

TEST_F(RoutingTest, ANewTouchUnderAnOldIdDropsItsStaleFocus) {
  far->addTouchListener(noting(log, "far"));
  top->addTouchListener(noting(log, "top"));
  send(TouchPhase::Began, 450, 450);
  input.setFocus(0, far.get());
  // Its end never came; the next finger under the same id starts afresh.
  log.clear();
  // A second began under the id that is already down is accepted even without multitouch, and it
  // clears the focus set for the earlier touch. Kept focus would have sent this one to far.
  send(TouchPhase::Began, 100, 100);
  EXPECT_EQ(log, (Log{"top:began"}));
}

// ---------------------------------------------------------------- fingers

TEST_F(RoutingTest, WithoutMultitouchASecondFingerIsIgnoredWhileTheFirstIsDown) {
  listenEverywhere();
  send(TouchPhase::Began, 10, 10, 1);
  log.clear();
  for (TouchPhase p : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}) {
    // The point lies on far, which has a listener, so the empty record comes from the finger rule
    // and not from a miss. None of the three phases may disturb finger 1.
    const TouchRecord rec = send(p, 450, 450, 2);
    EXPECT_TRUE(rec.offeredTo.empty());
    EXPECT_FALSE(rec.globalsRan);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(input.activeTouches(), (std::vector<int>{1}));
  send(TouchPhase::Ended, 10, 10, 1);
  EXPECT_TRUE(input.activeTouches().empty());
  log.clear();
  // Once finger 1 is up, any id may become the single finger.
  send(TouchPhase::Began, 450, 450, 2);
  EXPECT_EQ(log, (Log{"far:began", "root:began", "global:began"}));
}

TEST_F(RoutingTest, WithMultitouchEveryFingerIsRouted) {
  input.setMultitouch(true);
  EXPECT_TRUE(input.multitouch());
  listenEverywhere();
  send(TouchPhase::Began, 10, 10, 1);
  send(TouchPhase::Began, 450, 450, 2);
  EXPECT_EQ(input.activeTouches(), (std::vector<int>{1, 2}));
  const TouchRecord rec = send(TouchPhase::Moved, 460, 460, 2);
  // Start positions are kept for each id: finger 2 reports its own 450 and not finger 1's 10.
  EXPECT_EQ(rec.event.xStart, 450);
  EXPECT_EQ(rec.offeredTo.front(), far.get());
  // A cancelled touch leaves the active list just as an ended one does.
  send(TouchPhase::Cancelled, 460, 460, 2);
  EXPECT_EQ(input.activeTouches(), (std::vector<int>{1}));
}

TEST_F(RoutingTest, ATouchThatNeverBeganIsNotRouted) {
  listenEverywhere();
  // The point is over top and every listener is in place, so only the lack of a began for id 7
  // keeps the touch from the objects and the globals alike.
  const TouchRecord rec = send(TouchPhase::Moved, 100, 100, 7);
  EXPECT_TRUE(rec.offeredTo.empty());
  EXPECT_FALSE(rec.globalsRan);
  EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------- other events

TEST(InputEvents, KeysStopAtTheFirstListenerThatConsumesThem) {
  Input input;
  Log log;
  input.addKeyListener([&log](const KeyEvent& ev) {
    log.push_back("first:" + ev.keyName);
    return false;
  });
  // Consumes "back" alone, so one set of listeners shows both outcomes: "back" stops here and
  // never reaches the third, while "a" passes through all three.
  const ListenerId second = input.addKeyListener([&log](const KeyEvent& ev) {
    log.push_back("second:" + ev.keyName);
    return ev.keyName == "back";
  });
  input.addKeyListener([&log](const KeyEvent&) {
    log.push_back("third");
    return false;
  });
  EXPECT_TRUE(input.deliverKey(KeyEvent{"back", KeyPhase::Down}));
  EXPECT_EQ(log, (Log{"first:back", "second:back"}));
  log.clear();
  EXPECT_FALSE(input.deliverKey(KeyEvent{"a", KeyPhase::Down}));
  EXPECT_EQ(log, (Log{"first:a", "second:a", "third"}));
  // Without it the two listeners left both decline, and deliverKey reports "back" as not consumed.
  input.removeKeyListener(second);
  EXPECT_FALSE(input.deliverKey(KeyEvent{"back", KeyPhase::Down}));
}

// These listeners return nothing, so none can stop an event on its way to the others. Removing b
// between the two readings takes only b out: the second reading logs "a2" alone.
TEST(InputEvents, TiltAndApplicationEventsReachEveryListener) {
  Input input;
  Log log;
  input.addAccelerometerListener([&log](const AccelEvent& ev) {
    log.push_back("a" + std::to_string(static_cast<int>(ev.yGravity)));
  });
  const ListenerId b =
      input.addAccelerometerListener([&log](const AccelEvent&) { log.push_back("b"); });
  input.addSystemListener([&log](SystemEvent ev) { log.push_back(systemEventName(ev)); });
  input.addSystemListener([&log](SystemEvent) { log.push_back("again"); });
  input.deliverAccel(AccelEvent{0, -1, 0});
  input.removeAccelerometerListener(b);
  input.deliverAccel(AccelEvent{0, 2, 0});
  input.deliverSystem(SystemEvent::Suspend);
  EXPECT_EQ(log, (Log{"a-1", "b", "a2", "applicationSuspend", "again"}));
}

// The logs compared above are built from these strings, so changing one breaks the routing tests
// too.
TEST(InputEvents, Names) {
  EXPECT_STREQ(phaseName(TouchPhase::Began), "began");
  EXPECT_STREQ(phaseName(TouchPhase::Moved), "moved");
  EXPECT_STREQ(phaseName(TouchPhase::Ended), "ended");
  EXPECT_STREQ(phaseName(TouchPhase::Cancelled), "cancelled");
  EXPECT_STREQ(systemEventName(SystemEvent::Start), "applicationStart");
  EXPECT_STREQ(systemEventName(SystemEvent::Suspend), "applicationSuspend");
  EXPECT_STREQ(systemEventName(SystemEvent::Resume), "applicationResume");
  EXPECT_STREQ(systemEventName(SystemEvent::Exit), "applicationExit");
}

// ---------------------------------------------------------------- through the engine

TEST(EngineTouches, CarryTheEngineClockAndForgetRemovedHolders) {
  HeadlessApp app;
  Input& input = app.engine().input();
  // With a null parent the rect goes onto the app's own stage, where app.touch can find it.
  auto button = Rect::makeFromEdges(nullptr, 0, 0, 100, 100);
  std::vector<TouchEvent> seen;
  button->addTouchListener([&](const TouchEvent& ev) {
    seen.push_back(ev);
    if (ev.phase == TouchPhase::Began) input.setFocus(ev.id, ev.target);
    return true;
  });
  // Frames must pass first so that the clock is above zero and a time that was never filled in
  // would show.
  app.step(3);
  const TouchRecord rec = app.touch(TouchPhase::Began, 0, 50, 50);
  EXPECT_EQ(rec.claimedBy, button.get());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].time, app.nowMs());
  EXPECT_GT(seen[0].time, 0);
  EXPECT_EQ(input.focus(0), button.get());

  // Removed with the finger still down: focus goes at once, and the end of the touch finds no
  // button and reaches only the global listener.
  button->removeSelf();
  EXPECT_EQ(input.focus(0), nullptr);
  int globals = 0;
  input.addGlobalTouchListener([&globals](const TouchEvent&) {
    ++globals;
    return false;
  });
  app.touch(TouchPhase::Ended, 0, 50, 50);
  EXPECT_EQ(globals, 1);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(EngineTouches, AnAlertOverlayIsHitBeforeTheStage) {
  HeadlessApp app;
  Log log;
  // Both rects cover the point, and the one on the overlay claims. Had the stage been asked first,
  // its entry would stand in the log.
  auto below = Rect::makeFromEdges(nullptr, 0, 0, 640, 960);
  below->addTouchListener(noting(log, "stage"));
  auto blocker = Rect::makeFromEdges(&app.engine().overlay(), 0, 0, 640, 960);
  blocker->addTouchListener(noting(log, "overlay", true));
  app.touch(TouchPhase::Began, 0, 320, 480);
  EXPECT_EQ(log, (Log{"overlay:began"}));
}

}  // namespace
