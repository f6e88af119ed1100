/*
 * Turns a string into a group holding one text object per line, either by wrapping words to a
 * width or by keeping the line breaks given. The wrapper measures by writing each word into the
 * live text object and taking it back when the line grows too wide. Both ways set the anchors so
 * that a line's y is its top edge, which the height and stacking sums rely on.
 */
#include "foundation/utils_text.h"

#include <algorithm>

#include "foundation/utils.h"

namespace utils_text {

namespace {

// Lines are placed by their top-left corner whatever their own pivot would be.
void placeLine(eng::Text& line, double left, double top) {
  line.anchorX = 0;
  line.anchorY = 0;
  line.x = left;
  line.y = top;
}

template <class G>
std::shared_ptr<G> makeGroup(double x, double y, eng::Group* parent) {
  auto g = std::make_shared<G>();
  g->x = x;
  g->y = y;
  if (parent) parent->insert(g);
  return g;
}

}  // namespace

void TextGroup::setFillColor(double r, double g, double b) {
  for (const auto& c : children())
    if (c->kind() == eng::NodeKind::Text) static_cast<eng::Text&>(*c).setFillColor(r, g, b);
}

double BoundedText::blockHeight() const {
  if (r_texts.empty()) return 0;
  const auto& last = *r_texts.back();
  return last.y + last.height - r_texts.front()->y;
}

std::shared_ptr<BoundedText> drawBoundedString(const std::string& text, double x, double y,
                                               const std::string& font, double size, double width,
                                               double lineSpacing, eng::Group* parent) {
  auto group = makeGroup<BoundedText>(x, y, parent);
  // An empty line still takes a line's height, so measure the step from the
  // face rather than from the line itself.
  const double step = eng::lineHeight(font, size) + lineSpacing;
  double top = 0;
  auto startLine = [&](const std::string& content) {
    auto line = eng::Text::make(group.get(), content, 0, 0, font, size);
    placeLine(*line, 0, top);
    group->r_texts.push_back(line);
    return line;
  };
  auto current = startLine("");
  bool first = true;
  for (const std::string& word : utils::split(text, " ")) {
    const bool lineBreak = word == "\n";
    const std::string before = current->text();
    // A forced break starts its line empty; the break itself is not shown.
    const bool needsSpace = !first && !before.empty();
    current->setText(needsSpace ? before + " " + word : word);
    first = false;
    // The word moved down is not tested against the width again until the next word arrives, so
    // each pass uses up one word even if that word alone is too wide.
    if (current->width > width || lineBreak) {
      current->setText(before);
      group->r_width = std::max(group->r_width, current->width);
      top += step;
      current = startLine(lineBreak ? "" : word);
    }
    placeLine(*current, 0, top);
    group->r_width = std::max(group->r_width, current->width);
  }
  return group;
}

std::shared_ptr<TextBlock> displayNewText(const std::string& text, double x, double y,
                                          const std::string& font, double size,
                                          const std::string& align, eng::Group* parent) {
  auto group = makeGroup<TextBlock>(x, y, parent);
  for (const std::string& content : utils::split(text, "\n")) {
    auto line = eng::Text::make(group.get(), content, 0, 0, font, size);
    group->r_txts.push_back(line);
    group->r_height += line->height;
    group->r_width = std::max(group->r_width, line->width);
  }
  const bool left = align == "left";
  // The sum of heights must be complete before any line is placed, hence the second loop. Three
  // lines of height 24 at size 20 give a height of 72 and tops at -26, -2 and 22.
  double top = -group->r_height / 2 + size / 2;
  for (const auto& line : group->r_txts) {
    line->anchorX = left ? 0 : 0.5;
    line->anchorY = 0;
    line->x = 0;
    line->y = top;
    top += line->height;
  }
  return group;
}

}  // namespace utils_text
