// The clip preview of the hovered tile: its window placed over the tile, shown once the player
// has started the clip, and taken away with a request that failed.
#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

// The preview window over the hovered tile, 4 pixels into it.
bool PlacePreviewWindow(const HoverState& h) {
  Program& p = P();
  int gx = 0, gy = 0;
  if (!p.previewWindow || !gui::IsWindow(p.previewWindow) || !GadgetOrigin(h.gadget, gx, gy)) return false;
  gui::ResizeWindow(p.previewWindow, gui::WindowX(p.mainWindow) + gx + h.x + 4, gui::WindowY(p.mainWindow) + gy + h.y + 4,
                    100, 75);
  return true;
}

}  // namespace

void HoverPreviewStep(int restMs) {
  Program& p = P();
  HoverState& h = Hover();
  if (p.settings.showClipPreview != 1) {
    if (h.state) HideHoverWindow();
    return;
  }
  const int64_t now = sys::ElapsedMilliseconds();
  if (h.state == 2 && h.item && !h.started) {
    if (now - h.since < restMs) return;
    h.started = 1;
    StartHoverPreview();
    return;
  }
  if (h.state == 2 && h.started) {
    switch (p.preview.state.load()) {
      case 1: {
        // The page goes to the player while the window still hides; it shows once the
        // player has started the clip.
        const Text page = TakeHoverPreview();
        if (page.empty()) {
          p.preview.state = -1;
          break;
        }
        PlacePreviewWindow(h);
        h.handed = 1;
        if (!LoadPreviewPage(page)) p.preview.state = -1;
        return;
      }
      case 100: {
        const int32_t started = PreviewPageState();
        if (started == 1) p.preview.state = 3;
        // A stream the player cannot read itself is fetched once through the program's
        // own session; a local file or a fetched copy that fails gives up.
        if (started == -1) p.preview.state = !h.fetch && PlayableWebAddress(p.preview.mediaUrl) ? 5 : -1;
        return;
      }
      case 3:
        if (PlacePreviewWindow(h)) {
          // Over the tile, directly above the main window and under whatever stands in front
          // of that (a player opened by the last double click): raising it, or giving the main
          // window the keyboard back, would put the preview or the main window over those.
          gui::HideWindow(p.previewWindow, false);
          gui::StackWindowAbove(p.previewWindow, p.mainWindow);
        }
        p.preview.state = 2;
        h.state = 1;
        h.displaySteps = 0;
        h.displayClock = now;
        h.capture = 0;
        p.gridRedraw = 1;
        return;
      case 5:
        FetchPreviewClipStep(h);
        return;
      default:
        break;
    }
    if (p.preview.thread.load() == 0 || p.preview.state.load() == -1) {
      // Started again at once for the pointer still resting there, a failing preview would
      // ask the portal again and again: it waits until the pointer has left the tile.
      if (p.preview.state.load() == -1 && h.item) {
        h.item->previewEnded = 1;
        if (p.preview.failed.load()) {
          h.item->lookupFailed = 1;
          v2::TestDumpLine("v1-events.txt", u"lookup failed " + h.item->pageUrl);
        }
        if (h.item->portal) h.item->portal->redraw = 1;
      }
      HideHoverWindow();
      p.gridRedraw = 1;
    }
    return;
  }
  // A window manager takes the shown window over a moment later and may put it in front of
  // everything: it goes back above the main window a few times while that settles.
  if (h.state == 1 && h.restacks < 3 && now - h.displayClock >= 100 * (h.restacks + 1)) {
    h.restacks += 1;
    gui::StackWindowAbove(p.previewWindow, p.mainWindow);
  }
  // While it plays, the first seconds keep taking its picture for the tile, then once more.
  if (h.state == 1 && h.capture != -1 && now - h.displayClock >= 1000) {
    h.displayClock = now;
    h.displaySteps += 1;
    h.capture = h.displaySteps <= 5 ? 2 : 1;
    p.gridRedraw = 1;
    if (h.item && h.item->portal) h.item->portal->redraw = 1;
  }
}

}  // namespace v1
