// The wall in the running program on the test display: a search against a local server fills
// the video manager's window with tiles whose pictures come from the server. The screenshot is
// compared with the same wall drawn offscreen by this test, and hovering and clicking a tile
// give the hover and the focus.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
#include "tests/wall/wall_support.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/wall/wall_portals.h"
#include "vidrella2/ui/wall/wall_scroll_column.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_zoom.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/wall/program_support.h"
#include "tests/support/test_time.h"

namespace {

using namespace wallprog;

const char* kPictures[] = {"red43.jpg", "blue169.jpg", "green34.png", "solidred.jpg", "blue169.jpg", "red43.jpg"};
const char* kTitles[] = {"Red harbour", "Blue harbour", "Green harbour", "Solid harbour", "Second blue", "Second red"};

// 0x00RRGGBB from a gfx colour.
uint32_t Xrgb(gfx::Colour c) { return uint32_t(gfx::Red(c)) << 16 | uint32_t(gfx::Green(c)) << 8 | uint32_t(gfx::Blue(c)); }

// The same wall drawn offscreen: six results of portal 0 with the served pictures, at rest.
std::vector<uint32_t> ReferenceWall(int w, int h, gfx::Colour background, const std::string& program,
                                    std::vector<wall::WallItem*>* items) {
  std::vector<uint32_t> out;
  if (!screen::OpenOffscreen(w, h)) return out;
  wallt::FreshWall();
  wall::SetWallSize(w, h);
  wall::Wall().skin.background = background;
  // The wall's pictures from the program's own skin.
  v2::skin::SetSkinBaseFolder(txt::FromUtf8(program + "/"));
  if (!v2::skin::LoadDialogSkin(u"red")) return out;
  wall::TakeDialogSkin();
  wall::EnsureWallSkin();
  // The portal's row label with its result count, as the program's own portal list makes it.
  v2::ResetPortals();
  if (!wall::LoadWallPortals(u"plugins.dat", txt::FromUtf8(program + "/no-data/"), txt::FromUtf8(program + "/"))) return out;
  wall::DrawPortalCaption(0, 6);
  wall::SyncPortalLabels();
  for (int i = 0; i < 6; ++i) {
    wall::WallItem* it = wall::NewItem(wall::kResultItem);
    it->tab = 1;
    it->portal = 0;
    it->resultIndex = i;
    it->info.title = txt::FromUtf8(kTitles[i]);
    wall::PlaceInGrid(*it, i, 0, 4.0f);
    std::string bytes = Fixture(kPictures[i]);
    it->decodedImage = wall::DecodePreviewPicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    it->preview.imageState = wall::kImageReady;
    it->quad = wall::SetItemPosition(wall::NewQuad3D(0, 100, 75), 0, 100, 75);
    it->mirrorWanted = i % 2;  // the last portal's odd tiles stand on a mirror
    items->push_back(it);
  }
  wall::RebuildWallList();
  for (int pass = 0; pass < 2; ++pass) {
    // As the search shows them, once the wall stands at its zoom: the rows from their top.
    if (pass == 1) wall::ShowRowsFromTop();
    for (int f = 0; f < 400; ++f) {
      wall::WallZoomAndMouse(wallt::NoMouse(), nullptr);
      wall::UpdateVideoWall(wallt::NoMouse());
    }
  }
  wall::StepWallScrollColumn();
  wall::Wall().redraw = 1;
  wall::DrawWallFrame();
  wall::DrawWallScrollColumn();
  out.resize(size_t(w) * size_t(h));
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) out[size_t(j) * size_t(w) + size_t(i)] = Xrgb(screen::ScreenPixel(i, j));
  }
  return out;
}

