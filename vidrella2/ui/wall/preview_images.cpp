/*
 * Brings a tile from its preview address to a texture and, where wanted, a mirror.
 * LoadTileImagesVisible is called again and again and moves the item on by its image state, while
 * detached workers download and decode in between. Workers and wall meet in the item's image
 * state, decoded image and busy count; the decoder makes only an image, and sprites are made in
 * the wall's own step. Starts either happen at once or are collected and ranked by
 * StartWantedPictures. Failures go through quick retries, then the shared no-preview picture, then
 * later tries with growing pauses.
 */
#include "vidrella2/ui/wall/preview_images.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/decode.h"
#include "platform/gfx/draw.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "vidrella2/ui/wall/tile_utils.h"
#include "vidrella2/ui/wall/wall_draw.h"

namespace wall {

namespace {

// Nobody joins the thread. Its end shows only in the item's busy count and the running counters,
// which WaitForPreviewWorkers polls.
void StartThread(void (*body)(WallItem*), WallItem* item) { std::thread(body, item).detach(); }

void DownloadBody(WallItem* item) {
  v2::PageDownloadThread(&item->preview);
  item->loaderThread = 0;
  Wall().redraw = 1;
  item->busy.fetch_sub(1);  // last access: the item may be freed from here on
}

void DecodeBody(WallItem* item) { ThumbnailDecodeThread(item); }

// The focused tile keeps the depth it has; pushing it to the far depth would move it back among
// the others when its picture arrives.
void SetDepthUnlessFocused(WallItem* item) {
  if (item != Wall().focused) item->SetDepth(Wall().farDepth);
}

bool ImageValid(int image) { return image > 0 && gfx::IsImage(image); }

}  // namespace

void (*StartWorker)(void (*body)(WallItem*), WallItem* item) = StartThread;

std::mutex& DecodeLock() {
  static auto* m = new std::mutex();  // never destroyed: a decoder may run at exit
  return *m;
}

std::atomic<int>& RunningDecodes() {
  static std::atomic<int> n{0};
  return n;
}

int DecodePreviewPicture(const std::uint8_t* data, std::size_t size) {
  if (!data || size <= 1) return 0;
  gfx::DecodeOptions opt;
  opt.min_width = kTileTextureW;
  opt.min_height = kTileTextureH;
  gfx::Bitmap bmp = gfx::DecodePicture(data, size, opt);
  if (!bmp) return 0;
  int w = gfx::BitmapWidth(bmp.surface), h = gfx::BitmapHeight(bmp.surface);
  if (w <= 2 || h <= 2) return 0;
  // The smaller of the two ratios keeps the proportions: 320 x 180 has 0.5 and 0.67, takes 0.5 and
  // becomes 160 x 90. The floor of 3 keeps thin pictures above the size refused earlier: 1000 x 4
  // would come out 1 high and is made 160 x 3.
  if (w > kTileTextureW || h > kTileTextureH) {
    double scale = std::min(double(kTileTextureW) / w, double(kTileTextureH) / h);
    int nw = std::max(3, int(std::lround(w * scale))), nh = std::max(3, int(std::lround(h * scale)));
    gfx::Bitmap small = gfx::ScaleBitmap(bmp.surface, nw, nh, true);
    if (!small) return 0;
    bmp = std::move(small);
  }
  return gfx::AdoptImage(gfx::kAny, std::move(bmp));
}

void ThumbnailDecodeThread(WallItem* item) {
  {
    // Up to three decode threads may be started, but they wait here for each other, so one picture
    // at a time is held in full size.
    std::lock_guard<std::mutex> lock(DecodeLock());
    item->preview.imageState = kImageDecoding;
    MemBlock block{nullptr, 0, 0};
    {
      // The block is moved out under the mutex and the item's copy emptied, so the bytes have a
      // single owner, this thread, which frees them below whether the decode works or not.
      std::lock_guard<std::mutex> pl(v2::PreviewMutex());
      block = item->preview.block;
      item->preview.block = MemBlock{nullptr, 0, 0};
    }
    // Only a discarded item fails here; the short hold of the drawing pass does not count.
    if (item->removed.load() >= 0 && block.pointer && block.used > 1) {
      int image = DecodePreviewPicture(reinterpret_cast<const std::uint8_t*>(block.pointer), std::size_t(block.used));
      if (image > 0) {
        // The image number is stored before the state changes, so whoever sees the ready or
        // highlight state also finds the picture.
        item->decodedImage = image;
        item->preview.imageState = item->highlight.load() ? kImageHighlight : kImageReady;
      }
    }
    // Still decoding here means a discarded item, an empty block or an unreadable picture. All
    // three end as failed, and the image goes from the starter's -1 back to 0, which a later
    // decode start requires.
    if (item->preview.imageState == kImageDecoding) {
      item->preview.imageState = kImageFailed;
      item->decodedImage = 0;
    }
    std::free(block.pointer);
    Wall().redraw = 1;
    item->loaderThread = 0;
    // The check and the subtraction run under the decode lock, so no other decoder comes between
    // them, and the counter does not drop below zero.
    if (RunningDecodes().load() > 0) RunningDecodes().fetch_sub(1);
  }
  item->busy.fetch_sub(1);  // last access
}

bool StartPreviewDownload(WallItem* item) {
  // A removed item or one with a worker still on it is refused, so an item has at most one preview
  // worker started from here at a time.
  if (!item || item->removed.load() != 0 || item->busy.load() != 0) return false;
  if (v2::RunningPreviewDownloads().load() >= kMaxDownloads) return false;
  item->preview.imageState = kImageDownloading;
  // Both counts go up before the thread exists. Raised inside the thread, they would let a second
  // start slip past the limit or let the item be freed too early.
  v2::RunningPreviewDownloads().fetch_add(1);
  item->busy.fetch_add(1);
  item->loaderThread = 1;
  StartWorker(DownloadBody, item);
  return true;
}

bool StartPreviewDecode(WallItem* item) {
  if (!item || item->removed.load() != 0 || item->busy.load() != 0) return false;
  if (RunningDecodes().load() >= kMaxDecodes) return false;
  // Marks the decode as under way. The state stays at downloaded until the thread gets the decode
  // lock, and the step asks for a decode only while the image is 0, so without the -1 it would ask
  // again.
  item->decodedImage = -1;
  RunningDecodes().fetch_add(1);
  item->busy.fetch_add(1);
  item->loaderThread = 1;
  StartWorker(DecodeBody, item);
  return true;
}

bool PreviewWorkersRunning() {
  return v2::RunningPreviewDownloads().load() > 0 || RunningDecodes().load() > 0 || RunningInfoThreads() > 0;
}

bool WaitForPreviewWorkers(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Checked before the deadline, so a timeout of 0 still reports true when nothing runs.
    if (!PreviewWorkersRunning()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void EnsureNoPreviewSprite() {
  WallState& w = Wall();
  // The kept numbers count only while the library still knows both of them; otherwise the picture
  // is made again.
  if (w.noPreviewSprite && screen::IsSprite(w.noPreviewSprite) && screen::IsSprite3D(w.noPreview3d)) return;
  w.noPreviewSprite = screen::CreateSprite(gfx::kAny, 160, 120, screen::kSpriteTexture);
  if (!w.noPreviewSprite) return;
  if (gfx::StartDrawing(screen::SpriteOutput(w.noPreviewSprite))) {
    gfx::Box(0, 0, 160, 120, gfx::Rgb(40, 40, 46));
    gfx::OutlineBox(0, 0, 160, 120, gfx::Rgb(90, 90, 100));
    // A film frame: the sign of a clip without a picture.
    gfx::OutlineBox(55, 40, 50, 40, gfx::Rgb(120, 120, 130));
    gfx::Box(60, 45, 40, 30, gfx::Rgb(70, 70, 80));
    gfx::StopDrawing();
  }
  w.noPreview3d = screen::CreateSprite3D(gfx::kAny, w.noPreviewSprite);
}

namespace {

bool MakeTexture(WallItem* item) {
  WallState& w = Wall();
  int image = item->decodedImage.load();
  int pw = gfx::ImageWidth(image), ph = gfx::ImageHeight(image);
  if (pw <= 0 || ph <= 0) return false;
  int sw, sh, x, y;
  // The sprite is padded to 4:3 so that the 100 x 75 quad does not distort the picture. A 160 x 90
  // picture gets a 160 x 120 sprite with y = 15; one of 90 x 120 gets 160 x 120 with x = 35.
  if (double(pw) / ph > 4.0 / 3.0) {
    sw = pw;
    sh = int(std::lround(pw * 0.75));
    x = 0;
    y = int(std::lround((sh - ph) * 0.5));
  } else {
    sw = int(std::lround(ph * 4.0 / 3.0));
    sh = ph;
    x = int(std::lround((sw - pw) * 0.5));
    y = 0;
  }
  unsigned flags = screen::kSpriteTexture;
  if (screen::AvailableTextureMemory() <= 50000) flags |= screen::kSpriteSystemMemory;
  int sprite = screen::CreateSprite(gfx::kAny, sw, sh, flags);
  if (!sprite) return false;
  if (gfx::StartDrawing(screen::SpriteOutput(sprite))) {
    // The bars around the picture take the key colour, which is made transparent below, so they do
    // not show on the wall.
    gfx::Box(0, 0, sw, sh, kTileKey);
    gfx::DrawAlphaImage(image, x, y, 255);
    gfx::StopDrawing();
  }
  screen::TransparentSpriteColour(sprite, kTileKey);
  int s3d = screen::CreateSprite3D(gfx::kAny, sprite);
  // The item has not been changed yet, so after a failure here it still lacks its texture and a
  // later step can try again.
  if (!s3d) {
    screen::FreeSprite(sprite);
    return false;
  }
  if (item->sprite && item->sprite == w.noPreviewSprite) {
    // The picture replaces the no-preview one, whose mirror goes with it.
    if (item->mirrorSprite) screen::FreeSprite(item->mirrorSprite);
    if (item->mirrorSprite3d) screen::FreeSprite3D(item->mirrorSprite3d);
    // With sprite and ready mark cleared, the mirror step makes a new mirror from the real
    // picture; it passes over an item that has either.
    item->mirrorSprite = item->mirrorSprite3d = 0;
    item->mirrorReady = 0;
  }
  item->sprite = sprite;
  item->EnsureQuad();
  SetItemPosition(item->quad, s3d, 100, 75);
  SetDepthUnlessFocused(item);
  item->hasTexture = 1;
  item->imageWidth = pw;
  item->imageHeight = ph;
  w.redraw = 1;
  ++w.texturesThisFrame;
  // The decoded picture stays with the tile: the playlist panel draws the entries from it and
  // a dragged tile shows it beside the pointer.
  return true;
}

bool StartDownloadNow(WallItem* item) {
  // A tile already showing a picture (the no-preview one during a later try) stays where it is.
  if (!item->sprite) {
    item->EnsureQuad();
    SetDepthUnlessFocused(item);
  }
  return StartPreviewDownload(item);
}

bool StartDecodeNow(WallItem* item) {
  if (!item->sprite) SetDepthUnlessFocused(item);
  return StartPreviewDecode(item);
}

// A failed picture past its quick retries: its next try is set on the first visit and made
// once it is due. A tile without a preview address has nothing to ask for.
void StepLaterTry(WallItem* item) {
  WallState& w = Wall();
  // Zero means that no try is set, -1 that none will ever be made, and a positive value is the
  // clock time of the next one.
  if (item->retryAt == 0) {
    bool hasUrl;
    {
      std::lock_guard<std::mutex> lock(v2::PreviewMutex());
      hasUrl = !txt::Trim(item->preview.url).empty();
    }
    if (!hasUrl) {
      item->retryAt = -1;
      return;
    }
    item->retryAt = WallClock() + RetryPause(item->retries);
  }
  if (WallClock() < item->retryAt) {
    // Keeps the earliest due time of all waiting tiles, which lets WakeDueRetries return without
    // walking the list until then.
    if (w.nextRetryDue == 0 || item->retryAt < w.nextRetryDue) w.nextRetryDue = item->retryAt;
    return;
  }
  // Raised for each later try, so the next failure waits longer. The no-preview sprite stays on
  // the tile meanwhile, until MakeTexture replaces it.
  ++item->retries;
  item->retryAt = 0;
  int image = item->decodedImage.load();
  if (image > 0) gfx::FreeImage(image);
  item->decodedImage = 0;
  item->preview.imageState = kImageNone;
  item->Wake();
}

// Where a tile stands in the order its picture is wanted: the tiles in view first, then by how
// far the tile lies sideways from the middle of the view (a tile still loading has no quad yet
// that would tell whether it is in view), then by rows, ahead before behind.
struct WantOrder {
  int outOfView;
  double sideways;
  int rows, behind, slot;
  // The default comparison goes through the fields in the order they are declared, so moving a
  // field changes the ranking.
  auto operator<=>(const WantOrder&) const = default;
};

WantOrder OrderOf(const WallItem* item) {
  const WallState& w = Wall();
  // The stored slot may be out of date, so it counts only if the list really holds this item
  // there.
  const bool listed = item->listSlot >= 0 && size_t(item->listSlot) < w.list.size() &&
                      w.list[size_t(item->listSlot)].item == item;
  const double x0 = w.scrollX + (item->column * 150 + 50) - double(w.centringTerm) * w.centringFactor;
  const double y = w.scrollY + (item->row * 90 + 150) - w.wallHeight * 0.81;
  // A value that is not a number would break the ordering the sort depends on, so it becomes the
  // largest distance. The cap on the rows also keeps the conversion to int in range.
  const double sideways = std::isfinite(x0) ? std::min(std::fabs(x0), 1e9) : 1e9;
  const double rows = std::isfinite(y) ? std::min(std::fabs(y) / 90, 1e6) : 1e6;
  return WantOrder{listed && w.list[size_t(item->listSlot)].visible ? 0 : 1, sideways, int(rows), x0 < 0 ? 1 : 0,
                   listed ? item->listSlot : int(w.list.size())};
}

}  // namespace

int64_t RetryPause(int retries) {
  // Failures up to the third give 1000 ms, the fourth 2000, the eighth 32000; the ninth would give
  // 64000 and is held at 60000. The limit of 20 doublings keeps the shift far from overflowing.
  const int doublings = std::clamp(retries - kMaxRetries, 0, 20);
  return std::min(kLongestRetryPauseMs, kFirstRetryPauseMs << doublings);
}

void RetryPictureNow(WallItem* item) {
  // Only a try already set is brought forward; 0 and -1 keep their meaning.
  if (item && item->retryAt > 0) item->retryAt = WallClock();
}

void WakeDueRetries(int64_t now) {
  WallState& w = Wall();
  if (w.nextRetryDue == 0 || now < w.nextRetryDue) return;
  // The earliest time is worked out anew from the tiles still waiting. Those due now are only
  // woken; StepLaterTry makes the try in their next step.
  w.nextRetryDue = 0;
  for (WallElement& e : w.list) {
    WallItem* it = e.item;
    if (!it || it->retryAt <= 0) continue;
    if (it->retryAt <= now) {
      it->Wake();
    } else if (w.nextRetryDue == 0 || it->retryAt < w.nextRetryDue) {
      w.nextRetryDue = it->retryAt;
    }
  }
}

void StartWantedPictures() {
  WallState& w = Wall();
  std::vector<WallItem*>& wanted = w.picturesWanted;
  if (wanted.empty()) return;
  // Downloads and decodes have separate budgets, so a tile waiting for one kind does not hold back
  // a lower ranked tile that needs the other.
  const int freeDownloads = kMaxDownloads - v2::RunningPreviewDownloads().load();
  const int freeDecodes = kMaxDecodes - RunningDecodes().load();
  if (freeDownloads > 0 || freeDecodes > 0) {
    std::vector<std::pair<WantOrder, WallItem*>> order;
    order.reserve(wanted.size());
    for (WallItem* it : wanted) order.emplace_back(OrderOf(it), it);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    int downloads = freeDownloads, decodes = freeDecodes;
    for (const auto& [o, it] : order) {
      if (downloads <= 0 && decodes <= 0) break;
      // Tiles are collected in two states only, nothing fetched yet or downloaded, so whatever is
      // not the first needs a decode.
      if (it->preview.imageState.load() == kImageNone) {
        if (downloads > 0 && StartDownloadNow(it)) --downloads;
      } else if (decodes > 0 && StartDecodeNow(it)) {
        --decodes;
      }
    }
  }
  // Emptied even when no worker was free. A tile left out is not settled, so it stays awake and
  // asks again in its next step.
  wanted.clear();
}

bool TileImagesSettled(const WallItem& item) {
  if (item.info.infoState == 2 || !item.sprite) return false;
  if (item.mirrorWanted && !item.mirrorSprite && !item.mirrorReady) return false;
  const int state = item.preview.imageState.load(std::memory_order_relaxed);
  // A failed picture past its quick retries counts as settled although later tries follow, because
  // WakeDueRetries wakes the tile for them.
  return state == kImageReady || (state == kImageFailed && item.retries >= kMaxRetries);
}

// Modes other than 1 treat the tile as visible, so its texture is made at once if the frame's
// budget allows.
void LoadTileImages(WallItem* item, int mode) { LoadTileImagesVisible(item, mode, mode != 1); }

void LoadTileImagesVisible(WallItem* item, int /*mode*/, bool visible) {
  WallState& w = Wall();
  if (!item || w.windowHidden || screen::IsDeviceLost()) return;
  // A tile whose pictures or facts are still on their way changes here: it stays awake.
  if (!TileImagesSettled(*item)) item->Wake();
  // 1.
  if (item->info.infoState == 2) {
    if (v2::ParseSearchResultRecord(item->info, w.announcement, [] { ShowInformationPicture(true); }) &&
        w.onInfosAvailable)
      w.onInfosAvailable();
  }
  int state = item->preview.imageState.load();
  // 2-4: only the focused item, or any while nothing is focused, starts workers.
  if (!w.focused || w.focused == item) {
    if (state == kImageNone) {
      Text url;
      {
        // The address is copied under the mutex and judged afterwards, which keeps the lock short.
        std::lock_guard<std::mutex> lock(v2::PreviewMutex());
        url = txt::Trim(item->preview.url);
      }
      if (url.empty()) {
        // Without an address the quick retries pass with no download: three steps each fail and
        // raise the count, the fourth puts up the no-preview picture, and StepLaterTry then sets
        // -1 so that no more tries are made.
        item->preview.imageState = kImageFailed;
        item->EnsureQuad();
        SetDepthUnlessFocused(item);
      } else if (item->removed.load() == 0 && item->busy.load() == 0) {
        if (w.collectPictureStarts) {
          w.picturesWanted.push_back(item);
        } else if (v2::RunningPreviewDownloads().load() < kMaxDownloads) {
          StartDownloadNow(item);
        }
      }
    } else if (state == kImageDownloaded && item->decodedImage.load() == 0 && item->removed.load() == 0 &&
               item->busy.load() == 0) {
      if (w.collectPictureStarts) {
        w.picturesWanted.push_back(item);
      } else if (RunningDecodes().load() < kMaxDecodes) {
        StartDecodeNow(item);
      }
    }
  }
  // Read again, since the code above may have set it to failed or a worker may have moved it on.
  state = item->preview.imageState.load();
  // 5. A highlighted item gets its frame.
  if (state == kImageHighlight && ImageValid(item->decodedImage.load())) {
    if (gfx::StartDrawing(gfx::ImageOutput(item->decodedImage.load()))) {
      int iw = gfx::OutputWidth(), ih = gfx::OutputHeight();
      // Four outlines, each one pixel further in, make a yellow frame four pixels wide, drawn into
      // the decoded image itself so that the texture made below includes it.
      for (int i = 0; i < 4; ++i) gfx::OutlineBox(i, i, iw - 2 * i, ih - 2 * i, gfx::Rgb(255, 255, 0));
      gfx::StopDrawing();
    }
    // Back to ready, so the frame is drawn once.
    item->preview.imageState = kImageReady;
    state = kImageReady;
  }
  // 6. The texture.
  // A tile showing the no-preview picture while its next try ran takes the picture instead.
  const bool placeholder = item->sprite && item->sprite == w.noPreviewSprite;
  if (state >= kImageReady && w.texturesThisFrame < kMaxTexturesPerFrame && ImageValid(item->decodedImage.load()) &&
      (!item->sprite || placeholder) &&
      !(item->quad && item->quad->sprite3d && !(placeholder && item->quad->sprite3d == w.noPreview3d))) {
    w.textureMade = true;
    if (visible) MakeTexture(item);
  }
  // 7. Failed: retry, then the no-preview picture, and later tries after a growing pause.
  if (state == kImageFailed) {
    if (item->retries < kMaxRetries && item->removed.load() == 0) {
      ++item->retries;
      item->preview.imageState = kImageNone;
      // The no-preview sprite is shared by many tiles and must not be freed with one of them.
      if (item->sprite && item->sprite != w.noPreviewSprite) screen::FreeSprite(item->sprite);
      item->sprite = 0;
      int image = item->decodedImage.load();
      if (image > 0) gfx::FreeImage(image);
      item->decodedImage = 0;
    } else if (item->retries >= kMaxRetries && !item->sprite && w.texturesThisFrame < kMaxTexturesPerFrame) {
      EnsureNoPreviewSprite();
      if (w.noPreviewSprite) {
        item->sprite = w.noPreviewSprite;
        item->EnsureQuad();
        SetItemPosition(item->quad, w.noPreview3d, 100, 75);
        SetDepthUnlessFocused(item);
        item->hasTexture = 1;
        item->imageWidth = screen::SpriteWidth(w.noPreviewSprite);
        item->imageHeight = screen::SpriteHeight(w.noPreviewSprite);
        w.redraw = 1;
        ++w.texturesThisFrame;
      }
    }
    // A negative due time marks a tile without an address, which is left alone from here on.
    if (item->retries >= kMaxRetries && item->sprite && item->sprite == w.noPreviewSprite &&
        item->removed.load() == 0 && item->retryAt >= 0)
      StepLaterTry(item);
  }
  // 8. The mirror: the texture upside down.
  if (item->hasTexture && item->sprite && screen::IsSprite(item->sprite) && item->mirrorWanted && !item->mirrorSprite &&
      !item->mirrorReady && w.texturesThisFrame < kMaxTexturesPerFrame) {
    unsigned flags = screen::kSpriteTexture;
    if (screen::AvailableTextureMemory() <= 50000) flags |= screen::kSpriteSystemMemory;
    int m = screen::CopySprite(item->sprite, gfx::kAny, flags);
    if (m) {
      screen::TransparentSpriteColour(m, kTileKey);
      // The copy is turned over in place; the tile's own sprite is untouched.
      DrawProgressGraph(m, kFlipUpsideDown);
      item->mirrorSprite = m;
      item->mirrorSprite3d = screen::CreateSprite3D(gfx::kAny, m);
      if (!item->mirrorQuad) item->mirrorQuad = NewQuad3D(item->mirrorSprite3d, 50, 37);
      SetItemPosition(item->mirrorQuad, item->mirrorSprite3d, 100, 75);
      // Together with the sprite number this stops the next step from making a second mirror.
      item->mirrorReady = 1;
      ++w.texturesThisFrame;
      w.redraw = 1;
    }
  }
}

}  // namespace wall
