#include "vidrella2/core/favourites_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <map>
#include <random>

#include "platform/sys/sys.h"
#include "tests/datafiles/favourites_sample.h"
#include "tests/datafiles/temp_folder.h"
#include "vidrella2/core/settings_files.h"

using namespace v2;
using txt::Text;
using txt::U;

namespace {

const Text kDownloads = u"Downloads";

int CountFields(const std::string& line) { return static_cast<int>(std::count(line.begin(), line.end(), '|')) + 1; }

}  // namespace

TEST(FavouritesFile, GoldenFileReadsAndWritesBackByteForByte) {
  std::string golden = Fixture("favoriten.dat");
  favourites::ParseOutcome out;
  Favourites f = favourites::ParseFavourites(golden, &out);
  EXPECT_TRUE(out.versionOk);
  EXPECT_TRUE(out.hadDownloadCategory);
  ASSERT_EQ(4u, f.categories.size());
  EXPECT_EQ(u"Music", f.categories[0].name);
  EXPECT_EQ(1, f.categories[1].fixed);
  EXPECT_EQ(U("Тексты и 音乐 ] more"), f.categories[2].name);
  EXPECT_EQ(u"Empty", f.categories[3].name);
  EXPECT_EQ(2, f.categories[0].clipCount);
  EXPECT_EQ(0, f.categories[3].clipCount);

  ASSERT_EQ(4u, f.clips.size());
  const ClipItem& c = f.clips[0];
  EXPECT_EQ(u"http://ravelo.example/v/1", c.pageUrl);
  EXPECT_EQ(u"http://img.example/1.jpg", c.previewUrl);
  EXPECT_EQ(u"Live at the hall", c.title);
  EXPECT_EQ(u"42", c.infoText);
  EXPECT_EQ(7, c.infoNumber);
  EXPECT_EQ(u"extra text", c.extraText);
  EXPECT_EQ(3, c.value7);
  EXPECT_EQ(4, c.value8);
  EXPECT_EQ(kClipStatusNew, c.status);
  EXPECT_EQ(0, c.localFile);
  EXPECT_EQ(1, f.clips[1].localFile);
  EXPECT_EQ(1, f.clips[2].category);
  EXPECT_EQ(u"Pipe | title with \nbreak", f.clips[3].title);
  EXPECT_EQ(u"a&#124;b", f.clips[3].extraText);
  EXPECT_EQ(-1, f.clips[3].value8);

  EXPECT_EQ(golden, favourites::EncodeFavourites(f));
}

