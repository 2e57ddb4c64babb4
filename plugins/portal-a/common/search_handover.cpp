#include "plugins/portal-a/common/search_handover.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/sys/word_wait.h"
#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/stream_resolution.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace pa {
namespace {

// A result text must fit the host's write limit whole: a cut text would lose its last
// fields and could cut an address in the middle.
constexpr size_t kMaxResultChars = PORTAL_RESULT_LIMIT_BYTES / sizeof(char16_t);
constexpr size_t kMaxKillListChars = (PORTAL_KILL_LIST_MEMORY_BYTES - 2) / sizeof(char16_t);
constexpr int kHandOverLookMs = 1000;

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

// "\n<id>\n", built step by step (one concatenation trips a false overlap warning of gcc).
Text KillToken(int32_t searchId) {
  Text token(1, u'\n');
  token += txt::Str(searchId);
  token += u'\n';
  return token;
}

// Removes this search's token from the kill list; the caller holds the kill-list lock.
bool TakeKillToken(PortalRecord* record, char16_t* killListMemory, int32_t searchId) {
  if (!killListMemory || record->killCount.load(std::memory_order_relaxed) <= 0) return false;
  Text list = ReadHostText(killListMemory, kMaxKillListChars);
  const Text token = KillToken(searchId);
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

namespace {

// Asked by the internet layer while a page download waits: has the host cancelled the search?
// Only looks; the token is taken by the next Continue, as for any other cancellation.
int KillAsked(void* user) {
  const SearchRun* run = static_cast<const SearchRun*>(user);
  PortalRecord* record = run->record;
  if (record->killCount.load(std::memory_order_acquire) <= 0 || !record->killListMemory) return 0;
  PortalLockKillList(record);
  const bool listed =
      txt::FindString(ReadHostText(record->killListMemory, kMaxKillListChars), KillToken(run->searchId)) > 0;
  PortalUnlockKillList(record);
  return listed ? 1 : 0;
}

}  // namespace

int64_t SearchRun::Download(View url) {
  DownloadSettings settings = SettingsFor(LibraryVariant());
  settings.timeoutMs = kSearchPageIdleMs;
  settings.totalMs = kSearchPageTotalMs;
  settings.abort = KillAsked;
  settings.abortUser = this;
  return DownloadToMemory(LibrarySession(), url, &block, settings, &fault);
}

bool SearchRun::ReportFault() {
  const Text record = FaultRecord(searchId, fault);
  return record.empty() || HandOver(record);
}

bool SearchRun::HandOver(View resultText) {
  while (record->handOverFlag.load(std::memory_order_acquire) == 0) {
    // The host wakes us once it has taken the last result or listed a cancellation; a search
    // the host holds back (at its result limit, say) sleeps until then. A host that wakes
    // nobody is still seen within kHandOverLookMs.
    const int32_t kills = record->killCount.load(std::memory_order_acquire);
    sys::WaitWhileUnchanged({{&record->handOverFlag, 0}, {&record->killCount, kills}}, kHandOverLookMs);
    if (!Continue()) return false;
  }
  // The whole text is in place before the flag tells the host to read it.
  WriteHostText(record->resultMemory, resultText);
  record->handOverFlag.store(0, std::memory_order_release);
  sys::WakeWordWaiters(record->handOverFlag);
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
  bool finished = true;
  try {
    finished = loop(run);
  } catch (...) {
    // A page too large to decode, say: the search ends as done with what it handed over,
    // and the library is free for the next one.
    finished = true;
  }
  std::free(run.block.pointer);
  if (finished) {
    GiveLibrary();
    *done = 1;
  }
}

Text ResultRecord(int32_t searchId, const ResultFields& f) {
  // Every field passes through RecordField or EncodedWebAddress here and nowhere else, so no
  // portal's parser can hand over a field that splits into two.
  // The host plays and shows what the link names: anything but a web address is no result.
  const Text link = EncodedWebAddress(f.link);
  if (link.empty()) return ErrorRecord(searchId);
  const Text thumb = EncodedWebAddress(f.thumb);
  Text title = RecordField(f.title);
  const Text extra = RecordField(f.extra), duration = RecordField(f.duration);
  const Text head = txt::Str(searchId) + u"\nNeuer Film\n" + link + u"\n" + thumb + u"\n";
  Text tail = u"\n" + extra + u"\n0\n" + duration + u"\n";
  if (f.withSize) tail += txt::Str(f.width) + u"\n" + txt::Str(f.height) + u"\n";
  // An overlong title is shortened to fit rather than costing the result.
  if (head.size() + tail.size() > kMaxResultChars) return ErrorRecord(searchId);
  const size_t room = kMaxResultChars - head.size() - tail.size();
  if (title.size() > room) {
    size_t n = room;
    if (n > 0 && title[n - 1] >= 0xD800 && title[n - 1] <= 0xDBFF) --n;  // never half a pair
    title.resize(n);
  }
  return head + title + tail;
}

Text ErrorRecord(int32_t searchId) { return txt::Str(searchId) + u"\nFehler\n"; }

Text FaultRecord(int32_t searchId, PageFault fault) {
  switch (fault) {
    case PageFault::kNoConnection: return ErrorRecord(searchId) + u"noconnection\n";
    case PageFault::kErrorAnswer: return ErrorRecord(searchId) + u"erroranswer\n";
    case PageFault::kNotAnswering: return ErrorRecord(searchId) + u"notanswering\n";
    case PageFault::kNone: break;
  }
  return {};
}

}  // namespace pa
