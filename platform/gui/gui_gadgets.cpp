// Gadgets: placed at absolute positions in the current gadget list.
#include <X11/Xlib.h>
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

namespace {

// Builds GTK widgets at absolute positions, keeps a numbered record for each, and turns their
// signals into queued events. A creation function makes the widgets and hands them to AddGadget,
// which places them in the layout on top of the S().lists stack and stores the record in
// S().gadgets. Signal handlers carry only the gadget number and look the record up again, and the
// accessors start from the same lookup. The syncing flag in a record marks changes made by the
// program, so that the handlers report only those of the user. The text of an edit lives on its
// own X window, and the GTK entry is kept in step with it. UseGadgetList has to supply a layout
// before the first gadget can be created.
constexpr int kListDataColumn = 0;
constexpr int kListIconColumn = 1;
// Holds a CSS colour string because the text renderers bind their "foreground" property to it. A
// row whose cell is unset keeps the normal text colour.
constexpr int kListColourColumn = 2;
// Text cell c is stored in column kListFirstText + c, so cell 2 is in store column 5. The columns
// before it hold row data that isn't shown as text.
constexpr int kListFirstText = 3;
// A GtkListStore can't gain columns after it is made, so all text columns are reserved at
// creation: 3 + 16 = 19 store columns for each list, however few are shown.
constexpr int kListMaxColumns = 16;

// Signals carry the number and not a Gadget pointer, so a signal that arrives after the record is
// gone yields null instead of a dangling pointer. The handlers that use this have to test for
// null.
Gadget* GadgetOfWidget(gpointer data) { return FindGadget(GPOINTER_TO_INT(data)); }
gpointer Tag(int n) { return GINT_TO_POINTER(n); }

// The window number is taken from the record, so callers name only the gadget and the type. Only
// kTypeEdited passes data here, namely the row that was edited.
void QueueGadget(Gadget* g, int type, int data = 0) {
  Event e;
  e.kind = kEventGadget;
  e.window = g->window;
  e.gadget = g->number;
  e.type = type;
  e.data = data;
  Queue(e);
}

bool WindowDisabledFor(Gadget* g) {
  Win* w = FindWin(g->window);
  return w && w->disabled;
}

// --- shared mouse handlers of pictures, containers and links -----------------------------
gboolean OnGadgetPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  // TRUE at the end stops GTK from passing the press on to the parent widget. Otherwise a
  // container around a picture would report the same press as its own.
  Gadget* g = GadgetOfWidget(data);
  if (!g || WindowDisabledFor(g)) return FALSE;
  MousePress(g->window, g->number, e, &g->afterDouble);
  return TRUE;
}

gboolean OnGadgetRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (!g || WindowDisabledFor(g)) return FALSE;
  // Read before MouseRelease, which receives a pointer to the flag and may change it. The link
  // test below needs the value from before that call.
  bool wasDouble = g->afterDouble;
  MouseRelease(g->window, g->number, e, &g->afterDouble);
  // A link opens on the release of the left button, and not on a release that found the
  // double-click flag set, so a double click doesn't open it twice.
  if (g->kind == kGadgetHyperLink && e->button == 1 && !wasDouble) OpenWithShell(g->url);
  return TRUE;
}

gboolean OnGadgetScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (!g || WindowDisabledFor(g)) return FALSE;
  MouseWheel(g->window, g->number, e);
  return TRUE;
}

// A gadget without a window of its own shows its cursor on the window under it while the
// pointer is inside the gadget.
void SetPointerShape(GtkWidget* w, int cursor) {
  // gdk_window_set_cursor keeps its own reference, so the one from MakeCursor is dropped here. A
  // null cursor makes the window use its parent's.
  GdkCursor* c = MakeCursor(cursor);
  if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_set_cursor(gw, c);
  if (c) g_object_unref(c);
}

gboolean OnGadgetEnter(GtkWidget* w, GdkEventCrossing*, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  // A gadget with the default cursor changes nothing, and OnGadgetLeave skips it by the same test,
  // so the window's shape is touched only in matching pairs.
  if (g && g->cursor != kCursorDefault) SetPointerShape(w, g->cursor);
  return FALSE;
}

gboolean OnGadgetLeave(GtkWidget* w, GdkEventCrossing*, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (!g || g->cursor == kCursorDefault) return FALSE;
  Win* win = FindWin(g->window);
  // The shape was set on a window that the gadget may share, so leaving has to put back the cursor
  // chosen for that window, not simply the default one.
  SetPointerShape(w, win ? win->cursor : kCursorDefault);
  return FALSE;
}

void ConnectMouse(GtkWidget* w, int n) {
  // GTK delivers these events only to widgets that asked for them. Without the mask, the handlers
  // connected below could stay silent on widgets such as layouts and event boxes.
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                               GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnGadgetPress), Tag(n));
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnGadgetRelease), Tag(n));
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnGadgetScroll), Tag(n));
  g_signal_connect(w, "enter-notify-event", G_CALLBACK(OnGadgetEnter), Tag(n));
  g_signal_connect(w, "leave-notify-event", G_CALLBACK(OnGadgetLeave), Tag(n));
}

// --- creation ----------------------------------------------------------------------------
Gadget* AddGadget(int kind, int number, int x, int y, int width, int height, unsigned flags,
                  GtkWidget* outer, GtkWidget* widget) {
  if (S().lists.empty()) {
    gtk_widget_destroy(outer);
    return nullptr;
  }
  ListTarget target = S().lists.back();
  int n = ChooseNumber(number, false);
  // A number that is already in use is given to the new gadget. The old one is freed first, with
  // its children and widgets, before its map entry is filled again.
  if (FindGadget(n)) FreeGadget(n);
  auto g = std::make_unique<Gadget>();
  g->number = n;
  g->kind = kind;
  g->window = target.window;
  g->outer = outer;
  g->widget = widget;
  g->x = x;
  g->y = y;
  g->width = std::max(0, width);
  g->height = std::max(0, height);
  g->flags = flags;
  g->parentLayout = target.layout;
  g->parentGadget = target.gadget;
  // The map owns the record from the next line on. The raw pointer stays valid after the move,
  // because only the unique_ptr moves and not the Gadget itself.
  Gadget* gp = g.get();
  S().gadgets[n] = std::move(g);
  gtk_widget_set_size_request(outer, gp->width, gp->height);
  gtk_layout_put(GTK_LAYOUT(target.layout), outer, x, y);
  gtk_widget_show_all(outer);
  return gp;
}

