// The HTTP helpers every page, header and stream-information request of the portal libraries
// goes through, and the growth of the MemBlock they fill (see memblock.h).
//
// Each call opens and closes its own request on the given internet session; a null session
// makes the downloads do nothing (the block stays as it was) and DownloadHeader return "".
// Every download is bounded: reads that fill more than kMaxDownloadBytes end as a read error
// (used = MEMBLOCK_READ_ERROR, the bytes up to the cap kept), and every wait is bounded by
// the request's time-outs (the session's defaults where a library sets none).
#pragma once

#include <cstdint>

#include "platform/inet/inet.h"
#include "platform/text/text.h"
#include "plugins/portal-a/common/memblock.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace pa {

// Largest body one helper download keeps (64 MiB): far above any page, header or picture.
inline constexpr int64_t kMaxDownloadBytes = int64_t{64} << 20;
// Connect, send and receive time-out that ravelo and belvix set on their page requests.
inline constexpr uint32_t kPageTimeoutMs = 600000;
// The longest one download may take, however slowly a portal trickles it: a page, header or
// picture that keeps coming for longer is not coming.
inline constexpr uint32_t kDownloadTotalMs = 120000;
// Bytes per read; the buffer grows by the same step.
inline constexpr int64_t kReadStep = 1000;

struct DownloadSettings {
  uint32_t timeoutMs = kPageTimeoutMs;  // 0 = leave the session's time-outs
  int64_t maxBytes = kMaxDownloadBytes;
  int pauseMs = 1;  // rest after every non-empty read, so that parallel searches share the line
  uint32_t totalMs = 0;  // bound of the whole download, 0 = none
  InetAbortCheck abort = nullptr;  // asked while the download waits: non-zero ends it
  void* abortUser = nullptr;
};
// Why a page could not be had, in the terms the host shows the user.
enum class PageFault { kNone, kNoConnection, kErrorAnswer, kNotAnswering };

// The settings a variant uses: kaptero sets no time-outs of its own, though every variant's
// downloads end after kDownloadTotalMs.
DownloadSettings SettingsFor(Variant variant);

// Defined by each portal library: its internet session (0 until the host hands one over).
InetHandle* LibrarySession();

// Zero-filled memory from malloc, retried a bounded number of times; null when the memory
// cannot be had (bytes < 0 also gives null). Release with free().
void* AllocateMemorySave(int64_t bytes);

// GET of `url` into the block: used = bytes received and a 16-bit zero after them, or
// MEMBLOCK_OPEN_FAILED / MEMBLOCK_READ_ERROR. Returns the final used (unchanged without a
// session).
// With `fault`, it also tells why the page failed: an answer with an error status counts as
// failed, though its body is read as any other.
int64_t DownloadToMemory(InetHandle* session, txt::View url, MemBlock* block,
                         const DownloadSettings& settings = {}, PageFault* fault = nullptr);

// HTTPS GET of `path` on `host` (port 443, or the port a "host:port" names) with the form
// content type and the referrer as headers; reads up to the announced Content-Length. CR and
// LF are taken out of the referrer. Returns 0; the result is in the block.
int DownloadToMemoryHeader(InetHandle* session, txt::View host, txt::View path, MemBlock* block,
                           txt::View referer, const DownloadSettings& settings = {});

// HTTP POST of the form data (sent as Windows-1252 bytes) to `path` on `host` (port 80, or
// the port a "host:port" names). No zero is written after the data. Returns 0.
int DownloadToMemoryPOST(InetHandle* session, txt::View host, txt::View path, MemBlock* block,
                         txt::View formData, const DownloadSettings& settings = {});

// Opens `url` with openFlags plus "always reload" and returns the header query `query`
// (INET_QUERY_RAW_HEADERS_CRLF, INET_QUERY_CONTENT_LENGTH, ...) as text, at most 2,048
// characters, blanks trimmed; "" when it cannot be opened or the header is absent.
Text DownloadHeader(InetHandle* session, txt::View url, int query, uint32_t openFlags);

// The same on the library's own session and with its variant's settings.
inline int64_t DownloadToMemory(txt::View url, MemBlock* block) {
  return DownloadToMemory(LibrarySession(), url, block, SettingsFor(LibraryVariant()));
}
inline int DownloadToMemoryHeader(txt::View host, txt::View path, MemBlock* block, txt::View referer) {
  return DownloadToMemoryHeader(LibrarySession(), host, path, block, referer, SettingsFor(LibraryVariant()));
}
inline int DownloadToMemoryPOST(txt::View host, txt::View path, MemBlock* block, txt::View formData) {
  return DownloadToMemoryPOST(LibrarySession(), host, path, block, formData, SettingsFor(LibraryVariant()));
}
inline Text DownloadHeader(txt::View url, int query, uint32_t openFlags) {
  return DownloadHeader(LibrarySession(), url, query, openFlags);
}

}  // namespace pa
