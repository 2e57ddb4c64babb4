// The first-generation program as a real process on the test display, with a portal plug-in
// that searches nothing outside and notes the searches it runs: searches typed into the main
// search field, a second tab, the end of the program while searches run, and later starts
// that hand their text over while the program is still starting or from the other generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "platform/gui/xwin.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella2/core/plugin_settings.h"
#include "tests/fallback/fallback_folder.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/gui/screen_shot.h"
#include "tests/support/x_input.h"
#include "tests/support/test_time.h"
#include "tests/support/window_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
using fallbacktest::kMessageTitle;

constexpr char16_t kMainTitle[] = u"Tessaro Vidrella HD 2";

struct SearchFolder : fallbacktest::FallbackFolder {
  std::string searchLog;
  explicit SearchFolder(const std::string& name)
      : fallbacktest::FallbackFolder("v1core-" + name, "Searcher;searchportal.dll;1\n") {
    std::filesystem::create_symlink(SEARCH_PORTAL_PATH, program + "/plugins/searchportal.so");
    searchLog = root + "/search.log";
    setenv("SEARCH_PORTAL_LOG", searchLog.c_str(), 1);
    SetEnvironment("true");
  }
  std::vector<std::string> Searches() const { return proctest::Lines(searchLog); }
  // The plug-in's notes on one line each, then what the program said it did, for a failure's
  // message.
  std::string Notes() const {
    std::string all = "plug-in:\n";
    for (const std::string& l : Searches()) all += l + "\n";
    all += "program:\n";
    for (const std::string& l : Log("v1-events.txt")) all += l + "\n";
    return all;
  }
  // Waits until the plug-in's notes hold `line`.
  bool WaitForSearchNote(const std::string& line, int ms = 20000) const {
    const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
    while (Clock::now() < end) {
      const auto lines = Searches();
      if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// Keys to the window under the pointer, with Control held for `control`.
void Key(KeySym key, bool control = false) {
  Display* d = xwin::Connection();
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  if (control) XTestFakeKeyEvent(d, ctrl, True, 0);
  const KeyCode k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
  if (control) XTestFakeKeyEvent(d, ctrl, False, 0);
  XFlush(d);
}

// The pointer over the middle of the window, so that the keys reach it.
void PointAt(xwin::WindowId window) {
  const auto g = xwin::GetGeometry(window);
  ASSERT_TRUE(g.has_value());
  xinput::MovePointer(g->x + g->width / 2, g->y + g->height / 2);
}

// Plain lower-case text to the window under the pointer, without Return.
void Type(const std::string& text) {
  Display* d = xwin::Connection();
  for (char c : text) {
    const KeyCode k = XKeysymToKeycode(d, KeySym(c));
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
  }
  XFlush(d);
}

// A click at a point given relative to the window's top left corner.
void ClickAt(xwin::WindowId window, int x, int y) {
  const auto g = xwin::GetGeometry(window);
  ASSERT_TRUE(g.has_value());
  xinput::MovePointer(g->x + x, g->y + y);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // pointer motion before the press
  xinput::LeftButton(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a press lasts a moment
  xinput::LeftButton(false);
}

// A click whose press and release come at once, as a quick hand gives it: over before the
// program's next look at the mouse button.
void QuickClickAt(xwin::WindowId window, int x, int y) {
  const auto g = xwin::GetGeometry(window);
  ASSERT_TRUE(g.has_value());
  xinput::MovePointer(g->x + x, g->y + y);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // pointer motion before the press
  xinput::LeftButton(true);
  xinput::LeftButton(false);
}

uint32_t WindowPixel(xwin::WindowId window, int x, int y) {
  const auto g = xwin::GetGeometry(window);
  return g ? shot::ScreenPixel(g->x + x, g->y + y) : 0;
}

bool WaitForPixelChange(xwin::WindowId window, int x, int y, uint32_t from, int ms = 10000) {
  return testtime::Until(ms, [&] { return WindowPixel(window, x, y) != from; });
}

// Places of the shipped skin's controls, from the window's top left corner.
constexpr int kSettingsTab[2] = {298, 71};
constexpr int kMaximal100Box[2] = {321, 228};  // the box's fill, off its tick
constexpr int kGermanRow[2] = {82, 748};
constexpr int kPortalField[2] = {272, 165};
constexpr int kAdvancedButton[2] = {482, 164};
constexpr int kPortalUserCell[2] = {300, 524};  // the first portal's row on the settings page
constexpr int kPanelToggle[2] = {640, 164};
constexpr int kStripBackButton[2] = {30, 275};  // gone once the panel is closed

// Replaces the text of the focused search field and starts the search with Return.
void Search(const std::string& text) {
  Key(XK_a, true);
  xinput::TypeText(text);
}

struct Running {
  SearchFolder& folder;
  sys::Process process;
  proctest::KillOnExit stop{process};
  xwin::WindowId window = 0;
  Clock::time_point ready;
  explicit Running(SearchFolder& f, std::vector<txt::Text> args = {}) : folder(f), process(f.StartFallback(std::move(args))) {}
  bool WaitReady() {
    if (!folder.WaitForEntries("v1-events.txt", "ready", 1, 60000)) return false;
    ready = Clock::now();
    window = xwin::FindTopLevel(kMainTitle);
    return window != 0;
  }
};

}  // namespace

TEST(FirstGenerationSearches, ASecondSearchOnThePortalRunsUnderItsOwnIdAndStopsTheFirst) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("two");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  PointAt(run.window);
  Search("endless first");
  ASSERT_TRUE(f.WaitForSearchNote("start 1 endless first"));
  ASSERT_TRUE(f.WaitForSearchNote("result 1 3"));
  // The portal takes a new start from the main field a moment after the last one.
  Search("second");
  for (int i = 0; i < 20 && !f.WaitForSearchNote("start 2 second", 600); ++i) Search("second");
  ASSERT_TRUE(f.WaitForSearchNote("start 2 second"));
  // A repeated Return may have started it once more; the last start is the one that runs.
  auto started = [&] {
    std::vector<int> ids;
    for (const std::string& l : f.Searches())
      if (l.rfind("start ", 0) == 0) ids.push_back(std::stoi(proctest::Field(l, 1)));
    return ids;
  };
  int last = 0;
  const auto end = Clock::now() + std::chrono::seconds(20);
  do {
    const auto ids = started();
    last = *std::max_element(ids.begin(), ids.end());
  } while (!f.WaitForSearchNote("done " + std::to_string(last), 200) && Clock::now() < end);
  ASSERT_TRUE(f.WaitForSearchNote("done " + std::to_string(last)));
  // Each start ran under an id of its own, every earlier one was stopped, and every result of
  // the last went out once.
  std::vector<int> ids = started();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two searches under one id";
  for (int id : ids) {
    if (id == last) continue;
    EXPECT_TRUE(f.WaitForSearchNote("killed " + std::to_string(id))) << id;
  }
  std::map<std::string, int> given;
  for (const std::string& l : f.Searches())
    if (l.rfind("result " + std::to_string(last) + " ", 0) == 0) ++given[l];
  EXPECT_EQ(given.size(), 12u);
  for (const auto& [line, times] : given) EXPECT_EQ(times, 1) << line;

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A portal whose page fails says so in its empty strip, in the user's language, instead of
// "No videos were found"; a stalled page is given up and said to be, not loading for ever.
TEST(FirstGenerationSearches, AFailedPageIsToldApartFromNoResults) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  struct Row {
    std::string term;
    testsrv::Handler answer;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"failing", testsrv::ReplyWith(testsrv::Reply::Error(500, "<html>busy</html>")), "The portal answered with an error"},
      {"nothing", testsrv::ReplyWith(testsrv::Reply::Text("<html><body></body></html>")), "No videos were found"},
      {"stalling", testsrv::ReplyWith(testsrv::Reply::Stalling(100000, 2048)), "The portal does not answer"},
  };
  for (const Row& row : rows)
    for (const char* pass : {"_orderby_1_hd_1_page_", "_orderby_1_page_"})
      for (int page = 1; page <= 2; ++page)
        server.Route("/search_video/q_" + row.term + pass + std::to_string(page), row.answer);
  fallbacktest::FallbackFolder f("v1core-faults", "Ravelo;ravelo.dll;1\n");
  f.SetEnvironment("true");
  ASSERT_TRUE(testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", server.HostPort()}}));
  sys::Process process = f.StartFallback({});
  proctest::KillOnExit stop{process};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(kMainTitle);
  ASSERT_NE(window, 0u);
  // What the strip said since the search for `term` began loading, oldest first.
  auto said = [&](const std::string& term) {
    std::vector<std::string> out;
    bool began = false;
    bool loading = false;
    for (const std::string& l : f.Log("v1-events.txt")) {
      const std::string line = l.substr(l.find(' ') + 1);
      if (line == "search " + term) began = true, loading = false, out.clear();
      // A search asked for right after the one before starts a moment later: until then the
      // strip still tells how the earlier one ended.
      if (began && line == "strip Ravelo Loading...") loading = true;
      if (loading && line.rfind("strip Ravelo ", 0) == 0) out.push_back(line.substr(13));
    }
    return out;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.term);
    // Typing on a busy machine can be lost: typed again until the program searched it.
    bool searched = false;
    for (int i = 0; i < 10 && !searched; ++i) {
      PointAt(window);
      Search(row.term);
      searched = f.WaitForEntries("v1-events.txt", "search " + row.term, 1, 3000);
    }
    ASSERT_TRUE(searched) << "the search for " << row.term << " never began";
    bool shown = false;
    for (auto end = Clock::now() + std::chrono::seconds(90); !shown && Clock::now() < end;) {
      const auto lines = said(row.term);
      shown = !lines.empty() && lines.back() == row.says;
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto lines = said(row.term);
    EXPECT_TRUE(shown) << (lines.empty() ? std::string("nothing") : lines.back());
  }
  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(process, 30000), 0);
}

// The stopped search's plug-in thread puts one more result into the slot after the new search
// has cleared it (the plug-in forces this order for every new start): the intake lets the
// stale record go, and the new search hands over all of its results and ends.
TEST(FirstGenerationSearches, AStaleResultAfterANewStartDoesNotHoldUpTheNewSearch) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("late");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  PointAt(run.window);
  Search("late first");
  ASSERT_TRUE(f.WaitForSearchNote("start 1 late first")) << f.Notes();
  ASSERT_TRUE(f.WaitForSearchNote("result 1 3")) << f.Notes();
  Search("after late");
  for (int i = 0; i < 20 && !f.WaitForSearchNote("start 2 after late", 600); ++i) Search("after late");
  ASSERT_TRUE(f.WaitForSearchNote("start 2 after late")) << f.Notes();
  // Every start the repeated Return made got its stale result; the last one must end.
  auto lastStart = [&] {
    int last = 0;
    for (const std::string& l : f.Searches())
      if (l.rfind("start ", 0) == 0) last = std::max(last, std::stoi(proctest::Field(l, 1)));
    return last;
  };
  int last = 0;
  const auto end = Clock::now() + std::chrono::seconds(60);
  do {
    last = lastStart();
  } while (!f.WaitForSearchNote("done " + std::to_string(last), 200) && Clock::now() < end);
  ASSERT_TRUE(f.WaitForSearchNote("done " + std::to_string(last))) << "the new search was held up\n" << f.Notes();
  EXPECT_TRUE(f.WaitForSearchNote("late 1 after " + std::to_string(last))) << f.Notes();
  int given = 0;
  for (const std::string& l : f.Searches()) given += l.rfind("result " + std::to_string(last) + " ", 0) == 0;
  EXPECT_EQ(given, 12) << f.Notes();

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// The id of the plug-in's last start of a search for `term`; 0 before the first.
int LastStart(const SearchFolder& f, const std::string& term) {
  int last = 0;
  for (const std::string& l : f.Searches())
    if (l.rfind("start ", 0) == 0 && l.size() > term.size() && l.compare(l.size() - term.size() - 1, std::string::npos, " " + term) == 0)
      last = std::max(last, std::stoi(proctest::Field(l, 1)));
  return last;
}

// Searches `term` from the focused field and waits until its last start has ended; the id it
// ran under, or "" when it never ended. Return presses lost on a busy machine are made again.
std::string SearchToTheEnd(const SearchFolder& f, const std::string& term) {
  auto lastStart = [&] { return LastStart(f, term); };
  for (int i = 0; i < 20 && lastStart() == 0; ++i) {
    Search(term);
    testtime::Until(600, [&] { return lastStart() != 0; });
  }
  if (lastStart() == 0) return "";
  const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(30000));
  while (Clock::now() < end)
    if (f.WaitForSearchNote("done " + std::to_string(lastStart()), 200)) return std::to_string(lastStart());
  return "";
}

