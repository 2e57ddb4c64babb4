// The search-manager role: one process per search, started by the video manager. It loads the
// portal plug-ins, runs one worker thread per enabled portal, and forwards the results one at
// a time into the video manager's results control, the portal with the fewest delivered
// results first, until no worker runs any more or the results control is gone.
//
// Command line (after the program path): -searchmanager, then
//   1 plug-in list name   2 search text   3 results control   4 search serial number
//   5 limit control (its text is "on" while the 100-results limit holds)
//   6 HD search mode (0 off, 1 HD only, 2 HD first, then all)
//   7 optional: the enabled flags of the portals, one "1" or "0" per portal in the order of
//     the shipped list (the video manager's portal id, not its reordered wall position);
//     without it the enabled flags of the user's plugins.dat apply.
// Every value is one argument of its own, never a part of a joined command line: a search
// text with blanks or quotes reaches the search manager whole. The video manager builds the
// list with BuildSearchManagerArguments.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/text/text.h"
#include "vidrella2/core/plugin_host.h"

namespace v2 {

inline constexpr char16_t kSearchManagerSwitch[] = u"-searchmanager";
inline constexpr char16_t kMessageWindowTitle[] = u"Tessaro Vidrella HD MessageWindow";
inline constexpr int kSearchLoopMs = 20;
inline constexpr int kHeldRoundMs = 1000;
// The same where the limit control's changes wake the held search: only the main program
// going away is looked at on this rhythm.
inline constexpr int kHeldWatchedRoundMs = 5000;
inline constexpr int kResultLimit = 100;
inline constexpr size_t kMaxQueryChars = (PORTAL_QUERY_MEMORY_BYTES - 2) / 2;

// Besides the results, the results control carries what became of each portal's part of
// the search, one record at a time in the same form: "<id>\nFehler\n<fault>\n" when a page
// could not be had (fault: kFaultNoConnection, kFaultErrorAnswer, kFaultNotAnswering), and
// "<id>\nEnde\n" once the portal has nothing more to hand over.
inline constexpr char16_t kResultKind[] = u"Neuer Film";
inline constexpr char16_t kErrorKind[] = u"Fehler";
inline constexpr char16_t kPortalEndKind[] = u"Ende";
inline constexpr char16_t kFaultNoConnection[] = u"noconnection";
inline constexpr char16_t kFaultErrorAnswer[] = u"erroranswer";
inline constexpr char16_t kFaultNotAnswering[] = u"notanswering";

// What a portal's row on the wall says about its part of the current tab's search.
enum class PortalRowState { kNone, kSearching, kFinished, kNoConnection, kErrorAnswer, kNotAnswering, kStopped };

struct SearchManagerArgs {
  txt::Text pluginList = u"plugins.dat";
  txt::Text searchText;
  xwin::WindowId resultsEdit = 0;
  int64_t serial = 0;
  xwin::WindowId limitEdit = 0;
  int hdSearchMode = kDefaultHDSearchMode;
  txt::Text enabledPortals;  // "" = from plugins.dat
};
// The arguments after the program path, the switch first.
std::vector<txt::Text> BuildSearchManagerArguments(const SearchManagerArgs& a);
// Argument 7 from the video manager's portal list (records ordered by plugins.dat): the
// enabled flags by portal id, "1" for an id no record holds.
txt::Text EnabledPortalsArgument(const std::vector<std::unique_ptr<PortalHostRecord>>& records);
// The arguments after the switch, numbers read leniently.
SearchManagerArgs ReadSearchManagerArguments(const std::vector<txt::Text>& afterSwitch);

// Where the results go: the video manager's hidden controls, or a stand-in in tests.
struct ResultTarget {
  std::function<bool()> exists;          // the results control is still there
  std::function<bool()> holdsText;       // a result that the video manager has not taken yet
  std::function<bool(txt::View)> write;  // replaces the control's text
  std::function<bool()> limitOn;         // the limit control holds any text
  std::function<bool()> programGone;     // the main program's message window went away
  // Return when the results control (the limit control) may have changed, or after the
  // time given; unset: a plain sleep.
  std::function<void(int)> awaitChange;
  std::function<void(int)> awaitLimitChange;
};
ResultTarget ControlTarget(xwin::WindowId resultsEdit, xwin::WindowId limitEdit, xwin::WindowId messageWindow);

// Process globals of the role; workers read them, so they are atomic.
struct SearchState {
  txt::Text query;
  int hdSearchMode = kDefaultHDSearchMode;
  std::atomic<int32_t> currentSearchId{0};
  std::atomic<int32_t> activeSearchCalls{0};
  std::atomic<int32_t> quit{0};
  int32_t resultLimit = 0;
  int32_t totalDelivered = 0;
  int32_t forwarded = 0;  // results written into the results control in this search
  int startPauseMs = 100;  // between the starts of two portals
};
SearchState& Search();

// One collecting round: forwards at most one result. Returns the number of portals still
// busy: workers that run, and results waiting that may still be forwarded.
int ContinueSearch(const ResultTarget& target);
// Starts the search of every loaded and enabled portal of Portals(), pausing between two
// starts; with a target, the records of the portals already started are forwarded to it
// during the pauses.
void StartSearchAll(const ResultTarget* target = nullptr);
// The rounds after the start, until no portal is busy any more or the target is gone: a
// round follows a forwarded result after a whole loop period, and otherwise as soon as a
// portal hands a result over (a loop period at the latest).
void CollectResults(const ResultTarget& target);

struct SearchManagerSetup {
  txt::Text dataFolder;  // for plugins.dat; ends with "/"
  txt::Text programFolder;  // "" = the current folder
  InetHandle* browserSession = nullptr;
  InetHandle* shortAgentSession = nullptr;
};
// The whole role up to the end of its loop; returns the process's exit code. The caller ends
// the process at once afterwards (EndSearchManager): workers may still sit in a plug-in.
int RunSearchManagerWith(const std::vector<txt::Text>& afterSwitch, const SearchManagerSetup& setup);
[[noreturn]] void EndSearchManager(int code);

// Runs the role after the common start-up. `args` are the command-line arguments after the
// switch. Ends the process.
int RunSearchManager(const std::vector<txt::Text>& args);

}  // namespace v2
