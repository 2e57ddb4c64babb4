// Window services that work across processes, on plain Xlib.
//
// Window handles are X window ids; they are global on the display, so one process can use
// the handle of another process's window. The "text" of a control is a UTF-8 property on the
// control's own X window that any client may read and write; appending to it and taking it
// are atomic on the server, so a sender and a receiver in different processes never lose or
// duplicate a record. These services need only an X connection: a process without any
// visible window (or without GTK) can use them.
//
// Every call is made from the user-interface thread of the process. A handle that is not (or
// no longer) a window makes each call fail quietly (false, empty, 0), never an X error exit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text/text.h"

typedef struct _XDisplay Display;

namespace xwin {

using txt::Text;
using txt::View;
using WindowId = unsigned long;

// --- connection --------------------------------------------------------------------------
// The connection used by every call below. The widget layer hands over GDK's connection at
// start; without one, the first call opens its own from $DISPLAY (nullptr when none).
void UseDisplay(Display* display);
Display* Connection();
// Closes the connections that were opened here (not one that was handed over).
void CloseConnection();
// The display went away under the program (its server ended, the connection broke): Xlib
// never returns to the caller then. `save` runs once, on whatever thread met the loss, and
// must not use the display (files and processes only); then the process ends with status 0,
// as a quit does. Without a `save` the process just ends so. Covers every connection of the
// process, also those opened later. A process that never calls it keeps Xlib's own end.
void OnDisplayLost(void (*save)());
// True from the loss on: what `save` calls leaves the display alone then.
bool DisplayLost();

// --- the text of a control ---------------------------------------------------------------
// Replaces the text; false when the window does not exist.
bool SetText(WindowId w, View text);
// The current text, at most maxChars characters; nullopt when the window does not exist.
std::optional<Text> GetText(WindowId w, size_t maxChars = 1u << 24);
// Length in characters (0 for a missing window).
size_t TextLength(WindowId w);
// Appends `record` atomically: the text becomes the record when it was empty, else the old
// text, `separator`, the record. When the stored text would grow past maxBytes (UTF-8 bytes)
// it is left as it is and the call answers AppendResult::Full.
enum class AppendResult { Done, NoWindow, Full };
AppendResult AppendText(WindowId w, View record, View separator, size_t maxBytes = 16u << 20);
// Takes the whole text and leaves it empty in one server step; "" when empty or missing.
Text TakeText(WindowId w);

// --- titles, user data, identity ---------------------------------------------------------
bool SetTitle(WindowId w, View title);
std::optional<Text> GetTitle(WindowId w);
// The first top-level window (a child of the root, or a client window one level below a
// window-manager frame) whose title is exactly `title`; 0 when none.
WindowId FindTopLevel(View title);
// The user-data slot of a window: one signed 64-bit value, 0 until set.
bool SetUserData(WindowId w, int64_t value);
int64_t GetUserData(WindowId w);
bool IsWindow(WindowId w);
// The embedding socket of a container (XEmbed), published on the container's window so that
// another process that knows only the container can find it; 0 when none.
bool SetEmbedSocket(WindowId container, WindowId socket);
WindowId EmbedSocketOf(WindowId container);
// Child windows in creation order (X hands out ids of one client in increasing order);
// allLevels adds grandchildren after their parent, depth first.
std::vector<WindowId> ChildWindows(WindowId w, bool allLevels = false);
WindowId ParentWindow(WindowId w);  // 0 for the root or a missing window
// The top-level ancestor (child of the root) of a window; 0 when missing.
WindowId RootAncestor(WindowId w);

// --- geometry and visibility of any window -----------------------------------------------
bool MoveResize(WindowId w, int x, int y, int width, int height);
// Moves a window into another parent at x, y (of the new parent).
bool Reparent(WindowId w, WindowId parent, int x, int y);
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;  // relative to the parent
  int rootX = 0, rootY = 0;                  // on the screen
  bool mapped = false;
};
std::optional<Geometry> GetGeometry(WindowId w);
bool Show(WindowId w);
bool Hide(WindowId w);
bool Raise(WindowId w);
// Brings a top-level window to the front and gives it the keyboard, as the user activates it;
// works on windows of other programs.
bool Activate(WindowId w);
bool Lower(WindowId w);
// Background colour of any window (red in the low byte), repainted at once.
bool SetBackgroundColour(WindowId w, uint32_t rgb);

// A plain window owned by this connection: unmapped, 1x1, a child of `parent` (the root when
// 0). Used by processes that need a text control without the widget layer.
WindowId CreatePlainWindow(WindowId parent = 0);
void DestroyWindow(WindowId w);

// --- pointer and keyboard state ----------------------------------------------------------
struct PointerState {
  int x = 0, y = 0;  // on the screen
  bool left = false, middle = false, right = false;
  WindowId child = 0;  // top-level window under the pointer (0 for the root)
};
PointerState QueryPointer();
// The top-level window (child of the root) that shows at screen point x, y; 0 for the root or
// when there is no connection.
WindowId TopLevelAt(int x, int y);
// True while the key with this X keysym is held down (physical state of the keyboard).
bool KeyDown(unsigned long keysym);
// The window that holds the keyboard focus: 0 for none, 1 while the focus follows the pointer.
WindowId KeyboardFocusWindow();

