// The option toggles of the video manager's settings page: seven buttons drawn from the dialog
// skin with their captions, three to a row. Five stand for the program's search and display
// options, one for the download manager and the last resets the settings.
#pragma once

#include <array>

#include "platform/text/text.h"

namespace v2::ui {

inline constexpr int kOptionButtons = 7;
enum OptionButton {
  kOptionHighestQuality = 0, kOptionZoomNative, kOptionMaximal100, kOptionHdFilter, kOptionAlwaysNewTab,
  kOptionDownloadManager, kOptionReset
};

struct OptionButtonRecord {
  txt::Text caption;
  bool toggle = true;
  int state = 0;                  // 0 off, 2 on (toggles); 1 hover while the pointer is on it
  bool on = false;
  std::array<int, 4> sprites{};   // normal, hover, pressed, disabled
  std::array<int, 4> sprites3d{};
};
std::array<OptionButtonRecord, kOptionButtons>& OptionButtons();

// The on states of the five options from a "setsettings" text: Maximal 100, highest quality,
// zoom (on at exactly 1.0), HD filter (on when not 0), always a new tab.
std::array<bool, 5> OptionsFromSettingsText(txt::View text);
// The "setsetting" index and value for a toggle of the first five (index -1 for the others).
struct SettingChange {
  int index = -1;
  double value = 0;
};
SettingChange OptionSetting(int option, bool on);

// A page button's four state pictures from the dialog skin with its caption (the old ones are
// freed first); `FreeOptionButton` lets them go.
void RenderOptionButton(OptionButtonRecord& b);
void FreeOptionButton(OptionButtonRecord& b);
// Rebuilds the buttons: captions in the language, pictures from the dialog skin; with
// `takeStates` the toggles' states come from the settings text, else they keep theirs.
void OpenDownloadManagerWindow(txt::View settingsText, bool takeStates = true);
// Where button i stands on the page (page x, vertical position and the options' origin).
void OptionButtonPlace(int i, int pageX, float position, int origin, int& x, int& y);
// One frame of the buttons' mouse work on the shown page (wall coordinates); a click on a
// toggle flips it and tells the main process, the reset button asks for the reset.
void OptionButtonsMouse(int mouseX, int mouseY, bool leftPressed, int pageX, float position, int origin);
// A right press on the HD filter button opens the filter menu (all videos, HD only, HD first);
// true when the press was on that button.
bool OptionButtonsRightPress(int mouseX, int mouseY, int pageX, float position, int origin);
// The filter menu's choice: "setsetting" 3 with the mode, and the button shows whether any
// filter is on. False for an item that is not the filter menu's.
bool RunFilterMenuItem(int id);
// Draws them as 3D sprites with the page's alpha (inside the wall's 3D pass).
void DrawOptionButtons(int pageX, float position, int origin, int alpha);

}  // namespace v2::ui
