// The system's posting sheet, through which iOS posts to a social service,
// and its local stand-in.
//
// The sheet is handed a service and a text and answers once with what the
// player did: "cancelled", or another action ("done" from the stand-in).
// The stand-in is an in-game yes/no panel that shows the text, "Post" and
// "Cancel"; closing it any other way (its backdrop) answers "cancelled". The
// opening and the answer go to the service log as {"service":"sharesheet",...}.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/popup_confirm.h"

namespace sharesheet {

inline constexpr const char* SERVICE = "sharesheet";
inline constexpr const char* CANCELLED = "cancelled";
inline constexpr const char* DONE = "done";

using Answer = std::function<void(const std::string& result)>;

class ShareSheet {
 public:
  virtual ~ShareSheet() = default;
  // `target` names the service ("twitter"). A sheet already open answers
  // "cancelled" and gives way to the new one.
  virtual void open(const std::string& target, const std::string& text, Answer answer) = 0;
  virtual bool isOpen() const = 0;
};

class LocalSheet : public ShareSheet {
 public:
  void open(const std::string& target, const std::string& text, Answer answer) override;
  bool isOpen() const override { return dialog_ != nullptr; }
  // What the panel's buttons do.
  void post();
  void cancel();
  // The panel while open (for tests and screenshots).
  std::shared_ptr<popup_confirm::Dialog> dialog() const { return dialog_; }

 private:
  void answerOnce(const std::string& result);
  std::shared_ptr<popup_confirm::Dialog> dialog_;
  Answer answer_;
};

}  // namespace sharesheet
