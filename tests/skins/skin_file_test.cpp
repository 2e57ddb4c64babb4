// Reading skin files: every key with its default, wrong value types, missing pictures, the
// two families of player icons, the composed pictures and the fall-back to "red".
#include <gtest/gtest.h>

#include "platform/gfx/fonts.h"
#include "platform/screen/sprite3d.h"
#include "tests/skins/skin_test_support.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "tests/support/test_time.h"

using namespace skintest;
using v2::skin::Dialog;
using v2::skin::Main;

namespace {

// Keeps the low 24 bits, so comparisons leave the top byte of a colour out.
constexpr gfx::Colour kRgbMask = 0xFFFFFF;

// Main() and Dialog() are shared by the whole process, so every test ends by freeing both, even
// when an ASSERT has cut it short. Some tests have freed a record themselves by then, so freeing
// has to bear being repeated. Each test gets a skin tree of its own.
class SkinFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    v2::skin::FreeMainSkin();
    v2::skin::FreeDialogSkin();
  }
  SkinTree tree;
};

// The shipped skin fills every picture of the record.
TEST_F(SkinFileTest, RedFillsEveryField) {
  tree.CopySkin(RedSkin(), "red");
  // The load answers with the name of the skin it really took, so comparing it with the asked name
  // also shows that no fall-back happened.
  ASSERT_EQ(v2::skin::LoadMainSkin(u"red"), u"red");
  const auto& m = Main();
  EXPECT_FALSE(m.oneByOne);
  // A handle of 0 means that no picture was loaded, so any key or file of the red skin that fails
  // shows up here.
  for (int v : {m.blop.image, m.previewField, m.infoField, m.statusField, m.volumeField, m.volume, m.time, m.loaded,
                m.play.normal, m.play.hover, m.play.down, m.pause.normal, m.pause.hover, m.pause.down,
                m.catButtonActive.image, m.catButtonInactive.image, m.catButtonOver.image, m.catButtonDisabled.image,
                m.managerButton.normal, m.managerButton.hover, m.managerButton.down, m.enterUrlButton.normal,
                m.enterUrlButton.hover, m.enterUrlButton.down, m.playlistButton.normal, m.playlistButton.hover,
                m.playlistButton.down, m.backgroundTop, m.backgroundBottom, m.backgroundLeft, m.backgroundRight,
                m.searchField, m.menuPoint, m.menuLine, m.internetMenu, m.textMenu, m.searchButton.normal,
                m.searchButton.hover, m.searchButton.down, m.clearButton.normal, m.clearButton.hover,
                m.clearButton.down, m.scrollBackground, m.scrollVideoVisible.image, m.scrollAreaVisible.image,
                m.tabActive, m.tabInactive, m.tabOver, m.tabFont, m.addTabActive.image, m.addTabInactive.image,
                m.addTabOver.image, m.searchTabInactive.image, m.searchTabActive.image, m.searchTabBackground,
                m.closeTabActive.image, m.closeTabOver.image, m.closeTabInactive.image, m.close.normal, m.close.hover,
                m.close.down, m.minimize.normal, m.minimize.hover, m.minimize.down, m.maximize.normal,
                m.maximize.hover, m.maximize.down, m.restore.normal, m.restore.hover, m.restore.down})
    EXPECT_NE(v, 0);
  for (int t = 0; t < v2::skin::kTabCount; ++t) {
    EXPECT_NE(m.tabIcon1[t].image, 0) << t;
    EXPECT_NE(m.tabIcon2[t].image, 0) << t;
  }
  for (int i = 0; i < v2::skin::kPlayerIconCount; ++i) {
    // With strips, width and offset come from fixed tables and not from the files, and each sprite
    // cut out has its table width.
    EXPECT_EQ(m.playerIconWidth[i], v2::skin::kPlayerIconStripW[i]);
    EXPECT_EQ(m.playerIconOffset[i], v2::skin::kPlayerIconOffset[i]);
    for (int s : {m.playerIcons[i].normal, m.playerIcons[i].hover, m.playerIcons[i].down, m.playerIcons[i].disabled}) {
      ASSERT_NE(s, 0) << i;
      EXPECT_EQ(screen::SpriteWidth(s), v2::skin::kPlayerIconStripW[i]);
      EXPECT_EQ(screen::SpriteHeight(s), 24);
    }
  }
  EXPECT_EQ(m.tabHeight, 34);
  // The section buttons start 68 below the height of the tab picture: 34 + 68 = 102 here, and 26 +
  // 68 = 94 for the bare skin further down.
  EXPECT_EQ(m.sectionButtonsY, 34 + 68);
  EXPECT_EQ(m.bottomBarHeight, 75);
  EXPECT_EQ(m.background & kRgbMask, gfx::Rgb(24, 24, 26));
  EXPECT_EQ(m.searchResize.a, 30);
  EXPECT_EQ(m.searchResize.b, 2);
  EXPECT_EQ(screen::SpriteWidth(m.searchButton.normal), 45);
  EXPECT_EQ(screen::SpriteHeight(m.searchButton.normal), 24);

  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"red"));
  const auto& d = Dialog();
  EXPECT_EQ(d.loadCount, 9);
  for (int i = 0; i < 9; ++i) EXPECT_NE(d.loadFrames[i], 0) << i;
  EXPECT_EQ(d.loadQuadW, 12);  // 20 % of 60
  EXPECT_EQ(d.horizontalLineWidth, 600);
  EXPECT_EQ(gfx::ImageWidth(d.preview), 100);
  EXPECT_EQ(gfx::ImageHeight(d.preview), 75);
  EXPECT_EQ(screen::SpriteKey(d.previewSprite), v2::skin::kTransparentKey);
  EXPECT_EQ(d.playlistBackgroundHeight, 400);
  for (int v : {d.aboutBackground, d.aboutSprite3D, d.runner, d.info, d.dot, d.selected, d.selected3D, d.selectedAd,
                d.playlistTop, d.portalBackground, d.scrollDown.normal, d.scrollUp.down, d.buttonOver.image})
    EXPECT_NE(v, 0);
}

