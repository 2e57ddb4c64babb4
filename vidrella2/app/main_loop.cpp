#include "vidrella2/app/main_loop.h"

#include <algorithm>

#include "platform/gui/read_mark.h"
#include "platform/gui/xwin.h"
#include "platform/screen/screen.h"
#include "platform/sys/sys.h"
#include "vidrella2/app/child_processes.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/app/startup.h"
#include "vidrella2/ui/menus/category_popup.h"
#include "vidrella2/ui/frame/device_check.h"
#include "vidrella2/ui/dialogs/dialogs.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/header_buttons.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/player/player_icons.h"
#include "vidrella2/ui/player/player_window.h"
#include "vidrella2/ui/frame/search_hint.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2 {

using txt::Text;
using txt::View;

void LayoutMainWindow(int width, int height);  // startup.cpp

std::vector<Text> SplitHandOverText(View text) {
  std::vector<Text> out;
  for (const Text& line : txt::Split(text, u"\n")) {
    Text t = txt::Trim(txt::Trim(line, u'\r'));
    if (!t.empty()) out.push_back(t);
  }
  return out;
}


namespace {

// At rest the loop waits for the display: the user anywhere, the video manager's records and
// its window going away, a later start's hand-over, a window at the top of the display that
// appears or changes its title all come as events. The rest's own rhythm serves the program's
// timers.
constexpr int kRestAfterMs = 500;
// Windows come and go in numbers while programs start (this one among them): the titles are
// looked through at most this often.
constexpr int64_t kDownloadManagerLookMs = 250;
constexpr int kRestWaitMs = 1000;

void FocusSearchField() {
  gui::SetActiveWindow(kMainWindow);
  gui::SetActiveGadget(kSearchField);
}

// The screen of the skinned frame is checked after the window in front changed; the plain
// window of a start without a skin has no screen to check.
void CheckMainScreen() {
  if (!ui::MainFrame().window) return;
  ui::DeviceFailHooks h;
  h.send = [](View record) { SendCommand(record, 0); };
  h.disableMainWindow = [](bool disable) { gui::DisableWindow(kMainWindow, disable); };
  h.reloadMainSkin = ui::ReloadMainSkin;
  h.managerConnected = [] {
    const xwin::WindowId vm = Channel().videoManagerWindow;
    return vm && xwin::IsWindow(vm);
  };
  h.endProgram = [] { EndProgram(0); };
  ui::ReportDirectXFail(TheDispatcher(), ui::MainDeviceCheck(), uint64_t(gui::GetActiveWindow()), ClockMilliseconds(), h);
}

// Step 3: the children, the download manager's window and the animation pace.
void EveryFifthPass() {
  MainProcess& m = Main();
  CommandChannel& ch = Channel();
  CheckMainScreen();
  // The first start runs from the main window's creation; this one replaces a video manager
  // that went away. Its window lives in our socket, whose watch of its children tells of the
  // window's end (and of the end of its process) by an event.
  static xwin::ReadMark managerMark;
  static bool managerWindowThere = false;
  if (xwin::ReadAgain(managerMark, xwin::kUntilAnEvent, ch.videoManagerWindow))
    managerWindowThere = xwin::IsWindow(ch.videoManagerWindow);
  if (!VideoManagerStarting() && !managerWindowThere) StartVideoManager(1);
  DownloadChannel& dc = ClipManagerChannel();
  // Finding it means reading the title of every top-level window: looked for again only once a
  // window at the top appeared or changed its title or user data, whether the program we
  // started opens it or one started some other way.
  static unsigned long long titlesLooked = ~0ull;
  static int64_t lastLook = -kDownloadManagerLookMs;
  const unsigned long long titles = dc.managerWindow == 0 ? xwin::TopLevelTitleChanges() : titlesLooked;
  if (dc.managerWindow == 0 && titles != titlesLooked && ClockMilliseconds() - lastLook >= kDownloadManagerLookMs) {
    titlesLooked = titles;
    lastLook = ClockMilliseconds();
    xwin::WindowId dm = FindDownloadManagerWindow();
    if (dm) {
      dc.managerWindow = dm;
      SendCommand(CommandRecordText(u"DWindowID", {txt::Str(int64_t(dm))}), 0);
      TestDumpLine("main.log", u"downloadmanager " + txt::Str(int64_t(dm)));
    }
  }
  int64_t now = ClockMilliseconds();
  m.speedFactor = std::clamp(NextSpeedFactor(m.speedFactor, now - m.lastClock), 0.1, 10.0);
  m.lastClock = now;
  // The download manager's reply comes with an event (the control's properties are watched).
  static xwin::ReadMark replyMark;
  if (xwin::ReadAgain(replyMark, xwin::kUntilAnEvent, dc.replyEdit) && TakeClipManagerReply())
    SendCommand(CommandRecordText(u"checkdownloadfavs"), 0);
  // A download manager that ended is reaped here, so it never stays behind as a zombie.
  if (m.downloadManager.pid > 0 && !m.downloadManager.ended) sys::IsRunning(m.downloadManager);
  static bool endNoted = false;
  if (m.downloadManager.pid > 0 && m.downloadManager.ended && !endNoted) {
    endNoted = true;
    TestDumpLine("main.log", u"ended downloadmanager");
  }
}

// Tabs and searches are records for the video manager: written before its handshake they
// would be overwritten by the start's markers, and its start resets the tabs anyway.
bool VideoManagerConnected() { return Channel().videoManagerWindow != 0; }

// Searches and new tabs show the results: a section other than the online one is left.
void ShowOnlineSection() {
  MainDispatcher& d = TheDispatcher();
  if (d.section != kSectionOnline) SwitchMainSection(d, kSectionOnline);
}

// Step 4: texts that later starts handed over. They wait in the message window until the
// video manager can take their tabs.
void TakeHandOver() {
  MainProcess& m = Main();
  if (!VideoManagerConnected()) return;
  // The flag comes with an event (the window's properties are watched).
  static xwin::ReadMark mark;
  if (!m.messageWindow || !xwin::ReadAgain(mark, xwin::kUntilAnEvent, m.messageWindow) ||
      xwin::GetUserData(m.messageWindow) != kInstanceHandOver)
    return;
  // Back to idle before the text is taken: a start that appends after the take raises the flag
  // again and is taken on a later pass. Clearing the flag after the take would drop the text
  // of a start that came between the two.
  xwin::SetUserData(m.messageWindow, kInstanceIdle);
  Text text = xwin::TakeText(m.messageEdit);
  std::vector<Text> lines = SplitHandOverText(text);
  TestDumpLine("main.log", u"handover " + txt::Str(int64_t(lines.size())));
  if (lines.empty()) {
    AddTab(u"", true);
    ShowOnlineSection();
  } else {
    // Each text becomes an open-tab request of its own, taken one per pass.
    for (Text& l : lines) m.pendingHandOvers.push_back(std::move(l));
  }
  gui::HideWindow(kMainWindow, false);
  FocusSearchField();
}

// Without a download manager there is no window to show: the user is told so instead.
void PressDownloadsButton() {
  if (!DownloadProgramReady(TheDispatcher(), false)) return;
  const bool shown = ToggleDownloadWindow();
  TestDumpLine("main.log", Text(u"downloadwindow ") + (shown ? u"showwindow" : u"hidewindow"));
}

void HandleEvent(int event, bool& endBatch) {
  if (HandlePlayerWindowEvent(TheDispatcher(), event)) {
    endBatch = true;
    return;
  }
  switch (event) {
    case gui::kEventClose:
      if (gui::EventWindow() == kMainWindow) QuitProgram(0, 1);
      break;
    case gui::kEventDrop: {
      Text t = gui::EventDropType() == gui::kDropFiles
                   ? txt::StringField(gui::EventDropFiles(), 1, u"\n")
                   : gui::EventDropText();
      t = txt::Trim(t);
      if (!t.empty()) TestDumpLine("main.log", u"dropped link " + t);
      if (!t.empty()) SendCommand(CommandRecordText(u"playvideo", {t}), 0);
      break;
    }
    case gui::kEventWheel:
      if (gui::EventWindow() == kMainWindow && !gui::WindowMinimized(kMainWindow)) {
        if (ui::TabStripTakesWheel(gui::EventX(), gui::EventY(), gui::EventWheelDelta())) break;
        SendCommand(CommandRecordText(u"scrollz", {txt::StrF(double(gui::EventWheelDelta()))}), 0);
      }
      break;
    case gui::kEventMenu:
      switch (gui::EventMenu()) {
        case kShortcutNewTab:
          if (!VideoManagerConnected()) break;
          AddTab(u"", true);
          ShowOnlineSection();
          FocusSearchField();
          break;
        case kShortcutReturn:
          if (gui::GetActiveGadget() == kSearchField) State().openTabKind = 1;
          break;
        case kShortcutHelp:
          ui::OpenHelp(TheDispatcher().section);
          break;
        default:
          break;
      }
      break;
    case gui::kEventGadget:
      if (gui::EventType() != gui::kTypeLeftClick) break;
      if (gui::EventGadget() == kSearchButton) State().openTabKind = 1;
      if (gui::EventGadget() == kStopButton) SendCommand(CommandRecordText(u"stopsearching"), 0);
      break;
    case gui::kEventSizeOrActivate:
      if (gui::EventWindow() == kMainWindow && gui::EventType() == gui::kTypeSize) {
        LayoutMainWindow(gui::WindowWidth(kMainWindow), gui::WindowHeight(kMainWindow));
      }
      break;
    default:
      break;
  }
}

// The search field keeps the keyboard during the first seconds, so that what the user types
// while the window comes up is not lost; a click on the window chooses where the keyboard goes
// instead, and taking it back afterwards would undo that choice.
void EndFocusKeeper() {
  MainProcess& m = Main();
  if (!m.startTime || m.focusKeeperOver) return;
  m.focusKeeperOver = true;
  TestDumpLine("main.log", u"focuskeeper over");
}

// The clicks on the window since the last look, before the keeper looks at the focus: a press
// comes before the change of focus it causes, so a window that lost the keyboard to a click
// has its press waiting here by then.
void ClicksEndFocusKeeper() {
  static gui::PressReader reader;
  for (gui::Press press; gui::NextPress(reader, press);)
    if (press.button == 1 && press.down && press.window == kMainWindow && !press.disabled) EndFocusKeeper();
}

// Presses on the skinned frame: its buttons, border zones and title strip, each at its place
// however short the click, and the second press of a double click on the title strip. A press
// that came while the window was disabled (a dialog or menu of it open) is not the frame's.
void TakeFramePresses() {
  static gui::PressReader reader;
  static gui::ClickPairing pairing;
  for (gui::Press press; gui::NextPress(reader, press);) {
    const bool twice = gui::PairClick(pairing, press);
    if (press.button != 1 || !press.down || !press.window) continue;
    if (press.window != kMainWindow || press.disabled || !ui::MainFrame().window) continue;
    const int x = press.x - gui::WindowX(kMainWindow), y = press.y - gui::WindowY(kMainWindow);
    if (twice && ui::MainFrameDoubleClick(x, y)) continue;
    const int hit = ui::MainFrameMouseDown(x, y, reader);
    if (hit == ui::kButtonClose) QuitProgram(0, 1);
    if (hit == ui::kButtonSearch) State().openTabKind = 1;
    if (hit == ui::kButtonClear) SendCommand(CommandRecordText(u"stopsearching"), 0);
    if (hit == ui::kButtonPlaylist) TogglePlaylistPanel(TheDispatcher());
    if (hit == ui::kButtonEnterUrl) ui::AskVideoAddress();
    if (hit == ui::kButtonManager) PressDownloadsButton();
    if (hit >= 0 && !ui::CategoryButtonClicked(TheDispatcher(), hit)) ui::PlayerButtonClicked(TheDispatcher(), hit);
  }
}

// The frame is painted when a painter has work. The screen draws on a connection of its own,
// so the toolkit's painting of the screen's window (mapped, uncovered, resized) wipes it: the
// last frame is shown again after that. Every such paint follows an exposure event of the
// window, so an unchanged frame is not sent again otherwise (a whole frame is several megabytes
// through the socket, and at rest the program's largest cost).
void KeepFrameShown() {
  if (!ui::MainFrame().window) return;
  const bool exposed = gui::TakeGadgetExposed(kScreenContainer);
  if (ui::Frame().flags.Any()) ui::RedrawAllViews();
  else if (exposed) screen::PresentScreen();
}

// Step 8: a tab for the request, then its search.
void OpenTabRequest() {
  ProcessState& s = State();
  MainProcess& m = Main();
  // The request stays until the video manager has said "ready".
  if (!VideoManagerConnected()) return;
  if (s.openTabKind == 0 && !m.pendingHandOvers.empty()) {
    s.openTabText = m.pendingHandOvers.front();
    m.pendingHandOvers.pop_front();
    s.openTabKind = 2;
  }
  if (s.openTabKind == 0) return;
  Text text;
  // The hint is no search text.
  if (s.openTabKind == 1) text = ui::SearchFieldText();
  else text = s.openTabText;
  // A later start's text opens its tab at the end of the strip, as its empty tab would.
  const bool atEnd = s.openTabKind == 2;
  s.openTabKind = 0;
  s.openTabText.clear();
  text = txt::Trim(text);
  SendCommand(CommandRecordText(u"stopplayview"), 0);
  // A field of blanks, or the hint, asks for nothing: no tab opens for it, and the current tab
  // shows its own text (or the hint) again.
  if (text.empty()) {
    SelectTab(m.currentTab, false);
    return;
  }
  // A search typed in a tab that holds one already opens its tab beside it.
  if (m.currentTab == 0 || m.currentTabUsed) AddTab(text, false, atEnd);
  // The tab keeps the text it searches for, and the field shows it.
  MainDispatcher& d = TheDispatcher();
  d.tabs[size_t(TabRecordIndex(d, m.currentTab))].searchText = text;
  SelectTab(m.currentTab, false);
  m.currentTabUsed = true;
  if (std::find(m.usedTabs.begin(), m.usedTabs.end(), m.currentTab) == m.usedTabs.end()) m.usedTabs.push_back(m.currentTab);
  ui::SetMainTabTitle(m.currentTab, text);
  TestDumpLine("main.log", u"search " + text);
  SendSearch(text);
  ShowOnlineSection();
}

void PauseAfterPass() {
  MainProcess& m = Main();
  static gui::LoopRest rest(kRestAfterMs, kRestWaitMs);
  rest.Pause(m.eventCounter > 0 || ui::Frame().flags.Any() || !m.pendingHandOvers.empty() || State().openTabKind != 0 ||
             TheDispatcher().player.st.playerState != 0 || VideoManagerStarting());
}

}  // namespace

