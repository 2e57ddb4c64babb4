// The first-generation program as a real process on the test display: what the user sets on
// the settings page is kept when the window is closed from that page.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "vidrella1/core/settings1_file.h"
// Xlib's macros last: they clash with names in the headers above.
#include "tests/support/x_input.h"

namespace {

struct Program : fallbacktest::FallbackFolder {
  Program() : FallbackFolder("v1mainwindow", "Ravelo;ravelo.dll;1\n") {}
};

// The pointer to a point and one click of the left button there.
void ClickAt(int x, int y) {
  xinput::OwnConnection in;
  in.MoveTo(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  in.Button(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  in.Button(false);
}

}  // namespace

TEST(MainWindowProgram, OptionsChangedOnTheSettingsPageSurviveAClose) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  Program f;
  f.SetEnvironment("true");
  sys::Process program = f.StartFallback({});
  ASSERT_GT(program.pid, 0);
  proctest::KillOnExit stop{program};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId window = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(window, 0u);
  auto g = xwin::GetGeometry(window);
  ASSERT_TRUE(g && g->mapped);

  // The settings tab is the third of six that share the window's width; its page shows the
  // option "Show length" at (13, 63) of the panel, which starts at (11, 105).
  const int tab = static_cast<int>(std::lround(g->width / 6.0));
  const int left = static_cast<int>(std::lround((g->width - 6 * tab) * 0.5));
  ClickAt(g->rootX + left + 2 * tab + tab / 2, g->rootY + 70);
  ClickAt(g->rootX + 11 + 13 + 8, g->rootY + 105 + 63 + 10);
  xinput::CloseWindow(window);
  ASSERT_EQ(sys::WaitForExit(program, 30000), 0);
  v1::ProgramSettings s;
  ASSERT_EQ(v1::DecodeSettings1(proctest::ReadAll(f.DataFile("settings1.dat")), s), v1::SettingsRead::Read);
  EXPECT_EQ(s.showLength, 0) << "the option came back as it was before";
  EXPECT_EQ(s.showPreview, 1);
}
