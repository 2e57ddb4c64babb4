/*
 * Downloads one clip on a detached thread, from the stream address to a finished file.
 * StartClipDownload counts and starts the thread, ClipDownloadThread opens the address and checks
 * the status, and ReadInto copies the answer to a part file that is renamed at the end. The thread
 * holds a share of the ClipFetch, so the caller may drop its own at any time; the two sides talk
 * only through the atomics state and abort.
 */
#include "vidrella1/core/clip_fetch.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/http_fetch.h"

namespace v1 {

namespace {

constexpr uint32_t kChunk = 64 * 1024;

bool ReadInto(InetHandle* request, const std::string& path, const ClipFetch& f) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<char> buffer(kChunk);
  int64_t total = 0;
  for (;;) {
    // Checked between chunks, so an abort takes effect once the current read returns.
    if (f.abort.load() || P().quitState != 0) return false;
    uint32_t got = 0;
    if (!InetReadFile(request, buffer.data(), kChunk, &got)) return false;
    if (got == 0) break;
    total += got;
    // Exactly 512 MiB still passes; one byte more fails the fetch.
    if (total > kClipFetchLimit) return false;
    out.write(buffer.data(), got);
    if (!out) return false;
  }
  // Closing writes out what is still buffered, so a full disk may show only now. An empty answer
  // counts as a failure.
  out.close();
  return !out.fail() && total > 0;
}

}  // namespace

void ClipDownloadThread(std::shared_ptr<ClipFetch> fetch) {
  ClipFetch& f = *fetch;
  InetHandle* session = P().session ? P().session : v2::BrowserSession();
  const Text low = txt::LCase(f.media);
  InetHandle* request = nullptr;
  if (session && (txt::StartsWith(low, u"http://") || txt::StartsWith(low, u"https://")))
    request = InetOpenUrl(session, f.media.c_str(), nullptr, INET_FLAG_RELOAD | INET_FLAG_NO_CACHE_WRITE);
  uint32_t status = 0, size = sizeof status;
  bool ok = request && InetQueryInfo(request, INET_QUERY_STATUS_CODE | INET_QUERY_FLAG_NUMBER, &status, &size) &&
            status < 400;
  const std::string file = sys::ResolvePath(f.file);
  const std::string part = file + ".part";
  if (ok) ok = ReadInto(request, part, f);
  if (request) InetCloseHandle(request);
  if (ok) ok = sys::RenameFile(txt::FromUtf8(part), txt::FromUtf8(file));
  if (!ok) {
    sys::DeleteFile(txt::FromUtf8(part));
    if (!f.abort.load())
      std::fprintf(stderr, "vidrella: the clip %s could not be fetched (%s)\n", txt::ToUtf8(f.media).c_str(),
                   !request ? "no answer" : status >= 400 ? "refused" : "bad answer");
  }
  // Set last, after the rename or the clean-up, so whoever reads 1 finds the whole file in place.
  f.state = ok ? 1 : -1;
}

std::atomic<int>& RunningClipFetches() {
  static std::atomic<int> running{0};
  return running;
}

void StartClipDownload(const std::shared_ptr<ClipFetch>& fetch) {
  // Counted before the thread exists, so a quitting program cannot miss one that is just starting;
  // the catch branch takes it back.
  RunningClipFetches() += 1;
  try {
    std::thread([fetch] {
      ClipDownloadThread(fetch);
      RunningClipFetches() -= 1;
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vidrella: no clip download thread: %s\n", e.what());
    RunningClipFetches() -= 1;
    fetch->state = -1;
  }
}

}  // namespace v1
