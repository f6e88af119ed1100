// The page of an almanac category whose demo is still to come: its title and
// the note "not built", meeting the page contract like any page.
#pragma once

#include <memory>
#include <string>

#include "help/almanac_page.h"

namespace almanac_pages::unbuilt {

std::unique_ptr<almanac_page::PageModule> makeModule(const std::string& title);

}  // namespace almanac_pages::unbuilt
