// Wrapped paragraphs and line blocks, measured with the headless engine's
// fixed metrics: each character is size / 2 wide and a line is size high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/text.h"
#include "foundation/utils_text.h"

namespace {

class TextTest : public ::testing::Test {
 protected:
  // Wrapping is checked in fixed metrics, independent of the font.
  eng::HeadlessApp app_{fixedMetrics()};
  // Static because it is called while app_ is being initialised, before the fixture is complete.
  static eng::HeadlessOptions fixedMetrics() {
    eng::HeadlessOptions o;
    o.fixedTextMetrics = true;
    return o;
  }
  eng::Group& stage() { return app_.engine().stage(); }

  static std::vector<std::string> contents(const std::vector<std::shared_ptr<eng::Text>>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l->text());
    return out;
  }
};

// The width is that of the widest line produced, not the limit, and can exceed the limit when a
// single word is too long.
struct WrapCase {
  const char* text;
  double limit;
  std::vector<std::string> lines;
  double width;
};

TEST_F(TextTest, WrapsAtTheWidthLimit) {
  // With a limit of 49 even "aa bb", 50 wide, no longer fits, so each word gets its own line.
  // "abcdefgh" is 80 wide and is not split: the still empty first line is closed, and the word
  // overflows on the next. Empty input gives one empty line.
  const WrapCase cases[] = {
      {"aa bb cc", 50, {"aa bb", "cc"}, 50},            // exactly 50 still fits
      {"abcdefgh ij", 50, {"", "abcdefgh", "ij"}, 80},  // a first word too wide
      {"aa bb", 200, {"aa bb"}, 50},
      {"aa bb cc dd", 49, {"aa", "bb", "cc", "dd"}, 20},
      {"aa  bb", 200, {"aa bb"}, 50},       // runs of spaces are one gap
      {"aa \n bb", 200, {"aa", "bb"}, 20},  // a lone line break forces a line
      {"", 50, {""}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto g = utils_text::drawBoundedString(c.text, 0, 0, "Monda", 20, c.limit, 0, &stage());
    EXPECT_EQ(contents(g->r_texts), c.lines);
    EXPECT_DOUBLE_EQ(g->r_width, c.width);
    // Empty lines count too, as each is a text object in the group.
    EXPECT_EQ(g->numChildren(), c.lines.size());
  }
}

TEST_F(TextTest, WrappedLinesStackFromTheTopLeftWithTheSpacing) {
  // The spacing is added to the line height, so -14 leaves a step of 20 - 14 = 6 and the second
  // line starts at 206. The block ends one full line below that step, at 6 + 20 = 26.
  auto g = utils_text::drawBoundedString("aa bb cc", 100, 200, "Monda", 20, 50, -14, &stage());
  ASSERT_EQ(g->r_texts.size(), 2u);
  // Line tops at 0 and 20 - 14, left edges at 0, all relative to (100, 200).
  const eng::Box first = g->r_texts[0]->contentBounds();
  const eng::Box second = g->r_texts[1]->contentBounds();
  EXPECT_DOUBLE_EQ(first.xMin, 100);
  EXPECT_DOUBLE_EQ(first.yMin, 200);
  EXPECT_DOUBLE_EQ(second.xMin, 100);
  EXPECT_DOUBLE_EQ(second.yMin, 206);
  EXPECT_DOUBLE_EQ(g->blockHeight(), 26);
}

TEST_F(TextTest, AnEmptyFirstLineStillTakesALineHeight) {
  // The lines are "", "abcdefgh" and "ij", so the first visible word starts at 20 instead of 0.
  auto g = utils_text::drawBoundedString("abcdefgh ij", 0, 0, "Monda", 20, 50, 0, &stage());
  ASSERT_EQ(g->r_texts.size(), 3u);
  EXPECT_DOUBLE_EQ(g->r_texts[1]->contentBounds().yMin, 20);
  EXPECT_DOUBLE_EQ(g->r_texts[2]->contentBounds().yMin, 40);
}

TEST_F(TextTest, SetFillColorColoursEveryLine) {
  auto bounded = utils_text::drawBoundedString("aa bb cc", 0, 0, "Monda", 20, 50, 0, &stage());
  auto block = utils_text::displayNewText("a\nb\nc", 0, 0, "Monda", 20, "center", &stage());
  // Colours are given from 0 to 255 and stored from 0 to 1, so 255 reads back as 1.
  bounded->setFillColor(255, 0, 0);
  block->setFillColor(0, 0, 255);
  for (const auto& l : bounded->r_texts) {
    EXPECT_DOUBLE_EQ(l->color.r, 1);
    EXPECT_DOUBLE_EQ(l->color.b, 0);
  }
  for (const auto& l : block->r_txts) {
    EXPECT_DOUBLE_EQ(l->color.r, 0);
    EXPECT_DOUBLE_EQ(l->color.b, 1);
  }
}

TEST_F(TextTest, BlocksDropEmptyLinesAndSitHalfASizeBelowCentre) {
  // The empty middle line is dropped and leaves no gap: two lines of 20 make a height of 40. With
  // the group at y 400, the tops of -10 and 10 become 390 and 410.
  auto g = utils_text::displayNewText("a\n\nb", 300, 400, "Monda", 20, "center", &stage());
  ASSERT_EQ(g->r_txts.size(), 2u);
  EXPECT_EQ(contents(g->r_txts), (std::vector<std::string>{"a", "b"}));
  EXPECT_DOUBLE_EQ(g->r_height, 40);
  EXPECT_DOUBLE_EQ(g->r_width, 10);
  // First top at -40/2 + 20/2 = -10, the next right below it.
  EXPECT_DOUBLE_EQ(g->r_txts[0]->contentBounds().yMin, 390);
  EXPECT_DOUBLE_EQ(g->r_txts[1]->contentBounds().yMin, 410);
}

TEST_F(TextTest, BlockAlignmentCentresOrLeftAlignsEachLine) {
  struct Case {
    const char* align;
    double shortLeft, longLeft;  // left edges of "ab" and "abcdef", group at x 100
  };
  // "ab" is 20 wide and "abcdef" 60, so centring on x 100 puts their left edges at 100 - 10 = 90
  // and 100 - 30 = 70. "right" gives the same positions as "center"; only "left" starts both lines
  // at 100.
  const Case cases[] = {{"center", 90, 70}, {"left", 100, 100}, {"right", 90, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.align);
    auto g = utils_text::displayNewText("ab\nabcdef", 100, 0, "Monda", 20, c.align, &stage());
    EXPECT_DOUBLE_EQ(g->r_txts[0]->contentBounds().xMin, c.shortLeft);
    EXPECT_DOUBLE_EQ(g->r_txts[1]->contentBounds().xMin, c.longLeft);
    EXPECT_DOUBLE_EQ(g->r_width, 60);
  }
}

TEST_F(TextTest, GroupsWithoutAParentAreLeftForTheCallerToInsert) {
  // Counted beforehand so that the last check shows neither call added anything to the stage on
  // its own.
  const std::size_t before = stage().numChildren();
  auto g = utils_text::displayNewText("a", 0, 0, "Monda", 20);
  auto h = utils_text::drawBoundedString("a", 0, 0, "Monda", 20, 100);
  EXPECT_EQ(g->parent(), nullptr);
  EXPECT_EQ(h->parent(), nullptr);
  EXPECT_EQ(stage().numChildren(), before);
}

}  // namespace
