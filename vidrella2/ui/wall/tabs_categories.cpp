/*
 * Keeps the wall's category rows, the clips standing in them and the playlist panel's entries in
 * step with each other. Categories() runs parallel to the wall's category labels and a clip names
 * its category by index, so removing a category means correcting all three. The functions that add
 * clips share one path: NewClipIn makes the item, PlaceClip numbers and positions it, and then
 * caption and wall list are refreshed, here or by the caller. A playlist entry holds a plain
 * pointer to a clip plus an owned tile copy. LoadFavourites and SaveFavourites convert between
 * these lists and the stored records.
 */
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/ui/wall/tabs_categories.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "platform/gfx/fonts.h"
#include "platform/screen/sprite.h"
#include "platform/screen/sprite3d.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/ui/pages/playlist_panel.h"
#include "vidrella2/ui/wall/tile_utils.h"
#include "vidrella2/ui/wall/wall_favourites.h"
#include "vidrella2/ui/wall/wall_draw.h"
#include "vidrella2/ui/wall/wall_geometry.h"
#include "vidrella2/ui/wall/wall_zoom.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace tabs {

// Returns a copy, so the result stays valid when the language texts change later.
Text LangText(const char* key, const char16_t* fallback) {
  const Text& t = v2::lang::Get(key);
  return t.empty() ? Text(fallback) : t;
}

namespace {

// Category and status exist twice, on the item and in its stored record; both are set here so that
// they agree from the start.
wall::WallItem* NewClipIn(int category) {
  wall::WallItem* clip = wall::NewItem(wall::kClipItem);
  clip->category = category;
  clip->stored.category = category;
  clip->status = v2::kClipStatusNew;
  clip->stored.status = v2::kClipStatusNew;
  return clip;
}

// Grid place, index and mirror of a clip appended to category `c`.
void PlaceClip(wall::WallItem* clip, int c, bool mirrorOnOddOnly) {
  // The clip count before the increment is the new clip's index: in a category with 4 clips it
  // gets index 4 and the count becomes 5.
  Category& cat = Categories()[size_t(c)];
  clip->resultIndex = cat.record.clipCount;
  wall::PlaceInGrid(*clip, clip->resultIndex, cat.rowIndex, float(wall::Wall().rowHeight));
  // A mirror is wanted only in a category flagged as last. With mirrorOnOddOnly just the odd
  // indexes get one, otherwise every clip placed this way does.
  clip->SetMirrorWanted(cat.record.lastFlag && (!mirrorOnOddOnly || clip->resultIndex % 2 == 1) ? 1 : 0);
  ++cat.record.clipCount;
}

// The sign is tested before the cast, because -1 (no category) would turn into a huge size_t.
bool ValidCategory(int c) { return c >= 0 && size_t(c) < Categories().size(); }

// Without a matching plug-in the result is -1 and `key` keeps whatever the caller had in it.
int DefaultFindPlugin(const Text& url, Text* key) {
  v2::PortalHostRecord* p = v2::FindPluginForUrl(url);
  if (key && p) *key = p->fileName;
  return p ? p->portalId : -1;
}

}  // namespace

std::function<void(View, int)> SendCommand = [](View text, int mode) { v2::SendCommand(text, mode); };
std::function<void(const std::vector<Text>&)> SendCategories = [](const std::vector<Text>& n) {
  v2::SendCategoryList(n);
};
std::function<int(const Text&, Text*)> FindPluginForUrl = DefaultFindPlugin;

// ---- Names ---------------------------------------------------------------------------------

Text ChannelSafe(View text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // U+0001 to U+0004 are dropped, not replaced: "a", U+0002, "b" becomes "ab". A text made only
    // of them comes out empty, which callers have to handle.
    if (c < 1 || c > 4) out.push_back(c);
  }
  return out;
}

