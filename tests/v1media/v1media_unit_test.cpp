// The first-generation program's media paths without a display or a network: grabber answers,
// play jobs, the clip cache, the download hand-over file, the Internet tab's entries, the
// preview sizes, and the advert lists with their rotation and draws.
#include <gtest/gtest.h>

#include <deque>

#include "tests/sys/temp_folder.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/ui/window/internet_items.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/window/main_window.h"

namespace {

using txt::Text;
using namespace v1;

// An answer is a text of up to four lines: media address, title, locked flag and unusable flag.
// Lines that are missing count as empty or false. The word locked in the first line has the same
// effect as true in the fourth: a notice, no media address and no locked flag.
TEST(GrabberAnswer, FieldsDecideWhatPlays) {
  struct Case {
    const char16_t* answer;
    const char16_t* media;
    const char16_t* title;
    bool locked, notice;
  } cases[] = {
      {u"http://h/v.flv\nClip\nfalse\nfalse", u"http://h/v.flv", u"Clip", false, false},
      {u"http://h/v.flv\nClip\ntrue\n", u"http://h/v.flv", u"Clip", true, false},
      // An unusable answer never plays, whatever field 1 says.
      {u"http://h/v.flv\nClip\ntrue\ntrue", u"", u"Clip", false, true},
      {u"locked\n\n\n", u"", u"", false, true},
      {u"", u"", u"", false, false},
      {u"\nOnly a title", u"", u"Only a title", false, false},
  };
  // The answer is added to each message because the loop runs through all cases and a failure
  // would otherwise not say which one it was.
  for (const Case& c : cases) {
    const GrabberAnswer a = ParseGrabberAnswer(c.answer);
    EXPECT_EQ(a.media, c.media) << txt::N(c.answer);
    EXPECT_EQ(a.title, c.title) << txt::N(c.answer);
    EXPECT_EQ(a.locked, c.locked) << txt::N(c.answer);
    EXPECT_EQ(a.lockedNotice, c.notice) << txt::N(c.answer);
  }
}

// A null function pointer stands for a grabber library that is not loaded; the result is an empty
// answer and not a crash.
TEST(GrabberAnswer, WithoutAGrabberThereIsNoStream) {
  P().getMovieFLVQuality = nullptr;
  EXPECT_EQ(AskGrabber(u"http://h/watch?v=1", u"", u"t", 0), u"");
}

// Jobs can point at a video advert, so both lists are emptied around each test, the jobs first.
struct PlayJobs : ::testing::Test {
  void SetUp() override {
    P().jobs.clear();
    Adverts().videoAds.clear();
  }
  void TearDown() override {
    P().jobs.clear();
    Adverts().videoAds.clear();
  }
};

TEST_F(PlayJobs, PlayCountsAndFieldsOfANewJob) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
  } cases[] = {{u"7", u"8"}, {u"-1", u"-1"}, {u"many", u"1"}, {u"", u"1"}};
  // The play count is kept as text. A number goes up by one, -1 stays as it is, and a text that is
  // no number, or an empty one, becomes 1.
  for (const Case& c : cases) {
    ResultItem item;
    item.playCount = c.before;
    item.pageUrl = u"http://portal/watch/1";
    item.previewUrl = u"http://portal/1.jpg";
    item.title = u"One";
    item.secondText = u"second";
    item.text = u"1:02";
    PlayJob* job = RequestPlayback(&item, 1, 0, 1, -1);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(item.playCount, c.after) << txt::N(c.before);
    // The request must have let the item go again by the time it returns.
    EXPECT_EQ(item.busy.load(), 0);
    EXPECT_EQ(job->state.load(), 1);
    EXPECT_EQ(job->address, u"http://portal/watch/1");
    // The item's second text is handed on as the media address of the job.
    EXPECT_EQ(job->mediaUrl, u"second");
    // The three flags are packed into one number for a single check: 1, 0 and 1 give 101.
    EXPECT_EQ(job->buttons[0] * 100 + job->buttons[1] * 10 + job->buttons[2], 101);
    EXPECT_EQ(job->isAddress, 1);
  }
  ResultItem local;
  local.status = -3;
  local.pageUrl = u"/videos/a.mp4";
  // Status -3 marks a local file, whose path is not a web address, so the job must not be treated
  // as one. Without an item no job is made at all.
  EXPECT_EQ(RequestPlayback(&local, 0, 0, 0, -1)->isAddress, 0);
  EXPECT_EQ(RequestPlayback(nullptr, 1, 1, 1, -1), nullptr);
}

