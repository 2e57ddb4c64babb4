// The portal plug-ins of the first generation, loaded for real from the staged program
// folder: the user's plug-in file against the shipped list, saving it, moving portals, and
// searches on their own threads against a local server that plays the portal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "tests/support/test_server.h"
#include "tests/support/test_time.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/playlists.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/searches.h"
#include "vidrella2/core/plugin_settings.h"

namespace v1test {
namespace {

using v1::P;

std::string Str(int n) { return std::to_string(n); }

// A result page as the portal serves it: one block per clip.
std::string RaveloPage(int from, int to) {
  std::string html = "<html><body><div class=\"sk_result\">\n";
  for (int n = from; n <= to; ++n)
    html += "<div class=\"v\"><img src=\"http://img.ravelo.com/t/" + Str(n) +
            ".jpg\"><a href=\"http://v.ravelo.com/v_show/id_r" + Str(n) + ".html\"></a><a title=\" Ravelo " + Str(n) +
            " \"></a><span class=\"v-time\">01:" + Str(10 + n % 50) + "</span><label>plays:</label> <span>" +
            Str(n * 1000) + "</span></div>\n";
  return html + "</div></body></html>";
}
const char kNoResults[] = "<html><body><div class=\"no_result\">Nothing found.</div></body></html>";

std::vector<v2::PluginListLine> Shipped() {
  const txt::Text folder = P().programFolder + u"plugins/";
  return v2::ParsePluginList(*sys::ReadFileBytes(folder + u"plugins.dat"), folder);
}

std::vector<std::string> PortalNames() {
  std::vector<std::string> out;
  for (auto& r : P().portals) out.push_back(txt::N(r->host.displayName) + (r->host.enabled ? "" : " (off)"));
  return out;
}

class PortalHost : public V1Core {
 protected:
  void SetUp() override {
    V1Core::SetUp();
    P().tabs.clear();
    P().currentTab = nullptr;
    P().results.clear();
    P().portals.clear();
    P().currentPortal = nullptr;
  }
  void TearDown() override {
    v1::StopAllSearches(10000);
    V1Core::TearDown();
  }
  int Load(const std::string& userFile) {
    if (!userFile.empty()) WriteAll(data + "plugins.dat", userFile);
    return v1::ReadPluginList(Shipped());
  }
};

TEST_F(PortalHost, UserFileOrdersTheShippedPlugins) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> order;
    int height;
  } cases[] = {
      {"no file", "", {"Ravelo", "Kaptero", "Belvix"}, 15 + 3 * 185},
      {"empty file", "\r\n", {"Ravelo", "Kaptero", "Belvix"}, 15 + 3 * 185},
      // Kaptero is not named: it joins at its shipped place, behind the first portal.
      {"two named", "belvix.dll;0;\r\nRAVELO.DLL;1;\r\n", {"Belvix (off)", "Kaptero", "Ravelo"}, 15 + 3 * 185},
      {"absent, unknown and repeated lines", "gone.dll;1;\r\nkaptero.dll;1;\r\n  \r\nkaptero.dll;0;\r\nbelvix.dll;1;\r\n",
       {"Ravelo", "Kaptero", "Belvix"}, 15 + 3 * 185},
  };
  for (const Case& c : cases) {
    P().portals.clear();
    std::filesystem::remove(data + "plugins.dat");
    EXPECT_EQ(Load(c.file), c.height) << c.what;
    EXPECT_EQ(PortalNames(), c.order) << c.what;
  }
  // A disabled portal's panel is collapsed; the next one starts 57 pixels lower.
  P().portals.clear();
  Load("belvix.dll;0;\r\nravelo.dll;1;\r\n");
  std::vector<float> tops;
  for (auto& r : P().portals) tops.push_back(r->panelTop);
  EXPECT_EQ(tops, (std::vector<float>{5, 62, 247}));
  EXPECT_EQ(P().portals.front()->panelHeight, 57.0f);
  // Numbers are given in load order.
  EXPECT_EQ(P().portals.front()->portalNumber + 2, P().portals.back()->portalNumber + 1);
}

