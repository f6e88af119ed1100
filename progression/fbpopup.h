// The posting overlay: a dark layer over the whole screen that says
// "Posting to Facebook..." while a post is on its way, then how it went, with
// an "Exit popup" button that leaves the post running and only closes the
// overlay. Drawn around its origin; its owner inserts it into a group whose
// origin is the centre of the screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

namespace fbpopup {

inline constexpr const char* POSTING_TEXT = "Posting to Facebook...";
inline constexpr const char* DONE_TEXT = "Done!";
inline constexpr const char* ERROR_TEXT =
    "There was an error posting to Facebook... Please try again later.";
inline constexpr double DIM_ALPHA = 0.7;
inline constexpr double RESULT_SHOWN_MS = 1000;
inline constexpr double RESULT_FADE_MS = 500;

class Overlay : public eng::Group {
 public:
  // Set once the overlay has been closed (by the player or at the end).
  bool cleaned = false;

  std::shared_ptr<eng::Rect> dim;
  // The text, wrapped to the screen and centred on the origin.
  std::shared_ptr<utils_text::BoundedText> message;
  std::shared_ptr<veyra_ui::Button> btnExit;

  // Replaces the text and centres it again.
  void setMessage(const std::string& text);
  void clean();
  // clean(), then the overlay leaves its parent.
  void close();
  // What a poster does when its post has been answered: unless the player
  // closed the overlay, "Done!" or the error text, then a fade after
  // 1000 ms and the overlay goes.
  void showResult(bool success);

  // Every text the overlay has shown, in order.
  const std::vector<std::string>& shownTexts() const { return shown_; }

 private:
  friend std::shared_ptr<Overlay> create(eng::Group* parent);
  void build();
  std::vector<std::string> shown_;
};

// The overlay, inserted into `parent` when one is given.
std::shared_ptr<Overlay> create(eng::Group* parent = nullptr);

}  // namespace fbpopup
