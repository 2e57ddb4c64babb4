#include "vidrella2/app/video_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <malloc.h>
#include <optional>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gui/gui.h"
#include "platform/gui/read_mark.h"
#include "platform/screen/screen.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/plugin_settings.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/ui/dialogs/about_box.h"
#include "vidrella2/ui/wall/focus_caption.h"
#include "vidrella2/ui/menus/label_menus.h"
#include "vidrella2/ui/wall/manager_screen.h"
#include "vidrella2/ui/wall/manager_sprites.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/wall/preview_images.h"
#include "vidrella2/ui/pages/skin_language_page.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/wall/wall_view_mode.h"
#include "vidrella2/ui/wall/wall_mouse.h"
#include "vidrella2/ui/wall/wall_zoom.h"
#include "vidrella2/ui/wall/wall_portals.h"
#include "vidrella2/ui/wall/wall_view.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

constexpr int kVmWindow = 1;
constexpr int kMenuWindow = 2;
// Bound of the waits on the main process during the start.
constexpr int kHandshakeWaitMs = 20000;
constexpr int kWorkerEndMs = 3000;
// The loop's rhythm: a pass every kPassWaitMs at most while anything happens, and after
// kRestAfterMs without anything, every kRestWaitMs. At rest everything that matters comes as
// an event of the display and ends the wait at once: the main process's records (its control's
// text is watched), the search's results (likewise), the user anywhere on the display, a paint
// of the window. What comes without one, the main process going away, is looked at on the
// rest's rhythm.
constexpr int kPassWaitMs = 10;
constexpr int64_t kRestAfterMs = 500;
constexpr int kRestWaitMs = 1000;
constexpr int64_t kCommandPollMs = 50;
constexpr int64_t kLookMs = 200;

int g_listFont = 0;
int g_titleFont = 0;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The feed and picture threads are never waited for at the end, so the list they write into
// lives as long as the process.
AdFeed& Feed() {
  static AdFeed* feed = new AdFeed;
  return *feed;
}

// A list a feed thread made available replaces the adverts; then the pictures of the current
// language's adverts are fetched one at a time. The list is never replaced while a picture
// thread writes into one of its records.
void AdvertWork() {
  AdFeed& feed = Feed();
  if (feed.pictureState.load() == 1) return;
  if (TakeAdList(feed)) {
    wall::ForgetAdverts();
    TestDumpLine("vm.log", u"adverts " + (feed.ads.empty() ? Text() : feed.ads.front().language) + u" " +
                               txt::Str(int64_t(feed.ads.size())));
  }
  for (AdRecord& ad : feed.ads) {
    if (ad.pictureRequested || ad.language != VM().languageCode) continue;
    ad.pictureRequested = 1;
    feed.pictureState = 1;
    try {
      std::thread(AdFeedThreadStart, std::ref(feed), std::ref(ad), FetchOverBrowserSession).detach();
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "vidrella: no advert picture thread: %s\n", e.what());
      feed.pictureState = 2;
    }
    break;
  }
}

VmTab* CurrentTab() { return FindTab(VM().currentTab); }

// A tab number of a command; 0 (no tab) for anything that is not a positive int.
int TabNumber(View arg) {
  int64_t n = txt::Val(txt::Trim(arg));
  return n > 0 && n <= INT32_MAX ? int(n) : 0;
}

void DumpResults() {
  if (!TestDumpEnabled()) return;
  std::string out;
  for (const VmResult& r : VM().results) {
    // The portal's plug-in and the wall row its tiles go to.
    const PortalHostRecord* p = PortalById(r.portal);
    out += std::to_string(r.tab) + "\t" + std::to_string(r.portal) + "\t" + std::to_string(r.resultIndex) + "\t" +
           txt::ToUtf8(r.title) + "\t" + txt::ToUtf8(r.pageUrl) + "\t" + (p ? txt::ToUtf8(p->fileName) : "-") + "@" +
           std::to_string(p ? p->portalIndex : -1) + "\n";
  }
  TestDumpFile("results.txt", out);
}

// Writes "failed" for the main process and ends; `deleteGuiDat` for the failures that send
// the user back to the first-generation program.
[[noreturn]] void FailStart(bool deleteGuiDat) {
  WritePanelReply(VM().launch.childHostPanel, u"failed");
  if (deleteGuiDat) settings::DeleteGuiDat(State().dataFolder);
  EndProgram(0);
}