TEST_F(PortalHost, AccountsAndOrderSurviveASave) {
  Load("kaptero.dll;1;\r\nravelo.dll;0;\r\n<Userdata>\r\n" + txt::ToUtf8(v2::ShiftTextBytes(u"kim", 1)) + "\r\n" +
       txt::ToUtf8(v2::ShiftTextBytes(u"s\u00E9cret", 1)) + "\r\n");
  ASSERT_EQ(PortalNames(), (std::vector<std::string>{"Kaptero", "Ravelo (off)", "Belvix"}));
  EXPECT_EQ(P().portals.front()->host.userName, u"kim");
  EXPECT_EQ(P().portals.front()->host.password, u"s\u00E9cret");
  EXPECT_TRUE(P().portals.back()->host.userName.empty());

  v1::SetPortalAccount(*P().portals.back(), 1, u"bo");
  v1::SetPortalAccount(*P().portals.back(), 2, u"pw");
  EXPECT_EQ(txt::N(v1::MaskedPassword(u"pw")), "\u25CF\u25CF");
  ASSERT_TRUE(v1::MovePortal(2, -1));
  ASSERT_TRUE(v1::SavePluginList());
  const std::string file = ReadAll(data + "plugins.dat");
  EXPECT_EQ(file.substr(0, file.find("<Userdata>")), "kaptero.dll;1;\r\nbelvix.dll;1;\r\nravelo.dll;0;\r\n");
  // Each account line holds the text whose bytes are one higher.
  EXPECT_NE(file.find("<Userdata>\r\n" + txt::ToUtf8(v2::ShiftTextBytes(u"kim", 1)) + "\r\n"), std::string::npos);
  EXPECT_EQ(v2::ShiftTextBytes(u"kim", 1), u"\u016C\u016A\u016E");

  P().portals.clear();
  v1::ReadPluginList(Shipped());
  EXPECT_EQ(PortalNames(), (std::vector<std::string>{"Kaptero", "Belvix", "Ravelo (off)"}));
  EXPECT_EQ(v1::PortalAt(1)->host.userName, u"bo");
  EXPECT_EQ(v1::PortalAt(1)->host.password, u"pw");
  EXPECT_EQ(v1::PortalAt(0)->host.password, u"s\u00E9cret");
}

// A 3 x 2 picture, 24 bits per pixel, as BMP.
std::string TinyBmp() {
  std::string b = "BM";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](uint16_t v) { b += char(v & 0xFF); b += char(v >> 8); };
  u32(54 + 2 * 12); u32(0); u32(54);
  u32(40); u32(3); u32(2); u16(1); u16(24); u32(0); u32(2 * 12); u32(2835); u32(2835); u32(0); u32(0);
  b += std::string(2 * 12, '\x40');  // rows of 9 bytes padded to 12
  return b;
}

TEST_F(PortalHost, LogosFromTheImagesFolder) {
  // A program folder of its own: the staged plug-ins and an images folder with ravelo's logos.
  const std::string program = home + "program/";
  std::filesystem::create_directories(program);
  std::filesystem::create_directory_symlink(std::string(VIDRELLA_STAGE_DIR) + "/plugins", program + "plugins");
  WriteAll(program + "images/ravelo_logo_header.png", TinyBmp());  // decoded by its content
  WriteAll(program + "images/ravelo_logo_small.bmp", TinyBmp());
  WriteAll(program + "images/kaptero_logo_header.png", "not a picture at all");
  const txt::Text stage = P().programFolder;
  P().programFolder = txt::FromUtf8(program);
  Load("");
  P().programFolder = stage;
  ASSERT_EQ(PortalNames(), (std::vector<std::string>{"Ravelo", "Kaptero", "Belvix"}));
  EXPECT_EQ(gfx::ImageWidth(v1::PortalAt(0)->headerLogo), 3);
  EXPECT_EQ(gfx::ImageHeight(v1::PortalAt(0)->logoImage), 2);
  EXPECT_EQ(v1::PortalAt(1)->headerLogo, 0);
  EXPECT_EQ(v1::PortalAt(1)->logoImage, 0);
  EXPECT_EQ(v1::PortalAt(2)->headerLogo, 0);
}

TEST_F(PortalHost, PortalOfAnAddress) {
  Load("");
  EXPECT_EQ(v1::FindPluginForUrl(u"http://v.ravelo.com/v_show/id_r1.html"), v1::PortalAt(0));
  EXPECT_EQ(v1::FindPluginForUrl(u"http://www.unclaimed.example/watch/1"), nullptr);

  // Favourites and playlists take their plug-in from the same test.
  LoadFavouritesFrom("v1\r\n[category]A\r\n[d-category]\r\n");
  v1::FavouriteEntry* e = v1::AddFavouriteEntry(v1::Favs().currentCategory, u"t", u"http://v.ravelo.com/v_show/id_r1.html", u"");
  EXPECT_EQ(e->portal, v1::PortalAt(0));
  EXPECT_EQ(e->pluginName, u"ravelo.dll");
  EXPECT_EQ(e->pluginKnown, 1);
  e->mediaUrl = u"http://media/old.flv";
  v1::SetPortalAccount(*v1::PortalAt(0), 1, u"new");  // the stream is looked up again
  EXPECT_TRUE(e->mediaUrl.empty());
}

