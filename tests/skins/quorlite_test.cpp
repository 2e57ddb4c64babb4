// The window-theme library as the program loads it: skin choice, dialog and button pictures
// drawn from the skin, and cleaning up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sys/sys.h"
#include "tests/skins/skin_test_support.h"

using namespace skintest;

namespace {

using Text16 = const char16_t*;

// Declares no destructor, so the first test closes `lib` itself, and the forked child of the
// second leaves it open until the process ends.
struct Lib {
  sys::Library lib = sys::OpenLibrary(txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/plugins/quorlite.so"));
  // The argument types are deduced at the call, so a plain 7 goes over as an int. Handles are
  // therefore written as intptr_t(7) and texts as Text16.
  template <typename R, typename... A>
  R Call(const char* name, A... a) {
    return sys::CallByName<R>(lib, name, a...);
  }
  // Returns a string of its own, so a picture's path can still be looked up after the library has
  // closed the window it belonged to.
  std::string Answer(const char* name, intptr_t a) { return txt::ToUtf8(Call<Text16>(name, a)); }
};

TEST(Quorlite, SkinChoiceAndPictures) {
  SkinTree tree;
  tree.CopySkin(RedSkin(), "red");
  tree.CopySkin(BlueSkin(), "blue");
  std::string cwd = fs::current_path().string();
  // The current directory belongs to the whole process, so the old one is kept in `cwd` and put
  // back at the end.
  fs::current_path(tree.root);
  Lib q;
  ASSERT_TRUE(q.lib);
  EXPECT_EQ(q.Call<int>("InitSkins"), 1);
  EXPECT_EQ(q.Call<int>("SetSkin", Text16(u"v2"), Text16(u"blue"), intptr_t(42)), 1);
  EXPECT_EQ(txt::ToUtf8(q.Call<Text16>("CurrentSkin")), "v2:blue");
  // A name with path steps still answers 1, but the skin in use is then red. A plain name without
  // a folder answers 0 instead.
  EXPECT_EQ(q.Call<int>("SetSkin", Text16(u"v2"), Text16(u"../../etc"), intptr_t(42)), 1);
  EXPECT_EQ(txt::ToUtf8(q.Call<Text16>("CurrentSkin")), "v2:red");
  EXPECT_EQ(q.Call<int>("SetSkin", Text16(u"v2"), Text16(u"gone"), intptr_t(42)), 0);
  // Blue is chosen again because the pixel check below expects the blue skin's colour.
  ASSERT_EQ(q.Call<int>("SetSkin", Text16(u"v2"), Text16(u"blue"), intptr_t(42)), 1);

  // A dialog's background: the skin colour under a title band.
  EXPECT_EQ(q.Call<int>("OpenSkinWindowNoIcon", intptr_t(7), Text16(u"Log-in"), 310, 135, 0), 1);
  std::string picture = q.Answer("GetWindowImage", 7);
  ASSERT_FALSE(picture.empty());
  // Pictures go to a folder only this process made and may enter, which goes with the library.
  const fs::path folder = fs::path(picture).parent_path();
  struct stat made {};
  ASSERT_EQ(::stat(folder.c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, ::getuid());
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  cairo_surface_t* s = cairo_image_surface_create_from_png(picture.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 310);
  EXPECT_EQ(cairo_image_surface_get_height(s), 135);
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // The stride is in bytes, so a quarter of it is one row of 32-bit pixels. This reads x 150, y
  // 100, and the mask drops the alpha byte.
  EXPECT_EQ(px[100 * (cairo_image_surface_get_stride(s) / 4) + 150] & 0xFFFFFF, 0x14'1A'24u);  // blue skin's 20,26,36
  cairo_surface_destroy(s);

  int button = q.Call<int>("SkinButtonGadget", -1, 5, 82, 149, 22, Text16(u"OK"), 0, 0);
  ASSERT_GT(button, 0);
  std::string pressed = txt::ToUtf8(q.Call<Text16>("ButtonImage", button, 2));
  ASSERT_TRUE(fs::exists(pressed));
  EXPECT_EQ(q.Call<int>("ButtonEvents", intptr_t(7)), 0);
  EXPECT_EQ(q.Call<int>("CloseSkinWindow", intptr_t(7)), 1);
  // Closing the window removes its background and also the picture of the button made while it was
  // open.
  EXPECT_FALSE(fs::exists(picture));
  EXPECT_FALSE(fs::exists(pressed));
  // Unknown handles and bad sizes are refused quietly.
  EXPECT_EQ(q.Call<int>("CloseSkinWindow", intptr_t(7)), 0);
  EXPECT_EQ(q.Answer("GetWindowImage", 99), "");
  EXPECT_EQ(q.Call<int>("OpenSkinWindowNoIcon", intptr_t(8), Text16(u"x"), -1, 100000, 0), 0);
  sys::CloseLibrary(q.lib);
  fs::current_path(cwd);
}

// The folder of pictures goes when the process that made it ends.
TEST(Quorlite, PicturesGoWithTheProcess) {
  SkinTree tree;
  tree.CopySkin(RedSkin(), "red");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // The clean-up happens as a process ends, so a child does the work and the parent looks at the
  // disk afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    fs::current_path(tree.root);
    Lib q;
    q.Call<int>("InitSkins");
    q.Call<int>("SetSkin", Text16(u"v2"), Text16(u"red"), intptr_t(42));
    q.Call<int>("OpenSkinWindowNoIcon", intptr_t(7), Text16(u"x"), 100, 60, 0);
    const std::string picture = q.Answer("GetWindowImage", 7);
    if (::write(out[1], picture.data(), picture.size()) < 0) std::_Exit(2);
    // Unlike _Exit, std::exit runs exit handlers and static destructors, but it leaves locals such
    // as `tree` alone.
    std::exit(0);
  }
  ::close(out[1]);
  std::string picture;
  char buf[512];
  // The read gives 0 only when every write end is closed, which is why the parent closes its own
  // first.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) picture.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  // The folder may only be looked for once the child has ended.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Without a path the check below would pass without testing anything.
  ASSERT_FALSE(picture.empty());
  EXPECT_FALSE(fs::exists(fs::path(picture).parent_path())) << picture;
}

}  // namespace
