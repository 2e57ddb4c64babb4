// Windows: top-level, child and embedded (XEmbed plug) windows, their backgrounds, shapes,
// states, shortcuts, drops and cursors.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/gui_internal.h"

namespace gui {
using namespace detail;

namespace detail {
// Shared with the gadgets: presses on a window surface, picture or container.
// A press carries the server's time of it in milliseconds as its data: a program that reads the
// button's state on its own may tell two presses of a double click apart however late it
// handles them. The gadget events made of it carry no data.
void MousePress(int window, int gadget, GdkEventButton* e, bool* afterDouble) {
  // A gadget below 0 stands for the window's own surface: only the plain mouse event is queued for
  // it. On a real gadget a right press or a double click queues a gadget event as well, behind the
  // plain one.
  Event ev;
  ev.window = window;
  ev.gadget = gadget;
  ev.x = int(e->x);
  ev.y = int(e->y);
  // The server's time is an unsigned 32-bit count, so as an int it turns negative past 2^31 ms.
  // Only differences between two of these values mean anything.
  ev.data = static_cast<int>(e->time);
  if (e->type == GDK_BUTTON_PRESS) {
    if (e->button == 1) {
      ev.kind = kEventLeftDown;
      Queue(ev);
    } else if (e->button == 3) {
      ev.kind = kEventRightDown;
      Queue(ev);
      if (gadget >= 0) {
        Event g = ev;
        g.kind = kEventGadget;
        g.type = kTypeRightClick;
        g.data = 0;
        Queue(g);
      }
    }
  } else if (e->type == GDK_2BUTTON_PRESS && e->button == 1) {
    // The second press was already queued as a plain press: it becomes the double click.
    bool turned = false;
    // GDK sends the second press as an ordinary one and then the double press, so the newest
    // matching left press in the queue is the one to change: down, down becomes down, double. If
    // the program has already taken that press, nothing matches and a separate double click is
    // queued below.
    for (auto it = S().queue.rbegin(); it != S().queue.rend(); ++it) {
      if (it->kind == kEventLeftDown && it->window == window && it->gadget == gadget) {
        it->kind = kEventLeftDouble;
        turned = true;
        break;
      }
    }
    if (!turned) {
      ev.kind = kEventLeftDouble;
      Queue(ev);
    }
    if (gadget >= 0) {
      Event g = ev;
      g.kind = kEventGadget;
      g.type = kTypeLeftDoubleClick;
      g.data = 0;
      Queue(g);
    }
    // The release that ends the double click is still to come. The flag makes MouseRelease drop
    // it, or the gadget would report click, double click, click.
    if (afterDouble) *afterDouble = true;
  }
}

// Turns a left release on a gadget into its click event. Releases on the bare surface or of other
// buttons queue nothing, and the release after a double click only clears the flag that MousePress
// set.
void MouseRelease(int window, int gadget, GdkEventButton* e, bool* afterDouble) {
  if (e->button != 1 || gadget < 0) return;
  if (afterDouble && *afterDouble) {
    *afterDouble = false;
    return;
  }
  Event g;
  g.kind = kEventGadget;
  g.window = window;
  g.gadget = gadget;
  g.type = kTypeLeftClick;
  g.x = int(e->x);
  g.y = int(e->y);
  Queue(g);
}

// One wheel notch counts as 120, positive upwards. Smooth scrolling reports downward movement as
// positive, hence the minus sign: a delta_y of 0.25 gives -30. Sideways scrolling, and smooth
// steps that round to 0, queue nothing.
void MouseWheel(int window, int gadget, GdkEventScroll* e) {
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = 120;
  else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (e->direction == GDK_SCROLL_SMOOTH) delta = int(std::lround(-e->delta_y * 120));
  if (delta == 0) return;
  Event ev;
  ev.kind = kEventWheel;
  ev.window = window;
  ev.gadget = gadget;
  ev.wheel = delta;
  ev.data = delta;
  ev.x = int(e->x);
  ev.y = int(e->y);
  Queue(ev);
}

// Returns a cursor the caller must unref, or null for the default kind and for kinds out of range.
// GDK takes a null cursor as "use the parent window's".
GdkCursor* MakeCursor(int kind) {
  GdkDisplay* d = gdk_display_get_default();
  struct Entry {
    const char* name;
    GdkCursorType fallback;
  };
  // Indexed directly by kind, so the rows must stay in the order of the cursor constants, and
  // kCursorHidden must not go past the last row.
  static const Entry table[] = {
      {nullptr, GDK_LEFT_PTR},           {"default", GDK_LEFT_PTR},
      {"ew-resize", GDK_SB_H_DOUBLE_ARROW}, {"ns-resize", GDK_SB_V_DOUBLE_ARROW},
      {"nwse-resize", GDK_BOTTOM_RIGHT_CORNER}, {"nesw-resize", GDK_BOTTOM_LEFT_CORNER},
      {"wait", GDK_WATCH},               {"progress", GDK_WATCH},
      {"pointer", GDK_HAND2},            {"none", GDK_BLANK_CURSOR},
  };
  if (kind <= kCursorDefault || kind > kCursorHidden) return nullptr;
  // The name is looked up in the user's cursor theme, which may lack it. The fallback comes from
  // X's standard cursor font.
  GdkCursor* c = gdk_cursor_new_from_name(d, table[kind].name);
  if (!c) c = gdk_cursor_new_for_display(d, table[kind].fallback);
  return c;
}
}  // namespace detail

namespace {

// Widgets carry the window's number and not a pointer to its Win. A signal that arrives after
// CloseWindow has removed the entry therefore finds null here instead of freed memory, and each
// handler has to check for that.
Win* WinOfWidget(GtkWidget* w) {
  int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "vgui-window"));
  return FindWin(n);
}

