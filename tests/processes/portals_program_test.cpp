// The whole program with two portals of its own (copies of a plug-in that searches without a
// network): the search of a first start's argument and of a start during the first's start-up,
// tabs searching side by side with their own counts, the user's portal order from plugins.dat,
// and plugins.dat written back at the quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/gui/xwin.h"
#include "tests/processes/program_run.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/support/x_input.h"
#include "tests/processes/close_request.h"
#include "tests/support/test_time.h"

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
std::vector<Row> WaitForTab(const ProgramFolder& f, int tab, size_t count, int ms = 90000) {
  std::vector<Row> mine;
  auto end = proctest::Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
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

// The wall's tile count as the video manager last noted it.
std::string WallValue(const ProgramFolder& f, const std::string& key) {
  for (const std::string& l : proctest::Lines(f.dump + "/wall.txt"))
    if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
  return {};
}

using proctest::WaitUntil;

// Held long enough for the program's polling of the button.
void Click(int x, int y) { xinput::Click(x, y, 200, 300); }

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
  ASSERT_TRUE(f.WaitForEntries("vm.log", "searchmanager", 2, 60000))
      << "searches: " << testing::PrintToString(Searches(f));
  EXPECT_EQ(Searches(f), (std::vector<std::string>{"links=4", "links=3"}))
      << (handedBeforeReady ? "the second start handed over before the video manager was ready" : "");
  // The main process loaded the same list for its own look-ups.
  ASSERT_EQ(f.Entries("main.log", "portals").size(), 1u);
  EXPECT_EQ(f.Entries("main.log", "portals")[0], "portals plugins.dat 2");

  // The first tab's results wait in their control while another tab is shown: a third start
  // opens a third tab that searches while the first still holds results.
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
  ASSERT_TRUE(f.WaitForEntries("vm.log", "searchmanager", 3, 60000));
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

  // Back on the first tab (a click on it in the tab strip) its own results come in where its
  // rows left off, whatever the later tabs counted.
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  const int firstTab = secondTab - 1;  // tabs are numbered as they open
  Click(g->rootX + 80, g->rootY + 112);
  std::vector<Row> first4 = WaitForTab(f, firstTab, 8);
  ASSERT_EQ(first4.size(), 8u) << "the first tab's results never came in";
  ExpectRowsFilledInOrder(first4, rowOf);

  // The close box of the first tab, the one shown: its results and tiles are given back.
  Click(g->rootX + 148, g->rootY + 112);
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const Row& r : Results(f))
          if (r.tab == firstTab) return false;
        return WallValue(f, "items") == "16";
      },
      30000))
      << "the wall holds " << WallValue(f, "items") << " results";

  // The close button quits; plugins.dat is written back in the user's order, with the account.
  std::filesystem::remove(f.DataFile("plugins.dat"));
  Click(g->rootX + g->width - 15, g->rootY + 12);
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
  EXPECT_EQ(proctest::ReadAll(f.DataFile("plugins.dat")),
            "fake_b.dll;1;\r\nfake_a.dll;1;\r\n<Userdata>\r\n\r\n\r\n" + userLines);
}

}  // namespace