void DefaultFrame() {
  VideoManager& vm = VM();
  if (!gfx::StartDrawing(screen::ScreenOutput())) return;
  int w = std::min(screen::ScreenWidth(), std::max(1, vm.width));
  int h = std::min(screen::ScreenHeight(), std::max(1, vm.height));
  gfx::Box(0, 0, w, h, vm.launch.background);
  gfx::DrawingMode(gfx::kModeTransparent);
  VmTab* tab = CurrentTab();
  if (g_titleFont) gfx::DrawingFont(g_titleFont);
  Text head = tab ? (tab->searchText.empty() ? Text(u"Online videos") : tab->searchText) : Text(u"");
  gfx::DrawText(16, 12, head, gfx::Rgb(255, 255, 255));
  if (g_listFont) gfx::DrawingFont(g_listFont);
  int y = 48;
  for (const VmResult& r : vm.results) {
    if (r.tab != vm.currentTab) continue;
    if (y > h - 20) break;
    gfx::Box(16, y + 4, 8, 8, gfx::Rgb(200, 30, 30));
    gfx::DrawText(32, y, r.title + u"   " + r.durationText, gfx::Rgb(235, 235, 235));
    y += 20;
  }
  gfx::StopDrawing();
}

// A search whose manager has ended and whose results were all taken, or that was given up
// for a newer one, leaves the list: a long session would otherwise walk every search it ever
// made.
void ForgetEndedSearches() {
  VideoManager& vm = VM();
  for (size_t i = vm.searches.size(); i-- > 0;) {
    SearchRecord& r = vm.searches[i];
    const bool running = r.process.pid > 0 && !r.process.ended;
    if (r.resultsEdit && (running || xwin::TextLength(r.resultsEdit) > 0)) continue;
    // A tab whose rows still say "searching" settles them from its ended search first.
    const bool unsettled = std::any_of(vm.tabs.begin(), vm.tabs.end(), [&](const VmTab& t) {
      return t.search == int(i) && std::count(t.portalStates.begin(), t.portalStates.end(), PortalRowState::kSearching);
    });
    if (unsettled) continue;
    if (r.resultsEdit) DropSearch(int(i));
    vm.searches.erase(vm.searches.begin() + std::ptrdiff_t(i));
    for (VmTab& t : vm.tabs) {
      if (t.search == int(i)) t.search = -1;
      else if (t.search > int(i)) --t.search;
    }
  }
}

namespace {

// The search field's button offers to stop while the tab the user looks at searches: the main
// process hears "searching" with "1" or "0" whenever that changes.
void NoteCurrentSearch() {
  static int told = -1;
  VideoManager& vm = VM();
  const VmTab* tab = CurrentTab();
  bool runs = false;
  if (tab && tab->search >= 0 && size_t(tab->search) < vm.searches.size()) {
    const SearchRecord& r = vm.searches[size_t(tab->search)];
    runs = r.resultsEdit != 0 && r.process.pid > 0 && !r.process.ended;
  }
  if (int(runs) == told) return;
  told = int(runs);
  SendCommand(CommandRecordText(u"searching", {runs ? u"1" : u"0"}), 1);
  TestDumpLine("vm.log", Text(u"searching ") + (runs ? u"1" : u"0"));
}

}  // namespace

// `e` is the event the loop's wait left first in the queue; the rest follows it.
void HandleWindowEvents(int e) {
  VideoManager& vm = VM();
  for (int i = 0; i < 50 && e != 0; ++i, e = gui::WindowEvent()) {
    if (e == gui::kEventSizeOrActivate && gui::EventType() == gui::kTypeSize && gui::EventWindow() == kVmWindow) {
      vm.width = gui::WindowWidth(kVmWindow);
      vm.height = gui::WindowHeight(kVmWindow);
      vm.redraw = true;
    }
    if (e == gui::kEventMenu && VideoManagerMenuItem) VideoManagerMenuItem(gui::EventMenu());
    if (e == gui::kEventDrop) {
      // A link or file dropped on the wall plays as one dropped on the main window does.
      Text t = gui::EventDropType() == gui::kDropFiles ? txt::StringField(gui::EventDropFiles(), 1, u"\n")
                                                      : gui::EventDropText();
      t = txt::Trim(txt::Trim(t, u'\r'));
      if (!t.empty()) {
        TestDumpLine("vm.log", u"dropped link " + t);
        DispatchVideoManagerCommand(u"playvideo", t);
        vm.redraw = true;
      }
    }
    if (e == gui::kEventWheel && VideoManagerWheel) VideoManagerWheel(gui::EventWheelDelta());
  }
}

