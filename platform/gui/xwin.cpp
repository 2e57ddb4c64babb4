#include "platform/gui/xwin.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace xwin {
namespace {

Display* gDisplay = nullptr;
bool gOwnDisplay = false;
Display* gRetiredDisplay = nullptr;

// --- error trap --------------------------------------------------------------------------
// Errors of requests made inside a trap are recorded instead of reaching the process's
// handler (GDK's handler would end the program on a BadWindow). Errors of earlier requests
// are passed on to that handler unchanged.
XErrorHandler gPreviousHandler = nullptr;
unsigned long gTrapSerial = 0;
bool gTrapActive = false;
int gTrapError = 0;

int TrapHandler(Display* d, XErrorEvent* e) {
  if (gTrapActive && e->serial >= gTrapSerial) {
    if (gTrapError == 0) gTrapError = e->error_code;
    return 0;
  }
  if (gPreviousHandler && gPreviousHandler != TrapHandler) return gPreviousHandler(d, e);
  return 0;
}

struct Trap {
  Display* d;
  explicit Trap(Display* display) : d(display) {
    gTrapSerial = NextRequest(d);
    gTrapError = 0;
    gTrapActive = true;
    gPreviousHandler = XSetErrorHandler(TrapHandler);
  }
  // True when no request of the trap failed. `sync` waits for the server to have handled
  // them all; a trap whose last request had a reply needs no wait (errors come before it).
  bool Finish(bool sync = true) {
    if (!d) return gTrapError == 0;
    if (sync) XSync(d, False);
    XSetErrorHandler(gPreviousHandler);
    gTrapActive = false;
    d = nullptr;
    return gTrapError == 0;
  }
  ~Trap() { Finish(); }
};

Atom Intern(const char* name) {
  return XInternAtom(Connection(), name, False);
}
Atom TextAtom() {
  static Atom a = 0;
  if (!a) a = Intern("_VIDRELLA_TEXT");
  return a;
}
Atom UserDataAtom() {
  static Atom a = 0;
  if (!a) a = Intern("_VIDRELLA_USER_DATA");
  return a;
}
Atom Utf8Atom() {
  static Atom a = 0;
  if (!a) a = Intern("UTF8_STRING");
  return a;
}
Atom NetWmNameAtom() {
  static Atom a = 0;
  if (!a) a = Intern("_NET_WM_NAME");
  return a;
}

constexpr long kMaxLongs = 1L << 24;  // 64 MiB: far beyond any text the programs send

struct PropertyBytes {
  bool ok = false;  // the request succeeded (the window exists)
  Atom type = 0;
  int format = 0;
  std::string bytes;
};

PropertyBytes ReadProperty(WindowId w, Atom property, bool remove, long maxLongs = kMaxLongs) {
  PropertyBytes out;
  Display* d = Connection();
  if (!d || !w) return out;
  Trap trap(d);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(d, w, property, 0, maxLongs, remove ? True : False,
                                  AnyPropertyType, &type, &format, &count, &after, &data);
  if (status == Success && data && type != None) {
    size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    out.bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    out.type = type;
    out.format = format;
  }
  if (data) XFree(data);
  out.ok = trap.Finish(false) && status == Success;
  return out;
}

Text TextFromProperty(const PropertyBytes& p) {
  if (p.format != 8) return {};
  return txt::FromUtf8(p.bytes);
}

Text LimitChars(Text t, size_t maxChars) {
  if (t.size() > maxChars) t.resize(maxChars);
  return t;
}

}  // namespace

// --- connection --------------------------------------------------------------------------
namespace {

void (*gLostSave)() = nullptr;
bool gWatchLoss = false;
std::atomic<bool> gLost{false};

// Xlib ends the process itself when this returns: the end is ours, after the save.
int DisplayLostHandler(Display*) {
  // A loss met again inside the save (something it called still used the display) ends the
  // process without starting the save a second time.
  if (!gLost.exchange(true)) {
    std::fprintf(stderr, "vidrella: the display went away; the program ends\n");
    if (gLostSave) gLostSave();
  }
  std::fflush(nullptr);
  _exit(0);
}

// The toolkit puts its own handler in place whenever it opens a display.
void KeepLostHandler() {
  if (gWatchLoss) XSetIOErrorHandler(DisplayLostHandler);
}

}  // namespace

void OnDisplayLost(void (*save)()) {
  gLostSave = save;
  gWatchLoss = true;
  KeepLostHandler();
}