namespace {

// The program on a fresh folder with the two test portals; ended with the test, whatever
// happened.
struct ReadyProgram {
  ProgramFolder f;
  sys::Process main;
  proctest::KillOnExit stop{main};
  explicit ReadyProgram(const char* name) : f(name) {
    f.SetEnvironment("true");
    InstallPortals(f);
    main = f.Start({});
  }
  // The main window's place once the program says it is ready; nothing when it never does.
  std::optional<xwin::Geometry> WaitReady() const {
    if (main.pid <= 0 || !f.WaitForEntries("main.log", "ready", 1, kStartMs)) return std::nullopt;
    return xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  }
};

// A search typed while My Videos, the settings or the about page is shown brings the online
// section back, with the search's tiles on the wall.
TEST(ProgramPortals, SearchFromEverySectionShowsItsResults) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ReadyProgram p("sections");
  ProgramFolder& f = p.f;
  sys::Process& main = p.main;
  std::optional<xwin::Geometry> g = p.WaitReady();
  ASSERT_TRUE(g) << "the program did not get ready";
  // The header's six buttons share the window's width; their band is 68..98 pixels down.
  const int buttonWidth = g->width / 6, firstButton = (g->width - buttonWidth * 6) / 2;
  const struct {
    int button;
    const char* word;
    int links;
  } sections[] = {{1, "myvideos", 1}, {2, "settings", 2}, {5, "about", 3}};
  size_t online = f.Entries("main.log", "sent onlinevideos").size();
  size_t searches = 0;
  for (const auto& s : sections) {
    SCOPED_TRACE(s.word);
    const size_t before = f.Entries("main.log", std::string("sent ") + s.word).size();
    Click(g->rootX + firstButton + buttonWidth * s.button + buttonWidth / 2, g->rootY + 82);
    ASSERT_TRUE(f.WaitForEntries("main.log", std::string("sent ") + s.word, before + 1, 20000)) << "the button did nothing";
    xinput::MovePointer(g->rootX + 360, g->rootY + 35);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xinput::ReplaceText("links=" + std::to_string(s.links));
    ASSERT_TRUE(f.WaitForEntries("main.log", "search", ++searches, 30000));
    EXPECT_TRUE(f.WaitForEntries("main.log", "sent onlinevideos", ++online, 30000)) << "the section stayed";
    // Two portals, `links` results each, on the wall the user now sees.
    const std::string want = std::to_string(2 * s.links);
    EXPECT_TRUE(WaitUntil(
        [&] { return WallValue(f, "tiles") == want && WallValue(f, "view") == "0" && WallValue(f, "page") == "-"; },
        90000))
        << "tiles " << WallValue(f, "tiles") << ", view " << WallValue(f, "view") << ", page " << WallValue(f, "page");
  }
  xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
}

}  // namespace

namespace {

// Every tab keeps what its search field held: the text it searched for, or what the user typed
// and left; a new tab shows the hint, and Return on the hint searches for nothing.
TEST(ProgramPortals, EachTabKeepsItsSearchTextAndAnEmptyOneShowsTheHint) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ReadyProgram p("tabtexts");
  ProgramFolder& f = p.f;
  sys::Process& main = p.main;
  std::optional<xwin::Geometry> g = p.WaitReady();
  ASSERT_TRUE(g) << "the program did not get ready";
  auto fields = [&] { return f.Entries("main.log", "field"); };
  auto lastField = [&] { return fields().empty() ? std::string() : fields().back(); };
  // The keyboard follows the pointer without a window manager: it stays over the search field.
  xinput::MovePointer(g->rootX + 360, g->rootY + 35);
  ASSERT_TRUE(WaitUntil([&] { return xinput::KeysReach(xwin::FindTopLevel(u"Tessaro Vidrella HD")); }, 20000))
      << "the keys would miss the window";

  xinput::ReplaceText("links=1");
  ASSERT_TRUE(f.WaitForEntries("main.log", "search", 1, 30000));
  EXPECT_TRUE(WaitUntil([&] { return lastField() == "field text links=1"; }, 10000)) << lastField();

  // A new tab: the hint, in the user's language.
  size_t hints = f.Entries("main.log", "field hint").size();
  xinput::CtrlKey(XK_t);
  ASSERT_TRUE(f.WaitForEntries("main.log", "field hint", hints + 1, 20000)) << "no hint in the new tab";
  EXPECT_EQ(f.Entries("main.log", "field hint").back(), "field hint Search");
  // Return on the hint searches for nothing; the next text typed replaces the hint.
  xinput::TypeText("");
  ASSERT_TRUE(f.WaitForEntries("main.log", "field hint", hints + 2, 20000)) << "Return on the hint did nothing";
  xinput::ReplaceText("links=2");
  ASSERT_TRUE(f.WaitForEntries("main.log", "search", 2, 30000));
  EXPECT_EQ(f.Entries("main.log", "search"), (std::vector<std::string>{"search links=1", "search links=2"}));