// An absent dialog counts as a cancelled one. The emptiness test comes after the cleaning, so a
// name of nothing but blanks or separators sends no command.
Text AskNewCategoryName(std::vector<Text>& known, const std::function<Text()>& dialog) {
  Text typed = dialog ? ChannelSafe(txt::Trim(dialog())) : Text();
  if (typed.empty()) return Text();
  Text name = v2::playlist::UniqueCategoryName(typed, known);
  SendCommand(u"newcategory" + Text(1, v2::kWordSeparator) + name, 0);
  // Remembered at once, so that a second request made with the same list cannot be given this name
  // again.
  known.push_back(name);
  return name;
}

// ---- Categories ----------------------------------------------------------------------------

std::vector<Category>& Categories() {
  static std::vector<Category> c;
  return c;
}

int& DownloadCategory() {
  static int d = -1;
  return d;
}

int& PlaylistCategory() {
  static int p = -1;
  return p;
}

Text ClipCountText(int count) {
  if (count == 1) return u"1 " + LangText("VDL_Clip", u"Clip");
  return txt::Str(int64_t(count)) + u" " + LangText("VDL_Clips", u"Clips");
}

// Gives the clips of one category consecutive indexes from 0 in list order. Two clips share a
// column: index 5 goes to column 5 / 2 = 2 and, as 5 % 2 = 1, to the lower place 1.2 below the
// row's start. The row comes from cat.rowIndex and the mirror from lastFlag, so both must be up to
// date before the call.
void CountClipsInCategory(int c) {
  if (!ValidCategory(c)) return;
  Category& cat = Categories()[size_t(c)];
  const float rowHeight = float(wall::Wall().rowHeight);
  int n = 0;
  for (auto& up : wall::Clips()) {
    wall::WallItem* clip = up.get();
    if (clip->category != c) continue;
    clip->resultIndex = n;
    // The tiles fly to their new places.
    clip->SetTarget(float(n / 2), float(cat.rowIndex) * rowHeight + float(n % 2) * 1.2f);
    clip->SetMirrorWanted(cat.record.lastFlag && n % 2 == 1 ? 1 : 0);
    ++n;
  }
  cat.record.clipCount = n;
  DrawCategoryCaption(c);
}

namespace {

// A worker still running on the clip (preview download or decode, information fetch) is given
// time to end; the window stays responsive meanwhile.
void WaitForClipWorkers(const wall::WallItem& clip) {
  // The limit counts passes of at least 1 ms each and applies to one clip, so a category with
  // several busy clips can take a multiple of it.
  for (int step = 0; step < kDeleteWaitMs && clip.busy.load() > 0; ++step) {
    sys::Delay(1);
    v2::ProcessPendingEvents(1);
  }
}

}  // namespace