// Paints the colour first, then the picture over it. It runs before the layout's own draw handler,
// so returning FALSE lets the gadgets follow on top.
gboolean OnDrawBackground(GtkWidget* layout, cairo_t* cr, gpointer) {
  Win* w = WinOfWidget(layout);
  if (!w) return FALSE;
  w->exposed = true;
  int width = gtk_widget_get_allocated_width(layout);
  int height = gtk_widget_get_allocated_height(layout);
  if (w->hasColour) {
    // The low byte is red: 0xff8000 has red 0, green 128 and blue 255, and is painted as 0.0,
    // 0.502, 1.0.
    cairo_set_source_rgb(cr, (w->colour & 255) / 255.0, ((w->colour >> 8) & 255) / 255.0,
                         ((w->colour >> 16) & 255) / 255.0);
    cairo_paint(cr);
  }
  cairo_surface_t* bg = w->bgImage ? gfx::ImageSurface(w->bgImage) : nullptr;
  if (bg) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, bg, 0, 0);
    // Without the repeat the picture is painted once from the top left corner, and the colour
    // stays visible around it.
    if (w->bgTiled) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  return FALSE;  // the gadgets draw over it
}

// Presses on the window's surface reach the top-level widget (also while the pointer is
// captured, when they may lie outside the window); a child window stops them at itself.
gboolean OnPress(GtkWidget* widget, GdkEventButton* e, gpointer) {
  Win* w = WinOfWidget(widget);
  // A disabled window reports the press as handled, so a press on a disabled child does not travel
  // on to its parent. Only a widget with no known window lets it pass.
  if (!w || w->disabled) return w != nullptr;
  MousePress(w->number, -1, e, &w->pendingDouble);
  return TRUE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* e, gpointer) {
  Win* w = WinOfWidget(widget);
  if (!w || w->disabled) return w != nullptr;
  MouseWheel(w->number, -1, e);
  return TRUE;
}

gboolean OnDelete(GtkWidget* top, GdkEvent*, gpointer) {
  Win* w = WinOfWidget(top);
  if (w) {
    Event e;
    e.kind = kEventClose;
    e.window = w->number;
    Queue(e);
  }
  return TRUE;  // the program decides whether it closes
}

gboolean OnConfigure(GtkWidget* top, GdkEventConfigure* e, gpointer) {
  Win* w = WinOfWidget(top);
  if (!w) return FALSE;
  // shownWidth is 0 until the first configure event, so the size a window first appears with is
  // not reported. After that 800x600 to 1024x600 queues one size event, while a mere move queues
  // none.
  bool resized = w->shownWidth && (e->width != w->shownWidth || e->height != w->shownHeight);
  w->shownWidth = e->width;
  w->shownHeight = e->height;
  // From here on the stored place and size are what the window manager or embedder really gave,
  // replacing what OpenWindow or ResizeWindow asked for.
  w->x = e->x;
  w->y = e->y;
  w->width = e->width;
  w->height = e->height;
  if (resized) {
    Event ev;
    ev.kind = kEventSizeOrActivate;
    ev.type = kTypeSize;
    ev.window = w->number;
    Queue(ev);
  }
  return FALSE;
}

void OnActiveChanged(GObject* top, GParamSpec*, gpointer) {
  Win* w = WinOfWidget(GTK_WIDGET(top));
  // The property also changes when the window loses activation; only gaining it is reported.
  if (!w || !gtk_window_is_active(GTK_WINDOW(top))) return;
  Event ev;
  ev.kind = kEventSizeOrActivate;
  ev.type = kTypeActivate;
  ev.window = w->number;
  Queue(ev);
}

gboolean OnWindowState(GtkWidget* top, GdkEventWindowState* e, gpointer) {
  Win* w = WinOfWidget(top);
  if (w && (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) {
    // The minimized state is set only here, from what the window manager reports. MinimizeWindow
    // leaves it alone, while RestoreWindow and MaximizeWindow clear it ahead of the report.
    w->minimized = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  }
  return FALSE;
}

// Runs before GTK's own key handling for the window, so a matching shortcut takes the key away
// from the gadget that has the focus.
gboolean OnKey(GtkWidget* top, GdkEventKey* e, gpointer) {
  Win* w = WinOfWidget(top);
  if (!w || w->disabled) return FALSE;
  // Caps Lock, Num Lock and button bits are masked out, so they cannot keep a shortcut from
  // matching. The remaining modifiers must match exactly: Ctrl+S does not fire on Ctrl+Shift+S.
  unsigned mods = e->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK);
  // With Shift held the key arrives as a capital. Lowering both sides lets a shortcut stored as
  // 's' with Shift match 'S'.
  guint key = gdk_keyval_to_lower(e->keyval);
  // Keypad Enter is folded into Return, so a shortcut on Return answers to both keys.
  if (key == GDK_KEY_KP_Enter) key = GDK_KEY_Return;
  for (const Shortcut& s : w->shortcuts) {
    if (gdk_keyval_to_lower(guint(s.keysym)) == key && s.modifiers == mods) {
      Event ev;
      ev.kind = kEventMenu;
      ev.window = w->number;
      ev.gadget = s.id;
      Queue(ev);
      return TRUE;
    }
  }
  // An embedded window keeps the keyboard on the arrow keys: its program reads them itself,
  // and the toolkit would otherwise hand the focus back to the embedding window with them.
  if (w->plug && (key == GDK_KEY_Left || key == GDK_KEY_Right || key == GDK_KEY_Up || key == GDK_KEY_Down)) return TRUE;
  return FALSE;
}

