#include "vidrella2/ui/frame/device_check.h"

#include "platform/gfx/draw.h"
#include "platform/screen/screen.h"
#include "platform/screen/sprite.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/frame/frame_paint.h"

namespace v2::ui {

namespace {

constexpr int kProbeX = 20, kProbeY = 20;

struct TestSprite {
  int sprite = 0;
  gfx::Colour onScreen = 0, inSprite = 0;  // what must come back
};

// The expected colours are read back once from the sprite itself, so that they hold whatever
// the pixel format does to a colour.
bool MakeTestSprite(TestSprite& t) {
  if (t.sprite && screen::IsSprite(t.sprite)) return true;
  t.sprite = screen::CreateSprite(gfx::kAny, 1, 1);
  if (!t.sprite || !gfx::StartDrawing(screen::SpriteOutput(t.sprite))) return false;
  gfx::Box(0, 0, 1, 1, gfx::Rgb(17, 153, 68));
  t.inSprite = gfx::Point(0, 0);
  gfx::StopDrawing();
  t.onScreen = t.inSprite;
  return true;
}

}  // namespace

bool ProbeScreen() {
  static TestSprite t;
  // A drawing still open elsewhere says nothing about the screen: the next change of the
  // window in front checks it again.
  if (gfx::IsDrawing()) return true;
  if (!MakeTestSprite(t)) return false;
  if (!gfx::StartDrawing(screen::ScreenOutput())) return false;
  const gfx::Colour old = gfx::Point(kProbeX, kProbeY);
  gfx::StopDrawing();
  screen::DisplaySprite(t.sprite, kProbeX, kProbeY);
  if (!gfx::StartDrawing(screen::ScreenOutput())) return false;
  const bool shown = gfx::Point(kProbeX, kProbeY) == t.onScreen;
  // The frame's pixel goes back under the probe.
  gfx::Box(kProbeX, kProbeY, 1, 1, old);
  gfx::StopDrawing();
  if (!shown || !gfx::StartDrawing(screen::SpriteOutput(t.sprite))) return false;
  const bool kept = gfx::Point(0, 0) == t.inSprite;
  gfx::StopDrawing();
  return kept;
}

wall::DeviceCheck& MainDeviceCheck() {
  static wall::DeviceCheck c = [] {
    wall::DeviceCheck d;
    d.probe = ProbeScreen;
    return d;
  }();
  return c;
}

bool ReportDirectXFail(MainDispatcher& d, wall::DeviceCheck& c, uint64_t foreground, int64_t now,
                       const DeviceFailHooks& h) {
  const bool checked = wall::DrawCellFrame(c, foreground, now);
  if (checked && Frame().deviceOk) return false;
  if (h.send) h.send(u"directxfail" + txt::Text(1, kWordSeparator));
  if (h.disableMainWindow) h.disableMainWindow(true);
  if (h.reloadMainSkin && !h.reloadMainSkin()) {
    if (h.endProgram) h.endProgram();
    return true;
  }
  SwitchMainSection(d, d.section);
  // Without a video manager there is no wall to show until one has started again.
  if (h.managerConnected && !h.managerConnected()) d.wallActive = false;
  if (h.disableMainWindow) h.disableMainWindow(false);
  // The new screen is checked afresh on the next change of the window in front.
  c.ok = true;
  c.timerStart = 0;
  Frame().deviceOk = true;
  return true;
}

}  // namespace v2::ui