// Call this only after AddGadget has placed the widget, because GTK can realize a widget only
// inside a toplevel window. A native window has an X id of its own, which GadgetID then returns
// instead of the id of the surrounding window.
void MakeNative(GtkWidget* w) {
  gtk_widget_realize(w);
  if (GdkWindow* g = gtk_widget_get_window(w)) gdk_window_ensure_native(g);
}

Atom TextAtom() {
  static Atom a = 0;
  // Interned once and then kept, since the lookup is a round trip to the X server and
  // OnEditProperty needs the atom for each property event. False creates the atom if it doesn't
  // exist yet.
  if (!a) a = XInternAtom(xwin::Connection(), "_VIDRELLA_TEXT", False);
  return a;
}

void SyncEntryFromText(Gadget* g, const Text& text) {
  std::string utf8 = Utf8(text);
  // Setting equal text would still reset the caret and selection. This return matters when a text
  // the user has just typed comes back through OnEditProperty.
  if (utf8 == gtk_entry_get_text(GTK_ENTRY(g->widget))) return;
  // gtk_entry_set_text emits "changed" before it returns. With the flag up, OnEntryChanged neither
  // writes the text back to the X window nor queues an event for it.
  g->syncing = true;
  gtk_entry_set_text(GTK_ENTRY(g->widget), utf8.c_str());
  g->syncing = false;
}

// Another process changed the text of an edit: show it.
GdkFilterReturn OnEditProperty(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* x = static_cast<XEvent*>(xevent);
  // The filter sees the other X events of this window too, so it first narrows them down to a
  // change of the text property. It returns GDK_FILTER_CONTINUE in any case, which leaves GDK to
  // handle the event as usual.
  if (x->type != PropertyNotify || x->xproperty.atom != TextAtom()) return GDK_FILTER_CONTINUE;
  Gadget* g = GadgetOfWidget(data);
  if (g && g->kind == kGadgetString) {
    WindowId id = GadgetID(g->number);
    xwin::ReadAgain(g->textMark, xwin::kUntilAnEvent);  // this event is answered by the read below
    g->text = xwin::GetText(id).value_or(Text());
    SyncEntryFromText(g, g->text);
  }
  return GDK_FILTER_CONTINUE;
}

void OnEntryChanged(GtkEditable* e, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (!g || g->syncing) return;
  // The user's typing goes out to the X window first and is then announced, so whoever handles the
  // event can already read the new text there.
  xwin::SetText(GadgetID(g->number), txt::FromUtf8(gtk_entry_get_text(GTK_ENTRY(e))));
  // g->text still holds the older string at this point, so the mark that goes with it is reset.
  g->textMark = {};
  QueueGadget(g, kTypeChange);
}

gboolean OnEntryFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (g) QueueGadget(g, e->in ? kTypeFocus : kTypeLostFocus);
  return FALSE;
}

void OnToggled(GtkToggleButton*, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  // The signal comes both from a click and from SetGadgetState. The syncing flag tells them apart,
  // which works because GTK emits it within the setting call.
  if (g && !g->syncing) QueueGadget(g, kTypeLeftClick);
}

// Shared by scroll bars and by both adjustments of a scroll area. A scroll area therefore reports
// the same event for either direction, and the program asks ScrollAreaX and ScrollAreaY for the
// position.
void OnValueChanged(GtkAdjustment*, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (g && !g->syncing) QueueGadget(g, kTypeLeftClick);
}

gboolean OnImageDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  // The surface is looked up anew for each draw and not released here, so SetGadgetImage only has
  // to change the number and ask for a redraw. Image 0 draws nothing.
  cairo_surface_t* s = g && g->image ? gfx::ImageSurface(g->image) : nullptr;
  if (s) {
    // The picture is painted unscaled from the top left corner. The clip cuts off what is larger
    // than the gadget.
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
    cairo_clip(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
  }
  return FALSE;
}

// Runs before the gadget draws itself: the pattern lies under its (transparent) background.
gboolean OnPatternDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (!g || !g->pattern) return FALSE;
  g->exposed = true;
  // The same cairo context is used afterwards for the gadget's own drawing, so the source set here
  // must not leak out of this handler.
  cairo_save(cr);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(g->pattern);
  // The pattern repeats from the gadget's top left corner: a 16 by 16 tile on a 40 pixel wide
  // gadget shows two whole tiles and half of a third.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
  return FALSE;
}

gboolean OnContainerDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  // Noted even when there is no colour to paint. The flag stays up until TakeGadgetExposed fetches
  // it, so several draws in between count as one.
  if (g) g->exposed = true;
  if (g && g->back >= 0) {
    uint32_t c = uint32_t(g->back);
    // The lowest byte is red, then green, then blue. 0xFF8000 gives red 0, green 128 / 255 = 0.5
    // and blue 1. A negative back means no background, which is why it is tested before the cast.
    cairo_set_source_rgb(cr, (c & 255) / 255.0, ((c >> 8) & 255) / 255.0, ((c >> 16) & 255) / 255.0);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
    cairo_fill(cr);
  }
  // FALSE lets GTK go on and draw the child widgets over the background.
  return FALSE;
}

gboolean OnListPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  if (!g || WindowDisabledFor(g)) return FALSE;
  // GTK sends a plain press for each click and the double press in addition, so a double click
  // queues left click, left click, left double click, in that order.
  if (e->type == GDK_2BUTTON_PRESS && e->button == 1) QueueGadget(g, kTypeLeftDoubleClick);
  else if (e->type == GDK_BUTTON_PRESS && e->button == 1) QueueGadget(g, kTypeLeftClick);
  else if (e->type == GDK_BUTTON_PRESS && e->button == 3) QueueGadget(g, kTypeRightClick);
  return FALSE;  // the list still selects the row
}

