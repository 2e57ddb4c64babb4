// Geometry rules of the first-generation windows, without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gfx/images.h"
#include "platform/gfx/draw.h"
#include "platform/text/text.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/player/playlist_view.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/window/window_chrome.h"

namespace {

namespace fs = std::filesystem;

TEST(WindowRules, RectanglesOverlapWhenTheyTouchAndNegativeSizesNormalise) {
  struct Case {
    int r[8];
    int want;
  } cases[] = {
      {{0, 0, 10, 10, 5, 5, 10, 10}, 1},     // plain overlap
      {{0, 0, 10, 10, 10, 0, 10, 10}, 1},    // shared vertical edge
      {{0, 0, 10, 10, 0, 10, 10, 10}, 1},    // shared horizontal edge
      {{0, 0, 10, 10, 11, 0, 10, 10}, 0},    // one pixel apart
      {{0, 0, 10, 10, 0, 11, 10, 10}, 0},
      {{20, 0, -10, 10, 10, 0, 5, 5}, 1},    // negative width: spans 10..20
      {{20, 0, -10, 10, 0, 0, 9, 5}, 0},     // ends at 9, the normalised one starts at 10
      {{0, 20, 5, -10, 0, 0, 5, 9}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(v1::RectsOverlap(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]), c.want)
        << c.r[0] << "," << c.r[1] << "," << c.r[2] << "," << c.r[3] << " / " << c.r[4] << "," << c.r[5];
}

TEST(WindowRules, RoundToNearestTakesTheFloorOnATie) {
  EXPECT_EQ(v1::RoundToNearest(2.5), 2);
  EXPECT_EQ(v1::RoundToNearest(2.6), 3);
  EXPECT_EQ(v1::RoundToNearest(2.4), 2);
  EXPECT_EQ(v1::RoundToNearest(-2.5), -3);
  EXPECT_EQ(v1::RoundToNearest(7.0), 7);
}

TEST(WindowRules, BorderZonesWithCornersFirst) {
  const int w = 400, h = 300;
  struct Case {
    int x, y, zone;
  } cases[] = {
      {0, 150, 0}, {8, 150, 0}, {400, 150, 1}, {392, 150, 1}, {200, 0, 2}, {200, 300, 3},
      {0, 0, 4},   {8, 8, 0},   {400, 0, 5},   {0, 300, 6},   {400, 300, 7}, {5, 295, 6},
      {200, 150, -1}, {9, 150, -1}, {200, 9, -1}, {391, 291, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(v1::BorderZone(c.x, c.y, w, h), c.zone) << c.x << "," << c.y;
}

TEST(WindowRules, ResizeStopsAtTheLimits) {
  v1::SizeLimits main;
  main.minWidth = 713;
  main.minHeight = 360;
  main.maxWidth = 1600;
  main.maxHeight = 1000;
  main.maxTop = 950;
  const gui::Rect start{100, 100, 800, 600};
  // Left edge dragged far right: the width stops at the design width, the right edge stays.
  gui::Rect r = v1::ResizedRect(start, 500, 0, 0, main);
  EXPECT_EQ(r.width, 713);
  EXPECT_EQ(r.x + r.width, 900);
  // Bottom edge dragged far up: the height stops at 360.
  r = v1::ResizedRect(start, 0, -500, 3, main);
  EXPECT_EQ(r.height, 360);
  EXPECT_EQ(r.y, 100);
  // Bottom-right corner outwards: both follow, capped at the desktop.
  r = v1::ResizedRect(start, 50, 40, 7, main);
  EXPECT_EQ(r.width, 850);
  EXPECT_EQ(r.height, 640);
  r = v1::ResizedRect(start, 5000, 5000, 7, main);
  EXPECT_EQ(r.width, 1600);
  EXPECT_EQ(r.height, 1000);
  // Top edge: follows the mouse, the bottom stays.
  r = v1::ResizedRect(start, 0, -30, 2, main);
  EXPECT_EQ(r.y, 70);
  EXPECT_EQ(r.y + r.height, 700);
  // Right edge only changes the width.
  r = v1::ResizedRect(start, -20, 99, 1, main);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 100);
  EXPECT_EQ(r.width, 780);
  EXPECT_EQ(r.height, 600);
}

TEST(WindowRules, DraggingDownStopsTenAboveTheWorkAreaBottom) {
  const gui::Rect start{100, 100, 500, 400};
  const int maxTop = 1000 - 10;
  EXPECT_EQ(v1::DraggedRect(start, 30, 40, maxTop).y, 140);
  EXPECT_EQ(v1::DraggedRect(start, 30, 40, maxTop).x, 130);
  EXPECT_EQ(v1::DraggedRect(start, 0, 5000, maxTop).y, maxTop);
}

TEST(WindowRules, MainLayoutFollowsTheWindowSize) {
  v1::MainSkinMetrics skin;
  skin.leftSlice = 7;
  skin.rightSlice = 8;  // (7 + 8) / 2 = 7.5 rounds to 8 (ties to even)
  v1::MainLayout l = v1::ComputeMainLayout(skin, 1000, 800);
  EXPECT_EQ(l.border, 8);
  EXPECT_EQ(l.designWidth, 719);
  EXPECT_EQ(l.panelWidth, 1000 - 11 - 6);
  EXPECT_EQ(l.panelHeight, 800 - 105 - 46);
  EXPECT_EQ(l.listHeight, 649 - 40);
  EXPECT_EQ(l.enlargedWidth, 983 - 33);
  EXPECT_EQ(l.enlargedPerRow, (950 - 94) / 113);
  EXPECT_EQ(l.rows, (609 - 60) / 115);
  EXPECT_EQ(l.portalColumns, (983 - 113) / 117);
  EXPECT_EQ(l.tabWidth, 167);
  // A short window still has a list 528 high.
  EXPECT_EQ(v1::ComputeMainLayout(skin, 719, 400).listHeight, 528);
  // Right-hand controls keep their distance to the right edge.
  EXPECT_EQ(v1::RightAnchored(600, 719, 719), 600);
  EXPECT_EQ(v1::RightAnchored(600, 1019, 719), 900);
}

TEST(WindowRules, QuestionBoxSizes) {
  v1::QuestionGeometry one = v1::QuestionBoxGeometry(1, 100, false);
  EXPECT_EQ(one.width, 300);
  EXPECT_EQ(one.height, 140);
  EXPECT_EQ(one.textX, 150 - 50);
  EXPECT_EQ(one.buttonY, 106);
  v1::QuestionGeometry two = v1::QuestionBoxGeometry(2, 400, true);
  EXPECT_EQ(two.width, 470);
  EXPECT_EQ(two.height, 175);
  EXPECT_EQ(two.checkY, 110);
  EXPECT_EQ(two.textY, 65);  // (155 - 75) / 2 - 15 + 40
  // Ties round to even: half of 101 is 50.5 -> 50.
  EXPECT_EQ(v1::QuestionBoxGeometry(1, 101, false).textX, 150 - 50);
}

TEST(WindowRules, HelpFallsBackToEnglishWhenThePageIsMissingOrEmpty) {
  const fs::path root = fs::temp_directory_path() / ("v1windows-help-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "lang/VDLH-en-us");
  fs::create_directories(root / "lang/VDLH-fr-fr");
  std::ofstream(root / "lang/VDLH-en-us/Settings.htm") << "<html></html>";
  std::ofstream(root / "lang/VDLH-fr-fr/Settings.htm") << "<html></html>";
  std::ofstream(root / "lang/VDLH-fr-fr/index.htm");  // empty
  const txt::Text folder = txt::FromUtf8(root.string() + "/");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 2), folder + u"lang/VDLH-fr-fr/Settings.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"de-de", 2), folder + u"lang/VDLH-en-us/Settings.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 3), folder + u"lang/VDLH-en-us/index.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 0), folder + u"lang/VDLH-en-us/OnlineVideo.htm");
  EXPECT_EQ(v1::HelpTopicPath(folder, u"fr-fr", 1), folder + u"lang/VDLH-en-us/MyVideos.htm");
  fs::remove_all(root);
}

TEST(WindowRules, PlaylistStepsWrapAround) {
  EXPECT_EQ(v1::StepPlaylistIndex(1, 5, -1), 5);
  EXPECT_EQ(v1::StepPlaylistIndex(5, 5, 1), 1);
  EXPECT_EQ(v1::StepPlaylistIndex(3, 5, 1), 4);
  EXPECT_EQ(v1::StepPlaylistIndex(3, 5, -1), 2);
  EXPECT_EQ(v1::StepPlaylistIndex(1, 0, 1), 0);
}

TEST(WindowRules, RegionRunsOfAMaskPicture) {
  const int img = gfx::CreateImage(gfx::kAny, 6, 3, gfx::Rgb(255, 0, 255));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(img)));
  gfx::Box(1, 0, 2, 1, gfx::Rgb(10, 10, 10));   // row 0: run 1..2
  gfx::Box(4, 0, 2, 1, gfx::Rgb(20, 20, 20));   // row 0: run 4..5 reaching the row's end
  gfx::Box(0, 2, 6, 1, gfx::Rgb(30, 30, 30));   // row 2: the whole row
  gfx::StopDrawing();
  const std::vector<gui::Rect> runs = v1::RegionFromBitmapMask(img, 0, 1);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].x, 1);
  EXPECT_EQ(runs[0].width, 2);
  EXPECT_EQ(runs[1].x, 4);
  EXPECT_EQ(runs[1].width, 2);
  EXPECT_EQ(runs[2].y, 2);
  EXPECT_EQ(runs[2].width, 6);
  // Every pixel the key colour, or no picture at all: no region.
  const int flat = gfx::CreateImage(gfx::kAny, 4, 4, gfx::Rgb(255, 0, 255));
  EXPECT_TRUE(v1::RegionFromBitmapMask(flat, 0, 0).empty());
  EXPECT_TRUE(v1::RegionFromBitmapMask(987654, 0, 0).empty());
  gfx::FreeImage(img);
  gfx::FreeImage(flat);
}

}  // namespace

