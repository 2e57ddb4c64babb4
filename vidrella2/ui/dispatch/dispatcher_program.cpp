// The dispatcher's hooks in the running program: the command channel, the main window and its
// player window, the program's libraries and the plain requesters of the widget layer.
#include <algorithm>
#include <cstdio>

#include "platform/gui/read_mark.h"
#include "platform/gui/gui.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/ui/dialogs/dialogs.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/frame/overview_strip.h"
#include "vidrella2/ui/frame/main_wall_work.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/tab_strip.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/player/player_host_thread.h"
#include "vidrella2/ui/player/player_page.h"
#include "vidrella2/ui/player/player_window.h"
#include "vidrella2/ui/frame/search_hint.h"
#include "vidrella2/ui/frame/skin_gadgets.h"
#include "platform/sys/sys.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

PlayerHostThread& PlayerHost() {
  static PlayerHostThread host;  // ended at exit, before the process goes
  return host;
}

// The player host's loop loads the player's library, and with it the media libraries under it:
// some 10 MB of this process that a program left at rest never needs. The loop starts when a
// clip may come (the first search, the first clip asked for), so that the library is there by
// the time the user picks one.
struct PendingPlayerHost {
  bool wanted = false;   // a usable player: the loop starts when asked for
  bool started = false;
  uint64_t window = 0;
};
PendingPlayerHost& PendingPlayer() {
  static PendingPlayerHost pending;
  return pending;
}

void PrepareMainPlayerHost(MainDispatcher& d) {
  PendingPlayerHost& pending = PendingPlayer();
  if (!pending.wanted || pending.started) return;
  pending.started = true;
  if (!StartFlashLoopThread(PlayerHost(), Main().flashLibrary, d.player.record, pending.window)) pending.wanted = false;
}

template <typename F>
F InternetFn(const char* name) {
  return reinterpret_cast<F>(sys::LibrarySymbol(Main().internetLibrary, name));
}

void SwitchLanguageNow(MainDispatcher& d, int index) {
  lang::SwitchLanguage(index);
  const lang::LanguageState& ls = lang::State();
  if (index >= 0 && index < static_cast<int>(ls.languages.size())) d.languageCode = ls.languages[index].id;
  lang::SendLanguageRecord();
  // The choice is kept with the settings written at quit.
  Main().settings.language = d.languageCode;
  // The main window shows the new language at once: the captions of the tabs and the section
  // buttons, the search field's hint, every region painted again.
  ui::CloseSkinWindows();
  if (auto f = InternetFn<int (*)(const char16_t*)>("tinet_SetProductLang")) f(d.languageCode.c_str());
}

// The strip shares the bottom bar with the player's seek track: it shows only with a wall
// section and while no clip is loading or playing, whichever changed last.
bool OverviewStripWanted(int section) {
  return (section == kSectionOnline || section == kSectionMyVideos) && TheDispatcher().player.st.playerState == 0;
}

void PlacePlayerWindowNow(int x, int y, int width, int height) {
  if (!gui::IsWindow(kPlayerWindow)) return;
  // The clip's place is measured in the video manager's window, which fills the host panel.
  const int host = gui::IsGadget(kChildHostPanel) ? kChildHostPanel : kScreenContainer;
  int left = gui::IsGadget(host) ? gui::GadgetX(host) : 0;
  int top = gui::IsGadget(host) ? gui::GadgetY(host) : 0;
  // With the clip information shown the tile's glow frames the player.
  const PlayerRect at = PlayerWindowPlace(left, top, {x, y, width, height}, TheDispatcher().clipInfos);
  gui::ResizeWindow(kPlayerWindow, at.x, at.y, std::max(1, at.width), std::max(1, at.height));
  // The picture is cut where the tile's frame is: at the wall's edges and under the playlist
  // panel, which lies over the wall but under this window.
  const PlayerRect wallRect{left, top, gui::IsGadget(host) ? gui::GadgetWidth(host) : 0,
                            gui::IsGadget(host) ? gui::GadgetHeight(host) : 0};
  const bool panel = ui::Buttons()[ui::kButtonPlaylist].marked;
  const int coverLeft = wallRect.x + wallRect.width - (panel ? ui::kPanelRightInset : 0);
  const PlayerRect shown =
      PlayerShownPart({at.x, at.y, std::max(1, at.width), std::max(1, at.height)}, wallRect, coverLeft);
  if (shown.x == 0 && shown.y == 0 && shown.width >= at.width && shown.height >= at.height) {
    gui::ClearWindowShape(kPlayerWindow);
  } else {
    gui::SetWindowShapeRect(kPlayerWindow, shown.x, shown.y, shown.width, shown.height);
  }
  gui::HideWindow(kPlayerWindow, false);
  // Above the video manager's window, which shares the main window.
  xwin::Raise(gui::WindowID(kPlayerWindow));
}

}  // namespace

MainDispatcher& TheDispatcher() {
  static MainDispatcher* d = new MainDispatcher;  // look-up threads may outlive the exit
  return *d;
}

