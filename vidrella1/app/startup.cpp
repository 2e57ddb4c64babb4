#include "vidrella1/app/startup.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "platform/inet/hosts.h"
#include "vidrella1/app/main_loop.h"
#include "vidrella1/app/media_services.h"
#include "vidrella1/app/quit.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/skin/skin_change.h"
#include "vidrella1/ui/skin/skin_choice.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/window/system_utils.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/start_pieces.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v1 {

namespace {

// Before anything of its own exists the program leaves without clean-up; a start that could
// not go on leaves with v2::kStartFailedStatus, its reason on the error output.
[[noreturn]] void EndEarly(int status = 0) {
  std::fflush(nullptr);
  std::_Exit(status);
}

Text Extension(View path) {
  const size_t dot = path.rfind(u'.');
  return dot == View::npos ? Text() : txt::LCase(txt::Trim(path.substr(dot + 1)));
}

}  // namespace

bool LaunchAllowed(View startVidrella) { return startVidrella == u"true"; }

CommandLine ParseCommandLine(const std::vector<Text>& args) {
  CommandLine c;
  Text joined;
  for (const Text& a : args) {
    joined += a + u" ";
    const Text ext = Extension(a);
    if (sys::FileSize(a) > 0 && (ext == u"flv" || ext == u"mp4" || ext == u"mov")) c.files.push_back(a);
  }
  const Text trimmed = txt::Trim(joined);
  if (c.files.empty() && !trimmed.empty() && Extension(trimmed).empty() && txt::FindString(trimmed, u"\\") == 0)
    c.searchTerm = joined;
  return c;
}

Text HandOverText(const CommandLine& c) {
  Text t;
  if (!c.files.empty())
    for (const Text& f : c.files) t += f + u"\n";
  else
    t = u"\x01" + c.searchTerm + u"\n";
  return t;
}

bool HandOverToFirstInstance(View text) {
  xwin::WindowId first = xwin::FindTopLevel(kMessageWindowTitle);
  if (!first) return false;
  const int64_t value = xwin::GetUserData(first);
  if (value != kInstanceIdle && value != kInstanceHandOver) return false;
  xwin::Raise(first);
  if (v2::ListChildWindows(first) == 0) return false;
  const std::vector<xwin::WindowId>& children = v2::ChildWindowList();
  // Appended in one server step and before the flag, so that two quick starts both arrive and
  // the first instance never takes a flag without its text.
  xwin::AppendText(children.back(), text, u"");
  xwin::SetUserData(first, kInstanceHandOver);
  return true;
}

void CreateMessageWindow() {
  Program& p = P();
  p.messageWindow = xwin::CreatePlainWindow(0);
  p.messageEdit = p.messageWindow ? xwin::CreatePlainWindow(p.messageWindow) : 0;
  xwin::SetText(p.messageEdit, u"");
  // A later start finds the window by its title: by then it takes hand-overs, or that start
  // would give up and run as a second first instance.
  xwin::SetUserData(p.messageWindow, kInstanceIdle);
  xwin::SetTitle(p.messageWindow, kMessageWindowTitle);
}

Text SystemLanguageCode() {
  const Text lang = sys::LocaleLanguageCode(), country = sys::LocaleCountryCode();
  if (lang.empty() || country.empty()) return {};
  return txt::LCase(lang + u"-" + country);
}