namespace {

// A measure of ten pixels a character, so that the limits of the tiles are easy to reach.
int TenEach(txt::View t) { return static_cast<int>(t.size()) * 10; }

TEST(TileRules, TextsThatDoNotFitAreShortened) {
  // "12345678" is 80 wide: it keeps all but its last six characters and gets the million word.
  EXPECT_EQ(v1::ShortenPlayCount(u"12345678", TenEach), u"12 " + v1::T("VDL_Million"));
  EXPECT_EQ(v1::ShortenPlayCount(u"1234", TenEach), u"1234");
  // A title that fits keeps its stars; a longer one loses them before it is cut.
  EXPECT_EQ(v1::FitTileTitle(u" \u2605Top\u2605 ", TenEach), u"\u2605Top\u2605");
  const txt::Text cut = v1::FitTileTitle(u"\u2605\u2605 A very long title", TenEach);
  EXPECT_EQ(cut.find(u'\u2605'), txt::Text::npos);
  EXPECT_TRUE(txt::EndsWith(cut, u"..."));
  EXPECT_LT(TenEach(cut), 101);
  EXPECT_EQ(cut, u"A very...");
}

TEST(TileRules, RatingBarHeaderAndWheel) {
  EXPECT_EQ(v1::RatingBarWidth(100), 34);
  EXPECT_EQ(v1::RatingBarWidth(50), 17);
  EXPECT_EQ(v1::RatingBarWidth(0), 0);
  EXPECT_EQ(v1::WheelStep(-120), -30);  // the position minus the step: 30 further down
  EXPECT_EQ(v1::WheelStep(240), 60);
  EXPECT_EQ(v1::WheelStep(60), 0);
  const txt::Text header = v1::ResultsHeaderText(u"owls", 1, 19, 57);
  EXPECT_TRUE(txt::EndsWith(header, u"\"owls\": 1 - 20 " + v1::T("VDL_of") + u" 57")) << txt::ToUtf8(header);
  EXPECT_TRUE(txt::EndsWith(v1::ResultsHeaderText(u"x", 0, 0, 0), u"\"x\": 0 - 0 " + v1::T("VDL_of") + u" 0"));
  EXPECT_EQ(v1::ResultsStatusText(0), u"");
  EXPECT_EQ(v1::ResultsStatusText(1), u"1 " + v1::T("VDL_Clip"));
  EXPECT_EQ(v1::ResultsStatusText(7), u"7 " + v1::T("VDL_Clips"));
}

TEST(TileRules, WheelOnTheCategoryListStaysWithinItsRows) {
  // 20 rows of 28 pixels in a window 300 high: the last rows may rise to 45 above its bottom.
  struct Case {
    float offset;
    int step;
    float expected;
  } cases[] = {
      {0, 30, 0},       // nothing above to scroll to
      {20, 30, 0},      // up, not past the top
      {100, 30, 70},    // up one step
      {0, -30, 30},     // down one step
      {290, -30, 305},  // down, not past the last rows (560 - 255)
      {305, -30, 305},  // already at the end
      {50, 0, 50},      // no step
  };
  for (const Case& c : cases)
    EXPECT_EQ(v1::WheelCategoryScroll(c.offset, c.step, 560, 300), c.expected) << c.offset << " " << c.step;
  // A list that fits its window does not scroll down at all.
  EXPECT_EQ(v1::WheelCategoryScroll(0, -30, 200, 300), 0);
}

TEST(TileRules, HighlightedTitleBoxStaysInsideItsControl) {
  EXPECT_EQ(v1::HoverBoxLeft(200, 60, 800), 222);   // centred on the tile
  EXPECT_EQ(v1::HoverBoxLeft(0, 200, 800), 0);      // not left of the control
  EXPECT_EQ(v1::HoverBoxLeft(700, 200, 800), 596);  // moved left to end inside it
}

TEST(TileRules, TileDrawingPixels) {
  v1::LoadUiFonts();
  v1::P().settings.showRating = 1;
  v1::P().settings.showLength = 1;
  v1::ResultItem item;
  item.number = 100;
  item.text = u"-1";
  item.previewState = -1;
  const int page = gfx::CreateImage(gfx::kAny, 120, 110, gfx::Rgb(1, 2, 3));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(page)));
  v1::DrawListLine(&item, 0, 0, false);
  const gfx::Colour rating = v1::Colours().rating, back = v1::Colours().ratingBack;
  // A rating of 100: the bar is 34 wide (67..100), its box ends at 100.
  EXPECT_EQ(gfx::Point(68, 71) & 0xffffff, rating & 0xffffff);
  EXPECT_EQ(gfx::Point(99, 71) & 0xffffff, rating & 0xffffff);
  // No duration label for "-1": the tile's background stays where its box would be.
  EXPECT_EQ(gfx::Point(52, 10) & 0xffffff, v1::Colours().background & 0xffffff);
  gfx::StopDrawing();
  item.number = 0;
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(page)));
  v1::DrawListLine(&item, 0, 0, false);
  EXPECT_NE(gfx::Point(80, 71) & 0xffffff, back & 0xffffff);  // no rating box at all
  EXPECT_NE(gfx::Point(80, 71) & 0xffffff, rating & 0xffffff);
  gfx::StopDrawing();
  gfx::FreeImage(page);
}

