#include "vidrella2/app/child_processes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/gui/gui.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/search_manager.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/app/startup.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/dialogs/dialogs.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/skin/tiled_background.h"
#include "vidrella2/ui/wall/wall_portals.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Text Num(uint64_t v) { return txt::Str(int64_t(v)); }

void SendStartSettings() {
  const ProgramSettings& s = Main().settings;
  SendSetSettings(s.resultLimit, s.option3dA, s.value3d, s.hdSearchMode, s.option3dB);
}

int64_t g_lastAttempt = -1000000;
int g_failedStarts = 0;

// A video manager that dies during every start is not started again and again: after a few
// attempts the user learns why the window shows no videos.
bool StartFailed() {
  if (++g_failedStarts < kVideoManagerStartAttempts) return false;
  const Text text =
      txt::ReplaceString(lang::NoticeText("VDL_Video_List_Failed"), u"<count>", txt::Str(int64_t(g_failedStarts)));
  std::fprintf(stderr, "vidrella: %s\n", txt::ToUtf8(text).c_str());
  TestDumpLine("main.log", u"videomanager given up");
  MainDispatcher& d = TheDispatcher();
  if (d.hooks.tellUser)
    d.hooks.tellUser(lang::LocalString("VDL_Online_Videos", lang::EnglishDefault("VDL_Online_Videos")), text);
  return false;
}

}  // namespace

bool VideoManagerRunning() {
  MainProcess& m = Main();
  return m.videoManager.pid > 0 && sys::IsRunning(m.videoManager);
}

namespace {

// A start of the video manager runs alongside the main loop: the loop looks at the reply slot
// once a pass instead of waiting for it, so the window shows and answers meanwhile.
struct VideoManagerStart {
  int stage = 0;  // 0 none; 1 waiting for its window's number; 2 waiting for "ready"
  int afterRestart = 0;
  xwin::WindowId window = 0;
  PanelReplyWatch watch;
};
VideoManagerStart g_start;

// Only a child that does no work at all is given up; a slow one is waited for.
int64_t ChildWork() { return sys::ActiveMilliseconds(Main().videoManager.pid); }

void FinishVideoManagerStart() {
  MainProcess& m = Main();
  CommandChannel& ch = Channel();
  const int afterRestart = g_start.afterRestart;
  g_start.stage = 0;
  ch.videoManagerWindow = g_start.window;
  sys::LowerToIdlePriority(m.videoManager.pid);
  g_failedStarts = 0;
  gui::HideGadget(kChildHostPanel, false);
  ch.lastStartTick = ClockMilliseconds();
  // What follows goes out before anything the loop sent during the start, as it did when
  // the loop waited for the start.
  ch.holdMainOutput = false;
  // Whatever page was asked of an earlier one, this video manager shows the wall.
  ForgetShownPage(TheDispatcher());
  if (afterRestart == 1) {
    // The new video manager shows the online section: so does the main window.
    if (TheDispatcher().section != kSectionOnline) SwitchMainSection(TheDispatcher(), kSectionOnline);
    ForgetAllTabs();
    AddTab(u"", true);
  }
  // The language list and the settings written before the first start were overwritten by
  // the channel's preparation, so each new video manager gets them now.
  lang::SendLanguageList();
  SendStartSettings();
  TestDumpLine("main.log", u"ready " + txt::Str(m.videoManager.pid) + u" " + Num(ch.videoManagerWindow) + u" " +
                               txt::Str(sys::ElapsedMilliseconds()));
  ReleaseHeldCommands();
  if (m.guiSettingsRead) {
    // A restart after a skin or language change comes back to the settings page it was left
    // from; only a running video manager can hear that.
    m.guiSettingsRead = false;
    SwitchMainSection(TheDispatcher(), kSectionSettings);
  }
}

void AbandonVideoManagerStart() {
  g_start.stage = 0;
  Channel().markersOut = false;
  Channel().heldRecords.clear();
  Channel().holdMainOutput = false;
}

}  // namespace

