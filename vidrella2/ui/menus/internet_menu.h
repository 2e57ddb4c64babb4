// The drop-down of the header's internet button: the menu items of the internet library, drawn
// into a small popup window under the button. A click on a row runs the library's action for
// it; a click anywhere else closes the menu.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"

namespace v2::ui {

struct MenuRow {
  int group = 0;
  int id = 0;
  txt::Text text;
  int y = 0;
  bool hot = false;
  bool separatorAfter = false;
};

struct InternetMenu {
  std::vector<MenuRow> items;  // the library's items (an empty text is a separator)
  bool separatorDue = false;   // a group with items ended: the next item comes after a line
  int addedSinceMark = 0;
  std::vector<MenuRow> rows;   // laid out
  int lastRow = -1;
  int height = 13;
  bool redraw = true;
  int window = 0, gadget = 0, picture = 0;
  bool open = false;
  gui::PressReader presses;
  float alpha = 0;  // fades in after opening
};
inline constexpr float kMenuFadeStep = 25;
InternetMenu& TheInternetMenu();

// Asks the library for its items of groups 0, 1 and 2, each through AddInternetMenuItem.
void LoadInternetMenuItems(InternetMenu& m, const sys::Library& library);
// One item of the library's groups: an id already listed is left out, and a separator stands
// between groups that both bring items (one, however many empty groups lie between). `group`
// -1 marks the end of a group.
void AddInternetMenuItem(InternetMenu& m, int group, int id, txt::View text);
// Rows from y 9, 19 apart; a separator adds 10 and marks the row before it; the menu is as
// high as the next row's y + 4.
void ResetButtonRows(InternetMenu& m);
// Hot rows under the pointer (menu coordinates): x 27, 210 wide, 10 high at each row's y.
// True when a row changed.
bool HoverButtonRow(InternetMenu& m, int x, int y);
// Draws the menu's picture (w = the skin picture's width, h = the menu height) when its
// redraw flag is set or forced; a new height makes the picture and the popup again.
void DrawInternetMenu(InternetMenu& m, bool force);

// The header's internet button opened its menu at x (main window coordinates).
void OpenInternetMenu(int x);
// Once per pass of the main loop: hover, click and closing.
void InternetMenuPass();
// Closes the open menu: the hot row's action runs (through `action`), the hover is cleared and
// the video manager, paused while the menu was open, goes on.
void ResumeWhenRestored(InternetMenu& m, const std::function<void(const MenuRow&)>& action);

}  // namespace v2::ui
