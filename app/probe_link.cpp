/*
 * Runs either one end of the versus link or a relay that disturbs the traffic between two ends, as
 * the command-line flags say. Both subcommands read their arguments through Flags, and bad input
 * travels as a UsageError up to run, which prints it and returns 2. A link run reads its whole
 * script before it creates the endpoint, then for each frame performs the due script lines and
 * steps the headless engine, while the sent hook, event listeners and callbacks print under one
 * shared tick counter. A relay run alternates waiting and pumping until its time is up, then
 * prints the counts for each direction.
 */
#include "app/probe_link.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "app/link_relay.h"
#include "engine/headless.h"
#include "versus/Client.h"
#include "versus/Server.h"

namespace probe_link {

namespace {

using nlohmann::json;

constexpr int kBadUsage = 2;
// Also the upper bound for "tick" and "every" in script lines, not just for --frames.
constexpr long kMaxFrames = 10000000;

// Carries a message for the user up to run. Only readScript catches it on the way, to put the file
// and line number in front.
struct UsageError {
  std::string message;
};

// --name value pairs and bare switches; a flag given twice is refused.
class Flags {
 public:
  // A switch is stored with an empty value, and a valued flag is refused without a non-empty one.
  // The argument after a valued flag is taken as it stands, even when it looks like a flag:
  // "--bind --peer" makes "--peer" the text of --bind, which the address check then refuses.
  Flags(const std::vector<std::string>& args, const std::vector<std::string>& valued,
        const std::vector<std::string>& switches) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& name = args[i];
      const bool isValued = std::find(valued.begin(), valued.end(), name) != valued.end();
      const bool isSwitch = std::find(switches.begin(), switches.end(), name) != switches.end();
      if (!isValued && !isSwitch) throw UsageError{"unknown argument \"" + name + "\""};
      if (values_.count(name)) throw UsageError{name + " is given twice"};
      if (isSwitch) {
        values_[name] = "";
        continue;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError{name + " needs a value"};
      values_[name] = args[++i];
    }
  }
  bool has(const std::string& name) const { return values_.count(name) > 0; }
  // Throwing on an absent name is what makes a flag required. Callers with an optional flag ask
  // has first.
  std::string get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw UsageError{name + " is missing"};
    return it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

// All addresses of both subcommands come through here, so one outside the loopback range is
// refused before a socket is opened for it.
netpair::Address loopbackAddress(const Flags& f, const std::string& name) {
  const std::string text = f.get(name);
  const auto a = netpair::parseAddress(text);
  if (!a) throw UsageError{name + " needs ADDRESS:PORT like 127.0.0.1:40000, not \"" + text + "\""};
  if (!a->loopback())
    throw UsageError{name + " must be a loopback address in 127.0.0.0/8, not \"" + text + "\""};
  return *a;
}

// Gives the number after the flag, with both bounds allowed, or def when the flag is absent; def
// itself is not checked against the bounds.
double numberFlag(const Flags& f, const std::string& name, double def, double lo, double hi) {
  if (!f.has(name)) return def;
  const std::string text = f.get(name);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the end pointer must reach the end of
  // the text, or "5x" would pass as 5. The finite check is needed for "nan", which is neither
  // below lo nor above hi.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi) {
    std::ostringstream o;
    o << name << " needs a number from " << lo << " to " << hi << ", not \"" << text << "\"";
    throw UsageError{o.str()};
  }
  return v;
}

// Reads through a double, so "1e3" is accepted as 1000 while "2.5" is refused. The limits passed
// in this file are small enough for a double to hold exactly; much larger ones would lose digits
// on the way.
long wholeFlag(const Flags& f, const std::string& name, long def, long lo, long hi) {
  const double v = numberFlag(f, name, static_cast<double>(def), static_cast<double>(lo),
                              static_cast<double>(hi));
  if (v != std::floor(v)) throw UsageError{name + " needs a whole number"};
  return static_cast<long>(v);
}

// --- veyra-probe link

struct ScriptLine {
  // An every of 0 means the line runs once. A script cannot write that 0 itself, because parseLine
  // takes "every" from 1 up.
  long tick = 0, every = 0;
  enum class Kind { Send, SendPriority, Disconnect, Stop } kind = Kind::Send;
  json message;
  // Left empty, the message is sent with an empty callback and no CALLBACK lines are printed for
  // it.
  std::optional<std::string> id;
};

// Checks one script object completely and turns it into a ScriptLine. For example,
// {"tick":5,"every":10,"stop":true} becomes a Stop with tick 5 and every 10.
ScriptLine parseLine(const json& obj) {
  if (!obj.is_object()) throw UsageError{"each line must be a JSON object"};
  ScriptLine line;
  const auto whole = [&](const char* key, long lo) -> long {
    const json& v = obj.at(key);
    if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > kMaxFrames)
      throw UsageError{std::string("\"") + key + "\" must be a whole number from " +
                       std::to_string(lo) + " up"};
    return static_cast<long>(v.get<long long>());
  };
  if (!obj.contains("tick")) throw UsageError{"\"tick\" is missing"};
  line.tick = whole("tick", 1);
  if (obj.contains("every")) line.every = whole("every", 1);
  int kinds = 0;
  // Each test adds 0 or 1, so a line with both "send" and "stop" counts 2 and an empty object, had
  // it a tick, counts 0; both are refused. The branches further down rely on exactly one of the
  // four being there.
  for (const char* k : {"send", "sendPriority", "disconnect", "stop"}) kinds += obj.contains(k);
  if (kinds != 1)
    throw UsageError{"give exactly one of \"send\", \"sendPriority\", \"disconnect\", \"stop\""};
  for (const auto& item : obj.items()) {
    static const std::vector<std::string> known = {"tick",       "every", "send", "sendPriority",
                                                   "disconnect", "stop",  "id"};
    // Without this check a misspelt "every" would go unnoticed and the line would run just once.
    if (std::find(known.begin(), known.end(), item.key()) == known.end())
      throw UsageError{"unknown field \"" + item.key() + "\""};
  }
  if (obj.contains("id")) {
    if (!obj.contains("sendPriority")) throw UsageError{"\"id\" belongs to a \"sendPriority\""};
    if (!obj["id"].is_string() || obj["id"].get<std::string>().empty())
      throw UsageError{"\"id\" must be a non-empty string"};
    line.id = obj["id"].get<std::string>();
  }
  if (obj.contains("send")) {
    line.kind = ScriptLine::Kind::Send;
    line.message = obj["send"];
  } else if (obj.contains("sendPriority")) {
    line.kind = ScriptLine::Kind::SendPriority;
    line.message = obj["sendPriority"];
  } else {
    const char* key = obj.contains("stop") ? "stop" : "disconnect";
    // Only the JSON value true passes; false, 1 and "true" are refused. The key is sure to exist
    // because one action was counted above, and reading an absent key from a const object is not
    // allowed.
    if (obj[key] != true) throw UsageError{std::string("\"") + key + "\" must be true"};
    line.kind = obj.contains("stop") ? ScriptLine::Kind::Stop : ScriptLine::Kind::Disconnect;
  }
  return line;
}

