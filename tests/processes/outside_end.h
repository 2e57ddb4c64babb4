// A program ended from outside (a signal, its display gone): the processes it had then, and a
// clip the user puts into a category on the wall just before. Include after Xlib, as
// program_support.h.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "tests/processes/program_run.h"
#include "tests/wall/program_support.h"

namespace outsideend {

// The result tile `title` put into the first category through its menu (play, add to the
// playlist, then the categories); true once the video manager took the item.
inline bool AddToFirstCategory(const wallprog::Folder& f, const wallprog::Running& r, const std::string& title) {
  const wallprog::TilePlace at = wallprog::TileOnScreen(f, r, title);
  if (at.x < 0 || !wallprog::OpenResultMenu(f, at, title)) return false;
  Display* d = xwin::Connection();
  for (KeySym k : {XK_Down, XK_Down, XK_Down, XK_Return}) {
    const KeyCode code = XKeysymToKeycode(d, k);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
  }
  XFlush(d);
  return f.WaitFor([&] { return wallprog::Count(f, "vm.log", "tilemenu item") > 0; }, 10000);
}

inline std::string Favourites(const wallprog::Folder& f) {
  return wallprog::ReadAll(f.data + "/Tessaro/Tessaro Vidrella HD 2/favoriten.dat");
}

}  // namespace outsideend