// A skin file without any keys: every literal default, the one-by-one player icons (with the
// "Overwiew" spelling), the manager button from the player icon keys and "help1png".
TEST_F(SkinFileTest, EmptySectionsTakeEveryDefault) {
  // The files carry the default names, and their widths differ (29, 30, 31 and 40), so a sprite's
  // width tells which file it was read from.
  fs::path dir = tree.Folder("v2", "bare");
  SkinTree::Write(dir / "skin.ini", "; nothing but a comment\n[Skin]\n");
  WritePng(dir / "playericons_overwiew_normal.png", 29, 24, gfx::Rgb(1, 2, 3));
  WritePng(dir / "playericons_info_active.png", 30, 24, gfx::Rgb(1, 2, 3));
  WritePng(dir / "playericons_downloadmanager_hover.png", 31, 24, gfx::Rgb(1, 2, 3));
  WritePng(dir / "videomanager_hover.png", 40, 24, gfx::Rgb(1, 2, 3));
  WritePng(dir / "help1png", 20, 20, gfx::Rgb(9, 9, 9));
  WritePng(dir / "head.png", 600, 69, gfx::Rgb(10, 20, 30));
  // Alpha 128 is about half, so whatever lies under the tab stays visible in the composed picture
  // and can be measured below.
  WritePng(dir / "menu_button_inactive.png", 30, 26, gfx::Rgb(200, 0, 0), 128);
  ASSERT_EQ(v2::skin::LoadMainSkin(u"bare"), u"bare");
  const auto& m = Main();
  EXPECT_TRUE(m.oneByOne);
  EXPECT_NE(m.playerIcons[v2::skin::kIconOverview].normal, 0);
  EXPECT_EQ(m.playerIconWidth[v2::skin::kIconOverview], 29);
  // An icon without a picture keeps its place in the array but gets width 0.
  EXPECT_EQ(m.playerIconWidth[v2::skin::kIconFullscreen], 0);
  EXPECT_NE(m.playerIcons[v2::skin::kIconInfo].down, 0);
  EXPECT_NE(m.managerButton.hover, 0);
  // Both candidates are on disk: videomanager_hover.png is 40 wide and the player icon file 31.
  // The width of 31 shows that the second one was taken.
  EXPECT_EQ(screen::SpriteWidth(m.managerButton.hover), 31);  // from the player icon key
  EXPECT_NE(m.tabIcon1[v2::skin::kTabHelp].image, 0);
  struct {
    gfx::Colour got, want;
  } colours[] = {{m.textActive, gfx::Rgb(255, 255, 255)},         {m.searchActiveColour, gfx::Rgb(255, 255, 255)},
                 {m.searchDefaultColour, gfx::Rgb(155, 155, 155)}, {m.background, gfx::Rgb(255, 255, 255)},
                 {m.internetActive, gfx::Rgb(204, 0, 0)},         {m.internetNormal, gfx::Rgb(250, 250, 250)},
                 {m.tabTextOver, gfx::Rgb(255, 255, 255)}};
  for (auto& c : colours) EXPECT_EQ(c.got & kRgbMask, c.want);
  EXPECT_EQ(m.topResize.a, 280);
  EXPECT_EQ(m.topResize.b, 300);
  EXPECT_EQ(m.bottomResize.a, 355);
  EXPECT_EQ(m.bottomResize.b, 5);
  EXPECT_EQ(m.searchResize.a, 65);
  EXPECT_EQ(m.searchResize.b, 2);
  EXPECT_EQ(m.topTransition, 0);
  // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, which rounds to 11.
  EXPECT_EQ(gfx::FontPixelSize(m.tabFont), 11);  // Arial 8
  // Missing pictures give 0 handles and the frame metrics their defaults.
  EXPECT_EQ(m.backgroundBottom, 0);
  EXPECT_EQ(m.close.normal, 0);
  EXPECT_EQ(m.bottomBarHeight, 75);
  // The composed tab: skin colour, then the header from row 60, then the half-transparent tab.
  ASSERT_NE(m.tabInactive, 0);
  EXPECT_EQ(m.tabHeight, 26);
  EXPECT_EQ(m.sectionButtonsY, 26 + 68);
  // The header is 69 rows high and is laid in from row 60, so it covers only rows 0 to 8 of the
  // tab. Row 2 mixes the tab's red 200 with the header's 10, giving 105. Row 20 mixes it with the
  // white skin colour, giving about 227. The tolerance of 2 allows for 128 not being exactly half
  // and for rounding.
  gfx::Colour top = ImagePixel(m.tabInactive, 3, 2) & kRgbMask;     // over header row 62
  gfx::Colour below = ImagePixel(m.tabInactive, 3, 20) & kRgbMask;  // below the header: white
  EXPECT_NEAR(gfx::Red(top), (200 + 10) / 2, 2);
  EXPECT_NEAR(gfx::Blue(top), 30 / 2, 2);
  EXPECT_NEAR(gfx::Red(below), (200 + 255) / 2, 2);
  EXPECT_NEAR(gfx::Green(below), 255 / 2, 2);

  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"bare"));
  const auto& d = Dialog();
  EXPECT_EQ(d.loadPattern, u"load*.png");
  // The count comes from the setting and its default, not from the files found: this folder holds
  // no load pictures at all.
  EXPECT_EQ(d.loadCount, 9);
  EXPECT_EQ(d.clipNumbers & kRgbMask, gfx::Rgb(255, 200, 100));
  EXPECT_EQ(d.skinActive & kRgbMask, gfx::Rgb(255, 255, 255));
  EXPECT_EQ(d.skinInactive & kRgbMask, gfx::Rgb(200, 200, 200));
  EXPECT_EQ(d.aboutBackground, 0);
}

