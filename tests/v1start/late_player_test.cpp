// A player window closed while its player is slow to end: the program waits a bounded time,
// goes on, and the player's last writes land in memory that is still its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/gui/xwin.h"
#include "tests/fallback/fallback_folder.h"
#include "tests/support/test_time.h"
#include "tests/support/x_input.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls by rereading the file every 20 ms until one line equals the text exactly, so "ended" is
// not met by a longer line containing it. With a budget of 0 it returns false without reading at
// all.
bool WaitForLine(const std::string& file, const std::string& line, int ms) {
  for (const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms)); Clock::now() < end;) {
    for (const std::string& l : proctest::Lines(file))
      if (l == line) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Returns 0 when the time runs out, which callers must check before using the id.
xwin::WindowId WaitForWindow(const std::u16string& title, int ms) {
  for (const auto end = Clock::now() + std::chrono::milliseconds(testtime::Ms(ms)); Clock::now() < end;) {
    if (xwin::WindowId w = xwin::FindTopLevel(title)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

TEST(FirstGenerationPlayers, APlayerThatEndsLateLeavesTheProgramWhole) {
  ASSERT_NE(xwin::Connection(), nullptr) << "needs the test display";
  ASSERT_EQ(xwin::FindTopLevel(fallbacktest::kMessageTitle), 0u) << "another instance runs on the display";
  fallbacktest::FallbackFolder f("lateplayer", "");
  f.SetEnvironment("true");
  // create_symlink throws if the name is already taken, so whatever holds it has to go first;
  // remove does nothing when there is no such file.
  std::filesystem::remove(f.program + "/plugins/pexaro1.so");
  std::filesystem::create_symlink(LATE_PLAYER_PATH, f.program + "/plugins/pexaro1.so");
  const std::string notes = f.root + "/player-notes.txt";
  // Must be set before the program starts, since a child gets its environment at launch; without
  // it the player notes nothing and the waits below time out.
  setenv("LATE_PLAYER_NOTES", notes.c_str(), 1);

  sys::Process program = f.StartFallback({});
  proctest::KillOnExit stop{program};
  ASSERT_TRUE(f.WaitForEntries("v1-events.txt", "ready", 1, 60000)) << "the program never got ready";
  const xwin::WindowId mainWindow = xwin::FindTopLevel(u"Tessaro Vidrella HD 2");
  ASSERT_NE(mainWindow, 0u);

  const std::string clip = f.root + "/clip.flv";
  // Three bytes are enough because this player's loop never opens the clip. The temporary stream
  // closes at the end of the statement, so the file is complete before the second start.
  std::ofstream(clip) << "FLV";
  sys::Process second = f.StartFallback({txt::FromUtf8(clip)});
  EXPECT_EQ(sys::WaitForExit(second, 30000), 0);
  const xwin::WindowId player = WaitForWindow(u"clip.flv", 30000);
  ASSERT_NE(player, 0u) << "no player window";
  // Closing the window only after this note makes sure that the player's loop is already running
  // when it is told to stop.
  ASSERT_TRUE(WaitForLine(notes, "started", 30000));

  xinput::CloseWindow(player);
  // This note precedes a 4500 ms sleep, and "ended" follows the writes to the record and the stop
  // flag.
  ASSERT_TRUE(WaitForLine(notes, "asked to stop", 30000));
  // The player's late writes have happened: the program is still there and quits cleanly.
  ASSERT_TRUE(WaitForLine(notes, "ended", 30000));
  EXPECT_TRUE(sys::IsRunning(program));
  xinput::CloseWindow(mainWindow);
  EXPECT_EQ(sys::WaitForExit(program, 30000), 0);
}

}  // namespace
