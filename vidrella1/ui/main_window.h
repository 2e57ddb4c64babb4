// The main window in plain form: title row, search field with its buttons, the search-tab
// strip, and the online page with one panel per portal whose strip shows the result tiles.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

struct MainWindow {
  int window = 0;
  int width = 0, height = 0;
  int titleLabel = 0, closeButton = 0;
  int searchField = 0, searchButton = 0, newTabButton = 0;
  int tabStrip = 0;
  std::vector<std::pair<int, SearchTab*>> tabGadgets;
  int onlinePage = 0;
  int stackHeight = 0;
};
MainWindow& Main();

// Builds the window, loads the plug-ins into their panels and opens the first search tab.
// 0 when the window cannot be opened.
int CreateMainWindow(int x, int y, int width, int height, bool centred);
// One queued event of the main window (or of one of its gadgets).
void HandleMainWindowEvent(int window, int event, int type, int gadget, int x, int y);
// Starts the search typed into the main field on every enabled portal.
void SearchAllPortals(View text);
// Makes a tab current and shows its portals' views.
void ShowSearchTab(SearchTab* tab);
// Lays the tab strip out again.
void LayoutSearchTabs();
// Redraws the strips and status texts marked as changed.
void RedrawChangedStrips();
// Loader starts for the shown tiles of every portal.
void StartVisiblePreviewLoads();

}  // namespace v1
