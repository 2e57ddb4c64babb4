// Preview pictures of the wall's tiles: the download and decode threads and the step of the
// tile image pipeline that turns a decoded picture into the tile's texture and mirror.
//
// At most three download threads and three decode threads run at a time; the decodes run
// one after the other under the decode lock. The starter raises an item's busy count before a
// thread starts, the thread lowers it as its very last access, so a discarded item outlives
// every thread that works on it. Every counter shared with a worker is atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "vidrella2/ui/wall/wall_model.h"

namespace wall {

constexpr int kMaxDownloads = 3;
constexpr int kMaxDecodes = 3;
constexpr int kMaxTexturesPerFrame = 5;
constexpr int kMaxRetries = 3;
// A picture still missing after the quick retries is asked for again after a pause that
// doubles from the first to the longest, and at once when its tile comes into view again: a
// server that was down for a while still fills the wall once it is back.
constexpr int64_t kFirstRetryPauseMs = 1000;
constexpr int64_t kLongestRetryPauseMs = 60000;
// Texture side limits of a tile picture: a larger preview is decoded (JPEG: at a reduced
// scale) and shrunk to fit, so a wall of a thousand results stays small in memory.
constexpr int kTileTextureW = 160, kTileTextureH = 120;
constexpr gfx::Colour kTileKey = gfx::Rgb(232, 42, 140);

std::mutex& DecodeLock();
std::atomic<int>& RunningDecodes();

// Decodes the item's downloaded bytes into its decoded image (thread body). The caller has
// raised the item's busy count and the running decodes counter; both are lowered here.
void ThumbnailDecodeThread(WallItem* item);
// The picture of a preview block, fitted into kTileTextureW x kTileTextureH (an image number
// or 0). Pictures of 2 pixels or less in either direction are refused.
int DecodePreviewPicture(const std::uint8_t* data, std::size_t size);

// One step of the image pipeline of `item`; mode 1 is the per-frame call (textures only for
// tiles marked visible).
void LoadTileImages(WallItem* item, int mode);
// The same with the visible flag of the item's wall element (the per-frame loop knows it).
void LoadTileImagesVisible(WallItem* item, int mode, bool visible);

// The pipeline has nothing left to do for the item, whatever the worker and texture budgets
// of a frame: its texture (or the no-preview picture) and a wanted mirror exist, and no
// fetched information waits to be parsed.
bool TileImagesSettled(const WallItem& item);

// The pause before the next try of a picture that failed `retries` times.
int64_t RetryPause(int retries);
// Starts the workers the frame's tiles asked for, as many as the limits allow: first those of
// the tiles in view, from the middle of the screen outwards, then the others by their distance
// from the view, the ones ahead of the view before those behind it.
void StartWantedPictures();
// The tile came into view: a failed picture waiting for its next try is tried now.
void RetryPictureNow(WallItem* item);
// Wakes the resting tiles whose picture is due for its next try.
void WakeDueRetries(int64_t now);

// Shared picture of tiles without a preview.
void EnsureNoPreviewSprite();

// Starts the workers on an item (also used by tests). False when the item may not start one.
bool StartPreviewDownload(WallItem* item);
bool StartPreviewDecode(WallItem* item);
// Waits (bounded) until no preview worker runs; true when none is left.
bool WaitForPreviewWorkers(int timeoutMs);
// Pictures are being downloaded or decoded (or clip facts fetched) for the wall.
bool PreviewWorkersRunning();

// Replaceable thread starter (tests run workers inline).
extern void (*StartWorker)(void (*body)(WallItem*), WallItem* item);

}  // namespace wall