// A "|", CR or LF in any text field, or a "]" in a category name, must neither move the
// later fields for a reader that only splits at "|" nor get lost for this one.
TEST(FavouritesFile, SeparatorsInsideTextsSurviveAndNeverShiftFields) {
  Favourites f;
  f.categories.push_back({u"Rock]Pop\r\nLive", 0, 0, 0});
  f.categories.push_back({u"", 1, 0, 0});
  const Text nasty[] = {u"a|b", u"line\nfeed", u"carriage\rreturn", u"&#124; literal", u"&#38;#", u"&", u"|||",
                        U("Заголовок|标题\r\n")};
  for (const Text& t : nasty) {
    ClipItem clip;
    clip.pageUrl = u"http://x.example/watch?a=1&b=" + t;
    clip.previewUrl = t;
    clip.title = t;
    clip.infoText = u"12";
    clip.extraText = t;
    clip.category = 0;
    f.clips.push_back(clip);
  }
  std::string bytes = favourites::EncodeFavourites(f);
  auto lines = txt::SplitLines(bytes);
  ASSERT_EQ(3u + std::size(nasty), lines.size());
  for (size_t i = 2; i < 2 + std::size(nasty); ++i) EXPECT_EQ(8, CountFields(txt::N(lines[i]))) << txt::N(lines[i]);
  EXPECT_EQ(std::string::npos, bytes.find("\r\r"));
  // A line feed only ever ends a line: as many LFs as lines.
  EXPECT_EQ(lines.size(), static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')));

  Favourites back = favourites::ParseFavourites(bytes);
  ASSERT_EQ(f.clips.size(), back.clips.size());
  EXPECT_EQ(f.categories[0].name, back.categories[0].name);
  for (size_t i = 0; i < f.clips.size(); ++i) {
    EXPECT_EQ(f.clips[i].pageUrl, back.clips[i].pageUrl);
    EXPECT_EQ(txt::Trim(f.clips[i].title), back.clips[i].title);
    EXPECT_EQ(f.clips[i].extraText, back.clips[i].extraText);
  }
  EXPECT_EQ(bytes, favourites::EncodeFavourites(back));
}

// A clip whose page was written with an escaped "]" reads like a header once decoded; a save
// must not turn it into a category that takes the clips after it.
TEST(FavouritesFile, APageThatReadsLikeAHeaderStaysAClip) {
  const std::string bytes =
      "v1\r\n[category]Music\r\n[category&#93; more|||0|0||0|0\r\n[d-category&#93;x|||0|0||0|0\r\n"
      "http://x.example/watch/9|||0|0||0|0\r\n[category]Empty\r\n";
  const Favourites first = favourites::ParseFavourites(bytes);
  ASSERT_EQ(2u, first.categories.size());
  ASSERT_EQ(3u, first.clips.size());
  EXPECT_EQ(u"[category] more", first.clips[0].pageUrl);
  const std::string saved = favourites::EncodeFavourites(first);
  const Favourites again = favourites::ParseFavourites(saved);
  ASSERT_EQ(2u, again.categories.size());
  ASSERT_EQ(3u, again.clips.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first.clips[i].pageUrl, again.clips[i].pageUrl);
    EXPECT_EQ(0, again.clips[i].category);
  }
  EXPECT_EQ(bytes, saved);
}

TEST(FavouritesFile, HeadersVersionsAndUnreadableLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<const char16_t*> categories;
    size_t clips;
    int skipped;
  } cases[] = {
      {"cut name", "v1\r\n[category]Music] Live\r\nu|p|t|0|0||0|0\r\n", {u"Music"}, 1, 0},
      {"clip before header", "v1\r\nu|p|t|0|0||0|0\r\n[category]A\r\n", {u"A"}, 0, 1},
      {"other version", "v2\r\n[category]A\r\nu|p|t|0|0||0|0\r\n", {}, 0, 0},
      {"empty", "", {}, 0, 0},
      {"only version", "v1", {}, 0, 0},
      {"no page, short and blank lines", "v1\n[category]A\n|p|t\n\n   \nu\nw|x\n", {u"A"}, 2, 1},
      {"header text inside a clip", "v1\r\n[category]A\r\nhttp://h/[category]x|p|t|0|0||0|0\r\n", {u"A"}, 1, 0},
      {"two download headers", "v1\r\n[d-category]\r\na|||0|0||0|0\r\n[category]B\r\n[d-category]\r\nb|||0|0||0|0\r\n",
       {u"", u"B"}, 2, 0},
      {"lax numbers", "v1\r\n[category]A\r\nu|p|t|12abc|99999999999|x|-3z|\r\n", {u"A"}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    favourites::ParseOutcome out;
    Favourites f = favourites::ParseFavourites(c.text, &out);
    ASSERT_EQ(c.categories.size(), f.categories.size());
    for (size_t i = 0; i < c.categories.size(); ++i) EXPECT_EQ(Text(c.categories[i]), f.categories[i].name);
    EXPECT_EQ(c.clips, f.clips.size());
    EXPECT_EQ(c.skipped, out.skippedLines);
  }
  Favourites two = favourites::ParseFavourites(cases[7].text);
  EXPECT_EQ(0, two.clips[1].category);  // the second download header continued the first category
  Favourites lax = favourites::ParseFavourites(cases[8].text);
  EXPECT_EQ(u"12", lax.clips[0].infoText);
  EXPECT_EQ(INT32_MAX, lax.clips[0].infoNumber);
  EXPECT_EQ(-3, lax.clips[0].value7);
}

