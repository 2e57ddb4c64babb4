// The display goes away under the first-generation program (its X server ends): the clip the
// user just added stays in the file, the program ends within seconds with a normal status. The
// server is the test's own: the run's test display must outlive it.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/sys.h"
#include "tests/support/private_display.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/v1start/outside_end_v1.h"

namespace {

TEST(FirstGenerationDisplayLoss, TheProgramKeepsTheClipAndEndsNormally) {
  privdisplay::PrivateDisplay display;
  ASSERT_FALSE(display.name.empty()) << "no display server of the test's own";
  ASSERT_NE(xwin::Connection(), nullptr);
  v1end::Folder f("displayloss");
  sys::Process program = f.StartFallback({});
  proctest::KillOnExit stop{program};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(v1end::kMainTitle);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(v1end::Search(f, window, "cats"));
  ASSERT_TRUE(v1end::AddFirstTileToFirstCategory(f, window)) << "the tile's menu did not come or go";
  const std::set<int> processes = proctest::ProcessTree(program.pid);

  ASSERT_TRUE(display.End());
  EXPECT_EQ(sys::WaitForExit(program, testtime::Ms(20000)), 0) << "status " << program.status;
  EXPECT_TRUE(testtime::Until(10000, [&] { return proctest::StillRunning(processes).empty(); }));
  EXPECT_NE(f.Favourites().find("http://searcher.example/cats"), std::string::npos) << f.Favourites();
}

}  // namespace
