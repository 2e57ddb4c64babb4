#include "vidrella2/core/playlist_files.h"

#include <gtest/gtest.h>

#include "tests/datafiles/temp_folder.h"

using namespace v2;
using txt::Text;
using txt::U;

namespace {

// Leaves mediaUrl empty, so an export has to ask the grabber for this clip unless the test sets
// mediaUrl or localFile itself. The preview address is the page address plus ".jpg", which the
// expected texts rely on.
ClipItem Clip(const Text& page, const Text& title, int category = 0) {
  ClipItem c;
  c.pageUrl = page;
  c.previewUrl = page + u".jpg";
  c.title = title;
  c.category = category;
  return c;
}

// The three values show up in the import results: defaultTitle where no usable title or name is
// found, watchHost as the start of addresses built from muziic entries, and findPortal as 0 for an
// address containing "ravelo" and -1 for others.
playlist::ImportOptions Options() {
  playlist::ImportOptions o;
  o.defaultTitle = u"(Unnamed)";
  o.watchHost = u"http://127.0.0.1:9";
  o.findPortal = [](txt::View url) { return txt::FindString(url, u"ravelo") > 0 ? 0 : -1; };
  return o;
}

}  // namespace

// Covers one clip for each way an entry gets its media line. By index: 0 has a stored address, 1
// is a local file, 2 belongs to another category, and 3 to 5 need the grabber.
TEST(PlaylistExport, GoldenFileAndWhatTheGrabberIsAskedFor) {
  ClipList clips;
  clips.push_back(Clip(u"http://ravelo.example/v/1", u"Stored, with comma"));
  clips.back().mediaUrl = u"http://media.example/1.mp4";
  clips.push_back(Clip(u"/home/u/Videos/local.mp4", U("Lokale Datei äöü")));
  clips.back().localFile = 1;
  clips.back().previewUrl.clear();
  clips.push_back(Clip(u"http://other.example/ignored", u"Other category", 1));
  clips.push_back(Clip(u"http://ravelo.example/v/2", u""));              // title from the grabber
  clips.push_back(Clip(u"http://ravelo.example/v/3", U("Видео\r\nдва"))); // locked, no stream
  clips.push_back(Clip(u"http://ravelo.example/v/4", U("视频 — فيديو")));  // empty answer

  std::vector<Text> asked;
  std::vector<Text> shown;
  // An answer is read as lines: media address, title, then "true" for a locked clip. The first
  // answer has leading blanks and an empty third line; the second has a word where the address
  // belongs, so that clip must end up without a stream.
  auto grabber = [&](const ClipItem& c) -> Text {
    asked.push_back(c.pageUrl);
    if (c.pageUrl == u"http://ravelo.example/v/2") return u"  http://media.example/2.flv\nGrabbed title\n\n";
    if (c.pageUrl == u"http://ravelo.example/v/3") return u"locked\nx\ntrue";
    return u"";
  };
  auto progress = [&](txt::View t) { shown.emplace_back(t); };
  std::string text = playlist::EncodeM3U(clips, 0, grabber, progress, u"Tessaro Vidrella HD 2", u"2.52");

  // The media line comes before #EXTOURL and #EXTPURL, and an empty preview still gets its
  // #EXTPURL line. A clip without a stream is kept, with <noflv> as its media line. The line break
  // inside the title "Видео\r\nдва" has to vanish, because it would split the #EXTINF line in two.
  std::string expected =
      "#EXTM3U\r\n"
      "#EXTINF:-1,Stored, with comma\r\nhttp://media.example/1.mp4\r\n#EXTOURL:http://ravelo.example/v/1\r\n"
      "#EXTPURL:http://ravelo.example/v/1.jpg\r\n\r\n"
      "#EXTINF:-1,Lokale Datei äöü\r\n/home/u/Videos/local.mp4\r\n#EXTOURL:/home/u/Videos/local.mp4\r\n"
      "#EXTPURL:\r\n\r\n"
      "#EXTINF:-1,Grabbed title\r\nhttp://media.example/2.flv\r\n#EXTOURL:http://ravelo.example/v/2\r\n"
      "#EXTPURL:http://ravelo.example/v/2.jpg\r\n\r\n"
      "#EXTINF:-1,Видеодва\r\n<noflv>\r\n#EXTOURL:http://ravelo.example/v/3\r\n"
      "#EXTPURL:http://ravelo.example/v/3.jpg\r\n\r\n"
      "#EXTINF:-1,视频 — فيديو\r\n<noflv>\r\n#EXTOURL:http://ravelo.example/v/4\r\n"
      "#EXTPURL:http://ravelo.example/v/4.jpg\r\n\r\n"
      "\r\n#Created by Tessaro Vidrella HD 2 (2.52)\r\n";
  EXPECT_EQ(expected, text);
  // Neither the stored media URL nor the local file needed the grabber.
  EXPECT_EQ((std::vector<Text>{u"http://ravelo.example/v/2", u"http://ravelo.example/v/3", u"http://ravelo.example/v/4"}),
            asked);
  // Five entries are written but only three progress texts appear, matching the three clips that
  // needed the grabber.
  EXPECT_EQ(3u, shown.size());
  // The export writes what it learned back into the caller's list. Clip 3 had no title and takes
  // the grabbed one; clip 1 gets its own path as media address.
  EXPECT_EQ(u"http://media.example/2.flv", clips[3].mediaUrl);
  EXPECT_EQ(u"Grabbed title", clips[3].title);
  EXPECT_EQ(1, clips[4].locked);
  EXPECT_EQ(u"", clips[4].mediaUrl);
  EXPECT_EQ(u"/home/u/Videos/local.mp4", clips[1].mediaUrl);
}