void OnDragData(GtkWidget* layout, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                guint info, guint time, gpointer) {
  Win* w = WinOfWidget(layout);
  bool ok = false;
  // The length is negative when the data could not be fetched; an empty selection still goes
  // through.
  if (w && data && gtk_selection_data_get_length(data) >= 0) {
    if (info == kDropFiles) {
      gchar** uris = gtk_selection_data_get_uris(data);
      if (uris) {
        Text list;
        for (gchar** u = uris; *u; ++u) list += txt::FromUtf8(*u) + u"\n";
        g_strfreev(uris);
        DeliverDrop(w->number, list, true);
        ok = true;
      }
    } else {
      guchar* text = gtk_selection_data_get_text(data);
      if (text) {
        DeliverDrop(w->number, txt::FromUtf8(reinterpret_cast<const char*>(text)), false);
        g_free(text);
        ok = true;
      }
    }
  }
  gtk_drag_finish(context, ok, FALSE, time);
}

void ConnectLayout(Win* w) {
  GtkWidget* l = w->layout;
  g_object_set_data(G_OBJECT(l), "vgui-window", GINT_TO_POINTER(w->number));
  g_signal_connect(l, "draw", G_CALLBACK(OnDrawBackground), nullptr);
  g_signal_connect(l, "drag-data-received", G_CALLBACK(OnDragData), nullptr);
  // w->child and w->top must be set before this call. A top-level or plug listens on its outer
  // widget; for a child the layout is that widget.
  GtkWidget* mouse = w->child ? l : w->top;
  gtk_widget_add_events(l, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
  gtk_widget_add_events(mouse, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
  g_signal_connect(mouse, "button-press-event", G_CALLBACK(OnPress), nullptr);
  g_signal_connect(mouse, "scroll-event", G_CALLBACK(OnScroll), nullptr);
}

void ConnectTop(Win* w) {
  GtkWidget* t = w->top;
  // OnPress and OnScroll of a top-level or plug look the window up through this widget, so it
  // needs the number as well as the layout does.
  g_object_set_data(G_OBJECT(t), "vgui-window", GINT_TO_POINTER(w->number));
  g_signal_connect(t, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(t, "configure-event", G_CALLBACK(OnConfigure), nullptr);
  g_signal_connect(t, "notify::is-active", G_CALLBACK(OnActiveChanged), nullptr);
  g_signal_connect(t, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
  g_signal_connect(t, "key-press-event", G_CALLBACK(OnKey), nullptr);
}

// Opening a window drops the whole list of targets and leaves the new window's layout as the sole
// entry.
void ResetLists(Win* w) {
  S().lists.clear();
  S().lists.push_back({w->layout, w->number});
}

// A layout has a second GDK window, the bin window, that holds its contents and covers the first,
// so the cursor is set on both. Either is null until the widget is realized. GDK keeps its own
// reference, so ours is dropped at the end.
void ApplyCursor(Win* w) {
  GdkCursor* c = MakeCursor(w->cursor);
  if (GdkWindow* g = gtk_widget_get_window(w->top)) gdk_window_set_cursor(g, c);
  if (GdkWindow* b = gtk_layout_get_bin_window(GTK_LAYOUT(w->layout))) gdk_window_set_cursor(b, c);
  if (c) g_object_unref(c);
}

// Builds the shape one pixel row at a time, indenting the rows that cross the corner ellipses. An
// ellipse with a zero or negative side gives a plain rectangle. The caller destroys the region.
cairo_region_t* RoundRectRegion(int w, int h, int ew, int eh) {
  cairo_region_t* r = cairo_region_create();
  double rx = std::max(0, ew) / 2.0, ry = std::max(0, eh) / 2.0;
  for (int y = 0; y < h; ++y) {
    double dy = 0;
    // dy is the distance of the row's centre from the ellipse's centre line. With h 50 and eh 20,
    // ry is 10: row 0 has dy 9.5, rows 10 to 39 have 0, and row 49 has 9.5 again.
    if (ry > 0 && y < ry) dy = ry - y - 0.5;
    else if (ry > 0 && y >= h - ry) dy = y - (h - ry) + 0.5;
    int inset = 0;
    if (dy > 0 && rx > 0) {
      double f = std::min(1.0, dy / ry);
      // For rx and ry of 10 and dy 9.5, f is 0.95 and the inset 10 - 3.12 = 6.88, rounded up to 7,
      // so a row 100 wide keeps 86 pixels. The tiny subtraction stops rounding noise from pushing
      // a whole number up by one more pixel.
      inset = int(std::ceil(rx - rx * std::sqrt(1.0 - f * f) - 1e-9));
    }
    cairo_rectangle_int_t row{inset, y, std::max(0, w - 2 * inset), 1};
    if (row.width > 0) cairo_region_union_rectangle(r, &row);
  }
  return r;
}

}  // namespace

// A shown child window takes its place and size at once: what draws into it by its id (a
// video player) sizes its picture by it, and after a move to another parent the toolkit would
// otherwise keep the allocation it had there until the parent is laid out again.
static void AllocateChild(Win* w) {
  if (!w->child || !gtk_widget_get_realized(w->layout) || !gtk_widget_get_visible(w->layout)) return;
  // A size asked for while hidden may not have reached the toolkit's cached request.
  gtk_widget_set_size_request(w->layout, -1, -1);
  // GTK ignores a size request equal to the one it has. Passing through -1 first makes this one a
  // change, so it is worked out anew.
  gtk_widget_set_size_request(w->layout, w->width, w->height);
  gtk_widget_queue_resize(w->layout);
  GtkAllocation a{w->x, w->y, w->width, w->height};
  // Allocates now instead of waiting for the parent's next layout pass; x and y count within the
  // parent's layout.
  gtk_widget_size_allocate(w->layout, &a);
}

// --- opening and closing -----------------------------------------------------------------
int OpenWindow(int number, int x, int y, int width, int height, View title, unsigned flags,
               int parent) {
  if (!Init()) return 0;
  Win* p = nullptr;
  if (flags & kWindowChild) {
    p = FindWin(parent);
    if (!p) return 0;
  }
  int n = ChooseNumber(number, true);
  if (FindWin(n)) CloseWindow(n);
  auto w = std::make_unique<Win>();
  w->number = n;
  w->flags = flags;
  w->x = x;
  w->y = y;
  // GTK and X both refuse a window without width or height, so the smallest size is 1 by 1.
  w->width = std::max(1, width);
  w->height = std::max(1, height);
  w->title = Text(title);
  w->layout = gtk_layout_new(nullptr, nullptr);
  Win* wp = w.get();
  // The window is registered before any signal is connected, so handlers that run while it is
  // realized and shown already find it. The map owns it from here, and wp stays valid until
  // CloseWindow.
  S().windows[n] = std::move(w);
  if (p) {
    // A child window: its own native window inside the parent's gadget list.
    wp->child = true;
    wp->parent = parent;
    // A child has no GtkWindow: its layout serves as its top. Methods that use w->top thus work
    // for children too, and GTK_IS_WINDOW(w->top) tells a top-level or plug from a child.
    wp->top = wp->layout;
    gtk_widget_set_size_request(wp->layout, wp->width, wp->height);
    gtk_layout_put(GTK_LAYOUT(p->layout), wp->layout, x, y);
    ConnectLayout(wp);
    g_object_set_data(G_OBJECT(wp->top), "vgui-window", GINT_TO_POINTER(n));
    gtk_widget_realize(wp->layout);
    // GTK would otherwise keep the child as a window inside its own process without an X id.
    // WindowID and programs that draw into the child need a real one.
    gdk_window_ensure_native(gtk_widget_get_window(wp->layout));
    if (!(flags & kWindowInvisible)) gtk_widget_show(wp->layout);
  } else {
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    wp->top = top;
    gtk_window_set_title(GTK_WINDOW(top), Utf8(title).c_str());
    gtk_window_set_decorated(GTK_WINDOW(top), !(flags & kWindowBorderless));
    gtk_window_set_resizable(GTK_WINDOW(top), TRUE);
    // Keeps GTK from painting the theme's background, so that OnDrawBackground decides what is
    // seen.
    gtk_widget_set_app_paintable(top, TRUE);
    gtk_window_set_default_size(GTK_WINDOW(top), wp->width, wp->height);
    // A centred window is not placed by x and y, yet w->x and w->y hold them until the first
    // configure event brings the real place.
    if (flags & kWindowScreenCentred) {
      gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
    } else {
      gtk_window_move(GTK_WINDOW(top), x, y);
    }
    if (flags & kWindowTopmost) gtk_window_set_keep_above(GTK_WINDOW(top), TRUE);
    if (flags & kWindowNoTaskbar) gtk_window_set_skip_taskbar_hint(GTK_WINDOW(top), TRUE);
    if (flags & kWindowNoFocus) {
      gtk_window_set_accept_focus(GTK_WINDOW(top), FALSE);
      gtk_window_set_focus_on_map(GTK_WINDOW(top), FALSE);
    }
    gtk_container_add(GTK_CONTAINER(top), wp->layout);
    gtk_widget_show(wp->layout);
    ConnectTop(wp);
    ConnectLayout(wp);
    // Realized even when it stays invisible, so its X id exists as soon as OpenWindow returns.
    gtk_widget_realize(top);
    gtk_window_resize(GTK_WINDOW(top), wp->width, wp->height);
    if (!(flags & kWindowInvisible)) gtk_widget_show(top);
  }
  ResetLists(wp);
  return n;
}

int OpenPlugWindow(int number, WindowId socket, int width, int height, unsigned flags) {
  if (!Init() || !socket) return 0;
  // When no embedding socket is found for the given id, the id itself is used. A target that does
  // not exist is refused before a number is chosen, so a failed call leaves a window already open
  // under that number alone.
  WindowId target = xwin::EmbedSocketOf(socket);
  if (!target) target = socket;
  if (!xwin::IsWindow(target)) return 0;
  int n = ChooseNumber(number, true);
  if (FindWin(n)) CloseWindow(n);
  auto w = std::make_unique<Win>();
  w->number = n;
  w->flags = flags;
  w->plug = true;
  w->width = std::max(1, width);
  w->height = std::max(1, height);
  w->layout = gtk_layout_new(nullptr, nullptr);
  w->top = gtk_plug_new(Window(target));
  Win* wp = w.get();
  S().windows[n] = std::move(w);
  gtk_widget_set_app_paintable(wp->top, TRUE);
  // The container sizes an embedded window: a size asked of the plug's contents would become the
  // smallest the container can be, and the host's window could no longer make it smaller.
  gtk_window_set_default_size(GTK_WINDOW(wp->top), wp->width, wp->height);
  gtk_container_add(GTK_CONTAINER(wp->top), wp->layout);
  gtk_widget_show(wp->layout);
  ConnectTop(wp);
  ConnectLayout(wp);
  gtk_widget_realize(wp->top);
  if (!(flags & kWindowInvisible)) gtk_widget_show(wp->top);
  ResetLists(wp);
  return n;
}

// Takes the window down from the inside out: gadgets, child windows, mouse capture, then the
// window itself and whatever still refers to its number. An unknown number does nothing.
void CloseWindow(int window) {
  Win* w = FindWin(window);
  if (!w) return;
  // Closing tells embedded windows they are let go, and the player that drew into one may have
  // just ended and left Xlib's fatal handler behind.
  KeepErrorHandling();
  // Gadgets and child windows of this window go with it.
  for (auto it = S().gadgets.begin(); it != S().gadgets.end();) {
    if (it->second->window == window) it = S().gadgets.erase(it);
    else ++it;
  }
  // The numbers are gathered first because each nested call erases from the map being walked.
  // Children of children go by the same recursion.
  std::vector<int> children;
  for (auto& [num, c] : S().windows) {
    if (c->child && c->parent == window) children.push_back(num);
  }
  for (int c : children) CloseWindow(c);
  if (S().captured == window) ReleaseMouse();
  GtkWidget* top = w->top;
  // The entry goes before the widget is destroyed, so signals sent during the destruction find no
  // window. It also frees w, which is why top was copied out beforehand.
  S().windows.erase(window);
  gtk_widget_destroy(top);
  // Done after the destruction so that nothing queued for the window survives. Otherwise a later
  // window opened under the same number would receive its predecessor's events.
  for (auto it = S().queue.begin(); it != S().queue.end();) {
    if (it->window == window) it = S().queue.erase(it);
    else ++it;
  }
  S().lists.erase(std::remove_if(S().lists.begin(), S().lists.end(),
                                 [&](const ListTarget& l) { return l.window == window; }),
                  S().lists.end());
}

bool IsWindow(int window) { return FindWin(window) != nullptr; }

// Reads and clears the mark that OnDrawBackground sets: several draws between two calls are
// reported once.
bool TakeWindowExposed(int window) {
  Win* w = FindWin(window);
  if (!w || !w->exposed) return false;
  w->exposed = false;
  return true;
}

WindowId WindowID(int window) {
  Win* w = FindWin(window);
  return w ? XidOf(w->top) : 0;
}

int WindowFromID(WindowId id) {
  // WindowID answers 0 for an unknown window, so 0 must not match one here.
  if (!id) return 0;
  for (auto& [num, w] : S().windows) {
    if (XidOf(w->top) == id) return num;
  }
  return 0;
}

void HideWindow(int window, bool hide) {
  Win* w = FindWin(window);
  if (!w) return;
  if (hide) gtk_widget_hide(w->top);
  else gtk_widget_show(w->top);
  // AllocateChild skips hidden children, so a size set while hidden is applied on showing.
  if (!hide && w->child) AllocateChild(w);
}

bool WindowVisible(int window) {
  Win* w = FindWin(window);
  return w && gtk_widget_get_visible(w->top);
}

// A value of -1 keeps the current one, while other negative positions are taken as they are. Sizes
// below 1 become 1, so a width of 0 gives 1.
void ResizeWindow(int window, int x, int y, int width, int height) {
  Win* w = FindWin(window);
  if (!w) return;
  if (x != -1) w->x = x;
  if (y != -1) w->y = y;
  if (width != -1) w->width = std::max(1, width);
  if (height != -1) w->height = std::max(1, height);
  if (w->child) {
    Win* p = FindWin(w->parent);
    if (p) gtk_layout_move(GTK_LAYOUT(p->layout), w->layout, w->x, w->y);
    gtk_widget_set_size_request(w->layout, w->width, w->height);
    // A plug, in the next branch, asks only for a size, because its place belongs to the embedding
    // window.
    AllocateChild(w);
  } else if (w->plug) {
    gtk_window_resize(GTK_WINDOW(w->top), w->width, w->height);
  } else {
    gtk_window_move(GTK_WINDOW(w->top), w->x, w->y);
    gtk_window_resize(GTK_WINDOW(w->top), w->width, w->height);
  }
}

// For a top-level this is the last place asked for or reported, whichever came later; for a child
// it is relative to the parent. An unknown window gives 0, which is also a valid place.
int WindowX(int window) { Win* w = FindWin(window); return w ? w->x : 0; }
int WindowY(int window) { Win* w = FindWin(window); return w ? w->y : 0; }
int WindowWidth(int window) { Win* w = FindWin(window); return w ? w->width : 0; }
int WindowHeight(int window) { Win* w = FindWin(window); return w ? w->height : 0; }

void SetWindowTitle(int window, View title) {
  Win* w = FindWin(window);
  if (!w) return;
  w->title = Text(title);
  // A child has no GTK title, so the text is set on its X window. The copy in w->title serves
  // GetWindowTitle for both kinds.
  if (GTK_IS_WINDOW(w->top)) gtk_window_set_title(GTK_WINDOW(w->top), Utf8(title).c_str());
  else xwin::SetTitle(XidOf(w->top), title);
}

Text GetWindowTitle(int window) {
  Win* w = FindWin(window);
  return w ? w->title : Text();
}

void SetWindowColor(int window, uint32_t rgb) {
  Win* w = FindWin(window);
  if (!w) return;
  // Black is 0, so a separate flag is needed to tell a chosen black from no colour at all.
  w->hasColour = true;
  w->colour = rgb & 0xffffff;
  gtk_widget_queue_draw(w->layout);
}

void SetWindowBackground(int window, int image, bool tiled) {
  Win* w = FindWin(window);
  if (!w) return;
  // Only the image's number is kept and looked up again at each draw; 0 takes the picture away.
  w->bgImage = image;
  w->bgTiled = tiled;
  gtk_widget_queue_draw(w->layout);
}

void SetWindowOpacity(int window, int alpha) {
  Win* w = FindWin(window);
  if (!w) return;
  w->opacity = std::clamp(alpha, 0, 255);
  // Without a compositor a top-level stays opaque; the value is kept all the same.
  gtk_widget_set_opacity(w->top, w->opacity / 255.0);
}

int GetWindowOpacity(int window) {
  Win* w = FindWin(window);
  return w ? w->opacity : 0;
}

void SetWindowShapeRoundRect(int window, int ellipseWidth, int ellipseHeight) {
  Win* w = FindWin(window);
  if (!w) return;
  // The shape is cut for the present size and does not follow a later resize, so the call has to
  // be repeated then. GTK keeps its own copy of the region.
  cairo_region_t* r = RoundRectRegion(w->width, w->height, ellipseWidth, ellipseHeight);
  gtk_widget_shape_combine_region(w->top, r);
  cairo_region_destroy(r);
}

void SetWindowShapeMask(int window, int image, int64_t colourKey) {
  Win* w = FindWin(window);
  cairo_surface_t* s = image ? gfx::ImageSurface(image) : nullptr;
  if (!w || !s) return;
  // Cairo may hold drawing back, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(s);
  int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  cairo_region_t* r = cairo_region_create();
  for (int y = 0; y < ih; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    int start = -1;
    // x goes one past the last pixel, where keep is false, to close a run that touches the right
    // edge. In a row 6 wide with pixels 2 to 5 kept, x = 6 adds the rectangle at 2 with width 4.
    for (int x = 0; x <= iw; ++x) {
      bool keep = false;
      if (x < iw) {
        uint32_t p = row[x];
        // A shape is all or nothing for each pixel, so an alpha of 128 or more counts as solid.
        keep = (p >> 24) >= 128;
        if (keep && colourKey >= 0) {
          // Cairo stores colours multiplied by alpha, so full red at alpha 128 is held as 128. The
          // original colour must be restored before it is compared with the key. A negative key
          // skips this and leaves alpha alone to decide.
          gfx::Colour c = gfx::UnpremultiplyPixel(p);
          keep = (c & 0xffffff) != (uint32_t(colourKey) & 0xffffff);
        }
      }
      if (keep && start < 0) start = x;
      if (!keep && start >= 0) {
        cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(r, &run);
        start = -1;
      }
    }
  }
  gtk_widget_shape_combine_region(w->top, r);
  cairo_region_destroy(r);
}

void SetWindowShapeRect(int window, int x, int y, int width, int height) {
  Win* w = FindWin(window);
  if (!w) return;
  cairo_rectangle_int_t rect{x, y, std::max(0, width), std::max(0, height)};
  cairo_region_t* r = cairo_region_create_rectangle(&rect);
  gtk_widget_shape_combine_region(w->top, r);
  cairo_region_destroy(r);
}

// A null region gives back the full rectangle, whereas an empty one would leave nothing of the
// window.
void ClearWindowShape(int window) {
  Win* w = FindWin(window);
  if (w) gtk_widget_shape_combine_region(w->top, nullptr);
}

void DisableWindow(int window, bool disable) {
  Win* w = FindWin(window);
  if (!w) return;
  // The marks are taken only when the state really changes, so disabling twice keeps the first
  // one.
  if (disable && !w->disabled) w->disabledFrom = xwin::ButtonEventsWritten();
  if (!disable && w->disabled) w->enabledFrom = xwin::ButtonEventsWritten();
  w->disabled = disable;
  // Only the layout and its gadgets become insensitive; the outer widget of a top-level still gets
  // input, so its handlers check w->disabled themselves.
  gtk_widget_set_sensitive(w->layout, !disable);
}

bool WindowDisabled(int window) {
  Win* w = FindWin(window);
  return w && w->disabled;
}

void MinimizeWindow(int window) {
  Win* w = FindWin(window);
  if (!w || !GTK_IS_WINDOW(w->top)) return;
  // Only a request: the window manager iconifies the window, and the window's state follows
  // when it reports that. Without one the window stays as it is, and so does its state.
  gtk_window_iconify(GTK_WINDOW(w->top));
}

void MaximizeWindow(int window) {
  Win* w = FindWin(window);
  if (!w || !GTK_IS_WINDOW(w->top)) return;
  // The place to return to is saved only on the first call. A second call would otherwise
  // overwrite it with the maximized one.
  if (!w->maximized) {
    w->restoreX = w->x;
    w->restoreY = w->y;
    w->restoreW = w->width;
    w->restoreH = w->height;
  }
  // Maximizing is done by sizing the window to its monitor's work area, not by asking the window
  // manager for its maximized state.
  Rect area = WorkArea(WindowMonitor(window));
  w->maximized = true;
  w->minimized = false;
  gtk_window_deiconify(GTK_WINDOW(w->top));
  ResizeWindow(window, area.x, area.y, area.width, area.height);
}

// Undoes one step at a time: a window maximized and then minimized comes back maximized, and a
// second call returns it to its saved place and size.
void RestoreWindow(int window) {
  Win* w = FindWin(window);
  if (!w || !GTK_IS_WINDOW(w->top)) return;
  if (w->minimized) {
    w->minimized = false;
    gtk_window_deiconify(GTK_WINDOW(w->top));
    gtk_widget_show(w->top);
    return;
  }
  if (w->maximized) {
    w->maximized = false;
    ResizeWindow(window, w->restoreX, w->restoreY, w->restoreW, w->restoreH);
  }
}

bool WindowMinimized(int window) { Win* w = FindWin(window); return w && w->minimized; }
bool WindowMaximized(int window) { Win* w = FindWin(window); return w && w->maximized; }

void StickyWindow(int window, bool topmost) {
  Win* w = FindWin(window);
  if (w && GTK_IS_WINDOW(w->top)) gtk_window_set_keep_above(GTK_WINDOW(w->top), topmost);
}

bool MoveChildWindow(int window, int newParent, int x, int y) {
  Win* w = FindWin(window);
  Win* p = FindWin(newParent);
  if (!w || !p || !w->child || w == p) return false;
  if (w->parent != newParent) {
    // Moved as a realized widget, so the toolkit keeps its native window, its events and its
    // place in the window tree in step; a reparent behind the toolkit's back loses all three.
    if (!gtk_widget_get_realized(p->layout)) gtk_widget_realize(p->layout);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_reparent(w->layout, p->layout);
    G_GNUC_END_IGNORE_DEPRECATIONS
    w->parent = newParent;
  }
  w->x = x;
  w->y = y;
  // This only places the child in its parent; its size is unchanged. ResizeWindow, or showing it
  // with HideWindow, is what allocates it at once.
  gtk_layout_move(GTK_LAYOUT(p->layout), w->layout, x, y);
  return true;
}

void KeepWindowAbove(int window, int owner) {
  Win* w = FindWin(window);
  Win* o = owner ? FindWin(owner) : nullptr;
  if (!w || !GTK_IS_WINDOW(w->top)) return;
  // An owner of 0, an unknown one or a child window clears the relation.
  gtk_window_set_transient_for(GTK_WINDOW(w->top), o && GTK_IS_WINDOW(o->top) ? GTK_WINDOW(o->top) : nullptr);
  if (GdkWindow* g = gtk_widget_get_window(w->top)) gdk_window_raise(g);
}

void StackWindowAbove(int window, int sibling) {
  Win* w = FindWin(window);
  Win* o = FindWin(sibling);
  if (!w || !o || !GTK_IS_WINDOW(w->top) || !GTK_IS_WINDOW(o->top)) return;
  GdkWindow* g = gtk_widget_get_window(w->top);
  GdkWindow* s = gtk_widget_get_window(o->top);
  // Both windows must be realized to be restacked; TRUE puts the first above the second.
  if (g && s) gdk_window_restack(g, s, TRUE);
}

void SetWindowBorderless(int window, bool borderless) {
  Win* w = FindWin(window);
  if (!w || !GTK_IS_WINDOW(w->top)) return;
  gtk_window_set_decorated(GTK_WINDOW(w->top), !borderless);
  if (borderless) w->flags |= kWindowBorderless;
  else w->flags &= ~unsigned(kWindowBorderless);
}

void SetActiveWindow(int window) {
  Win* w = FindWin(window);
  if (!w) return;
  // For a child window it is the top-level holding it that is activated.
  GtkWidget* top = gtk_widget_get_toplevel(w->top);
  if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
  if (GdkWindow* g = gtk_widget_get_window(top)) gdk_window_focus(g, GDK_CURRENT_TIME);
}

int GetActiveWindow() {
  for (auto& [num, w] : S().windows) {
    // A child window is never the answer, since only top-levels and plugs have an active state.
    if (GTK_IS_WINDOW(w->top) && gtk_window_is_active(GTK_WINDOW(w->top))) return num;
  }
  return 0;
}

void SetWindowIcon(int window, int image) {
  Win* w = FindWin(window);
  if (!w || !GTK_IS_WINDOW(w->top)) return;
  GdkPixbuf* pb = PixbufFromImage(image);
  // A null picture brings back the default icon. GTK takes its own reference, so ours is released
  // below.
  gtk_window_set_icon(GTK_WINDOW(w->top), pb);
  if (pb) g_object_unref(pb);
}

void SetWindowUserData(int window, int64_t value) { xwin::SetUserData(WindowID(window), value); }

void EnableWindowDrop(int window, bool files, bool text) {
  Win* w = FindWin(window);
  if (!w) return;
  std::vector<GtkTargetEntry> targets;
  // The last value of each entry comes back as info in OnDragData and decides whether the drop is
  // read as files or as text. Text has three names because sources differ in which they offer.
  if (files) targets.push_back({const_cast<gchar*>("text/uri-list"), 0, guint(kDropFiles)});
  if (text) {
    targets.push_back({const_cast<gchar*>("UTF8_STRING"), 0, guint(kDropText)});
    targets.push_back({const_cast<gchar*>("text/plain;charset=utf-8"), 0, guint(kDropText)});
    targets.push_back({const_cast<gchar*>("text/plain"), 0, guint(kDropText)});
  }
  if (targets.empty()) {
    gtk_drag_dest_unset(w->layout);
    return;
  }
  gtk_drag_dest_set(w->layout, GTK_DEST_DEFAULT_ALL, targets.data(), gint(targets.size()),
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
}

void RedrawWindow(int window) {
  Win* w = FindWin(window);
  if (!w) return;
  gtk_widget_queue_draw(w->top);
  Pump();
}

// --- shortcuts ---------------------------------------------------------------------------
void AddKeyboardShortcut(int window, unsigned long keysym, unsigned modifiers, int id) {
  Win* w = FindWin(window);
  if (!w) return;
  // Replaces a shortcut on the same key and modifiers, since OnKey stops at the first match and
  // would never reach the later one.
  RemoveKeyboardShortcut(window, keysym, modifiers);
  w->shortcuts.push_back({keysym, modifiers, id});
}

void RemoveKeyboardShortcut(int window, unsigned long keysym, unsigned modifiers) {
  Win* w = FindWin(window);
  if (!w) return;
  auto& v = w->shortcuts;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const Shortcut& s) { return s.keysym == keysym && s.modifiers == modifiers; }),
          v.end());
}

// --- cursors -----------------------------------------------------------------------------
void SetWindowCursor(int window, int cursor) {
  Win* w = FindWin(window);
  if (!w) return;
  // The value is kept as given, and GetWindowCursor returns it even when MakeCursor has no cursor
  // for it.
  w->cursor = cursor;
  ApplyCursor(w);
}

int GetWindowCursor(int window) {
  Win* w = FindWin(window);
  return w ? w->cursor : kCursorDefault;
}

// --- monitors ----------------------------------------------------------------------------
int ExamineDesktops() {
  if (!Init()) return 0;
  return gdk_display_get_n_monitors(gdk_display_get_default());
}

Rect DesktopRect(int index) {
  Rect r;
  if (!Init()) return r;
  GdkMonitor* m = gdk_display_get_monitor(gdk_display_get_default(), index);
  if (!m) return r;
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  return {g.x, g.y, g.width, g.height};
}

Rect WorkArea(int index) {
  Rect r;
  if (!Init()) return r;
  GdkMonitor* m = gdk_display_get_monitor(gdk_display_get_default(), index);
  if (!m) return r;
  GdkRectangle g;
  // The work area is the monitor's geometry less the space reserved by panels and docks, in the
  // same coordinates.
  gdk_monitor_get_workarea(m, &g);
  return {g.x, g.y, g.width, g.height};
}

int WindowMonitor(int window) {
  Win* w = FindWin(window);
  if (!w || !Init()) return 0;
  GdkDisplay* d = gdk_display_get_default();
  int best = 0;
  // Starting below 0 lets monitor 0 win even with no overlap, so a window off every screen gives
  // 0. On a tie the lower index stays.
  long bestArea = -1;
  for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
    Rect m = DesktopRect(i);
    long ox = std::max(0, std::min(w->x + w->width, m.x + m.width) - std::max(w->x, m.x));
    long oy = std::max(0, std::min(w->y + w->height, m.y + m.height) - std::max(w->y, m.y));
    // With monitors at 0 and 1920, each 1920 wide, a window at x 1800 that is 400 wide and 300
    // high overlaps them by 120 * 300 = 36000 and 280 * 300 = 84000, so the second is chosen.
    if (ox * oy > bestArea) {
      bestArea = ox * oy;
      best = i;
    }
  }
  return best;
}

}  // namespace gui