TEST(TileRules, BorderedScalingKeepsCornersAndStretchesTheInside) {
  // A 20 x 20 source: 5-pixel red border, green inside.
  const int source = gfx::CreateImage(gfx::kAny, 20, 20, gfx::Rgb(255, 0, 0));
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(source)));
  gfx::Box(5, 5, 10, 10, gfx::Rgb(0, 255, 0));
  gfx::StopDrawing();
  const int target = gfx::CreateImage(gfx::kAny, 100, 60, gfx::Rgb(0, 0, 0));
  v1::DrawBorderedImage(target, source, 100, 60, 5, 5);
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(target)));
  EXPECT_EQ(gfx::Point(2, 2) & 0xffffff, gfx::Rgb(255, 0, 0));
  EXPECT_EQ(gfx::Point(97, 57) & 0xffffff, gfx::Rgb(255, 0, 0));
  EXPECT_EQ(gfx::Point(50, 2) & 0xffffff, gfx::Rgb(255, 0, 0));    // top edge
  EXPECT_EQ(gfx::Point(2, 30) & 0xffffff, gfx::Rgb(255, 0, 0));    // left edge
  EXPECT_EQ(gfx::Point(12, 12) & 0xffffff, gfx::Rgb(0, 255, 0));   // the inside maps onto the inside
  EXPECT_EQ(gfx::Point(87, 47) & 0xffffff, gfx::Rgb(0, 255, 0));
  EXPECT_EQ(gfx::Point(50, 30) & 0xffffff, gfx::Rgb(0, 255, 0));
  gfx::StopDrawing();
  gfx::FreeImage(source);
  gfx::FreeImage(target);
}

}  // namespace