TEST(PlaylistExport, FileNamesAndUnwritablePaths) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {{u"list", u"list.m3u"}, {u"list.M3U", u"list.M3U"}, {u"list.m3u8", u"list.m3u8.m3u"},
               {u"a.m3u.txt", u"a.m3u.txt.m3u"}, {u"", u".m3u"}};
  // Only a final ".m3u" counts, in either case. "list.m3u8" and "a.m3u.txt" therefore get the
  // extension added rather than replaced, and an empty name becomes just ".m3u".
  for (const auto& c : cases) EXPECT_EQ(Text(c.out), playlist::WithM3uExtension(c.in));
  EXPECT_EQ(u"My list.m3u", playlist::DefaultExportName(u"  My list "));

  TempFolder tmp;
  // "blocker" is an ordinary file, so no file can be created beneath it, whatever rights the test
  // runs with.
  WriteAll(tmp.path + "blocker", "file");
  ClipList clips{Clip(u"http://a", u"t")};
  // With a stored media address the clip needs no grabber, so the null grabber and null progress
  // callbacks in the calls below are enough.
  clips[0].mediaUrl = u"http://m";
  EXPECT_FALSE(playlist::ExportPlaylistFile(U(tmp.path + "blocker/x.m3u"), clips, 0, nullptr, nullptr, u"P", u"1"));
  EXPECT_FALSE(playlist::ExportPlaylistFile(u"", clips, 0, nullptr, nullptr, u"P", u"1"));
  EXPECT_TRUE(playlist::ExportPlaylistFile(U(tmp.path + "x.m3u"), clips, 0, nullptr, nullptr, u"P", u"1"));
}

