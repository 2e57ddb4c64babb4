#include "vidrella1/app/main_loop.h"

#include "platform/gui/gui.h"
#include "platform/gui/read_mark.h"
#include "platform/gui/xwin.h"
#include "vidrella1/app/language_choice.h"
#include "vidrella1/app/media_services.h"
#include "vidrella1/app/quit.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/menus/menu_commands.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella1/ui/myvideos/entry_drag.h"
#include "vidrella1/ui/player/play_job_windows.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/window/command_buttons.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/window/system_utils.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v1 {

namespace {

constexpr int kMaxEventsPerPass = 100;

bool VideoFileName(View path) {
  const Text low = txt::LCase(path);
  return txt::EndsWith(low, u".flv") || txt::EndsWith(low, u".mp4") || txt::EndsWith(low, u".mov");
}

constexpr int64_t kFocusKeepMs = 3000;
// Windows come and go in numbers while programs start (this one among them): the titles are
// looked through at most this often.
constexpr int64_t kDownloadManagerLookMs = 250;
// At rest the loop waits for the display: the user, a later start's hand-over and the player
// windows' answers come as events.
constexpr int kRestAfterMs = 500;
constexpr int kRestWaitMs = 1000;
constexpr int64_t kSettingsLookMs = 250;

void PassTiming() {
  Program& p = P();
  p.passCounter += 1;
  const int64_t now = sys::ElapsedMilliseconds();
  const int64_t last = now - p.passClock;
  p.passClock = now;
  p.smoothedPassTime = SmoothPassTime(p.smoothedPassTime, last);
  p.rate = PassRate(last);
  if (now - p.step30 > 30) {
    p.step30 = now;
    p.pageStartsThisPass = 0;
    p.decodeStartsThisPass = 0;
  }
}

// The pointer over the main window's favourites page while it shows.
bool OverFavouritesList() {
  const MainWindow& m = Main();
  const int page = m.pages[kTabMyVideos];
  if (m.currentMainTab != kTabMyVideos || !page || !gui::IsGadget(page) || !gui::IsWindow(m.window)) return false;
  const int x = gui::DesktopMouseX() - gui::WindowX(m.window) - gui::GadgetX(page);
  const int y = gui::DesktopMouseY() - gui::WindowY(m.window) - gui::GadgetY(page);
  return x >= 0 && y >= 0 && x < gui::GadgetWidth(page) && y < gui::GadgetHeight(page);
}

void HandleDrop(const QueuedEvent& e) {
  if (e.dropKind == gui::kDropText && !txt::Trim(e.droppedText).empty()) QueueVideoUrl(e.droppedText, 1);
  if (e.dropKind != gui::kDropFiles) return;
  PlayerWindow* player = FindPlayerWindow(e.window);
  const bool onFavourites = !player && e.window == P().mainWindow && OverFavouritesList();
  int row = 0;
  if (player) {
    row = PlaylistDropRow(*player, gui::DesktopMouseX() - gui::WindowX(player->window),
                          gui::DesktopMouseY() - gui::WindowY(player->window));
    if (row == 0) return;
  }
  for (const Text& path : txt::Split(e.droppedFiles, u"\n")) {
    if (!VideoFileName(path) || !sys::FileExists(path)) continue;
    if (player) {
      InsertIntoPlaylist(*player, row++, path);
      continue;
    }
    RequestLocalFile(path);
    // Dropped on the favourites list the file is kept in the current category as well.
    if (onFavourites) {
      AddLocalFileEntry(path, u"", Favs().currentCategory, 1);
    }
  }
}

}  // namespace

bool AcceptReturn(const QueuedEvent& e) {
  Program& p = P();
  if (e.event != gui::kEventMenu || e.menuItem != 0 || e.window != p.mainWindow) return true;
  // A held Return repeats its key: only the first press of a hold counts.
  if (p.returnHandled) return false;
  p.returnHandled = 1;
  return true;
}

