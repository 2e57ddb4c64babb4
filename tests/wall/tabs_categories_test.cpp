/*
 * Drives categories, their clips, the playlist and saved favourites inside one process, with a
 * real wall but no program window or second process. Tests go through global state: category
 * numbers index Categories(), clips live in the wall's list, and playlist entries point at them or
 * at tiles of their own. Adding or loading changes those lists at once, while wall membership is
 * read after RebuildWallList and fetched titles after UpdateVideoWall. Since the state outlives a
 * test, the fixture clears it before and after each one and catches outgoing commands in a list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wall/wall_support.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/wall/tabs_categories.h"

using namespace tabs;
using txt::Text;

namespace {

// Commands caught since SetUp, text only; the number passed with each is dropped. It is global
// because the lambda that fills it captures nothing.
std::vector<Text> g_sent;

class Tabs : public ::testing::Test {
 protected:
  void SetUp() override {
    wallt::FreshWall();
    ResetCategories();
    g_sent.clear();
    // The view is copied into a Text, so the list stays valid after the sender's buffer is gone.
    SendCommand = [](txt::View t, int) { g_sent.emplace_back(t); };
  }
  // Categories hold caption sprites, so they are reset before the sprites themselves are freed.
  void TearDown() override {
    ResetCategories();
    wall::ResetWall();
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
  }
};

TEST_F(Tabs, UniqueNamesAndTheNewCategoryDialog) {
  std::vector<Text> known = {u"Music", u"Music (2)", u"Films"};
  EXPECT_EQ(v2::playlist::UniqueCategoryName(u"Films", known), u"Films (2)");
  // Numbering goes on to the first free one: "Music" and "Music (2)" are both taken, which gives
  // 3.
  EXPECT_EQ(v2::playlist::UniqueCategoryName(u"Music", known), u"Music (3)");
  EXPECT_EQ(v2::playlist::UniqueCategoryName(u"News", known), u"News");
  // Outer spaces and control characters go first, leaving "Music", and only then is the name made
  // unique. The order matters: the raw text matches no known name and would get no number.
  EXPECT_EQ(AskNewCategoryName(known, [] { return Text(u"  Mu\x01sic\x04 "); }), u"Music (3)");
  ASSERT_EQ(g_sent.size(), 1u);
  // \x01 parts the command word from its argument, so a name that kept its own \x01 would be cut
  // there.
  EXPECT_EQ(g_sent[0], u"newcategory\x01Music (3)");
  // The caller's list grows with the new name, so the next question already counts it as taken.
  EXPECT_EQ(known.back(), u"Music (3)");
  EXPECT_EQ(AskNewCategoryName(known, [] { return Text(u"   "); }), u"");
  EXPECT_EQ(AskNewCategoryName(known, nullptr), u"");
  EXPECT_EQ(g_sent.size(), 1u) << "a cancelled or empty name sends nothing";
}

TEST_F(Tabs, ClipsFillTheirCategoryRowsColumnByColumn) {
  int downloads = NewCategory(u"Downloads", 0, 1);
  DownloadCategory() = downloads;
  int music = NewCategory(u"Music", 1, 0);
  ASSERT_EQ(music, 1);
  const float H = float(wall::Wall().rowHeight);
  std::vector<wall::WallItem*> clips;
  for (int i = 0; i < 4; ++i) clips.push_back(LoadCategoryFolder(u"http://example.invalid/v" + txt::Str(int64_t(i)), music));
  // Two rows to a column: clip i stands in column i / 2, and odd clips sit 1.2 lower. Clip 3 gets
  // column 1 and row H + 1.2.
  const float want[4][2] = {{0, H}, {0, H + 1.2f}, {1, H}, {1, H + 1.2f}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(clips[size_t(i)]);
    EXPECT_EQ(clips[size_t(i)]->column, want[i][0]) << i;
    EXPECT_FLOAT_EQ(clips[size_t(i)]->row, want[i][1]) << i;
    // Row and target agree from the start, so a new clip has no way to go up or down; only its
    // depth begins at the far end.
    EXPECT_EQ(clips[size_t(i)]->targetRow, clips[size_t(i)]->row);
    EXPECT_EQ(clips[size_t(i)]->resultIndex, i);
    EXPECT_EQ(clips[size_t(i)]->status, v2::kClipStatusNew);
    EXPECT_EQ(clips[size_t(i)]->depth, wall::Wall().farDepth);
    EXPECT_EQ(clips[size_t(i)]->mirrorWanted, i % 2) << "the last row mirrors its lower tiles";
  }
  EXPECT_EQ(Categories()[1].record.clipCount, 4);
  EXPECT_FLOAT_EQ(Categories()[1].labelRow, H + kLabelOffset);
  EXPECT_EQ(LoadCategoryFolder(u"", music), nullptr);
  // A local file takes its file name as the title.
  std::string path = std::string(VIDRELLA_TEST_BIN_DIR) + "/holiday clip.mp4";
  // The stream is a temporary and closes at the end of this statement, so the data is on disk
  // before the clip is loaded.
  std::ofstream(path) << "data";
  wall::WallItem* local = LoadCategoryFolder(txt::FromUtf8(path), downloads);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->info.title, u"holiday clip.mp4");
  // A web address gives no title by itself; it stays empty until information arrives.
  EXPECT_EQ(clips[0]->info.title, u"");
  std::remove(path.c_str());
  // A download entry lands in the download category.
  wall::WallItem* d = AddDownloadEntry(u"Title", u"http://example.invalid/page", u"http://example.invalid/p.jpg");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->category, downloads);
  // The local file above took index 0 in this category, so the download comes second.
  EXPECT_EQ(d->resultIndex, 1);
  EXPECT_EQ(d->preview.url, u"http://example.invalid/p.jpg");
}

TEST_F(Tabs, CategoryCaptionShowsTheClipCountOnlyWhenThereAreClips) {
  EXPECT_EQ(ClipCountText(1), u"1 Clip");
  EXPECT_EQ(ClipCountText(7), u"7 Clips");
  int c = NewCategory(u"Music", 0, 0);
  // Counts pixels that differ from the caption background in a box just right of the name, where
  // the clip count is drawn. The mask drops the top byte, leaving the colour alone to be compared.
  auto countPixels = [&] {
    const Category& cat = Categories()[size_t(c)];
    gfx::StartDrawing(screen::SpriteOutput(cat.captionSprite));
    int n = 0;
    for (int x = cat.nameWidth + 15; x < cat.nameWidth + 90; ++x) {
      for (int y = 5; y < 28; ++y) n += (gfx::Point(x, y) & 0xFFFFFF) != wall::Wall().skin.captionBackground;
    }
    gfx::StopDrawing();
    return n;
  };
  // Shows that the name has a measured width, so the box really starts beyond it.
  EXPECT_GT(Categories()[size_t(c)].nameWidth, 20);
  EXPECT_EQ(countPixels(), 0);
  LoadCategoryFolder(u"http://example.invalid/v", c);
  EXPECT_GT(countPixels(), 10);
  EXPECT_EQ(screen::SpriteKey(Categories()[size_t(c)].captionSprite), wall::Wall().skin.captionBackground);
}

TEST_F(Tabs, AddToCategoryHoldsTheSourceAndPlacesAtOnce) {
  int c = NewCategory(u"Music", 0, 0);
  wall::WallItem* src = wallt::AddResult(0, 0, 0, false);
  src->pageUrl = u"http://example.invalid/watch";
  src->info.title = u"A title";
  src->preview.url = u"http://example.invalid/p.jpg";
  src->portal = 2;
  EXPECT_EQ(AddToCategory(c, nullptr, true), nullptr);
  wall::WallItem* clip = AddToCategory(c, src, true);
  ASSERT_TRUE(clip);
  // The call raises this counter while it copies from the source; it has to be back at 0
  // afterwards.
  EXPECT_EQ(src->removed.load(), 0) << "the hold is lowered again";
  EXPECT_EQ(clip->pageUrl, src->pageUrl);
  EXPECT_EQ(clip->info.title, u"A title");
  EXPECT_EQ(clip->preview.url, src->preview.url);
  EXPECT_EQ(clip->portal, 2);
  ASSERT_TRUE(clip->quad);
  // With the last argument true the clip starts at the near depth, unlike the far start of
  // LoadCategoryFolder.
  EXPECT_EQ(clip->depth, float(wall::Wall().nearDepth)) << "shown in its cell without flying in";
  EXPECT_NE(clip->quad->screen[0][0], 0);
  EXPECT_EQ(Categories()[size_t(c)].record.clipCount, 1);
}

TEST_F(Tabs, PlaylistBecomesAUniquelyNamedCategory) {
  // Takes the name in advance, so the playlist's category has to become "Mix (2)".
  NewCategory(u"Mix", 0, 0);
  for (int i = 0; i < 3; ++i) {
    wall::WallItem* r = wallt::AddResult(0, i, 0, false);
    r->pageUrl = u"http://example.invalid/" + txt::Str(int64_t(i));
    OpenTabView(r, 0);
  }
  ASSERT_EQ(PlaylistEntries().size(), 3u);
  EXPECT_TRUE(PlaylistRedraw());
  // Scrolled away from the top, so that the 0 checked further down can only come from a reset.
  v2::ui::Panel().scroll = v2::ui::Panel().scrollTarget = -105;
  AddPlaylistToMyVideos(u"Mix");
  ASSERT_EQ(Categories().size(), 2u);
  EXPECT_EQ(Categories()[1].record.name, u"Mix (2)");
  EXPECT_EQ(Categories()[1].record.clipCount, 3);
  int i = 0;
  for (auto& up : wall::Clips()) {
    // Clips of every category share this list; the ones wanted must still come in the order of the
    // playlist.
    if (up->category != 1) continue;
    EXPECT_EQ(up->pageUrl, u"http://example.invalid/" + txt::Str(int64_t(i)));
    EXPECT_EQ(up->mirrorWanted, 1);
    ++i;
  }
  // Without this count the loop would pass even if it had found no clip at all.
  EXPECT_EQ(i, 3);
  // The playlist now shows the new category's clips from its top, in their order.
  ASSERT_EQ(PlaylistEntries().size(), 3u);
  for (size_t n = 0; n < 3; ++n) {
    ASSERT_NE(PlaylistEntries()[n].item, nullptr);
    EXPECT_EQ(PlaylistEntries()[n].item->category, 1);
    EXPECT_EQ(PlaylistEntries()[n].view, 1);
    EXPECT_EQ(PlaylistEntries()[n].tile->pageUrl, u"http://example.invalid/" + txt::Str(int64_t(n)));
  }
  EXPECT_EQ(v2::ui::Panel().scrollTarget, 0);
  EXPECT_EQ(Categories()[1].record.clipCount, 3) << "the entries were added to the category again";
  AddPlaylistToMyVideos(u"  ");
  // A name of spaces only is replaced by a fixed one, where the new-category question would give
  // up.
  EXPECT_EQ(Categories()[2].record.name, u"(Unnamed)");
}

TEST_F(Tabs, WallListShowsTheCurrentTabsFirstHundredAndEnabledPortals) {
  wall::WallState& w = wall::Wall();
  for (int i = 0; i < 150; ++i) wallt::AddResult(0, i, 0, false);
  wall::WallItem* other = wallt::AddResult(1, 0, 0, false);
  other->tab = 2;
  wall::WallItem* hidden = wallt::AddResult(1, 1, 0, false);
  hidden->hidden = 1;
  // Three results that each fail for another reason: a different tab, the hidden mark, a disabled
  // portal.
  wall::WallItem* off = wallt::AddResult(3, 0, 0, false);
  w.disabledPortals = {3};
  wall::RebuildWallList();
  // Indexes 0 to 99 of the 150 are shown; at two to a column the last one stands in column 99 / 2
  // = 49.
  EXPECT_EQ(w.wallCount, 100);
  EXPECT_EQ(w.largestIndex, 99);
  EXPECT_EQ(w.largestColumn, 49);
  w.allResults = true;
  wall::RebuildWallList();
  EXPECT_EQ(w.wallCount, 150);
  w.disabledPortals.clear();
  wall::RebuildWallList();
  // Enabling portal 3 adds its single result; the hidden one and the other tab's stay out even
  // with the limit lifted.
  EXPECT_EQ(w.wallCount, 151);
  EXPECT_TRUE(wall::FindElement(off));
  EXPECT_FALSE(wall::FindElement(other));
  EXPECT_FALSE(wall::FindElement(hidden));
}

TEST_F(Tabs, ClipInformationIsFetchedByABoundedPool) {
  // Static, so the lambda needs no capture and worker threads never touch a variable that has gone
  // out of scope.
  static std::atomic<int> running{0}, peak{0}, calls{0};
  running = peak = calls = 0;
  wall::FetchInformation = [](const Text& url) {
    int now = ++running;
    int p = peak.load();
    // Keeps the highest value seen. A failed exchange reloads p: with now 3 and p 2, if another
    // thread has just stored 4, p becomes 4 and the loop ends.
    while (now > p && !peak.compare_exchange_weak(p, now)) {
    }
    ++calls;
    // Holds each call open long enough for calls to overlap; otherwise the peak would say little
    // about the limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    // One field of the answer: \x02 parts its name from its value and \x01 ends it.
    return Text(u"name\x02Info for ") + url + Text(u"\x01");
  };
  int c = NewCategory(u"Music", 0, 0);
  std::vector<wall::WallItem*> clips;
  for (int i = 0; i < 12; ++i) clips.push_back(LoadCategoryFolder(u"http://example.invalid/" + txt::Str(int64_t(i)), c));
  wall::Wall().view = 1;
  wall::RebuildWallList();
  EXPECT_EQ(wall::Wall().wallCount, 12);
  EXPECT_LE(wall::RunningInfoThreads(), wall::kInfoThreads);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stops after ten seconds, so a stalled queue fails the count below and does not hang the test.
  while (calls.load() < 12 && std::chrono::steady_clock::now() < end) {
    wall::PumpInfoQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A call is counted before its sleep, so the twelfth may still be running here. The pump after
  // the wait takes in the last answers.
  ASSERT_TRUE(wall::WaitForPreviewWorkers(5000));
  wall::PumpInfoQueue();
  EXPECT_EQ(calls.load(), 12);
  EXPECT_LE(peak.load(), wall::kInfoThreads);
  EXPECT_EQ(clips[3]->info.infoState, 2);
  // The wall's per-frame step parses it.
  wall::UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(clips[3]->info.title, u"Info for http://example.invalid/3");
  // Asked once only.
  wall::RebuildWallList();
  ASSERT_TRUE(wall::WaitForPreviewWorkers(5000));
  EXPECT_EQ(calls.load(), 12);
  wall::FetchInformation = [](const Text&) { return Text(); };
}

TEST_F(Tabs, FavouritesGoInAndComeBackOut) {
  v2::Favourites fav;
  fav.categories.push_back(v2::CategoryRecord{u"Downloads", 1, 0, 0});
  fav.categories.push_back(v2::CategoryRecord{u"Music", 0, 1, 0});
  for (int i = 0; i < 3; ++i) {
    v2::ClipItem c;
    c.pageUrl = u"http://example.invalid/" + txt::Str(int64_t(i));
    c.title = u"Clip " + txt::Str(int64_t(i));
    c.previewUrl = u"http://example.invalid/p" + txt::Str(int64_t(i)) + u".jpg";
    // Clip 0 goes to Downloads, clips 1 and 2 to Music, hence the count of 2 below.
    c.category = i == 0 ? 0 : 1;
    c.extraText = u"x";
    fav.clips.push_back(c);
  }
  LoadFavourites(fav);
  EXPECT_EQ(DownloadCategory(), 0);
  ASSERT_EQ(Categories().size(), 2u);
  EXPECT_EQ(Categories()[1].record.clipCount, 2);
  v2::Favourites out = SaveFavourites();
  // Clips are compared by position, so saving has to keep the order in which they were loaded.
  ASSERT_EQ(out.clips.size(), 3u);
  EXPECT_EQ(out.categories[1].name, u"Music");
  EXPECT_EQ(out.categories[1].clipCount, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.clips[size_t(i)].pageUrl, fav.clips[size_t(i)].pageUrl);
    EXPECT_EQ(out.clips[size_t(i)].title, fav.clips[size_t(i)].title);
    EXPECT_EQ(out.clips[size_t(i)].previewUrl, fav.clips[size_t(i)].previewUrl);
    EXPECT_EQ(out.clips[size_t(i)].category, fav.clips[size_t(i)].category);
    EXPECT_EQ(out.clips[size_t(i)].extraText, u"x");
  }
}

}  // namespace

namespace {

TEST_F(Tabs, AnAddressToPlayBecomesTheFocusedTile) {
  auto fetch = wall::FetchInformation;
  wall::FetchInformation = [](const Text&) { return Text(); };
  wall::WallState& w = wall::Wall();
  // Result view: a text entry of its own, shown alone in the middle of the wall.
  ResetWallTiles(u"  http://127.0.0.1:1/v/9  ");
  ASSERT_EQ(PlaylistEntries().size(), 1u);
  EXPECT_EQ(PlaylistEntries()[0].textEntry, 1);
  EXPECT_EQ(PlaylistEntries()[0].tile->pageUrl, u"http://127.0.0.1:1/v/9");
  // The playlist entry owns this tile and the wall only points at it.
  EXPECT_EQ(w.focused, PlaylistEntries()[0].tile.get());
  EXPECT_EQ(w.zoomMode, 2);
  EXPECT_EQ(w.zoomStartTick, 0);

  // Category view with a playlist category: the address becomes a clip there, focused in its cell.
  const int c = NewCategory(u"Playlist", 0, 0);
  // Returns a reference, so assigning here chooses the category that receives addresses to play.
  PlaylistCategory() = c;
  w.view = 1;
  wall::RebuildWallList();
  ResetWallTiles(u"http://127.0.0.1:1/v/10");
  // The playlist shows the playlist category's clips afresh: the text entry of the result view
  // is gone.
  ASSERT_EQ(PlaylistEntries().size(), 1u);
  wall::WallItem* clip = PlaylistEntries()[0].item;
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->category, c);
  EXPECT_EQ(PlaylistEntries()[0].view, 1);
  EXPECT_EQ(w.focused, clip);
  ASSERT_NE(wall::FindElement(clip), nullptr);
  // An address of spaces only is ignored and the playlist keeps its one clip.
  ResetWallTiles(u"   ");
  EXPECT_EQ(PlaylistEntries().size(), 1u);

  // A clip shown again: the playlist is made anew from its category and its element is focused
  // as a new one; a tile that is not on the wall changes nothing.
  wall::DropFocus();
  wall::WallItem stray;
  RefreshWallForClip(nullptr);
  RefreshWallForClip(&stray);
  ASSERT_EQ(PlaylistEntries().size(), 1u);
  // Cleared by hand, so a 1 afterwards proves that the entry was made again and not merely left in
  // place.
  PlaylistEntries()[0].isNew = 0;
  RefreshWallForClip(clip);
  ASSERT_EQ(PlaylistEntries().size(), 1u);
  EXPECT_EQ(PlaylistEntries()[0].isNew, 1);
  EXPECT_EQ(PlaylistEntries()[0].item, clip);
  EXPECT_EQ(wall::FindElement(clip)->isNew, 1);
  EXPECT_EQ(w.focused, clip);
  EXPECT_TRUE(wall::WaitForPreviewWorkers(5000));
  wall::FetchInformation = fetch;
}

}  // namespace
