// The data files behind "My Videos": favoriten.dat, the download hand-over and playlist files
// going into the category and clip lists the wall shows, and the lists going back out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/datafiles/temp_folder.h"
#include "tests/wall/wall_support.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/favourites_file.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/app/video_manager.h"
#include "platform/screen/screen.h"
#include "vidrella2/ui/wall/manager_screen.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "tests/support/test_time.h"

using namespace tabs;
using txt::Text;

namespace {

class MyVideos : public ::testing::Test {
 protected:
  void SetUp() override {
    wallt::FreshWall();
    ResetCategories();
  }
  void TearDown() override {
    // The category view starts information workers on the clips; they end before the clips go.
    EXPECT_TRUE(wall::WaitForPreviewWorkers(5000));
    ResetCategories();
    wall::ResetWall();
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
  }
  Text Folder() const { return txt::FromUtf8(tmp.path); }
  // What the file on disk holds now.
  v2::Favourites OnDisk() const { return v2::favourites::LoadFavourites(Folder(), u"Downloads"); }
  std::vector<const wall::WallItem*> ClipsOf(int category) const {
    std::vector<const wall::WallItem*> out;
    for (const auto& c : wall::Clips())
      if (c->category == category) out.push_back(c.get());
    return out;
  }
  TempFolder tmp;
};

std::vector<Text> Names(const v2::Favourites& f) {
  std::vector<Text> n;
  for (const auto& c : f.categories) n.push_back(c.name);
  return n;
}

TEST_F(MyVideos, FavouritesFileFillsTheListsAndFinishedDownloadsJoinTheDownloadCategory) {
  // The fixture's download category is the second one: downloads must still land there.
  WriteAll(tmp.path + "favoriten.dat", Fixture("favoriten.dat"));
  WriteAll(tmp.path + "downloadfavs.dat",
           "Fresh|/tmp/dl/new.MP4|http://127.0.0.1:1/n.jpg\r\nNotes|/tmp/dl/readme.txt|\r\n\r\n");
  LoadMyVideos(Folder());

  std::vector<Text> names = CategoryNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], u"Music");
  EXPECT_EQ(DownloadCategory(), 1);
  EXPECT_EQ(names[1], u"Downloads");
  EXPECT_EQ(names[3], u"Empty");
  EXPECT_EQ(Categories()[0].record.clipCount, 2);
  EXPECT_EQ(Categories()[3].record.clipCount, 0);

  auto downloads = ClipsOf(1);
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[0]->Title(), u"Downloaded");
  EXPECT_EQ(downloads[1]->Title(), u"Fresh");
  EXPECT_EQ(downloads[1]->pageUrl, u"/tmp/dl/new.MP4");
  EXPECT_EQ(downloads[1]->stored.localFile, 1);
  // Second clip of its category: the lower wall row of the category's column 0.
  EXPECT_FLOAT_EQ(downloads[1]->targetColumn, 0.0f);
  EXPECT_FLOAT_EQ(downloads[1]->targetRow, float(Categories()[1].rowIndex * wall::Wall().rowHeight) + 1.2f);

  // The hand-over is gone and the file already holds the new clip.
  EXPECT_FALSE(std::filesystem::exists(tmp.path + "downloadfavs.dat"));
  v2::Favourites disk = OnDisk();
  ASSERT_EQ(disk.categories.size(), 4u);
  EXPECT_EQ(disk.categories[1].clipCount, 2);
  EXPECT_EQ(disk.clips.size(), 5u);
  EXPECT_TRUE(std::any_of(disk.clips.begin(), disk.clips.end(),
                          [](const v2::ClipItem& c) { return c.category == 1 && c.title == u"Fresh"; }));

  // The category view of the wall shows every clip.
  wall::Wall().view = 1;
  wall::RebuildWallList();
  EXPECT_EQ(wall::Wall().wallCount, int(wall::Clips().size()));
}

