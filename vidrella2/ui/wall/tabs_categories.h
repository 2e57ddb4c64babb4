// Result tabs of the main process, and the video manager's "My Videos" categories, their
// clips and the entries of the playlist panel.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/data_records.h"
#include "vidrella2/ui/wall/wall_model.h"

namespace tabs {

using txt::Text;
using txt::View;

// The command words go out through this (replaceable in tests).
extern std::function<void(View text, int mode)> SendCommand;

// ---- Names -----------------------------------------------------------------------------
// Removes the separators of the command channel (U+0001..U+0004) from a typed text.
Text ChannelSafe(View text);
// Main process: asks for a new category name (the dialog gives "" when cancelled), makes it
// unique against the known names and sends "newcategory". The name sent, or "".
Text AskNewCategoryName(std::vector<Text>& knownNames, const std::function<Text()>& dialog);

// ---- Categories, clips and playlist entries (video manager) -------------------------------
struct Category {
  v2::CategoryRecord record;  // name, fixed, last flag, clip count
  int settled = 1;
  float labelRow = 0;
  float startDepth = 880;
  int rowIndex = 0;
  int nameWidth = -1;
  int captionSprite = 0, caption3d = 0;
};
// Parallel to the wall's category labels (same order and size).
std::vector<Category>& Categories();
int& DownloadCategory();  // index or -1
int& PlaylistCategory();  // index or -1
constexpr float kLabelOffset = 0.8f;

int NewCategory(View name, int lastFlag, int fixedFlag);  // index
// Numbers the clips of category c in list order again and sends them to their grid places.
void CountClipsInCategory(int c);
// Removes category c with its clips. A clip whose worker is still running is waited for, at
// most kDeleteWaitMs with the window events pumped; a worker that outlives the wait keeps the
// clip's record parked until it ends. The categories behind it move up one row, the wall list
// is rebuilt and the main process gets the new category list. False for an unknown index.
bool DeleteCategory(int c);
inline constexpr int kDeleteWaitMs = 5000;
// Frees what discarded items still hold once their workers are done, at most every 200 ms
// while deferred freeing is on.
void FreeButtonIcons();
bool& DeferredFreeing();
void DrawCategoryCaption(int category);
Text ClipCountText(int count);
// The current text of a language key, `fallback` while the key has none.
Text LangText(const char* key, const char16_t* fallback);
// Tells the main process the category names ("setcats"); replaceable in tests.
extern std::function<void(const std::vector<Text>& names)> SendCategories;
// The playlist shows the clips of `clip`'s category afresh: its scroll goes back to the top,
// its entries and their pictures are dropped and every clip of that category, in list order,
// gets a new entry of the category view. The first new entry, or nullptr when `clip` is in no
// category (the playlist is then left empty).
struct PlaylistEntry;
PlaylistEntry* ReopenCategoryViews(wall::WallItem* clip);
// The portal plug-in that claims an address: its index and file name, or -1.
extern std::function<int(const Text& url, Text* key)> FindPluginForUrl;

struct PlaylistEntry {
  wall::WallItem* item = nullptr;
  std::unique_ptr<wall::WallItem> tile;  // own copy of the item's tile fields
  int textEntry = 0;
  int tab = 0;        // result view: the tab number
  int view = 0;
  int isNew = 1;
  int kind = 0;
  int pinned = 0;
  int shown = 1;      // set each pass: the entry belongs to the view (and tab) on the wall
};
std::vector<PlaylistEntry>& PlaylistEntries();
bool& PlaylistRedraw();

void CopyTileTexts(wall::WallItem& to, const wall::WallItem& from);
wall::WallItem* AddDownloadEntry(View title, View pageUrl, View previewUrl);
wall::WallItem* AddToCategory(int category, wall::WallItem* source, bool placeNow);
wall::WallItem* LoadCategoryFolder(View text, int category);
void AddPlaylistToMyVideos(View name);
PlaylistEntry* OpenTabView(wall::WallItem* item, int view);
PlaylistEntry* LoadTabInThread(View text, int category);
void RemovePlaylistEntry(size_t index);
// Takes one clip out of "My Videos": references to it are dropped, its category recounted and
// the wall list rebuilt. A worker still running on the clip keeps the record alive until it
// ends. False when the clip is not in the list.
bool RemoveClip(wall::WallItem* clip);
// An address to play ("playvideo"): opened as a playlist entry (LoadTabInThread into the
// playlist category) whose tile becomes the focused tile; the zoom values start afresh.
void ResetWallTiles(View text);
// Shows a clip again after its pictures were dropped: reopens the category views and focuses
// its wall element; nothing when the clip is not on the wall.
void RefreshWallForClip(wall::WallItem* clip);

// The favourites file's records into the wall's categories and clips, and back.
void LoadFavourites(const v2::Favourites& fav);
// One clip of the file (or of an imported playlist) appended to its category; 0 when that
// category does not exist.
wall::WallItem* AddStoredClip(const v2::ClipItem& clip);
v2::Favourites SaveFavourites();

void ResetCategories();

}  // namespace tabs
