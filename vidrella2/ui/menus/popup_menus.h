// The context menus of clips, playlists, categories and portals, with texts from the language
// table. "List" places take one item per element of the current list (playlists or categories).
#pragma once

#include <vector>

#include "platform/text/text.h"

namespace v2::ui {

enum PopupKind {
  kMenuSearchResult = 1, kMenuPlaylistClip = 2, kMenuPlaylist = 3, kMenuFilter = 4, kMenuCategory = 5,
  kMenuShownPortal = 6, kMenuHiddenPortal = 7, kMenuCategoryClip = 8
};
inline constexpr int kMenuItemMediaPlayer = 128;
// "Download or convert video" opens a submenu: the download itself keeps the item's number, a
// conversion target i comes back as kMenuItemConvertFirst + i.
inline constexpr int kMenuItemDownload = 3;
inline constexpr int kMenuItemConvertFirst = 140;
inline constexpr int kConversionTargetCount = 13;
// The formats the download manager converts to, in the order of their format index.
extern const char16_t* const kConversionTargets[kConversionTargetCount];
// The format index of a chosen menu item; -1 when it is no conversion.
int ConversionIndex(int menuItem);

struct PopupEntry {
  enum Kind { kItem, kLine, kList } kind = kItem;
  int id = 0;
  const char* key = nullptr;
};
// The entries of a menu kind; the media player's item only when that option is on.
std::vector<PopupEntry> PopupMenuItems(int kind, bool mediaPlayerOption);

struct ListItem {
  txt::Text text;
  int id = 0;
  bool disabled = false;
};
// Appends one item per list element, the disabled ones greyed.
void AppendMenuItems(int menu, const std::vector<ListItem>& list);
// Builds the menu as a popup menu numbered `number`; the menu number, 0 on failure.
int BuildPopupMenu(int number, int kind, bool mediaPlayerOption, const std::vector<ListItem>& list);

}  // namespace v2::ui