TEST_F(MyVideos, ListsGoBackIntoTheFileByteForByte) {
  const std::string golden = Fixture("favoriten.dat");
  WriteAll(tmp.path + "favoriten.dat", golden);
  LoadMyVideos(Folder());
  ASSERT_TRUE(SaveMyVideos(Folder()));
  EXPECT_EQ(ReadAll(tmp.path + "favoriten.dat"), golden);
}

TEST_F(MyVideos, MissingFileStartsWithTheDownloadCategoryAlone) {
  LoadMyVideos(Folder());
  ASSERT_EQ(Categories().size(), 1u);
  EXPECT_EQ(DownloadCategory(), 0);
  EXPECT_EQ(Categories()[0].record.fixed, 1);
  EXPECT_EQ(Categories()[0].record.lastFlag, 1);
  ASSERT_TRUE(SaveMyVideos(Folder()));
  EXPECT_EQ(ReadAll(tmp.path + "favoriten.dat"), "v1\r\n[d-category]\r\n");
}

TEST_F(MyVideos, PlaylistImportAndExportGoThroughTheLists) {
  LoadMyVideos(Folder());
  NewCategory(u"Mix", 0, 0);
  // Titles in several scripts; the first entry has no media address, the second has one.
  WriteAll(tmp.path + "lists/Mix.m3u",
           "#EXTM3U\r\n"
           "#EXTINF:-1,東京の夜\r\n<noflv>\r\n#EXTOURL:http://127.0.0.1:1/v/1\r\n#EXTPURL:http://127.0.0.1:1/p/1.jpg\r\n\r\n"
           "#EXTINF:-1,Ελληνικά и русский\r\nhttp://127.0.0.1:1/m/2.flv\r\n#EXTOURL:http://127.0.0.1:1/v/2\r\n"
           "#EXTPURL:\r\n\r\n");
  int c = ImportPlaylist(txt::FromUtf8(tmp.path + "lists/Mix.m3u"), {});
  ASSERT_EQ(c, 2);
  EXPECT_EQ(Categories()[2].record.name, u"Mix (2)");
  EXPECT_EQ(Categories()[2].record.clipCount, 2);
  auto clips = ClipsOf(c);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0]->Title(), u"東京の夜");
  EXPECT_EQ(clips[0]->stored.mediaUrl, u"");
  EXPECT_EQ(clips[1]->stored.mediaUrl, u"http://127.0.0.1:1/m/2.flv");
  EXPECT_EQ(clips[1]->status, v2::kClipStatusNew);

  // Export: only the clip without a media address is asked for; what the grabber finds stays.
  int asked = 0;
  auto grabber = [&](const v2::ClipItem& clip) {
    ++asked;
    EXPECT_EQ(clip.pageUrl, u"http://127.0.0.1:1/v/1");
    return Text(u"http://127.0.0.1:1/m/1.flv\nOther title\ntrue\n");
  };
  std::vector<Text> shown;
  std::string out = tmp.path + "out/Mix.m3u";
  std::filesystem::create_directories(tmp.path + "out");
  ASSERT_TRUE(ExportCategory(c, txt::FromUtf8(out), grabber, [&](txt::View t) { shown.emplace_back(t); }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(shown, (std::vector<Text>{u"...", u"東京の夜"}));
  clips = ClipsOf(c);
  EXPECT_EQ(clips[0]->stored.mediaUrl, u"http://127.0.0.1:1/m/1.flv");
  EXPECT_EQ(clips[0]->stored.locked, 1);
  EXPECT_EQ(clips[0]->Title(), u"東京の夜");  // a clip with a title keeps it

  // The exported file comes back as a third category with the same clips.
  int again = ImportPlaylist(txt::FromUtf8(out), {});
  ASSERT_EQ(again, 3);
  EXPECT_EQ(Categories()[3].record.name, u"Mix (3)");
  auto back = ClipsOf(again);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i]->Title(), clips[i]->Title());
    EXPECT_EQ(back[i]->pageUrl, clips[i]->pageUrl);
    EXPECT_EQ(back[i]->stored.mediaUrl, clips[i]->stored.mediaUrl);
  }

  // A file that cannot be read adds no category; a category that does not exist exports nothing.
  EXPECT_EQ(ImportPlaylist(txt::FromUtf8(tmp.path + "lists/none.m3u"), {}), -1);
  EXPECT_EQ(Categories().size(), 4u);
  EXPECT_FALSE(ExportCategory(9, txt::FromUtf8(out), grabber, nullptr));
}

