#include "vidrella2/core/search_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/sys/sys.h"
#include "platform/sys/word_wait.h"
#include "vidrella2/core/plugin_settings.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

constexpr size_t kMaxResultChars = PORTAL_RESULT_MEMORY_BYTES / 2 - 1;
constexpr int kEndGraceMs = 2000;
// Backstop of the wait for the video manager's room: the main program going away makes no
// change on the results control.
constexpr int kRoomWaitMs = 1000;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Text ReadResult(const PortalHostRecord& r) {
  const char16_t* m = r.resultMemory.get();
  size_t n = 0;
  while (n < kMaxResultChars && m[n]) ++n;
  return Text(m, n);
}

// The host has taken the result: the plug-in may write its next one.
void Release(PortalHostRecord& r) {
  r.resultMemory[0] = 0;
  r.shared.handOverFlag.store(1, std::memory_order_release);
  sys::WakeWordWaiters(r.shared.handOverFlag);
}

bool ResultWaiting(const PortalHostRecord& r) {
  return r.searchStarted && r.shared.handOverFlag.load(std::memory_order_acquire) == 0;
}

Text Kind(View text) { return txt::StringField(text, 2, u"\n"); }

// Writes one text into the results control once the video manager has taken the last one.
// A text still standing there (the program went away meanwhile) is never overwritten.
void Forward(const ResultTarget& target, View text) {
  if (!target.exists()) return;
  // The video manager takes the text when it has room for it, which can be a long while (a
  // full wall): it is waited for, not asked after again and again.
  while (target.holdsText() && target.exists() && !target.programGone()) {
    if (target.awaitChange) target.awaitChange(kRoomWaitMs);
    else SleepMs(10);
  }
  while (!target.holdsText() && target.exists() && !target.write(text)) SleepMs(1);
}

// A portal is done once its worker has run to its end, its last record was taken and no
// unfiltered pass is still to come.
bool PortalDone(const PortalHostRecord& r) {
  const SearchState& s = Search();
  if (!r.searchStarted || r.workerAlive.load() != 0 || r.workerField.load() != kWorkerFinished || ResultWaiting(r))
    return false;
  return !(s.hdSearchMode == 2 && r.unfilteredPassStarted == 0 && r.setVideoFilter);
}

// With the limit on, a portal that has handed on 100 results in this search delivers
// nothing more; its waiting result stays in the record and the plug-in waits.
bool HeldByLimit(const PortalHostRecord& r, View text) {
  return Search().resultLimit != 0 && r.deliveredTotal >= kResultLimit && Kind(text) == kResultKind;
}

Text CutQuery(View query) {
  if (query.size() <= kMaxQueryChars) return Text(query);
  size_t n = kMaxQueryChars;
  if (query[n - 1] >= 0xD800 && query[n - 1] <= 0xDBFF) --n;  // never half a character
  return Text(query.substr(0, n));
}

void SearchWorkerThread(SearchJob* job) {
  PortalHostRecord* r = job->record;
  SearchState& s = Search();
  // Each worker searches with its own record's id: another worker starting meanwhile must
  // never change the id a plug-in echoes and checks against its record.
  const int32_t searchId = r->shared.searchId.load(std::memory_order_acquire);
  s.currentSearchId.store(searchId);
  r->busy.store(1);
  if (!r->Loaded() || !r->getPageSearch) {
    job->startFlag.store(0);
    r->workerAlive.store(0);
    return;
  }
  int32_t done = 0;
  job->startFlag.store(0);
  s.activeSearchCalls.fetch_add(1);
  r->getPageSearch(&r->shared, searchId, &done);
  s.activeSearchCalls.fetch_sub(1);
  if (s.quit.load() == 0 && done == 1) {
    r->workerField.store(kWorkerFinished);
    r->busy.store(0);
    r->finished.store(1);
  }
  r->workerAlive.store(0);
}

