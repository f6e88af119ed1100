#include "engine/input.h"

#include "engine/engine.h"
#include "engine/node.h"

namespace eng {

const char* phaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Ended:
      return "ended";
    case TouchPhase::Cancelled:
      return "cancelled";
  }
  return "unknown";
}

const char* systemEventName(SystemEvent e) {
  switch (e) {
    case SystemEvent::Start:
      return "applicationStart";
    case SystemEvent::Suspend:
      return "applicationSuspend";
    case SystemEvent::Resume:
      return "applicationResume";
    case SystemEvent::Exit:
      return "applicationExit";
  }
  return "unknown";
}

Input::Input() = default;
Input::~Input() = default;

ListenerId Input::addGlobalTouchListener(TouchListener fn) {
  return fn ? globals_.add(std::move(fn)) : 0;
}

void Input::removeGlobalTouchListener(ListenerId id) {
  globals_.remove(id);
}

void Input::setFocus(int id, Node* node) {
  if (!node || node->destroyed()) {
    focus_.erase(id);
    return;
  }
  focus_[id] = node->weak_from_this();
}

Node* Input::focus(int id) const {
  auto it = focus_.find(id);
  if (it == focus_.end()) return nullptr;
  auto n = it->second.lock();
  return n && !n->destroyed() ? n.get() : nullptr;
}

ListenerId Input::addKeyListener(KeyListener fn) {
  return fn ? keys_.add(std::move(fn)) : 0;
}

void Input::removeKeyListener(ListenerId id) {
  keys_.remove(id);
}

ListenerId Input::addAccelerometerListener(AccelListener fn) {
  return fn ? accel_.add(std::move(fn)) : 0;
}

void Input::removeAccelerometerListener(ListenerId id) {
  accel_.remove(id);
}

ListenerId Input::addSystemListener(SystemListener fn) {
  return fn ? system_.add(std::move(fn)) : 0;
}

void Input::removeSystemListener(ListenerId id) {
  system_.remove(id);
}

std::vector<Node*> Input::hitList(Node& root, double x, double y) {
  std::vector<Node*> out;
  if (!root.isVisible || root.destroyed()) return out;
  for (const Node* n = root.parent(); n; n = n->parent())
    if (!n->isVisible) return out;

  // Walk children from the top of the paint order down, building each matrix
  // from its parent's. `path` holds the groups above the current node and
  // whether each was already offered: offering climbs to the root, so the
  // first offered ancestor means all above it were offered too.
  struct Step {
    Node* group;
    bool offered;
  };
  std::vector<Step> path;
  const Vec2 p{x, y};

  auto offerLeafAndAncestors = [&](Node* leaf) {
    out.push_back(leaf);
    for (auto it = path.rbegin(); it != path.rend() && !it->offered; ++it) {
      it->offered = true;
      out.push_back(it->group);
    }
  };

  auto visit = [&](auto& self, Node& n, const Affine& world) -> void {
    if (n.kind() != NodeKind::Group) {
      if (n.boxUnder(world).contains(p.x, p.y) && n.hittable()) offerLeafAndAncestors(&n);
      return;
    }
    auto& g = static_cast<Group&>(n);
    // A clipped group takes no touch outside what it shows.
    if (g.clip()) {
      const Vec2 local = world.inverse().apply(p);
      if (!g.clip()->contains(local.x, local.y)) return;
    }
    path.push_back({&g, false});
    const auto& kids = g.children();
    for (std::size_t i = kids.size(); i-- > 0;) {
      Node& c = *kids[i];
      // A hidden group hides everything under it, hit-testable or not.
      if (c.kind() == NodeKind::Group && !c.isVisible) continue;
      self(self, c, world * c.localMatrix());
    }
    path.pop_back();
  };
  visit(visit, root, root.worldMatrix());
  return out;
}

TouchRecord Input::deliverTouch(Node& root, TouchEvent ev) {
  TouchRecord rec;
  rec.event = ev;
  if (ev.phase == TouchPhase::Began) {
    // With one finger at a time, a second finger goes unseen while the first
    // is down (and stays unseen, since its own beginning was dropped).
    if (!multitouch_)
      for (const auto& kv : active_)
        if (kv.first != ev.id) return last_ = rec;
    // A new touch under an old id: whatever held the old one has lost it.
    focus_.erase(ev.id);
    active_[ev.id] = Start{ev.x, ev.y};
  } else if (!active_.count(ev.id)) {
    return last_ = rec;  // a touch we never saw begin is not ours to route
  }
  const Start start = active_[ev.id];
  ev.xStart = start.x;
  ev.yStart = start.y;
  if (Engine::hasCurrent()) ev.time = Engine::current().nowMs();
  ev.target = nullptr;
  rec.event = ev;

  auto offer = [&](Node& n) {
    if (n.destroyed() || !n.hasTouchListeners()) return false;
    rec.offeredTo.push_back(&n);
    if (!n.dispatchTouch(ev)) return false;
    rec.claimedBy = &n;
    return true;
  };

  std::shared_ptr<Node> held;
  if (auto it = focus_.find(ev.id); it != focus_.end()) {
    held = it->second.lock();
    if (!held || held->destroyed()) {
      focus_.erase(it);
      held.reset();
    }
  }
  bool claimed = false;
  if (held) {
    // The focus holder alone sees the touch, wherever the finger is.
    claimed = offer(*held);
  } else {
    // Listeners may remove objects as we go; hold every candidate.
    const std::vector<Node*> hits = hitList(root, ev.x, ev.y);
    std::vector<std::shared_ptr<Node>> hold;
    hold.reserve(hits.size());
    for (Node* n : hits) hold.push_back(n->weak_from_this().lock());
    for (Node* n : hits)
      if ((claimed = offer(*n))) break;
  }
  if (!claimed) {
    rec.globalsRan = true;
    globals_.dispatch([&ev](TouchListener& fn) {
      fn(ev);
      return false;  // every global listener sees what no object took
    });
  }

  if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) {
    active_.erase(ev.id);
    focus_.erase(ev.id);
  }
  last_ = rec;
  return rec;
}

bool Input::deliverKey(const KeyEvent& ev) {
  return keys_.dispatch([&ev](KeyListener& fn) { return fn(ev); });
}

void Input::deliverAccel(const AccelEvent& ev) {
  accel_.dispatch([&ev](AccelListener& fn) {
    fn(ev);
    return false;
  });
}

void Input::deliverSystem(SystemEvent ev) {
  system_.dispatch([ev](SystemListener& fn) {
    fn(ev);
    return false;
  });
}

void Input::forgetNode(const Node* node) {
  std::erase_if(focus_, [node](const auto& kv) {
    auto n = kv.second.lock();
    return !n || n.get() == node;
  });
}

std::vector<int> Input::activeTouches() const {
  std::vector<int> ids;
  ids.reserve(active_.size());
  for (const auto& kv : active_) ids.push_back(kv.first);
  return ids;
}

}  // namespace eng