TEST_F(PlayJobs, AJobIsDeletedOnceItsWindowClosedAndNothingUsesIt) {
  struct Case {
    // The fields that decide together whether a job may go. A window of -1 means closed and 0 not
    // yet opened; a resolver of -1 means that no stream thread is outstanding.
    int32_t window, references, resolver, failed, state;
    bool dropped;
  };
  const Case cases[] = {
      {-1, 0, -1, 0, 100, true},   // its window closed
      {-1, 1, -1, 0, 100, false},  // a thread still holds it
      {-1, 0, 1, 0, 100, false},   // its stream thread has not started yet
      {7, 0, -1, 0, 100, false},   // still shown
      {0, 0, 0, 1, 0, true},       // its window could not be opened
      {0, 0, 0, 0, 1, false},      // not yet opened
  };
  for (const Case& c : cases) {
    // A job that was rightly kept in one case would be counted in the next, so the list starts
    // empty each time.
    P().jobs.clear();
    P().jobs.push_back(std::make_unique<PlayJob>());
    PlayJob& job = *P().jobs.back();
    job.playerWindow = c.window;
    job.references = c.references;
    job.resolverThread = c.resolver;
    job.failed = c.failed;
    job.state = c.state;
    // DropFinishedPlayJobs returns how many jobs it deleted. The reference to the job must not be
    // used after this call, since a dropped job is gone.
    EXPECT_EQ(DropFinishedPlayJobs(), c.dropped ? 1 : 0) << c.window << " " << c.references << " " << c.resolver;
    EXPECT_EQ(P().jobs.empty(), c.dropped);
  }
}

TEST_F(PlayJobs, AnAdvertPlaysFirstOnlyForAPlainResultRequest) {
  // A probability of 100 and portals set to all make the draw certain, so only the arguments of
  // RequestPlayback decide whether the advert plays.
  AdRecord& ad = Adverts().videoAds.emplace_back();
  ad.ad.adType = u"video";
  ad.ad.mode = u"prev";
  ad.ad.portals = u"all";
  ad.ad.probability = 100;
  ad.ad.url = u"http://ads/clip";
  ResultItem item;
  item.pageUrl = u"http://portal/watch/2";
  item.title = u"Two";
  item.secondText = u"second";
  PlayJob* job = RequestPlayback(&item, 1, 1, 1, -1);
  EXPECT_EQ(job->advert, &ad);
  EXPECT_EQ(job->address, u"http://ads/clip");
  // The window keeps the title of the wanted video while the advert's address plays first. The
  // media address stays empty because the item's second text belongs to the video and would
  // otherwise be played in place of the advert.
  EXPECT_EQ(job->title, u"Two");
  EXPECT_EQ(job->mediaUrl, u"");
  EXPECT_EQ(ad.ad.shown, 1);
  // A favourite (download flag 0) and a playlist entry play without one.
  EXPECT_EQ(RequestPlayback(&item, 1, 0, 1, -1)->advert, nullptr);
  EXPECT_EQ(RequestPlayback(&item, 1, 1, 1, 0)->advert, nullptr);
  // An advert's own tile plays the advert and draws no second one.
  ResultItem tile;
  tile.advert = &ad;
  tile.pageUrl = u"http://ads/clip";
  tile.secondText = u"not for adverts";
  PlayJob* own = RequestPlayback(&tile, 1, 1, 1, -1);
  // The tile is an advert already. Its own address is played, the job is not marked as having an
  // advert before it, and the shown count stays at 1.
  EXPECT_EQ(own->advert, nullptr);
  EXPECT_EQ(own->address, u"http://ads/clip");
  EXPECT_EQ(own->mediaUrl, u"");
  EXPECT_EQ(ad.ad.shown, 1);
}

TEST(ClipCache, EitherKeyMatchesIgnoringCase) {
  // An entry holds the media address, the file in the cache and the page address. A lookup takes a
  // media address and a page address, and one match is enough.
  ClipCache() = {{u"http://CDN/a.flv", u"/cache/clip_1.flv", u"http://portal/A"}};
  EXPECT_EQ(FindCachedMediaUrl(u"http://cdn/A.FLV", u"x"), u"/cache/clip_1.flv");
  EXPECT_EQ(FindCachedMediaUrl(u"x", u"HTTP://PORTAL/a"), u"/cache/clip_1.flv");
  EXPECT_EQ(FindCachedMediaUrl(u"x", u"y"), u"");
  // Empty keys match nothing, not even an entry kept without a page address.
  ClipCache().push_back({u"http://cdn/b.flv", u"/cache/clip_2.flv", u""});
  EXPECT_EQ(FindCachedMediaUrl(u"", u""), u"");
  EXPECT_EQ(FindCachedMediaUrl(u"http://cdn/c.flv", u""), u"");
  // The entry without a page address can still be found by its media address.
  EXPECT_EQ(FindCachedMediaUrl(u"http://cdn/B.flv", u""), u"/cache/clip_2.flv");
  ClipCache().clear();
}

