// The application-wide dispatcher of named events.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/listeners.h"

namespace eng {

// Sent by the engine when the window's size changes (data and object empty);
// Engine::screen() already holds the new letterbox.
inline constexpr const char* RESIZE_EVENT = "resize";

struct Event {
  std::string name;
  nlohmann::json data;
  std::any object;  // typed payloads such as the peer object
};
using EventListener = std::function<void(const Event&)>;

class Events {
 public:
  ListenerId add(const std::string& name, EventListener fn);
  void remove(ListenerId id);
  // Runs the listeners of ev.name synchronously, in registration order.
  void dispatch(Event ev);
  std::size_t count(const std::string& name) const;

 private:
  std::map<std::string, ListenerList<EventListener>> byName_;
};

Events& events();

}  // namespace eng