// A plug-in's record with CR LF line ends is read as a result; one of a kind the program does
// not know is let go, and the search hands over the rest and ends.
TEST(FirstGenerationSearches, RecordsWithCrLfAreReadAndOfAnUnknownKindLetGo) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("records");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  PointAt(run.window);
  struct Row {
    std::string term;
    size_t dropped;
  };
  for (const Row& row : {Row{"crlf lines", 0}, Row{"odd kinds", 1}}) {
    SCOPED_TRACE(row.term);
    const size_t before = f.Entries("v1-events.txt", "dropped").size();
    // Every record went out once the one before it was taken or let go.
    ASSERT_FALSE(SearchToTheEnd(f, row.term).empty()) << "the search was held up\n" << f.Notes();
    EXPECT_EQ(f.Entries("v1-events.txt", "dropped").size() - before, row.dropped) << f.Notes();
  }
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

TEST(FirstGenerationSearches, QuitStopsTheSearchOfABackgroundTabAtOnce) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("quit");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  PointAt(run.window);
  Search("endless back");
  ASSERT_TRUE(f.WaitForSearchNote("start 1 endless back"));
  // A new tab (Ctrl+T) with a search of its own; the first search goes on behind it.
  Key(XK_t, true);
  Search("endless front");
  for (int i = 0; i < 20 && !f.WaitForSearchNote("start 2 endless front", 600); ++i) Search("endless front");
  ASSERT_TRUE(f.WaitForSearchNote("start 2 endless front"));
  const auto lines = f.Searches();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "killed 1"), 0) << "the first tab's search must go on";

  // Past the program's shortest run, the end waits for nothing but its own steps.
  while (Clock::now() - run.ready < std::chrono::milliseconds(5500))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto closed = Clock::now();
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count(), testtime::Ms(2500));
  EXPECT_TRUE(f.WaitForSearchNote("killed 1", 1000));
  EXPECT_TRUE(f.WaitForSearchNote("killed 2", 1000));
}

// Pictures whose server never finishes them do not hold the end: the program goes as soon as
// its own steps are done.
TEST(FirstGenerationSearches, QuitAbandonsPicturesStillLoading) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  for (int i = 0; i < 4; ++i)
    server.RouteReply("/p/" + std::to_string(i) + ".jpg", testsrv::Reply::Stalling(100000, 512));
  setenv("SEARCH_PORTAL_PICTURES", server.BaseUrl().c_str(), 1);
  SearchFolder f("stalled");
  Running run(f);
  const bool ready = run.WaitReady();
  unsetenv("SEARCH_PORTAL_PICTURES");
  ASSERT_TRUE(ready) << "the program never got ready";
  PointAt(run.window);
  ASSERT_FALSE(SearchToTheEnd(f, "slow pictures").empty()) << f.Notes();
  ASSERT_TRUE(server.WaitForRequests(3, testtime::Ms(20000))) << "no picture was asked for";

  while (Clock::now() - run.ready < std::chrono::milliseconds(5500))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto closed = Clock::now();
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
  // Held by its pictures, the end came after a five-second wait: stretched on a slow machine,
  // the bound still stays below that.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count(),
            std::min(testtime::Ms(2500), 4500));
}

TEST(FirstGenerationHandOver, ALaterStartDuringStartUpAndTheOtherGenerationsText) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("handover");
  Running run(f);
  // A later start as soon as the first one answers, long before it is ready.
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!xwin::FindTopLevel(kMessageTitle) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_NE(xwin::FindTopLevel(kMessageTitle), 0u);
  sys::Process second = f.StartFallback({u"night", u"harbour"});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  ASSERT_TRUE(run.WaitReady());
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "handover", 1, 20000));
  EXPECT_EQ(f.Entries("v1-events.txt", "handover")[0], "handover ^night harbour |");
  EXPECT_EQ(f.Entries("v1-events.txt", "ready").size(), 1u);

  // The other generation hands a later start's text over as it is: a search text, not a file.
  const xwin::WindowId message = xwin::FindTopLevel(kMessageTitle);
  ASSERT_NE(message, 0u);
  const auto children = xwin::ChildWindows(message);
  ASSERT_FALSE(children.empty());
  xwin::AppendText(children.front(), u"cats", u"\n");
  xwin::SetUserData(message, -123456789);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "handover", 2, 20000));
  // A video handed over after it is opened; the text before it opened none.
  const std::string clip = f.root + "/clip.flv";
  std::ofstream(clip) << "FLV";
  sys::Process third = f.StartFallback({txt::FromUtf8(clip)});
  EXPECT_EQ(sys::WaitForExit(third, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("v1-player.txt", "play", 1, 20000));
  for (const std::string& line : f.Log("v1-player.txt")) EXPECT_EQ(line.find("cats"), std::string::npos) << line;
  EXPECT_EQ(xwin::GetUserData(message), 123456789);

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A later start's term is searched in a tab of its own. A new tab has made no search: its strip
// does not tell the end of the search the tab before made, which found nothing.
TEST(FirstGenerationHandOver, AHandedOverTermIsSearchedAndANewTabClaimsNoEmptySearch) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("handsearch");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  PointAt(run.window);
  const std::string nothingFound = "strip Searcher No videos were found";
  ASSERT_FALSE(SearchToTheEnd(f, "none here").empty()) << f.Notes();
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", nothingFound, 1, 20000)) << f.Notes();

  const size_t shown = f.Entries("v1-events.txt", "tab shown").size();
  Key(XK_t, true);
  for (int i = 0; i < 10 && !f.WaitForEntries("v1-events.txt", "tab shown", shown + 1, 2000); ++i) Key(XK_t, true);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "tab shown", shown + 1, 2000)) << "no new tab";
  sys::Process second = f.StartFallback({u"harbour", u"lights"});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "handover", 1, 20000));
  ASSERT_TRUE(testtime::Until(20000, [&] { return LastStart(f, "harbour lights") != 0; }))
      << "the handed-over term was not searched\n" << f.Notes();
  EXPECT_TRUE(f.WaitForSearchNote("done " + std::to_string(LastStart(f, "harbour lights")))) << f.Notes();
  // The new tab's strip, drawn before the hand-over came, said nothing of the first search.
  const std::vector<std::string> lines = f.Log("v1-events.txt");
  size_t newTab = 0, handover = 0;
  for (size_t i = 0, tabs = 0; i < lines.size(); ++i) {
    const std::string line = lines[i].substr(lines[i].find(' ') + 1);
    if (line.rfind("tab shown ", 0) == 0 && ++tabs == shown + 1) newTab = i;
    if (line.rfind("handover ", 0) == 0 && !handover) handover = i;
  }
  ASSERT_LT(newTab, handover);
  for (size_t i = newTab; i < handover; ++i) EXPECT_EQ(lines[i].find(nothingFound), std::string::npos) << lines[i];

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A term named on the command line of the first start is searched at once, as a handed-over
// one is.
TEST(FirstGenerationHandOver, ATermNamedAtTheStartIsSearched) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("startterm");
  Running run(f, {u"harbour", u"lights"});
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  ASSERT_TRUE(testtime::Until(20000, [&] { return LastStart(f, "harbour lights") != 0; }))
      << "the term of the start was not searched\n" << f.Notes();
  EXPECT_TRUE(f.WaitForSearchNote("done " + std::to_string(LastStart(f, "harbour lights")))) << f.Notes();
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// Times the program's main thread gave up the processor of its own accord.
long long MainThreadSwitches(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
  return -1;
}