void OnListEdited(GtkCellRendererText* r, gchar* path, gchar* text, gpointer data) {
  Gadget* g = GadgetOfWidget(data);
  // Editing is allowed for one cell edit at a time: EditGadgetItem switches it on, and this line
  // or OnListEditCancelled switches it off. Left on, a click on a selected row would start an
  // edit.
  g_object_set(r, "editable", FALSE, nullptr);
  if (!g) return;
  GtkTreeIter it;
  if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(g->store), &it, path)) return;
  // The renderer only proposes the new text, so it has to be stored here or the cell shows the old
  // one again. This comes before the event, so that its receiver reads the new text.
  gtk_list_store_set(g->store, &it, kListFirstText, text, -1);
  // The store is a flat list, so the path is just the row number as text: "7" is row 7.
  QueueGadget(g, kTypeEdited, int(std::strtol(path, nullptr, 10)));
}

void OnListEditCancelled(GtkCellRenderer* r, gpointer) { g_object_set(r, "editable", FALSE, nullptr); }

gboolean OnPlugRemoved(GtkSocket*, gpointer) { return TRUE; }  // keep the socket for the next plug

// Turns a row number into an iterator, and is the common check of the item functions. It fails for
// a missing gadget, for one without a store, and for a row below 0 or past the end. The iterator
// may be used only after true.
bool RowIter(Gadget* g, int item, GtkTreeIter* it) {
  if (!g || !g->store || item < 0) return false;
  return gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(g->store), it, nullptr, item);
}

}  // namespace

int ContainerGadget(int number, int x, int y, int width, int height, unsigned flags) {
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  Gadget* g = AddGadget(kGadgetContainer, number, x, y, width, height, flags, layout, layout);
  if (!g) return 0;
  g->list = layout;
  // A handler connected this way runs before the layout's own drawing, so the colour lies beneath
  // the children.
  g_signal_connect(layout, "draw", G_CALLBACK(OnContainerDraw), Tag(g->number));
  ConnectMouse(layout, g->number);
  // An embedding container needs its own X window as well, because the socket is registered under
  // that id below.
  if (flags & (kContainerNative | kContainerEmbed)) MakeNative(layout);
  if (flags & kContainerEmbed) {
    g->socket = gtk_socket_new();
    // The socket is an X window, and X allows no window with a width or height of 0.
    gtk_widget_set_size_request(g->socket, std::max(1, width), std::max(1, height));
    gtk_layout_put(GTK_LAYOUT(layout), g->socket, 0, 0);
    g_signal_connect(g->socket, "plug-removed", G_CALLBACK(OnPlugRemoved), nullptr);
    gtk_widget_show(g->socket);
    gtk_widget_realize(g->socket);
    // The socket must be in the window tree by now, since its id is that of a real X window.
    xwin::SetEmbedSocket(GadgetID(g->number), gtk_socket_get_id(GTK_SOCKET(g->socket)));
  }
  // Gadgets created from here on go inside this container, until CloseGadgetList returns to the
  // list before it.
  S().lists.push_back({layout, g->window, g->number});
  return g->number;
}

// Reading clears the flag: a second call returns false unless the gadget was drawn in between.
bool TakeGadgetExposed(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g || !g->exposed) return false;
  g->exposed = false;
  return true;
}

int ImageGadget(int number, int x, int y, int width, int height, int image, unsigned flags) {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);  // the picture's own window would take the presses
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(box), area);
  // One missing dimension replaces both: a width of 100 and a height of 0 with a 32 by 32 image
  // gives a gadget of 32 by 32. Without an image the sizes go on as they are, and AddGadget raises
  // negative ones to 0.
  if (image && (width <= 0 || height <= 0)) {
    width = gfx::ImageWidth(image);
    height = gfx::ImageHeight(image);
  }
  Gadget* g = AddGadget(kGadgetImage, number, x, y, width, height, flags, box, area);
  if (!g) return 0;
  g->image = image;
  g_signal_connect(area, "draw", G_CALLBACK(OnImageDraw), Tag(g->number));
  // The mouse handlers go on the box, which lies above the drawing area and gets the events.
  ConnectMouse(box, g->number);
  return g->number;
}

int TextGadget(int number, int x, int y, int width, int height, View text, unsigned flags) {
  GtkWidget* label = gtk_label_new(Utf8(text).c_str());
  // If both flags are given, centring wins, here and in the justification below. This aligns the
  // text block in the gadget, while justify aligns the lines of wrapped text among themselves.
  gtk_label_set_xalign(GTK_LABEL(label), (flags & kTextCenter) ? 0.5f : (flags & kTextRight) ? 1.0f : 0.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), (flags & kTextCenter) ? GTK_JUSTIFY_CENTER
                                          : (flags & kTextRight) ? GTK_JUSTIFY_RIGHT
                                                                 : GTK_JUSTIFY_LEFT);
  Gadget* g = AddGadget(kGadgetText, number, x, y, width, height, flags, label, label);
  return g ? g->number : 0;
}

int StringGadget(int number, int x, int y, int width, int height, View text, unsigned flags) {
  GtkWidget* box = gtk_event_box_new();
  GtkWidget* entry = gtk_entry_new();
  // An entry otherwise asks for a default width of many characters, which would override a smaller
  // size request and make narrow edits too wide.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  if (flags & kStringPassword) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  if (flags & kStringReadOnly) gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
  if (flags & kStringBorderless) {
    // Drawn over a picture of a field: the theme's frame and its focus ring would show on top.
    gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
    ApplyCss(entry,
             "entry, entry:focus { border-style: none; border-width: 0; border-radius: 0;"
             " box-shadow: none; outline-style: none; outline-width: 0; }");
  }
  gtk_container_add(GTK_CONTAINER(box), entry);
  Gadget* g = AddGadget(kGadgetString, number, x, y, width, height, flags, box, entry);
  if (!g) return 0;
  // Its own X window carries the text for other processes.
  MakeNative(box);
  GdkWindow* gw = gtk_widget_get_window(box);
  // X reports property changes only to clients that ask for them. The present mask is kept, since
  // the call replaces it as a whole.
  gdk_window_set_events(gw, GdkEventMask(gdk_window_get_events(gw) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(gw, OnEditProperty, Tag(g->number));
  SetGadgetText(g->number, text);
  // Connected after the first text is set, so creating the edit isn't reported as a change by the
  // user.
  g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), Tag(g->number));
  g_signal_connect(entry, "focus-in-event", G_CALLBACK(OnEntryFocus), Tag(g->number));
  g_signal_connect(entry, "focus-out-event", G_CALLBACK(OnEntryFocus), Tag(g->number));
  return g->number;
}