bool DisplayLost() { return gLost.load(); }

void UseDisplay(Display* display) {
  KeepLostHandler();
  // A connection opened here before stays open: windows it created belong to it.
  if (gOwnDisplay && gDisplay && gDisplay != display) gRetiredDisplay = gDisplay;
  gDisplay = display;
  gOwnDisplay = false;
}

Display* Connection() {
  if (!gDisplay) {
    KeepLostHandler();
    gDisplay = XOpenDisplay(nullptr);
    gOwnDisplay = gDisplay != nullptr;
  }
  return gDisplay;
}

void CloseConnection() {
  if (gOwnDisplay && gDisplay) XCloseDisplay(gDisplay);
  if (gRetiredDisplay) XCloseDisplay(gRetiredDisplay);
  gRetiredDisplay = nullptr;
  gDisplay = nullptr;
  gOwnDisplay = false;
}

// --- text --------------------------------------------------------------------------------
bool SetText(WindowId w, View text) {
  Display* d = Connection();
  if (!d || !w) return false;
  std::string bytes = txt::ToUtf8(text);
  Trap trap(d);
  XChangeProperty(d, w, TextAtom(), Utf8Atom(), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  return trap.Finish();
}

std::optional<Text> GetText(WindowId w, size_t maxChars) {
  // A character takes at most 4 bytes; read no more than needed for maxChars of them.
  long longs = long(std::min<size_t>(size_t(kMaxLongs), maxChars + 1));
  PropertyBytes p = ReadProperty(w, TextAtom(), false, longs);
  if (!p.ok) return std::nullopt;
  return LimitChars(TextFromProperty(p), maxChars);
}

size_t TextLength(WindowId w) {
  auto t = GetText(w);
  return t ? t->size() : 0;
}

AppendResult AppendText(WindowId w, View record, View separator, size_t maxBytes) {
  Display* d = Connection();
  if (!d || !w) return AppendResult::NoWindow;
  std::string rec = txt::ToUtf8(record);
  std::string sep = txt::ToUtf8(separator);
  AppendResult result = AppendResult::Done;
  // Under the grab no other client's request runs between the length check and the write,
  // so a receiver's take happens entirely before or entirely after this append.
  XGrabServer(d);
  bool ok;
  {
    Trap trap(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(d, w, TextAtom(), 0, 0, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data);
    if (data) XFree(data);
    ok = trap.Finish(false) && status == Success;
    if (ok) {
      size_t existing = type == None ? 0 : size_t(after);
      bool ours = type == Utf8Atom() && format == 8;
      std::string rewrite;
      if (existing > 0 && !ours) {
        // Written by someone with another type: rewrite it as ours.
        rewrite = txt::ToUtf8(TextFromProperty(ReadProperty(w, TextAtom(), false)));
      }
      Trap write(d);
      if (existing == 0) {
        XChangeProperty(d, w, TextAtom(), Utf8Atom(), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(rec.data()), int(rec.size()));
      } else if (existing + sep.size() + rec.size() > maxBytes) {
        result = AppendResult::Full;
      } else if (ours) {
        std::string tail = sep + rec;
        XChangeProperty(d, w, TextAtom(), Utf8Atom(), 8, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(tail.data()), int(tail.size()));
      } else {
        std::string all = rewrite + sep + rec;
        XChangeProperty(d, w, TextAtom(), Utf8Atom(), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(all.data()), int(all.size()));
      }
      ok = write.Finish();
    }
  }
  XUngrabServer(d);
  XFlush(d);
  if (!ok) return AppendResult::NoWindow;
  return result;
}

Text TakeText(WindowId w) {
  // An empty text is left alone (no change is signalled to anyone watching the window); a
  // record appended after this look is taken with the rest below or stays for the next call.
  PropertyBytes probe = ReadProperty(w, TextAtom(), false, 1);
  if (!probe.ok || probe.bytes.empty()) return {};
  PropertyBytes p = ReadProperty(w, TextAtom(), true);
  if (!p.ok) return {};
  return TextFromProperty(p);
}

// --- titles, user data, identity ---------------------------------------------------------
bool SetTitle(WindowId w, View title) {
  Display* d = Connection();
  if (!d || !w) return false;
  std::string bytes = txt::ToUtf8(title);
  Trap trap(d);
  XChangeProperty(d, w, NetWmNameAtom(), Utf8Atom(), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  XTextProperty prop{};
  char* list[1] = {bytes.data()};
  if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &prop) >= Success) {
    XSetWMName(d, w, &prop);
    if (prop.value) XFree(prop.value);
  }
  return trap.Finish();
}

std::optional<Text> GetTitle(WindowId w) {
  PropertyBytes net = ReadProperty(w, NetWmNameAtom(), false, 1L << 16);
  if (!net.ok) return std::nullopt;
  if (net.type == Utf8Atom() && net.format == 8) return txt::FromUtf8(net.bytes);
  Display* d = Connection();
  Trap trap(d);
  XTextProperty prop{};
  Text out;
  if (XGetWMName(d, w, &prop) && prop.value) {
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(d, &prop, &list, &n) >= Success && list) {
      if (n > 0 && list[0]) out = txt::FromUtf8(list[0]);
      XFreeStringList(list);
    }
    XFree(prop.value);
  }
  if (!trap.Finish(false)) return std::nullopt;
  return out;
}

