// Popup menus, requesters, the clipboard, pointer capture and input state.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/gui/gui.h"
#include "platform/gui/gui_internal.h"

namespace gui {
using namespace detail;

namespace {

// Puts GTK menus and dialogs behind the numbers and texts of the widget layer. A menu choice is
// not returned to the caller: DisplayPopupMenu notes the window, and the chosen item's handler
// later queues an event that names it. Requesters block instead, in the nested loop of RunDialog,
// which publishes the open dialog in the shared state so that code run from that loop can end it
// through AnswerOpenRequester. Mouse presses are pulled one at a time by a reader that holds its
// own place in the press queue, and PairClick joins them into double clicks.
GtkWidget* FindMenu(int menu) {
  auto it = S().menus.find(menu);
  return it == S().menus.end() ? nullptr : it->second;
}

// The item's id travels in the event's gadget field. OnMenuDone leaves menuWindow as it is, so the
// window is still known here even when the menu has already closed.
void OnMenuItem(GtkMenuItem* item, gpointer) {
  Event e;
  e.kind = kEventMenu;
  e.window = S().menuWindow;
  e.gadget = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "vgui-id"));
  Queue(e);
}

// Runs when the menu closes, by a choice or without one; a menu closed without a choice queues no
// event.
void OnMenuDone(GtkMenuShell*, gpointer) { S().menuShown = false; }

// Looks only at the menu's direct entries, not inside submenus. With duplicate ids the first one
// appended wins.
GtkWidget* MenuItemWidget(GtkWidget* menu, int id) {
  GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* found = nullptr;
  for (GList* k = kids; k; k = k->next) {
    GtkWidget* w = GTK_WIDGET(k->data);
    // Separators and submenu entries carry no "vgui-item" mark. Their missing id would read as 0,
    // so without this test an item with id 0 could be mistaken for one of them.
    if (g_object_get_data(G_OBJECT(w), "vgui-item") &&
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "vgui-id")) == id) {
      found = w;
      break;
    }
  }
  // Frees only the list cells; the widgets belong to the menu.
  g_list_free(kids);
  return found;
}

// Requesters: which kind is open, for AnswerOpenRequester.
enum DialogKind { kDialogMessage = 1, kDialogInput, kDialogFile, kDialogFolder };
// A file name given by AnswerOpenRequester: the chooser's own checks of a typed name do not
// apply, so it ends the dialog with a response of its own.
constexpr int kScriptedAccept = 7001;

// Blocks until the dialog gets a response, while events go on being handled. The dialog is still
// alive on return, because the callers read their result from it, so destroying it is left to
// them.
int RunDialog(GtkWidget* dialog, DialogKind kind) {
  g_object_set_data(G_OBJECT(dialog), "vgui-kind", GINT_TO_POINTER(kind));
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Requesters can nest: if a handler run by dialog A opens B, openDialog is B until B ends, then
  // A again, then null.
  GtkWidget* previous = S().openDialog;
  S().openDialog = dialog;
  int r = gtk_dialog_run(GTK_DIALOG(dialog));
  S().openDialog = previous;
  return r;
}

// `has` tells an answer that was set from none at all. The text returned is a copy; the stored one
// stays attached to the dialog until the requester deletes it.
Text ScriptedAnswer(GtkWidget* dialog, bool* has) {
  auto* a = static_cast<Text*>(g_object_get_data(G_OBJECT(dialog), "vgui-answer"));
  *has = a != nullptr;
  return a ? *a : Text();
}

// "Name|*.a;*.b|Name 2|*.c": pairs of a shown name and its patterns; a lone pattern is both.
void AddFilters(GtkFileChooser* chooser, View pattern, int index) {
  std::vector<Text> parts = txt::Split(pattern, u"|");
  // "*.txt" alone becomes the pair "*.txt", "*.txt".
  if (parts.size() == 1) parts.push_back(parts[0]);
  // `i` steps over the parts and `n` counts the filters: in "Text|*.txt|All|*" index 1 selects the
  // pair starting at part 2. A name left at the end without patterns is ignored.
  for (size_t i = 0, n = 0; i + 1 < parts.size(); i += 2, ++n) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, Utf8(parts[i]).c_str());
    for (const Text& g : txt::Split(parts[i + 1], u";")) {
      Text t = txt::Trim(g);
      if (!t.empty()) gtk_file_filter_add_pattern(f, Utf8(t).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is freed here.
    gtk_file_chooser_add_filter(chooser, f);
    if (int(n) == index) gtk_file_chooser_set_filter(chooser, f);
  }
}

