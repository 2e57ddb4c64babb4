// The conversion targets of a clip's menus in the running program, chosen in the "Download or
// convert video" submenu: of a tile on the wall, and of a playlist entry (the result put on the
// playlist with its tile menu, the playlist shown with the frame's button). Without a download
// manager the user is told that the converter is missing; with one, it gets "convert" with the
// clip and the format, and the clip joins the download category.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"

namespace {

using namespace wallprog;

// Keys pressed one after the other in the open menu.
void Keys(std::initializer_list<KeySym> keys) {
  Display* d = xwin::Connection();
  for (KeySym k : keys) {
    const KeyCode code = XKeysymToKeycode(d, k);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

// A point "x y" of a "key x y ..." line of a dump file; (-1, -1) when missing.
std::pair<int, int> Point(const Folder& f, const std::string& file, const std::string& key) {
  std::istringstream in(f.Value(file, key));
  int x = -1, y = -1;
  in >> x >> y;
  return {x, y};
}

// The last record starting with `word` U+0001 in the text of a window of the display; "" when
// none holds one.
std::string RecordIn(const std::u16string& word) {
  Display* d = xwin::Connection();
  for (xwin::WindowId w : xwin::ChildWindows(DefaultRootWindow(d), true)) {
    std::optional<txt::Text> t = xwin::GetText(w, 1000000);
    if (!t) continue;
    const std::string text = txt::ToUtf8(u"\u0002" + *t + u"\u0002");
    const size_t at = text.rfind(txt::ToUtf8(u"\u0002" + word + u"\u0001"));
    if (at != std::string::npos) return text.substr(at + 1, text.find('\x02', at + 1) - at - 1);
  }
  return {};
}

TEST(ConvertMenuProgram, AConversionFromAPlaylistEntryReachesTheDownloadManagerOrTellsTheUser) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  Running r = StartWithHarbourSearch(f, server);
  struct Quitter {
    Running& r;
    ~Quitter() {
      if (r.main.pid > 0 && !r.main.ended) Quit(r);
    }
  } quitter{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/wall.txt");
  const std::string title = "Green harbour";

  // The tile's menu puts the result on the playlist ("Add to current playlist", the second item).
  const TilePlace at = TileOnScreen(f, r, title);
  ASSERT_GE(at.x, 0);
  ASSERT_NE(OpenResultMenu(f, at, title), 0u) << "no search-result menu";
  Keys({XK_Down, XK_Down, XK_Return});
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "entries") == "1"; }, 10000))
      << f.Entry("vm.log", "tilemenu item");

  // No download manager runs. The tile's own menu has the same submenu as its last item; the
  // video manager asks, the main process says what is missing.
  ASSERT_NE(OpenResultMenu(f, at, title), 0u) << "no second menu";
  Keys({XK_Up, XK_Right, XK_Down, XK_Down, XK_Down, XK_Down, XK_Down, XK_Return});
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("vm.log", "convertclip").empty(); }, 10000)) << "nothing was converted";
  EXPECT_EQ(f.Entry("vm.log", "convertclip"), "convertclip 4 " + title);  // "mp4   (Apple iPod)"
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "missing").empty(); }, 20000));
  EXPECT_EQ(f.Entry("main.log", "missing"), "missing converter");
  const std::string convert = f.Entry("main.log", "convert ");
  ASSERT_EQ(convert.rfind("convert 4 http", 0), 0u) << convert;
  const std::string pageUrl = convert.substr(std::string("convert 4 ").size());
  xwin::WindowId notice = 0;
  ASSERT_TRUE(f.WaitFor(
      [&] {
        notice = xwin::FindTopLevel(u"Convert video");
        std::optional<xwin::Geometry> n = notice ? xwin::GetGeometry(notice) : std::nullopt;
        return n && n->mapped;
      },
      20000))
      << "nothing told the user";
  {
    // The skinned message as the user sees it: drawn, not a blank box.
    std::optional<xwin::Geometry> n;
    std::vector<uint32_t> px;
    std::set<uint32_t> colours;
    ASSERT_TRUE(f.WaitFor(
        [&] {
          n = xwin::GetGeometry(notice);
          if (!n) return false;
          px = Grab(n->rootX, n->rootY, n->width, n->height);
          colours = std::set<uint32_t>(px.begin(), px.end());
          return colours.size() > 8;
        },
        10000))
        << colours.size() << " colours";
    SavePng(px, n->width, n->height, std::string(VIDRELLA_TEST_BIN_DIR) + "/convert-notice.png");
  }
  EXPECT_TRUE(f.Entry("main.log", "sent adddownload").empty()) << "a conversion nobody does was listed";
  xinput::CloseWindow(notice);
  ASSERT_TRUE(f.WaitFor([] { return xwin::FindTopLevel(u"Convert video") == 0; }, 20000));

  // The frame's playlist button, at the right of the bottom bar, shows the panel.
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  std::optional<xwin::Geometry> g = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(g);
  for (int attempt = 0; attempt < 3 && f.Value("playlist.txt", "alpha") != "255"; ++attempt) {
    Click(g->rootX + g->width - 30, g->rootY + g->height - 35);
    f.WaitFor([&] { return f.Value("playlist.txt", "alpha") == "255"; }, 10000);
  }
  ASSERT_EQ(f.Value("playlist.txt", "alpha"), "255") << "the playlist did not show";
  ASSERT_EQ(f.Value("playlist.txt", "entry0").substr(f.Value("playlist.txt", "entry0").rfind(title)), title);

  // The entry's menu: its last item opens the submenu of the download and the 13 targets;
  // `steps` Down keys go from the download past the line to the target.
  auto convertFromEntry = [&](int steps) {
    const auto [x, y] = Point(f, "playlist.txt", "entry0");
    MovePointer(x, y);
    ASSERT_TRUE(f.WaitFor([&] { return f.Value("playlist.txt", "hover") == "0"; }, 10000)) << ReadAll(f.dump + "/playlist.txt");
    const size_t menus = Count(f, "vm.log", "entrymenu");
    RightClick();
    ASSERT_TRUE(f.WaitFor([&] { return Count(f, "vm.log", "entrymenu") > menus; }, 10000)) << "no entry menu";
    EXPECT_EQ(f.Entry("vm.log", "entrymenu"), "entrymenu " + title);
    ASSERT_TRUE(f.WaitFor([&] { return MenuNear(x, y) != 0; }, 10000)) << "the menu did not show";
    Keys({XK_Up, XK_Right});
    for (int i = 0; i < steps; ++i) Keys({XK_Down});
    Keys({XK_Return});
  };

  // A download manager: a parent window with the title the program looks for, naming its own
  // window in its user data.
  const xwin::WindowId own = xwin::CreatePlainWindow(0);
  const xwin::WindowId parent = xwin::CreatePlainWindow(0);
  ASSERT_TRUE(xwin::SetTitle(parent, u"Tessaro\u00ae Vidrella Downloadmanager Parent"));
  ASSERT_TRUE(xwin::SetUserData(parent, int64_t(own)));
  XFlush(xwin::Connection());
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "downloadmanager").empty(); }, 20000));
  convertFromEntry(13);  // the last target, "asf   (Windows Mobile)"
  ASSERT_TRUE(f.WaitFor([&] { return Count(f, "main.log", "command convertclip") == 2; }, 20000));
  // The download manager's command control holds the record for it, with the format index.
  std::string record;
  ASSERT_TRUE(f.WaitFor([&] { return !(record = RecordIn(u"convert")).empty(); }, 20000));
  EXPECT_EQ(record.substr(0, record.find('\x03')), "convert\x01" + pageUrl);
  EXPECT_EQ(record.substr(record.rfind('\x03')), "\x03" "12");
  EXPECT_EQ(Count(f, "main.log", "missing"), 1u);
  // The clip joins the download category, which the video manager saves at once.
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "sent adddownload").empty(); }, 20000));
  EXPECT_TRUE(f.WaitFor(
      [&] { return ReadAll(f.data + "/Tessaro/Tessaro Vidrella HD 2/favoriten.dat").find(pageUrl) != std::string::npos; },
      20000))
      << "the clip is not in the download category";
  xwin::DestroyWindow(parent);
  xwin::DestroyWindow(own);
  Quit(r);
}

}  // namespace