namespace {

struct Favourites {
  v1::FavouritesState f;
  v1::FavouriteCategory* music = nullptr;
  v1::FavouriteCategory* films = nullptr;
  Favourites() {
    f.categories.push_back(std::make_unique<v1::FavouriteCategory>());
    music = f.categories.back().get();
    music->name = u"Music";
    f.categories.push_back(std::make_unique<v1::FavouriteCategory>());
    films = f.categories.back().get();
    films->name = u"Films";
  }
  v1::FavouriteEntry* Add(v1::FavouriteCategory* c, const std::u16string& title, const std::u16string& text = u"") {
    f.entries.push_back(std::make_unique<v1::FavouriteEntry>());
    v1::FavouriteEntry* e = f.entries.back().get();
    e->category = c;
    e->title = title;
    e->text = text;
    e->pageUrl = u"http://127.0.0.1/" + title;
    return e;
  }
};

TEST(PlaylistRules, RowsOfOneCategoryFromTheFirstVisible) {
  Favourites fav;
  fav.Add(fav.music, u"a", u"3:10");
  fav.Add(fav.films, u"x");
  v1::FavouriteEntry* b = fav.Add(fav.music, u"b");
  fav.Add(fav.music, u"c", u"1:00");
  v1::PlaylistState s;
  s.category = fav.music;
  s.currentEntry = b;
  std::vector<v1::PlaylistRow> rows = v1::WalkPlaylist(fav.f, s, 10);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, u"a (3:10)");
  EXPECT_EQ(rows[1].text, u"b");  // no brackets for an empty text
  EXPECT_TRUE(rows[1].current);
  EXPECT_EQ(s.currentIndex, 2);
  EXPECT_EQ(s.entryCount, 3);
  EXPECT_EQ(s.texts[3], u"http://127.0.0.1/c\tc\t1:00");
  s.firstVisible = 2;
  rows = v1::WalkPlaylist(fav.f, s, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].index, 2);
  EXPECT_EQ(v1::VisiblePlaylistRows(440), 20);
}

