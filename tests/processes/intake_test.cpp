// The video manager's result intake with real result controls on the test display: hostile
// records are dropped without harm, each tab counts its own results, results find their portal
// by id whatever order plugins.dat gave the list, and a closed tab gives its results back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gui/xwin.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/menus/popup_menus.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_portals.h"
#include "vidrella2/ui/wall/wall_view.h"
#include "tests/support/test_time.h"
// Xlib last: its macros clash with names above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using txt::Text;

// A program folder with two listed portals "a" and "b" (files that are no libraries: the
// records stay, as for a plug-in that fails to load) and a data folder.
struct Folder {
  std::string root;
  explicit Folder(const std::string& name) {
    root = fs::temp_directory_path().string() + "/vidrella-intake-" + name + "-" + std::to_string(getpid()) + "/";
    fs::remove_all(root);
    fs::create_directories(root + "plugins");
    fs::create_directories(root + "data");
    Write("plugins/a.dll", "x");
    Write("plugins/b.dll", "x");
    Write("plugins/list.dat", "Alpha;a.dll;1\r\nBeta;b.dll;2\r\n");
  }
  ~Folder() {
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
  }
  void Write(const std::string& file, const std::string& bytes) const { std::ofstream(root + file) << bytes; }
  Text Path(const std::string& sub = "") const { return txt::FromUtf8(root + sub); }
};

class Intake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
    v2::VM() = v2::VideoManager{};
    v2::ResetPortals();
    wall::ResetWall();
  }
  void TearDown() override {
    v2::VideoManager& vm = v2::VM();
    for (size_t i = 0; i < vm.searches.size(); ++i) v2::DropSearch(int(i));
    wall::ForgetTab(1);
    wall::ForgetTab(2);
    vm = v2::VideoManager{};
    wall::SyncWallWithResults();  // the wall sees the list start afresh
    v2::ResetPortals();
  }
  void Load(const Folder& f) {
    ASSERT_TRUE(v2::LoadPortalPluginsWithCaptions(u"list.dat", f.Path("data/"), {}, f.Path()));
  }
  // A tab with a running search whose results control is a real window.
  void OpenTab(int number) {
    v2::DispatchVideoManagerText(u"createtab\x01" + txt::Str(number));
    v2::VideoManager& vm = v2::VM();
    v2::SearchRecord r;
    r.resultsEdit = xwin::CreatePlainWindow(0);
    ASSERT_NE(r.resultsEdit, 0u);
    vm.searches.push_back(std::move(r));
    vm.tabs.back().search = int(vm.searches.size()) - 1;
  }
  // Writes one record into the current tab's results control and lets the intake take it.
  bool Feed(const Text& record) {
    v2::VideoManager& vm = v2::VM();
    for (const v2::VmTab& t : vm.tabs) {
      if (t.number == vm.currentTab) xwin::SetText(vm.searches[size_t(t.search)].resultsEdit, record);
    }
    return v2::TakeSearchResult();
  }
  static Text Result(const Text& portal, int n) {
    return portal + u"\nNeuer Film\nhttp://v.example/" + txt::Str(n) + u"\nhttp://img/" + txt::Str(n) + u"\nClip " +
           txt::Str(n) + u"\n1\n0\n01:00\n640\n360\n";
  }
  static const v2::VmResult* Find(int serialFromEnd) {
    const auto& r = v2::VM().results;
    return size_t(serialFromEnd) < r.size() ? &r[r.size() - 1 - size_t(serialFromEnd)] : nullptr;
  }
};