// Waits until the program's loop rests: it then wakes a few times in half a second, where a
// loop that keeps its quick rhythm wakes hundreds of times.
bool WaitUntilResting(int pid, int ms = 30000) {
  const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  while (Clock::now() < end) {
    const long long before = MainThreadSwitches(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long long after = MainThreadSwitches(pid);
    if (before >= 0 && after >= 0 && after - before < 40) return true;
  }
  return false;
}

// A loop at rest waits for the display: a later start's text, a key typed and the close
// request each wake it.
TEST(FirstGenerationHandOver, ALaterStartAndTheKeyboardReachAProgramAtRest) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("rest");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  const int pid = int(run.process.pid);
  ASSERT_TRUE(WaitUntilResting(pid)) << "the loop never rests";
  // The hand-over comes after the first seconds in which the program keeps the keyboard in
  // the search field: it must give the field the keyboard itself.
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "focus kept no longer", 1, 30000));
  sys::Process second = f.StartFallback({u"quiet", u"harbour"});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "handover", 1, 20000));
  EXPECT_EQ(f.Entries("v1-events.txt", "handover")[0], "handover ^quiet harbour |");

  ASSERT_TRUE(WaitUntilResting(pid)) << "the loop does not come to rest again";
  PointAt(run.window);
  Search("still water");
  // The hand-over's tab may have searched first: the typed search runs under its own id.
  std::string id;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (id.empty() && Clock::now() < end) {
    for (const std::string& l : f.Searches())
      if (l.rfind("start ", 0) == 0 && l.size() > 12 && l.compare(l.size() - 12, 12, " still water") == 0)
        id = proctest::Field(l, 1);
    if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(id.empty()) << f.Notes();
  ASSERT_TRUE(f.WaitForSearchNote("done " + id)) << f.Notes();

  ASSERT_TRUE(WaitUntilResting(pid)) << "the loop does not come to rest after the search";
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

TEST(FirstGenerationSettings, OptionsAndLanguageChosenOnThePageAreKeptWhenClosingFromIt) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("settings");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  // Each click waits until the screen shows what it did, as the user would.
  const uint32_t online = WindowPixel(run.window, kMaximal100Box[0], kMaximal100Box[1]);
  ClickAt(run.window, kSettingsTab[0], kSettingsTab[1]);
  ASSERT_TRUE(WaitForPixelChange(run.window, kMaximal100Box[0], kMaximal100Box[1], online));
  // The program says when a box changed; the first seconds after start keep the keyboard in
  // the search field, and a click a busy machine missed is given again (only then: a second
  // click taken late would tick the box again).
  bool unticked = false;
  for (int attempt = 0; attempt < 3 && !unticked; ++attempt) {
    ClickAt(run.window, kMaximal100Box[0], kMaximal100Box[1]);
    unticked = f.WaitForEntries("v1-events.txt", "option VDL_Maximal_100 0", 1, 20000);
  }
  ASSERT_TRUE(unticked) << "the box did not take the click";
  // The same holds for the language list while a busy machine stretches those first seconds.
  bool picked = false;
  for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
    ClickAt(run.window, kGermanRow[0], kGermanRow[1]);
    picked = f.WaitForEntries("v1-events.txt", "language de-de", 1, 20000);
  }
  ASSERT_TRUE(picked) << "the German row was not picked";
  // On disk a moment after the pick, with no quit: a crash from here on keeps it.
  EXPECT_TRUE(testtime::Until(5000, [&] {
    v1::ProgramSettings now;
    return v1::DecodeSettings1(proctest::ReadAll(f.DataFile("settings1.dat")), now) == v1::SettingsRead::Read &&
           now.languageCode == u"de-de";
  })) << "the language waited for the quit";
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
  v1::ProgramSettings s;
  ASSERT_EQ(v1::DecodeSettings1(proctest::ReadAll(f.DataFile("settings1.dat")), s), v1::SettingsRead::Read);
  EXPECT_EQ(s.maxHundredResults, 0);
  EXPECT_EQ(s.languageCode, u"de-de");
}

namespace {

// An environment variable set for one test, gone with it.
struct ScopedEnv {
  std::string name;
  ScopedEnv(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name.c_str()); }
};

// The place of a top-level window among the windows at the top of the display, counted from the
// bottom (its window manager's frame where one runs); -1 when it is not there.
int StackIndex(xwin::WindowId w) {
  const xwin::WindowId top = xwin::RootAncestor(w);
  // The server hands the root's children over bottom first.
  Display* d = xwin::Connection();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  int index = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    for (unsigned i = 0; i < count; ++i)
      if (children[i] == top) index = static_cast<int>(i);
  if (children) XFree(children);
  return index;
}

bool StandsAbove(xwin::WindowId upper, xwin::WindowId lower) {
  const int u = StackIndex(upper), l = StackIndex(lower);
  return u >= 0 && l >= 0 && u > l;
}

// The mapped client window (a top-level, or one level under a window manager's frame) whose
// title is `title`, 0 when none is shown.
xwin::WindowId ShownClient(const std::u16string& title) {
  for (xwin::WindowId top : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()))) {
    std::vector<xwin::WindowId> candidates{top};
    for (xwin::WindowId c : xwin::ChildWindows(top)) candidates.push_back(c);
    for (xwin::WindowId c : candidates)
      if (xwin::GetTitle(c).value_or(u"?") == title && xwin::GetGeometry(c).value_or(xwin::Geometry{}).mapped) return c;
  }
  return 0;
}

bool ClientShown(const std::u16string& title) { return ShownClient(title) != 0; }

}  // namespace