// Returns the lines in file order, which runLink keeps for lines that share a tick. One bad line
// refuses the whole script.
std::vector<ScriptLine> readScript(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw UsageError{"--script: " + path + " is not a readable file"};
  std::ifstream in(path);
  if (!in) throw UsageError{"--script: cannot read " + path};
  std::vector<ScriptLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Counted before blank lines are skipped, so the number in an error message matches the file.
    ++number;
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    // The false turns off parse exceptions: broken syntax comes back as a discarded value, tested
    // just below.
    const json obj = json::parse(text, nullptr, false);
    try {
      if (obj.is_discarded()) throw UsageError{"not valid JSON"};
      lines.push_back(parseLine(obj));
    } catch (const UsageError& e) {
      throw UsageError{path + ":" + std::to_string(number) + ": " + e.message};
    } catch (const json::exception& e) {
      throw UsageError{path + ":" + std::to_string(number) + ": " + e.what()};
    }
  }
  return lines;
}

// With tick 5 and every 3 a line is due at 5, 8, 11 and so on. The test for every > 0 must stay in
// front of the remainder, which would otherwise divide by zero for a line that runs once.
bool dueAt(const ScriptLine& line, long tick) {
  if (tick < line.tick) return false;
  if (tick == line.tick) return true;
  return line.every > 0 && (tick - line.tick) % line.every == 0;
}

// The side under test, behind the operations the script asks for.
struct Endpoint {
  // Either client is set, or server and peer both are; the methods choose by testing client alone,
  // so one of the two setups must be complete before any call. On the host side, start, stop and
  // credits go to the server, while messages and disconnect go to the peer.
  std::shared_ptr<netpair::Client> client;
  std::shared_ptr<netpair::Server> server;
  std::shared_ptr<netpair::ServerPeer> peer;

