// The web-view popup the micro-blog's posting page opens in, and its local
// stand-in. The popup offers every address to the game before it loads it,
// and the game may refuse the load; the game closes the popup itself.
//
// The stand-in never loads anything. It is an in-game panel that shows the
// text the page was opened with and a "Post" button; "Post" offers the
// service's completion address through the same should-load path a real page
// would, so the game's own completion code runs. navigate() offers any other
// address the same way. Every address offered, and the open and the close,
// go to the service log as {"service":"web",...}.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/geom.h"
#include "engine/node.h"
#include "engine/text.h"
#include "foundation/utils_text.h"
#include "foundation/veyra_ui.h"

namespace webpopup {

// Returns whether the address may load.
using ShouldLoad = std::function<bool(const std::string& url)>;

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;  // top-left corner and size, canvas units
};

class WebPopup {
 public:
  virtual ~WebPopup() = default;
  virtual void open(const Rect& rect, const std::string& url, ShouldLoad shouldLoad) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
};

// The value of one query key, percent-decoded ("+" as a space); empty when
// the address has no such key.
std::string queryValue(const std::string& url, const std::string& key);

class LocalPage : public WebPopup {
 public:
  // The service's address; "Post" offers it + "intent/tweet/complete".
  explicit LocalPage(std::string serviceAddress);
  ~LocalPage() override;

  void open(const Rect& rect, const std::string& url, ShouldLoad shouldLoad) override;
  void close() override;
  bool isOpen() const override { return panel_ != nullptr; }

  // Offers an address through the should-load path, as a link on the page
  // would; a refused address changes nothing. False when closed or refused.
  bool navigate(const std::string& url);
  // What the "Post" button does.
  void post();

  // The panel while open (for tests and screenshots).
  std::shared_ptr<eng::Group> panel() const { return panel_; }
  std::shared_ptr<veyra_ui::Button> postButton() const { return post_; }
  const std::string& currentUrl() const { return current_; }

 private:
  void build(const Rect& rect);

  std::string service_;
  ShouldLoad shouldLoad_;
  std::string current_;
  double pageW_ = 0, pageH_ = 0;
  std::shared_ptr<eng::Group> panel_;
  std::shared_ptr<veyra_ui::Button> post_;
};

}  // namespace webpopup
