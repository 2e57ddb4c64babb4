// The display goes away under the running program (its X server ends): the clip the user just
// put into a category stays in the file, every process of the program ends within seconds, and
// the main process reports a normal end. The server is the test's own: the run's test display
// must outlive it.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "tests/support/private_display.h"
#include "tests/support/test_server.h"
// Xlib's macros last: they clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "tests/processes/outside_end.h"

namespace {

using namespace wallprog;

TEST(DisplayLoss, TheProgramSavesAndEveryProcessEndsNormally) {
  privdisplay::PrivateDisplay display;
  ASSERT_FALSE(display.name.empty()) << "no display server of the test's own";
  ASSERT_NE(xwin::Connection(), nullptr);
  outsideend::ProgramWithAKeptClip p;
  ASSERT_TRUE(p.Start());
  Folder& f = p.f;
  Running& r = p.r;
  const std::set<int>& processes = p.processes;

  ASSERT_TRUE(display.End());
  EXPECT_EQ(sys::WaitForExit(r.main, testtime::Ms(20000)), 0) << "status " << r.main.status;
  EXPECT_TRUE(f.WaitFor([&] { return proctest::StillRunning(processes).empty(); }, 10000))
      << proctest::StillRunning(processes).size() << " processes of the program still run";
  EXPECT_NE(outsideend::Favourites(f).find("Green harbour"), std::string::npos);
}

}  // namespace
