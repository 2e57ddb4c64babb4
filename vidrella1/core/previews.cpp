/*
 * Takes a tile's preview from address to scaled picture in two background steps, a download and a
 * decode, and retries failures after a growing pause. StartItemLoader, called again on later
 * passes, reads previewState and starts at most one step: 0 leads to a download that ends in -2,
 * and -2 to a decode that ends in 1, 200 or -1. StepPreviewRetry turns -1 back into 0. Running
 * counters and per-pass start counts limit the load, and busy marks an item that a starter or
 * loader still uses.
 */
#include "vidrella1/core/previews.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/gfx/images.h"
#include "platform/gfx/loaders.h"
#include "vidrella1/core/searches.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr int64_t kBlockCapacity = 1000;

// Loaders call this before they lower busy, so the starter's late write to threadRecorded falls
// while the item still counts as in use.
void WaitRecorded(ResultItem& item) {
  // The starter stores the thread's mark right after creating it; bounded all the same.
  for (int i = 0; i < 5000 && item.threadRecorded.load() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PageDownloadThread(ResultItem* item) {
  LowerThisThread();
  Program& p = P();
  Text url;
  MemBlock block{nullptr, 0, 0};
  {
    // The lock covers the set-up and the hand-over but not the download between them, so several
    // downloads can run side by side.
    std::lock_guard<std::mutex> lock(p.pageMutex);
    p.runningPageDownloads += 1;
    if (item->busy.load() < 0) item->busy = 0;
    item->busy += 1;
    item->previewState = 2;
    block.pointer = static_cast<char*>(std::calloc(kBlockCapacity + 2, 1));
    block.capacity = kBlockCapacity;
    // Clears a -1 left by an earlier decode start, which would keep the item from being decoded
    // again.
    item->previewImage = 0;
    url = item->previewUrl;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(sys::Random(30)));
  if (block.pointer) v2::DownloadUrlToMemory(url, &block, 0, 0);
  else block.used = MEMBLOCK_READ_ERROR;
  {
    std::lock_guard<std::mutex> lock(p.pageMutex);
    std::free(item->block.pointer);
    item->block = block;
    // Set whatever the download brought. The decoder finds out whether there are usable bytes and
    // turns the item to -1 if not.
    item->previewState = -2;
    if (item->portal) item->portal->redraw = 1;
    p.gridRedraw = 1;
    p.listChanged = 1;
    item->loaderThread = 0;
  }
  WaitRecorded(*item);
  item->busy -= 1;
  p.runningPageDownloads -= 1;
}

void ThumbnailDecodeThread(ResultItem* item) {
  LowerThisThread();
  Program& p = P();
  // Held to the end of the thread, so pictures are decoded one at a time.
  std::lock_guard<std::mutex> lock(p.decodeMutex);
  p.runningDecodes += 1;
  item->previewState = -3;
  item->busy += 1;
  if (item->status.load() == -1) {
    item->previewState = -1;
  } else if (item->block.pointer && item->block.used > 1) {
    item->previewImage = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(sys::Random(100)));
    int image = gfx::CatchImageFromMemory(gfx::kAny, reinterpret_cast<const uint8_t*>(item->block.pointer),
                                          static_cast<size_t>(item->block.used));
    if (image) {
      int w = 0, h = 0;
      FitPreviewSize(gfx::ImageWidth(image), gfx::ImageHeight(image), w, h);
      if (gfx::ResizeImage(image, w, h)) {
        // Stored before the state, so that a reader who sees 1 or 200 finds the picture in place.
        item->previewImage = image;
        v2::TestDumpLine("v1-events.txt", u"thumbnail " + item->pageUrl);
        if (item->advert) {
          AdvertThumbnailReady() = 1;
          item->previewState = 200;
        } else {
          item->previewState = 1;
        }
      } else {
        gfx::FreeImage(image);
      }
    }
  }
  if (item->previewState.load() == -3) item->previewState = -1;
  std::free(item->block.pointer);
  item->block = MemBlock{nullptr, 0, 0};
  p.gridRedraw = 1;
  p.listChanged = 1;
  item->loaderThread = 0;
  WaitRecorded(*item);
  if (item->portal) item->portal->redraw = 1;
  item->busy -= 1;
  p.runningDecodes -= 1;
}

}  // namespace

void FitPreviewSize(int w, int h, int& outW, int& outH) {
  outW = outH = 0;
  if (w <= 0 || h <= 0) return;
  // 1920 x 1080 is wider than 4:3 and becomes 100 x 56; 300 x 300 becomes 75 x 75. Very flat or
  // narrow pictures keep at least one pixel.
  if (static_cast<double>(w) / h > 4.0 / 3.0) {
    outW = 100;
    outH = std::max(1, static_cast<int>(std::lround(h * 100.0 / w)));
  } else {
    outW = std::max(1, static_cast<int>(std::lround(w * 75.0 / h)));
    outH = 75;
  }
}

std::atomic<int32_t>& AdvertThumbnailReady() {
  static std::atomic<int32_t> ready{0};
  return ready;
}