TEST(FavouritesFile, LoadAlwaysHasADownloadCategoryAndSaveRoundTrips) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  // Missing file: the import library is asked (it is not installed here) and nothing breaks.
  Favourites f = favourites::LoadFavourites(folder, kDownloads);
  ASSERT_EQ(1u, f.categories.size());
  EXPECT_EQ(kDownloads, f.categories[0].name);
  EXPECT_EQ(1, f.categories[0].fixed);
  EXPECT_EQ(1, f.categories[0].lastFlag);
  ASSERT_TRUE(favourites::SaveFavourites(folder, f));
  EXPECT_EQ("v1\r\n[d-category]\r\n", ReadAll(txt::N(folder) + "favoriten.dat"));

  WriteAll(txt::N(folder) + "favoriten.dat", "v1\r\n[category]Mine\r\nu|p|t|0|0||0|0\r\n");
  f = favourites::LoadFavourites(folder, kDownloads);
  ASSERT_EQ(2u, f.categories.size());
  EXPECT_EQ(1, favourites::DownloadCategory(f));

  WriteAll(txt::N(folder) + "favoriten.dat", Fixture("favoriten.dat"));
  f = favourites::LoadFavourites(folder, kDownloads);
  EXPECT_EQ(kDownloads, f.categories[1].name);
  ASSERT_TRUE(favourites::SaveFavourites(folder, f));
  EXPECT_EQ(Fixture("favoriten.dat"), ReadAll(txt::N(folder) + "favoriten.dat"));
}

TEST(FavouritesFile, BadFilesLoadWithoutLosingTheReadablePart) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string path = txt::N(folder) + "favoriten.dat";
  std::string golden = Fixture("favoriten.dat");
  std::mt19937 rng(11);

  for (size_t n = 0; n <= golden.size(); n += 7) {
    WriteAll(path, golden.substr(0, n));
    Favourites f = favourites::LoadFavourites(folder, kDownloads);
    EXPECT_GE(f.categories.size(), 1u);
    EXPECT_GE(favourites::DownloadCategory(f), 0);
  }
  for (int round = 0; round < 300; ++round) {
    std::string noise(rng() % 4000, '\0');
    for (auto& b : noise) b = static_cast<char>(rng());
    WriteAll(path, round % 2 ? "v1\r\n[category]N\r\n" + noise : noise);
    Favourites f = favourites::LoadFavourites(folder, kDownloads);
    EXPECT_GE(favourites::DownloadCategory(f), 0);
    favourites::EncodeFavourites(f);
  }
  // Binary noise in the middle of a good file costs only the lines it hit.
  WriteAll(path, golden + std::string("\x00\xff\xfe|\x01\r\n", 7) + "http://after/|p|After noise|0|0||0|0\r\n");
  favourites::ParseOutcome out;
  Favourites f = favourites::LoadFavourites(folder, kDownloads, &out);
  EXPECT_EQ(1, out.skippedLines);
  ASSERT_EQ(5u, f.clips.size());
  EXPECT_EQ(u"After noise", f.clips.back().title);

}

// A very large file: everything up to the cut is kept, no half line is taken.
TEST(FavouritesFile, OversizedFileKeepsWholeLinesUpToTheLimit) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string path = txt::N(folder) + "favoriten.dat";
  std::string big = Fixture("favoriten.dat");
  std::string line = "http://big.example/v|p|" + std::string(900, 'T') + "|0|0||0|0\r\n";
  while (big.size() < (3u << 20)) big += line;
  WriteAll(path, big);
  // The real limit is far larger; a smaller one keeps the test quick.
  static_assert(favourites::kFavouritesFileLimit >= (64u << 20));
  Favourites f = favourites::LoadFavourites(folder, kDownloads, nullptr, 2u << 20);
  // What lies beyond the limit is not lost with the next save: the whole file is kept aside.
  EXPECT_EQ(big, ReadAll(path + ".old"));
  EXPECT_GT(f.clips.size(), 2000u);
  EXPECT_LT(f.clips.size(), 2300u);
  for (const ClipItem& c : f.clips) {
    if (c.pageUrl == u"http://big.example/v") {
      ASSERT_EQ(900u, c.title.size());
    }
  }
}