TEST_F(Intake, HostileRecordsAreDroppedAndTheIntakeGoesOn) {
  Folder f("hostile");
  Load(f);
  OpenTab(1);
  const Text huge(10000, u'x');
  const struct {
    const char* what;
    Text record;
  } cases[] = {
      {"index 2^31", u"2147483648\nNeuer Film\nhttp://v/1\n\nT\n0\n0\n1:00\n0\n0\n"},
      {"index just below 2^31", u"2147483647\nNeuer Film\nhttp://v/1\n\nT\n0\n0\n1:00\n0\n0\n"},
      {"index 2^32 - 1", u"4294967295\nNeuer Film\nhttp://v/1\n"},
      {"index of twenty digits", u"99999999999999999999\nNeuer Film\nhttp://v/1\n"},
      {"negative index", u"-1\nNeuer Film\nhttp://v/1\n"},
      {"index no portal has", u"2\nNeuer Film\nhttp://v/1\n"},
      {"non-numeric index", u"abc\nNeuer Film\nhttp://v/1\n"},
      {"index line only", u"0"},
      {"no link line", u"0\nNeuer Film"},
      {"error record", u"0\nFehler\n"},
      {"fault of a portal no one has", u"7\nFehler\nnoconnection\n"},
      {"fault without an index", u"\nFehler\nnotanswering\n"},
      {"unknown fault", u"0\nFehler\nsomething else\n"},
      {"end of index 2^31", u"2147483648\nEnde\n"},
      {"10,000-character link", u"0\nNeuer Film\nhttp://v/" + huge + u"\n\nT\n"},
      {"10,000-character title", u"0\nNeuer Film\nhttp://v/1\n\n" + huge + u"\n"},
      {"negative width", u"0\nNeuer Film\nhttp://v/1\n\nT\n0\n0\n1:00\n-640\n360\n"},
      {"width of twenty digits", u"0\nNeuer Film\nhttp://v/1\n\nT\n0\n0\n1:00\n99999999999999999999\n360\n"},
      {"huge height", u"0\nNeuer Film\nhttp://v/1\n\nT\n0\n0\n1:00\n640\n4294967296\n"},
      {"endless duration", u"0\nNeuer Film\nhttp://v/1\n\nT\n0\n0\n" + huge.substr(0, 200) + u"\n640\n360\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Feed(c.record)) << "the record must be taken off the control";
    EXPECT_TRUE(v2::VM().results.empty());
  }
  // A sound record after them all is taken as usual, at the start of its row.
  ASSERT_TRUE(Feed(Result(u"1", 1)));
  ASSERT_EQ(v2::VM().results.size(), 1u);
  EXPECT_EQ(v2::VM().results[0].portal, 1);
  EXPECT_EQ(v2::VM().results[0].resultIndex, 0);
  EXPECT_EQ(v2::VM().results[0].width, 640);
  // Lenient numbers stay readable: text after the digits is ignored, no digits read 0.
  ASSERT_TRUE(Feed(u"0 \nNeuer Film\nhttp://v/2\n\nT\n0\n0\n1:00\n640px\nabout\n"));
  ASSERT_EQ(v2::VM().results.size(), 2u);
  EXPECT_EQ(v2::VM().results[1].width, 640);
  EXPECT_EQ(v2::VM().results[1].height, 0);
}

// What the search manager says about each portal's part of the search: the row's state in the
// tab, a fault kept by the portal's end, a result after a fault that searches on.
TEST_F(Intake, PortalNewsSetTheStateOfTheirRowInTheirTab) {
  using v2::PortalRowState;
  Folder f("news");
  Load(f);
  OpenTab(1);
  PortalRowState* a = v2::TabPortalState(1, 0);
  PortalRowState* b = v2::TabPortalState(1, 1);
  ASSERT_TRUE(a && b);
  *a = *b = PortalRowState::kSearching;
  const struct {
    const char16_t* record;
    PortalRowState a, b;
  } steps[] = {
      {u"0\nFehler\nnotanswering\n", PortalRowState::kNotAnswering, PortalRowState::kSearching},
      {u"0\nEnde\n", PortalRowState::kNotAnswering, PortalRowState::kSearching},
      {u"1\nFehler\nerroranswer\n", PortalRowState::kNotAnswering, PortalRowState::kErrorAnswer},
      {u"1\nNeuer Film\nhttp://v.example/1\n\nClip\n1\n0\n01:00\n640\n360\n", PortalRowState::kNotAnswering,
       PortalRowState::kSearching},
      {u"1\nEnde\n", PortalRowState::kNotAnswering, PortalRowState::kFinished},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(txt::N(step.record));
    ASSERT_TRUE(Feed(step.record));
    a = v2::TabPortalState(1, 0);
    b = v2::TabPortalState(1, 1);
    EXPECT_EQ(*a, step.a);
    EXPECT_EQ(*b, step.b);
  }
  EXPECT_EQ(v2::VM().results.size(), 1u);
  // Every portal of the search unreachable: the network is down.
  using wall::CaptionText;
  EXPECT_EQ(CaptionText(0, PortalRowState::kNoConnection, true), u"No internet connection");
  EXPECT_EQ(CaptionText(0, PortalRowState::kNoConnection, false), u"No connection to the portal");
  EXPECT_EQ(CaptionText(3, PortalRowState::kSearching, false), u"3 Clips \u2013 Searching\u2026");
  EXPECT_EQ(CaptionText(1, PortalRowState::kFinished, false), u"1 Clip");
  EXPECT_EQ(CaptionText(0, PortalRowState::kFinished, false), u"Nothing found");
  EXPECT_EQ(CaptionText(0, PortalRowState::kNone, false), u"");
}

TEST_F(Intake, CommandNumbersOutOfRangeChangeNothing) {
  Folder f("commands");
  Load(f);
  OpenTab(1);
  for (const char16_t* arg : {u"0", u"-3", u"4294967297", u"99999999999999999999", u"x"}) {
    v2::DispatchVideoManagerText(Text(u"createtab\x01") + arg);
    v2::DispatchVideoManagerText(Text(u"selecttab\x01") + arg);
    v2::DispatchVideoManagerText(Text(u"closetab\x01") + arg);
  }
  ASSERT_EQ(v2::VM().tabs.size(), 1u);
  EXPECT_EQ(v2::VM().currentTab, 1);
  EXPECT_TRUE(Feed(Result(u"0", 1)));
  EXPECT_EQ(v2::VM().results.size(), 1u);
}

// "pause" (the main process holds the wall still while it drags its window or fades a popup in
// over the wall) gives the main window the keyboard; "resume" leaves it where it is.
TEST_F(Intake, PauseActivatesTheMainWindow) {
  Display* d = xwin::Connection();
  const xwin::WindowId main = xwin::CreatePlainWindow(0), other = xwin::CreatePlainWindow(0);
  for (xwin::WindowId w : {main, other}) {
    ASSERT_TRUE(xwin::MoveResize(w, 0, 0, 40, 40));
    ASSERT_TRUE(xwin::Show(w));
  }
  auto waitFor = [](auto ok) {
    for (int i = 0; i < testtime::Ms(500) && !ok(); ++i) usleep(10000);
    return ok();
  };
  ASSERT_TRUE(waitFor([&] { std::optional<xwin::Geometry> g = xwin::GetGeometry(other); return g && g->mapped; }));
  v2::VM().launch.mainWindow = main;
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XFlush(d);
  ASSERT_TRUE(waitFor([&] { return xwin::KeyboardFocusWindow() == other; }));
  v2::DispatchVideoManagerText(u"pause\x01");
  EXPECT_TRUE(v2::VM().paused);
  EXPECT_TRUE(waitFor([&] { return xwin::KeyboardFocusWindow() == main; })) << xwin::KeyboardFocusWindow();
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XFlush(d);
  ASSERT_TRUE(waitFor([&] { return xwin::KeyboardFocusWindow() == other; }));
  v2::DispatchVideoManagerText(u"resume\x01");
  EXPECT_FALSE(v2::VM().paused);
  EXPECT_EQ(xwin::KeyboardFocusWindow(), other);
  xwin::DestroyWindow(main);
  xwin::DestroyWindow(other);
}

TEST_F(Intake, TabsCountTheirOwnResultsAndPortalsAreFoundById) {
  Folder f("tabs");
  // The user moved Beta in front of Alpha and switched Alpha off.
  f.Write("data/plugins.dat", "b.dll;1;\r\na.dll;0;\r\n<Userdata>\r\n");
  Load(f);
  const auto& records = v2::Portals().records;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->fileName, u"b.dll");
  EXPECT_EQ(records[0]->portalId, 1);
  EXPECT_EQ(records[1]->portalId, 0);

  OpenTab(1);
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(Feed(Result(u"1", n)));
  // A second tab searches while the first still runs.
  OpenTab(2);
  ASSERT_TRUE(Feed(Result(u"1", 11)));
  ASSERT_TRUE(Feed(Result(u"0", 12)));
  EXPECT_EQ(Find(1)->resultIndex, 0);
  EXPECT_EQ(Find(0)->resultIndex, 0);
  // Back in the first tab, its next result goes on after its own three.
  v2::DispatchVideoManagerText(u"selecttab\x01" u"1");
  ASSERT_TRUE(Feed(Result(u"1", 4)));
  EXPECT_EQ(Find(0)->tab, 1);
  EXPECT_EQ(Find(0)->resultIndex, 3);
  EXPECT_EQ(*v2::TabPortalCount(1, 1), 4);
  EXPECT_EQ(*v2::TabPortalCount(2, 1), 1);
  EXPECT_EQ(*v2::TabPortalCount(2, 0), 1);

  // The wall: each tile in the row of its own portal, with that portal's name, and the tiles
  // of the switched-off portal left out.
  wall::SyncWallWithResults();
  int inFirstTab = 0;
  for (const auto& it : wall::Results()) {
    const bool beta = it->portal == 1;
    EXPECT_EQ(it->portalKey, beta ? u"b.dll" : u"a.dll");
    if (it->tab == 1) ++inFirstTab;
  }
  EXPECT_EQ(inFirstTab, 4);
  v2::DispatchVideoManagerText(u"selecttab\x01" u"2");
  wall::SyncWallWithResults();
  EXPECT_EQ(wall::Wall().wallCount, 1) << "Alpha is switched off";
  ASSERT_EQ(wall::Wall().list.size(), 1u);
  EXPECT_EQ(wall::Wall().list[0].item->portalKey, u"b.dll");
}

