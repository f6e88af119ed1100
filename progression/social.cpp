#include "progression/social.h"

#include "progression/fbmanager.h"
#include "progression/twittermgr.h"

namespace social {

void initializeForLaunch() {
  twittermgr::reset();
  fbmanager::reset();
  fbmanager::initialize();
}

}  // namespace social