  // Typed and not searched: the tab keeps it when the user goes to another tab.
  xinput::CtrlKey(XK_a);
  xinput::TypeKeys("draft");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int firstTab = g->rootX + 80, secondTab = firstTab + 155, tabY = g->rootY + 112;
  Click(firstTab, tabY);
  EXPECT_TRUE(WaitUntil([&] { return lastField() == "field text links=1"; }, 10000)) << lastField();
  Click(secondTab, tabY);
  EXPECT_TRUE(WaitUntil([&] { return lastField() == "field text draft"; }, 10000)) << lastField();
  EXPECT_EQ(f.Entries("main.log", "search").size(), 2u);

  xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  EXPECT_EQ(sys::WaitForExit(main, 30000), 0);
}

}  // namespace

namespace {

using proctest::QuitByCloseRequest;

// Types plain text into the window under the pointer, without Return.
void TypeOnly(const std::string& text) {
  Display* d = xwin::Connection();
  for (char c : text) {
    KeySym sym = c == '/' ? XK_slash : c == ':' ? XK_colon : c == '.' ? XK_period : KeySym(c);
    KeyCode k = XKeysymToKeycode(d, sym);
    const bool shift = c == ':';
    const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d, shiftKey, True, 0);
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
    if (shift) XTestFakeKeyEvent(d, shiftKey, False, 0);
  }
  XFlush(d);
}

// Waits for a top-level window with `title` that is shown; 0 when none came.
xwin::WindowId WaitForWindow(const char16_t* title, int ms) {
  xwin::WindowId w = 0;
  WaitUntil(
      [&] {
        w = xwin::FindTopLevel(title);
        std::optional<xwin::Geometry> g = w ? xwin::GetGeometry(w) : std::nullopt;
        return g && g->mapped;
      },
      ms);
  return w;
}

// The download manager is a program of its own, which this system does not ship: a download
// asked for with the address button says so in a skinned message instead of going nowhere.
TEST(ProgramDownloads, AMissingDownloadManagerIsReported) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ReadyProgram p("nodownloads");
  ProgramFolder& f = p.f;
  sys::Process& main = p.main;
  std::optional<xwin::Geometry> g = p.WaitReady();
  ASSERT_TRUE(g) << "the program did not get ready";
  // The address button at the left of the bottom bar opens the address dialog.
  Click(g->rootX + 30, g->rootY + g->height - 35);
  const xwin::WindowId ask = WaitForWindow(u"Enter a video address", 20000);
  ASSERT_NE(ask, 0u) << "no address dialog";
  std::optional<xwin::Geometry> a = xwin::GetGeometry(ask);
  ASSERT_TRUE(a);
  xinput::MovePointer(a->rootX + 150, a->rootY + 66);
  ASSERT_TRUE(WaitUntil([&] { return xinput::KeysReach(ask); }, 20000)) << "the keyboard never reached the dialog";
  TypeOnly("http://v.example/clip");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Click(a->rootX + 155, a->rootY + 93);  // "Download"
  const xwin::WindowId notice = WaitForWindow(u"Download", 20000);
  ASSERT_NE(notice, 0u) << "nothing told the user";
  EXPECT_EQ(f.Entries("main.log", "missing").size(), 1u);
  EXPECT_EQ(f.Entries("main.log", "missing")[0], "missing downloadmanager");
  // Closing it lets the program go on.
  xinput::CloseWindow(notice);
  EXPECT_TRUE(WaitUntil([] { return xwin::FindTopLevel(u"Download") == 0; }, 20000));
  QuitByCloseRequest(f, main);
}

// The message about the missing download manager is written in the user's language, title and
// body alike.
TEST(ProgramDownloads, TheMissingDownloadManagerIsToldInTheUsersLanguage) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  struct Case {
    const char* locale;
    const char16_t* title;
    const char* told;
  } cases[] = {
      {"en_US.UTF-8", u"Download", "notice Download: The video cannot be downloaded: the download manager is not installed or does not run."},
      {"de_DE.UTF-8", u"Herunterladen",
       "notice Herunterladen: Das Video kann nicht heruntergeladen werden: der Download-Manager ist nicht installiert "
       "oder läuft nicht."},
  };
  const std::string oldLocale = getenv("LC_ALL") ? getenv("LC_ALL") : "";
  for (const Case& c : cases) {
    ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
    setenv("LC_ALL", c.locale, 1);
    ReadyProgram p(c.locale[0] == 'd' ? "downloadsde" : "downloadsen");
    setenv("LC_ALL", oldLocale.c_str(), 1);
    if (oldLocale.empty()) unsetenv("LC_ALL");
    std::optional<xwin::Geometry> g = p.WaitReady();
    ASSERT_TRUE(g) << "the program did not get ready";
    Click(g->rootX + 73, g->rootY + g->height - 35);
    const xwin::WindowId notice = WaitForWindow(c.title, 20000);
    ASSERT_NE(notice, 0u) << c.locale << ": nothing told the user";
    ASSERT_FALSE(p.f.Entries("main.log", "notice").empty());
    EXPECT_EQ(p.f.Entries("main.log", "notice")[0], c.told);
    xinput::CloseWindow(notice);
    EXPECT_TRUE(WaitUntil([&] { return xwin::FindTopLevel(c.title) == 0; }, 20000));
    QuitByCloseRequest(p.f, p.main);
  }
}