TEST_F(PortalHost, MovingAPortalMovesItsViewInEveryTab) {
  Load("");
  v1::SearchTab* first = v1::OpenSearchTab(u"one", 0, 1);
  v1::OpenSearchTab(u"two", 0, 0);
  v1::PortalAt(0)->panelHeight = 57.0f;  // collapsed
  for (auto& tab : P().tabs) tab->states[0]->panelHeight = 57;
  v1::Portal* ravelo = v1::PortalAt(0);
  EXPECT_FALSE(v1::MovePortal(0, -1));
  EXPECT_FALSE(v1::MovePortal(2, +1));
  ASSERT_TRUE(v1::MovePortal(0, +1));
  EXPECT_EQ(v1::PortalAt(1), ravelo);
  for (auto& tab : P().tabs) {
    EXPECT_EQ(tab->states[1]->portal, ravelo);
    std::vector<int> tops;
    for (auto& s : tab->states) tops.push_back(s->panelTop);
    EXPECT_EQ(tops, (std::vector<int>{5, 190, 247}));
  }
  std::vector<float> panelTops;
  for (auto& r : P().portals) panelTops.push_back(r->panelTop);
  EXPECT_EQ(panelTops, (std::vector<float>{5, 190, 247}));
  EXPECT_EQ(v1::StateOf(first, ravelo)->panelHeight, 57);
}

// --- searches --------------------------------------------------------------------------------

