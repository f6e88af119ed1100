// The UI kit's demo scene builds, runs, answers touches and draws headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/demo_ui.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/text.h"
#include "foundation/magicres.h"
#include "foundation/popup_confirm.h"
#include "foundation/slideview2.h"

namespace {

template <class T>
T* findNode(eng::Node& root) {
  // Keeps the first node in walk order whose dynamic type is T, or null if there is none. The
  // pointer does not own the node, so look it up again once the tree may have changed.
  T* found = nullptr;
  eng::walkTree(root, [&](eng::Node& n) {
    if (!found) found = dynamic_cast<T*>(&n);
  });
  return found;
}

bool showsText(eng::Node& root, const std::string& text) {
  // Matches a text node's entire string; a partial match does not count.
  bool found = false;
  eng::walkTree(root, [&](eng::Node& n) {
    if (n.kind() == eng::NodeKind::Text && static_cast<eng::Text&>(n).text() == text) found = true;
  });
  return found;
}

class DemoUiTest : public ::testing::Test {
 protected:
  DemoUiTest() {
    eng::setLogEcho(false);
    magicres::load(app_.engine().screen());
    app::openUiDemo(app_.engine());
  }
  // The body of a destructor runs before members are destroyed, so the resources are unloaded
  // while app_ still exists.
  ~DemoUiTest() override { magicres::unload(); }
  eng::HeadlessApp app_;
};

TEST_F(DemoUiTest, OpensWithTheDialogAndAnswersIt) {
  app_.advance(1000);
  auto* dialog = findNode<popup_confirm::Dialog>(app_.engine().stage());
  ASSERT_NE(dialog, nullptr);
  EXPECT_NEAR(dialog->panel->xScale, 1, 1e-9);
  // Converts the button's own origin to content coordinates, so the tap follows the button
  // wherever the layout puts it.
  const eng::Vec2 no = dialog->btnNo->localToContent({0, 0});
  app_.tap(no.x, no.y);
  EXPECT_TRUE(showsText(app_.engine().stage(), "No: kept the photons"));
  app_.advance(600);
  EXPECT_EQ(findNode<popup_confirm::Dialog>(app_.engine().stage()), nullptr);
  // The back key with no dialog open is left to the rest of the game.
  EXPECT_FALSE(app_.key("back"));
}

TEST_F(DemoUiTest, TheSliderTurnsByDragAndByItsArrows) {
  app_.advance(1000);
  auto* dialog = findNode<popup_confirm::Dialog>(app_.engine().stage());
  ASSERT_NE(dialog, nullptr);
  // The dialog is dismissed first, and the 600 ms let it leave, so that the drag below reaches the
  // slider.
  EXPECT_TRUE(app_.key("back"));
  app_.advance(600);
  auto* slider = findNode<slideview2::Slider>(app_.engine().stage());
  ASSERT_NE(slider, nullptr);
  // A leftward drag of 100 units turns one page forward, from 1 to 2.
  app_.drag({{400, 800}, {350, 800}, {300, 800}});
  EXPECT_EQ(slider->currentPage(), 2);
  EXPECT_TRUE(showsText(app_.engine().stage(), "2 / 3"));
  app_.tap(260, 905);  // the right arrow
  EXPECT_EQ(slider->currentPage(), 3);
  app_.tap(260, 905);  // no page past the last
  EXPECT_EQ(slider->currentPage(), 3);
}

TEST_F(DemoUiTest, DrawsAScreenshot) {
  app_.advance(1500);
  const auto path = std::filesystem::temp_directory_path() / "veyra-demo-ui-test.png";
  ASSERT_TRUE(app_.screenshot(path.string()));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  std::filesystem::remove(path);
}

}  // namespace
