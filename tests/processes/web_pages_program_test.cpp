// The program searching a portal whose server sends its result page compressed and in
// ISO-8859-1, as many servers do: the titles read as the page meant them, on the wall and in
// "My Videos" once the user kept a clip there.
#include <gtest/gtest.h>

#include <set>
#include <string>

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

TEST(WebPagesProgram, ACompressedLatinOnePageGivesItsTitlesToTheWallAndToMyVideos) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  const std::string host = server.HostPort();
  const std::string title = "Caf\xc3\xa9 cr\xc3\xa8me";  // as the program shows and keeps it
  staged::ServeHarbourSearch(server);
  const std::string page = ReplaceAll(ReplaceAll(Fixture("ravelo-wall-page1.html"), "{{HOST}}", host), "\"Solid harbour\"",
                                      "\"Caf\xe9 cr\xe8me\"");
  server.RouteReply("/search_video/q_harbour_orderby_1_page_1",
                    testsrv::Reply::Compressed(page, "gzip", "text/html; charset=ISO-8859-1"));
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_stats", host}, {"adfeed", host}});
  Running r;
  static_cast<staged::Running&>(r) = staged::Start(f, "Ravelo;ravelo.dll;1\n");
  struct Ends {
    Running& r;
    ~Ends() {
      if (r.main.pid > 0 && !r.main.ended) Quit(r);
    }
  } ends{r};
  ASSERT_TRUE(r.ok) << ReadAll(f.dump + "/main.log");
  MovePointer(0, 0);
  xinput::TypeText("harbour");
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "textured") == "6"; }, 60000) &&
              f.WaitFor([&] { return f.Value("wall.txt", "arrived") == "6" && f.Value("wall.txt", "moving") == "0"; }, 20000))
      << ReadAll(f.dump + "/wall.txt");
  std::optional<xwin::Geometry> g = xwin::GetGeometry(r.vmWindow);
  ASSERT_TRUE(g);
  r.wallX = g->rootX, r.wallY = g->rootY, r.wallW = g->width, r.wallH = g->height;

  // On the wall: the tile and its hover label.
  const TilePlace at = TileOnScreen(f, r, title);
  ASSERT_GE(at.x, 0) << ReadAll(f.dump + "/wall.txt");
  MovePointer(at.x, at.y);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == title; }, 20000)) << f.Value("wall.txt", "hover");

  // Kept: the tile onto the playlist panel, the playlist made a category of "My Videos" with
  // the panel's "Add Playlist", which asks for its name.
  const PanelPlace panel = OpenPlaylistPanel(f, r, 20000);
  ASSERT_GE(panel.x, 0) << "no playlist panel";
  ASSERT_TRUE(DragTile(f, r, title, panel.x + 60, panel.y + 100));
  ASSERT_TRUE(f.WaitFor([&] { return Number(f, "entries") == 1; }, 20000));
  ASSERT_TRUE(AddPlaylistNamed(f, panel, "mix")) << "no name dialog";
  const std::string favourites = f.data + "/Tessaro/Tessaro Vidrella HD 2/favoriten.dat";
  ASSERT_TRUE(f.WaitFor([&] { return ReadAll(favourites).find("[category]mix") != std::string::npos; }, 60000))
      << ReadAll(favourites);
  EXPECT_NE(ReadAll(favourites).find("|" + title + "|"), std::string::npos) << ReadAll(favourites);
  EXPECT_EQ(Quit(r), 0);
}

}  // namespace