// A program that polls the pointer and keys many times a second would otherwise ask the server
// on every pass. Once the connection's events are watched (WatchInput, and NoteEvent called for
// every event the program takes from the connection), pointer and key state are asked anew only
// after an event or while events wait unread: at rest a program does not ask at all.
//
// The pointer's `child` changes without any input when a window appears, goes or moves under a
// pointer at rest; the windows at the top of the display are watched for that (on a connection
// of their own, see TopLevelTitleChanges). Where that watch cannot be had, an answer is kept at
// most kInputStateMaxAgeMs.
//
// What no event tells: a pointer warped by another program (XWarpPointer makes no input event)
// from one place outside our windows to another, and input during another program's grab of
// the whole display (only the grabbing program hears it). Warped into, out of or within one of
// our windows, the toolkit's crossing and motion events tell it, as the crossing at a grab's end
// tells of the grab; nothing of ours reacts to a pointer that stays outside its windows.
constexpr int kInputStateMaxAgeMs = 250;
// Asks the server for pointer, button and key events of the whole display (as they happen,
// whichever window they go to). False when the server cannot send them: every query then
// goes to the server as before.
bool WatchInput();
// `event` (when given) is the event taken: a watched button press is counted.
void NoteEvent(const void* event = nullptr);
// A press or release of a mouse button (1 left, 2 middle, 3 right) anywhere on the display, at
// its place on the screen. `window` is the window of this connection the event went to, or 0
// when it went to another program's window; the place of such a press is the pointer's as this
// program heard of it, for a pointer at rest where it was pressed.
struct ButtonEvent {
  int button = 0;
  bool down = false;
  int x = 0, y = 0;
  WindowId window = 0;
  unsigned long time = 0;  // the server's, in milliseconds
};
// Each reader of the presses keeps its own place in them, so that several parts of a program
// look at the same presses in one pass. A new reader starts with the presses after its first
// look. A reader that looks less often than kButtonEventsKept presses come misses the oldest.
struct ButtonReader {
  unsigned long long next = ~0ull;
};
constexpr int kButtonEventsKept = 64;
// Presses of a mouse button anywhere on the display since the events have been watched.
unsigned long long ButtonPresses(int button);
// Presses and releases noted so far: the place in them where the next one will stand.
unsigned long long ButtonEventsWritten();
// The next press or release this reader has not taken yet, as the events taken from the
// connection so far tell. A loop that samples the button state once a pass cannot see a click
// that began and ended between two passes; these can. A press on a window of ours is handed out
// once that window's own event has come, which a window manager may hold back for a while.
bool NextButtonEvent(ButtonReader& reader, ButtonEvent& event);
// Which windows are this program's own, as the toolkit that made them knows: a press on one of
// them waits for that window's event. Without it every press is handed out as soon as it is
// heard of.
void SetOwnWindowTest(bool (*own)(WindowId));
// A press on one of our windows has been heard of, and its window's event has not come yet
// (a window manager holds it back a moment).
bool OwnPressAwaited();
// Asks for an event whenever a property of `w` changes (a text or a flag written by another
// process), so that a loop waiting for the display wakes for it; the events this connection
// already gets for `w` stay as they are.
bool WatchProperties(WindowId w);
// Events noted so far: a loop at rest compares it to tell that the display sent anything.
// Changes of the windows at the top of the display count as events too.
unsigned long long EventsNoted();
// A count that grows whenever a window at the top of the display (a child of the root, or a
// client window one level below a window-manager frame) appears, or changes its title or its
// user data: a search by title (FindTopLevel) need run again only after it grew. The first call
// starts the watch of the titles. Without a watch every call counts as a change.
unsigned long long TopLevelTitleChanges();
// A count that grows whenever the windows at the top of the display change (one appears, goes,
// is mapped, unmapped, moved, restacked or re-parented to or from the root): an answer that
// depends only on them (which top-level window holds another) holds until it grew. 0 where the
// windows at the top cannot be watched: such an answer then holds at most kInputStateMaxAgeMs.
unsigned long long TopLevelChanges();
// A count that grows whenever `w` (a window of another program) is mapped, unmapped or goes, or
// the windows at the top change: its map state need be asked again only after the count grew.
// One window is watched at a time; the first call for a window starts its watch and counts as
// a change. Without a watch every call counts as a change.
unsigned long long WindowStateChanges(WindowId w);
// Answers taken from the server since the start (for measurements and tests).
long long InputStateQueries();

// Waits until another client changes a property of `w` (a text written or taken) or `w` goes
// away, or `milliseconds` passed, without asking the server anything meanwhile. The first call
// for a window starts its watch and returns at once: the caller looks at the window after that
// and waits again, and no change after the look is missed. Windows stay watched until they go.
// True when something changed (always, where no watch can be had and the call only slept).
bool WaitForWindowChange(WindowId w, int milliseconds);

}  // namespace xwin