// The downloads button of the bottom bar shows and hides the download manager's window and
// tells the download manager so; while none runs it says that one is missing.
TEST(ProgramDownloads, TheDownloadsButtonShowsAndHidesTheDownloadManagersWindow) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ReadyProgram p("downloadsbutton");
  ProgramFolder& f = p.f;
  sys::Process& main = p.main;
  std::optional<xwin::Geometry> g = p.WaitReady();
  ASSERT_TRUE(g) << "the program did not get ready";
  // No download manager is installed: the process started for it ends at once. Until the
  // program has seen it end, it rightly counts on its window to come.
  ASSERT_TRUE(f.WaitForEntries("main.log", "ended", 1, 30000))
      << "the download manager's process never ended" << f.LogTail("main.log");
  const int buttonX = g->rootX + 73, buttonY = g->rootY + g->height - 35;
  Click(buttonX, buttonY);
  const xwin::WindowId notice = WaitForWindow(u"Download", 20000);
  ASSERT_NE(notice, 0u) << "nothing told the user; the window at " << g->rootX << "," << g->rootY << " " << g->width
                        << "x" << g->height << f.LogTail("main.log");
  EXPECT_EQ(f.Entries("main.log", "missing"), std::vector<std::string>{"missing downloadmanager"});
  EXPECT_TRUE(f.Entries("main.log", "downloadwindow").empty());
  xinput::CloseWindow(notice);
  ASSERT_TRUE(WaitUntil([] { return xwin::FindTopLevel(u"Download") == 0; }, 20000));

  // A download manager: a parent window with the title the program looks for, naming the
  // download manager's own window in its user data.
  const xwin::WindowId own = xwin::CreatePlainWindow(0);
  const xwin::WindowId parent = xwin::CreatePlainWindow(0);
  ASSERT_TRUE(xwin::SetTitle(parent, u"Tessaro\u00ae Vidrella Downloadmanager Parent"));
  ASSERT_TRUE(xwin::SetUserData(parent, int64_t(own)));
  XFlush(xwin::Connection());
  ASSERT_TRUE(f.WaitForEntries("main.log", "downloadmanager", 1, 20000)) << "the window was not found";
  EXPECT_EQ(f.Entries("main.log", "downloadmanager")[0], "downloadmanager " + std::to_string(own));
  auto mapped = [&] {
    std::optional<xwin::Geometry> w = xwin::GetGeometry(own);
    return w && w->mapped;
  };
  const std::vector<std::string> words[] = {{"downloadwindow showwindow"},
                                            {"downloadwindow showwindow", "downloadwindow hidewindow"}};
  for (const std::vector<std::string>& said : words) {
    const bool show = said.size() == 1;
    Click(buttonX, buttonY);
    EXPECT_TRUE(WaitUntil([&] { return mapped() == show; }, 20000)) << (show ? "not shown" : "not hidden");
    EXPECT_TRUE(f.WaitForEntries("main.log", "downloadwindow", said.size(), 20000));
    EXPECT_EQ(f.Entries("main.log", "downloadwindow"), said);
  }
  EXPECT_EQ(f.Entries("main.log", "missing").size(), 1u);
  xwin::DestroyWindow(parent);
  xwin::DestroyWindow(own);
  QuitByCloseRequest(f, main);
}

