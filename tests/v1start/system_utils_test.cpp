// The work area beside the taskbar, skin font specifications, pictures with alpha and the
// registry reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/gfx/images.h"
#include "tests/gfx/encoders.h"
#include "vidrella1/core/system_utils.h"

using namespace v1;
namespace fs = std::filesystem;

TEST(WorkArea, BesideTheTaskbarOnEachEdge) {
  const ScreenRect desk{0, 0, 1920, 1080}, before{7, 7, 7, 7};
  struct Case {
    ScreenRect work;
    TaskbarEdge edge;
    ScreenRect area;
  } cases[] = {
      {{0, 0, 1920, 1040}, TaskbarEdge::Bottom, {0, 0, 1920, 1040}},
      {{0, 30, 1920, 1050}, TaskbarEdge::Top, {0, 30, 1920, 1050}},
      {{64, 0, 1856, 1080}, TaskbarEdge::Left, {64, 0, 1856, 1080}},
      {{0, 0, 1800, 1080}, TaskbarEdge::Right, {0, 0, 1800, 1080}},
      {{0, 0, 1920, 1080}, TaskbarEdge::None, before},
      {{0, 0, 0, 0}, TaskbarEdge::None, before},
  };
  for (const Case& c : cases) {
    ScreenRect taskbar;
    const TaskbarEdge edge = TaskbarFromWorkArea(desk, c.work, taskbar);
    EXPECT_EQ(edge, c.edge);
    EXPECT_EQ(WorkAreaBesideTaskbar(edge, taskbar, desk.width, desk.height, before), c.area);
  }
  // A taskbar on the left moves the work area's x to its right edge.
  EXPECT_EQ(WorkAreaBesideTaskbar(TaskbarEdge::Left, {0, 0, 48, 1080}, 1920, 1080, before),
            (ScreenRect{48, 0, 1872, 1080}));
}

TEST(PictureWithAlpha, OnlyAPngWithAnAlphaChannelIsMarked) {
  auto px = [](int x, int y) { return testpic::Rgba{uint8_t(x * 40), uint8_t(y * 40), 9, 128}; };
  struct Case {
    testpic::Bytes data;
    int result, alpha;
  } cases[] = {
      {testpic::Png(4, 3, 6, px), 1, 1},
      {testpic::Png(4, 3, 4, px), 1, 1},
      {testpic::Png(4, 3, 2, px), 1, 0},
      {testpic::Gif(4, 3, {{1, 2, 3, 255}, {4, 5, 6, 255}}, [](int x, int) { return x % 2; }, 0), 1, 0},
      {testpic::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, 0, 0},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    ImageWithAlpha out{77, 77};
    const std::string_view bytes(reinterpret_cast<const char*>(c.data.data()), c.data.size());
    EXPECT_EQ(CatchImageWithAlpha(bytes, out), c.result);
    EXPECT_EQ(out.alpha, c.alpha);
    EXPECT_EQ(out.image != 0, c.result == 1);
    if (out.image) {
      EXPECT_EQ(gfx::ImageWidth(out.image), 4);
      gfx::FreeImage(out.image);
    }
  }
}

TEST(Registry, StringsNumbersAndMissingValues) {
  const fs::path data = fs::temp_directory_path() / ("v1start-reg-" + std::to_string(getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  ASSERT_TRUE(sys::RegistryWrite(u"Software\\Tessaro\\Convelle", u"AppDir", u"/opt/convelle"));
  ASSERT_TRUE(sys::RegistryWrite(u"Software\\Tessaro\\Convelle", u"Count", u"0042"));
  EXPECT_EQ(ReadRegistryString(u"\\Software\\Tessaro\\Convelle", u"AppDir"), u"/opt/convelle");
  EXPECT_EQ(ReadRegistryString(u"Software\\Tessaro\\Convelle", u"Count", true), u"42");
  EXPECT_EQ(ReadRegistryString(u"Software\\Tessaro\\Convelle", u"Missing"), u"");
  EXPECT_EQ(ReadRegistryString(u"Software\\Nobody", u"Missing", true), u"0");
  EXPECT_EQ(ReadRegistryString(u"Software\\Tessaro\\Convelle", u"AppDir").size(), 13u);
  ASSERT_TRUE(sys::RegistryWrite(u"Software\\Long", u"V", Text(300, u'x')));
  EXPECT_EQ(ReadRegistryString(u"Software\\Long", u"V").size(), 255u);
  EXPECT_EQ(GetSpecialFolder(26), txt::FromUtf8(data.string() + "/"));
  EXPECT_EQ(GetSpecialFolder(5), u"");
  fs::remove_all(data);
}

TEST(Words, LowAndHighHalves) {
  EXPECT_EQ(LowWord(0x12345678u), 0x5678u);
  EXPECT_EQ(HighWord(0x12345678u), 0x1234u);
  EXPECT_EQ(HighWord(0xFFFFFFFFu), 0xFFFFu);
  EXPECT_EQ(IsWindowOrDescendant(0, 5), 0);
  EXPECT_EQ(IsWindowOrDescendant(5, 0), 0);
}
