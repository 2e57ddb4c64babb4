// Preview pictures of result items: one page-download thread per item, then one decoding
// thread that scales the picture into the 100 x 75 tile box. The user-interface thread only
// starts them and reads the item's state and picture on its next pass.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

inline constexpr int kMaxRunningDownloads = 10;
inline constexpr int kMaxRunningDecodes = 10;
inline constexpr int kDownloadStartsPerStep = 3;
inline constexpr int kDecodeStartsPerStep = 1;

// A preview that could not be fetched or read is asked for again after a pause that doubles
// from the first to the longest, and at once when its tile comes into view again.
inline constexpr int64_t kFirstPreviewRetryMs = 2000;
inline constexpr int64_t kLongestPreviewRetryMs = 60000;
int64_t PreviewRetryPause(int retries);

// While a portal with the limit flag fills its strip, only this many downloads run.
inline constexpr int kLimitedPortalDownloads = 5;

// The further rules of a portal's strip: downloads only while its previews are on and loading
// is not held (and, for a limited portal, while fewer than 5 run); pictures from the eighth
// tile on are decoded only for an unlimited portal and while no other decode runs.
struct StripRules {
  int index = 0;
  bool previewsOn = true;
  bool limited = false;
};
// Starts the next loader of an item when the limits allow; false when a limit held it back
// (the caller comes back on a later pass).
bool StartItemLoader(ResultItem& item, bool start, const StripRules* strip = nullptr);
// The loaders of an enlarged portal's page of tiles (its shown table); work held back by a
// limit sets the grid-redraw flag so that the main loop comes back.
bool StartPreviewLoads(Portal& portal, bool start);
// The top-left of a page of columns x rows tiles in an area of width x height.
void GridOrigin(int width, int height, int columns, int rows, int& left, int& top);
// Set once an advert's thumbnail is ready.
std::atomic<int32_t>& AdvertThumbnailReady();
// The size a w x h picture takes in the tile box: 100 wide for pictures wider than 4:3, else
// 75 high, keeping the aspect ratio.
void FitPreviewSize(int w, int h, int& outW, int& outH);
// Waits (bounded) until no loader thread runs; true when none is left.
bool WaitForLoaders(int timeoutMs);

}  // namespace v1
