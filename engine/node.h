// The display tree: nodes, groups and the stage.
//
// Parents own their children. Local transform of a node:
//   T(x, y) * R(rotation) * S(xScale, yScale) * T(-anchorX * width, -anchorY * height)
// where the last factor applies to leaves only (groups pivot on their origin).
// Rotation is in degrees, 0 up, positive clockwise on screen.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geom.h"
#include "engine/input.h"
#include "engine/listeners.h"

namespace eng {

class Group;

enum class NodeKind { Group, Rect, Circle, Line, Image, Sprite, Text };
const char* kindName(NodeKind k);  // "group", "rect", ...

enum class BlendMode { Normal, Add };

class Node : public std::enable_shared_from_this<Node> {
 public:
  explicit Node(NodeKind kind) : kind_(kind) {}
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  double x = 0, y = 0;
  double rotation = 0;
  double xScale = 1, yScale = 1;
  double alpha = 1;
  // Pivot of leaves, as fractions of width and height; 0.5, 0.5 is the centre.
  double anchorX = 0.5, anchorY = 0.5;
  // Display size of a leaf in local units (before scale). Groups keep 0.
  double width = 0, height = 0;
  bool isVisible = true;
  // Takes touches even when fully transparent.
  bool isHitTestable = false;
  BlendMode blend = BlendMode::Normal;
  // A free text label (the scene manager writes one on stage children).
  std::string tag;
  // Game back-references hung on the object.
  std::any user;

  NodeKind kind() const { return kind_; }
  Group* parent() const { return parent_; }
  bool destroyed() const { return destroyed_; }
  std::shared_ptr<Node> self() { return shared_from_this(); }

  void setScale(double s) { xScale = yScale = s; }
  void setAnchor(RefPoint p);
  void toFront();
  void toBack();
  // Removes the node and its subtree from the tree, drops their listeners and
  // touch focus; their tweens stop silently. Safe to call twice.
  void removeSelf();
  // removeSelf() on each, but every parent's list is closed up once for all
  // of its children that go, not once for each: a layer of hundreds of
  // particles that drops a dozen a frame shifts its list once.
  static void removeAll(const std::vector<std::shared_ptr<Node>>& nodes);

  ListenerId addTouchListener(TouchListener fn);
  void removeTouchListener(ListenerId id);
  bool hasTouchListeners() const { return !touch_.empty(); }
  // Offers the event to this node's listeners; true when one took it.
  bool dispatchTouch(const TouchEvent& ev);

  // Inline: the renderer's walk builds one for every node it visits.
  Affine localMatrix() const {
    Affine m = rotation == 0 ? Affine{} : Affine::rotate(rotation);
    m.a *= xScale;
    m.b *= xScale;
    m.c *= yScale;
    m.d *= yScale;
    double ox = 0, oy = 0;
    // Groups pivot on their origin and lines on their first point; every
    // other leaf pivots on its anchor.
    if (kind_ != NodeKind::Group && kind_ != NodeKind::Line) {
      ox = anchorX * width;
      oy = anchorY * height;
    }
    m.tx = x - (m.a * ox + m.c * oy);
    m.ty = y - (m.b * ox + m.d * oy);
    return m;
  }
  Affine worldMatrix() const;  // local to content
  Vec2 localToContent(Vec2 p) const;
  Vec2 contentToLocal(Vec2 p) const;
  // Axis-aligned box of the node on screen (content units); for a group the
  // union over its visible descendants. Empty for an empty group.
  virtual Box contentBounds() const;
  // The leaf's own box carried by `world` (its local-to-content matrix), as an
  // axis-aligned box. Tree walks that build matrices top-down use it to skip
  // worldMatrix() per node.
  Box boxUnder(const Affine& world) const;
  // Visible here and in every ancestor.
  bool effectivelyVisible() const;
  double effectiveAlpha() const;
  // The alpha that is drawn: `alpha` held within [0, 1] (NaN draws nothing),
  // so a fade that overshoots never brightens what lies under it.
  double drawnAlpha() const {
    if (!(alpha > 0)) return 0;
    return alpha < 1 ? alpha : 1;
  }
  // Could a touch land on this node: visible up the tree and either alpha > 0
  // or hit-testable. Groups never count as hit themselves.
  bool hittable() const;

  // Engine-internal: where a renderer keeps what it drew this leaf with, so
  // that the next frame need not look it up by name. Valid only while the
  // stamp is that renderer's current one.
  struct DrawNote {
    std::uint64_t stamp = 0;
    void* entry = nullptr;
  };
  DrawNote& drawNote() const { return drawNote_; }

 protected:
  // The leaf's own box in local units (before its local matrix' anchor shift is
  // undone): (0, 0) to (width, height) by default.
  virtual Box localBox() const;
  virtual void onDestroy() {}

 private:
  friend class Group;
  // What removing does once the node is out of its parent's list.
  void takeDown();
  NodeKind kind_;
  Group* parent_ = nullptr;
  bool destroyed_ = false;
  bool leaving_ = false;  // in a removeAll() whose parents' lists are not closed up yet
  ListenerList<TouchListener> touch_;
  mutable DrawNote drawNote_;
};

class Group : public Node {
 public:
  Group() : Node(NodeKind::Group) {}
  ~Group() override;
  static std::shared_ptr<Group> make(Group* parent = nullptr);

  // Appends on top; a node that has a parent is moved out of it first.
  void insert(const std::shared_ptr<Node>& child);
  // Inserts at a 0-based index (clamped), taking that place in the paint order.
  void insert(std::size_t index, const std::shared_ptr<Node>& child);
  std::size_t numChildren() const { return children_.size(); }
  const std::shared_ptr<Node>& child(std::size_t i) const { return children_.at(i); }
  const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
  std::ptrdiff_t indexOf(const Node* child) const;

  // Clips the group's content to a rectangle given in the group's own local
  // units (it follows the group's transform).
  void setClip(Box localRect) { clip_ = localRect; }
  void clearClip() { clip_.reset(); }
  const std::optional<Box>& clip() const { return clip_; }
  // Clips to the opaque bounds of a mask picture centred at (mx, my) in local
  // units and scaled by (msx, msy).
  void setMask(const std::string& maskImagePath, double mx = 0, double my = 0, double msx = 1,
               double msy = 1);

  Box contentBounds() const override;

 protected:
  void onDestroy() override;

 private:
  friend class Node;
  void detach(Node* child);
  std::vector<std::shared_ptr<Node>> children_;
  std::optional<Box> clip_;
};

// The root of the display tree of the current engine. Objects made with no
// parent go on top of it.
Group& stage();
// Parent to use for a new object: the given one, or the stage when null.
Group& parentOrStage(Group* parent);

// Moves `node` so that the named point of its current content bounds lands on
// (px, py) in its parent's coordinates. Placement only: the pivot stays.
void placeByBounds(Node& node, RefPoint point, double px, double py);

// Walks the tree depth first in paint order.
template <typename Fn>
void walkTree(Node& node, Fn&& fn) {
  fn(node);
  if (node.kind() == NodeKind::Group) {
    auto& g = static_cast<Group&>(node);
    for (std::size_t i = 0; i < g.numChildren(); ++i) walkTree(*g.child(i), fn);
  }
}

}  // namespace eng