TEST_F(MyVideos, CommandWordsChangeTheListsAndTheFile) {
  LoadMyVideos(Folder());
  const Text fs(1, v2::kFieldSeparator);
  struct Step {
    const char16_t* word;
    Text argument;
    std::vector<Text> names;  // on disk afterwards
  };
  const std::vector<Step> steps = {
      {u"newcategory", u"  Music ", {u"Downloads", u"Music"}},
      {u"newcategory", u"Music", {u"Downloads", u"Music", u"Music (2)"}},
      {u"newcategory", u"   ", {u"Downloads", u"Music", u"Music (2)"}},
      {u"renamecategory", u"Live" + fs + u"Music (2)", {u"Downloads", u"Music", u"Live"}},
      // The download category keeps its name; an empty new name changes nothing.
      {u"renamecategory", u"Mine" + fs + u"Downloads", {u"Downloads", u"Music", u"Live"}},
      {u"renamecategory", u"" + fs + u"Live", {u"Downloads", u"Music", u"Live"}},
      {u"adddownload", u"/tmp/dl/got.mp4 " + fs + u" Got it " + fs + u"http://127.0.0.1:1/g.jpg",
       {u"Downloads", u"Music", u"Live"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(txt::ToUtf8(Text(s.word) + u" " + s.argument));
    EXPECT_TRUE(DispatchMyVideosCommand(Folder(), s.word, s.argument, 0));
    EXPECT_EQ(CategoryNames(), s.names);
    EXPECT_EQ(Names(OnDisk()), s.names);
  }
  auto downloads = ClipsOf(0);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0]->Title(), u"Got it");
  EXPECT_EQ(OnDisk().clips.at(0).pageUrl, u"/tmp/dl/got.mp4");

  // "checkdownloadfavs" takes the hand-over written while the program runs.
  WriteAll(tmp.path + "downloadfavs.dat", "Later|/tmp/dl/later.m4v|\r\n");
  EXPECT_TRUE(DispatchMyVideosCommand(Folder(), u"checkdownloadfavs", u"", 0));
  EXPECT_EQ(ClipsOf(0).size(), 2u);
  EXPECT_EQ(OnDisk().categories.at(0).clipCount, 2);
  EXPECT_FALSE(std::filesystem::exists(tmp.path + "downloadfavs.dat"));

  // The focused tile goes into a category by name.
  wall::WallItem* tile = wallt::AddResult(0, 0, gfx::Rgb(200, 0, 0));
  tile->pageUrl = u"http://127.0.0.1:1/v/7";
  wall::Wall().focused = tile;
  EXPECT_TRUE(DispatchMyVideosCommand(Folder(), u"addtocategory", u"Live", 0));
  ASSERT_EQ(ClipsOf(2).size(), 1u);
  EXPECT_EQ(ClipsOf(2)[0]->Title(), tile->Title());
  EXPECT_EQ(tile->removed.load(), 0);
  EXPECT_EQ(OnDisk().categories.at(2).clipCount, 1);
  wall::Wall().focused = nullptr;

  // An address to play becomes the focused tile of a playlist entry.
  EXPECT_TRUE(DispatchMyVideosCommand(Folder(), u"playvideo", u"http://127.0.0.1:1/v/8", 0));
  ASSERT_FALSE(PlaylistEntries().empty());
  EXPECT_EQ(PlaylistEntries().back().tile->pageUrl, u"http://127.0.0.1:1/v/8");
  EXPECT_EQ(wall::Wall().focused, PlaylistEntries().back().tile.get());

  EXPECT_FALSE(DispatchMyVideosCommand(Folder(), u"search", u"x", 0));
}

