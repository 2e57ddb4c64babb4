/*
 * Drives the program in endless passes. A pass collects window events into one shared queue, gives
 * them to the window handlers, polls the mouse buttons and then runs the background steps in a
 * fixed order. Events that QueueWindowEvent stored between passes are handled together with those
 * the pass collects itself. Text handed over by another instance is looked for on every fifteenth
 * pass.
 */
#include "vidrella1/core/main_loop.h"

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/category_list.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/quit.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/main_window.h"
#include "vidrella1/ui/player_window.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

constexpr int kMaxEventsPerPass = 100;

bool VideoFileName(View path) {
  const Text low = txt::LCase(path);
  return txt::EndsWith(low, u".flv") || txt::EndsWith(low, u".mp4") || txt::EndsWith(low, u".mov");
}

void PassTiming() {
  Program& p = P();
  p.passCounter += 1;
  const int64_t now = sys::ElapsedMilliseconds();
  const int64_t last = now - p.passClock;
  p.passClock = now;
  // The old mean counts five parts and the last pass one: 10 ms before and a pass of 40 ms give
  // (50 + 40) / 6 = 15 ms.
  p.smoothedPassTime = (p.smoothedPassTime * 5 + static_cast<double>(last)) / 6;
  p.rate = last > 0 ? 1000.0 / static_cast<double>(last) : 1000.0;
  // Despite their names the two counters start again only after more than 30 ms, so several short
  // passes can share one count.
  if (now - p.step30 > 30) {
    p.step30 = now;
    p.pageStartsThisPass = 0;
    p.decodeStartsThisPass = 0;
  }
}

void HandleDrop(const QueuedEvent& e) {
  if (e.dropKind == gui::kDropFiles) {
    for (const Text& path : txt::Split(e.droppedFiles, u"\n"))
      if (VideoFileName(path) && sys::FileExists(path)) RequestLocalFile(path);
  }
}

}  // namespace

std::vector<QueuedEvent>& EventQueue() {
  static std::vector<QueuedEvent> q;
  return q;
}

int QueueWindowEvent(int event) {
  if (event == 0) return 0;
  QueuedEvent e;
  // The gui calls describe the event taken last, so its values are copied before the next wait
  // replaces them.
  e.window = gui::EventWindow();
  e.gadget = gui::EventGadget();
  e.menuItem = e.gadget;
  e.event = event;
  e.data = gui::EventData();
  e.type = gui::EventType();
  e.x = gui::EventX();
  e.y = gui::EventY();
  if (event == gui::kEventDrop) {
    e.dropKind = gui::EventDropType();
    if (e.dropKind == gui::kDropFiles) e.droppedFiles = gui::EventDropFiles();
    if (e.dropKind == gui::kDropText) e.droppedText = gui::EventDropText();
  }
  EventQueue().push_back(std::move(e));
  return 0;
}

void TakeHandOver() {
  Program& p = P();
  if (!p.messageWindow || xwin::GetUserData(p.messageWindow) != kInstanceHandOver) return;
  const Text text = xwin::TakeText(p.messageEdit);
  v2::TestDumpLine("v1-events.txt", u"handover " + txt::ReplaceString(txt::ReplaceString(text, u"\n", u"|"), u"\x01", u"^"));
  // Without a U+0001 the text is a list of files, one per line up to the first empty one; with it,
  // the first line less those marks is a search term.
  if (txt::FindString(text, u"\x01") == 0) {
    for (const Text& field : txt::Split(text, u"\n")) {
      if (field.empty()) break;
      RequestLocalFile(field);
    }
  } else {
    const Text term = txt::ReplaceString(txt::StringField(text, 1, u"\n"), u"\x01", u"");
    if (!p.tabs.empty()) ShowSearchTab(p.tabs.front().get());
    OpenSearchTab(txt::Trim(term).empty() ? T("VDL_Unnamed") : term, 0, 0);
    ShowSearchTab(p.currentTab.load());
    if (gui::WindowMinimized(p.mainWindow)) gui::RestoreWindow(p.mainWindow);
    gui::SetActiveWindow(p.mainWindow);
    if (!txt::Trim(term).empty()) {
      gui::SetGadgetText(Main().searchField, term);
      for (auto& portal : p.portals)
        if (portal->host.enabled) gui::SetGadgetText(portal->searchField, term);
    }
    LayoutSearchTabs();
  }
  // Without this the next check would act on the hand-over again.
  xwin::SetUserData(p.messageWindow, kInstanceIdle);
}

void RunPass() {
  Program& p = P();
  if (p.mainWindow && gui::GetActiveWindow() != p.mainWindow) sys::Delay(1);
  PassTiming();
  if (p.passCounter % 15 == 1) TakeHandOver();

  // Event collection: the first wait 1 ms, then at most 100 events.
  sys::Delay(1);
  for (int i = 0; i < kMaxEventsPerPass; ++i) {
    int event = gui::WaitWindowEvent(1);
    if (event == 0) break;
    QueueWindowEvent(event);
  }
  std::vector<QueuedEvent> events;
  // Handlers that queue events add to the emptied shared queue, not to the list being walked;
  // those events wait for the next pass.
  events.swap(EventQueue());
  for (const QueuedEvent& e : events) {
    // An earlier event of this batch may have closed the window.
    if (!gui::IsWindow(e.window)) continue;
    HandleMainWindowEvent(e.window, e.event, e.type, e.gadget, e.x, e.y);
    HandlePlayerWindowEvent(e.window, e.event, e.type, e.gadget);
    if (e.event == gui::kEventLeftDown || (e.event == gui::kEventGadget && (e.type == 0 || e.type == 2)))
      p.leftButton = 1;
    if (e.event == gui::kEventDrop) HandleDrop(e);
    if (e.event == gui::kEventMenu && e.menuItem == 1001 && e.window != p.mainWindow)
      HandleMainWindowEvent(p.mainWindow, e.event, e.type, 1001, 0, 0);
  }
  // A click that ended before this poll is still seen: leftButton was set to 1 above, moves to
  // previousLeftButton, and the poll then gives 0.
  p.previousLeftButton = p.leftButton;
  p.leftButton = gui::MouseButtonDown(1) ? 1 : 0;
  p.rightButton = gui::MouseButtonDown(2) ? 1 : 0;

  RunPendingStarts();
  TakeSearchResults();
  UpdateCategoryPanel();
  BackgroundFinishStep();
  ProcessPlayJobs();
  StartVisiblePreviewLoads();
  RedrawChangedStrips();
}

void RunMainLoop() {
  for (;;) RunPass();
}

}  // namespace v1