void InstallMainDispatcher(MainDispatcher& d) {
  MainProcess& m = Main();
  ProcessState& s = State();
  DispatcherHooks& h = d.hooks;
  h.now = [] { return ClockMilliseconds(); };
  // The video manager's records come with an event (the control's properties are watched);
  // those held back during its start are read once the start's markers are gone.
  h.receive = [] {
    static xwin::ReadMark mark;
    return xwin::ReadAgain(mark, xwin::kUntilAnEvent, Channel().markersOut ? 1 : 0) ? ReceiveCommand(0) : Text();
  };
  h.send = [](View record) {
    SendCommand(record, 0);
    Text word = txt::StringField(record, 1, u"\u0001");
    if (word != u"ClipPlayTime") TestDumpLine("main.log", u"sent " + word + u" " + txt::StringField(record, 2, u"\u0001"));
  };
  h.sendClipManager = [](View record) { SendClipManagerCommand(record); };
  // The download manager counts while its process runs (it may still be opening its window)
  // or once its window is known and still there.
  h.downloadManagerRunning = [] {
    MainProcess& main = Main();
    const DownloadChannel& dc = ClipManagerChannel();
    if (dc.managerWindow && xwin::IsWindow(dc.managerWindow)) return true;
    return main.downloadManager.pid > 0 && !main.downloadManager.ended && sys::IsRunning(main.downloadManager);
  };
  h.tellUser = [](View title, View text) { ui::SkinNotice(title, text); };
  h.showSearchOrStop = [] { ui::ShowSearchOrStop(); };
  h.enableMainWindow = [](bool enable) {
    TestDumpLine("main.log", enable ? u"window enabled" : u"window disabled");
    gui::DisableWindow(kMainWindow, !enable);
  };
  gui::SetOpenerMissingReport([&s](View target) {
    TestDumpLine("main.log", u"missing opener");
    ui::SkinNotice(s.productTitle, gui::OpenerMissingText(target));
  });
  h.pumpEvents = [](int ms) {
    if (ms <= 0) ProcessPendingEvents();
    else SleepWithEvents(ms);
  };
  h.askText = [&s](View prompt) { return ui::SkinMessageBox(s.productTitle, prompt, u"", nullptr); };
  h.loginDialog = [](View name, View user, View password) { return ui::SkinLoginDialog(name, user, password); };
  h.quit = [](int mode, int save) { QuitMainProcess(mode, save); };
  h.confirmReset = [&s] {
    return ui::SkinConfirmDialog(s.productTitle, ui::LocalText("VDL_Reset_Vidrella_Settings") + u"?");
  };
  h.resetSettings = [&s] {
    bool ok = true;
    for (const char16_t* name : {u"settings.dat", u"settings3D.dat", u"guisettings.dat"}) {
      const Text path = s.dataFolder + name;
      if (sys::FileSize(path) >= 0 && !sys::DeleteFile(path)) {
        std::fprintf(stderr, "vidrella: could not remove %s\n", txt::ToUtf8(path).c_str());
        ok = false;
      }
    }
    TestDumpLine("main.log", ok ? u"settings reset" : u"settings reset failed");
    return ok;
  };
  h.settingsManager = [] {
    if (auto f = InternetFn<int (*)(intptr_t)>("tinet_StartInfoChannelsConfig")) f(intptr_t(gui::WindowID(kMainWindow)));
  };
  h.switchLanguage = [&d](int index) { SwitchLanguageNow(d, index); };
  // Only a skinned main window can take another skin.
  h.firstGenerationSkinName = [](View folder) {
    skin::SkinFile f;
    f.folder = skin::SkinFolder(u"v1", folder);
    if (!f.Open(f.folder + u"skin.ini")) return Text();
    f.Select(u"Skin");
    return txt::Trim(f.Value(u"Skin_name", u""));
  };
  h.applySkin = [](View skin) {
    if (!ui::MainFrame().window) return;
    ui::ApplySkinV2(skin);
    // The skin now shown is the one to save and to hand to a video manager started later.
    MainProcess& main = Main();
    if (skin::Main().name.empty()) return;
    main.skinName = skin::Main().name;
    main.skinBackground = uint32_t(skin::Main().background) & 0xFFFFFF;
    main.settings.skinVariant = main.skinName;
  };
  h.writeGuiSettings = [&s](const GuiSettings& g) { return settings::WriteGuiSettings(s.dataFolder, g); };
  h.mainWindowRect = [] {
    gui::Rect r = ui::MainWindowPlacement(kMainWindow).rect;
    return WindowRect{r.x, r.y, r.width, r.height};
  };
  h.restartIntoFirstGeneration = [] {
    Main().restartProgram = State().programFolder + u"plugins/" + State().programFileName;
    // Kept for the next start of this program, which hands over to the other one again.
    Main().settings.skinVariant = TheDispatcher().skinName;
  };
  h.mainWindowMaximized = [] { return ui::MainWindowPlacement(kMainWindow).maximized; };
  // A section change repaints the band under the header: the tab strip shows only with the
  // online videos, and the wall's position strip only with the two wall sections.
  h.showSection = [](int section, int) {
    ui::FrameState& fs = ui::Frame();
    fs.overviewStripFlag = OverviewStripWanted(section);
    // The content fill repaints over the preview field, which is painted again after it.
    fs.flags.frame = fs.flags.sectionButton = fs.flags.controlBar = fs.flags.overview = fs.flags.preview = true;
    ui::MainTabStrip().redraw = true;
  };
  // The wall's bar moved or the player changed: the bottom bar's pictures are painted again.
  h.requestRedraw = [] {
    ui::Frame().flags.overview = ui::Frame().flags.controlBar = ui::Frame().flags.preview = true;
  };
  ui::InstallOverviewStrip();
  h.searchFieldText = ui::SearchFieldText;
  h.showSearchText = ui::ShowSearchText;
  h.activateMainWindow = [] { ActivateMainWindow(kMainWindow, kSearchField); };
  h.placePlayerWindow = PlacePlayerWindowNow;
  h.hidePlayerWindow = [] {
    if (gui::IsWindow(kPlayerWindow)) gui::HideWindow(kPlayerWindow, true);
  };
  // The player's buttons in the bottom bar follow the clip.
  h.showPlayState = [](bool playing) { ui::ShowPlayState(playing); };
  h.enablePlayButton = [](bool enable) { ui::EnablePlayButton(enable); };
  h.enableInfoButton = [](bool enable) { ui::EnableInfoButton(enable); };
  h.enablePlayerControls = [&d](bool enable) { EnablePlayerControls(d, enable); };
  h.redrawPlayerBar = [] { ui::Frame().flags.controlBar = ui::Frame().flags.button = true; };
  // While a clip loads or plays the control bar takes the overview strip's place.
  h.showOverviewStrip = [](bool shown) {
    ui::Frame().overviewStripFlag = shown && OverviewStripWanted(TheDispatcher().section);
    ui::Frame().flags.controlBar = ui::Frame().flags.overview = true;
  };
  h.fullScreen = InFullScreen;
  ui::Frame().afterFrame = KeepPlayerWindowInFront;
  h.showFullScreenPlayer = ShowFullScreenPlayer;
  h.startStreamLookup = [&d] { StartLookupThread(d.player); };
  h.playerHostRunning = [] {
    const PendingPlayerHost& pending = PendingPlayer();
    return pending.wanted && (!pending.started || FlashLoopRunning(PlayerHost()));
  };
  h.preparePlayer = [&d] { PrepareMainPlayerHost(d); };

  d.settings = &m.settings;
  d.skinName = m.skinName;
  d.dataFolder = s.dataFolder;
  d.languageCode = lang::State().languageCode;
  d.languageIndex = lang::State().languageIndex;
  MainPlayer& p = d.player;
  p.st.programFolder = s.programFolder;
  p.st.volume = std::clamp<int>(m.settings.volume, 0, 100);
  TakeSettingsIntoPlayer(d);
  p.libs.session = s.browserSession;
  p.libs.getMovieFLV = s.getMovieFLV;
  p.libs.getMoviePositionFLV = s.getMoviePositionFLV;
  p.libs.getStreams = s.getStreams;

  PendingPlayerHost& pending = PendingPlayer();
  pending.window = gui::IsWindow(kPlayerWindow) ? gui::WindowID(kPlayerWindow) : 0;
  // Without a usable player (missing, too old, or declined at the start) no loop runs, and
  // every clip fails at once instead of waiting for a page that nobody plays.
  pending.wanted = m.flashAvailable && sys::LibrarySymbol(m.flashLibrary, "FlashLoop");
  if (m.flashAvailable && !pending.wanted)
    std::fprintf(stderr, "vidrella: the player host library or its FlashLoop is missing; clips cannot play\n");
  const bool running = pending.wanted;
  const uint64_t window = pending.window;
  TestDumpLine("main.log", u"dispatcher " + txt::Str(int64_t(Channel().mainInputEdit)) + u" " +
                               txt::Str(int64_t(window)) + (running ? u" player" : u" noplayer"));
}

bool StopMainPlayerHost(int timeoutMs) {
  if (!FlashLoopRunning(PlayerHost())) return true;
  bool ended = StopFlashLoopThread(PlayerHost(), timeoutMs);
  TestDumpLine("main.log", ended ? u"player ended" : u"player left running");
  return ended;
}

void RunMainDispatcher() {
  static bool installed = false;
  MainDispatcher& d = TheDispatcher();
  if (!installed) {
    installed = true;
    InstallMainDispatcher(d);
    // The video manager is mostly ready before the main loop's first pass, so a restart back
    // onto the settings page chose it before the hooks above existed.
    AskUnheardPage(d);
  }
  DispatchChildCommands(d);
  RunMainWallWork(d);
}

}  // namespace v2
