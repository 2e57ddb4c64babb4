#include "platform/gui/gui.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <map>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/gfx/images.h"
#include "platform/gui/gui_internal.h"
#include "platform/sys/sys.h"

namespace gui {
namespace detail {

State& S() {
  static State s;
  return s;
}

Win* FindWin(int number) {
  auto it = S().windows.find(number);
  return it == S().windows.end() ? nullptr : it->second.get();
}

Gadget* FindGadget(int number) {
  auto it = S().gadgets.find(number);
  return it == S().gadgets.end() ? nullptr : it->second.get();
}

int ChooseNumber(int number, bool window) {
  if (number != kAny) return number;
  int& next = window ? S().nextWindow : S().nextGadget;
  for (;;) {
    int n = next++;
    if (window ? !FindWin(n) : !FindGadget(n)) return n;
  }
}

void Queue(Event e) {
  // A bounded queue: a program that stops polling must not make memory grow without end.
  if (S().queue.size() >= 100000) S().queue.pop_front();
  S().queue.push_back(std::move(e));
}

WindowId XidOf(GtkWidget* w) {
  if (!w) return 0;
  GdkWindow* g = gtk_widget_get_window(w);
  if (!g || !GDK_IS_X11_WINDOW(g)) return 0;
  return gdk_x11_window_get_xid(g);
}

std::string Utf8(View t) { return txt::ToUtf8(t); }

namespace {

// The process has one X error handler, and libraries set it as they please: the player backend
// installs its own while it shows video and, when its video output ends, hands errors back to
// Xlib's own handler, which ends the program at the first error. The toolkit counts on its
// handler to pass over errors it expects (a message to an embedded window whose process has just
// ended), so ours hands the toolkit's connection's errors to it and ignores those of others.
XErrorHandler g_toolkitHandler = nullptr;
XErrorHandler g_xlibDefault = nullptr;
Display* g_toolkitDisplay = nullptr;

int ToolkitErrors(Display* d, XErrorEvent* e) {
  if (d == g_toolkitDisplay && g_toolkitHandler) return g_toolkitHandler(d, e);
  return 0;
}

void InstallErrorHandling(GdkDisplay* display) {
  g_toolkitDisplay = gdk_x11_display_get_xdisplay(display);
  // Installing the default hands back its address on the next change, to recognise it later.
  XSetErrorHandler(nullptr);
  g_xlibDefault = XSetErrorHandler(nullptr);
  // The toolkit's handler is in force only inside one of its traps.
  gdk_x11_display_error_trap_push(display);
  const XErrorHandler toolkit = XSetErrorHandler(nullptr);
  XSetErrorHandler(toolkit);
  gdk_x11_display_error_trap_pop_ignored(display);
  g_toolkitHandler = toolkit == g_xlibDefault ? nullptr : toolkit;
  XSetErrorHandler(ToolkitErrors);
}

}  // namespace

void KeepErrorHandling() {
  if (!g_toolkitDisplay) return;
  const XErrorHandler before = XSetErrorHandler(ToolkitErrors);
  if (before != g_xlibDefault && before != ToolkitErrors) XSetErrorHandler(before);
}

void Pump() {
  KeepErrorHandling();
  for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

GdkPixbuf* PixbufFromImage(int image) {
  cairo_surface_t* s = image ? gfx::ImageSurface(image) : nullptr;
  if (!s) return nullptr;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (w <= 0 || h <= 0) return nullptr;
  return gdk_pixbuf_get_from_surface(s, 0, 0, w, h);
}

void ApplyCss(GtkWidget* w, const std::string& css, int above) {
  GtkCssProvider* p = gtk_css_provider_new();
  gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(p),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + above);
  g_object_unref(p);
}

std::string CssColour(uint32_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
  return buf;
}

}  // namespace detail

using namespace detail;

namespace {

// --- set-up ------------------------------------------------------------------------------
void InstallBaseCss() {
  // Absolute placement: edits and buttons must fit the sizes the programs give them.
  GtkCssProvider* p = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      p,
      "entry { min-height: 0; padding: 1px 2px; }"
      "progressbar trough, progressbar progress { min-height: 0; min-width: 0; }"
      "scrollbar slider { min-width: 6px; min-height: 6px; }",
      -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(p);
}

// The toolkit's own drawing through shared memory ends in a completion event of the server: a
// blinking text cursor sends two a second. These say nothing about the user or other programs,
// and counted as activity they would keep a loop at rest at its busy rhythm.
int g_shmCompletionEvent = -1;

GdkFilterReturn NoteXEvent(GdkXEvent* raw, GdkEvent*, gpointer) {
  const int type = static_cast<XEvent*>(raw)->type;
  if (type == g_shmCompletionEvent || type == NoExpose) return GDK_FILTER_CONTINUE;
  xwin::NoteEvent(raw);
  return GDK_FILTER_CONTINUE;
}

// Keys typed right after a press on one of our windows, held back until that press has been
// handled. A window manager that focuses a window on a click holds the press back for a moment
// and lets the keys pass: typed into a field just clicked, they would reach the control that
// had the keyboard before the click (the wall's embedded window), not the field.
std::deque<GdkEvent*> g_heldKeys;
guint g_heldKeysTimer = 0;

void ReleaseHeldKeys() {
  if (g_heldKeysTimer) g_source_remove(g_heldKeysTimer);
  g_heldKeysTimer = 0;
  while (!g_heldKeys.empty()) {
    GdkEvent* e = g_heldKeys.front();
    g_heldKeys.pop_front();
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

// Looked at while keys are held: a press the manager kept for itself never comes, and the keys
// go on once it is no longer awaited.
gboolean ReleaseHeldKeysLate(gpointer) {
  g_heldKeysTimer = 0;
  if (xwin::OwnPressAwaited()) {
    g_heldKeysTimer = g_timeout_add(20, ReleaseHeldKeysLate, nullptr);
    return G_SOURCE_REMOVE;
  }
  ReleaseHeldKeys();
  return G_SOURCE_REMOVE;
}

void DispatchEvent(GdkEvent* e, gpointer) {
  const bool key = e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE;
  if (key && (!g_heldKeys.empty() || xwin::OwnPressAwaited())) {
    g_heldKeys.push_back(gdk_event_copy(e));
    if (!g_heldKeysTimer) g_heldKeysTimer = g_timeout_add(20, ReleaseHeldKeysLate, nullptr);
    return;
  }
  gtk_main_do_event(e);
  if (!g_heldKeys.empty() && !xwin::OwnPressAwaited()) ReleaseHeldKeys();
}

}  // namespace

bool detail::AccessibilityBusReachable(Display** asked) {
  auto given = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (given("AT_SPI_BUS_ADDRESS") || given("DBUS_SESSION_BUS_ADDRESS")) return true;
  if (given("XDG_RUNTIME_DIR") && access((std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus").c_str(), F_OK) == 0)
    return true;
  const std::string path = given("PATH") ? std::getenv("PATH") : "";
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    const std::string dir = end > at ? path.substr(at, end - at) : ".";
    if (access((dir + "/dbus-launch").c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool announced = XInternAtom(d, "AT_SPI_BUS", True) != None;
  if (asked)
    *asked = d;
  else
    XCloseDisplay(d);
  return announced;
}

namespace {
// Counts the signals taken, so that a wait ends when one comes (not on every wait after it,
// which would make the waits of the quit itself spin).
unsigned g_endSignalsTaken = 0;

gboolean TakeEndSignal(gint, GIOCondition, gpointer) {
  sys::DrainEndSignalPipe();
  ++g_endSignalsTaken;
  return G_SOURCE_CONTINUE;
}
}  // namespace

bool Init() {
  if (S().initialised) return true;
  gdk_set_allowed_backends("x11");
  // Everything is drawn in software and shown as plain images, so the toolkit need not look
  // for OpenGL visuals at start-up: that would load the system's whole GL driver stack, a few
  // hundred milliseconds before the first window. The switch is read once here and is not
  // handed on to the programs we start.
  const bool glChosen = std::getenv("GDK_GL") != nullptr;
  if (!glChosen) setenv("GDK_GL", "disable", 1);
  // Where no accessibility bus can be found, the toolkit's bridge still looks for one by
  // having the session library launch a session bus: a fork of this process and a walk of the
  // PATH for a program that is not there, a good part of the start on a busy machine. The
  // bridge is left out only then, and only for this process.
  // A connection opened to ask the display stays open until the toolkit has its own: a server
  // whose last client leaves resets itself and turns the next connection away for a moment.
  Display* asked = nullptr;
  const bool bridgeLeftOut = std::getenv("NO_AT_BRIDGE") == nullptr && !AccessibilityBusReachable(&asked);
  if (bridgeLeftOut) setenv("NO_AT_BRIDGE", "1", 1);
  const bool initialised = gtk_init_check(nullptr, nullptr);
  if (asked) XCloseDisplay(asked);
  if (!glChosen) unsetenv("GDK_GL");
  if (bridgeLeftOut) unsetenv("NO_AT_BRIDGE");
  if (!initialised) return false;
  // The toolkit has just taken the user's locale. Numbers in the texts the processes exchange
  // are written and read with a ".", and the player backend refuses to start under any other
  // decimal sign.
  std::setlocale(LC_NUMERIC, "C");
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  xwin::UseDisplay(gdk_x11_display_get_xdisplay(display));
  InstallErrorHandling(display);
  int shmOpcode = 0, shmEvent = 0, shmError = 0;
  if (XQueryExtension(gdk_x11_display_get_xdisplay(display), "MIT-SHM", &shmOpcode, &shmEvent, &shmError))
    g_shmCompletionEvent = shmEvent;  // completion is the extension's first event
  // Every event the toolkit reads tells the pointer and key state that it may have changed.
  gdk_window_add_filter(nullptr, NoteXEvent, nullptr);
  xwin::WatchInput();
  xwin::SetOwnWindowTest([](xwin::WindowId id) {
    // Another program's window embedded in ours is known to the toolkit as well, but its
    // events go to that program: a press on it never comes here.
    GdkWindow* w = gdk_x11_window_lookup_for_display(gdk_display_get_default(), id);
    return w && gdk_window_get_window_type(w) != GDK_WINDOW_FOREIGN;
  });
  gdk_event_handler_set(DispatchEvent, nullptr, nullptr);
  InstallBaseCss();
  // An end asked by a signal wakes every wait of the toolkit's loop; the loops see the request.
  if (sys::EndSignalFd() >= 0) g_unix_fd_add(sys::EndSignalFd(), G_IO_IN, TakeEndSignal, nullptr);
  S().initialised = true;
  return true;
}

bool Initialised() { return S().initialised; }

// --- events ------------------------------------------------------------------------------
int WindowEvent() {
  if (!S().initialised) return 0;
  Pump();
  // One report at a time: the dialog it may show looks at the events again.
  static bool reporting = false;
  if (!reporting && !S().shellReports.empty()) {
    reporting = true;
    std::function<void()> report = std::move(S().shellReports.front());
    S().shellReports.pop_front();
    report();
    reporting = false;
  }
  if (S().queue.empty()) {
    S().current = Event{};
    return 0;
  }
  S().current = std::move(S().queue.front());
  S().queue.pop_front();
  return S().current.kind;
}

namespace {
gboolean WakeUp(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}
}  // namespace

int WaitWindowEvent(int milliseconds) {
  if (!S().initialised) return 0;
  Pump();
  if (S().queue.empty() && milliseconds > 0) {
    bool fired = false;
    guint id = g_timeout_add(guint(milliseconds), WakeUp, &fired);
    const unsigned signals = g_endSignalsTaken;
    while (!fired && S().queue.empty() && signals == g_endSignalsTaken) g_main_context_iteration(nullptr, TRUE);
    if (!fired) g_source_remove(id);
  }
  return WindowEvent();
}

void WaitForDisplay(int milliseconds) {
  if (!S().initialised) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  const unsigned long long seen = xwin::EventsNoted();
  Pump();
  if (milliseconds <= 0 || xwin::EventsNoted() != seen || !S().queue.empty()) return;
  bool fired = false;
  guint id = g_timeout_add(guint(milliseconds), WakeUp, &fired);
  const unsigned signals = g_endSignalsTaken;
  while (!fired && xwin::EventsNoted() == seen && S().queue.empty() && signals == g_endSignalsTaken)
    g_main_context_iteration(nullptr, TRUE);
  if (!fired) g_source_remove(id);
}

void LoopRest::Pause(bool working) {
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const unsigned long long noted = xwin::EventsNoted();
  if (working || noted != eventsNoted_ || !S().queue.empty()) {
    eventsNoted_ = noted;
    lastActivityMs_ = now;
  }
  if (!S().initialised || now - lastActivityMs_ < restAfterMs_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  WaitForDisplay(restWaitMs_);
}

int EventWindow() { return S().current.window; }
int EventGadget() { return S().current.gadget; }
int EventMenu() { return S().current.gadget; }
int EventType() { return S().current.type; }
int EventData() { return S().current.data; }
int EventDropType() { return S().current.dropKind; }
Text EventDropText() { return S().current.dropText; }
Text EventDropFiles() { return S().current.dropFiles; }
int EventWheelDelta() { return S().current.wheel; }
int EventX() { return S().current.x; }
int EventY() { return S().current.y; }

void PumpEvents() {
  if (S().initialised) Pump();
}

void KeepEvent() {
  if (S().current.kind != 0) S().kept.push_back(S().current);
}

void ReturnKeptEvents() {
  std::deque<Event>& kept = S().kept;
  S().queue.insert(S().queue.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  kept.clear();
}

void FlushEvents() {
  Pump();
  // A close request is the user's wish to end, not a stray input: one that came in while a
  // modal section ended would otherwise leave the program running with nothing to show for
  // the close.
  std::deque<Event>& q = S().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [](const Event& e) { return e.kind != kEventClose; }), q.end());
}

void PostCloseRequest(int window) {
  Event e;
  e.kind = kEventClose;
  e.window = window;
  Queue(e);
}

void DeliverDrop(int window, View data, bool uriList) {
  Event e;
  e.kind = kEventDrop;
  e.window = window;
  if (!uriList) {
    e.dropKind = kDropText;
    e.dropText = Text(data);
  } else {
    e.dropKind = kDropFiles;
    Text files;
    for (const Text& line : txt::Split(data, u"\n")) {
      Text l = txt::Trim(txt::Trim(line, u'\r'));
      if (l.empty() || l[0] == u'#') continue;
      std::string uri = Utf8(l);
      gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      if (!path) continue;  // only local files can be handed on
      if (!files.empty()) files += u"\n";
      files += txt::FromUtf8(path);
      g_free(path);
    }
    if (files.empty()) return;
    e.dropFiles = files;
  }
  Queue(std::move(e));
}

// --- shell -------------------------------------------------------------------------------
namespace {
std::function<void(View)>& OpenerMissingReport() {
  static std::function<void(View)> report;
  return report;
}
}  // namespace

Text OpenerMissingText(View target) {
  return u"Nothing can open\n" + Text(target) +
         u"\nbecause the program \"xdg-open\" is missing.\nInstall the package xdg-utils.";
}

void SetOpenerMissingReport(std::function<void(View target)> report) { OpenerMissingReport() = std::move(report); }

namespace {

// What the program asked to hear when the opener ends without success. The report waits for
// the program's next look at its events: it may show a dialog, which the toolkit's own dispatch
// must not run.
void OpenerEnded(GPid pid, gint status, gpointer data) {
  std::unique_ptr<std::function<void(int)>> failed(static_cast<std::function<void(int)>*>(data));
  g_spawn_close_pid(pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  std::fprintf(stderr, "vidrella: xdg-open ended with status %d\n", code);
  S().shellReports.push_back([f = std::move(*failed), code] { f(code); });
}

}  // namespace

bool OpenWithShell(View target, bool reportMissingOpener, std::function<void(int status)> whenFailed) {
  std::string t = Utf8(txt::Trim(target));
  if (t.empty()) return false;
  std::string lower = txt::ToUtf8(txt::LCase(txt::FromUtf8(t)));
  bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  if (!web) {
    std::string path = t;
    if (lower.rfind("file://", 0) == 0) {
      gchar* p = g_filename_from_uri(t.c_str(), nullptr, nullptr);
      if (!p) return false;
      path = p;
      g_free(p);
    }
    if (path.empty() || path[0] != '/' || !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return false;
    t = path;
  }
  // The address can never be read as an option of the opener.
  if (t[0] == '-') return false;
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(t.c_str()), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  const int flags = G_SPAWN_SEARCH_PATH | (whenFailed ? G_SPAWN_DO_NOT_REAP_CHILD : 0);
  if (g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(flags), nullptr, nullptr, &pid, &error)) {
    if (whenFailed) g_child_watch_add(pid, OpenerEnded, new std::function<void(int)>(std::move(whenFailed)));
    return true;
  }
  std::fprintf(stderr, "vidrella: xdg-open cannot be started: %s\n", error ? error->message : "");
  if (error) g_error_free(error);
  if (reportMissingOpener && OpenerMissingReport()) OpenerMissingReport()(target);
  return false;
}

}  // namespace gui
