// The video-manager role: a process of its own that draws the video lists inside the main
// window, keeps the tabs and their search results, and starts one search manager per search.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "vidrella2/core/child_processes.h"
#include "vidrella2/core/search_manager.h"

namespace v2 {

// One search result taken from a search manager.
struct VmResult {
  int tab = 0;           // number of the owning tab
  int portal = -1;       // portal index (line 1 of the record)
  int resultIndex = 0;   // the portal's result count before this one
  txt::Text pageUrl, previewUrl, title, extraText, durationText;
  int64_t value7 = 0;
  int64_t width = 0, height = 0;
  int64_t created = 0;   // clock value when taken
  int64_t serial = 0;    // 1, 2, ... in the order taken; results of closed tabs leave gaps
};

// The video manager's record of one running search.
struct SearchRecord {
  int64_t serial = 0;
  xwin::WindowId resultsEdit = 0;
  xwin::WindowId limitEdit = 0;
  sys::Process process;
};

struct VmTab {
  int number = 0;
  txt::Text searchText;
  int search = -1;  // index into VideoManager::searches, -1 none
  // Results per portal id in this tab: each tab's tiles fill their rows from the start, and
  // the captions and the per-portal limit count this tab's results only.
  std::vector<int> portalCounts;
  // What became of each portal's part of this tab's search, by portal id.
  std::vector<PortalRowState> portalStates;
};

struct VideoManager {
  VideoManagerLaunch launch;
  int window = 0;                 // our widget-layer number of the embedded window
  xwin::WindowId windowId = 0;
  int width = 0, height = 0;
  txt::Text skinName;
  txt::Text userName;
  txt::Text languageRecord;       // argument of the last "setlanguage"
  txt::Text languageCode;
  txt::Text settingsText;         // argument of the last "setsettings"
  bool resultLimit = true;
  int hdSearchMode = 2;

  std::vector<VmTab> tabs;
  int currentTab = 0;             // tab number, 0 none
  txt::Text searchText;
  std::vector<SearchRecord> searches;
  int64_t searchCounter = 0;
  std::vector<VmResult> results;
  int64_t resultSerial = 0;       // serial of the last result taken (VmResult::serial)

  xwin::WindowId downloadManagerWindow = 0;
  bool mainFocus = false, paused = false, fullScreen = false, clipInfos = false;
  bool videoSizeKnown = false;
  int64_t videoWidth = 0, videoHeight = 0;
  int64_t nextVideoRequest = 0;
  int64_t intakePause = 0;
  int playState = 0;              // 2 while a clip plays in the player
  bool redraw = true;
  bool quit = false;
  int64_t lastCommandPoll = 0;
  int64_t frames = 0;       // passes of the frame routine
  int64_t framesShown = 0;  // frames sent to the display
  // Presses on the wall's own window, counted as they arrive: a click shorter than a frame
  // still counts, and a press on a window lying over the wall never arrives here.
  int64_t leftPresses = 0, rightPresses = 0;
};
VideoManager& VM();

// The video manager's exit code when its end could not write favoriten.dat or plugins.dat:
// the main process tells the user that those changes are lost.
inline constexpr int kVideoManagerUnsaved = 3;
// Runs the role after the common start-up; `args` are the arguments after the switch.
// Returns the exit code: 0, or kVideoManagerUnsaved.
int RunVideoManager(const std::vector<txt::Text>& args);

// Handles the records of one received text in order (public for the loop's tests).
void DispatchVideoManagerText(txt::View text);
void DispatchVideoManagerCommand(const txt::Text& word, const txt::Text& argument);

// Takes one pending result of the current tab's search, if the intake may take one now.
// Returns true when a result was taken.
bool TakeSearchResult();
// Parses one result record into `into`; false for an error record, a record without a
// portal index and a record whose fields are out of range (the results control is a window
// text any client of the display can write).
bool ParseResultRecord(txt::View record, VmResult& into);
// Longest result record taken; the portal plug-ins write at most 10,000 bytes.
inline constexpr size_t kResultRecordLimit = 10000;

// The result count of portal `portalId` in tab `tab`, made on first use; nullptr for a tab
// that does not exist or an id no portal has.
int* TabPortalCount(int tab, int portalId);
// The state of a portal's part of a tab's search; null for an unknown tab or portal.
PortalRowState* TabPortalState(int tab, int portalId);
// Every portal's caption drawn again with the counts of the current tab (after a language or
// skin change).
void DrawCurrentPortalCaptions();

// Video manager: starts the search of the current tab (dropping the tab's previous search).
void StartSearchManager();
// Frees a search record's controls and ends its process when it still runs.
void DropSearch(int index);

// Draws one frame of the video manager's window. The wall replaces the body of the default
// drawing through this hook.
extern std::function<void()> DrawVideoManagerFrame;
// A chosen item of a popup menu of the video manager's window; by default it goes to the
// taker of the menu shown last (ShowVideoManagerMenu).
extern std::function<void(int item)> VideoManagerMenuItem;
// Shows a popup menu on the video manager's window; the item chosen from it goes to `taker`.
// Every menu shown replaces the taker of the one before, so a menu closed without a choice
// cannot hand a later item to the wrong owner.
void ShowVideoManagerMenu(int menu, std::function<void(int item)> taker);
// A wheel movement (120 per notch) over one of the video manager's own windows.
extern std::function<void(int delta)> VideoManagerWheel;

}  // namespace v2