namespace {
std::vector<WindowId> QueryChildren(WindowId w, WindowId* parentOut = nullptr,
                                    WindowId* rootOut = nullptr, bool* ok = nullptr) {
  std::vector<WindowId> out;
  Display* d = Connection();
  if (ok) *ok = false;
  if (!d || !w) return out;
  Trap trap(d);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  Status st = XQueryTree(d, w, &root, &parent, &children, &n);
  if (st && children) out.assign(children, children + n);
  if (children) XFree(children);
  bool good = trap.Finish(false) && st;
  if (!good) out.clear();
  if (parentOut) *parentOut = good ? parent : 0;
  if (rootOut) *rootOut = good ? root : 0;
  if (ok) *ok = good;
  return out;
}
}  // namespace

WindowId FindTopLevel(View title) {
  Display* d = Connection();
  if (!d) return 0;
  std::vector<WindowId> tops = QueryChildren(DefaultRootWindow(d));
  std::sort(tops.begin(), tops.end());
  for (WindowId w : tops) {
    auto t = GetTitle(w);
    if (t && *t == title) return w;
  }
  // Under a reparenting window manager the client window is a child of its frame.
  for (WindowId w : tops) {
    std::vector<WindowId> inner = QueryChildren(w);
    std::sort(inner.begin(), inner.end());
    for (WindowId c : inner) {
      auto t = GetTitle(c);
      if (t && *t == title) return c;
    }
  }
  return 0;
}

bool SetUserData(WindowId w, int64_t value) {
  Display* d = Connection();
  if (!d || !w) return false;
  long parts[2] = {long(uint32_t(uint64_t(value) & 0xffffffffu)),
                   long(uint32_t(uint64_t(value) >> 32))};
  Trap trap(d);
  XChangeProperty(d, w, UserDataAtom(), XA_INTEGER, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(parts), 2);
  return trap.Finish();
}

int64_t GetUserData(WindowId w) {
  PropertyBytes p = ReadProperty(w, UserDataAtom(), false, 2);
  if (!p.ok || p.format != 32 || p.bytes.size() < 2 * sizeof(long)) return 0;
  long parts[2];
  std::memcpy(parts, p.bytes.data(), sizeof parts);
  uint64_t v = uint64_t(uint32_t(parts[0])) | (uint64_t(uint32_t(parts[1])) << 32);
  return int64_t(v);
}

bool SetEmbedSocket(WindowId container, WindowId socket) {
  Display* d = Connection();
  if (!d || !container) return false;
  long v = long(socket);
  Trap trap(d);
  XChangeProperty(d, container, Intern("_VIDRELLA_EMBED_SOCKET"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&v), 1);
  return trap.Finish();
}

WindowId EmbedSocketOf(WindowId container) {
  if (!Connection()) return 0;
  PropertyBytes p = ReadProperty(container, Intern("_VIDRELLA_EMBED_SOCKET"), false, 1);
  if (!p.ok || p.format != 32 || p.bytes.size() < sizeof(long)) return 0;
  long v;
  std::memcpy(&v, p.bytes.data(), sizeof v);
  return WindowId(v);
}

bool IsWindow(WindowId w) {
  Display* d = Connection();
  if (!d || !w) return false;
  Trap trap(d);
  XWindowAttributes a;
  Status st = XGetWindowAttributes(d, w, &a);
  return trap.Finish(false) && st;
}

