// Favourites of the first generation against real files in a temporary data folder: what
// favoriten.dat gives, what a save writes back, and the category commands.
#include <gtest/gtest.h>

#include "platform/gfx/images.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/settings1_file.h"

namespace v1test {
namespace {

using v1::Favs;

// Adds nothing to V1Core; it only gives the tests below a suite name of their own. The two
// CategoryList tests use plain TEST because the functions they check take everything as arguments.
class Favourites : public V1Core {};

// Splits at "\r\n" only. A closing "\r\n" gives no extra empty element, a last line without one is
// still taken, and a bare "\n" stays inside its element: "v1\r\na\nb" gives "v1" and "a\nb".
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> TitlesOf(const v1::FavouriteCategory* c) {
  std::vector<std::string> out;
  for (auto* e : v1::EntriesOf(c)) out.push_back(txt::N(e->title));
  return out;
}

TEST_F(Favourites, VersionLineAloneGivesTheTwoDefaultCategoriesAndSavesThem) {
  LoadFavouritesFrom("v1\r\n");
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"My Videos", "Downloads"}));
  EXPECT_EQ(Favs().currentCategory, Favs().categories.front().get());
  EXPECT_EQ(Favs().downloadCategory, Favs().categories.back().get());
  ASSERT_TRUE(v1::SaveFavourites());
  // The download category is written as its bare tag, without a name, so "Downloads" has to be
  // supplied again by each load.
  EXPECT_EQ(Lines(FavouritesFile()), (std::vector<std::string>{"v1", "[category]My Videos", "[d-category]"}));
}

TEST_F(Favourites, MissingFileAndForeignVersionGiveTheDefaults) {
  LoadFavouritesFrom("");
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"My Videos", "Downloads"}));
  // Another first line: nothing is taken, and the file is kept aside rather than overwritten.
  Favs().notices.clear();
  LoadFavouritesFrom("v2\r\n[category]Old\r\nhttp://a/1|||||||\r\n");
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"My Videos", "Downloads"}));
  EXPECT_TRUE(Favs().entries.empty());
  EXPECT_NE(ReadAll(data + "favoriten.dat.old").find("[category]Old"), std::string::npos);
  // The user hears where it went; a later unreadable file goes beside it, not over it.
  ASSERT_EQ(Favs().notices.size(), 1u);
  EXPECT_NE(Favs().notices[0].find(txt::FromUtf8(data + "favoriten.dat.old")), Text::npos) << txt::N(Favs().notices[0]);
  // The length is given because the bytes start with a zero: built from the pointer alone, the
  // string would end there and be empty.
  LoadFavouritesFrom(std::string("\x00\x01garbage", 9));
  EXPECT_NE(ReadAll(data + "favoriten.dat.old").find("[category]Old"), std::string::npos);
  EXPECT_EQ(ReadAll(data + "favoriten.dat.old2"), std::string("\x00\x01garbage", 9));
  // Notices were not cleared between the two loads, so two means one notice for each file put
  // aside.
  ASSERT_EQ(Favs().notices.size(), 2u);
  Favs().notices.clear();
}

