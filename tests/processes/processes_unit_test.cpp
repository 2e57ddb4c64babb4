// The pieces of the start-up, the main loop and the video manager that need no process.
#include <gtest/gtest.h>

#include <deque>

#include "vidrella2/app/child_processes.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/app/startup.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_view_mode.h"
#include "vidrella2/ui/wall/wall_zoom.h"

namespace {

using txt::Text;

// A random source that answers a fixed sequence.
std::function<int(int)> Sequence(std::vector<int> values) {
  auto q = std::make_shared<std::deque<int>>(values.begin(), values.end());
  return [q](int maximum) {
    int v = q->empty() ? 0 : q->front();
    if (!q->empty()) q->pop_front();
    EXPECT_LE(v, maximum);
    return v;
  };
}

TEST(BrowserAgent, EachFormWithItsNumbers) {
  struct Case {
    std::vector<int> draws;
    const char16_t* agent;
  } cases[] = {
      {{0, 1}, u"Mozilla/4.0 (Windows; U; Windows NT 5.1; en; rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3 (.NET CLR 3.5.30729)"},
      {{1, 2}, u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.19 (KHTML, like Gecko) Version/3.1.2 Safari/525.21"},
      {{2, 0, 1}, u"Mozilla/3.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 2.0.50727; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729; FDM)"},
      {{3}, u"Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/525.19 (KHTML, like Gecko) Chrome/0.3.154.9 Safari/525.19"},
      {{4, 0}, u"Mozilla/3.0(Windows; U; Windows NT 5.1; en-US; rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3"},
      {{5, 6}, u"Opera/9.61 (Windows NT 5.1; U; de) Presto/2.1.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(v2::BuildBrowserAgent(Sequence(c.draws)), Text(c.agent));
}

TEST(StartUp, FirstArgumentRoleAndGeneration) {
  EXPECT_EQ(v2::FirstArgument({}), u"");
  EXPECT_EQ(v2::FirstArgument({u"   "}), u"");
  EXPECT_EQ(v2::FirstArgument({u"  http://a/b  ", u"x"}), u"http://a/b");
  EXPECT_EQ(v2::RoleFor(u"-videomanager"), v2::Role::VideoManager);
  EXPECT_EQ(v2::RoleFor(u"-searchmanager"), v2::Role::SearchManager);
  EXPECT_EQ(v2::RoleFor(u"-downloadmanager"), v2::Role::DownloadManager);
  EXPECT_EQ(v2::RoleFor(u"-VideoManager"), v2::Role::Main);  // compared exactly
  EXPECT_EQ(v2::RoleFor(u""), v2::Role::Main);
  for (int code : {50, 60, 65, 70, 75, 80, 100}) EXPECT_TRUE(v2::OsGenerationAccepted(code)) << code;
  for (int code : {5, 10, 20, 30, 40}) EXPECT_FALSE(v2::OsGenerationAccepted(code)) << code;
}

TEST(MainLoop, SpeedFactorSmoothsAndNeverStaysZero) {
  EXPECT_DOUBLE_EQ(v2::NextSpeedFactor(0.0, 0), 1.0);
  EXPECT_DOUBLE_EQ(v2::NextSpeedFactor(0.0, 15), 1.0);       // (0 + 3) / 3
  EXPECT_DOUBLE_EQ(v2::NextSpeedFactor(3.0, 30), 4.0);       // (6 + 6) / 3
  EXPECT_DOUBLE_EQ(v2::NextSpeedFactor(1.0, 5), 1.0);
}

TEST(MainLoop, HandOverTextsStayApart) {
  EXPECT_EQ(v2::SplitHandOverText(u""), std::vector<Text>{});
  EXPECT_EQ(v2::SplitHandOverText(u"http://a/1\nhttp://a/2"), (std::vector<Text>{u"http://a/1", u"http://a/2"}));
  EXPECT_EQ(v2::SplitHandOverText(u" one \r\n\n  \ntwo\n"), (std::vector<Text>{u"one", u"two"}));
}

TEST(ChildCommandLines, VideoManagerArgumentsReadBack) {
  v2::VideoManagerLaunch l;
  l.eventWindow = 4194305;
  l.mainWindow = 4194306;
  l.pluginList = u"plugins de.dat";
  l.childHostPanel = 4194310;
  l.background = 0x2a1b0c;
  l.viewStateEdit = 4194312;
  l.playerWindow = 4194307;
  std::vector<Text> args = v2::VideoManagerArguments(l);
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[0], u"-videomanager");
  EXPECT_EQ(args[3], u"plugins de.dat");
  EXPECT_EQ(args[5], u"2759436");
  v2::VideoManagerLaunch r = v2::ReadVideoManagerArguments(std::vector<Text>(args.begin() + 1, args.end()));
  EXPECT_EQ(r.eventWindow, l.eventWindow);
  EXPECT_EQ(r.mainWindow, l.mainWindow);
  EXPECT_EQ(r.pluginList, l.pluginList);
  EXPECT_EQ(r.childHostPanel, l.childHostPanel);
  EXPECT_EQ(r.background, l.background);
  EXPECT_EQ(r.viewStateEdit, l.viewStateEdit);
  EXPECT_EQ(r.playerWindow, l.playerWindow);
  // Missing arguments read as nothing, never past the end.
  v2::VideoManagerLaunch empty = v2::ReadVideoManagerArguments({u"12"});
  EXPECT_EQ(empty.eventWindow, 12u);
  EXPECT_EQ(empty.childHostPanel, 0u);
}

TEST(ResultIntake, RecordLinesBecomeTheResultFields) {
  v2::VmResult r;
  ASSERT_TRUE(v2::ParseResultRecord(
      u"2\nNeuer Film\n http://v.ravelo.com/v_show/id_1.html \nhttp://img/1.jpg\n Title & more \n1234x\n0\n03:15\n1280\n720\n",
      r));
  EXPECT_EQ(r.portal, 2);
  EXPECT_EQ(r.pageUrl, u"http://v.ravelo.com/v_show/id_1.html");
  EXPECT_EQ(r.previewUrl, u"http://img/1.jpg");
  EXPECT_EQ(r.title, u"Title & more");
  EXPECT_EQ(r.extraText, u"1234");
  EXPECT_EQ(r.durationText, u"03:15");
  EXPECT_EQ(r.width, 1280);
  EXPECT_EQ(r.height, 720);
  // Error records and records without a portal index add nothing.
  EXPECT_FALSE(v2::ParseResultRecord(u"2\nFehler\n", r));
  EXPECT_FALSE(v2::ParseResultRecord(u"\nNeuer Film\nhttp://x\n", r));
  EXPECT_FALSE(v2::ParseResultRecord(u"", r));
  // An index that no portal has (negative once narrowed, or huge) would reach past the
  // counters of the portals.
  for (const char16_t* id : {u"4294967295", u"99999999999", u"2x", u"-1", u"12345"})
    EXPECT_FALSE(v2::ParseResultRecord(Text(id) + u"\nNeuer Film\nhttp://x\n", r)) << txt::N(id);
  // A short record leaves the missing fields empty.
  v2::VmResult s;
  ASSERT_TRUE(v2::ParseResultRecord(u"0\nNeuer Film\nhttp://x", s));
  EXPECT_EQ(s.pageUrl, u"http://x");
  EXPECT_EQ(s.title, u"");
  EXPECT_EQ(s.width, 0);
}

TEST(VideoManagerCommands, RecordsOfOneTextAreHandledInOrder) {
  v2::VideoManager& vm = v2::VM();
  vm = v2::VideoManager{};
  // Two tabs, the second selected, then a word nobody knows, then an empty record that ends
  // the text: the "end" after it is never seen.
  v2::DispatchVideoManagerText(u"createtab\x01" u"1\x02" u"createtab\x01" u"2\x02" u"unknownword\x01x\x02"
                               u"selecttab\x01" u"1\x03\x02" u"focus\x01\x02\x02" u"end\x01");
  ASSERT_EQ(vm.tabs.size(), 2u);
  EXPECT_EQ(vm.currentTab, 1);
  EXPECT_TRUE(vm.mainFocus);
  EXPECT_FALSE(vm.quit);
  v2::DispatchVideoManagerText(u"setsettings\x01" u"0|1|1.5|1|0\x02" u"DWindowID\x01" u"4242\x02" u"end\x01");
  EXPECT_FALSE(vm.resultLimit);
  EXPECT_EQ(vm.hdSearchMode, 1);
  EXPECT_EQ(vm.downloadManagerWindow, 4242u);
  EXPECT_TRUE(vm.quit);
  vm = v2::VideoManager{};
}

// Each of the two views keeps its own place on the wall: back in a view, the user finds it
// scrolled and zoomed as it was left, and a tile focused in the other view is let go.
TEST(VideoManagerCommands, EachViewKeepsItsOwnCamera) {
  wall::WallState& w = wall::Wall();
  wall::ResetCamera();
  w.view = 0;
  w.scrollX = -4200;
  w.scrollY = 35;
  w.zoomDepth = w.zoomTarget = 400;
  wall::WallItem tile;
  w.focused = &tile;
  v2::DispatchVideoManagerText(u"myvideos\x01\x02");
  EXPECT_EQ(w.view, 1);
  EXPECT_EQ(w.focused, nullptr);
  EXPECT_EQ(w.scrollX, 0);
  EXPECT_EQ(w.zoomTarget, 170);
  EXPECT_EQ(w.savedScrollX, 0) << "letting the tile go would fly back to the other view's place";
  w.scrollX = -900;
  w.zoomDepth = w.zoomTarget = 250;
  v2::DispatchVideoManagerText(u"myvideos\x01\x02");  // the view shown: nothing changes
  EXPECT_EQ(w.scrollX, -900);
  v2::DispatchVideoManagerText(u"onlinevideos\x01\x02");
  EXPECT_EQ(w.view, 0);
  EXPECT_EQ(w.scrollX, -4200);
  EXPECT_EQ(w.scrollY, 35);
  EXPECT_EQ(w.zoomTarget, 400);
  v2::DispatchVideoManagerText(u"myvideos\x01\x02");
  EXPECT_EQ(w.scrollX, -900);
  EXPECT_EQ(w.zoomDepth, 250);
  v2::DispatchVideoManagerText(u"onlinevideos\x01\x02");
  w.focused = nullptr;
  v2::VM() = v2::VideoManager{};
}

}  // namespace
