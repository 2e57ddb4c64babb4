// A lost screen under the skinned main window on the test display: the check notices it, the
// video manager is told, the screen is opened again with the skin read anew, the section is
// shown again and the frame paints once more.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/screen/screen.h"
#include "tests/skins/skin_test_support.h"
#include "vidrella2/ui/frame/device_check.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"
#include "vidrella2/ui/frame/main_frame.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

using namespace skintest;
using txt::Text;

namespace {

constexpr int kWindow = 1, kScreenBox = 100, kPanel = 101, kSearch = 110;

void Pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    while (gui::WindowEvent()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(ScreenLoss, TheSkinnedFrameComesBackOnANewScreen) {
  ASSERT_TRUE(gui::Init());
  SkinTree tree;
  tree.CopySkin(RedSkin(), "red");
  OpenSkinnedWindow(kWindow, kScreenBox, kPanel, kSearch, Pump);
  if (HasFatalFailure()) return;
  gui::HideWindow(kWindow, false);
  Pump(200);

  v2::MainDispatcher d;
  d.section = v2::kSectionMyVideos;
  std::vector<Text> sent;
  d.hooks.send = [&](txt::View r) { sent.emplace_back(r); };
  std::vector<bool> disabled;
  v2::ui::DeviceFailHooks h;
  h.send = d.hooks.send;
  h.disableMainWindow = [&](bool on) {
    disabled.push_back(on);
    gui::DisableWindow(kWindow, on);
  };
  // A new device works again: the stand-in's loss ends with the reopened screen.
  h.reloadMainSkin = [] {
    screen::SetDeviceLost(false);
    return v2::ui::ReloadMainSkin();
  };
  h.managerConnected = [] { return false; };
  int ends = 0;
  h.endProgram = [&] { ++ends; };

  wall::DeviceCheck& check = v2::ui::MainDeviceCheck();
  EXPECT_FALSE(v2::ui::ReportDirectXFail(d, check, 1, 1000, h));
  EXPECT_FALSE(v2::ui::ReportDirectXFail(d, check, 1, 3001, h));  // the probe passes on a good screen
  screen::SetDeviceLost(true);
  EXPECT_FALSE(v2::ui::ReportDirectXFail(d, check, 2, 5000, h));
  EXPECT_TRUE(v2::ui::ReportDirectXFail(d, check, 2, 7001, h));

  EXPECT_EQ(ends, 0);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], u"directxfail\x01");
  EXPECT_EQ(sent[1], u"myvideos\x01");
  EXPECT_EQ(disabled, (std::vector<bool>{true, false}));
  EXPECT_FALSE(d.wallActive);  // no video manager to show a wall
  EXPECT_EQ(screen::ScreenWidth(), 2000);
  EXPECT_EQ(screen::ScreenHostWindow(), gui::GadgetID(kScreenBox));
  EXPECT_EQ(v2::skin::Main().name, u"red");
  EXPECT_TRUE(v2::ui::Frame().deviceOk);
  // The frame is painted on the new screen: its title strip is no longer the fresh black.
  v2::ui::SetAllRedrawFlags();
  v2::ui::RedrawAllViews();
  int painted = 0;
  for (int x = 20; x < 880; x += 20)
    if ((screen::ScreenPixel(x, 10) & 0xFFFFFF) != 0) ++painted;
  EXPECT_GT(painted, 20);

  // The player's buttons come back as the player left them: greyed without a clip, usable with one.
  for (bool playerActive : {false, true}) {
    v2::ui::EnablePlayerButtons(playerActive);
    ASSERT_TRUE(v2::ui::ReloadMainSkin());
    const auto& b = v2::ui::Buttons();
    EXPECT_EQ(b[v2::ui::kButtonIcon0 + 2].state == 3, !playerActive) << playerActive;
    EXPECT_EQ(b[v2::ui::kButtonPlay].state == 3, !playerActive) << playerActive;
  }

  skintest::CloseSkinnedWindow(kWindow, Pump);
}

}  // namespace
