#include "vidrella2/app/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "platform/inet/browser_agent.h"
#include "platform/screen/screen.h"
#include "platform/sys/sys.h"
#include "vidrella2/app/child_processes.h"
#include "vidrella2/core/clock_utils.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/search_manager.h"
#include "vidrella2/core/plugin_settings.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/app/video_manager.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/skin/tiled_background.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

int g_splashImage = 0;

}  // namespace

void ShowSplashWindow() {
  if (gui::IsWindow(kSplashWindow)) {
    HideSplashWindow(false);
    return;
  }
  if (!g_splashImage) g_splashImage = MakeSplashImage(State().versionText);
  int w = gfx::ImageWidth(g_splashImage), h = gfx::ImageHeight(g_splashImage);
  if (!gui::OpenWindow(kSplashWindow, 0, 0, w, h, u"", gui::kWindowBorderless | gui::kWindowScreenCentred |
                                                           gui::kWindowNoTaskbar | gui::kWindowInvisible)) {
    return;
  }
  ui::SetWindowBackImage(kSplashWindow, g_splashImage);
  gui::DisableWindow(kSplashWindow, true);
  gui::HideWindow(kSplashWindow, false);
  ProcessPendingEvents();
}

void HideSplashWindow(bool hide) {
  if (gui::IsWindow(kSplashWindow)) gui::HideWindow(kSplashWindow, hide);
}

void CloseSplashWindow() {
  if (gui::IsWindow(kSplashWindow)) gui::CloseWindow(kSplashWindow);
}

// --- single instance -------------------------------------------------------------------------

bool HandOverToFirstInstance(View text) {
  xwin::WindowId first = xwin::FindTopLevel(kInstanceWindowTitle);
  if (!first) return false;
  int64_t value = xwin::GetUserData(first);
  if (value != kInstanceIdle && value != kInstanceHandOver) return false;
  xwin::Raise(first);
  ListChildWindows(first);
  const std::vector<xwin::WindowId>& children = ChildWindowList();
  // The text goes in before the flag: the first instance takes the text when it sees the
  // flag, so a text written after it would wait for the next hand-over. Texts of several
  // quick starts stay apart, one per line.
  Text t = txt::Trim(text);
  if (!children.empty() && !t.empty()) xwin::AppendText(children.front(), t, u"\n");
  xwin::SetUserData(first, kInstanceHandOver);
  return true;
}

void CreateMessageWindow() {
  // Plain X windows: the only child is the text control that later starts append to.
  xwin::WindowId top = xwin::CreatePlainWindow(0);
  xwin::WindowId edit = top ? xwin::CreatePlainWindow(top) : 0;
  xwin::SetText(edit, u"");
  xwin::SetTitle(top, kInstanceWindowTitle);
  xwin::SetUserData(top, kInstanceIdle);
  Main().messageWindow = top;
  Main().messageEdit = edit;
  // A later start's hand-over wakes the loop at rest.
  xwin::WatchProperties(top);
}

// --- main window -------------------------------------------------------------------------------

namespace {

constexpr int kTopStrip = 48;

int MakeButtonImage(View label) {
  int img = gfx::CreateImage(gfx::kAny, 96, 30, gfx::Rgb(150, 20, 20));
  if (!img || !gfx::StartDrawing(gfx::ImageOutput(img))) return img;
  gfx::OutlineBox(0, 0, 96, 30, gfx::Rgb(230, 230, 230));
  gfx::DrawingMode(gfx::kModeTransparent);
  gfx::DrawingFont(SplashBoldFont());
  int w = gfx::TextWidth(label), h = gfx::TextHeight(label);
  gfx::DrawText((96 - w) / 2, (30 - h) / 2, label, gfx::Rgb(255, 255, 255));
  gfx::StopDrawing();
  return img;
}

}  // namespace

