#include "progression/sharesheet.h"

#include "engine/node.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"

namespace sharesheet {

namespace {

constexpr double kTextSize = 26;

}  // namespace

void LocalSheet::open(const std::string& target, const std::string& text, Answer answer) {
  if (dialog_) cancel();
  serviceLog({{"service", SERVICE}, {"call", "open"}, {"target", target}, {"text", text}});
  answer_ = std::move(answer);
  popup_confirm::Options o;
  o.text = text;
  o.yes_text = "Post";
  o.no_text = "Cancel";
  o.fontSize = kTextSize;
  auto dialog = popup_confirm::create(o);
  eng::stage().insert(dialog);
  dialog->x = magicres::CENTER_X;
  dialog->y = magicres::CENTER_Y;
  // The answers come from the buttons; a close without one (the backdrop)
  // is the player turning the sheet down.
  dialog->yesFunc = [this] { answerOnce(DONE); };
  dialog->noFunc = [this] { answerOnce(CANCELLED); };
  dialog->destroyFunc = [this] { answerOnce(CANCELLED); };
  dialog_ = dialog;
  dialog->show();
}

void LocalSheet::post() {
  if (auto d = dialog_) {
    answerOnce(DONE);
    d->close();
  }
}

void LocalSheet::cancel() {
  if (auto d = dialog_) {
    answerOnce(CANCELLED);
    d->close();
  }
}

void LocalSheet::answerOnce(const std::string& result) {
  if (!dialog_) return;
  // Forgotten first: the answer may open the next sheet.
  dialog_->yesFunc = nullptr;
  dialog_->noFunc = nullptr;
  dialog_->destroyFunc = nullptr;
  dialog_ = nullptr;
  Answer answer = std::move(answer_);
  answer_ = nullptr;
  serviceLog({{"service", SERVICE}, {"call", "answer"}, {"result", result}});
  if (answer) answer(result);
}

}  // namespace sharesheet
