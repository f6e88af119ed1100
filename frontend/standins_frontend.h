// STAND-INS for pieces other work is building at the same time as the front
// end. Each has the name and signature of the real piece, says which it is,
// and goes when that piece lands; none of them is the real thing.
#pragma once

#include <memory>
#include <string>

namespace standins_frontend {

// Stand-in of the platform's open-address service as the social posting work
// logs it: {"service":"web","call":"open","url":...}; nothing is opened.
void openAddress(const std::string& url);

}  // namespace standins_frontend