// XDG_DATA_HOME points into the temporary folder, so the registry values written by a test do not
// mix with the user's own data. The path found by an earlier test is cleared as well.
struct ConverterFolder : ::testing::Test {
  TempFolder tmp;
  void SetUp() override {
    setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
    ClipManager().converterPath.clear();
  }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }
};

TEST_F(ConverterFolder, AppDirWithOrWithoutBackslashNamesTheProgramInIt) {
  // The file on disk is called Convelle, while the path that is kept ends in a backslash and
  // Convelle.exe. The program works with the Windows form of the name, and the lookup has to find
  // the file behind it.
  tmp.Make("conv/Convelle", "#!/bin/sh\n");
  // Both spellings of the folder must give the same path, with exactly one backslash before the
  // program name.
  for (const std::string& dir : {tmp.path + "/conv", tmp.path + "/conv\\"}) {
    ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\tessaro\\Tessaro Convelle", u"AppDir", txt::U(dir)));
    FindConverterProgram();
    EXPECT_EQ(ClipManager().converterPath, txt::U(tmp.path + "/conv\\Convelle.exe")) << dir;
  }
  // An empty program file is not an installed converter.
  tmp.Make("conv/Convelle", "");
  FindConverterProgram();
  // A path found earlier must be cleared when the program no longer counts as installed, so later
  // calls do not start it.
  EXPECT_EQ(ClipManager().converterPath, u"");
}

TEST_F(ConverterFolder, MediaPlayerCountsAsInstalledOnlyWithAProgramFile) {
  P().mediaPlayerFolder = txt::U(tmp.path + "/player/");
  tmp.Make("player/settings.ini", "[Player]\nMediaPlayerPath=" + tmp.path + "/player/polvera\n");
  ReadPlayerSetting();
  // The setting names a program that is not there yet, and a path in the settings alone must not
  // count as installed.
  EXPECT_EQ(ClipManager().playerProgramInstalled, 0);
  tmp.Make("player/polvera", "#!/bin/sh\n");
  ReadPlayerSetting();
  EXPECT_EQ(ClipManager().playerProgramInstalled, 1);
  EXPECT_EQ(ClipManager().playerProgramPath, txt::U(tmp.path + "/player/polvera"));
}

TEST(DownloadedFiles, RecordsOfDeletedFilesAreDroppedOnTheWay) {
  TempFolder tmp;
  tmp.Make("kept.mp4", "video");
  // The record of the deleted file comes first, so the search for the other one has to pass it.
  // The second address differs in case and has spaces around it, and it must still match.
  ClipManager().downloadedFiles = {{u"http://p/gone", txt::U(tmp / "gone.mp4")},
                                   {u" HTTP://P/Kept ", txt::U(tmp / "kept.mp4")}};
  EXPECT_EQ(FindDownloadedFile(u"http://p/kept"), txt::U(tmp / "kept.mp4"));
  // One search both finds the kept file and removes the stale record it came across.
  ASSERT_EQ(ClipManager().downloadedFiles.size(), 1u);
  EXPECT_EQ(FindDownloadedFile(u"http://p/gone"), u"");
  ClipManager().downloadedFiles.clear();
}

// The library's listing for LoadInternetMenuItems: three groups of (id, caption).
std::vector<std::vector<std::pair<int, std::u16string>>>& Listing() {
  static std::vector<std::vector<std::pair<int, std::u16string>>> l(3);
  return l;
}

std::vector<int> ItemKinds() {
  std::vector<int> out;  // entry ids, 0 for a separator
  for (const InternetMenuItem& i : Internet().items) out.push_back(i.kind == 1 ? i.id : 0);
  return out;
}