HandOver ParseHandOver(View text) {
  HandOver h;
  for (const Text& line : txt::Split(text, u"\n")) {
    const long mark = txt::FindString(line, u"\x01");
    if (mark > 0) h.terms.push_back(txt::Mid(line, mark + 1));
    else if (txt::Trim(line).empty()) continue;
    // The other generation hands a later start's text over as it is, without the search
    // mark: only a line that names a video or an existing file is a file.
    else if (VideoFileName(txt::Trim(line)) || sys::FileExists(line)) h.files.push_back(line);
    else h.terms.push_back(txt::Trim(line));
  }
  return h;
}

void TakeHandOver() {
  Program& p = P();
  // The flag comes with an event (the window's properties are watched).
  static xwin::ReadMark mark;
  if (!p.messageWindow || !xwin::ReadAgain(mark, xwin::kUntilAnEvent, p.messageWindow) ||
      xwin::GetUserData(p.messageWindow) != kInstanceHandOver)
    return;
  // Idle again before the text is taken: a start that appends its text after the take raises
  // the flag anew and is taken on a later round, where clearing after the take would leave its
  // text waiting for some other start.
  xwin::SetUserData(p.messageWindow, kInstanceIdle);
  const Text text = xwin::TakeText(p.messageEdit);
  v2::TestDumpLine("v1-events.txt", u"handover " + txt::ReplaceString(txt::ReplaceString(text, u"\n", u"|"), u"\x01", u"^"));
  HandOver h = ParseHandOver(text);
  for (const Text& file : h.files) RequestLocalFile(file);
  // A flag without any text still brings the window forward with a new tab.
  if (h.files.empty() && h.terms.empty()) h.terms.push_back(Text());
  for (const Text& term : h.terms) {
    if (!p.tabs.empty()) ShowSearchTab(p.tabs.front().get());
    ShowNewSearchTab(txt::Trim(term).empty() ? Text() : term);
    if (!txt::Trim(term).empty()) {
      gui::SetGadgetText(Main().searchField, term);
      // Started here and not on a later pass: a second term handed over with this one opens
      // its own tab before then, and each tab searches its own term.
      SearchAllPortals(txt::Trim(term), true);
    }
    LayoutSearchTabs();
  }
  if (!h.terms.empty() && p.mainWindow) {
    if (gui::WindowMinimized(p.mainWindow)) gui::RestoreWindow(p.mainWindow);
    gui::SetActiveWindow(p.mainWindow);
  }
}

double SmoothPassTime(double smoothed, int64_t lastMs) { return (smoothed * 5 + static_cast<double>(lastMs)) / 6; }

double PassRate(int64_t lastMs) { return lastMs > 0 ? 1000.0 / static_cast<double>(lastMs) : 1000.0; }

namespace {

// The download manager's window as last asked: -1 gone (or none asked yet), 0 hidden, 1 shown.
struct ManagerWindowSeen {
  xwin::WindowId window = 0;
  unsigned long long changes = 0;
  int shown = -1;
};

ManagerWindowSeen& ManagerSeen() {
  static ManagerWindowSeen s;
  return s;
}

// Its map state and its end come as events (the window is watched on the connection that
// watches the windows at the top): the server is asked again only after one came. False once the
// window is gone.
bool ReadManagerWindow(xwin::WindowId w) {
  ManagerWindowSeen& s = ManagerSeen();
  const unsigned long long changes = xwin::WindowStateChanges(w);
  if (w != s.window || changes != s.changes) {
    s.window = w;
    s.changes = changes;
    const auto geometry = xwin::GetGeometry(w);
    s.shown = geometry ? (geometry->mapped ? 1 : 0) : -1;
  }
  return s.shown >= 0;
}

}  // namespace