// Splits a "setsettings" argument: result limit, two view options, HD mode, one more option.
void ApplySettingsText(View text) {
  VideoManager& vm = VM();
  vm.settingsText = Text(text);
  vm.resultLimit = txt::Val(txt::StringField(text, 1, u"|")) != 0;
  vm.hdSearchMode = int(txt::Val(txt::StringField(text, 4, u"|")));
  for (const SearchRecord& r : vm.searches) {
    if (r.limitEdit) xwin::SetText(r.limitEdit, vm.resultLimit ? u"on" : u"");
  }
}

void ApplyLanguageRecord(View record) {
  VM().languageRecord = Text(record);
  lang::ApplyLanguageRecord(record);
  VM().languageCode = lang::State().languageCode;
  StartAdvertFeed(Feed(), VM().languageCode);
}

void ApplyLanguageList(View list) {
  std::vector<lang::LanguageEntry> entries;
  for (const Text& rec : txt::Split(list, Text(1, kFieldSeparator))) {
    if (rec.empty()) continue;
    lang::LanguageEntry e;
    e.englishName = txt::StringField(rec, 1, u"\n");
    e.nativeName = txt::StringField(rec, 2, u"\n");
    e.comment = txt::StringField(rec, 3, u"\n");
    e.id = txt::StringField(rec, 4, u"\n");
    entries.push_back(std::move(e));
  }
  lang::State().languages = std::move(entries);
}

// A click on the player while an item plays opens the page of the advert that goes with it:
// the first web address among the advert's link, URL and target. Other texts of the feed are
// not handed to the shell.
void OpenPlayingItemLinks() {
  const wall::WallItem* item = wall::Wall().focused;
  const AdRecord* ad = item ? item->advertRecord : nullptr;
  if (!ad || !wall::OpenWebsite) return;
  for (const Text* link : {&ad->link, &ad->url, &ad->target}) {
    const Text address = txt::Trim(*link);
    if (address.empty()) continue;
    const Text lower = txt::LCase(address);
    if (txt::StartsWith(lower, u"http://") || txt::StartsWith(lower, u"https://")) wall::OpenWebsite(address);
    return;
  }
}

void LeavePlayView() {
  VideoManager& vm = VM();
  vm.playState = 0;
  vm.redraw = true;
}

// False when the favourites or the plug-in settings could not be written.
bool EndVideoManager() {
  // Saved first: the main process waits for this end, but a busy machine may make that wait
  // long, and the files matter more than the rest.
  bool saved = tabs::SaveMyVideos(State().dataFolder);
  // The portals' order, switches and accounts for the next start (and the first generation).
  if (!Portals().records.empty() && !SavePluginList(State().dataFolder)) {
    std::fprintf(stderr, "vidrella: plugins.dat could not be written\n");
    saved = false;
  }
  VideoManager& vm = VM();
  for (size_t i = 0; i < vm.searches.size(); ++i) {
    SearchRecord& r = vm.searches[i];
    if (r.process.pid > 0 && sys::IsRunning(r.process)) {
      sys::KillProcess(r.process);
      sys::WaitForExit(r.process, 1000);
    }
    DropSearch(int(i));
  }
  // Picture, information and feed workers download over the program's session and write into
  // its records: they end before those are torn down at exit. One stuck in a transfer is not
  // waited for longer.
  const bool previewsEnded = wall::WaitForPreviewWorkers(kWorkerEndMs);
  const bool feedEnded = WaitForFeedThreads(Feed(), kWorkerEndMs);
  if (!previewsEnded || !feedEnded) std::fprintf(stderr, "vidrella: a download thread did not end in time\n");
  TestDumpLine("vm.log", saved ? u"end" : u"end unsaved");
  return saved;
}

}  // namespace

