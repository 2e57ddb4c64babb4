#include "plugins/portal-b/common/web.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/inet/browser_agent.h"
#include "platform/inet/hosts.h"

namespace portalb {

namespace {

constexpr size_t kInitialCapacity = 65000;
constexpr size_t kHeadroom = 10000;
constexpr uint32_t kPiece = 1000;
// A search page is a few hundred kilobytes; anything far beyond is not one.
constexpr size_t kMaxPageBytes = 16u << 20;

struct Session {
  std::mutex lock;
  InetHandle* handle = nullptr;
  Text agent;  // the shared session's agent, for the private sessions of stoppable downloads
  int timeoutMs = -1;
  // Closed when the library is unloaded, after the search threads have ended.
  ~Session() {
    if (handle) InetCloseHandle(handle);
  }
};
Session g_session;

int RandomBelow(int n) {
  thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

struct RequestCloser {
  InetHandle* h;
  ~RequestCloser() {
    if (h) InetCloseHandle(h);
  }
};

}  // namespace

Text BrowserAgent(int row, int variant, int variant2) {
  if (variant < 0) variant = -variant;
  if (variant2 < 0) variant2 = -variant2;
  inet::AgentChoice c{row, 3 + variant % 3, 6 + variant2 % 2, 55 + variant % 7};
  return inet::BrowserAgentText(c, inet::AgentStyle::kCompact);
}

Text RandomAgent() { return BrowserAgent(RandomBelow(6), RandomBelow(21), RandomBelow(2)); }

InetHandle* OpenInternetRandomAgent(View proxy) {
  Text agent = RandomAgent();
  if (proxy.empty()) return InetOpen(agent.c_str(), INET_ACCESS_DIRECT, nullptr);
  Text p(proxy);
  return InetOpen(agent.c_str(), INET_ACCESS_PROXY, p.c_str());
}

namespace {

// The caller holds g_session.lock.
void OpenSharedSession() {
  if (g_session.handle) return;
  g_session.agent = RandomAgent();
  g_session.handle = InetOpen(g_session.agent.c_str(), INET_ACCESS_DIRECT, nullptr);
}

int AbortAsked(void* flag) { return std::atomic_ref<const int32_t>(*static_cast<const int32_t*>(flag)).load() != 0; }

}  // namespace

void InitInternet() {
  std::lock_guard<std::mutex> guard(g_session.lock);
  OpenSharedSession();
}

void CloseInternet() {
  std::lock_guard<std::mutex> guard(g_session.lock);
  if (g_session.handle) InetCloseHandle(g_session.handle);
  g_session.handle = nullptr;
  g_session.timeoutMs = -1;
}

Text DownloadPageText(View address, View userAgent, int timeoutMs, const int32_t* abortFlag, uint32_t totalMs,
                      uint32_t idleMs) {
  InetHandle* session = nullptr;
  RequestCloser own{nullptr};
  if (abortFlag || totalMs) {
    // The stop question and the bound belong to this download alone: a private session with
    // the shared session's agent carries them, as other threads read through the shared one.
    Text agent(userAgent);
    if (agent.empty()) {
      std::lock_guard<std::mutex> guard(g_session.lock);
      OpenSharedSession();
      agent = g_session.agent;
    }
    own.h = InetOpen(agent.c_str(), INET_ACCESS_DIRECT, nullptr);
    if (own.h) {
      InetSetOption(own.h, INET_OPTION_CONNECT_TIMEOUT, static_cast<uint32_t>(timeoutMs));
      if (totalMs) InetSetOption(own.h, INET_OPTION_TOTAL_TIMEOUT, totalMs);
      if (idleMs) InetSetOption(own.h, INET_OPTION_RECEIVE_TIMEOUT, idleMs);
      if (abortFlag) InetSetAbortCheck(own.h, AbortAsked, const_cast<int32_t*>(abortFlag));
    }
    session = own.h;
  } else if (!userAgent.empty()) {
    // Other threads may be reading through the shared session: a private agent gets a
    // private session instead of replacing it.
    Text agent(userAgent);
    own.h = InetOpen(agent.c_str(), INET_ACCESS_DIRECT, nullptr);
    if (own.h) InetSetOption(own.h, INET_OPTION_CONNECT_TIMEOUT, static_cast<uint32_t>(timeoutMs));
    session = own.h;
  } else {
    std::lock_guard<std::mutex> guard(g_session.lock);
    OpenSharedSession();
    if (g_session.handle && g_session.timeoutMs != timeoutMs) {
      InetSetOption(g_session.handle, INET_OPTION_CONNECT_TIMEOUT, static_cast<uint32_t>(timeoutMs));
      g_session.timeoutMs = timeoutMs;
    }
    session = g_session.handle;
  }
  if (!session) return Text();

  Text url(address);
  RequestCloser request{InetOpenUrl(session, url.c_str(), nullptr, INET_FLAG_RELOAD)};
  if (!request.h) return Text();

  // An error answer is no result page, whatever its body holds.
  uint32_t status = 0;
  uint32_t length = sizeof status;
  if (InetQueryInfo(request.h, INET_QUERY_STATUS_CODE | INET_QUERY_FLAG_NUMBER, &status, &length) &&
      status >= 400)
    return Text();

  std::string buffer;
  buffer.resize(kInitialCapacity);
  size_t used = 0;
  for (;;) {
    if (used + kHeadroom > buffer.size()) buffer.resize(used + kHeadroom);
    uint32_t got = 0;
    if (!InetReadFile(request.h, buffer.data() + used, kPiece, &got)) return Text();
    if (got == 0) break;
    used += got;
    if (used > kMaxPageBytes) return Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (used == 0) return Text();
  size_t end = buffer.find('\0');
  if (end > used) end = used;
  return txt::FromUtf8(std::string_view(buffer.data(), end));
}

Text EngineBase(std::string_view key, View defaultHost, View scheme) {
  Text value = txt::Trim(inet::Host(key, defaultHost));
  while (txt::EndsWith(value, u"/")) value.pop_back();
  if (txt::StartsWith(txt::LCase(value), u"http://") || txt::StartsWith(txt::LCase(value), u"https://"))
    return value;
  return Text(scheme) + u"://" + value;
}

}  // namespace portalb
