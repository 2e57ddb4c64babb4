// The program asked to quit as a window manager asks it. Include after the project's headers:
// Xlib's macros clash with names in them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/processes/program_run.h"
#include "tests/support/x_input.h"

namespace proctest {

// The close request to the main window, repeated until the program starts to quit (a request
// that comes while a dialog ends is dropped with the dialog's events); then the program's end.
inline void QuitByCloseRequest(const ProgramFolder& f, sys::Process& main) {
  EXPECT_TRUE(WaitUntil(
      [&] {
        if (!f.Entries("main.log", "quit").empty()) return true;
        xinput::CloseWindow(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return !f.Entries("main.log", "quit").empty();
      },
      30000));
  EXPECT_GE(sys::WaitForExit(main, 30000), 0) << "the program did not end";
}

}  // namespace proctest