namespace {

// A number field of a record, read leniently (reading stops at the first character that
// cannot belong to the number, no digits read 0), within 0..`maximum`. nullopt: out of range.
std::optional<int64_t> BoundedNumber(View field, int64_t maximum) {
  Text t = txt::Trim(field);
  size_t at = 0;
  bool negative = false;
  if (at < t.size() && (t[at] == u'-' || t[at] == u'+')) negative = t[at++] == u'-';
  size_t digits = 0;
  while (at + digits < t.size() && t[at + digits] >= u'0' && t[at + digits] <= u'9') ++digits;
  if (digits == 0) return 0;
  if (digits > 18) return std::nullopt;
  int64_t v = txt::Val(t.substr(at, digits));
  if (negative && v != 0) return std::nullopt;
  if (v > maximum) return std::nullopt;
  return v;
}

void DropRecord(const char* why, View record) {
  std::fprintf(stderr, "vidrella: result record dropped (%s): %.60s\n", why, txt::ToUtf8(record).c_str());
  TestDumpLine("vm.log", u"dropped " + txt::FromUtf8(why));
}

// The largest picture size a portal reports.
constexpr int64_t kLargestVideoSide = 100000;
// A duration text longer than this is no duration.
constexpr size_t kLongestDuration = 32;

}  // namespace

