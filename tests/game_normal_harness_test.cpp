// The harness's script lines and flags for the game screens.
#include <gtest/gtest.h>

#include "app/harness.h"

namespace {

// Feeds script text and argument lists straight to the harness's parsers, with no game running,
// and checks the events, errors or options that come back. Events are sorted by time and equal
// times keep their written order, so set_radius at 0 moves to the front while the touch stays
// ahead of the place at 5.
TEST(GameScript, TestEventsKeepTheirPlaceAmongTheTouches) {
  const auto s = app::parseScript(
      "{\"t\":5,\"touch\":\"began\",\"id\":1,\"x\":1,\"y\":2}\n"
      "{\"t\":5,\"place\":\"enemy_tap\",\"level\":0,\"x\":320,\"y\":200,\"fog\":true}\n"
      "{\"t\":0,\"set_radius\":15}\n",
      "s.txt");
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].kind, app::ScriptEvent::Kind::Test);
  EXPECT_EQ(s.events[0].testName, "set_radius");
  EXPECT_EQ(s.events[1].kind, app::ScriptEvent::Kind::Touch);
  EXPECT_EQ(s.events[2].testName, "place");
  EXPECT_EQ(s.events[2].testArgs["fog"], true);
}

TEST(GameScript, BadTestEventsNameTheirLine) {
  struct Case {
    const char* line;
    const char* says;
  };
  // A level of 1.5 gets the same range message as 5. The speed rule depends on the kind: the
  // glowbullet message admits 0, the enemy_slash one does not.
  const Case cases[] = {
      {R"({"t":0,"place":"enemy_blob","x":1,"y":1})", "unknown kind \"enemy_blob\""},
      {R"({"t":0,"place":"enemy_tap","level":5,"x":1,"y":1})", "from 0 to 4"},
      {R"({"t":0,"place":"enemy_tap","level":1.5,"x":1,"y":1})", "from 0 to 4"},
      {R"({"t":0,"place":"bullet","level":1,"x":1,"y":1})", "has no level"},
      {R"({"t":0,"place":"enemy_flick","fog":true,"x":1,"y":1})", "only enemy_tap"},
      {R"({"t":0,"place":"enemy_ender","speed":3,"x":1,"y":1})", "no \"speed\""},
      {R"({"t":0,"place":"glowbullet","speed":-1,"x":1,"y":1})", "0 or more"},
      {R"({"t":0,"place":"enemy_slash","speed":0,"x":1,"y":1})", "above 0"},
      {R"({"t":0,"place":"enemy_tap","x":1})", "\"y\" is missing"},
      {R"({"t":0,"place":"enemy_tap","x":1,"y":1,"colour":2})", "unknown field \"colour\""},
      {R"({"t":0,"place":"enemy_tap","x":1,"y":1,"touch":"began"})", "give only one"},
      {R"({"t":0,"set_radius":-1})", "0 or more"},
      {R"({"t":0,"set":{"meter_level":1001}})", "from 0 to 1000"},
      {R"({"t":0,"set":{"meter_level":2.5}})", "from 0 to 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto s = app::parseScript(std::string("\n") + c.line + "\n", "bad.txt");
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.error.find("bad.txt:2:"), std::string::npos) << s.error;
    EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
  }
}

// Repeated --trace flags add up in the order given. An unknown trace name, or --dump-game with no
// value after it, fails the parse.
TEST(GameFlags, GameTracesAndTheDumpAreTaken) {
  const auto p = app::parseArgs({"--trace", "game", "--trace", "sound", "--dump-game", "g.json"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.options.traces, (std::vector<std::string>{"game", "sound"}));
  EXPECT_EQ(p.options.dumpGameFile, "g.json");
  EXPECT_FALSE(app::parseArgs({"--trace", "games"}).ok);
  EXPECT_FALSE(app::parseArgs({"--dump-game"}).ok);
}

}  // namespace
