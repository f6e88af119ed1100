// The rules of the second Vovaz Ozude screen: the Vovaz Ozude game with its
// two debug switches fixed on and the handful of ways it plays otherwise.
// The screen itself is the Vovaz Ozude one; everything here is a value it
// reads, or a small rule of this screen's own (its counter record, its two
// tutorial cards with their own gates).
#pragma once

#include <optional>

#include "foundation/rtimer.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/ingame_counters.h"

namespace evsun_vs_rules {

// The light-debug switch: hits, bullets and motes leave the light as it was,
// and nothing else makes it grow.
inline constexpr bool GOD_MODE = true;
// The aids switch: the totem debug row, the radius put back after every
// contact pass that changed it, and no Raspcore growth.
inline constexpr bool KESTO_MODE = true;

// The carousel page the main menu opens on when this screen leaves for it.
inline constexpr int MENU_STARTIDX = 3;
// Each absorbed mote gives this much less than in the Vovaz Ozude game.
inline constexpr double GOD_MODE_MOTE_CUT = 2;
// The pause card's gate, in ms of play; the Vovaz Ozude card's is the
// sequence's delay.
inline constexpr double PAUSE_CARD_MS = 2000;

// The whole rules record, the switches applied.
screen_maingame_evsun::Rules rules();
// Each switch's share of it.
void applyGodMode(screen_maingame_evsun::Rules& r);
void applyKestoMode(screen_maingame_evsun::Rules& r);

// Ten counters, no mode key and no totem or pause counts.
ingame_counters::Schema counterSchema();

// Two cards, each behind its own seen-flag and timer, both decided when the
// scene is built: the pause card once play has run 2000 ms in all, the
// Vovaz Ozude card at 50 ms. A card opens at most once per entry; the pause
// card is looked at first, and a frame opens no more than one.
class GatedCards : public screen_maingame_evsun::TutorialPlan {
 public:
  GatedCards();
  void tick(screen_maingame_evsun::EvsunGame& g, double dt) override;
  bool pauseArmed() const { return pauseCard_.has_value(); }
  bool evsunArmed() const { return evsunCard_.has_value(); }

 private:
  std::optional<rtimer> pauseCard_, evsunCard_;
};

}  // namespace evsun_vs_rules