TEST_F(Favourites, FileLinesBecomeCategoriesAndEntries) {
  const std::string local = home + "clip one.flv";
  WriteAll(local, "x");
  // Four entry lines give three entries: the first stands before any category and is dropped. The
  // name in "[category]  Music ] x" loses its outer blanks and everything from the closing bracket
  // on. The web line has blanks around its fields to show which ones are trimmed: preview address
  // and title are, the duration text is not.
  LoadFavouritesFrom(
      "v1\r\n"
      "http://early/dropped|p|Dropped|||||\r\n"
      "[category]  Music ] x\r\n"
      "http://www.ravelo.com/v/1| http://img/1.jpg |  Song one |7|3| 03:10 |11|12\r\n"
      "[d-category]\r\n" +
      local + "||Local clip|||||\r\n" + local + "|http://img/2.jpg|With preview|||||\r\n");
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"Music", "Downloads"}));
  ASSERT_EQ(Favs().entries.size(), 3u);
  // The list holds pointers to entries, hence the double dereference. After the two increments the
  // iterator rests on the third entry, which is checked through it further down.
  auto it = Favs().entries.begin();
  const v1::FavouriteEntry& web = **it++;
  EXPECT_EQ(web.category, Favs().categories.front().get());
  EXPECT_EQ(web.pageUrl, u"http://www.ravelo.com/v/1");
  EXPECT_EQ(web.previewUrl, u"http://img/1.jpg");
  EXPECT_EQ(web.title, u"Song one");
  EXPECT_EQ(web.text, u" 03:10 ");  // the duration text as it stands
  EXPECT_EQ(web.value7, 11);
  EXPECT_EQ(web.value8, 12);
  EXPECT_EQ(web.status.load(), v1::kSourceWeb);
  EXPECT_EQ(web.isLocalFile, 0);
  EXPECT_EQ(web.previewState.load(), 0);
  EXPECT_EQ(web.orderNumber, 1);
  const v1::FavouriteEntry& bare = **it++;
  EXPECT_EQ(bare.status.load(), v1::kSourceLocal);
  EXPECT_EQ(bare.isLocalFile, 1);
  EXPECT_EQ(bare.pluginKnown, 1);
  EXPECT_EQ(bare.mediaUrl, txt::FromUtf8(local));
  EXPECT_EQ(bare.previewState.load(), -1);  // no picture to load
  // The same local file, but with a picture address: its state is 0 like the web entry's, so -1
  // follows from the missing address and not from the entry being local.
  EXPECT_EQ((*it)->previewState.load(), 0);
  EXPECT_EQ(Favs().currentEntry, &web);
  // Every category remembers a current entry of its own. After a load that is its first one, for
  // the download category as well, although Music is the one shown.
  EXPECT_EQ(Favs().downloadCategory->currentEntry, &bare);
  EXPECT_EQ(Favs().entryCount, 3);
}

TEST_F(Favourites, SaveKeepsTheOtherGenerationsFieldsAndKeepsLinesWhole) {
  LoadFavouritesFrom("v1\r\n[category]Music\r\nhttp://a/1|http://img/1|Song|7|3|01:00|11|12\r\n[d-category]\r\n");
  // The title holds both characters the file format uses for itself: a line break would split the
  // entry's line and a bar would shift the fields after it.
  v1::FavouriteEntry* e = v1::AddFavouriteEntry(Favs().currentCategory, u"Two\nlines | one", u"http://a/2", u"");
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(v1::SaveFavourites());
  const std::vector<std::string> lines = Lines(FavouritesFile());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "[category]Music");
  EXPECT_EQ(lines[2].substr(0, 10), "http://a/2");  // added at the head
  // The count of five lines would not reveal a raw line break, because Lines splits at "\r\n"
  // only. It has to be searched for.
  EXPECT_EQ(lines[2].find('\n'), std::string::npos);
  // The fields 7 and 3 are not looked at elsewhere in these tests, yet they must survive a load
  // and save unchanged.
  EXPECT_EQ(lines[3], "http://a/1|http://img/1|Song|7|3|01:00|11|12");
  // Read back, the title comes back whole.
  v1::LoadFavourites();
  EXPECT_EQ(TitlesOf(Favs().categories.front().get()), (std::vector<std::string>{"Two\nlines | one", "Song"}));
}

TEST_F(Favourites, RemovedEntriesAndDeletedCategoriesAreNotSaved) {
  LoadFavouritesFrom("v1\r\n[category]A\r\nhttp://a/1||One|||||\r\nhttp://a/2||Two|||||\r\n[category]B\r\n"
                     "http://b/1||Three|||||\r\n[d-category]\r\nhttp://d/1||Four|||||\r\n");
  // The flag only marks the entry, which stays in the list; it is the save that leaves it out.
  Favs().entries.front()->removed = 1;
  // B is selected first so that the delete hits the shown category and forces a switch to another
  // one.
  v1::SelectCategory(v1::CategoryAt(1));
  ASSERT_TRUE(v1::DeleteCategory(Favs().currentCategory));
  // The shown category was deleted: the download category is shown, with its own entry.
  EXPECT_EQ(Favs().currentCategory, Favs().downloadCategory);
  ASSERT_NE(Favs().currentEntry, nullptr);
  EXPECT_EQ(Favs().currentEntry->title, u"Four");
  EXPECT_FALSE(v1::DeleteCategory(Favs().downloadCategory));
  ASSERT_TRUE(v1::SaveFavourites());
  // The empty number text stays empty; the empty numbers are written as the zeros they read as.
  EXPECT_EQ(Lines(FavouritesFile()),
            (std::vector<std::string>{"v1", "[category]A", "http://a/2||Two||0||0|0", "[d-category]",
                                      "http://d/1||Four||0||0|0"}));
}

