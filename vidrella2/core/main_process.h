// The state of the main process: its window and gadget numbers and the record its loop keeps.
// It lives below the interface, which reads and writes it, while the loop itself and the
// start-up that fills it are the process role above.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "vidrella2/core/data_records.h"

namespace v2 {

// Window and gadget numbers of the main process.
enum MainWindowNumber {
  kMainWindow = 1,
  kEventWindow = 2,
  kPlayerWindow = 3,
  kMessageWindow = 4,
  kSplashWindow = 5,
  kClipManagerHolder = 6,
};
enum MainGadgetNumber {
  kScreenContainer = 100,
  kChildHostPanel = 101,
  kMainOutputEdit = 102,
  kMainInputEdit = 103,
  kMainViewStateEdit = 104,
  kSearchField = 110,
  kSearchButton = 111,
  kStopButton = 112,
  kStatusText = 113,
  kMessageEdit = 120,
  kClipManagerCommandEdit = 130,
  kClipManagerReplyEdit = 131,
};
// Keyboard shortcuts of the main window.
enum MainShortcut { kShortcutHelp = 1000, kShortcutNewTab = 1001, kShortcutReturn = 1002 };

// Values of the message window's user data.
inline constexpr int64_t kInstanceIdle = 123456789;
inline constexpr int64_t kInstanceHandOver = -123456789;
inline constexpr char16_t kInstanceWindowTitle[] = u"Tessaro Vidrella HD MessageWindow";

struct MainProcess {
  // Libraries of the main process.
  sys::Library internetLibrary;
  sys::Library themeLibrary;
  sys::Library flashLibrary;
  int flashVersion = 0;
  bool flashAvailable = false;

  ProgramSettings settings;
  txt::Text skinName = u"red";
  uint32_t skinBackground = 0x202020;  // red in the low byte
  int screenWidth = 0, screenHeight = 0;
  bool guiSettingsRead = false;
  // Files the start could not read and set aside; told once the video manager has started.
  std::vector<txt::Text> setAsideFiles;
  // What a restart runs; empty: this program. A first-generation skin restarts into that program.
  txt::Text restartProgram;

  // Children and the single-instance window.
  sys::Process videoManager;
  sys::Process downloadManager;
  xwin::WindowId messageWindow = 0;
  xwin::WindowId messageEdit = 0;

  // Tabs as the main process knows them: numbers given to the video manager.
  std::vector<int> tabs;
  int currentTab = 0;
  int nextTabNumber = 1;
  bool currentTabUsed = false;  // a search ran in the current tab
  std::vector<int> usedTabs;    // the tabs a search ran in

  // Loop state.
  int64_t passCounter = 0;
  int eventCounter = 0;
  int64_t startTime = 0;
  int64_t lastClock = 0;
  double speedFactor = 0.0;
  int64_t lastCommandPoll = 0;
  // The first seconds, when the search field keeps the keyboard, are over (or a click on the
  // window ended them).
  bool focusKeeperOver = false;
  std::deque<txt::Text> pendingHandOvers;  // texts handed over by later starts, one tab each
};
MainProcess& Main();

// The orderly quit of the main process (mode 0 quit, 1 quit and start again, 2 restart with
// splash and hand-over; `save` writes the settings). The role sets it before its first window
// opens; the interface's quit controls call it, and in the program it never returns.
extern std::function<void(int mode, int save)> QuitMainProcess;

// The smoothed milliseconds per pass: f = elapsed / 5; speed = (speed * 2 + f) / 3, and a
// speed of exactly 0 becomes 1.
double NextSpeedFactor(double speed, int64_t elapsedMs);

}  // namespace v2
