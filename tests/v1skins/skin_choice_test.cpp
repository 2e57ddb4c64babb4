// Which skins the program offers, which of them may be chosen, and the shipped plug-in list.
#include <gtest/gtest.h>

#include "tests/v1skins/v1skin_support.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/skin/skin_choice.h"

using namespace v1skins;

namespace {

struct Listing : ::testing::Test {
  SkinFolder f;
  void SetUp() override {
    v1::SkinList().clear();
    // The program folder and the data folder of this test.
    v1::P().programFolder = txt::FromUtf8(f.root.string() + "/");
    v1::P().dataFolder = txt::FromUtf8((f.root / "data").string() + "/");
    fs::create_directories(f.root / "data");
    fs::create_directories(f.root / "plugins");
    SkinFolder::Write(f.root / "plugins/plugins.dat", "Portal A;a.dll;3\n   \nPortal B;missing.dll;4\nPortal C;c.dll;x\n");
    SkinFolder::Write(f.root / "plugins/a.so", "lib");
    SkinFolder::Write(f.root / "plugins/c.so", "lib");
  }
  void TearDown() override {
    for (auto& e : v1::SkinList())
      if (e.previewImage) gfx::FreeImage(e.previewImage);
    v1::SkinList().clear();
  }
};

TEST_F(Listing, FirstGenerationFirstDefaultNamesByPositionAndPreviews) {
  Png(f.Skin("v1", "alpha", "[Skin]\nSkin_img=shot.png\n") / "shot.png", 156, 88, gfx::Rgb(1, 2, 3));
  Png(f.Skin("v1", "beta", "[Skin]\nSkin_name=Beta\n") / "beta_s.png", 10, 10, gfx::Rgb(1, 2, 3));
  f.Skin("v2", "red", "[Skin]\n");
  f.Skin("v2", "noini");                          // no skin.ini: not a skin
  f.Skin("v2", "empty");
  SkinFolder::Write(f.root / "skins/v2/empty/skin.ini", "");  // empty: not a skin
  SkinFolder::Write(f.root / "skins/v1/file.txt", "a file, not a folder");

  ASSERT_TRUE(v1::SelectSkinAndPluginList());
  const auto& list = v1::SkinList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].folder, u"alpha");
  EXPECT_EQ(list[0].displayName, u"default 1");
  EXPECT_EQ(gfx::ImageWidth(list[0].previewImage), 156);
  EXPECT_EQ(list[1].displayName, u"Beta");
  EXPECT_NE(list[1].previewImage, 0);  // the default name <folder>_s.png
  EXPECT_EQ(list[2].folder, u"red");
  EXPECT_EQ(list[2].displayName, u"default 3");  // numbered among all listed skins
  EXPECT_EQ(list[2].previewImage, 0);
  EXPECT_EQ(list[2].generation, 1);
  EXPECT_EQ(list[2].selectable, 1);

  // The shipped list without the line whose library is missing.
  const auto& portals = v1::ShippedPortalList();
  ASSERT_EQ(portals.size(), 2u);
  EXPECT_EQ(portals[0].displayName, u"Portal A");
  EXPECT_EQ(portals[0].fileName, u"a.dll");
  EXPECT_EQ(portals[0].number, 3);
  EXPECT_EQ(portals[1].number, 0);
  EXPECT_EQ(v1::P().pluginListName, u"plugins.dat");
}

TEST_F(Listing, GuiDatSwitchesSecondGenerationOnlyForExactlyTwo) {
  f.Skin("v1", "black", "[Skin]\n");
  f.Skin("v2", "red", "[Skin]\n");
  struct Case {
    const char* content;  // nullptr: no file
    int selectable;
  } cases[] = {{nullptr, 1}, {"", 1}, {"1", 1}, {"0", 1}, {"2", 0}, {"2\r\nmore", 0}, {"2 ", 1}, {"02", 1}, {" 2", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(none)");
    fs::remove(f.root / "data/gui.dat");
    if (c.content) SkinFolder::Write(f.root / "data/gui.dat", c.content);
    v1::SkinList().clear();
    ASSERT_TRUE(v1::SelectSkinAndPluginList());
    ASSERT_EQ(v1::SkinList().size(), 2u);
    EXPECT_EQ(v1::SkinList()[0].selectable, 1);  // first-generation skins never greyed
    EXPECT_EQ(v1::SkinList()[1].selectable, c.selectable);
  }
}

TEST_F(Listing, MissingPluginListEndsTheChoice) {
  fs::remove(f.root / "plugins/plugins.dat");
  EXPECT_FALSE(v1::SelectSkinAndPluginList());
}

TEST_F(Listing, StartSkinLoadsTheFirstGenerationSkinAndTellsTheThemeLibrary) {
  f.Skin("v1", "black", "[MainWindow Background]\nBackground_color=1,2,3\n");
  f.Skin("v2", "red", "[Skin]\n");
  ASSERT_TRUE(v1::SelectSkinAndPluginList());
  sys::Library theme = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
  ASSERT_TRUE(theme);
  v1::P().themeLibrary = theme;
  // The settings name the other generation's skin: this program draws with its own "black",
  // and the list marks black as the active one, so that red can still be chosen to hand over.
  v1::P().settings.skinVariant = u"RED";
  EXPECT_TRUE(v1::StartSkin());
  EXPECT_EQ(v1::CurrentSkinIndex(), 0);
  EXPECT_EQ(v1::P().settings.skinVariant, u"RED");
  EXPECT_EQ(v1::Skin().folder, u"black");
  EXPECT_EQ(v1::Skin().backgroundColour, gfx::Rgb(1, 2, 3));
  EXPECT_EQ(txt::ToUtf8(sys::CallByName<const char16_t*>(theme, "CurrentSkin")), "v1:black");
  v1::P().themeLibrary = sys::Library();
  sys::CloseLibrary(theme);
  v1::FreeSkinImages();
  // No skin folder at all.
  fs::remove_all(f.root / "skins");
  ASSERT_TRUE(v1::SelectSkinAndPluginList());
  EXPECT_FALSE(v1::StartSkin());
}

TEST_F(Listing, CurrentSkinMatchesWithoutCaseElseFirstUsable) {
  auto& list = v1::SkinList();
  list = {{u"", u"", 0, 0, 0},  // a skin.ini that could not be read
          {u"Black", u"Black", 0, 0, 1},
          {u"red", u"Red", 0, 1, 0}};
  txt::Text name = u"bLACK";
  EXPECT_EQ(v1::ChooseCurrentSkin(name), 1);
  EXPECT_EQ(name, u"bLACK");
  name = u"RED";
  EXPECT_EQ(v1::ChooseCurrentSkin(name), 2);  // found even when greyed; loading decides
  name = u"gone";
  EXPECT_EQ(v1::ChooseCurrentSkin(name), 1);  // the nameless element is never chosen
  EXPECT_EQ(name, u"Black");
  list.clear();
  EXPECT_EQ(v1::ChooseCurrentSkin(name), -1);
}

}  // namespace
