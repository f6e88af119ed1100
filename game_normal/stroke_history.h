// The strokes a finger draws on a game screen's play field. The stroke
// recogniser names each finished stroke; the game keeps the last ten names,
// and ten in the secret order raise a saved flag.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "foundation/lib_gesture.h"

namespace stroke_history {

inline const std::vector<std::string> THIRTY_LIVES = {
    "I", "I", "SwipeD", "SwipeD", "SwipeL", "SwipeR", "SwipeL", "SwipeR", "B", "A"};

// The stroke that the finger of an "ended" event has just finished, fed to
// the recogniser and read back at once: nothing when it names none. The
// background that calls this must let the touches through to the
// recogniser's own listener, which records the stroke's points.
std::optional<lib_gesture::Result> finishedStroke(const eng::TouchEvent& ev);

// A recognised stroke joins the history, which keeps the last ten oldest
// first; the ten of THIRTY_LIVES in order set the saved flag `thirtylives`.
void remember(std::vector<std::string>& history, const std::string& name);

}  // namespace stroke_history
