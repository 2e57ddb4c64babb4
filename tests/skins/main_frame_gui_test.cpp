// The skinned main window on the test display: screen shots at two sizes and maximised,
// compared with expected pictures, and a live switch to another skin that repaints everything.
//
// VIDRELLA_UPDATE_EXPECTED=1 writes the shots as the new expected pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/screen/screen.h"
#include "tests/gui/screen_shot.h"
#include "tests/skins/skin_test_support.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

using namespace skintest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWindow = 1, kScreenBox = 100, kPanel = 101, kSearch = 110;

void Pump(int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    while (gui::WindowEvent()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class MainFrameGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gui::Init()); }

  void SetUp() override {
    tree.CopySkin(RedSkin(), "red");
    tree.CopySkin(BlueSkin(), "blue");
    OpenSkinnedWindow(kWindow, kScreenBox, kPanel, kSearch, Pump);
    if (HasFatalFailure()) return;
    gui::HideWindow(kWindow, false);
    Settle();
  }

  void TearDown() override { skintest::CloseSkinnedWindow(kWindow, Pump); }

  // Lets the toolkit place and paint everything, then shows the screen's frame again.
  void Settle() {
    Pump(300);
    v2::ui::SetAllRedrawFlags();
    v2::ui::RedrawAllViews();
    Pump(100);
    screen::PresentScreen();
    Pump(100);
  }

  // The window on the display against the expected picture `name`.
  void Compare(const std::string& name) {
    int x = gui::WindowX(kWindow), y = gui::WindowY(kWindow);
    int w = gui::WindowWidth(kWindow), h = gui::WindowHeight(kWindow);
    cairo_surface_t* got = shot::Grab(x, y, w, h);
    ASSERT_NE(got, nullptr);
    std::string actual = std::string(VIDRELLA_TEST_BIN_DIR) + "/" + name;
    cairo_surface_write_to_png(got, actual.c_str());
    fs::path expected = fs::path(VIDRELLA_FIXTURES_DIR) / "skins/expected" / name;
    const char* update = std::getenv("VIDRELLA_UPDATE_EXPECTED");
    if (update && *update == '1') {
      fs::create_directories(expected.parent_path());
      cairo_surface_write_to_png(got, expected.c_str());
    }
    cairo_surface_t* want = cairo_image_surface_create_from_png(expected.c_str());
    ASSERT_EQ(cairo_surface_status(want), CAIRO_STATUS_SUCCESS) << "no expected picture " << expected;
    // Fonts may be hinted a little differently from one machine to the next.
    double match = shot::Match(got, want, 40);
    EXPECT_GE(match, 0.985) << name << " differs; this run's shot is " << actual;
    cairo_surface_destroy(want);
    cairo_surface_destroy(got);
  }

  SkinTree tree;
};

TEST_F(MainFrameGui, RedAtTwoSizesAndMaximised) {
  EXPECT_EQ(v2::skin::Main().name, u"red");
  Compare("red-900x600.png");
  // Rounded corners: the desktop shows through at the very corner.
  EXPECT_EQ(shot::ScreenPixel(40, 30), shot::ScreenPixel(5, 5));

  gui::ResizeWindow(kWindow, 40, 30, 1180, 740);
  v2::ui::MainWindowResized(1180, 740);
  Settle();
  Compare("red-1180x740.png");
  // The children follow the size.
  EXPECT_EQ(gui::GadgetWidth(kPanel), 1180 - 16);
  EXPECT_EQ(gui::GadgetWidth(kSearch), 1180 - 500);

  v2::ui::ToggleMainWindowMaximized();
  Settle();
  EXPECT_TRUE(v2::ui::MainFrame().maximized);
  gui::Rect work = gui::WorkArea(0);
  EXPECT_EQ(gui::WindowWidth(kWindow), work.width);
  EXPECT_EQ(v2::ui::Buttons()[v2::ui::kButtonRestore].value, 0);
  Compare("red-maximised.png");
  // The settings keep the place before maximising, and a maximised window shows no sizing arrows.
  v2::ui::WindowPlacement place = v2::ui::MainWindowPlacement(kWindow);
  EXPECT_TRUE(place.maximized);
  EXPECT_EQ(place.rect.x, 40);
  EXPECT_EQ(place.rect.width, 1180);
  EXPECT_EQ(place.rect.height, 740);
  v2::ui::UpdateFrameCursor(work.x + 2, work.y + 2);
  EXPECT_EQ(gui::GetWindowCursor(kWindow), gui::kCursorDefault);

  v2::ui::ToggleMainWindowMaximized();
  Settle();
  EXPECT_FALSE(v2::ui::MainFrame().maximized);
  EXPECT_EQ(gui::WindowWidth(kWindow), 1180);
  Compare("red-1180x740.png");
  EXPECT_FALSE(v2::ui::MainWindowPlacement(kWindow).maximized);
  v2::ui::UpdateFrameCursor(40 + 1180 - 3, 30 + 740 - 3);
  EXPECT_EQ(gui::GetWindowCursor(kWindow), gui::kCursorSizeNWSE);
  v2::ui::UpdateFrameCursor(40 + 500, 30 + 300);
  EXPECT_EQ(gui::GetWindowCursor(kWindow), gui::kCursorDefault);
}

