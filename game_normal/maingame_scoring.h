// The game screen's side of the field's kills: each kill counted (with the
// saved flags it may earn), its points as the light's radius times its
// factor, the best tap of the game, and the finger that cut ten Tendrils.
// The touch and explosion passes hand it to the field's passes.
#pragma once

#include "gameplay/kill_sink.h"

namespace game_screen {
class GameScreen;
}

namespace maingame {

class ScoringSink final : public kill_sink::KillSink {
 public:
  explicit ScoringSink(game_screen::GameScreen& g) : g_(g) {}
  void registerKill(const std::string& kind, std::optional<int> lvl) override;
  void addMultPoint(double factor) override;
  void tapKilled(int darkmites) override;
  void fingerCut(int cuts) override;
  void handKill(const std::string& kind, int value) override;

 private:
  game_screen::GameScreen& g_;
};

}  // namespace maingame