bool StartCore() {
  Program& p = P();
  p.programPath = sys::ProgramPath();
  p.programFolder = sys::ProgramFolder();
  p.mainProgramPath = p.programFolder + kOwnFileName;
  p.appDataFolder = GetSpecialFolder(26);
  p.dataFolder = p.appDataFolder + u"Tessaro/Tessaro Vidrella HD 2/";
  p.reportFolder = p.dataFolder + u"Report/";
  p.mediaPlayerFolder = p.appDataFolder + u"Tessaro/Polvera/";
  p.cacheFolder = p.dataFolder + u"Cache/";
  p.systemLanguageCode = SystemLanguageCode();
  p.uiLanguageCode = sys::GetEnv(u"SelectedLanguageID");
  p.settings.localeLanguageCode = p.systemLanguageCode;
  p.userName = txt::Trim(sys::GetEnv(u"USER"));

  p.innetLibrary = sys::OpenLibrary(p.programFolder + u"qor_inet2.dll");
  const bool languages = OpenLanguageLibrary();
  if (!languages || !p.innetLibrary) {
    // Started from another folder, the program finds none of its files: say which.
    std::fprintf(stderr, "Vidrella: %s missing in the program folder %s\n", !languages ? "qor_lang.so" : "qor_inet2.so",
                 txt::ToUtf8(p.programFolder).c_str());
    return false;
  }

  p.themeLibrary = sys::OpenLibrary(p.programFolder + u"plugins/quorlite.dll");
  sys::CallByName<int32_t>(p.themeLibrary, "InitSkins");
  GetTaskbarInfo();
  if (gui::Initialised()) {
    p.programIcon = LoadProgramIcon();
    SetProgramIconImage(p.programIcon);
  }

  // The preview window the Flash host plays the hover preview in.
  if (gui::Initialised()) {
    // It stands in the main window's layer, just above it, and leaves the keyboard where it is:
    // windows in front of the main window (a player just opened) stay in front of it.
    p.previewWindow = gui::OpenWindow(gui::kAny, 0, 0, 100, 75, u"MiniWindow",
                                      gui::kWindowBorderless | gui::kWindowInvisible | gui::kWindowNoTaskbar |
                                          gui::kWindowNoFocus);
    p.preview.window = p.previewWindow;
  }
  p.preview.pageBuffer = std::make_unique<char16_t[]>(5001 / 2 + 1);
  p.flashLibrary = sys::OpenLibrary(p.programFolder + u"plugins/pexaro1.dll");
  StartFlashHostThread();

  p.agent = v2::BuildBrowserAgent([](int n) { return sys::Random(n); });
  p.session = InetOpen(p.agent.c_str(), INET_ACCESS_PRECONFIG, nullptr);
  v2::SetBrowserSession(p.session);
  // At quit nothing waits for a picture or page still on its way: every request opened from
  // the session gives up once the program is ending.
  InetSetAbortCheck(p.session, [](void*) { return P().quitState.load() != 0 ? 1 : 0; }, nullptr);

  p.grabberLibrary = sys::OpenLibrary(p.programFolder + u"plugins/snitvane.dll");
  p.getMovieFLV = reinterpret_cast<SnitvaneGetMovieFLVFn>(sys::LibrarySymbol(p.grabberLibrary, "GetMovieFLV"));
  p.getMovieFLVQuality =
      reinterpret_cast<SnitvaneGetMovieFLVQualityFn>(sys::LibrarySymbol(p.grabberLibrary, "GetMovieFLVQuality"));
  p.setLoginData = sys::LibrarySymbol(p.grabberLibrary, "SetLoginData");

  // The shipped plug-in list of the user's locale; without it the program cannot run.
  if (!SelectSkinAndPluginList()) return false;

  LoadStartupSettings();
  // Nothing can be shown without a skin.
  if (!StartSkin()) return false;
  sys::CallByName<void>(p.grabberLibrary, "Init", static_cast<const char16_t*>(p.pluginListName.c_str()));
  sys::CallByName<void>(p.grabberLibrary, "InitSides", p.session);
  p.linkTarget = LinkTargetAddress(inet::Host("linktarget", u"http://www.tessaro.example"), p.edition,
                                   p.systemLanguageCode, p.uiLanguageCode);
  return true;
}

std::vector<Text> DownloadManagerArguments(uint64_t mainWindow, View skinName, uint64_t commands,
                                           uint64_t answers) {
  std::vector<Text> args = v2::DownloadManagerArguments(mainWindow, skinName, commands, answers);
  args[3] = u"v1";
  return args;
}

void StartDownloadManager() {
  Program& p = P();
  const xwin::WindowId main = gui::WindowID(p.mainWindow);
  p.channelCommands = xwin::CreatePlainWindow(main);
  p.channelAnswers = xwin::CreatePlainWindow(main);
  xwin::SetText(p.channelCommands, u"");
  xwin::SetText(p.channelAnswers, u"");
  v2::DownloadChannel& channel = v2::ClipManagerChannel();
  channel.commandEdit = p.channelCommands;
  channel.replyEdit = p.channelAnswers;
  xwin::WatchProperties(p.channelAnswers);
  // A child that cannot be started is not reported: the channel stays unanswered.
  p.downloadManager = sys::Spawn(
      p.mainProgramPath,
      DownloadManagerArguments(main, p.settings.skinVariant, p.channelCommands, p.channelAnswers));
  channel.processId = p.downloadManager.pid;
}

bool FlashUsable() {
  Program& p = P();
  // A missing player library never marks the preview window, so the ended host thread
  // counts as "no player" too.
  if (!p.flashLoopRunning.load()) return false;
  return !(p.previewWindow && xwin::GetUserData(gui::WindowID(p.previewWindow)) == -1);
}

