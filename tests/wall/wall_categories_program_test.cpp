// The list menus of "My Videos" in the running program: the save button's list of categories
// writes the chosen one as a playlist file, the delete button's list removes the chosen one
// from the user's favourites and leaves the others as they were.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(WallCategories, TheSaveAndDeleteListsActOnTheChosenCategory) {
  HarbourWall w;
  auto& [f, server, r] = w;
  const std::string folder = f.data + "/Tessaro/Tessaro Vidrella HD 2/";
  fs::create_directories(folder);
  const std::string favourites = folder + "favoriten.dat";
  {
    std::ofstream(favourites, std::ios::binary) << "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Old pier|0|0||0|0\r\n"
                                                   "[category]Trips\r\nhttp://127.0.0.1:1/v/2||Ferry|0|0||0|0\r\n";
  }
  ASSERT_TRUE(w.Start());
  Display* d = xwin::Connection();
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  const int tab = g->width / 6, x0 = (g->width - tab * 6) / 2;
  Click(g->rootX + x0 + tab + tab / 2, g->rootY + 83);
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "view") == "1"; }, 10000)) << ReadAll(f.dump + "/main.log");

  // The four buttons under the header (150 x 24 each, about 154 apart, at y 102 in the red skin); a
  // list button opens the category names below itself, 25 pixels a row from y 12 (the two of
  // the file, then the download category the program keeps).
  auto chooseFromList = [&](int button, int row) {
    const int bx = g->rootX + g->width / 2 - 303 + 154 * button;
    Click(bx + 75, g->rootY + 102 + 12);
    std::optional<xwin::Geometry> list;
    const bool shown = f.WaitFor([&] {
      for (xwin::WindowId c : xwin::ChildWindows(DefaultRootWindow(d), false)) {
        std::optional<xwin::Geometry> cg = xwin::GetGeometry(c);
        if (cg && cg->mapped && std::abs(cg->rootX - bx) <= 10 && cg->height > 21 && (cg->height - 21) % 25 == 0) list = cg;
      }
      return list.has_value();
    }, 10000);
    if (!shown) return false;
    Click(list->rootX + 100, list->rootY + 12 + 25 * row + 8);
    return true;
  };

  // Save: the first category into a playlist file.
  ASSERT_TRUE(chooseFromList(2, 0)) << "no list under the save button";
  xwin::WindowId ask = 0;
  ASSERT_TRUE(f.WaitFor([&] {
    ask = xwin::FindTopLevel(u"Save Category");
    std::optional<xwin::Geometry> ag = ask ? xwin::GetGeometry(ask) : std::nullopt;
    return ag && ag->mapped;
  }, 20000)) << "no file requester\n" << ReadAll(f.dump + "/main.log");
  const std::string saved = "/tmp/vidrella-category-" + std::to_string(getpid()) + ".m3u";
  fs::remove(saved);
  ASSERT_TRUE(AnswerFileRequester(f, ask, saved, false));
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(saved).find("Old pier") != std::string::npos; }, 60000))
      << "nothing saved at " << saved;
  EXPECT_EQ(ReadAll(saved).find("Ferry"), std::string::npos) << ReadAll(saved);
  fs::remove(saved);

  // The main window takes clicks again once the wall has asked for it after the export; a
  // click before that goes to a disabled window.
  ASSERT_TRUE(f.WaitFor([&] { return f.Lines("main.log", "command enablewindow") >= 2; }, 60000))
      << ReadAll(f.dump + "/main.log");
  // Delete: the second category leaves the favourites; the first stays, once.
  ASSERT_TRUE(chooseFromList(3, 1)) << "no list under the delete button";
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(favourites).find("Trips") == std::string::npos; }, 20000))
      << ReadAll(favourites);
  const std::string stored = ReadAll(favourites);
  EXPECT_EQ(stored.find("Ferry"), std::string::npos) << stored;
  EXPECT_EQ(Count(stored, "[category]Harbours"), 1u) << stored;
  EXPECT_EQ(Count(stored, "|Old pier|"), 1u) << stored;
  Quit(r);
}

}  // namespace
