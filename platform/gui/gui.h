// The widget layer the programs are written against, over GTK 3 on X11.
//
// Windows, gadgets and menus are addressed by numbers the program chooses (or kAny, and the
// call returns the number it chose). Gadgets are placed at absolute positions inside the
// current gadget list: the window opened last, or the container / scroll area opened last
// (close it with CloseGadgetList). Images are the numbers of platform/gfx.
//
// Events are polled: WindowEvent() pumps GTK and returns the next event kind (0 when none),
// WaitWindowEvent(ms) waits at most ms for one. The Event* calls describe the event returned
// last. Modal loops pump the same queue. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/text/text.h"

namespace gui {

using txt::Text;
using txt::View;
using xwin::WindowId;

constexpr int kAny = -1;

// --- set-up ------------------------------------------------------------------------------
// Opens the display (GTK on its X11 backend) and hands its connection to xwin. False when
// there is no display. Safe to call more than once.
bool Init();
bool Initialised();

// --- event kinds and types ---------------------------------------------------------------
constexpr int kEventGadget = 13100;
constexpr int kEventMenu = 13101;            // menu item or keyboard shortcut
constexpr int kEventSizeOrActivate = 13104;  // EventType(): kTypeActivate or kTypeSize
constexpr int kEventDrop = 13105;
constexpr int kEventClose = 16;
// Raw mouse messages of a window's surface and of picture and container gadgets.
// A double click turns the second press into kEventLeftDouble, as the programs expect.
constexpr int kEventLeftDown = 513;
constexpr int kEventLeftDouble = 515;
constexpr int kEventRightDown = 516;
constexpr int kEventWheel = 522;

constexpr int kTypeLeftClick = 0;
constexpr int kTypeRightClick = 1;
constexpr int kTypeLeftDoubleClick = 2;
constexpr int kTypeChange = 768;
constexpr int kTypeFocus = 14000;
constexpr int kTypeLostFocus = 14001;
constexpr int kTypeEdited = 14002;  // list: an in-place edit was confirmed
constexpr int kTypeActivate = 0;
constexpr int kTypeSize = 1;

constexpr int kDropText = 1;
constexpr int kDropFiles = 15;

int WindowEvent();
int WaitWindowEvent(int milliseconds);
// Waits until the display sends anything at all (an event of a window, a press or a move of
// the pointer or a key anywhere on the display) or `milliseconds` pass. The events are taken
// into the queue; the caller reads them with WindowEvent as usual.
void WaitForDisplay(int milliseconds);
// A loop's pause after each pass. A pass costs little, but a thousand of them a second keep a
// processor and the X server busy while the program does nothing. Once nothing has happened for
// restAfterMs (no display event noted and no work in hand), the pause lasts until the display
// sends anything (a move of the pointer or a key anywhere, an event of a window, a watched
// property) or restWaitMs pass; any activity brings back the 1 ms rhythm at once.
class LoopRest {
 public:
  LoopRest(int restAfterMs, int restWaitMs) : restAfterMs_(restAfterMs), restWaitMs_(restWaitMs) {}
  // `working`: the program has work in hand that moves on from pass to pass.
  void Pause(bool working);

