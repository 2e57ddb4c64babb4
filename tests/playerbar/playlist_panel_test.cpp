// The playlist panel's layout rules: the picture boxes of the entries and their cut titles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/menus/popup_menus.h"
#include "vidrella2/ui/menus/tile_menus.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_model.h"

using namespace v2::ui;

namespace {

TEST(PlaylistPanel, PicturesFitTheirBoxKeepingTheirShape) {
  struct Case {
    int w, h;
    PictureBox box;
  };
  const Case cases[] = {
      {640, 480, {11, 300, 100, 75}},   // 4:3 fills the box
      {200, 102, {11, 312, 100, 51}},   // wider: full width, centred down
      {300, 300, {23, 300, 75, 75}},    // square: full height, centred across
      {90, 160, {40, 300, 42, 75}},     // upright
      {0, 0, {11, 300, 100, 75}},       // no size: the whole box
  };
  for (const Case& c : cases) EXPECT_EQ(FitEntryPicture(c.w, c.h, 300), c.box) << c.w << " x " << c.h;
}

TEST(PlaylistPanel, TitlesAreCutBelow191Pixels) {
  // Ten pixels a character.
  auto measure = [](txt::View t) { return int(t.size()) * 10; };
  EXPECT_EQ(CutEntryTitle(u"Nineteen characters", measure), u"Nineteen characters");  // 190 fits
  const txt::Text cut = CutEntryTitle(u"Twenty characters!!!", measure);
  EXPECT_EQ(cut, u"Twenty character...");  // blanks are not trimmed, and 190 pixels are kept
  EXPECT_LT(measure(cut), 191);
  // A font in which "..." alone is too wide still ends.
  EXPECT_EQ(CutEntryTitle(u"abc", [](txt::View) { return 500; }), u"...");
}

tabs::PlaylistEntry Entry(const char16_t* title, const char16_t* page) {
  tabs::PlaylistEntry e;
  e.tile = std::make_unique<wall::WallItem>();
  e.tile->kind = wall::kEntryItem;
  e.tile->info.title = title;
  e.tile->pageUrl = page;
  return e;
}

struct Entries : ::testing::Test {
  void SetUp() override {
    wall::Wall().wallHeight = 600;
    Panel() = PlaylistPanel();
  }
  void TearDown() override {
    while (!tabs::PlaylistEntries().empty()) tabs::RemovePlaylistEntry(0);
    Panel() = PlaylistPanel();
  }
};

TEST(PlaylistMenus, AChosenItemGoesOnceToTheMenuShownLast) {
  std::vector<int> label, panel;
  v2::ShowVideoManagerMenu(0, [&](int id) { label.push_back(id); });
  // The label menu was closed without a choice; the panel's menu takes over.
  v2::ShowVideoManagerMenu(0, [&](int id) { panel.push_back(id); });
  v2::VideoManagerMenuItem(12);
  v2::VideoManagerMenuItem(1000);  // a shortcut after the menu has gone reaches nobody
  EXPECT_TRUE(label.empty());
  EXPECT_EQ(panel, (std::vector<int>{12}));
}

TEST_F(Entries, TheWheelAndTheLimitKeepTheLastEntryReachable) {
  struct Case {
    size_t entries;
    int height;
    float limit;
  };
  for (const Case& c : {Case{0, 600, 0}, Case{5, 600, 0}, Case{6, 600, -70}, Case{10, 300, -790}})
    EXPECT_EQ(wall::ClampScrollOffset(-1e6f, c.height, PanelContentHeight(c.entries)), c.limit) << c.entries;
  for (int i = 0; i < 10; ++i) tabs::PlaylistEntries().push_back(Entry(u"clip", u"http://127.0.0.1/v"));
  ScrollPlaylistPanel(-120);  // one notch towards the user: the list moves up
  EXPECT_EQ(Panel().scrollTarget, -kWheelStep);
  ScrollPlaylistPanel(-120 * 40);
  EXPECT_EQ(Panel().scrollTarget, wall::ClampScrollOffset(-1e6f, 600, PanelContentHeight(10)));
  ScrollPlaylistPanel(120 * 40);
  EXPECT_EQ(Panel().scrollTarget, 0);
}

// The wall tiles' menus act on their tile while it is on the wall, and not once it is gone.
TEST_F(Entries, TileMenuItemsActOnTheirTileWhileItIsThere) {
  auto result = std::make_unique<wall::WallItem>();
  result->kind = wall::kResultItem;
  result->info.title = u"Found";
  result->pageUrl = u"http://127.0.0.1/found";
  wall::WallItem* found = result.get();
  wall::Results().push_back(std::move(result));
  EXPECT_EQ(TileMenuKind(*found), kMenuSearchResult);
  std::vector<txt::Text> opened;
  wall::OpenWebsite = [&](const txt::Text& a) { opened.push_back(a); };
  EXPECT_TRUE(RunTileMenuItem(found, kMenuSearchResult, 6));
  EXPECT_EQ(opened, (std::vector<txt::Text>{u"http://127.0.0.1/found"}));
  EXPECT_TRUE(RunTileMenuItem(found, kMenuSearchResult, 5));  // into the playlist
  ASSERT_EQ(tabs::PlaylistEntries().size(), 1u);
  EXPECT_EQ(tabs::PlaylistEntries()[0].tile->pageUrl, u"http://127.0.0.1/found");
  EXPECT_FALSE(RunTileMenuItem(found, kMenuSearchResult, 4));  // a result is no kept clip
  EXPECT_TRUE(RunTileMenuItem(found, kMenuSearchResult, 1));
  EXPECT_EQ(wall::Wall().focused, found);
  wall::Wall().focused = nullptr;
  tabs::RemovePlaylistEntry(0);

  auto clip = std::make_unique<wall::WallItem>();
  clip->kind = wall::kClipItem;
  wall::WallItem* kept = clip.get();
  wall::Clips().push_back(std::move(clip));
  EXPECT_EQ(TileMenuKind(*kept), kMenuCategoryClip);
  EXPECT_FALSE(RunTileMenuItem(kept, kMenuCategoryClip, 5));
  EXPECT_TRUE(RunTileMenuItem(kept, kMenuCategoryClip, 4));  // removed from My Videos
  EXPECT_TRUE(wall::Clips().empty());
  // The menu of a tile that has gone acts no more.
  EXPECT_FALSE(RunTileMenuItem(kept, kMenuCategoryClip, 6));
  // The result goes as a closed tab's results go: off the wall's list too.
  wall::DiscardItem(std::move(wall::Results().front()));
  wall::Results().pop_front();
  EXPECT_FALSE(RunTileMenuItem(found, kMenuSearchResult, 6));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Entries, EntryMenuItemsActOnTheirEntry) {
  auto& entries = tabs::PlaylistEntries();
  entries.push_back(Entry(u"One", u"http://127.0.0.1/one"));
  entries.push_back(Entry(u"Two", u"http://127.0.0.1/two"));
  const wall::WallItem* two = entries[1].tile.get();
  std::vector<txt::Text> opened;
  wall::OpenWebsite = [&](const txt::Text& a) { opened.push_back(a); };
  EXPECT_TRUE(RunEntryMenuItem(two, 6));
  EXPECT_EQ(opened, (std::vector<txt::Text>{u"http://127.0.0.1/two"}));
  EXPECT_FALSE(RunEntryMenuItem(two, 99));
  EXPECT_FALSE(RunEntryMenuItem(two, kCategoryItemBase + 5));  // no such category
  EXPECT_TRUE(RunEntryMenuItem(two, 1));
  EXPECT_EQ(wall::Wall().focused, two);
  wall::Wall().focused = nullptr;
  // Added to the playlist once more: a second entry of the same clip at the end.
  EXPECT_TRUE(RunEntryMenuItem(two, 5));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].tile->pageUrl, u"http://127.0.0.1/two");
  tabs::RemovePlaylistEntry(2);
  EXPECT_TRUE(RunEntryMenuItem(two, 4));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tile->pageUrl, u"http://127.0.0.1/one");
  // The removed entry's menu acts no more.
  EXPECT_FALSE(RunEntryMenuItem(two, 6));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_FALSE(RunPlaylistMenuItem(4));
}

TEST_F(Entries, ThePlaylistIsSavedAsAPlaylistFile) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vidrella-playlist-save";
  std::filesystem::create_directories(dir);
  const txt::Text path = txt::FromUtf8((dir / "saved.m3u").string());
  EXPECT_FALSE(SavePlaylistEntries(path));  // nothing to write
  EXPECT_FALSE(std::filesystem::exists(dir / "saved.m3u"));
  tabs::PlaylistEntries().push_back(Entry(u"First", u"http://127.0.0.1/first"));
  tabs::PlaylistEntries().push_back(Entry(u"Second", u"http://127.0.0.1/second"));
  ASSERT_TRUE(SavePlaylistEntries(path));
  std::ifstream f(dir / "saved.m3u", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  const size_t first = text.find("http://127.0.0.1/first"), second = text.find("http://127.0.0.1/second");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  std::filesystem::remove_all(dir);
}

}  // namespace
