#include "engine/native.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "engine/text.h"

extern char** environ;

namespace eng {

namespace {

// Addresses the game opens are store and web pages. Anything else (a local
// file, a script, a word xdg-open would read as an option) is refused.
bool openableAddress(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kSchemes[] = {"http", "https", "mailto", "market", "itms", "itms-apps"};
  if (std::none_of(std::begin(kSchemes), std::end(kSchemes),
                   [&scheme](const char* s) { return scheme == s; }))
    return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Children of earlier opens that have finished, so none lingers as a zombie.
void reapOpeners(std::vector<pid_t>& running) {
  std::erase_if(running, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// --- the alert's look, in canvas units
constexpr double kPanelW = 520;
constexpr double kPad = 28;
constexpr double kGap = 18;
constexpr double kTitleSize = 32;
constexpr double kMessageSize = 24;
constexpr double kButtonSize = 26;
constexpr double kButtonH = 64;
constexpr double kButtonGap = 16;
constexpr const char* kTitleFont = "MondaBold";
constexpr const char* kBodyFont = "Monda";

void setButtonLit(Rect& r, bool lit) {
  if (lit)
    r.setFillColor(96, 96, 132);
  else
    r.setFillColor(58, 58, 80);
}

// Breaks `text` into lines no wider than `maxW` at word boundaries; its own
// line breaks stay. A word wider than the line gets a line of its own.
std::string wrapToWidth(const std::string& text, const std::string& font, double size,
                        double maxW) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      std::size_t next = paragraph.find(' ', pos);
      if (next == std::string::npos) next = paragraph.size();
      const std::string word = paragraph.substr(pos, next - pos);
      pos = next + 1;
      if (word.empty()) continue;
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (!line.empty() && measureWidth(font, size, candidate) > maxW) {
        out += line + "\n";
        line = word;
      } else {
        line = candidate;
      }
    }
    out += line;
    if (end == text.size()) break;
    out += "\n";
    start = end + 1;
  }
  return out;
}

// Dims everything, margins included, and stands under every touch. It spans
// three screens so a window made larger later stays covered.
std::shared_ptr<Rect> makeDimLayer(Group* g) {
  const Screen screen = Engine::hasCurrent() ? Engine::current().screen() : Screen{};
  auto dim =
      Rect::makeFromEdges(g, screen.originX - screen.viewableW, screen.originY - screen.viewableH,
                          3 * screen.viewableW, 3 * screen.viewableH);
  dim->setFillColor(0, 0, 0);
  dim->alpha = 0.6;
  return dim;
}

// A button's face and label, centred at (x, y); the caller makes it answer.
std::shared_ptr<Rect> makeButton(Group* g, const std::string& label, double x, double y, double w) {
  auto button = Rect::make(g, x, y, w, kButtonH);
  setButtonLit(*button, false);
  button->setStrokeColor(150, 150, 190);
  button->strokeWidth = 2;
  auto text = Text::make(g, label, x, y, kBodyFont, kButtonSize);
  text->setFillColor(255, 255, 255);
  return button;
}

}  // namespace

// ---------------------------------------------------------------- DesktopHost

void DesktopHost::openURL(const std::string& url) {
  static std::vector<pid_t> running;
  reapOpeners(running);
  if (!openableAddress(url)) {
    logLine("[NATIVE] refused to open \"" + url + "\"");
    return;
  }
  // The address goes as one argument to xdg-open itself; no shell ever reads it.
  std::string program = "xdg-open";
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (err != 0) {
    logLine("[NATIVE] cannot start xdg-open for " + url);
    return;
  }
  running.push_back(pid);
}

void DesktopHost::vibrate() {
  logLine("[NATIVE] vibrate");
}

void DesktopHost::setIdleTimer(bool enabled) {
  // The desktop's screen saver plays the part of the phone's idle timer.
  if (enabled)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
  logLine(std::string("[NATIVE] idle timer ") + (enabled ? "on" : "off"));
}

void DesktopHost::setStatusBarHidden(bool hidden) {
  logLine(std::string("[NATIVE] status bar ") + (hidden ? "hidden" : "shown"));
}

// ---------------------------------------------------------------- Native

struct Native::Open {
  std::size_t index = 0;  // into alerts_
  AlertCallback cb;
  std::shared_ptr<Group> group;
  std::vector<std::weak_ptr<Rect>> buttons;
  int pressed = 0;  // the button a finger went down on, 1-based
};

Native::Native(NativeHost& host, Group& overlay) : host_(host), overlay_(overlay) {}

Native::~Native() {
  // Nobody is left to answer.
  for (auto& o : open_)
    if (o->group) o->group->removeSelf();
}

int Native::showAlert(const std::string& title, const std::string& message,
                      const std::vector<std::string>& buttons, AlertCallback cb) {
  AlertRecord rec;
  rec.title = title;
  rec.message = message;
  // An alert without buttons gets the platform's own, so it can be closed.
  rec.buttons = buttons.empty() ? std::vector<std::string>{"OK"} : buttons;
  alerts_.push_back(rec);
  const std::size_t index = alerts_.size() - 1;

  auto open = std::make_unique<Open>();
  open->index = index;
  open->cb = std::move(cb);
  open->group = Group::make(&overlay_);
  Group* g = open->group.get();

  auto dim = makeDimLayer(g);
  // This alert's open entry, or null once it is answered.
  auto find = [this, index]() -> Open* {
    for (auto& o : open_)
      if (o->index == index) return o.get();
    return nullptr;
  };
  // A finger that comes up anywhere lets go of the button it pressed.
  auto release = [](Open& o) {
    o.pressed = 0;
    for (auto& b : o.buttons)
      if (auto r = b.lock()) setButtonLit(*r, false);
  };
  dim->addTouchListener([find, release](const TouchEvent& e) {
    if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled)
      if (Open* o = find()) release(*o);
    return true;
  });

