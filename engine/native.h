// Native services: alerts (drawn in-game, never blocking the loop), opening a
// web address, vibration, the idle timer, the status bar and quitting. Every
// call is recorded so tests can read it back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Group;

// Side effects outside the game; the headless backend's host does nothing.
class NativeHost {
 public:
  virtual ~NativeHost() = default;
  virtual void openURL(const std::string& url) = 0;
  virtual void vibrate() = 0;
  virtual void setIdleTimer(bool enabled) = 0;
  virtual void setStatusBarHidden(bool hidden) = 0;
};

// The desktop host: opens addresses with xdg-open (no shell), logs the rest.
class DesktopHost : public NativeHost {
 public:
  void openURL(const std::string& url) override;
  void vibrate() override;
  void setIdleTimer(bool enabled) override;
  void setStatusBarHidden(bool hidden) override;
};

class NullHost : public NativeHost {
 public:
  void openURL(const std::string&) override {}
  void vibrate() override {}
  void setIdleTimer(bool) override {}
  void setStatusBarHidden(bool) override {}
};

// Button index 1-based; 0 = dismissed without a button.
using AlertCallback = std::function<void(int buttonIndex)>;

struct AlertRecord {
  std::string title, message;
  std::vector<std::string> buttons;
  int answer = -1;  // -1 while open
};

struct NativeCall {
  std::string what;  // "openURL", "vibrate", "idleTimer", "statusBar", "exit"
  std::string arg;
};

class Native {
 public:
  Native(NativeHost& host, Group& overlay);
  ~Native();

  int showAlert(const std::string& title, const std::string& message,
                const std::vector<std::string>& buttons, AlertCallback cb);
  // Answers the newest open alert (as a tap on its button would).
  bool answerAlert(int buttonIndex);
  bool alertOpen() const;
  void openURL(const std::string& url);
  void vibrate();
  void setIdleTimer(bool enabled);
  void setStatusBarHidden(bool hidden);
  void requestExit();
  bool exitRequested() const { return exitRequested_; }

  const std::vector<AlertRecord>& alerts() const { return alerts_; }
  const std::vector<NativeCall>& calls() const { return calls_; }

 private:
  struct Open;
  void closeAlert(std::size_t index, int answer);
  NativeHost& host_;
  Group& overlay_;
  std::vector<AlertRecord> alerts_;
  std::vector<std::unique_ptr<Open>> open_;
  std::vector<NativeCall> calls_;
  bool exitRequested_ = false;
};

Native& native();

}  // namespace eng
