// The first-generation program on the test display: it starts with one row per portal of its
// plug-in list, takes a later start's search text through its message window, and quits on
// the close of its window, writing its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"

namespace {

using fallbacktest::kMessageTitle;

struct FallbackFolder : fallbacktest::FallbackFolder {
  FallbackFolder() : fallbacktest::FallbackFolder("fallback-program", "Ravelo;ravelo.dll;1\nBelvix;belvix.dll;1\n") {}
};

TEST(FallbackProgram, StartsTakesALaterStartsSearchAndQuits) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(kMessageTitle), 0u) << "another instance runs on the display";
  FallbackFolder f;
  f.SetEnvironment("true");
  sys::Process first = f.StartFallback({});
  ASSERT_GT(first.pid, 0);
  proctest::KillOnExit stop{first};

  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  EXPECT_EQ(f.Entries("v1-events.txt", "ready")[0], "ready 2");
  const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(window, 0u);
  EXPECT_NE(xwin::FindTopLevel(kMessageTitle), 0u);

  // A second start hands its search text to the first and ends without a window of its own.
  sys::Process second = f.StartFallback({u"night", u"harbour"});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "handover", 1, 20000));
  EXPECT_EQ(f.Entries("v1-events.txt", "handover")[0], "handover ^night harbour |");
  EXPECT_EQ(f.Entries("v1-events.txt", "ready").size(), 1u);

  xinput::CloseWindow(window);
  EXPECT_EQ(sys::WaitForExit(first, 30000), 0);
  EXPECT_EQ(f.Entries("v1-events.txt", "quit").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(f.DataFile("settings1.dat")));
  EXPECT_EQ(xwin::FindTopLevel(kMessageTitle), 0u);
  EXPECT_EQ(proctest::ReadAll(f.marker), "");  // started nothing else
}

// Started in its own plug-in folder rather than the program folder above it, the program finds
// none of its libraries: it ends and says which one, instead of vanishing without a word.
TEST(FallbackProgram, StartedOutsideItsProgramFolderSaysWhatIsMissing) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  FallbackFolder f;
  f.SetEnvironment("true");
  sys::SpawnOptions o;
  o.workingFolder = txt::FromUtf8(f.program + "/plugins");
  o.captureOutput = true;
  sys::Process p = sys::Spawn(txt::FromUtf8(f.program + "/plugins/Vidrella"), {}, o);
  ASSERT_GT(p.pid, 0);
  proctest::KillOnExit stop{p};
  std::string output;
  for (int i = 0; i < 600 && sys::ReadOutput(p, output, 100); ++i) {
  }
  // A start that cannot go on fails: the status says so as well as the message.
  EXPECT_EQ(sys::WaitForExit(p, 30000), 1);
  EXPECT_NE(output.find("qor_lang.so missing in the program folder"), std::string::npos) << output;
  EXPECT_EQ(xwin::FindTopLevel(kMessageTitle), 0u);
}

}  // namespace
