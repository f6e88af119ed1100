#include "game_nightfarer_variant/evsun_vs_rules.h"

#include <memory>

#include "foundation/userdata.h"
#include "game_nightfarer/evsun_rules.h"
#include "gameplay/totem_kit.h"
#include "gameplay/tutpopups.h"

namespace evsun_vs_rules {

using screen_maingame_evsun::Rules;

namespace {

bool finishedNow(std::optional<rtimer>& timer, double dt) {
  if (!timer) return false;
  timer->tick(dt);
  if (!timer->isFinished()) return false;
  timer.reset();
  return true;
}

}  // namespace

ingame_counters::Schema counterSchema() {
  using ingame_counters::Field;
  using ingame_counters::Number;
  ingame_counters::Schema s;
  s.mode = screen_maingame_evsun::MODE_KEY;
  s.withMode = false;
  for (const char* name :
       {"kills", "tap_kills", "flick_kills", "slash_kills", "max_radius", "max_pause_time",
        "lvl4_tap_kills", "lvl0_tap_kills", "light_absorbed", "max_time_without_absorbing_light"})
    s.fields.push_back(Field{name, Number::Real});
  // The panel counts the photons up from what the crediting wrote.
  s.late = {"photons_gained_base", "photons_gained_bonus"};
  return s;
}

void applyGodMode(Rules& r) {
  r.contactDamage = [](double radius, int) { return radius; };
  r.moteGrowth = [](double t) { return evsun_rules::moteGrowth(t) - GOD_MODE_MOTE_CUT; };
  r.gainsLife = false;
}

void applyKestoMode(Rules& r) {
  r.debugTotemRow = true;
  r.restoreRadiusAfterContact = true;
  r.kit.raspcoreGrowth = 0;
}

Rules rules() {
  Rules r = Rules::evsun();
  r.counterSchema = counterSchema();
  r.tutorialSequence.clear();
  r.tutorialPlan = [] { return std::make_unique<GatedCards>(); };
  r.level0Feeds = true;
  r.readsParams = false;
  r.trickles = false;
  r.hudEveryFrame = false;
  r.tintedTrail = false;
  r.kit = totem_kit::Config::variant();

  r.pause.menuStartIdx = MENU_STARTIDX;
  r.pause.countsPauses = false;
  r.pause.missionsItem = false;
  r.pause.countdownLook = pause_flow::CountdownLook::Plain;

  // No missions, no restore record, no social post, no visit time; the
  // deaths are not counted. The one save at the end of the crediting keeps
  // every total it added, whichever way the run ended.
  r.end.menuStartIdx = MENU_STARTIDX;
  r.end.countsVisitTime = false;
  r.end.updatesMissions = false;
  r.end.postsNewBestTime = false;
  r.end.writesRestoreRecord = false;
  r.end.additions = {{"tap_killed", "tap_kills"},
                     {"flick_killed", "flick_kills"},
                     {"slash_killed", "slash_kills"}};

  if (GOD_MODE) applyGodMode(r);
  if (KESTO_MODE) applyKestoMode(r);
  return r;
}

GatedCards::GatedCards() {
  if (misc_get(tutpopups::FLAG_PAUSE) != 1) pauseCard_ = rtimer::create(PAUSE_CARD_MS);
  if (misc_get(tutpopups::flagOf("evsun")) != 1)
    evsunCard_ = rtimer::create(tutpopups::SEQUENCE_DELAY_MS);
}

void GatedCards::tick(screen_maingame_evsun::EvsunGame& g, double dt) {
  const bool pauseDue = finishedNow(pauseCard_, dt);
  const bool evsunDue = finishedNow(evsunCard_, dt);
  if (pauseDue) {
    tutpopups::showPauseTutorialPopup(&g);
    // The other card, due in the same frame, waits for the next running one.
    if (evsunDue) evsunCard_ = rtimer::create(0);
    return;
  }
  if (evsunDue) tutpopups::showEvsunTutorialPopup(&g);
}

}  // namespace evsun_vs_rules
