// Playlists of the first generation: a category written as an M3U file and playlist files
// read in as new categories, with real files and the real video grabber library.
#include <gtest/gtest.h>

#include "platform/sys/sys.h"
#include "tests/v1portals/v1_fixture.h"
#include "vidrella1/core/playlists.h"

namespace v1test {
namespace {

using v1::Favs;

class Playlists : public V1Core {};

TEST_F(Playlists, ExportWritesTheCategoryAndKeepsWhatItFound) {
  const std::string local = home + "clips/beach.mp4";
  WriteAll(local, "x");
  LoadFavouritesFrom("v1\r\n[category]Trip\r\nhttp://www.unclaimed.example/watch/1|http://img/1.jpg|Known|||||\r\n" +
                     local + "||Beach|||||\r\nhttp://www.unclaimed.example/watch/2||Unknown|||||\r\n"
                     "http://www.unclaimed.example/watch/4||Removed|||||\r\n[d-category]\r\nhttp://d/1||Other|||||\r\n");
  auto entry = [](int n) { return std::next(Favs().entries.begin(), n)->get(); };
  entry(0)->mediaUrl = u"http://media.example/1.flv";
  entry(2)->mediaUrl = u"   ";  // blank: looked up like a missing one
  entry(3)->removed = 1;
  v1::P().getMovieFLVQuality = nullptr;  // no grabber: nothing is found

  ASSERT_TRUE(v1::WritePlaylistM3U(Favs().currentCategory, txt::FromUtf8(home + "out")));
  EXPECT_EQ(ReadAll(home + "out.m3u"),
            "#EXTM3U\r\n"
            "#EXTINF:-1,Known\r\nhttp://media.example/1.flv\r\n#EXTOURL:http://www.unclaimed.example/watch/1\r\n"
            "#EXTPURL:http://img/1.jpg\r\n\r\n"
            "#EXTINF:-1,Beach\r\n" + local + "\r\n#EXTOURL:" + local + "\r\n#EXTPURL:\r\n\r\n"
            "#EXTINF:-1,Unknown\r\n<noflv>\r\n#EXTOURL:http://www.unclaimed.example/watch/2\r\n#EXTPURL:\r\n\r\n"
            "\r\n#Created by Tessaro Vidrella HD 2\r\n");
  EXPECT_EQ(entry(1)->mediaUrl, txt::FromUtf8(local));
  // A name that already ends in ".m3u", in any case, is taken as it is.
  ASSERT_TRUE(v1::WritePlaylistM3U(Favs().currentCategory, txt::FromUtf8(home + "Trip.M3U")));
  EXPECT_TRUE(std::filesystem::exists(home + "Trip.M3U"));
  EXPECT_FALSE(std::filesystem::exists(home + "Trip.M3U.m3u"));
  EXPECT_FALSE(v1::WritePlaylistM3U(Favs().currentCategory, txt::FromUtf8(home + "no/such/folder/x.m3u")));
}

TEST_F(Playlists, ExportAsksTheRealGrabberForUnknownStreams) {
  sys::Library grabber = sys::OpenLibrary(v1::P().programFolder + u"plugins/snitvane.dll");
  ASSERT_TRUE(grabber);
  sys::CallByName<void>(grabber, "Init", static_cast<const char16_t*>(u"plugins.dat"));
  v1::P().getMovieFLVQuality =
      reinterpret_cast<SnitvaneGetMovieFLVQualityFn>(sys::LibrarySymbol(grabber, "GetMovieFLVQuality"));
  ASSERT_NE(v1::P().getMovieFLVQuality, nullptr);
  LoadFavouritesFrom("v1\r\n[category]Trip\r\nhttp://www.unclaimed.example/watch/9||Nobody's|||||\r\n[d-category]\r\n");
  ASSERT_TRUE(v1::WritePlaylistM3U(Favs().currentCategory, txt::FromUtf8(home + "trip.m3u")));
  // No portal claims the page, so there is no stream: the entry is written without one.
  EXPECT_NE(ReadAll(home + "trip.m3u").find("#EXTINF:-1,Nobody's\r\n<noflv>\r\n"), std::string::npos);
  EXPECT_TRUE(Favs().entries.front()->mediaUrl.empty());
  v1::P().getMovieFLVQuality = nullptr;
}

TEST_F(Playlists, ImportMakesANewCategoryOfEntries) {
  LoadFavouritesFrom("v1\r\n[category]Trip\r\n[d-category]\r\n");
  const std::string file = home + "lists/Mixed.M3U";
  WriteAll(file, Fixture("mixed.m3u"));
  WriteAll(home + "lists/clip.mp4", "x");

  v1::FavouriteCategory* c = v1::ImportPlaylistPath(txt::FromUtf8(file));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"Trip", "Mixed", "Downloads"}));
  EXPECT_EQ(Favs().currentCategory, c);
  std::vector<v1::FavouriteEntry*> e = v1::EntriesOf(c);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(Favs().currentEntry, e[0]);
  EXPECT_EQ(e[0]->title, u"Night, harbour");  // everything after the first comma
  EXPECT_EQ(e[0]->pageUrl, u"http://www.unclaimed.example/watch/1");
  EXPECT_EQ(e[0]->mediaUrl, u"http://media.example/1.flv");
  EXPECT_EQ(e[0]->previewUrl, u"http://img.example/1.jpg");
  EXPECT_EQ(e[0]->status.load(), v1::kSourceWeb);
  EXPECT_EQ(e[0]->pluginName, u"yorvane.dll");  // no plug-in claims it
  EXPECT_EQ(e[0]->pluginKnown, 0);
  EXPECT_EQ(e[0]->portal, nullptr);
  EXPECT_EQ(e[1]->status.load(), v1::kSourceLocal);
  EXPECT_EQ(e[1]->pageUrl, txt::FromUtf8(home + "lists/clip.mp4"));
  EXPECT_EQ(e[1]->mediaUrl, e[1]->pageUrl);
  EXPECT_EQ(e[1]->previewState.load(), -1);
  EXPECT_TRUE(e[2]->mediaUrl.empty());  // the page itself is no stream
  EXPECT_TRUE(e[3]->mediaUrl.empty());
  EXPECT_EQ(e[3]->title, u"No media");

  // The same file again: a second category.
  ASSERT_NE(v1::ImportPlaylistPath(txt::FromUtf8(file)), nullptr);
  EXPECT_EQ(CategoryNames(), (std::vector<std::string>{"Trip", "Mixed", "Mixed (2)", "Downloads"}));
  // Imported entries are ordinary favourites.
  ASSERT_TRUE(v1::SaveFavourites());
  EXPECT_NE(FavouritesFile().find("[category]Mixed (2)\r\nhttp://www.unclaimed.example/watch/1|"), std::string::npos);
}

