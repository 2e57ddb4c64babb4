// The work area beside the taskbar and the special folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "vidrella1/ui/window/system_utils.h"

using namespace v1;
namespace fs = std::filesystem;

// Each case is a round trip: the edge and taskbar rectangle worked out from the desktop and work
// area go into the second function, which must give that work area back. For Left, x = 64 and
// width 1856 fill the 1920 desktop, so the bar is 64 wide.
TEST(WorkArea, BesideTheTaskbarOnEachEdge) {
  // The odd 7s match no real area, so the None cases, a full-desktop or an empty work area, show
  // that the previous area comes back unchanged.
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

TEST(SpecialFolders, TheApplicationDataFolderAndNoOther) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path data = fs::temp_directory_path() / ("v1start-reg-" + std::to_string(getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The expected text ends in "/" although the variable's value does not; an unsupported number
  // gives empty text.
  EXPECT_EQ(GetSpecialFolder(26), txt::FromUtf8(data.string() + "/"));
  EXPECT_EQ(GetSpecialFolder(5), u"");
  fs::remove_all(data);
}