TEST(FavouritesFile, FailedSaveReportsAndKeepsTheOldFile) {
  TempFolder tmp;
  WriteAll(tmp.path + "blocker", "file");
  Favourites f = favourites::ParseFavourites(Fixture("favoriten.dat"));
  EXPECT_FALSE(favourites::SaveFavourites(U(tmp.path + "blocker/folder/"), f));

  Text folder = settings::DataFolder();
  ASSERT_TRUE(favourites::SaveFavourites(folder, f));
  std::string before = ReadAll(txt::N(folder) + "favoriten.dat");
  ClipItem huge;
  huge.pageUrl = u"http://huge.example/";
  huge.title = Text(100000, u'h');
  huge.category = 0;
  f.clips.push_back(huge);

  bool saved = WithFileSizeLimit(8192, [&] { return favourites::SaveFavourites(folder, f); });

  EXPECT_FALSE(saved);
  EXPECT_EQ(before, ReadAll(txt::N(folder) + "favoriten.dat"));
}

// The one reader of the hand-over file, which both programs call.
TEST(DownloadFavourites, OnlyVideoFilesWithAPathAreReadInFileOrder) {
  const std::string text =
      "Title|/home/u/Videos/a.MP4|http://p/a.jpg\r\n"
      "\r\n"
      "Other|/home/u/Videos/b.avi|http://p/b.jpg\n"
      "NoPath||http://p/c.jpg\n"
      "H|/v/c.h264\n"
      "M|/v/d.m4v|\n"
      "F|/v/e.flv|p\n"
      "Q|/v/f.mov|q\n"
      "X|/v/mp4|q\n";
  const std::vector<favourites::HandedOverFile> files = favourites::ReadDownloadHandOver(text);
  std::vector<Text> paths;
  for (const favourites::HandedOverFile& f : files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<Text>{u"/home/u/Videos/a.MP4", u"/v/c.h264", u"/v/d.m4v", u"/v/e.flv", u"/v/f.mov"}));
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0].title, u"Title");
  EXPECT_EQ(files[0].previewUrl, u"http://p/a.jpg");
  EXPECT_EQ(files[1].previewUrl, u"");
}

