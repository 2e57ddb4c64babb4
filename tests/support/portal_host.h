// The host's side of the portal plug-in protocol, for tests: a loaded plug-in library, a
// host record with its memories, and a search running on its own thread whose results are
// collected as a host collects them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "plugins/portal-a/common/portal_interface.h"

namespace portal_test {

using txt::Text;

struct PluginLibrary {
  void* handle = nullptr;
  std::string path;

  // Opens <stage>/plugins/<fileName> with dlopen; never closed, as the hosts never unload.
  static PluginLibrary Open(const std::string& fileName);
  void* Symbol(const char* name) const;
  template <typename Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
  bool Exports(const char* name) const { return Symbol(name) != nullptr; }
};

// A host's portal record: the shared part first, with memories of the sizes hosts allocate.
struct HostRecord {
  PortalRecord shared{};
  std::vector<char16_t> result, killList, query, secondText;

  HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  void SetQuery(const Text& text);
  void SetCurrentSearch(int32_t id);  // under the kill-list lock, as a host must
  void AddKillToken(int32_t id);      // appends "\n<id>\n" and counts it
  void SetKillList(const Text& text, int32_t count);
  Text KillList();
  int32_t KillCount();
};

// One GetPageSearch call on its own thread, with a collector that takes each result the way
// a host does: when the flag is 0 it reads the text, empties the memory and sets the flag.
class SearchSession {
 public:
  SearchSession(const PluginLibrary& library, HostRecord& record, int32_t searchId);
  ~SearchSession();

  // While paused the collector leaves results waiting (the plug-in cannot go on).
  void PauseCollecting(bool paused) { paused_.store(paused); }
  bool WaitForResults(size_t count, int timeoutMs);
  bool WaitForEnd(int timeoutMs);
  bool Ended() const { return ended_.load(); }
  int32_t Done() const { return done_.load(); }
  std::vector<Text> Results();
  // Milliseconds (steady clock) at which each result was taken.
  std::vector<int64_t> ResultTimes();

 private:
  HostRecord& record_;
  std::atomic<bool> paused_{false}, stop_{false}, ended_{false};
  std::atomic<int32_t> done_{-1};
  std::mutex lock_;
  std::vector<Text> results_;
  std::vector<int64_t> times_;
  std::thread search_, collector_;
};

int64_t NowMs();

// Splits a result text into its lines (without the final empty one).
std::vector<Text> ResultLines(const Text& record);

}  // namespace portal_test
