// Teleport Flash on the play field: the sender's creatures leave for the
// opponent's screen and arrive there as the records of the TFLASH_SEND
// message (vs_messages, which writes and checks them).
//
// Sender: sendAway() takes every creature that can go off the field (they
// shrink or fade away over 600 ms through the field's countdown) and writes
// its record; message() is the TFLASH_SEND to send. Receiver: place() makes
// the records' creatures through the field's factories. Both sides show the
// rings of attack_looks at the places returned.
//
// Darkmite places and Tendril roots travel in the ratio form of magicres, so
// a place keeps its spot on a visible screen of another shape; a Specter
// travels in canvas units.
#pragma once

#include <vector>

#include "foundation/vector2.h"
#include "gameplay/play_field.h"
#include "versus/vs_messages.h"

namespace teleport_flash {

struct Departure {
  std::vector<vs_messages::EnemyRecord> records;
  std::vector<vector2> places;  // where each stood, for the rings
};
// Every live Darkmite, every Specter no finger holds and every Tendril that
// is not regrowing, in that order of kinds; one already on its way out (a
// flash a moment ago) stays out of it.
Departure sendAway(play_field::PlayField& f);

vs_messages::TeleportFlash message(double clock, std::vector<vs_messages::EnemyRecord> records);

// Makes the records' creatures on this field and returns where each stands.
std::vector<vector2> place(play_field::PlayField& f,
                           const std::vector<vs_messages::EnemyRecord>& records);

}  // namespace teleport_flash
