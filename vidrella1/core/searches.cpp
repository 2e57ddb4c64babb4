#include "vidrella1/core/searches.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>
#include <unordered_set>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/sys/word_wait.h"
#include "plugins/portal-a/common/portal_interface.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr int kMaxResultItems = 100000000;
constexpr int kBelowNormal = 2;
constexpr int64_t kStartQuietMs = 500;

void SpinTake(std::atomic<int32_t>& flag) {
  int32_t expected = 0;
  while (!flag.compare_exchange_weak(expected, 1)) {
    expected = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Text IdToken(int32_t id) { return u"\n" + txt::Str(id) + u"\n"; }

}  // namespace

void LowerThisThread() {
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(now + kBelowNormal, 19));
}

namespace {

// The search is over: a kill listed for it that the plug-in did not read goes, and later
// kills of it are not listed.
void EndSearchId(Portal& portal, int32_t id) {
  constexpr size_t kKeptEndedIds = 64;
  PortalRecord& shared = portal.host.shared;
  PortalLockKillList(&shared);
  Text list(shared.killListMemory);
  const Text token = IdToken(id);
  for (size_t at = list.find(token); at != Text::npos; at = list.find(token)) {
    list.erase(at, token.size());
    shared.killCount -= 1;
  }
  std::copy(list.begin(), list.end(), shared.killListMemory);
  shared.killListMemory[list.size()] = 0;
  portal.endedIds.push_back(id);
  if (portal.endedIds.size() > kKeptEndedIds) portal.endedIds.erase(portal.endedIds.begin());
  PortalUnlockKillList(&shared);
}

// The id and tab are the ones of this start: a second start on the same portal may have
// rewritten the portal's start block and current id before this thread runs.
void SearchThread(SearchStart* block, SearchTab* tab, PortalTabState* state, int32_t id) {
  Program& p = P();
  Portal* record = block->record;
  LowerThisThread();
  if (!record->host.library || !record->host.getPageSearch) {
    block->startFlag = 0;
    record->threadAlive -= 1;
    return;
  }
  std::unique_lock<std::mutex> lock(p.searchMutex);
  record->searchState = 1;
  int32_t done = 0;
  block->startFlag = 0;
  p.runningSearches += 1;
  SpinTake(p.runningIdsLock);
  p.runningIds += IdToken(id);
  p.runningIdsLock = 0;
  lock.unlock();

  record->host.getPageSearch(&record->host.shared, id, &done);
  EndSearchId(*record, id);

  lock.lock();
  SpinTake(p.runningIdsLock);
  p.runningIds = txt::ReplaceString(p.runningIds, IdToken(id), u"");
  p.runningIdsLock = 0;
  p.runningSearches -= 1;
  if (p.quitState.load() == 0 && done == 1) {
    if (tab == p.currentTab.load()) {
      if (record->host.shared.searchId.load() == id) {
        record->threadHandle = 1;
        record->searchState = 0;
        record->redraw = 1;
      }
    } else {
      // One hand-over at a time; the loop takes it within a pass. Bounded: a loop that has
      // stopped must not hold the thread forever.
      for (int i = 0; i < 10000 && p.backgroundFinishFlag.load() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      p.backgroundFinishState = state;
      p.backgroundFinishFlag = 1;
    }
  }
  lock.unlock();
  record->threadAlive -= 1;
}

void KillItemsOf(const Portal* portal, const SearchTab* tab) {
  for (auto& item : P().results)
    if ((!portal || item->portal == portal) && item->tab == tab) {
      item->status = -1;
      item->removed = 1;
      P().deadItems = 1;
    }
}

void ResetPortalSearchState(Portal& portal) {
  portal.firstShown = nullptr;
  if (SearchTab* tab = P().currentTab.load())
    if (PortalTabState* s = StateOf(tab, &portal)) s->firstItem = nullptr;
  std::fill(portal.shown.begin(), portal.shown.begin() + 21, nullptr);
  portal.lastIndex = -1;
  portal.back = portal.more = 0;
}

}  // namespace

int& StripTiles() {
  static int tiles = 5;
  return tiles;
}

int& PageTiles() {
  static int tiles = 10;
  return tiles;
}

int& FirstVisibleTab() {
  static int first = 0;
  return first;
}

void StoreTextLimited(char16_t* memory, View text, int limitBytes) {
  size_t n = text.size();
  if (limitBytes >= 0) {
    while (n > 0 && n * 2 > static_cast<size_t>(limitBytes)) --n;
    // Half a character is not a character.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  }
  std::copy(text.begin(), text.begin() + static_cast<long>(n), memory);
  memory[n] = 0;
}

int NeighbourAfterClose(int count, int closed, int& firstVisible) {
  if (count <= 1 || closed < 0 || closed >= count) return -1;
  if (count > 6 && firstVisible > count - 7) {
    firstVisible = std::max(0, count - 7);
    return closed == 0 ? 1 : closed - 1;
  }
  return closed == count - 1 ? closed - 1 : closed + 1;
}

PortalTabState* StateOf(SearchTab* tab, const Portal* portal) {
  if (!tab) return nullptr;
  for (auto& s : tab->states)
    if (s->portal == portal) return s.get();
  return nullptr;
}

SearchTab* OpenSearchTab(View caption, int32_t value, int restoreOnly) {
  Program& p = P();
  auto tab = std::make_unique<SearchTab>();
  tab->caption = Text(caption);
  tab->values[0] = tab->values[1] = value;
  tab->number = p.tabCounter++;
  int top = 5;
  for (auto& portal : p.portals) {
    auto s = std::make_unique<PortalTabState>();
    s->portal = portal.get();
    s->enabled = portal->host.enabled;
    s->panelTop = top;
    s->panelHeight = static_cast<int32_t>(portal->panelHeight);
    top += s->panelHeight;
    tab->states.push_back(std::move(s));
  }
  SearchTab* raw = tab.get();
  p.tabs.push_back(std::move(tab));
  p.currentTab = raw;
  if (!restoreOnly) {
    // The new tab starts without a search: the portals' fields show none, and the tab does not
    // take the text the tab before left in them.
    for (auto& portal : p.portals) {
      if (portal->searchField && gui::IsGadget(portal->searchField)) gui::SetGadgetText(portal->searchField, u"");
      portal->hoverItem = nullptr;
      portal->redraw = 1;
      portal->searchState = 0;
      portal->marks[0] = portal->marks[1] = portal->marks[2] = 0;
      portal->pendingStart = 0;
      portal->startAfterQuiet = false;
      portal->resultCount = 0;
      // The search the tab before ran or ended belongs to that tab: this one has made none,
      // and its empty strip must not say that nothing was found.
      portal->threadHandle = 0;
      ResetPortalSearchState(*portal);
    }
  }
  p.gridRedraw = 1;
  return raw;
}

void KillSearch(Portal& portal, int32_t id) {
  PortalRecord& shared = portal.host.shared;
  PortalLockKillList(&shared);
  // A search that ended after the caller looked would never take its token off the list.
  if (std::find(portal.endedIds.begin(), portal.endedIds.end(), id) != portal.endedIds.end()) {
    PortalUnlockKillList(&shared);
    return;
  }
  Text list(shared.killListMemory);
  const Text token = IdToken(id);
  // The list has a fixed size; an id that does not fit is left out rather than cut.
  if ((list.size() + token.size() + 1) * 2 <= PORTAL_KILL_LIST_MEMORY_BYTES) {
    list += token;
    std::copy(list.begin(), list.end(), shared.killListMemory);
    shared.killListMemory[list.size()] = 0;
    shared.killCount += 1;
  }
  PortalUnlockKillList(&shared);
  // A plug-in waiting to hand a result over sleeps until the count changes.
  sys::WakeWordWaiters(shared.killCount);
}

void StartSearch(Portal& portal, View text) {
  Program& p = P();
  SearchTab* tab = p.currentTab.load();
  if (!portal.host.library || !tab) return;
  PortalTabState* state = StateOf(tab, &portal);
  if (!state) return;
  portal.hoverItem = nullptr;
  portal.marks[2] = 0;
  portal.host.shared.queryMemory[0] = 0;
  portal.host.shared.secondTextMemory[0] = 0;

  const int32_t old = portal.searchState.exchange(1);
  if (old == 1 && portal.threadAlive.load() > 0) KillSearch(portal, portal.host.shared.searchId.load());
  portal.threadHandle = 0;
  KillItemsOf(&portal, tab);
  ResetPortalSearchState(portal);
  portal.redraw = 0;
  portal.resultCount = 0;
  state->resultCount = 0;

  portal.searchCounter += 1;
  {
    PortalLockKillList(&portal.host.shared);
    portal.host.shared.searchId = portal.searchCounter;
    PortalUnlockKillList(&portal.host.shared);
  }
  state->searchId = portal.searchCounter;
  state->searchText = Text(text);
  state->fieldText = Text(text);

  if (!p.connection) {
    portal.searchState = 0;
    portal.marks[0] = 1;
    portal.marks[1] = 0;
    portal.redraw = 1;
    return;
  }
  tab->values[1] = 1;
  portal.marks[0] = 0;
  state->marks[0] = 0;
  Text query = txt::ReplaceString(txt::ReplaceString(Text(text), u"\r", u""), u"\n", u"");
  StoreTextLimited(portal.host.shared.queryMemory, query, PORTAL_RESULT_LIMIT_BYTES);
  portal.host.shared.resultMemory[0] = 0;
  portal.host.shared.handOverFlag.store(1, std::memory_order_release);
  portal.searchStarted = 1;

  portal.start.startFlag = 1;
  portal.start.tab = tab;
  portal.start.portalIndex = PortalIndex(&portal);
  portal.start.record = &portal;
  portal.threadAlive += 1;
  portal.threadHandle = 2;
  state->searchThread = 2;
  state->searchState = 1;
  portal.marks[1] = 1;
  std::thread(SearchThread, &portal.start, tab, state, portal.searchCounter).detach();
  // A start that did not come from the window (a portal started after the question was
  // answered) brings it forward, where its results come in.
  if (p.mainWindow && gui::IsWindow(p.mainWindow) && !gui::WindowMinimized(p.mainWindow))
    gui::SetActiveWindow(p.mainWindow);
  portal.back = portal.more = 0;
  p.gridRedraw = 1;
  PickFirstResultAd(portal);
}

void StartAdvancedSearch(Portal& portal, View text) {
  Program& p = P();
  using GetPageSearchExFn = int32_t (*)(const char16_t*, intptr_t, PortalRecord*);
  auto dialog = reinterpret_cast<GetPageSearchExFn>(portal.host.getPageSearchEx);
  if (!portal.host.library || !dialog || !p.currentTab.load()) return;
  PortalRecord& shared = portal.host.shared;
  portal.hoverItem = nullptr;
  shared.queryMemory[0] = 0;
  shared.secondTextMemory[0] = 0;
  // The plug-in's dialog is modal: nothing else of the program takes input meanwhile.
  auto disable = [&](bool off) {
    for (auto& w : p.players)
      if (gui::IsWindow(w->window)) gui::DisableWindow(w->window, off);
    if (gui::IsWindow(p.mainWindow)) gui::DisableWindow(p.mainWindow, off);
  };
  disable(true);
  const int32_t old = portal.searchState.exchange(1);
  dialog(Text(text).c_str(), p.mainWindow && gui::Initialised() ? static_cast<intptr_t>(gui::WindowID(p.mainWindow)) : 0,
         &shared);
  disable(false);
  if (shared.secondTextMemory[0] != 0) {
    // Stopped in the dialog: the portal goes on as it was, not as if a search ran.
    portal.searchState = old;
    shared.secondTextMemory[0] = 0;
    return;
  }
  const Text query(shared.queryMemory);
  if (portal.searchField && gui::Initialised() && gui::IsGadget(portal.searchField))
    gui::SetGadgetText(portal.searchField, query);
  StartSearch(portal, query);
}

SearchTab* CloseSearchTab(SearchTab* tab) {
  Program& p = P();
  if (!tab) return nullptr;
  for (auto& s : tab->states) {
    Portal* portal = s->portal;
    if (s->searchState.load() == 1 && portal->threadAlive.load() > 0) {
      KillSearch(*portal, s->searchId.load());
      if (tab == p.currentTab.load()) portal->threadHandle = 0;
    }
  }
  KillItemsOf(nullptr, tab);
  auto it = std::find_if(p.tabs.begin(), p.tabs.end(), [&](auto& t) { return t.get() == tab; });
  if (it == p.tabs.end()) return nullptr;
  const int index = static_cast<int>(std::distance(p.tabs.begin(), it));
  const int neighbour = NeighbourAfterClose(static_cast<int>(p.tabs.size()), index, FirstVisibleTab());
  SearchTab* show = neighbour >= 0 ? std::next(p.tabs.begin(), neighbour)->get() : nullptr;
  if (tab == p.currentTab.load()) p.currentTab = show;
  p.tabs.erase(it);
  p.gridRedraw = 1;
  return show;
}

int32_t FaultMark(txt::View fault) {
  if (fault == u"noconnection") return kFaultNoConnection;
  if (fault == u"erroranswer") return kFaultErrorAnswer;
  if (fault == u"notanswering") return kFaultNotAnswering;
  return 0;
}

bool TakeSearchResults(bool resultsInView) {
  Program& p = P();
  SearchTab* current = p.currentTab.load();
  const bool mainEnabled = !p.mainWindow || !gui::WindowDisabled(p.mainWindow);
  bool shownPortalTook = false;
  for (auto& ptr : p.portals) {
    Portal& portal = *ptr;
    PortalRecord& shared = portal.host.shared;
    bool open = true;
    if (portal.searchState.load() == 1) {
      const bool enlarged = current && current->enlarged && current->enlargedPortal == &portal;
      open = (resultsInView || portal.resultCount < 50) && (portal.host.enabled || enlarged) && mainEnabled;
    } else if (portal.threadHandle.load() == 1 && portal.resultCount > 0) {
      portal.threadHandle = 0;
    }
    portal.intakePause = open ? 0 : 1;
    portal.heldBack = 0;
    if (shared.handOverFlag.load(std::memory_order_acquire) != 0) continue;
    if (!open) {
      portal.heldBack = shared.resultMemory[0] != 0;
      continue;
    }
    const Text record(shared.resultMemory);
    if (record.empty()) continue;
    std::vector<Text> f = txt::Split(record, u"\n");
    // A plug-in built with CR LF line ends writes them into its records as well.
    for (Text& field : f)
      if (!field.empty() && field.back() == u'\r') field.pop_back();
    f.resize(std::max<size_t>(f.size(), 9));
    const int32_t id = static_cast<int32_t>(txt::Val(f[0]));
    SearchTab* owner = nullptr;
    PortalTabState* state = nullptr;
    for (auto& t : p.tabs)
      if (PortalTabState* s = StateOf(t.get(), &portal); s && s->searchId.load() == id && id != 0) {
        owner = t.get();
        state = s;
      }
    if (!owner) {
      // A record of a search that a newer one replaced, or whose tab is gone: nobody takes it,
      // and left in the slot it would hold up the portal's running search for good.
      shared.resultMemory[0] = 0;
      shared.handOverFlag.store(1, std::memory_order_release);
      sys::WakeWordWaiters(shared.handOverFlag);
      continue;
    }
    if (f[1] == u"Fehler") {
      portal.errorFlag = 1;
      // A page that could not be had: the third mark says why, for the strip of the search's
      // own tab.
      if (const int32_t fault = FaultMark(txt::Trim(f[2]))) {
        if (owner == current) {
          portal.marks[2] = fault;
          portal.redraw = 1;
        } else {
          state->marks[2] = fault;
        }
      }
      shared.resultMemory[0] = 0;
      shared.handOverFlag.store(1, std::memory_order_release);
      sys::WakeWordWaiters(shared.handOverFlag);
      continue;
    }
    if (f[1] != u"Neuer Film") {
      // A kind this program does not know would hold the portal's search in the slot for good.
      std::fprintf(stderr, "vidrella1: result record of unknown kind dropped: %.60s\n", txt::ToUtf8(record).c_str());
      v2::TestDumpLine("v1-events.txt", u"dropped " + portal.host.displayName);
      shared.resultMemory[0] = 0;
      shared.handOverFlag.store(1, std::memory_order_release);
      sys::WakeWordWaiters(shared.handOverFlag);
      continue;
    }
    const bool enlargedElsewhere = current && current->enlarged && current->enlargedPortal != &portal;
    if (static_cast<int64_t>(p.results.size()) >= kMaxResultItems ||
        (p.settings.maxHundredResults && state->resultCount >= 100) || enlargedElsewhere) {
      portal.heldBack = 1;
      continue;
    }
    shared.resultMemory[0] = 0;
    shared.handOverFlag.store(1, std::memory_order_release);
    sys::WakeWordWaiters(shared.handOverFlag);
    auto item = std::make_unique<ResultItem>();
    item->tab = owner;
    item->status = portal.portalNumber;
    item->pageUrl = txt::Trim(f[2]);
    item->previewUrl = txt::Trim(f[3]);
    item->title = txt::Trim(f[4]);
    const int64_t plays = txt::Val(f[5]);
    item->playCount = plays == 0 ? Text(u"-1") : txt::Str(plays);
    item->number = static_cast<int32_t>(txt::Val(f[6]));
    item->text = f[7];
    item->portal = &portal;
    item->ordinal = state->resultCount + 1;
    ResultItem* raw = item.get();
    p.results.push_back(std::move(item));
    if (!state->firstItem || state->resultCount <= 0) state->firstItem = raw;
    if (owner == current) {
      portal.marks[1] = 0;
      if (!portal.firstShown) portal.firstShown = raw;
      const bool enlarged = current->enlarged && current->enlargedPortal == &portal;
      if (enlarged && portal.lastIndex < PageTiles() - 1) p.gridRedraw = 1;
      if (portal.lastIndex < StripTiles() && !enlarged) {
        MergeSearchResults(portal, portal.firstShown, 0, 0);
        portal.redraw = 1;
      } else if (enlarged && portal.lastIndex < PageTiles()) {
        MergeSearchResults(portal, portal.firstShown, 0, 1);
        portal.redraw = 1;
      }
      portal.resultCount += 1;
      state->resultCount = portal.resultCount;
      p.gridRedraw = 1;
      if (p.currentPortal == &portal) shownPortalTook = true;
    } else {
      state->resultCount += 1;
    }
  }
  return shownPortalTook;
}

int FreeDeadItems(std::initializer_list<const ResultItem*> heldByWindows) {
  Program& p = P();
  if (!p.deadItems) return 0;
  // Whatever still points at an item keeps it: the views, the hover and its preview, the play
  // jobs and what the windows hold.
  std::unordered_set<const ResultItem*> kept(heldByWindows);
  for (auto& portal : p.portals) {
    kept.insert(portal->firstShown);
    kept.insert(portal->hoverItem);
    for (int i = 0; i <= portal->lastIndex && i < static_cast<int>(portal->shown.size()); ++i)
      kept.insert(portal->shown[i]);
  }
  for (auto& tab : p.tabs)
    for (auto& s : tab->states) kept.insert(s->firstItem);
  for (auto& job : p.jobs) kept.insert(job->source);
  kept.insert(Hover().item);
  kept.insert(p.preview.item.load());
  bool left = false;
  int pictures = 0;
  const size_t before = p.results.size();
  p.results.remove_if([&](const std::unique_ptr<ResultItem>& item) {
    if (!item->removed || item->status.load() != -1) return false;
    // A loader still on its way to the item, or a thread holding it, keeps it for a later round.
    if (item->loaderThread.load() == 1 || item->busy.load() > 0 || kept.count(item.get())) {
      left = true;
      return false;
    }
    if (const int image = item->previewImage.load(); image > 0) {
      gfx::FreeImage(image);
      ++pictures;
    }
    std::free(item->block.pointer);
    return true;
  });
  p.deadItems = left ? 1 : 0;
  const int freed = static_cast<int>(before - p.results.size());
  if (freed > 0)
    v2::TestDumpLine("v1-events.txt", u"freed " + txt::Str(static_cast<int64_t>(freed)) + u" " +
                                          txt::Str(static_cast<int64_t>(pictures)));
  return freed;
}

void BackgroundFinishStep() {
  Program& p = P();
  if (p.backgroundFinishFlag.load() != 1) return;
  PortalTabState* target = p.backgroundFinishState.load();
  for (auto& t : p.tabs)
    for (auto& s : t->states)
      if (s.get() == target) {
        s->searchThread = 1;
        s->searchState = 0;
      }
  p.backgroundFinishState = nullptr;
  p.backgroundFinishFlag = 0;
}

int MergeSearchResults(Portal& portal, ResultItem* first, int skip, int mode) {
  Program& p = P();
  SearchTab* tab = p.currentTab.load();
  if (p.results.empty()) {
    UpdateResultsMoreFlag(portal);
    return 0;
  }
  if (!first) return 1;
  auto it = std::find_if(p.results.begin(), p.results.end(), [&](auto& r) { return r.get() == first; });
  if (it == p.results.end()) return 1;
  const int pageTiles = std::min(PageTiles(), static_cast<int>(portal.shown.size()));
  // However wide the window, the table holds what it holds.
  const int stripLimit = std::min(StripTiles() + 15, static_cast<int>(portal.shown.size()) - 1);
  int n = std::abs(skip), taken = 0;
  std::vector<ResultItem*> saved(portal.shown.begin(), portal.shown.begin() + std::max(0, portal.lastIndex + 1));
  const int oldLast = portal.lastIndex;
  PortalTabState* state = StateOf(tab, &portal);
  for (;;) {
    ResultItem* item = it->get();
    if (item->status.load() == portal.portalNumber && item->tab == tab) {
      if (n > 0) {
        --n;
      } else {
        --n;
        if (taken == 0) {
          portal.firstShown = item;
          if (state) state->firstItem = item;
        }
        portal.shown[taken++] = item;
      }
    }
    if (skip < 0 && n >= 0) {
      if (it == p.results.begin()) n = -1;
      else --it;
    } else {
      if (++it == p.results.end()) break;
    }
    if (mode == 0 ? taken > stripLimit : taken >= pageTiles) break;
  }
  for (int i = taken; i <= oldLast; ++i) portal.shown[i] = nullptr;
  portal.lastIndex = taken - 1;
  // A step forward that would leave a short strip while enough results exist keeps the view.
  if (mode == 0 && portal.lastIndex < StripTiles() - 1 &&
      (portal.resultCount >= StripTiles() || portal.resultCount - 1 > portal.lastIndex) && !saved.empty() &&
      skip > 0) {
    std::copy(saved.begin(), saved.end(), portal.shown.begin());
    for (int i = static_cast<int>(saved.size()); i <= portal.lastIndex; ++i) portal.shown[i] = nullptr;
    portal.lastIndex = oldLast;
    portal.firstShown = saved[0];
    if (state) state->firstItem = saved[0];
  }
  UpdateResultsMoreFlag(portal);
  return 0;
}

void UpdateResultsMoreFlag(Portal& portal) {
  portal.back = portal.more = 0;
  if (!portal.firstShown) return;
  const int ordinal = portal.firstShown->ordinal, count = portal.resultCount;
  SearchTab* tab = P().currentTab.load();
  if (tab && tab->enlarged && tab->enlargedPortal == &portal) {
    portal.back = count > 0 && ordinal > 1;
    portal.more = count > 0 && count - ordinal > PageTiles() - 1 && portal.lastIndex >= PageTiles() - 1;
    return;
  }
  portal.back = count > 0 && ordinal >= 2;
  portal.more = count > 0 && count - ordinal > StripTiles() - 2 && portal.lastIndex > StripTiles() - 1;
}

void AskPortalStart(Portal& portal) {
  // A search asked for while the portal is quiet after its last start is not dropped: it
  // starts when the quiet ends, with the text the field then holds.
  if (portal.pendingStart < 0) portal.startAfterQuiet = true;
  else portal.pendingStart = 1;
}

void StartPortalNow(Portal& portal, View text) {
  portal.pendingStart = -1;
  portal.startAfterQuiet = false;
  portal.startQuietUntilMs = sys::ElapsedMilliseconds() + kStartQuietMs;
  StartSearch(portal, text);
}

void RunPendingStarts() {
  Program& p = P();
  for (auto& portal : p.portals) {
    if (portal->pendingStart > 0) {
      if (--portal->pendingStart == 0) {
        // Half a second on the clock before the portal takes another start: counted from pass
        // times, quick passes (each well under a millisecond) never used it up, and the
        // portal took no search again.
        portal->pendingStart = -1;
        portal->startQuietUntilMs = sys::ElapsedMilliseconds() + kStartQuietMs;
        PortalTabState* s = StateOf(p.currentTab.load(), portal.get());
        StartSearch(*portal, s ? s->fieldText : Text());
      }
    } else if (portal->pendingStart < 0 && sys::ElapsedMilliseconds() >= portal->startQuietUntilMs) {
      portal->pendingStart = portal->startAfterQuiet ? 1 : 0;
      portal->startAfterQuiet = false;
    }
  }
}

int LiveSearchThreads() {
  int n = 0;
  for (auto& portal : P().portals) n += portal->threadAlive.load();
  return n;
}

int SearchThreadsMovingOn() {
  int n = 0;
  for (auto& portal : P().portals)
    if (!portal->heldBack) n += portal->threadAlive.load();
  return n;
}

bool StopAllSearches(int timeoutMs) {
  Program& p = P();
  // Every tab's running search, not only the current one: a search left running in a tab in
  // the background would otherwise hold the end until the wait gives up.
  for (auto& portal : p.portals) {
    if (portal->threadAlive.load() <= 0) continue;
    std::vector<int32_t> ids{portal->host.shared.searchId.load()};
    for (auto& tab : p.tabs)
      if (PortalTabState* s = StateOf(tab.get(), portal.get()); s && s->searchState.load() == 1)
        if (std::find(ids.begin(), ids.end(), s->searchId.load()) == ids.end()) ids.push_back(s->searchId.load());
    for (int32_t id : ids) KillSearch(*portal, id);
  }
  // A plug-in waiting on a full slot sees the kill list only while it waits; free the slots.
  for (auto& portal : p.portals) {
    portal->host.shared.resultMemory[0] = 0;
    portal->host.shared.handOverFlag.store(1, std::memory_order_release);
    sys::WakeWordWaiters(portal->host.shared.handOverFlag);
  }
  const int64_t start = sys::ElapsedMilliseconds();
  while (LiveSearchThreads() > 0 && sys::ElapsedMilliseconds() - start < timeoutMs) sys::Delay(1);
  return LiveSearchThreads() == 0;
}

}  // namespace v1
