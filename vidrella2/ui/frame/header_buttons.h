// The six section buttons of the main window's header (online videos, my videos, settings,
// internet, help, about): hover and press with cross-fading state pictures. Buttons 0, 1, 2
// and 5 switch the section; 3 and 4 stay pressed while what they open is shown.
#pragma once

#include <array>
#include <functional>

#include "vidrella2/ui/frame/frame_paint.h"

namespace v2::ui {

struct HeaderInput {
  int mouseX = -1, mouseY = -1;  // client coordinates
  bool leftDown = false;           // sampled this frame: the hover look
  // The window's own press event in the button band since the last frame, and where. A
  // click shorter than a frame on a busy machine is never sampled, and a press on another
  // window over the header is sampled but never the window's event: the event is the press.
  bool pressEvent = false;
  int pressX = -1, pressY = -1;
  bool modalOpen = false;        // a dialog or drop-down of the window is open
  int clientWidth = 0;
  float buttonWidth = 0;
  int currentSection = 0;
  double speed = 1;              // the main loop's speed factor
};

struct HeaderHooks {
  std::function<void(int section)> switchSection;
  // Button 3 or 4 was pressed at x: what it opens; the button stays pressed until
  // EndHeaderModal.
  std::function<void(int button, int x)> open;
  std::function<void(bool on)> beginModal;
};

struct HeaderState {
  int pressed = -1;        // button 3 or 4 while its content is open
  bool hover = false;      // the pointer lies in the header's button band
  bool dropDown = false;
  int dropDownX = 0;
  HeaderHooks hooks;
};
HeaderState& MainHeader();

// One frame; true when a picture changed (the section buttons need a repaint).
bool HeaderButtonsMouse(std::array<HeaderButton, 6>& buttons, HeaderState& st, const HeaderInput& in);
// What button 3 or 4 opened was closed: the button is released.
void EndHeaderModal(std::array<HeaderButton, 6>& buttons, HeaderState& st);
// The button of a section (0, 1, 2, 5), -1 for another value.
int SectionButtonOf(int section);

// The program's header: input from the pointer, redraw through the frame's flag.
void MainHeaderPass();
// The four view buttons under the header for a section: hidden with online videos and
// settings, shown with my videos, greyed with the about page.
void ShowViewButtons(int section);

}  // namespace v2::ui
