/*
 * Finds a display name by a linear, case-sensitive table scan.
 */
#include "foundation/strdb.h"

namespace strdb {

std::optional<std::string_view> get(std::string_view key) {
  for (const auto& [k, text] : entries)
    if (k == key) return text;
  return std::nullopt;
}

}  // namespace strdb
