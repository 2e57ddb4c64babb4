/*
 * Fetches a web page into memory and converts its bytes to UTF-16, using a session opened with the
 * caller's agent or a randomly composed browser agent. Failures on the way end in an empty Text,
 * so a caller cannot tell them from an empty page. A separate helper gives the application data
 * folder.
 */
#include <string>

#include "platform/inet/browser_agent.h"
#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "plugins/torvex/extractor_json.h"

namespace torvex {
namespace {

// A page bigger than this is not a page this library wants.
constexpr size_t kMaxPageBytes = 16u << 20;

// In DownloadPageText the request is declared after the session, so it is closed first on every
// return.
struct InetCloser {
  InetHandle* h = nullptr;
  ~InetCloser() { if (h) InetCloseHandle(h); }
};

Text Decode(const std::string& bytes, int textFormat) {
  switch (textFormat) {
    case 24: return txt::FromCp1252(bytes);
    // Takes the bytes as UTF-16 in machine order; an odd last byte is dropped, so 5 bytes give 2
    // characters.
    case 25: return Text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    default: return txt::FromUtf8(bytes);
  }
}

}  // namespace

InetHandle* OpenInternetRandomAgent(View agent) {
  Text a(agent);
  if (a.empty()) {
    inet::AgentChoice c;
    c.mozilla = 3 + sys::Random(2);
    c.msie = 6 + sys::Random(1);
    c.opera = 55 + sys::Random(6);
    c.form = sys::Random(5);
    a = inet::BrowserAgentText(c, inet::AgentStyle::kCompact);
  }
  return InetOpen(a.c_str(), INET_ACCESS_DIRECT, nullptr);
}

Text DownloadPageText(View address, int textFormat, View agent, int timeoutMs, int totalMs) {
  InetCloser session;
  if (!agent.empty()) session.h = InetOpen(Text(agent).c_str(), INET_ACCESS_DIRECT, nullptr);
  // Also covers a given agent whose session failed to open.
  if (!session.h) session.h = OpenInternetRandomAgent(u"");
  if (!session.h) return Text();
  if (timeoutMs != -1) InetSetOption(session.h, INET_OPTION_CONNECT_TIMEOUT, uint32_t(timeoutMs));
  if (totalMs > 0) {
    InetSetOption(session.h, INET_OPTION_TOTAL_TIMEOUT, uint32_t(totalMs));
    InetSetOption(session.h, INET_OPTION_RECEIVE_TIMEOUT, uint32_t(totalMs));
  }

  InetCloser request;
  request.h = InetOpenUrl(session.h, Text(address).c_str(), nullptr, INET_FLAG_RELOAD);
  if (!request.h) return Text();
  uint32_t status = 0, len = sizeof status;
  // A status that cannot be queried does not reject the page.
  if (InetQueryInfo(request.h, INET_QUERY_STATUS_CODE | INET_QUERY_FLAG_NUMBER, &status, &len) &&
      (status < 200 || status > 299))
    return Text();

  std::string body;
  char chunk[16384];
  for (;;) {
    uint32_t got = 0;
    if (!InetReadFile(request.h, chunk, sizeof chunk, &got)) return Text();
    if (got == 0) break;
    body.append(chunk, got);
    // Checked after appending, so the body may briefly exceed the limit by up to one chunk.
    if (body.size() > kMaxPageBytes) return Text();
  }
  if (body.empty()) return Text();
  return Decode(body, textFormat);
}

Text GetSpecialeFolder(int folder) {
  if (folder != 26) return Text();  // application data is the only folder the library asks for
  Text path = sys::ApplicationDataFolder();
  // An empty path stays empty, as a lone slash would mean the root folder.
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path;
}

}  // namespace torvex
