// Skinned push and toggle buttons: picture gadgets whose picture the program composes. Each
// button owns its four state pictures (normal, hover, pressed, disabled) with the caption and
// cross-fades between them a step per main-loop pass; the picture shown is a per-pixel mix of
// the four, cached per weight combination so a fade computes each mix at most once.
// Also: the registry of plain gadgets that stand on a skin picture, and the border cursors.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/text/text.h"

namespace v1 {

enum ButtonState { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

struct ButtonImageSet {
  std::array<int, 4> pictures{};  // normal, hover, pressed, disabled
  std::array<int, 625> mixes{};   // index wd*125 + wp*25 + wh*5 + wn; 0 = not made yet
};

struct ImageButton {
  int32_t disabled = 0;
  int32_t kind = 0;  // 1 toggle, 0 push
  int32_t on = 0;
  int32_t gadget = 0;
  ButtonImageSet* images = nullptr;
  int current = 0;  // the mix shown now
  std::array<float, 4> target{100.0f, 0, 0, 0};
  std::array<float, 4> level{100.0f, 0, 0, 0};
  int shown = 0;
  // what the pictures were made from, for a rebuild
  int32_t width = 0, height = 0, x = 0, y = 0;
  int background = 0;
  txt::Text caption;
};

// Creates the picture gadget (gfx::kAny / -1 lets the widget layer choose) in the current
// gadget list and its button; `background` is the picture behind the button in window
// coordinates. The gadget number.
int CreateImageButton(int gadget, int x, int y, int w, int h, txt::View caption, int kind, int background,
                      bool preblend);
ImageButton* FindImageButton(int gadget);
void RenderButtonStateImages(ImageButton& b, bool preblend);
// Makes the cache entry for the weights (each 0..4); the entry's picture.
int BlendButtonStateImages(ImageButton& b, int wn, int wh, int wp, int wd);
void SetButtonImageState(int gadget, int state);
void ButtonFadeStep(ImageButton& b);
// New pictures with `caption` on `background` (after a language or skin change).
void RebuildImageButton(int gadget, txt::View caption, int background);
void SetButtonDisabled(int gadget, int disabled);
// A toggle button's on flag (kept in step from outside); sets the redraw flag.
void SetControlValue(int gadget, int value);
int GetControlValue(int gadget);
// Frees the button and its pictures (the gadget stays the window's).
void FreeImageButton(int gadget);
void FreeAllImageButtons();
void ForEachImageButton(const std::function<void(ImageButton&)>& f);

// What the main loop hands the hover update on each pass.
struct HoverInput {
  int mouseMoved = 0;       // the mouse moved since the last pass
  int mouseDown = 0;        // left button held
  int underMouse = 0;       // gadget under the mouse
  int underMouseAtPress = 0;// gadget that was under the mouse when the button went down
  int captured = 0;         // captured control; the update may set it
};
void UpdateButtonHover(HoverInput& in);
// Fade speed in level units per pass (15).
float& FadeSpeed();
bool FadeRunning();
void RequestButtonRedraw();

// A plain gadget (a check box, a label) that stands on a skin picture: it takes as its own
// background the part of `background` that lies behind it, `background` covering the gadget's
// parent from its top left corner. The part is cut once and kept until the picture changes.
struct CustomControl {
  int gadget = 0;
  int brush = 0;        // the part behind the gadget; 0 until made
  int brushSource = 0;  // the picture it was cut from
  int window = 0;
  int background = 0;
};
void RegisterCustomControl(int gadget, int window, int background);
// The control of that gadget on that window stands on another picture now (a skin change, a new
// size): its kept part goes and the next use cuts a new one.
void SetControlsValueByKey(int gadget, int window, int background);
// Cuts the part of every registered control that has none and gives it to the gadget.
void PaintCustomControls();
void ForgetCustomControl(int gadget);
// A check box's square in the skin's colours: the tile background, its frame, and the
// highlight colour as the mark.
void StyleOptionBox(int gadget);

// Cursor for a border zone: 0,1 west-east; 2,3 north-south; 4,7 nw-se; 5,6 ne-sw; else arrow.
int CursorForZone(int zone);
void SetBusyCursor(int window, int zone);

}  // namespace v1