// The cases cover, in order, a leading separator, one between two groups, two in a row that become
// one, a trailing one, and an empty listing. In the third case id 9 is left out, and the second
// entry with id 5 is dropped because that id is already in the menu.
TEST(InternetItems, SeparatorsOnlyBetweenEntriesAndEachIdOnce) {
  InternetLibrary& lib = Internet().lib;
  lib = {};
  lib.count = [](int g) { return static_cast<int>(Listing()[static_cast<size_t>(g)].size()); };
  lib.id = [](int g, int i) { return Listing()[static_cast<size_t>(g)][static_cast<size_t>(i)].first; };
  // The pointer leads into the listing and holds only until the listing is replaced, so the menu
  // must be loaded again after each change.
  lib.text = [](int g, int i) { return Listing()[static_cast<size_t>(g)][static_cast<size_t>(i)].second.c_str(); };
  struct Case {
    std::vector<std::vector<std::pair<int, std::u16string>>> groups;
    std::vector<int> expected;
  } cases[] = {
      {{{{0, u""}, {5, u"Five"}}, {}, {}}, {5}},
      {{{{5, u"Five"}, {0, u""}}, {{6, u"Six"}}, {}}, {5, 0, 6}},
      {{{{5, u"Five"}, {0, u""}, {0, u""}}, {{9, u"Nine"}, {6, u"Six"}}, {{5, u"Again"}}}, {5, 0, 6}},
      {{{{5, u"Five"}}, {{6, u"Six"}, {0, u""}}, {}}, {5, 6}},
      {{{}, {}, {}}, {}},
  };
  for (const Case& c : cases) {
    Listing() = c.groups;
    LoadInternetMenuItems();
    EXPECT_EQ(ItemKinds(), c.expected);
  }
  Listing() = {{{5, u"Five"}}, {}, {}};
  LoadInternetMenuItems();
  EXPECT_EQ(Internet().items[0].text, u"Five");
  EXPECT_EQ(Internet().entries, 1);
  // The callbacks are removed again, so that later tests do not find a library that looks loaded.
  lib = {};
}

TEST(InternetItems, CaptionTakesTheLargestSizeNarrowerThan250) {
  // Stands in for measuring text: the list gives the widths from 10 down to 7 points, so size 10
  // reads index 0 and size 7 index 3.
  auto fit = [](std::vector<int> widths) {  // widths at 10, 9, 8, 7 points
    return FitInternetCaption([&](int points) { return widths[static_cast<size_t>(10 - points)]; });
  };
  EXPECT_EQ(fit({240, 220, 200, 180}).points, 10);
  // The vertical position moves down by one for each point the caption gets smaller: 20 at 10
  // points, 21 at 9, 22 at 8 and 23 at 7.
  EXPECT_EQ(fit({240, 220, 200, 180}).y, 20);
  // Size and position are packed into one number, so 9 points at 21 gives 921. A width of 249
  // fits.
  const CaptionFit nine = fit({260, 249, 230, 200});
  EXPECT_EQ(nine.points * 100 + nine.y, 921);
  // A width of exactly 250 does not fit, so 9 points is passed over and 8 points is taken.
  const CaptionFit eight = fit({300, 250, 240, 200});
  EXPECT_EQ(eight.points * 100 + eight.y, 822);
  // No size is narrow enough here, and the smallest one is used all the same.
  const CaptionFit seven = fit({400, 380, 300, 280});
  EXPECT_EQ(seven.points * 100 + seven.y, 723);
}

TEST(Previews, PicturesFitTheTileBoxKeepingTheirShape) {
  struct Case {
    int w, h, outW, outH;
  } cases[] = {{400, 200, 100, 50}, {100, 200, 38, 75}, {200, 150, 100, 75}, {1000, 1, 100, 1}, {10, 0, 0, 0}};
  for (const Case& c : cases) {
    // Starting from -1 shows a case in which the outputs are not written at all.
    int w = -1, h = -1;
    FitPreviewSize(c.w, c.h, w, h);
    EXPECT_EQ(w * 1000 + h, c.outW * 1000 + c.outH) << c.w << "x" << c.h;
  }
  int left = 0, top = 0;
  GridOrigin(700, 500, 5, 3, left, top);
  EXPECT_EQ(left, 16);  // round((700 - 105 - 565) / 2) + 1
  EXPECT_EQ(top, 41);   // round((500 - 77 - 345) / 2) + 2
}

