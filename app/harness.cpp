#include "app/harness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "app/game_checks.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/render.h"
#include "engine/sdl_backend.h"
#include "engine/text.h"
#include "foundation/servicelog.h"
#include "foundation/utils_save.h"
#include "progression/socialsettings.h"

namespace app {

namespace {

// Slack in ms for comparing clock times: sums of fractional frame lengths can land a hair below
// the time they stand for, which would cost a whole extra frame.
constexpr double kClockEpsilon = 1e-6;
// The limit also keeps the sizes within int for the casts in parseWindow.
constexpr int kMaxWindowSide = 16384;
// The spellings --platform takes, compared exactly, so "android" is refused.
const char* const kPlatforms[] = {"Win", "Android", "iPhone OS", "Mac OS X"};

// Takes the text only when all of it is one finite number: "33ms" leaves characters over, "1e999"
// overflows, and "inf" and "nan" are not finite.
std::optional<double> parseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  // A successful strtod leaves errno as it was, so an old error must be cleared before the call.
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Digits only, because strtoull would accept "-1" and wrap it to a huge number. Twenty digits is
// the length of the largest 64-bit value; a twenty-digit number above that is caught through
// errno.
std::optional<std::uint64_t> parseUnsigned(const std::string& s) {
  if (s.empty() || s.size() > 20 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  errno = 0;
  const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

std::optional<std::pair<int, int>> parseWindow(const std::string& s) {
  // Splits at the first x, so "480x720x2" fails on "720x2", and "x720" fails on its empty width.
  const auto x = s.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto w = parseUnsigned(s.substr(0, x));
  const auto h = parseUnsigned(s.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxWindowSide || *h > kMaxWindowSide)
    return std::nullopt;
  return std::make_pair(static_cast<int>(*w), static_cast<int>(*h));
}

// Exactly `n` digits at `at`.
std::optional<int> digits(const std::string& s, std::size_t at, std::size_t n) {
  // The caller must know that the text reaches to at + n; parseClock checks the length first.
  // Digits build up from the left, so "2024" goes 2, 20, 202, 2024.
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool knownPlatform(const std::string& name) {
  return std::any_of(std::begin(kPlatforms), std::end(kPlatforms),
                     [&](const char* p) { return name == p; });
}

std::string platformList() {
  // Feeds both the help text and the error message, so a platform added to kPlatforms shows up in
  // each.
  std::string out;
  for (const char* p : kPlatforms) out += std::string(out.empty() ? "" : ", ") + "\"" + p + "\"";
  return out;
}

// --- the stand-in settings of the social network and the micro-blog

bool isSocialFlag(const std::string& name) {
  // parseArgs asks this twice, to accept the option and then to route it. A new name here also
  // needs a branch in setSocialFlag.
  return name == "--store-link" || name == "--social-name" || name == "--social-fail";
}

// An error message, or nothing when the value is taken.
std::optional<std::string> setSocialFlag(const std::string& name, const std::string& value,
                                         HarnessOptions& o) {
  // Expects a name that isSocialFlag has accepted. The last two branches therefore belong to
  // --social-fail, whose one valid value is "feed".
  if (name == "--store-link") {
    o.storeLink = value;
  } else if (name == "--social-name") {
    o.socialName = value;
  } else if (value == "feed") {
    o.socialFailFeed = true;
  } else {
    return "--social-fail must be \"feed\", not \"" + value + "\"";
  }
  return std::nullopt;
}

}  // namespace

void applySocialSettings(const HarnessOptions& o) {
  // Starts from the defaults, so nothing set for an earlier run in the same process carries over.
  socialsettings::resetSettings();
  socialsettings::Settings& s = socialsettings::settings();
  // One address serves both stores. Text options that were not given leave the default in place.
  if (o.storeLink) s.storeLinkAndroid = s.storeLinkIOS = *o.storeLink;
  if (o.socialName) s.standInFirstName = *o.socialName;
  s.standInFailsFeed = o.socialFailFeed;
}

std::optional<eng::LocalDate> parseClock(const std::string& s) {
  // YYYY-MM-DDTHH:MM:SS
  static const std::pair<std::size_t, char> kSeparators[] = {
      {4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}};
  // The exact length comes first, because the checks below index fixed positions up to 18.
  if (s.size() != 19) return std::nullopt;
  for (const auto& [at, c] : kSeparators)
    if (s[at] != c) return std::nullopt;
  const auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2),
             hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Days up to 31 pass here for every month; the calendar check below refuses those the month does
  // not have. Seconds stop at 59, so a leap second is refused.
  if (*year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 ||
      *minute > 59 || *second > 59)
    return std::nullopt;
  const eng::LocalDate d{*year, *month, *day, *hour, *minute, *second};
  // A day past the month's end (April 31st, February 29th of a common year)
  // comes back from the calendar as a day of the next month.
  if (eng::utcDateOf(eng::epochOfUtcDate(d)).day != d.day) return std::nullopt;
  return d;
}

std::string usage() {
  // This text and the names parseArgs accepts are separate lists, so an option added or changed in
  // one needs the same change in the other.
  std::ostringstream o;
  o << "Usage: veyra [options]\n"
       "\n"
       "Runs Veyra: Ashen Vigil in a window, or headless on a virtual clock.\n"
       "\n"
       "  --headless          no window and no sound device; time is virtual\n"
       "  --documents DIR     folder for the saved record (headless default: a\n"
       "                      temporary folder removed at the end)\n"
       "  --assets DIR        folder of pictures, sounds and fonts\n"
       "  --seed N            seed of the game's random numbers (default 1)\n"
       "  --ms N              run time in ms, at most 1000000000; headless it is virtual\n"
       "                      time in frames of --dt ms (default: until the script is\n"
       "                      done, or one frame; in a window: until it is closed)\n"
       "  --dt MS             length of a headless frame (default 33, at least 1)\n"
       "  --platform NAME     "
    << platformList()
    << " (default \"Android\")\n"
       "  --window WxH        window size in pixels (default 480x720; headless 640x960)\n"
       "  --renderer auto|gpu|compositor\n"
       "                      how a window draws: through SDL's accelerated renderer\n"
       "                      (gpu) or the engine's compositor; auto (the default) takes\n"
       "                      the compositor when the accelerated renderer rasterises on\n"
       "                      the processor. Headless runs always use the compositor\n"
       "  --script FILE       timed input, one JSON object per line:\n"
       "                        {\"t\":1200,\"touch\":\"began\",\"id\":1,\"x\":320,\"y\":480}\n"
       "                        {\"t\":1500,\"key\":\"back\"}\n"
       "                        {\"t\":1600,\"tilt\":[0.1,-0.2,-0.9]}\n"
       "                        {\"t\":2000,\"app\":\"suspend\"}  (suspend, resume, exit, start)\n"
       "                      an event goes in at the first frame whose clock has reached\n"
       "                      t (in a window: real ms since the start); t is at most\n"
       "                      1000000000\n"
       "  --dump-tree FILE    write the display tree at the end as JSON\n"
       "  --screenshot FILE   write the last frame as a PNG\n"
       "  --trace scenes      print SCENE <name> <params> for every scene entered\n"
       "  --scene NAME        open this scene after the start-up, instead of the first\n"
       "  --scene-params JSON the params of --scene, a JSON object (default {})\n"
       "  --trace record      print SAVE for every write of the player's record\n"
       "  --trace creatures   print CREATURES <ms> tap=<n> flick=<n> slash=<n> ender=<n>\n"
       "                      on every frame where a count of live creatures changes\n"
       "  --trace game        print GAME {...} after every frame of a game screen, and\n"
       "                      EVENT {...} at its death, crediting and game over, its\n"
       "                      pause, countdown end and power-up panel's slides\n"
       "  --trace changes     print CHANGE <ms> <accepted|dropped> <name> <effect|none>\n"
       "                      <effect-ms> <params> for every scene change asked for\n"
       "  --trace sound       print SOUND {...} for every request to the sound module\n"
       "  --trace spawns      print SPAWN {...} for every object a game screen makes, and\n"
       "                      every creature an almanac page makes (by \"table\",\n"
       "                      \"split\", \"spiral\", \"warpod\" or \"baby\")\n"
       "  --trace link        print LINK <ms> SENT <datagram> for every datagram of the\n"
       "                      versus link and LINK <ms> EVENT <name> <fields> for every\n"
       "                      link event\n"
       "  --trace help        print CONTROLS {...} after every frame of the controls pager\n"
       "                      and ALMANAC {...} after every frame of the almanac (its\n"
       "                      timeline, what its pages made, ticked and destroyed, and\n"
       "                      the open page's creatures)\n"
       "  --trace keys        print KEY {\"clock\",\"key\",\"phase\",\"handled\"} for every\n"
       "                      key event, handled saying whether the scene took it\n"
       "  --no-spawns         (headless) nothing enters a game but what a script places\n"
       "                      (on an almanac page: its timed spawners make nothing)\n"
       "  --no-damage         (headless) contacts never cost the light radius or shields\n"
       "  --dump-game FILE    write the game screen's state and creatures at the end\n"
       "                      script test events for a game screen:\n"
       "                        {\"t\":0,\"place\":\"enemy_tap\",\"level\":2,\"x\":320,\"y\":200}\n"
       "                      (on an open almanac page, with an optional \"tag\" string\n"
       "                      that --trace help repeats)\n"
       "                        {\"t\":0,\"set_radius\":15}\n"
       "                        "
       "{\"t\":0,\"set\":{\"points\":5000,\"ingame_counters\":{\"kills\":450}}}\n"
       "                        {\"t\":0,\"set_light\":[200,-300]}  (Vovaz Ozude, world units;\n"
       "                      the almanac's Totems page, canvas units)\n"
       "                        {\"t\":0,\"place\":\"totem\",\"type\":4,\"x\":200,\"y\":0}  (Vovaz "
       "Ozude)\n"
       "                        {\"t\":0,\"aura\":2}  (Vovaz Ozude: the light takes that totem's "
       "aura)\n"
       "                        {\"t\":0,\"light_out\":true}  (the light goes out in the next\n"
       "                      running frame, as a fatal hit would put it out)\n"
       "  --demo NAME         open a demo instead of the game: engine, ui\n"
       "  --clock YYYY-MM-DDTHH:MM:SS\n"
       "                      the local date and time the game's wall clock reads at\n"
       "                      the start; it runs on with the run's clock (default: the\n"
       "                      real clock; headless 2026-01-15T12:00:00)\n"
       "  --services logged-in|logged-out\n"
       "                      how the stand-ins of the outside services start (default\n"
       "                      logged-out); a login asked for during the run succeeds\n"
       "  --service-log FILE  append every call that reaches a service stand-in to FILE,\n"
       "                      one JSON object a line\n"
       "  --store-link TEXT   the store address the social posts end with\n"
       "  --social-name NAME  the first name of the social network's stand-in\n"
       "                      (default \"Player\")\n"
       "  --social-fail feed  the social network's stand-in answers feed posts with a\n"
       "                      request error\n"
       "  --realtime          (headless) pace the frames to the wall clock at --dt ms,\n"
       "                      sleeping between them, so two games keep step over the\n"
       "                      versus link\n"
       "  --link-bind ADDR    the local address of the versus link's sockets (default\n"
       "                      0.0.0.0, every interface)\n"
       "  --link-broadcast ADDR\n"
       "                      where a versus host announces itself (default\n"
       "                      255.255.255.255)\n"
       "  --link-port N       the port versus hosts announce to and guests listen on\n"
       "                      (default 8080)\n"
       "  --device-name NAME  the name a versus host announces, at most 64 bytes\n"
       "                      (default: this machine's name)\n"
       "  --help              show this text\n";
  return o.str();
}

// Expects the arguments without the program's name and stops at the first error. When an option
// with a single value is repeated, the last one wins.
ParsedArgs parseArgs(const std::vector<std::string>& args) {
  ParsedArgs out;
  HarnessOptions& o = out.options;
  // Marks the result as failed and returns a copy of it, so callers can write return fail(...) in
  // one step. Options read before the error stay in it, so ok must be tested first.
  auto fail = [&](const std::string& msg) {
    out.ok = false;
    out.error = msg;
    return out;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only names starting with two dashes are split, and at the first "=", so a value may hold
    // more of them: "--store-link=a?b=c" gives the value "a?b=c".
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // True when no value was attached; "--headless=1" is refused rather than read as on.
    auto flag = [&]() { return !inlineValue; };
    if (name == "--help" || name == "-h") {
      if (!flag()) return fail(name + " takes no value");
      o.help = true;
      continue;
    }
    if (name == "--headless") {
      if (!flag()) return fail(name + " takes no value");
      o.headless = true;
      continue;
    }
    if (name == "--realtime") {
      if (!flag()) return fail(name + " takes no value");
      o.realtime = true;
      continue;
    }
    if (name == "--no-spawns" || name == "--no-damage") {
      if (!flag()) return fail(name + " takes no value");
      (name == "--no-spawns" ? o.noSpawns : o.noDamage) = true;
      continue;
    }
    // An option that takes a value must be listed here, unless it is a social or link flag, as
    // well as have a branch below. Without the entry it is reported as unknown.
    static const std::set<std::string> valued = {
        "--documents", "--assets",       "--seed",      "--ms",        "--dt",
        "--platform",  "--window",       "--script",    "--dump-tree", "--screenshot",
        "--trace",     "--demo",         "--clock",     "--services",  "--service-log",
        "--scene",     "--scene-params", "--dump-game", "--renderer"};
    if (!valued.count(name) && !isSocialFlag(name) && !isLinkFlag(name)) {
      if (name.rfind("-", 0) == 0) return fail("unknown option " + name);
      return fail("unexpected argument \"" + name + "\"");
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else {
      if (i + 1 >= args.size()) return fail(name + " needs a value");
      // The next argument is taken whatever it looks like: in "--ms --headless" the second word
      // becomes the value and then fails as a number.
      value = args[++i];
    }
    // Catches "--ms=" as well as an empty argument, so the branches below can count on some text.
    if (value.empty()) return fail(name + " needs a value");

    if (isSocialFlag(name)) {
      if (auto error = setSocialFlag(name, value, o)) return fail(*error);
    } else if (isLinkFlag(name)) {
      if (auto error = setLinkFlag(name, value, o.link)) return fail(*error);
    } else if (name == "--documents") {
      o.documentsDir = value;
    } else if (name == "--assets") {
      o.assetsDir = value;
    } else if (name == "--script") {
      o.scriptFile = value;
    } else if (name == "--dump-tree") {
      o.dumpTreeFile = value;
    } else if (name == "--screenshot") {
      o.screenshotFile = value;
    } else if (name == "--seed") {
      const auto v = parseUnsigned(value);
      if (!v) return fail("--seed needs a whole number from 0 up, not \"" + value + "\"");
      o.seed = *v;
    } else if (name == "--ms") {
      const auto v = parseNumber(value);
      // Zero is a valid run time. A negative one is refused because runHeadless reads it as no run
      // time given.
      if (!v || *v < 0 || *v > kMaxTimeMs)
        return fail("--ms needs a number of ms from 0 to 1000000000, not \"" + value + "\"");
      o.ms = *v;
    } else if (name == "--dt") {
      // Frames shorter than a millisecond would stretch a run of seconds to
      // billions of frames.
      const auto v = parseNumber(value);
      if (!v || *v < kMinDtMs || *v > kMaxTimeMs)
        return fail("--dt needs a number of ms from 1 to 1000000000, not \"" + value + "\"");
      o.dtMs = *v;
    } else if (name == "--clock") {
      o.clock = parseClock(value);
      if (!o.clock)
        return fail(
            "--clock needs a real local date and time YYYY-MM-DDTHH:MM:SS from 1970 on, "
            "like 2024-03-10T23:59:00, not \"" +
            value + "\"");
    } else if (name == "--services") {
      if (value != "logged-in" && value != "logged-out")
        return fail("--services must be \"logged-in\" or \"logged-out\", not \"" + value + "\"");
      o.servicesLoggedIn = value == "logged-in";
    } else if (name == "--service-log") {
      o.serviceLogFile = value;
    } else if (name == "--platform") {
      if (!knownPlatform(value))
        return fail("--platform must be one of " + platformList() + ", not \"" + value + "\"");
      o.platform = value;
    } else if (name == "--trace") {
      static const std::set<std::string> kinds = {"scenes",  "record", "creatures", "game",
                                                  "changes", "sound",  "spawns",    "link",
                                                  "help",    "keys"};
      if (!kinds.count(value))
        return fail(
            "--trace must be \"scenes\", \"record\", \"creatures\", \"game\", \"changes\", "
            "\"sound\", \"spawns\", \"link\", \"help\" or \"keys\", not \"" +
            value + "\"");
      // Traces add up, so the option can be given several times for several kinds.
      o.traces.push_back(value);
    } else if (name == "--scene") {
      o.scene = value;
    } else if (name == "--dump-game") {
      o.dumpGameFile = value;
    } else if (name == "--scene-params") {
      bool tooDeep = false;
      std::optional<nlohmann::json> params = utils_save::decodeObject(value, &tooDeep);
      // Asked before the general test, so that deep nesting gets its own message and not the one
      // about a missing object.
      if (tooDeep)
        return fail("--scene-params nests deeper than " +
                    std::to_string(utils_save::DEEPEST_NESTING) + " levels");
      if (!params)
        return fail("--scene-params needs a JSON object, like '{\"mode\":\"normal\"}', not \"" +
                    value + "\"");
      o.sceneParams = *std::move(params);
    } else if (name == "--demo") {
      if (value != "engine" && value != "ui")
        return fail("--demo must be \"engine\" or \"ui\", not \"" + value + "\"");
      o.demo = value;
    } else if (name == "--renderer") {
      const auto path = eng::drawPathNamed(value);
      if (!path)
        return fail("--renderer must be \"auto\", \"gpu\" or \"compositor\", not \"" + value +
                    "\"");
      o.drawPath = *path;
    } else if (name == "--window") {
      const auto v = parseWindow(value);
      if (!v)
        return fail("--window needs WIDTHxHEIGHT in pixels, like 480x720, not \"" + value + "\"");
      o.windowW = v->first;
      o.windowH = v->second;
    }
  }
  // Rules between options wait until the loop is over, so the order on the command line doesn't
  // matter. An explicit {} without --scene passes, since it equals having no params.
  if (!o.sceneParams.empty() && o.scene.empty()) return fail("--scene-params needs --scene");
  // A window keeps the wall clock already; only a headless run needs pacing.
  if (o.realtime && !o.headless)
    return fail("--realtime paces headless frames to the wall clock; it needs --headless");
  // Test seams: they would make a played game meaningless.
  if ((o.noSpawns || o.noDamage) && !o.headless)
    return fail(std::string(o.noSpawns ? "--no-spawns" : "--no-damage") +
                " is a test seam of headless runs; it needs --headless");
  // Reached only when no check has failed.
  out.ok = true;
  return out;
}

// --- scripts

namespace {

// Thrown by the parsing helpers with the bare reason. parseScript catches it and puts the source
// name and line number in front.
struct ScriptError {
  std::string message;
};

// Reads a required number. A missing field and a wrong type get separate messages, so the script's
// writer can tell a misspelt name from a bad value.
double numberField(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw ScriptError{std::string("\"") + key + "\" is missing"};
  if (!it->is_number()) throw ScriptError{std::string("\"") + key + "\" must be a number"};
  const double v = it->get<double>();
  if (!std::isfinite(v)) throw ScriptError{std::string("\"") + key + "\" must be finite"};
  return v;
}

std::string stringField(const nlohmann::json& obj, const char* key) {
  // The at call throws the JSON library's own exception for a missing key, which parseScript does
  // not catch, so callers test with contains first.
  const auto& v = obj.at(key);
  if (!v.is_string() || v.get<std::string>().empty())
    throw ScriptError{std::string("\"") + key + "\" must be a non-empty string"};
  return v.get<std::string>();
}

void onlyFields(const nlohmann::json& obj, std::initializer_list<const char*> allowed) {
  // Refusing unknown names turns a slip such as "phse" into an error, where it would otherwise be
  // ignored and the default used.
  for (const auto& item : obj.items()) {
    const std::string& key = item.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }))
      throw ScriptError{"unknown field \"" + key + "\""};
  }
}

template <typename T>
T lookup(const std::map<std::string, T>& table, const std::string& word, const char* what) {
  auto it = table.find(word);
  if (it != table.end()) return it->second;
  // The map is sorted by word, so the choices are listed alphabetically: began, cancelled, ended,
  // moved.
  std::string choices;
  for (const auto& [name, v] : table) {
    (void)v;
    choices += std::string(choices.empty() ? "" : ", ") + name;
  }
  throw ScriptError{std::string(what) + " must be one of " + choices + ", not \"" + word + "\""};
}

// Checks the time first, since all events have one, then looks for a test event, and last for one
// of the four inputs. What it returns is complete except for the line number, which parseScript
// adds.
ScriptEvent parseEvent(const nlohmann::json& obj) {
  if (!obj.is_object()) throw ScriptError{"each line must be a JSON object"};
  ScriptEvent ev;
  ev.t = numberField(obj, "t");
  if (ev.t < 0) throw ScriptError{"\"t\" must be 0 or more"};
  // A time no run reaches would keep a run without --ms going for ever.
  if (ev.t > kMaxTimeMs) throw ScriptError{"\"t\" must be at most 1000000000 ms"};
  // A game screen's test events (place, set_radius, set): checked and handed over
  // by app/game_checks.
  if (auto test = testEventName(obj)) {
    if (auto err = checkTestEvent(*test, obj)) throw ScriptError{*err};
    ev.kind = ScriptEvent::Kind::Test;
    ev.testName = *test;
    // The whole line is kept, "t" included, because the scene's own method reads the fields it
    // needs from it.
    ev.testArgs = obj;
    return ev;
  }
  // Counted, not just looked for, so that a line with two inputs is refused like a line with none.
  int kinds = 0;
  for (const char* k : {"touch", "key", "tilt", "app"}) kinds += obj.contains(k) ? 1 : 0;
  if (kinds != 1) throw ScriptError{"give exactly one of \"touch\", \"key\", \"tilt\", \"app\""};

  if (obj.contains("touch")) {
    static const std::map<std::string, eng::TouchPhase> phases = {
        {"began", eng::TouchPhase::Began},
        {"moved", eng::TouchPhase::Moved},
        {"ended", eng::TouchPhase::Ended},
        {"cancelled", eng::TouchPhase::Cancelled}};
    onlyFields(obj, {"t", "touch", "id", "x", "y"});
    ev.kind = ScriptEvent::Kind::Touch;
    ev.phase = lookup(phases, stringField(obj, "touch"), "\"touch\"");
    if (obj.contains("id")) {
      const auto& id = obj.at("id");
      // Compared as a 64-bit number before it is narrowed to int, so a huge id can't wrap into the
      // valid range. A number written as 1.0 is refused, since it is not stored as an integer.
      if (!id.is_number_integer() || id.get<std::int64_t>() < 0 || id.get<std::int64_t>() > 1000000)
        throw ScriptError{"\"id\" must be a whole number from 0 up"};
      ev.id = id.get<int>();
    }
    ev.x = numberField(obj, "x");
    ev.y = numberField(obj, "y");
  } else if (obj.contains("key")) {
    static const std::map<std::string, eng::KeyPhase> phases = {{"down", eng::KeyPhase::Down},
                                                                {"up", eng::KeyPhase::Up}};
    onlyFields(obj, {"t", "key", "phase"});
    ev.kind = ScriptEvent::Kind::Key;
    ev.key = stringField(obj, "key");
    // Without "phase" the event keeps the default that ScriptEvent gives it.
    if (obj.contains("phase")) ev.keyPhase = lookup(phases, stringField(obj, "phase"), "\"phase\"");
  } else if (obj.contains("tilt")) {
    onlyFields(obj, {"t", "tilt"});
    ev.kind = ScriptEvent::Kind::Tilt;
    const auto& g = obj.at("tilt");
    // The count is checked before the elements, so the loop below can read exactly three.
    if (!g.is_array() || g.size() != 3 ||
        !std::all_of(g.begin(), g.end(), [](const nlohmann::json& v) {
          return v.is_number() && std::isfinite(v.get<double>());
        }))
      throw ScriptError{"\"tilt\" must be an array of three numbers [x, y, z]"};
    for (int i = 0; i < 3; ++i) ev.gravity[i] = g[i].get<double>();
  } else {
    static const std::map<std::string, eng::SystemEvent> apps = {
        {"start", eng::SystemEvent::Start},
        {"suspend", eng::SystemEvent::Suspend},
        {"resume", eng::SystemEvent::Resume},
        {"exit", eng::SystemEvent::Exit}};
    onlyFields(obj, {"t", "app"});
    ev.kind = ScriptEvent::Kind::App;
    ev.app = lookup(apps, stringField(obj, "app"), "\"app\"");
  }
  return ev;
}

bool blank(const std::string& line) {
  // An empty line counts as blank too. The '\r' covers files with Windows line ends, where getline
  // leaves it on the line.
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

}  // namespace

// All or nothing: the result holds either the whole script in time order or just the first error.
ParsedScript parseScript(const std::string& text, const std::string& sourceName) {
  ParsedScript out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number in an error matches the one an editor
    // shows.
    ++number;
    if (blank(line)) continue;
    bool tooDeep = false;
    // Invalid text comes back as a discarded value, which the check below turns into an error with
    // its line number.
    const nlohmann::json obj = utils_save::decodeBounded(line, &tooDeep);
    try {
      if (tooDeep)
        throw ScriptError{"nested deeper than " + std::to_string(utils_save::DEEPEST_NESTING) +
                          " levels"};
      if (obj.is_discarded()) throw ScriptError{"not valid JSON"};
      ScriptEvent ev = parseEvent(obj);
      ev.line = number;
      out.events.push_back(std::move(ev));
    } catch (const ScriptError& e) {
      // Drops the lines already read, so that a failed script can't be run in part.
      out.events.clear();
      out.error = sourceName + ":" + std::to_string(number) + ": " + e.message;
      return out;
    }
  }
  // Stable, so events with the same time keep their order in the file: a "began" and a "moved"
  // both at 100 arrive in that order.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.t < b.t; });
  out.ok = true;
  return out;
}

void deliver(eng::Engine& engine, const ScriptEvent& ev) {
  switch (ev.kind) {
    case ScriptEvent::Kind::Touch:
      engine.touch(ev.phase, ev.id, ev.x, ev.y);
      break;
    case ScriptEvent::Kind::Key:
      engine.key(ev.key, ev.keyPhase);
      break;
    case ScriptEvent::Kind::Tilt:
      engine.gravity(ev.gravity[0], ev.gravity[1], ev.gravity[2]);
      break;
    case ScriptEvent::Kind::App:
      engine.system(ev.app);
      // The engine is told to quit after the event has gone out, so the game can still react to
      // the exit.
      if (ev.app == eng::SystemEvent::Exit) engine.quit();
      break;
    case ScriptEvent::Kind::Test:
      deliverTestEvent(ev.testName, ev.testArgs);
      break;
  }
}

int ScriptFeed::deliverDue(eng::Engine& engine, double clockMs) {
  int delivered = 0;
  // Delivers all events due by now, in order: with times 0, 33 and 40 and the clock at 33, the
  // first two go. Quitting is tested again before each one, so nothing follows an exit.
  while (!done() && !engine.quitting() && events_[next_].t <= clockMs + kClockEpsilon) {
    // The position moves on before the event is delivered, so each event is handed over once.
    deliver(engine, events_[next_++]);
    ++delivered;
  }
  return delivered;
}

// --- the display tree

nlohmann::ordered_json dumpTree(eng::Node& node) {
  // Recursive: a group's record holds the records of its children in list order. The ordered type
  // keeps the fields in the sequence written here, which makes two dumps easy to compare.
  nlohmann::ordered_json j;
  j["type"] = eng::kindName(node.kind());
  j["tag"] = node.tag;
  j["x"] = node.x;
  j["y"] = node.y;
  j["rotation"] = node.rotation;
  j["xScale"] = node.xScale;
  j["yScale"] = node.yScale;
  j["alpha"] = node.alpha;
  j["isVisible"] = node.isVisible;
  // The kind decides the cast, so it must match the node's real class.
  switch (node.kind()) {
    case eng::NodeKind::Group: {
      auto& g = static_cast<eng::Group&>(node);
      nlohmann::ordered_json children = nlohmann::ordered_json::array();
      for (const auto& child : g.children()) children.push_back(dumpTree(*child));
      j["children"] = std::move(children);
      // Groups leave early and have no width or height in the dump; the other kinds reach the two
      // lines at the end.
      return j;
    }
    case eng::NodeKind::Text: {
      auto& t = static_cast<eng::Text&>(node);
      j["text"] = t.text();
      j["font"] = t.font();
      j["size"] = t.size();
      break;
    }
    case eng::NodeKind::Image:
      j["image"] = static_cast<eng::Image&>(node).path();
      break;
    case eng::NodeKind::Sprite: {
      auto& s = static_cast<eng::Sprite&>(node);
      j["image"] = s.sheet().path();
      j["sequence"] = s.sequence();
      j["frame"] = s.frame();
      break;
    }
    default:
      break;
  }
  j["width"] = node.width;
  j["height"] = node.height;
  return j;
}

nlohmann::ordered_json dumpDisplay(eng::Engine& engine) {
  // Begins at the stage's parent when there is one, so that layers beside the stage are dumped
  // too.
  eng::Group* root = engine.stage().parent();
  return dumpTree(root ? static_cast<eng::Node&>(*root) : engine.stage());
}

// --- the run

namespace {

// Passes everything to the window backend and slips the script's events in
// after the window's own, at real times since the start.
class ScriptedBackend : public eng::Backend {
 public:
  // The start time is read from inner_, because the parameter has been moved from by then. That
  // works only while inner_ is declared before beginMs_, since members are initialised in the
  // order of their declaration.
  ScriptedBackend(std::unique_ptr<eng::Backend> inner, ScriptFeed& feed)
      : inner_(std::move(inner)), feed_(feed), beginMs_(inner_->nowMs()) {}
  double nowMs() override { return inner_->nowMs(); }
  std::int64_t epochSeconds() override { return inner_->epochSeconds(); }
  eng::LocalDate localDate(std::int64_t s) override { return inner_->localDate(s); }
  std::int64_t epochOfLocalDate(const eng::LocalDate& d) override {
    return inner_->epochOfLocalDate(d);
  }
  eng::Screen screen() const override { return inner_->screen(); }
  void pollEvents(eng::Engine& engine) override {
    inner_->pollEvents(engine);
    // The script's clock starts at this object's creation, so an event at 1200 goes in at the
    // first poll 1200 ms or more after that.
    feed_.deliverDue(engine, inner_->nowMs() - beginMs_);
  }
  void present(eng::Engine& engine) override { inner_->present(engine); }
  void waitNextFrame(double frameMs) override { inner_->waitNextFrame(frameMs); }
  eng::AudioOut& audioOut() override { return inner_->audioOut(); }
  eng::NativeHost& nativeHost() override { return inner_->nativeHost(); }
  bool fixedTextMetrics() const override { return inner_->fixedTextMetrics(); }