void WatchDownloadManager() {
  Program& p = P();
  // The child hands its work on and ends; collected here, it never stays behind as a zombie.
  if (p.downloadManager.pid > 0 && !p.downloadManager.ended && p.passCounter % 15 == 1)
    sys::IsRunning(p.downloadManager);
  static bool goneNoted = false;
  if (!goneNoted && (p.downloadManager.pid <= 0 || p.downloadManager.ended)) {
    goneNoted = true;
    v2::TestDumpLine("v1-events.txt", u"downloadmanager gone");
  }
  if (p.downloadManagerWindow && ReadManagerWindow(p.downloadManagerWindow)) return;
  // Finding it means reading every top-level window's title: looked for again only once a
  // window at the top appeared or changed its title or user data, whether the child we started
  // brings it or one started some other way.
  static unsigned long long titlesLooked = ~0ull;
  static int64_t lastLook = -kDownloadManagerLookMs;
  const int64_t now = sys::ElapsedMilliseconds();
  if (now - lastLook < kDownloadManagerLookMs) return;
  const unsigned long long titles = xwin::TopLevelTitleChanges();
  if (titles == titlesLooked) return;
  titlesLooked = titles;
  lastLook = now;
  p.downloadManagerWindow = v2::FindDownloadManagerWindow();
  if (p.downloadManagerWindow)
    v2::SendClipManagerCommand(u"sticky\x01" + txt::Str(p.settings.playersOnTop ? 1 : 0));
}

void ShowDownloadManagerState() {
  Program& p = P();
  const int button = MainButtons().downloadManager;
  if (!button || !p.downloadManagerWindow || !ReadManagerWindow(p.downloadManagerWindow)) return;
  const int shown = ManagerSeen().shown;
  if (GetControlValue(button) != shown) SetControlValue(button, shown);
}

uint64_t FocusPresses() { return xwin::ButtonPresses(1) + xwin::ButtonPresses(2) + xwin::ButtonPresses(3); }

void KeepFocus() {
  Program& p = P();
  if (!p.focusKeeping || !p.mainWindow) return;
  // Any press the user made ends it, one into a text field as well (the field takes the press
  // itself, and the pass may not see the button down).
  if (p.leftButton || p.rightButton || FocusPresses() != p.focusKeepPresses ||
      sys::ElapsedMilliseconds() - p.focusClock > kFocusKeepMs) {
    p.focusKeeping = 0;
    v2::TestDumpLine("v1-events.txt", u"focus kept no longer");
    return;
  }
  const int field = Main().searchField;
  if (gui::GetActiveWindow() != p.mainWindow || (field && gui::GetActiveGadget() != field)) {
    gui::SetActiveWindow(p.mainWindow);
    if (field) gui::SetActiveGadget(field);
  }
}

void WatchWorkArea() {
  Program& p = P();
  if (!gui::Initialised()) return;
  static gui::Rect lastDesk{-1, -1, -1, -1};
  static ScreenRect lastWork{-1, -1, -1, -1};
  const gui::Rect desk = gui::DesktopRect(0);
  GetTaskbarInfo();
  const ScreenRect work = CurrentWorkArea();
  const bool changed = desk.x != lastDesk.x || desk.y != lastDesk.y || desk.width != lastDesk.width ||
                       desk.height != lastDesk.height || !(work == lastWork);
  const bool first = lastDesk.width < 0;
  lastDesk = desk;
  lastWork = work;
  if (!changed || first) return;
  // Maximised windows follow the new work area.
  for (auto& w : p.players)
    if (w->maximized && gui::IsWindow(w->window)) TogglePlayerWindowMaximized(*w);
  if (p.mainWindow && Main().maximized) ToggleMainWindowMaximized();
}

void WatchPlayerArrival() {
  Program& p = P();
  if (!p.settings.clipPreviewSuspended || p.preview.flashReady.load() != 1) return;
  p.settings.clipPreviewSuspended = 0;
  p.settings.showClipPreview = 1;
  const int box = Main().boxes.showClipPreview;
  if (box && gui::IsGadget(box)) {
    gui::SetGadgetState(box, 1);
    gui::DisableGadget(box, false);
  }
  sys::Delay(10);
}