void LayoutMainWindow(int width, int height) {
  if (ui::MainFrame().window) {
    ui::MainWindowResized(width, height);
    return;
  }
  width = std::max(width, 300);
  height = std::max(height, 200);
  gui::ResizeGadget(kSearchField, 10, 10, width - 230, 28);
  gui::ResizeGadget(kSearchButton, width - 212, 9, 96, 30);
  gui::ResizeGadget(kStopButton, width - 106, 9, 96, 30);
  gui::ResizeGadget(kChildHostPanel, 0, kTopStrip, width, height - kTopStrip);
}

void CreateMainWindow(int x, int y, int width, int height) {
  MainProcess& m = Main();
  LoadSplashFonts();
  // The skin decides between the skinned frame and the plain window; a skin that cannot be
  // read gives way to "red", and only without "red" does the plain window stay.
  Text skinned = skin::LoadMainSkin(m.skinName);
  if (!skinned.empty()) {
    m.skinName = skinned;
    // A name that named no skin of this generation is not kept for the next start.
    m.settings.skinVariant = skinned;
    m.skinBackground = uint32_t(skin::Main().background) & 0xFFFFFF;
  } else {
    std::fprintf(stderr, "vidrella: no skin can be read; the main window is shown without one\n");
  }
  gui::ResizeWindow(kMainWindow, x, y, width, height);
  gui::SetWindowColor(kMainWindow, m.skinBackground);
  gui::OpenWindow(kEventWindow, 0, 0, 0, 0, u"EventWindow",
                  gui::kWindowInvisible | gui::kWindowBorderless | gui::kWindowNoTaskbar);
  gui::UseGadgetList(kMainWindow);
  // On the skin's search field the edit has no frame of its own.
  gui::StringGadget(kSearchField, 10, 10, std::max(100, width - 230), 28, u"",
                    skinned.empty() ? 0u : unsigned(gui::kStringBorderless));
  if (skinned.empty()) {
    gui::ImageGadget(kSearchButton, width - 212, 9, 96, 30, MakeButtonImage(u"Search"));
    gui::ImageGadget(kStopButton, width - 106, 9, 96, 30, MakeButtonImage(u"Stop"));
  }
  gui::ContainerGadget(kChildHostPanel, 0, kTopStrip, width, std::max(1, height - kTopStrip),
                       gui::kContainerEmbed);
  gui::SetGadgetColor(kChildHostPanel, 0, m.skinBackground);
  // The channel controls live inside the panel, where the video manager looks for them.
  // Empty until each start of the video manager puts its markers in: the loop must not take
  // a marker for a command.
  gui::StringGadget(kMainInputEdit, 0, 0, 0, 0, u"");
  gui::StringGadget(kMainOutputEdit, 0, 0, 0, 0, u"");
  gui::StringGadget(kMainViewStateEdit, 0, 0, 0, 0, u"");
  for (int g : {kMainInputEdit, kMainOutputEdit, kMainViewStateEdit}) gui::HideGadget(g, true);
  gui::CloseGadgetList();
  gui::CloseGadgetList();

  CommandChannel& ch = Channel();
  ch.childHostPanel = gui::GadgetID(kChildHostPanel);
  ch.mainInputEdit = gui::GadgetID(kMainInputEdit);
  ch.mainOutputEdit = gui::GadgetID(kMainOutputEdit);
  ch.mainViewStateEdit = gui::GadgetID(kMainViewStateEdit);
  // What the video manager writes there wakes the loop at rest.
  for (xwin::WindowId w : {ch.mainInputEdit, ch.mainViewStateEdit}) xwin::WatchProperties(w);
  ch.pumpEvents = [] { ProcessPendingEvents(20); };

  gui::AddKeyboardShortcut(kMainWindow, 0xffbe, 0, kShortcutHelp);
  gui::AddKeyboardShortcut(kMainWindow, 't', gui::kModControl, kShortcutNewTab);
  gui::AddKeyboardShortcut(kMainWindow, 0xff0d, 0, kShortcutReturn);
  gui::AddKeyboardShortcut(kMainWindow, 0xff8d, 0, kShortcutReturn);
  gui::EnableWindowDrop(kMainWindow, true, true);

  if (skinned.empty()) {
    LayoutMainWindow(width, height);
    return;
  }
  // The frame draws its own title bar and borders.
  gui::SetWindowBorderless(kMainWindow, true);
  ui::MainFrameState& f = ui::MainFrame();
  f.themeLibrary = &m.themeLibrary;
  f.dispatchOnce = [] { RunMainDispatcher(); };
  f.tellManager = [](View word) { SendCommand(CommandRecordText(word), 0); };
  ui::CreateMainWindow(kMainWindow, kScreenContainer, kChildHostPanel, kSearchField, m.skinName, x, y, width, height);
}