  const double innerW = kPanelW - 2 * kPad;
  const std::string body = wrapToWidth(message, kBodyFont, kMessageSize, innerW);
  auto titleText = Text::make(g, title, 0, 0, kTitleFont, kTitleSize);
  auto bodyText = Text::make(g, body, 0, 0, kBodyFont, kMessageSize);
  const double bodyH = body.empty() ? 0 : bodyText->height;
  const double panelH =
      kPad + titleText->height + kGap + bodyH + (bodyH > 0 ? kGap : 0) + kButtonH + kPad;
  const double cx = Screen::kContentW / 2, cy = Screen::kContentH / 2;
  const double top = cy - panelH / 2;

  auto panel = Rect::make(g, cx, cy, kPanelW, panelH);
  panel->setFillColor(26, 26, 38);
  panel->setStrokeColor(130, 130, 170);
  panel->strokeWidth = 2;
  // The panel goes under the texts made before it.
  g->insert(1, panel);
  titleText->x = cx;
  titleText->y = top + kPad + titleText->height / 2;
  titleText->setFillColor(255, 255, 255);
  bodyText->x = cx;
  bodyText->y = top + kPad + titleText->height + kGap + bodyH / 2;
  bodyText->setFillColor(220, 220, 228);

  const std::size_t n = rec.buttons.size();
  const double buttonW =
      (innerW - kButtonGap * static_cast<double>(n - 1)) / static_cast<double>(n);
  const double buttonY = top + panelH - kPad - kButtonH / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const double bx =
        cx - innerW / 2 + buttonW / 2 + static_cast<double>(i) * (buttonW + kButtonGap);
    auto button = makeButton(g, rec.buttons[i], bx, buttonY, buttonW);
    const int answer = static_cast<int>(i) + 1;
    std::weak_ptr<Rect> weak = button;
    button->addTouchListener([this, index, answer, weak, find, release](const TouchEvent& e) {
      Open* o = find();
      if (!o) return true;
      if (e.phase == TouchPhase::Began) {
        o->pressed = answer;
        if (auto r = weak.lock()) setButtonLit(*r, true);
      } else if (e.phase == TouchPhase::Ended && o->pressed == answer) {
        // Answered only by a finger that went down and came up on this
        // button, not by one that was already down when the alert opened.
        closeAlert(index, answer);
      } else if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
        release(*o);
      }
      return true;
    });
    open->buttons.push_back(weak);
  }
  open_.push_back(std::move(open));
  return static_cast<int>(index);
}

bool Native::answerAlert(int buttonIndex) {
  if (open_.empty()) return false;
  const std::size_t index = open_.back()->index;
  if (buttonIndex < 0 || buttonIndex > static_cast<int>(alerts_[index].buttons.size()))
    return false;
  closeAlert(index, buttonIndex);
  return true;
}

bool Native::alertOpen() const {
  return !open_.empty();
}

void Native::closeAlert(std::size_t index, int answer) {
  auto it = std::find_if(open_.begin(), open_.end(),
                         [index](const auto& o) { return o->index == index; });
  if (it == open_.end()) return;
  // Out of the list before the callback runs: it may open the next alert.
  std::unique_ptr<Open> done = std::move(*it);
  open_.erase(it);
  alerts_[index].answer = answer;
  if (done->group) done->group->removeSelf();
  if (done->cb) done->cb(answer);
}

void Native::openURL(const std::string& url) {
  calls_.push_back({"openURL", url});
  if (!openableAddress(url)) {
    logLine("[NATIVE] refused to open \"" + url + "\"");
    return;
  }
  host_.openURL(url);
}

void Native::vibrate() {
  calls_.push_back({"vibrate", ""});
  host_.vibrate();
}

void Native::setIdleTimer(bool enabled) {
  calls_.push_back({"idleTimer", enabled ? "on" : "off"});
  host_.setIdleTimer(enabled);
}

void Native::setStatusBarHidden(bool hidden) {
  calls_.push_back({"statusBar", hidden ? "hidden" : "shown"});
  host_.setStatusBarHidden(hidden);
}

void Native::requestExit() {
  calls_.push_back({"exit", ""});
  exitRequested_ = true;
}

Native& native() {
  return Engine::current().native();
}

}  // namespace eng
