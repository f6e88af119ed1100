// Console diagnostics. Lines go to standard output (unbuffered) and are kept
// in memory for tests.
#pragma once

#include <string>
#include <vector>

namespace eng {

void logLine(const std::string& line);
const std::vector<std::string>& loggedLines();
void clearLoggedLines();
void setLogEcho(bool toStdout);

}  // namespace eng