void AskAboutMissingPlayer() {
  Program& p = P();
  if (p.flashFailed == 1) {
    p.flashFailed = 2;  // asked once per run
    if (SkinQuestionBox(kMainWindowTitle, T("VDL_Plugin_missing") + u"\n" + T("VDL_Download_Plugin"), 4) == 6) {
      FlashMissingWindow();
      if (SkinQuestionBox(kMainWindowTitle, T("VDL_new_Plugin_restart"), 4) == 6) QuitProgram(1);
    }
    if (p.mainWindow) gui::SetActiveWindow(p.mainWindow);
  }
  // A window whose player could not be made can never show its clip: it is given up and its
  // job fails, instead of standing there empty.
  std::vector<PlayerWindow*> failed;
  for (auto& w : p.players)
    if (w->flashCreated == -2) failed.push_back(w.get());
  for (PlayerWindow* w : failed) {
    if (w->job) w->job->failed = 1;
    ClosePlayerWindow(w);
    sys::Delay(10);
  }
}

// A change is written when it happens, so that nothing the user did waits for the quit. The
// settings change by many ways, so they are compared instead: by the clock, not by passes,
// since a loop at rest takes a second a pass; a window dragged about is written a few times a
// second, not at every pass.
void SaveChanges() {
  if (Favs().changed) SaveFavourites();
  static int64_t lastLook = 0;
  const int64_t now = sys::ElapsedMilliseconds();
  if (now - lastLook < kSettingsLookMs && now >= lastLook) return;
  lastLook = now;
  SaveChangedSettings();
}

void TellAboutFavouritesFile() {
  FavouritesState& f = Favs();
  if (!P().setAsideFiles.empty()) {
    const Text text = v2::lang::SetAsideText(P().setAsideFiles);
    P().setAsideFiles.clear();
    v2::TestDumpLine("v1-events.txt", u"notice " + txt::ReplaceString(text, u"\n", u" "));
    SkinQuestionBox(T("VDL_Settings"), text, 0, P().mainWindow);
    v2::TestDumpLine("v1-events.txt", u"notice closed");
  }
  while (!f.notices.empty()) {
    const Text text = f.notices.front();
    f.notices.erase(f.notices.begin());
    v2::TestDumpLine("v1-events.txt", u"notice " + txt::ReplaceString(text, u"\n", u" "));
    SkinQuestionBox(T("VDL_Favorites"), text, 0, P().mainWindow);
    v2::TestDumpLine("v1-events.txt", u"notice closed");
  }
}

void WatchAlwaysOnTop() {
  Program& p = P();
  const int box = Main().boxes.alwaysOnTop;
  if (!p.mainWindow || !box || !gui::IsGadget(box)) return;
  const uint8_t on = gui::GetGadgetState(box) ? 1 : 0;
  if (on == p.settings.playersOnTop) return;
  p.settings.playersOnTop = on;
  for (auto& w : p.players)
    if (gui::IsWindow(w->window)) gui::StickyWindow(w->window, on != 0);
  v2::SendClipManagerCommand(u"sticky\x01" + txt::Str(on));
}

void HandlePreviewMouse(int message) {
  Program& p = P();
  ResultItem* item = Hover().item;
  if (p.settings.showClipPreview != 1 || !item || !p.previewWindow || !gui::IsWindow(p.previewWindow)) return;
  const int32_t status = item->status.load();
  if (message == gui::kEventLeftDown) {
    if (Drag().phase != 0 || Main().currentMainTab > kTabMyVideos) return;
    // The preview stands 4 pixels into its tile: the copy that follows the pointer starts
    // where the tile stands.
    RecordPendingDrag(item, p.previewWindow, gui::WindowX(p.previewWindow) - 4, gui::WindowY(p.previewWindow) - 4,
                      gui::DesktopMouseX(), gui::DesktopMouseY());
    for (auto& e : Favs().entries)
      if (static_cast<ResultItem*>(e.get()) == item) Drag().entry = e.get();
  } else if (message == gui::kEventLeftDouble) {
    if (status == kSourceLocal) PlayDoubleClicked(item, 0, 0, 0, true);
    else if (status == kSourceWeb) PlayDoubleClicked(item, 1, 0, 1, true);
    else if (status >= 0) PlayDoubleClicked(item, 1, 1, 1, true);
    HideHoverWindow();
    InvalidateAllResultItems();
  } else if (message == gui::kEventRightDown) {
    ShowItemMenu(item, -1, p.mainWindow);
  }
}