TEST_F(Favourites, CategoryCommandsKeepTheDownloadCategoryLast) {
  // The download category comes first in the file but is still placed last by the load.
  LoadFavouritesFrom("v1\r\n[d-category]\r\n[category]A\r\n[category]B\r\n[category]C\r\n");
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"A", "B", "C", "Downloads"}));
  // The move commands take no category; they act on the shown one, so each is preceded by a
  // selection or continues with the category just moved.
  v1::SelectCategory(v1::CategoryAt(0));
  v1::MoveCategoryUp();  // first: nothing to do
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"A", "B", "C", "Downloads"}));
  v1::MoveCategoryDown();
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"B", "A", "C", "Downloads"}));
  // The order is now B, A, C, so index 2 is C. It cannot go down past Downloads; the move up then
  // swaps it with A.
  v1::SelectCategory(v1::CategoryAt(2));
  v1::MoveCategoryDown();  // last before the download category: stays
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"B", "A", "C", "Downloads"}));
  v1::MoveCategoryUp();
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"B", "C", "A", "Downloads"}));
  // A new category joins before the download category.
  EXPECT_EQ(txt::N(v1::NewCategory(u"A")->name), "A (2)");
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"B", "C", "A", "A (2)", "Downloads"}));
}

TEST_F(Favourites, RenameMakesTheNameUnique) {
  LoadFavouritesFrom("v1\r\n[category]Music\r\n[category]Films\r\n[category]Films (2)\r\n[d-category]\r\n");
  v1::FavouriteCategory* music = v1::CategoryAt(0);
  // The cases build on each other: all rename the same category, so each starts from the name the
  // one before left. For a refused name, the result is the name that is kept.
  struct Case {
    const char16_t* name;
    bool changed;
    const char* result;
  } cases[] = {
      {u"Films", true, "Films (3)"},  // " (2)" is taken as well
      {u"Films (3)", false, "Films (3)"},
      {u"  ", false, "Films (3)"},
      {u"Music", true, "Music"},  // its own old name is free again
      {u"Clips", true, "Clips"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v1::RenameCategory(music, c.name), c.changed) << txt::N(c.name);
    EXPECT_EQ(txt::N(music->name), c.result) << txt::N(c.name);
  }
}

