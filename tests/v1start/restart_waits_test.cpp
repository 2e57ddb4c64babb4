// The restart's waits on the test display: the download manager's channel and the new
// instance's message window, each bounded.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/app/quit.h"
#include "tests/support/test_time.h"

using namespace v1;
using Clock = std::chrono::steady_clock;

namespace {

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(RestartWaits, ChannelTakenOnlyWhileItsReaderLives) {
  ASSERT_TRUE(gui::Init());
  Program& p = P();
  p.channelCommands = xwin::CreatePlainWindow(0);
  ASSERT_NE(p.channelCommands, 0u);
  xwin::SetText(p.channelCommands, u"");
  p.downloadManagerWindow = 0;
  EXPECT_TRUE(WaitForChannelTaken(5000));

  xwin::SetText(p.channelCommands, u"restarting");
  // No download manager window: nobody will read, so nothing is awaited.
  auto start = Clock::now();
  EXPECT_FALSE(WaitForChannelTaken(60000));
  EXPECT_LT(MillisecondsSince(start), testtime::Ms(5000));

  // A reader that never takes its commands holds the restart only up to the bound.
  p.downloadManagerWindow = xwin::CreatePlainWindow(0);
  start = Clock::now();
  EXPECT_FALSE(WaitForChannelTaken(300));
  EXPECT_GE(MillisecondsSince(start), 250);  // the program clock ticks coarser than this one

  xwin::DestroyWindow(p.downloadManagerWindow);
  xwin::DestroyWindow(p.channelCommands);
  p.downloadManagerWindow = p.channelCommands = 0;
}

TEST(RestartWaits, NewInstanceIsItsMessageWindow) {
  ASSERT_TRUE(gui::Init());
  ASSERT_EQ(xwin::FindTopLevel(kMessageWindowTitle), 0u);
  auto start = Clock::now();
  EXPECT_FALSE(WaitForNewInstance(300));
  EXPECT_GE(MillisecondsSince(start), 250);  // the program clock ticks coarser than this one

  const xwin::WindowId other = xwin::CreatePlainWindow(0);
  xwin::SetTitle(other, kMessageWindowTitle);
  EXPECT_TRUE(WaitForNewInstance(5000));
  xwin::DestroyWindow(other);
}