void MainProgram(int argc, char** argv) {
  Program& p = P();
  SetQuitHook(QuitProgram);
  sys::WatchEndSignals();
  sys::SelectClockSource();
  if (!LaunchAllowed(sys::GetEnv(u"StartVidrella"))) {
    EndEarly(v2::HandOverToLauncher(Text(u"../") + kOwnFileName) ? 0 : v2::kStartFailedStatus);
  }
  setenv("GDK_BACKEND", "x11", 1);
  std::vector<Text> args;
  for (int i = 1; i < argc; ++i) args.push_back(txt::FromUtf8(argv[i]));
  const CommandLine commandLine = ParseCommandLine(args);
  if (!gui::Init()) {
    std::fprintf(stderr, "Vidrella: no display can be used\n");
    EndEarly(v2::kStartFailedStatus);
  }
  xwin::OnDisplayLost(SaveAtDisplayLoss);
  gui::SetOpenerMissingReport([](View target) {
    v2::TestDumpLine("v1-events.txt", u"missing opener");
    SkinQuestionBox(kMainWindowTitle, gui::OpenerMissingText(target), 0, P().mainWindow);
  });
  if (HandOverToFirstInstance(HandOverText(commandLine))) EndEarly();
  CreateMessageWindow();
  p.commandLineFiles = commandLine.files;
  p.startSearchTerm = commandLine.searchTerm;
  LoadStartFonts(1);
  ShowSplashWindow();
  LoadStartFonts(2);

  if (!StartCore()) {
    CloseSplashWindow();
    if (p.messageWindow) xwin::DestroyWindow(p.messageWindow);
    EndEarly(v2::kStartFailedStatus);
  }
  const ProgramSettings& s = p.settings;
  StartMediaServices();
  if (!CreateMainWindow(s.windowX, s.windowY, s.windowWidth, s.windowHeight, s.centreMainWindow != 0)) QuitProgram(0);
  if (s.windowMaximized) ToggleMainWindowMaximized();
  // Like the splash, the main window shows the busy cursor until the start is done.
  gui::SetWindowCursor(p.mainWindow, gui::kCursorWait);
  // The window-theme library dresses the dialogs for the main window from now on, and the
  // dialogs wearing an old skin close before a new one is composed.
  if (p.themeLibrary && SkinLoaded())
    sys::CallByName<int>(p.themeLibrary, "SetSkin", static_cast<const char16_t*>(u"v1"),
                         static_cast<const char16_t*>(Skin().folder.c_str()), static_cast<intptr_t>(gui::WindowID(p.mainWindow)));
  AddReskinStep(CloseKeptDialogs, true);
  if (p.programIcon) gui::SetWindowIcon(p.mainWindow, p.programIcon);
  BuildMediaMenus();
  FillLanguageList(Main().languageList);
  StartDownloadManager();
  gui::AddKeyboardShortcut(p.mainWindow, 0xff0d, 0, 0);
  gui::AddKeyboardShortcut(p.mainWindow, 0xffbe, 0, 1000);
  for (const Text& file : p.commandLineFiles) {
    RequestLocalFile(file);
    sys::Delay(100);
  }
  p.commandLineFiles.clear();
  for (int i = 0; i < 100 && gui::WindowEvent(); ++i) {
  }
  CloseSplashWindow();
  gui::SetWindowCursor(p.mainWindow, gui::kCursorDefault);
  gui::HideWindow(p.mainWindow, false);
  gui::SetActiveWindow(p.mainWindow);
  gui::SetActiveGadget(Main().searchField);
  // The Return that started the program must not start a search.
  for (int i = 0; i < 200 && v2::KeyIsDown(0xff0d); ++i) {
  }
  // Still held: this press is the start's, not a search's.
  p.returnHandled = v2::KeyIsDown(0xff0d) ? 1 : 0;
  p.firstPassTime = sys::ElapsedMilliseconds();
  p.passClock = p.firstPassTime;
  if (!FlashUsable()) {
    p.settings.showClipPreview = 0;
    p.settings.clipPreviewSuspended = 1;
    const int box = Main().boxes.showClipPreview;
    if (box && gui::IsGadget(box)) {
      gui::SetGadgetState(box, 0);
      gui::DisableGadget(box, true);
    }
  }
  SendLanguageTexts();
  p.focusKeeping = 1;
  p.focusClock = sys::ElapsedMilliseconds();
  p.focusKeepPresses = FocusPresses();
  gui::SetActiveWindow(p.mainWindow);
  gui::SetActiveGadget(Main().searchField);
  if (!p.startSearchTerm.empty()) {
    if (SearchTab* tab = p.currentTab.load()) {
      tab->caption = p.startSearchTerm;
      tab->values[0] = tab->values[1] = 1;
    }
    LayoutSearchTabs();
    gui::SetGadgetText(Main().searchField, p.startSearchTerm);
    for (auto& portal : p.portals)
      if (portal->host.enabled) gui::SetGadgetText(portal->searchField, p.startSearchTerm);
    // A term named at the start is searched, as one a later start hands over is: the user
    // asked for it and would otherwise look at filled fields over empty panels.
    SearchAllPortals(txt::Trim(p.startSearchTerm), true);
  }
  p.ready = 1;
  v2::TestDumpLine("v1-events.txt", u"ready " + txt::Str(static_cast<int64_t>(p.portals.size())));
  RunMainLoop();
}

}  // namespace v1