void MainLoopPass() {
  MainProcess& m = Main();
  // Asked from outside to end: the same way out as the close button, the user's data saved.
  if (sys::EndRequested()) QuitProgram(0, 1);
  // 1. Keep the focus on the search field during the first seconds, unless the user clicked.
  if (!m.focusKeeperOver) ClicksEndFocusKeeper();
  if (m.startTime && m.passCounter > 0 && !m.focusKeeperOver && ClockMilliseconds() - m.startTime < 2500) {
    if (gui::GetActiveWindow() != kMainWindow || gui::GetActiveGadget() != kSearchField) FocusSearchField();
  } else if (m.startTime && ClockMilliseconds() - m.startTime >= 2500) {
    EndFocusKeeper();
  }
  // 2, 3.
  ++m.passCounter;
  if (m.passCounter % 5 == 0) EveryFifthPass();
  PollVideoManagerStart();
  // 4.
  TakeHandOver();
  // 7. At most six events per pass; a press ends the batch.
  m.eventCounter = 0;
  bool endBatch = false;
  while (m.eventCounter <= 5 && !endBatch) {
    int event = gui::WindowEvent();
    if (event == 0) break;
    HandleEvent(event, endBatch);
    ++m.eventCounter;
  }
  TakeFramePresses();
  TakePlayerWindowPresses(TheDispatcher());
  ui::UpdateTitleGadget();
  // 8, 10.
  OpenTabRequest();
  DispatchChildCommands();
  // After the video manager's start, for the same reason as its own notices.
  if (!m.setAsideFiles.empty() && VideoManagerConnected()) {
    const std::vector<Text> files = std::move(m.setAsideFiles);
    m.setAsideFiles.clear();
    if (TheDispatcher().hooks.tellUser) TheDispatcher().hooks.tellUser(ui::LocalText("VDL_Settings"), lang::SetAsideText(files));
  }
  ui::MainTabStripPass();
  ui::MainHeaderPass();
  ui::MainButtonsPass(std::clamp(m.speedFactor, 0.1, 10.0));
  // 11.
  KeepFrameShown();
  // 12.
  PauseAfterPass();
  // 13. The pointer shape over the frame's border zones, looked at every fifth pass.
  if (m.passCounter % 5 == 0 && ui::MainFrame().window && !gui::MouseButtonDown(1)) {
    ui::UpdateFrameCursor(gui::DesktopMouseX(), gui::DesktopMouseY());
  }
}

void RunMainLoop() {
  MainProcess& m = Main();
  m.passCounter = 0;
  m.eventCounter = 0;
  m.startTime = ClockMilliseconds();
  m.lastClock = m.startTime;
  FocusSearchField();
  // From here on what the user types reaches the search field (the fade-in before it may still
  // be running when the video manager is ready).
  TestDumpLine("main.log", u"loop");
  // The video manager says it is ready before it sends anything that opens a notice. The
  // reply slot is looked at again once its records are read (a look made earlier in the pass
  // can miss a "ready" written just before them), so the start is taken before the notice's
  // own loop could hold it up until answered.
  TheDispatcher().hooks.recordsArrived = [] {
    if (VideoManagerStarting()) PollVideoManagerStart();
  };
  using StartAllChecksFn = int (*)(intptr_t);
  auto check = reinterpret_cast<StartAllChecksFn>(sys::LibrarySymbol(m.internetLibrary, "tinet_StartAllChecks"));
  if (check) {
    int r = check(intptr_t(gui::WindowID(kMainWindow)));
    if (r == 1 || r == 7) QuitProgram(0, 1);
  }
  for (;;) MainLoopPass();
}

}  // namespace v2
