// Start-up decisions that need no display: the start guard, the download-manager switch and
// the fallback to the first-generation program when no display can be used.
#include <gtest/gtest.h>

#include "tests/processes/program_run.h"

namespace {

using proctest::ProgramFolder;

TEST(StartRoles, WithoutStartVidrellaOnlyTheProgramInTheParentFolderRuns) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "TRUE", "true "}) {
    ProgramFolder f("guard");
    f.SetEnvironment(value);
    sys::Process p = f.Start({u"http://127.0.0.1:1/v"});
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(sys::WaitForExit(p, 20000), 0) << (value ? value : "(unset)");
    // The marker program is started without waiting; give it its moment.
    for (int i = 0; i < 200 && proctest::ReadAll(f.marker).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(proctest::ReadAll(f.marker), "../Vidrella \n") << (value ? value : "(unset)");
    EXPECT_TRUE(f.Log("main.log").empty());
  }
}

TEST(StartRoles, DownloadManagerSwitchEndsAtOnceWithoutFallingBack) {
  ProgramFolder f("dm");
  f.SetEnvironment("true");
  // Also without any display: the switch never needs one and never falls back.
  sys::Process p = f.Start({u"-downloadmanager", u"123", u"red", u"v2", u"1", u"2"});
  ASSERT_GT(p.pid, 0);
  EXPECT_EQ(sys::WaitForExit(p, 20000), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(proctest::ReadAll(f.marker), "");
  EXPECT_TRUE(f.Log("main.log").empty());
}

TEST(StartRoles, NoUsableDisplayStartsTheFirstGenerationProgramAndDropsGuiDat) {
  ProgramFolder f("fallback");
  f.SetEnvironment("true");
  std::filesystem::create_directories(f.DataFile(""));
  { std::ofstream(f.DataFile("gui.dat")) << "1\n"; }
  for (const std::vector<txt::Text>& args : {std::vector<txt::Text>{}, std::vector<txt::Text>{u"-videomanager"}}) {
    std::filesystem::remove(f.marker);
    sys::Process p = f.Start(args);
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(sys::WaitForExit(p, 20000), 0);
    for (int i = 0; i < 200 && proctest::ReadAll(f.marker).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(proctest::ReadAll(f.marker), "plugins/Vidrella \n");
  }
  EXPECT_FALSE(std::filesystem::exists(f.DataFile("gui.dat")));
}

}  // namespace