// Common to the open and save requesters. Gives an empty text on cancel or when Init fails; with
// `multiple`, the paths are joined by newlines, which OpenFilesRequester splits again.
Text FileRequester(View title, View defaultFile, View pattern, int index, bool save, bool multiple = false) {
  if (!Init()) return {};
  GtkWidget* d = gtk_file_chooser_dialog_new(
      Utf8(title).c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
  if (!pattern.empty()) AddFilters(chooser, pattern, index);
  if (multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  std::string def = Utf8(defaultFile);
  // Without a folder of its own the requester would open in the working folder, which is the
  // program's: the user's documents (or home) folder is where files are kept.
  if (def.find('/') == std::string::npos) {
    const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    const char* folder = docs && g_file_test(docs, G_FILE_TEST_IS_DIR) ? docs : g_get_home_dir();
    if (folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder);
  }
  if (!def.empty()) {
    gchar* dir = g_path_get_dirname(def.c_str());
    gchar* base = g_path_get_basename(def.c_str());
    // The folder part of a bare "notes.txt" is ".", which exists but is the working folder; the
    // slash test keeps it from replacing the folder chosen above.
    if (def.find('/') != std::string::npos && g_file_test(dir, G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, dir);
    }
    // For "/home/u/" the base name would be "u", a folder offered as a file name, hence the test
    // of the last character. When opening, only a file that exists is preselected.
    if (save && def.back() != '/') gtk_file_chooser_set_current_name(chooser, base);
    else if (!save && g_file_test(def.c_str(), G_FILE_TEST_IS_REGULAR)) gtk_file_chooser_set_filename(chooser, def.c_str());
    g_free(dir);
    g_free(base);
  }
  int r = RunDialog(d, kDialogFile);
  Text out;
  if (r == GTK_RESPONSE_ACCEPT || r == kScriptedAccept) {
    bool scripted = false;
    out = ScriptedAnswer(d, &scripted);
    if (!scripted && multiple) {
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* f = files; f; f = f->next) {
        if (!out.empty()) out.push_back(u'\n');
        out += txt::FromUtf8(static_cast<const char*>(f->data));
      }
      g_slist_free_full(files, g_free);
    } else if (!scripted) {
      gchar* f = gtk_file_chooser_get_filename(chooser);
      // The chooser gives null when the choice has no local path; the result then stays empty.
      if (f) out = txt::FromUtf8(f);
      g_free(f);
    }
  }
  // The answer was attached without a destroy function, so destroying the dialog would not free
  // it. It must be fetched while the dialog still exists; deleting null does nothing.
  delete static_cast<Text*>(g_object_get_data(G_OBJECT(d), "vgui-answer"));
  gtk_widget_destroy(d);
  return out;
}

}  // namespace

// A cancelled requester gives an empty list, since empty parts are dropped.
std::vector<Text> OpenFilesRequester(View title, View defaultFile, View pattern, int patternIndex) {
  std::vector<Text> files;
  const Text chosen = FileRequester(title, defaultFile, pattern, patternIndex, false, true);
  for (const Text& f : txt::Split(chosen, u"\n"))
    if (!f.empty()) files.push_back(f);
  return files;
}

// --- menus -------------------------------------------------------------------------------
int CreatePopupMenu(int number) {
  if (!Init()) return 0;
  int n = number;
  // Takes the lowest number from 100000 up that no menu holds.
  if (n == kAny) {
    n = 100000;
    while (FindMenu(n)) ++n;
  }
  // A number already in use is given over to the new menu, and the old one is destroyed.
  FreeMenu(n);
  GtkWidget* m = gtk_menu_new();
  // Turns the floating reference into one owned by the menu table; FreeMenu gives it back.
  g_object_ref_sink(m);
  g_signal_connect(m, "deactivate", G_CALLBACK(OnMenuDone), nullptr);
  S().menus[n] = m;
  return n;
}