bool StartVideoManager(int afterRestart) {
  MainProcess& m = Main();
  CommandChannel& ch = Channel();
  if (g_start.stage != 0) return false;
  int64_t now = ClockMilliseconds();
  // The guard holds back restarts only: the clock starts near 0 with the process, so without
  // a previous start a tick of 0 would hold back the first start for a second.
  bool startedBefore = ch.lastStartTick != 0;
  if ((startedBefore && now - ch.lastStartTick < kRestartGuardMs) || now - g_lastAttempt < kRestartGuardMs) return false;
  if (g_failedStarts >= kVideoManagerStartAttempts) return false;
  g_lastAttempt = now;
  // A video manager whose window went away but that still runs is ended first.
  if (m.videoManager.pid > 0) {
    if (sys::IsRunning(m.videoManager)) sys::KillProcess(m.videoManager);
    sys::CloseProcess(m.videoManager);
    m.videoManager = {};
  }
  ch.videoManagerWindow = 0;
  // One that ended during an export cannot enable the main window again.
  if (gui::IsWindow(kMainWindow)) gui::DisableWindow(kMainWindow, false);
  PrepareChannelForStart(m.skinName);
  VideoManagerLaunch l;
  l.eventWindow = gui::WindowID(kEventWindow);
  l.mainWindow = gui::WindowID(kMainWindow);
  l.pluginList = State().pluginListName;
  l.childHostPanel = ch.childHostPanel;
  l.background = m.skinBackground;
  l.viewStateEdit = ch.mainViewStateEdit;
  l.playerWindow = gui::WindowID(kPlayerWindow);
  // The user waits for the window while the video manager starts: it runs at the program's
  // own priority until it is ready and only then goes down to idle, so a busy machine delays
  // its start no more than the main window's.
  m.videoManager = sys::Spawn(State().moduleFileName, VideoManagerArguments(l));
  TestDumpLine("main.log", u"vmstart " + txt::Str(m.videoManager.pid));
  ch.holdMainOutput = true;
  g_start = {};
  g_start.stage = 1;
  g_start.afterRestart = afterRestart;
  StartPanelReplyWatch(g_start.watch, kFirstReplyWaitMs, ChildWork, kStartWaitCapMs);
  return true;
}

bool VideoManagerStarting() { return g_start.stage != 0; }

void PollVideoManagerStart() {
  if (g_start.stage == 0) return;
  MainProcess& m = Main();
  CommandChannel& ch = Channel();
  Text reply;
  PanelReply r = PollPanelReply(g_start.watch, VideoManagerRunning, ChildWork, reply);
  if (r == PanelReply::kWaiting) return;
  if (g_start.stage == 1) {
    if (r == PanelReply::kNoAnswer) {
      // Died or hung before its first word: the loop tries again.
      std::fprintf(stderr, "vidrella: the video manager did not answer\n");
      if (VideoManagerRunning()) sys::KillProcess(m.videoManager);
      AbandonVideoManagerStart();
      StartFailed();
      return;
    }
    if (reply == u"failed") {
      AbandonVideoManagerStart();
      RunProgramDetached(u"plugins/" + State().programFileName);
      QuitProgram(0, 0);
    }
    ClearPanelReply();
    g_start.window = xwin::WindowId(txt::Val(reply));
    // The language is the first record the child takes; what the loop sent meanwhile follows
    // once it is ready.
    ch.holdMainOutput = false;
    lang::SendLanguageRecord();
    ch.holdMainOutput = true;
    g_start.stage = 2;
    StartPanelReplyWatch(g_start.watch, kReadyWaitMs, ChildWork, kStartWaitCapMs);
    return;
  }
  if (r == PanelReply::kAnswered) ClearPanelReply();
  if (r == PanelReply::kNoAnswer || reply != u"ready") {
    std::fprintf(stderr, "vidrella: the video manager did not get ready\n");
    if (!VideoManagerRunning()) {
      AbandonVideoManagerStart();
      StartFailed();
      return;
    }
  }
  FinishVideoManagerStart();
}

