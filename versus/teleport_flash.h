// Teleport Flash on the play field: the sender's creatures leave for the
// opponent's screen and arrive there as records of the TFLASH_SEND message.
//
// Sender: sendAway() freezes every Darkmite, Specter and Tendril that can go,
// starts their 600 ms fade (the field's countdown of `deleteTimer`) and
// returns their records and where they stood; message() writes the message.
// Receiver: decode() reads and checks a received message, place() makes its
// creatures through the field's factories. Both sides show rings at no more
// than ten of the places (ringPoints).
//
// Darkmite places and Tendril roots travel in the ratio form of magicres, so
// a place keeps its spot on a visible screen of another shape; a Specter
// travels in canvas units.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/rng.h"
#include "foundation/vector2.h"
#include "gameplay/play_field.h"

namespace teleport_flash {

inline constexpr int TAG = 16;
inline constexpr double SENT_MS = 600;
inline constexpr std::size_t MAX_RINGS = 10;
// A received message makes at most this many creatures.
inline constexpr std::size_t MAX_MADE = 300;
// Ratio-form places lie within ±1000; a record's further ones are brought in.
inline constexpr int RATIO_LIMIT = 1000;
inline constexpr double RING_IMAGE_MS = 600;

enum Kind : int { DARKMITE = 1, SPECTER = 2, TENDRIL = 3 };
// Elements of a record, its kind included.
std::size_t recordLength(int kind);

struct Record {
  int kind = DARKMITE;
  int lvl = 1;
  // Darkmite: its place in ratio form; Tendril: its root in ratio form.
  int xr = 0, yr = 0;
  // Darkmite: its speed, units per second.
  int speed = 0;
  // Specter: its place in canvas units and its velocity, units per second.
  double x = 0, y = 0;
  int vx = 0, vy = 0;
  // Tendril: its growth timer's elapsed and whole time, ms.
  int curtime = 0, maxtime = 0;
  int lives = 1;
  bool operator==(const Record&) const = default;
};

struct Departure {
  std::vector<Record> records;
  std::vector<vector2> places;  // where each stood, for the rings
};
// Freezes and starts the fade of every live Darkmite (not already on its way
// out), every Specter no finger holds and every Tendril that is not
// regrowing, in that order of kinds.
Departure sendAway(play_field::PlayField& f);

// [16, clock, count, records...].
nlohmann::json message(double clock, const std::vector<Record>& records);

// The records of a received message, checked before anything is made: a
// count of 0 or more, no more records read than it says or than the message
// holds (a record cut short ends the list), kinds 1 to 3, levels 0 to 4,
// lives 1 or more, at most MAX_MADE records, ratio places brought within
// ±RATIO_LIMIT. A message that fails is refused whole: none, with `why`.
std::optional<std::vector<Record>> decode(const nlohmann::json& msg, std::string* why = nullptr);

// Makes the records' creatures on this field and returns where each stands.
std::vector<vector2> place(play_field::PlayField& f, const std::vector<Record>& records);

// Where rings show: every place when there are ten or fewer, else ten drawn
// from a shuffle.
std::vector<vector2> ringPoints(std::vector<vector2> places, eng::Rng& rng);

}  // namespace teleport_flash