TEST_F(Intake, ClosedTabGivesBackItsResultsAndTiles) {
  Folder f("close");
  Load(f);
  OpenTab(1);
  for (int n = 1; n <= 5; ++n) ASSERT_TRUE(Feed(Result(u"0", n)));
  OpenTab(2);
  for (int n = 1; n <= 2; ++n) ASSERT_TRUE(Feed(Result(u"1", n)));
  wall::SyncWallWithResults();
  ASSERT_EQ(wall::Results().size(), 7u);
  const xwin::WindowId firstControl = v2::VM().searches[0].resultsEdit;

  v2::DispatchVideoManagerText(u"closetab\x01" u"1");
  EXPECT_EQ(v2::VM().results.size(), 2u);
  for (const v2::VmResult& r : v2::VM().results) EXPECT_EQ(r.tab, 2);
  ASSERT_EQ(wall::Results().size(), 2u);
  for (const auto& it : wall::Results()) EXPECT_EQ(it->tab, 2);
  EXPECT_FALSE(xwin::IsWindow(firstControl)) << "the closed tab's search keeps its control";
  // Later results still reach the wall once each.
  ASSERT_TRUE(Feed(Result(u"1", 3)));
  wall::SyncWallWithResults();
  EXPECT_EQ(wall::Results().size(), 3u);
  EXPECT_EQ(wall::Results().back()->resultIndex, 2);
}

