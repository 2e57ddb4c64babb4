// The category list on the test display, driven by the mouse through the X server: a press
// picks a row, resting over the shown row's buttons lights them, and resting at the list's
// bottom edge scrolls it.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/gui/gui.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/ui/myvideos/category_list.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"

namespace v1test {
namespace {

using v1::Favs;

using Mouse = xinput::OwnConnection;

// Passes of the main loop's share: events, then the list's update.
template <class Done>
bool Passes(Done done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(timeoutMs));
  while (std::chrono::steady_clock::now() < end) {
    while (gui::WindowEvent()) {
    }
    v1::UpdateCategoryPanel();
    if (done()) return true;
    gui::WaitWindowEvent(5);
  }
  return false;
}

class CategoryListOnScreen : public V1Core {};

TEST_F(CategoryListOnScreen, PressPicksARowAndTheEdgeScrolls) {
  ASSERT_TRUE(gui::Init());
  Mouse mouse;
  ASSERT_NE(mouse.d, nullptr);
  std::string file = "v1\r\n";
  for (int i = 0; i < 20; ++i) file += "[category]Row " + std::to_string(i) + "\r\n";
  LoadFavouritesFrom(file + "[d-category]\r\n");

  const int window = gui::OpenWindow(gui::kAny, 100, 100, 500, 400, u"categories", gui::kWindowBorderless);
  ASSERT_NE(window, 0);
  v1::P().mainWindow = window;
  gui::UseGadgetList(window);
  const int page = gui::ContainerGadget(gui::kAny, 20, 30, 400, 350);
  gui::CloseGadgetList();
  gui::CloseGadgetList();
  v1::AttachCategoryList(page, 10, 35, 300);  // the list's top left on the screen: 130, 165
  ASSERT_NE(v1::CategoryView().container, 0);
  ASSERT_NE(v1::CategoryAt(2)->rowGadget, 0);
  EXPECT_EQ(Favs().categoryListVisible, 255);
  Passes([] { return false; }, 300);

  // A press on the third row makes it the shown category.
  mouse.MoveTo(130 + 60, 165 + 2 * 28 + 10);
  ASSERT_TRUE(Passes([] { return true; }, 100));
  mouse.Button(true);
  EXPECT_TRUE(Passes([] { return Favs().currentCategory == v1::CategoryAt(2); }));
  mouse.Button(false);
  Passes([] { return false; }, 100);

  // Over the shown row's menu button: it lights up.
  mouse.MoveTo(130 + 175, 165 + 2 * 28 + 10);
  EXPECT_TRUE(Passes([] { return Favs().buttonStates[0] == 1 && Favs().buttonStates[1] == 0; }));
  mouse.MoveTo(130 + 200, 165 + 2 * 28 + 10);
  EXPECT_TRUE(Passes([] { return Favs().buttonStates[0] == 0 && Favs().buttonStates[1] == 1; }));

  // Resting at the bottom edge scrolls, never past the last row.
  mouse.MoveTo(130 + 60, 165 + 298);
  EXPECT_TRUE(Passes([] { return Favs().categoryScroll > 5; }));
  EXPECT_TRUE(Passes([] { return Favs().categoryScroll >= 21 * 28 - 255; }, 20000));
  EXPECT_FLOAT_EQ(Favs().categoryScroll, 21 * 28 - 255);
  EXPECT_EQ(gui::GadgetY(v1::CategoryAt(0)->rowGadget), -(21 * 28 - 255));
  gui::CloseWindow(window);
  v1::P().mainWindow = 0;
}

}  // namespace
}  // namespace v1test