// The menu must exist already; an unknown number is ignored. The id is kept on the item itself,
// where OnMenuItem and MenuItemWidget read it.
void MenuItem(int menu, int id, View text) {
  GtkWidget* m = FindMenu(menu);
  if (!m) return;
  GtkWidget* item = gtk_menu_item_new_with_label(Utf8(text).c_str());
  g_object_set_data(G_OBJECT(item), "vgui-item", GINT_TO_POINTER(1));
  g_object_set_data(G_OBJECT(item), "vgui-id", GINT_TO_POINTER(id));
  g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(m), item);
  gtk_widget_show(item);
}

void MenuBar(int menu) {
  GtkWidget* m = FindMenu(menu);
  if (!m) return;
  GtkWidget* sep = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(m), sep);
  gtk_widget_show(sep);
}

// Returns the submenu's number for further MenuItem calls, or 0 if the parent is unknown. The
// entry that opens it gets neither id nor handler, so it queues no event and DisableMenuItem
// cannot find it. Choices inside the submenu are reported for the window the top menu was shown
// for.
int SubMenu(int menu, int number, View text) {
  GtkWidget* m = FindMenu(menu);
  if (!m) return 0;
  const int n = CreatePopupMenu(number);
  GtkWidget* item = gtk_menu_item_new_with_label(Utf8(text).c_str());
  // The submenu keeps its own reference, so freeing the parent first leaves it valid for
  // its own FreeMenu.
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), FindMenu(n));
  gtk_menu_shell_append(GTK_MENU_SHELL(m), item);
  gtk_widget_show(item);
  return n;
}

void DisableMenuItem(int menu, int id, bool disable) {
  GtkWidget* m = FindMenu(menu);
  if (GtkWidget* item = m ? MenuItemWidget(m, id) : nullptr) gtk_widget_set_sensitive(item, !disable);
}

// The entry leaves the table first, so nothing run by the destruction can look up a dying menu.
// The table's own reference keeps the object valid until the last line.
void FreeMenu(int menu) {
  GtkWidget* m = FindMenu(menu);
  if (!m) return;
  S().menus.erase(menu);
  gtk_widget_destroy(m);
  g_object_unref(m);
}

