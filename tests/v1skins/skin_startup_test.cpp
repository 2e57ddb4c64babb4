// The program without a skin of its own generation or the other: it ends before it shows
// anything, with a plain exit and a line on its error output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gui/xwin.h"
#include "tests/processes/program_run.h"

namespace {

namespace fs = std::filesystem;

TEST(SkinStartup, NoSkinEndsSilently) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  proctest::ProgramFolder f("v1skins-none");
  fs::remove(f.program + "/plugins/Vidrella");
  fs::create_symlink(std::string(VIDRELLA_STAGE_DIR) + "/plugins/Vidrella", f.program + "/plugins/Vidrella");
  std::ofstream(f.program + "/plugins/plugins.dat") << "Ravelo;ravelo.dll;1\n";
  // Skin folders whose skin.ini is missing or empty are no skins.
  fs::remove(f.program + "/skins");
  fs::create_directories(f.program + "/skins/v1/black");
  fs::create_directories(f.program + "/skins/v2/red");
  std::ofstream(f.program + "/skins/v2/red/skin.ini");
  f.SetEnvironment("true");
  sys::SpawnOptions o;
  o.workingFolder = txt::FromUtf8(f.program);
  o.captureOutput = true;
  sys::Process p = sys::Spawn(txt::FromUtf8(f.program + "/plugins/Vidrella"), {}, o);
  ASSERT_GT(p.pid, 0);
  std::string output;
  for (int i = 0; i < 600 && sys::ReadOutput(p, output, 100); ++i) {
  }
  EXPECT_EQ(sys::WaitForExit(p, 60000), 1);
  // Nothing is shown, but the error output and the status say why.
  EXPECT_NE(output.find("no usable skin"), std::string::npos) << output;
  if (sys::IsRunning(p)) sys::KillProcess(p);
  EXPECT_TRUE(f.Entries("v1-events.txt", "ready").empty());
  EXPECT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD 2"), 0u);
  EXPECT_EQ(xwin::FindTopLevel(u"Tessaro Vidrella HD MessageWindow"), 0u);
  EXPECT_EQ(proctest::ReadAll(f.marker), "");
}

}  // namespace