class PortalSearch : public PortalHost {
 protected:
  testsrv::Server server;
  void SetUp() override {
    PortalHost::SetUp();
    ASSERT_TRUE(testsrv::PointHosts(home + "hosts.ini", {{"ravelo_search", server.HostPort()}}));
    // The plug-ins fetch through the program's internet session, handed over at load.
    if (!P().session) P().session = InetOpen(u"Vidrella test", INET_ACCESS_PRECONFIG, nullptr);
    Load("ravelo.dll;1;\r\nkaptero.dll;0;\r\nbelvix.dll;0;\r\n");
    ravelo = v1::PortalAt(0);
    v1::OpenSearchTab(u"first", 0, 1);
  }
  // Serves `count` results for `q` on one page, then the end of the list.
  void Serve(const std::string& q, int count, int delayMs = 0) {
    for (const char* hd : {"_orderby_1_page_", "_orderby_1_hd_1_page_"}) {
      testsrv::Reply page = testsrv::Reply::Text(RaveloPage(1, count));
      page.delayMs = delayMs;
      server.RouteReply("/search_video/q_" + q + hd + "1", page);
      server.RouteReply("/search_video/q_" + q + hd + "2", testsrv::Reply::Text(kNoResults));
    }
  }
  // Runs the loop's intake until `done` holds or the time is up.
  template <class Done>
  bool Intake(Done done, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(timeoutMs));
    while (std::chrono::steady_clock::now() < end) {
      v1::TakeSearchResults(false);
      v1::BackgroundFinishStep();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<v1::ResultItem*> Items(v1::SearchTab* tab) {
    std::vector<v1::ResultItem*> out;
    for (auto& r : P().results)
      if (r->tab == tab && !r->removed) out.push_back(r.get());
    return out;
  }
  v1::Portal* ravelo = nullptr;
};

TEST_F(PortalSearch, ResultsBecomeItemsOfTheTabThatSearched) {
  Serve("harbour", 7);
  v1::SearchTab* tab = P().currentTab.load();
  v1::StartSearch(*ravelo, u"harbour");
  EXPECT_EQ(ravelo->host.shared.searchId.load(), 1);
  ASSERT_TRUE(Intake([&] { return ravelo->searchState.load() == 0 && Items(tab).size() == 7; }));
  EXPECT_EQ(ravelo->searchState.load(), 0);
  EXPECT_EQ(v1::StateOf(tab, ravelo)->resultCount, 7);
  std::vector<v1::ResultItem*> items = Items(tab);
  EXPECT_EQ(items[0]->title, u"Ravelo 1");
  EXPECT_EQ(items[0]->pageUrl, u"http://v.ravelo.com/v_show/id_r1.html");
  EXPECT_EQ(items[0]->previewUrl, u"http://img.ravelo.com/t/1.jpg");
  EXPECT_EQ(items[0]->playCount, u"1000");
  EXPECT_EQ(items[0]->text, u"01:11");
  EXPECT_EQ(items[6]->ordinal, 7);
  EXPECT_EQ(items[6]->status.load(), ravelo->portalNumber);
  // The strip shows the first items and knows there are more.
  EXPECT_EQ(ravelo->firstShown, items[0]);
  EXPECT_EQ(ravelo->lastIndex, 5);  // filled while the strip was short
  EXPECT_EQ(ravelo->more, 1);
  EXPECT_EQ(ravelo->back, 0);
  EXPECT_EQ(ravelo->host.shared.queryMemory, txt::Text(u"harbour"));
}

// Portals send their pages compressed and in a character set of their own: the titles read
// the same, on the strip and in the favourites file.
TEST_F(PortalSearch, CompressedPagesInLatinOneGiveTheirTitlesWhole) {
  LoadFavouritesFrom("v1\r\n");
  std::string page = RaveloPage(1, 2);
  page.replace(page.find(" Ravelo 1 "), 10, "Caf\xe9 cr\xe8me");
  for (const char* hd : {"_orderby_1_page_", "_orderby_1_hd_1_page_"}) {
    server.RouteReply(std::string("/search_video/q_cafe") + hd + "1",
                      testsrv::Reply::Compressed(page, "gzip", "text/html; charset=ISO-8859-1"));
    server.RouteReply(std::string("/search_video/q_cafe") + hd + "2", testsrv::Reply::Compressed(kNoResults, "deflate"));
  }
  v1::SearchTab* tab = P().currentTab.load();
  v1::StartSearch(*ravelo, u"cafe");
  ASSERT_TRUE(Intake([&] { return ravelo->searchState.load() == 0 && Items(tab).size() == 2; }));
  std::vector<v1::ResultItem*> items = Items(tab);
  EXPECT_EQ(items[0]->title, u"Caf\u00e9 cr\u00e8me");
  EXPECT_EQ(items[1]->title, u"Ravelo 2");
  ASSERT_NE(v1::AddItemToCategory(v1::Favs().currentCategory, *items[0]), nullptr);
  ASSERT_TRUE(v1::SaveFavourites());
  EXPECT_NE(FavouritesFile().find("|Caf\xc3\xa9 cr\xc3\xa8me|"), std::string::npos) << FavouritesFile();
}

TEST_F(PortalSearch, ANewSearchStopsTheRunningOneAndItsLateEndChangesNothing) {
  Serve("slow", 3, 1500);
  Serve("quick", 2);
  v1::SearchTab* tab = P().currentTab.load();
  v1::StartSearch(*ravelo, u"slow");
  // The second start comes while the first search waits for its page.
  ASSERT_TRUE(server.WaitForRequests(1, 20000));
  v1::StartSearch(*ravelo, u"quick");
  EXPECT_EQ(ravelo->host.shared.killCount.load(), 1);
  EXPECT_EQ(ravelo->host.shared.searchId.load(), 2);
  ASSERT_TRUE(Intake([&] { return ravelo->searchState.load() == 0 && Items(tab).size() == 2; }));
  // The old search's page arrives later; none of its results is taken.
  ASSERT_TRUE(Intake([&] { return v1::LiveSearchThreads() == 0; }));
  for (int i = 0; i < 50; ++i) v1::TakeSearchResults(false);
  EXPECT_EQ(Items(tab).size(), 2u);
  EXPECT_EQ(Items(tab)[0]->title, u"Ravelo 1");
  EXPECT_EQ(v1::StateOf(tab, ravelo)->searchId.load(), 2);
}

TEST_F(PortalSearch, TwoStartsInARowEachSearchUnderTheirOwnId) {
  Serve("early", 3, 300);
  Serve("late", 4);
  v1::SearchTab* tab = P().currentTab.load();
  // The second start comes before the first search's thread has run.
  v1::StartSearch(*ravelo, u"early");
  v1::StartSearch(*ravelo, u"late");
  ASSERT_TRUE(Intake([&] { return v1::LiveSearchThreads() == 0 && ravelo->searchState.load() == 0; }));
  for (int i = 0; i < 20; ++i) v1::TakeSearchResults(false);
  std::vector<txt::Text> titles;
  for (v1::ResultItem* r : Items(tab)) titles.push_back(r->title);
  EXPECT_EQ(titles, (std::vector<txt::Text>{u"Ravelo 1", u"Ravelo 2", u"Ravelo 3", u"Ravelo 4"}));
  // The first search found its own id on the kill list and took it off.
  EXPECT_EQ(ravelo->host.shared.killCount.load(), 0);
  EXPECT_EQ(txt::Text(ravelo->host.shared.killListMemory), u"");
  // A kill that comes once a search is over (asked for while it still ran) lists nothing that
  // no search would ever take off again.
  for (int32_t id : {1, 2}) v1::KillSearch(*ravelo, id);
  EXPECT_EQ(ravelo->host.shared.killCount.load(), 0);
  EXPECT_EQ(txt::Text(ravelo->host.shared.killListMemory), u"");
}

TEST_F(PortalSearch, AStartBringsTheMainWindowForward) {
  ASSERT_TRUE(gui::Init());
  const int main = gui::OpenWindow(gui::kAny, 10, 10, 300, 200, u"main", gui::kWindowBorderless);
  const int other = gui::OpenWindow(gui::kAny, 400, 10, 300, 200, u"other", 0);
  ASSERT_NE(main, 0);
  ASSERT_NE(other, 0);
  auto until = [](auto done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(8000));
    while (std::chrono::steady_clock::now() < end) {
      while (gui::WaitWindowEvent(1)) {
      }
      if (done()) return true;
    }
    return false;
  };
  gui::SetActiveWindow(other);
  ASSERT_TRUE(until([&] { return gui::GetActiveWindow() == other; }));
  // A start that came from elsewhere (a portal started after the question was answered).
  P().mainWindow = main;
  Serve("front", 1);
  v1::StartSearch(*ravelo, u"front");
  EXPECT_TRUE(until([&] { return gui::GetActiveWindow() == main; }));
  P().mainWindow = 0;
  gui::CloseWindow(other);
  gui::CloseWindow(main);
  ASSERT_TRUE(Intake([&] { return v1::LiveSearchThreads() == 0; }));
}