// Returns without waiting for a choice. The menu opens at the pointer, in a one-pixel rectangle
// measured from the window's own origin.
void DisplayPopupMenu(int menu, int window) {
  GtkWidget* m = FindMenu(menu);
  Win* w = FindWin(window);
  if (!m || !w) return;
  GdkWindow* gw = gtk_widget_get_window(w->top);
  if (!gw) return;
  S().menuWindow = window;
  int x = 0, y = 0;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_window_get_device_position(gw, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  GdkRectangle at{x, y, 1, 1};
  // Set before the popup call so that a deactivate arriving during it has the last word.
  S().menuShown = true;
  // The menu's grab needs an event to hang on; outside an event handler there is none.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    trigger->button.window = GDK_WINDOW(g_object_ref(gw));
    // The server's time now: the menu then takes the release of the button that opened it
    // (a right click shows the menu on its press) as part of the opening click. With no time
    // that release would count as a click beside the items and close the menu at once.
    trigger->button.time = gdk_x11_get_server_time(gw);
    trigger->button.button = 3;
    gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  }
  gtk_menu_popup_at_rect(GTK_MENU(m), gw, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  // Both ways of getting the trigger yield an event owned here: gtk_get_current_event returns a
  // copy.
  gdk_event_free(trigger);
  // If the grab fails GTK does not show the menu, and no deactivate would come to clear the flag.
  if (!gtk_widget_get_visible(m)) S().menuShown = false;
}

bool MenuShown() { return S().menuShown; }

// --- requesters --------------------------------------------------------------------------
int MessageRequester(View title, View text, int flags) {
  if (!Init()) return 0;
  // The low four bits choose the buttons, the next four the icon, so one of each can be combined
  // in `flags`.
  int buttons = flags & 0x0f;
  int icon = flags & 0xf0;
  GtkMessageType type = icon == kIconError      ? GTK_MESSAGE_ERROR
                        : icon == kIconQuestion ? GTK_MESSAGE_QUESTION
                        : icon == kIconWarning  ? GTK_MESSAGE_WARNING
                        : icon == kIconInfo     ? GTK_MESSAGE_INFO
                                                : GTK_MESSAGE_OTHER;
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                        Utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(d), Utf8(title).c_str());
  if (buttons == kRequesterYesNo || buttons == kRequesterYesNoCancel) {
    gtk_dialog_add_button(GTK_DIALOG(d), "_Yes", GTK_RESPONSE_YES);
    gtk_dialog_add_button(GTK_DIALOG(d), "_No", GTK_RESPONSE_NO);
    if (buttons == kRequesterYesNoCancel) gtk_dialog_add_button(GTK_DIALOG(d), "_Cancel", GTK_RESPONSE_CANCEL);
  } else {
    // Any button value not known above also ends up with a plain OK.
    gtk_dialog_add_button(GTK_DIALOG(d), "_OK", GTK_RESPONSE_OK);
    if (buttons == kRequesterOkCancel) gtk_dialog_add_button(GTK_DIALOG(d), "_Cancel", GTK_RESPONSE_CANCEL);
  }
  int r = RunDialog(d, kDialogMessage);
  gtk_widget_destroy(d);
  // The results are 1 for OK, 2 for Cancel, 6 for Yes and 7 for No; AnswerOpenRequester maps the
  // same numbers back to responses.
  switch (r) {
    case GTK_RESPONSE_OK: return 1;
    case GTK_RESPONSE_YES: return 6;
    case GTK_RESPONSE_NO: return 7;
    case GTK_RESPONSE_CANCEL: return 2;
    default:
      // Closed without a button: the answer that changes nothing.
      if (buttons == kRequesterYesNo) return 7;
      if (buttons == kRequesterOk) return 1;
      return 2;
  }
}

// Cancel, closing the window and confirming an empty entry all give an empty text.
Text InputRequester(View title, View message, View defaultText) {
  if (!Init()) return {};
  GtkWidget* d = gtk_dialog_new_with_buttons(Utf8(title).c_str(), nullptr, GTK_DIALOG_MODAL, "_OK",
                                             GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(d));
  GtkWidget* label = gtk_label_new(Utf8(message).c_str());
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), Utf8(defaultText).c_str());
  // Together with the default response below, Enter in the entry answers OK.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 4);
  // Lets AnswerOpenRequester reach the entry to fill it in.
  g_object_set_data(G_OBJECT(d), "vgui-entry", entry);
  // Running the dialog shows the dialog itself but not widgets added to its content area.
  gtk_widget_show_all(area);
  int r = RunDialog(d, kDialogInput);
  // The entry owns this string, so it is converted before the dialog is destroyed.
  Text out = r == GTK_RESPONSE_OK ? txt::FromUtf8(gtk_entry_get_text(GTK_ENTRY(entry))) : Text();
  gtk_widget_destroy(d);
  return out;
}

Text OpenFileRequester(View title, View defaultFile, View pattern, int patternIndex) {
  return FileRequester(title, defaultFile, pattern, patternIndex, false);
}

Text SaveFileRequester(View title, View defaultFile, View pattern, int patternIndex) {
  return FileRequester(title, defaultFile, pattern, patternIndex, true);
}

Text PathRequester(View title, View initialPath) {
  if (!Init()) return {};
  GtkWidget* d = gtk_file_chooser_dialog_new(Utf8(title).c_str(), nullptr,
                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                             GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  std::string init = Utf8(initialPath);
  if (!init.empty() && g_file_test(init.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), init.c_str());
  }
  int r = RunDialog(d, kDialogFolder);
  Text out;
  if (r == GTK_RESPONSE_ACCEPT || r == kScriptedAccept) {
    bool scripted = false;
    out = ScriptedAnswer(d, &scripted);
    if (!scripted) {
      gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
      if (f) out = txt::FromUtf8(f);
      g_free(f);
    }
    // A chosen folder ends in a slash: "/home/u" becomes "/home/u/", while "/" stays. An empty
    // result is left empty so that it still means no choice.
    if (!out.empty() && out.back() != u'/') out.push_back(u'/');
  }
  delete static_cast<Text*>(g_object_get_data(G_OBJECT(d), "vgui-answer"));
  gtk_widget_destroy(d);
  return out;
}