// A click on the player opens the page of the advert that goes with the playing item: the
// first of its texts that is there, and only when it is a web address.
TEST(PlayerClick, OpensTheAdvertsPageOfThePlayingItemOnly) {
  struct Case {
    const char16_t *link, *url, *target;
    int playState;
    std::vector<Text> opened;
  };
  const Case cases[] = {
      {u"http://ads.example/link", u"http://ads.example/url", u"", 2, {u"http://ads.example/link"}},
      {u"  ", u"HTTPS://ads.example/url", u"http://t", 2, {u"HTTPS://ads.example/url"}},
      {u"", u"", u"http://ads.example/target", 2, {u"http://ads.example/target"}},
      {u"/usr/bin/xterm", u"http://ads.example/url", u"", 2, {}},  // the first text counts, and is no address
      {u"http://ads.example/link", u"", u"", 0, {}},               // nothing plays
      {u"", u"", u"", 2, {}},
  };
  std::vector<Text> opened;
  const auto before = wall::OpenWebsite;
  wall::OpenWebsite = [&](const Text& a) { opened.push_back(a); };
  for (const Case& c : cases) {
    opened.clear();
    v2::AdRecord ad;
    ad.link = c.link;
    ad.url = c.url;
    ad.target = c.target;
    wall::WallItem item;
    item.advertRecord = &ad;
    wall::Wall().focused = &item;
    v2::VM().playState = c.playState;
    v2::DispatchVideoManagerText(u"PlayerLeftClick\x01");
    EXPECT_EQ(opened, c.opened) << txt::ToUtf8(c.link) << " | " << txt::ToUtf8(c.url);
    wall::Wall().focused = nullptr;
  }
  // A playing clip without an advert opens nothing.
  wall::WallItem plain;
  plain.pageUrl = u"http://v.example/clip";
  wall::Wall().focused = &plain;
  opened.clear();
  v2::DispatchVideoManagerText(u"PlayerLeftClick\x01");
  EXPECT_TRUE(opened.empty());
  wall::Wall().focused = nullptr;
  v2::VM().playState = 0;
  wall::OpenWebsite = before;
}