// Values of the wrong kind read leniently; letter case and blanks around keys do not matter.
TEST_F(SkinFileTest, WrongTypesAndSpellings) {
  fs::path dir = tree.Folder("v2", "odd");
  // Section names, keys and file names here differ in case, indentation and blanks from the usual
  // spelling, and many values are malformed. Each must still be found and yield a value, never
  // make the load fail.
  SkinTree::Write(dir / "skin.ini",
                  "[mainwindow]\n"
                  "  background_COLOR   =  red\n"
                  "Internetactive_color=300,-5,12\n"
                  "VideosSuchenDefault_color = 10,20\n"
                  "Top_resize_area = abc\n"
                  "Bottom_resize_area =  12 , 7x\n"
                  "Top_color_transition = yes\n"
                  "Search_color_transition = 3\n"
                  "TabText_font = Courier\n"
                  "\t[TITLEBAR buttons]\n"
                  "\tcloseactive_img\t = tiny.png\n"
                  "Closeinactive_img = missing.png\n"
                  "Closeover_img = CLOSE.PNG\n"
                  "[SearchArea]\n"
                  "Loadpreviews_img = spin*.png\n"
                  "Loadpreviews_anz = 3\n"
                  "Videoname_color = 1,2,3,4\n");
  SkinTree::Write(dir / "tiny.png", "\x89PNG\r\n\x1a\n");  // below 10 bytes: not a picture
  WritePng(dir / "close.png", 21, 19, gfx::Rgb(0, 0, 255));
  // Four files stand ready although the skin asks for three, so the empty fourth slot below shows
  // that the count ends the reading, not a lack of files.
  for (int i = 0; i < 4; ++i) WritePng(dir / ("spin" + std::to_string(i) + ".png"), 50, 40, gfx::Rgb(0, 0, 0));
  ASSERT_EQ(v2::skin::LoadMainSkin(u"odd"), u"odd");
  const auto& m = Main();
  // "red" holds no number, so all three channels read as 0.
  EXPECT_EQ(m.background & kRgbMask, gfx::Rgb(0, 0, 0));
  // Channels are clipped one by one: 300 becomes 255, -5 becomes 0 and 12 stays.
  EXPECT_EQ(m.internetActive & kRgbMask, gfx::Rgb(255, 0, 12));
  // Only two numbers are given, and the missing third channel is 0.
  EXPECT_EQ(m.searchDefaultColour & kRgbMask, gfx::Rgb(10, 20, 0));
  EXPECT_EQ(m.topResize.a, 0);
  EXPECT_EQ(m.topResize.b, 0);
  EXPECT_EQ(m.bottomResize.a, 12);
  // Reading stops at the first character that is no digit, so "7x" gives 7. By the same rule "abc"
  // and "yes" give 0.
  EXPECT_EQ(m.bottomResize.b, 7);
  EXPECT_EQ(m.topTransition, 0);
  EXPECT_EQ(m.searchTransition, 3);
  EXPECT_EQ(gfx::FontPixelSize(m.tabFont), 11);  // no size given: 8 points
  // The active key fills `down`, the inactive key `normal` and the over key `hover`, so these
  // three lines follow the three title-bar keys of the file.
  EXPECT_EQ(m.close.down, 0);                      // too short to be a picture
  EXPECT_EQ(m.close.normal, 0);                    // missing
  ASSERT_NE(m.close.hover, 0);                     // other letter case on disk
  // The title-bar picture is drawn over its own copy at (25 - width, 5).
  EXPECT_EQ(SpritePixel(m.close.hover, 10, 10) & kRgbMask, gfx::Rgb(0, 0, 255));

  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"odd"));
  const auto& d = Dialog();
  EXPECT_EQ(d.loadCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(d.loadFrames[i], 0);
  EXPECT_EQ(d.loadFrames[3], 0);  // spin3.png is not read
  // The load frames are 50 by 40, and 20 % of that is 10 by 8.
  EXPECT_EQ(d.loadQuadW, 10);
  EXPECT_EQ(d.loadQuadH, 8);
  // The fourth number of the value is ignored.
  EXPECT_EQ(d.videoName & kRgbMask, gfx::Rgb(1, 2, 3));
}