int CheckBoxGadget(int number, int x, int y, int width, int height, View text, unsigned flags) {
  GtkWidget* check = gtk_check_button_new_with_label(Utf8(text).c_str());
  Gadget* g = AddGadget(kGadgetCheckBox, number, x, y, width, height, flags, check, check);
  if (!g) return 0;
  g_signal_connect(check, "toggled", G_CALLBACK(OnToggled), Tag(g->number));
  return g->number;
}

int ListIconGadget(int number, int x, int y, int width, int height, View firstColumn,
                   int firstColumnWidth, unsigned flags) {
  GType types[kListFirstText + kListMaxColumns];
  types[kListDataColumn] = G_TYPE_INT64;
  types[kListIconColumn] = GDK_TYPE_PIXBUF;
  types[kListColourColumn] = G_TYPE_STRING;
  for (int i = 0; i < kListMaxColumns; ++i) types[kListFirstText + i] = G_TYPE_STRING;
  GtkListStore* store = gtk_list_store_newv(kListFirstText + kListMaxColumns, types);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // With the search on, typing in the list would open GTK's search field.
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  if (flags & kListGridLines) gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(view), GTK_TREE_VIEW_GRID_LINES_BOTH);
  GtkTreeViewColumn* col = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(col, Utf8(firstColumn).c_str());
  // Fixed sizing keeps the given width whatever the cells contain. The user can still drag the
  // column edge.
  gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(col, std::max(1, firstColumnWidth));
  gtk_tree_view_column_set_resizable(col, TRUE);
  GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(col, icon, FALSE);
  gtk_tree_view_column_add_attribute(col, icon, "pixbuf", kListIconColumn);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(col, text, TRUE);
  gtk_tree_view_column_add_attribute(col, text, "text", kListFirstText);
  gtk_tree_view_column_add_attribute(col, text, "foreground", kListColourColumn);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), view);
  Gadget* g = AddGadget(kGadgetListIcon, number, x, y, width, height, flags, scroller, view);
  if (!g) {
    // The view holds a reference of its own, and this one is from the creation of the store. With
    // a gadget it stays in g->store until FreeGadget, but without one it has to be released here.
    g_object_unref(store);
    return 0;
  }
  g->store = store;
  g->editRenderer = text;
  g->firstColumn = col;
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnListPress), Tag(g->number));
  g_signal_connect(text, "edited", G_CALLBACK(OnListEdited), Tag(g->number));
  g_signal_connect(text, "editing-canceled", G_CALLBACK(OnListEditCancelled), nullptr);
  return g->number;
}

int ScrollAreaGadget(int number, int x, int y, int width, int height, int innerWidth,
                     int innerHeight, int step, unsigned flags) {
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  GtkWidget* inner = gtk_layout_new(nullptr, nullptr);
  gtk_layout_set_size(GTK_LAYOUT(inner), guint(std::max(1, innerWidth)), guint(std::max(1, innerHeight)));
  gtk_container_add(GTK_CONTAINER(scroller), inner);
  Gadget* g = AddGadget(kGadgetScrollArea, number, x, y, width, height, flags, scroller, inner);
  if (!g) return 0;
  // Marks the gadget as one that can hold others. OpenGadgetList needs it, and FreeGadget uses it
  // to find the stack entries to remove.
  g->list = inner;
  GtkAdjustment* adj[2] = {gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(inner)),
                           gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(inner))};
  for (GtkAdjustment* a : adj) {
    gtk_adjustment_set_step_increment(a, std::max(1, step));
    g_signal_connect(a, "value-changed", G_CALLBACK(OnValueChanged), Tag(g->number));
  }
  g_signal_connect(inner, "draw", G_CALLBACK(OnContainerDraw), Tag(g->number));
  S().lists.push_back({inner, g->window, g->number});
  return g->number;
}

int ScrollBarGadget(int number, int x, int y, int width, int height, int minimum, int maximum,
                    int page, unsigned flags) {
  // The highest position is maximum - page + 1, as the programs expect.
  GtkAdjustment* adj = gtk_adjustment_new(minimum, minimum, maximum + 1, 1, std::max(1, page), std::max(1, page));
  GtkWidget* bar = gtk_scrollbar_new((flags & kScrollBarVertical) ? GTK_ORIENTATION_VERTICAL
                                                                  : GTK_ORIENTATION_HORIZONTAL, adj);
  Gadget* g = AddGadget(kGadgetScrollBar, number, x, y, width, height, flags, bar, bar);
  if (!g) return 0;
  g->adjustment = adj;
  g->minimum = minimum;
  g->maximum = maximum;
  g_signal_connect(adj, "value-changed", G_CALLBACK(OnValueChanged), Tag(g->number));
  return g->number;
}

int ProgressBarGadget(int number, int x, int y, int width, int height, int minimum, int maximum) {
  GtkWidget* bar = gtk_progress_bar_new();
  Gadget* g = AddGadget(kGadgetProgressBar, number, x, y, width, height, 0, bar, bar);
  if (!g) return 0;
  g->minimum = minimum;
  // Keeps the range at least 1 wide, because SetGadgetState divides by it.
  g->maximum = std::max(minimum + 1, maximum);
  return g->number;
}

