// The first-generation program's media paths against real servers, threads and programs: the
// advert feed up to the banner on screen, preview pictures from a local server, the progress
// download, the stream and hover-preview threads with their stale answers, and the converter
// and media player started as real processes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/gfx/images.h"
#include "platform/inet/hosts.h"
#include "platform/inet/inet.h"
#include "tests/support/test_server.h"
#include "tests/sys/temp_folder.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/clip_fetch.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/previews.h"
#include "vidrella2/core/http_fetch.h"

namespace {

using txt::Text;
using namespace v1;

// A w x h PNG with varied pixels (so that it is well above 100 bytes).
std::string PngBytes(int w, int h) {
  // Pixels are written straight into the bitmap's memory as opaque 32-bit values. The pitch comes
  // in bytes, hence the division by 4, and a row is stepped by that pitch and not by w, because a
  // row may be padded.
  gfx::Bitmap b = gfx::NewBitmap(w, h);
  uint32_t* px = gfx::BitmapPixels(b.surface);
  const int pitch = gfx::BitmapPitch(b.surface) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * pitch + x] = 0xff000000u | static_cast<uint32_t>((x * 7919 + y * 104729) & 0xffffff);
  // Cairo does not notice writes made past its own drawing calls, so the surface has to be marked
  // dirty before it is encoded.
  cairo_surface_mark_dirty(b.surface);
  std::string out;
  // Cairo hands the encoded PNG over in pieces, so the callback appends each piece to the string
  // passed as closure. The callback captures nothing, as a C function pointer is needed here.
  cairo_surface_write_to_png_stream(
      b.surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

// Polls about once a millisecond, up to ms times. The pause and the predicate's own run time add
// up, so the real limit is somewhat longer than ms. The predicate may do work: some tests run one
// pass of the program's loop in it.
template <class Pred>
bool WaitFor(Pred pred, int ms) {
  for (int i = 0; i < ms; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the final pause, so a condition met during that pause still counts; with
  // ms at 0 this is the only check.
  return pred();
}

// Gives each test a local server, an inet session registered as the browser session, and a hosts
// file that sends the name adfeed to that server, so the advert feed's requests arrive there.
struct Web : ::testing::Test {
  TempFolder tmp;
  testsrv::Server server;
  InetHandle* session = nullptr;
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    session = InetOpen(u"v1media test", INET_ACCESS_DIRECT, nullptr);
    v2::SetBrowserSession(session);
    ASSERT_TRUE(testsrv::PointHosts(tmp / "hosts.ini", {{"adfeed", server.HostPort()}}));
  }
  void TearDown() override {
    // The session is unregistered before it is closed, so that the program is not left with a
    // closed handle.
    v2::SetBrowserSession(nullptr);
    InetCloseHandle(session);
  }
};

// Serves a German list of three banners and one video advert, plus a default list with a single
// banner. Block 2's picture comes with status 404, which is how the tests tell a refused picture
// from a decoded one.
struct AdvertFeed : Web {
  void SetUp() override {
    Web::SetUp();
    P().uiLanguageCode = u"de";
    P().passCounter = 0;
    server.RouteReply("/b1.png", testsrv::Reply::Text(PngBytes(120, 40), "image/png"));
    // A host's placeholder picture under an error status is never a banner.
    server.RouteReply("/b2.png", testsrv::Reply{.status = 404, .contentType = "image/png", .body = PngBytes(120, 40)});
    server.RouteReply("/b3.png", testsrv::Reply::Text(PngBytes(120, 40), "image/png"));
    const std::string list = "#adlist\r\n#ad0001\r\ntext:one\r\nimg:" + server.Url("/b1.png") +
                             "\r\ntime:30\r\n#ad0002\r\ntext:two\r\nimg:" + server.Url("/b2.png") +
                             "\r\ntime:30\r\n#ad0003\r\ntext:three\r\nimg:" + server.Url("/b3.png") +
                             "\r\ntime:30\r\n#ad0004\r\nadtype:video\r\nurl:http://v/4\r\nmode:prev\r\n";
    server.RouteReply("/0155/Advertising-de.dat", testsrv::Reply::Text(list, "text/plain"));
    server.RouteReply("/0155/advertising-default.dat",
                      testsrv::Reply::Text("#adlist\n#ad0001\ntext:default\n", "text/plain"));
  }
  void TearDown() override {
    // The feed and picture threads must have ended before InitAdverts resets the state they write
    // to and before the base class closes their session. A picture state of 1 means that a picture
    // is still being loaded.
    WaitFor([] { return Adverts().feed.runningThreads.load() == 0 && Adverts().feed.pictureState.load() != 1; }, 10000);
    InitAdverts(u"", -1);
    Adverts().feed.state = 2;
    Web::TearDown();
  }
  // Passes of the main loop until `done`, the feed taken on the first.
  template <class Pred>
  bool Passes(Pred done) {
    // One round is one pass of the main loop: the counter goes up, AdvertPass does its share, and
    // only then is the condition looked at. It gives up after 20000 rounds.
    for (int i = 0; i < 20000; ++i) {
      P().passCounter += 1;
      AdvertPass();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(AdvertFeed, FeedOfTheLanguageBringsTheSavedBannersSuccessorOnScreen) {
  InitAdverts(u"http://maker/", 2);  // block 2 was shown last, so block 3 follows
  StartAdFeed();
  // The feed state runs from 1, a list has arrived but is not yet taken, to 3, once a pass has
  // taken it. State 2 means that no usable list was found.
  ASSERT_TRUE(WaitFor([] { return Adverts().feed.state.load() == 1; }, 20000));
  // Banner 3 becomes current before it has finished sliding in. Only when previous equals current
  // is the change over, and then the slide offset has come to rest at 0.
  ASSERT_TRUE(Passes([] { return CurrentBannerNumber() == 3 && Adverts().previous == Adverts().current; }));
  EXPECT_FLOAT_EQ(Adverts().slide, 0.0f);
  EXPECT_EQ(Adverts().feed.state.load(), 3);
  EXPECT_EQ(Adverts().videoAds.size(), 1u);
  // The default list is asked for only when the language has none, so its request count must stay
  // at zero here.
  EXPECT_EQ(server.RequestCount("/0155/advertising-default.dat"), 0u);
  // Every banner picture of the language is fetched once, one after another.
  ASSERT_TRUE(Passes([&] { return server.RequestCount("/b1.png") == 1 && Adverts().feed.pictureState.load() == 0; }));
  // Blocks 1 and 3 end with a picture and block 2 without one. The built-in banner has number 0
  // and is left out of the check.
  for (const AdRecord& r : Adverts().banners) {
    if (r.ad.blockNumber > 0) {
      EXPECT_EQ(r.image != 0, r.ad.blockNumber != 2) << r.ad.blockNumber;
    }
  }
  // The number of the banner on screen is saved, so the next start can go on from it, as this one
  // did from block 2.
  EXPECT_EQ(P().settings.lastAdvertNumber, 3);
}

TEST_F(AdvertFeed, LanguageWithoutAListTakesTheDefaultAndNoListLeavesTheBuiltInBanner) {
  // The server has no list for fr, so the feed falls back to the default list. Together with the
  // built-in banner that makes two.
  P().uiLanguageCode = u"fr";
  InitAdverts(u"http://maker/", -1);
  StartAdFeed();
  ASSERT_TRUE(WaitFor([] { return Adverts().feed.state.load() == 1; }, 20000));
  ASSERT_TRUE(Passes([] { return Adverts().feed.state.load() == 3; }));
  ASSERT_EQ(Adverts().banners.size(), 2u);
  EXPECT_EQ(Adverts().banners.back().ad.text, u"default");

  // A text without the #adlist line is not a list. The feed then ends in state 2, and the passes
  // below must leave the built-in banner, number 0, alone in the rotation.
  server.RouteReply("/0155/advertising-default.dat", testsrv::Reply::Text("no list here", "text/plain"));
  InitAdverts(u"http://maker/", -1);
  StartAdFeed();
  ASSERT_TRUE(WaitFor([] { return Adverts().feed.state.load() == 2; }, 20000));
  for (int i = 0; i < 30; ++i) {
    P().passCounter += 1;
    AdvertPass();
  }
  EXPECT_EQ(Adverts().banners.size(), 1u);
  EXPECT_EQ(CurrentBannerNumber(), 0);
}

// Pictures of different shapes, a body that is no picture and a good picture under status 404.
// Previews are switched on and loading is not held, since either setting would keep
// StartItemLoader from starting anything.
struct PreviewLoads : Web {
  void SetUp() override {
    Web::SetUp();
    server.RouteReply("/wide.png", testsrv::Reply::Text(PngBytes(400, 200), "image/png"));
    server.RouteReply("/tall.png", testsrv::Reply::Text(PngBytes(100, 200), "image/png"));
    server.RouteReply("/four-three.png", testsrv::Reply::Text(PngBytes(200, 150), "image/png"));
    server.RouteReply("/one-byte", testsrv::Reply::Text("x", "image/png"));
    server.RouteReply("/placeholder.png", testsrv::Reply{.status = 404, .contentType = "image/png", .body = PngBytes(80, 60)});
    P().settings.showPreview = 1;
    P().holdLoading = 0;
  }
};

TEST_F(PreviewLoads, EachItemEndsReadyOrFailed) {
  // A preview ends in state 1 when ready, 200 when ready for an advert's tile and -1 when failed.
  // The sizes follow from a box of 100 x 75: 400 x 200 becomes 100 x 50, and 100 x 200 becomes
  // 37.5 x 75, rounded to 38 x 75.
  struct Case {
    const char* path;
    int state, w, h;
    bool advert;
  } cases[] = {{"/wide.png", 1, 100, 50, false},   {"/tall.png", 1, 38, 75, false},
               {"/four-three.png", 200, 100, 75, true}, {"/one-byte", -1, 0, 0, false},
               {"/placeholder.png", -1, 0, 0, false}};
  std::vector<std::unique_ptr<ResultItem>> items;
  AdRecord advert;
  for (const Case& c : cases) {
    items.push_back(std::make_unique<ResultItem>());
    items.back()->previewUrl = txt::U(server.Url(c.path));
    if (c.advert) items.back()->advert = &advert;
  }
  // This flag is shared by the whole program, so it is cleared first; the one item with an advert
  // has to raise it again.
  AdvertThumbnailReady() = 0;
  auto settled = [&] {
    for (auto& item : items) {
      const int s = item->previewState.load();
      if (s != 1 && s != 200 && s != -1) return false;
    }
    return true;
  };
  // An item needs more than one call, because fetching and decoding are started separately. The
  // start counters are reset on each pass as the main loop would do it; otherwise the limit per
  // step would soon refuse further starts.
  for (int pass = 0; pass < 20000 && !settled(); ++pass) {
    P().pageStartsThisPass = P().decodeStartsThisPass = 0;
    for (auto& item : items) StartItemLoader(*item, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An item's state can be final while its thread is still finishing, so the threads are awaited
  // before the busy counts and the memory blocks are read.
  ASSERT_TRUE(WaitForLoaders(20000));
  for (size_t i = 0; i < items.size(); ++i) {
    const Case& c = cases[i];
    const ResultItem& item = *items[i];
    EXPECT_EQ(item.previewState.load(), c.state) << c.path;
    const int image = item.previewImage.load();
    // Width and height are packed into one number, so that one check covers both: 100 x 50 reads
    // as 100050. A failed item has no image and must give 0.
    EXPECT_EQ(gfx::ImageWidth(image) * 1000 + gfx::ImageHeight(image), c.w * 1000 + c.h) << c.path;
    // The downloaded bytes must be gone at the end, whether they were decoded or not, and no
    // thread may still hold the item busy.
    EXPECT_EQ(item.block.pointer, nullptr) << c.path;
    EXPECT_EQ(item.busy.load(), 0) << c.path;
    if (image > 0) gfx::FreeImage(image);
  }
  EXPECT_EQ(AdvertThumbnailReady().load(), 1);
  // The loop went on calling StartItemLoader for items that were already done; a ready picture
  // must not be fetched a second time.
  EXPECT_EQ(server.RequestCount("/wide.png"), 1u);
}

TEST_F(PreviewLoads, AFailedPreviewIsAskedAgainAfterAGrowingPauseAndAtOnceBackInView) {
  // The server's handler reads down and png by reference, so no request may still be under way
  // when the test body ends. Each wait below therefore also asks that no loader is running.
  std::atomic<bool> down{true};
  const std::string png = PngBytes(400, 200);
  server.Route("/flaky.png", [&](const testsrv::Request&) {
    return down.load() ? testsrv::Reply::Error(503, "busy") : testsrv::Reply::Text(png, "image/png");
  });
  ResultItem item;
  item.previewUrl = txt::U(server.Url("/flaky.png"));
  // The loop's passes, each showing the item, until `done` holds.
  auto passes = [&](auto done) {
    // Each poll is a pass that shows the item and lets the loader start if it may, so waiting and
    // driving the loop are the same thing here.
    return WaitFor([&] {
      P().pageStartsThisPass = P().decodeStartsThisPass = 0;
      StartItemLoader(item, true);
      return done();
    }, 20000);
  };
  auto failedAfter = [&](size_t requests) {
    // The count is captured by value because the parameter is gone by the time the returned check
    // runs; the rest outlives it and is captured by reference.
    return [&, requests] {
      return server.RequestCount("/flaky.png") == requests && item.previewState.load() == -1 && WaitForLoaders(0);
    };
  };
  ASSERT_TRUE(passes(failedAfter(1)));
  const int64_t failed = sys::ElapsedMilliseconds();
  ASSERT_TRUE(passes(failedAfter(2)));
  // The clock was read a little after the failure itself, so the measured gap can be shorter than
  // the real pause; 100 ms are allowed for that.
  EXPECT_GE(sys::ElapsedMilliseconds() - failed, PreviewRetryPause(0) - 100) << "not before the pause";
  // The next pause is longer: the next passes ask nothing; a tile back in view asks at once.
  for (int i = 0; i < 50; ++i) StartItemLoader(item, true);
  EXPECT_EQ(server.RequestCount("/flaky.png"), 2u);
  EXPECT_GT(PreviewRetryPause(1), PreviewRetryPause(0));
  down = false;
  // The item looks as if it had last been shown ten seconds earlier. Showing it now counts as
  // coming back into view, which skips the remaining pause and leads to exactly one more request,
  // the third.
  item.previewShownAt -= 10000;  // last shown long ago
  ASSERT_TRUE(passes([&] { return item.previewState.load() == 1 && WaitForLoaders(0); }));
  EXPECT_EQ(server.RequestCount("/flaky.png"), 3u);
  EXPECT_EQ(gfx::ImageWidth(item.previewImage.load()), 100);
  gfx::FreeImage(item.previewImage.load());
}

// A clip comes whole into its file or not at all: an answer refused, one cut short or one
// the preview stopped wanting leaves neither the file nor its part.
TEST_F(Web, ClipFetchLeavesTheWholeFileOrNone) {
  server.RouteReply("/clip.flv", testsrv::Reply::Generated(300000));
  server.RouteReply("/gone.flv", testsrv::Reply::Status(404, "missing"));
  testsrv::Reply cut = testsrv::Reply::Generated(300000);
  // The connection is dropped after 70000 of 300000 bytes, so the fetch has to notice the missing
  // rest instead of keeping a short file.
  cut.closeAfterBytes = 70000;
  server.RouteReply("/cut.flv", cut);
  testsrv::Reply slow = testsrv::Reply::Generated(300000);
  slow.stallAfterBytes = 100000;
  // The pause in the middle of the body belongs to the case whose abort flag is set, so there is
  // always data outstanding when the flag is looked at.
  slow.stallMs = 3000;
  server.RouteReply("/slow.flv", slow);
  // The thread function is called directly, so it has finished when this returns and the state is
  // final. The abort flag is set before the start, and each path gets a file name of its own.
  auto fetch = [&](const std::string& path, bool abort) {
    auto f = std::make_shared<ClipFetch>();
    f->media = txt::U(server.Url(path));
    f->file = txt::U(tmp / ("clip" + path.substr(1)));
    if (abort) f->abort = 1;
    ClipDownloadThread(f);
    return f;
  };
  auto f = fetch("/clip.flv", false);
  EXPECT_EQ(f->state.load(), 1);
  std::ifstream in(txt::N(f->file), std::ios::binary);
  // The length and the first ten bytes are compared with the server's pattern, so a file of the
  // right size with wrong content at its start fails too.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.size(), 300000u);
  EXPECT_EQ(bytes.substr(0, 10), testsrv::PatternBytes(0, 10));
  for (const char* path : {"/gone.flv", "/cut.flv", "/slow.flv"}) {
    f = fetch(path, std::string(path) == "/slow.flv");
    EXPECT_EQ(f->state.load(), -1) << path;
    EXPECT_FALSE(std::filesystem::exists(txt::N(f->file))) << path;
    EXPECT_FALSE(std::filesystem::exists(txt::N(f->file) + ".part")) << path;
  }
  // Not an address of the web: nothing is asked.
  const size_t asked = server.RequestCount();
  auto local = std::make_shared<ClipFetch>();
  // A path that exists on a Linux system, so a fetch that read local files would succeed and be
  // noticed here.
  local->media = u"/etc/passwd";
  local->file = txt::U(tmp / "local.flv");
  ClipDownloadThread(local);
  EXPECT_EQ(local->state.load(), -1);
  EXPECT_EQ(server.RequestCount(), asked);
}

// The grabber, held inside its call until the test lets it go; it answers with the page.
struct HeldGrabber {
  // Calls are numbered from 1 in the order they arrive, and call n returns once released is at
  // least n. The mutex guards both counters, and the one condition variable wakes the tests and
  // the held calls alike.
  std::mutex m;
  std::condition_variable cv;
  int released = 0;
  int calls = 0;
};
HeldGrabber& Held() {
  static HeldGrabber h;
  return h;
}
int HeldGetMovie(InetHandle*, const char16_t* page, const char16_t*, const char16_t*, int, char16_t* memory) {
  std::unique_lock<std::mutex> lock(Held().m);
  const int call = ++Held().calls;
  Held().cv.notify_all();
  Held().cv.wait(lock, [&] { return Held().released >= call; });
  const Text answer = u"http://cdn/" + Text(page).substr(Text(page).rfind(u'/') + 1) + u".flv\nTitle " + Text(page) +
                      u"\nfalse\nfalse";
  std::copy(answer.begin(), answer.end(), memory);
  return 1;
}

// Runs the real stream threads against the held grabber. The portal's library handle points at a
// plain int, which is enough to count as loaded.
struct StreamThreads : ::testing::Test {
  Portal portal;
  int libraryMarker = 0;
  void SetUp() override {
    // The grabber's counters live in a static object shared by the tests, so each test has to
    // start them from zero.
    Held().released = Held().calls = 0;
    portal.host.library.handle = &libraryMarker;  // counts as loaded; never closed
    P().getMovieFLVQuality = HeldGetMovie;
    P().ready = 1;
    P().programFolder = u"/prog/";
  }
  void TearDown() override {
    // Any call still held is let go first, as its thread could never end otherwise. The threads
    // must be gone before the function pointer is cleared and the portal they use is destroyed.
    Release(1000);
    EXPECT_TRUE(WaitForResolvers(10000));
    P().getMovieFLVQuality = nullptr;
    P().ready = 0;
    Hover() = HoverState{};
  }
  void WaitCalls(int n) {
    std::unique_lock<std::mutex> lock(Held().m);
    ASSERT_TRUE(Held().cv.wait_for(lock, std::chrono::seconds(10), [&] { return Held().calls >= n; }));
  }
  // Sets the limit and does not add to it: Release(1) lets the first call go and keeps the second
  // one held.
  void Release(int n) {
    std::lock_guard<std::mutex> lock(Held().m);
    Held().released = n;
    Held().cv.notify_all();
  }
};

TEST_F(StreamThreads, AnswerOfAJobReusedMeanwhileIsDropped) {
  PlayJob job;
  job.portal = &portal;
  job.address = u"http://portal/watch/a";
  // The counter goes up before the thread starts, so that WaitForResolvers cannot see zero while a
  // thread is about to run. The tests do this by hand because they start ResolveVideoThread
  // themselves.
  P().runningResolvers += 1;
  std::thread t(ResolveVideoThread, &job);
  WaitCalls(1);
  job.changeCount += 1;  // the window took another video
  Release(1);
  t.join();
  // The change count moved while the grabber was busy, so the answer belongs to a video the window
  // no longer wants. It must not be published, yet the thread still has to give back its reference
  // to the job.
  EXPECT_EQ(job.answerReady.load(), 0);
  EXPECT_NE(job.state.load(), 3);
  EXPECT_EQ(job.references.load(), 0);

  // The same job again, with its change count left alone during the call: now the answer is kept,
  // and the thread number returns to -1.
  P().runningResolvers += 1;
  std::thread u(ResolveVideoThread, &job);
  Release(2);
  u.join();
  EXPECT_EQ(job.answerReady.load(), 1);
  EXPECT_EQ(job.state.load(), 3);
  EXPECT_EQ(job.resolverThread.load(), -1);
  EXPECT_EQ(ParseGrabberAnswer(job.answer.get()).media, u"http://cdn/a.flv");
}

TEST_F(StreamThreads, SecondHoverWinsOverTheFirstsLateAnswer) {
  ResultItem first, second;
  first.pageUrl = u"http://portal/watch/first";
  second.pageUrl = u"http://portal/watch/second";
  first.portal = second.portal = &portal;
  SetHoverItem(&first, 0, 1, 1);
  StartHoverPreview();
  // Waiting for the first call before hovering over the second item fixes the order, so call 1
  // belongs to the first item and call 2 to the second.
  WaitCalls(1);
  SetHoverItem(&second, 0, 2, 2);
  StartHoverPreview();
  WaitCalls(2);
  Release(1);  // the first answer comes late
  // Nothing visible happens when an answer is dropped, so the late thread gets 50 ms in which a
  // wrong result would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(P().preview.state.load(), 0);
  Release(2);
  ASSERT_TRUE(WaitFor([] { return P().preview.state.load() == 1; }, 10000));
  const Text page = TakeHoverPreview();
  // The media address is percent-encoded because it travels as one parameter of the player page: a
  // colon becomes %3A and a slash %2F.
  EXPECT_EQ(page, u"/prog/Plugins/flenwick3?file=http%3A%2F%2Fcdn%2Fsecond.flv&autoStart=true&repeat=true");
  EXPECT_EQ(second.mediaUrl, u"http://cdn/second.flv");
  EXPECT_EQ(second.title, u"Title http://portal/watch/second");
  // The late answer must not even be stored in its own item.
  EXPECT_EQ(first.mediaUrl, u"");
  EXPECT_EQ(TakeHoverPreview(), u"");  // taken once
  EXPECT_TRUE(WaitForResolvers(10000));
  EXPECT_EQ(first.busy.load() + second.busy.load(), 0);
}

TEST_F(StreamThreads, DeletedLocalFileFailsWithoutAPage) {
  TempFolder tmp;
  tmp.Make("clip.mp4", "video");
  ResultItem local;
  // Status -3 marks a local file. Its page address is a path, so the preview needs no grabber, and
  // the page gets the extra harddisk parameter.
  local.status = -3;
  local.pageUrl = txt::U(tmp / "clip.mp4");
  SetHoverItem(&local, 0, 0, 0);
  StartHoverPreview();
  ASSERT_TRUE(WaitFor([] { return P().preview.state.load() == 1; }, 10000));
  EXPECT_EQ(TakeHoverPreview(), u"/prog/Plugins/flenwick3?file=" + v2::UrlEncode(local.pageUrl) +
                                    u"&autoStart=true&repeat=true&harddisk=true");
  std::remove((tmp / "clip.mp4").c_str());
  HideHoverWindow();
  SetHoverItem(&local, 0, 0, 0);
  StartHoverPreview();
  ASSERT_TRUE(WaitFor([] { return P().preview.state.load() == -1; }, 10000));
  // The file is looked for again on each hover. Once it is gone the preview fails, and no page
  // naming it may be left behind; the grabber's call count shows that it was not asked either.
  EXPECT_EQ(P().preview.playerPage, u"");
  EXPECT_EQ(Held().calls, 0);
}

// Stand-ins for the converter and the media player: they write their arguments, one a line,
// and their working folder.
std::string CurrentFolder() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Starts shell scripts in place of the real programs. XDG_DATA_HOME points into the temporary
// folder so that data kept per user goes there, and the ask callback is saved when the fixture is
// built.
struct OutsidePrograms : ::testing::Test {
  TempFolder tmp;
  decltype(ClipManagerState::ask) ask = ClipManager().ask;
  void SetUp() override {
    setenv("XDG_DATA_HOME", tmp.path.c_str(), 1);
    Script("conv/Convelle", tmp / "converter.txt");
    Script("player/polvera", tmp / "player.txt");
    ClipManager().converterOfferActive = 0;
    ClipManager().converterQueue.clear();
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    // The callbacks set by the tests capture local variables by reference, so they have to be
    // replaced before anything can call them again.
    ClipManager().ask = ask;
    ClipManager().openOfferWindow = nullptr;
  }
  // The script writes to a .part file and renames it at the end, so a log that exists is complete.
  // The quoting of the arguments keeps one with spaces on a single line, which shows whether it
  // arrived whole.
  void Script(const std::string& rel, const std::string& log) {
    // Padded: the converter counts as installed from 100 bytes on.
    tmp.Make(rel, "#!/bin/sh\n#" + std::string(100, '-') + "\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + log + ".part'\nmv '" +
                      log + ".part' '" + log + "'\n");
    ASSERT_EQ(std::system(("chmod +x '" + tmp / rel + "'").c_str()), 0);
  }
  std::string Log(const std::string& name) {
    const std::string path = tmp / name;
    // The program runs on its own, so its log may appear later. If it has not come after ten
    // seconds the result is an empty string, which fails the comparison.
    WaitFor([&] { return std::ifstream(path).good(); }, 10000);
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(OutsidePrograms, ConverterGetsTheFileAsOneArgumentAfterVdl) {
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\tessaro\\Tessaro Convelle", u"AppDir", txt::U(tmp / "conv")));
  // Spaces and quotes in the name would split or change the argument if the command were put
  // together as one line of text.
  const std::string file = tmp / "my \"best\" clip.mp4";
  tmp.Make("my \"best\" clip.mp4", "video");
  EXPECT_EQ(OpenInConverter(txt::U(tmp / "missing.mp4"), 0), 0);
  EXPECT_EQ(OpenInConverter(txt::U(file), 0), 1);
  // The converter is started in the test's own working folder, unlike the media player, which runs
  // in the folder of its program.
  EXPECT_EQ(Log("converter.txt"), CurrentFolder() + "\n-vdl\n" + file + "\n");
}

TEST_F(OutsidePrograms, MissingConverterIsOfferedOnceAndLaterFilesWait) {
  tmp.Make("a.mp4", "video");
  tmp.Make("b.mp4", "video");
  int asked = 0;
  int offers = 0;
  ClipManager().ask = [&](View title, View) {
    // Answer 6 accepts the offer and opens the offer window; answer 7, used further down, refuses
    // it.
    ++asked;
    EXPECT_EQ(title, u"Tessaro Vidrella HD 2");
    return 6;
  };
  ClipManager().openOfferWindow = [&] { ++offers; };
  EXPECT_EQ(OpenInConverter(txt::U(tmp / "a.mp4"), 0), 0);
  // The offer for the first file is still open, so the second one joins the queue without another
  // question: one question, one window, two files waiting.
  EXPECT_EQ(OpenInConverter(txt::U(tmp / "b.mp4"), 0), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(ClipManager().converterQueue.size(), 2u);
  EndConverterOffer();

  // Refused: nothing waits, nothing runs.
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\tessaro\\Tessaro Convelle", u"AppDir", txt::U(tmp / "none")));
  ClipManager().ask = [&](View, View) { return 7; };
  EXPECT_EQ(OpenInConverter(txt::U(tmp / "a.mp4"), 0), 0);
  EXPECT_EQ(ClipManager().converterOfferActive, 0);
  EXPECT_TRUE(ClipManager().converterQueue.empty());
  // An offer window closed before its setup ran ends the offer with nothing waiting.
  ClipManager().ask = [&](View, View) { return 6; };
  // The window callback ends the offer before it returns, so OpenInConverter must look at the flag
  // again after the call and not leave the file in the queue.
  ClipManager().openOfferWindow = [] { ClipManager().converterOfferActive = 0; };
  EXPECT_EQ(OpenInConverter(txt::U(tmp / "a.mp4"), 0), 0);
  EXPECT_EQ(ClipManager().converterOfferActive, 0);
  EXPECT_TRUE(ClipManager().converterQueue.empty());
}

TEST_F(OutsidePrograms, MediaPlayerRunsInItsFolderWithTheAddress) {
  P().mediaPlayerFolder = txt::U(tmp / "settings/");
  tmp.Make("settings/settings.ini", "[Player]\nMediaPlayerPath=" + tmp / "player/polvera" + "\n");
  ReadPlayerSetting();
  ASSERT_EQ(ClipManager().playerProgramInstalled, 1);
  // The address holds an ampersand, which a shell would take as the end of the command; the log
  // shows that it arrives as one argument.
  RunWithParameter(u"http://portal/watch?v=1&x=2");
  EXPECT_EQ(Log("player.txt"), tmp / "player" + "\nhttp://portal/watch?v=1&x=2\n");
}

}  // namespace