TEST_F(Playlists, ImportNamesAndUnreadableFiles) {
  LoadFavouritesFrom("v1\r\n[category]Trip\r\n[d-category]\r\n");
  struct Case {
    const char16_t* path;
    const char* name;
  } cases[] = {
      {u"/x/Road songs.m3u", "Road songs"},
      {u"/x/Road songs.M3u", "Road songs"},
      {u"/x/evening.muziic", "evening.muziic"},  // only ".m3u" is taken off
      {u"C:\\lists\\Old.m3u", "Old"},
      {u"/x/.m3u", "(Unnamed)"},
  };
  for (const Case& c : cases) EXPECT_EQ(txt::N(v1::PlaylistCategoryName(c.path)), c.name) << txt::N(c.path);

  // A file that cannot be read leaves its new category, empty.
  v1::FavouriteCategory* gone = v1::ImportPlaylistPath(txt::FromUtf8(home + "missing.m3u"));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(txt::N(gone->name), "missing");
  EXPECT_TRUE(v1::EntriesOf(gone).empty());

  // PLS is read by its keys; a file of no known kind makes no category and is told, as are
  // entries left out.
  Favs().notices.clear();
  WriteAll(home + "radio.pls", "[playlist]\r\nFile1=http://media.example/1.flv\r\nTitle1=First\r\nFile2=gone.mp4\r\n");
  v1::FavouriteCategory* pls = v1::ImportPlaylistPath(txt::FromUtf8(home + "radio.pls"));
  ASSERT_NE(pls, nullptr);
  EXPECT_EQ(txt::N(pls->name), "radio");
  std::vector<v1::FavouriteEntry*> read = v1::EntriesOf(pls);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->title, u"First");
  ASSERT_EQ(Favs().notices.size(), 1u);
  EXPECT_NE(Favs().notices[0].find(u"1 entry of"), Text::npos) << txt::N(Favs().notices[0]);
  const size_t categories = Favs().categories.size();
  WriteAll(home + "notes.txt", "hello\n");
  EXPECT_EQ(v1::ImportPlaylistPath(txt::FromUtf8(home + "notes.txt")), nullptr);
  EXPECT_EQ(Favs().categories.size(), categories);
  ASSERT_EQ(Favs().notices.size(), 2u);
  EXPECT_NE(Favs().notices[1].find(txt::FromUtf8(home + "notes.txt")), Text::npos) << txt::N(Favs().notices[1]);
  Favs().notices.clear();

  WriteAll(home + "evening.muziic", Fixture("evening.muziic"));
  v1::FavouriteCategory* muziic = v1::ImportPlaylistPath(txt::FromUtf8(home + "evening.muziic"));
  std::vector<v1::FavouriteEntry*> e = v1::EntriesOf(muziic);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]->pageUrl, u"https://www.video.example/watch?v=abc123");
  EXPECT_EQ(e[1]->pageUrl, u"https://www.video.example/watch?v=def456");
}

}  // namespace
}  // namespace v1test
