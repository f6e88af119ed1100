// The per-run counter record of the Vovaz Ozude game, as data: a schema of
// counter names (in the order the record prints them) and which of them a
// new run keeps. A variant of the screen brings its own schema; the missions,
// the crediting, the game-over panel and the restore record read the JSON form.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace evsun_counters {

struct Schema {
  std::string mode;
  // Every number of the record, in print order.
  std::vector<std::string> counters;
  // The numbers a new run leaves as they are.
  std::vector<std::string> kept;
  // Numbers the record gains at its first crediting: absent until written,
  // then printed after the others and kept by a new run.
  std::vector<std::string> late;
};

// The Vovaz Ozude game's record: `mode` "evsun", the kill and time counters
// and the fourteen totem counters "a_<id>" and "t_<id>".
const Schema& evsunSchema();

class Counters {
 public:
  explicit Counters(const Schema& schema = evsunSchema());

  const std::string& mode() const { return schema_.mode; }
  double get(const std::string& name) const;
  // Unknown names are refused (false): a typo never invents a counter.
  bool set(const std::string& name, double v);
  bool add(const std::string& name, double v = 1);
  void raise(const std::string& name, double v);  // keeps the larger value
  bool has(const std::string& name) const { return values_.count(name) > 0; }
  // A name the record takes: one of the schema's counters or late numbers.
  bool knows(const std::string& name) const { return has(name) || isLate(name); }

  // A new run: every counter but the kept ones back to 0.
  void reset();
  nlohmann::ordered_json toJson() const;
  // Takes the numbers of a saved copy. The copy comes from a file: unknown
  // fields, fields of another type than the live one (a number here) and
  // numbers that are negative or not finite change nothing, and a copy that
  // is not a record changes nothing at all.
  void assignFrom(const nlohmann::json& copy);

 private:
  bool isLate(const std::string& name) const;

  Schema schema_;
  std::map<std::string, double> values_;
};

}  // namespace evsun_counters
