// The window-theme library as the first generation's dialogs call it: a skinned window on the
// v1 skin, buttons on its picture, clicks followed through the event record, closing.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/sys/sys.h"
#include "tests/v1skins/v1skin_support.h"

using namespace v1skins;

namespace {

using Text16 = const char16_t*;

struct Theme : ::testing::Test {
  SkinFolder f;
  std::string cwd = fs::current_path().string();
  sys::Library lib;
  void SetUp() override {
    fs::path d = f.Skin("v1", "grey", "[MainWindow Background]\nBackground_color=40,50,60\n");
    Png(d / "window.png", 30, 30, gfx::Rgb(0, 100, 200));
    Png(d / "button_normal.png", 40, 20, gfx::Rgb(10, 10, 10));
    fs::current_path(f.root);
    lib = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
    ASSERT_TRUE(lib);
    Call<int>("InitSkins");
    Call<int>("SetSkin", Text16(u"v1"), Text16(u"grey"), intptr_t(1));
  }
  void TearDown() override {
    sys::CloseLibrary(lib);
    fs::current_path(cwd);
  }
  template <typename R, typename... A>
  R Call(const char* name, A... a) {
    return sys::CallByName<R>(lib, name, a...);
  }
  // One event of the dialog's own queue handed to the library.
  void Mouse(intptr_t window, int32_t code, int x, int y) {
    int32_t record[6] = {5, 0, 0, code, x + 65536 * y, 0};
    Call<int>("GetWindowEvent", window, record);
  }
};

TEST_F(Theme, DialogPictureButtonsAndClicks) {
  const intptr_t w = Call<intptr_t>("OpenSkinWindow", intptr_t(5), 310, 135, Text16(u"Log-in"), intptr_t(1));
  ASSERT_NE(w, 0);
  const char16_t* image = Call<Text16>("GetWindowImage", w);
  const std::string picture = txt::ToUtf8(image);
  ASSERT_TRUE(fs::exists(picture));
  cairo_surface_t* s = cairo_image_surface_create_from_png(picture.c_str());
  ASSERT_EQ(cairo_image_surface_get_width(s), 310);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  EXPECT_EQ(px[100 * (cairo_image_surface_get_stride(s) / 4) + 150] & 0xFFFFFF, 0x0064C8u);  // the window picture
  cairo_surface_destroy(s);

  const int ok = Call<int>("SkinButtonGadget", w, -1, 20, 100, 80, 22, Text16(u"OK"), 0, image, 0);
  const int cancel = Call<int>("SkinButtonGadget", w, -1, 200, 100, 80, 22, Text16(u"Cancel"), 0, image, 0);
  ASSERT_GT(ok, 0);
  ASSERT_GT(cancel, ok);
  EXPECT_TRUE(fs::exists(txt::ToUtf8(Call<Text16>("ButtonImage", ok, 2))));
  EXPECT_EQ(Call<int>("SkinButtonGadget", intptr_t(12345), -1, 0, 0, 10, 10, Text16(u"x"), 0, image, 0), 0);

  // Press and release on the same button: one click, taken once.
  Mouse(w, 512, 30, 110);
  EXPECT_EQ(Call<int>("ButtonShownState", ok), 1);
  Mouse(w, 513, 30, 110);
  EXPECT_EQ(Call<int>("ButtonShownState", ok), 2);
  EXPECT_EQ(Call<int>("ButtonEvents", w), 0);
  Mouse(w, 514, 31, 111);
  EXPECT_EQ(Call<int>("ButtonEvents", w), ok);
  EXPECT_EQ(Call<int>("ButtonEvents", w), 0);
  // Pressed on one button and released on the other, or outside: no click.
  Mouse(w, 513, 30, 110);
  Mouse(w, 514, 210, 110);
  Mouse(w, 513, 210, 110);
  Mouse(w, 514, 5, 5);
  EXPECT_EQ(Call<int>("ButtonEvents", w), 0);
  // A close event is left for the dialog.
  int32_t record[6] = {5, 0, 0, 16, 0, 0};
  Call<int>("GetWindowEvent", w, record);
  EXPECT_EQ(record[3], 16);

  EXPECT_EQ(Call<int>("CloseSkinWindow", w), 1);
  EXPECT_FALSE(fs::exists(picture));
  EXPECT_EQ(Call<int>("ButtonEvents", w), 0);
  EXPECT_EQ(Call<int>("CloseSkinWindow", w), 0);
  EXPECT_EQ(Call<intptr_t>("OpenSkinWindow", intptr_t(5), 0, 135, Text16(u"x"), intptr_t(1)), 0);
}

}  // namespace

namespace {

// The pictures never land in a folder that someone else could have placed beforehand: the
// folder has a name nobody can guess, is no link, and is the user's alone.
TEST(ThemeFolder, PicturesGoIntoAPrivateFolder) {
  SkinFolder f;
  fs::path d = f.Skin("v1", "grey", "[MainWindow Background]\nBackground_color=40,50,60\n");
  Png(d / "window.png", 30, 30, gfx::Rgb(0, 100, 200));
  const std::string cwd = fs::current_path().string();
  fs::current_path(f.root);
  sys::Library lib = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
  ASSERT_TRUE(lib);
  sys::CallByName<int>(lib, "InitSkins");
  sys::CallByName<int>(lib, "SetSkin", Text16(u"v1"), Text16(u"grey"), intptr_t(1));
  const intptr_t w = sys::CallByName<intptr_t>(lib, "OpenSkinWindow", intptr_t(5), 200, 100, Text16(u"t"), intptr_t(1));
  ASSERT_NE(w, 0);
  const fs::path picture = txt::ToUtf8(sys::CallByName<Text16>(lib, "GetWindowImage", w));
  const fs::path folder = picture.parent_path();
  EXPECT_TRUE(fs::exists(picture));
  EXPECT_FALSE(fs::is_symlink(folder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(folder.filename().string().rfind("quorlite-", 0), 0u) << folder;
  EXPECT_NE(folder.filename().string(), "quorlite-" + std::to_string(getpid()));
  sys::CallByName<int>(lib, "CloseSkinWindow", w);
  sys::CloseLibrary(lib);
  fs::current_path(cwd);
}

}  // namespace
