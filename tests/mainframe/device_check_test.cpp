// The check that the main process's screen still shows what is drawn, and what follows when it
// does not: the video manager is told, the main window's screen and skin come back and the
// current section is shown again.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/screen/screen.h"
#include "vidrella2/ui/frame/device_check.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"

using namespace v2;
using txt::Text;

namespace {

TEST(ScreenProbe, PassesOnAWorkingScreenLeavesTheFrameAloneAndFailsOnALostOne) {
  screen::CloseScreen();
  EXPECT_FALSE(ui::ProbeScreen());  // nothing to draw on
  ASSERT_TRUE(screen::OpenOffscreen(64, 64));
  ASSERT_TRUE(gfx::StartDrawing(screen::ScreenOutput()));
  gfx::Box(0, 0, 64, 64, gfx::Rgb(200, 10, 30));
  gfx::StopDrawing();
  const gfx::Colour before = screen::ScreenPixel(20, 20);
  EXPECT_TRUE(ui::ProbeScreen());
  EXPECT_TRUE(ui::ProbeScreen());  // the test sprite is kept between checks
  EXPECT_EQ(screen::ScreenPixel(20, 20), before);
  screen::SetDeviceLost(true);
  EXPECT_FALSE(ui::ProbeScreen());
  screen::SetDeviceLost(false);
  EXPECT_TRUE(ui::ProbeScreen());
  // A picture being drawn elsewhere is left alone and proves nothing against the screen.
  const int picture = gfx::CreateImage(gfx::kAny, 4, 4);
  ASSERT_TRUE(gfx::StartDrawing(gfx::ImageOutput(picture)));
  EXPECT_TRUE(ui::ProbeScreen());
  EXPECT_TRUE(gfx::IsDrawing());
  gfx::StopDrawing();
  gfx::FreeImage(picture);
  screen::CloseScreen();
}

struct Recorder {
  std::vector<Text> sent;
  std::vector<bool> disabled;
  int reloads = 0, ends = 0;
  bool reloadWorks = true, connected = true;
  ui::DeviceFailHooks Hooks() {
    ui::DeviceFailHooks h;
    h.send = [this](txt::View r) { sent.emplace_back(r); };
    h.disableMainWindow = [this](bool on) { disabled.push_back(on); };
    h.reloadMainSkin = [this] {
      ++reloads;
      return reloadWorks;
    };
    h.managerConnected = [this] { return connected; };
    h.endProgram = [this] { ++ends; };
    return h;
  }
};

class DeviceFail : public ::testing::Test {
 protected:
  void SetUp() override {
    d.hooks.send = [this](txt::View r) { rec.sent.emplace_back(r); };
    check.probe = [this] { return probeOk; };
    ui::Frame().deviceOk = true;
  }
  void TearDown() override { ui::Frame().deviceOk = true; }
  // The window in front changes at `t`; the probe runs on the first call more than 2 s later.
  bool Fail(int64_t t) {
    bool handled = ui::ReportDirectXFail(d, check, ++root, t, rec.Hooks());
    return ui::ReportDirectXFail(d, check, root, t + 2001, rec.Hooks()) || handled;
  }
  MainDispatcher d;
  wall::DeviceCheck check;
  Recorder rec;
  bool probeOk = true;
  uint64_t root = 10;
};

TEST_F(DeviceFail, AWorkingScreenDoesNothing) {
  EXPECT_FALSE(Fail(1000));
  EXPECT_TRUE(rec.sent.empty());
  EXPECT_EQ(rec.reloads, 0);
}

TEST_F(DeviceFail, ALostScreenTellsTheManagerReloadsAndShowsTheSectionAgain) {
  d.section = kSectionMyVideos;
  probeOk = false;
  EXPECT_TRUE(Fail(1000));
  ASSERT_GE(rec.sent.size(), 2u);
  EXPECT_EQ(rec.sent[0], u"directxfail\x01");
  EXPECT_EQ(rec.sent[1], u"myvideos\x01");
  EXPECT_EQ(rec.reloads, 1);
  EXPECT_EQ(rec.disabled, (std::vector<bool>{true, false}));
  EXPECT_TRUE(d.wallActive);
  EXPECT_EQ(rec.ends, 0);
  // The new screen is trusted until the next check fails; one failure is reported once.
  EXPECT_TRUE(check.ok);
  probeOk = true;
  EXPECT_FALSE(ui::ReportDirectXFail(d, check, root, 9000, rec.Hooks()));
  EXPECT_EQ(rec.reloads, 1);
}

TEST_F(DeviceFail, APainterThatCouldNotDrawCountsAsALostScreen) {
  ui::Frame().deviceOk = false;
  EXPECT_TRUE(ui::ReportDirectXFail(d, check, root, 500, rec.Hooks()));
  EXPECT_EQ(rec.reloads, 1);
  EXPECT_TRUE(ui::Frame().deviceOk);
}

TEST_F(DeviceFail, WithoutAVideoManagerTheWallStaysHidden) {
  rec.connected = false;
  probeOk = false;
  EXPECT_TRUE(Fail(1000));
  EXPECT_FALSE(d.wallActive);
  EXPECT_EQ(rec.disabled.back(), false);
}

TEST_F(DeviceFail, NoScreenOpeningAgainEndsTheProgram) {
  rec.reloadWorks = false;
  probeOk = false;
  EXPECT_TRUE(Fail(1000));
  EXPECT_EQ(rec.ends, 1);
  EXPECT_EQ(rec.sent.size(), 1u);  // no section is shown on a screen that is not there
}

}  // namespace
