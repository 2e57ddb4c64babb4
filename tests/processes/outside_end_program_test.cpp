// The program ended by a signal, as a session that ends or `kill` ends it: a quit in order. The
// clip the user just put into a category stays in the file, every process of the program ends,
// and the main process reports a normal end, not death by the signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/processes/outside_end.h"

namespace {

using namespace wallprog;

TEST(EndFromOutside, ASignalIsAQuitInOrderThatKeepsTheClipAndEndsEveryProcess) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    outsideend::ProgramWithAKeptClip p;
    ASSERT_TRUE(p.Start());
    Folder& f = p.f;
    Running& r = p.r;
    const std::set<int>& processes = p.processes;

    ASSERT_EQ(kill(r.main.pid, signal), 0);
    EXPECT_EQ(sys::WaitForExit(r.main, testtime::Ms(30000)), 0) << "status " << r.main.status;
    EXPECT_TRUE(f.WaitFor([&] { return proctest::StillRunning(processes).empty(); }, 10000))
        << proctest::StillRunning(processes).size() << " processes of the program still run";
    EXPECT_EQ(f.Entry("main.log", "videomanager ended"), "videomanager ended 0");
    EXPECT_NE(outsideend::Favourites(f).find("Green harbour"), std::string::npos);
    EXPECT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD"), 0u);
  }
}

}  // namespace