// Has to be called from something the dialog's own loop runs, such as an event handler, because
// the requester's caller is blocked. It answers the innermost open requester; with none open it
// does nothing. The response only ends that loop, and the requester then collects its result as
// usual.
void AnswerOpenRequester(int answer, View text) {
  GtkWidget* d = S().openDialog;
  if (!d) return;
  int kind = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "vgui-kind"));
  // Stays in force for an input, file or folder requester unless the answer is 1.
  int response = GTK_RESPONSE_CANCEL;
  if (kind == kDialogMessage) {
    response = answer == 1 ? GTK_RESPONSE_OK : answer == 6 ? GTK_RESPONSE_YES
             : answer == 7 ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL;
  } else if (kind == kDialogInput) {
    if (answer == 1) {
      auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d), "vgui-entry"));
      // An empty text keeps what the entry already holds.
      if (entry && !text.empty()) gtk_entry_set_text(GTK_ENTRY(entry), Utf8(text).c_str());
      response = GTK_RESPONSE_OK;
    }
  } else if (answer == 1) {
    if (!text.empty()) {
      // Frees an earlier answer given before the dialog's loop has ended.
      delete static_cast<Text*>(g_object_get_data(G_OBJECT(d), "vgui-answer"));
      g_object_set_data(G_OBJECT(d), "vgui-answer", new Text(text));
      response = kScriptedAccept;
    } else {
      // Without a text, whatever the chooser has selected is accepted.
      response = GTK_RESPONSE_ACCEPT;
    }
  }
  gtk_dialog_response(GTK_DIALOG(d), response);
}

bool RequesterOpen() { return S().openDialog != nullptr; }

// --- clipboard, pointer, keys ------------------------------------------------------------
void SetClipboardText(View text) {
  if (!Init()) return;
  std::string s = Utf8(text);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), s.c_str(), gint(s.size()));
}

Text GetClipboardText() {
  if (!Init()) return {};
  // This waits by running the main loop, so other handlers can run before it returns. It gives
  // null when the clipboard holds no text.
  gchar* s = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  Text out = s ? txt::FromUtf8(s) : Text();
  g_free(s);
  return out;
}

// The window must be realized. `captured` changes only when the grab succeeds, so after a refused
// grab ReleaseMouse has nothing of it to undo.
void CaptureMouse(int window) {
  Win* w = FindWin(window);
  if (!w) return;
  GdkWindow* gw = gtk_widget_get_window(w->top);
  if (!gw) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                    nullptr) == GDK_GRAB_SUCCESS) {
    S().captured = window;
  }
}

// Zero stands for no capture, which makes a second release harmless.
void ReleaseMouse() {
  if (!S().captured || !Init()) return;
  gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
  S().captured = 0;
}

int CapturedWindow() { return S().captured; }

int DesktopMouseX() { return xwin::QueryPointer().x; }
int DesktopMouseY() { return xwin::QueryPointer().y; }

// Buttons count 1 left, 2 right, 3 middle, unlike X, where 2 is the middle one.
bool MouseButtonDown(int button) {
  xwin::PointerState p = xwin::QueryPointer();
  return button == 1 ? p.left : button == 2 ? p.right : button == 3 ? p.middle : false;
}

namespace {
// Our window whose surface holds the X window `id`: the innermost one, so that a child window
// answers for itself rather than for its parent.
int WindowHolding(xwin::WindowId id) {
  // A window GDK does not know gives null from the lookup, and so 0 in the end.
  if (!id) return 0;
  GdkWindow* at = gdk_x11_window_lookup_for_display(gdk_display_get_default(), id);
  for (; at; at = gdk_window_get_parent(at)) {
    // A child window without a surface of its own shares its parent's: the parent answers.
    int shared = 0;
    // If window 1 and its child 2 report the same surface, 1 is returned, whichever comes first. A
    // child's number is used only when no other kind of window has that surface.
    for (const auto& [number, w] : S().windows) {
      if (!w || !w->top || gtk_widget_get_window(w->top) != at) continue;
      if (!w->child) return number;
      if (!shared) shared = number;
    }
    if (shared) return shared;
  }
  return 0;
}
}  // namespace

