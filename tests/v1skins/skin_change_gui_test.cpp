// Changing first-generation skins while the program runs: which clicks on the skin list
// change it, and what a change gives the open windows.
#include <gtest/gtest.h>

#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "tests/v1skins/v1skin_support.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_choice.h"
#include "vidrella1/ui/skin/skin_compose.h"
#include "vidrella1/ui/skin/skin_tabs.h"

using namespace v1skins;

namespace {

// Fixture for a skin change on a live main window. SetUp lists two first-generation skins and one
// of the second, makes "one" current, loads it, and only then composes the background from it. The
// skin list, program state and main background are globals shared between tests, so TearDown has
// to put each of them back.
struct Change : ::testing::Test {
  SkinFolder f;
  sys::Library theme;
  void SetUp() override {
    ASSERT_TRUE(gui::Init());
    // The two skins differ in background colour and in tab picture (1,1,1 against 2,2,2), so a
    // single pixel tells which skin a picture was made from.
    Png(f.Skin("v1", "one", "[MainWindow Background]\nBackground_color=10,20,30\n") / "menu_button_inactive.png", 100,
        24, gfx::Rgb(1, 1, 1));
    Png(f.Skin("v1", "two", "[MainWindow Background]\nBackground_color=200,100,50\n") / "menu_button_inactive.png", 100,
        24, gfx::Rgb(2, 2, 2));
    f.Skin("v2", "red", "[Skin]\n");
    // Cleared first because the tests address entries by index: 0 is "one", 1 is "two", 2 is
    // "red".
    v1::SkinList().clear();
    v1::ListSkinFolder(txt::FromUtf8((f.root / "skins/v1/").string()), 0, true);
    v1::ListSkinFolder(txt::FromUtf8((f.root / "skins/v2/").string()), 1, true);
    ASSERT_EQ(v1::SkinList().size(), 3u);
    v1::Program& p = v1::P();
    p.settings.skinVariant = u"one";
    ASSERT_EQ(v1::ChooseCurrentSkin(p.settings.skinVariant), 0);
    ASSERT_EQ(v1::LoadSkin(u"one"), 1);
    p.mainWindow = gui::OpenWindow(gui::kAny, 40, 40, 800, 500, u"Main", gui::kWindowBorderless);
    ASSERT_NE(p.mainWindow, 0);
    v1::SetDesignWidth(703);
    v1::ComposeMainBackground(800, 500, 0);
    theme = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
    p.themeLibrary = theme;
  }
  void TearDown() override {
    v1::Program& p = v1::P();
    v1::FreeAllImageButtons();
    v1::FreeTabPictures();
    gui::CloseWindow(p.mainWindow);
    p.mainWindow = 0;
    // The program state lets go of the handle before the library is closed.
    p.themeLibrary = sys::Library();
    sys::CloseLibrary(theme);
    auto& m = v1::MainBackground();
    if (m.image) gfx::FreeImage(m.image);
    // Forgets the composed size as well as the image; otherwise a later unforced compose at 800 x
    // 500 would count as unchanged and draw nothing.
    m = v1::MainBackgroundState();
    v1::SetDesignWidth(200);
    for (auto& e : v1::SkinList())
      if (e.previewImage) gfx::FreeImage(e.previewImage);
    v1::SkinList().clear();
  }
};

TEST_F(Change, OnlyAnotherSelectableFirstGenerationEntryChanges) {
  EXPECT_FALSE(v1::ChooseSkinEntry(0));   // the current skin
  EXPECT_FALSE(v1::ChooseSkinEntry(2));   // the other generation's: a restart's business
  EXPECT_FALSE(v1::ChooseSkinEntry(7));   // no such entry
  // Entry 1 is acceptable in every other respect, so the refusal below comes from this flag alone.
  v1::SkinList()[1].selectable = 0;
  EXPECT_FALSE(v1::ChooseSkinEntry(1));
  EXPECT_EQ(v1::Skin().folder, u"one");
  EXPECT_EQ(v1::P().settings.skinVariant, u"one");
}

TEST_F(Change, WindowsGetTheNewSkinAndStaleClicksAreDropped) {
  v1::Program& p = v1::P();
  // Neither skin has button pictures, so the button's corner shows the main background behind it:
  // 10,20,30 before the change, 200,100,50 after.
  const int button = v1::CreateImageButton(gui::kAny, 10, 10, 80, 24, u"Go", 0, v1::MainBackground().image, false);
  ASSERT_NE(button, 0);
  EXPECT_EQ(Opaque(Pixel(v1::FindImageButton(button)->current, 1, 1)), gfx::Rgb(10, 20, 30));
  v1::SearchTab tab;
  v1::RenderSearchTabCaption(&tab, 0, 150, false);
  ASSERT_NE(v1::PicturesOf(&tab).normal, 0);
  std::vector<std::string> order;
  int tabPicture = 0;
  // Records the folder loaded when the step runs: "two windows" proves that the new skin is
  // already in place by then.
  v1::AddReskinStep([&] {
    order.push_back(txt::ToUtf8(v1::Skin().folder) + " windows");
    tabPicture = v1::MainTabs().pictures[0][0];  // a window shows the new tab picture
  });
  // Added last but expected first: the true flag puts a step ahead of the ordinary ones.
  v1::AddReskinStep([&] { order.push_back("dialogs closed"); }, true);
  // Queued before the change; the empty event queue at the end shows that it was discarded.
  gui::DeliverDrop(p.mainWindow, u"a click while the change runs", false);
  // Zeroed so that the 1 read afterwards can only come from the change.
  p.gridRedraw = 0;

  ASSERT_TRUE(v1::ChooseSkinEntry(1));
  EXPECT_EQ(p.settings.skinVariant, u"two");
  EXPECT_EQ(v1::CurrentSkinIndex(), 1);
  EXPECT_EQ(v1::Skin().folder, u"two");
  EXPECT_EQ(Opaque(Pixel(v1::MainBackground().image, 400, 300)), gfx::Rgb(200, 100, 50));
  EXPECT_EQ(Opaque(Pixel(v1::FindImageButton(button)->current, 1, 1)), gfx::Rgb(200, 100, 50));
  EXPECT_EQ((std::vector<std::string>{"dialogs closed", "two windows"}), order);
  EXPECT_EQ(v1::PicturesOf(&tab).normal, 0);  // drawn again from the new skin by the strip
  // What the windows took during the change is still there afterwards, and of the new skin.
  ASSERT_TRUE(gfx::IsImage(tabPicture));
  EXPECT_EQ(Opaque(Pixel(tabPicture, 1, 12)), gfx::Rgb(2, 2, 2));
  EXPECT_EQ(p.gridRedraw.load(), 1);
  EXPECT_FALSE(gui::WindowDisabled(p.mainWindow));
  EXPECT_EQ(gui::WindowEvent(), 0);
  ASSERT_TRUE(theme);
  EXPECT_EQ(txt::ToUtf8(sys::CallByName<const char16_t*>(theme, "CurrentSkin")), "v1:two");
}

}  // namespace
