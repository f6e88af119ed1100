// The social and offers probes as a script runs them: whole launches over a
// documents folder, the shares made through real touches, and what they
// print and log.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/harness.h"
#include "app/probe_offers.h"
#include "engine/log.h"
#include "foundation_launch.h"
#include "progression/socialsettings.h"

namespace {

using nlohmann::json;

// A code of -1 stands for a command that dispatch did not take; 0 is a finished run and 2 a
// command line that was refused.
struct ProbeOutput {
  int code = -1;
  std::string out;
};

ProbeOutput probe(const std::string& command, std::vector<std::string> args) {
  eng::setLogEcho(false);
  std::ostringstream out;
  const std::optional<int> code = probe_offers::dispatch(command, args, out);
  return {code.value_or(-1), out.str()};
}

// Reads the log as one JSON object a line and keeps the order of the calls. A missing file gives
// an empty list, which the size checks of the tests then catch; a line that is not JSON throws.
std::vector<json> linesOf(const std::string& path, const std::string& service) {
  std::ifstream in(path);
  std::vector<json> out;
  for (std::string line; std::getline(in, line);) {
    json entry = json::parse(line);
    if (entry["service"] == service) out.push_back(std::move(entry));
  }
  return out;
}

TEST(SocialProbeTest, LauncherTakesTheStandInSettings) {
  // Values are accepted after a space and after an equals sign, and the one store link serves both
  // platforms.
  const app::ParsedArgs parsed = app::parseArgs(
      {"--store-link", "https://store.example/v", "--social-name=Ana", "--social-fail", "feed"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  app::applySocialSettings(parsed.options);
  // The settings are shared and s refers to them, so the same name shows the defaults once the
  // empty options have been applied. Options left out must overwrite what an earlier run set.
  const socialsettings::Settings& s = socialsettings::settings();
  EXPECT_EQ(s.storeLinkAndroid, "https://store.example/v");
  EXPECT_EQ(s.storeLinkIOS, "https://store.example/v");
  EXPECT_EQ(s.standInFirstName, "Ana");
  EXPECT_TRUE(s.standInFailsFeed);
  app::applySocialSettings(app::parseArgs({}).options);
  EXPECT_EQ(s.standInFirstName, "Player") << "a run without them has the game's values";
  EXPECT_FALSE(s.standInFailsFeed);

  const app::ParsedArgs bad = app::parseArgs({"--social-fail", "login"});
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("--social-fail"), std::string::npos) << bad.error;
  EXPECT_FALSE(app::parseArgs({"--social-name"}).ok);
}

TEST(SocialProbeTest, AchievementPostFromLoggedOut) {
  TempDir docs;
  const std::string log = docs.path() + "/services.log";
  const ProbeOutput r =
      probe("social", {"post-achievement", "headstrong", "Headstrong", "--documents", docs.path(),
                       "--social-name", "Ana", "--service-log", log, "--store-link",
                       "https://store.example/v"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "CALLBACK success=true\nSTATUS Logged in as Ana\nPOST_TO_FB true\n");
  const std::vector<json> social = linesOf(log, "social");
  // Three calls in a row: the login, the request for "me", then the post, whose name and message
  // are made from --social-name, the achievement's text and the store link.
  ASSERT_EQ(social.size(), 3u);
  EXPECT_EQ(social[0]["call"], "login");
  EXPECT_EQ(social[1], (json{{"service", "social"}, {"call", "request"}, {"path", "me"}}));
  EXPECT_EQ(social[2]["name"], "Ana played Veyra: Ashen Vigil!");
  EXPECT_EQ(social[2]["message"],
            "I have just unlocked the Headstrong achievement in Veyra: Ashen Vigil! Try to unlock "
            "it too! #VeyraXQV https://store.example/v");
}

TEST(SocialProbeTest, FeedFailureReachesTheCallback) {
  TempDir docs;
  const ProbeOutput r = probe("social", {"post-achievement", "headstrong", "Headstrong",
                                         "--documents", docs.path(), "--social-fail", "feed"});
  // POST_TO_FB is true here as in the successful run, so the outcome has to be read from CALLBACK.
  EXPECT_EQ(r.out, "CALLBACK success=false\nSTATUS Error logging in\nPOST_TO_FB true\n");
}

TEST(OffersProbeTest, MicroblogSharesPayOncePerDate) {
  TempDir docs;
  // Each call is a launch of its own over the same folder, so the date of the last paid share has
  // to come from what the earlier launch saved.
  const auto share = [&](const char* clock, const char* web) {
    return probe("offers", {"--select", "free_tweet", "--web", web, "--documents", docs.path(),
                            "--clock", clock})
        .out;
  };
  const std::string paid = "SHOUTOUT onSuccessfulPurchase {\"id\":\"free_tweet\"}\n";
  EXPECT_EQ(share("2026-03-01T10:00:00", "post"), paid + "PHOTONS 400\n");
  EXPECT_EQ(share("2026-03-01T23:59:00", "post"), "PHOTONS 400\n");
  // A new date but a closed page, so nothing is paid and the day is not used up: the post at 08:00
  // still brings 400 to 450.
  EXPECT_EQ(share("2026-03-02T00:00:30", "close"), "PHOTONS 400\n");
  EXPECT_EQ(share("2026-03-02T08:00:00", "post"), paid + "PHOTONS 450\n");
}

TEST(OffersProbeTest, CompletionOnlyFromTheServicesOwnAddress) {
  TempDir docs;
  const std::string log = docs.path() + "/services.log";
  const auto load = [&](const char* url) {
    return probe("offers", {"--select", "free_tweet", "--web-url", url, "--documents", docs.path(),
                            "--service-log", log})
        .out;
  };
  // The completion address is here just a part of another host's query, so searching the whole URL
  // for it would pay wrongly. The balance stays at 350.
  EXPECT_EQ(load("https://elsewhere.example/?next=https://twitter.com/intent/tweet/complete"),
            "PHOTONS 350\n");
  EXPECT_EQ(load("https://twitter.com/intent/tweet/complete?latest_status_id=7"),
            "SHOUTOUT onSuccessfulPurchase {\"id\":\"free_tweet\"}\nPHOTONS 400\n");
  const std::vector<json> web = linesOf(log, "web");
  ASSERT_FALSE(web.empty());
  EXPECT_EQ(web[0]["call"], "open");
  EXPECT_EQ(
      web[0]["url"].get<std::string>().rfind("https://twitter.com/intent/tweet?text=Try%20", 0),
      0u);
}

TEST(OffersProbeTest, SocialShareByItsResult) {
  TempDir docs;
  const ProbeOutput failed =
      probe("offers", {"--select", "free_fb", "--documents", docs.path(), "--social-fail", "feed"});
  EXPECT_EQ(failed.out,
            "OVERLAY Posting to Facebook...\n"
            "OVERLAY There was an error posting to Facebook... Please try again later.\n"
            "PHOTONS 350\n");
  // The failed share above did not use up the day: this launch over the same folder still pays 50,
  // from 350 to 400.
  const ProbeOutput made = probe("offers", {"--select", "free_fb", "--documents", docs.path()});
  EXPECT_EQ(made.out,
            "SHOUTOUT onSuccessfulPurchase {\"id\":\"free_fb\"}\n"
            "OVERLAY Posting to Facebook...\nOVERLAY Done!\nPHOTONS 400\n");
}

TEST(OffersProbeTest, UrlEncodeAndBadCommandLines) {
  // The underscore stays, the rest becomes lower-case hex byte by byte: é is two bytes in UTF-8
  // and gives %c3%a9.
  EXPECT_EQ(probe("urlencode", {"#: _é/"}).out, "%23%3a%20_%c3%a9%2f\n");
  // Among these are unknown values, --web given together with --web-url, an option without its
  // value and a stray word. No row is empty, which args.front() needs.
  const std::vector<std::vector<std::string>> bad = {
      {"--select", "free_gems"},
      {"--web", "maybe"},
      {"--select", "free_tweet", "--web", "post", "--web-url", "https://x.example/"},
      {"--script", "x.txt"},
      {"--social-fail", "everything"},
      {"--select"},
      {"stray"},
  };
  for (const auto& args : bad) EXPECT_EQ(probe("offers", args).code, 2) << args.front();
  EXPECT_EQ(probe("social", {"post-achievement", "headstrong"}).code, 2);
  EXPECT_EQ(probe("urlencode", {}).code, 2);
  EXPECT_EQ(probe("gesture", {}).code, -1) << "not one of these subcommands";
}

}  // namespace
