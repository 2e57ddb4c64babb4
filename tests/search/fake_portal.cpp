// A portal plug-in for the host tests: it records what the host hands it and searches by
// itself, without a network. The query "links=N" delivers N results; with the HD filter
// only the first half of them.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "plugins/portal-a/common/portal_interface.h"

// Exported calls note their arguments and counts in one mutex-guarded object, which FakeGetReport
// copies out for the tests. GetPageSearch takes the lock only to count itself and sample the
// filter, then delivers without it, so other calls can run while it waits for the host. The
// hand-over flag passes the record back and forth: nonzero lets the plug-in write a result, 0
// marks one waiting to be taken.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Calls {
  std::mutex lock;
  InetHandle* session = nullptr;
  int initSides = 0;
  std::u16string filter = u"(none)";
  int filterCalls = 0;
  std::u16string settings;
  bool settingsMissing = true;
  std::u16string user, password;
  int loginDataCalls = 0;
  int logIns = 0;
  int searches = 0;
  std::atomic<int> searchIds{-1};
};
Calls& C() {
  static Calls c;
  return c;
}

std::u16string Read(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

// The memory must have room for text.size() + 1 units, as nothing here checks its length.
void Write(char16_t* memory, const std::u16string& text) {
  std::memcpy(memory, text.data(), text.size() * sizeof(char16_t));
  memory[text.size()] = 0;
}

std::u16string Num(int n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

FAKE_EXPORT int32_t initSide(InetHandle* session) {
  std::lock_guard<std::mutex> l(C().lock);
  C().session = session;
  ++C().initSides;
  return 0;
}
FAKE_EXPORT int32_t SetVideoFilter(const char16_t* filter) {
  std::lock_guard<std::mutex> l(C().lock);
  C().filter = Read(filter);
  ++C().filterCalls;
  return 0;
}
// The pointer refers to the stored string, so it holds only until FakeSetPortalSettings next
// changes it.
FAKE_EXPORT const char16_t* GetPortalSettings(void) {
  std::lock_guard<std::mutex> l(C().lock);
  return C().settingsMissing ? nullptr : C().settings.c_str();
}
FAKE_EXPORT int32_t SetLoginData(const char16_t* user, const char16_t* password) {
  std::lock_guard<std::mutex> l(C().lock);
  C().user = Read(user);
  C().password = Read(password);
  ++C().loginDataCalls;
  return 0;
}
FAKE_EXPORT int32_t LogIn(void) {
  std::lock_guard<std::mutex> l(C().lock);
  ++C().logIns;
  return 1;
}
FAKE_EXPORT int32_t IsURLVideo(const char16_t* url) {
  return Read(url).find(u"fake.example") != std::u16string::npos ? 1 : 0;
}

FAKE_EXPORT void GetPageSearch(PortalRecord* record, int32_t searchId, int32_t* done) {
  std::u16string query = Read(record->queryMemory);
  bool hd;
  {
    std::lock_guard<std::mutex> l(C().lock);
    ++C().searches;
    hd = C().filter == u"HDFilter";
  }
  C().searchIds.store(searchId);
  int links = 0;
  // rfind from position 0 tests the prefix only; any other query leaves links at 0 and finishes at
  // once.
  if (query.rfind(u"links=", 0) == 0)
    for (char16_t c : query.substr(6)) {
      // Stops at the first non-digit, so "links=12x" gives 12. The bound is tested before
      // multiplying, so links cannot pass 1000009 and int does not overflow.
      if (c < u'0' || c > u'9' || links > 100000) break;
      links = links * 10 + (c - u'0');
    }
  // Rounds up: 5 links become 3, 4 become 2.
  if (hd) links = (links + 1) / 2;
  for (int i = 1; i <= links; ++i) {
    for (int waited = 0; record->handOverFlag.load(std::memory_order_acquire) == 0; ++waited) {
      // The count restarts for each result, so the host has at least 6 seconds (3000 sleeps of 2
      // ms) to take each one.
      if (waited > 3000) return;  // the host went away: cancelled
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Write(record->resultMemory, Num(searchId) + u"\nNeuer Film\nhttp://fake.example/" + Num(i) + u"\nthumb\nTitle " +
                                    Num(i) + u"\n1\n0\n01:00\n0\n0\n");
    // The release order makes the whole text visible to a host that reads this 0 with acquire.
    record->handOverFlag.store(0, std::memory_order_release);
    // As the real plug-ins do: a host waiting for the hand-over wakes at once.
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&record->handOverFlag), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
            nullptr, 0);
  }
  *done = 1;
}

// What the host handed over, for the tests.
FAKE_EXPORT void FakeSetPortalSettings(const char16_t* text) {
  std::lock_guard<std::mutex> l(C().lock);
  // Keeps null apart from an empty text, so GetPortalSettings can answer either.
  C().settingsMissing = text == nullptr;
  C().settings = Read(text);
}
struct FakeReport {
  InetHandle* session;
  int initSides, filterCalls, loginDataCalls, logIns, searches, lastSearchId;
  char16_t filter[64], user[64], password[64];
};
FAKE_EXPORT void FakeGetReport(FakeReport* r) {
  std::lock_guard<std::mutex> l(C().lock);
  r->session = C().session;
  r->initSides = C().initSides;
  r->filterCalls = C().filterCalls;
  r->loginDataCalls = C().loginDataCalls;
  r->logIns = C().logIns;
  r->searches = C().searches;
  r->lastSearchId = C().searchIds.load();
  auto put = [](char16_t* to, const std::u16string& s) {
    // Longer texts are cut to 63 units, leaving the last of the 64 for the terminator.
    size_t n = std::min<size_t>(s.size(), 63);
    std::memcpy(to, s.data(), n * sizeof(char16_t));
    to[n] = 0;
  };
  put(r->filter, C().filter);
  put(r->user, C().user);
  put(r->password, C().password);
}