  void start() { client ? client->start() : server->start(); }
  void stop() { client ? client->stop() : server->stop(); }
  void disconnect() { client ? client->disconnect() : peer->disconnect(); }
  void send(const json& m) { client ? client->send(m) : peer->send(m); }
  void sendPriority(const json& m, LanSendCallback cb) {
    client ? client->sendPriority(m, std::move(cb)) : peer->sendPriority(m, std::move(cb));
  }
  std::int64_t credits() const { return client ? client->credits() : server->credits(); }
};

// Flags, script and folder are all checked before the engine and the endpoint are made. After that
// the order matters: the hook and listeners go in first, then the endpoint is connected and
// started, then the frames run.
int runLink(const std::vector<std::string>& args, std::ostream& out) {
  const Flags f(args, {"--role", "--bind", "--peer", "--frames", "--dt", "--script", "--documents"},
                {"--realtime"});
  const std::string role = f.get("--role");
  if (role != "client" && role != "host")
    throw UsageError{"--role must be \"client\" or \"host\", not \"" + role + "\""};
  const netpair::Address bind = loopbackAddress(f, "--bind");
  const netpair::Address peerAddress = loopbackAddress(f, "--peer");
  const long frames = wholeFlag(f, "--frames", 300, 0, kMaxFrames);
  const double dt = numberFlag(f, "--dt", 30, 1, 1000);
  const bool realtime = f.has("--realtime");
  const std::vector<ScriptLine> script =
      f.has("--script") ? readScript(f.get("--script")) : std::vector<ScriptLine>{};
  std::string documents;
  if (f.has("--documents")) {
    documents = f.get("--documents");
    std::error_code ec;
    if (!std::filesystem::is_directory(documents, ec))
      throw UsageError{"--documents: " + documents + " is not a folder"};
  }

  eng::HeadlessOptions ho;
  ho.dtMs = dt;
  eng::HeadlessApp app(ho);
  // The hook, listeners and callbacks hold this by reference, so each line they print carries the
  // frame in which it happened. Whatever is printed before the loop shows TICK 0.
  long tick = 0;
  // Set before the endpoint starts, so datagrams sent while starting are printed as well.
  netpair::setSentHook(
      [&](const std::string& datagram) { out << "TICK " << tick << " SENT " << datagram << '\n'; });
  for (const char* name :
       {NETPAIR_RECEIVED, NETPAIR_FILE_RECEIVED, NETPAIR_DISCONNECTED, NETPAIR_PLAYER_DROPPED}) {
    eng::events().add(name, [&out, &tick, name](const eng::Event& ev) {
      out << "TICK " << tick << " EVENT " << name << ' ' << netpair::encodeJson(ev.data) << '\n';
    });
  }

  Endpoint end;
  std::string why;
  if (role == "client") {
    netpair::LinkSettings s = netpair::clientSettings();
    s.documentsDir = documents;
    end.client = std::make_shared<netpair::Client>(s);
    if (!end.client->connectTo(bind, peerAddress, &why))
      throw UsageError{"--bind " + bind.withPort() + ": " + why};
  } else {
    netpair::LinkSettings s = netpair::hostSettings();
    s.documentsDir = documents;
    end.server = std::make_shared<netpair::Server>(s);
    end.peer = end.server->attachClient(bind, peerAddress, &why);
    if (!end.peer) throw UsageError{"--bind " + bind.withPort() + ": " + why};
  }
  end.start();
  app.backend().advanceClock(dt);

  // Paced frames: one every dt ms of the wall clock. A frame that comes late
  // does not make the next ones hurry, so a stall of the machine never turns
  // into a burst of empty polls that the peer's silence did not earn.
  using Clock = std::chrono::steady_clock;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(dt));
  auto next = Clock::now();
  for (tick = 1; tick <= frames; ++tick) {
    if (realtime) {
      // With a period of 30 and a frame due at 100, the next is due at 130. If the work lasts
      // until 250, that frame runs at once and becomes the new base, so the one after it is due at
      // 280.
      next = std::max(next + period, Clock::now());
      std::this_thread::sleep_until(next);
    }
    // The whole script is gone through on every frame instead of being sorted by tick, so
    // repeating and single lines that fall on the same tick still run in file order.
    for (const ScriptLine& line : script) {
      if (!dueAt(line, tick)) continue;
      switch (line.kind) {
        case ScriptLine::Kind::Send:
          end.send(line.message);
          break;
        case ScriptLine::Kind::SendPriority: {
          LanSendCallback cb;
          if (line.id)
            cb = [&out, &tick, id = *line.id](const std::string& phase) {
              out << "TICK " << tick << " CALLBACK " << id << ' ' << phase << '\n';
            };
          end.sendPriority(line.message, std::move(cb));
          break;
        }
        case ScriptLine::Kind::Disconnect:
          end.disconnect();
          break;
        case ScriptLine::Kind::Stop:
          end.stop();
          break;
      }
    }
    app.step(1);
    // Flushed after each frame so that a script reading through a pipe sees the lines while the
    // run is still going.
    out.flush();
  }
  out << "END ticks=" << frames << " credits=" << end.credits() << '\n';
  // The endpoint goes without a word: its sockets close with it.
  netpair::setSentHook({});
  return 0;
}