TEST(FirstGenerationSearches, AdvancedSearchOfAPluginWithItsOwnDialog) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("advanced");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  ClickAt(run.window, kPortalField[0], kPortalField[1]);
  Type("harbour");
  ClickAt(run.window, kAdvancedButton[0], kAdvancedButton[1]);
  // The dialog had the field's text and changed it; the search ran with the new one.
  ASSERT_TRUE(f.WaitForSearchNote("advanced harbour")) << f.Notes();
  ASSERT_TRUE(f.WaitForSearchNote("start 1 harbour more")) << f.Notes();
  ASSERT_TRUE(f.WaitForSearchNote("done 1")) << f.Notes();
  // The plug-in notes the call before it returns: the program takes input again only after.
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "advanced over", 1, 20000)) << f.Notes();
  // Stopped in the dialog: no search.
  ClickAt(run.window, kPortalField[0], kPortalField[1]);
  Key(XK_a, true);
  Type("cancel");
  ClickAt(run.window, kAdvancedButton[0], kAdvancedButton[1]);
  ASSERT_TRUE(f.WaitForSearchNote("advanced cancel")) << f.Notes();
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "advanced over", 2, 20000)) << f.Notes();
  ClickAt(run.window, kPortalField[0], kPortalField[1]);
  Key(XK_a, true);
  Type("last");
  QuickClickAt(run.window, kAdvancedButton[0], kAdvancedButton[1]);
  ASSERT_TRUE(f.WaitForSearchNote("start 2 last more")) << "a quick click on the button was lost\n" << f.Notes();
  for (const std::string& l : f.Searches()) EXPECT_EQ(l.find("cancel more"), std::string::npos) << l;

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A search started from a portal's own field asks whether all portals should search. Its check
// box, whether to ask again, shows its state in the skin's mark colour: ticked as the setting
// stands, and as each click leaves it; left ticked, the question comes again.
TEST(FirstGenerationSearches, TheAllPortalsQuestionShowsItsCheckBoxAsItStands) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("askall");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  constexpr char16_t kQuestionTitle[] = u"Tessaro\u00AE  Vidrella HD";
  // The pixels of the shipped skin's mark colour in the question's check-box row, and where
  // they lie on the screen.
  struct Marks {
    int count = 0, x = 0, y = 0;
  };
  auto marks = [](xwin::WindowId box) {
    Marks m;
    const xwin::Geometry g = xwin::GetGeometry(box).value_or(xwin::Geometry{});
    const int top = g.rootY + g.height - 65;
    XSync(xwin::Connection(), False);
    cairo_surface_t* s = g.width > 0 ? shot::Grab(g.rootX, top, g.width, 21) : nullptr;
    if (!s) return m;
    for (int j = 0; j < 21; ++j)
      for (int i = 0; i < g.width; ++i) {
        const uint32_t p = shot::Pixel(s, i, j);
        if (std::abs(int(p >> 16) - 196) < 30 && std::abs(int((p >> 8) & 255) - 24) < 30 && std::abs(int(p & 255) - 24) < 30) {
          m.count += 1;
          m.x = g.rootX + i;
          m.y = top + j;
        }
      }
    cairo_surface_destroy(s);
    return m;
  };
  // The first seconds after start keep the keyboard in the main search field, whose search asks
  // nothing: the portal's field is clicked and typed into again until the question comes.
  auto ask = [&] {
    for (int attempt = 0; attempt < 6; ++attempt) {
      if (ClientShown(kQuestionTitle)) return true;
      ClickAt(run.window, kPortalField[0], kPortalField[1]);
      Key(XK_a, true);
      Type("cats");
      Key(XK_Return);
      if (testtime::Until(5000, [&] { return ClientShown(kQuestionTitle); })) return true;
    }
    return false;
  };
  auto answerNo = [&](xwin::WindowId box) {
    const xwin::Geometry g = xwin::GetGeometry(box).value_or(xwin::Geometry{});
    xinput::Click(g.rootX + g.width / 2 + 50, g.rootY + g.height - 34 + 10, 200, 120);
    return testtime::Until(20000, [&] { return !ClientShown(kQuestionTitle); });
  };
  ASSERT_TRUE(ask()) << "no question came up";
  const xwin::WindowId box = ShownClient(kQuestionTitle);
  Marks ticked;
  EXPECT_TRUE(testtime::Until(10000, [&] { return (ticked = marks(box)).count >= 20; })) << "the box does not show its tick";
  ASSERT_GE(ticked.count, 20);
  // The mark's last pixel lies inside the square: clicks there switch it off and on again.
  xinput::Click(ticked.x - 2, ticked.y - 2, 200, 120);
  EXPECT_TRUE(testtime::Until(10000, [&] { return marks(box).count == 0; })) << "a click left the box looking ticked";
  xinput::Click(ticked.x - 2, ticked.y - 2, 200, 120);
  EXPECT_TRUE(testtime::Until(10000, [&] { return marks(box).count >= 20; })) << "a second click left the box looking empty";
  ASSERT_TRUE(answerNo(box));
  // Left ticked: asked again at the next search.
  ASSERT_TRUE(ask()) << "the question was not asked again";
  EXPECT_TRUE(testtime::Until(10000, [&] { return marks(ShownClient(kQuestionTitle)).count >= 20; }));
  ASSERT_TRUE(answerNo(ShownClient(kQuestionTitle)));
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// The video grabber hands a portal's account on to the plug-in listed under the portal's name,
// which notes it: the stored account at start, then each account the user types on the
// settings page, an emptied user name as well.
TEST(FirstGenerationAccounts, EveryAccountReachesTheGrabberUnderItsPortalsName) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("account");
  v2::PortalHostRecord stored;
  stored.fileName = u"searchportal.dll";
  stored.enabled = 1;
  stored.userName = u"bob";
  stored.password = u"pw";
  std::filesystem::create_directories(f.DataFile(""));
  ASSERT_TRUE(v2::SavePluginList(txt::FromUtf8(f.DataFile("")), {&stored}));
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  ASSERT_TRUE(f.WaitForSearchNote("account bob|pw"));

  const uint32_t online = WindowPixel(run.window, kMaximal100Box[0], kMaximal100Box[1]);
  ClickAt(run.window, kSettingsTab[0], kSettingsTab[1]);
  ASSERT_TRUE(WaitForPixelChange(run.window, kMaximal100Box[0], kMaximal100Box[1], online));
  // The cell's editor opens with its text selected: Backspace empties it, Return takes it. The
  // first seconds after start keep the keyboard in the search field: clicked again until taken.
  auto edit = [&](const std::string& typed, const std::string& note) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      ClickAt(run.window, kPortalUserCell[0], kPortalUserCell[1]);
      if (typed.empty()) Key(XK_BackSpace);
      else Type(typed);
      Key(XK_Return);
      if (f.WaitForSearchNote(note, 2000)) return true;
    }
    return false;
  };
  EXPECT_TRUE(edit("", "account |pw"));
  EXPECT_TRUE(edit("cy", "account cy|pw"));

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A closed panel keeps a strip of its body under its title bar: the top rows of its tiles do
// not show there.
TEST(FirstGenerationPortals, AClosedPanelShowsNoneOfItsTiles) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("closedpanel");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  // The band of the panel that stays in sight when it closes, over the tiles' top rows.
  auto band = [&] {
    const auto g = xwin::GetGeometry(run.window);
    return g ? shot::AreaHash(g->x + 60, g->y + 196, 530, 8) : 0;
  };
  const uint64_t empty = shot::SteadyHash(band);
  ASSERT_NE(empty, 0u);
  PointAt(run.window);
  ASSERT_FALSE(SearchToTheEnd(f, "cats").empty()) << f.Notes();
  ASSERT_TRUE(testtime::Until(10000, [&] { return band() != empty; })) << "no tiles came";
  const uint64_t tiles = shot::SteadyHash(band);
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    ClickAt(run.window, kPanelToggle[0], kPanelToggle[1]);
    closed = testtime::Until(5000, [&] { return band() != tiles; });
  }
  ASSERT_TRUE(closed) << "the panel did not close";
  EXPECT_TRUE(testtime::Until(5000, [&] { return band() == empty; })) << "the closed panel shows its tiles";

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// Result pictures come from a local server. A closed portal panel is passed by and fetches
// nothing; opened, it searches and shows its pictures; a new search frees every picture of the
// results it replaced.
TEST(FirstGenerationPreviews, AClosedPanelFetchesNoPicturesAndANewSearchFreesTheOldOnes) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  const std::string picture = proctest::ReadAll(std::string(VIDRELLA_FIXTURES_DIR) + "/wall/red43.jpg");
  for (int i = 0; i < 4; ++i)
    server.RouteReply("/p/" + std::to_string(i) + ".jpg", testsrv::Reply::Text(picture, "image/jpeg"));
  setenv("SEARCH_PORTAL_PICTURES", server.BaseUrl().c_str(), 1);
  SearchFolder f("pictures");
  Running run(f);
  const bool ready = run.WaitReady();
  unsetenv("SEARCH_PORTAL_PICTURES");
  ASSERT_TRUE(ready) << "the program never got ready";

  const uint32_t open = WindowPixel(run.window, kStripBackButton[0], kStripBackButton[1]);
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    ClickAt(run.window, kPanelToggle[0], kPanelToggle[1]);
    closed = WaitForPixelChange(run.window, kStripBackButton[0], kStripBackButton[1], open, 5000);
  }
  ASSERT_TRUE(closed);
  PointAt(run.window);
  auto searchFor = [&](const std::string& text, const std::string& started) {
    for (int i = 0; i < 20 && !f.WaitForSearchNote(started, 600); ++i) Search(text);
    return f.WaitForSearchNote(started, 600);
  };
  for (int i = 0; i < 10 && !f.WaitForEntries("v1-events.txt", "search", 1, 2000); ++i) Search("birds");
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "search", 1, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(f.Searches().empty()) << f.Notes();
  EXPECT_EQ(server.RequestCount(), 0u);

  // As with closing it, a click a busy machine missed is given again. The opened strip need
  // not look as it did before the search, only no longer as the closed panel's background.
  const uint32_t shut = WindowPixel(run.window, kStripBackButton[0], kStripBackButton[1]);
  bool reopened = false;
  for (int attempt = 0; attempt < 3 && !reopened; ++attempt) {
    ClickAt(run.window, kPanelToggle[0], kPanelToggle[1]);
    reopened = WaitForPixelChange(run.window, kStripBackButton[0], kStripBackButton[1], shut, 10000);
  }
  ASSERT_TRUE(reopened) << "the panel did not open";
  PointAt(run.window);
  ASSERT_TRUE(searchFor("cats", "start 1 cats"));
  ASSERT_TRUE(f.WaitForSearchNote("done 1"));
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "thumbnail", 1, 20000)) << "the opened strip shows no picture";
  EXPECT_GT(server.RequestCount(), 0u);
  PointAt(run.window);
  ASSERT_TRUE(searchFor("dogs", "start 2 dogs"));
  // The twelve replaced results go, each with the picture it had, however far its loading got.
  int items = 0, pictures = 0;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (items < 12 && Clock::now() < end) {
    items = pictures = 0;
    for (const std::string& e : f.Entries("v1-events.txt", "freed")) {
      items += std::stoi(proctest::Field(e, 1));
      pictures += std::stoi(proctest::Field(e, 2));
    }
    if (items < 12) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(items, 12);
  int made = 0;
  for (const std::string& e : f.Entries("v1-events.txt", "thumbnail"))
    made += e.find("/cats/") != std::string::npos ? 1 : 0;
  EXPECT_GT(made, 0);
  EXPECT_EQ(pictures, made);

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

namespace {

// The top-level windows of the display with this title.
std::vector<xwin::WindowId> TopLevels(const std::u16string& title) {
  Display* d = xwin::Connection();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<xwin::WindowId> found;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i)
    if (xwin::GetTitle(children[i]).value_or(u"") == title) found.push_back(children[i]);
  if (children) XFree(children);
  return found;
}

}  // namespace

