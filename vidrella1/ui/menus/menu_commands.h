// The popup menus on videos and categories, the dispatcher of their items, and the actions of
// the main window's command buttons.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

struct FavouriteCategory;

// Menu numbers.
inline constexpr int kMenuResult = 1;         // right click on a result tile
inline constexpr int kMenuFavouriteWeb = 2;   // on a favourites entry of a web video
inline constexpr int kMenuLocalFile = 3;      // on a local-file entry
inline constexpr int kMenuCategory = 4;       // the current category's first button
inline constexpr int kMenuPlayerFavourites = 5;  // a player window's favourites button
inline constexpr int kMenuPlayer = 6;         // a player window's context menu
// Item identifiers.
enum MenuId {
  kIdPlay = 1, kIdDownload = 2, kIdRemove = 4, kIdCopyUrl = 5, kIdConvert = 6, kIdPlayCategory = 7,
  kIdSaveCategory = 8, kIdCategoryUp = 9, kIdCategoryDown = 10, kIdRenameCategory = 11, kIdDeleteCategory = 12,
  kIdNewCategory = 13, kIdPlayWithPlayer = 127, kIdCategoryBase = 1100,
};

struct MenuState {
  ResultItem* target = nullptr;  // the item a menu was opened on
  int player = -1;               // its player window, -1 none
  int submenu1 = 0, submenu5 = 0;  // the category submenus of menus 1 and 5
};
MenuState& Menus();

// Frees menus 5 and 1 and builds them again (after any change of the category list or the
// language).
void BuildMainMenu();
// Menus 2, 3, 4 and 6, once at start-up right after the first BuildMainMenu.
void BuildFixedMenus();
// The menu of an item (1 for a result tile, 2 for a web favourite, 3 for a local file) with
// its items enabled as the item allows; shown at the pointer over `window`.
void ShowItemMenu(ResultItem* item, int player, int window);
// Menu 4 with its items enabled for the current category.
void ShowCategoryMenu(int window);
// The enable rules, for the menu builders and the tests: menu 4's items 9 to 12 and the
// remove item 4 of menus 2 and 3.
struct CategoryMenuRules {
  bool up = true, down = true, rename = true, remove = true;
};
CategoryMenuRules CategoryMenuState();
bool EntryInOpenPlayer(const ResultItem* item);
// Item 4 (remove) of menus 2 and 3 greyed while an open player window plays `item`.
void UpdatePlayerMenuItems(const ResultItem* item);
// Asks for a category name in the skinned input box and appends the category as the current
// one; null when cancelled or empty.
FavouriteCategory* AskNewCategory();

// Carries out a menu item.
void HandleMenuCommand(int id);

// The main window's command buttons, filled by the window that creates them (0 = none).
struct MainGadgets {
  int search = 0, addAddress = 0, addFlashVideo = 0, loadCategory = 0, newCategory = 0;
  int downloadManager = 0, settings = 0, downloadManagerSettings = 0, resetSettings = 0;
};
MainGadgets& MainButtons();
// The left button was released: the captured button gets its normal picture back and, when
// the mouse is still over it, does its action. The mouse capture ends.
void HandleMainGadgetEvent(int captured, int underMouse);

}  // namespace v1
