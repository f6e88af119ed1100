/*
 * Turns a category id into a page module and gives pages their shared ending. Modules are built
 * lazily: module() looks in a static map first and runs the id's factory only on a miss, so later
 * openings get the same module object. The base Page holds the teardown that runs once and default
 * handlers that log a line and refuse it.
 */
#include "help/almanac_page.h"

#include <map>

#include "engine/log.h"
#include "help/almanac_pages/enemies.h"
#include "help/almanac_pages/powerups.h"
#include "help/almanac_pages/rare_creatures.h"
#include "help/almanac_pages/totems.h"
#include "help/almanac_pages/versus_powerups.h"

namespace almanac_page {

void Page::r_destroy() {
  if (destroyed_) return;
  // Set before the teardown, so code reached from destroyParts() or removeSelf() already reads
  // destroyed() as true, and a nested call returns at once.
  destroyed_ = true;
  destroyParts();
  removeSelf();
}

bool Page::place(const nlohmann::json& line) {
  eng::logLine("veyra: this almanac page places nothing: " + line.dump());
  return false;
}

bool Page::scriptLine(const std::string& name, const nlohmann::json& line) {
  eng::logLine("veyra: this almanac page takes no " + name + " line: " + line.dump());
  return false;
}

namespace {

struct Entry {
  std::string id;
  ModuleFactory factory;
};

// The pages, by category id.
const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {"enemies", almanac_pages::enemies::makeModule},
      {"special", almanac_pages::special::makeModule},
      {"powerups", almanac_pages::powerups::makeModule},
      {"versus", almanac_pages::versus::makeModule},
      {"totems", [] { return almanac_pages::totems::makeModule(); }},
  };
  return entries;
}

std::map<std::string, std::unique_ptr<PageModule>>& loaded() {
  static std::map<std::string, std::unique_ptr<PageModule>> modules;
  return modules;
}

}  // namespace

std::vector<std::string> registeredIds() {
  std::vector<std::string> ids;
  for (const Entry& e : table()) ids.push_back(e.id);
  return ids;
}

bool hasPage(const std::string& id) {
  for (const Entry& e : table())
    if (e.id == id) return true;
  return false;
}

PageModule* module(const std::string& id) {
  auto& mods = loaded();
  if (auto it = mods.find(id); it != mods.end()) return it->second.get();
  for (const Entry& e : table()) {
    if (e.id != id) continue;
    auto m = e.factory();
    // Taken before the move empties m. The map owns the module, so this pointer holds until
    // unloadAll() clears the map.
    PageModule* raw = m.get();
    mods.emplace(id, std::move(m));
    return raw;
  }
  return nullptr;
}

bool isLoaded(const std::string& id) {
  return loaded().count(id) > 0;
}

void unloadAll() {
  loaded().clear();
}

}  // namespace almanac_page