// Works in a fixed order: drop the pointers into the lists, shrink categories and labels together,
// take the clips out, correct the indexes that remain, and only then recount and rebuild from the
// corrected values.
bool DeleteCategory(int c) {
  if (!ValidCategory(c)) return false;
  wall::WallState& w = wall::Wall();
  auto& cats = Categories();
  // A label drag or a dragged category label points into the list that is about to shrink.
  wall::Camera().dragged = nullptr;
  w.draggedCategory = nullptr;
  // The 3D sprite was created from the caption sprite, so it is freed first. The label holds the
  // same two handles and is only erased, which keeps them from being freed twice.
  if (cats[size_t(c)].caption3d) screen::FreeSprite3D(cats[size_t(c)].caption3d);
  if (cats[size_t(c)].captionSprite) screen::FreeSprite(cats[size_t(c)].captionSprite);
  cats.erase(cats.begin() + c);
  if (size_t(c) < w.categoryLabels.size()) w.categoryLabels.erase(w.categoryLabels.begin() + c);
  for (int* special : {&DownloadCategory(), &PlaylistCategory()}) {
    // With c = 2, a special category at 2 becomes -1, one at 3 becomes 2 and one at 1 stays.
    if (*special == c) *special = -1;
    else if (*special > c) --*special;
  }
  auto& clips = wall::Clips();
  // The clips are moved out first and discarded afterwards: waiting for workers handles window
  // events, which must not happen in the middle of walking and erasing the clip list.
  std::vector<std::unique_ptr<wall::WallItem>> gone;
  for (auto it = clips.begin(); it != clips.end();) {
    if ((*it)->category == c) {
      gone.push_back(std::move(*it));
      it = clips.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& clip : gone) {
    WaitForClipWorkers(*clip);
    // Playlist entries may still point at the clip, so their pointers are cleared before the item
    // is handed over.
    wall::ForgetWindowReferences(clip.get());
    wall::DiscardItem(std::move(clip));
  }
  // The clips name their category by its place in the list.
  for (auto& up : clips) {
    // Clips of category c itself are already gone, so every index above c moves down by one and no
    // two categories fall together. The stored copy follows the live value.
    if (up->category > c) up->category -= 1;
    up->stored.category = up->category;
  }
  const float rowHeight = float(w.rowHeight);
  for (size_t i = 0; i < cats.size(); ++i) {
    Category& cat = cats[i];
    // Row and last flag are derived again from the position in the list. This has to be finished
    // before CountClipsInCategory, which places and mirrors the clips by them.
    cat.rowIndex = int(i);
    cat.labelRow = float(cat.rowIndex) * rowHeight + kLabelOffset;
    cat.record.lastFlag = i + 1 == cats.size() ? 1 : 0;
    if (i < w.categoryLabels.size()) {
      w.categoryLabels[i].row = cat.labelRow;
      w.categoryLabels[i].settled = 0;
    }
  }
  for (size_t i = 0; i < cats.size(); ++i) CountClipsInCategory(int(i));
  wall::RebuildWallList();
  SendCategories(CategoryNames());
  w.redraw = 1;
  return true;
}

bool& DeferredFreeing() {
  static bool on = true;
  return on;
}

// Meant to be called often: a call less than 200 ms after the last collection returns at once. The
// start value of -1000 lets the first call through even at clock 0. While DeferredFreeing() is
// false nothing is collected here.
void FreeButtonIcons() {
  static int64_t last = -1000;
  const int64_t now = wall::WallClock();
  if (!DeferredFreeing() || now - last < 200) return;
  last = now;
  wall::CollectDiscardedItems();
}

// Appends a category and its wall label as a pair with the same index. Both carry the same sprite
// handles, but the category is the one that frees them, in DeleteCategory and ResetCategories.
int NewCategory(View name, int lastFlag, int fixedFlag) {
  wall::WallState& w = wall::Wall();
  wall::EnsureWallSkin();
  auto& cats = Categories();
  Category c;
  c.record.name = Text(name);
  c.record.lastFlag = lastFlag;
  c.record.fixed = fixedFlag;
  c.rowIndex = int(cats.size());
  c.labelRow = float(c.rowIndex * w.rowHeight) + kLabelOffset;
  c.startDepth = w.farDepth;
  c.captionSprite = screen::CreateSprite(gfx::kAny, 500, 30, screen::kSpriteTexture);
  // Without a caption sprite the category is still added with both handles at 0; drawing and
  // freeing check for that.
  if (c.captionSprite) {
    if (gfx::StartDrawing(screen::SpriteOutput(c.captionSprite))) {
      gfx::Box(0, 0, 500, 30, w.skin.captionBackground);
      gfx::StopDrawing();
    }
    screen::TransparentSpriteColour(c.captionSprite, w.skin.captionBackground);
    c.caption3d = screen::CreateSprite3D(gfx::kAny, c.captionSprite);
  }
  cats.push_back(c);
  wall::RowLabel label;
  label.isCategory = 1;
  label.row = cats.back().labelRow;
  label.caption3d = cats.back().caption3d;
  label.captionSprite = cats.back().captionSprite;
  label.height = 30;
  w.categoryLabels.push_back(label);
  int index = int(cats.size()) - 1;
  // Drawn only after both lists have grown, because the function finds the category by index and
  // writes the name's width into the label.
  DrawCategoryCaption(index);
  return index;
}

// Repaints the whole caption from the record, so it has to be called after each change of the clip
// count. A count of 0 leaves the name standing alone.
void DrawCategoryCaption(int index) {
  if (!ValidCategory(index)) return;
  Category& c = Categories()[size_t(index)];
  const wall::WallSkin& k = wall::Wall().skin;
  if (!c.captionSprite || !gfx::StartDrawing(screen::SpriteOutput(c.captionSprite))) return;
  gfx::Box(0, 0, 500, 30, k.captionBackground);
  gfx::DrawingMode(gfx::kModeTransparent);
  if (k.nameFont) gfx::DrawingFont(k.nameFont);
  // Measured once, while the name font is selected, and kept; -1 means not measured yet. Code that
  // changes the name of an existing category must set it back to -1, or the count text is drawn at
  // the old distance.
  if (c.nameWidth == -1) c.nameWidth = gfx::TextWidth(c.record.name);
  gfx::DrawText(0, 5, c.record.name, k.labelNameColour);
  if (c.record.clipCount > 0) {
    if (k.smallFont) gfx::DrawingFont(k.smallFont);
    gfx::DrawText(c.nameWidth + 15, 7, ClipCountText(c.record.clipCount), k.labelCountColour);
  }
  gfx::StopDrawing();
  screen::TransparentSpriteColour(c.captionSprite, k.captionBackground);
  if (size_t(index) < wall::Wall().categoryLabels.size()) wall::Wall().categoryLabels[size_t(index)].width = c.nameWidth;
}

// ---- Clips -------------------------------------------------------------------------------

void CopyTileTexts(wall::WallItem& to, const wall::WallItem& from) {
  to.pageUrl = from.pageUrl;
  to.durationText = from.durationText;
  to.portal = from.portal;
  to.portalKey = from.portalKey;
  to.info = from.info;
  to.stored.extraText = from.stored.extraText;
  to.stored.infoText = from.stored.infoText;
  to.stored.infoNumber = from.stored.infoNumber;
  to.stored.mediaUrl = from.stored.mediaUrl;
  to.stored.localFile = from.stored.localFile;
  // The preview address is shared with other threads' work under this mutex. It is not recursive,
  // so a caller must not already hold it.
  std::lock_guard<std::mutex> lock(v2::PreviewMutex());
  to.preview.url = from.preview.url;
}

// Gives nullptr while there is no download category; nothing has been created by then.
wall::WallItem* AddDownloadEntry(View title, View pageUrl, View previewUrl) {
  int c = DownloadCategory();
  if (!ValidCategory(c)) return nullptr;
  wall::WallItem* clip = NewClipIn(c);
  clip->info.title = Text(title);
  clip->pageUrl = Text(pageUrl);
  clip->preview.url = Text(previewUrl);
  PlaceClip(clip, c, true);
  DrawCategoryCaption(c);
  wall::RebuildWallList();
  wall::Wall().redraw = 1;
  return clip;
}

// Puts a copy of `source` into the category; the source stays where it is. With placeNow the copy
// stands at near depth at once and counts as arrived.
wall::WallItem* AddToCategory(int c, wall::WallItem* source, bool placeNow) {
  if (!source || !ValidCategory(c)) return nullptr;
  // Raised for the time of the copying and lowered before the return. A new early exit in between
  // would have to lower it as well.
  source->removed.fetch_add(1);
  wall::WallItem* clip = NewClipIn(c);
  CopyTileTexts(*clip, *source);
  PlaceClip(clip, c, true);
  if (placeNow) {
    clip->EnsureQuad();
    clip->SetDepth(float(wall::Wall().nearDepth));
    clip->arrived = 1;
    wall::PositionTile(clip);
  }
  DrawCategoryCaption(c);
  wall::RebuildWallList();
  wall::Wall().redraw = 1;
  source->removed.fetch_sub(1);
  return clip;
}

// Accepts an address or a file path. Only an existing, non-empty file is marked as local and
// titled by its name: "C:\v\a.mp4" gives "a.mp4". Anything else keeps an empty title for now.
wall::WallItem* LoadCategoryFolder(View text, int c) {
  if (text.empty() || !ValidCategory(c)) return nullptr;
  wall::WallItem* clip = NewClipIn(c);
  clip->pageUrl = Text(text);
  if (sys::FileExists(text) && sys::FileSize(text) > 0) {
    size_t slash = text.find_last_of(u"/\\");
    clip->info.title = Text(slash == View::npos ? text : text.substr(slash + 1));
    clip->stored.localFile = 1;
  }
  PlaceClip(clip, c, true);
  DrawCategoryCaption(c);
  wall::RebuildWallList();
  wall::Wall().redraw = 1;
  return clip;
}

// Saves the current playlist as a new category. An empty playlist still creates the category, but
// the panel is then left alone.
void AddPlaylistToMyVideos(View name) {
  Text base = txt::Trim(ChannelSafe(name));
  if (base.empty()) base = LangText("VDL_Unnamed", u"(Unnamed)");
  std::vector<Text> taken;
  for (const Category& c : Categories()) taken.push_back(c.record.name);
  int c = NewCategory(v2::playlist::UniqueCategoryName(base, taken), 1, 0);
  Categories()[size_t(c)].record.clipCount = 0;
  wall::WallItem* first = nullptr;
  for (PlaylistEntry& e : PlaylistEntries()) {
    // An entry whose clip is gone, or that never had one, is copied from its own tile.
    const wall::WallItem* src = e.item ? e.item : e.tile.get();
    if (!src) continue;
    wall::WallItem* clip = NewClipIn(c);
    CopyTileTexts(*clip, *src);
    Text key;
    // The portal is looked up again from the address and replaces the one just copied.
    clip->portal = FindPluginForUrl(clip->pageUrl, &key);
    clip->portalKey = key;
    PlaceClip(clip, c, false);
    if (!first) first = clip;
  }
  wall::RebuildWallList();
  DrawCategoryCaption(c);
  // Must follow the loop: reopening clears the entries that the loop walks through, and then lists
  // the new category's clips.
  if (first) ReopenCategoryViews(first);
}

std::vector<PlaylistEntry>& PlaylistEntries() {
  static std::vector<PlaylistEntry> e;
  return e;
}

bool& PlaylistRedraw() {
  static bool r = false;
  return r;
}

namespace {

// The returned reference points into the vector and is good only until entries are added or
// removed. The tile is a separate copy, so the entry can still be shown after its clip has been
// removed.
PlaylistEntry& NewEntry(wall::WallItem* item, int view) {
  PlaylistEntry e;
  e.item = item;
  e.view = view;
  e.tile = std::make_unique<wall::WallItem>();
  e.tile->kind = wall::kEntryItem;
  e.tile->startTick = wall::WallClock();
  if (item) CopyTileTexts(*e.tile, *item);
  PlaylistEntries().push_back(std::move(e));
  return PlaylistEntries().back();
}

}  // namespace

// An entry's own tile counts as having no category, so reopening with one just empties the
// playlist. The returned pointer lasts until the entries change again.
PlaylistEntry* ReopenCategoryViews(wall::WallItem* clip) {
  v2::ui::PlaylistPanel& panel = v2::ui::Panel();
  panel.scroll = panel.scrollTarget = 0;
  // The category is read before the entries go: `clip` may be one of their own tiles.
  const int c = clip && clip->kind != wall::kEntryItem ? clip->category : -1;
  wall::FreeItemImages();
  if (ValidCategory(c)) {
    // The entries refer to the clips that stand on the wall; they are not added to the
    // category a second time.
    for (const auto& up : wall::Clips()) {
      if (up->category == c) NewEntry(up.get(), 1).isNew = 1;
    }
  }
  PlaylistRedraw() = true;
  wall::Wall().redraw = 1;
  return PlaylistEntries().empty() ? nullptr : &PlaylistEntries().front();
}

// A view of -1 means the one now on the wall. With a playlist category present the entry's tile is
// also copied into it as a clip, and the entry then refers to that clip instead of `item`.
PlaylistEntry* OpenTabView(wall::WallItem* item, int view) {
  if (view == -1) view = wall::Wall().view;
  PlaylistEntry& e = NewEntry(item, view);
  if (view == 0) e.tab = wall::Wall().currentTab;
  e.isNew = 1;
  if (ValidCategory(PlaylistCategory())) {
    if (wall::WallItem* clip = AddToCategory(PlaylistCategory(), e.tile.get(), true)) e.item = clip;
  }
  PlaylistRedraw() = true;
  return &e;
}

PlaylistEntry* LoadTabInThread(View text, int category) {
  // 0 stands for the playlist category; other values are taken as the index.
  int c = category == 0 ? PlaylistCategory() : category;
  PlaylistEntry* e = nullptr;
  // In view 0, or without a usable category, the address becomes a text entry that has no clip
  // behind it.
  if (wall::Wall().view == 0 || !ValidCategory(c)) {
    e = &NewEntry(nullptr, 0);
    e->textEntry = 1;
    e->tile->pageUrl = Text(text);
  } else {
    wall::WallItem* clip = LoadCategoryFolder(text, c);
    if (!clip) return nullptr;
    e = &NewEntry(clip, 1);
  }
  // The information of the entry comes through the bounded information workers.
  wall::RequestClipInformation(e->tile.get());
  PlaylistRedraw() = true;
  return e;
}

void RemovePlaylistEntry(size_t index) {
  auto& entries = PlaylistEntries();
  if (index >= entries.size()) return;
  // The tile is taken out before the entry is erased, because a worker may still be using it;
  // DiscardItem decides when it can go.
  std::unique_ptr<wall::WallItem> tile = std::move(entries[index].tile);
  entries.erase(entries.begin() + long(index));
  wall::DiscardItem(std::move(tile));
  PlaylistRedraw() = true;
}

// The pointer is only compared, not followed, until it is found in the list, so an outdated one
// simply gives false.
bool RemoveClip(wall::WallItem* clip) {
  auto& clips = wall::Clips();
  auto at = std::find_if(clips.begin(), clips.end(), [&](const auto& up) { return up.get() == clip; });
  if (!clip || at == clips.end()) return false;
  std::unique_ptr<wall::WallItem> owned = std::move(*at);
  clips.erase(at);
  wall::ForgetWindowReferences(clip);
  // Read while `owned` still holds the item; the next step gives it away.
  const int c = owned->category;
  wall::DiscardItem(std::move(owned));
  if (ValidCategory(c)) {
    Categories()[size_t(c)].record.clipCount =
        int(std::count_if(clips.begin(), clips.end(), [&](const auto& up) { return up->category == c; }));
    DrawCategoryCaption(c);
  }
  wall::RebuildWallList();
  wall::Wall().redraw = 1;
  return true;
}

void ResetWallTiles(View text) {
  Text address = txt::Trim(text);
  if (address.empty()) return;
  PlaylistEntry* e = LoadTabInThread(address, 0);
  if (!e) return;
  wall::WallState& w = wall::Wall();
  // Refreshing reopens the category and so drops the entry behind `e`, which must not be used
  // after this branch.
  if (e->item && wall::FindElement(e->item)) {
    // The clip stands in its category row: the camera flies to it there.
    RefreshWallForClip(e->item);
  } else {
    // A text entry has no place on the wall: its own tile is shown in the middle.
    wall::WallElement alone{e->item ? e->item : e->tile.get(), 0, 0, nullptr};
    wall::FocusElement(alone);
  }
  w.zoomColumn = w.zoomRow = 0;
  w.zoomStartTick = 0;
}

// The check comes before the reopening, so a clip that is not on the wall leaves the playlist as
// it is.
void RefreshWallForClip(wall::WallItem* clip) {
  auto onWall = [&](const wall::WallElement& e) { return e.refers == clip || e.item == clip; };
  if (!clip || std::none_of(wall::Wall().list.begin(), wall::Wall().list.end(), onWall)) return;
  // The playlist's entries go first: the element is looked up once they are gone.
  ReopenCategoryViews(clip);
  for (wall::WallElement& e : wall::Wall().list) {
    if (!onWall(e)) continue;
    // Marked as referring to the clip, the element is focused where the clip stands instead of
    // being moved to the middle of the view.
    e.refers = clip;
    e.isNew = 1;
    wall::FocusElement(e);
    return;
  }
}

// Categories come first, since AddStoredClip refuses a clip whose category does not exist yet.
// Clips keep the index from the file, which fits only if the category list was empty before.
void LoadFavourites(const v2::Favourites& fav) {
  for (const v2::CategoryRecord& r : fav.categories) {
    int c = NewCategory(r.name, r.lastFlag, r.fixed);
    // The first fixed category becomes the download category, unless one is already set.
    if (r.fixed && DownloadCategory() < 0) DownloadCategory() = c;
  }
  for (const v2::ClipItem& s : fav.clips) AddStoredClip(s);
  // NewCategory drew the captions before the clips were there, so they are drawn again with the
  // final counts.
  for (size_t i = 0; i < Categories().size(); ++i) DrawCategoryCaption(int(i));
}

// Unlike the other adding functions this one redraws no caption and does not rebuild the wall
// list; that is left to the caller.
wall::WallItem* AddStoredClip(const v2::ClipItem& s) {
  if (!ValidCategory(s.category)) return nullptr;
  wall::WallItem* clip = NewClipIn(s.category);
  clip->stored = s;
  // The assignment above brought in the status from the file, so the new status has to be set
  // again.
  clip->stored.status = v2::kClipStatusNew;
  clip->pageUrl = s.pageUrl;
  clip->info.title = s.title;
  clip->preview.url = s.previewUrl;
  clip->portal = s.portal;
  if (const v2::PortalHostRecord* p = v2::PortalById(s.portal)) clip->portalKey = p->fileName;
  PlaceClip(clip, s.category, true);
  return clip;
}

v2::Favourites SaveFavourites() {
  v2::Favourites fav;
  for (const Category& c : Categories()) fav.categories.push_back(c.record);
  for (const auto& up : wall::Clips()) {
    const wall::WallItem& clip = *up;
    // Starts from the stored record to keep fields that have no live counterpart, then overwrites
    // those the item may have changed since loading.
    v2::ClipItem s = clip.stored;
    s.pageUrl = clip.pageUrl;
    s.title = clip.info.title;
    {
      std::lock_guard<std::mutex> lock(v2::PreviewMutex());
      s.previewUrl = clip.preview.url;
    }
    s.category = clip.category;
    s.portal = clip.portal;
    fav.clips.push_back(std::move(s));
  }
  return fav;
}

void ResetCategories() {
  for (Category& c : Categories()) {
    if (c.caption3d) screen::FreeSprite3D(c.caption3d);
    if (c.captionSprite) screen::FreeSprite(c.captionSprite);
  }
  Categories().clear();
  wall::Wall().categoryLabels.clear();
  DownloadCategory() = -1;
  PlaylistCategory() = -1;
  wall::FreeItemImages();
  // Cleared last, because dropping the entries above sets it to true.
  PlaylistRedraw() = false;
}

}  // namespace tabs
