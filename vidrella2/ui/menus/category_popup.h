// The category popup list of the main process: a small layered popup that lists the categories
// the video manager reported (kind 3: with a first entry for a new category). The video on the
// wall pauses while it is open; a left click on an entry takes it, a right click or a click
// elsewhere closes it, and closing lets the video go on.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/text/text.h"
#include "vidrella2/ui/wall/tile_utils.h"

namespace v2 {

struct MainDispatcher;

namespace ui {

struct CategoryPopup {
  int window = 0, gadget = 0, picture = 0;
  int width = 201, height = 222;
  bool open = false;
  bool repaint = true;
  float scroll = 0, scrollTarget = 0;
  float alpha = 0;
  gui::PressReader presses;
  int cursorWindow = 0, storedCursor = 0;  // the pointer shape put back at closing
  int font = 0;
  std::function<void(int entry)> take;      // an entry was clicked
  std::function<void(txt::View word)> tell;  // "pause" / "resume" to the video manager, when wanted
};
CategoryPopup& TheCategoryPopup();

// Row i is hot while the point (popup coordinates) lies in x 0..199 and in the entry's own
// height from its y less the scroll. True when a row changed.
bool HoverPopupRows(wall::EntryList& list, float scroll, int x, int y);
// The entry marked hot, -1 when none.
int HotPopupRow(const wall::EntryList& list);
// How far a list of this layout scrolls in a popup `height` high.
float PopupScrollLimit(const wall::EntryList& list, int height);
// One step of the list's scroll: the pointer within 22 pixels of the top or below 201 pixels moves
// the target; the shown value eases toward it. True when the shown value changed.
bool StepPopupScroll(CategoryPopup& p, float limit, int mouseY, bool inside, double speed);

// Paints the picture from the skin's menu picture, the entries centred on x 100 (the hot one in
// the active colour), clipped to y 12 .. height - 13; each entry keeps its measured text size.
void DrawCategoryPopupList(CategoryPopup& p, wall::EntryList& list, bool force);

// Opens the popup with its bottom-left corner at the desktop point, laid out for `kind` from
// `names`. The video manager is paused first. False when the window could not be made.
bool OpenCategoryPopup(CategoryPopup& p, int kind, int desktopX, int desktopBottom, const std::vector<txt::Text>& names,
                       int cursorWindow);
// Once per pass while open: fade-in, scroll, hover and the clicks.
void CategoryPopupPass(CategoryPopup& p, double speed);
// Closes the popup: a hot entry's action runs, the hover is cleared, the video manager resumes
// and the pointer shape from before is put back.
void ResumeIfNotMinimized(CategoryPopup& p);
// Closes it without taking an entry.
void CloseCategoryPopup(CategoryPopup& p);

// The category chooser's entry: the first entry of a kind-3 list asks for a new category (which
// the video manager is told about) and puts the clip there, any other entry names its category.
void AddToCategoryEntry(MainDispatcher& d, const wall::EntryList& list, int entry);
// The entry of a category menu of "My Videos": kind 1 saves that category as a playlist file
// ("savecategory"), kind 2 deletes it ("deletecategory"), kind 3 is the chooser above.
void CategoryMenuEntry(MainDispatcher& d, const wall::EntryList& list, int entry);

// The four buttons of the header while "My Videos" is shown: a new category, a playlist file
// read in as a category, and the two category menus (save, delete), opened below the button.
// False for any other button.
bool CategoryButtonClicked(MainDispatcher& d, int slot);

}  // namespace ui
}  // namespace v2
