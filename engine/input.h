// Touches, keys, tilt and application events, and their routing.
//
// A touch goes first to the display objects under it, topmost first, each
// listener saying whether it took the touch; only when none took it do the
// global touch listeners see it. A touch with focus goes to its focus object
// only (then to the global listeners if that object declines).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/listeners.h"

namespace eng {

class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
const char* phaseName(TouchPhase p);  // "began", "moved", "ended", "cancelled"

struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  int id = 0;                  // one per finger; the desktop mouse is 0
  double x = 0, y = 0;         // content coordinates
  double xStart = 0, yStart = 0;  // where this touch began
  double time = 0;             // engine clock, ms
  Node* target = nullptr;      // the object whose listener is being called (null for globals)
};

// Returns true to take (claim) the touch.
using TouchListener = std::function<bool(const TouchEvent&)>;

enum class KeyPhase { Down, Up };
struct KeyEvent {
  std::string keyName;  // "back" for the Android back key (Escape on a desktop)
  KeyPhase phase = KeyPhase::Down;
};
using KeyListener = std::function<bool(const KeyEvent&)>;  // true = consumed

// Gravity in g units, device axes.
struct AccelEvent {
  double xGravity = 0, yGravity = 0, zGravity = 0;
};
using AccelListener = std::function<void(const AccelEvent&)>;

enum class SystemEvent { Start, Suspend, Resume, Exit };
const char* systemEventName(SystemEvent e);  // "applicationStart", ...
using SystemListener = std::function<void(SystemEvent)>;

// Which handler took one routed touch, for tests and diagnostics.
struct TouchRecord {
  TouchEvent event;
  std::vector<const Node*> offeredTo;  // in order
  const Node* claimedBy = nullptr;
  bool globalsRan = false;
};

class Input {
 public:
  Input();
  ~Input();

  // --- used by game code
  ListenerId addGlobalTouchListener(TouchListener fn);
  void removeGlobalTouchListener(ListenerId id);
  // Sends every later event of touch `id` to `node` only; null releases it.
  void setFocus(int id, Node* node);
  Node* focus(int id) const;
  void setMultitouch(bool on) { multitouch_ = on; }
  bool multitouch() const { return multitouch_; }

  ListenerId addKeyListener(KeyListener fn);
  void removeKeyListener(ListenerId id);
  ListenerId addAccelerometerListener(AccelListener fn);
  void removeAccelerometerListener(ListenerId id);
  ListenerId addSystemListener(SystemListener fn);
  void removeSystemListener(ListenerId id);

  // --- used by the engine and its backends
  // Routes one touch through `root` (the stage) at once. Phase and id come
  // from the caller; xStart/yStart/time are filled in here.
  TouchRecord deliverTouch(Node& root, TouchEvent ev);
  bool deliverKey(const KeyEvent& ev);  // true when a listener consumed it
  void deliverAccel(const AccelEvent& ev);
  void deliverSystem(SystemEvent ev);
  // Called when a node is destroyed: releases any focus it holds.
  void forgetNode(const Node* node);
  // Touches currently down (id -> start point), for cancelling on suspend.
  std::vector<int> activeTouches() const;

  // The objects a touch at (x, y) would be offered to, in order.
  static std::vector<Node*> hitList(Node& root, double x, double y);

  const TouchRecord& lastTouch() const { return last_; }

 private:
  ListenerList<TouchListener> globals_;
  ListenerList<KeyListener> keys_;
  ListenerList<AccelListener> accel_;
  ListenerList<SystemListener> system_;
  std::map<int, std::weak_ptr<Node>> focus_;
  struct Start {
    double x, y;
  };
  std::map<int, Start> active_;
  bool multitouch_ = false;
  TouchRecord last_;
};

}  // namespace eng
