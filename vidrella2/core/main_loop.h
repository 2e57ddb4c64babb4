// The main process after its start-up: its windows, its loop and the state the loop keeps.
#pragma once

#include <cstdint>
#include <deque>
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
  bool clickPending = false;
  bool focusKeeperOver = false;  // the first seconds, when the search field keeps the keyboard, are over
  int64_t lastPresent = 0;  // last time the skinned frame was shown
  std::deque<txt::Text> pendingHandOvers;  // texts handed over by later starts, one tab each
};
MainProcess& Main();

// Enters the endless loop (its preamble first). Ends only through QuitProgram.
[[noreturn]] void RunMainLoop();

// One pass of the loop; public for the process's own wait loops and for tests of the order.
void MainLoopPass();

// The smoothed milliseconds per pass: f = elapsed / 5; speed = (speed * 2 + f) / 3, and a
// speed of exactly 0 becomes 1.
double NextSpeedFactor(double speed, int64_t elapsedMs);

// The hand-over texts of later starts, one per line, empty lines dropped.
std::vector<txt::Text> SplitHandOverText(txt::View text);

// Tabs of the main process: a new tab is created in the video manager and made current. It
// goes at the end of the strip, or with `atEnd` false directly after the current tab.
int AddTab(txt::View text, bool select, bool atEnd = true);
// Makes the tab with that number current through the dispatcher's tab records (each keeps its
// search text); `keepSearchText` stores the field's text into the tab that was current.
void SelectTab(int tab, bool keepSearchText);
// The tab is gone: its record with it.
void ForgetTab(int tab);
void ForgetAllTabs();

// Reads the commands of the video manager (at most every 50 ms) and hands each record to
// DispatchMainCommand.
void DispatchChildCommands();
// What the main process does with one command of the video manager.
void DispatchMainCommand(const txt::Text& word, const txt::Text& argument);

}  // namespace v2
