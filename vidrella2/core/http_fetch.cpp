/*
 * Fetches an address into a growable memory block through one process-wide session, and wraps that
 * fetch in a thread body for preview images. The thread copies the address from the shared item
 * under the preview mutex, downloads into a block of its own without the lock, then locks again to
 * hand the block over. It only lowers the shared count of running downloads, so whoever starts it
 * has to raise the count.
 */
#include "vidrella2/core/http_fetch.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "vidrella2/core/clock_utils.h"

namespace v2 {

namespace {

std::atomic<InetHandle*> browserSession{nullptr};

// Ends the data with two zero bytes, so it can be read as a narrow or a UTF-16 string. The length
// stays as it was: with 5 bytes used, bytes 5 and 6 become zero and used remains 5. A negative
// used is left untouched.
void WriteZero(MemBlock* block) {
  if (block->used < 0) return;
  if (!MemBlockGrow(block, block->used + 2)) return;  // also gives a block without memory some
  block->pointer[block->used] = 0;
  block->pointer[block->used + 1] = 0;
}

}  // namespace

void SetBrowserSession(InetHandle* session) { browserSession.store(session); }
InetHandle* BrowserSession() { return browserSession.load(); }

// The return value is 0 on every path; callers learn the outcome from block->used, which holds the
// byte count or a MEMBLOCK_ code. Without a session nothing is fetched and the block's present
// content is merely terminated.
int DownloadUrlToMemory(txt::View url, MemBlock* block, uint32_t flags, int throttle) {
  if (!block) return 0;
  if (InetHandle* session = BrowserSession()) {
    InetHandle* request = InetOpenUrl(session, txt::Text(url).c_str(),
                                      u"Content-type: application/x-www-form-urlencoded\r\n", flags);
    if (!request) {
      block->used = MEMBLOCK_OPEN_FAILED;
      return 0;
    }
    // Web hosts answer a missing picture or list with an error status and a body of their
    // own (often a valid placeholder picture): that body is never the thing asked for.
    uint32_t status = 0, length = sizeof status;
    if (InetQueryInfo(request, INET_QUERY_STATUS_CODE | INET_QUERY_FLAG_NUMBER, &status, &length) && status >= 400) {
      InetCloseHandle(request);
      block->used = MEMBLOCK_OPEN_FAILED;
      return 0;
    }
    block->used = 0;
    int64_t start = ClockMilliseconds();
    InetSetOption(request, INET_OPTION_CONNECT_TIMEOUT, kFetchTimeoutMs);
    InetSetOption(request, INET_OPTION_SEND_TIMEOUT, kFetchTimeoutMs);
    InetSetOption(request, INET_OPTION_RECEIVE_TIMEOUT, kFetchTimeoutMs);
    InetSetOption(request, INET_OPTION_MAX_RESPONSE_BYTES, static_cast<uint32_t>(kMaxFetchBytes));
    for (;;) {
      // Growing first guarantees room for a full step behind the bytes already held. The read
      // address is computed afresh each round because growing may move the memory.
      if (!MemBlockGrow(block, block->used + kFetchStep)) {
        block->used = MEMBLOCK_READ_ERROR;
        break;
      }
      uint32_t got = 0;
      if (!InetReadFile(request, block->pointer + block->used, static_cast<uint32_t>(kFetchStep), &got)) {
        block->used = MEMBLOCK_READ_ERROR;
        break;
      }
      if (throttle && ClockMilliseconds() - start > 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // A successful read of zero bytes marks the end of the data.
      if (got == 0) break;
      block->used += got;
    }
    InetCloseHandle(request);
  }
  WriteZero(block);
  return 0;
}

std::mutex& PreviewMutex() {
  static std::mutex m;
  return m;
}

std::atomic<int>& RunningPreviewDownloads() {
  static std::atomic<int> running{0};
  return running;
}

void PageDownloadThread(PreviewDownload* item) {
  if (!item) return;
  MemBlock block{nullptr, 0, 1000};
  txt::Text url;
  {
    std::lock_guard<std::mutex> lock(PreviewMutex());
    item->runningDownloads.fetch_add(1);
    item->imageState = 2;
    // The decoder releases the block it took; one still here was never handed over.
    std::free(item->block.pointer);
    item->block = MemBlock{nullptr, 0, 0};
    // Copied under the lock so that the long fetch never touches the item.
    url = item->url;
    item->work[0] = 0;
    item->work[1] = 0;
  }
  if (!MemBlockGrow(&block, 1000)) block.used = MEMBLOCK_READ_ERROR;
  else DownloadUrlToMemory(url, &block, 0, 1);
  {
    std::lock_guard<std::mutex> lock(PreviewMutex());
    // Ownership of the memory passes to the item here; the local block must not be freed.
    item->block = block;
    item->imageState = -2;
    if (item->ownerChanged) item->ownerChanged->store(1);
    item->work[2] = 0;
    if (item->runningDownloads.load() > 0) item->runningDownloads.fetch_sub(1);
    if (RunningPreviewDownloads().load() > 0) RunningPreviewDownloads().fetch_sub(1);
  }
}

txt::Text UrlEncode(txt::View text) {
  // The percent sign goes first, or it would escape the escapes: "5%&" becomes "5%25&" and then
  // "5%25%26", whereas replacing it last would turn "%26" into "%2526".
  txt::Text s = txt::ReplaceString(text, u"%", u"%25");
  static const std::pair<const char16_t*, const char16_t*> rows[] = {
      {u":", u"%3A"}, {u"&", u"%26"}, {u"?", u"%3F"}, {u"/", u"%2F"}, {u"@", u"%40"}, {u"+", u"%2B"}, {u"=", u"%3D"}};
  for (auto& [what, with] : rows) s = txt::ReplaceString(s, what, with);
  return s;
}

}  // namespace v2