TEST_F(Favourites, AddedEntriesGoToTheHeadAndBecomeCurrent) {
  LoadFavouritesFrom("v1\r\n[category]A\r\nhttp://a/1||One|||||\r\n[category]B\r\n[d-category]\r\n");
  v1::ResultItem tile;
  tile.title = u"Tile";
  tile.pageUrl = u"http://t/1";
  tile.previewUrl = u"http://t/1.jpg";
  tile.text = u"02:00";
  tile.previewImage = gfx::CreateImage(gfx::kAny, 100, 75, gfx::Rgb(1, 2, 3));
  tile.previewState = 1;
  // The menu number is the base plus the category's index. With A, B and Downloads, 1 means B,
  // while 9 further down lies beyond the list and adds nothing.
  v1::FavouriteEntry* copy = v1::AddEntryToCategory(v1::kAddToCategoryMenuBase + 1, tile);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->category, v1::CategoryAt(1));
  EXPECT_EQ(copy->status.load(), v1::kSourceWeb);
  EXPECT_EQ(copy->text, u"02:00");
  // Its own picture, which outlives the tile's.
  EXPECT_EQ(copy->previewState.load(), 1);
  EXPECT_NE(copy->previewImage.load(), tile.previewImage.load());
  // The tile's picture is freed before the copy's is measured, so a shared picture would fail the
  // width check.
  gfx::FreeImage(tile.previewImage);
  EXPECT_EQ(gfx::ImageWidth(copy->previewImage), 100);
  EXPECT_EQ(copy->orderNumber, 1);
  EXPECT_EQ(tile.busy.load(), 0);  // held only while copied
  EXPECT_EQ(v1::CategoryAt(1)->currentEntry, copy);
  EXPECT_NE(Favs().currentEntry, copy);  // B is not shown
  EXPECT_EQ(v1::AddEntryToCategory(v1::kAddToCategoryMenuBase + 9, tile), nullptr);

  v1::FavouriteEntry* web = v1::AddFavouriteEntry(Favs().currentCategory, u"Dropped", u"http://w/1", u"");
  EXPECT_EQ(Favs().entries.front().get(), web);
  EXPECT_EQ(Favs().currentEntry, web);
  // Counts across all categories: "One" in A, the copied tile in B and "Dropped" in A.
  EXPECT_EQ(Favs().entryCount, 3);

  // A local file after the current entry, without becoming current; the favourites are saved.
  const std::string path = home + "films/holiday.mp4";
  WriteAll(path, "x");
  v1::FavouriteEntry* local = v1::AddLocalFileEntry(txt::FromUtf8(path), u"", Favs().currentCategory, 0);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ((*std::next(Favs().entries.begin()))->title, u"holiday.mp4");
  EXPECT_EQ(Favs().currentEntry, web);
  EXPECT_EQ(local->previewState.load(), -1);
  // The test never calls SaveFavourites after adding, so the line can only have been written by
  // AddLocalFileEntry itself.
  EXPECT_NE(FavouritesFile().find(path + "||holiday.mp4"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(data + "settings1.dat"));
}

TEST_F(Favourites, PreviousAndNextFollowTheShownCategoryByWholePages) {
  std::string file = "v1\r\n[category]A\r\n";
  for (int i = 1; i <= 5; ++i) file += "http://a/" + std::to_string(i) + "||A" + std::to_string(i) + "|||||\r\n";
  file += "[category]B\r\nhttp://b/1||B1|||||\r\n[d-category]\r\n";
  LoadFavouritesFrom(file);
  Favs().playlistPageSize = 2;
  // Counts through the list of all entries, not through one category: 0 to 4 are A1 to A5, and 5
  // is B1.
  auto entryAt = [](int n) { return std::next(Favs().entries.begin(), n)->get(); };
  struct Case {
    int current;
    int previous, next;
  } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 0}, {4, 1, 0}};
  // With five entries and a page size of 2, previous is offered from the second entry on. Next is
  // already off at index 2, although A4 and A5 follow, so the flag does not mean that a later
  // entry exists.
  for (const Case& c : cases) {
    // Setting the field directly does not touch the flags; they are right only after
    // UpdatePlaylistPrevNext.
    Favs().currentEntry = entryAt(c.current);
    v1::UpdatePlaylistPrevNext();
    EXPECT_EQ(Favs().hasPrevious, c.previous) << c.current;
    EXPECT_EQ(Favs().hasNext, c.next) << c.current;
  }
  // Switching categories keeps each one's current entry.
  Favs().currentEntry = entryAt(3);
  v1::SelectCategory(v1::CategoryAt(1));
  EXPECT_EQ(Favs().currentEntry, entryAt(5));
  // The last case left this flag at 1 and nothing here recalculates it, so SelectCategory has to
  // do so.
  EXPECT_EQ(Favs().hasPrevious, 0);
  v1::SelectCategory(v1::CategoryAt(0));
  EXPECT_EQ(Favs().currentEntry, entryAt(3));
}