TEST(DownloadFavourites, FinishedDownloadsLandInTheDownloadCategory) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string dir = txt::N(folder);
  // User categories first and the download category last, as a file without
  // "[d-category]" leaves them.
  WriteAll(dir + "favoriten.dat", "v1\r\n[category]Mine\r\nu|p|t|0|0||0|0\r\n");
  Favourites f = favourites::LoadFavourites(folder, kDownloads);
  WriteAll(dir + "downloadfavs.dat",
           "a|C:\\v\\x.MP4|p\r\n"
           "b|/home/u/y.flv|http://img/y.jpg\r\n"
           "c|/home/u/z.avi|q\r\n"
           "d||q\r\n"
           "\r\n"
           "e|/home/u/noext|q\r\n"
           "f|/home/u/w.h264\r\n"
           "g|/home/u/v.M4v|q|extra\n");
  EXPECT_EQ(4, favourites::ImportDownloadFavourites(folder, f, kDownloads));
  EXPECT_FALSE(std::filesystem::exists(dir + "downloadfavs.dat"));
  int d = favourites::DownloadCategory(f);
  ASSERT_EQ(1, d);
  EXPECT_EQ(4, f.categories[d].clipCount);
  EXPECT_EQ(1, f.categories[0].clipCount);
  const ClipItem& a = f.clips[1];
  EXPECT_EQ(u"a", a.title);
  EXPECT_EQ(u"C:\\v\\x.MP4", a.pageUrl);
  EXPECT_EQ(u"p", a.previewUrl);
  EXPECT_EQ(u"", a.mediaUrl);
  EXPECT_EQ(kClipStatusNew, a.status);
  EXPECT_EQ(d, a.category);
  // Saved before the hand-over file went away.
  Favourites reread = favourites::LoadFavourites(folder, kDownloads);
  EXPECT_EQ(5u, reread.clips.size());

  // Nothing usable: the file is deleted all the same.
  WriteAll(dir + "downloadfavs.dat", "x|/a/b.txt|p\r\n");
  EXPECT_EQ(0, favourites::ImportDownloadFavourites(folder, f, kDownloads));
  EXPECT_FALSE(std::filesystem::exists(dir + "downloadfavs.dat"));
  EXPECT_EQ(0, favourites::ImportDownloadFavourites(folder, f, kDownloads));

  // A full disk while the favourites are saved: the hand-over stays, and the next import
  // adds only what is not there yet.
  const std::string handOver = "n|/home/u/new.mp4|p\r\nb|/home/u/y.flv|http://img/y.jpg\r\n";
  WriteAll(dir + "downloadfavs.dat", handOver);
  f.clips[0].title = Text(100000, u't');
  int added = WithFileSizeLimit(8192, [&] { return favourites::ImportDownloadFavourites(folder, f, kDownloads); });
  EXPECT_EQ(1, added);
  EXPECT_EQ(handOver, ReadAll(dir + "downloadfavs.dat"));
  EXPECT_EQ(5u, favourites::LoadFavourites(folder, kDownloads).clips.size());
  f.clips[0].title = u"t";
  EXPECT_EQ(0, favourites::ImportDownloadFavourites(folder, f, kDownloads));
  EXPECT_FALSE(std::filesystem::exists(dir + "downloadfavs.dat"));
  EXPECT_EQ(5, f.categories[d].clipCount);
  EXPECT_EQ(6u, favourites::LoadFavourites(folder, kDownloads).clips.size());
}


// A hand-over with lines that are no record (noise, another encoding, no fields) is set aside
// once the records it did hold are saved, each time under a name that replaces no earlier
// copy; the file as it was lies there.
TEST(DownloadFavourites, AHandOverWithLinesThatAreNoRecordIsSetAsideNotDeleted) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string dir = txt::N(folder);
  Favourites f = favourites::LoadFavourites(folder, kDownloads);
  struct Case {
    std::string bytes;
    int added;
    const char* copy;
  } cases[] = {
      {std::string("\x9E\x00\xFF\x13\x80|\x01\x02 noise", 14), 0, "downloadfavs.dat.old"},
      {"Good|/home/u/good.mp4|p\r\nCaf\xE9|/home/u/caf\xE9.mp4|p\r\n", 1, "downloadfavs.dat.old2"},
      {"Pier|/home/u/pier.flv|\nhalf a line\n", 1, "downloadfavs.dat.old3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    WriteAll(dir + "downloadfavs.dat", c.bytes);
    Text setAside;
    EXPECT_EQ(c.added, favourites::ImportDownloadFavourites(folder, f, kDownloads, &setAside));
    EXPECT_EQ(txt::FromUtf8(dir + c.copy), setAside);
    EXPECT_FALSE(std::filesystem::exists(dir + "downloadfavs.dat"));
    EXPECT_EQ(c.bytes, ReadAll(dir + c.copy));
  }
  const Favourites saved = favourites::LoadFavourites(folder, kDownloads);
  ASSERT_EQ(2u, saved.clips.size());
  EXPECT_EQ(u"/home/u/good.mp4", saved.clips[0].pageUrl);
  EXPECT_EQ(u"/home/u/pier.flv", saved.clips[1].pageUrl);
  // A readable hand-over goes as before, naming no copy.
  WriteAll(dir + "downloadfavs.dat", "x|/a/b.txt|p\r\n\r\n");
  Text setAside = u"?";
  EXPECT_EQ(0, favourites::ImportDownloadFavourites(folder, f, kDownloads, &setAside));
  EXPECT_EQ(u"", setAside);
  EXPECT_FALSE(std::filesystem::exists(dir + "downloadfavs.dat"));
}

