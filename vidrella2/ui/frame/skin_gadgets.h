// The main window's skin buttons and tab pictures: button records at positions that follow the
// window size, the 18 tab sprites (six tabs in three states) with icon and caption, and the
// four section text buttons. All pictures come from skin::Main().
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/ui/skin/skin_file.h"

namespace v2::ui {

// One skin button as the painters draw it: only records whose value is 0 are drawn (a value
// other than 0 hides the button). Sprites of states 0..3 (normal, hover, down, disabled);
// state alphas cross-fade between them.
struct SkinButton {
  bool made = false;
  int kind = 0;
  int flag = 0;
  int value = 0;
  float x = 0, y = 0;
  int alpha = 255;  // overall alpha; 255 = opaque
  std::array<int, 4> sprites{};
  std::array<float, 4> stateAlpha{255, 0, 0, 0};
  int state = 0;
  bool marked = false;       // a toggle button's mark: its pressed picture shows at rest
  bool ownsSprites = false;  // the section buttons carry rendered captions of their own
};

// The buttons of the main window, in creation order (the order they are drawn in).
enum ButtonSlot {
  kButtonSearch = 0, kButtonClear, kButtonClose, kButtonMaximize, kButtonRestore, kButtonMinimize,
  kButtonSection0, kButtonSection1, kButtonSection2, kButtonSection3,
  kButtonManager, kButtonEnterUrl, kButtonPlaylist,
  kButtonIcon0, kButtonIcon6 = kButtonIcon0 + 6,
  kButtonPlay, kButtonPause,
  kButtonCount
};
std::array<SkinButton, kButtonCount>& Buttons();

// Releases the old record of `slot` and makes a new one.
SkinButton& NewButtonRecord(int slot, float x, float y, const skin::ButtonPictures& pictures, int kind);
void SetButtonState(int slot, int state);
// Gives a button its value and the disabled look (state 3); with `reset` the fades of its
// other states start afresh, so no half-faded hover shows through.
void SetItemState(int slot, int value, bool reset);
void StoreValueAndFlag(int slot, int value, int flag);
void FreeButtonRecords();

// One frame of a button's cross-fade over its first three state pictures: every picture but the
// current one loses stepOf(its state) alpha (not below 0), and the current one shows what they
// leave: 255 x the product of (1 - alpha / 255) over the others. True when an alpha changed.
bool CrossFadeStates(float* alpha, int current, const std::function<float(int state)>& stepOf);

// Hover and press looks of the shown buttons, one frame: the pointer at (x, y) in window
// coordinates. A press that starts on a button holds it (pressed look while the pointer stays
// on it and the left button is down); `pressed` tells of a left press since the last frame, and
// (x, y) is then where it was made. The other states' pictures fade out by `step` per frame
// (twice as fast for the pressed picture) and the current one fills what they leave. Disabled
// buttons (state 3) keep their look. True when a picture changed.
struct ButtonHover {
  int hovered = -1;
  int held = -1;
};
bool ListHover(std::array<SkinButton, kButtonCount>& buttons, ButtonHover& st, int x, int y, bool pressed,
               bool leftDown, double step);
// The program's buttons: pointer and the frame's repaint (main loop).
void MainButtonsPass(double speed);

// Window state the placement reads.
struct GadgetState {
  int width = 0, height = 0;     // client size the buttons were placed for
  bool maximized = false;
  int tabStripWidth = -1;        // width the tab sprites were made for
  int tabWidth = 0;
  // Sprites of the six tabs: [tab][state], state 0 normal, 1 active, 2 over.
  std::array<std::array<int, 3>, skin::kTabCount> tabSprites{};
  std::array<int, 6> captionFonts{};  // falling sizes
  int captionPoints = 0;             // the size of the largest, in points
  bool tabStripRedraw = false;
  int previewFieldImage = 0;          // made by the placement, filled by the preview painter
  int bottomImage = 0;                // (W - 200) x (bottom height - 10)
  int searchBrushImage = 0;           // the cut of the header strip behind the search edit
  // The player's buttons follow the clip, also across a new placement of the buttons.
  bool playing = false;               // pause shown in the place of play
  bool playerControlsEnabled = true;  // the seven player icons, play and pause
  bool playEnabled = true;
  bool infoEnabled = true;
};
GadgetState& Gadgets();

// A language text of the interface; the English text while none is loaded.
txt::Text LocalText(const char* key);

// Captions of the six tabs and of the four section text buttons (language texts).
std::array<txt::Text, skin::kTabCount> TabCaptions();
std::array<txt::Text, 4> SectionCaptions();

// Remakes every skin button for the client size (w, h).
void PlaceMainWindowGadgets(int w, int h);
// The search field's button: stop while the current tab searches, else search.
void ShowSearchOrStop();
// Remakes the 18 tab sprites when `width` (-1: the client width) differs from the width they
// were made for, or when `force` is set. True when they were remade.
bool RenderTabButtons(bool force, int width);
// Captions after a language change: tab sprites and section buttons again.
void RenderLanguageCaptions();

// Play and pause share one place: pause is shown while the clip plays, play otherwise.
void ShowPlayState(bool playing);
// Disabled buttons show their disabled look and take no clicks.
void EnablePlayerButtons(bool enable);
void EnablePlayButton(bool enable);
void EnableInfoButton(bool enable);

// The maximise or the restore button is shown, never both: restore while the window is
// maximised.
int VisibleSizeButton(bool maximized);

}  // namespace v2::ui
