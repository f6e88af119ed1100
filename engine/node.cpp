#include "engine/node.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/resources.h"

namespace eng {

const char* kindName(NodeKind k) {
  switch (k) {
    case NodeKind::Group:
      return "group";
    case NodeKind::Rect:
      return "rect";
    case NodeKind::Circle:
      return "circle";
    case NodeKind::Line:
      return "line";
    case NodeKind::Image:
      return "image";
    case NodeKind::Sprite:
      return "sprite";
    case NodeKind::Text:
      return "text";
  }
  return "node";
}

// ---------------------------------------------------------------- Node

Node::~Node() = default;

void Node::setAnchor(RefPoint p) {
  const Vec2 f = refPointFraction(p);
  anchorX = f.x;
  anchorY = f.y;
}

void Node::toFront() {
  if (parent_) parent_->insert(self());
}

void Node::toBack() {
  if (parent_) parent_->insert(0, self());
}

void Node::removeSelf() {
  if (destroyed_) return;
  // The parent may hold the last reference; stay alive until the subtree is
  // taken down.
  auto keep = weak_from_this().lock();
  if (parent_) parent_->detach(this);
  takeDown();
}

void Node::takeDown() {
  destroyed_ = true;
  touch_.clear();
  if (Engine::hasCurrent()) Engine::current().input().forgetNode(this);
  onDestroy();
}

void Node::removeAll(const std::vector<std::shared_ptr<Node>>& nodes) {
  std::vector<Group*> parents;
  for (const auto& n : nodes) {
    if (!n || n->destroyed_ || !n->parent_ || n->leaving_) continue;
    n->leaving_ = true;
    if (std::find(parents.begin(), parents.end(), n->parent_) == parents.end())
      parents.push_back(n->parent_);
  }
  for (Group* g : parents)
    std::erase_if(g->children_, [](const std::shared_ptr<Node>& c) {
      if (!c->leaving_) return false;
      c->leaving_ = false;
      c->parent_ = nullptr;
      return true;
    });
  // `nodes` holds each one alive while its subtree is taken down.
  for (const auto& n : nodes)
    if (n && !n->destroyed_) n->takeDown();
}

ListenerId Node::addTouchListener(TouchListener fn) {
  // A listener on a removed object would never run and could keep the object
  // alive through its own captures.
  if (destroyed_ || !fn) return 0;
  return touch_.add(std::move(fn));
}

void Node::removeTouchListener(ListenerId id) {
  touch_.remove(id);
}

bool Node::dispatchTouch(const TouchEvent& ev) {
  if (destroyed_ || touch_.empty()) return false;
  // A listener may remove this very object.
  auto keep = weak_from_this().lock();
  TouchEvent e = ev;
  e.target = this;
  return touch_.dispatch([&e](TouchListener& fn) { return fn(e); });
}

Affine Node::worldMatrix() const {
  Affine m = localMatrix();
  for (const Group* p = parent_; p; p = p->parent()) m = p->localMatrix() * m;
  return m;
}

Vec2 Node::localToContent(Vec2 p) const {
  return worldMatrix().apply(p);
}

Vec2 Node::contentToLocal(Vec2 p) const {
  return worldMatrix().inverse().apply(p);
}

Box Node::localBox() const {
  return Box{0, 0, width, height};
}

Box Node::boxUnder(const Affine& world) const {
  const Box lb = localBox();
  Box out;
  if (lb.empty()) return out;
  out.include(world.apply({lb.xMin, lb.yMin}));
  out.include(world.apply({lb.xMax, lb.yMin}));
  out.include(world.apply({lb.xMin, lb.yMax}));
  out.include(world.apply({lb.xMax, lb.yMax}));
  return out;
}

Box Node::contentBounds() const {
  return boxUnder(worldMatrix());
}

bool Node::effectivelyVisible() const {
  for (const Node* n = this; n; n = n->parent_)
    if (!n->isVisible) return false;
  return true;
}

double Node::effectiveAlpha() const {
  double a = 1;
  for (const Node* n = this; n; n = n->parent_) a *= n->drawnAlpha();
  return a;
}

bool Node::hittable() const {
  if (destroyed_ || kind_ == NodeKind::Group) return false;
  for (const Node* n = parent_; n; n = n->parent_)
    if (!n->isVisible) return false;
  // Hit-testable objects take touches whether hidden or transparent; a
  // hidden group above them still hides them.
  return (isVisible && alpha > 0) || isHitTestable;
}

// ---------------------------------------------------------------- Group

Group::~Group() {
  // Children someone else still holds outlive us as parentless objects.
  for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<Group> Group::make(Group* parent) {
  auto g = std::make_shared<Group>();
  parentOrStage(parent).insert(g);
  return g;
}

void Group::insert(const std::shared_ptr<Node>& child) {
  insert(children_.size(), child);
}

void Group::insert(std::size_t index, const std::shared_ptr<Node>& child) {
  if (!child) return;
  // `child` may be an element of the old parent's list, which detaching
  // erases; hold our own reference.
  std::shared_ptr<Node> keep = child;
  Node* c = keep.get();
  if (destroyed() || c->destroyed_) return;
  for (const Node* g = this; g; g = g->parent_)
    if (g == c) return;  // a group cannot go inside itself
  if (c->parent_) c->parent_->detach(c);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(keep));
  c->parent_ = this;
}

std::ptrdiff_t Group::indexOf(const Node* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

void Group::detach(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::shared_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  child->parent_ = nullptr;
  children_.erase(it);
}

void Group::setMask(const std::string& maskImagePath, double mx, double my, double msx,
                    double msy) {
  if (!Engine::hasCurrent()) return;
  Resources& res = Engine::current().resources();
  const ImageInfo info = res.imageInfo(maskImagePath);
  if (info.missing) {
    // Showing the content whole is the lesser harm than hiding it behind a
    // mask nobody can see; the missing picture is already logged.
    clearClip();
    return;
  }
  const Box opaque = res.opaqueBounds(maskImagePath);
  if (opaque.empty()) {
    setClip(Box{});  // a fully transparent mask shows nothing
    return;
  }
  // Picture pixels -> group units: the picture's centre sits on (mx, my).
  auto toLocal = [&](double px, double py) {
    return Vec2{mx + (px - info.w / 2.0) * msx, my + (py - info.h / 2.0) * msy};
  };
  Box clip;
  clip.include(toLocal(opaque.xMin, opaque.yMin));
  clip.include(toLocal(opaque.xMax, opaque.yMax));
  setClip(clip);
}

Box Group::contentBounds() const {
  Box out;
  // One top-down walk: each matrix is built once from its parent's.
  auto visit = [&out](auto& self, const Group& g, const Affine& world) -> void {
    for (const auto& c : g.children_) {
      if (!c->isVisible) continue;
      const Affine w = world * c->localMatrix();
      if (c->kind() == NodeKind::Group)
        self(self, static_cast<const Group&>(*c), w);
      else
        out.unite(c->boxUnder(w));
    }
  };
  visit(visit, *this, worldMatrix());
  return out;
}

void Group::onDestroy() {
  std::vector<std::shared_ptr<Node>> kids;
  kids.swap(children_);
  for (auto& k : kids) {
    k->parent_ = nullptr;
    k->removeSelf();
  }
}

// ---------------------------------------------------------------- free functions

Group& stage() {
  return Engine::current().stage();
}

Group& parentOrStage(Group* parent) {
  return parent ? *parent : stage();
}

void placeByBounds(Node& node, RefPoint point, double px, double py) {
  const Box b = node.contentBounds();
  if (b.empty()) {
    // Nothing to measure: the origin stands for the bounds.
    node.x = px;
    node.y = py;
    return;
  }
  const Vec2 f = refPointFraction(point);
  const Vec2 named{b.xMin + f.x * (b.xMax - b.xMin), b.yMin + f.y * (b.yMax - b.yMin)};
  // Moving the node moves its bounds rigidly, so the named point only needs
  // to travel, in the parent's units, from where it is to where it should be.
  const Affine toParent = node.parent() ? node.parent()->worldMatrix().inverse() : Affine{};
  const Vec2 now = toParent.apply(named);
  node.x += px - now.x;
  node.y += py - now.y;
}

}  // namespace eng
