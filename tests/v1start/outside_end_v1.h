// The first-generation program with a portal that answers every search from the plug-in itself,
// on the display the test gives it, and a result the user puts into the first category through
// the tile's menu. Include after the project's headers: Xlib's macros clash with names in them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <filesystem>
#include <string>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "tests/support/test_time.h"
#include "tests/support/x_input.h"

namespace v1end {

constexpr char16_t kMainTitle[] = u"Tessaro Vidrella HD 2";
// The first result tile of the online page, from the window's top left corner.
constexpr int kTileX = 113, kTileY = 240;

struct Folder : fallbacktest::FallbackFolder {
  explicit Folder(const std::string& name) : FallbackFolder("v1end-" + name, "Searcher;searchportal.dll;1\n") {
    std::filesystem::create_symlink(SEARCH_PORTAL_PATH, program + "/plugins/searchportal.so");
    setenv("SEARCH_PORTAL_LOG", (root + "/search.log").c_str(), 1);
    SetEnvironment("true");
  }
  std::string Favourites() const { return proctest::ReadAll(DataFile("favoriten.dat")); }
};

// Whether a menu is open: a mapped window of the display's top that no window manager frames.
inline bool PopupShown(Display* d) {
  xinput::AllowVanishedWindows();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return false;
  bool shown = false;
  for (unsigned i = 0; i < n && !shown; ++i) {
    XWindowAttributes a;
    shown = XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable &&
            a.width > 20 && a.height > 20;
  }
  if (children) XFree(children);
  return shown;
}

inline void Key(Display* d, KeySym key) {
  const KeyCode k = XKeysymToKeycode(d, key);
  XTestFakeKeyEvent(d, k, True, 0);
  XTestFakeKeyEvent(d, k, False, 0);
  XFlush(d);
}

// Searches for `term` in the main field and waits until the portal delivered its result.
inline bool Search(const Folder& f, xwin::WindowId window, const std::string& term) {
  const auto g = xwin::GetGeometry(window);
  if (!g) return false;
  xinput::MovePointer(g->x + g->width / 2, g->y + g->height / 2);
  Display* d = xwin::Connection();
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  XTestFakeKeyEvent(d, ctrl, True, 0);
  Key(d, XK_a);
  XTestFakeKeyEvent(d, ctrl, False, 0);
  xinput::TypeText(term);
  return testtime::Until(20000, [&] {
    for (const std::string& l : proctest::Lines(f.root + "/search.log"))
      if (l.rfind("done ", 0) == 0) return true;
    return false;
  });
}

// The first tile's menu, then "Add to favourites" (its last item) and the first category.
// True once the menu was shown and answered.
inline bool AddFirstTileToFirstCategory(const Folder& f, xwin::WindowId window) {
  const auto g = xwin::GetGeometry(window);
  if (!g) return false;
  const size_t menus = f.Entries("v1-events.txt", "menu").size();
  Display* d = xwin::Connection();
  xinput::MovePointer(g->x + kTileX, g->y + kTileY);
  bool shown = false;
  // The tile is drawn a moment after the result came: pressed again until its menu comes.
  testtime::Until(20000, [&] {
    XTestFakeButtonEvent(d, 3, True, 0);
    XTestFakeButtonEvent(d, 3, False, 0);
    XFlush(d);
    shown = f.WaitForEntries("v1-events.txt", "menu", menus + 1, 1000);
    return shown;
  });
  if (!shown) return false;
  if (!testtime::Until(10000, [&] { return PopupShown(d); })) return false;
  for (KeySym k : {XK_Up, XK_Right, XK_Return}) Key(d, k);
  return testtime::Until(10000, [&] { return !PopupShown(d); });
}

}  // namespace v1end