void StartWorker(PortalHostRecord& r) {
  r.workerAlive.store(1);
  r.workerField.store(1);
  try {
    std::thread(SearchWorkerThread, &r.job).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "vidrella: no search thread for %s: %s\n", txt::N(r.fileName).c_str(), e.what());
    r.workerAlive.store(0);
    r.workerField.store(0);
  }
}

// Hands the query to the portal and opens the hand-over for its first result.
void PreparePortal(PortalHostRecord& r, int32_t index) {
  r.finished.store(0);
  r.delivered = 0;
  r.portalIndexAtStart = index;
  PortalLockKillList(&r.shared);
  r.shared.searchId.store(index, std::memory_order_release);
  PortalUnlockKillList(&r.shared);
  const Text q = CutQuery(Search().query);
  std::memcpy(r.queryMemory.get(), q.data(), q.size() * sizeof(char16_t));
  r.queryMemory[q.size()] = 0;
  r.resultMemory[0] = 0;
  r.shared.handOverFlag.store(1, std::memory_order_release);
  r.searchStarted = 1;
  r.job.startFlag.store(1);
  r.job.reserved = 0;
  r.job.portalIndex = index;
  r.job.record = &r;
}

// Until the next round: after a round that forwarded a result, the whole period, which paces
// the results into the video manager; otherwise only until a running portal hands a result
// over, so that it is forwarded at once rather than at the next tick. When no running portal
// can hand anything over (each one's result waits, held back by the result limit), only the
// limit being switched off or the video manager going away change anything: both come as a
// change of the limit control where it is watched, and are otherwise looked at every
// kHeldRoundMs.
void AwaitNextRound(bool forwarded, int ms, const ResultTarget* target) {
  if (forwarded) {
    SleepMs(ms);
    return;
  }
  std::vector<const std::atomic<int32_t>*> open;
  for (const auto& r : Portals().records) {
    if (r->searchStarted && r->workerAlive.load() != 0 && r->shared.handOverFlag.load(std::memory_order_acquire) == 1)
      open.push_back(&r->shared.handOverFlag);
  }
  if (open.empty() && target && target->awaitLimitChange) target->awaitLimitChange(kHeldWatchedRoundMs);
  else sys::WaitWhileAllEqual(open, 1, open.empty() ? kHeldRoundMs : ms);
}

bool Delivered(const PortalHostRecord& r, View link) {
  for (const Text& l : r.deliveredLinks)
    if (l == link) return true;
  return false;
}

}  // namespace

SearchState& Search() {
  static SearchState* s = new SearchState();
  return *s;
}

std::vector<Text> BuildSearchManagerArguments(const SearchManagerArgs& a) {
  std::vector<Text> v = {kSearchManagerSwitch,
                         a.pluginList,
                         a.searchText,
                         txt::Str(static_cast<int64_t>(a.resultsEdit)),
                         txt::Str(a.serial),
                         txt::Str(static_cast<int64_t>(a.limitEdit)),
                         txt::Str(a.hdSearchMode)};
  if (!a.enabledPortals.empty()) v.push_back(a.enabledPortals);
  return v;
}

Text EnabledPortalsArgument(const std::vector<std::unique_ptr<PortalHostRecord>>& records) {
  Text flags;
  for (const auto& r : records) {
    if (!r || r->portalId < 0) continue;
    const size_t id = static_cast<size_t>(r->portalId);
    if (flags.size() <= id) flags.resize(id + 1, u'1');
    flags[id] = r->enabled ? u'1' : u'0';
  }
  return flags;
}

SearchManagerArgs ReadSearchManagerArguments(const std::vector<Text>& args) {
  auto arg = [&](size_t i) -> Text { return i < args.size() ? args[i] : Text(); };
  SearchManagerArgs a;
  if (!arg(0).empty()) a.pluginList = arg(0);
  a.searchText = arg(1);
  a.resultsEdit = static_cast<xwin::WindowId>(txt::Val(arg(2)));
  a.serial = txt::Val(arg(3));
  a.limitEdit = static_cast<xwin::WindowId>(txt::Val(arg(4)));
  a.hdSearchMode = static_cast<int>(txt::Val(arg(5)));
  a.enabledPortals = txt::Trim(arg(6));
  return a;
}

