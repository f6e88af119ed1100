// What one game counts: kills by kind and level, times, pauses, and what the
// mode adds (power-up uses and waves in Normal and Virev Erez, light motes
// and totems in Vovaz Ozude). Every game screen keeps one record for its
// whole visit and clears it for each new game; the missions, the crediting
// of a game, the game-over panel and the saved restore record read it at the
// end, the last two through its JSON form.
//
// One record type serves every mode: a schema names the counters a mode's
// record holds, in the order it prints them, and which of them a new game
// keeps. Counters are read and written by name, as the missions and the
// restore record know them; a name the record lacks reads as 0 and takes
// nothing.
//
// The record only counts. The achievement flags that some counts raise on the
// spot are checked by the flag functions below, which read the lifetime
// totals in the saved record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ingame_counters {

// How a counter takes a number from a saved copy or a script line.
enum class Number {
  Whole,  // a count: cut to a whole number
  Real,   // a time, a radius: kept as given
};

struct Field {
  std::string name;
  Number number = Number::Whole;
  double start = 0;   // at the start of every game
  bool kept = false;  // a new game leaves it as it is
};

struct Schema {
  std::string mode;
  // The record prints its mode key first; a record without one prints none.
  bool withMode = true;
  // Every counter of the record, in print order.
  std::vector<Field> fields;
  // Figures the record gains at its first crediting: absent until written,
  // then printed after the others, kept by a new game, taken as given.
  std::vector<std::string> late;
};

// The record of a Normal or Virev Erez game ("normal", "frenzy").
Schema normalSchema(const std::string& mode = "normal");
// The versus game's: the Normal record without its waves.
Schema versusSchema();
// A Vovaz Ozude run's: kills, times, light motes, and the fourteen totem
// counters "a_<id>" (absorbed) and "t_<id>" (tapped).
Schema evsunSchema();

class IngameCounters {
 public:
  explicit IngameCounters(Schema schema = normalSchema());

  // The mode key; it starts as the schema's.
  std::string mode;

  // 0 for a name the record lacks and for a late figure not yet written.
  double get(const std::string& name) const;
  // Holds a value now (a late figure only once written).
  bool has(const std::string& name) const;
  // Takes the name: one of the schema's counters or late figures.
  bool knows(const std::string& name) const;
  // Unknown names are refused (false): a typo never invents a counter.
  bool set(const std::string& name, double v);
  bool add(const std::string& name, double v = 1);
  void raise(const std::string& name, double v);  // keeps the larger value

  // A new game: every counter but the kept ones back to its start. The mode
  // and the late figures stay.
  void reset();

  // One kill of `kind` ("tap", "flick", "slash", "ender", "fogmite") at
  // `lvl` (none for Warpods, Fogmite reports and bullets): the kind's
  // counter, `kills` unless it is a Fogmite report, and the level-0 or
  // level-4 counter of the kind, each when the record has it. An unknown
  // kind counts only in `kills`.
  void countKill(const std::string& kind, std::optional<int> lvl);

  // Every counter by name, in schema order, then the late figures written.
  nlohmann::ordered_json toJson() const;
  // Overwrites the fields a saved copy holds. The copy comes from a file, so
  // a field the record does not know, a field of the wrong type, a negative
  // or broken number, or a copy that is not a record at all changes nothing.
  void assignFrom(const nlohmann::json& copy);

 private:
  struct Slot {
    const Field* field = nullptr;  // none for a late figure
    std::size_t index = 0;
  };
  std::optional<Slot> slot(const std::string& name) const;

  Schema schema_;
  std::vector<double> values_;
  std::vector<std::optional<double>> late_;
};

// A number for the JSON forms: whole values print as whole numbers.
nlohmann::ordered_json jsonNumber(double v);

// --- achievement flags raised by counts during play

// Sets misc `key` to 1 with a saving misc_set, unless it already is 1.
void flagOnce(const std::string& key);
// The flags a kill can raise: novshadowslayer and connoiseur on every kill,
// wardenswrath on a level-0 kill, deathbringer on a level-4 kill. A record
// without level-4 Specter and Tendril counters (Vovaz Ozude) never raises
// deathbringer.
void checkKillFlags(const IngameCounters& c, std::optional<int> lvl);
// The light's radius now: the game's largest so far, and `solarharvester`
// once it reaches SOLARHARVESTER_RADIUS.
void recordRadius(IngameCounters& c, double r);

inline constexpr double NOVSHADOWSLAYER_KILLS = 100;
inline constexpr double CONNOISEUR_KILLS = 10000;
inline constexpr double WARDENSWRATH_KILLS = 300;
inline constexpr double DEATHBRINGER_KILLS = 30;
inline constexpr double HEADSTRONG_MS = 240000;
inline constexpr double SOLARHARVESTER_RADIUS = 250;

}  // namespace ingame_counters