TEST(CategoryList, NamesAreShortenedToFitTheirRow) {
  // Ten pixels for every character makes the cuts countable without a font. Below 138 there is
  // room for 13 characters, so a shortened name keeps ten before the dots: "Holiday 2026 and more"
  // becomes "Holiday 20...".
  const auto width = [](txt::View s) { return static_cast<int>(s.size()) * 10; };
  struct Case {
    const char16_t* name;
    const char* shown;
  } cases[] = {
      {u"Short", "Short"},
      {u"Exactly 13 ch", "Exactly 13 ch"},        // 130 pixels: fits
      {u"Fourteen chars", "Fourteen c..."},       // 140: shortened until it + "..." is below 138
      {u"Holiday 2026 and more", "Holiday 20..."},
      {u"Ab          xyzxyzxyz", "Ab..."},       // blanks at the cut go too
  };
  for (const Case& c : cases) EXPECT_EQ(txt::N(v1::ShortenCategoryName(c.name, 138, width)), c.shown) << txt::N(c.name);
}

TEST_F(Favourites, RowsAreDrawnWithTheirNamesShortenedToFit) {
  LoadFavouritesFrom("v1\r\n[category]Holidays by the sea with the whole family 2026\r\n[category]Short\r\n[d-category]\r\n");
  v1::FavouriteCategory* longName = v1::CategoryAt(0);
  ASSERT_NE(longName->rowImage, 0);
  EXPECT_EQ(gfx::ImageWidth(longName->rowImage), 220);
  EXPECT_EQ(gfx::ImageHeight(longName->rowImage), 28);
  const std::string shown = txt::N(longName->shownName);
  // Keeps the substr below from starting before the text, and shows that some of the name is left
  // in front of the dots. The exact cut is not checked, since it depends on the real font.
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_EQ(txt::N(v1::CategoryAt(1)->shownName), "Short");
  // A deleted category takes its row with it.
  const int image = v1::CategoryAt(1)->rowImage;
  // The image number is read before the delete, as CategoryAt(1) can no longer be relied on to
  // give this category afterwards.
  v1::DeleteCategory(v1::CategoryAt(1));
  EXPECT_FALSE(gfx::IsImage(image));
}

TEST(CategoryList, ButtonsOfTheShownRow) {
  // The points sit on both sides of the edges: x 188 hits and 189 misses, 214 hits and 215 misses,
  // y 4 and 26 hit while 3 and 27 miss. The numbers are one higher than the index in buttonStates,
  // as 0 stands for no button.
  struct Case {
    int x, y, button;
  } cases[] = {{170, 4, 1}, {188, 26, 1}, {189, 10, 0}, {193, 4, 2}, {214, 26, 2}, {215, 10, 0},
               {180, 3, 0}, {180, 27, 0}, {30, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(v1::CategoryRowButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

TEST(CategoryList, HoverZonesScrollWithinTheList) {
  // 10 rows (280 pixels) in a list window of 200, 155 of which show rows.
  struct Case {
    float scroll;
    // Measured from the top of the list window, so 200 is its bottom edge. The window is 45 higher
    // than the part that shows rows, and the bottom zone belongs to the window.
    int mouseY;
    float expected;
  } cases[] = {
      {50, 100, 50},           // middle: no zone
      {50, 0, 50 - 0.3f},      // top edge: the speed limit
      {50, 39, 50 - 0.2f},     // (40 - 39) x 0.2
      {0, 0, 0},               // already at the top
      {50, 200, 50 + 0.3f},    // bottom edge
      {125, 200, 125},         // already at the bottom (280 - 155)
      {124.9f, 200, 125},      // never beyond it
  };
  // The step is 0.2 for each pixel into the zone, at most 0.3: at 39 it is 0.2, at 0 it would be 8
  // and is cut to 0.3. The result is then kept within 0 and 125, so 124.9 + 0.3 ends at 125.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(v1::ScrollCategoryList(c.scroll, 280, 155, 200, c.mouseY, true, 1.0), c.expected)
        << c.scroll << " " << c.mouseY;
  // The same position at the top edge moved the list above; with the flag off it stays at 50.
  EXPECT_FLOAT_EQ(v1::ScrollCategoryList(50, 280, 155, 200, 0, false, 1.0), 50);
}

}  // namespace
}  // namespace v1test
