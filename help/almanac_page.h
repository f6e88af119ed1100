// What an almanac page is to the almanac screen, and where the screen finds
// the pages.
//
// A page is the module "almanac_pages." + its category id. The screen loads
// a page module at the first opening of its category and keeps it for the
// rest of the run (the scene manager unloads scene modules only), so a page
// module's own state outlives its pages, and create() builds all the state
// of one opening. The page is a display group laid out in canvas coordinates
// as if it stood at the canvas origin: the screen moves it and sets its
// alpha, the page places nothing of itself. The screen calls tick(dt) every
// frame while the page is open and not closing, and r_destroy() once, when
// the close has ended; r_destroy ends everything the page started (its
// tweens and delays, listeners, sound loops, the lists it filled in other
// modules) and removes the group. The screen reads nothing else of a page
// but what the checks read, and a page calls nothing of the screen.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/node.h"

namespace totem_kit {
class TotemKit;
}

namespace almanac_page {

inline constexpr const char* MODULE_PREFIX = "almanac_pages.";

class Page : public eng::Group {
 public:
  virtual void tick(double dt) = 0;
  // Runs once; a second call does nothing.
  void r_destroy();
  bool destroyed() const { return destroyed_; }

  // What the checks see of the page: its fields in --trace help, and the
  // script's `place` lines.
  virtual nlohmann::ordered_json traceRecord() const { return nullptr; }
  // Makes the creature a `place` line asks for; false (with a log line)
  // when this page has no such kind.
  virtual bool place(const nlohmann::json& line);
  // Applies a script line by name ("set_light", "set_radius"); false (with
  // a log line) when this page takes no such line.
  // The totem kit the page runs, whose aura loops the checks read; none on
  // most pages.
  virtual const totem_kit::TotemKit* totemKit() const { return nullptr; }
  virtual bool scriptLine(const std::string& name, const nlohmann::json& line);

 protected:
  // The page's own end: cancel its work and empty what it filled elsewhere.
  virtual void destroyParts() {}

 private:
  bool destroyed_ = false;
};

// One loaded page module: its state, and new() for each opening.
class PageModule {
 public:
  virtual ~PageModule() = default;
  virtual std::shared_ptr<Page> create() = 0;
};

using ModuleFactory = std::function<std::unique_ptr<PageModule>()>;

// The category ids that have a page module, in registration order.
std::vector<std::string> registeredIds();
bool hasPage(const std::string& id);
// The module of the category, loaded at its first use and kept for the
// rest of the run; null for an unknown id.
PageModule* module(const std::string& id);
bool isLoaded(const std::string& id);
// Drops every loaded module (a new run in tests).
void unloadAll();

}  // namespace almanac_page