TEST(Previews, NoAddressFailsAtOnceAndOffOrHeldStartsNothing) {
  Program& p = P();
  // The start counters are shared by the whole program and may hold values from another test,
  // which would refuse a start for the wrong reason.
  p.pageStartsThisPass = p.decodeStartsThisPass = 0;
  ResultItem empty;
  // An address of spaces counts as none. The item fails on the spot, and the call returns true
  // because there is nothing to try again.
  empty.previewUrl = u"  ";
  EXPECT_TRUE(StartItemLoader(empty, true));
  EXPECT_EQ(empty.previewState.load(), -1);
  EXPECT_EQ(empty.loaderThread.load(), -2);
  EXPECT_EQ(p.runningPageDownloads.load(), 0);

  ResultItem item;
  item.previewUrl = u"http://127.0.0.1:1/p.jpg";
  p.settings.showPreview = 0;
  // The result is true when the caller can go on to the next item and false when a limit was
  // reached and the item has to wait. Loading that is switched off gives true and leaves the state
  // at 0, so it can start later.
  EXPECT_TRUE(StartItemLoader(item, true));
  EXPECT_EQ(item.previewState.load(), 0);
  p.settings.showPreview = 1;
  // The strip rules hold the tile's index counted from 0, whether the strip may load at all, and
  // whether its portal is held back.
  const StripRules off{0, false, false};
  EXPECT_TRUE(StartItemLoader(item, true, &off));
  p.holdLoading = 1;
  const StripRules on{0, true, false};
  EXPECT_TRUE(StartItemLoader(item, true, &on));
  EXPECT_EQ(item.previewState.load(), 0);
  p.holdLoading = 0;
  // Three starts per 30 ms window; the fourth waits for the next window.
  p.pageStartsThisPass = kDownloadStartsPerStep;
  // With the starts of this step used up the answer is false, and the item stays untouched at
  // state 0.
  EXPECT_FALSE(StartItemLoader(item, true));
  EXPECT_EQ(item.previewState.load(), 0);
  p.pageStartsThisPass = 0;
}

// A portal held back by the intake fetches at most five pictures at once, and decodes pictures
// from its eighth tile on only when it is not held back and no other decode runs.
TEST(Previews, AHeldBackStripFetchesFiveAtOnceAndDecodesItsLaterTilesOnlyWhenFree) {
  Program& p = P();
  p.pageStartsThisPass = p.decodeStartsThisPass = 0;
  ResultItem waiting;
  waiting.previewUrl = u"http://127.0.0.1:1/p.jpg";
  // The number of running downloads is set by hand to the limit of a held-back portal, so no real
  // download is needed to reach it.
  p.runningPageDownloads = kLimitedPortalDownloads;
  const StripRules held{0, true, true};
  EXPECT_FALSE(StartItemLoader(waiting, true, &held));
  EXPECT_EQ(waiting.previewState.load(), 0);
  p.runningPageDownloads = 0;

  ResultItem fetched;
  fetched.previewUrl = u"http://127.0.0.1:1/p.jpg";
  // State -2 means that the bytes are fetched and the picture waits to be decoded.
  fetched.previewState = -2;
  // Index 7 is the eighth tile, the first one to which the stricter decoding rule applies.
  const StripRules heldLate{7, true, true}, freeLate{7, true, false};
  // Here the waiting tile gives true and not false, so it does not stop the caller from serving
  // the tiles after it.
  EXPECT_TRUE(StartItemLoader(fetched, true, &heldLate));
  p.runningDecodes = 1;
  EXPECT_TRUE(StartItemLoader(fetched, true, &freeLate));
  p.runningDecodes = 0;
  EXPECT_EQ(fetched.previewImage.load(), 0);
  // Neither call may have used up a decode start, even though both returned true.
  EXPECT_EQ(p.decodeStartsThisPass, 0);
}

// Puts a queue of fixed draws in place of the random numbers, so a test can say exactly which
// adverts pass. When the queue is empty the draw is n itself, which an advert of probability 100
// still passes.
struct AdLists : ::testing::Test {
  std::deque<int> draws;
  void SetUp() override {
    P().uiLanguageCode = u"de";
    P().settings.lastAdvertNumber = -1;
    InitAdverts(u"http://maker/", -1);
    Adverts().random = [this](int n) {
      if (draws.empty()) return n;
      int d = draws.front();
      draws.pop_front();
      return d;
    };
  }
  // The replaced random function captures the fixture, so it has to be changed back before the
  // fixture is destroyed.
  void TearDown() override {
    InitAdverts(u"", -1);
    Adverts().random = [](int n) { return sys::Random(n); };
  }
  // The built-in banner has number 0 and stands first, so a list that brought nothing shows up as
  // a single 0.
  static std::vector<int> BannerNumbers() {
    std::vector<int> v;
    for (const AdRecord& r : Adverts().banners) v.push_back(r.ad.blockNumber);
    return v;
  }
  // Gives the first banner with this number. Numbers repeat between languages, so the language
  // that was read first wins.
  static AdRecord* Banner(int number) {
    for (AdRecord& r : Adverts().banners)
      if (r.ad.blockNumber == number) return &r;
    return nullptr;
  }
};

