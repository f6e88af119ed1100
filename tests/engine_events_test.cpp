// The application-wide dispatcher of named events, which the link raises its
// events on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events.h"

namespace {

using namespace eng;

// Without data the payload is JSON null. A braced list of numbers such as {1, 2} becomes the array
// [1,2].
Event named(const std::string& name, nlohmann::json data = nullptr) {
  Event ev;
  ev.name = name;
  ev.data = std::move(data);
  return ev;
}

TEST(Events, ListenersOfTheNameRunInRegistrationOrderWithThePayload) {
  Events events;
  std::vector<std::string> got;
  events.add("netpairReceived", [&](const Event& e) { got.push_back("a" + e.data.dump()); });
  events.add("netpairConnected", [&](const Event&) { got.push_back("other"); });
  events.add("netpairReceived", [&](const Event& e) { got.push_back("b" + e.data.dump()); });
  events.dispatch(named("netpairReceived", {1, 2}));
  EXPECT_EQ(got, (std::vector<std::string>{"a[1,2]", "b[1,2]"}));
  // A name without listeners is simply passed over, and dispatching it registers nothing, as the
  // count of 0 below confirms.
  events.dispatch(named("nobodyListens"));
  EXPECT_EQ(events.count("netpairReceived"), 2u);
  EXPECT_EQ(events.count("nobodyListens"), 0u);
}

TEST(Events, AddingAndRemovingDuringADispatchIsSafe) {
  Events events;
  std::vector<std::string> got;
  // Declared ahead of the listeners, which capture them by reference: each id is known only once
  // its `add` has returned, and is read when the dispatch runs.
  ListenerId once = 0, victim = 0;
  // A one-time listener that removes itself, as a single connect does.
  once = events.add("e", [&](const Event&) {
    got.push_back("once");
    // The listener removes itself while its own body is running, and the lines after this still
    // use its captures, so they must stay alive until it returns.
    events.remove(once);
    events.remove(victim);  // later in this same dispatch: it must not run
    events.add("e", [&](const Event&) { got.push_back("added"); });
    events.add("elsewhere", [&](const Event&) { got.push_back("elsewhere"); });
  });
  victim = events.add("e", [&](const Event&) { got.push_back("victim"); });
  events.add("e", [&](const Event&) { got.push_back("last"); });
  events.dispatch(named("e"));
  EXPECT_EQ(got, (std::vector<std::string>{"once", "last"}))
      << "what is added waits for the next dispatch";
  got.clear();
  events.dispatch(named("e"));
  // `once` ran a single time, so there is a single "added", and it comes after "last" because it
  // was registered later.
  EXPECT_EQ(got, (std::vector<std::string>{"last", "added"}));
  got.clear();
  events.dispatch(named("elsewhere"));
  EXPECT_EQ(got, (std::vector<std::string>{"elsewhere"}));
}

TEST(Events, RemovingUnknownOrEmptyListenersIsHarmless) {
  Events events;
  // An empty function is refused with id 0, and removing 0 below does nothing.
  EXPECT_EQ(events.add("e", nullptr), 0u);
  events.remove(0);
  events.remove(987654);
  int ran = 0;
  const ListenerId id = events.add("e", [&](const Event&) { ++ran; });
  events.remove(id);
  // The second removal finds the id already gone and must change nothing.
  events.remove(id);
  events.dispatch(named("e"));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(events.count("e"), 0u);
}

}  // namespace
