// The video-manager role: a process of its own that draws the video lists inside the main
// window, keeps the tabs and their search results, and starts one search manager per search.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "vidrella2/app/child_processes.h"
#include "vidrella2/core/search_manager.h"
#include "vidrella2/core/video_manager_state.h"

namespace v2 {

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

// Video manager: starts the search of the current tab (dropping the tab's previous search).
void StartSearchManager();
// Frees a search record's controls and ends its process when it still runs.
void DropSearch(int index);

}  // namespace v2
