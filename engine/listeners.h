// An ordered list of callbacks addressed by handle. Adding or removing during
// a dispatch is safe: removed entries are skipped, added ones wait for the next
// dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

using ListenerId = std::uint64_t;

ListenerId nextListenerId();

template <typename F>
class ListenerList {
 public:
  ListenerId add(F fn) {
    ListenerId id = nextListenerId();
    entries_.push_back({id, std::move(fn), true});
    return id;
  }
  bool remove(ListenerId id) {
    for (auto& e : entries_) {
      if (e.id == id && e.live) {
        e.live = false;
        dirty_ = true;
        if (depth_ == 0) compact();
        return true;
      }
    }
    return false;
  }
  bool contains(ListenerId id) const {
    for (const auto& e : entries_)
      if (e.id == id && e.live) return true;
    return false;
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.live ? 1 : 0;
    return n;
  }
  bool empty() const { return size() == 0; }
  void clear() {
    for (auto& e : entries_) e.live = false;
    dirty_ = true;
    if (depth_ == 0) compact();
  }
  // Calls visit(fn) for each live entry present when the dispatch began, in
  // order; stops early when visit returns true. Returns whether it stopped.
  template <typename Visit>
  bool dispatch(Visit&& visit) {
    const std::size_t n = entries_.size();
    ++depth_;
    bool stopped = false;
    for (std::size_t i = 0; i < n && !stopped; ++i) {
      if (!entries_[i].live) continue;
      F fn = entries_[i].fn;  // a copy survives removal of the entry from inside the call
      stopped = visit(fn);
    }
    --depth_;
    if (depth_ == 0 && dirty_) compact();
    return stopped;
  }

 private:
  struct Entry {
    ListenerId id;
    F fn;
    bool live;
  };
  void compact() {
    std::erase_if(entries_, [](const Entry& e) { return !e.live; });
    dirty_ = false;
  }
  std::vector<Entry> entries_;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace eng
