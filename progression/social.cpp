/*
 * Resets both social modules before initialising the manager, then logs in again if the service
 * log holds an open session.
 */
#include "progression/social.h"

#include "foundation/servicelog.h"
#include "progression/fbmanager.h"
#include "progression/socialbridge.h"
#include "progression/twittermgr.h"

namespace social {

void initializeForLaunch() {
  twittermgr::reset();
  fbmanager::reset();
  fbmanager::initialize();
  if (servicelog::loggedIn(socialbridge::SERVICE)) fbmanager::login();
}

}  // namespace social