int HyperLinkGadget(int number, int x, int y, int width, int height, View text, View url) {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
  GtkWidget* label = gtk_label_new(nullptr);
  // The text is escaped before it goes into the markup, so "A & B" or a "<" shows as written and
  // doesn't break the parsing.
  gchar* markup = g_markup_printf_escaped("<u>%s</u>", Utf8(text).c_str());
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_container_add(GTK_CONTAINER(box), label);
  Gadget* g = AddGadget(kGadgetHyperLink, number, x, y, width, height, 0, box, label);
  if (!g) return 0;
  // Kept in the record for OnGadgetRelease. SetGadgetText changes only the visible text, not this
  // target.
  g->url = Text(url);
  g->cursor = kCursorHand;
  ConnectMouse(box, g->number);
  return g->number;
}

// Reopens an existing container or scroll area for more gadgets. It pushes a new entry, which
// CloseGadgetList takes off again. Gadgets without an inner layout push nothing.
void OpenGadgetList(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (g && g->list) S().lists.push_back({g->list, g->window, g->number});
}

void UseGadgetList(int window) {
  Win* w = FindWin(window);
  if (!w) return;
  // Starts over with the window as the only entry, so containers still open are closed too. An
  // unknown window leaves the stack as it was. The -1 says that gadgets placed here have no parent
  // gadget.
  S().lists.clear();
  S().lists.push_back({w->layout, w->number, -1});
}

void CloseGadgetList() {
  // The last entry stays, so an extra call can't leave the stack without a layout to place gadgets
  // in.
  if (S().lists.size() > 1) S().lists.pop_back();
}

void FreeGadget(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  // The children's numbers are collected first, because each recursive call erases entries from
  // the map and would break a loop that is still running over it.
  std::vector<int> inside;
  for (auto& [n, c] : S().gadgets) {
    if (c->parentGadget == gadget) inside.push_back(n);
  }
  for (int n : inside) FreeGadget(n);
  // The record dies with the erase below, so what is needed after it is copied now.
  GtkWidget* outer = g->outer;
  GtkListStore* store = g->store;
  GtkWidget* list = g->list;
  // Removes this layout wherever it is on the stack. Otherwise the next AddGadget would put its
  // widget into a destroyed layout.
  S().lists.erase(std::remove_if(S().lists.begin(), S().lists.end(),
                                 [&](const ListTarget& l) { return l.layout == list && list; }),
                  S().lists.end());
  if (g->pattern) cairo_surface_destroy(g->pattern);
  // The record goes before the widget, so signals that GTK emits while destroying the widget find
  // no gadget and do nothing.
  S().gadgets.erase(gadget);
  gtk_widget_destroy(outer);
  if (store) g_object_unref(store);
}

bool IsGadget(int gadget) { return FindGadget(gadget) != nullptr; }

int GadgetKindOf(int gadget) {
  Gadget* g = FindGadget(gadget);
  return g ? g->kind : 0;
}

WindowId GadgetID(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g) return 0;
  // For a widget without a window GTK returns the parent's, which would pass for the gadget's own.
  // So has_window is asked first, and such gadgets get the id of their Win below.
  GdkWindow* w = gtk_widget_get_has_window(g->outer) ? gtk_widget_get_window(g->outer) : nullptr;
  if (w && gdk_window_has_native(w) && GDK_IS_X11_WINDOW(w)) return gdk_x11_window_get_xid(w);
  return WindowID(g->window);
}

void ResizeGadget(int gadget, int x, int y, int width, int height) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  // -1 means "leave as it is", for each value by itself: (-1, 40, 200, -1) moves the gadget to y
  // 40 and makes it 200 wide. Other negative positions are taken as given, and other negative
  // sizes become 0.
  if (x != -1) g->x = x;
  if (y != -1) g->y = y;
  if (width != -1) g->width = std::max(0, width);
  if (height != -1) g->height = std::max(0, height);
  gtk_layout_move(GTK_LAYOUT(g->parentLayout), g->outer, g->x, g->y);
  gtk_widget_set_size_request(g->outer, g->width, g->height);
  // The socket fills its container and isn't resized along with it by the layout, so it has to
  // follow here.
  if (g->socket) gtk_widget_set_size_request(g->socket, std::max(1, g->width), std::max(1, g->height));
}

// These four return what was last requested, not what GTK allocated. A widget whose minimum size
// is larger can take up more room than they say.
int GadgetX(int gadget) { Gadget* g = FindGadget(gadget); return g ? g->x : 0; }
int GadgetY(int gadget) { Gadget* g = FindGadget(gadget); return g ? g->y : 0; }
int GadgetWidth(int gadget) { Gadget* g = FindGadget(gadget); return g ? g->width : 0; }
int GadgetHeight(int gadget) { Gadget* g = FindGadget(gadget); return g ? g->height : 0; }

void HideGadget(int gadget, bool hide) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  if (hide) gtk_widget_hide(g->outer);
  else gtk_widget_show(g->outer);
}

bool GadgetHidden(int gadget) {
  Gadget* g = FindGadget(gadget);
  // An unknown gadget counts as hidden. Only the gadget's own state is asked, so one inside a
  // hidden container still counts as shown.
  return !g || !gtk_widget_get_visible(g->outer);
}

void DisableGadget(int gadget, bool disable) {
  Gadget* g = FindGadget(gadget);
  if (g) gtk_widget_set_sensitive(g->outer, !disable);
}

void SetGadgetText(int gadget, View text) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  std::string utf8 = Utf8(text);
  switch (g->kind) {
    case kGadgetText:
      gtk_label_set_text(GTK_LABEL(g->widget), utf8.c_str());
      break;
    case kGadgetString:
      xwin::SetText(GadgetID(gadget), text);
      g->textMark = {};
      // The X window has the text already, so only the entry is left to update. This happens under
      // the syncing flag and queues no change event.
      SyncEntryFromText(g, Text(text));
      break;
    case kGadgetCheckBox:
      gtk_button_set_label(GTK_BUTTON(g->widget), utf8.c_str());
      break;
    case kGadgetHyperLink: {
      gchar* markup = g_markup_printf_escaped("<u>%s</u>", utf8.c_str());
      gtk_label_set_markup(GTK_LABEL(g->widget), markup);
      g_free(markup);
      break;
    }
    case kGadgetContainer:
      // Without a window of its own, GadgetID would return the surrounding window, and the text
      // would overwrite that window's text. GetGadgetText makes the same test.
      if (g->flags & (kContainerNative | kContainerEmbed)) xwin::SetText(GadgetID(gadget), text);
      break;
    default:
      break;
  }
}

