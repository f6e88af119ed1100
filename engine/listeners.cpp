#include "engine/listeners.h"

#include <atomic>

namespace eng {

ListenerId nextListenerId() {
  // One sequence for every list, so a handle never names an entry of another
  // list by accident; 0 stays free to mean "no listener".
  static std::atomic<ListenerId> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace eng