TEST(FirstGenerationPlayers, AWindowWhosePlayerCannotBeMadeIsAskedAboutAndClosed) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("noplayer");
  // Without its player library no player can be made in any window.
  std::filesystem::remove(f.program + "/plugins/pexaro1.so");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  const std::string clip = f.root + "/clip.flv";
  std::ofstream(clip) << "FLV";
  sys::Process second = f.StartFallback({txt::FromUtf8(clip)});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);

  // The question comes up over the player window that stays empty.
  xwin::WindowId question = 0;
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (!question && Clock::now() < end) {
    for (xwin::WindowId w : TopLevels(kMainTitle))
      if (w != run.window && xwin::GetGeometry(w).value_or(xwin::Geometry{}).mapped) question = w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(question, 0u);
  EXPECT_FALSE(TopLevels(u"clip.flv").empty());
  // Answered no (closed): the empty player window goes, the program goes on.
  xinput::CloseWindow(question);
  bool closed = false;
  for (int i = 0; i < testtime::Ms(500) && !closed; ++i) {
    closed = TopLevels(u"clip.flv").empty();
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(sys::IsRunning(run.process));

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A double click on a result tile opens one player, whatever else of the program sees the
// click (the hover preview stands over the tile by then). An advert chosen to run first plays
// with its countdown in the player's info bar; at its end the clip asked for takes the window.
TEST(FirstGenerationPlayers, ADoubleClickedTileOpensOnePlayerThatCountsDownItsAdvertFirst) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  SearchFolder f("advert");
  const std::string clipPath = f.root + "/clip.mp4";
  ASSERT_TRUE(proctest::MakeTestClip(clipPath, 30));
  const std::string clip = proctest::ReadAll(clipPath);
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  server.RouteReply("/media/advert.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  const std::string list =
      "#adlist\r\n#ad0001\r\ntext:Advert\r\nurl:http://searcher.example/advert\r\nadtype:video\r\nmode:prev\r\n"
      "portals:all\r\nprobability:100\r\nname:Advert\r\ntime:5\r\n";
  for (const char* lang : {"en-us", "de-de"})
    server.RouteReply(std::string("/0155/Advertising-") + lang + ".dat", testsrv::Reply::Text(list, "text/plain"));
  server.RouteReply("/0155/advertising-default.dat", testsrv::Reply::Text(list, "text/plain"));
  setenv("SEARCH_PORTAL_MEDIA", server.Url("/media/").c_str(), 1);
  ASSERT_TRUE(testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", server.HostPort()}}));
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  auto feedAsked = [&] { return server.RequestCount() > 0; };
  for (int i = 0; i < 1000 && !feedAsked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(feedAsked()) << "the advert feed was never asked for";
  PointAt(run.window);
  Search("cats");
  ASSERT_TRUE(f.WaitForSearchNote("done 1"));
  // The first tile of the portal's strip, where the shipped skin puts it, shows its title.
  const int tileX = 113, tileY = 240;
  const uint32_t empty = WindowPixel(run.window, tileX, tileY + 44);
  (void)WaitForPixelChange(run.window, tileX, tileY + 44, empty);
  // The mouse rests on the tile first, as a user's does: its preview comes up over it.
  const auto g = xwin::GetGeometry(run.window);
  ASSERT_TRUE(g.has_value());
  xinput::MovePointer(g->x + tileX, g->y + tileY);
  ASSERT_TRUE(f.WaitForSearchNote("stream http://searcher.example/cats/1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pointer rests there
  auto doubleClick = [&] {
    for (int i = 0; i < 2; ++i) {
      xinput::LeftButton(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      xinput::LeftButton(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
  };
  auto players = [] {
    int n = 0;
    for (xwin::WindowId w : TopLevels(u"cats 1")) n += xwin::GetGeometry(w).value_or(xwin::Geometry{}).mapped ? 1 : 0;
    return n;
  };
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    doubleClick();
    for (int i = 0; i < testtime::Ms(250) && !opened; ++i) {
      opened = players() > 0;
      if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(opened) << "no player opened";
  // The advert plays first, its seconds counting down in the info bar, then the clip.
  ASSERT_TRUE(f.WaitForEntries("v1-player.txt", "play", 2, 30000));
  const auto plays = f.Entries("v1-player.txt", "play");
  EXPECT_EQ(plays[0], "play " + server.Url("/media/advert.mp4"));
  EXPECT_EQ(plays[1], "play " + server.Url("/media/clip.mp4"));
  std::vector<int> seconds;
  for (const std::string& line : f.Entries("v1-player.txt", "info")) {
    ASSERT_EQ(line.rfind("info cats 1  -  ", 0), 0u) << line;
    const size_t digit = line.find_first_of("0123456789");
    ASSERT_NE(digit, std::string::npos) << line;
    seconds.push_back(std::stoi(line.substr(digit)));
  }
  ASSERT_FALSE(seconds.empty());
  EXPECT_LE(seconds.front(), 5);
  EXPECT_EQ(seconds.back(), 1);
  EXPECT_TRUE(std::is_sorted(seconds.rbegin(), seconds.rend()));
  // One double click, one player and one job: nothing else was played meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(players(), 1);
  EXPECT_EQ(f.Entries("v1-player.txt", "play").size(), 2u);
  // The advert's stream stayed the advert's: the tile's own preview never plays it.
  size_t advertLoads = 0;
  for (const std::string& line : f.Entries("v1-player.txt", "load"))
    advertLoads += line.find("advert.mp4") != std::string::npos ? 1 : 0;
  EXPECT_EQ(advertLoads, 1u);
  unsetenv("SEARCH_PORTAL_MEDIA");
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

namespace {

// A press of `button` held as long as a hand holds it, then its release.
void HeldPress(unsigned button, int ms = 120) {
  Display* d = xwin::Connection();
  XTestFakeButtonEvent(d, button, True, 0);
  XFlush(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  XTestFakeButtonEvent(d, button, False, 0);
  XFlush(d);
}

// Whether `state` holds within `ms` (stretched), looked at every millisecond: for a moment that
// starts a step the test takes at once.
template <typename Pred>
bool QuickUntil(int ms, Pred state) {
  const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms));
  for (;;) {
    if (state()) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Mapped top-level windows of the display with this title.
int Shown(const std::u16string& title) {
  int n = 0;
  for (xwin::WindowId w : TopLevels(title)) n += xwin::GetGeometry(w).value_or(xwin::Geometry{}).mapped ? 1 : 0;
  return n;
}

// The test portal's clips play from `server`: a one-minute clip at its /media/.
::testing::AssertionResult ServeClips(const SearchFolder& f, testsrv::Server& server) {
  const std::string clipPath = f.root + "/clip.mp4";
  if (!proctest::MakeTestClip(clipPath, 60)) return ::testing::AssertionFailure() << "no test clip";
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(proctest::ReadAll(clipPath), "video/mp4"));
  return ::testing::AssertionSuccess();
}

// The first tile of a search's strip, where the shipped skin puts it in the main window.
constexpr int kFirstTileX = 113, kFirstTileY = 240;

// A search for "cats" in the ready program, until its first tile shows its picture.
::testing::AssertionResult SearchCatsUntilTheFirstPicture(const SearchFolder& f, xwin::WindowId window) {
  PointAt(window);
  Search("cats");
  if (!f.WaitForSearchNote("done 1")) return ::testing::AssertionFailure() << "the search never ended";
  const uint32_t empty = WindowPixel(window, kFirstTileX, kFirstTileY + 44);
  (void)WaitForPixelChange(window, kFirstTileX, kFirstTileY + 44, empty);
  return ::testing::AssertionSuccess();
}

}  // namespace

// The hover preview of a tile plays in a window of its own over the tile. A double click on it,
// each press held as a hand holds it, opens the tile's player; a right press on it opens the
// tile's menu, as on a tile without a preview.
TEST(FirstGenerationPreviews, APlayingHoverPreviewOpensOnADoubleClickAndShowsTheMenuOnARightClick) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  SearchFolder f("previewclick");
  const std::string clipPath = f.root + "/clip.mp4";
  ASSERT_TRUE(proctest::MakeTestClip(clipPath, 60));
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(proctest::ReadAll(clipPath), "video/mp4"));
  setenv("SEARCH_PORTAL_MEDIA", server.Url("/media/").c_str(), 1);
  Running run(f);
  const bool ready = run.WaitReady();
  unsetenv("SEARCH_PORTAL_MEDIA");
  ASSERT_TRUE(ready) << "the program never got ready";
  PointAt(run.window);
  Search("cats");
  ASSERT_TRUE(f.WaitForSearchNote("done 1"));
  const int tileX = 113, tileY = 240;
  const uint32_t empty = WindowPixel(run.window, tileX, tileY + 44);
  (void)WaitForPixelChange(run.window, tileX, tileY + 44, empty);
  const auto g = xwin::GetGeometry(run.window);
  ASSERT_TRUE(g.has_value());
  // Rests on the tile until its preview plays over it, moving off and back when it does not.
  auto restUntilPreview = [&](int x) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      xinput::MovePointer(g->x + x, g->y + tileY);
      for (int i = 0; i < 1000; ++i) {
        if (Shown(u"MiniWindow") > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      xinput::MovePointer(g->x + 600, g->y + 120);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
  };
  ASSERT_TRUE(restUntilPreview(tileX)) << "no preview came up over the tile";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the preview plays a moment
  const size_t menusBefore = f.Entries("v1-events.txt", "menu").size();
  HeldPress(3);
  EXPECT_TRUE(f.WaitForEntries("v1-events.txt", "menu", menusBefore + 1, 10000)) << "no menu on the preview";
  Key(XK_Escape);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  ASSERT_TRUE(restUntilPreview(tileX)) << "no preview came up over the tile again";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  HeldPress(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  HeldPress(1);
  bool opened = false;
  for (int i = 0; i < testtime::Ms(500) && !opened; ++i) {
    opened = Shown(u"cats 1") > 0;
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(opened) << "the double click on the preview opened no player";
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}


// Stands in for a window manager on a bare display: the program's requests to show, place and
// stack its top-level windows come to the test, which carries them out at once, except the
// showing of one window, held until the test lets it go. So a window's arrival falls where the
// test puts it among its own input, however long the program takes to get there.
class MapHolder {
 public:
  explicit MapHolder(xwin::WindowId held) : held_(held) {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    // A window may go before its request is carried out, and the redirection may be refused:
    // the errors of this connection are no fault of the test's.
    Own() = d_;
    Outer() = XSetErrorHandler(Errors);
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureRedirectMask);
    XSync(d_, False);
    XWindowAttributes a{};
    XGetWindowAttributes(d_, DefaultRootWindow(d_), &a);
    redirecting_ = (a.your_event_mask & SubstructureRedirectMask) != 0;
    if (redirecting_) worker_ = std::thread([this] { Run(); });
  }
  ~MapHolder() {
    Release();
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    if (!d_) return;
    XCloseDisplay(d_);
    Own() = nullptr;
    // A handler set on top of this one meanwhile stays; this one then only passes errors on.
    const XErrorHandler top = XSetErrorHandler(Outer());
    if (top != Errors) XSetErrorHandler(top);
  }
  bool Redirecting() const { return redirecting_; }
  // The program has asked to show the held window.
  bool Asked() const { return asked_.load(); }
  // Shows the held window and hands the display's requests back to the server.
  void Release() { release_ = true; }
  bool Done() const { return done_.load(); }

 private:
  static Display*& Own() {
    static Display* own = nullptr;
    return own;
  }
  static XErrorHandler& Outer() {
    static XErrorHandler outer = nullptr;
    return outer;
  }
  static int Errors(Display* d, XErrorEvent* e) {
    if (d == Own()) return 0;
    return Outer() ? Outer()(d, e) : 0;
  }
  void Run() {
    while (!stop_.load() && !done_.load()) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == MapRequest) {
          if (e.xmaprequest.window == held_) asked_ = true;
          else XMapWindow(d_, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = e.xconfigurerequest;
          XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &c);
        } else if (e.type == CirculateRequest) {
          XCirculateSubwindows(d_, e.xcirculaterequest.parent,
                               e.xcirculaterequest.place == PlaceOnTop ? RaiseLowest : LowerHighest);
        }
      }
      if (release_.load()) {
        if (asked_.load()) XMapWindow(d_, held_);
        XSelectInput(d_, DefaultRootWindow(d_), 0);
        XSync(d_, False);
        // Requests that came before the hand-back still wait here: they are carried out too.
        while (XPending(d_) > 0) {
          XEvent e;
          XNextEvent(d_, &e);
          if (e.type == MapRequest) XMapWindow(d_, e.xmaprequest.window);
          if (e.type == ConfigureRequest) {
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &c);
          }
        }
        XSync(d_, False);
        done_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Display* d_ = nullptr;
  xwin::WindowId held_;
  bool redirecting_ = false;
  std::atomic<bool> asked_{false}, release_{false}, done_{false}, stop_{false};
  std::thread worker_;
};

// Resting on a tile looks its clip up once; resting on it again later keeps the title its own
// look-up gave, whatever tile was looked up in between. A double click whose first press hits
// the tile and whose second meets the preview that came up over it in between opens the player,
// under the tile's own title.
TEST(FirstGenerationPreviews, ADoubleClickAcrossTheArrivingPreviewOpensTheTileUnderItsOwnTitle) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  SearchFolder f("previewtitle");
  ASSERT_TRUE(ServeClips(f, server));
  ScopedEnv media("SEARCH_PORTAL_MEDIA", server.Url("/media/"));
  ScopedEnv titles("SEARCH_PORTAL_TITLES", "1");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  ASSERT_TRUE(SearchCatsUntilTheFirstPicture(f, run.window));
  const int firstX = kFirstTileX, secondX = kFirstTileX + 117, tileY = kFirstTileY;
  const auto g = xwin::GetGeometry(run.window);
  ASSERT_TRUE(g.has_value());
  auto away = [&] {
    xinput::MovePointer(g->x + 600, g->y + 120);
    return testtime::Until(10000, [] { return !ClientShown(u"MiniWindow"); });
  };
  // Rests on a tile until its preview plays over it.
  auto rest = [&](int x) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      xinput::MovePointer(g->x + x, g->y + tileY);
      if (testtime::Until(20000, [] { return ClientShown(u"MiniWindow"); })) return true;
      away();
    }
    return false;
  };
  // Each tile's clip is looked up once, its page naming its own title.
  ASSERT_TRUE(rest(firstX)) << "no preview over the first tile";
  ASSERT_TRUE(f.WaitForSearchNote("stream http://searcher.example/cats/1"));
  const xwin::WindowId preview = ShownClient(u"MiniWindow");
  ASSERT_TRUE(away());
  ASSERT_TRUE(rest(secondX)) << "no preview over the second tile";
  ASSERT_TRUE(f.WaitForSearchNote("stream http://searcher.example/cats/2"));
  ASSERT_TRUE(away());

  // Back on the first tile, a hand's double click with the preview arriving between its two
  // presses: the program's request to show the preview is held until the first press has
  // landed on the tile, then carried out, and the second press comes as soon as the preview
  // stands over the tile. The two presses are apart by the test's few steps only.
  std::optional<MapHolder> holder;
  holder.emplace(preview);
  ASSERT_TRUE(holder->Redirecting()) << "another client manages the display's windows";
  xinput::MovePointer(g->x + firstX, g->y + tileY);
  ASSERT_TRUE(testtime::Until(20000, [&] { return holder->Asked(); })) << "no preview over the first tile";
  auto mapped = [preview] { return xwin::GetGeometry(preview).value_or(xwin::Geometry{}).mapped; };
  ASSERT_FALSE(mapped());
  const auto first = Clock::now();
  HeldPress(1, 40);
  XSync(xwin::Connection(), False);  // the press and its release have reached the tile
  holder->Release();
  ASSERT_TRUE(QuickUntil(10000, [&] { return holder->Done() && mapped(); })) << "the held preview was not shown";
  const auto between = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
  HeldPress(1, 40);
  holder.reset();
  // The preview counts the two presses as one double click: the player opens.
  EXPECT_TRUE(testtime::Until(10000, [] { return ClientShown(u"page cats 1") || ClientShown(u"page cats 2"); }))
      << "the double click across the arriving preview opened no player (presses " << between + 40 << " ms apart)";
  EXPECT_TRUE(ClientShown(u"page cats 1")) << "the player does not carry the tile's own title";
  EXPECT_FALSE(ClientShown(u"page cats 2")) << "the player carries the title of the tile looked up last";
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A player opened by a double click on a tile's preview comes in front of the main window and
// stays there while the pointer rests on the tile and its preview comes back; the advert's
// countdown bar stays in front of its player through a drag. On a bare display and under a
// window manager.
class FirstGenerationStacking : public ::testing::TestWithParam<bool> {};

TEST_P(FirstGenerationStacking, ANewPlayerAndItsAdvertBarStayInFront) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  // Declared first: the manager outlives the program.
  std::optional<testwm::WindowManager> wm;
  ASSERT_TRUE(testwm::ManageIf(wm, GetParam())) << "openbox did not take over the display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  SearchFolder f(GetParam() ? "stackwm" : "stackbare");
  const std::string clipPath = f.root + "/clip.mp4";
  ASSERT_TRUE(proctest::MakeTestClip(clipPath, 60));
  const std::string clip = proctest::ReadAll(clipPath);
  server.RouteReply("/media/clip.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  server.RouteReply("/media/advert.mp4", testsrv::Reply::Text(clip, "video/mp4"));
  // An advert long enough to outlast the checks.
  const std::string list =
      "#adlist\r\n#ad0001\r\ntext:Advert\r\nurl:http://searcher.example/advert\r\nadtype:video\r\nmode:prev\r\n"
      "portals:all\r\nprobability:100\r\nname:Advert\r\ntime:120\r\n";
  for (const char* lang : {"en-us", "de-de"})
    server.RouteReply(std::string("/0155/Advertising-") + lang + ".dat", testsrv::Reply::Text(list, "text/plain"));
  server.RouteReply("/0155/advertising-default.dat", testsrv::Reply::Text(list, "text/plain"));
  ScopedEnv media("SEARCH_PORTAL_MEDIA", server.Url("/media/"));
  ASSERT_TRUE(testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", server.HostPort()}}));
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  ASSERT_TRUE(testtime::Until(20000, [&] { return server.RequestCount() > 0; })) << "the advert feed was never asked for";
  ASSERT_TRUE(testtime::Until(10000, [&] { return xwin::GetGeometry(run.window).value_or(xwin::Geometry{}).mapped; }));
  const xwin::Geometry g = xwin::GetGeometry(run.window).value_or(xwin::Geometry{});
  xinput::MovePointer(g.rootX + g.width / 2, g.rootY + g.height / 2);
  Search("cats");
  ASSERT_TRUE(f.WaitForSearchNote("done 1"));
  const int tileX = g.rootX + 113, tileY = g.rootY + 240;
  // Rests on the tile until its preview plays over it, then double-clicks the preview.
  bool previewed = false;
  for (int attempt = 0; attempt < 3 && !previewed; ++attempt) {
    xinput::MovePointer(tileX, tileY);
    previewed = testtime::Until(20000, [] { return ClientShown(u"MiniWindow"); });
    if (!previewed) xinput::MovePointer(g.rootX + 600, g.rootY + 120);
  }
  ASSERT_TRUE(previewed) << "no preview came up over the tile";
  HeldPress(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));  // between the two presses of a double click
  HeldPress(1);
  ASSERT_TRUE(testtime::Until(10000, [] { return ClientShown(u"cats 1"); })) << "the double click opened no player";
  const xwin::WindowId player = ShownClient(u"cats 1");

  // A tile the player leaves in sight, rested on: its preview comes over the main window, under
  // the player. (Where the player covers a tile, the tile starts no preview at all.)
  const xwin::Geometry opened = xwin::GetGeometry(player).value_or(xwin::Geometry{});
  int freeX = -1;
  for (int k = 0; k < 5 && freeX < 0; ++k) {
    const int x = tileX + 117 * k;
    if (x < opened.rootX || x >= opened.rootX + opened.width || tileY < opened.rootY || tileY >= opened.rootY + opened.height)
      freeX = x;
  }
  ASSERT_GE(freeX, 0) << "the player covers the whole row";
  xinput::MovePointer(freeX, tileY);
  ASSERT_TRUE(testtime::Until(20000, [] { return ClientShown(u"MiniWindow"); })) << "no preview on a tile in sight";
  const xwin::WindowId preview = ShownClient(u"MiniWindow");
  EXPECT_TRUE(testtime::Until(5000, [&] {
    return StandsAbove(player, run.window) && StandsAbove(player, preview) && StandsAbove(preview, run.window);
  })) << "player " << StackIndex(player) << ", preview " << StackIndex(preview) << ", main " << StackIndex(run.window);

  // The advert's bar over the foot of the video, in front of its player.
  auto bar = [&]() -> xwin::WindowId {
    const xwin::Geometry p = xwin::GetGeometry(player).value_or(xwin::Geometry{});
    for (xwin::WindowId top : xwin::ChildWindows(DefaultRootWindow(xwin::Connection()))) {
      std::vector<xwin::WindowId> candidates{top};
      for (xwin::WindowId c : xwin::ChildWindows(top)) candidates.push_back(c);
      for (xwin::WindowId c : candidates) {
        const xwin::Geometry b = xwin::GetGeometry(c).value_or(xwin::Geometry{});
        if (b.mapped && b.height == 30 && b.rootX == p.rootX + 24 && b.rootY == p.rootY + p.height - 69) return c;
      }
    }
    return 0;
  };
  ASSERT_TRUE(testtime::Until(20000, [&] { return bar() != 0; })) << "no advert bar over the player";
  EXPECT_TRUE(testtime::Until(5000, [&] { return StandsAbove(bar(), player); }));

  // Dragged by its title, the player takes its bar along, still in front of it. A drag whose
  // press a busy program saw only after the release is made again, as a user would.
  const xwin::Geometry before = xwin::GetGeometry(player).value_or(xwin::Geometry{});
  auto moved = [&] {
    const xwin::Geometry now = xwin::GetGeometry(player).value_or(xwin::Geometry{});
    return now.rootX > before.rootX + 20 && now.rootY > before.rootY + 10;
  };
  for (int attempt = 0; attempt < 3 && !moved(); ++attempt) {
    xinput::MovePointer(before.rootX + 100, before.rootY + 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // pointer motion before the press
    xinput::LeftButton(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the hand holds before it moves
    for (int i = 1; i <= 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a hand's steady drag
      xinput::MovePointer(before.rootX + 100 + 6 * i, before.rootY + 12 + 4 * i);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xinput::LeftButton(false);
    testtime::Until(3000, moved);
  }
  ASSERT_TRUE(moved()) << "the drag did not move the player";
  EXPECT_TRUE(testtime::Until(10000, [&] { return bar() != 0 && StandsAbove(bar(), player); }))
      << "the advert bar is not in front of its player after the drag";
  EXPECT_NE(f.Entries("v1-player.txt", "info").size(), 0u);
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

INSTANTIATE_TEST_SUITE_P(Display, FirstGenerationStacking, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "UnderOpenbox" : "BareDisplay");
                         });

// The "-" on a portal's panel switches the portal off: searches from the main field pass it by,
// and it stays off when the program starts again, as its line in the user's plug-in list says.
TEST(FirstGenerationPortals, APortalSwitchedOffStaysOffAcrossARestartAndIsNotSearched) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("portaloff");
  uint32_t open = 0;
  auto noStart = [&] {
    for (const std::string& l : f.Searches())
      if (l.rfind("start ", 0) == 0) return false;
    return true;
  };
  {
    Running run(f);
    ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
    open = WindowPixel(run.window, kStripBackButton[0], kStripBackButton[1]);
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
      ClickAt(run.window, kPanelToggle[0], kPanelToggle[1]);
      closed = WaitForPixelChange(run.window, kStripBackButton[0], kStripBackButton[1], open, 5000);
    }
    ASSERT_TRUE(closed);
    PointAt(run.window);
    // The search went out (to no portal): the field's Return was taken.
    for (int i = 0; i < 10 && !f.WaitForEntries("v1-events.txt", "search", 1, 2000); ++i) Search("cats");
    ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "search", 1, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(noStart()) << f.Notes();
    xinput::CloseWindow(run.window);
    ASSERT_EQ(sys::WaitForExit(run.process, 30000), 0);
  }
  const v2::PluginSettingsFile kept = v2::DecodePluginSettings(proctest::ReadAll(f.DataFile("plugins.dat")));
  ASSERT_EQ(kept.lines.size(), 1u);
  EXPECT_EQ(kept.lines[0].fileName, u"searchportal.dll");
  EXPECT_EQ(kept.lines[0].enabled, 0);

  Running again(f);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 2, 60000)) << "the program never got ready again";
  ASSERT_TRUE(again.WaitReady());
  PointAt(again.window);
  const size_t searches = f.Entries("v1-events.txt", "search").size();
  for (int i = 0; i < 10 && !f.WaitForEntries("v1-events.txt", "search", searches + 1, 2000); ++i) Search("dogs");
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "search", searches + 1, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(noStart()) << f.Notes();
  // Its panel came up closed: no strip where an open panel shows one.
  EXPECT_NE(WindowPixel(again.window, kStripBackButton[0], kStripBackButton[1]), open);
  xinput::CloseWindow(again.window);
  EXPECT_EQ(sys::WaitForExit(again.process, 30000), 0);
}

namespace {

// A hash of what the screen shows in a rectangle of the window.
uint64_t WindowAreaHash(xwin::WindowId window, int x, int y, int w, int h) {
  const auto g = xwin::GetGeometry(window);
  if (!g) return 0;
  XSync(xwin::Connection(), False);
  cairo_surface_t* s = shot::Grab(g->x + x, g->y + y, w, h);
  if (!s) return 0;
  uint64_t hash = 1469598103934665603ull;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) hash = (hash ^ shot::Pixel(s, i, j)) * 1099511628211ull;
  cairo_surface_destroy(s);
  return hash;
}

constexpr int kMyVideosTab[2] = {179, 71};
constexpr int kOnlineTab[2] = {60, 71};
// The three buttons of the My Videos page, side by side.
constexpr int kCategoryButtons[4] = {141, 126, 400, 21};
// The search-tab strip, and the place of its second tab.
constexpr int kTabStrip[4] = {6, 88, 430, 26};
constexpr int kSecondTab[2] = {300, 101};
constexpr int kSearchField[2] = {320, 46};

}  // namespace

// A language chosen on the settings page relabels what was built before: the My Videos page's
// buttons, and a search tab opened without a search, which brings an empty search field, not
// the old language's word for its missing name.
TEST(FirstGenerationSettings, ALanguageChangeRelabelsMyVideosAndATabOpenedBefore) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  SearchFolder f("relabel");
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  PointAt(run.window);
  // The first tab searches; the second, opened with Ctrl+T, has no search.
  for (int i = 0; i < 10 && !f.WaitForEntries("v1-events.txt", "search", 1, 2000); ++i) Search("cats");
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "search", 1, 1000));
  const uint64_t oneTab = WindowAreaHash(run.window, kTabStrip[0], kTabStrip[1], kTabStrip[2], kTabStrip[3]);
  // The new tab is there once the program shows it: a key a busy machine lost is given again.
  bool opened = false;
  for (int i = 0; i < 5 && !opened; ++i) {
    Key(XK_t, true);
    opened = f.WaitForEntries("v1-events.txt", "tab shown", 1, 3000);
  }
  ASSERT_TRUE(opened) << "no second tab";
  // Told before it is painted: a busy machine paints it a little later.
  ASSERT_TRUE(testtime::Until(20000, [&] { return WindowAreaHash(run.window, kTabStrip[0], kTabStrip[1], kTabStrip[2], kTabStrip[3]) != oneTab; }))
      << "no second tab";
  const std::string secondTab = f.Entries("v1-events.txt", "tab shown").back();

  auto area = [&](const int (&r)[4]) { return WindowAreaHash(run.window, r[0], r[1], r[2], r[3]); };
  auto showTab = [&](const int (&tab)[2], const int (&r)[4]) {
    const uint64_t before = area(r);
    for (int i = 0; i < 3; ++i) {
      ClickAt(run.window, tab[0], tab[1]);
      for (int k = 0; k < 100; ++k) {
        if (area(r) != before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return false;
  };
  auto steady = [&](const int (&r)[4]) { return shot::SteadyHash([&] { return area(r); }); };
  ASSERT_TRUE(showTab(kMyVideosTab, kCategoryButtons));
  const uint64_t english = steady(kCategoryButtons);
  ASSERT_NE(english, 0u) << "the My Videos buttons never held still";

  const uint32_t online = WindowPixel(run.window, kMaximal100Box[0], kMaximal100Box[1]);
  ClickAt(run.window, kSettingsTab[0], kSettingsTab[1]);
  ASSERT_TRUE(WaitForPixelChange(run.window, kMaximal100Box[0], kMaximal100Box[1], online));
  bool picked = false;
  for (int attempt = 0; attempt < 3 && !picked; ++attempt) {
    ClickAt(run.window, kGermanRow[0], kGermanRow[1]);
    picked = f.WaitForEntries("v1-events.txt", "language de-de", 1, 20000);
  }
  ASSERT_TRUE(picked) << "the German row was not picked";
  // The settings page relabels itself first: the tab's click is told from that by a still page.
  ASSERT_NE(steady(kCategoryButtons), 0u) << "the settings page never held still";
  ASSERT_TRUE(showTab(kMyVideosTab, kCategoryButtons));
  const uint64_t german = steady(kCategoryButtons);
  ASSERT_NE(german, 0u) << "the My Videos buttons never held still";
  EXPECT_NE(german, english) << "the My Videos buttons kept their English captions";

  // Back on the online page, the unnamed tab is shown again and Return in its field searches
  // nothing; a word typed there is searched as it is.
  ASSERT_TRUE(showTab(kOnlineTab, kCategoryButtons));
  // The tab is shown once the program says so: a click on a busy machine may be missed. Ctrl+T
  // left it the current tab, which a click does not show anew.
  auto secondIsShown = [&] {
    const auto shown = f.Entries("v1-events.txt", "tab shown");
    return !shown.empty() && shown.back() == secondTab;
  };
  bool secondShown = secondIsShown();
  for (int i = 0; i < 3 && !secondShown; ++i) {
    const size_t shownBefore = f.Entries("v1-events.txt", "tab shown").size();
    ClickAt(run.window, kSecondTab[0], kSecondTab[1]);
    f.WaitForEntries("v1-events.txt", "tab shown", shownBefore + 1, 10000);
    secondShown = secondIsShown();
  }
  ASSERT_TRUE(secondShown) << "the unnamed tab was not shown";
  ClickAt(run.window, kSearchField[0], kSearchField[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const size_t searches = f.Entries("v1-events.txt", "search").size();
  Key(XK_Return);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(f.Entries("v1-events.txt", "search").size(), searches) << f.Entries("v1-events.txt", "search").back();
  xinput::TypeText("dogs");
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "search", searches + 1, 10000));
  EXPECT_EQ(f.Entries("v1-events.txt", "search").back(), "search dogs");
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

namespace {

// Pixels of a window's area within `tolerance` of a colour.
int CountNear(xwin::WindowId window, int x, int y, int w, int h, uint32_t rgb, int tolerance = 24) {
  const auto g = xwin::GetGeometry(window);
  if (!g) return 0;
  cairo_surface_t* s = shot::Grab(g->x + x, g->y + y, w, h);
  if (!s) return 0;
  int n = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint32_t p = shot::Pixel(s, i, j);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= tolerance;
      n += near ? 1 : 0;
    }
  cairo_surface_destroy(s);
  return n;
}

}  // namespace

// A tile under another window (a player moved over it, another program's window) is not the
// user's to hover: resting there starts no preview. Once the window goes, the same place does.
TEST(FirstGenerationPreviews, ATileUnderAnotherWindowStartsNoPreview) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  SearchFolder f("covered");
  ASSERT_TRUE(ServeClips(f, server));
  ScopedEnv media("SEARCH_PORTAL_MEDIA", server.Url("/media/"));
  Running run(f);
  ASSERT_TRUE(run.WaitReady()) << "the program never got ready";
  ASSERT_TRUE(SearchCatsUntilTheFirstPicture(f, run.window));
  const int tileX = kFirstTileX, tileY = kFirstTileY;
  const auto g = xwin::GetGeometry(run.window);
  ASSERT_TRUE(g.has_value());

  Display* d = xwin::Connection();
  const Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), g->x + tileX - 60, g->y + tileY - 60, 120, 120, 0, 0, 0xffffff);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, cover, CWOverrideRedirect, &a);
  XMapRaised(d, cover);
  XSync(d, False);
  ASSERT_TRUE(testtime::Until(10000, [&] { return xwin::GetGeometry(cover).value_or(xwin::Geometry{}).mapped; }));
  xinput::MovePointer(g->x + tileX, g->y + tileY);
  // Many times the program's own rest before a preview.
  std::this_thread::sleep_for(std::chrono::milliseconds(testtime::Ms(3000)));
  EXPECT_EQ(Shown(u"MiniWindow"), 0) << "a preview started under the window";
  EXPECT_FALSE(f.WaitForSearchNote("stream http://searcher.example/cats/1", 1)) << "the covered tile's clip was looked up";
  XDestroyWindow(d, cover);
  XSync(d, False);
  EXPECT_TRUE(testtime::Until(20000, [] { return Shown(u"MiniWindow") > 0; })) << "no preview once the tile showed";

  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, 30000), 0);
}

