/*
 * Holds the tables of the context menus and builds popup menus from them. PopupMenuItems gives the
 * entries of a kind as plain data, which BuildPopupMenu turns into menu items, lines, list items
 * and the download submenu. Because the entries exist apart from the built menu, other code can
 * check a chosen id against them. ConversionIndex turns an id of the submenu back into a format.
 */
#include "vidrella2/ui/menus/popup_menus.h"

#include "platform/gui/gui.h"
#include "vidrella2/ui/frame/skin_gadgets.h"

namespace v2::ui {

// The place in this table is the format index that ConversionIndex returns, so reordering it
// changes what a chosen item means.
const char16_t* const kConversionTargets[kConversionTargetCount] = {
    u"mp3", u"wmv", u"wma", u"wav", u"mp4   (Apple iPod)", u"mp4   (Apple iPhone)", u"mp4   (Apple iTouch)",
    u"mp4   (Apple TV)", u"avi   (NintendoWII)", u"mp4   (Sony PS3)", u"mp4   (Sony PSP)", u"wmv   (Xbox360)",
    u"asf   (Windows Mobile)"};

int ConversionIndex(int menuItem) {
  const int i = menuItem - kMenuItemConvertFirst;
  // 140 gives 0 and 152 gives 12; 139 and 153 give -1.
  return i >= 0 && i < kConversionTargetCount ? i : -1;
}

namespace {

void AppendDownloadChoices(int menu, const char* key) {
  const int sub = gui::SubMenu(menu, gui::kAny, LocalText(key));
  // Without a submenu the rest of the menu is still built, just without the download choices.
  if (!sub) return;
  gui::MenuItem(sub, kMenuItemDownload, LocalText("VDL_Download_video"));
  gui::MenuBar(sub);
  // The translated text carries the mark <format>, so a language can put the format's name
  // anywhere in the sentence.
  const txt::Text pattern = LocalText("VDL_Convert_to");
  for (int i = 0; i < kConversionTargetCount; ++i)
    gui::MenuItem(sub, kMenuItemConvertFirst + i, txt::ReplaceString(pattern, u"<format>", kConversionTargets[i]));
}

}  // namespace

std::vector<PopupEntry> PopupMenuItems(int kind, bool mediaPlayerOption) {
  using E = PopupEntry;
  // The list entry is a placeholder: BuildPopupMenu puts the caller's items in its place.
  const E line{E::kLine, 0, nullptr}, list{E::kList, 0, nullptr};
  const E play{E::kItem, 1, "VDL_Play"}, player{E::kItem, kMenuItemMediaPlayer, "VDL_Play_with_Tessaro_Media_Player"};
  const E addToPlaylist{E::kItem, 5, "VDL_Add_to_current_Playlist"}, website{E::kItem, 6, "VDL_Visit_Website"};
  const E copy{E::kItem, 2, "VDL_Copy_URL"}, download{E::kItem, 3, "VDL_Download_or_Convert_Video"};
  const E remove{E::kItem, 4, "VDL_Remove_favorit"};
  std::vector<E> items;
  switch (kind) {
    case kMenuSearchResult:
      items = {play, player, line, addToPlaylist, list, line, website, copy, line, download};
      break;
    case kMenuCategoryClip:
      items = {play, player, line, list, line, website, copy, line, remove, line, download};
      break;
    case kMenuPlaylistClip:
      items = {play, player, line, addToPlaylist, list, line, website, copy, line, remove, line, download};
      break;
    case kMenuPlaylist:
      items = {{E::kItem, 11, "VDL_Add_Playlist"}, line, {E::kItem, 12, "VDL_Save_Playlist"}};
      break;
    case kMenuFilter:
      items = {{E::kItem, 101, "VDL_All"}, line, {E::kItem, 102, "VDL_Only_HD_Videos"},
               {E::kItem, 103, "VDL_Favour_HD_Videos"}};
      break;
    case kMenuCategory:
      // The ids here and in the portal menus are matched by number where the chosen item is run;
      // change both together.
      items = {{E::kItem, 115, "VDL_Play"}, line, {E::kItem, 116, "VDL_Download_All"}, line,
               {E::kItem, 117, "VDL_Rename_Category"}, {E::kItem, 118, "VDL_Delete_Category"}};
      break;
    case kMenuShownPortal:
      items = {{E::kItem, 125, "VDL_Hide"}, line, {E::kItem, 127, "VDL_Login"}, {E::kItem, 126, "VDL_Visit_Website"}};
      break;
    case kMenuHiddenPortal:
      items = {{E::kItem, 125, "VDL_Show"}, line, {E::kItem, 126, "VDL_Visit_Website"}};
      break;
    // An unknown kind gives no entries, and BuildPopupMenu then returns a menu without items.
    default:
      break;
  }
  // Taken out by id, so the tables above can name the player unconditionally; lines and lists have
  // id 0 and stay.
  if (!mediaPlayerOption) std::erase_if(items, [](const E& e) { return e.id == kMenuItemMediaPlayer; });
  return items;
}

void AppendMenuItems(int menu, const std::vector<ListItem>& list) {
  for (const ListItem& item : list) {
    gui::MenuItem(menu, item.id, item.text);
    if (item.disabled) gui::DisableMenuItem(menu, item.id, true);
  }
}

int BuildPopupMenu(int number, int kind, bool mediaPlayerOption, const std::vector<ListItem>& list) {
  int menu = gui::CreatePopupMenu(number);
  if (!menu) return 0;
  for (const PopupEntry& e : PopupMenuItems(kind, mediaPlayerOption)) {
    if (e.kind == PopupEntry::kLine) gui::MenuBar(menu);
    else if (e.kind == PopupEntry::kList) AppendMenuItems(menu, list);
    else if (e.id == kMenuItemDownload) AppendDownloadChoices(menu, e.key);
    else gui::MenuItem(menu, e.id, LocalText(e.key));
  }
  return menu;
}

}  // namespace v2::ui
