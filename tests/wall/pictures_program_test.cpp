// The tiles' pictures in the running program: a slow picture server serves the first screen's
// tiles before the others, and a server that fails for a while still fills the wall once it
// answers again.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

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
#include "tests/support/test_time.h"

namespace {

using namespace wallprog;

// A result page of `n` results "Clip <i>" whose pictures are /t/<i>.jpg.
std::string ResultPage(const std::string& host, int n) {
  std::string page = "<html><body><div class=\"sk_result\">\n";
  for (int i = 0; i < n; ++i) {
    const std::string s = std::to_string(i);
    page += "<div class=\"v\"><img src=\"http://" + host + "/t/" + s + ".jpg\"><a href=\"http://v.ravelo.com/v_show/id_P" + s +
            "==.html\"></a><a title=\"Clip " + s + "\"></a><span class=\"v-time\">01:00</span><label>plays:</label> <span>" + s +
            "</span><i class=\"ico__HD\"></i></div>\n";
  }
  return page + "</div></body></html>\n";
}

// The program searching a portal whose `n` results have their pictures at /t/<i>.jpg, served by
// `picture` (the picture's number and the stored picture bytes).
struct PictureWall {
  Folder f;
  testsrv::Server server;
  staged::Running r;
  const std::string jpeg = Fixture("red43.jpg");

  ~PictureWall() {
    if (r.main.pid > 0 && (sys::IsRunning(r.main) || (r.vmPid > 0 && kill(r.vmPid, 0) == 0))) Quit(r);
  }
  ::testing::AssertionResult Search(int n, std::function<testsrv::Reply(int)> picture) {
    if (!xwin::Connection()) return ::testing::AssertionFailure() << "needs the test display";
    const std::string host = server.HostPort();
    server.RouteReply("/search_video/q_harbour_orderby_1_page_1", testsrv::Reply::Text(ResultPage(host, n)));
    server.RouteReply("/search_video/q_harbour_orderby_1_page_2", testsrv::Reply::Text(Fixture("ravelo-wall-empty.html")));
    for (int i = 0; i < n; ++i)
      server.Route("/t/" + std::to_string(i) + ".jpg", [picture, i](const testsrv::Request&) { return picture(i); });
    testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", host}, {"ravelo_streams", host}, {"ravelo_stats", host}, {"adfeed", host}});
    r = staged::Start(f, "Ravelo;ravelo.dll;1\n");
    if (!r.ok) return ::testing::AssertionFailure() << "no start: " << ReadAll(f.dump + "/main.log");
    MovePointer(0, 0);
    xinput::TypeText("harbour");
    return ::testing::AssertionSuccess();
  }
  // The numbers of the tiles whose middle lies on the wall's window.
  std::set<int> TilesInView() const {
    std::set<int> in;
    std::optional<xwin::Geometry> g = xwin::GetGeometry(r.vmWindow);
    if (!g) return in;
    std::istringstream dump(ReadAll(f.dump + "/wall.txt"));
    for (std::string l; std::getline(dump, l);) {
      if (l.rfind("tile", 0) != 0 || l.rfind("tiles", 0) == 0) continue;
      std::istringstream fields(l);
      std::string key, clip;
      int x = 0, y = 0, number = -1;
      fields >> key >> x >> y >> clip >> number;
      // A tile off the screen that has just begun to load is not placed until it comes near:
      // its place still reads 0 0.
      if (x == 0 && y == 0) continue;
      if (clip == "Clip" && x >= 0 && x < g->width && y >= 0 && y < g->height) in.insert(number);
    }
    return in;
  }
  std::string Dump() const { return ReadAll(f.dump + "/wall.txt") + ReadAll(f.dump + "/vm.log"); }
};

TEST(WallPictures, ASlowServerServesTheFirstScreenFirst) {
  PictureWall p;
  constexpr int kResults = 40;
  // Each picture takes a while; the first ones wait until the whole search is on the wall, so
  // that the order after them is the program's choice among all the tiles.
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> order;
  bool allOnWall = false;
  ASSERT_TRUE(p.Search(kResults, [&](int i) {
    std::unique_lock<std::mutex> lock(m);
    order.push_back(i);
    cv.wait_for(lock, std::chrono::milliseconds(testtime::Ms(60000)), [&] { return allOnWall; });
    testsrv::Reply reply = testsrv::Reply::Text(p.jpeg, "image/jpeg");
    reply.delayMs = 150;
    return reply;
  }));
  ASSERT_TRUE(p.f.WaitFor([&] { return p.f.Value("wall.txt", "tiles") == std::to_string(kResults); }, 60000)) << p.Dump();
  {
    std::lock_guard<std::mutex> lock(m);
    allOnWall = true;
  }
  cv.notify_all();
  ASSERT_TRUE(p.f.WaitFor([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() >= size_t(kResults);
  }, 120000)) << p.Dump();
  // The tiles in view have their pictures and stand still (the others get theirs when the wall
  // is scrolled to them).
  ASSERT_TRUE(p.f.WaitFor([&] {
    std::istringstream visible(p.f.Value("wall.txt", "visible"));
    int shown = -1, textured = -2;
    visible >> shown >> textured;
    return shown == textured && Number(p.f, "arrived") == shown && p.f.Value("wall.txt", "moving") == "0";
  }, 60000)) << p.Dump();
  const std::set<int> inView = p.TilesInView();
  ASSERT_GE(inView.size(), 6u) << p.Dump();
  ASSERT_LT(inView.size() + 10, size_t(kResults)) << "tiles beyond the screen too";
  std::lock_guard<std::mutex> lock(m);
  // The downloads run three at a time: those begun before the wall was full, and the order of
  // three begun together, may differ from the program's order of choice.
  const size_t bound = inView.size() + 3 + 2;
  std::string asked;
  for (int i : order) asked += " " + std::to_string(i);
  std::string seen;
  for (int i : inView) seen += " " + std::to_string(i);
  for (size_t k = 0; k < order.size(); ++k) {
    if (inView.count(order[k])) {
      EXPECT_LT(k, bound) << "the tile in view Clip " << order[k] << " waited for tiles beyond the screen; asked" << asked
                          << "; in view" << seen << "\n"
                          << p.Dump();
    }
  }
}

TEST(WallPictures, TilesGetTheirPicturesOnceAFailingServerRecovers) {
  PictureWall p;
  constexpr int kResults = 12;
  std::atomic<bool> down{true};
  std::atomic<int> asked{0};
  ASSERT_TRUE(p.Search(kResults, [&](int) {
    ++asked;
    return down.load() ? testsrv::Reply::Error(503, "busy") : testsrv::Reply::Text(p.jpeg, "image/jpeg");
  }));
  // Every picture is refused four times over: the tiles show that they have none.
  ASSERT_TRUE(p.f.WaitFor([&] { return asked.load() >= 4 * kResults && Number(p.f, "tiles") == kResults; }, 60000))
      << p.Dump();
  EXPECT_EQ(Number(p.f, "textured"), 0);
  down = false;
  EXPECT_TRUE(p.f.WaitFor([&] { return Number(p.f, "textured") == kResults; }, 60000)) << p.Dump();
}

}  // namespace