// The count is read from a file anyone can write, so it is cut to kMaxLoadFrames. No frame
// pictures exist here, so the result rests on the key alone.
TEST_F(SkinFileTest, LoadingFramesAreCapped) {
  fs::path dir = tree.Folder("v2", "many");
  SkinTree::Write(dir / "skin.ini", "[SearchArea]\nLoadpreviews_anz = 5000\n");
  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"many"));
  EXPECT_EQ(Dialog().loadCount, v2::skin::kMaxLoadFrames);
}

// With all four strips set the 28 single icon keys are not read and the manager button comes
// from its own key; with one strip missing it is the other way round.
TEST_F(SkinFileTest, PlayerIconFamilies) {
  fs::path dir = tree.Folder("v2", "icons");
  for (const char* s : {"a", "b", "c", "d"}) WritePng(dir / (std::string("strip_") + s + ".png"), 204, 24, gfx::Rgb(5, 5, 5));
  // These three files lie beside the strips throughout. Their widths of 40, 33 and 44 differ from
  // the 28 that the full-screen icon has when cut from a strip, so each width below names its
  // source.
  WritePng(dir / "playericons_fullscreen_normal.png", 40, 24, gfx::Rgb(1, 1, 1));
  WritePng(dir / "videomanager_normal.png", 33, 24, gfx::Rgb(1, 1, 1));
  WritePng(dir / "playericons_downloadmanager_normal.png", 44, 24, gfx::Rgb(1, 1, 1));
  std::string strips = "[Player]\nButtonsinactive_img = strip_a.png\nButtonsover_img = strip_b.png\n"
                       "Buttonsactive_img = strip_c.png\n";
  SkinTree::Write(dir / "skin.ini", strips + "Buttonsdisabled_img = strip_d.png\n");
  ASSERT_EQ(v2::skin::LoadMainSkin(u"icons"), u"icons");
  EXPECT_FALSE(Main().oneByOne);
  EXPECT_EQ(screen::SpriteWidth(Main().playerIcons[v2::skin::kIconFullscreen].normal), 28);
  EXPECT_EQ(screen::SpriteWidth(Main().managerButton.normal), 33);
  // The record is emptied first, so that the second half cannot pass on pictures left over from
  // the first.
  v2::skin::FreeMainSkin();

  // A key with an empty value counts as a missing strip. The three strips that are still named are
  // then not used either, since the choice is made for the whole family.
  SkinTree::Write(dir / "skin.ini", strips + "Buttonsdisabled_img =\n");
  ASSERT_EQ(v2::skin::LoadMainSkin(u"icons"), u"icons");
  EXPECT_TRUE(Main().oneByOne);
  EXPECT_EQ(Main().playerIconWidth[v2::skin::kIconFullscreen], 40);
  EXPECT_EQ(screen::SpriteWidth(Main().managerButton.normal), 44);
}

