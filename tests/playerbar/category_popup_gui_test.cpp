// The category chooser on the test display: the popup opens over the desktop, the entry under
// the pointer lights up, a left click puts the clip into that category and a right click closes
// it without a choice; the wall is paused exactly while it is open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/gui/gui.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
// Xlib last: its macros clash with names above.
#include "tests/support/x_input.h"

using namespace v2;
using namespace v2::ui;
using txt::Text;

namespace {

void Button(int button, bool down) {
  XTestFakeButtonEvent(xwin::Connection(), unsigned(button), down, 0);
  XFlush(xwin::Connection());
}

// Runs the popup's passes until `done` holds or ten seconds have gone.
template <typename F>
bool PassUntil(CategoryPopup& p, F done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    while (gui::WindowEvent() != 0) {
    }
    CategoryPopupPass(p, 1.0);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(CategoryChooserOnScreen, LeftClickTakesTheEntryRightClickTakesNothing) {
  ASSERT_TRUE(gui::OpenWindow(kMainWindow, 0, 0, 300, 200, u"Main", gui::kWindowBorderless));
  MainDispatcher d;
  std::vector<Text> sent, told;
  d.hooks.send = [&](txt::View r) { sent.emplace_back(r); };
  d.categories = {u"Music", u"News"};
  CategoryPopup& p = TheCategoryPopup();
  p.take = [&d](int e) { AddToCategoryEntry(d, wall::CategoryPopupList(), e); };
  p.tell = [&](txt::View w) { told.emplace_back(w); };

  ASSERT_TRUE(OpenCategoryPopup(p, 3, 100, 400, d.categories, kMainWindow));
  EXPECT_EQ(told, std::vector<Text>{u"pause"});
  // Shown at its place fully transparent, then faded in by the passes.
  EXPECT_EQ(gui::GetWindowOpacity(p.window), 0);
  EXPECT_EQ(gui::WindowY(p.window), 400 - p.height);
  EXPECT_TRUE(PassUntil(p, [&p] { return gui::GetWindowOpacity(p.window) == 255; }));
  const int top = 400 - p.height;  // rows at 12 (new category), 42 (Music), 67 (News)
  xinput::MovePointer(200, top + 46);
  ASSERT_TRUE(PassUntil(p, [] { return HotPopupRow(wall::CategoryPopupList()) == 1; }));
  Button(1, true);
  EXPECT_TRUE(PassUntil(p, [&p] { return !p.open; }));
  Button(1, false);
  EXPECT_EQ(sent, std::vector<Text>{u"addtocategory\x01Music"});
  EXPECT_EQ(told, (std::vector<Text>{u"pause", u"resume"}));

  ASSERT_TRUE(OpenCategoryPopup(p, 3, 100, 400, d.categories, kMainWindow));
  xinput::MovePointer(200, top + 71);
  ASSERT_TRUE(PassUntil(p, [] { return HotPopupRow(wall::CategoryPopupList()) == 2; }));
  Button(3, true);
  EXPECT_TRUE(PassUntil(p, [&p] { return !p.open; }));
  Button(3, false);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(told.size(), 4u);
  EXPECT_EQ(HotPopupRow(wall::CategoryPopupList()), -1);

  // Opened again over an open one: the entry under the pointer is not taken on the way.
  ASSERT_TRUE(OpenCategoryPopup(p, 3, 100, 400, d.categories, kMainWindow));
  ASSERT_TRUE(PassUntil(p, [] { return HotPopupRow(wall::CategoryPopupList()) == 2; }));
  ASSERT_TRUE(OpenCategoryPopup(p, 3, 100, 400, d.categories, kMainWindow));
  EXPECT_EQ(sent.size(), 1u);
  CloseCategoryPopup(p);
  EXPECT_EQ(told.size(), 8u);  // every pause has its resume
  EXPECT_EQ(told.back(), u"resume");
  gui::CloseWindow(kMainWindow);
}

}  // namespace