TEST_F(MyVideos, RemovedClipLeavesTheListsButOutlivesItsWorker) {
  WriteAll(tmp.path + "favoriten.dat", Fixture("favoriten.dat"));
  LoadMyVideos(Folder());
  auto music = ClipsOf(0);
  ASSERT_EQ(music.size(), 2u);
  wall::WallItem* gone = const_cast<wall::WallItem*>(music[0]);
  wall::WallItem* kept = const_cast<wall::WallItem*>(music[1]);
  wall::Wall().view = 1;
  wall::RebuildWallList();
  const int before = wall::Wall().wallCount;
  wall::Wall().focused = gone;
  wall::Wall().hover = gone;
  PlaylistEntry* entry = OpenTabView(gone, 1);
  ASSERT_NE(entry, nullptr);
  // A worker is still running on the clip.
  gone->busy.fetch_add(1);

  EXPECT_TRUE(RemoveClip(gone));
  EXPECT_FALSE(RemoveClip(gone));
  EXPECT_EQ(ClipsOf(0), (std::vector<const wall::WallItem*>{kept}));
  EXPECT_EQ(Categories()[0].record.clipCount, 1);
  EXPECT_EQ(wall::Wall().wallCount, before - 1);
  EXPECT_EQ(wall::Wall().focused, nullptr);
  EXPECT_EQ(wall::Wall().hover, nullptr);
  EXPECT_EQ(PlaylistEntries().back().item, nullptr);
  // The record waits for its worker: still readable, marked as taken out.
  EXPECT_EQ(gone->removed.load(), -1);
  EXPECT_GE(wall::CollectDiscardedItems(), 1);
  EXPECT_EQ(gone->removed.load(), -1);
  gone->busy.fetch_sub(1);
  int waiting = 1;
  for (int i = 0; i < testtime::Ms(500) && waiting > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waiting = wall::CollectDiscardedItems();
  }
  EXPECT_EQ(waiting, 0);

  ASSERT_TRUE(SaveMyVideos(Folder()));
  EXPECT_EQ(OnDisk().categories.at(0).clipCount, 1);
}

}  // namespace

TEST_F(MyVideos, DeletedCategoryTakesItsClipsAndTheRowsBehindMoveUp) {
  WriteAll(tmp.path + "favoriten.dat", Fixture("favoriten.dat"));
  LoadMyVideos(Folder());
  std::vector<std::vector<Text>> sent;
  SendCategories = [&sent](const std::vector<Text>& n) { sent.push_back(n); };
  const std::vector<Text> before = CategoryNames();
  ASSERT_EQ(before.size(), 4u);
  auto music = ClipsOf(0);
  ASSERT_EQ(music.size(), 2u);
  auto third = ClipsOf(2);
  ASSERT_FALSE(third.empty());
  wall::Wall().view = 1;
  wall::RebuildWallList();
  wall::WallItem* stuck = const_cast<wall::WallItem*>(music[0]);
  wall::Wall().focused = stuck;
  // A preview worker that never finishes on one of the clips: the removal goes on after the
  // bounded wait and the record stays parked for the worker.
  stuck->busy.fetch_add(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(DispatchMyVideosCommand(Folder(), u"deletecategory", u"Music", 0));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(waited.count(), kDeleteWaitMs);

  const std::vector<Text> after{before[1], before[2], before[3]};
  EXPECT_EQ(CategoryNames(), after);
  EXPECT_EQ(Names(OnDisk()), after);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], after);
  EXPECT_EQ(DownloadCategory(), 0);
  EXPECT_EQ(wall::Wall().categoryLabels.size(), 3u);
  EXPECT_EQ(wall::Wall().focused, nullptr);
  EXPECT_EQ(wall::Wall().wallCount, int(wall::Clips().size()));
  // Rows move up: the third category is now the second, its clips with it; only the last
  // category keeps the "last" mark.
  const float rowHeight = float(wall::Wall().rowHeight);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Categories()[size_t(i)].rowIndex, i);
    EXPECT_FLOAT_EQ(wall::Wall().categoryLabels[size_t(i)].row, float(i) * rowHeight + kLabelOffset);
    EXPECT_EQ(Categories()[size_t(i)].record.lastFlag, i == 2 ? 1 : 0);
  }
  EXPECT_EQ(ClipsOf(1), third);
  for (const wall::WallItem* c : third) {
    EXPECT_EQ(c->stored.category, 1);
    EXPECT_FLOAT_EQ(c->targetRow, rowHeight + float(c->resultIndex % 2) * 1.2f);
  }
  EXPECT_EQ(OnDisk().clips.size(), wall::Clips().size());

  EXPECT_EQ(stuck->removed.load(), -1);
  EXPECT_GE(wall::CollectDiscardedItems(), 1);
  stuck->busy.fetch_sub(1);
  EXPECT_EQ(wall::CollectDiscardedItems(), 0);

  // Unknown names change nothing; the download category itself can go and comes back when a
  // download arrives.
  EXPECT_TRUE(DispatchMyVideosCommand(Folder(), u"deletecategory", u"No such", 0));
  EXPECT_EQ(CategoryNames(), after);
  EXPECT_TRUE(DeleteCategory(0));
  EXPECT_FALSE(DeleteCategory(5));
  EXPECT_EQ(DownloadCategory(), -1);
  const Text fs(1, v2::kFieldSeparator);
  EXPECT_TRUE(DispatchMyVideosCommand(Folder(), u"adddownload", u"/tmp/dl/b.mp4" + fs + u"Back" + fs, 0));
  EXPECT_EQ(CategoryNames().back(), u"Downloads");
  SendCategories = [](const std::vector<Text>& n) { v2::SendCategoryList(n); };
}