// The search button carries the header and search field that lie under it.
TEST_F(SkinFileTest, SearchButtonIsComposedOverHeaderAndField) {
  fs::path dir = tree.Folder("v2", "comp");
  SkinTree::Write(dir / "skin.ini", "[Player]\n");
  gfx::Bitmap head = gfx::NewBitmap(600, 69, gfx::Rgb(0, 0, 0));
  // Marks the one header pixel, (480, 22), that lies under the button's top left corner. The pitch
  // is in bytes, so it is divided by 4 to count 32-bit pixels.
  gfx::BitmapPixels(head.surface)[22 * (gfx::BitmapPitch(head.surface) / 4) + 480] = 0xFF336699;
  // Cairo must be told when a surface's pixels were changed behind its back, before it uses the
  // surface again.
  cairo_surface_mark_dirty(head.surface);
  cairo_surface_write_to_png(head.surface, (dir / "head.png").c_str());
  // With alpha 0 the green field adds nothing. If its alpha were ignored, the corner pixel below
  // would come out green instead of the header's colour.
  WritePng(dir / "search.png", 400, 24, gfx::Rgb(0, 255, 0), 0);  // transparent
  gfx::Bitmap face = gfx::NewBitmap(45, 24, gfx::Rgba(0, 0, 0, 0));
  gfx::BitmapPixels(face.surface)[5] = 0xFFFF0000;  // (5, 0) opaque red
  cairo_surface_mark_dirty(face.surface);
  cairo_surface_write_to_png(face.surface, (dir / "submit_normal.png").c_str());
  ASSERT_EQ(v2::skin::LoadMainSkin(u"comp"), u"comp");
  int sprite = Main().searchButton.normal;
  ASSERT_NE(sprite, 0);
  // The button's own picture is transparent at (0, 0), so the marked header pixel shows through.
  // At (5, 0) its opaque red covers what lies below.
  EXPECT_EQ(SpritePixel(sprite, 0, 0) & kRgbMask, gfx::Rgb(0x33, 0x66, 0x99));
  EXPECT_EQ(SpritePixel(sprite, 5, 0) & kRgbMask, gfx::Rgb(255, 0, 0));
}