// Exported and read back: the titles in every script and with commas come back whole.
TEST(PlaylistImport, ExportImportRoundTripInSeveralScripts) {
  TempFolder tmp;
  const Text titles[] = {U("Hello, world, again"), U("Grüße aus Köln"), U("Привет, мир"), U("你好世界"),
                         U("مرحبا بالعالم"),       U("שלום עולם"),      U("こんにちは 🎬"), U("Γειά σου Κόσμε")};
  ClipList clips;
  for (size_t i = 0; i < std::size(titles); ++i) {
    clips.push_back(Clip(u"http://ravelo.example/v/" + txt::Str(static_cast<int64_t>(i)), titles[i]));
    clips.back().mediaUrl = u"http://media.example/" + txt::Str(static_cast<int64_t>(i)) + u".mp4";
  }
  Text path = U(tmp.path + "World.m3u");
  ASSERT_TRUE(playlist::ExportPlaylistFile(path, clips, 0, nullptr, nullptr, u"P", u"1"));

  // The category is named after the file, "World". Both that name and "World (2)" are taken, so
  // numbering must go on to 3.
  CategoryList existing{{u"World", 0, 0, 0}, {u"World (2)", 0, 0, 0}};
  auto r = playlist::ImportPlaylistFile(path, existing, Options());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(u"World (3)", r.categoryName);
  ASSERT_EQ(clips.size(), r.clips.size());
  for (size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(clips[i].title, r.clips[i].title);
    EXPECT_EQ(clips[i].pageUrl, r.clips[i].pageUrl);
    EXPECT_EQ(clips[i].previewUrl, r.clips[i].previewUrl);
    EXPECT_EQ(clips[i].mediaUrl, r.clips[i].mediaUrl);
    EXPECT_EQ(0, r.clips[i].portal);
    EXPECT_EQ(kClipStatusNew, r.clips[i].status);
  }
}

// Nine media lines give seven clips: the missing relative file and the Windows path are dropped.
// Address tags stand before the media line here, while the exporter writes them after it, and the
// reader has to accept both orders.
TEST(PlaylistImport, MediaLinesPathsAndTitles) {
  TempFolder tmp;
  WriteAll(tmp.path + "sub/there.mp4", "x");
  std::string m3u =
      "#EXTM3U\n"
      "#EXTINF:-1,Web entry\n#EXTOURL:http://ravelo.example/v/9\n#EXTPURL:http://img/9.jpg\nhttp://media/9.flv\n"
      "#EXTINF:-1,\n#EXTOURL:http://site.example/path/short.html\n<noflv>\n"
      "#EXTOURL:http://site.example/path/a-very-long-file-name-of-more-than-thirty.html\n<noflv>\n"
      "#EXTINF:-1,Relative\nsub/there.mp4\n"
      "#EXTINF:-1,Missing\nsub/missing.mp4\n"
      "#EXTINF:-1,Absolute\n" + tmp.path + "sub/there.mp4\n"
      "  www.example.org/clip.flv  \n"
      "#EXTINF:-1,Windows path\nC:\\Videos\\x.flv\n"
      "#EXTINF:no comma at all\nhttp://media/10.mp4\n"
      "#SOMETHING:else\n\n";
  auto clips = playlist::ParseM3U(m3u, U(tmp.path), Options());
  ASSERT_EQ(7u, clips.size());
  EXPECT_EQ(u"Web entry", clips[0].title);
  EXPECT_EQ(u"http://ravelo.example/v/9", clips[0].pageUrl);
  EXPECT_EQ(u"http://img/9.jpg", clips[0].previewUrl);
  EXPECT_EQ(u"http://media/9.flv", clips[0].mediaUrl);
  EXPECT_EQ(0, clips[0].portal);

  // Without a title, the last part of the page address is used if it is short enough: "short.html"
  // has 10 characters and passes, while the 46 characters of the next one lead to the default
  // title. <noflv> reads back as an empty media address.
  EXPECT_EQ(u"short.html", clips[1].title);
  EXPECT_EQ(u"", clips[1].mediaUrl);
  EXPECT_EQ(u"(Unnamed)", clips[2].title);
  EXPECT_EQ(-1, clips[2].portal);

  EXPECT_EQ(u"Relative", clips[3].title);
  // A relative path is resolved against the folder passed to ParseM3U and, since the file exists,
  // marked as local.
  EXPECT_EQ(U(tmp.path + "sub/there.mp4"), clips[3].mediaUrl);
  EXPECT_EQ(1, clips[3].localFile);
  EXPECT_EQ(u"Absolute", clips[4].title);
  EXPECT_EQ(U(tmp.path + "sub/there.mp4"), clips[4].pageUrl);

  EXPECT_EQ(u"clip.flv", clips[5].title);
  EXPECT_EQ(u"www.example.org/clip.flv", clips[5].mediaUrl);
  // An #EXTINF line without a comma carries no title, so the name comes from the media address.
  EXPECT_EQ(u"10.mp4", clips[6].title);
}