Text GetGadgetText(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g) return {};
  switch (g->kind) {
    case kGadgetText:
    case kGadgetHyperLink:
      return txt::FromUtf8(gtk_label_get_text(GTK_LABEL(g->widget)));
    case kGadgetString: {
      // The window's text is what other processes see and write.
      if (xwin::ReadAgain(g->textMark, xwin::kUntilAnEvent)) g->text = xwin::GetText(GadgetID(gadget)).value_or(Text());
      // Reading can therefore change the display: a text that another process has written shows in
      // the entry even before its property event is handled.
      SyncEntryFromText(g, g->text);
      return g->text;
    }
    case kGadgetCheckBox:
      return txt::FromUtf8(gtk_button_get_label(GTK_BUTTON(g->widget)));
    case kGadgetContainer:
      if (g->flags & (kContainerNative | kContainerEmbed)) return xwin::GetText(GadgetID(gadget)).value_or(Text());
      return {};
    case kGadgetListIcon: {
      // A list's text is the first cell of the selected row. With nothing selected the state is -1
      // and the text empty.
      int row = GetGadgetState(gadget);
      return row >= 0 ? GetGadgetItemText(gadget, row, 0) : Text();
    }
    default:
      return {};
  }
}

void SetGadgetState(int gadget, int state) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  // Covers the whole switch, because ticking the box or moving the bar emits its signal at once,
  // and OnToggled or OnValueChanged would report it as a click.
  g->syncing = true;
  switch (g->kind) {
    case kGadgetCheckBox:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g->widget), state != 0);
      break;
    case kGadgetListIcon: {
      GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(g->widget));
      GtkTreeIter it;
      // A row that doesn't exist clears the selection, so -1 is the way to select nothing.
      if (RowIter(g, state, &it)) gtk_tree_selection_select_iter(sel, &it);
      else gtk_tree_selection_unselect_all(sel);
      break;
    }
    case kGadgetScrollBar:
      gtk_adjustment_set_value(g->adjustment, state);
      break;
    case kGadgetProgressBar: {
      // The state is clamped and scaled to 0 to 1: 50 in a range of 0 to 200 gives 0.25, and 300
      // gives 1.
      double f = double(std::clamp(state, g->minimum, g->maximum) - g->minimum) / (g->maximum - g->minimum);
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(g->widget), f);
      g->image = state;  // the value itself, for GetGadgetState
      break;
    }
    default:
      break;
  }
  g->syncing = false;
}

int GetGadgetState(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g) return 0;
  switch (g->kind) {
    case kGadgetCheckBox:
      return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g->widget)) ? 1 : 0;
    case kGadgetListIcon: {
      GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(g->widget));
      GtkTreeModel* model = nullptr;
      GList* rows = gtk_tree_selection_get_selected_rows(sel, &model);
      int row = -1;
      // The paths belong to the caller, so the row number is taken out before the list and its
      // paths are freed. If several rows are selected, the first counts.
      if (rows) row = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(rows->data))[0];
      g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
      return row;
    }
    case kGadgetScrollBar:
      // The adjustment works in fractions while the user drags, so the value is rounded: 41.6
      // becomes 42.
      return int(std::lround(gtk_adjustment_get_value(g->adjustment)));
    case kGadgetProgressBar:
      return std::clamp(g->image, g->minimum, g->maximum);
    default:
      return 0;
  }
}

void SetGadgetImage(int gadget, int image) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetImage) return;
  g->image = image;
  gtk_widget_queue_draw(g->widget);
}

// back is 64 bits wide so that -1 for "no background" stays apart from all 32-bit colours.
void SetGadgetColor(int gadget, uint32_t front, int64_t back) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  g->front = front;
  g->back = back;
  std::string rule = "* { color: " + CssColour(front) + ";";
  // Themes often paint a gradient as background image, which would hide the colour if it weren't
  // removed.
  if (back >= 0) rule += " background-color: " + CssColour(uint32_t(back)) + "; background-image: none;";
  else rule += " background-color: transparent;";
  rule += " }";
  switch (g->kind) {
    case kGadgetContainer:
    case kGadgetScrollArea:
    case kGadgetImage:
      // Containers and scroll areas paint g->back themselves in OnContainerDraw, so a redraw is
      // enough for them.
      gtk_widget_queue_draw(g->widget);
      break;
    default:
      ApplyCss(g->widget, rule);
      break;
  }
}

void SetGadgetPattern(int gadget, int image) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  if (g->pattern) cairo_surface_destroy(g->pattern);
  g->pattern = nullptr;
  cairo_surface_t* s = image ? gfx::ImageSurface(image) : nullptr;
  const int w = s ? cairo_image_surface_get_width(s) : 0, h = s ? cairo_image_surface_get_height(s) : 0;
  if (w > 0 && h > 0) {
    // The gadget owns a copy, so the pattern doesn't depend on what happens to the image later. It
    // is released when it is replaced or in FreeGadget.
    g->pattern = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(g->pattern);
    cairo_set_source_surface(cr, s, 0, 0);
    // SOURCE copies the pixels with their transparency instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The handler stays connected when the pattern is removed and then returns at once. Connecting
    // it again for each new pattern would paint the tiles several times per draw.
    if (!g->patternHooked) {
      g_signal_connect(g->widget, "draw", G_CALLBACK(OnPatternDraw), Tag(g->number));
      g->patternHooked = true;
    }
    // The gadget's own background would cover the pattern.
    ApplyCss(g->widget, "* { background-color: transparent; background-image: none; }");
  }
  gtk_widget_queue_draw(g->widget);
}