ResultTarget ControlTarget(xwin::WindowId resultsEdit, xwin::WindowId limitEdit, xwin::WindowId messageWindow) {
  ResultTarget t;
  t.exists = [resultsEdit] { return resultsEdit != 0 && xwin::IsWindow(resultsEdit); };
  t.holdsText = [resultsEdit] { return xwin::TextLength(resultsEdit) > 0; };
  t.write = [resultsEdit](View text) { return xwin::SetText(resultsEdit, text); };
  if (limitEdit != 0) {
    t.limitOn = [limitEdit] { return xwin::TextLength(limitEdit) > 0; };
    t.awaitLimitChange = [limitEdit](int ms) { xwin::WaitForWindowChange(limitEdit, ms); };
  }
  t.programGone = [messageWindow] { return messageWindow != 0 && !xwin::IsWindow(messageWindow); };
  t.awaitChange = [resultsEdit](int ms) { xwin::WaitForWindowChange(resultsEdit, ms); };
  return t;
}

void StartSearchAll(const ResultTarget* target) {
  SearchState& s = Search();
  s.query = txt::ReplaceString(s.query, u"\n", u"");
  auto& records = Portals().records;
  for (size_t i = 0; i < records.size(); ++i) {
    PortalHostRecord& r = *records[i];
    if (!r.Loaded() || !r.enabled) continue;
    r.unfilteredPassStarted = 0;
    r.deliveredTotal = 0;
    r.errorFlag = 0;
    r.endForwarded = 0;
    r.deliveredLinks.clear();
    PreparePortal(r, static_cast<int32_t>(i));
    if (!(s.hdSearchMode == 1 && !r.setVideoFilter)) StartWorker(r);
    r.searchRequested = 1;
    if (s.startPauseMs <= 0) continue;
    // The portals started first hand their records over while the later ones are started:
    // the first tile of a search waits for no pause of another portal.
    const auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.startPauseMs);
    while (target) {
      const int32_t forwarded = s.forwarded;
      ContinueSearch(*target);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pauseEnd - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      AwaitNextRound(s.forwarded != forwarded, std::min<int>(kSearchLoopMs, int(left.count())), nullptr);
    }
    if (!target) SleepMs(s.startPauseMs);
  }
}

int ContinueSearch(const ResultTarget& target) {
  SearchState& s = Search();
  auto& records = Portals().records;
  s.totalDelivered = 0;
  // Read anew each round, so that the video manager can switch the limit during a search.
  if (target.limitOn) s.resultLimit = target.limitOn() ? 1 : 0;
  PortalHostRecord* best = nullptr;
  Text bestText;
  int running = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    PortalHostRecord& r = *records[i];
    if (ResultWaiting(r)) {
      Text text = ReadResult(r);
      if (text.empty()) {
        Release(r);  // nothing to forward; the plug-in must not wait for it forever
      } else if (!HeldByLimit(r, text) && (!best || best->delivered > r.delivered)) {
        best = &r;
        bestText = std::move(text);
      }
      s.totalDelivered += r.delivered;
    }
    // workerAlive is the worker's last store: once it reads 0 the worker touches the record
    // no more, so a second pass can start without an old worker overwriting its state.
    const bool alive = r.workerAlive.load() != 0;
    if (alive) ++running;
    // The unfiltered pass starts once the HD pass has ended and its last result was taken;
    // restarting earlier would wipe a result that is still waiting.
    if (!alive && s.hdSearchMode == 2 && r.searchStarted && r.unfilteredPassStarted == 0 && !ResultWaiting(r)) {
      r.unfilteredPassStarted = 1;
      if (r.setVideoFilter) {
        r.setVideoFilter(u"");
        r.delivered = 0;
        PreparePortal(r, static_cast<int32_t>(i));
        StartWorker(r);
        ++running;
      }
    }
  }

  if (best) {
    const Text kind = Kind(bestText);
    if (kind == kResultKind) {
      if (target.exists()) {
        const Text link = txt::Trim(txt::StringField(bestText, 3, u"\n"));
        if (!link.empty() && Delivered(*best, link)) {
          Release(*best);  // the unfiltered pass found it again
        } else {
          Release(*best);
          Forward(target, bestText);
          ++best->delivered;
          ++s.forwarded;
          ++best->deliveredTotal;
          if (!link.empty()) best->deliveredLinks.push_back(link);
        }
      }
      SleepMs(10);
    } else if (kind == kErrorKind) {
      best->errorFlag = 1;
      Release(*best);
      // The error form of a block without a link is no news for the user; a page that
      // could not be had is.
      if (!txt::StringField(bestText, 3, u"\n").empty()) Forward(target, bestText);
    }
  }

  for (const auto& r : records) {
    if (r->endForwarded || !PortalDone(*r)) continue;
    r->endForwarded = 1;
    Forward(target, txt::Str(r->portalIndexAtStart) + u"\n" + kPortalEndKind + u"\n");
  }

  // Results still waiting that may go on, and unfiltered passes still to come, count as
  // work: ending now would lose them.
  int pending = 0;
  for (const auto& r : records) {
    if (ResultWaiting(*r)) {
      Text text = ReadResult(*r);
      if (!text.empty() && !HeldByLimit(*r, text)) ++pending;
    }
    if (s.hdSearchMode == 2 && r->searchStarted && r->unfilteredPassStarted == 0 && r->setVideoFilter) ++pending;
  }
  return running + pending;
}

