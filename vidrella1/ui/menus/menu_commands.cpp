/*
 * Builds the popup menus, opens them, and carries out chosen menu items and the main window's
 * button presses. Opening a menu on an item leaves that item and its player window in the shared
 * MenuState, and HandleMenuCommand reads them back when an identifier arrives. The menus that list
 * categories number them by position, so they are freed and built again whenever the list or its
 * order changes; BuildFixedMenus hands BuildMainMenu to the favourites state for that purpose.
 * Button presses take a separate path: they act only when the button is released over the gadget
 * that was pressed.
 */
#include "vidrella1/ui/menus/menu_commands.h"

#include <algorithm>
#include <cstdio>

#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella1/core/playlists.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/searches.h"
#include "vidrella1/ui/dialogs/skinned_dialogs.h"
#include "vidrella1/ui/skin/skin_buttons.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/process_state.h"

namespace v1 {

namespace {

// The play group that heads the item menus. The installed flag is read while a menu is being
// built, so a menu keeps the answer of that moment until it is built again.
void PlayerItems(int menu) {
  gui::MenuItem(menu, kIdPlay, T("VDL_Play"));
  if (ClipManager().playerProgramInstalled) gui::MenuItem(menu, kIdPlayWithPlayer, T("VDL_Play_with_Polvera"));
  gui::MenuBar(menu);
}

// The submenu of the categories: 1100 + index; the download category cannot take a copy.
int CategorySubmenu(int menu) {
  const int sub = gui::SubMenu(menu, gui::kAny, T("VDL_Add_favorit"));
  int index = 0;
  for (auto& c : Favs().categories) {
    gui::MenuItem(sub, kIdCategoryBase + index, c->name);
    // The greyed download category still uses up its number, so an identifier minus 1100 remains
    // the position in the list: the third category is 1102 whichever one takes downloads.
    if (c->isDownloadCategory) gui::DisableMenuItem(sub, kIdCategoryBase + index, true);
    ++index;
  }
  return sub;
}

// Gives the position that playback jobs and menu identifiers use to name a category. The result is
// -1 for a category that is not in the list, null included.
int IndexOfCategory(const FavouriteCategory* category) {
  int i = 0;
  for (auto& c : Favs().categories) {
    if (c.get() == category) return i;
    ++i;
  }
  return -1;
}

// Download and the category's own copy, with the item held meanwhile. Without a download
// manager the clip is kept all the same, and the user learns it at once in a box that belongs
// to the window the command came from.
void DownloadItem(ResultItem& item) {
  // Asked before the command goes out, so the notice below depends on the state the command met
  // and not on a manager that comes up meanwhile.
  const bool taken = DownloadManagerRunning();
  // A count and not a flag: the matching decrement gives back only this hold and leaves other
  // holders' in place.
  item.busy += 1;
  SendDownloadCommand(item.pageUrl, item.title, item.previewUrl);
  AddItemToCategory(Favs().downloadCategory, item);
  item.busy -= 1;
  if (taken) return;
  // The kept clip is written before the box waits for the user.
  SaveFavourites();
  const Text text = DownloadKeptNotice();
  // The player window may have closed since the menu opened, or there was none (-1), so its number
  // is tested before it serves as the box's parent.
  const int player = Menus().player;
  const int parent = player > 0 && gui::IsWindow(player) ? player : P().mainWindow;
  // Line breaks become blanks so that the notice stays one line in the event file.
  v2::TestDumpLine("v1-events.txt", u"notice " + txt::ReplaceString(text, u"\n", u" "));
  SkinQuestionBox(T("VDL_Download"), text, 0, parent);
  v2::TestDumpLine("v1-events.txt", u"notice closed");
}

// A missing window and an unmapped one both count as not shown. With no window to raise, only the
// word "showwindow" is sent; a mapped window is hidden and "hidewindow" follows.
void ToggleDownloadManagerWindow() {
  const xwin::WindowId manager = v2::FindDownloadManagerWindow();
  const auto geometry = manager ? xwin::GetGeometry(manager) : std::nullopt;
  if (!geometry || !geometry->mapped) {
    if (manager) {
      xwin::Show(manager);
      xwin::Raise(manager);
    }
    SendClipManagerWord(u"showwindow");
  } else {
    xwin::Hide(manager);
    SendClipManagerWord(u"hidewindow");
  }
}

void AddFlashVideos() {
  const Text clips = T("VDL_Clips");
  const std::vector<Text> files = gui::OpenFilesRequester(clips, u"", clips + u"|*.flv;*.mp4;*.mov");
  // Each goes to the head of the list: the last first, so that they stand in the chosen order.
  for (auto it = files.rbegin(); it != files.rend(); ++it) AddLocalFileEntry(*it, u"", Favs().currentCategory, 1);
}

}  // namespace

FavouriteCategory* AskNewCategory() {
  int confirmed = 0;
  const Text name = SkinInputBox(&confirmed, u"", P().mainWindow);
  // A name of blanks alone counts as empty and creates nothing, just like a cancelled box.
  if (!confirmed || txt::Trim(name).empty()) return nullptr;
  FavouritesState& f = Favs();
  FavouriteCategory* created = NewCategory(name);
  if (!created) return nullptr;
  SelectCategory(created);
  // Scrolls to the end of the list, where the new row stands. A list 420 high with 300 visible
  // gives 120; a list that fits would give a negative value and is held at 0.
  f.categoryScroll = static_cast<float>(std::max(0, CategoryListHeight() - f.categoryListVisible));
  ReorderCategories();
  f.currentEntry = nullptr;
  UpdatePlaylistPrevNext();
  PlaylistChanged();
  // Adds the new category to the submenus, whose items would otherwise still follow the old list.
  BuildMainMenu();
  return created;
}

namespace {

void AskVideoAddress() {
  int mode = 0;
  const Text address = txt::Trim(SkinInputDialog(&mode));
  // The mode stays 0 when the dialog sets none, so zero and below count as cancelled. Only mode 1
  // needs a portal's plug-in below; other positive modes are queued without that test.
  if (address.empty() || mode <= 0) return;
  // Only a portal's plug-in turns a page into its stream here: for an address none of them
  // claims a player window would open with nothing ever to play.
  if (mode == 1 && !FindPluginForUrl(address)) {
    v2::TestDumpLine("v1-events.txt", u"noportal " + address);
    SkinQuestionBox(T("VDL_URL_Adress"), T("VDL_No_playable_video"), 0, P().mainWindow);
    return;
  }
  QueueVideoUrl(address, mode);
}

void RunResetAndQuit() {
  // Started without a check: the program quits either way.
  sys::Process reset = sys::Spawn(P().programFolder + u"Reset.exe", {});
  if (reset.pid < 0) std::fprintf(stderr, "vidrella: Reset could not be started\n");
  sys::CloseProcess(reset);
  RequestQuit(0);
}

}  // namespace

// One state for the whole program, made on the first call. The target is a borrowed pointer: the
// menus never free it.
MenuState& Menus() {
  static MenuState m;
  return m;
}

void BuildMainMenu() {
  MenuState& m = Menus();
  // The submenus are freed ahead of the menus that hold them, and their numbers are zeroed so that
  // no stale number is freed again. On the first call both are 0 and are skipped.
  for (int* sub : {&m.submenu5, &m.submenu1}) {
    if (*sub) gui::FreeMenu(*sub);
    *sub = 0;
  }
  gui::FreeMenu(kMenuPlayerFavourites);
  gui::FreeMenu(kMenuResult);

  gui::CreatePopupMenu(kMenuPlayerFavourites);
  // The submenu's number is kept because the next rebuild has to free it separately.
  m.submenu5 = CategorySubmenu(kMenuPlayerFavourites);
  gui::MenuItem(kMenuPlayerFavourites, kIdNewCategory, T("VDL_New_Category"));

  gui::CreatePopupMenu(kMenuResult);
  PlayerItems(kMenuResult);
  gui::MenuItem(kMenuResult, kIdDownload, T("VDL_Download_video"));
  gui::MenuItem(kMenuResult, kIdConvert, T("VDL_Convert_video"));
  gui::MenuItem(kMenuResult, kIdCopyUrl, T("VDL_Copy_URL"));
  m.submenu1 = CategorySubmenu(kMenuResult);
}

// None of these four menus names a category, so a change of the category list leaves them valid
// and they need no rebuilding. Their enabled items are set later, by the functions that show or
// update them.
void BuildFixedMenus() {
  gui::CreatePopupMenu(kMenuFavouriteWeb);
  PlayerItems(kMenuFavouriteWeb);
  gui::MenuItem(kMenuFavouriteWeb, kIdDownload, T("VDL_Download_video"));
  gui::MenuItem(kMenuFavouriteWeb, kIdConvert, T("VDL_Convert_video"));
  gui::MenuItem(kMenuFavouriteWeb, kIdCopyUrl, T("VDL_Copy_URL"));
  gui::MenuItem(kMenuFavouriteWeb, kIdRemove, T("VDL_Remove_favorit"));

  // A local file has no download or copy item: its pageUrl is the file itself, which the convert
  // command passes straight to the converter.
  gui::CreatePopupMenu(kMenuLocalFile);
  PlayerItems(kMenuLocalFile);
  gui::MenuItem(kMenuLocalFile, kIdConvert, T("VDL_Convert_video"));
  gui::MenuItem(kMenuLocalFile, kIdRemove, T("VDL_Remove_favorit"));

  gui::CreatePopupMenu(kMenuCategory);
  gui::MenuItem(kMenuCategory, kIdPlayCategory, T("VDL_Play"));
  gui::MenuBar(kMenuCategory);
  gui::MenuItem(kMenuCategory, kIdSaveCategory, T("VDL_Save_Category"));
  gui::MenuBar(kMenuCategory);
  gui::MenuItem(kMenuCategory, kIdCategoryUp, T("VDL_Category_Up"));
  gui::MenuItem(kMenuCategory, kIdCategoryDown, T("VDL_Category_Down"));
  gui::MenuBar(kMenuCategory);
  gui::MenuItem(kMenuCategory, kIdRenameCategory, T("VDL_Rename_Category"));
  gui::MenuItem(kMenuCategory, kIdDeleteCategory, T("VDL_Delete_Category"));

  gui::CreatePopupMenu(kMenuPlayer);
  PlayerItems(kMenuPlayer);
  gui::MenuItem(kMenuPlayer, kIdDownload, T("VDL_Download_video"));
  gui::MenuItem(kMenuPlayer, kIdConvert, T("VDL_Convert_video"));
  gui::MenuItem(kMenuPlayer, kIdCopyUrl, T("VDL_Copy_URL"));
  // Every later change of the category list rebuilds the menus that name the categories.
  Favs().rebuildMenus = BuildMainMenu;
}

CategoryMenuRules CategoryMenuState() {
  CategoryMenuRules r;
  const FavouritesState& f = Favs();
  const FavouriteCategory* current = f.currentCategory;
  // Without a shown category all four items are greyed.
  if (!current || f.categories.empty()) return {false, false, false, false};
  // The first category cannot go up and the last cannot go down; a single category is both, so
  // neither item is enabled.
  r.up = f.categories.front().get() != current;
  r.down = f.categories.back().get() != current;
  const bool download = current->isDownloadCategory != 0;
  r.rename = r.remove = !download;
  // Jobs name their category by position and not by pointer, so the position is looked up first. A
  // job that plays this category in an open player window blocks deletion, which would shift the
  // positions under it.
  const int index = IndexOfCategory(current);
  for (auto& job : P().jobs)
    if (job->playlist == index && job->playerWindow.load() > 0) r.remove = false;
  return r;
}

bool EntryInOpenPlayer(const ResultItem* item) {
  if (!item) return false;
  // A job can still carry the number of a window that is gone, so the window itself is tested as
  // well as the number.
  for (auto& job : P().jobs)
    if (job->source == item && job->playerWindow.load() > 0 && gui::IsWindow(job->playerWindow.load())) return true;
  return false;
}

void ShowItemMenu(ResultItem* item, int player, int window) {
  if (!item) return;
  MenuState& m = Menus();
  // The item must outlive the menu: HandleMenuCommand uses this pointer when the choice arrives.
  m.target = item;
  m.player = player;
  // Read once, so that the choice of menu and the tests on it agree even if another thread changes
  // the status meanwhile.
  const int32_t status = item->status.load();
  int menu = kMenuResult;
  if (status == -2 || status == -3) {
    menu = status == -2 ? kMenuFavouriteWeb : kMenuLocalFile;
    // Only these two menus have a remove item, so it is set here and not for the result menu. It
    // is set at each opening because the last item shown may have left it greyed.
    gui::DisableMenuItem(menu, kIdRemove, EntryInOpenPlayer(item));
  }
  v2::TestDumpLine("v1-events.txt", u"menu " + txt::Str(static_cast<int64_t>(menu)));
  gui::DisplayPopupMenu(menu, window);
}

// The menu is built only once, so its four changeable items are set from the present rules before
// each opening. The rules say what is allowed and the calls take what is disabled, hence the
// negations.
void ShowCategoryMenu(int window) {
  const CategoryMenuRules r = CategoryMenuState();
  gui::DisableMenuItem(kMenuCategory, kIdCategoryUp, !r.up);
  gui::DisableMenuItem(kMenuCategory, kIdCategoryDown, !r.down);
  gui::DisableMenuItem(kMenuCategory, kIdRenameCategory, !r.rename);
  gui::DisableMenuItem(kMenuCategory, kIdDeleteCategory, !r.remove);
  gui::DisplayPopupMenu(kMenuCategory, window);
}

void HandleMenuCommand(int id) {
  Program& p = P();
  MenuState& m = Menus();
  FavouritesState& f = Favs();
  ResultItem* target = m.target;
  // Category identifiers, 1100 and up, also need an item, since they copy it into a category.
  // Commands on the category itself, such as rename, run without one.
  const bool needsTarget = id == kIdPlay || id == kIdDownload || id == kIdRemove || id == kIdCopyUrl ||
                           id == kIdConvert || id == kIdPlayWithPlayer || id >= kIdCategoryBase;
  if (needsTarget && !target) return;
  switch (id) {
    case kIdPlay: {
      // Zero and above is a portal result, -2 a web favourite, -3 a local file. Another negative
      // value, such as the -1 that removal sets, starts nothing, yet the target is cleared all the
      // same.
      const int32_t status = target->status.load();
      if (status >= 0) RequestPlayback(target, 1, 1, 1, -1);
      else if (status == -2) RequestPlayback(target, 1, 0, 1, -1);
      else if (status == -3) RequestPlayback(target, 0, 0, 0, -1);
      // Playing uses up the target: a later item command is ignored until a menu is opened on an
      // item again.
      m.target = nullptr;
      m.player = -1;
      HideHoverWindow();
      p.gridRedraw = 1;
      break;
    }
    case kIdDownload:
      DownloadItem(*target);
      break;
    case kIdRemove:
      // Removal works only while the favourites page is the current one. The record is marked and
      // not freed here, and the busy count holds it while PlaylistChanged runs.
      if (Main().currentMainTab == kTabMyVideos) {
        target->busy += 1;
        target->removed = 1;
        target->status = -1;
        PlaylistChanged();
        target->busy -= 1;
      }
      break;
    case kIdCopyUrl:
      gui::SetClipboardText(target->pageUrl);
      break;
    case kIdConvert:
      // Three cases in order: a local file opens in the converter at once, a clip already
      // downloaded opens from its file, and anything else is sent for download.
      if (target->status.load() == -3) {
        OpenInConverter(target->pageUrl, p.mainWindow);
      } else if (const Text file = FindDownloadedFile(target->pageUrl); !file.empty()) {
        OpenInConverter(file, p.mainWindow);
      } else {
        DownloadItem(*target);
      }
      break;
    case kIdPlayCategory:
      PlayCategory(f.currentCategory);
      break;
    case kIdSaveCategory:
      ExportPlaylistM3U(f.currentCategory);
      break;
    case kIdCategoryUp:
      // Moving a category changes positions, and the submenu identifiers are positions; without
      // the rebuild, 1100 could add an item to the wrong category.
      MoveCategoryUp();
      BuildMainMenu();
      break;
    case kIdCategoryDown:
      MoveCategoryDown();
      BuildMainMenu();
      break;
    case kIdRenameCategory:
      // Repeats the rule of the greyed item, so the download category keeps its name even when the
      // identifier arrives by another way. The delete command does the same.
      if (FavouriteCategory* c = f.currentCategory; c && !c->isDownloadCategory) {
        int confirmed = 0;
        const Text name = SkinInputBox(&confirmed, c->name, p.mainWindow);
        if (confirmed) RenameCategory(c, name);
        BuildMainMenu();
      }
      break;
    case kIdDeleteCategory:
      if (FavouriteCategory* c = f.currentCategory; c && !c->isDownloadCategory) {
        DeleteCategory(c);
        BuildMainMenu();
      }
      break;
    case kIdPlayWithPlayer:
      RunWithParameter(target->pageUrl);
      m.target = nullptr;
      m.player = -1;
      break;
    default:
      // The whole identifier is passed on, with the base of 1100 still in it.
      if (id >= kIdCategoryBase) AddEntryToCategory(id, *target);
      break;
  }
}

MainGadgets& MainButtons() {
  static MainGadgets g;
  return g;
}

// Both menus are set without asking which kind the item is. A null item counts as not playing and
// enables the remove item.
void UpdatePlayerMenuItems(const ResultItem* item) {
  const bool open = EntryInOpenPlayer(item);
  gui::DisableMenuItem(kMenuFavouriteWeb, kIdRemove, open);
  gui::DisableMenuItem(kMenuLocalFile, kIdRemove, open);
}

void HandleMainGadgetEvent(int captured, int underMouse) {
  Program& p = P();
  const MainGadgets& b = MainButtons();
  if (captured) {
    // The download manager's button and buttons of kind 1 keep their picture here; the others
    // return to normal even when the release was elsewhere.
    const ImageButton* button = FindImageButton(captured);
    if (captured != b.downloadManager && !(button && button->kind == 1)) SetButtonImageState(captured, kNormal);
  }
  // The press held the pointer for the main window; a command that opens a dialog needs it
  // back, or every click in the dialog would go to the main window behind it.
  gui::ReleaseMouse();
  // Sliding off before letting go cancels the command. Zero is refused first because a button that
  // was not created is also 0 and would match.
  if (captured && captured == underMouse) {
    if (captured == b.search) {
      // The results appear on the online page, so that page is brought up before the searches
      // start.
      if (Main().currentMainTab != kTabOnline) SwitchMainTab(kTabOnline);
      SearchAllPortals(gui::GetGadgetText(Main().searchField));
    } else if (captured == b.addAddress) {
      AskVideoAddress();
    } else if (captured == b.addFlashVideo) {
      AddFlashVideos();
    } else if (captured == b.loadCategory) {
      ImportPlaylistFile();
    } else if (captured == b.newCategory) {
      AskNewCategory();
    } else if (captured == b.downloadManager) {
      ToggleDownloadManagerWindow();
    } else if (captured == b.settings) {
      sys::CallByName<int32_t>(p.innetLibrary, "tinet_StartInfoChannelsConfig", static_cast<intptr_t>(p.mainWindow));
    } else if (captured == b.downloadManagerSettings) {
      SendClipManagerWord(u"changesettings");
    } else if (captured == b.resetSettings) {
      RunResetAndQuit();
    } else if (captured == AboutCloseButton()) {
      CloseAboutWindow();
    } else {
      // What is left can only be a portal's own button. The portal becomes current before its
      // search starts, and the loop ends at the first match.
      for (auto& portal : p.portals) {
        if (captured != portal->searchButton && captured != portal->advancedButton) continue;
        p.currentPortal = portal.get();
        if (captured == portal->searchButton) StartUserSearch(*portal);
        else {
          StartAdvancedSearch(*portal, gui::GetGadgetText(portal->searchField));
          // The program takes input again from here on (the plug-in's dialog held it).
          v2::TestDumpLine("v1-events.txt", u"advanced over");
        }
        break;
      }
    }
  }
}

}  // namespace v1
