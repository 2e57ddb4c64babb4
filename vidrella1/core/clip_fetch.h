// Fetching a clip into the cache folder for the hover preview: the stream address the player
// could not play itself is read through the program's own internet session into a file of
// the cache folder, which then plays as a local file and serves later play requests of the
// same clip.
#pragma once

#include <atomic>
#include <memory>

#include "vidrella1/core/program_state.h"

namespace v1 {

// A larger answer is no clip the preview should keep.
inline constexpr int64_t kClipFetchLimit = int64_t{512} << 20;

struct ClipFetch {
  Text media;  // the stream address (http or https)
  Text file;   // the cache file it goes to
  std::atomic<int32_t> state{0};  // 0 running, 1 the file is complete, -1 failed
  std::atomic<int32_t> abort{0};  // set when the preview no longer wants it
};

// Thread body: reads the address into file + ".part" and renames it to the file once it is
// complete, so that the file exists only whole; a failure, an answer of 400 or more, a larger
// answer than the limit or an abort leaves no file.
void ClipDownloadThread(std::shared_ptr<ClipFetch> fetch);
// Starts that thread; a thread that cannot start fails the fetch at once.
void StartClipDownload(const std::shared_ptr<ClipFetch>& fetch);
// Fetch threads still running (quitting waits for them, bounded; they stop reading once the
// program quits).
std::atomic<int>& RunningClipFetches();

}  // namespace v1
