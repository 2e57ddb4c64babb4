// Favourites of the first generation: the categories ("My Videos", the download category and
// the user's own) and one list of entries of all categories, each naming its category. They
// are read from and written to favoriten.dat, the file both generations share; its line
// format is the second generation's codec, used here unchanged.
//
// An entry is a result item with a head of its own, so that every command that works on a
// result tile (play, download, convert, copy an address, add to a category) takes an entry
// as well. Its item fields carry the entry's values:
//   status        the source: -2 web video, -3 local file, -1 removed
//   playCount     the info text (file field 4)     number  the info number (file field 5)
//   text          the duration text (field 6)      portal  the plug-in that claims the page
//   previewState  the image state: -1 none, 0 not loaded, 1 loaded
//   busy          the use count                    removed 1 once the user removed it
#pragma once

#include <functional>
#include <list>
#include <memory>

#include "vidrella1/core/program_state.h"

namespace v1 {

struct FavouriteEntry;

inline constexpr int32_t kSourceWeb = -2;
inline constexpr int32_t kSourceLocal = -3;
inline constexpr int32_t kSourceRemoved = -1;
// Menu ids of the submenu that adds a tile to a category: 1100 + the category's index.
inline constexpr int kAddToCategoryMenuBase = 1100;
inline constexpr int kCategoryRowWidth = 220;
inline constexpr int kCategoryRowHeight = 28;
inline constexpr int kCategoryNameWidth = 138;

struct FavouriteCategory {
  Text name;
  int rowGadget = 0;
  int rowImage = 0;
  FavouriteEntry* currentEntry = nullptr;  // restored when the user comes back to it
  int32_t isDownloadCategory = 0;
  Text shownName;  // the name as drawn, shortened to fit its row
};

struct FavouriteEntry : ResultItem {
  int32_t isLocalFile = 0;
  FavouriteCategory* category = nullptr;
  Text pluginName;   // file name of the plug-in that claims the page
  int32_t pluginKnown = 0;
  int32_t orderNumber = 0;
  int32_t value7 = 0, value8 = 0;
};

struct FavouritesState {
  std::list<std::unique_ptr<FavouriteCategory>> categories;  // the download category stays last
  std::list<std::unique_ptr<FavouriteEntry>> entries;        // playlist order
  FavouriteCategory* currentCategory = nullptr;
  FavouriteCategory* downloadCategory = nullptr;
  FavouriteEntry* currentEntry = nullptr;
  int32_t hasPrevious = 0, hasNext = 0;
  int32_t entryCount = 0;
  std::atomic<int32_t> playlistRedraw{0};
  float categoryScroll = 0.0f;
  int32_t categoryListVisible = 0;  // the list window's height less 45, set by its window
  int32_t playlistPageSize = 16;
  int32_t buttonStates[2] = {0, 0};

  // The last save could not write the file; what to tell the user at the loop's next pass
  // (a failed save once a run, a file kept aside at the start).
  bool unsaved = false;
  bool toldUnsaved = false;
  // A change since the last save: the main loop writes it at its next pass.
  bool changed = false;
  std::vector<Text> notices;

  // Set by the windows that show the lists; called after every change.
  std::function<void()> refreshPlaylistView;  // the player windows' playlist
  std::function<void()> rebuildMenus;         // the menus that name the categories
  std::function<void()> redrawCategoryList;   // the category rows of the "My Videos" page
};
FavouritesState& Favs();

// Reads favoriten.dat of the data folder (asking the import library first when it is missing
// or empty); always leaves at least one ordinary category and the download category.
void LoadFavourites();
// Writes favoriten.dat; removed entries are left out. False when it could not be written:
// the entries stay and go out with the next save, and the first failure of a run is told
// (the main loop shows `notices`).
bool SaveFavourites();
// Notes that a file of the data folder could not be written: told once a run (not at the
// quit, which says so itself), at the main loop's next pass.
void TellNotSaved();

// A web video at the head of the list; its plug-in is the first that claims the page.
FavouriteEntry* AddFavouriteEntry(FavouriteCategory* category, View title, View pageUrl, View previewUrl);
// A local video file, at the head of the list or after the current element; saves the
// settings and favourites at once.
FavouriteEntry* AddLocalFileEntry(View path, View previewUrl, FavouriteCategory* category, int atFront);
// A copy of a result tile or an entry at the head of the list.
FavouriteEntry* CopyItemToCategory(FavouriteCategory* category, ResultItem& item);
// The "add to category" commands: by menu id (1100 + index) or with the category given.
FavouriteEntry* AddEntryToCategory(int menuId, ResultItem& item);
FavouriteEntry* AddItemToCategory(FavouriteCategory* category, ResultItem& item);

void UpdatePlaylistPrevNext();
int CategoryListHeight();
// Moves the download category behind the others, keeping their order.
void ReorderCategories();

// Category commands of the category menu, on the current category.
void MoveCategoryUp();
void MoveCategoryDown();
// False when the name is empty or unchanged; a name another category carries gets " (2)",
// " (3)", ... appended.
bool RenameCategory(FavouriteCategory* category, View newName);
// Removes the category and its entries; the download category cannot be deleted. The
// download category is shown afterwards.
bool DeleteCategory(FavouriteCategory* category);
// A new ordinary category with a unique name, placed before the download category.
FavouriteCategory* NewCategory(View name);
// Makes a category the shown one, keeping each category's current entry.
void SelectCategory(FavouriteCategory* category);

// The category at a position of the list (from 0), null when there is none.
FavouriteCategory* CategoryAt(int index);
// The first of `base`, `base (2)`, ... that no category carries.
Text UniqueCategoryName(View base);
// Entries of a category that are not removed, in list order.
std::vector<FavouriteEntry*> EntriesOf(const FavouriteCategory* category);
// Makes an entry whose page address is a file of this computer a local-file entry: the path
// is its stream, and without a preview address there is no picture to load.
void MarkLocalFile(FavouriteEntry& e);
// Forgets the stream addresses of the portal's entries, so that they are looked up again
// (after its account changed).
void ForgetMediaUrlsOf(const Portal* portal);

// The name shortened, by whole characters from its end, until it plus "..." is narrower than
// `limit` by `width`; the name itself when it fits.
Text ShortenCategoryName(View name, int limit, const std::function<int(View)>& width);
// How far the category list scrolls this pass while the mouse rests in one of its two 40-pixel
// zones: `distance` is the mouse's distance from the list's edge inside the zone, `k` the
// loop's step factor. Never more than 0.3 x k.
float CategoryScrollSpeed(int distance, double k);
// The category list's scroll after a pass of the hover zones: `listHeight` the rows' height,
// `visible` the list window's height less 45, `mouseY` relative to the list window's top,
// `mouseInColumn` whether the mouse lies over the list's first 220 pixels.
float ScrollCategoryList(float scroll, int listHeight, int visible, int windowHeight, int mouseY, bool mouseInColumn,
                         double k);

// Marks the playlist for a redraw and tells the windows that show it.
void PlaylistChanged();
// Draws the category rows again after the categories or the shown one changed.
void RedrawCategoryList();

}  // namespace v1
