// Text laid out as groups of one text object per line: paragraphs wrapped
// within a width, and blocks of lines given with line breaks. Callers place,
// scale and colour the returned group as a whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/text.h"

namespace utils_text {

// A group whose lines are its text children.
class TextGroup : public eng::Group {
 public:
  // Colours every line (0..255 components).
  void setFillColor(double r, double g, double b);
};

// A wrapped paragraph: lines left-aligned at x 0, the first line's top at y 0.
class BoundedText : public TextGroup {
 public:
  std::vector<std::shared_ptr<eng::Text>> r_texts;  // the lines, top to bottom
  double r_width = 0;                               // the widest line
  // From the first line's top to the last line's bottom.
  double blockHeight() const;
};

// A block of lines stacked from the top, each centred on x 0 (or with its
// left edge there).
class TextBlock : public TextGroup {
 public:
  std::vector<std::shared_ptr<eng::Text>> r_txts;  // the lines, top to bottom
  double r_width = 0;                              // the widest line
  double r_height = 0;                             // the sum of the line heights
};

// Wraps `text` at single spaces so that no line is wider than `width`; a word
// that is wider on its own overflows on a line of its own (after an empty
// first line when it opens the text). A word that is a lone "\n" forces a
// break. `lineSpacing` is added below every line and may be negative. The
// group sits at (x, y) in `parent` (not inserted when parent is null).
std::shared_ptr<BoundedText> drawBoundedString(const std::string& text, double x, double y,
                                               const std::string& font, double size, double width,
                                               double lineSpacing = 0,
                                               eng::Group* parent = nullptr);

// One text object per line of `text` (split at "\n", empty lines dropped),
// stacked with the first line's top at -r_height / 2 + size / 2: half a font
// size below a vertically centred block. `align` "left" puts the left edges on
// x 0; anything else centres each line there.
std::shared_ptr<TextBlock> displayNewText(const std::string& text, double x, double y,
                                          const std::string& font, double size,
                                          const std::string& align = "center",
                                          eng::Group* parent = nullptr);

}  // namespace utils_text