// A file of another version, or noise, loads nothing; it is kept aside so that the save that
// follows cannot destroy it. A readable file and an empty one stay where they are.
TEST(FavouritesFile, UnreadableFileIsKeptAsideBeforeTheNextSave) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string path = txt::N(folder) + "favoriten.dat";
  const std::string later = "v2\r\n[category]A\r\nu|p|t|0|0||0|0\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool keptAside;
  } cases[] = {{"other version", later, true},
               {"noise", std::string("\x89PNG\r\n\x1a\n\0\0", 10), true},
               {"readable", Fixture("favoriten.dat"), false},
               {"empty", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path + ".old");
    WriteAll(path, c.bytes);
    Favourites f = favourites::LoadFavourites(folder, kDownloads);
    EXPECT_EQ(c.keptAside, std::filesystem::exists(path + ".old"));
    if (c.keptAside) {
      EXPECT_EQ(c.bytes, ReadAll(path + ".old"));
      ASSERT_TRUE(favourites::SaveFavourites(folder, f));
      EXPECT_EQ("v1\r\n[d-category]\r\n", ReadAll(path));
      EXPECT_EQ(c.bytes, ReadAll(path + ".old"));
    } else {
      EXPECT_EQ(c.bytes, ReadAll(path));
    }
  }
}

// A data folder the user may read but not write: every writer reports the failure and the
// files already there stay as they were, with no temporary file left beside them. Tests run
// as root, for whom a folder's mode is no obstacle, so the writers run in a child that has
// dropped to an unprivileged user.
TEST(DataFiles, ReadOnlyFolderReportsFailureAndKeepsEveryOldFile) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string dir = txt::N(folder);
  Favourites old = SampleFavourites(0);
  ASSERT_TRUE(favourites::SaveFavourites(folder, old));
  ProgramSettings s;
  s.skinVariant = u"red";
  s.language = u"en-us";
  ASSERT_TRUE(settings::SaveSettings(folder, s).settings);
  ASSERT_TRUE(settings::WriteGuiDat(folder, u"1"));
  WriteAll(dir + "downloadfavs.dat", "n|/home/u/new.mp4|p\r\n");
  std::map<std::string, std::string> before;
  for (const char* name : {"favoriten.dat", "settings.dat", "settings3D.dat", "gui.dat", "downloadfavs.dat"})
    before[name] = ReadAll(dir + name);
  // The folders above stay passable, only the data folder itself is closed for writing.
  for (std::string p = dir; p.size() > tmp.path.size(); p = p.substr(0, p.find_last_of('/', p.size() - 2) + 1))
    chmod(p.c_str(), 0755);
  chmod(tmp.path.c_str(), 0755);
  chmod(dir.c_str(), 0555);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    int failures = 0;
    failures += !favourites::SaveFavourites(folder, SampleFavourites(1));
    ProgramSettings other = s;
    other.volume = 3;
    settings::SaveOutcome out = settings::SaveSettings(folder, other, 2);
    failures += !out.settings;
    failures += !out.settings3D;
    failures += !settings::WriteGuiDat(folder, u"2");
    Favourites withDownload = old;
    favourites::ImportDownloadFavourites(folder, withDownload, u"Downloads");
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  chmod(dir.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  EXPECT_EQ(4, WEXITSTATUS(status)) << "every write must report its failure";
  for (const auto& [name, bytes] : before) EXPECT_EQ(bytes, ReadAll(dir + name)) << name;
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(int(before.size()), files);
}

