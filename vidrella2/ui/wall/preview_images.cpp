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

void StartThread(void (*body)(WallItem*), WallItem* item) { std::thread(body, item).detach(); }

void DownloadBody(WallItem* item) {
  v2::PageDownloadThread(&item->preview);
  item->loaderThread = 0;
  Wall().redraw = 1;
  item->busy.fetch_sub(1);  // last access: the item may be freed from here on
}

void DecodeBody(WallItem* item) { ThumbnailDecodeThread(item); }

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
    std::lock_guard<std::mutex> lock(DecodeLock());
    item->preview.imageState = kImageDecoding;
    MemBlock block{nullptr, 0, 0};
    {
      std::lock_guard<std::mutex> pl(v2::PreviewMutex());
      block = item->preview.block;
      item->preview.block = MemBlock{nullptr, 0, 0};
    }
    // Only a discarded item fails here; the short hold of the drawing pass does not count.
    if (item->removed.load() >= 0 && block.pointer && block.used > 1) {
      int image = DecodePreviewPicture(reinterpret_cast<const std::uint8_t*>(block.pointer), std::size_t(block.used));
      if (image > 0) {
        item->decodedImage = image;
        item->preview.imageState = item->highlight.load() ? kImageHighlight : kImageReady;
      }
    }
    if (item->preview.imageState == kImageDecoding) {
      item->preview.imageState = kImageFailed;
      item->decodedImage = 0;
    }
    std::free(block.pointer);
    Wall().redraw = 1;
    item->loaderThread = 0;
    if (RunningDecodes().load() > 0) RunningDecodes().fetch_sub(1);
  }
  item->busy.fetch_sub(1);  // last access
}

bool StartPreviewDownload(WallItem* item) {
  if (!item || item->removed.load() != 0 || item->busy.load() != 0) return false;
  if (v2::RunningPreviewDownloads().load() >= kMaxDownloads) return false;
  item->preview.imageState = kImageDownloading;
  v2::RunningPreviewDownloads().fetch_add(1);
  item->busy.fetch_add(1);
  item->loaderThread = 1;
  StartWorker(DownloadBody, item);
  return true;
}

bool StartPreviewDecode(WallItem* item) {
  if (!item || item->removed.load() != 0 || item->busy.load() != 0) return false;
  if (RunningDecodes().load() >= kMaxDecodes) return false;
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
    if (!PreviewWorkersRunning()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void EnsureNoPreviewSprite() {
  WallState& w = Wall();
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
    gfx::Box(0, 0, sw, sh, kTileKey);
    gfx::DrawAlphaImage(image, x, y, 255);
    gfx::StopDrawing();
  }
  screen::TransparentSpriteColour(sprite, kTileKey);
  int s3d = screen::CreateSprite3D(gfx::kAny, sprite);
  if (!s3d) {
    screen::FreeSprite(sprite);
    return false;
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

}  // namespace

bool TileImagesSettled(const WallItem& item) {
  if (item.info.infoState == 2 || !item.sprite) return false;
  if (item.mirrorWanted && !item.mirrorSprite && !item.mirrorReady) return false;
  const int state = item.preview.imageState.load(std::memory_order_relaxed);
  return state == kImageReady || (state == kImageFailed && item.retries >= kMaxRetries);
}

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
        std::lock_guard<std::mutex> lock(v2::PreviewMutex());
        url = txt::Trim(item->preview.url);
      }
      if (url.empty()) {
        item->preview.imageState = kImageFailed;
        item->EnsureQuad();
        SetDepthUnlessFocused(item);
      } else if (v2::RunningPreviewDownloads().load() < kMaxDownloads && item->removed.load() == 0 &&
                 item->busy.load() == 0) {
        item->EnsureQuad();
        SetDepthUnlessFocused(item);
        StartPreviewDownload(item);
      }
    } else if (state == kImageDownloaded && item->decodedImage.load() == 0 && RunningDecodes().load() < kMaxDecodes &&
               item->removed.load() == 0 && item->busy.load() == 0) {
      SetDepthUnlessFocused(item);
      StartPreviewDecode(item);
    }
  }
  state = item->preview.imageState.load();
  // 5. A highlighted item gets its frame.
  if (state == kImageHighlight && ImageValid(item->decodedImage.load())) {
    if (gfx::StartDrawing(gfx::ImageOutput(item->decodedImage.load()))) {
      int iw = gfx::OutputWidth(), ih = gfx::OutputHeight();
      for (int i = 0; i < 4; ++i) gfx::OutlineBox(i, i, iw - 2 * i, ih - 2 * i, gfx::Rgb(255, 255, 0));
      gfx::StopDrawing();
    }
    item->preview.imageState = kImageReady;
    state = kImageReady;
  }
  // 6. The texture.
  if (state >= kImageReady && w.texturesThisFrame < kMaxTexturesPerFrame && ImageValid(item->decodedImage.load()) &&
      !item->sprite && !(item->quad && item->quad->sprite3d)) {
    w.textureMade = true;
    if (visible) MakeTexture(item);
  }
  // 7. Failed: retry, then the no-preview picture.
  if (state == kImageFailed) {
    if (item->retries < kMaxRetries && item->removed.load() == 0) {
      ++item->retries;
      item->preview.imageState = kImageNone;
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
  }
  // 8. The mirror: the texture upside down.
  if (item->hasTexture && item->sprite && screen::IsSprite(item->sprite) && item->mirrorWanted && !item->mirrorSprite &&
      !item->mirrorReady && w.texturesThisFrame < kMaxTexturesPerFrame) {
    unsigned flags = screen::kSpriteTexture;
    if (screen::AvailableTextureMemory() <= 50000) flags |= screen::kSpriteSystemMemory;
    int m = screen::CopySprite(item->sprite, gfx::kAny, flags);
    if (m) {
      screen::TransparentSpriteColour(m, kTileKey);
      DrawProgressGraph(m, kFlipUpsideDown);
      item->mirrorSprite = m;
      item->mirrorSprite3d = screen::CreateSprite3D(gfx::kAny, m);
      if (!item->mirrorQuad) item->mirrorQuad = NewQuad3D(item->mirrorSprite3d, 50, 37);
      SetItemPosition(item->mirrorQuad, item->mirrorSprite3d, 100, 75);
      item->mirrorReady = 1;
      ++w.texturesThisFrame;
      w.redraw = 1;
    }
  }
}

}  // namespace wall