namespace {

// The video manager saves the favourites and the plug-in settings at "end" and then ends. It
// is waited for as long as it keeps working, so that a machine busy enough to starve it does
// not cost the user's data; one that does no work at all for kEndStillMs is given up (its
// workers' own end waits stay below that), and none is waited for beyond kEndCapMs. When it
// says it could not save, the user hears that those changes are lost.
constexpr int kEndStillMs = 8000, kEndCapMs = 60000;

void WaitForVideoManagerEnd() {
  MainProcess& m = Main();
  using Clock = std::chrono::steady_clock;
  auto now = Clock::now();
  const auto cap = now + std::chrono::milliseconds(kEndCapMs);
  auto still = now + std::chrono::milliseconds(kEndStillMs);
  int64_t work = ChildWork();
  while (VideoManagerRunning() && now < cap && now < still) {
    SleepMs(10);
    ProcessPendingEvents(20);
    now = Clock::now();
    if (const int64_t w = ChildWork(); w != work) {
      work = w;
      still = now + std::chrono::milliseconds(kEndStillMs);
    }
  }
  if (VideoManagerRunning()) {
    std::fprintf(stderr, "vidrella: the video manager did not end after \"end\"\n");
    return;
  }
  TestDumpLine("main.log", u"videomanager ended " + txt::Str(sys::ExitCode(m.videoManager).value_or(-1)));
  // An end asked from outside (a session that ends) has no one to answer a notice: the video
  // manager has written why to the error output.
  if (sys::ExitCode(m.videoManager) == kVideoManagerUnsaved && !sys::EndRequested())
    ui::SkinNotice(ui::LocalText("VDL_Favorites"), lang::NoticeText("VDL_Data_Lost", {{u"<file>", State().dataFolder}}));
}

}  // namespace

void SaveAtDisplayLoss() {
  MainProcess& m = Main();
  // Before the loop the settings may not have been read yet: nothing of this run to keep.
  if (m.startTime) settings::SaveSettings(State().dataFolder, m.settings);
  // The video manager meets the loss on its own connection and saves the user's data then:
  // this process waits for it rather than leave it behind half way.
  if (m.videoManager.pid > 0) sys::WaitForExit(m.videoManager, kEndCapMs);
}

void QuitProgram(int mode, int save) {
  MainProcess& m = Main();
  CommandChannel& ch = Channel();
  ProcessState& s = State();
  TestDumpLine("main.log", u"quit " + txt::Str(mode));
  // 1. A new instance must not find this one.
  if (m.messageWindow) xwin::SetTitle(m.messageWindow, u"");
  if (gui::IsWindow(kPlayerWindow)) gui::HideWindow(kPlayerWindow, true);
  SleepMs(1);
  // 2.
  if (gui::IsWindow(kMainWindow)) {
    gui::HideWindow(kMainWindow, true);
    ui::WindowPlacement place = ui::MainWindowPlacement(kMainWindow);
    // The window manager does not tell the plain window's place before maximising.
    if (!place.maximized || ui::MainFrame().window) {
      m.settings.window = {place.rect.x, place.rect.y, place.rect.width, place.rect.height};
      m.settings.restored = m.settings.window;
    }
    m.settings.maximized = place.maximized ? 1 : 0;
  }
  // 3. A video manager still in its start has nothing to save and cannot take "end" yet.
  if (VideoManagerStarting()) {
    if (VideoManagerRunning()) sys::KillProcess(m.videoManager);
    AbandonVideoManagerStart();
  }
  const bool endSent = ch.mainOutputEdit && xwin::IsWindow(ch.videoManagerWindow);
  if (endSent) {
    // It saves the user's data at "end"; at idle priority a busy machine may starve it for
    // seconds. Where the system lets this process, it gets its normal share back for that.
    sys::RaiseToNormalPriority(m.videoManager.pid);
    SendCommand(u"end\x01", 0);
  }
  // 4.
  if (mode == 2) {
    SendClipManagerCommand(ClipManagerRestartingRecord());
    ShowSplashWindow();
    settings::WriteGuiDat(s.dataFolder, u"1");
  }
  // 5.
  SleepMs(100);
  if (save) settings::SaveSettings(s.dataFolder, m.settings);
  // Before a new instance starts and reads the files, and while the windows that carry "end"
  // still exist.
  if (endSent) WaitForVideoManagerEnd();
  // 6.
  if (mode == 2) {
    DownloadChannel& dc = ClipManagerChannel();
    if (dc.managerWindow) {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (xwin::TextLength(dc.commandEdit) != 0 && std::chrono::steady_clock::now() < end) {
        SleepMs(1);
        ProcessPendingEvents(20);
      }
    }
    RunProgramDetached(m.restartProgram.empty() ? s.programPath : m.restartProgram);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    while (std::chrono::steady_clock::now() < end) {
      SleepMs(10);
      ProcessPendingEvents(50);
      if (xwin::FindTopLevel(kInstanceWindowTitle)) break;
    }
    CloseSplashWindow();
  } else if (mode == 1) {
    RunProgramDetached(s.programPath);
  }
  // 8, before the windows close: the player draws into one of them. A loop that does not
  // answer is left to the process's end rather than waited for.
  StopMainPlayerHost(3000);
  // 7.
  if (auto f = reinterpret_cast<int (*)(intptr_t)>(sys::LibrarySymbol(m.internetLibrary, "tinet_Shutdown"))) {
    f(intptr_t(gui::WindowID(kMainWindow)));
  }
  if (gui::IsWindow(kMainWindow)) gui::CloseWindow(kMainWindow);
  lang::UnloadLanguageLibrary();
  // 9. The video manager gets its time to save and end on its own.
  sys::CallByName<int>(m.internetLibrary, "tinet_Destroy");
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (std::chrono::steady_clock::now() < end && VideoManagerRunning()) SleepMs(10);
  // 10.
  if (VideoManagerRunning()) sys::KillProcess(m.videoManager);
  if (m.videoManager.pid > 0) sys::WaitForExit(m.videoManager, 2000);
  if (m.downloadManager.pid > 0) {
    if (sys::IsRunning(m.downloadManager)) sys::WaitForExit(m.downloadManager, 1000);
    sys::CloseProcess(m.downloadManager);
  }
  ui::FreeWindowShapes();
  EndProgram(0);
}