// Lines a save would lose or write otherwise keep the file as it was beside it, before the
// first rewrite; a file every line of which comes back as it stands is left alone, an empty
// number text included.
TEST(FavouritesFile, LinesASaveWouldChangeKeepTheFileBesideIt) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  const std::string path = txt::N(folder) + "favoriten.dat";
  struct Case {
    const char* name;
    std::string bytes;
    bool kept;
  } cases[] = {
      {"clip before any category", "v1\r\nhttp://a/1|p|Orphan|0|0||0|0\r\n[category]A\r\nhttp://a/2|p|T|0|0||0|0\r\n", true},
      {"text in the number field", "v1\r\n[category]A\r\nhttp://a/2|p|T|note text|5|x|1|2\r\n", true},
      {"more fields than known", "v1\r\n[category]A\r\nhttp://a/2|p|T|0|5|x|1|2|newfield9|newfield10\r\n", true},
      {"name cut at a second bracket", "v1\r\n[category]Music] Live\r\n", true},
      {"unreadable address", std::string("v1\r\n[category]A\r\n\x01\x02|p|T|0|0||0|0\r\n"), true},
      {"latin-1 title", "v1\r\n[category]A\r\nhttp://a/2|p|Caf\xE9|0|0||0|0\r\n", true},
      {"latin-1 category name", "v1\r\n[category]Caf\xE9\r\nhttp://a/2|p|T|0|0||0|0\r\n", true},
      {"utf-8 title", "v1\r\n[category]A\r\nhttp://a/2|p|Caf\xC3\xA9 \xEF\xBF\xBD|0|0||0|0\r\n[d-category]\r\n", false},
      {"empty number text", "v1\r\n[category]A\r\nhttp://a/2|p|T||5|x|1|2\r\n[d-category]\r\n", false},
      {"as this program writes it", Fixture("favoriten.dat"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(path, c.bytes);
    for (const auto& e : std::filesystem::directory_iterator(txt::N(folder)))
      if (e.path().filename() != "favoriten.dat") std::filesystem::remove(e.path());
    favourites::ParseOutcome out;
    Favourites f = favourites::LoadFavourites(folder, kDownloads, &out);
    EXPECT_FALSE(out.setAside);
    EXPECT_EQ(c.kept, !out.keptCopy.empty());
    if (c.kept) {
      EXPECT_EQ(Text(folder) + u"favoriten.dat.old", out.keptCopy);
      EXPECT_EQ(c.bytes, ReadAll(txt::N(out.keptCopy)));
    } else {
      ASSERT_TRUE(favourites::SaveFavourites(folder, f));
      EXPECT_EQ(c.bytes, ReadAll(path));
    }
  }
}

// A newer version and a file of noise are moved aside in turn: the second never takes the
// first one's place, and the outcome names where each went.
TEST(FavouritesFile, SetAsideFilesNeverReplaceAnEarlierOne) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  const std::string path = txt::N(folder) + "favoriten.dat";
  const std::string newer = "v2\r\n[category]Later\r\nhttp://a/1|p|T|0|0||0|0\r\n";
  const std::string noise("\x00\x01garbage", 9);
  const std::string partly = "v1\r\nhttp://a/1|p|Orphan|0|0||0|0\r\n";
  // Beyond the read limit without a line feed: nothing of it could be read.
  const std::string endless = "v1" + std::string(200, 'x');
  std::vector<Text> copies;
  for (const std::string* bytes : {&newer, &noise, &partly, &endless}) {
    WriteAll(path, *bytes);
    favourites::ParseOutcome out;
    Favourites f = favourites::LoadFavourites(folder, kDownloads, &out, bytes == &endless ? 100 : favourites::kFavouritesFileLimit);
    ASSERT_FALSE(out.keptCopy.empty());
    EXPECT_EQ(bytes != &partly, out.setAside);
    ASSERT_TRUE(favourites::SaveFavourites(folder, f));
    copies.push_back(out.keptCopy);
  }
  EXPECT_EQ(Text(folder) + u"favoriten.dat.old", copies[0]);
  EXPECT_EQ(Text(folder) + u"favoriten.dat.old2", copies[1]);
  EXPECT_EQ(Text(folder) + u"favoriten.dat.old3", copies[2]);
  EXPECT_EQ(newer, ReadAll(txt::N(copies[0])));
  EXPECT_EQ(noise, ReadAll(txt::N(copies[1])));
  EXPECT_EQ(partly, ReadAll(txt::N(copies[2])));
  EXPECT_EQ(Text(folder) + u"favoriten.dat.old4", copies[3]);
  EXPECT_EQ(endless, ReadAll(txt::N(copies[3])));
}
