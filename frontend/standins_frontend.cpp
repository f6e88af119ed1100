#include "frontend/standins_frontend.h"

#include "engine/image.h"
#include "engine/log.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/standin_scene.h"
#include "foundation/userdata.h"
#include "foundation/veyra_ui.h"

namespace standins_frontend {

void openAddress(const std::string& url) {
  serviceLog({{"service", "web"}, {"call", "open"}, {"url", url}});
  eng::logLine("[WEB] open " + url);
}

}  // namespace standins_frontend