namespace {

// The main process found the screens unusable: what the user keeps goes to disk before the
// manager's screen is made again at the size the desktop needs.
TEST_F(MyVideos, ScreenLossSavesTheFavouritesAndReopensTheScreen) {
  WriteAll(tmp.path + "favoriten.dat", Fixture("favoriten.dat"));
  LoadMyVideos(Folder());
  std::filesystem::remove(tmp.path + "favoriten.dat");
  v2::State().dataFolder = Folder();
  v2::VM().windowId = 0;  // offscreen
  screen::CloseScreen();
  ASSERT_TRUE(screen::OpenOffscreen(50, 50));
  v2::DispatchVideoManagerCommand(u"directxfail", u"");
  EXPECT_EQ(Names(OnDisk()), CategoryNames());
  EXPECT_GE(screen::ScreenWidth(), 1940);
  EXPECT_GE(screen::ScreenHeight(), 1100);
  EXPECT_TRUE(v2::VM().redraw);
  screen::CloseScreen();
  v2::State().dataFolder.clear();
}

TEST(ManagerScreen, SizeFollowsTheDesktopAndFallsBackToSmallerSquares) {
  struct Case {
    int dw, dh, w, h;
  } cases[] = {{0, 0, 1940, 1100}, {1280, 1024, 1940, 1100}, {2560, 1440, 2580, 1460}, {1920, 2160, 1940, 2180}};
  for (const Case& c : cases) {
    v2::ui::ManagerScreenSize s = v2::ui::ManagerScreenFor(c.dw, c.dh);
    EXPECT_EQ(s.width, c.w) << c.dw;
    EXPECT_EQ(s.height, c.h) << c.dh;
  }
  screen::SetScreenSizeLimit(1510, 1510);
  ASSERT_TRUE(v2::ui::ReopenManagerScreen(0, 1920, 1080));
  EXPECT_EQ(screen::ScreenWidth(), 1500);  // 2000 down in steps of 20
  screen::SetScreenSizeLimit(600, 600);
  EXPECT_FALSE(v2::ui::ReopenManagerScreen(0, 1920, 1080));
  EXPECT_FALSE(screen::IsScreenOpen());
  screen::SetScreenSizeLimit(0, 0);
}

}  // namespace
