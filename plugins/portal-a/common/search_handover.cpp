#include "plugins/portal-a/common/search_handover.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace pa {
namespace {

// A result text must fit the host's write limit whole: a cut text would lose its last
// fields and could cut an address in the middle.
constexpr size_t kMaxResultChars = PORTAL_RESULT_LIMIT_BYTES / sizeof(char16_t);
constexpr size_t kMaxKillListChars = (PORTAL_KILL_LIST_MEMORY_BYTES - 2) / sizeof(char16_t);

int RandomUpTo(int maximum) {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, maximum)(generator);
}

// Sleeps, but wakes early once the host adds a kill token, so that a cancelled search never
// sits out a long pause.
void SleepUnlessKilled(PortalRecord* record, int milliseconds) {
  const int32_t seen = record->killCount.load(std::memory_order_acquire);
  for (int waited = 0; waited < milliseconds; waited += 10) {
    Sleep(std::min(10, milliseconds - waited));
    if (record->killCount.load(std::memory_order_acquire) > seen) return;
  }
}

// Removes this search's token from the kill list; the caller holds the kill-list lock.
bool TakeKillToken(PortalRecord* record, char16_t* killListMemory, int32_t searchId) {
  if (!killListMemory || record->killCount.load(std::memory_order_relaxed) <= 0) return false;
  Text list = ReadHostText(killListMemory, kMaxKillListChars);
  Text token = u"\n" + txt::Str(searchId) + u"\n";
  if (txt::FindString(list, token) == 0) return false;
  WriteHostText(killListMemory, txt::ReplaceString(list, token, u""));
  // One token per cancelled search, however often the host wrote it.
  record->killCount.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

bool Killed(PortalRecord* record, char16_t* killListMemory, int32_t searchId) {
  PortalLockKillList(record);
  bool killed = TakeKillToken(record, killListMemory, searchId);
  PortalUnlockKillList(record);
  return killed;
}

// Only one search holds the library outside TestKill. false: the search was cancelled
// while it waited for its turn.
bool TakeLibrary(PortalRecord* record, char16_t* killListMemory, int32_t searchId) {
  LibraryState& state = State();
  state.searchesWaiting.fetch_add(1);
  for (;;) {
    int32_t expected = 0;
    if (state.searchBusyCount.compare_exchange_strong(expected, 1, std::memory_order_acquire)) break;
    if (Killed(record, killListMemory, searchId)) {
      state.searchesWaiting.fetch_sub(1);
      return false;
    }
    Sleep(1);
  }
  state.searchesWaiting.fetch_sub(1);
  return true;
}

void GiveLibrary() { State().searchBusyCount.store(0, std::memory_order_release); }

}  // namespace

void Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int32_t TestKill(PortalRecord* record, char16_t* killListMemory, PortalAtomicInt* currentId, int32_t searchId) {
  if (!record) return 0;
  GiveLibrary();
  bool waited = false;
  for (;;) {
    PortalLockKillList(record);
    if (TakeKillToken(record, killListMemory, searchId)) {
      PortalUnlockKillList(record);
      return 1;  // the library stays given back: the caller ends at once
    }
    bool current = !currentId || currentId->load(std::memory_order_acquire) == searchId;
    PortalUnlockKillList(record);
    if (!current) {
      waited = true;
      SleepUnlessKilled(record, 1000);
      continue;
    }
    if (!waited) break;
    // Current again after a pause: give the host time to settle before going on.
    const int32_t kills = record->killCount.load(std::memory_order_acquire);
    SleepUnlessKilled(record, 2000);
    if (record->killCount.load(std::memory_order_acquire) > kills) continue;
    PortalLockKillList(record);
    current = !currentId || currentId->load(std::memory_order_acquire) == searchId;
    PortalUnlockKillList(record);
    if (current) break;
  }
  // Another search waits for its turn: leave it the library for a moment, or the holder
  // would take it back before the waiter ever sees it free.
  if (State().searchesWaiting.load() > 0) Sleep(3);
  return TakeLibrary(record, killListMemory, searchId) ? 0 : 1;
}

bool SearchRun::Continue() {
  return pa::TestKill(record, record->killListMemory, &record->searchId, searchId) == 0;
}

bool SearchRun::HandOver(View resultText) {
  while (record->handOverFlag.load(std::memory_order_acquire) == 0) {
    Sleep(10);
    if (!Continue()) return false;
  }
  // The whole text is in place before the flag tells the host to read it.
  WriteHostText(record->resultMemory, resultText);
  record->handOverFlag.store(0, std::memory_order_release);
  Sleep(50);
  return true;
}

void RunSearch(const PortalData& portal, PortalRecord* record, int32_t searchId, int32_t* done, PageLoop loop) {
  int32_t ignored = 0;
  if (!done) done = &ignored;
  *done = 0;
  if (!record) {
    *done = 1;
    return;
  }
  SearchRun run{portal, record, searchId, ReadHostText(record->queryMemory, PORTAL_QUERY_MEMORY_BYTES / 2)};
  // Read for compatibility with hosts that fill it; no portal uses it.
  (void)ReadHostText(record->secondTextMemory, PORTAL_SECOND_TEXT_MEMORY_BYTES / 2);
  if (!TakeLibrary(record, record->killListMemory, searchId)) return;

  run.block.capacity = 10000;
  run.block.used = -1;
  run.block.pointer = static_cast<char*>(std::calloc(run.block.capacity + 2, 1));
  Sleep(100 + RandomUpTo(50));
  bool finished = loop(run);
  std::free(run.block.pointer);
  if (finished) {
    GiveLibrary();
    *done = 1;
  }
}

Text ResultRecord(int32_t searchId, const ResultFields& f) {
  Text r = txt::Str(searchId) + u"\nNeuer Film\n" + f.link + u"\n" + f.thumb + u"\n" + f.title + u"\n" + f.extra +
           u"\n0\n" + f.duration + u"\n";
  if (f.withSize) r += txt::Str(f.width) + u"\n" + txt::Str(f.height) + u"\n";
  if (r.size() > kMaxResultChars) return ErrorRecord(searchId);
  return r;
}

Text ErrorRecord(int32_t searchId) { return txt::Str(searchId) + u"\nFehler\n"; }

}  // namespace pa
