// The program's own downloads (advertising list, advert pictures, preview pictures of the
// wall's tiles) over the browser-agent internet session, the preview download thread, and
// the address encoding of the player page.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/inet/inet.h"
#include "platform/text/text.h"
#include "plugins/portal-a/common/memblock.h"

namespace v2 {

// Largest body one download keeps (64 MiB); more ends as a read error.
inline constexpr int64_t kMaxFetchBytes = int64_t{64} << 20;
// Connect, send and receive time-out of every program download.
inline constexpr uint32_t kFetchTimeoutMs = 240000;
// Bytes per read; the buffer grows by the same step.
inline constexpr int64_t kFetchStep = 2000;

// The browser-agent session opened at start (null when none could be opened).
void SetBrowserSession(InetHandle* session);
InetHandle* BrowserSession();

// Fetches `url` into the caller's block over the browser session. Afterwards used holds the
// bytes received followed by a 16-bit zero, or MEMBLOCK_OPEN_FAILED (block otherwise as it
// was) or MEMBLOCK_READ_ERROR (the bytes read so far kept, no zero). Without a session only
// the zero is written after the block's current data. `flags` are the open flags; throttle 1
// makes a transfer that runs longer than 50 ms rest 1 ms after every read. Returns 0.
int DownloadUrlToMemory(txt::View url, MemBlock* block, uint32_t flags, int throttle);

// The preview-picture fields of a result or clip tile. Fields marked "lock" change only under
// PreviewMutex(); the main thread may read the atomic ones at any time.
struct PreviewDownload {
  txt::Text url;                       // lock: the preview-image address
  std::atomic<int> imageState{0};      // 2 while downloading, -2 once the download finished
  MemBlock block{nullptr, 0, 0};       // lock: the picture bytes, handed to the decoder
  std::atomic<int> runningDownloads{0};
  std::atomic<int>* ownerChanged = nullptr;  // the owning record's "changed" flag, or null
  int work[3] = {0, 0, 0};             // lock: scratch fields of the tile loader, cleared here
};

std::mutex& PreviewMutex();
// Preview downloads running; the starter raises it (at most 3 run), the thread lowers it.
std::atomic<int>& RunningPreviewDownloads();

// Thread body: downloads the item's preview picture into a fresh block (a block left from an
// earlier download is released first), changing the item only under the preview mutex.
void PageDownloadThread(PreviewDownload* item);

// Percent-encoding of an address for the player page's query: "%" first, then : & ? / @ + =.
// Nothing else is encoded.
txt::Text UrlEncode(txt::View text);

}  // namespace v2
