#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/inet/inet.h"
#include "tests/support/test_server.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/result_info.h"
#include "vidrella2/core/stream_lookup.h"

using namespace v2;
using txt::Text;

TEST(AdList, ParsesBlocksInOrderWithAllKeys) {
  const Text feed =
      u"#adlist\r\n#ad0001\r\ntext: First\r\nurl: http://a.example/1\r\npurl: http://a.example/p\r\n"
      u"adtype: video\r\nmode: prev\r\nportals: Ravelo,Belvix\r\nprobability: 0,25\r\nshowonce: TRUE\r\n"
      u"time: 12\r\nimg: http://a.example/i.png\r\ntarget: _blank\r\nlink: L\r\nname: N\r\n"
      u"#ad0002\ntext: Second\n";
  auto ads = ParseAdList(feed, u"de");
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0].text, u"First");
  EXPECT_EQ(ads[0].url, u"http://a.example/1");
  EXPECT_EQ(ads[0].previewUrl, u"http://a.example/p");
  EXPECT_EQ(ads[0].adType, u"video");
  EXPECT_EQ(ads[0].portals, u"Ravelo,Belvix");
  EXPECT_DOUBLE_EQ(ads[0].probability, 0.25);
  EXPECT_EQ(ads[0].showOnce, 1);
  EXPECT_EQ(ads[0].time, 12);
  EXPECT_EQ(ads[0].pictureUrl, u"http://a.example/i.png");
  EXPECT_EQ(ads[0].name, u"N");
  EXPECT_EQ(ads[0].language, u"de");
  EXPECT_EQ(ads[0].blockNumber, 1);
  EXPECT_EQ(ads[1].text, u"Second");
  EXPECT_EQ(ads[1].blockNumber, 2);
  EXPECT_EQ(ads[1].pictureUsed, -1);
}

TEST(AdList, GapsNoiseAndKeyBoundaries) {
  // a gap in the block numbers ends the list
  EXPECT_EQ(ParseAdList(u"#adlist\n#ad0001\ntext: a\n#ad0003\ntext: c\n", u"en").size(), 1u);
  // noise and an empty block give nothing
  EXPECT_TRUE(ParseAdList(u"\u0000\uFFFD random #ad words", u"en").empty());
  EXPECT_TRUE(ParseAdList(u"#adlist\n#ad0001\nadtype: video\n", u"en").empty());
  // "url:" is never found inside "purl:", and an empty value does not take the next line
  auto ads = ParseAdList(u"#adlist\n#ad0001\npurl: http://p\ntext:\nurl: http://u\n", u"en");
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0].url, u"http://u");
  EXPECT_EQ(ads[0].previewUrl, u"http://p");
  EXPECT_EQ(ads[0].text, u"");
  EXPECT_DOUBLE_EQ(ParseAdList(u"#ad0001\ntext: t\nprobability: x\n", u"en")[0].probability, 0.0);
}

TEST(ResultInfo, PairsAndFields) {
  ItemInfo item;
  item.title = u"old";
  item.infoText = u"name\u0002New title\u0001tags\u0002 a, b,\u0001rating\u00024.6\u0001user\u0002 \u0001rating\u00029";
  item.infoState = 2;
  InfoAnnouncement ann;
  ParseSearchResultRecord(item, ann);
  EXPECT_EQ(item.title, u"New title");
  EXPECT_EQ(item.tags, u"a, b");
  EXPECT_EQ(item.rating, 5);  // the unclosed last pair is not read
  EXPECT_EQ(item.uploader, u"");
  EXPECT_EQ(item.infoState, 1);
  EXPECT_TRUE(item.infoText.empty());

  ItemInfo shown;
  shown.previewUrl = u"http://old";
  shown.imageState = 3;
  shown.hasDecodedImage = true;
  shown.titleLocked = 1;
  shown.infoText = u"previewurl\u0002http://new\u0001name\u0002X\u0001";
  ParseSearchResultRecord(shown, ann);
  EXPECT_EQ(shown.previewUrl, u"http://old");
  EXPECT_EQ(shown.title, u"");
  EXPECT_EQ(shown.reload, 0);
}