// Help opens through the desktop's opener; a system without it, or whose opener finds no
// browser and ends with a failure, gets a skinned message that says why instead of a help key
// that does nothing. `opener` is the xdg-open on the program's path ("" none).
void HelpWithOpener(const std::string& name, const std::string& opener, const std::string& expected) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ProgramFolder f(name);
  f.SetEnvironment("true");
  InstallPortals(f);
  // The program finds no other outside programs: its own children start by full path.
  const std::string path = f.root + "/path";
  std::filesystem::create_directories(path);
  if (!opener.empty()) {
    std::ofstream(path + "/xdg-open") << opener;
    std::filesystem::permissions(path + "/xdg-open", std::filesystem::perms::owner_all);
  }
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", path.c_str(), 1);
  sys::Process main = f.Start({});
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_GT(main.pid, 0);
  proctest::KillOnExit stop{main};
  ASSERT_TRUE(f.WaitForEntries("main.log", "ready", 1, kStartMs));
  std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
  ASSERT_TRUE(g);
  // The title bar: the main process's own window, not the wall of the video manager.
  Click(g->rootX + g->width / 3, g->rootY + 12);
  Display* d = xwin::Connection();
  const KeyCode f1 = XKeysymToKeycode(d, XK_F1);
  XTestFakeKeyEvent(d, f1, True, 0);
  XTestFakeKeyEvent(d, f1, False, 0);
  XFlush(d);
  ASSERT_TRUE(f.WaitForEntries("main.log", "help", 1, 20000)) << "nothing noticed the failed opener";
  EXPECT_EQ(f.Entries("main.log", "help")[0], expected);
  const xwin::WindowId notice = WaitForWindow(u"Help", 20000);
  ASSERT_NE(notice, 0u) << "nothing told the user";
  if (!opener.empty()) {
    // The message names the opener's status and where the help is.
    const std::string told = f.Entries("main.log", "notice Help:").empty() ? "" : f.Entries("main.log", "notice Help:")[0];
    EXPECT_NE(told.find("status 4"), std::string::npos) << told;
    EXPECT_NE(told.find("/lang/VDLH-en-us/"), std::string::npos) << told;
  }
  xinput::CloseWindow(notice);
  EXPECT_TRUE(WaitUntil([] { return xwin::FindTopLevel(u"Help") == 0; }, 20000));
  QuitByCloseRequest(f, main);
}

TEST(ProgramDownloads, AMissingOpenerIsReported) { HelpWithOpener("noopener", "", "help failed"); }

TEST(ProgramDownloads, AnOpenerThatFindsNoBrowserIsReported) {
  HelpWithOpener("failingopener", "#!/bin/sh\necho \"xdg-open: no method available\" >&2\nexit 4\n", "help failed 4");
}

}  // namespace

namespace {

// A video manager that dies during every start is tried a few times, then the user is told,
// and the program stays usable instead of hanging in endless restarts.
TEST(ProgramChildren, AVideoManagerThatNeverStartsIsGivenUp) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u) << "another instance runs on the display";
  ProgramFolder f("vmdies");
  f.SetEnvironment("true");
  sys::Process main = f.Start({});
  ASSERT_GT(main.pid, 0);
  proctest::KillOnExit stop{main};
  std::set<int> killed;
  const bool givenUp = WaitUntil(
      [&] {
        for (int pid : proctest::ChildrenInRole(main.pid, "-videomanager"))
          if (kill(pid, SIGKILL) == 0) killed.insert(pid);
        return !f.Entries("main.log", "videomanager").empty();
      },
      180000);
  ASSERT_TRUE(givenUp) << killed.size() << " starts ended";
  EXPECT_EQ(killed.size(), 5u);
  EXPECT_TRUE(f.Entries("main.log", "ready").empty());
  const xwin::WindowId notice = WaitForWindow(u"Online Videos", 20000);
  ASSERT_NE(notice, 0u) << "the user was not told";
  xinput::CloseWindow(notice);
  EXPECT_TRUE(WaitUntil([] { return xwin::FindTopLevel(u"Online Videos") == 0; }, 20000));
  QuitByCloseRequest(f, main);
  // No start was tried after the user was told.
  EXPECT_EQ(f.Entries("main.log", "vmstart").size(), 5u);
}

}  // namespace
