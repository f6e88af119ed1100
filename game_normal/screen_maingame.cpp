#include "game_normal/screen_maingame.h"

#include "game_normal/maingame.h"

namespace screen_maingame {

namespace {

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override {
    return maingame::MainGame::create(params);
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_maingame