std::vector<WindowId> ChildWindows(WindowId w, bool allLevels) {
  std::vector<WindowId> kids = QueryChildren(w);
  std::sort(kids.begin(), kids.end());
  if (!allLevels) return kids;
  std::vector<WindowId> out;
  for (WindowId k : kids) {
    out.push_back(k);
    std::vector<WindowId> below = ChildWindows(k, true);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

WindowId ParentWindow(WindowId w) {
  WindowId parent = 0, root = 0;
  QueryChildren(w, &parent, &root);
  if (w == root) return 0;
  return parent;
}

WindowId RootAncestor(WindowId w) {
  for (int depth = 0; w && depth < 64; ++depth) {
    WindowId parent = 0, root = 0;
    bool ok = false;
    QueryChildren(w, &parent, &root, &ok);
    if (!ok || w == root) return 0;
    if (parent == root) return w;
    w = parent;
  }
  return 0;
}

// --- geometry and visibility -------------------------------------------------------------
bool MoveResize(WindowId w, int x, int y, int width, int height) {
  Display* d = Connection();
  if (!d || !w) return false;
  Trap trap(d);
  XMoveResizeWindow(d, w, x, y, unsigned(std::max(1, width)), unsigned(std::max(1, height)));
  return trap.Finish();
}

bool Reparent(WindowId w, WindowId parent, int x, int y) {
  Display* d = Connection();
  if (!d || !w || !parent) return false;
  Trap trap(d);
  XReparentWindow(d, w, parent, x, y);
  return trap.Finish();
}

std::optional<Geometry> GetGeometry(WindowId w) {
  Display* d = Connection();
  if (!d || !w) return std::nullopt;
  Trap trap(d);
  XWindowAttributes a;
  Status st = XGetWindowAttributes(d, w, &a);
  Geometry g;
  if (st) {
    g.x = a.x;
    g.y = a.y;
    g.width = a.width;
    g.height = a.height;
    g.mapped = a.map_state == IsViewable;
    Window child = 0;
    XTranslateCoordinates(d, w, a.root, 0, 0, &g.rootX, &g.rootY, &child);
  }
  if (!trap.Finish(false) || !st) return std::nullopt;
  return g;
}

namespace {
template <typename F>
bool Simple(WindowId w, F f) {
  Display* d = Connection();
  if (!d || !w) return false;
  Trap trap(d);
  f(d);
  return trap.Finish();
}
}  // namespace

bool Show(WindowId w) { return Simple(w, [&](Display* d) { XMapWindow(d, w); }); }
bool Hide(WindowId w) { return Simple(w, [&](Display* d) { XUnmapWindow(d, w); }); }
bool Raise(WindowId w) { return Simple(w, [&](Display* d) { XRaiseWindow(d, w); }); }
bool Lower(WindowId w) { return Simple(w, [&](Display* d) { XLowerWindow(d, w); }); }

bool Activate(WindowId w) {
  return Simple(w, [&](Display* d) {
    // The window manager raises and focuses on this request, keeping windows that stay on top
    // above; without one only the focus moves, so no popup of the window's program is covered.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a program other than the window's own, as a pager asks
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) XSetInputFocus(d, w, RevertToParent, CurrentTime);
  });
}

bool SetBackgroundColour(WindowId w, uint32_t rgb) {
  // TrueColor pixel layout: red in the high byte.
  unsigned long pixel = ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff);
  return Simple(w, [&](Display* d) {
    XSetWindowBackground(d, w, pixel);
    XClearWindow(d, w);
  });
}

WindowId CreatePlainWindow(WindowId parent) {
  Display* d = Connection();
  if (!d) return 0;
  Trap trap(d);
  WindowId w = XCreateSimpleWindow(d, parent ? parent : DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  if (!trap.Finish()) return 0;
  return w;
}

void DestroyWindow(WindowId w) {
  Simple(w, [&](Display* d) { XDestroyWindow(d, w); });
}

WindowId TopLevelAt(int x, int y) {
  Display* d = Connection();
  if (!d) return 0;
  Window root = DefaultRootWindow(d), child = 0;
  int rx = 0, ry = 0;
  if (!XTranslateCoordinates(d, root, root, x, y, &rx, &ry, &child)) return 0;
  return child;
}

WindowId KeyboardFocusWindow() {
  Display* d = Connection();
  if (!d) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == PointerRoot) return 1;
  return focus;
}

}  // namespace xwin
