#include "progression/fbmanager.h"

namespace fbmanager {

void initialize() {}

}  // namespace fbmanager