// The reader follows what the file is, not its name: PLS with its numbered keys, M3U with a
// byte-order mark, CR LF and the attributes other players write; entries that name nothing to
// play are counted, and a file of another kind is refused.
TEST(PlaylistImport, FormatsByContentAndEntriesLeftOut) {
  TempFolder tmp;
  WriteAll(tmp.path + "sub/there.mp4", "x");
  // File2 stands before File1 to show that clips come out in key order, not line order.
  // NumberOfEntries does not bind the reader, and neither FileX, which has no number, nor File5
  // under [other] becomes a clip.
  const std::string pls =
      "[playlist]\r\nNumberOfEntries=5\r\nFile2=sub/there.mp4\r\nTitle2=Local one\r\nLength2=12\r\n"
      "File1=http://media.example/1.mp4\r\nTitle1=First, with comma\r\nLength1=-1\r\n"
      "File3=sub/missing.mp4\r\nTitle4=Only a title\r\nFileX=http://media.example/x.mp4\r\n"
      "[other]\r\nFile5=http://media.example/5.mp4\r\nVersion=2\r\n";
  // Each row pairs a file name with bytes that may contradict it. In the attribute row the title
  // begins after the comma outside the quotes, so "Harbour, night" must not cut it short. The
  // plain text row holds a playable address yet yields no clips and a left-out count of 0.
  struct Case {
    const char* name;
    std::string file, bytes;
    playlist::PlaylistFormat format;
    std::vector<const char16_t*> titles;
    int leftOut;
  } cases[] = {
      {"pls", "list.pls", pls, playlist::PlaylistFormat::kPls, {u"First, with comma", u"Local one"}, 2},
      {"pls under an m3u name", "list.m3u", pls, playlist::PlaylistFormat::kPls, {u"First, with comma", u"Local one"}, 2},
      {"lower-case pls keys", "l.pls", "[Playlist]\nfile1=http://m/a.flv\ntitle1=A\n", playlist::PlaylistFormat::kPls, {u"A"}, 0},
      {"m3u with attributes", "a.m3u8",
       "#EXTM3U\n#EXTINF:-1 tvg-name=\"Harbour, night\" group-title=\"x\",Real title\nhttp://m/1.mp4\n",
       playlist::PlaylistFormat::kM3U, {u"Real title"}, 0},
      {"m3u with bom and cr lf", "b.txt", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,Tee\r\nhttp://m/2.mp4\r\nsub/missing.mp4\r\n",
       playlist::PlaylistFormat::kM3U, {u"Tee"}, 1},
      {"plain text", "notes.txt", "hello\nhttp://m/3.mp4\n", playlist::PlaylistFormat::kUnknown, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(tmp.path + c.file, c.bytes);
    auto r = playlist::ImportPlaylistFile(U(tmp.path + c.file), {}, Options());
    EXPECT_EQ(c.format, r.format);
    EXPECT_EQ(c.format != playlist::PlaylistFormat::kUnknown, r.ok);
    ASSERT_EQ(c.titles.size(), r.clips.size());
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(Text(c.titles[i]), r.clips[i].title);
    EXPECT_EQ(c.leftOut, r.leftOut);
  }
  // The relative entry is resolved against the folder holding the playlist, and with no existing
  // categories the file name is used without a number.
  auto local = playlist::ImportPlaylistFile(U(tmp.path + "list.pls"), {}, Options());
  ASSERT_EQ(2u, local.clips.size());
  EXPECT_EQ(u"http://media.example/1.mp4", local.clips[0].mediaUrl);
  EXPECT_EQ(U(tmp.path + "sub/there.mp4"), local.clips[1].mediaUrl);
  EXPECT_EQ(1, local.clips[1].localFile);
  EXPECT_EQ(u"list", local.categoryName);
}

// Whatever system wrote the playlist, its line ends read alike and none stays in an address
// or title; the entry it cannot take is counted in every form.
TEST(PlaylistImport, LineEndsOfEverySystemReadAlike) {
  TempFolder tmp;
  const std::vector<std::string> m3u = {"#EXTM3U", "#EXTINF:5,Pier at dusk", "http://m/1.mp4", "#EXTINF:7,Ferry",
                                        "http://m/2.mp4", "sub/missing.mp4"};
  const std::vector<std::string> pls = {"[playlist]", "File1=http://m/1.mp4", "Title1=Pier at dusk", "File2=http://m/2.mp4",
                                        "Title2=Ferry", "File3=sub/missing.mp4"};
  auto joined = [](const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const std::string& l : lines) out += l + end;
    return out;
  };
  for (const char* ext : {".m3u", ".pls"}) {
    for (const std::string end : {"\r\n", "\n", "\r", "\r\r\n"}) {
      // Line ends cannot be seen in a trace, so it prints their length and first character code:
      // "\r\n" shows as "2 13" and "\n" as "1 10".
      SCOPED_TRACE(std::string(ext) + " ending " + std::to_string(end.size()) + " " + std::to_string(end[0]));
      // Building a std::string makes this compare characters; two char pointers would compare
      // addresses.
      const std::string bytes = joined(ext == std::string(".m3u") ? m3u : pls, end);
      // Without its last line end as well: an editor may leave it off.
      for (const std::string& file : {bytes, bytes.substr(0, bytes.size() - end.size())}) {
        // In the shortened form the last entry ends at the end of the file, and it must still be
        // counted as left out. "\r\r\n" must not add entries through the extra empty line it may
        // seem to contain.
        WriteAll(tmp.path + "list" + ext, file);
        auto r = playlist::ImportPlaylistFile(U(tmp.path + "list" + ext), {}, Options());
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(2u, r.clips.size());
        EXPECT_EQ(u"Pier at dusk", r.clips[0].title);
        EXPECT_EQ(u"http://m/1.mp4", r.clips[0].mediaUrl);
        EXPECT_EQ(u"Ferry", r.clips[1].title);
        EXPECT_EQ(u"http://m/2.mp4", r.clips[1].mediaUrl);
        EXPECT_EQ(1, r.leftOut);
      }
    }
  }
}

