// Where the play field's passes report what they kill. A game screen passes
// its scoring: it counts each kill, turns the score factors into points and
// keeps its per-game records. A page that only shows live creatures passes
// the null sink: the creatures die just the same and nothing is scored.
#pragma once

#include <optional>
#include <string>

namespace kill_sink {

class KillSink {
 public:
  virtual ~KillSink();
  // A kill of one kind ("tap", "flick", "slash", "ender"), with the
  // creature's level; an enemy bullet or a Warpod has none.
  virtual void registerKill(const std::string& kind, std::optional<int> lvl) = 0;
  // Kill points, as a factor of the light's radius.
  virtual void addMultPoint(double factor) = 0;
  // One tap has just killed `darkmites` Darkmites (at least one).
  virtual void tapKilled(int darkmites) = 0;
  // One finger has just cut a Tendril, its `cuts`-th since it went down.
  virtual void fingerCut(int cuts) = 0;
  // A kill made by hand, with the gesture's own number: a tap's count of
  // Darkmites and bullets ("tap"), a throw's score factor ("flick"), a cut's
  // segment worth, 25 at the root ("slash"). Blasts and circles report none.
  // Only a screen whose meter fills by hand listens.
  virtual void handKill(const std::string& /*kind*/, int /*value*/) {}
};

// Scores nothing.
class NullSink final : public KillSink {
 public:
  void registerKill(const std::string&, std::optional<int>) override {}
  void addMultPoint(double) override {}
  void tapKilled(int) override {}
  void fingerCut(int) override {}
};

NullSink& nullSink();

}  // namespace kill_sink