 private:
  std::unique_ptr<eng::Backend> inner_;
  // Owned by runHarness, which outlives the engine and this backend.
  ScriptFeed& feed_;
  double beginMs_;
};

eng::DeviceInfo deviceFor(const HarnessOptions& o) {
  eng::DeviceInfo d;
  d.platformName = o.platform;
  // The name given for the link stands in for the machine's own, so it is also the name the game
  // sees for its device.
  d.name = o.link.deviceName.value_or(machineName());
  return d;
}

// Writes what the run leaves behind; false when a file could not be written.
bool writeOutputs(eng::Engine& engine, const HarnessOptions& o) {
  // A failed file is noted but does not stop the other from being written.
  bool ok = true;
  if (!o.dumpTreeFile.empty()) {
    if (eng::writeFileAtomic(o.dumpTreeFile, dumpDisplay(engine).dump(2) + "\n")) {
      std::cout << "veyra: display tree written to " << o.dumpTreeFile << std::endl;
    } else {
      std::cerr << "veyra: cannot write " << o.dumpTreeFile << std::endl;
      ok = false;
    }
  }
  if (!o.screenshotFile.empty()) {
    if (eng::saveScreenshotPNG(engine, o.screenshotFile)) {
      std::cout << "veyra: screenshot written to " << o.screenshotFile << std::endl;
    } else {
      std::cerr << "veyra: cannot write " << o.screenshotFile << std::endl;
      ok = false;
    }
  }
  return ok;
}

int runHeadless(const HarnessOptions& o, const StartFn& start, const FinishFn& finish,
                ScriptFeed& feed) {
  eng::HeadlessOptions ho;
  // A width above 0 means that --window was given, and parseWindow sets both sides together.
  // Otherwise the headless defaults stay.
  if (o.windowW > 0) {
    ho.pixelW = o.windowW;
    ho.pixelH = o.windowH;
  }
  ho.dtMs = o.dtMs;
  ho.device = deviceFor(o);
  ho.documentsDir = o.documentsDir;
  ho.assetsDir = o.assetsDir;
  ho.seed = o.seed;
  ho.wallClockStart = o.clock;
  eng::HeadlessApp app(ho);
  // Runs before the first frame, so script events at time 0 already meet the started game.
  if (start) start(app.engine());

  // Without a run time the run lasts until the script is done and one frame
  // has seen its last event; with no script that is a single frame.
  int frames = 0;
  // Set in the round that delivers the last event and read in the next, which leaves one frame
  // between them. With a last event at 100 and frames of 33 ms, it goes in at 132, one frame runs,
  // and the loop ends.
  bool scriptDrained = false;
  // Paced frames: one every dt ms of the wall clock, sleeping in between. A
  // late frame does not make the next ones hurry, so a stall never turns into
  // a burst of frames whose link polls find nothing.
  using Clock = std::chrono::steady_clock;
  // Converted once to the clock's own ticks. A steady clock is used so that a change of the
  // system's time can't stretch or skip a frame.
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(o.dtMs));
  auto next = Clock::now();
  while (!app.finished()) {
    if (o.realtime) {
      // Takes the later of the planned time and now. With a period of 33, a plan of 133 and the
      // clock at 180, the frame runs at once and the next is due at 213, not at 166.
      next = std::max(next + period, Clock::now());
      std::this_thread::sleep_until(next);
    }
    if (o.ms >= 0) {
      // Tested before events are delivered, so what is due exactly at the end stays undelivered.
      // With --ms 66 and frames of 33 ms, the frames at 0 and 33 run.
      if (app.nowMs() >= o.ms - kClockEpsilon) break;
    } else if (scriptDrained) {
      break;
    }
    feed.deliverDue(app.engine(), app.nowMs());
    // An exit event may have just ended the run, and then no further frame is stepped.
    if (app.finished()) break;
    // Read before the step, so the frame below is the one that sees the last event.
    scriptDrained = feed.done();
    frames += app.step(1);
  }
  std::cout << "veyra: headless run of " << frames << " frames, clock at " << app.nowMs() << " ms"
            << std::endl;
  // Written before finish is called, so the files show the state the last frame left and not what
  // finish changes.
  const bool written = writeOutputs(app.engine(), o);
  const int code = finish ? finish(app.engine()) : 0;
  // The code from finish takes priority; a file that could not be written matters only when that
  // code is 0.
  return code != 0 ? code : (written ? 0 : 1);
}

int runWindowed(const HarnessOptions& o, const StartFn& start, const FinishFn& finish,
                ScriptFeed& feed) {
  // No size given leaves these at 0 or less, and the window opens at 480 by 720.
  const int w = o.windowW > 0 ? o.windowW : 480;
  const int h = o.windowH > 0 ? o.windowH : 720;
  auto window = std::make_unique<eng::SdlBackend>(w, h, o.drawPath);
  // Checked before an engine is built on the window, so nothing has been started when this
  // returns.
  if (!window->ok()) {
    std::cerr << "veyra: no window could be opened (veyra --headless runs without one)"
              << std::endl;
    return 1;
  }
  // Must come before the next line, which moves the window into the scripted backend and leaves
  // this pointer null.
  std::cout << "veyra: draw path " << window->drawPathReport() << std::endl;
  auto backend = std::make_unique<ScriptedBackend>(std::move(window), feed);
  eng::EngineConfig config;
  config.documentsDir = o.documentsDir;
  config.assetsDir = o.assetsDir;
  config.device = deviceFor(o);
  config.seed = o.seed;
  config.wallClockStart = o.clock;
  eng::Engine engine(std::move(backend), config);
  if (start) start(engine);
  // The run time is passed on as it stands; without --ms the run lasts until the window is closed.
  int code = engine.run(o.ms);
  const bool written = writeOutputs(engine, o);
  // Unlike in a headless run, finish is skipped when the run itself has failed. The output files
  // are written either way.
  if (finish && code == 0) code = finish(engine);
  return code != 0 ? code : (written ? 0 : 1);
}

// What stops a run before it starts; the message names the flag.
struct SetupError {
  std::string message;
};

// A given documents folder that is missing is made, as the default one is;
// anything else in its place is refused.
void prepareDocuments(const std::string& dir) {
  // No folder given is not an error: the choice is left to the engine's set-up.
  if (dir.empty()) return;
  std::error_code ec;
  // Makes missing parents too and accepts a folder that is already there. The error_code form
  // reports trouble without throwing, so it can be turned into a SetupError that names the option.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw SetupError{"--documents: cannot make the folder " + dir + ": " + ec.message()};
  if (!std::filesystem::is_directory(dir, ec))
    throw SetupError{"--documents: " + dir + " is not a folder"};
}

std::string readScriptFile(const std::string& path) {
  std::string why;
  std::optional<std::string> text = eng::readFile(path, &why);
  // Turns a read failure into the set-up error that runHarness prints, with the reason readFile
  // gave.
  if (!text) throw SetupError{"--script: " + why};
  return *std::move(text);
}

std::vector<ScriptEvent> loadScript(const std::string& path) {
  // A run without a script gets an empty list, so the feed counts as done from the start.
  if (path.empty()) return {};
  // The path doubles as the source name, so a parse error starts with the file and the line.
  ParsedScript script = parseScript(readScriptFile(path), path);
  if (!script.ok) throw SetupError{script.error};
  return std::move(script.events);
}

// The service stand-ins' state and log last as long as one run.
class ServicesForRun {
 public:
  explicit ServicesForRun(const HarnessOptions& o) {
    // Sign-in state and social settings are in place before the log is opened, and all three
    // before the game's start function is called.
    servicelog::resetServices(o.servicesLoggedIn);
    applySocialSettings(o);
    std::string why;
    if (!o.serviceLogFile.empty() && !servicelog::openLog(o.serviceLogFile, &why))
      throw SetupError{"--service-log: cannot write " + o.serviceLogFile + ": " + why};
  }
  // Closes the log; false, with a message, when a call did not reach it.
  bool closeLog(const HarnessOptions& o) {
    // Closed first and asked about failures afterwards, so a problem that shows up only on closing
    // counts too.
    servicelog::closeLog();
    const std::string why = servicelog::logFailure();
    // Without a log file there is nothing to report.
    if (o.serviceLogFile.empty() || why.empty()) return true;
    std::cerr << "veyra: --service-log: cannot write " << o.serviceLogFile << ": " << why
              << std::endl;
    return false;
  }
  ~ServicesForRun() {
    // Puts the shared settings back, so a later run in the same process starts clean. The log is
    // closed here as well, for when an exception leaves runHarness before closeLog is called.
    socialsettings::resetSettings();
    servicelog::closeLog();
    servicelog::resetServices(false);
  }
  // Not copyable: the destructor of a copy would reset the services in the middle of the run.
  ServicesForRun(const ServicesForRun&) = delete;
  ServicesForRun& operator=(const ServicesForRun&) = delete;
};

}  // namespace