// One pair (or a few) per case against an item in a given state: which fields change.
TEST(ResultInfo, ParsingTable) {
  struct Case {
    const char16_t* info;
    int titleLocked, previewFixed;
    const char16_t* previewBefore;
    int imageState;
    bool decoded;
    // expected
    const char16_t* title;
    const char16_t* tags;
    int rating;
    const char16_t* preview;
    int reload;
  };
  const Case cases[] = {
      {u"name\u0002 Spaced \u0001", 0, 0, u"", 0, false, u" Spaced ", u"", 0, u"", 0},
      {u"name\u0002New\u0001", 1, 0, u"", 0, false, u"old", u"", 0, u"", 0},
      {u"name\u0002   \u0001", 0, 0, u"", 0, false, u"old", u"", 0, u"", 0},
      {u"tags\u0002 a, b, \u0001", 0, 0, u"", 0, false, u"old", u"a, b", 0, u"", 0},
      {u"tags\u0002x,,\u0001", 0, 0, u"", 0, false, u"old", u"x,", 0, u"", 0},
      {u"rating\u00024.5\u0001", 0, 0, u"", 0, false, u"old", u"", 5, u"", 0},
      {u"rating\u00023,7\u0001", 0, 0, u"", 0, false, u"old", u"", 3, u"", 0},
      {u"rating\u0002-2.4\u0001", 0, 0, u"", 0, false, u"old", u"", -2, u"", 0},
      {u"rating\u0002\u0001", 0, 0, u"", 0, false, u"old", u"", 0, u"", 0},
      {u"Rating\u00029\u0001unknown\u00021\u0001", 0, 0, u"", 0, false, u"old", u"", 0, u"", 0},
      {u"name\u0002A\u0001rating\u00027", 0, 0, u"", 0, false, u"A", u"", 0, u"", 0},
      {u"name\u0002A", 0, 0, u"", 0, false, u"old", u"", 0, u"", 0},
      // a preview address is taken while no picture of the item is shown
      {u"previewurl\u0002http://n\u0001", 0, 0, u"", 3, true, u"old", u"", 0, u"http://n", 1},
      {u"previewurl\u0002http://n\u0001", 0, 0, u"http://o", 0, true, u"old", u"", 0, u"http://n", 1},
      {u"previewurl\u0002http://n\u0001", 0, 0, u"http://o", 3, false, u"old", u"", 0, u"http://n", 1},
      {u"previewurl\u0002http://n\u0001", 0, 0, u"http://o", 3, true, u"old", u"", 0, u"http://o", 0},
      {u"previewurl\u0002http://n\u0001", 0, 1, u"", 0, false, u"old", u"", 0, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(txt::N(c.info));
    ItemInfo item;
    item.title = u"old";
    item.titleLocked = c.titleLocked;
    item.previewFixed = c.previewFixed;
    item.previewUrl = c.previewBefore;
    item.imageState = c.imageState;
    item.hasDecodedImage = c.decoded;
    item.texture = 7;
    item.infoText = c.info;
    item.infoState = 2;
    InfoAnnouncement ann;
    ParseSearchResultRecord(item, ann);
    EXPECT_EQ(item.title, c.title);
    EXPECT_EQ(item.tags, c.tags);
    EXPECT_EQ(item.rating, c.rating);
    EXPECT_EQ(item.previewUrl, c.preview);
    EXPECT_EQ(item.reload, c.reload);
    if (c.reload) {
      EXPECT_EQ(item.imageState, 0);
      EXPECT_FALSE(item.hasDecodedImage);
      EXPECT_EQ(item.texture, 0);
    }
    EXPECT_EQ(item.infoState, 1);
    EXPECT_TRUE(item.infoText.empty());
    EXPECT_TRUE(ann.redrawWall && ann.redrawLabels);
  }
}

TEST(ResultInfo, AnnouncesOnceForTheFocusedItem) {
  ItemInfo item;
  item.extraText = u"x";
  item.infoText = u"description\u0002d\u0001";
  item.infoState = 2;
  InfoAnnouncement ann;
  ann.itemFocused = true;
  int shortened = 0;
  EXPECT_TRUE(ParseSearchResultRecord(item, ann, [&] { ++shortened; }));
  EXPECT_EQ(shortened, 1);
  item.infoText = u"description\u0002e\u0001";
  item.infoState = 2;
  EXPECT_FALSE(ParseSearchResultRecord(item, ann));
}

TEST(ResultInfo, FadeByDepth) {
  struct Case { float depth, start; float expect; };
  const Case cases[] = {{880, 880, 255}, {700, 880, 255}, {905, 880, 254}, {880 + 25 * 300, 880, 0},
                        {880, 880 + 100, 255 - 26}};
  for (const auto& c : cases) EXPECT_EQ(ItemFadeAlpha(c.depth, c.start, 880, 0, 1000), c.expect) << c.depth;
  EXPECT_EQ(ItemFadeAlpha(880, 1000, 880, 0, 0), 255);  // no fade distance: no division by zero
}

TEST(ResultInfo, PreviewAdChoice) {
  std::vector<AdRecord> ads(4);
  for (auto& a : ads) a.adType = u"video", a.mode = u"prev", a.probability = 100;
  ads[0].portals = u"all";
  ads[1].portals = u"Ravelo";
  ads[2].portals = u"belvix";
  ads[3].portals = u"all";
  ads[3].showOnce = 1;
  ads[3].shown = 1;
  auto always = [] { return 50.0; };
  EXPECT_EQ(PickPreviewAd(ads, u"ravelo.so", always), 0);  // key is the file name, not a prefix of it
  EXPECT_EQ(PickPreviewAd(ads, u"ravelo", always), 1);
  ads[3].shown = 0;
  EXPECT_EQ(PickPreviewAd(ads, u"belvix", always), 3);
  EXPECT_EQ(PickPreviewAd(ads, u"belvix", [] { return 100.5; }), -1);
}

TEST(StreamLookup, UsableStreamCount) {
  struct Case { const char16_t* reply; int count; };
  const Case cases[] = {
      {u"", 0},
      {u"   \n title", 0},
      {u"http://s/1.mp4\nTitle\ntrue", 1},
      {u"extended\u0001MP4\u0002\u00023\u0002http://a\u0001MP4\u0002\u00021\u0002http://b\u0001\nT\ntrue", 2},
      {u"extended\u0001MP4\u0002\u00023\u0002 \u0001MP4\u0002\u00021\u0002\u0001\nT\ntrue", 0},
      // A usable stream is a web address; anything else is asked of the extraction library.
      {u"extended\nT\ntrue", 0},
      {u"error\n", 0},
      {u"Extended\u0001MP4\u0002\u00023\u0002http://a\u0001\nT", 0},
      {u"extended\u0001MP4\u0002\u00023\u0002file:///etc/passwd\u0001MP4\u0002\u00021\u0002HTTPS://b\u0001\nT", 1},
      {u"locked\nT\ntrue", 1},
      // Blanks before the form do not change it, and an entry without a quality is not one.
      {u"  extended\u0001MP4\u0002\u00023\u0002http://a\u0001\nT\ntrue", 1},
      {u"extended\u0001MP4\u0002\u00020\u0002http://z\u0001\nT\ntrue", 0},
      // An address with a control character left on it is not one to hand to the player.
      {u"http://a/high.mp4\u0001\nT\ntrue", 0},
      {u"extended\u0001MP4\u0002\u00023\u0002http://a/x\u0007.mp4\u0001MP4\u0002\u00021\u0002http://b\u0001\nT", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CountUsableStreams(c.reply), c.count) << txt::N(c.reply);
}

// --- the feed download against a local server -------------------------------------------

namespace {

struct TestBrowser {
  InetHandle* session = InetOpen(u"Mozilla/5.0 (test)", INET_ACCESS_DIRECT, nullptr);
  TestBrowser() { SetBrowserSession(session); }
  ~TestBrowser() {
    SetBrowserSession(nullptr);
    InetCloseHandle(session);
  }
};

}  // namespace

TEST(AdFeed, DownloadsTheLanguageListOrTheDefault) {
  TestBrowser browser;
  testsrv::Server server;
  server.RouteReply("/0155/Advertising-de.dat",
                    testsrv::Reply::Text("#adlist\n#ad0001\ntext: Hallo\nurl: http://x/1\n#ad0002\ntext: Zwei\n"));
  server.RouteReply("/0155/advertising-default.dat", testsrv::Reply::Text("#adlist\n#ad0001\ntext: Default\n"));

  AdFeed feed;
  AdFeedThread(feed, txt::U(server.BaseUrl()), u"de", FetchOverBrowserSession);
  ASSERT_EQ(feed.state.load(), 1);
  EXPECT_EQ(feed.defaultList.load(), 0);
  auto ads = ParseAdList(txt::FromUtf8(feed.block), feed.language);
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[1].text, u"Zwei");

  // a language without its own list falls back to the default list
  AdFeed fallback;
  AdFeedThread(fallback, txt::U(server.BaseUrl()), u"fr", FetchOverBrowserSession);
  ASSERT_EQ(fallback.state.load(), 1);
  EXPECT_EQ(fallback.defaultList.load(), 1);
  EXPECT_EQ(ParseAdList(txt::FromUtf8(fallback.block), u"fr").at(0).text, u"Default");
}

TEST(AdFeed, NoListAnywhereMeansNoAdverts) {
  TestBrowser browser;
  testsrv::Server server;
  server.RouteReply("/0155/Advertising-en.dat", testsrv::Reply::Text("\x01\x02 noise without the marker"));
  AdFeed feed;
  AdFeedThread(feed, txt::U(server.BaseUrl()), u"en", FetchOverBrowserSession);
  EXPECT_EQ(feed.state.load(), 2);
  EXPECT_EQ(feed.listAvailable.load(), 0);
  EXPECT_EQ(feed.runningThreads.load(), 0);
}

// A picture address from the feed is fetched only over the web, never from a local file; the
// picture state says "finished" whatever happened, so that the next picture can follow.
TEST(AdFeed, AdvertPictureIsFetchedOnlyFromAWebAddress) {
  TestBrowser browser;
  testsrv::Server server;
  server.RouteReply("/ad.png", testsrv::Reply::Text("PICTURE", "image/png"));
  const std::string local = std::filesystem::temp_directory_path().string() + "/adfeed-local-picture";
  { std::ofstream(local) << "LOCAL"; }
  struct Case {
    std::string url;
    int requested, used;
    std::string picture;
  } cases[] = {
      {server.Url("/ad.png"), 1, 7, "PICTURE"},
      {"file://" + local, 1, -2, ""},
      {"", 0, -1, ""},
  };
  for (const Case& c : cases) {
    AdFeed feed;
    feed.pictureState = 1;
    AdRecord ad;
    ad.pictureUrl = txt::FromUtf8(c.url);
    AdFeedThreadStart(feed, ad, FetchOverBrowserSession);
    EXPECT_EQ(ad.pictureRequested, c.requested) << c.url;
    EXPECT_EQ(ad.pictureUsed, c.used) << c.url;
    EXPECT_EQ(ad.picture, c.picture) << c.url;
    EXPECT_EQ(feed.pictureState.load(), 2) << c.url;
  }
  std::filesystem::remove(local);
}

// Each case serves the language list and the default list (or answers 404 for either) and
// says which adverts the video manager gets from what arrived.
TEST(AdFeed, ServedListsTable) {
  TestBrowser browser;
  const std::string several =
      "#adlist\r\n#ad0001\r\ntext: Eins\r\nurl: http://x/1\r\nadtype: video\r\nmode: prev\r\n"
      "#ad0002\r\nurl: http://x/2\r\nprobability: 0,5\r\n#ad0003\r\ntext: Drei\r\nshowonce: true\r\n";
  const std::string fallback = "#adlist\n#ad0001\ntext: Default\n";
  struct Case {
    const char* name;
    const char* language;  // nullptr: 404
    const char* deflt;     // nullptr: 404
    int state;
    int defaultList;
    std::vector<std::string> texts;  // text of each advert, in order
  };
  const Case cases[] = {
      {"several blocks", several.c_str(), fallback.c_str(), 1, 0, {"Eins", "", "Drei"}},
      {"language list missing", nullptr, fallback.c_str(), 1, 1, {"Default"}},
      {"language list empty", "", fallback.c_str(), 1, 1, {"Default"}},
      {"noise instead of a list", "\x7f\x01 <html>#ad0001 text: no</html>", fallback.c_str(), 1, 1, {"Default"}},
      {"both missing", nullptr, nullptr, 2, 1, {}},
      {"both noise", "garbage", "more garbage #ad0001\ntext: x\n", 2, 1, {}},
      {"gap in the numbers", "#adlist\n#ad0001\ntext: a\n#ad0003\ntext: c\n", fallback.c_str(), 1, 0, {"a"}},
      {"list without blocks", "#adlist\n", fallback.c_str(), 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsrv::Server server;
    server.RouteReply("/0155/Advertising-de-de.dat",
                      c.language ? testsrv::Reply::Text(c.language, "text/plain") : testsrv::Reply::Status(404));
    server.RouteReply("/0155/advertising-default.dat",
                      c.deflt ? testsrv::Reply::Text(c.deflt, "text/plain") : testsrv::Reply::Status(404));
    AdFeed feed;
    AdFeedThread(feed, txt::U(server.BaseUrl()), u"de-de", FetchOverBrowserSession);
    EXPECT_EQ(feed.state.load(), c.state);
    EXPECT_EQ(feed.listAvailable.load(), c.state == 1 ? 1 : 0);
    EXPECT_EQ(feed.defaultList.load(), c.defaultList);
    EXPECT_EQ(feed.runningThreads.load(), 0);
    std::vector<std::string> texts;
    if (feed.state == 1)
      for (const AdRecord& ad : ParseAdList(txt::FromUtf8(feed.block), feed.language)) {
        texts.push_back(txt::N(ad.text));
        EXPECT_EQ(ad.language, u"de-de");
      }
    EXPECT_EQ(texts, c.texts);
  }
}

// A language change while a feed is still loading starts a second feed thread: it waits for
// the first, so no two ever download at the same time.
TEST(AdFeed, OneFeedThreadAtATime) {
  TestBrowser browser;
  testsrv::Server server;
  std::atomic<int> inFlight{0}, most{0};
  for (const char* lang : {"de", "fr", "it"}) {
    server.Route(std::string("/0155/Advertising-") + lang + ".dat", [&, lang](const testsrv::Request&) {
      int now = ++inFlight;
      for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {}
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      --inFlight;
      return testsrv::Reply::Text(std::string("#adlist\n#ad0001\ntext: ") + lang + "\n");
    });
  }
  AdFeed feed;
  std::vector<std::thread> threads;
  threads.emplace_back(AdFeedThread, std::ref(feed), txt::U(server.BaseUrl()), u"de", FetchOverBrowserSession);
  // The later ones come while the first downloads.
  EXPECT_TRUE(server.WaitForRequests(1, 10000)) << "the first feed never asked";
  threads.emplace_back(AdFeedThread, std::ref(feed), txt::U(server.BaseUrl()), u"fr", FetchOverBrowserSession);
  threads.emplace_back(AdFeedThread, std::ref(feed), txt::U(server.BaseUrl()), u"it", FetchOverBrowserSession);
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(feed.runningThreads.load(), 0);
  EXPECT_EQ(feed.state.load(), 1);
  auto ads = ParseAdList(txt::FromUtf8(feed.block), feed.language);
  ASSERT_EQ(ads.size(), 1u);
  EXPECT_EQ(ads[0].text, feed.language);  // the list and its language belong together
}

// The video manager's side: each language record starts a feed thread for its language from
// the configured feed server, and the loop swaps in the new list once it is there.
TEST(AdFeed, LanguageChangeReplacesTheList) {
  TestBrowser browser;
  testsrv::Server server;
  server.RouteReply("/0155/Advertising-de-de.dat",
                    testsrv::Reply::Text("#adlist\n#ad0001\ntext: Eins\n#ad0002\ntext: Zwei\n"));
  server.RouteReply("/0155/Advertising-en-us.dat", testsrv::Reply::Text("#adlist\n#ad0001\ntext: One\n"));
  char pattern[] = "/tmp/adfeed-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  ASSERT_TRUE(testsrv::PointHosts(folder + "/hosts.ini", {{"adfeed", server.HostPort()}}));

  AdFeed feed;
  auto take = [&] {
    for (int waited = 0; waited < 10000; waited += 5) {
      if (TakeAdList(feed)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  EXPECT_FALSE(TakeAdList(feed));  // nothing loaded yet
  StartAdvertFeed(feed, u"de-de");
  ASSERT_TRUE(take());
  ASSERT_EQ(feed.ads.size(), 2u);
  EXPECT_EQ(feed.ads[1].text, u"Zwei");
  EXPECT_EQ(feed.ads[1].language, u"de-de");
  EXPECT_TRUE(feed.adsPresent);
  EXPECT_FALSE(TakeAdList(feed));  // the same list is not parsed twice

  StartAdvertFeed(feed, u"en-us");
  ASSERT_TRUE(take());
  ASSERT_EQ(feed.ads.size(), 1u);
  EXPECT_EQ(feed.ads[0].text, u"One");
  EXPECT_EQ(feed.ads[0].language, u"en-us");
  while (feed.runningThreads.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::unsetenv("VIDRELLA_HOSTS");
  std::filesystem::remove_all(folder);
}

// A program's end waits, bounded, for the feed thread still downloading and for a picture
// thread, which write into the feed record and use the session closed at the end.
TEST(AdFeed, TheEndWaitsForFeedAndPictureThreadsWithinItsBound) {
  TestBrowser browser;
  testsrv::Server server;
  testsrv::Reply slow = testsrv::Reply::Text("#adlist\n#ad0001\ntext: Late\n");
  slow.delayMs = 700;
  server.RouteReply("/0155/Advertising-en-us.dat", slow);
  char pattern[] = "/tmp/adfeed-end-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  ASSERT_TRUE(testsrv::PointHosts(folder + "/hosts.ini", {{"adfeed", server.HostPort()}}));

  AdFeed feed;
  EXPECT_TRUE(WaitForFeedThreads(feed, 0));  // nothing started
  StartAdvertFeed(feed, u"en-us");
  EXPECT_FALSE(WaitForFeedThreads(feed, 50)) << "the download still runs";
  EXPECT_TRUE(WaitForFeedThreads(feed, 20000));
  EXPECT_EQ(feed.listsLoaded.load(), 1) << "waited for before the thread had written the list";
  EXPECT_EQ(feed.startedThreads.load(), 0);

  // A picture thread runs while the picture state is 1.
  feed.pictureState = 1;
  EXPECT_FALSE(WaitForFeedThreads(feed, 20));
  feed.pictureState = 2;
  EXPECT_TRUE(WaitForFeedThreads(feed, 0));
  ::unsetenv("VIDRELLA_HOSTS");
  std::filesystem::remove_all(folder);
}
