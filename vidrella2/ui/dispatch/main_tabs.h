// The main process's tabs as the interface keeps them: numbers handed to the video manager,
// the strip's tabs and the dispatcher's tab records move together. Also the pump of the
// video manager's commands, which the interface's own wait loops run.
#pragma once

#include "platform/text/text.h"

namespace v2 {

struct MainDispatcher;

// Tabs of the main process: a new tab is created in the video manager and made current. It
// goes at the end of the strip, or with `atEnd` false directly after the current tab.
int AddTab(txt::View text, bool select, bool atEnd = true);
// Makes the tab with that number current through the dispatcher's tab records (each keeps its
// search text); `keepSearchText` stores the field's text into the tab that was current.
void SelectTab(int tab, bool keepSearchText);
// The tab is gone: its record with it.
void ForgetTab(int tab);
void ForgetAllTabs();
// The place of tab `number`'s record among the dispatcher's tab records; a tab without one
// gets it here.
int TabRecordIndex(MainDispatcher& d, int number);

// Reads the commands of the video manager (at most every 50 ms) and hands each record to
// the dispatcher.
void DispatchChildCommands();

}  // namespace v2
