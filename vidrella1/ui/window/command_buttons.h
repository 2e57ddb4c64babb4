// The command buttons of the main window and its settings page: skinned image buttons and the
// two portal-order picture buttons, driven once per main-loop pass by the press protocol (a
// press takes the mouse, letting go over the same button runs its command), and the in-place
// editor of the portal accounts.
#pragma once

#include <functional>
#include <vector>

#include "vidrella1/ui/window/main_window.h"

namespace v1 {

// Where a control lies: its window and the containers between (outermost first); a scroll
// area among them shifts what lies in it by its scroll position.
struct ControlPlace {
  int window = 0;
  std::vector<int> containers;
};
void TrackControlPlace(int gadget, ControlPlace place);
// The control's left and top on the desktop; false when it or a container is hidden.
bool ControlDesktopOrigin(int gadget, int& x, int& y);
// Where the inside of the place's last container starts on the desktop.
bool PlaceDesktopOrigin(const ControlPlace& place, int& x, int& y);
// The tracked control under the desktop point (hidden ones never count), 0 when none.
int TrackedControlAt(int desktopX, int desktopY);

// Drops a control that is about to be freed from the tracking.
void ForgetControl(int gadget);

// A picture control with its own command: four pictures (normal, over, pressed, disabled)
// made by `pictures`, which a skin change calls again.
void TrackPictureButton(int gadget, std::function<PictureSet()> pictures, std::function<void()> command);

// One pass: hover fades, presses and, on letting go over the pressed control, its command
// (image buttons go to the main window's gadget commands). `pressSeen`: the pass took a left
// press on the main window or a player, which counts even when the button is up again by now;
// `pressedControl` is the control that press was on.
void CommandButtonPass(bool pressSeen = false, int pressedControl = 0);

// The main window's search, downloads and address buttons at their right-anchored places.
void CreateMainCommandButtons(MainWindow& m);
void PlaceMainCommandButtons(MainWindow& m);
// The settings page's buttons in the current gadget list, which is `area` (a scroll area) in
// the page container `page`.
void CreateSettingsButtons(MainWindow& m, int page, int area);
// The width of a button whose caption may be longer than its first width: it takes the room up
// to `most` before its letters become thinner or smaller than its neighbours'.
int CaptionButtonWidth(txt::View caption, int least, int most);
// The room of My Videos' last button ("Add flash video") up to the page's edge.
inline constexpr int kAddFlashVideoMostWidth = 250;

// The settings page's portal list: a press on a user or password cell of row `row` at `x`
// pixels from the list's left edge commits an open edit and opens an edit over that cell.
// The column the point lies in (0 name, 1 user, 2 password, -1 outside).
int AccountColumnAt(int x);
void OpenAccountEditor(int row, int column);
// Takes an open edit into its cell and its portal and closes it; nothing when none is open.
void CommitOpenAccountEdit();
// The open editor's gadget (0 none), row and column.
int AccountEditor();
int AccountEditorRow();
int AccountEditorColumn();
// A press on the portal list opens the editor; Return and leaving the editor commit it. True
// when the event was the editor's own (Return), which then does nothing else.
bool HandleAccountEditorEvent(int event, int type, int gadget);
// The settings page's portal-order buttons (up, down).
int PortalUpButton();
int PortalDownButton();

// After a language change: the search caption and player button captions on the background,
// the command buttons, the settings page's captions and the main tab pictures in the new texts.
void RelabelMainWindow();

}  // namespace v1