TEST_F(MainFrameGui, LiveSkinSwitchRepaintsEverything) {
  // The theme library hears of the switch, and an open skinned dialog is closed first.
  sys::Library theme = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
  ASSERT_TRUE(theme);
  v2::ui::MainFrame().themeLibrary = &theme;
  const int kDialog = 9;
  ASSERT_EQ(gui::OpenWindow(kDialog, 100, 100, 310, 111, u"Dialog", gui::kWindowBorderless), kDialog);
  sys::CallByName<int>(theme, "OpenSkinWindowNoIcon", intptr_t(5555), static_cast<const char16_t*>(u"Dialog"), 310, 111, 0);
  v2::ui::MainFrame().dialogWindow[0] = kDialog;
  v2::ui::MainFrame().dialogTheme[0] = 5555;

  v2::ui::ApplySkinV2(u"blue");
  Settle();
  EXPECT_EQ(v2::skin::Main().name, u"blue");
  EXPECT_EQ(txt::ToUtf8(sys::CallByName<const char16_t*>(theme, "CurrentSkin")), "v2:blue");
  EXPECT_FALSE(gui::IsWindow(kDialog));
  EXPECT_EQ(v2::ui::MainFrame().dialogWindow[0], 0);
  EXPECT_EQ(sys::CallByName<int>(theme, "CloseSkinWindow", intptr_t(5555)), 0);  // already closed
  Compare("blue-900x600.png");
  // Header, bottom bar and the panel's background all left red behind.
  uint32_t header = shot::ScreenPixel(40 + 600, 30 + 60), bottom = shot::ScreenPixel(40 + 450, 30 + 600 - 5);
  EXPECT_GT(header & 0xff, (header >> 16) & 0xff) << std::hex << header;  // more blue than red
  EXPECT_GE(bottom & 0xff, (bottom >> 16) & 0xff) << std::hex << bottom;
  // And back: the same picture as before the switch.
  v2::ui::ApplySkinV2(u"red");
  Settle();
  Compare("red-900x600.png");
  v2::ui::MainFrame().themeLibrary = nullptr;
  sys::CloseLibrary(theme);
}

// A search field with a pattern of its own: the edit over it shows the field's picture, not one
// colour of it. The edit's part of the screen is compared with the same part with the edit hidden.
TEST_F(MainFrameGui, SearchEditShowsTheFieldsPictureThrough) {
  fs::path striped = tree.CopySkin(RedSkin(), "striped");
  {
    // Upright stripes, 3 px wide, across the field's whole height.
    gfx::Bitmap b = gfx::NewBitmap(120, 24, gfx::Rgba(250, 250, 250, 255));
    cairo_t* cr = cairo_create(b.surface);
    cairo_set_source_rgb(cr, 0.1, 0.3, 0.9);
    for (int x = 0; x < 120; x += 6) cairo_rectangle(cr, x, 0, 3, 24);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(b.surface, (striped / "search.png").string().c_str());
    // The whole picture repeats along the field.
    std::ifstream in(striped / "skin.ini", std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string area = "Search_resize_area = 30,2";
    ASSERT_NE(ini.find(area), std::string::npos);
    ini.replace(ini.find(area), area.size(), "Search_resize_area = 0,120");
    SkinTree::Write(striped / "skin.ini", ini);
  }
  v2::ui::ApplySkinV2(u"striped");
  Settle();
  const int x = gui::WindowX(kWindow) + 335, y = gui::WindowY(kWindow) + 26, w = gui::GadgetWidth(kSearch);
  ASSERT_GT(w, 100);
  // Polls the edit's part of the screen (bounded) until `ok` holds for it; the last grab.
  auto grabUntil = [&](auto ok) {
    cairo_surface_t* got = nullptr;
    for (auto end = Clock::now() + std::chrono::seconds(10);;) {
      if (got) cairo_surface_destroy(got);
      Pump(50);
      screen::PresentScreen();
      Pump(50);
      got = shot::Grab(x, y, w, 16);
      if (ok(got) || Clock::now() > end) return got;
    }
  };
  gui::HideGadget(kSearch, true);
  // The stripes are there to be seen: blue and white both under the edit's place.
  auto isStriped = [&](cairo_surface_t* s) {
    int blue = 0, white = 0;
    for (int i = 0; i < w; ++i) {
      uint32_t p = shot::Pixel(s, i, 8);
      blue += (p & 0xff) > 180 && (p >> 16 & 0xff) < 80;
      white += (p & 0xff) > 200 && (p >> 16 & 0xff) > 200;
    }
    return blue > w / 4 && white > w / 4;
  };
  cairo_surface_t* field = grabUntil(isStriped);
  ASSERT_TRUE(isStriped(field));
  gui::TakeGadgetExposed(kSearch);
  gui::HideGadget(kSearch, false);
  // The edit has painted itself over the field before it is looked at.
  for (auto end = Clock::now() + std::chrono::seconds(10); !gui::TakeGadgetExposed(kSearch) && Clock::now() < end;)
    Pump(20);
  // The caret may stand in the edit: one column of its height.
  cairo_surface_t* edit = grabUntil([&](cairo_surface_t* s) { return shot::Match(s, field, 40) >= 0.97; });
  EXPECT_GE(shot::Match(edit, field, 40), 0.97);
  cairo_surface_destroy(edit);
  cairo_surface_destroy(field);
  v2::ui::ApplySkinV2(u"red");
  Settle();
}

}  // namespace