// "Convert Video to" a target of a playlist entry's menu sends the entry's texts and the
// target's format index to the main process, which hands them to the download manager.
TEST(EntryMenu, AConversionTargetSendsTheClipWithItsFormatIndex) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  EXPECT_EQ(v2::ui::ConversionIndex(v2::ui::kMenuItemConvertFirst - 1), -1);
  EXPECT_EQ(v2::ui::ConversionIndex(v2::ui::kMenuItemDownload), -1);
  EXPECT_EQ(v2::ui::ConversionIndex(v2::ui::kMenuItemConvertFirst + v2::ui::kConversionTargetCount), -1);
  EXPECT_EQ(Text(v2::ui::kConversionTargets[0]), u"mp3");
  EXPECT_EQ(Text(v2::ui::kConversionTargets[12]), u"asf   (Windows Mobile)");

  const xwin::WindowId toMain = xwin::CreatePlainWindow(0);
  ASSERT_TRUE(xwin::SetText(toMain, u""));
  v2::Channel().parentInputEdit = toMain;
  tabs::PlaylistEntry e;
  e.tile = std::make_unique<wall::WallItem>();
  e.tile->kind = wall::kEntryItem;
  e.tile->info.title = u"Harbour";
  e.tile->pageUrl = u"http://v.example/harbour";
  e.tile->preview.url = u"http://v.example/harbour.jpg";
  const wall::WallItem* key = e.tile.get();
  tabs::PlaylistEntries().push_back(std::move(e));
  const Text clip = u"http://v.example/harbour\x03Harbour\x03http://v.example/harbour.jpg\x03";
  for (int index : {0, 11, 12}) {
    ASSERT_TRUE(v2::ui::RunEntryMenuItem(key, v2::ui::kMenuItemConvertFirst + index));
    EXPECT_EQ(xwin::TakeText(toMain), u"convertclip\x01" + clip + txt::Str(int64_t(index)));
  }
  // The download itself stays the item it was.
  ASSERT_TRUE(v2::ui::RunEntryMenuItem(key, v2::ui::kMenuItemDownload));
  EXPECT_EQ(xwin::TakeText(toMain), u"manageclip\x01" + clip.substr(0, clip.size() - 1));
  while (!tabs::PlaylistEntries().empty()) tabs::RemovePlaylistEntry(0);
  v2::Channel().parentInputEdit = 0;
  xwin::DestroyWindow(toMain);
}

}  // namespace
