// Portal searches: one search thread per started portal search, the result records taken
// from each portal's result slot into result items of the search tab that started the search,
// the merge of a portal's items into its shown table, and the search tabs.
#pragma once

#include <initializer_list>

#include "vidrella1/core/program_state.h"

namespace v1 {

// Tiles in a portal's strip and on a page of the enlarged view; kept by the main window's
// layout.
int& StripTiles();
int& PageTiles();
// The first tab the tab strip shows; kept by the strip's layout.
int& FirstVisibleTab();

// Writes `text` with its terminator into `memory`, dropping characters from its end until it
// takes at most `limitBytes` bytes of UTF-16 (a pair of surrogates goes as one); a negative
// limit writes it whole.
void StoreTextLimited(char16_t* memory, View text, int limitBytes);

// The tab shown after closing tab `closed` (0-based) of `count`, given the strip's first
// visible tab, which it may move back so that the strip stays full. -1 when none is left.
int NeighbourAfterClose(int count, int closed, int& firstVisible);

// Lowers the calling worker thread below normal, as the result intake and the window come
// first; a thread that cannot be lowered still does its work.
void LowerThisThread();

// Appends a search tab and makes it current. `restoreOnly` 0 also resets every portal's view.
// An empty caption is a tab without a search: it shows the unnamed text of the language in use.
SearchTab* OpenSearchTab(View caption, int32_t value, int restoreOnly);
// Stops the tab's searches, drops its results and makes a neighbour current (when the closed
// tab was the current one). Returns the neighbour, null when no tab is left.
SearchTab* CloseSearchTab(SearchTab* tab);
// The tab's view state of a portal.
PortalTabState* StateOf(SearchTab* tab, const Portal* portal);

// Starts a search on `portal` with the text of its search field (`text`): an older search of
// the portal is put on the kill list, its items die, and a search thread starts.
void StartSearch(Portal& portal, View text);
// Starts the portal's search on the next pass, or once the quiet after its last start ends.
void AskPortalStart(Portal& portal);
// Starts the portal's search in the current tab at once; the portal then rests as after a
// pending start.
void StartPortalNow(Portal& portal, View text);
// The advanced search of a plug-in that has one: its own dialog gets the search field's text
// and may rewrite the query; the search then runs with the new text, unless the dialog
// stopped it. Nothing happens for a plug-in without the dialog.
void StartAdvancedSearch(Portal& portal, View text);
// Deletes the items of left searches and closed tabs, with their pictures, once nothing points
// at them any more and no loader works on them; the number deleted. Items still in use, those
// `heldByWindows` among them, stay for a later call.
int FreeDeadItems(std::initializer_list<const ResultItem*> heldByWindows);
// Appends "\n<id>\n" to the portal's kill list.
void KillSearch(Portal& portal, int32_t id);

// Main loop, once per pass: takes at most one record per portal and merges it. Results come
// in at full speed only while the user sees them (`resultsInView`). True when the current
// portal took one into the current tab: its count and header are to be shown anew.
bool TakeSearchResults(bool resultsInView);

// The third search mark of a portal: why its last page could not be had (0: it could).
inline constexpr int32_t kFaultNoConnection = 1, kFaultErrorAnswer = 2, kFaultNotAnswering = 3;
// The mark for the fault a plug-in names in the third line of its error form; 0 for none.
int32_t FaultMark(txt::View fault);
// Main loop, once per pass: a search that ended while its tab was in the background.
void BackgroundFinishStep();
// Rebuilds the portal's shown table from `first`, skipping `skip` items (negative walks back).
int MergeSearchResults(Portal& portal, ResultItem* first, int skip, int mode);
void UpdateResultsMoreFlag(Portal& portal);
// Pending starts of the portals (counters set when one search is copied to all portals).
void RunPendingStarts();

// Puts every running search on its kill list and waits (bounded) until the search threads end.
// True when none is left.
bool StopAllSearches(int timeoutMs);
// Search threads still inside their procedure.
int LiveSearchThreads();
// The search threads that hand results over without the user: those of portals whose waiting
// result the intake holds back are left out.
int SearchThreadsMovingOn();

}  // namespace v1
