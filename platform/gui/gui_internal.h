// State shared by the files of the widget layer. Not for programs.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/read_mark.h"

typedef struct _XDisplay Display;

namespace gui::detail {

struct Event {
  int kind = 0;
  int window = 0;
  int gadget = -1;
  int type = 0;
  int data = 0;
  int dropKind = 0;
  Text dropText;
  Text dropFiles;
  int wheel = 0;
  int x = 0, y = 0;
};

struct Shortcut {
  unsigned long keysym = 0;
  unsigned modifiers = 0;
  int id = 0;
};

struct Win {
  int number = 0;
  GtkWidget* top = nullptr;     // GtkWindow or GtkPlug; for a child window its frame widget
  GtkWidget* layout = nullptr;  // GtkLayout holding the gadgets; paints the background
  bool child = false;
  bool plug = false;
  int parent = 0;
  unsigned flags = 0;
  int x = 0, y = 0, width = 1, height = 1;
  int shownWidth = 0, shownHeight = 0;  // size of the last configure notification
  bool hasColour = false;
  uint32_t colour = 0;
  int bgImage = 0;
  bool bgTiled = false;
  int opacity = 255;
  bool disabled = false;
  // The span of the presses (their places in the press queue) that came while it was disabled
  // last: a reader that looks only after a dialog of it closed must not take them as its own.
  unsigned long long disabledFrom = ~0ull, enabledFrom = 0;
  bool minimized = false;
  bool maximized = false;
  int restoreX = 0, restoreY = 0, restoreW = 0, restoreH = 0;
  int cursor = kCursorDefault;
  std::vector<Shortcut> shortcuts;
  Text title;
  bool pendingDouble = false;  // the press after a double click does not click again
  bool exposed = false;        // painted by the toolkit since TakeWindowExposed last looked
};

struct Gadget {
  int number = 0;
  int kind = 0;
  int window = 0;
  GtkWidget* outer = nullptr;   // what sits in the parent list
  GtkWidget* widget = nullptr;  // the working widget
  GtkWidget* list = nullptr;    // containers and scroll areas: their own GtkLayout
  GtkListStore* store = nullptr;
  GtkAdjustment* adjustment = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  unsigned flags = 0;
  int image = 0;
  int minimum = 0, maximum = 100;
  int columns = 1;
  Text url;
  bool syncing = false;
  // An edit's text as last read from its window; read again only after an event (the window's
  // properties are watched, and every write to it comes back as one).
  Text text;
  xwin::ReadMark textMark;
  bool afterDouble = false;
  GtkCellRenderer* editRenderer = nullptr;
  GtkTreeViewColumn* firstColumn = nullptr;
  GtkWidget* socket = nullptr;
  GtkWidget* parentLayout = nullptr;  // the list it was put into
  int parentGadget = -1;              // the container or scroll area holding it, -1 for a window
  uint32_t front = 0;
  int64_t back = -1;
  int cursor = kCursorDefault;
  bool exposed = false;  // painted by the toolkit since TakeGadgetExposed last looked
  cairo_surface_t* pattern = nullptr;  // owned: repeated under the gadget's own drawing
  bool patternHooked = false;
};

struct ListTarget {
  GtkWidget* layout = nullptr;
  int window = 0;
  int gadget = -1;  // the container or scroll area owning the list, -1 for the window's own
};

struct State {
  bool initialised = false;
  std::map<int, std::unique_ptr<Win>> windows;
  std::map<int, std::unique_ptr<Gadget>> gadgets;
  std::map<int, GtkWidget*> menus;
  std::deque<Event> queue;
  std::deque<Event> kept;  // set aside by a loop of its own, handed back by ReturnKeptEvents
  std::deque<std::function<void()>> shellReports;  // openers that failed, told at the next event look
  Event current;
  int nextWindow = 100000;
  int nextGadget = 100000;
  std::vector<ListTarget> lists;  // current gadget list on top
  int menuWindow = 0;
  bool menuShown = false;
  GtkWidget* openDialog = nullptr;
  int captured = 0;
};

State& S();
Win* FindWin(int number);
Gadget* FindGadget(int number);
int ChooseNumber(int number, bool window);
void Queue(Event e);
WindowId XidOf(GtkWidget* w);
std::string Utf8(View t);
void Pump();
// Puts the program's X error handling back in force where a library left Xlib's own, which ends
// the program at any error.
void KeepErrorHandling();
GdkPixbuf* PixbufFromImage(int image);
// `above` ranks the rule over the application's own rules: a higher one wins over a lower one
// whatever the order they were given in.
void ApplyCss(GtkWidget* w, const std::string& css, int above = 1);
std::string CssColour(uint32_t rgb);
void MousePress(int window, int gadget, GdkEventButton* e, bool* afterDouble);
void MouseRelease(int window, int gadget, GdkEventButton* e, bool* afterDouble);
void MouseWheel(int window, int gadget, GdkEventScroll* e);
GdkCursor* MakeCursor(int kind);
// Whether the toolkit's accessibility bridge can find an accessibility bus at all: through
// its address, the session bus's address or socket, a session bus the session library may
// launch ("dbus-launch" on the PATH), or the bus the display's root window announces.
// A connection opened to ask the display is handed to the caller through `asked` when it is
// given (the caller closes it), else closed here.
bool AccessibilityBusReachable(Display** asked = nullptr);

}  // namespace gui::detail
