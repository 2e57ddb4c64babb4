#include "plugins/portal-a/common/download_helpers.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace pa {

namespace {

// Closes an internet handle at the end of a scope.
struct Handle {
  InetHandle* h = nullptr;
  explicit Handle(InetHandle* handle) : h(handle) {}
  ~Handle() {
    if (h) InetCloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return h != nullptr; }
};

void ApplySettings(InetHandle* request, const DownloadSettings& s) {
  if (s.timeoutMs) {
    InetSetOption(request, INET_OPTION_CONNECT_TIMEOUT, s.timeoutMs);
    InetSetOption(request, INET_OPTION_SEND_TIMEOUT, s.timeoutMs);
    InetSetOption(request, INET_OPTION_RECEIVE_TIMEOUT, s.timeoutMs);
  }
  if (s.totalMs) InetSetOption(request, INET_OPTION_TOTAL_TIMEOUT, s.totalMs);
  if (s.abort) InetSetAbortCheck(request, s.abort, s.abortUser);
  int64_t cap = s.maxBytes > 0 && s.maxBytes < kMaxDownloadBytes ? s.maxBytes : kMaxDownloadBytes;
  InetSetOption(request, INET_OPTION_MAX_RESPONSE_BYTES, static_cast<uint32_t>(cap));
}

void Rest(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WriteZero(MemBlock* block) {
  if (block->used >= 0 && block->pointer && block->capacity >= block->used) {
    block->pointer[block->used] = 0;
    block->pointer[block->used + 1] = 0;
  }
}

// Reads the body in steps of kReadStep, growing the block before each read. Stops at the end,
// at a read error (used = MEMBLOCK_READ_ERROR) or, with contentLength > 0, once that many bytes
// are in.
void ReadBody(InetHandle* request, MemBlock* block, const DownloadSettings& s, int64_t contentLength = 0) {
  block->used = 0;
  for (;;) {
    // Grows only when the room is short; a block without memory gets it whatever its capacity says.
    if (!MemBlockGrow(block, block->used + kReadStep)) {
      block->used = MEMBLOCK_READ_ERROR;
      return;
    }
    uint32_t got = 0;
    if (!InetReadFile(request, block->pointer + block->used, static_cast<uint32_t>(kReadStep), &got)) {
      block->used = MEMBLOCK_READ_ERROR;
      return;
    }
    if (got == 0) return;
    block->used += got;
    if (contentLength > 0 && block->used >= contentLength) return;
    Rest(s.pauseMs);
  }
}

// "host" or "host:port"; the port is taken only when it is all digits and in range.
void SplitHostPort(txt::View host, int defaultPort, Text& name, int& port) {
  name = Text(host);
  port = defaultPort;
  size_t colon = host.rfind(u':');
  if (colon == txt::View::npos || host.find(u':') != colon) return;  // none, or an IPv6 literal
  txt::View digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return;
  for (char16_t c : digits)
    if (c < u'0' || c > u'9') return;
  int64_t p = txt::Val(digits);
  if (p < 1 || p > 65535) return;
  name = Text(host.substr(0, colon));
  port = static_cast<int>(p);
}

Text WithoutLineBreaks(txt::View s) {
  Text out;
  for (char16_t c : s)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

}  // namespace

DownloadSettings SettingsFor(Variant variant) {
  DownloadSettings s;
  s.totalMs = kDownloadTotalMs;
  if (variant == Variant::Kaptero) s.timeoutMs = 0;
  return s;
}

void* AllocateMemorySave(int64_t bytes) {
  if (bytes < 0) return nullptr;
  size_t n = bytes > 0 ? static_cast<size_t>(bytes) : 1;
  void* p = MemBlockRealloc(nullptr, n);
  if (p) std::memset(p, 0, n);
  return p;
}

namespace {

PageFault FaultOfLastError() {
  switch (InetGetLastError()) {
    case INET_ERROR_NONE: return PageFault::kNone;
    case INET_ERROR_TIMEOUT: return PageFault::kNotAnswering;
    case INET_ERROR_CANNOT_CONNECT:
    case INET_ERROR_CONNECTION_LOST: return PageFault::kNoConnection;
    default: return PageFault::kErrorAnswer;
  }
}

int StatusOf(InetHandle* request) {
  uint32_t status = 0;
  uint32_t length = sizeof status;
  if (!InetQueryInfo(request, INET_QUERY_STATUS_CODE | INET_QUERY_FLAG_NUMBER, &status, &length)) return 0;
  return static_cast<int>(status);
}

}  // namespace

int64_t DownloadToMemory(InetHandle* session, txt::View url, MemBlock* block, const DownloadSettings& settings,
                         PageFault* fault) {
  PageFault ignored = PageFault::kNone;
  if (!fault) fault = &ignored;
  *fault = PageFault::kNone;
  if (!block) return 0;
  if (!session) return block->used;
  // The host's session is shared: a download with time-outs, a bound or a stop question of
  // its own gets a copy of it, so that they hold from the connection's start on.
  Handle own(settings.timeoutMs || settings.totalMs || settings.abort ? InetCopySession(session) : nullptr);
  if (own) {
    session = own.h;
    ApplySettings(session, settings);
  }
  Handle request(InetOpenUrl(session, Text(url).c_str(), nullptr, INET_FLAG_RELOAD));
  if (!request) {
    *fault = FaultOfLastError();
    if (*fault == PageFault::kNone) *fault = PageFault::kNoConnection;
    block->used = MEMBLOCK_OPEN_FAILED;
    return block->used;
  }
  if (StatusOf(request.h) >= 400) *fault = PageFault::kErrorAnswer;
  ApplySettings(request.h, settings);
  ReadBody(request.h, block, settings);
  if (block->used == MEMBLOCK_READ_ERROR && *fault == PageFault::kNone) *fault = FaultOfLastError();
  WriteZero(block);
  return block->used;
}

int DownloadToMemoryHeader(InetHandle* session, txt::View host, txt::View path, MemBlock* block, txt::View referer,
                           const DownloadSettings& settings) {
  if (!session || !block) return 0;
  Text name;
  int port = 443;
  SplitHostPort(host, 443, name, port);
  Handle connection(InetConnect(session, name.c_str(), port));
  if (!connection) {
    block->used = MEMBLOCK_OPEN_FAILED;
    return 0;
  }
  Handle request(InetOpenRequest(connection.h, u"GET", Text(path).c_str(), nullptr, INET_FLAG_SECURE));
  if (!request) return 0;
  Text headers = u"Content-type: application/x-www-form-urlencoded\r\nReferer: " + WithoutLineBreaks(referer) + u"\r\n";
  InetAddRequestHeaders(request.h, headers.c_str());
  DownloadSettings s = settings;
  s.timeoutMs = 0;  // this request sets none: the session's apply
  ApplySettings(request.h, s);
  if (!InetSendRequest(request.h, nullptr, nullptr, 0)) {
    // Reported, not hidden: a block that still read as "0 bytes received" would pass for an
    // empty answer.
    block->used = MEMBLOCK_OPEN_FAILED;
    return 0;
  }
  char16_t buffer[32];
  uint32_t length = sizeof buffer - sizeof(char16_t);
  int64_t contentLength = 0;
  if (InetQueryInfo(request.h, INET_QUERY_CONTENT_LENGTH, buffer, &length))
    contentLength = txt::Val(txt::View(buffer, length / sizeof(char16_t)));
  ReadBody(request.h, block, settings, contentLength);
  WriteZero(block);
  return 0;
}

int DownloadToMemoryPOST(InetHandle* session, txt::View host, txt::View path, MemBlock* block, txt::View formData,
                         const DownloadSettings& settings) {
  std::string body = txt::ToCp1252(formData);
  if (!session || !block) return 0;
  Text name;
  int port = 80;
  SplitHostPort(host, 80, name, port);
  Handle connection(InetConnect(session, name.c_str(), port));
  Handle request(connection ? InetOpenRequest(connection.h, u"POST", Text(path).c_str(), nullptr, 0) : nullptr);
  bool sent = false;
  if (request) {
    InetAddRequestHeaders(request.h, u"Content-type: application/x-www-form-urlencoded\r\n");
    ApplySettings(request.h, settings);
    sent = InetSendRequest(request.h, nullptr, body.data(), static_cast<uint32_t>(body.size())) != 0;
  }
  if (!sent) {
    block->used = MEMBLOCK_OPEN_FAILED;
    return 0;
  }
  // Unlike the GET helpers, the form answer gets no zero after it: the caller takes `used`
  // bytes and nothing more.
  ReadBody(request.h, block, settings);
  return 0;
}

Text DownloadHeader(InetHandle* session, txt::View url, int query, uint32_t openFlags) {
  if (!session) return {};
  Handle request(InetOpenUrl(session, Text(url).c_str(), nullptr, openFlags | INET_FLAG_RELOAD));
  if (!request) return {};
  // The programs ask with a buffer of 20,048 bytes and read at most 2,048 characters of it.
  std::u16string buffer(10025, u'\0');
  uint32_t length = 20048;
  if (!InetQueryInfo(request.h, static_cast<uint32_t>(query), buffer.data(), &length)) return {};
  size_t chars = std::min<size_t>(length / sizeof(char16_t), 2048);
  txt::View text(buffer.data(), chars);
  size_t nul = text.find(u'\0');
  if (nul != txt::View::npos) text = text.substr(0, nul);
  return txt::Trim(text);
}

}  // namespace pa