// --- the program entry ---------------------------------------------------------------------------

namespace {

void EndNow() { EndProgram(0); }

// Deletes gui.dat, starts the first-generation program and ends.
bool FirstGenerationSkin(View programFolder, View name) {
  if (txt::Trim(name).empty() || name.find(u'/') != View::npos) return false;
  auto holds = [&](View generation) {
    return sys::FileSize(Text(programFolder) + u"skins/" + Text(generation) + u"/" + Text(name) + u"/skin.ini") > 0;
  };
  return holds(u"v1") && !holds(u"v2");
}

[[noreturn]] void FallBackToFirstGeneration(const char* reason) {
  std::fprintf(stderr, "vidrella: %s; starting the first-generation program\n", reason);
  settings::DeleteGuiDat(State().dataFolder);
  if (RunProgramDetached(u"plugins/" + State().programFileName)) EndProgram(0);
  std::fprintf(stderr, "vidrella: the first-generation program is missing from the program folder's plugins/\n");
  EndProgram(kStartFailedStatus);
}

void OpenSessions() {
  ProcessState& s = State();
  auto open = [](const Text& agent) -> InetHandle* {
    InetHandle* h = InetOpen(agent.c_str(), INET_ACCESS_PRECONFIG, nullptr);
    if (!h) h = InetOpen(agent.c_str(), INET_ACCESS_DIRECT, nullptr);
    if (!h) h = InetOpen(agent.c_str(), INET_ACCESS_PROXY, u"....");
    return h;
  };
  s.browserSession = open(s.browserAgent);
  s.stSession = open(u"Mozilla/4.0 (compatible; ST)");
}

void BindLibraries() {
  ProcessState& s = State();
  s.grabberLibrary = sys::OpenLibrary(u"plugins/snitvane.dll");
  s.getMovieFLV = reinterpret_cast<SnitvaneGetMovieFLVFn>(sys::LibrarySymbol(s.grabberLibrary, "GetMovieFLV"));
  s.getMovieFLVQuality =
      reinterpret_cast<SnitvaneGetMovieFLVQualityFn>(sys::LibrarySymbol(s.grabberLibrary, "GetMovieFLVQuality"));
  s.getMoviePositionFLV =
      reinterpret_cast<SnitvaneGetMoviePositionFLVFn>(sys::LibrarySymbol(s.grabberLibrary, "GetMoviePositionFLV"));
  s.getVideoInfos = reinterpret_cast<SnitvaneGetVideoInfosFn>(sys::LibrarySymbol(s.grabberLibrary, "GetVideoInfos"));
  s.streamLibrary = sys::OpenLibrary(u"plugins/torvex.dll");
  s.getStreams = reinterpret_cast<GetStreamsFn>(sys::LibrarySymbol(s.streamLibrary, "GetStreams"));
}

void ChooseStartLanguage() {
  MainProcess& m = Main();
  Text code = m.settings.language;
  if (txt::Trim(code).empty()) code = settings::DefaultLanguageCode();
  lang::SelectLanguage(code);
  m.settings.language = lang::State().languageCode;
}

settings::DesktopLayout CurrentDesktops() {
  settings::DesktopLayout d;
  int n = gui::ExamineDesktops();
  for (int i = 0; i < n; ++i) {
    gui::Rect r = gui::DesktopRect(i);
    d.desktops.push_back(WindowRect{r.x, r.y, r.width, r.height});
  }
  if (n > 0) {
    gui::Rect work = gui::WorkArea(0), desk = gui::DesktopRect(0);
    if (work.y + work.height < desk.y + desk.height) {
      d.taskBarAtBottom = true;
      d.taskBarTop = work.y + work.height;
    }
  }
  return d;
}

// The list for the user's language, passed on to the children, and its plug-ins. Without a
// readable list the program still plays and keeps videos: it goes on without portals and says
// why, where the first generation would end without a word.
void LoadMainPortals() {
  ProcessState& s = State();
  std::optional<Text> list = SelectPluginList(s.userLanguageCode);
  if (!list) {
    std::fprintf(stderr, "vidrella: the portal list %s could not be read; no portal is searched\n",
                 txt::N(Portals().listName).c_str());
    return;
  }
  s.pluginListName = *list;
  PluginLoadOptions options;
  options.hdSearchMode = Main().settings.hdSearchMode;
  options.browserSession = s.browserSession;
  options.shortAgentSession = s.stSession;
  if (!LoadPortalPlugins(*list, options))
    std::fprintf(stderr, "vidrella: the portal list %s could not be read\n", txt::N(*list).c_str());
  TestDumpLine("main.log", u"portals " + *list + u" " + txt::Str(int64_t(Portals().records.size())));
}

void StartDownloadManager() {
  MainProcess& m = Main();
  DownloadChannel& dc = ClipManagerChannel();
  dc.holderWindow = xwin::CreatePlainWindow(0);
  dc.commandEdit = xwin::CreatePlainWindow(dc.holderWindow);
  dc.replyEdit = xwin::CreatePlainWindow(dc.holderWindow);
  xwin::SetText(dc.commandEdit, u"");
  xwin::SetText(dc.replyEdit, u"");
  // Its replies wake the loop at rest and are read only then.
  xwin::WatchProperties(dc.replyEdit);
  std::vector<Text> args =
      DownloadManagerArguments(gui::WindowID(kMainWindow), m.skinName, dc.commandEdit, dc.replyEdit);
  m.downloadManager = sys::Spawn(State().programPath, args);
  dc.processId = m.downloadManager.pid;
}

// The Flash host's answer: 0xA0000 and above needs no question.
void CheckFlash() {
  MainProcess& m = Main();
  m.flashAvailable = true;
  if (m.flashVersion >= 0xA0000) return;
  HideSplashWindow(true);
  Text text = m.flashVersion == -1 ? Text(u"The video player of this program is missing.")
                                   : Text(u"The video player of this program is too old.");
  text += u"\nDo you want to install it now?";
  int answer = gui::MessageRequester(State().productTitle, text, gui::kRequesterYesNoCancel | gui::kIconWarning);
  if (answer == 6) {
    gui::OpenWithShell(u"https://www.tessaro.com/");
    ShowSplashWindow();
    QuitProgram(1, 0);
  }
  if (answer != 7) QuitProgram(0, 0);
  m.flashAvailable = false;
  ShowSplashWindow();
}

using TinetIntFn = int (*)(int);
using TinetTextFn = int (*)(const char16_t*);
using TinetKeyFn = int (*)(intptr_t, const char16_t*);
using TinetOptionFn = int (*)(int, int);
using TinetVersionFn = const char16_t* (*)(const char16_t*);

template <typename F>
F TinetFn(const char* name) {
  return reinterpret_cast<F>(sys::LibrarySymbol(Main().internetLibrary, name));
}

void SetUpInternetLibrary() {
  ProcessState& s = State();
  const intptr_t kLocalMachine = intptr_t(0x80000002u);
  Text key = u"SOFTWARE\\Tessaro\\Tessaro Vidrella HD 2\\qor_inet";
  if (auto f = TinetFn<TinetIntFn>("tinet_Init")) f(2);
  if (auto f = TinetFn<TinetTextFn>("tinet_SetBaseFolder")) f(s.programFolder.c_str());
  if (auto f = TinetFn<TinetTextFn>("tinet_SetProductID")) f(s.productCode.c_str());
  if (auto f = TinetFn<TinetTextFn>("tinet_SetProductVersion")) f(s.versionText.c_str());
  if (auto f = TinetFn<TinetIntFn>("tinet_SetProductVersionState")) f(1);
  if (auto f = TinetFn<TinetTextFn>("tinet_SetProductName")) f(s.productName.c_str());
  Text lang = sys::GetEnv(u"SelectedLanguageID");
  if (auto f = TinetFn<TinetTextFn>("tinet_SetProductLang")) f(lang.c_str());
  for (const char* name : {"tinet_SetRegistryKey", "tinet_SetUserRegistryKey", "tinet_SetSystemRegistryKey"}) {
    if (auto f = TinetFn<TinetKeyFn>(name)) f(kLocalMachine, key.c_str());
  }
  if (auto f = TinetFn<TinetOptionFn>("tinet_SetOption")) f(1, 1);
  if (auto f = TinetFn<TinetVersionFn>("tinet_GetProductDisplayVersion")) {
    if (const char16_t* v = f(s.versionText.c_str())) s.versionText = v;
  }
}

void FadeInMainWindow() {
  if (State().osGeneration != 70 && State().osGeneration != 65 && State().osGeneration != 100) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gui::SetWindowOpacity(kMainWindow, 1);
  ProcessPendingEvents(5000);
  int64_t start = ClockMilliseconds();
  for (;;) {
    int64_t t = ClockMilliseconds() - start;
    if (t >= 200) break;
    gui::SetWindowOpacity(kMainWindow, int(std::min<int64_t>(255, t * 255 / 200)));
    ProcessPendingEvents(50);
    PollVideoManagerStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gui::SetWindowOpacity(kMainWindow, 255);
}

[[noreturn]] void MainProcessStart() {
  ProcessState& s = State();
  MainProcess& m = Main();
  QuitMainProcess = [](int mode, int save) { QuitProgram(mode, save); };
  // M1, M2, M3: the window and its screen. The screen is the size of the largest desktop.
  ReadDesktopMetrics();
  m.screenWidth = std::max(1940, DesktopMetrics().width);
  m.screenHeight = std::max(1100, DesktopMetrics().height);
  if (!gui::OpenWindow(kMainWindow, 0, 0, 800, 600, s.productTitle, gui::kWindowInvisible | gui::kWindowSizeable)) {
    FallBackToFirstGeneration("the main window cannot be opened");
  }
  gui::UseGadgetList(kMainWindow);
  gui::ContainerGadget(kScreenContainer, 0, 0, m.screenWidth, m.screenHeight, gui::kContainerNative);
  gui::CloseGadgetList();
  // The plain window draws nothing on this screen; the skinned frame does.
  gui::HideGadget(kScreenContainer, true);
  SyncDisplay();
  {
    int w = m.screenWidth, h = m.screenHeight;
    bool opened = false;
    for (;;) {
      if (screen::OpenScreen(gui::GadgetID(kScreenContainer), w, h)) {
        opened = true;
        break;
      }
      w -= 100;
      h -= 100;
      if (w <= 600 || h < 400) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!opened) FallBackToFirstGeneration("no screen can be opened in the main window");
  }
  // M4, M5.
  gui::SetWindowIcon(kMainWindow, LoadProgramIcon());
  bool languages = lang::LoadLanguageLibrary(s.programFolder + u"qor_lang.dll");
  m.internetLibrary = sys::OpenLibrary(s.programFolder + u"qor_inet2.dll");
  if (!languages || !m.internetLibrary) {
    std::fprintf(stderr, "vidrella: %s missing in the program folder\n", !languages ? "qor_lang.so" : "qor_inet2.so");
    EndProgram(kStartFailedStatus);
  }
  // M7, M8, M9.
  if (!s.firstArgument.empty()) {
    s.openTabText = s.firstArgument;
    s.openTabKind = 2;
  }
  if (HandOverToFirstInstance(s.firstArgument)) EndProgram(0);
  CreateMessageWindow();
  // M10, M11, M12.
  ShowSplashWindow();
  sys::GetEnv(u"SelectedLanguageID");
  m.themeLibrary = sys::OpenLibrary(s.programFolder + u"plugins/quorlite.dll");
  sys::CallByName<int>(m.themeLibrary, "InitSkins");
  m.skinName = u"red";
  // M13: the player window.
  gui::OpenWindow(kPlayerWindow, 0, 0, 0, 0, u"Tessaro  Vidrella - Player",
                  gui::kWindowChild | gui::kWindowInvisible | gui::kWindowBorderless, kMainWindow);
  gui::SetWindowColor(kPlayerWindow, gfx::Rgb(0, 0, 0));
  // M14, M15.
  m.flashLibrary = sys::OpenLibrary(s.programFolder + u"plugins/pexaro2.dll");
  m.flashVersion = sys::CallByName<int>(m.flashLibrary, "CheckFlashVersion");
  sys::CallByName<void>(s.grabberLibrary, "Init", static_cast<const char16_t*>(u"plugins.dat"));
  sys::CallByName<void>(s.grabberLibrary, "InitSides", s.browserSession);
  // M16: the portal list of this process, for addresses, log-ins and the player's seek flag.
  ProcessPendingEvents();
  LoadMainPortals();
  ReadDesktopMetrics();
  ProcessPendingEvents();
  settings::DesktopLayout desks = CurrentDesktops();
  m.settings = settings::StartValues(desks);
  settings::StartupOutcome outcome = settings::LoadStartupSettings(s.dataFolder, m.settings, desks);
  m.guiSettingsRead = outcome.fromRestart;
  m.setAsideFiles = outcome.setAside;
  // The video manager and the search manager read the portals' settings after this: one that
  // cannot be read is set aside here, before either takes the shipped list and saves it.
  const Text pluginsKept = SetAsideUnreadablePluginSettings(s.dataFolder);
  if (!pluginsKept.empty()) m.setAsideFiles.push_back(pluginsKept);
  if (!m.settings.skinVariant.empty()) m.skinName = m.settings.skinVariant;
  // The user's last skin belongs to the first generation: that program is the one chosen.
  // Should it not start, this one goes on in a skin of its own.
  if (FirstGenerationSkin(s.programFolder, m.skinName)) {
    std::fprintf(stderr, "vidrella: the skin \"%s\" belongs to the first-generation program\n",
                 txt::ToUtf8(m.skinName).c_str());
    TestDumpLine("main.log", u"first generation skin " + m.skinName);
    if (RunProgramDetached(s.programFolder + u"plugins/" + s.programFileName)) EndProgram(0);
  }
  ChooseStartLanguage();
  // M17, M18, M19, M20.
  StartDownloadManager();
  CheckFlash();
  // M21.
  int64_t shownStart = ClockMilliseconds();
  (void)shownStart;
  const WindowRect& r = m.settings.window;
  CreateMainWindow(r.x, r.y, std::max(300, int(r.width)), std::max(200, int(r.height)));
  ProcessPendingEvents();
  // The video manager needs no more than the windows made so far: its start runs while this
  // one shows and fades in the window, and the loop finishes its handshake.
  StartVideoManager(1);
  // M22, M23, M24.
  bool fade = s.osGeneration == 70 || s.osGeneration == 65 || s.osGeneration == 100;
  if (fade) gui::SetWindowOpacity(kMainWindow, 0);
  sys::CallByName<int>(m.themeLibrary, "SetSkin", static_cast<const char16_t*>(u"v2"), m.skinName.c_str(),
                       intptr_t(gui::WindowID(kMainWindow)));
  SetUpInternetLibrary();
  // M27: show the window.
  CloseSplashWindow();
  gui::HideWindow(kMainWindow, false);
  if (m.settings.maximized) {
    if (ui::MainFrame().window) ui::ToggleMainWindowMaximized();
    else gui::MaximizeWindow(kMainWindow);
  }
  gui::SetActiveWindow(kMainWindow);
  gui::SetActiveGadget(kSearchField);
  ProcessPendingEvents();
  // What the screen showed before the window was mapped never reached the display.
  if (ui::MainFrame().window) {
    ui::SetAllRedrawFlags();
    ui::RedrawAllViews();
  }
  TestDumpLine("main.log", u"shown " + txt::Str(sys::ElapsedMilliseconds()));
  // M29 (the language list and settings go to the video manager after each handshake).
  if (fade) FadeInMainWindow();
  RunMainLoop();
}

}  // namespace

void MainProgramV2(int argc, char** argv) {
  ProcessState& s = State();
  // Every role ends in order when asked from outside (a session that ends signals them all),
  // or when its display goes away; the roles that hold the user's data save then.
  sys::WatchEndSignals();
  xwin::OnDisplayLost(nullptr);
  for (int i = 1; i < argc; ++i) s.arguments.push_back(txt::FromUtf8(argv[i]));
  s.clockSource = SelectClockSource();
  s.programFolder = sys::ProgramFolder();
  s.programFileName = kProgramFileName;
  s.programPath = s.programFolder + s.programFileName;
  s.versionText = kVersionText;
  s.productCode = kProductCode;
  s.productName = kProductName;
  s.productTitle = kProductTitle;
  if (sys::GetEnv(u"StartVidrella") != u"true") {
    EndProgram(HandOverToLauncher(u"../" + s.programFileName) ? 0 : kStartFailedStatus);
  }
  s.appDataFolder = sys::ApplicationDataFolder();
  s.dataFolder = settings::DataFolder();
  s.reportFolder = s.dataFolder + u"Report/";
  s.mediaPlayerFolder = s.appDataFolder + u"Tessaro/Tessaro Polvera/";
  {
    const settings::PlayerSetting player = settings::ReadPlayerSetting(s.mediaPlayerFolder);
    s.mediaPlayerPresent = player.present;
    s.mediaPlayerPath = player.path;
  }
  s.firstArgument = FirstArgument(s.arguments);
  s.moduleFileName = sys::ProgramPath();
  Role role = RoleFor(s.firstArgument);
  // Only the roles with windows need a display; a search or download-manager start must never
  // fall back to the first-generation program.
  bool windowed = role == Role::Main || role == Role::VideoManager;
  if (windowed) {
    setenv("GDK_BACKEND", "x11", 1);
    if (!screen::DisplayAvailable()) FallBackToFirstGeneration("no usable display");
  }
  s.osGeneration = 100;
  if (!OsGenerationAccepted(s.osGeneration)) EndNow();
  s.userLanguageCode = settings::UserLanguageCode();
  s.browserAgent = BuildBrowserAgent([](int n) { return sys::Random(n); });
  OpenSessions();
  BindLibraries();
  if (windowed) {
    if (!gui::Init()) FallBackToFirstGeneration("the display cannot be used");
    s.builtInImage = MakeBuiltInImage();
  }
  s.openTabText.clear();
  s.openTabKind = 0;
  std::vector<Text> rest(s.arguments.size() > 1 ? s.arguments.begin() + 1 : s.arguments.end(), s.arguments.end());
  switch (role) {
    case Role::VideoManager:
      s.programMode = kModeVideoManager;
      EndProgram(RunVideoManager(rest));
    case Role::SearchManager:
      s.programMode = kModeSearchManager;
      EndProgram(RunSearchManager(rest));
    case Role::DownloadManager:
      EndNow();
    case Role::Main:
      break;
  }
  s.programMode = kModeMain;
  xwin::OnDisplayLost(SaveAtDisplayLoss);
  MainProcessStart();
}

}  // namespace v2
