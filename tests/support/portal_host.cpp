/*
 * Plays the host's part against a plug-in opened with dlopen. HostRecord owns the text memories,
 * and its shared record holds raw pointers into them. SearchSession runs the search on one thread
 * while a second polls handOverFlag: 0 means a result waits, 1 gives the memory back to the
 * plug-in. Collected texts and their times grow together under lock_, which the test thread takes
 * to copy them. The record must outlive the session, since both threads work on it.
 */
#include "tests/support/portal_host.h"

#include "tests/support/test_time.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>

#include "platform/sys/word_wait.h"

namespace portal_test {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

PluginLibrary PluginLibrary::Open(const std::string& fileName) {
  PluginLibrary lib;
  lib.path = std::string(VIDRELLA_STAGE_DIR) + "/plugins/" + fileName;
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a search. On
  // failure the handle stays null, and Symbol then answers null for every name.
  lib.handle = dlopen(lib.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib;
}

void* PluginLibrary::Symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

// The sizes are in bytes, hence the halving for two-byte units. The vectors must not be resized
// later, or the pointers in shared would dangle.
HostRecord::HostRecord()
    : result(PORTAL_RESULT_MEMORY_BYTES / 2, 0),
      killList(PORTAL_KILL_LIST_MEMORY_BYTES / 2, 0),
      query(PORTAL_QUERY_MEMORY_BYTES / 2, 0),
      secondText(PORTAL_SECOND_TEXT_MEMORY_BYTES / 2, 0) {
  shared.resultMemory = result.data();
  shared.killListMemory = killList.data();
  shared.queryMemory = query.data();
  shared.secondTextMemory = secondText.data();
  shared.handOverFlag.store(1, std::memory_order_release);
}

// Cuts text that does not fit: a memory of 8 units takes 7 and the terminator. The memory must
// hold at least one unit.
static void Put(std::vector<char16_t>& memory, const Text& text) {
  size_t n = std::min(text.size(), memory.size() - 1);
  std::memcpy(memory.data(), text.data(), n * sizeof(char16_t));
  memory[n] = 0;
}

static Text Get(const std::vector<char16_t>& memory) {
  size_t n = 0;
  while (n < memory.size() && memory[n]) ++n;
  return Text(memory.data(), n);
}

void HostRecord::SetQuery(const Text& text) { Put(query, text); }

void HostRecord::SetCurrentSearch(int32_t id) {
  PortalLockKillList(&shared);
  shared.searchId.store(id, std::memory_order_release);
  PortalUnlockKillList(&shared);
}

void HostRecord::AddKillToken(int32_t id) {
  PortalLockKillList(&shared);
  // Adding 7 and then 9 to an empty list gives "\n7\n\n9\n".
  Put(killList, Get(killList) + u"\n" + txt::Str(id) + u"\n");
  shared.killCount.fetch_add(1, std::memory_order_release);
  PortalUnlockKillList(&shared);
  sys::WakeWordWaiters(shared.killCount);
}

void HostRecord::SetKillList(const Text& text, int32_t count) {
  PortalLockKillList(&shared);
  Put(killList, text);
  // The count is taken as given, not worked out from the text.
  shared.killCount.store(count, std::memory_order_release);
  PortalUnlockKillList(&shared);
  sys::WakeWordWaiters(shared.killCount);
}

Text HostRecord::KillList() {
  PortalLockKillList(&shared);
  Text t = Get(killList);
  PortalUnlockKillList(&shared);
  return t;
}

int32_t HostRecord::KillCount() { return shared.killCount.load(std::memory_order_acquire); }

SearchSession::SearchSession(const PluginLibrary& library, HostRecord& record, int32_t searchId) : record_(record) {
  auto getPageSearch = library.Bind<PortalGetPageSearchFn>("GetPageSearch");
  search_ = std::thread([this, getPageSearch, searchId] {
    int32_t done = -1;
    if (getPageSearch) getPageSearch(&record_.shared, searchId, &done);
    done_.store(done);
    // Stored after done_, so whoever sees the search ended also reads its final result code.
    ended_.store(true);
  });
  collector_ = std::thread([this] {
    while (!stop_.load()) {
      if (!paused_.load() && record_.shared.handOverFlag.load(std::memory_order_acquire) == 0) {
        Text text = Get(record_.result);
        if (!text.empty()) {
          {
            std::lock_guard<std::mutex> lock(lock_);
            results_.push_back(text);
            times_.push_back(NowMs());
          }
          // Emptied before the flag goes back to 1; afterwards the plug-in may write, and a late
          // clear could wipe its next result.
          Put(record_.result, u"");
          record_.shared.handOverFlag.store(1, std::memory_order_release);
          sys::WakeWordWaiters(record_.shared.handOverFlag);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

SearchSession::~SearchSession() {
  // A search that is still running is cancelled the way a host cancels it.
  if (!ended_.load()) {
    record_.AddKillToken(record_.shared.searchId.load());
    for (int i = 0; i < 1000 && !ended_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The collector runs until here, so a search waiting to hand over a result can still get on and
  // notice its kill token.
  stop_.store(true);
  collector_.join();
  search_.join();  // a search that ignores its kill token hangs here and the test times out
}

bool SearchSession::WaitForResults(size_t count, int timeoutMs) {
  int64_t until = NowMs() + testtime::Ms(timeoutMs);
  while (NowMs() < until) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      // Counts everything since the session began: after waiting for 2, waiting for one more means
      // asking for 3.
      if (results_.size() >= count) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool SearchSession::WaitForEnd(int timeoutMs) {
  int64_t until = NowMs() + testtime::Ms(timeoutMs);
  while (NowMs() < until && !ended_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Let the collector take a result handed over just before the end.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Read again after the pause, so a search that ended during it still counts.
  return ended_.load();
}

std::vector<Text> SearchSession::Results() {
  std::lock_guard<std::mutex> lock(lock_);
  return results_;
}

std::vector<int64_t> SearchSession::ResultTimes() {
  std::lock_guard<std::mutex> lock(lock_);
  return times_;
}

std::vector<Text> ResultLines(const Text& record) {
  std::vector<Text> lines = txt::Split(record, u"\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace portal_test