// The theme's tick icon is switched off, so a ticked box shows only by its square being filled
// with mark instead of fill.
void SetCheckBoxLook(int gadget, uint32_t fill, uint32_t edge, uint32_t mark) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetCheckBox) return;
  ApplyCss(g->widget, "check { -gtk-icon-source: none; background-image: none; box-shadow: none; border-radius: 2px;"
                      " min-width: 12px; min-height: 12px; background-color: " + CssColour(fill) +
                          "; border: 1px solid " + CssColour(edge) +
                          "; } check:checked { background-color: " + CssColour(mark) +
                          "; } check:disabled { opacity: 0.5; }",
           // Over the clear background a pattern gives the whole gadget: the square keeps its
           // colours, the ticked one its mark.
           2);
}

void SetGadgetFont(int gadget, View family, int pointSize, bool bold) {
  Gadget* g = FindGadget(gadget);
  if (!g) return;
  std::string fam = Utf8(family);
  // The family goes into a quoted CSS string. A quote or backslash in it would end or distort that
  // string, so such characters are dropped: My "Sans" becomes My Sans.
  fam.erase(std::remove_if(fam.begin(), fam.end(), [](char c) { return c == '"' || c == '\\' || c == '}'; }),
            fam.end());
  std::string rule = "* { font-family: \"" + fam + "\"; font-size: " + std::to_string(std::max(1, pointSize)) +
                     "pt; font-weight: " + (bold ? "bold" : "normal") + "; }";
  ApplyCss(g->widget, rule);
}

void SetActiveGadget(int gadget) {
  Gadget* g = FindGadget(gadget);
  // A container that embeds another program's window hands the keyboard on to that window.
  if (!g) return;
  if (g->socket) gtk_widget_set_can_focus(g->socket, TRUE);
  gtk_widget_grab_focus(g->socket ? g->socket : g->widget);
}

int GetActiveGadget() {
  for (auto& [n, g] : S().gadgets) {
    // Asks for the real keyboard focus, so the result is -1 as well while another program's window
    // has it.
    if (gtk_widget_has_focus(g->widget)) return n;
  }
  return -1;
}

void SelectGadgetText(int gadget) {
  Gadget* g = FindGadget(gadget);
  // -1 as the end selects up to the last character.
  if (g && g->kind == kGadgetString) gtk_editable_select_region(GTK_EDITABLE(g->widget), 0, -1);
}

void SetGadgetCaret(int gadget, int position) {
  Gadget* g = FindGadget(gadget);
  if (g && g->kind == kGadgetString) gtk_editable_set_position(GTK_EDITABLE(g->widget), position);
}

void SetScrollAreaPosition(int gadget, int x, int y) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetScrollArea) return;
  // Both adjustments may emit "value-changed" here, and the flag keeps OnValueChanged from
  // reporting them as scrolling by the user.
  g->syncing = true;
  gtk_adjustment_set_value(gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(g->widget)), x);
  gtk_adjustment_set_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(g->widget)), y);
  g->syncing = false;
}

int ScrollAreaX(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetScrollArea) return 0;
  return int(std::lround(gtk_adjustment_get_value(gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(g->widget)))));
}

int ScrollAreaY(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetScrollArea) return 0;
  return int(std::lround(gtk_adjustment_get_value(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(g->widget)))));
}

void SetScrollAreaInnerSize(int gadget, int width, int height) {
  Gadget* g = FindGadget(gadget);
  if (g && g->kind == kGadgetScrollArea) {
    gtk_layout_set_size(GTK_LAYOUT(g->widget), guint(std::max(1, width)), guint(std::max(1, height)));
  }
}

void SetScrollBarRange(int gadget, int minimum, int maximum, int page) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetScrollBar) return;
  g->minimum = minimum;
  g->maximum = maximum;
  // Keeps the position where the new range allows it. With the bar at 80, a change to 0 to 49 with
  // a page of 10 gives 49 here, and GTK then lowers it to 50 - 10 = 40.
  double value = std::clamp(gtk_adjustment_get_value(g->adjustment), double(minimum), double(maximum));
  g->syncing = true;
  gtk_adjustment_configure(g->adjustment, value, minimum, maximum + 1, 1, std::max(1, page), std::max(1, page));
  g->syncing = false;
}

// --- list items --------------------------------------------------------------------------
void AddGadgetColumn(int gadget, int position, View title, int width) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetListIcon || g->columns >= kListMaxColumns) return;
  // The text column follows the order of creation, while position only decides where the column is
  // shown. A column inserted at position 0 appears first, yet its cells keep their own later index
  // in the item text functions.
  int storeColumn = kListFirstText + g->columns;
  g->columns++;
  GtkCellRenderer* r = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
      Utf8(title).c_str(), r, "text", storeColumn, "foreground", kListColourColumn, nullptr);
  gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(col, std::max(1, width));
  gtk_tree_view_column_set_resizable(col, TRUE);
  gtk_tree_view_insert_column(GTK_TREE_VIEW(g->widget), col, position < 0 ? -1 : position);
}

namespace {
// Counts columns as they are shown from the left, unlike the cell index of the item text
// functions. A column past the last one gives null, as does a gadget that isn't a list.
GtkTreeViewColumn* ListColumn(int gadget, int column) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetListIcon || column < 0) return nullptr;
  return gtk_tree_view_get_column(GTK_TREE_VIEW(g->widget), column);
}
}  // namespace

void SetGadgetColumnTitle(int gadget, int column, View title) {
  if (GtkTreeViewColumn* col = ListColumn(gadget, column)) gtk_tree_view_column_set_title(col, Utf8(title).c_str());
}

Text GetGadgetColumnTitle(int gadget, int column) {
  GtkTreeViewColumn* col = ListColumn(gadget, column);
  const gchar* s = col ? gtk_tree_view_column_get_title(col) : nullptr;
  return s ? txt::FromUtf8(s) : Text();
}

