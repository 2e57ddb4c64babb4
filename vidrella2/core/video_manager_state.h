// The video manager's state: its tabs, running searches and taken results, and the hooks
// through which the wall draws its frames and takes its menus and wheel. The interface works
// on this record; the role that fills it and runs the loop sits above.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "vidrella2/core/search_manager.h"

namespace v2 {

// The arguments after the program path: the switch, then the event window, main window,
// plug-in list, ChildHostPanel, background colour, view-state control and player window.
struct VideoManagerLaunch {
  xwin::WindowId eventWindow = 0;
  xwin::WindowId mainWindow = 0;
  txt::Text pluginList;
  xwin::WindowId childHostPanel = 0;
  uint32_t background = 0;
  xwin::WindowId viewStateEdit = 0;
  xwin::WindowId playerWindow = 0;
};
std::vector<txt::Text> VideoManagerArguments(const VideoManagerLaunch& l);
// The arguments after the switch, read leniently (missing ones read as 0 or "").
VideoManagerLaunch ReadVideoManagerArguments(const std::vector<txt::Text>& afterSwitch);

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
};
VideoManager& VM();
// The tab with that number; null when there is none.
VmTab* FindTab(int number);

// The result count of portal `portalId` in tab `tab`, made on first use; nullptr for a tab
// that does not exist or an id no portal has.
int* TabPortalCount(int tab, int portalId);
// The state of a portal's part of a tab's search; null for an unknown tab or portal.
PortalRowState* TabPortalState(int tab, int portalId);

// Draws one frame of the video manager's window. The wall replaces the body of the default
// drawing through this hook; while it is empty the role draws its plain frame.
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
