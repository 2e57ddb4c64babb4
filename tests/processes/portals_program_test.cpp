// The whole program with two portals of its own (copies of a plug-in that searches without a
// network): the search of a first start's argument and of a start during the first's start-up,
// tabs searching side by side with their own counts, the user's portal order from plugins.dat,
// and plugins.dat written back at the quit.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/gui/xwin.h"
#include "tests/processes/program_run.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include "tests/support/x_input.h"

namespace {

using proctest::Field;
using proctest::ProgramFolder;

constexpr int kStartMs = 60000;

// One line of the video manager's result list.
struct Row {
  int tab = 0, portal = 0, index = 0;
  std::string title, url, plugin;
  int wallRow = -1;
};

std::vector<Row> Results(const ProgramFolder& f) {
  std::vector<Row> rows;
  for (const std::string& l : proctest::Lines(f.dump + "/results.txt")) {
    std::vector<std::string> c;
    for (size_t at = 0;;) {
      size_t tab = l.find('\t', at);
      c.push_back(l.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (c.size() < 6) continue;
    Row r;
    r.tab = std::stoi(c[0]);
    r.portal = std::stoi(c[1]);
    r.index = std::stoi(c[2]);
    r.title = c[3];
    r.url = c[4];
    size_t atSign = c[5].rfind('@');
    r.plugin = c[5].substr(0, atSign);
    r.wallRow = std::stoi(c[5].substr(atSign + 1));
    rows.push_back(r);
  }
  return rows;
}

// Waits until the result list holds `count` rows of tab `tab`; the rows of that tab.
std::vector<Row> WaitForTab(const ProgramFolder& f, int tab, size_t count, int ms = 30000) {
  std::vector<Row> mine;
  auto end = proctest::Clock::now() + std::chrono::milliseconds(ms);
  do {
    mine.clear();
    for (const Row& r : Results(f))
      if (r.tab == tab) mine.push_back(r);
    if (mine.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (proctest::Clock::now() < end);
  return mine;
}

// The search texts the video manager started search managers for, in order.
std::vector<std::string> Searches(const ProgramFolder& f) {
  std::vector<std::string> out;
  for (const std::string& e : f.Entries("vm.log", "searchmanager")) out.push_back(Field(e, 3));
  return out;
}

// Two portals, Alpha (fake_a) and Beta (fake_b), in that order in the shipped list.
void InstallPortals(const ProgramFolder& f) {
  std::filesystem::copy_file(FAKE_PORTAL_PATH, f.program + "/plugins/fake_a.so");
  std::filesystem::copy_file(FAKE_PORTAL_PATH, f.program + "/plugins/fake_b.so");
  std::ofstream(f.program + "/plugins/plugins.dat") << "Alpha;fake_a.dll;1\r\nBeta;fake_b.dll;2\r\n";
}

// Each portal's results of one tab: indexes 0, 1, ... without a gap or a repeat, all in the
// portal's own wall row.
void ExpectRowsFilledInOrder(const std::vector<Row>& rows, const std::map<std::string, int>& rowOf) {
  std::map<int, std::set<int>> indexes;
  for (const Row& r : rows) {
    EXPECT_TRUE(indexes[r.portal].insert(r.index).second) << "two tiles on place " << r.index << " of " << r.plugin;
    ASSERT_TRUE(rowOf.count(r.plugin)) << r.plugin;
    EXPECT_EQ(r.wallRow, rowOf.at(r.plugin)) << r.title << " of " << r.plugin;
  }
  for (const auto& [portal, got] : indexes) {
    int expect = 0;
    for (int i : got) EXPECT_EQ(i, expect++) << "portal " << portal;
  }
}

// The fake plug-in answers the query "links=N" with N results "Title 1" ... "Title N".
TEST(ProgramPortals, StartArgumentsSearchTabsCountApartAndTheUsersOrderHolds) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ProgramFolder f("portals");
  f.SetEnvironment("true");
  InstallPortals(f);
  // The user moved Beta in front of Alpha; Alpha's account is kept.
  std::filesystem::create_directories(f.DataFile(""));
  const std::string userLines = std::string("\xc5\xa2\xc5\xa2") + "\r\n" + "\xc5\xb1" + "\r\n";  // "aa", "p" shifted
  {
    std::ofstream(f.DataFile("plugins.dat"), std::ios::binary)
        << "fake_b.dll;1;\r\nfake_a.dll;1;\r\n<Userdata>\r\n\r\n\r\n" << userLines;
  }
  const std::map<std::string, int> rowOf = {{"fake_b.dll", 0}, {"fake_a.dll", 1}};

  // A first start with a search word, and a second start while the first is still starting.
  sys::Process main = f.Start({u"links=4"});
  ASSERT_GT(main.pid, 0);
  proctest::KillOnExit stop{main};
  for (int i = 0; i < 3000 && !xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool handedBeforeReady = f.Entries("main.log", "ready").empty();
  sys::Process second = f.Start({u"links=3"});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 1, kStartMs));
  ASSERT_TRUE(f.WaitForEntries("vm.log", "searchmanager", 2, 30000))
      << "searches: " << testing::PrintToString(Searches(f));
  EXPECT_EQ(Searches(f), (std::vector<std::string>{"links=4", "links=3"}))
      << (handedBeforeReady ? "the second start handed over before the video manager was ready" : "");
  // The main process loaded the same list for its own look-ups.
  ASSERT_EQ(f.Entries("main.log", "portals").size(), 1u);
  EXPECT_EQ(f.Entries("main.log", "portals")[0], "portals plugins.dat 2");

  // The first tab's results wait in their control while the second tab is shown; a third
  // start comes back to... a new tab of its own, searching while the others hold results.
  const int secondTab = [&] {
    std::vector<Row> all = Results(f);
    for (int i = 0; i < 600 && all.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      all = Results(f);
    }
    return all.empty() ? 0 : all.back().tab;
  }();
  ASSERT_GT(secondTab, 0) << "no result arrived";
  std::vector<Row> second3 = WaitForTab(f, secondTab, 6);
  ASSERT_EQ(second3.size(), 6u) << "three per portal";
  ExpectRowsFilledInOrder(second3, rowOf);
  sys::Process third = f.Start({u"links=5"});
  EXPECT_EQ(sys::WaitForExit(third, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("vm.log", "searchmanager", 3, 30000));
  std::vector<Row> all = Results(f);
  int thirdTab = secondTab;
  for (int i = 0; i < 600 && thirdTab == secondTab; ++i) {
    for (const Row& r : Results(f)) thirdTab = std::max(thirdTab, r.tab);
    if (thirdTab == secondTab) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<Row> third5 = WaitForTab(f, thirdTab, 10);
  ASSERT_EQ(third5.size(), 10u);
  ExpectRowsFilledInOrder(third5, rowOf);
  // Beta's results stand in Beta's row: the first row, where plugins.dat put it.
  for (const Row& r : third5) EXPECT_EQ(r.portal == 1 ? "fake_b.dll" : "fake_a.dll", r.plugin);

  // The close button quits; plugins.dat is written back in the user's order, with the account.
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  std::filesystem::remove(f.DataFile("plugins.dat"));
  xinput::MovePointer(g->rootX + g->width - 15, g->rootY + 12);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  xinput::LeftButton(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xinput::LeftButton(false);
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
  EXPECT_EQ(proctest::ReadAll(f.DataFile("plugins.dat")),
            "fake_b.dll;1;\r\nfake_a.dll;1;\r\n<Userdata>\r\n\r\n\r\n" + userLines);
}

}  // namespace