int AddGadgetItem(int gadget, int position, View text, int image) {
  Gadget* g = FindGadget(gadget);
  if (!g || g->kind != kGadgetListIcon) return -1;
  int count = CountGadgetItems(gadget);
  // A position outside the list appends. The return value is the row really used, so callers
  // passing -1 learn where the item went.
  if (position < 0 || position > count) position = count;
  GtkTreeIter it;
  gtk_list_store_insert(g->store, &it, position);
  // One line of the text fills one cell: "Name\nSize\n3 KB" sets cells 0, 1 and 2, in store
  // columns 3, 4 and 5. Lines beyond the sixteenth are dropped.
  std::vector<Text> cells = txt::Split(text, u"\n");
  for (int c = 0; c < kListMaxColumns && c < int(cells.size()); ++c) {
    gtk_list_store_set(g->store, &it, kListFirstText + c, Utf8(cells[size_t(c)]).c_str(), -1);
  }
  if (image) {
    GdkPixbuf* pb = PixbufFromImage(image);
    gtk_list_store_set(g->store, &it, kListIconColumn, pb, -1);
    // The store holds its own reference to the icon, so the one from PixbufFromImage is given up.
    if (pb) g_object_unref(pb);
  }
  return position;
}

void RemoveGadgetItem(int gadget, int item) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  // The rows below move up by one, so row numbers kept by a caller shift. To remove several rows,
  // go from the last to the first.
  if (RowIter(g, item, &it)) gtk_list_store_remove(g->store, &it);
}

void ClearGadgetItems(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (g && g->store) gtk_list_store_clear(g->store);
}

int CountGadgetItems(int gadget) {
  Gadget* g = FindGadget(gadget);
  if (!g || !g->store) return 0;
  return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(g->store), nullptr);
}

Text GetGadgetItemText(int gadget, int item, int column) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  if (column < 0 || column >= kListMaxColumns || !RowIter(g, item, &it)) return {};
  gchar* s = nullptr;
  // This returns a newly allocated copy, which is freed below. A cell that was never set gives
  // null and reads as empty text.
  gtk_tree_model_get(GTK_TREE_MODEL(g->store), &it, kListFirstText + column, &s, -1);
  Text out = s ? txt::FromUtf8(s) : Text();
  g_free(s);
  return out;
}

void SetGadgetItemText(int gadget, int item, View text, int column) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  if (column < 0 || column >= kListMaxColumns || !RowIter(g, item, &it)) return;
  gtk_list_store_set(g->store, &it, kListFirstText + column, Utf8(text).c_str(), -1);
}

void SetGadgetItemColor(int gadget, int item, uint32_t front) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  // Colours the whole row, because the text renderers of all columns take their foreground from
  // this one store column.
  if (RowIter(g, item, &it)) gtk_list_store_set(g->store, &it, kListColourColumn, CssColour(front).c_str(), -1);
}

void SetGadgetItemImage(int gadget, int item, int image) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  if (!RowIter(g, item, &it)) return;
  GdkPixbuf* pb = PixbufFromImage(image);
  // A null pixbuf clears the icon of the row.
  gtk_list_store_set(g->store, &it, kListIconColumn, pb, -1);
  if (pb) g_object_unref(pb);
}

void SetGadgetItemData(int gadget, int item, int64_t data) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  // The value goes through a variable argument list without conversion, so it has to have exactly
  // the 64-bit type the column was declared with. The data stays with its row when others are
  // added or removed.
  if (RowIter(g, item, &it)) gtk_list_store_set(g->store, &it, kListDataColumn, gint64(data), -1);
}

int64_t GetGadgetItemData(int gadget, int item) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  if (!RowIter(g, item, &it)) return 0;
  gint64 v = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(g->store), &it, kListDataColumn, &v, -1);
  return v;
}

// Gives a cell's place relative to the top left corner of the gadget. When something is missing or
// the list isn't realized yet, the Rect comes back as constructed. Rows scrolled out of view still
// get a rectangle, which may lie outside the gadget.
Rect GadgetItemRect(int gadget, int item, int column) {
  Rect r;
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  if (!g || g->kind != kGadgetListIcon || !RowIter(g, item, &it) || !gtk_widget_get_realized(g->widget)) return r;
  GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(g->widget), column);
  if (!col) return r;
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(g->store), &it);
  GdkRectangle cell{};
  gtk_tree_view_get_cell_area(GTK_TREE_VIEW(g->widget), path, col, &cell);
  gtk_tree_path_free(path);
  int wx = 0, wy = 0, ox = 0, oy = 0;
  // The cell area is measured below the column headers. With headers 24 pixels high, a cell at y
  // 40 is at 64 in the widget. The next step goes from the tree view to the scroller around it.
  gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(g->widget), cell.x, cell.y, &wx, &wy);
  if (!gtk_widget_translate_coordinates(g->widget, g->outer, wx, wy, &ox, &oy)) return r;
  r.x = ox;
  r.y = oy;
  r.width = cell.width;
  r.height = cell.height;
  return r;
}

void EditGadgetItem(int gadget, int item) {
  Gadget* g = FindGadget(gadget);
  GtkTreeIter it;
  if (!RowIter(g, item, &it)) return;
  // The first column's renderer isn't editable otherwise, and GTK starts an edit only on an
  // editable one, so this must come before the cursor is set.
  g_object_set(g->editRenderer, "editable", TRUE, nullptr);
  GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(g->store), &it);
  // The list takes the focus before the edit starts. Afterwards it would take it away from the
  // edit field.
  gtk_widget_grab_focus(g->widget);
  gtk_tree_view_set_cursor_on_cell(GTK_TREE_VIEW(g->widget), path, g->firstColumn, g->editRenderer, TRUE);
  gtk_tree_path_free(path);
}

void SetGadgetCursor(int gadget, int cursor) {
  Gadget* g = FindGadget(gadget);
  // Only stored here: the shape changes when the pointer next enters the gadget, and only for the
  // kinds connected through ConnectMouse.
  if (g) g->cursor = cursor;
}

}  // namespace gui
