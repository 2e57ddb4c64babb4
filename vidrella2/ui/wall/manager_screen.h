// The video manager's screen after the main process found the screens unusable: the favourites
// are saved, the screen is opened again and the skin pictures drawn on it are made anew.
#pragma once

namespace v2::ui {

struct ManagerScreenSize {
  int width = 0, height = 0;
};
// The screen for the largest desktop: at least 1920 x 1080, and 20 pixels more each way.
ManagerScreenSize ManagerScreenFor(int desktopWidth, int desktopHeight);
// Closes the screen and opens it again on `host` (0: offscreen) at the size for the desktop,
// else square from 2000 down in steps of 20 while the side is above 600. False when none opened.
bool ReopenManagerScreen(unsigned long host, int desktopWidth, int desktopHeight);
// The screen and the dialog skin made again; the process ends when no screen opens.
void ApplyDialogSkin();
// The command "directxfail": the favourites first, then ApplyDialogSkin.
void RebuildAfterScreenLoss();

}  // namespace v2::ui