void GridOrigin(int width, int height, int columns, int rows, int& left, int& top) {
  // For 900 x 600 with 6 columns and 4 rows, 117 / 2 rounds to 59 and left is 60; 63 / 2 rounds to
  // 32 and top is 34.
  left = static_cast<int>(std::lround((width - 105 - columns * 113) * 0.5)) + 1;
  top = static_cast<int>(std::lround((height - 77 - rows * 115) * 0.5)) + 2;
}

int64_t PreviewRetryPause(int retries) {
  const int doublings = std::clamp(retries, 0, 20);
  // Retries 0, 1 and 4 give 2000, 4000 and 32000 ms; from 5 on, 64000 or more is cut to 60000.
  return std::min(kLongestPreviewRetryMs, kFirstPreviewRetryMs << doublings);
}

namespace {

// A tile shown again after this long out of view: the loop shows the tiles in view at least
// once a second, even at rest.
constexpr int64_t kOutOfViewMs = 3000;

// A failed preview with an address goes back to the start when its pause is over, or at once
// when its tile comes back into view.
void StepPreviewRetry(ResultItem& item) {
  const int64_t now = sys::ElapsedMilliseconds();
  const bool cameIntoView = item.previewShownAt > 0 && now - item.previewShownAt > kOutOfViewMs;
  item.previewShownAt = now;
  if (item.previewState.load() != -1 || item.loaderThread.load() == 1 || item.status.load() == -1 ||
      txt::Trim(item.previewUrl).empty())
    return;
  if (item.previewRetryAt == 0) item.previewRetryAt = now + PreviewRetryPause(item.previewRetries);
  if (!cameIntoView && now < item.previewRetryAt) return;
  ++item.previewRetries;
  item.previewRetryAt = 0;
  item.previewState = 0;
}

}  // namespace

bool StartItemLoader(ResultItem& item, bool start, const StripRules* strip) {
  Program& p = P();
  if (item.busy.load() < 0) item.busy = 0;
  item.busy += 1;
  bool leftOver = false;
  const bool stripHolds = strip && (!strip->previewsOn || p.holdLoading);
  if (p.settings.showPreview == 1 && !stripHolds) StepPreviewRetry(item);
  const bool limitedFull = strip && strip->limited && p.runningPageDownloads.load() >= kLimitedPortalDownloads;
  const bool decodeAllowed = !strip || strip->index < 7 || (!strip->limited && p.runningDecodes.load() == 0);
  if (item.previewState.load() == 0 && p.settings.showPreview == 1 && !stripHolds) {
    // A download counts as running only once its thread is at work, so the starts of this pass are
    // limited separately.
    if (p.runningPageDownloads.load() < kMaxRunningDownloads && p.pageStartsThisPass < kDownloadStartsPerStep &&
               !limitedFull) {
      p.pageStartsThisPass += 1;
      item.previewState = 2;
      if (txt::Trim(item.previewUrl).empty()) {
        item.previewState = -1;
        item.loaderThread = -2;
      } else {
        // Must be cleared before the thread exists, or WaitRecorded would accept the mark of an
        // earlier loader.
        item.threadRecorded = 0;
        item.loaderThread = 1;
        std::thread(PageDownloadThread, &item).detach();
        item.threadRecorded = 1;
      }
    } else {
      leftOver = true;
    }
  } else if (item.previewState.load() == -2 && item.previewImage.load() == 0 && !p.holdLoading && start &&
             !txt::Trim(item.previewUrl).empty() && decodeAllowed) {
    if (p.runningDecodes.load() < kMaxRunningDecodes && p.decodeStartsThisPass < kDecodeStartsPerStep) {
      p.decodeStartsThisPass += 1;
      // The state stays -2 until the decoder gets its turn; this -1 keeps a later pass from
      // starting a second one.
      item.previewImage = -1;
      item.threadRecorded = 0;
      item.loaderThread = 1;
      std::thread(ThumbnailDecodeThread, &item).detach();
      item.threadRecorded = 1;
    } else {
      leftOver = true;
    }
  }
  item.busy -= 1;
  return !leftOver;
}

bool StartPreviewLoads(Portal& portal, bool start) {
  Program& p = P();
  // Cleared before the loop, so a flag raised by a loader during it is kept.
  p.gridRedraw = 0;
  if (p.holdLoading || !start) return true;
  bool leftOver = false;
  for (int i = 0; i <= portal.lastIndex && i < static_cast<int>(portal.shown.size()); ++i)
    if (ResultItem* item = portal.shown[static_cast<size_t>(i)]) leftOver |= !StartItemLoader(*item, true);
  if (leftOver) p.gridRedraw = 1;
  return !leftOver;
}

bool WaitForLoaders(int timeoutMs) {
  Program& p = P();
  const int64_t start = sys::ElapsedMilliseconds();
  while ((p.runningPageDownloads.load() > 0 || p.runningDecodes.load() > 0) &&
         sys::ElapsedMilliseconds() - start < timeoutMs)
    sys::Delay(1);
  // Read afresh, so loaders that end just at the time limit still give true.
  return p.runningPageDownloads.load() == 0 && p.runningDecodes.load() == 0;
}

}  // namespace v1