// --- search managers (video manager) ---------------------------------------------------------

void DropSearch(int index) {
  VideoManager& vm = VM();
  if (index < 0 || size_t(index) >= vm.searches.size()) return;
  SearchRecord& r = vm.searches[size_t(index)];
  // Without its results control the search manager ends by itself within its next round.
  if (r.resultsEdit) xwin::DestroyWindow(r.resultsEdit);
  if (r.limitEdit) xwin::DestroyWindow(r.limitEdit);
  r.resultsEdit = r.limitEdit = 0;
  sys::CloseProcess(r.process);
}

void StartSearchManager() {
  VideoManager& vm = VM();
  VmTab* tab = nullptr;
  for (VmTab& t : vm.tabs) {
    if (t.number == vm.currentTab) tab = &t;
  }
  if (!tab) return;
  if (tab->search >= 0) {
    DropSearch(tab->search);
    tab->search = -1;
  }
  // The tab's rows fill again from their start; the captions show no count until the new
  // search's first result of each portal, and say that each portal it asks is searching.
  tab->portalCounts.clear();
  tab->portalStates.clear();
  for (const auto& p : Portals().records) {
    if (!p || !p->Loaded() || !p->enabled) continue;
    if (PortalRowState* state = TabPortalState(tab->number, p->portalId)) *state = PortalRowState::kSearching;
  }
  SearchRecord r;
  r.serial = ++vm.searchCounter;
  r.resultsEdit = xwin::CreatePlainWindow(vm.windowId);
  r.limitEdit = xwin::CreatePlainWindow(vm.windowId);
  xwin::SetText(r.resultsEdit, u"");
  xwin::SetText(r.limitEdit, vm.resultLimit ? u"on" : u"");
  // Each record the search manager writes wakes the loop at rest.
  xwin::WatchProperties(r.resultsEdit);
  SearchManagerArgs l;
  l.pluginList = vm.launch.pluginList;
  l.searchText = tab->searchText;
  l.resultsEdit = r.resultsEdit;
  l.serial = r.serial;
  l.limitEdit = r.limitEdit;
  l.hdSearchMode = vm.hdSearchMode;
  // A portal switched off on the wall is not searched at all.
  l.enabledPortals = EnabledPortalsArgument(Portals().records);
  sys::SpawnOptions opts;
  opts.idlePriority = true;
  r.process = sys::Spawn(State().moduleFileName, BuildSearchManagerArguments(l), opts);
  TestDumpLine("vm.log", u"searchmanager " + txt::Str(r.process.pid) + u" " + txt::Str(r.serial) + u" " +
                             tab->searchText);
  vm.searches.push_back(std::move(r));
  tab->search = int(vm.searches.size()) - 1;
  DrawCurrentPortalCaptions();
}

}  // namespace v2
