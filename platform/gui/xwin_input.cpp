// Pointer, button and key state of the display, asked of the server only when it may have
// changed: the programs' loops read it several times in every pass of a loop that makes
// hundreds of passes a second, and each question is a round trip to the server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <cstring>

#include "platform/gui/xwin.h"
#include "platform/gui/read_mark.h"

namespace xwin {
namespace {

using Clock = std::chrono::steady_clock;

// The windows at the top of the display, watched on a connection of their own: what it selects
// on a window (one of the toolkit's among them) leaves the toolkit's own choices on that window as
// they are, and the toolkit never sees these events.
struct TreeWatch {
  Display* display = nullptr;
  bool titles = false;                 // titles and user data are watched too
  unsigned long long titleChanges = 1;
  unsigned long long unwatchedLooks = 0;
  Atom netName = 0, userData = 0;
  unsigned long long topChanges = 1;
  Window stateWindow = 0;  // the window of WindowStateChanges
  unsigned long long stateChanges = 1;
};

// A press as the raw event told of it, until the window's own event (when it goes to one of
// ours) gives its exact place and window.
struct KeptButton {
  ButtonEvent event;
  bool raw = false;      // from the raw event, not yet completed by the window's event
  bool awaited = false;  // that event is still to come: readers wait for it
  Clock::time_point at;
};

struct InputCache {
  Display* display = nullptr;  // the connection whose events are watched
  bool watched = false;
  unsigned long long events = 0;  // events taken from the connection so far
  bool pointerKnown = false;
  unsigned long long pointerEvents = 0;
  Clock::time_point pointerAt;
  PointerState pointer;
  bool keysKnown = false;
  unsigned long long keysEvents = 0;
  Clock::time_point keysAt;
  char keys[32] = {};
  long long queries = 0;
  int inputOpcode = -1;  // the input extension's, for its raw events
  unsigned long long presses[4] = {};  // per button 1..3
  KeptButton buttons[kButtonEventsKept];  // a ring: event n at n % kButtonEventsKept
  unsigned long long buttonsWritten = 0;
  WindowId pressedOn[4] = {};  // per button 1..3: our window that took its last press, else 0
  TreeWatch tree;
};

InputCache& C() {
  static InputCache c;
  return c;
}

// Errors of the watching connection (a window that went away before it was selected) concern
// nobody; those of other connections go where they went before. Its errors are read only while
// one of these is in force: the connection is read nowhere else.
XErrorHandler gOuterHandler = nullptr;
int QuietTreeErrors(Display* d, XErrorEvent* e) {
  if (d == C().tree.display) return 0;
  return gOuterHandler ? gOuterHandler(d, e) : 0;
}
struct QuietTreeErrorsScope {
  XErrorHandler before;
  QuietTreeErrorsScope() : before(XSetErrorHandler(QuietTreeErrors)) {
    if (before != QuietTreeErrors) gOuterHandler = before;
  }
  ~QuietTreeErrorsScope() { XSetErrorHandler(before == QuietTreeErrors ? gOuterHandler : before); }
};

void OpenTreeWatch(Display* d) {
  TreeWatch& t = C().tree;
  if (t.display) return;
  t.display = XOpenDisplay(DisplayString(d));
  if (!t.display) return;
  QuietTreeErrorsScope quiet;
  XSelectInput(t.display, DefaultRootWindow(t.display), SubstructureNotifyMask);
  // In force before the first pointer answer is taken.
  XSync(t.display, False);
}

// One selection per window and connection: the window whose state is watched keeps its
// structure events when its title is watched as well, and the other way round.
long TreeMask(const TreeWatch& t, Window w) {
  return (t.titles ? PropertyChangeMask : 0) | (w && w == t.stateWindow ? StructureNotifyMask : 0);
}

void WatchTitleOf(TreeWatch& t, Window w) { XSelectInput(t.display, w, TreeMask(t, w)); }

// Takes what the watching connection has read or can read without waiting. A change of the
// windows at the top counts as an event (the pointer's `child` may have changed with it).
void TakeTreeEvents() {
  InputCache& c = C();
  TreeWatch& t = c.tree;
  if (!t.display) return;
  QuietTreeErrorsScope quiet;
  bool selected = false;
  while (XEventsQueued(t.display, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(t.display, &e);
    const Window root = DefaultRootWindow(t.display);
    // Structure events come for the root's children (as the root's) and for the watched window.
    const bool atTop = e.type != PropertyNotify && e.xany.window == root;
    if (atTop) ++t.topChanges;
    if (atTop || (e.type == MapNotify && e.xmap.window == t.stateWindow) ||
        (e.type == UnmapNotify && e.xunmap.window == t.stateWindow) ||
        (e.type == DestroyNotify && e.xdestroywindow.window == t.stateWindow))
      ++t.stateChanges;
    switch (e.type) {
      case CreateNotify:
      case ReparentNotify: {
        ++c.events;
        if (!t.titles) break;
        // A new window at the top, or a client window put into a frame (or back): its title
        // may be set from now on, and a search by title looks at it.
        WatchTitleOf(t, e.type == CreateNotify ? e.xcreatewindow.window : e.xreparent.window);
        selected = true;
        ++t.titleChanges;
        break;
      }
      case PropertyNotify:
        if (e.xproperty.atom == XA_WM_NAME || e.xproperty.atom == t.netName || e.xproperty.atom == t.userData)
          ++t.titleChanges;
        break;
      default:  // mapped, unmapped, moved, restacked, gone
        ++c.events;
        break;
    }
  }
  // A title written before the selection reached the server is read by the search that follows;
  // one written after it comes as an event.
  if (selected) XSync(t.display, False);
}

// An answer still holds when no event came since it was taken and none waits to be read (it may
// be the press that changes it). Without a watch of the windows at the top, a window mapped under
// a pointer at rest changes the answer's `child` unseen: the answer then holds only for a while.
bool StillHolds(Display* d, bool known, unsigned long long takenAt, Clock::time_point at) {
  InputCache& c = C();
  if (!c.watched || d != c.display || !known) return false;
  TakeTreeEvents();
  if (takenAt != c.events) return false;
  if (!c.tree.display && Clock::now() - at >= std::chrono::milliseconds(kInputStateMaxAgeMs)) return false;
  // A request of our own the server has not answered yet may change the state (synthetic
  // input); once all are answered, the events they caused stand in the queue.
  if (NextRequest(d) - LastKnownRequestProcessed(d) > 1) return false;
  return XEventsQueued(d, QueuedAfterReading) == 0;
}

}  // namespace

bool WatchInput() {
  InputCache& c = C();
  Display* d = Connection();
  if (!d) return false;
  if (c.watched && c.display == d) return true;
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return false;
  // As new as any the toolkit may have asked for on this connection: the server refuses a
  // client that asks for an older version than it asked before.
  int major = 2, minor = 4;
  if (XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) return false;
  // Raw events come from every device whichever window has the pointer or the focus.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask;
  mask.deviceid = XIAllMasterDevices;
  mask.mask_len = sizeof bits;
  mask.mask = bits;
  if (XISelectEvents(d, DefaultRootWindow(d), &mask, 1) != Success) return false;
  XFlush(d);
  c.display = d;
  c.watched = true;
  c.inputOpcode = opcode;
  c.pointerKnown = c.keysKnown = false;
  OpenTreeWatch(d);
  return true;
}

namespace {

// Long enough for a window manager on a busy machine; a press it kept for itself holds the
// readers back that long.
constexpr int kAwaitedButtonMs = 2000;

void KeepButtonEvent(const ButtonEvent& b, bool raw, bool awaited) {
  InputCache& c = C();
  KeptButton& k = c.buttons[c.buttonsWritten % kButtonEventsKept];
  k.event = b;
  k.raw = raw;
  k.awaited = awaited;
  k.at = Clock::now();
  ++c.buttonsWritten;
}

bool (*gOwnWindow)(WindowId) = nullptr;

// A window on the way down may go before it is asked (a popup closing): its error ends the
// walk instead of reaching the toolkit, which would end the program. Errors of earlier requests
// go where they went before.
XErrorHandler gWalkOuter = nullptr;
unsigned long gWalkSerial = 0;
int QuietWalkErrors(Display* d, XErrorEvent* e) {
  if (d == C().display && e->serial >= gWalkSerial) return 0;
  return gWalkOuter && gWalkOuter != QuietWalkErrors ? gWalkOuter(d, e) : 0;
}

// The window of ours that takes a press at the pointer, and where the pointer is on the screen:
// the innermost of ours on the way down. A window of another program inside one of ours (the
// player library's picture) passes its presses on to ours, unless it is another program's
// embedded window (it says so in its _XEMBED_INFO), which takes them itself.
Window OwnWindowUnderPointer(Display* d, int& x, int& y) {
  InputCache& c = C();
  gWalkSerial = NextRequest(d);
  gWalkOuter = XSetErrorHandler(QuietWalkErrors);
  Window at = DefaultRootWindow(d), ours = 0, foreignBelowOurs = 0;
  for (int depth = 0; at && depth < 32; ++depth) {
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    ++c.queries;
    if (!XQueryPointer(d, at, &root, &child, &x, &y, &wx, &wy, &mask)) break;
    if (depth > 0) {
      if (gOwnWindow && gOwnWindow(at)) {
        ours = at;
        foreignBelowOurs = 0;
      } else if (ours && !foreignBelowOurs) {
        foreignBelowOurs = at;
      }
    }
    at = child;
  }
  if (ours && foreignBelowOurs) {
    static Atom embedInfo = XInternAtom(d, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, foreignBelowOurs, embedInfo, 0, 2, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success && type != None)
      ours = 0;
    if (data) XFree(data);
  }
  // Each step waited for its answer: every error of the walk has come.
  XSetErrorHandler(gWalkOuter);
  return ours;
}

// The display sends a raw event for every press wherever it goes, and the event of the window
// it went to when that is one of ours. Under a window manager that takes the presses on its
// clients first (to raise or focus them), the window's event comes only once the manager lets
// it go on, a while after the raw one: a press on one of our windows is held back from the
// readers until then, lest it be taken as one on another program's window. A raw event carries
// no place: the pointer's is asked at once, which is where a pointer at rest was pressed.
void NoteButtonEvent(const ButtonEvent& b) {
  InputCache& c = C();
  if (b.down) c.pressedOn[b.button] = b.window;
  // The raw event it completes: the latest one of that button going that way, which came just
  // before it or, through a window manager, just before the manager held it back.
  const unsigned long long oldest = c.buttonsWritten > 8 ? c.buttonsWritten - 8 : 0;
  for (unsigned long long n = c.buttonsWritten; n > oldest; --n) {
    KeptButton& kept = c.buttons[(n - 1) % kButtonEventsKept];
    if (!kept.raw || kept.event.time != b.time || kept.event.button != b.button || kept.event.down != b.down) continue;
    kept.event = b;
    kept.raw = kept.awaited = false;
    return;
  }
  KeepButtonEvent(b, false, false);
}

void NoteButton(int evtype, const void* data) {
  InputCache& c = C();
  if (evtype == XI_RawButtonPress || evtype == XI_RawButtonRelease) {
    const auto* raw = static_cast<const XIRawEvent*>(data);
    if (raw->detail < 1 || raw->detail > 3) return;
    ButtonEvent b;
    b.button = raw->detail;
    b.down = evtype == XI_RawButtonPress;
    b.time = raw->time;
    if (b.down) ++c.presses[b.button];
    // The press goes to the window under the pointer; its release to the window that took the
    // press.
    const Window under = OwnWindowUnderPointer(c.display, b.x, b.y);
    WindowId ours = 0;
    if (b.down) {
      ours = under;
      c.pressedOn[b.button] = ours;
    } else {
      ours = c.pressedOn[b.button];
      c.pressedOn[b.button] = 0;
    }
    // The window's event of an earlier press comes before the raw event of the next one, the
    // manager's hold included: one still awaited now went to no window of ours (the pointer
    // had moved on before it was asked about).
    if (b.down) {
      for (unsigned long long n = c.buttonsWritten > 8 ? c.buttonsWritten - 8 : 0; n < c.buttonsWritten; ++n)
        c.buttons[n % kButtonEventsKept].awaited = false;
    }
    // Only the window's own event tells which of ours took it; until it comes the press
    // stands for one on no window of ours.
    KeepButtonEvent(b, true, ours != 0);
    return;
  }
  if (evtype != XI_ButtonPress && evtype != XI_ButtonRelease) return;
  const auto* dev = static_cast<const XIDeviceEvent*>(data);
  if (dev->detail < 1 || dev->detail > 3) return;
  ButtonEvent b;
  b.button = dev->detail;
  b.down = evtype == XI_ButtonPress;
  b.x = int(dev->root_x);
  b.y = int(dev->root_y);
  b.window = dev->event;
  b.time = dev->time;
  NoteButtonEvent(b);
}

}  // namespace

void NoteEvent(const void* event) {
  InputCache& c = C();
  ++c.events;
  const auto* e = static_cast<const XEvent*>(event);
  // The toolkit has fetched a generic event's data before its filters see it.
  if (!e || e->type != GenericEvent || !c.watched || e->xcookie.extension != c.inputOpcode) return;
  if (e->xcookie.data) NoteButton(e->xcookie.evtype, e->xcookie.data);
}

unsigned long long ButtonPresses(int button) { return button >= 1 && button <= 3 ? C().presses[button] : 0; }

unsigned long long ButtonEventsWritten() { return C().buttonsWritten; }

void SetOwnWindowTest(bool (*own)(WindowId)) { gOwnWindow = own; }

bool OwnPressAwaited() {
  InputCache& c = C();
  const Clock::time_point now = Clock::now();
  for (unsigned long long n = c.buttonsWritten > 8 ? c.buttonsWritten - 8 : 0; n < c.buttonsWritten; ++n) {
    const KeptButton& k = c.buttons[n % kButtonEventsKept];
    if (k.awaited && now - k.at < std::chrono::milliseconds(kAwaitedButtonMs)) return true;
  }
  return false;
}

bool NextButtonEvent(ButtonReader& reader, ButtonEvent& event) {
  InputCache& c = C();
  if (reader.next == ~0ull) reader.next = c.buttonsWritten;
  if (c.buttonsWritten - reader.next > kButtonEventsKept) reader.next = c.buttonsWritten - kButtonEventsKept;
  if (reader.next >= c.buttonsWritten) return false;
  const KeptButton& k = c.buttons[reader.next % kButtonEventsKept];
  if (k.awaited) {
    // Still on its way through the window manager. One that never comes (the manager kept the
    // press for itself, to move the window) was no press on our window.
    if (Clock::now() - k.at < std::chrono::milliseconds(kAwaitedButtonMs)) return false;
    event = k.event;
    event.window = 0;
  } else {
    event = k.event;
  }
  ++reader.next;
  return true;
}

bool WatchProperties(WindowId w) {
  Display* d = Connection();
  // Only a program that reads its events (WatchInput) asks for more of them.
  if (!d || !w || !C().watched || C().display != d) return false;
  XWindowAttributes a;
  if (!IsWindow(w) || !XGetWindowAttributes(d, w, &a)) return false;
  XSelectInput(d, w, a.your_event_mask | PropertyChangeMask);
  XFlush(d);
  return true;
}

unsigned long long EventsNoted() {
  TakeTreeEvents();
  return C().events;
}

unsigned long long TopLevelTitleChanges() {
  TreeWatch& t = C().tree;
  if (!t.display) return ++t.unwatchedLooks;
  if (!t.titles) {
    t.titles = true;
    char netName[] = "_NET_WM_NAME", userData[] = "_VIDRELLA_USER_DATA";
    char* names[2] = {netName, userData};
    Atom atoms[2] = {};
    XInternAtoms(t.display, names, 2, False, atoms);
    t.netName = atoms[0];
    t.userData = atoms[1];
    // The windows there already; those that come later are selected as they come.
    QuietTreeErrorsScope quiet;
    Window root = 0, parent = 0, *tops = nullptr;
    unsigned int n = 0;
    if (XQueryTree(t.display, DefaultRootWindow(t.display), &root, &parent, &tops, &n) && tops) {
      for (unsigned int i = 0; i < n; ++i) {
        WatchTitleOf(t, tops[i]);
        Window* inner = nullptr;
        unsigned int m = 0;
        if (XQueryTree(t.display, tops[i], &root, &parent, &inner, &m) && inner) {
          for (unsigned int j = 0; j < m; ++j) WatchTitleOf(t, inner[j]);
        }
        if (inner) XFree(inner);
      }
    }
    if (tops) XFree(tops);
    XSync(t.display, False);
  }
  TakeTreeEvents();
  return t.titleChanges;
}

unsigned long long TopLevelChanges() {
  TreeWatch& t = C().tree;
  if (!t.display) return 0;
  TakeTreeEvents();
  return t.topChanges;
}

unsigned long long WindowStateChanges(WindowId w) {
  TreeWatch& t = C().tree;
  if (!t.display) return ++t.unwatchedLooks;
  if (w != t.stateWindow) {
    QuietTreeErrorsScope quiet;
    const Window before = t.stateWindow;
    t.stateWindow = w;
    if (before) XSelectInput(t.display, before, TreeMask(t, before));
    if (w) XSelectInput(t.display, w, TreeMask(t, w));
    // In force before the caller asks the state: a change after the answer comes as an event.
    XSync(t.display, False);
    ++t.stateChanges;
  }
  TakeTreeEvents();
  return t.stateChanges;
}

bool ReadAgain(ReadMark& mark, int maxAgeMs, unsigned long long key) {
  InputCache& c = C();
  Display* d = Connection();
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  const bool young = maxAgeMs <= 0 || now - mark.atMs < maxAgeMs;
  const bool holds = c.watched && d == c.display && mark.events == c.events && mark.key == key && young &&
                     NextRequest(d) - LastKnownRequestProcessed(d) <= 1 && XEventsQueued(d, QueuedAfterReading) == 0;
  if (holds) return false;
  mark.events = c.events;
  mark.key = key;
  mark.atMs = now;
  return true;
}

long long InputStateQueries() { return C().queries; }

PointerState QueryPointer() {
  InputCache& c = C();
  Display* d = Connection();
  if (!d) return {};
  if (StillHolds(d, c.pointerKnown, c.pointerEvents, c.pointerAt)) return c.pointer;
  PointerState s;
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  ++c.queries;
  if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &s.x, &s.y, &wx, &wy, &mask)) {
    s.left = mask & Button1Mask;
    s.middle = mask & Button2Mask;
    s.right = mask & Button3Mask;
    s.child = child;
  }
  c.pointer = s;
  c.pointerKnown = true;
  c.pointerEvents = c.events;
  c.pointerAt = Clock::now();
  return s;
}

bool KeyDown(unsigned long keysym) {
  InputCache& c = C();
  Display* d = Connection();
  if (!d) return false;
  KeyCode code = XKeysymToKeycode(d, KeySym(keysym));
  if (!code) return false;
  if (!StillHolds(d, c.keysKnown, c.keysEvents, c.keysAt)) {
    ++c.queries;
    XQueryKeymap(d, c.keys);
    c.keysKnown = true;
    c.keysEvents = c.events;
    c.keysAt = Clock::now();
  }
  return (c.keys[code / 8] >> (code % 8)) & 1;
}

}  // namespace xwin
