/*
 * Makes the manager's screen again and then everything that was drawn on it. The order is fixed:
 * the screen is opened first, then the wall drops its skin pictures, the skin is freed and loaded
 * again by name, and captions and the wall list are redrawn from it. After a screen loss the
 * favourites are saved before any of this starts.
 */
#include "vidrella2/ui/wall/manager_screen.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/screen/screen.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/video_manager_state.h"
#include "vidrella2/ui/wall/manager_sprites.h"
#include "vidrella2/ui/skin/skin_file.h"
#include "vidrella2/ui/wall/wall_draw.h"
#include "vidrella2/ui/skin/skin_list.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace v2::ui {

ManagerScreenSize ManagerScreenFor(int desktopWidth, int desktopHeight) {
  // A 1366 x 768 desktop gives 1940 x 1100, one of 2560 x 1440 gives 2580 x 1460.
  return {std::max(1920, desktopWidth) + 20, std::max(1080, desktopHeight) + 20};
}

bool ReopenManagerScreen(unsigned long host, int desktopWidth, int desktopHeight) {
  screen::CloseScreen();
  const ManagerScreenSize size = ManagerScreenFor(desktopWidth, desktopHeight);
  if (screen::OpenScreen(host, size.width, size.height)) return true;
  // The last side tried is 620, so up to 70 squares are tried with a millisecond after each
  // failure.
  for (int side = 2000; side > 600; side -= 20) {
    if (screen::OpenScreen(host, side, side)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void ApplyDialogSkin() {
  VideoManager& vm = VM();
  ReadDesktopMetrics();
  if (!ReopenManagerScreen(vm.windowId, DesktopMetrics().width, DesktopMetrics().height)) EndProgram(0);
  for (int i = 0; i < int(skin::SkinList().entries.size()); ++i) skin::DrawSkinChooser(i);
  // Copied before the skin is freed, because the load below still needs the name.
  const txt::Text name = skin::Dialog().name.empty() ? vm.skinName : skin::Dialog().name;
  wall::ReleaseWallSkinPictures();
  skin::FreeDialogSkin();
  skin::LoadDialogSkin(name);
  wall::TakeDialogSkin();
  RebuildManagerSprites();
  RestyleManagerSprites();
  wall::Wall().redraw = 1;
  vm.redraw = true;
}

void RebuildAfterScreenLoss() {
  // Must come first: ApplyDialogSkin ends the process when no screen opens.
  tabs::SaveMyVideos(State().dataFolder);
  ApplyDialogSkin();
}

}  // namespace v2::ui