 private:
  int restAfterMs_, restWaitMs_;
  unsigned long long eventsNoted_ = 0;
  long long lastActivityMs_ = 0;
};
int EventWindow();
int EventGadget();
int EventMenu();  // same value as EventGadget for menu and shortcut events
int EventType();
int EventData();
int EventDropType();
Text EventDropText();
Text EventDropFiles();  // paths separated by "\n"
int EventWheelDelta();  // 120 per notch, positive away from the user
int EventX();           // pointer position of a mouse event, relative to its window
int EventY();
// For a loop of its own (a window dragged by the pointer, full screen) that must not lose the
// events meant for the main loop: PumpEvents lets the toolkit do its work (move, paint) and
// collects the windows' events without handing any out; KeepEvent sets aside the event that
// WindowEvent returned last; ReturnKeptEvents puts the kept events back, in their order, before
// anything still pending, for the main loop's next WindowEvent.
void PumpEvents();
void KeepEvent();
void ReturnKeptEvents();
// Drops every pending event but close requests (after a modal section).
void FlushEvents();
// Queues a close request for a window, as the window manager's close does.
void PostCloseRequest(int window);
// Delivers a drop to a window exactly as the drag-and-drop handler does: `data` is a
// text/uri-list when `uriList` is set, else plain text.
void DeliverDrop(int window, View data, bool uriList);

// --- windows -----------------------------------------------------------------------------
enum WindowFlags : unsigned {
  kWindowBorderless = 1u << 0,
  kWindowInvisible = 1u << 1,
  kWindowTopmost = 1u << 2,
  kWindowChild = 1u << 3,       // a child inside `parent` (a window number)
  kWindowScreenCentred = 1u << 4,
  kWindowSizeable = 1u << 5,    // the user may resize it through a window manager's frame
  kWindowNoTaskbar = 1u << 6,
  kWindowNoFocus = 1u << 7,     // never takes the keyboard, neither when shown nor when clicked
};
// Returns the window number (the chosen one for kAny), 0 on failure. Width and height 0 make
// a window of the smallest size X allows. `parent` is a window number for kWindowChild.
int OpenWindow(int number, int x, int y, int width, int height, View title, unsigned flags = 0,
               int parent = 0);
// A window of this process embedded into a container of another process (XEmbed). `socket`
// is the container's handle (see ContainerGadget with kContainerEmbed) or its socket's.
int OpenPlugWindow(int number, WindowId socket, int width, int height, unsigned flags = 0);
void CloseWindow(int window);
bool IsWindow(int window);
// True once after the toolkit painted the window's background (mapped, uncovered, resized):
// what another connection drew into it may have to be shown again.
bool TakeWindowExposed(int window);
WindowId WindowID(int window);  // the X window id
int WindowFromID(WindowId id);  // our number of a window, 0 when it is not ours
void HideWindow(int window, bool hide);
bool WindowVisible(int window);
void ResizeWindow(int window, int x, int y, int width, int height);  // -1 keeps a value
int WindowX(int window);
int WindowY(int window);
int WindowWidth(int window);
int WindowHeight(int window);
void SetWindowTitle(int window, View title);
Text GetWindowTitle(int window);
void SetWindowColor(int window, uint32_t rgb);  // red in the low byte
// Background picture: tiled, or drawn once at the top left.
void SetWindowBackground(int window, int image, bool tiled);
void SetWindowOpacity(int window, int alpha);  // 0..255
int GetWindowOpacity(int window);
// Shapes: a rounded rectangle of the window's size, a mask from an image (pixels with alpha
// >= 128 and, when colourKey >= 0, a colour other than colourKey are kept), or none.
void SetWindowShapeRoundRect(int window, int ellipseWidth, int ellipseHeight);
void SetWindowShapeMask(int window, int image, int64_t colourKey = -1);
// Only the rectangle (window coordinates) stays visible; an empty one hides it all.
void SetWindowShapeRect(int window, int x, int y, int width, int height);
void ClearWindowShape(int window);
void DisableWindow(int window, bool disable);
bool WindowDisabled(int window);
void MinimizeWindow(int window);
void MaximizeWindow(int window);  // to the work area of its monitor
void RestoreWindow(int window);
bool WindowMinimized(int window);
bool WindowMaximized(int window);
void StickyWindow(int window, bool topmost);
// Moves a child window into another window's gadget list at (x, y). Its native window is
// kept (what draws into it by its id goes on drawing); false when either is not a fitting window.
bool MoveChildWindow(int window, int newParent, int x, int y);
// Keeps `window` above `owner`, also under a window manager that stacks keep-above windows
// among themselves; 0 for `owner` lets it go.
void KeepWindowAbove(int window, int owner);
// Puts top-level `window` directly above `sibling`, under the windows that stand above that
// one (asking the window manager where one runs).
void StackWindowAbove(int window, int sibling);
// A top-level window without (or again with) the window manager's frame.
void SetWindowBorderless(int window, bool borderless);
void SetActiveWindow(int window);
int GetActiveWindow();
void SetWindowIcon(int window, int image);
void SetWindowUserData(int window, int64_t value);  // readable by other processes
void EnableWindowDrop(int window, bool files, bool text);
void RedrawWindow(int window);  // repaints now

// --- gadgets -----------------------------------------------------------------------------
enum GadgetKind {
  kGadgetContainer = 1, kGadgetImage, kGadgetText, kGadgetString, kGadgetCheckBox,
  kGadgetListIcon, kGadgetScrollArea, kGadgetScrollBar, kGadgetProgressBar, kGadgetHyperLink,
};
enum GadgetFlags : unsigned {
  kTextCenter = 1u << 0,
  kTextRight = 1u << 1,
  kStringPassword = 1u << 2,
  kStringReadOnly = 1u << 3,
  kStringBorderless = 1u << 4,  // no frame and no focus ring of the theme
  kScrollBarVertical = 1u << 5,
  kListGridLines = 1u << 6,
  kListFullRowSelect = 1u << 7,
  kListEditable = 1u << 8,   // the first column can be edited in place (EditGadgetItem)
  kContainerEmbed = 1u << 9, // can take a window of another process (XEmbed socket)
  kContainerNative = 1u << 10, // has its own X window (a handle for other processes)
};

int ContainerGadget(int number, int x, int y, int width, int height, unsigned flags = 0);
// True once after the toolkit painted the container (it was mapped, uncovered or resized):
// what another connection drew into its window may have to be drawn again. A gadget with a
// pattern reports its paints the same way.
bool TakeGadgetExposed(int gadget);
int ImageGadget(int number, int x, int y, int width, int height, int image, unsigned flags = 0);
int TextGadget(int number, int x, int y, int width, int height, View text, unsigned flags = 0);
// Every edit has its own X window whose text other processes may read and write.
int StringGadget(int number, int x, int y, int width, int height, View text, unsigned flags = 0);
int CheckBoxGadget(int number, int x, int y, int width, int height, View text, unsigned flags = 0);
int ListIconGadget(int number, int x, int y, int width, int height, View firstColumn,
                   int firstColumnWidth, unsigned flags = 0);
int ScrollAreaGadget(int number, int x, int y, int width, int height, int innerWidth,
                     int innerHeight, int step = 10, unsigned flags = 0);
int ScrollBarGadget(int number, int x, int y, int width, int height, int minimum, int maximum,
                    int page, unsigned flags = 0);
int ProgressBarGadget(int number, int x, int y, int width, int height, int minimum, int maximum);
int HyperLinkGadget(int number, int x, int y, int width, int height, View text, View url);
// Gadgets made after this go into the container or scroll area `gadget` (or a window's list
// with UseGadgetList); CloseGadgetList returns to the previous list.
void OpenGadgetList(int gadget);
void UseGadgetList(int window);
void CloseGadgetList();

void FreeGadget(int gadget);
bool IsGadget(int gadget);
int GadgetKindOf(int gadget);
WindowId GadgetID(int gadget);  // its own X window, or that of the window holding it
void ResizeGadget(int gadget, int x, int y, int width, int height);  // -1 keeps a value
int GadgetX(int gadget);
int GadgetY(int gadget);
int GadgetWidth(int gadget);
int GadgetHeight(int gadget);
void HideGadget(int gadget, bool hide);
bool GadgetHidden(int gadget);
void DisableGadget(int gadget, bool disable);
void SetGadgetText(int gadget, View text);
Text GetGadgetText(int gadget);
// Check box 0/1; list: selected row (-1 none); scroll bar, progress bar: value.
void SetGadgetState(int gadget, int state);
int GetGadgetState(int gadget);
void SetGadgetImage(int gadget, int image);
void SetGadgetColor(int gadget, uint32_t front, int64_t back = -1);  // back -1: transparent
// A picture repeated from the gadget's top left corner as its background, under its text (a
// pattern brush); the gadget keeps its own copy. Image 0 removes it.
void SetGadgetPattern(int gadget, int image);
// A check box's square drawn in these colours instead of the theme's: its fill, its edge, and
// the mark inside it while it is ticked.
void SetCheckBoxLook(int gadget, uint32_t fill, uint32_t edge, uint32_t mark);
void SetGadgetFont(int gadget, View family, int pointSize, bool bold = false);
void SetActiveGadget(int gadget);
int GetActiveGadget();
void SelectGadgetText(int gadget);  // edit: selects all of its text
void SetGadgetCaret(int gadget, int position);  // edit: the text cursor, -1 the end
// Scroll areas: position of the visible part; inner size.
void SetScrollAreaPosition(int gadget, int x, int y);
int ScrollAreaX(int gadget);
int ScrollAreaY(int gadget);
void SetScrollAreaInnerSize(int gadget, int width, int height);
// Scroll bars: range and page.
void SetScrollBarRange(int gadget, int minimum, int maximum, int page);

// List gadget: rows of text with columns separated by "\n", an optional icon (image number).
void AddGadgetColumn(int gadget, int position, View title, int width);
// The heading of a list column (0 = the first); a new language re-captions it in place.
void SetGadgetColumnTitle(int gadget, int column, View title);
Text GetGadgetColumnTitle(int gadget, int column);
int AddGadgetItem(int gadget, int position, View text, int image = 0);  // -1 appends
void RemoveGadgetItem(int gadget, int item);
void ClearGadgetItems(int gadget);
int CountGadgetItems(int gadget);
Text GetGadgetItemText(int gadget, int item, int column = 0);
void SetGadgetItemText(int gadget, int item, View text, int column = 0);
void SetGadgetItemColor(int gadget, int item, uint32_t front);
void SetGadgetItemImage(int gadget, int item, int image);
void SetGadgetItemData(int gadget, int item, int64_t data);
int64_t GetGadgetItemData(int gadget, int item);
// Starts editing a row's first column in place; confirming queues a gadget event of type
// kTypeEdited and changes the text.
void EditGadgetItem(int gadget, int item);

// --- menus and shortcuts ------------------------------------------------------------------
int CreatePopupMenu(int number);
void MenuItem(int menu, int id, View text);
void MenuBar(int menu);
// A submenu, shown as the item `text` of `menu`: a menu of its own number (kAny chooses one)
// for MenuItem and DisableMenuItem, whose chosen items come back as the parent's do. It is
// freed with FreeMenu as well, before or after its parent. 0 when `menu` does not exist.
int SubMenu(int menu, int number, View text);
void DisableMenuItem(int menu, int id, bool disable);
void FreeMenu(int menu);
// Shows the menu at the pointer; a chosen item comes back as a kEventMenu of `window`.
void DisplayPopupMenu(int menu, int window);
// True while a popup menu of this process is open.
bool MenuShown();

constexpr unsigned kModShift = 1u << 0;
constexpr unsigned kModControl = 1u << 2;
constexpr unsigned kModAlt = 1u << 3;
// keysym: an X keysym (0xffbe F1, 0xff0d Return, 0xff1b Escape, 't' ...).
void AddKeyboardShortcut(int window, unsigned long keysym, unsigned modifiers, int id);
void RemoveKeyboardShortcut(int window, unsigned long keysym, unsigned modifiers);

// --- requesters ---------------------------------------------------------------------------
constexpr int kRequesterOk = 0;
constexpr int kRequesterYesNo = 4;
constexpr int kRequesterYesNoCancel = 3;
constexpr int kRequesterOkCancel = 1;
constexpr int kIconInfo = 0x40, kIconWarning = 0x30, kIconError = 0x10, kIconQuestion = 0x20;
// Answers 1 OK, 2 Cancel (also closing), 6 Yes, 7 No.
int MessageRequester(View title, View text, int flags = kRequesterOk);
// The text typed, or "" when cancelled.
Text InputRequester(View title, View message, View defaultText);
// pattern: "Playlists (*.m3u)|*.m3u|All files (*.*)|*.*"; "" when cancelled.
Text OpenFileRequester(View title, View defaultFile, View pattern, int patternIndex = 0);
// The same with several files chosen at once, in the order the requester gives them; a
// scripted answer names them one per line.
std::vector<Text> OpenFilesRequester(View title, View defaultFile, View pattern, int patternIndex = 0);
Text SaveFileRequester(View title, View defaultFile, View pattern, int patternIndex = 0);
Text PathRequester(View title, View initialPath);
// Closes the open requester (if any) with a response: OK/Yes/No/Cancel codes as above; for
// input and file requesters OK takes the entered text or file name.
void AnswerOpenRequester(int answer, View text = u"");
bool RequesterOpen();

// --- cursors ------------------------------------------------------------------------------
enum Cursor {
  kCursorDefault = 0, kCursorArrow, kCursorSizeWE, kCursorSizeNS, kCursorSizeNWSE,
  kCursorSizeNESW, kCursorWait, kCursorAppStarting, kCursorHand, kCursorHidden,
};
void SetWindowCursor(int window, int cursor);
void SetGadgetCursor(int gadget, int cursor);
int GetWindowCursor(int window);

// --- clipboard, pointer and keys -----------------------------------------------------------
void SetClipboardText(View text);
Text GetClipboardText();
void CaptureMouse(int window);
void ReleaseMouse();
int CapturedWindow();
int DesktopMouseX();
int DesktopMouseY();
bool MouseButtonDown(int button);  // 1 left, 2 right, 3 middle; physical state
// A press or release of a mouse button anywhere on the display, in the order the user made
// them, however short: `button` as MouseButtonDown numbers them, the place on the screen, and
// the window of ours that holds the place where the user pressed (0 for another program's).
struct Press {
  int button = 0;
  bool down = false;
  int x = 0, y = 0;
  int window = 0;
  unsigned long time = 0;  // the server's, in milliseconds: when the user made it
  bool disabled = false;   // `window` was disabled when it came (a dialog or menu of it open)
};
// Each part of a program that takes presses keeps one reader: it sees every press from its
// first look on, whatever other readers took.
struct PressReader {
  unsigned long long next = ~0ull;
};
bool NextPress(PressReader& reader, Press& press);
// Drops what the reader has not taken yet: the presses before now are not its concern.
void SkipPresses(PressReader& reader);
// Two left presses make a double click as the desktop pairs them: on the same window of ours,
// the second within DoubleClickTime() of the first by the times the user made them (however
// late they are read) and at most DoubleClickDistance() away in each direction. The press after
// a double click begins a new pair. A reader keeps one pairing and hands it each press it takes.
struct ClickPairing {
  bool armed = false;  // the last press may begin a pair
  unsigned long time = 0;
  int x = 0, y = 0;
  int window = 0;
};
// True when `press` is the second press of a double click.
bool PairClick(ClickPairing& pairing, const Press& press);
bool KeyDown(unsigned long keysym);
// The desktop's settings, read once.
int DoubleClickTime();      // milliseconds
int DoubleClickDistance();  // pixels

// --- monitors ----------------------------------------------------------------------------
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
// The cell of a row and column relative to the list gadget's top left (its heading and its
// scrolling taken into account); width 0 for a missing row or column or an unrealised list.
Rect GadgetItemRect(int gadget, int item, int column);
int ExamineDesktops();
Rect DesktopRect(int index);
Rect WorkArea(int index);
// Index of the monitor holding most of the window.
int WindowMonitor(int window);

// --- shell --------------------------------------------------------------------------------
// Opens an http(s) address or a local file with the desktop's handler ("xdg-open"); false for
// anything else or when no handler could be started. When the handler itself is missing, the
// program's report (SetOpenerMissingReport) tells the user, unless the caller says it tells
// the user itself. With `whenFailed`, a handler that starts but ends with another status than
// 0 (no browser works) is reported to it with that status, from a later WindowEvent().
bool OpenWithShell(View target, bool reportMissingOpener = true, std::function<void(int status)> whenFailed = {});

// What the program shows when "xdg-open" cannot be started; `target` is what was to be opened.
void SetOpenerMissingReport(std::function<void(View target)> report);

// The text both programs show for it.
Text OpenerMissingText(View target);

}  // namespace gui