TEST(WallProgram, SearchFillsTheWallWithServedPicturesHoverAndClickFocus) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Folder f;
  testsrv::Server server;
  const std::string host = server.HostPort();
  const std::string page = ReplaceAll(Fixture("ravelo-wall-page1.html"), "{{HOST}}", host);
  server.Route("/search_video/q_harbour_orderby_1_page_1", [page](const testsrv::Request&) {
    return testsrv::Reply::Text(page);
  });
  server.RouteReply("/search_video/q_harbour_orderby_1_page_2", testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
  for (const char* p : {"red43.jpg", "blue169.jpg", "green34.png", "solidred.jpg"}) {
    server.RouteReply(std::string("/p/") + p, testsrv::Reply::Text(Fixture(p), std::strstr(p, ".png") ? "image/png" : "image/jpeg"));
  }
  // The advert feed of the program's language: one advert for the previews of every portal,
  // with a picture of its own.
  server.RouteReply("/0155/Advertising-en-us.dat",
                    testsrv::Reply::Text("#adlist\r\n#ad0001\r\ntext: Harbour tours\r\nurl: http://" + host +
                                         "/v/tours\r\npurl: http://" + host + "/p/red43.jpg\r\nadtype: video\r\n"
                                         "mode: prev\r\nportals: all\r\nprobability: 100\r\nname: Harbour tours\r\n"
                                         "img: http://" + host + "/ad/tours.png\r\n"));
  server.RouteReply("/ad/tours.png", testsrv::Reply::Text(Fixture("green34.png"), "image/png"));
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2", u"defaultLangID", u"en-us"));
  testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"adfeed", host}});
  { std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\n"; }
  // "My Videos" of an earlier run and a download finished while the program was closed.
  const std::string dataFolder = f.data + "/Tessaro/Tessaro Vidrella HD 2/";
  fs::create_directories(dataFolder);
  { std::ofstream(dataFolder + "favoriten.dat", std::ios::binary) << "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Old pier|0|0||0|0\r\n"; }
  { std::ofstream(dataFolder + "downloadfavs.dat", std::ios::binary) << "Quay|/tmp/quay.mp4|\r\n"; }

  sys::SpawnOptions o;
  o.workingFolder = txt::FromUtf8(f.program);
  sys::Process main = sys::Spawn(txt::FromUtf8(f.program + "/Vidrella"), {}, o);
  ASSERT_GT(main.pid, 0);
  ASSERT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "ready").empty(); }, 60000)) << "no video manager";
  std::istringstream ready(f.Entry("main.log", "ready"));
  std::string word, pid, win;
  ready >> word >> pid >> win;
  const xwin::WindowId vmWindow = std::stoul(win);

  MovePointer(0, 0);
  xinput::TypeText("harbour");
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "tiles") == "6" && f.Value("wall.txt", "textured") == "6"; }, 60000))
      << ReadAll(f.dump + "/wall.txt");
  ASSERT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "arrived") == "6"; }, 20000)) << ReadAll(f.dump + "/wall.txt");
  for (const char* p : {"red43.jpg", "blue169.jpg", "green34.png", "solidred.jpg"}) {
    EXPECT_GE(server.RequestCount(std::string("/p/") + p), 1u) << p;
  }
  // The wall draws the pictures it has: a few frames later they are on the screen.
  ASSERT_TRUE(FramesPass(f, 10)) << ReadAll(f.dump + "/wall.txt");
  // The rows ease to their top after the search; at rest the wall draws no more frames.
  int lastFrames = -1;
  f.WaitFor([&] {
    const int n = Number(f, "frames");
    const bool still = n == lastFrames;
    lastFrames = n;
    return still;
  }, 20000, 700);

  std::optional<xwin::Geometry> g = xwin::GetGeometry(vmWindow);
  ASSERT_TRUE(g);
  const int w = g->width, h = g->height;
  std::vector<uint32_t> shot = Grab(g->rootX, g->rootY, w, h);
  ASSERT_EQ(shot.size(), size_t(w) * size_t(h));
  SavePng(shot, w, h, std::string(VIDRELLA_TEST_BIN_DIR) + "/wall_program.png");
  const uint32_t bg = shot[size_t(h - 3) * size_t(w) + 3];
  std::vector<wall::WallItem*> items;
  std::vector<uint32_t> ref = ReferenceWall(w, h, gfx::Rgb(int(bg >> 16 & 255), int(bg >> 8 & 255), int(bg & 255)), f.program, &items);
  ASSERT_EQ(ref.size(), shot.size());
  SavePng(ref, w, h, std::string(VIDRELLA_TEST_BIN_DIR) + "/wall_reference.png");
  size_t off = 0;
  long long sum = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    int d = ChannelDiff(ref[i], shot[i]);
    sum += d;
    off += d > 40;
  }
  EXPECT_LT(double(off) / double(ref.size()), 0.005) << "see wall_program.png and wall_reference.png";
  EXPECT_LT(double(sum) / double(ref.size()), 2.0);
  // The tiles show their pictures: the solid red one is red in the middle, the green one green.
  auto at = [&](const wall::WallItem* it) {
    return shot[size_t((it->screenTop + it->screenBottom) / 2) * size_t(w) + size_t(it->screenX)];
  };
  EXPECT_LT(ChannelDiff(at(items[3]), Xrgb(gfx::Rgb(208, 32, 32))), 40);
  EXPECT_LT(ChannelDiff(at(items[2]), Xrgb(gfx::Rgb(32, 192, 64))), 40);
  EXPECT_GT(ChannelDiff(at(items[0]), bg), 40);

  // The portal's row carries its logo, as the program folder ships it, at the left of the wall.
  {
    int badge = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 40; x < 40 + 86; ++x) badge += ChannelDiff(shot[size_t(y) * size_t(w) + size_t(x)], 0xD63A30) < 8;
    EXPECT_GT(badge, 200) << "no Ravelo logo at the rows' labels; see wall_program.png";
  }

  // The feed of the program's language reached the wall's advert list, and the advert's picture
  // was fetched.
  EXPECT_EQ(f.Entry("vm.log", "adverts"), "adverts en-us 1");
  EXPECT_EQ(f.Value("wall.txt", "adverts"), "1");
  EXPECT_EQ(server.RequestCount("/0155/advertising-default.dat"), 0u);
  EXPECT_TRUE(f.WaitFor([&] { return server.RequestCount("/ad/tours.png") == 1; }, 10000));

  // Hover, then a click: the hovered tile becomes the focused tile.
  const wall::WallItem* target = items[1];
  int tx = g->rootX + target->screenX, ty = g->rootY + (target->screenTop + target->screenBottom) / 2;
  MovePointer(tx, ty);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == kTitles[1]; }, 10000)) << ReadAll(f.dump + "/wall.txt");
  EXPECT_EQ(f.Value("wall.txt", "focus"), "-");
  Click(tx, ty);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == kTitles[1]; }, 10000)) << ReadAll(f.dump + "/wall.txt");
  // Its preview plays the advert first: the only one, and sure to be drawn.
  EXPECT_EQ(f.Value("wall.txt", "advert"), "Harbour tours") << ReadAll(f.dump + "/wall.txt");
  // The focused tile asks the main process for its clip at once, and to play it over the tile
  // once the camera has flown there and zoomed in; this page's clip has no stream to be found,
  // so the play may instead end told, but it never stays silent.
  EXPECT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "command loadclip").empty(); }, 10000))
      << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(f.WaitFor([&] {
    return !f.Entry("main.log", "command playclip").empty() || !f.Entry("main.log", "sent playingfailed").empty();
  }, 20000)) << ReadAll(f.dump + "/main.log");
  // A right click drops the focus again.
  RightClick();
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "focus") == "-"; }, 10000)) << ReadAll(f.dump + "/wall.txt");

  // The playlist button of the bottom bar opens the playlist panel at the wall's right edge.
  xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD");
  ASSERT_NE(mainWindow, 0u);
  std::optional<xwin::Geometry> mg = xwin::GetGeometry(mainWindow);
  ASSERT_TRUE(mg);
  auto panel = [&]() -> std::optional<xwin::Geometry> {
    for (xwin::WindowId c : xwin::ChildWindows(vmWindow, true)) {
      std::optional<xwin::Geometry> cg = xwin::GetGeometry(c);
      if (cg && cg->width == 200 && cg->height == h && cg->rootX == g->rootX + w - 211) return cg;
    }
    return std::nullopt;
  };
  EXPECT_FALSE(panel());
  Click(mg->rootX + mg->width - 35, mg->rootY + mg->height - 40);
  EXPECT_TRUE(f.WaitFor([&] { return panel().has_value(); }, 10000)) << ReadAll(f.dump + "/main.log");

  // A tile dragged off the wall onto the main window's header asks for the download manager;
  // the press never focuses it. None runs here: the user is told so in a notice.
  const wall::WallItem* carried = items[2];
  const int cx = g->rootX + carried->screenX, cy = g->rootY + (carried->screenTop + carried->screenBottom) / 2;
  MovePointer(cx, cy);
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "hover") == kTitles[2]; }, 10000)) << ReadAll(f.dump + "/wall.txt");
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, 1, True, 0);
  XFlush(d);
  // The wall has taken the press on the tile before the pointer leaves it.
  EXPECT_TRUE(f.WaitFor([&] { return f.Value("wall.txt", "held") == kTitles[2]; }, 10000)) << ReadAll(f.dump + "/wall.txt");
  for (int y = cy; y > mg->rootY + 15; y -= 20) {
    MovePointer(cx, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  MovePointer(cx, mg->rootY + 15);
  ASSERT_TRUE(FramesPass(f, 3)) << "the wall stopped drawing";  // it has seen the pointer there
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  EXPECT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "command manageclip").empty(); }, 10000))
      << ReadAll(f.dump + "/main.log");
  EXPECT_EQ(f.Value("wall.txt", "focus"), "-");
  EXPECT_TRUE(f.WaitFor([] { return xwin::FindTopLevel(u"Download") != 0; }, 20000)) << "no notice";

  // Quit as the user does, with the notice still up: closing the main window brings the notice
  // to the front; once it is read, the program ends and ends its children.
  xinput::CloseWindow(mainWindow);
  EXPECT_TRUE(f.WaitFor([&] { return !f.Entry("main.log", "notice raised").empty(); }, 20000)) << ReadAll(f.dump + "/main.log");
  EXPECT_TRUE(xinput::AwaitFocusedTitled(d, "Download", 20000)) << "the notice has no keyboard";
  xinput::TypeKeys("", true);
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
  if (!main.ended) sys::KillProcess(main);
  int vmPid = std::stoi(pid);
  for (int i = 0; i < testtime::Ms(250) && kill(vmPid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (kill(vmPid, 0) == 0) kill(vmPid, SIGKILL);
  // The video manager took the hand-over into its download category and wrote its lists back.
  EXPECT_FALSE(fs::exists(dataFolder + "downloadfavs.dat"));
  // The finished download joined the download category; the dragged tile, which no download
  // manager took, did not.
  EXPECT_EQ(ReadAll(dataFolder + "favoriten.dat"),
            "v1\r\n[category]Harbours\r\nhttp://127.0.0.1:1/v/1||Old pier|0|0||0|0\r\n[d-category]\r\n"
            "/tmp/quay.mp4||Quay||0||0|0\r\n");
  wall::ResetWall();
  screen::CloseScreen();
}

}  // namespace
