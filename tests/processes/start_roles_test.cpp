// Start-up decisions that need no display: the start guard, the download-manager switch and
// the fallback to the first-generation program when no display can be used.
#include <gtest/gtest.h>

#include "tests/processes/program_run.h"
#include "tests/support/test_time.h"

namespace {

using proctest::ProgramFolder;

TEST(StartRoles, WithoutStartVidrellaOnlyTheProgramInTheParentFolderRuns) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "TRUE", "true "}) {
    ProgramFolder f("guard");
    f.SetEnvironment(value);
    sys::Process p = f.Start({u"http://127.0.0.1:1/v"});
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(sys::WaitForExit(p, testtime::Ms(20000)), 0) << (value ? value : "(unset)");
    // The marker program is started without waiting; give it its moment.
    for (int i = 0; i < testtime::Ms(200) && proctest::ReadAll(f.marker).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(proctest::ReadAll(f.marker), "../Vidrella \n") << (value ? value : "(unset)");
    EXPECT_TRUE(f.Log("main.log").empty());
  }
}

// Everything the program wrote until it ended, and its exit status.
struct Ending {
  std::string said;
  int status = -2;
};
Ending RunToEnd(sys::Process p) {
  Ending e;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end && sys::ReadOutput(p, e.said, 100)) {
  }
  e.status = sys::WaitForExit(p, 20000);
  if (e.status == -1 && sys::IsRunning(p)) sys::KillProcess(p);
  sys::CloseProcess(p);
  return e;
}

// Run directly, without the launcher's mark, where there is no launcher to hand over to (none
// in the parent folder, or that file is the program itself, which would only hand over to
// itself again): the start fails with a non-zero status and says how the program is started.
// Both programs alike.
TEST(StartRoles, WithoutALauncherTheDirectStartFailsAndSaysHowToStart) {
  const struct {
    const char* name;
    const char* stagedProgram;  // the program file run, from the stage
    bool launcherIsItself;
  } cases[] = {
      {"no launcher", "Vidrella", false},
      {"the program itself in the parent folder", "Vidrella", true},
      {"first generation, no launcher", "plugins/Vidrella", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder f("nolauncher");
    f.SetEnvironment(nullptr);
    std::filesystem::remove(f.program + "/Vidrella");
    std::filesystem::remove(f.root + "/Vidrella");
    const std::string staged = std::string(VIDRELLA_STAGE_DIR) + "/" + c.stagedProgram;
    std::filesystem::create_symlink(staged, f.program + "/Vidrella");
    if (c.launcherIsItself) std::filesystem::create_symlink(staged, f.root + "/Vidrella");
    const Ending e = RunToEnd(f.Start({}, true));
    EXPECT_NE(e.status, 0) << e.said;
    EXPECT_NE(e.status, -1) << "still running";
    EXPECT_NE(e.said.find("StartVidrella=true ./Vidrella"), std::string::npos) << e.said;
    // A launcher that is not there was not tried: the user is told only how to start.
    if (!c.launcherIsItself) EXPECT_EQ(e.said.find("could not start"), std::string::npos) << e.said;
    EXPECT_EQ(proctest::ReadAll(f.marker), "");
    EXPECT_TRUE(f.Log("main.log").empty());
  }
}

// No usable display and no first-generation program to fall back to: the start fails with a
// non-zero status and says what is missing.
TEST(StartRoles, NoDisplayAndNoFirstGenerationProgramFailsTheStart) {
  ProgramFolder f("nofallback");
  f.SetEnvironment("true");
  std::filesystem::remove(f.program + "/plugins/Vidrella");
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  unsetenv("DISPLAY");
  const Ending e = RunToEnd(f.Start({}, true));
  if (saved) setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_NE(e.status, 0) << e.said;
  EXPECT_NE(e.status, -1) << "still running";
  EXPECT_NE(e.said.find("first-generation program is missing"), std::string::npos) << e.said;
}

TEST(StartRoles, DownloadManagerSwitchEndsAtOnceWithoutFallingBack) {
  ProgramFolder f("dm");
  f.SetEnvironment("true");
  // Also without any display: the switch never needs one and never falls back.
  sys::Process p = f.Start({u"-downloadmanager", u"123", u"red", u"v2", u"1", u"2"});
  ASSERT_GT(p.pid, 0);
  EXPECT_EQ(sys::WaitForExit(p, testtime::Ms(20000)), 0);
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
    EXPECT_EQ(sys::WaitForExit(p, testtime::Ms(20000)), 0);
    for (int i = 0; i < testtime::Ms(200) && proctest::ReadAll(f.marker).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(proctest::ReadAll(f.marker), "plugins/Vidrella \n");
  }
  EXPECT_FALSE(std::filesystem::exists(f.DataFile("gui.dat")));
}

// A display that offers no TrueColor visual of depth 24, 16 or 15 (an 8-bit server) counts as
// no usable display: the first-generation program is started instead.
TEST(StartRoles, DisplayWithoutUsableVisualStartsTheFirstGenerationProgram) {
  sys::SpawnOptions o;
  o.captureOutput = true;
  sys::Process server = sys::Spawn(u"Xvfb", {u"-displayfd", u"1", u"-screen", u"0", u"640x480x8", u"-nolisten", u"tcp"}, o);
  if (server.pid <= 0) GTEST_SKIP() << "no Xvfb";
  struct Stop {
    sys::Process& p;
    ~Stop() {
      if (sys::IsRunning(p)) sys::KillProcess(p);
      sys::CloseProcess(p);
    }
  } stop{server};
  // Xvfb writes its display number once it takes connections.
  std::string out, number;
  for (int i = 0; i < 100 && number.empty() && sys::ReadOutput(server, out, 100);) {
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
      if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos && out.find(l + "\n") != std::string::npos)
        number = l;
    }
  }
  ASSERT_FALSE(number.empty()) << out;

  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  setenv("DISPLAY", (":" + number).c_str(), 1);
  ProgramFolder f("visual");
  f.SetEnvironment("true");
  sys::Process p = f.Start({}, true);
  ASSERT_GT(p.pid, 0);
  std::string said;
  for (int i = 0; i < 100 && sys::ReadOutput(p, said, 200); ++i) {
  }
  EXPECT_EQ(sys::WaitForExit(p, testtime::Ms(20000)), 0);
  EXPECT_NE(said.find("no usable display"), std::string::npos) << said;
  if (saved) setenv("DISPLAY", previous.c_str(), 1);
  else unsetenv("DISPLAY");
  for (int i = 0; i < testtime::Ms(200) && proctest::ReadAll(f.marker).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(proctest::ReadAll(f.marker), "plugins/Vidrella \n");
  EXPECT_TRUE(f.Log("main.log").empty());
}

}  // namespace
