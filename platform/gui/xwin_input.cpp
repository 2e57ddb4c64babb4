// Pointer, button and key state of the display, asked of the server only when it may have
// changed: the programs' loops read it several times in every pass of a loop that makes
// hundreds of passes a second, and each question is a round trip to the server.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <chrono>
#include <cstring>

#include "platform/gui/xwin.h"
#include "platform/gui/read_mark.h"

namespace xwin {
namespace {

using Clock = std::chrono::steady_clock;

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
};

InputCache& C() {
  static InputCache c;
  return c;
}

// An answer still holds when no event came since it was taken, none waits to be read (it may be
// the press that changes it) and it is young enough for what the server changes without telling
// us (a window mapped under a pointer at rest).
bool StillHolds(Display* d, bool known, unsigned long long takenAt, Clock::time_point at) {
  InputCache& c = C();
  if (!c.watched || d != c.display || !known || takenAt != c.events) return false;
  if (Clock::now() - at >= std::chrono::milliseconds(kInputStateMaxAgeMs)) return false;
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
  return true;
}

void NoteEvent(const void* event) {
  InputCache& c = C();
  ++c.events;
  const auto* e = static_cast<const XEvent*>(event);
  // The toolkit has fetched a generic event's data before its filters see it.
  if (!e || e->type != GenericEvent || !c.watched || e->xcookie.extension != c.inputOpcode) return;
  if (e->xcookie.evtype != XI_RawButtonPress || !e->xcookie.data) return;
  const int button = static_cast<const XIRawEvent*>(e->xcookie.data)->detail;
  if (button >= 1 && button <= 3) ++c.presses[button];
}

unsigned long long ButtonPresses(int button) { return button >= 1 && button <= 3 ? C().presses[button] : 0; }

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

unsigned long long EventsNoted() { return C().events; }

bool ReadAgain(ReadMark& mark) {
  InputCache& c = C();
  Display* d = Connection();
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  const bool holds = c.watched && d == c.display && mark.events == c.events && now - mark.atMs < kWatchedAnswerMaxAgeMs &&
                     NextRequest(d) - LastKnownRequestProcessed(d) <= 1 && XEventsQueued(d, QueuedAfterReading) == 0;
  if (holds) return false;
  mark.events = c.events;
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
