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

// Starts the next loader of an item when the limits allow; false when a limit held it back
// (the caller comes back on a later pass).
bool StartItemLoader(ResultItem& item, bool start);
// The size a w x h picture takes in the tile box: 100 wide for pictures wider than 4:3, else
// 75 high, keeping the aspect ratio.
void FitPreviewSize(int w, int h, int& outW, int& outH);
// Waits (bounded) until no loader thread runs; true when none is left.
bool WaitForLoaders(int timeoutMs);

}  // namespace v1