namespace {

struct PreviewPresses {
  std::vector<std::pair<int, uint32_t>> left;  // event and the press's time, in order
  bool haveLast = false;
  uint32_t lastLeft = 0;
  bool menuAsked = false;
  // The last left press on the hovered tile itself: the preview comes up over the tile a moment
  // after the pointer rests there, often between the two presses of a double click.
  bool tileNoted = false;
  int tileGadget = 0, tileX = 0, tileY = 0;
  uint32_t tilePress = 0;
};

PreviewPresses& NotedPresses() {
  static PreviewPresses n;
  return n;
}

}  // namespace

void NotePreviewPress(int window, int event, int data, int gadget, int x, int y) {
  Program& p = P();
  PreviewPresses& n = NotedPresses();
  if (window && window == p.mainWindow && event == gui::kEventLeftDown) {
    // Which tile it hit is asked only when the preview's press comes: the hover may be taken
    // up after the press, in the same pass.
    n.tileNoted = gadget > 0;
    n.tileGadget = gadget;
    n.tileX = x;
    n.tileY = y;
    n.tilePress = static_cast<uint32_t>(data);
    return;
  }
  if (!window || window != p.previewWindow) return;
  if (event == gui::kEventLeftDown || event == gui::kEventLeftDouble)
    n.left.emplace_back(event, static_cast<uint32_t>(data));
  else if (event == gui::kEventRightDown)
    n.menuAsked = true;
}

void WatchPreviewMouse() {
  Program& p = P();
  PreviewPresses& n = NotedPresses();
  std::vector<std::pair<int, uint32_t>> left;
  left.swap(n.left);
  const int w = p.previewWindow;
  const bool shown = w && gui::IsWindow(w) && gui::WindowVisible(w) && Hover().item;
  if (!shown) {
    n.menuAsked = false;
    n.haveLast = false;
    return;
  }
  // Two presses are a double click by the times the server gave them, not by when a pass saw
  // them: a busy pass comes late.
  for (const auto& [event, time] : left) {
    // The first press of the pair may have gone to the tile before the preview covered it.
    const HoverState& h = Hover();
    const bool onTile = n.tileNoted && n.tileGadget == h.gadget && n.tileX >= h.x && n.tileX < h.x + 108 &&
                        n.tileY >= h.y && n.tileY < h.y + 103;
    const bool afterTile = !n.haveLast && onTile && time - n.tilePress <= static_cast<uint32_t>(kPreviewDoubleClickMs);
    const bool second = event == gui::kEventLeftDouble || afterTile ||
                        (n.haveLast && time - n.lastLeft <= static_cast<uint32_t>(kPreviewDoubleClickMs));
    n.tileNoted = false;
    n.haveLast = !second;
    n.lastLeft = time;
    HandlePreviewMouse(second ? gui::kEventLeftDouble : gui::kEventLeftDown);
    if (second) break;
  }
  // The menu opens when the right button is let go, as a desktop's context menus do: a menu
  // opened on the press closes again at a release that comes later than a moment.
  if (n.menuAsked && !p.rightButton) {
    n.menuAsked = false;
    HandlePreviewMouse(gui::kEventRightDown);
  }
}

