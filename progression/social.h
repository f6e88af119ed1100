// The social modules' step of the start-up: the social-network manager and
// the micro-blog poster come back to their state at load (a launch in the
// same process starts as fresh as a new process), then the manager
// initialises. A player whose session is still open (the stand-in starts
// logged in) has it reopened, as the network's own kit does at launch.
#pragma once

namespace social {

void initializeForLaunch();

}  // namespace social
