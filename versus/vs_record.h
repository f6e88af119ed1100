// The versus results of the saved record, `hs.versus`: the games won and
// lost, and the widest margins of points and of time by which this device
// outlasted its opponent.
#pragma once

#include "versus/vs_match.h"

namespace vs_record {

// Once per game, at its game-over step: a win or a loss counted, and the
// margins kept when they beat the saved ones. The record is saved.
void recordResult(const vs_match::MatchState& match, double points);

}  // namespace vs_record