namespace {

// Work the loop moves on from pass to pass: threads whose results it takes, starts it holds
// back, animations it steps, and held buttons that repeat.
bool WorkInHand() {
  Program& p = P();
  // Keeping the focus on the search field is no work of its own: a focus taken away comes as
  // an event of the display, which ends the rest at once.
  if (p.leftButton || p.rightButton || Drag().phase != 0) return true;
  // A search held back at the result limit (or behind an enlarged view, or the intake pause)
  // moves on only when the user acts, and the user's acts end the rest at once.
  if (SearchThreadsMovingOn() > 0 || p.runningPageDownloads.load() > 0 ||
      p.runningDecodes.load() > 0 || ResolversRunning())
    return true;
  if (p.backgroundFinishFlag.load() || p.gridRedraw.load()) return true;
  for (auto& portal : p.portals)
    if (portal->pendingStart != 0 || portal->redraw.load()) return true;
  for (auto& job : p.jobs) {
    // An advert before the clip counts its seconds down in the player's info bar.
    const int32_t state = job->state.load();
    if ((state >= 1 && state <= 3) || job->advert) return true;
  }
  if (Hover().state == 2 || Overlay().flag != 0 || FadeRunning()) return true;
  const AdvertState& a = Adverts();
  const int feed = a.feed.state.load();
  if (a.previous != a.current || feed == 0 || feed == 1 || a.feed.pictureState.load() == 1) return true;
  const int32_t command = p.flash.command.load();
  if (command != 0 && command != -2) return true;
  // The category list scrolls while the pointer rests near its ends.
  static float lastScroll = 0.0f;
  const float scroll = Favs().categoryScroll;
  const bool scrolled = scroll != lastScroll;
  lastScroll = scroll;
  return scrolled;
}

// The first wait of the event collection is the loop's pause: longer at rest. True when the
// pause was long enough to stand for the collection's first wait (a rest waits for the display
// already, and one more wait after it would wake the program a second time for nothing).
bool FirstEventWait() {
  static gui::LoopRest rest(kRestAfterMs, kRestWaitMs);
  const int64_t before = sys::ElapsedMilliseconds();
  rest.Pause(!EventQueue().empty() || WorkInHand());
  return sys::ElapsedMilliseconds() - before >= kRestAfterMs / 50;
}

}  // namespace