// A missing or empty skin falls back to "red" and says so; without "red" the record keeps what
// it held.
TEST_F(SkinFileTest, BrokenSkinsFallBackToRed) {
  tree.CopySkin(RedSkin(), "red");
  tree.Folder("v2", "empty");
  SkinTree::Write(tree.root / "skins/v2/empty/skin.ini", "");
  struct Case {
    const char16_t* asked;
    // "../v2/red" would lead to a folder that exists, yet it is reported as not found, so a name
    // with path steps is not followed. The empty skin differs from the others: its folder and file
    // exist, but the file has no content.
    const char* says;
  } cases[] = {{u"nosuchskin", "not found"}, {u"empty", "missing, empty or unreadable"}, {u"", "not found"}, {u"../v2/red", "not found"}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    txt::Text got = v2::skin::LoadMainSkin(c.asked);
    // The message must give the reason and also name the skin used instead.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, u"red") << txt::ToUtf8(c.asked);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("red"), std::string::npos) << err;
    EXPECT_NE(Main().backgroundTop, 0);
    // Freed in each round, so that a picture found in the next round comes from that round's load.
    v2::skin::FreeMainSkin();
  }
  fs::remove_all(tree.root / "skins/v2/red");
  // Blue was never copied into this tree and red is gone by now, so both the asked skin and the
  // fall-back fail. The answer is then an empty name.
  ASSERT_EQ(v2::skin::LoadMainSkin(u"blue"), u"");  // nothing to fall back to
  // The last round of the loop freed the record, and the failed load left it that way.
  EXPECT_EQ(Main().backgroundTop, 0);
  EXPECT_FALSE(v2::skin::LoadDialogSkin(u"empty"));
}

// A skin file that exists but cannot be read is given up after a bounded wait.
TEST_F(SkinFileTest, UnreadableFileIsNotWaitedForEver) {
  v2::skin::SkinFile f;
  fs::path dir = tree.Folder("v2", "locked");
  fs::create_directories(dir / "skin.ini");  // a folder: never opens as a file
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(f.Open(txt::FromUtf8((dir / "skin.ini").string()), 50));
  // The limit lies far above the 50 passed to Open, so a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testtime::Ms(5000)));
}

TEST_F(SkinFileTest, Help1FallsBackToTheDottedName) {
  fs::path dir = tree.Folder("v2", "helpdot");
  SkinTree::Write(dir / "skin.ini", "[MainWindow]\n");
  // Only the dotted name is on disk here, while the bare skin above has "help1png". With no
  // Help1_img key either one fills the icon.
  WritePng(dir / "help1.png", 20, 20, gfx::Rgb(9, 9, 9));
  ASSERT_EQ(v2::skin::LoadMainSkin(u"helpdot"), u"helpdot");
  EXPECT_NE(Main().tabIcon1[v2::skin::kTabHelp].image, 0);
  v2::skin::FreeMainSkin();
  // A skin that names its picture and misses it gets none.
  SkinTree::Write(dir / "skin.ini", "[MainWindow]\nHelp1_img = other.png\n");
  ASSERT_EQ(v2::skin::LoadMainSkin(u"helpdot"), u"helpdot");
  // help1.png is still in the folder, so a 0 here shows that the fall-back serves only skins that
  // leave the key out.
  EXPECT_EQ(Main().tabIcon1[v2::skin::kTabHelp].image, 0);
}

TEST_F(SkinFileTest, FreeingReleasesEveryPicture) {
  tree.CopySkin(RedSkin(), "red");
  // Pictures and sprites may exist before the test, so the counts are compared with these starting
  // values and not with 0.
  int images = gfx::ImageCount(), sprites = screen::SpriteCount();
  ASSERT_EQ(v2::skin::LoadMainSkin(u"red"), u"red");
  ASSERT_TRUE(v2::skin::LoadDialogSkin(u"red"));
  EXPECT_GT(gfx::ImageCount(), images);
  v2::skin::FreeMainSkin();
  v2::skin::FreeDialogSkin();
  // Loading also makes pictures on the way, for the composed tabs and buttons. One of those left
  // behind would raise the count just as a forgotten field of either record would.
  EXPECT_EQ(gfx::ImageCount(), images);
  EXPECT_EQ(screen::SpriteCount(), sprites);
}

}  // namespace
