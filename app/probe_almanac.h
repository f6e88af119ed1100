// veyra-probe's window on the almanac pages' formulas.
//
//   almanac-path X,Y X,Y ...   the Bezier path through these control points:
//                              {"length":L,"maxtime":ms}, the length as a page
//                              measures a Darkmite's walk and its walk time
//   almanac-flash R...         one {"r","white","black"} a line: the teleport
//                              flash's two alphas at each ratio of the flash
//
// Bad numbers exit 2 with a message.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

std::optional<int> runAlmanacProbe(const std::string& cmd, const std::vector<std::string>& args,
                                   std::ostream& out, std::ostream& err);

}  // namespace app
