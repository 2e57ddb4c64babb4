// A program ended from outside (a signal, its display gone): the processes it had then, and a
// clip the user puts into a category on the wall just before. Include after Xlib, as
// program_support.h.
#pragma once

#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The program searching "harbour" with "Green harbour" put into the first category and saved,
// as a user leaves it when the session ends; `processes` are the program's at that moment.
struct ProgramWithAKeptClip {
  wallprog::Folder f;
  testsrv::Server server;
  wallprog::Running r;
  proctest::KillOnExit stop{r.main};
  std::set<int> processes;

  ::testing::AssertionResult Start() {
    r = wallprog::StartWithHarbourSearch(f, server);
    if (!r.ok) return ::testing::AssertionFailure() << "no start: " << wallprog::ReadAll(f.dump + "/wall.txt");
    if (!AddToFirstCategory(f, r, "Green harbour"))
      return ::testing::AssertionFailure() << "not put into a category: " << f.Entry("vm.log", "tilemenu");
    if (!f.WaitFor([&] { return Favourites(f).find("Green harbour") != std::string::npos; }, 10000))
      return ::testing::AssertionFailure() << "not saved: " << f.Entry("vm.log", "tilemenu item");
    processes = proctest::ProcessTree(r.main.pid);
    if (processes.size() < 2) return ::testing::AssertionFailure() << "no video manager below the main process";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace outsideend