// --- veyra-probe relay

std::pair<double, double> delayRange(const Flags& f) {
  if (!f.has("--delay")) return {0, 0};
  const std::string text = f.get("--delay");
  // Splits at the first dash: "0-20" gives 0 and 20. A negative minimum such as "-5-20" leaves
  // nothing before that dash and is refused, as is a lone "20" without a dash.
  const auto dash = text.find('-');
  const auto bad = UsageError{"--delay needs MIN-MAX in ms like 0-20, not \"" + text + "\""};
  if (dash == std::string::npos) throw bad;
  char* end = nullptr;
  const std::string lo = text.substr(0, dash), hi = text.substr(dash + 1);
  const double a = std::strtod(lo.c_str(), &end);
  if (lo.empty() || end != lo.c_str() + lo.size()) throw bad;
  const double b = std::strtod(hi.c_str(), &end);
  if (hi.empty() || end != hi.c_str() + hi.size()) throw bad;
  // Equal ends such as "5-5" are allowed. The finite checks are needed because comparisons with
  // NaN are false and would let it through.
  if (!std::isfinite(a) || !std::isfinite(b) || a < 0 || b < a || b > 10000) throw bad;
  return {a, b};
}

void printCounts(std::ostream& out, const char* dir, const app::RelayCounts& c) {
  out << "RELAY " << dir << " forwarded=" << c.forwarded << " dropped=" << c.dropped
      << " duplicated=" << c.duplicated << " reordered=" << c.reordered << '\n';
}

// The two RELAY lines go to out and the listening line to err, so a reader of standard output gets
// only the counts.
int runRelay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Flags f(args,
                {"--listen", "--via", "--forward", "--loss", "--dup", "--reorder", "--delay",
                 "--seed", "--seconds"},
                {});
  const netpair::Address listen = loopbackAddress(f, "--listen");
  const netpair::Address via = loopbackAddress(f, "--via");
  const netpair::Address forward = loopbackAddress(f, "--forward");
  app::RelayFaults faults;
  faults.loss = numberFlag(f, "--loss", 0, 0, 1);
  faults.dup = numberFlag(f, "--dup", 0, 0, 1);
  faults.reorder = numberFlag(f, "--reorder", 0, 0, 1);
  std::tie(faults.delayMinMs, faults.delayMaxMs) = delayRange(f);
  // The lower bound of 0 keeps the cast to unsigned from wrapping round to a huge seed.
  faults.seed = static_cast<std::uint64_t>(wholeFlag(f, "--seed", 1, 0, 2147483647));
  const double seconds = numberFlag(f, "--seconds", 10, 0, 3600);

  app::LinkRelay relay(faults);
  std::string why;
  // The second call is made only if the first succeeds, so the message gives the reason of the
  // step that failed.
  if (!relay.open(listen, via, &why) || !relay.forwardTo(forward, &why))
    throw UsageError{"relay: " + why};
  // Scripts that start endpoints behind the relay wait for this line.
  err << "veyra-probe: relay: listening on " << relay.listenAddress().withPort() << " and "
      << relay.viaAddress().withPort() << std::endl;
  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  const auto msSince = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  };
  // The clock is read afresh for pump, since wait may have used up time after its own reading.
  // With --seconds 0 the loop is skipped and the counts are printed straight away.
  while (msSince() < seconds * 1000) {
    relay.wait(msSince(), 5);
    relay.pump(msSince());
  }
  printCounts(out, "a>b", relay.aToB());
  printCounts(out, "b>a", relay.bToA());
  return 0;
}

}  // namespace

// An empty result tells main to try the next probe. An exit code of 0 is still a value, so main
// stops there on success too. Only UsageError is caught here; other exceptions pass on to the
// caller.
std::optional<int> run(const std::string& cmd, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err) {
  if (cmd != "link" && cmd != "relay") return std::nullopt;
  try {
    return cmd == "link" ? runLink(args, out) : runRelay(args, out, err);
  } catch (const UsageError& e) {
    err << "veyra-probe: " << cmd << ": " << e.message << '\n';
    return kBadUsage;
  }
}

}  // namespace probe_link