// A Belvix clip whose stream the portal cannot look up: resting on its tile asks the portal
// once, the tile then says so and the pointer resting on it asks nothing more. A double click
// looks it up once more and opens a player that says so too, over its empty video.
TEST(FirstGenerationPreviews, AClipThatCannotBeLookedUpIsToldOnItsTileAndInItsPlayer) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  const std::string page = "<html><body>\n<div class=\"sk_result\">\n<div class=\"v\"><img src=\"" +
                           server.Url("/p/a.jpg") +
                           "\"><a href=\"//www.belvix.com/v/abc==.html\"></a><a title=\"Harbour lights\"></a>"
                           "<span class=\"v-time\">02:00</span><label>views</label> <span>2,000</span></div>\n"
                           "<div class=\"v\"><a href=\"//www.belvix.com/v/def==.html\"></a><a title=\"Old pier\"></a>"
                           "<span class=\"v-time\">03:00</span></div>\n</div>\n"
                           "</body></html>\n";
  server.Route("/nt/search/q_harbour_limitdate_0", [page](const testsrv::Request& r) {
    return testsrv::Reply::Text(r.Param("page") == "1" ? page : "<html><body>nothing</body></html>", "text/html");
  });
  // The stream service, over HTTPS as the portal's is, refuses every look-up.
  testsrv::Server service{{.tls = true}};
  ASSERT_TRUE(service.Running());
  testsrv::TrustCertificate(service);
  testsrv::Reply refused = testsrv::Reply::Text("{}", "application/json");
  refused.status = 500;
  service.RouteReply("/ups/get.json", refused);
  fallbacktest::FallbackFolder f("v1core-lookup", "Belvix;belvix.dll;1\n");
  f.SetEnvironment("true");
  ASSERT_TRUE(testsrv::PointHosts(f.root + "/hosts.ini", {{"adfeed", "127.0.0.1:1"},
                                                          {"belvix_search", server.HostPort()},
                                                          {"belvix_stats", server.HostPort()},
                                                          {"belvix_streams", service.HostPort()}}));
  sys::Process process = f.StartFallback({});
  proctest::KillOnExit stop{process};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(kMainTitle);
  ASSERT_NE(window, 0u);
  PointAt(window);
  Search("harbour");
  const int tileX = 113, tileY = 240;
  // The tile is there once its title shows.
  const uint32_t empty = WindowPixel(window, tileX, tileY + 44);
  ASSERT_TRUE(WaitForPixelChange(window, tileX, tileY + 44, empty, 30000)) << "no tile came";
  // The band across the tile's picture where the tile tells what became of its clip.
  auto band = [&] {
    const auto g = xwin::GetGeometry(window);
    return g ? shot::AreaHash(g->x + tileX - 45, g->y + tileY - 6, 90, 10) : 0;
  };
  const uint64_t before = shot::SteadyHash(band);
  const auto g = xwin::GetGeometry(window);
  ASSERT_TRUE(g.has_value());
  xinput::MovePointer(g->x + tileX, g->y + tileY);
  auto asked = [&] {
    std::string all;
    for (const testsrv::Request& r : server.Requests()) all += r.path + "\n";
    for (const testsrv::Request& r : service.Requests()) all += "service " + r.path + "\n";
    return all;
  };
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "lookup failed", 1, 30000)) << f.LogTail("v1-events.txt");
  EXPECT_EQ(service.RequestCount("/ups/get.json"), 1u) << asked();
  EXPECT_TRUE(testtime::Until(10000, [&] { return band() != before; })) << "the tile does not say it";
  // The pointer rests on: a second passes without another look-up (one came every 200 ms).
  const uint64_t told = shot::SteadyHash(band);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(service.RequestCount("/ups/get.json"), 1u);
  EXPECT_EQ(f.Entries("v1-events.txt", "lookup failed").size(), 1u);
  EXPECT_EQ(band(), told) << "the tile no longer says it";

  // The double click asks once more and opens a player with the message over its video.
  auto player = [] {
    for (xwin::WindowId w : TopLevels(u"Harbour lights"))
      if (xwin::GetGeometry(w).value_or(xwin::Geometry{}).mapped) return w;
    return xwin::WindowId(0);
  };
  for (int attempt = 0; attempt < 3 && !player(); ++attempt) {
    for (int i = 0; i < 2; ++i) {
      xinput::LeftButton(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      xinput::LeftButton(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    testtime::Until(5000, [&] { return player() != 0; });
  }
  const xwin::WindowId shown = player();
  ASSERT_NE(shown, 0u) << "no player opened";
  ASSERT_TRUE(f.WaitForEntries("v1-player.txt", "failed", 1, 30000)) << "the look-up never ended";
  EXPECT_EQ(service.RequestCount("/ups/get.json"), 2u);
  const auto p = xwin::GetGeometry(shown);
  ASSERT_TRUE(p.has_value());
  // The message in light grey across the middle of the video area.
  EXPECT_TRUE(testtime::Until(10000, [&] {
    return CountNear(shown, 40, p->height / 2 - 20, p->width - 80, 100, 0xdcdcdc) > 30;
  })) << "the player says nothing";
  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(process, 30000), 0);
}
