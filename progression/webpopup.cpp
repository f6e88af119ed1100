#include "progression/webpopup.h"

#include <algorithm>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/popup_confirm.h"
#include "foundation/servicelog.h"
#include "foundation/utils.h"
#include "progression/popup_parts.h"

namespace webpopup {

namespace {

constexpr const char* kService = "web";
constexpr const char* kCompletePath = "intent/tweet/complete";
constexpr const char* kPageIcon = "imgs/gameover/twitter.png";
constexpr const char* kPageIconGlow = "imgs/gameover/twitter_glow.png";
constexpr double kPadding = 36;
constexpr double kHostSize = 26, kTextSize = 26, kButtonSize = 30;
// The page's own ground, inside the frame's rounded corners.
constexpr double kGroundInset = 10;
constexpr double kHeaderY = 50, kTextTop = 110, kButtonFromBottom = 70;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
               hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// "https://twitter.com/intent/..." -> "twitter.com".
std::string hostOf(const std::string& url) {
  const auto scheme = url.find("://");
  const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?#", from);
  return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The text with every word too wide for a line cut into pieces that fit, so
// an address wraps instead of running off the page.
std::string fitWords(const std::string& text, const std::string& font, double size, double width) {
  std::string out;
  for (const std::string& word : utils::split(text, " ")) {
    std::string piece;
    for (const char c : word) {
      // A piece never ends inside a character's bytes.
      const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
      if (!continuation && !piece.empty() && eng::measureWidth(font, size, piece + c) > width) {
        out += (out.empty() ? "" : " ") + piece;
        piece.clear();
      }
      piece += c;
    }
    if (!piece.empty()) out += (out.empty() ? "" : " ") + piece;
  }
  return out;
}

std::string joinPath(const std::string& base, const std::string& path) {
  if (!base.empty() && base.back() == '/') return base + path;
  return base + "/" + path;
}

}  // namespace

std::string queryValue(const std::string& url, const std::string& key) {
  const auto q = url.find('?');
  if (q == std::string::npos) return "";
  const auto end = url.find('#', q);
  const std::string query = url.substr(q + 1, end == std::string::npos ? end : end - q - 1);
  for (const std::string& pair : utils::split(query, "&")) {
    const auto eq = pair.find('=');
    if (percentDecode(pair.substr(0, eq)) != key) continue;
    return eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
  }
  return "";
}

LocalPage::LocalPage(std::string serviceAddress) : service_(std::move(serviceAddress)) {}

// The panel belongs to the display tree, which may already be gone with its
// engine; closing is the game's job. Its button must not reach this page
// once it is gone, though.
LocalPage::~LocalPage() {
  if (post_) post_->trigger = nullptr;
}

void LocalPage::open(const Rect& rect, const std::string& url, ShouldLoad shouldLoad) {
  if (panel_) close();
  serviceLog({{"service", kService}, {"call", "open"}, {"url", url}});
  shouldLoad_ = std::move(shouldLoad);
  current_.clear();
  build(rect);
  navigate(url);
}

void LocalPage::build(const Rect& rect) {
  panel_ = eng::Group::make(&eng::stage());
  panel_->x = rect.x + rect.width / 2;
  panel_->y = rect.y + rect.height / 2;
  auto page = eng::Group::make(panel_.get());
  auto ground = eng::Rect::make(page.get(), 0, 0, rect.width - 2 * kGroundInset,
                                rect.height - 2 * kGroundInset);
  ground->setFillColor(8, 14, 28);
  auto frame = eng::Image::make(page.get(), popup_confirm::BG_IMAGE, rect.width, rect.height);
  frame->x = 0;
  frame->y = 0;
  // The page stands in front of the game: nothing under it takes its touches.
  frame->addTouchListener([](const eng::TouchEvent&) { return true; });
  pageW_ = rect.width;
  pageH_ = rect.height;
}

bool LocalPage::navigate(const std::string& url) {
  if (!panel_) return false;
  serviceLog({{"service", kService}, {"call", "load"}, {"url", url}});
  // The game may close the page from inside its answer.
  const ShouldLoad ask = shouldLoad_;
  if (ask && !ask(url)) return false;
  if (!panel_) return false;
  current_ = url;
  // What the page shows: the service, the text it was handed, and "Post".
  const double w = pageW_, h = pageH_;
  while (panel_->numChildren() > 1) panel_->child(panel_->numChildren() - 1)->removeSelf();
  const std::string face = gfonts::fonts().vezus;
  auto host = eng::Text::make(panel_.get(), hostOf(url), 0, -h / 2 + kHeaderY, face, kHostSize);
  host->setFillColor(255, 255, 255);
  const double textW = w - 2 * kPadding;
  auto text = utils_text::drawBoundedString(
      fitWords(queryValue(url, "text"), face, kTextSize, textW), -w / 2 + kPadding,
      -h / 2 + kTextTop, face, kTextSize, textW, 0, panel_.get());
  text->setFillColor(255, 255, 255);

  post_ = popup_parts::labelledButton({"Post", kPageIcon, kPageIconGlow, kButtonSize, -8});
  panel_->insert(post_);
  post_->x = 0;
  post_->y = h / 2 - kButtonFromBottom;
  post_->trigger = [this](veyra_ui::Button&) { post(); };
  return true;
}

void LocalPage::post() {
  navigate(joinPath(service_, kCompletePath));
}

void LocalPage::close() {
  if (!panel_) return;
  serviceLog({{"service", kService}, {"call", "close"}});
  auto panel = std::move(panel_);
  panel_ = nullptr;
  post_ = nullptr;
  panel->removeSelf();
}

}  // namespace webpopup