// Takes the reader's next button event, press or release, and returns false when there is none.
bool NextPress(PressReader& reader, Press& press) {
  if (!Init()) return false;
  xwin::ButtonReader r{reader.next};
  xwin::ButtonEvent e;
  const bool taken = xwin::NextButtonEvent(r, e);
  // Written back even when nothing was taken, so the reader keeps any progress made past other
  // entries.
  reader.next = r.next;
  if (!taken) return false;
  // X numbers the middle button 2 and the right one 3; they are swapped to match MouseButtonDown.
  press.button = e.button == 2 ? 3 : e.button == 3 ? 2 : e.button;
  press.down = e.down;
  press.x = e.x;
  press.y = e.y;
  press.window = WindowHolding(e.window);
  press.time = e.time;
  // The reader already points past the event, so its own place is one less.
  const unsigned long long at = reader.next - 1;
  const Win* w = FindWin(press.window);
  // With disabledFrom 10 and enabledFrom 14, presses 10 to 13 count as disabled and 14 does not.
  // While the window is still disabled there is no upper end. A press outside our windows is never
  // marked.
  press.disabled = w && at >= w->disabledFrom && (w->disabled || at < w->enabledFrom);
  return true;
}

// Returns true on the second press of a pair. The time difference is taken in 32 bits, so it
// survives the clock's wrap: from 0xFFFFFFF0 to 0x00000010 is 32 ms.
bool PairClick(ClickPairing& pairing, const Press& press) {
  if (!press.down) return false;
  // Another button between two left presses parts them, as the toolkit's pairing does.
  if (press.button != 1) {
    pairing.armed = false;
    return false;
  }
  // The server's clock is 32 bits wide and wraps.
  const uint32_t apart = uint32_t(press.time) - uint32_t(pairing.time);
  const int near = DoubleClickDistance();
  // The limits are inclusive: with 400 ms and 5 pixels, a press 400 ms later and 5 pixels away
  // pairs, one at 401 ms does not. Window 0 never pairs, as it may stand for different foreign
  // windows.
  const bool second = pairing.armed && press.window != 0 && press.window == pairing.window &&
                      apart <= uint32_t(DoubleClickTime()) && std::abs(press.x - pairing.x) <= near &&
                      std::abs(press.y - pairing.y) <= near;
  // A completed pair disarms, so four quick presses give false, true, false, true. A press that
  // fails to pair becomes the first of a new one.
  pairing.armed = !second;
  pairing.time = press.time;
  pairing.x = press.x;
  pairing.y = press.y;
  pairing.window = press.window;
  return second;
}

// Brings the reader up to the present, so that its next read returns only later events.
void SkipPresses(PressReader& reader) {
  Press p;
  while (NextPress(reader, p)) {
  }
}

bool KeyDown(unsigned long keysym) { return xwin::KeyDown(keysym); }

namespace {
// These values hold when Init fails or there are no GTK settings to ask.
struct DoubleClickSettings {
  int ms = 400, distance = 5;  // the toolkit's own defaults
};
// Read once, at the first call, and kept for the rest of the run; later changes to the desktop's
// settings do not reach it.
const DoubleClickSettings& TheDoubleClickSettings() {
  static const DoubleClickSettings settings = [] {
    DoubleClickSettings s;
    GtkSettings* g = Init() ? gtk_settings_get_default() : nullptr;
    if (!g) return s;
    gint ms = s.ms, distance = s.distance;
    g_object_get(g, "gtk-double-click-time", &ms, "gtk-double-click-distance", &distance, nullptr);
    // PairClick compares the time as unsigned, where -1 would become 4294967295 and let any two
    // presses pair.
    s.ms = std::max(0, ms);
    s.distance = std::max(0, distance);
    return s;
  }();
  return settings;
}
}  // namespace

int DoubleClickTime() { return TheDoubleClickSettings().ms; }
int DoubleClickDistance() { return TheDoubleClickSettings().distance; }

}  // namespace gui