TEST_F(PortalSearch, ItemsOfALeftSearchAreFreedOnceNothingPointsAtThem) {
  Serve("old", 3);
  Serve("new", 2);
  v1::SearchTab* tab = P().currentTab.load();
  v1::StartSearch(*ravelo, u"old");
  ASSERT_TRUE(Intake([&] { return Items(tab).size() == 3 && ravelo->searchState.load() == 0; }));
  v1::ResultItem* hovered = Items(tab)[1];
  v1::Hover().item = hovered;
  v1::StartSearch(*ravelo, u"new");
  ASSERT_TRUE(Intake([&] { return Items(tab).size() == 2 && ravelo->searchState.load() == 0; }));
  EXPECT_EQ(v1::FreeDeadItems({}), 2);
  EXPECT_EQ(P().results.size(), 3u);
  EXPECT_EQ(P().deadItems, 1) << "the hovered one is still to go";
  v1::Hover().item = nullptr;
  EXPECT_EQ(v1::FreeDeadItems({}), 1);
  EXPECT_EQ(P().deadItems, 0);
  for (auto& r : P().results) EXPECT_EQ(r->removed, 0);
}

TEST_F(PortalSearch, StoppingAllSearchesStopsThoseOfTabsInTheBackground) {
  Serve("behind", 130);
  Serve("ahead", 130);
  P().settings.maxHundredResults = 1;
  v1::StartSearch(*ravelo, u"behind");
  ASSERT_TRUE(Intake([&] { return !Items(P().currentTab.load()).empty(); }));
  v1::OpenSearchTab(u"second", 0, 0);
  v1::StartSearch(*ravelo, u"ahead");
  ASSERT_TRUE(Intake([&] { return v1::LiveSearchThreads() == 2; }));
  EXPECT_TRUE(v1::StopAllSearches(2000));
  EXPECT_EQ(v1::LiveSearchThreads(), 0);
}

