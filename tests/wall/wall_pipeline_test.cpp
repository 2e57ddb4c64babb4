/*
 * Drives the wall's pictures from download through decoding to texture against a local server, and
 * checks limits, retries and order. The fixture opens an offscreen screen and routes the pictures;
 * a typical test adds tiles with addresses, calls RebuildWallList and runs frames until a
 * condition holds. Workers move a tile's imageState along, but the frame step starts them and
 * makes the textures, so a test must keep calling UpdateVideoWall. The wall, the results and the
 * worker counters are shared state, so the fixture starts from a fresh wall and waits for the
 * workers before it tears anything down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/inet/inet.h"
#include "tests/support/test_server.h"
#include "tests/wall/wall_support.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "tests/support/test_time.h"

using namespace wall;

namespace {

// A file that cannot be opened gives an empty string, not an error, which is why SetUp asserts
// that each body it routes has content. Binary mode keeps the picture bytes unchanged.
std::string Fixture(const char* name) {
  std::ifstream f(std::string(VIDRELLA_FIXTURES_DIR) + "/wall/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Pictures served with a delay, counting how many requests are in flight at once.
struct Served {
  // Atomic because overlapping requests update both. peak only grows during a test, while inFlight
  // falls back as handlers finish.
  std::atomic<int> inFlight{0}, peak{0};
};

class WallPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen::OpenOffscreen(1920, 1080));
    wallt::FreshWall();
    session = InetOpen(u"Mozilla/5.0 (test)", INET_ACCESS_DIRECT, nullptr);
    ASSERT_TRUE(session);
    // The downloads use this session, so it has to stay open until the last worker has finished;
    // TearDown takes it away again before closing the handle.
    v2::SetBrowserSession(session);
    for (const char* name : {"red43.jpg", "blue169.jpg", "green34.png", "solidred.jpg", "broken.jpg", "tiny.png"}) {
      std::string body = Fixture(name);
      ASSERT_FALSE(body.empty()) << name;
      std::string type = std::strstr(name, ".png") ? "image/png" : "image/jpeg";
      server.Route(std::string("/p/") + name, [this, body, type](const testsrv::Request&) {
        // fetch_add returns the old value, hence the + 1 to count this request too.
        int now = served.inFlight.fetch_add(1) + 1;
        int p = served.peak.load();
        // Raises peak without a lock: a failed exchange reloads p, so the loop ends once this
        // thread has stored its count or another has stored one at least as high.
        while (now > p && !served.peak.compare_exchange_weak(p, now)) {
        }
        // Holds the request open long enough for others to overlap with it; with instant replies
        // the peak could stay at 1 even with several workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        // The count drops before the reply goes out, so a worker that has its picture and asks for
        // the next is not counted twice and peak cannot exceed the real number of downloads.
        served.inFlight.fetch_sub(1);
        return testsrv::Reply::Text(body, type);
      });
    }
    // The reply is built once, by calling the lambda on the spot. Its 600 ms delay gives a test
    // time to act while the download is still running.
    server.RouteReply("/slow.jpg", [] {
      testsrv::Reply r = testsrv::Reply::Text(Fixture("red43.jpg"), "image/jpeg");
      r.delayMs = 600;
      return r;
    }());
  }
  void TearDown() override {
    // Comes first because running workers still use the session and the tiles that the next lines
    // release.
    EXPECT_TRUE(WaitForPreviewWorkers(10000));
    ResetWall();
    v2::SetBrowserSession(nullptr);
    InetCloseHandle(session);
    screen::FreeAllSprite3D();
    screen::FreeAllSprites();
    screen::CloseScreen();
  }

  // Spreads the tiles ten to a portal: index 12 becomes result 2 of portal 1. An empty path leaves
  // the tile without an address, so it fails without any request.
  WallItem* Result(int index, const std::string& path) {
    WallItem* it = wallt::AddResult(index / 10, index % 10, 0, false);
    it->preview.url = path.empty() ? Text() : server.UrlU(path);
    return it;
  }

  // Frames until `done` holds or the time runs out; checks the per-frame limits on the way.
  template <class Pred>
  bool RunFrames(Pred done, int timeoutMs = 15000) {
    // testtime::Ms adapts the limit to the test environment, so the timeouts given by callers are
    // nominal.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(timeoutMs));
    while (std::chrono::steady_clock::now() < end) {
      UpdateVideoWall(wallt::NoMouse());
      EXPECT_LE(Wall().texturesThisFrame, kMaxTexturesPerFrame);
      EXPECT_LE(v2::RunningPreviewDownloads().load(), kMaxDownloads);
      EXPECT_LE(RunningDecodes().load(), kMaxDecodes);
      // Tested after the frame and its limit checks, so at least one frame runs even if the
      // condition already held.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  InetHandle* session = nullptr;
  Served served;
  // Declared after served so that it is destroyed first: its handlers write to served through the
  // captured fixture.
  testsrv::Server server;
};

bool AllTextured(const std::vector<WallItem*>& items) {
  for (WallItem* it : items) {
    if (!it->hasTexture) return false;
  }
  return true;
}

TEST_F(WallPipeline, PreviewsFromTheServerBecomeLetterboxedTexturesWithBoundedWorkers) {
  const char* names[] = {"red43.jpg", "blue169.jpg", "green34.png", "solidred.jpg"};
  std::vector<WallItem*> items;
  // Twelve tiles share four addresses, three tiles each. The request count of 12 below therefore
  // also shows that nothing was fetched twice for one tile, nor shared between tiles.
  for (int i = 0; i < 12; ++i) items.push_back(Result(i, std::string("/p/") + names[i % 4]));
  RebuildWallList();
  ASSERT_TRUE(RunFrames([&] { return AllTextured(items); })) << "every preview arrives";
  EXPECT_LE(served.peak.load(), kMaxDownloads);
  EXPECT_GE(served.peak.load(), 2) << "downloads do run side by side";
  EXPECT_EQ(server.RequestCount(), 12u);
  // w and h are the size of the sprite, pw and ph that of the picture inside it. For 16:9 at full
  // width, 160 x 9 / 16 = 90 rows, leaving 15 above and below; for 3:4 at full height, 120 x 3 / 4
  // = 90 columns, leaving 35 on either side.
  struct Want {
    int w, h, pw, ph;
  } want[] = {
      {160, 120, 160, 120},  // 320 x 240 JPEG decoded at half scale
      {160, 120, 160, 90},   // 16:9: full width, centred vertically
      {160, 120, 90, 120},   // 3:4: full height, centred horizontally
      {120, 90, 120, 90},    // exactly 4:3: height kept, no offset
  };
  for (int i = 0; i < 4; ++i) {
    WallItem* it = items[size_t(i)];
    EXPECT_EQ(screen::SpriteWidth(it->sprite), want[i].w) << names[i];
    EXPECT_EQ(screen::SpriteHeight(it->sprite), want[i].h) << names[i];
    EXPECT_EQ(it->imageWidth, want[i].pw) << names[i];
    EXPECT_EQ(it->imageHeight, want[i].ph) << names[i];
    EXPECT_EQ(screen::SpriteKey(it->sprite), kTileKey);
    EXPECT_EQ(it->preview.imageState.load(), kImageReady);
    EXPECT_GT(it->decodedImage.load(), 0) << "the tile keeps its picture for the playlist and the drag";
    EXPECT_EQ(it->preview.block.pointer, nullptr) << "the downloaded bytes are freed";
  }
  // Letterbox: the 16:9 picture leaves key-coloured bands above and below, the 4:3 one none.
  auto pixel = [](int sprite, int x, int y) {
    gfx::StartDrawing(screen::SpriteOutput(sprite));
    gfx::Colour c = gfx::Point(x, y);
    gfx::StopDrawing();
    return c & 0xFFFFFF;
  };
  // Row 5 lies in the 15-row band and row 60 in the picture; for the 3:4 tile below, column 5 lies
  // in the 35-column band.
  EXPECT_EQ(pixel(items[1]->sprite, 80, 5), kTileKey);
  EXPECT_NE(pixel(items[1]->sprite, 80, 60), kTileKey);
  EXPECT_EQ(pixel(items[2]->sprite, 5, 60), kTileKey);
  gfx::Colour corner = pixel(items[3]->sprite, 0, 0);
  // Bounds instead of an exact colour, since JPEG compression shifts values slightly.
  EXPECT_GT(gfx::Red(corner), 150);
  EXPECT_LT(gfx::Green(corner), 80);
}

TEST_F(WallPipeline, FailedPreviewsAreRetriedThreeTimesThenShowTheNoPreviewPicture) {
  WallItem* broken = Result(0, "/p/broken.jpg");
  WallItem* tiny = Result(1, "/p/tiny.png");
  WallItem* missing = Result(2, "/p/nothing-here.jpg");
  WallItem* empty = Result(3, "");
  std::vector<WallItem*> items = {broken, tiny, missing, empty};
  RebuildWallList();
  ASSERT_TRUE(RunFrames([&] { return AllTextured(items); }));
  for (WallItem* it : items) {
    // The tile without an address uses up its retries as well, although it never reaches the
    // server.
    EXPECT_EQ(it->retries, kMaxRetries) << txt::ToUtf8(it->Title());
    EXPECT_EQ(it->sprite, Wall().noPreviewSprite) << txt::ToUtf8(it->Title());
    EXPECT_EQ(it->quad->sprite3d, Wall().noPreview3d);
  }
  // Four requests are the first try and three retries; three tiles with addresses make the total
  // of 12.
  EXPECT_EQ(server.RequestCount("/p/broken.jpg"), 4u);
  EXPECT_EQ(server.RequestCount("/p/tiny.png"), 4u);
  EXPECT_EQ(server.RequestCount("/p/nothing-here.jpg"), 4u);
  // Until the pause has passed, no further requests.
  for (int i = 0; i < 20; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(server.RequestCount(), 12u);
  // Then each picture with an address is asked for once more, and keeps its placeholder.
  wallt::FakeNow() += RetryPause(kMaxRetries);
  // Waiting for the workers too makes sure the late try has failed completely before the
  // placeholder is checked.
  ASSERT_TRUE(RunFrames([&] { return server.RequestCount() == 15u && AllTextured(items) && !PreviewWorkersRunning(); }));
  for (WallItem* it : items) EXPECT_EQ(it->sprite, Wall().noPreviewSprite) << txt::ToUtf8(it->Title());
  EXPECT_EQ(empty->retries, kMaxRetries) << "a tile without an address has nothing to ask for";
}

TEST(WallPictureRetry, ThePauseDoublesUpToItsBound) {
  const struct {
    int retries;
    int64_t pauseMs;
  } cases[] = {{kMaxRetries, 1000}, {kMaxRetries + 1, 2000}, {kMaxRetries + 5, 32000}, {kMaxRetries + 6, 60000},
               {kMaxRetries + 40, 60000}, {1 << 30, 60000}};
  for (const auto& c : cases) EXPECT_EQ(RetryPause(c.retries), c.pauseMs) << c.retries;
}

TEST_F(WallPipeline, PicturesOfAServerThatRecoversArriveAtOnceInViewAndAfterThePauseOffIt) {
  std::atomic<bool> down{true};
  const std::string jpeg = Fixture("red43.jpg");
  // One switch controls both addresses, while separate routes let the requests of the near and far
  // tiles be counted apart.
  auto flaky = [&](const testsrv::Request&) {
    return down.load() ? testsrv::Reply::Error(503, "busy") : testsrv::Reply::Text(jpeg, "image/jpeg");
  };
  server.Route("/flaky.jpg", flaky);
  server.Route("/flaky-far.jpg", flaky);
  std::vector<WallItem*> near;
  for (int i = 0; i < 4; ++i) near.push_back(Result(i, "/flaky.jpg"));
  WallItem* far = Result(4, "/flaky-far.jpg");
  far->PutAt(200, far->row);  // never on the screen: it rests while it waits
  std::vector<WallItem*> all = near;
  all.push_back(far);
  RebuildWallList();
  auto shows = [&](const std::vector<WallItem*>& items, bool picture) {
    for (WallItem* it : items) {
      // Rejects a tile with no sprite yet, one still on the placeholder when a picture is wanted,
      // and one with a picture when the placeholder is wanted.
      if (!it->sprite || (it->sprite == Wall().noPreviewSprite) == picture) return false;
      // A tile keeps its placeholder while it is being asked for again, so the sprite alone does
      // not tell that the try has ended.
      if (!picture && it->preview.imageState.load() != kImageFailed) return false;
    }
    return !PreviewWorkersRunning();
  };
  // Mirrors made from the placeholder must give way to the picture's own.
  for (WallItem* it : near) it->SetMirrorWanted(1);
  ASSERT_TRUE(RunFrames([&] { return shows(all, false) && near[0]->mirrorReady == 1; }));
  // Four tiles with four tries each make 16; the far tile adds 4, for 20 in all.
  EXPECT_EQ(server.RequestCount("/flaky.jpg"), 16u);
  EXPECT_EQ(server.RequestCount("/flaky-far.jpg"), 4u);
  // Still down at the first later try; the next pause is twice as long.
  wallt::FakeNow() += RetryPause(kMaxRetries);
  // One more try for each of the five tiles: 20 + 5 = 25.
  ASSERT_TRUE(RunFrames([&] { return server.RequestCount() == 25u && shows(all, false); }));
  EXPECT_TRUE(Wall().list[size_t(far->listSlot)].restEpoch != 0) << "the far tile rests while it waits";
  // One millisecond short of the doubled pause, 1999 of 2000. The missing millisecond is added at
  // the end of the test to wake the far tile.
  wallt::FakeNow() += RetryPause(kMaxRetries + 1) - 1;
  for (int i = 0; i < 20; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(server.RequestCount(), 25u) << "the pause has grown";
  // Back up: the tiles scrolled away and back into view ask at once.
  down = false;
  const float scroll = Wall().scrollX;
  Wall().scrollX = scroll - 100000;
  // A frame has to see the tiles out of view first; moving scrollX away and back between two
  // frames would go unnoticed.
  ASSERT_TRUE(RunFrames([&] { return Wall().list[size_t(near[0]->listSlot)].visible == 0; }));
  Wall().scrollX = scroll;
  ASSERT_TRUE(RunFrames([&] { return shows(near, true) && near[0]->mirrorReady == 1; }));
  // 20 requests so far plus one for each near tile. The clock has not moved since the last check,
  // so coming into view alone set these off.
  EXPECT_EQ(server.RequestCount("/flaky.jpg"), 24u);
  EXPECT_EQ(server.RequestCount("/flaky-far.jpg"), 5u) << "the tile off the screen waits for its pause";
  for (WallItem* it : near) {
    EXPECT_EQ(it->preview.imageState.load(), kImageReady);
    EXPECT_NE(it->quad->sprite3d, Wall().noPreview3d);
  }
  EXPECT_NE(near[0]->mirrorSprite, 0);
  // The resting tile is woken when its pause is over.
  wallt::FakeNow() += 1;
  // Waits for the decoded picture, not a texture, because a tile off the screen does not get one.
  ASSERT_TRUE(RunFrames([&] { return far->preview.imageState.load() == kImageReady && far->decodedImage.load() > 0; }));
  EXPECT_EQ(server.RequestCount("/flaky-far.jpg"), 6u);
}

TEST_F(WallPipeline, TheTilesInViewAskForTheirPicturesFirstThenTheNearestOnes) {
  // One portal's long double row, with tiles on both sides of the view.
  std::vector<WallItem*> items;
  for (int i = 0; i < 100; ++i) {
    WallItem* it = wallt::AddResult(0, i, 0, false);
    it->preview.url = server.UrlU("/p/solidred.jpg");
    items.push_back(it);
  }
  RebuildWallList();
  Wall().scrollX -= 900;  // the view's middle some 14 columns in
  // The frame each download starts in (only the frame starts them, several in one frame in the
  // program's order, which the frame does not show from outside).
  std::vector<WallItem*> started;
  std::map<WallItem*, int> frameOf;
  int frame = 0;
  ASSERT_TRUE(RunFrames([&] {
    ++frame;
    for (WallItem* it : items) {
      // A tile is recorded once, in the first frame that finds it past kImageNone, so later state
      // changes do not alter its place in the order.
      if (it->preview.imageState.load() != kImageNone && !frameOf.count(it)) {
        frameOf[it] = frame;
        started.push_back(it);
      }
    }
    return started.size() == items.size() && !PreviewWorkersRunning();
  }, 60000)) << started.size() << " started, " << server.RequestCount() << " asked";
  UpdateVideoWall(wallt::NoMouse());
  std::vector<WallItem*> inView;
  for (const WallElement& e : Wall().list) {
    if (e.visible) inView.push_back(e.item);
  }
  ASSERT_GT(inView.size(), 4u);
  ASSERT_LT(inView.size(), 60u);
  // firstOffView starts at the last frame, which no recorded start can exceed, so the minimum
  // below is right from the first tile on.
  int lastInView = 0, firstOffView = frame;
  for (WallItem* it : items) {
    if (std::find(inView.begin(), inView.end(), it) != inView.end()) {
      lastInView = std::max(lastInView, frameOf[it]);
    } else {
      firstOffView = std::min(firstOffView, frameOf[it]);
    }
  }
  // Equality is allowed since one frame can start the last tile in view together with the first
  // one outside it.
  EXPECT_LE(lastInView, firstOffView) << "the screen's tiles come first";
  // Off the screen the nearer columns come before the farther ones on either side.
  float lowest = 1e9f, highest = -1e9f;
  for (WallItem* it : inView) {
    lowest = std::min(lowest, it->column);
    highest = std::max(highest, it->column);
  }
  // Also keeps the index below from going negative: with lowest at 1, 2 x 1 - 2 is 0.
  ASSERT_GT(lowest, 0.5f) << "tiles lie behind the view too";
  // Two tiles share a column, so index 2 x c is in column c. This compares the column just left of
  // the view with the one two columns past its right edge.
  EXPECT_LE(frameOf[items[size_t(2 * int(lowest) - 2)]], frameOf[items[size_t(2 * int(highest) + 4)]]);
  // Compares columns because either of the two tiles in the last column may start last.
  EXPECT_EQ(started.back()->column, items.back()->column) << "the farthest column comes last";
}

TEST_F(WallPipeline, TexturesAreMadeFiveAFrameAndOnlyForVisibleTiles) {
  std::vector<WallItem*> items;
  for (int i = 0; i < 10; ++i) {
    WallItem* it = Result(i, "/p/red43.jpg");
    it->decodedImage = gfx::CreateImage(gfx::kAny, 40, 30, gfx::Rgb(0, 200, 0));
    // Handing over decoded pictures skips download and decoding, so only the texture step is
    // measured; the request count of 0 at the end confirms it.
    it->preview.imageState = kImageReady;
    it->quad = SetItemPosition(NewQuad3D(0, 100, 75), 0, 100, 75);
    items.push_back(it);
  }
  WallItem* far = Result(10, "/p/red43.jpg");
  // Both are set so that the tile does not glide back from 200 towards its old column and into
  // view.
  far->column = far->targetColumn = 200;
  far->decodedImage = gfx::CreateImage(gfx::kAny, 40, 30, gfx::Rgb(0, 200, 0));
  far->preview.imageState = kImageReady;
  far->quad = SetItemPosition(NewQuad3D(0, 100, 75), 0, 100, 75);
  RebuildWallList();
  auto textured = [&] {
    int n = 0;
    for (WallItem* it : items) n += it->hasTexture;
    return n;
  };
  UpdateVideoWall(wallt::NoMouse());  // visibility is known from the first frame on
  EXPECT_EQ(textured(), 0);
  UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(textured(), 5);
  UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(textured(), 10);
  for (int i = 0; i < 5; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(far->hasTexture, 0) << "an off-screen tile gets no texture";
  EXPECT_TRUE(Wall().textureMade);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(WallPipeline, WorkersStartOnlyForTheFocusedTileWhileOneIsFocused) {
  WallItem* a = Result(0, "/p/red43.jpg");
  WallItem* b = Result(2, "/p/blue169.jpg");
  RebuildWallList();
  a->quad = SetItemPosition(NewQuad3D(0, 100, 75), 0, 100, 75);
  FocusTile(a, true);
  ASSERT_TRUE(RunFrames([&] { return a->hasTexture == 1; }));
  // Extra frames after the focused tile is done, when workers are free again: the other tile is
  // held back by the focus, not by a lack of workers.
  for (int i = 0; i < 10; ++i) UpdateVideoWall(wallt::NoMouse());
  EXPECT_EQ(b->preview.imageState.load(), kImageNone);
  EXPECT_EQ(server.RequestCount("/p/blue169.jpg"), 0u);
  DropFocus();
  ASSERT_TRUE(RunFrames([&] { return b->hasTexture == 1; }));
}

TEST_F(WallPipeline, DiscardedItemsOutliveTheirWorkers) {
  WallItem* slow = Result(0, "/slow.jpg");
  RebuildWallList();
  UpdateVideoWall(wallt::NoMouse());
  ASSERT_EQ(slow->preview.imageState.load(), kImageDownloading);
  ASSERT_EQ(slow->busy.load(), 1);
  // Makes sure the request has reached the server, so the discard really happens in the middle of
  // a transfer.
  ASSERT_TRUE(server.WaitForRequests(1, 5000));
  // Take it out of the results and discard it while its download runs.
  std::unique_ptr<WallItem> owned;
  for (auto it = Results().begin(); it != Results().end(); ++it) {
    if (it->get() == slow) {
      // Ownership moves out before the erase, which would otherwise destroy the item under its
      // running worker. The loop must stop afterwards, as erasing invalidates the iterator.
      owned = std::move(*it);
      Results().erase(it);
      break;
    }
  }
  DiscardItem(std::move(owned));
  // The tile leaves the wall at once, even though its memory is kept until the worker lets go.
  EXPECT_EQ(Wall().wallCount, 0);
  EXPECT_EQ(CollectDiscardedItems(), 1) << "kept while the download runs";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each call frees what is no longer busy and returns how many items are still waiting.
  while (CollectDiscardedItems() != 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(CollectDiscardedItems(), 0);
  EXPECT_EQ(v2::RunningPreviewDownloads().load(), 0) << "the counter came back down";
}

TEST_F(WallPipeline, DecoderFailsADiscardedItemAndFreesItsBuffer) {
  std::string jpeg = Fixture("red43.jpg");
  struct Case {
    // A removed value of -1 makes the decode fail, while 0 and 1 both let it finish. With
    // highlight set it stops at kImageHighlight, leaving the frame step to complete the picture.
    int removed, highlight, wantState;
  } cases[] = {{-1, 0, kImageFailed}, {0, 0, kImageReady}, {1, 0, kImageReady}, {0, 1, kImageHighlight}};
  for (const Case& c : cases) {
    WallItem item;
    item.removed = c.removed;
    item.highlight = c.highlight;
    // The decoder frees this buffer, so it comes from malloc and is not released here.
    item.preview.block.pointer = static_cast<char*>(std::malloc(jpeg.size() + 2));
    std::memcpy(item.preview.block.pointer, jpeg.data(), jpeg.size());
    item.preview.block.used = int64_t(jpeg.size());
    item.preview.imageState = kImageDownloaded;
    // The decode function runs directly on this thread, so the test sets the busy mark and the
    // decode count itself; the function has to bring both back to 0.
    item.busy = 1;
    RunningDecodes() = 1;
    ThumbnailDecodeThread(&item);
    EXPECT_EQ(item.preview.imageState.load(), c.wantState) << c.removed << " " << c.highlight;
    EXPECT_EQ(item.preview.block.pointer, nullptr);
    EXPECT_EQ(item.busy.load(), 0);
    EXPECT_EQ(RunningDecodes().load(), 0);
    int image = item.decodedImage.load();
    EXPECT_EQ(image > 0, c.wantState != kImageFailed);
    if (c.highlight && image > 0) {
      // The per-frame step draws the yellow frame and moves the state on.
      item.quad = nullptr;
      LoadTileImages(&item, 0);
      EXPECT_EQ(item.preview.imageState.load(), kImageReady);
    }
    FreeItemResources(item);
    if (item.decodedImage.load() > 0) gfx::FreeImage(item.decodedImage.load());
  }
}

TEST_F(WallPipeline, ThePlaylistsFirstEntryOfItsOwnGetsItsPicture) {
  // Entries added from a typed address have no tile on the wall; only the first is loaded.
  auto& entries = tabs::PlaylistEntries();
  for (const char* name : {"red43.jpg", "blue169.jpg"}) {
    tabs::PlaylistEntry e;
    e.tile = std::make_unique<WallItem>();
    e.tile->kind = kEntryItem;
    e.tile->preview.url = server.UrlU(std::string("/p/") + name);
    entries.push_back(std::move(e));
  }
  RebuildWallList();
  EXPECT_TRUE(RunFrames([&] { return entries[0].tile->decodedImage.load() > 0; }));
  EXPECT_EQ(server.RequestCount("/p/red43.jpg"), 1u);
  // Shows that the second entry was not loaded alongside the first.
  EXPECT_EQ(server.RequestCount("/p/blue169.jpg"), 0u);
  // Once the first has gone, the next one is loaded.
  tabs::RemovePlaylistEntry(0);
  EXPECT_TRUE(RunFrames([&] { return entries[0].tile->decodedImage.load() > 0; }));
  EXPECT_EQ(server.RequestCount("/p/blue169.jpg"), 1u);
  while (!entries.empty()) tabs::RemovePlaylistEntry(0);
}

}  // namespace
