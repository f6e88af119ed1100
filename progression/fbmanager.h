// The social-network manager. This build connects to nothing.
#pragma once

namespace fbmanager {

void initialize();

}  // namespace fbmanager
