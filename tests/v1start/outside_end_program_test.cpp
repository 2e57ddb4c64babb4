// The first-generation program writes what the user changes when it happens, tells at once when
// that cannot be written and tries again later, and ends in order when a signal asks it to: the
// clip just added stays in the file, nothing of the program keeps running, the status is normal.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <string>

#include "platform/sys/sys.h"
#include "tests/support/small_disk.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/v1start/outside_end_v1.h"

namespace {

using v1end::Folder;

struct Running {
  Folder& f;
  sys::Process process;
  proctest::KillOnExit stop{process};
  xwin::WindowId window = 0;
  explicit Running(Folder& folder) : f(folder), process(folder.StartFallback({})) {}
  bool Ready() {
    if (!f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) return false;
    window = xwin::FindTopLevel(v1end::kMainTitle);
    return window != 0;
  }
};

// The program ready on a folder that has just become read-only, with the first tile of a search
// added to the first category: a change that cannot be written.
::testing::AssertionResult AddedToAReadOnlyFolder(Folder& f, smalldisk::SmallDisk& disk, Running& run) {
  if (!run.Ready()) return ::testing::AssertionFailure() << "the program never got ready";
  if (!disk.ReadOnly(true)) return ::testing::AssertionFailure() << "the folder did not become read-only";
  if (!v1end::Search(f, run.window, "cats")) return ::testing::AssertionFailure() << "the search did not run";
  if (!v1end::AddFirstTileToFirstCategory(f, run.window))
    return ::testing::AssertionFailure() << "the tile's menu did not come or go";
  return ::testing::AssertionSuccess();
}

TEST(FirstGenerationEnd, ASignalShortlyAfterAClipWasAddedKeepsItAndEndsNormally) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_EQ(xwin::FindTopLevel(fallbacktest::kMessageTitle), 0u) << "another instance runs on the display";
    Folder f(signal == SIGTERM ? "term" : "hup");
    Running run(f);
    ASSERT_TRUE(run.Ready()) << "the program never got ready";
    ASSERT_TRUE(v1end::Search(f, run.window, "cats"));
    ASSERT_TRUE(v1end::AddFirstTileToFirstCategory(f, run.window)) << "the tile's menu did not come or go";
    // Written with the change, not only at the quit.
    EXPECT_TRUE(testtime::Until(10000, [&] { return f.Favourites().find("http://searcher.example/cats") != std::string::npos; }))
        << f.Favourites();
    const std::set<int> processes = proctest::ProcessTree(run.process.pid);

    ASSERT_EQ(kill(run.process.pid, signal), 0);
    EXPECT_EQ(sys::WaitForExit(run.process, testtime::Ms(30000)), 0) << "status " << run.process.status;
    EXPECT_TRUE(testtime::Until(10000, [&] { return proctest::StillRunning(processes).empty(); }));
    EXPECT_NE(f.Favourites().find("http://searcher.example/cats"), std::string::npos) << f.Favourites();
    EXPECT_EQ(xwin::FindTopLevel(fallbacktest::kMessageTitle), 0u);
  }
}

// A read-only data folder: the clip added cannot be written. The user is told at once, in the
// program's own notice; the clip stays in memory and goes out with the next change once the
// folder can be written again.
TEST(FirstGenerationEnd, AFailedSaveIsToldAtOnceAndTheNextChangeWritesItAll) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(fallbacktest::kMessageTitle), 0u) << "another instance runs on the display";
  Folder f("readonly");
  smalldisk::SmallDisk disk(f.DataFile(""));
  if (!disk.ok) GTEST_SKIP() << "no right to mount a file system here";
  Running run(f);
  ASSERT_TRUE(AddedToAReadOnlyFolder(f, disk, run));
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "notice", 1, 10000)) << "nothing was told";
  const std::string told = f.Entries("v1-events.txt", "notice")[0];
  EXPECT_NE(told.find("could not be saved"), std::string::npos) << told;
  EXPECT_NE(told.find(f.DataFile("")), std::string::npos) << told;
  ASSERT_TRUE(xinput::AwaitFocusedTitled(xwin::Connection(), "My Videos", 20000));
  xinput::TypeKeys("", true);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "notice closed", 1, 20000));
  EXPECT_EQ(f.Favourites().find("http://searcher.example/cats"), std::string::npos);

  ASSERT_TRUE(disk.ReadOnly(false));
  ASSERT_TRUE(v1end::AddFirstTileToFirstCategory(f, run.window)) << "the tile's menu did not come or go";
  EXPECT_TRUE(testtime::Until(10000, [&] {
    const std::string saved = f.Favourites();
    const size_t first = saved.find("http://searcher.example/cats");
    return first != std::string::npos && saved.find("http://searcher.example/cats", first + 1) != std::string::npos;
  })) << f.Favourites();
  // Told once a run: the second save went through, and nothing more was said.
  EXPECT_EQ(f.Entries("v1-events.txt", "notice").size(), 2u);  // the notice and its closing
  xinput::CloseWindow(run.window);
  EXPECT_EQ(sys::WaitForExit(run.process, testtime::Ms(30000)), 0);
}

// A signal while a notice waits for its answer: no one is left to answer it, and the program
// ends all the same, without a question at the quit.
TEST(FirstGenerationEnd, ASignalWhileANoticeIsOpenStillEndsTheProgram) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(fallbacktest::kMessageTitle), 0u) << "another instance runs on the display";
  Folder f("noticeopen");
  smalldisk::SmallDisk disk(f.DataFile(""));
  if (!disk.ok) GTEST_SKIP() << "no right to mount a file system here";
  Running run(f);
  ASSERT_TRUE(AddedToAReadOnlyFolder(f, disk, run));
  ASSERT_TRUE(xinput::AwaitFocusedTitled(xwin::Connection(), "My Videos", 20000)) << "no notice";
  const std::set<int> processes = proctest::ProcessTree(run.process.pid);

  ASSERT_EQ(kill(run.process.pid, SIGTERM), 0);
  EXPECT_EQ(sys::WaitForExit(run.process, testtime::Ms(30000)), 0) << "status " << run.process.status;
  EXPECT_TRUE(testtime::Until(10000, [&] { return proctest::StillRunning(processes).empty(); }));
  for (const std::string& notice : f.Entries("v1-events.txt", "notice"))
    EXPECT_EQ(notice.find("are lost"), std::string::npos) << "a question at the quit: " << notice;
}

}  // namespace
