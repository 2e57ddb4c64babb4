#include "vidrella1/app/quit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/app/startup.h"
#include "vidrella1/core/adverts.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/flash_host.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/previews.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/player/player_window.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/skin/skin_loader.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/window/system_utils.h"
#include "vidrella2/core/advert_feed.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/ui/skin/tiled_background.h"

namespace v1 {

namespace {

constexpr int kSearchStopMs = 10000;
constexpr int kMinimumRunMs = 5000;
constexpr int kNewInstanceWaitMs = 5000;
constexpr int kChannelTakenMs = 10000;

}  // namespace

bool StopWorkers() {
  Program& p = P();
  p.quitState = 1;
  bool ok = StopAllSearches(kSearchStopMs);
  ok &= WaitForLoaders(5000);
  ok &= WaitForResolvers(5000);
  ok &= StopFlashHostThread(5000);
  // The advert feed and its pictures come over the session closed next.
  ok &= v2::WaitForFeedThreads(Adverts().feed, 5000);
  p.quitState = 2;
  return ok;
}

void EndProgram() {
  v2::ui::FreeWindowShapes();
  if (gui::Initialised()) gui::FlushEvents();
  std::fflush(nullptr);
  // Worker threads that did not end in time are detached; leave without running destructors
  // under them.
  std::_Exit(0);
}

bool WaitForChannelTaken(int timeoutMs) {
  Program& p = P();
  const int64_t start = sys::ElapsedMilliseconds();
  while (p.channelCommands && xwin::TextLength(p.channelCommands) > 0) {
    // Only a child whose window is there reads the channel.
    if (!p.downloadManagerWindow || !xwin::IsWindow(p.downloadManagerWindow)) return false;
    if (sys::ElapsedMilliseconds() - start >= timeoutMs) return false;
    sys::Delay(1);
  }
  return true;
}

bool WaitForNewInstance(int timeoutMs) {
  const int64_t start = sys::ElapsedMilliseconds();
  for (;;) {
    if (xwin::FindTopLevel(kMessageWindowTitle)) return true;
    if (sys::ElapsedMilliseconds() - start > timeoutMs) return false;
    if (gui::Initialised()) gui::WaitWindowEvent(10);
    else sys::Delay(10);
  }
}

void SaveAtDisplayLoss() {
  // Before the first pass the files may not have been read yet: nothing of this run to keep.
  if (!P().firstPassTime) return;
  SavePluginList();
  SaveSettings();
}

void QuitProgram(int mode) {
  Program& p = P();
  v2::TestDumpLine("v1-events.txt", u"quit " + txt::Str(mode));
  // The new instance looks for this title: this one must no longer answer to it.
  if (p.messageWindow) xwin::SetTitle(p.messageWindow, u"");
  if (p.mainWindow) gui::HideWindow(p.mainWindow, true);
  if (mode == 2) {
    v2::SendClipManagerCommand(u"sticky\x01" u"0");
    v2::SendClipManagerCommand(v2::ClipManagerRestartingRecord());
    ShowSplashWindow();
    v2::settings::WriteGuiDat(p.dataFolder, u"0");
  }
  for (auto& w : p.players) gui::HideWindow(w->window, true);
  SavePluginList();
  p.quitState = 1;
  if (gui::Initialised()) CloseKeptDialogs();
  for (auto& portal : p.portals) sys::CallByName<int32_t>(portal->host.library, "ClosePageSearchEx");
  if (p.mainWindow) {
    p.settings.windowX = gui::WindowX(p.mainWindow);
    p.settings.windowY = gui::WindowY(p.mainWindow);
    p.settings.windowWidth = gui::WindowWidth(p.mainWindow);
    p.settings.windowHeight = gui::WindowHeight(p.mainWindow);
  }
  while (!p.players.empty()) ClosePlayerWindow(p.players.front().get());
  sys::Delay(1);
  if (p.mainWindow) TakeSettingsPage();
  SaveSettings();
  // An end asked from outside (a session that ends) has no one to answer a question: the
  // error output says what could not be written.
  if (Favs().unsaved && !sys::EndRequested()) {
    const Text text = v2::lang::NoticeText("VDL_Data_Lost", {{u"<file>", p.dataFolder}});
    v2::TestDumpLine("v1-events.txt", u"notice " + txt::ReplaceString(text, u"\n", u" "));
    SkinQuestionBox(T("VDL_Favorites"), text, 0, 0);
    v2::TestDumpLine("v1-events.txt", u"notice closed");
  }
  if (mode == 1 || mode == 2) {
    if (mode == 2) {
      if (p.splashWindow) gui::SetActiveWindow(p.splashWindow);
      // A child that stops reading while its window stays would hold the restart: bounded.
      WaitForChannelTaken(kChannelTakenMs);
    }
    sys::Process child = sys::Spawn(p.mainProgramPath, {});
    sys::CloseProcess(child);
    if (mode == 2) {
      WaitForNewInstance(kNewInstanceWaitMs);
      CloseSplashWindow();
    }
  }
  StopWorkers();
  // No loader draws into a picture any more: the skin's and the buttons' pictures go now.
  FreeSkinImages();
  FreeAllImageButtons();
  // The program never ends sooner than five seconds after its first pass.
  while (p.firstPassTime && sys::ElapsedMilliseconds() - p.firstPassTime < kMinimumRunMs) {
    if (gui::Initialised()) gui::WaitWindowEvent(10);
    else sys::Delay(10);
  }
  if (p.session) InetCloseHandle(p.session);
  p.session = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(sys::ResolvePath(p.cacheFolder), ec);
  sys::CallByName<int32_t>(p.innetLibrary, "tinet_Shutdown", static_cast<intptr_t>(p.mainWindow ? gui::WindowID(p.mainWindow) : 0));
  if (p.mainWindow) gui::CloseWindow(p.mainWindow);
  sys::CallByName<int32_t>(p.innetLibrary, "tinet_Destroy");
  v2::lang::UnloadLanguageLibrary();
  if (p.messageWindow) xwin::DestroyWindow(p.messageWindow);
  EndProgram();
}

}  // namespace v1