TEST(PlaylistRules, MoreThanTenThousandEntriesAreShownButOnlyTenThousandKept) {
  Favourites fav;
  for (int i = 0; i < 10005; ++i) fav.Add(fav.music, u"t" + txt::Str(i));
  v1::PlaylistState s;
  s.category = fav.music;
  s.firstVisible = 10003;
  const std::vector<v1::PlaylistRow> rows = v1::WalkPlaylist(fav.f, s, 5);
  EXPECT_EQ(s.entryCount, 10005);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.back().index, 10005);
  EXPECT_EQ(s.entries.size(), 10001u);
  EXPECT_EQ(s.texts[10000], u"http://127.0.0.1/t9999\tt9999\t");
}

TEST(PlaylistRules, StepsStayInTheCategoryAndKeepTheEntryPastTheEnd) {
  v1::FavouritesState& f = v1::Favs();
  f.entries.clear();
  f.categories.clear();
  f.categories.push_back(std::make_unique<v1::FavouriteCategory>());
  f.categories.push_back(std::make_unique<v1::FavouriteCategory>());
  v1::FavouriteCategory* a = f.categories.front().get();
  v1::FavouriteCategory* b = f.categories.back().get();
  std::vector<v1::FavouriteEntry*> e;
  for (v1::FavouriteCategory* c : {a, b, a, b, a}) {
    f.entries.push_back(std::make_unique<v1::FavouriteEntry>());
    f.entries.back()->category = c;
    e.push_back(f.entries.back().get());
  }
  f.currentCategory = a;
  f.currentEntry = e[0];
  v1::StepPlaylistEntry(1);
  EXPECT_EQ(f.currentEntry, e[2]);
  v1::StepPlaylistEntry(1);
  EXPECT_EQ(f.currentEntry, e[4]);
  v1::StepPlaylistEntry(1);  // past the end
  EXPECT_EQ(f.currentEntry, e[4]);
  v1::StepPlaylistEntry(-2);
  EXPECT_EQ(f.currentEntry, e[0]);
  f.entries.clear();
  f.categories.clear();
  f.currentEntry = nullptr;
  f.currentCategory = nullptr;
}

}  // namespace

namespace {

TEST(WindowRules, AdvertisementAreaOfTheTitleBar) {
  // Text placed at x 300, y 40 for a 713 window; the window is 813 wide: the text is at 400.
  EXPECT_TRUE(v1::OverAdvertisement(400, 40, 813, 713, 300, 40));
  EXPECT_TRUE(v1::OverAdvertisement(665, 53, 813, 713, 300, 40));   // end of the long box
  EXPECT_TRUE(v1::OverAdvertisement(738, 58, 813, 713, 300, 40));   // the short box is taller
  EXPECT_FALSE(v1::OverAdvertisement(600, 58, 813, 713, 300, 40));  // below the long box
  EXPECT_FALSE(v1::OverAdvertisement(399 - 1, 40, 813, 713, 300, 40));
  EXPECT_FALSE(v1::OverAdvertisement(500, 20, 813, 713, 300, 40));
}

}  // namespace