TEST_F(AdLists, NumberingStartsAtOneAndEmptyBlocksKeepTheirNumber) {
  // The list begins at block 2. With no block 1 the reading stops at once and only the built-in
  // banner is left.
  ParseAdList(u"#adlist\n#ad0002\ntext:two\n", u"de");
  EXPECT_EQ(BannerNumbers(), (std::vector<int>{0}));
  ParseAdList(u"#adlist\r\n#ad0001\r\ntext:one\r\ntime:5\r\n#ad0002\r\nimg:x\r\n#ad0003\r\ntext:three\r\n"
              u"#ad0004\nadtype:video\nurl:http://v/4\nmode:prev\nprobability:12,5\nshowonce:TRUE\npurl:http://v/4.jpg\n",
              u"de");
  // Block 2 has a picture but no text and is dropped, and block 3 still keeps its number. The
  // saved banner number relies on this, as it would otherwise mean another banner whenever a block
  // is left empty.
  EXPECT_EQ(BannerNumbers(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(Banner(1)->ad.time, 5);
  ASSERT_EQ(Adverts().videoAds.size(), 1u);
  const v2::AdRecord& video = Adverts().videoAds.front().ad;
  // Video adverts are counted in the same numbering as the banners but kept in a list of their
  // own.
  EXPECT_EQ(video.blockNumber, 4);
  // A decimal comma is accepted, so 12,5 is read as 12.5, and TRUE is understood in capitals too.
  EXPECT_DOUBLE_EQ(video.probability, 12.5);
  EXPECT_EQ(video.showOnce, 1);
  EXPECT_EQ(video.url, u"http://v/4");
  EXPECT_EQ(video.previewUrl, u"http://v/4.jpg");
  // A second feed adds its records beside the first.
  ParseAdList(u"#adlist\n#ad0001\ntext:en one\n", u"en");
  EXPECT_EQ(BannerNumbers(), (std::vector<int>{0, 1, 3, 1}));
}

TEST_F(AdLists, RotationResumesAfterTheSavedBannerAndSkipsOtherLanguagesAndTheBuiltIn) {
  ParseAdList(u"#adlist\n#ad0001\ntext:a\ntime:5\n#ad0002\ntext:b\ntime:5\n#ad0003\ntext:c\ntime:5\n"
              u"#ad0004\ntext:d\ntime:5\n",
              u"de");
  ParseAdList(u"#adlist\n#ad0001\ntext:en\n", u"en");
  // Any image number other than 0 counts as a decoded picture; the rotation only asks whether
  // there is one.
  for (AdRecord& r : Adverts().banners)
    if (r.ad.blockNumber > 0) r.image = 7;  // decoded
  // Banner 3 was the last one shown in the earlier run, so the rotation goes on with 4, which
  // starts outside its place and slides in from -50.
  ResumeAdvertRotation(3);
  EXPECT_EQ(CurrentBannerNumber(), 4);
  EXPECT_FLOAT_EQ(Adverts().slide, -50.0f);
  // On from 4: the English banner is passed by, the built-in one is never reached again.
  SelectAdvert(0);
  EXPECT_EQ(CurrentBannerNumber(), 1);
  EXPECT_EQ(Adverts().current->ad.language, u"de");
  SelectAdvert(0);
  EXPECT_EQ(CurrentBannerNumber(), 2);
  // Without a decoded picture a banner is passed by until it has one.
  Banner(3)->image = 0;
  SelectAdvert(0);
  EXPECT_EQ(CurrentBannerNumber(), 4);
  EXPECT_EQ(Adverts().selectionAllowed, 1);
}

TEST_F(AdLists, ResumeWaitsForThePictureOfTheSavedSuccessor) {
  ParseAdList(u"#adlist\n#ad0001\ntext:a\n#ad0002\ntext:b\n", u"de");
  ResumeAdvertRotation(1);
  // Neither banner has a picture yet. The built-in one stays on screen, and the wanted successor
  // is remembered as pending until its picture is there.
  EXPECT_EQ(CurrentBannerNumber(), 0);
  ASSERT_NE(Adverts().pending, nullptr);
  EXPECT_EQ(Adverts().pending->ad.blockNumber, 2);
}

TEST_F(AdLists, VideoAdvertDrawsAndTheLastPassingOneWins) {
  ParseAdList(u"#adlist\n"
              u"#ad0001\nadtype:video\nurl:http://v/1\nmode:firstresult\nportals:all\nprobability:100\n"
              u"#ad0002\nadtype:video\nurl:http://v/2\nmode:firstresult\nportals:Ravelo, Belvix\nprobability:0\n"
              u"#ad0003\nadtype:video\nurl:http://v/3\nmode:prev\nportals:all\nprobability:100\n",
              u"de");
  // An advert passes when its draw is not above 100 times its probability. A draw of 10000
  // therefore passes at 100 and a draw of 0 passes even at 0. Both adverts pass here, and the
  // later one is taken.
  draws = {10000, 0};
  EXPECT_EQ(ChooseVideoAd(u"firstresult", u"belvix")->ad.url, u"http://v/2");  // 0 passes only on a draw of 0
  // A draw of 1 is above 0, so the second advert fails and the first one remains. The portal name
  // is compared without regard to case.
  draws = {0, 1};
  EXPECT_EQ(ChooseVideoAd(u"firstresult", u"BELVIX")->ad.url, u"http://v/1");
  draws = {5000};
  EXPECT_EQ(ChooseVideoAd(u"firstresult", u"kaptero")->ad.url, u"http://v/1");  // not listed: only "all"
  // The queue is used up, so the draw is the highest value, which probability 100 still passes.
  // The mode alone keeps the other two adverts out.
  EXPECT_EQ(ChooseVideoAd(u"prev", u"")->ad.url, u"http://v/3");
}

TEST_F(AdLists, FirstResultAdvertJoinsTheResultsOnceWhenShownOnce) {
  Program& p = P();
  auto portal = std::make_unique<Portal>();
  portal->host.displayName = u"Ravelo";
  portal->portalNumber = 3;
  // The reference stays valid after the move below, because only the owning pointer moves into the
  // list and the portal itself stays where it is.
  Portal& r = *portal;
  p.portals.push_back(std::move(portal));
  OpenSearchTab(u"term", 0, 0);
  ParseAdList(u"#adlist\n#ad0001\nadtype:video\nurl:http://v/1\nname:Advert\npurl:http://v/1.jpg\n"
              u"mode:firstresult\nportals:ravelo\nprobability:100\nshowonce:true\n",
              u"de");
  PickFirstResultAd(r);
  // The second call has to add nothing, because the advert may be shown only once and its count
  // already stands at 1.
  PickFirstResultAd(r);
  ASSERT_EQ(p.results.size(), 1u);
  const ResultItem& item = *p.results.front();
  EXPECT_EQ(item.advert, &Adverts().videoAds.front());
  EXPECT_EQ(item.pageUrl, u"http://v/1");
  EXPECT_EQ(item.previewUrl, u"http://v/1.jpg");
  EXPECT_EQ(item.title, u"Advert");
  EXPECT_EQ(item.text, u"-1");
  EXPECT_EQ(item.status.load(), 3);
  EXPECT_EQ(item.ordinal, 1);
  // The advert counts as a result of its portal and becomes the first one shown there.
  EXPECT_EQ(r.resultCount, 1);
  EXPECT_EQ(r.firstShown, &item);
  EXPECT_EQ(Adverts().videoAds.front().ad.shown, 1);
  // The results go first, since they refer to the portal and the advert. The current tab pointer
  // is cleared too, as it would point at a deleted tab.
  p.results.clear();
  p.tabs.clear();
  p.currentTab = nullptr;
  p.portals.clear();
}

// Sets up an ordinary category at the top, one in the middle and the download category at the end,
// so that both position and kind matter in the menu rules.
struct CategoryMenus : ::testing::Test {
  FavouriteCategory *mine = nullptr, *other = nullptr, *downloads = nullptr;
  void SetUp() override {
    FavouritesState& f = Favs();
    f.entries.clear();
    f.categories.clear();
    for (const char16_t* name : {u"Mine", u"Other", u"Downloads"}) {
      f.categories.push_back(std::make_unique<FavouriteCategory>());
      f.categories.back()->name = name;
    }
    mine = f.categories.front().get();
    other = std::next(f.categories.begin())->get();
    downloads = f.categories.back().get();
    downloads->isDownloadCategory = 1;
    f.downloadCategory = downloads;
    f.currentCategory = mine;
    P().jobs.clear();
    // The menu state can hold a pointer to a test's local item, so it is reset before and after
    // each test.
    Menus() = MenuState{};
    Main().currentMainTab = kTabOnline;
  }
  void TearDown() override {
    Favs().entries.clear();
    Favs().categories.clear();
    Favs().currentCategory = Favs().downloadCategory = nullptr;
    Favs().currentEntry = nullptr;
    P().jobs.clear();
    Menus() = MenuState{};
  }
  static std::vector<Text> TitlesIn(const FavouriteCategory* c) {
    std::vector<Text> v;
    for (FavouriteEntry* e : EntriesOf(c)) v.push_back(e->title);
    return v;
  }
};

TEST_F(CategoryMenus, CategoryItemsFollowThePositionAndKindOfTheCurrentCategory) {
  CategoryMenuRules r = CategoryMenuState();
  // The first category cannot move up, but as an ordinary one it can be renamed and deleted.
  EXPECT_EQ(std::vector<bool>({r.up, r.down, r.rename, r.remove}), std::vector<bool>({false, true, true, true}));
  Favs().currentCategory = other;
  r = CategoryMenuState();
  EXPECT_EQ(std::vector<bool>({r.up, r.down, r.rename, r.remove}), std::vector<bool>({true, true, true, true}));
  // A player window that plays the category as a playlist keeps it from being deleted.
  P().jobs.push_back(std::make_unique<PlayJob>());
  // The player window must be open and playing a playlist for this to take effect. Only deleting
  // is blocked; renaming stays possible.
  P().jobs.back()->playlist = 1;
  P().jobs.back()->playerWindow = 7;
  r = CategoryMenuState();
  EXPECT_TRUE(r.rename);
  EXPECT_FALSE(r.remove);
  Favs().currentCategory = downloads;
  r = CategoryMenuState();
  // The download category is last and cannot move down, and its kind alone rules out renaming and
  // deleting, whatever is playing.
  EXPECT_EQ(std::vector<bool>({r.up, r.down, r.rename, r.remove}), std::vector<bool>({true, false, false, false}));
}

TEST_F(CategoryMenus, CommandsOnTheTargetItem) {
  ResultItem tile;
  tile.pageUrl = u"http://portal/watch/9";
  tile.title = u"Nine";
  // Without a target nothing happens.
  HandleMenuCommand(kIdCategoryBase + 1);
  EXPECT_TRUE(TitlesIn(other).empty());
  Menus().target = &tile;
  HandleMenuCommand(kIdCategoryBase + 1);
  EXPECT_EQ(TitlesIn(other), std::vector<Text>{u"Nine"});
  EXPECT_TRUE(TitlesIn(mine).empty());
  // Download: a copy in the download category.
  HandleMenuCommand(kIdDownload);
  EXPECT_EQ(TitlesIn(downloads), std::vector<Text>{u"Nine"});
  EXPECT_EQ(tile.busy.load(), 0);
  // Convert of a web video whose downloaded file is gone: the record goes, it downloads again.
  ClipManager().downloadedFiles = {{u"http://portal/watch/9", u"/nonexistent/v1media/nine.mp4"}};
  HandleMenuCommand(kIdConvert);
  EXPECT_TRUE(ClipManager().downloadedFiles.empty());
  EXPECT_EQ(TitlesIn(downloads).size(), 2u);
  // Play: a job with the result flags, and the target is let go.
  HandleMenuCommand(kIdPlay);
  ASSERT_EQ(P().jobs.size(), 1u);
  EXPECT_EQ(P().jobs.front()->source, &tile);
  // After Play the menu lets its target go, while the job keeps the tile as its source; the tile
  // therefore has to outlive the job.
  EXPECT_EQ(Menus().target, nullptr);
  EXPECT_EQ(Menus().player, -1);
}

TEST_F(CategoryMenus, RemoveWorksOnlyInTheFavouritesView) {
  FavouriteEntry* entry = AddFavouriteEntry(mine, u"Kept", u"http://portal/watch/k", u"");
  ASSERT_NE(entry, nullptr);
  Menus().target = entry;
  HandleMenuCommand(kIdRemove);
  // In the online view the command has no effect, although the target is a favourite.
  EXPECT_EQ(entry->removed, 0);
  EXPECT_EQ(TitlesIn(mine), std::vector<Text>{u"Kept"});
  Main().currentMainTab = kTabMyVideos;
  HandleMenuCommand(kIdRemove);
  // Removing only marks the entry, so the pointer can still be read here. The entry disappears
  // because the listing passes over the marked ones.
  EXPECT_EQ(entry->removed, 1);
  EXPECT_EQ(entry->status.load(), -1);
  EXPECT_TRUE(TitlesIn(mine).empty());
}

}  // namespace