int runHarness(const HarnessOptions& o, const StartFn& start, const FinishFn& finish) {
  std::vector<ScriptEvent> events;
  // Optional, so it can be built inside the try block and still live to the end of the function.
  std::optional<ServicesForRun> services;
  try {
    // The script goes first, so a mistake in it stops the run before a folder is made or a log is
    // opened.
    events = loadScript(o.scriptFile);
    prepareDocuments(o.documentsDir);
    services.emplace(o);
  } catch (const SetupError& e) {
    std::cerr << "veyra: " << e.message << std::endl;
    return 2;
  }
  // Lives here for the length of the run; both ways of running use it by reference.
  ScriptFeed feed(std::move(events));
  const int code =
      o.headless ? runHeadless(o, start, finish, feed) : runWindowed(o, start, finish, feed);
  // Called after the run has returned, when its engine is gone, so calls made during the engine's
  // shutdown can still reach the log.
  const bool logged = services->closeLog(o);
  // The run's own code takes priority, and a log failure turns only a success into 1.
  return code != 0 ? code : (logged ? 0 : 1);
}

int harnessMain(int argc, char** argv, const StartChooser& choose, const FinishFn& finish) {
  // Skips the program's name, and also copes with an argc of 0, where there is no name to skip.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedArgs parsed = parseArgs(args);
  if (!parsed.ok) {
    std::cerr << "veyra: " << parsed.error << "\n(veyra --help lists the options)" << std::endl;
    return 2;
  }
  // Looked at only after all arguments have parsed, so "--help --bogus" reports the unknown option
  // and does not print the help.
  if (parsed.options.help) {
    std::cout << usage();
    return 0;
  }
  // The chooser sees the parsed options and returns what to start; an empty function means it has
  // refused.
  const StartFn start = choose(parsed.options);
  if (!start) return 2;  // the chooser has said why
  return runHarness(parsed.options, start, finish);
}

}  // namespace app
