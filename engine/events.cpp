#include "engine/events.h"

#include "engine/engine.h"

namespace eng {

ListenerId Events::add(const std::string& name, EventListener fn) {
  // An empty callback would throw at the first dispatch.
  if (!fn) return 0;
  return byName_[name].add(std::move(fn));
}

void Events::remove(ListenerId id) {
  // Lists stay in the map once made: a dispatch may be walking the one that
  // empties, and a name that was used once is likely to be used again.
  for (auto& [name, list] : byName_)
    if (list.remove(id)) return;
}

void Events::dispatch(Event ev) {
  auto it = byName_.find(ev.name);
  if (it == byName_.end()) return;
  // Listeners may add or remove listeners, of this name or another; the list
  // handles both and map entries never move.
  it->second.dispatch([&ev](EventListener& fn) {
    fn(ev);
    return false;
  });
}

std::size_t Events::count(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? 0 : it->second.size();
}

Events& events() {
  return Engine::current().events();
}

}  // namespace eng