void CollectResults(const ResultTarget& target) {
  SearchState& s = Search();
  for (;;) {
    const int32_t forwarded = s.forwarded;
    if (ContinueSearch(target) == 0) break;
    AwaitNextRound(s.forwarded != forwarded, kSearchLoopMs, &target);
    if (!target.exists() || target.programGone() || sys::EndRequested()) break;
  }
}

int RunSearchManagerWith(const std::vector<Text>& afterSwitch, const SearchManagerSetup& setup) {
  const SearchManagerArgs args = ReadSearchManagerArguments(afterSwitch);
  SearchState& s = Search();
  s.query = args.searchText;
  s.hdSearchMode = args.hdSearchMode;
  s.activeSearchCalls.store(0);
  s.quit.store(0);
  s.resultLimit = 0;
  s.totalDelivered = 0;
  s.forwarded = 0;

  PluginLoadOptions options;
  options.programFolder = setup.programFolder;
  options.hdSearchMode = args.hdSearchMode;
  options.browserSession = setup.browserSession;
  options.shortAgentSession = setup.shortAgentSession;
  if (!LoadPortalPlugins(args.pluginList, options)) return 0;
  auto& records = Portals().records;
  if (!args.enabledPortals.empty()) {
    for (auto& r : records) {
      const size_t id = static_cast<size_t>(r->portalId);
      if (r->portalId >= 0 && id < args.enabledPortals.size()) r->enabled = args.enabledPortals[id] == u'0' ? 0 : 1;
    }
  } else if (auto bytes = sys::ReadFileBytes(setup.dataFolder + kPluginSettingsFile, 4u << 20)) {
    ApplyEnabledFlags(DecodePluginSettings(*bytes), records);
  }
  const xwin::WindowId messageWindow = xwin::FindTopLevel(kMessageWindowTitle);
  const ResultTarget target = ControlTarget(args.resultsEdit, args.limitEdit, messageWindow);
  StartSearchAll(&target);
  CollectResults(target);
  s.quit.store(1);
  // Give a worker that has just come back from its plug-in the moment it needs to finish;
  // workers still inside a plug-in's network call are not waited for.
  for (int waited = 0; waited < kEndGraceMs; waited += 5) {
    int alive = 0;
    for (const auto& r : records) alive += r->workerAlive.load();
    if (alive <= s.activeSearchCalls.load()) break;
    SleepMs(5);
  }
  return 0;
}

void EndSearchManager(int code) {
  // Workers may still run inside plug-in code: the process ends without running the
  // destructors of the libraries under their feet.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace v2
