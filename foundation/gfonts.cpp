/*
 * Picks the font face names by platform name, compared exactly, case included.
 */
#include "foundation/gfonts.h"

#include "engine/engine.h"

namespace gfonts {

Fonts forPlatform(const std::string& platformName) {
  if (platformName == "Win") return {"Monda", "Monda"};
  if (platformName == "Android") return {"MondaRegular", "MondaBold"};
  return {"Monda-Regular", "Monda-Bold"};
}

Fonts fonts() {
  // Without a current engine, the default platform name in DeviceInfo decides.
  return forPlatform(eng::Engine::hasCurrent() ? eng::Engine::current().device().platformName
                                               : eng::DeviceInfo{}.platformName);
}

}  // namespace gfonts