TEST_F(PortalSearch, AtMostAHundredResultsPerPortalAndTab) {
  Serve("many", 130);
  P().settings.maxHundredResults = 1;
  v1::SearchTab* tab = P().currentTab.load();
  v1::StartSearch(*ravelo, u"many");
  // While the program is in the background the shown tab's intake pauses at 50.
  ASSERT_TRUE(Intake([&] { return Items(tab).size() == 50; }));
  for (int i = 0; i < 100; ++i) {
    v1::TakeSearchResults(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Items(tab).size(), 50u);
  // A tab in the background takes on, up to a hundred.
  v1::OpenSearchTab(u"second", 0, 0);
  ASSERT_TRUE(Intake([&] { return Items(tab).size() == 100; }));
  for (int i = 0; i < 100; ++i) {
    v1::TakeSearchResults(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Items(tab).size(), 100u);
  EXPECT_EQ(v1::StateOf(tab, ravelo)->resultCount, 100);
  // The 101st waits in the slot, holding the plug-in.
  EXPECT_EQ(ravelo->host.shared.handOverFlag.load(), 0);
  EXPECT_NE(txt::Text(ravelo->host.shared.resultMemory).find(u"Ravelo 101"), txt::Text::npos);
  EXPECT_EQ(v1::LiveSearchThreads(), 1);
}

TEST_F(PortalSearch, ASearchEndingInTheBackgroundIsHandedToItsTab) {
  Serve("back", 4, 300);
  v1::SearchTab* first = P().currentTab.load();
  v1::StartSearch(*ravelo, u"back");
  v1::SearchTab* second = v1::OpenSearchTab(u"second", 0, 0);
  ASSERT_EQ(P().currentTab.load(), second);
  v1::PortalTabState* state = v1::StateOf(first, ravelo);
  ASSERT_TRUE(Intake([&] { return state->searchThread.load() == 1 && state->resultCount == 4; }));
  EXPECT_EQ(state->searchState.load(), 0);
  EXPECT_EQ(Items(first).size(), 4u);
  EXPECT_TRUE(Items(second).empty());
  EXPECT_EQ(P().backgroundFinishFlag.load(), 0);
}

TEST_F(PortalSearch, ClosingATabStopsItsSearchAndDropsItsResults) {
  Serve("closing", 40, 300);
  v1::SearchTab* first = P().currentTab.load();
  P().settings.maxHundredResults = 1;
  v1::StartSearch(*ravelo, u"closing");
  ASSERT_TRUE(Intake([&] { return Items(first).size() >= 1; }));
  v1::SearchTab* second = v1::OpenSearchTab(u"second", 0, 0);
  EXPECT_EQ(v1::CloseSearchTab(first), second);
  EXPECT_EQ(P().currentTab.load(), second);
  EXPECT_EQ(P().tabs.size(), 1u);
  // Its plug-in sees the search on the kill list while it waits with its next result.
  ASSERT_TRUE(Intake([&] { return v1::LiveSearchThreads() == 0; }));
  for (int i = 0; i < 20; ++i) v1::TakeSearchResults(false);
  for (auto& r : P().results) EXPECT_EQ(r->removed, 1);
  EXPECT_TRUE(Items(second).empty());
}

TEST(SearchTabs, NeighbourShownAfterAClose) {
  struct Case {
    int count, closed, first;
    int neighbour, firstAfter;
  } cases[] = {
      {8, 0, 3, 1, 1},  // the strip moves back to stay full; the next tab is shown
      {8, 5, 3, 4, 1},  // the previous one while the strip moves
      {8, 7, 0, 6, 0},
      {3, 0, 0, 1, 0},
      {3, 2, 0, 1, 0},
      {1, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    int first = c.first;
    EXPECT_EQ(v1::NeighbourAfterClose(c.count, c.closed, first), c.neighbour) << c.count << " " << c.closed;
    EXPECT_EQ(first, c.firstAfter) << c.count << " " << c.closed;
  }
}

TEST(SearchQuery, StoredWithinItsByteLimit) {
  std::vector<char16_t> memory(16, u'#');
  struct Case {
    const char16_t* text;
    int limit;
    const char16_t* stored;
  } cases[] = {
      {u"harbour", 20, u"harbour"},
      {u"harbour", 8, u"harb"},
      {u"ab\U0001F600", 6, u"ab"},  // a pair of surrogates is never cut in half
      {u"ab\U0001F600", 8, u"ab\U0001F600"},
      {u"long text", -1, u"long text"},
      {u"x", 0, u""},
  };
  for (const Case& c : cases) {
    v1::StoreTextLimited(memory.data(), c.text, c.limit);
    EXPECT_EQ(txt::Text(memory.data()), txt::Text(c.stored)) << c.limit;
  }
}

}  // namespace
}  // namespace v1test