bool ParseResultRecord(View record, VmResult& into) {
  if (record.size() > kResultRecordLimit) {
    DropRecord("too long", record.substr(0, 60));
    return false;
  }
  std::vector<Text> lines = txt::Split(record, u"\n");
  auto line = [&](size_t i) { return i < lines.size() ? txt::Trim(lines[i]) : Text(); };
  Text first = line(0);
  // The id picks the portal's counter: only a plain, small number names one.
  if (first.empty() || first.size() > 4 ||
      !std::all_of(first.begin(), first.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    return false;
  if (line(1) != u"Neuer Film") return false;
  // Portal ids are places in the shipped list.
  std::optional<int64_t> portal = BoundedNumber(first, 100000);
  std::optional<int64_t> width = BoundedNumber(line(8), kLargestVideoSide);
  std::optional<int64_t> height = BoundedNumber(line(9), kLargestVideoSide);
  if (!portal || !width || !height) {
    DropRecord("number out of range", record);
    return false;
  }
  if (line(7).size() > kLongestDuration) {
    DropRecord("duration", record);
    return false;
  }
  if (line(2).empty()) {
    DropRecord("no address", record);
    return false;
  }
  into.portal = int(*portal);
  into.pageUrl = line(2);
  into.previewUrl = line(3);
  into.title = line(4);
  into.extraText = txt::Str(txt::Val(line(5)));
  into.value7 = txt::Val(line(6));
  into.durationText = line(7);
  into.width = *width;
  into.height = *height;
  return true;
}

namespace {

// A closed tab's results and tiles are freed with it: every search opens a tab.
void ForgetTabResults(int tab) {
  VideoManager& vm = VM();
  std::erase_if(vm.results, [tab](const VmResult& r) { return r.tab == tab; });
  vm.results.shrink_to_fit();
  wall::ForgetTab(tab);
}

}  // namespace

namespace {

// A record about a portal's part of the search rather than a result: noted in the tab and
// shown in the captions. false for anything else.
bool TakePortalNews(VmTab& tab, View record) {
  std::vector<Text> lines = txt::Split(record, u"\n");
  if (lines.size() < 2) return false;
  const Text kind = txt::Trim(lines[1]);
  const Text fault = lines.size() > 2 ? txt::Trim(lines[2]) : Text();
  PortalRowState next = PortalRowState::kNone;
  if (kind == kPortalEndKind) next = PortalRowState::kFinished;
  else if (kind != kErrorKind) return false;
  else if (fault == kFaultNoConnection) next = PortalRowState::kNoConnection;
  else if (fault == kFaultErrorAnswer) next = PortalRowState::kErrorAnswer;
  else if (fault == kFaultNotAnswering) next = PortalRowState::kNotAnswering;
  else return false;
  const Text first = txt::Trim(lines[0]);
  std::optional<int64_t> portal = first.empty() ? std::nullopt : BoundedNumber(first, 100000);
  PortalRowState* state = portal ? TabPortalState(tab.number, int(*portal)) : nullptr;
  if (!state) {
    DropRecord("no such portal", record);
    return true;
  }
  // The end of a portal's search keeps the fault that ended it.
  const bool faulted = *state != PortalRowState::kNone && *state != PortalRowState::kSearching &&
                       *state != PortalRowState::kFinished;
  if (next != PortalRowState::kFinished || !faulted) *state = next;
  TestDumpLine("vm.log", u"portalstate " + first + u" " + kind + (fault.empty() ? Text() : u" " + fault));
  DrawTabCaptions(&tab);
  return true;
}

// A search manager that ended without a word about some portal (it was ended, or such a
// portal's plug-in never got to search): those rows search no more. Looked at twice a second.
void SettleEndedSearch(VmTab& tab, SearchRecord& search, int64_t now) {
  static int64_t lastLook = 0;
  if (now - lastLook < 500 && now >= lastLook) return;
  lastLook = now;
  if (search.process.pid > 0 && sys::IsRunning(search.process)) return;
  if (!search.resultsEdit || xwin::TextLength(search.resultsEdit) > 0) return;
  bool changed = false;
  for (PortalRowState& state : tab.portalStates) {
    if (state != PortalRowState::kSearching) continue;
    state = PortalRowState::kFinished;
    changed = true;
  }
  if (changed) DrawTabCaptions(&tab);
}

}  // namespace

bool TakeSearchResult() {
  VideoManager& vm = VM();
  int64_t now = ClockMilliseconds();
  if (vm.intakePause && (now - vm.intakePause >= 1200 || vm.results.empty())) vm.intakePause = 0;
  if (vm.intakePause || vm.playState == 2) return false;
  VmTab* tab = CurrentTab();
  if (!tab || tab->search < 0 || size_t(tab->search) >= vm.searches.size()) return false;
  size_t shown = size_t(std::count_if(vm.results.begin(), vm.results.end(),
                                      [&](const VmResult& r) { return r.tab == vm.currentTab; }));
  if (shown >= 3000) return false;
  // Between 1,000 and 3,000 tiles only while the user looks at the program.
  if (shown >= 1000 && !vm.mainFocus) return false;
  SearchRecord& s = vm.searches[size_t(tab->search)];
  if (!s.resultsEdit || xwin::TextLength(s.resultsEdit) == 0) {
    SettleEndedSearch(*tab, s, now);
    return false;
  }
  Text record = xwin::TakeText(s.resultsEdit);
  if (TakePortalNews(*tab, record)) return true;
  VmResult r;
  if (!ParseResultRecord(record, r)) return true;
  int* count = TabPortalCount(tab->number, r.portal);
  if (!count) {
    DropRecord("no such portal", record);
    return true;
  }
  if (vm.resultLimit && *count >= 100) return true;
  r.tab = vm.currentTab;
  r.resultIndex = (*count)++;
  PortalRowState* state = TabPortalState(tab->number, r.portal);
  // Results after a fault: a later page came after all, and the portal searches on.
  if (*state != PortalRowState::kSearching && *state != PortalRowState::kFinished) {
    *state = PortalRowState::kSearching;
    DrawTabCaptions(tab);
  } else {
    wall::DrawPortalCaption(r.portal, *count, *state, SearchedOffline(*tab));
  }
  r.created = now;
  r.serial = ++vm.resultSerial;
  vm.results.push_back(std::move(r));
  vm.redraw = true;
  DumpResults();
  return true;
}

void DispatchVideoManagerCommand(const Text& word, const Text& arg) {
  VideoManager& vm = VM();
  const Text fs(1, kFieldSeparator);
  ui::NotePlayTimeCommand(word, arg);
  if (word == u"search") {
    vm.searchText = arg;
    if (VmTab* t = CurrentTab()) t->searchText = arg;
    // Each search shows its rows from the top, where the first row's label stands whole. That
    // place depends on the wall's height: a search that comes before the wall's first frame
    // (one named at the program's start) measures it at the window's size, not at the default.
    if (wall::Wall().view == 0) {
      wall::TakeWindowSize();
      wall::ShowRowsFromTop();
    }
    StartSearchManager();
    vm.redraw = true;
  } else if (word == u"DWindowID") {
    vm.downloadManagerWindow = xwin::WindowId(txt::Val(arg));
  } else if (word == u"stopsearching") {
    if (VmTab* t = CurrentTab(); t && t->search >= 0) {
      DropSearch(t->search);
      t->search = -1;
      // Stopped, not failed: the rows keep their counts and say that the user stopped them.
      for (PortalRowState& state : t->portalStates)
        if (state == PortalRowState::kSearching) state = PortalRowState::kStopped;
      DrawTabCaptions(t);
    }
  } else if (word == u"setsettings") {
    ApplySettingsText(arg);
  } else if (word == u"setlanguages") {
    ApplyLanguageList(arg);
    vm.redraw = true;
  } else if (word == u"setlanguage") {
    ApplyLanguageRecord(arg);
    ui::RenderManagerTexts();
  } else if (word == u"directxfail") {
    ui::RebuildAfterScreenLoss();
  } else if (word == u"focus" || word == u"nofocus") {
    vm.mainFocus = word == u"focus";
  } else if (word == u"end") {
    vm.quit = true;
  } else if (word == u"setvideoresolution") {
    vm.videoWidth = txt::Val(txt::StringField(arg, 1, fs));
    vm.videoHeight = txt::Val(txt::StringField(arg, 2, fs));
    vm.videoSizeKnown = true;
    vm.redraw = true;
  } else if (word == u"showclipinfos" || word == u"hideclipinfos") {
    vm.clipInfos = word == u"showclipinfos";
  } else if (word == u"nextvideo") {
    vm.nextVideoRequest = ClockMilliseconds();
  } else if (word == u"stopplayview" || word == u"playingfailed") {
    if (vm.playState) LeavePlayView();
    if (word == u"playingfailed") {
      vm.nextVideoRequest = ClockMilliseconds();
      wall::AbandonTilePlay();
      // The main process says why, in the user's language.
      ui::ShowPlayNotice(arg);
    }
  } else if (word == u"createtab") {
    VmTab t;
    t.number = TabNumber(arg);
    if (t.number <= 0 || FindTab(t.number)) return;
    vm.tabs.push_back(t);
    vm.currentTab = t.number;
    vm.searchText.clear();
    // The new tab has searched nothing yet: its rows' captions show no count.
    DrawTabCaptions(&vm.tabs.back());
    vm.redraw = true;
  } else if (word == u"login") {
    wall::TakePortalLogin(txt::StringField(arg, 1, fs), txt::StringField(arg, 2, fs), txt::StringField(arg, 3, fs));
  } else if (word == u"closetab") {
    int n = TabNumber(arg);
    for (auto it = vm.tabs.begin(); it != vm.tabs.end(); ++it) {
      if (it->number != n) continue;
      if (it->search >= 0) DropSearch(it->search);
      vm.tabs.erase(it);
      ForgetTabResults(n);
      // The tab's pictures, textures and records were many blocks spread over the arenas of the
      // threads that fetched and decoded them; freed, they would stay with this process for
      // good, so its size would only ever grow with the searches of a long session.
      malloc_trim(0);
      break;
    }
    if (vm.currentTab == n) {
      vm.currentTab = 0;
      DrawTabCaptions(nullptr);
    }
    DumpResults();
    vm.redraw = true;
  } else if (word == u"selecttab") {
    if (vm.playState) LeavePlayView();
    if (VmTab* t = FindTab(TabNumber(arg))) {
      vm.currentTab = t->number;
      vm.searchText = t->searchText;
    }
    DrawTabCaptions(CurrentTab());
    vm.redraw = true;
  } else if (word == u"showplaylist") {
    ui::ShowPlaylistCommand(arg);
  } else if (word == u"hideplaylist") {
    ui::HidePlaylistWindow();
  } else if (word == u"PlayerLeftClick") {
    if (vm.playState == 2) OpenPlayingItemLinks();
  } else if (word == u"pause" || word == u"resume") {
    vm.paused = word == u"pause";
    TestDumpLine("vm.log", Text(word));
    // The main window takes the keyboard while the wall stands still for it.
    if (vm.paused && vm.launch.mainWindow) xwin::Activate(vm.launch.mainWindow);
  } else if (word == u"startfullscreen" || word == u"stopfullscreen") {
    vm.paused = vm.fullScreen = word == u"startfullscreen";
  } else if (word == u"settings" || word == u"about") {
    tabs::SaveMyVideos(State().dataFolder);
    ui::ShowSettingsPage(word == u"settings");
    ui::ShowAboutPage(word == u"about");
    vm.redraw = true;
  } else if (word == u"onlinevideos" || word == u"myvideos") {
    if (word == u"onlinevideos") tabs::SaveMyVideos(State().dataFolder);
    ui::ShowSettingsPage(false);
    ui::ShowAboutPage(false);
    wall::StartViewTurn(180);
    wall::SwapViewMode(word == u"myvideos" ? 1 : 0);
    wall::RebuildWallList();
    wall::Wall().redraw = 1;
    vm.redraw = true;
  } else if (tabs::DispatchMyVideosCommand(State().dataFolder, word, arg, vm.window)) {
    vm.redraw = true;
  } else if (wall::TakeWallCommand(word, arg)) {
    vm.redraw = true;
  }
  // Every other word belongs to the views, which take it over; unknown words are ignored.
}

void DispatchVideoManagerText(View text) {
  for (const ParsedCommand& c : SplitCommands(text)) {
    DispatchVideoManagerCommand(c.word, c.argument);
    if (VM().quit) break;
  }
}

int RunVideoManager(const std::vector<Text>& args) {
  VideoManager& vm = VM();
  ProcessState& s = State();
  // 1, 2.
  vm.launch = ReadVideoManagerArguments(args);
  if (!xwin::IsWindow(vm.launch.childHostPanel)) return 0;
  vm.userName = txt::Trim(sys::GetEnv(u"USER")).substr(0, 1024);
  // 3. Our window, embedded into the panel.
  std::optional<xwin::Geometry> panel = xwin::GetGeometry(vm.launch.childHostPanel);
  vm.width = panel ? std::max(1, panel->width) : 1;
  vm.height = panel ? std::max(1, panel->height) : 1;
  if (!gui::OpenPlugWindow(kVmWindow, vm.launch.childHostPanel, vm.width, vm.height, gui::kWindowBorderless)) {
    FailStart(true);
  }
  gui::SetWindowColor(kVmWindow, vm.launch.background);
  vm.window = kVmWindow;
  vm.windowId = gui::WindowID(kVmWindow);
  Channel().pumpEvents = [] { ProcessPendingEvents(20); };
  // The advert feed of the first language is fetched while the start goes on.
  if (!BrowserSession() && s.browserSession) SetBrowserSession(s.browserSession);
  SyncDisplay();
  // 4. The screen, as large as the largest desktop and at least 2,000 square.
  ReadDesktopMetrics();
  int sw = std::max(2000, DesktopMetrics().width) + 20, sh = std::max(2000, DesktopMetrics().height) + 20;
  if (!screen::OpenScreen(vm.windowId, sw, sh)) {
    bool opened = false;
    for (int side = 2000; side > 600; side -= 100) {
      if (screen::OpenScreen(vm.windowId, side, side)) {
        opened = true;
        break;
      }
      SleepMs(1);
    }
    if (!opened) FailStart(true);
  }
  // 5.
  gui::EnableWindowDrop(kVmWindow, true, true);
  gui::OpenWindow(kMenuWindow, 0, 0, 0, 0, u"MenuWindow", gui::kWindowInvisible | gui::kWindowBorderless);
  g_listFont = gfx::LoadFont(gfx::kAny, u"Arial", 10);
  g_titleFont = gfx::LoadFont(gfx::kAny, u"Arial", 14, gfx::kFontBold);
  // 6. Ending here would only make the main process start us again and again: without a
  // readable portal list the wall runs without portal rows, and says why.
  if (!wall::LoadWallPortals(vm.launch.pluginList, s.dataFolder))
    std::fprintf(stderr, "vidrella: the portal list %s could not be read; the wall shows no portals\n",
                 txt::N(vm.launch.pluginList).c_str());
  // 7. The channel controls of the main window.
  FoundControls found = FindChannelControls(vm.launch.childHostPanel);
  if (found.skinName.empty()) FailStart(false);
  vm.skinName = found.skinName;
  // The wall and the pages take their pictures from the skin the main window shows.
  wall::Wall().skin.background = vm.launch.background;
  if (skin::LoadDialogSkin(vm.skinName)) vm.skinName = skin::Dialog().name;
  ui::CreateManagerSprites();
  // 8. Our window for the main process, then its first word, which must be the language.
  ProcessPendingEvents();
  WritePanelReply(vm.launch.childHostPanel, txt::Str(int64_t(vm.windowId)));
  Text afterLanguage;
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeWaitMs);
    bool got = false;
    while (!got) {
      if (std::chrono::steady_clock::now() >= end || !xwin::IsWindow(vm.launch.childHostPanel)) EndProgram(0);
      Text text = ReceiveCommand(1);
      if (text.empty()) {
        SleepMs(1);
        ProcessPendingEvents(20);
        continue;
      }
      std::vector<ParsedCommand> cmds = SplitCommands(text);
      for (size_t i = 0; i < cmds.size(); ++i) {
        if (!got) {
          if (cmds[i].word != u"setlanguage") continue;  // nothing is taken before the language
          ApplyLanguageRecord(cmds[i].argument);
          got = true;
          continue;
        }
        afterLanguage += cmds[i].word + Text(1, kWordSeparator) + cmds[i].argument + Text(1, kRecordSeparator);
      }
    }
  }
  // 9. Data, the categories, then "ready" once the main process has cleared our first word.
  tabs::LoadMyVideos(s.dataFolder);
  // Without a display the user's data is still saved, as at "end" (only once it is read: a
  // save before would write an empty list over the file).
  xwin::OnDisplayLost([] { EndVideoManager(); });
  SendCategoryList(tabs::CategoryNames());
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeWaitMs);
    while (xwin::TextLength(vm.launch.childHostPanel) != 0) {
      if (std::chrono::steady_clock::now() >= end || !xwin::IsWindow(vm.launch.childHostPanel)) EndProgram(0);
      SleepMs(1);
      ProcessPendingEvents(20);
    }
  }
  WritePanelReply(vm.launch.childHostPanel, u"ready");
  TestDumpLine("vm.log", u"ready");
  tabs::TellKeptFavourites();
  // 10.
  sys::CallByName<void>(s.grabberLibrary, "Init", vm.launch.pluginList.c_str());
  sys::CallByName<void>(s.grabberLibrary, "InitSides", s.browserSession);
  wall::SendPortalLogins();
  if (!afterLanguage.empty()) DispatchVideoManagerText(afterLanguage);

  wall::InstallVideoWall();
  wall::Wall().adverts = &Feed().ads;
  wall::Wall().random100 = [] { return sys::Random(10000) / 100.0; };
  int64_t lastDraw = 0, lastLook = 0;
  int64_t lastActivity = 0;
  unsigned long long eventsNoted = 0;
  while (!vm.quit) {
    // Asked from outside to end: as at "end".
    if (sys::EndRequested()) {
      vm.quit = true;
      break;
    }
    // The wait ends at the first event of the display (a move of the pointer or a key anywhere
    // included); once nothing has happened for a while, passes come less often.
    gui::WaitForDisplay(ClockMilliseconds() - lastActivity >= kRestAfterMs ? kRestWaitMs : kPassWaitMs);
    HandleWindowEvents(gui::WindowEvent());
    int64_t now = ClockMilliseconds();
    // A running search counts only while its results come in (they come with events) or its
    // pictures load: one held at its result limit waits for the user like the rest of us.
    bool active = xwin::EventsNoted() != eventsNoted || vm.playState != 0 || vm.intakePause != 0 ||
                  wall::PreviewWorkersRunning();
    eventsNoted = xwin::EventsNoted();
    // A few results per pass keep the window responsive while a search floods in.
    for (int i = 0; i < 8 && TakeSearchResult(); ++i) active = true;
    NoteCurrentSearch();
    AdvertWork();
    ui::UpdatePlaylistPanel();
    // The main process's records come with an event (its control's properties are watched).
    static xwin::ReadMark commandMark;
    if (now - vm.lastCommandPoll > kCommandPollMs && xwin::ReadAgain(commandMark)) {
      vm.lastCommandPoll = now;
      Text text = ReceiveCommand(1);
      if (!text.empty()) {
        DispatchVideoManagerText(text);
        active = true;
      }
    }
    if (now - lastLook > kLookMs) {
      lastLook = now;
      // The main process has gone without saying "end". No one raises this process from its
      // idle priority for its end now, and on a busy machine that would starve the saving of
      // the user's data.
      if (!vm.quit && !xwin::IsWindow(vm.launch.mainWindow)) {
        vm.quit = true;
        sys::RaiseToNormalPriority(sys::CurrentProcessId());
      }
      for (SearchRecord& r : vm.searches) {
        if (r.process.pid > 0 && !r.process.ended) sys::IsRunning(r.process);
      }
      ForgetEndedSearches();
    }
    if ((vm.redraw && now - lastDraw > 30) || now - lastDraw > 1000) {
      vm.redraw = false;
      lastDraw = now;
      ui::SettingsPagePass();
      ui::FocusCaptionPass();
      if (DrawVideoManagerFrame) DrawVideoManagerFrame();
      else DefaultFrame();
      ++vm.frames;
      // Sending the whole window to the display costs both processes more than the pass
      // itself: an unchanged frame goes again only after the toolkit painted over it. Every
      // paint of the toolkit's passes through the window's draw handler, which notes it, so a
      // still wall sends nothing at all.
      const bool exposed = gui::TakeWindowExposed(kVmWindow);
      if (screen::BackBufferTouched()) active = true;
      if (screen::BackBufferTouched() || exposed) {
        screen::FlipBuffers();
        ++vm.framesShown;
      }
    }
    if (active) lastActivity = now;
  }
  return EndVideoManager() ? 0 : kVideoManagerUnsaved;
}

}  // namespace v2