// Each entry becomes watchHost plus "/watch?v=" and its id. Only the page address is known at this
// point, so mediaUrl stays empty, and the portal is -1 because the address does not contain
// "ravelo".
TEST(PlaylistImport, MuziicFileBuildsWatchAddresses) {
  TempFolder tmp;
  WriteAll(tmp.path + "mix.muziic", Fixture("mix.muziic"));
  CategoryList existing{{u"mix", 0, 0, 0}};
  auto r = playlist::ImportPlaylistFile(U(tmp.path + "mix.muziic"), existing, Options());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(u"mix (2)", r.categoryName);
  ASSERT_EQ(2u, r.clips.size());
  EXPECT_EQ(u"http://127.0.0.1:9/watch?v=abc123DEF_-", r.clips[0].pageUrl);
  EXPECT_EQ(u"http://127.0.0.1:9/watch?v=xyz789", r.clips[1].pageUrl);
  EXPECT_EQ(u"", r.clips[0].mediaUrl);
  EXPECT_EQ(-1, r.clips[0].portal);
}

TEST(PlaylistImport, UnreadableAndHostileFiles) {
  TempFolder tmp;
  EXPECT_FALSE(playlist::ImportPlaylistFile(U(tmp.path + "none.m3u"), {}, Options()).ok);
  std::string noise(200000, '\0');
  // The formula gives the same bytes on each run, so a failure can be repeated. They include zeros
  // and sequences that are not valid UTF-8: the first three are 0x00, 0xEF and 0xDE.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) ^ (i >> 3));
  for (const char* name : {"noise.m3u", "noise.muziic", "noise.pls", "noext"}) {
    WriteAll(tmp.path + name, noise);
    auto r = playlist::ImportPlaylistFile(U(tmp.path + name), {}, Options());
    // A file that neither its name nor its first line marks as a playlist is refused.
    EXPECT_EQ(std::string(name) != "noext", r.ok) << name;
    // Noise may happen to yield entries, so their number is left open; what must hold is that no
    // clip comes back without a page address.
    for (const auto& c : r.clips) EXPECT_FALSE(c.pageUrl.empty());
  }
  // Nothing stands before the extension, so there is no name to take and the category falls back
  // to defaultTitle.
  WriteAll(tmp.path + ".m3u", "#EXTM3U\r\n");
  auto r = playlist::ImportPlaylistFile(U(tmp.path + ".m3u"), {}, Options());
  EXPECT_EQ(u"(Unnamed)", r.categoryName);
  EXPECT_TRUE(r.clips.empty());
}