void RunPass() {
  Program& p = P();
  // Asked from outside to end: the same way out as the close button, the user's data saved.
  if (sys::EndRequested()) QuitProgram(0);
  WatchDownloadManager();
  ShowDownloadManagerState();
  // In the background the loop gives the other programs a little more time.
  if (p.mainWindow && Sample().top != p.mainWindow) sys::Delay(1);
  PassTiming();
  if (!v2::KeyIsDown(0xff0d)) p.returnHandled = 0;
  SamplePass();
  if (p.passCounter % 15 == 1) {
    WatchPlayerArrival();
    TakeHandOver();
    WatchWorkArea();
  }

  // Event collection: the first wait 1 ms (longer at rest), then at most 100 events.
  const bool waited = FirstEventWait();
  for (int i = 0; i < kMaxEventsPerPass; ++i) {
    int event = gui::WaitWindowEvent(i == 0 && waited ? 0 : 1);
    if (event == 0) break;
    QueueWindowEvent(event);
  }
  std::vector<QueuedEvent> events;
  events.swap(EventQueue());
  // The field a click gave the keyboard, and whether the same click activated the main window.
  int tookFocus = 0;
  bool activated = false;
  bool pressedOnButtons = false;
  int pressedControl = 0;
  for (const QueuedEvent& e : events) {
    NotePreviewPress(e.window, e.event, e.data, e.gadget, e.x, e.y);
    if (!gui::IsWindow(e.window)) continue;
    if (!AcceptReturn(e)) continue;
    HandleMainWindowEvent(e.window, e.event, e.type, e.gadget, e.x, e.y);
    HandlePlayerWindowEvent(e.window, e.event, e.type, e.gadget, e.x, e.y);
    if (e.event == gui::kEventLeftDown || (e.event == gui::kEventGadget && (e.type == 0 || e.type == 2))) {
      p.leftButton = 1;
      // The user acted: a click shorter than a pass is over before the flag is read again,
      // and the focus must not be taken back from where it went.
      p.focusKeeping = 0;
    }
    // The players carry picture buttons too: a click on one that is over before the pass looks
    // at the button is known by its press event alone.
    if ((e.window == p.mainWindow || FindPlayerWindow(e.window)) &&
        (e.event == gui::kEventLeftDown || e.event == gui::kEventLeftDouble)) {
      pressedOnButtons = true;
      pressedControl = e.gadget;
    }
    // A field that takes the keyboard was put there by the user, whether or not the press was
    // seen: a click into a text field is no gadget click.
    if (e.event == gui::kEventGadget && e.type != gui::kTypeFocus && v2::TestDumpEnabled() && *SettingsBoxKey(e.gadget))
      v2::TestDumpLine("v1-events.txt", u"option " + txt::FromUtf8(SettingsBoxKey(e.gadget)) + u" " +
                                            txt::Str(int64_t(gui::GetGadgetState(e.gadget))));
    if (e.event == gui::kEventGadget && e.type == gui::kTypeFocus) {
      tookFocus = e.gadget != Main().searchField ? e.gadget : 0;
      if (tookFocus) p.focusKeeping = 0;
    }
    if (e.event == gui::kEventSizeOrActivate && e.type == gui::kTypeActivate)
      activated = true;
    if (e.event == gui::kEventDrop) HandleDrop(e);
    if (e.event == gui::kEventWheel && e.window == p.mainWindow) ScrollResultsByWheel(e.data);
    // A click, a double click or a key that moves the selection picks the row.
    if (e.event == gui::kEventGadget && Main().languageList && e.gadget == Main().languageList &&
        (e.type == gui::kTypeLeftClick || e.type == gui::kTypeLeftDoubleClick || e.type == gui::kTypeChange))
      SelectLanguageRow(gui::GetGadgetState(e.gadget));
    if (e.event == gui::kEventMenu && e.menuItem == 1001 && e.window != p.mainWindow)
      HandleMainWindowEvent(p.mainWindow, e.event, e.type, 1001, 0, 0);
    if (e.event == gui::kEventMenu && e.menuItem == 1002) {
      for (auto& w : p.players)
        if (w->window == gui::GetActiveWindow()) {
          if (w->maximized) UpdatePlayerWindow(*w);
          else TogglePlayerWindowMaximized(*w);
          break;
        }
    }
  }
  // Activation gives the main search field the keyboard. A click into another field of an
  // inactive window activates it as well, and the widget layer reports the activation after the
  // click had moved the focus: the field clicked keeps it, as where activation comes first.
  if (activated && tookFocus && gui::IsGadget(tookFocus) && gui::GetActiveGadget() != tookFocus)
    gui::SetActiveGadget(tookFocus);
  p.previousLeftButton = p.leftButton;
  p.leftButton = gui::MouseButtonDown(1) ? 1 : 0;
  p.rightButton = gui::MouseButtonDown(2) ? 1 : 0;
  WatchPreviewMouse();
  EntryDragStep();
  if (!p.players.empty()) UpdateHoveredPlaylistRows(gui::DesktopMouseX(), gui::DesktopMouseY());
  if (p.mainWindow) CommandButtonPass(pressedOnButtons, pressedControl);
  // After the pass's events: a press the user began, or a field that took the keyboard, ends the
  // keeping before it could pull the keyboard away from under the press.
  KeepFocus();

  WatchAlwaysOnTop();
  RunPendingStarts();
  // Results are taken at full speed only while the user can see them come in.
  const bool resultsInView =
      p.mainWindow && gui::GetActiveWindow() == p.mainWindow && Main().currentMainTab == kTabOnline;
  if (TakeSearchResults(resultsInView)) UpdateResultsHeader();
  UpdateCategoryPanel();
  BackgroundFinishStep();
  // Left searches' items would otherwise stay for the whole run, and every merge walks them.
  if (p.passCounter % 50 == 25) FreeDeadItems({Overlay().item, Drag().item, Menus().target, Main().enlargedHover});
  ProcessPlayJobs();
  AskAboutMissingPlayer();
  SaveChanges();
  TellAboutFavouritesFile();
  MediaPass();
  StartVisiblePreviewLoads();
  ResultAreaStep();
  HoverPreviewStep(300);
  StepPreviewOverlay(p.smoothedPassTime);
  RedrawChangedStrips();
}

void RunMainLoop() {
  // A later start's hand-over then wakes a loop at rest.
  xwin::WatchProperties(P().messageWindow);
  for (;;) RunPass();
}

}  // namespace v1