namespace {
// GrabberQueryFor is given a plain function, which cannot capture a local counter the way the
// lambdas above do.
int g_calls = 0;
// Plays the grabber library: answers in the three-line form, with the page address extended by
// "/media.mp4" and the third line "true". The checks inside use EXPECT because the ASSERT macros
// need a function returning void.
int FakeQuality(InetHandle*, const char16_t* page, const char16_t*, const char16_t* title, int flag, char16_t* mem) {
  ++g_calls;
  EXPECT_EQ(1, flag);
  // Fill the whole answer memory without a terminating zero: the reader must stay inside.
  Text answer = Text(page) + u"/media.mp4\n" + title + u"\ntrue\n";
  // The size is given in bytes and a char16_t takes two, so the loop must stop at half of it to
  // stay inside the buffer.
  size_t units = SNITVANE_ANSWER_BYTES / 2;
  for (size_t i = 0; i < units; ++i) mem[i] = i < answer.size() ? answer[i] : u' ';
  return 1;
}
}  // namespace

TEST(PlaylistExport, GrabberLibraryQueryReadsInsideItsMemory) {
  ClipList clips{Clip(u"http://ravelo.example/v/7", u"Seven")};
  auto query = playlist::GrabberQueryFor(FakeQuality, nullptr);
  std::string text = playlist::EncodeM3U(clips, 0, query, nullptr, u"P", u"1");
  EXPECT_EQ(1, g_calls);
  EXPECT_EQ(u"http://ravelo.example/v/7/media.mp4", clips[0].mediaUrl);
  // The "true" in the third line locks the clip, yet the address that came with it is kept and
  // written.
  EXPECT_EQ(1, clips[0].locked);
  EXPECT_NE(std::string::npos, text.find("http://ravelo.example/v/7/media.mp4\r\n"));
  ClipList none{Clip(u"http://ravelo.example/v/8", u"Eight")};
  // Without a library function the export must still finish, writing the entry with <noflv> as for
  // an empty answer.
  text = playlist::EncodeM3U(none, 0, playlist::GrabberQueryFor(nullptr, nullptr), nullptr, u"P", u"1");
  EXPECT_NE(std::string::npos, text.find("<noflv>"));
}
