/*
 * Keeps categories and playlist entries in one shared state, which owns both; everything else,
 * entries included, refers to them by plain pointer. Loading fills that state from the records of
 * the shared file reader, and saving turns it back into such records. Functions that change the
 * lists finish through PlaylistChanged or RedrawCategoryList, which set the changed flag and call
 * the windows' hooks where these are set. Deleting a category only marks its entries as removed,
 * so code that walks the entries has to skip those. The last two functions work out the scrolling
 * of the category list from their arguments alone.
 */
#include "vidrella1/core/favourites.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella2/core/favourites_file.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/playlist_files.h"

namespace v1 {

namespace {

using CategoryIt = std::list<std::unique_ptr<FavouriteCategory>>::iterator;

// Compares addresses, not names. Null or a category no longer in the list gives end(), which
// callers must test before using the result.
CategoryIt FindCategory(const FavouriteCategory* category) {
  auto& list = Favs().categories;
  return std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == category; });
}

// Appends behind whatever is there, the download category included, so a caller adding an ordinary
// category has to call ReorderCategories afterwards. The returned pointer stays good through
// reordering, because only the owning pointers move, and ends with the category's removal from the
// list.
FavouriteCategory* AppendCategory(View name, int32_t download) {
  auto c = std::make_unique<FavouriteCategory>();
  c->name = Text(name);
  c->isDownloadCategory = download;
  FavouriteCategory* raw = c.get();
  Favs().categories.push_back(std::move(c));
  return raw;
}

// Sets the three plug-in fields together so they cannot disagree; a null portal clears them.
void SetPlugin(FavouriteEntry& e, Portal* portal) {
  e.portal = portal;
  e.pluginName = portal ? portal->host.fileName : Text();
  e.pluginKnown = portal ? 1 : 0;
}

void CountEntries() { Favs().entryCount = static_cast<int32_t>(Favs().entries.size()); }

// The new entry becomes its category's current one, and the playlist's when it is shown.
void MakeCurrent(FavouriteEntry* e) {
  FavouritesState& f = Favs();
  // A category that is not shown only remembers the entry; SelectCategory makes it the playlist's
  // current one when that category is opened.
  e->category->currentEntry = e;
  if (e->category == f.currentCategory) f.currentEntry = e;
}

// The category list and the menus that name the categories follow every change of the list.
void RebuildMenus() {
  RedrawCategoryList();
  if (Favs().rebuildMenus) Favs().rebuildMenus();
}

// Exchanges the owning pointers inside the two list nodes, so pointers to either category, such as
// the current one, still mean the same category afterwards.
void Swap(CategoryIt a, CategoryIt b) {
  std::iter_swap(a, b);
  PlaylistChanged();
  RebuildMenus();
}

// Has to run before a category is destroyed, since the category holds only the numbers of its
// image and gadget. Both are set to 0 at the end, which makes a second call harmless.
void FreeRow(FavouriteCategory& c) {
  if (c.rowImage && gfx::IsImage(c.rowImage)) gfx::FreeImage(c.rowImage);
  if (c.rowGadget && gui::Initialised() && gui::IsGadget(c.rowGadget)) gui::FreeGadget(c.rowGadget);
  c.rowImage = c.rowGadget = 0;
}

// Whether the favourites file keeps the entry.
bool Storable(const FavouriteEntry& e) { return !e.removed && e.status.load() != kSourceRemoved; }

}  // namespace

// Created at the first call and never deleted, so code that runs while static objects are being
// destroyed can still reach it.
FavouritesState& Favs() {
  static FavouritesState* f = new FavouritesState();  // lives as long as the program state
  return *f;
}

// Call this after the current entry and the lists are in their final state: the previous and next
// flags are worked out here from both.
void PlaylistChanged() {
  Favs().playlistRedraw = 1;
  Favs().changed = true;
  if (Favs().refreshPlaylistView) Favs().refreshPlaylistView();
  UpdatePlaylistPrevNext();
}

void RedrawCategoryList() {
  Favs().changed = true;
  if (Favs().redrawCategoryList) Favs().redrawCategoryList();
}

void LoadFavourites() {
  Program& p = P();
  FavouritesState& f = Favs();
  // Entries go before the categories they point to, and each category's row is freed while its
  // numbers are still known.
  f.entries.clear();
  for (auto& c : f.categories) FreeRow(*c);
  f.categories.clear();
  f.currentEntry = nullptr;
  f.downloadCategory = nullptr;
  const Text path = p.dataFolder + u"favoriten.dat";
  // A missing file is handed to the import library by the shared reader; an empty one is too.
  if (sys::FileSize(path) == 0) {
    sys::Library lib = sys::OpenLibrary(p.programFolder + u"plugins/brimtal.dll");
    sys::CallByName<int32_t>(lib, "ConvertFavoriteData");
  }
  v2::favourites::ParseOutcome outcome;
  v2::Favourites file = v2::favourites::LoadFavourites(p.dataFolder, T("VDL_Downloads"), &outcome);
  if (!outcome.keptCopy.empty())
    f.notices.push_back(v2::lang::NoticeText(outcome.setAside ? "VDL_Data_Set_Aside" : "VDL_Data_Copied",
                                             {{u"<file>", outcome.keptCopy}}));

  // Holds the categories in file order, which is what a clip's category number counts in, from 0.
  // The list itself may get a category in front and be reordered further down, so its positions
  // cannot be used for this.
  std::vector<FavouriteCategory*> byIndex;
  for (const v2::CategoryRecord& c : file.categories) {
    FavouriteCategory* cat = AppendCategory(c.fixed ? T("VDL_Downloads") : c.name, c.fixed);
    if (c.fixed) f.downloadCategory = cat;
    byIndex.push_back(cat);
  }
  for (const v2::ClipItem& clip : file.clips) {
    auto e = std::make_unique<FavouriteEntry>();
    e->category = byIndex[static_cast<size_t>(clip.category)];
    e->pageUrl = clip.pageUrl;
    e->previewUrl = clip.previewUrl;
    e->title = clip.title;
    // Fields 4 and 5 belong to the other generation as much as to this one: kept as read.
    e->playCount = clip.infoText;
    e->number = clip.infoNumber;
    e->text = clip.extraText;
    e->value7 = clip.value7;
    e->value8 = clip.value8;
    // The file's record carries no source, so it is decided at every load: a page address that
    // names an existing file makes a local entry, anything else a web video. MarkLocalFile reads
    // the page and preview addresses, which therefore have to be set before.
    if (sys::FileExists(e->pageUrl)) MarkLocalFile(*e);
    else e->status = kSourceWeb;
    e->orderNumber = static_cast<int32_t>(f.entries.size()) + 1;
    // The first clip read becomes the playlist's current entry, and the first clip of each
    // category that category's own.
    if (!f.currentEntry) f.currentEntry = e.get();
    if (!e->category->currentEntry) e->category->currentEntry = e.get();
    f.entries.push_back(std::move(e));
  }
  // The shared reader always adds a download category; a file without any category of its
  // own still gets "My Videos" in front of it.
  const bool onlyDownloads = f.categories.size() == 1 && f.downloadCategory && !outcome.hadDownloadCategory;
  if (f.categories.empty() || onlyDownloads) {
    auto c = std::make_unique<FavouriteCategory>();
    c->name = T("VDL_Favorites");
    f.categories.push_front(std::move(c));
  }
  if (!f.downloadCategory) f.downloadCategory = AppendCategory(T("VDL_Downloads"), 1);
  ReorderCategories();
  f.currentCategory = f.categories.front().get();
  CountEntries();
  RedrawCategoryList();
  PlaylistChanged();
  // What was just read is what the file holds.
  f.changed = false;
}

// The flag is set even when no notice is added during the quit, so at most one notice comes from
// here in a run.
void TellNotSaved() {
  FavouritesState& f = Favs();
  if (!f.toldUnsaved && !P().quitState)
    f.notices.push_back(v2::lang::NoticeText("VDL_Data_Not_Saved", {{u"<file>", P().dataFolder}}));
  f.toldUnsaved = true;
}

bool SaveFavourites() {
  FavouritesState& f = Favs();
  // A failed save keeps everything in memory; the next change or the quit tries again.
  f.changed = false;
  v2::Favourites file;
  // A position in this vector is the category number written to the file: an entry of the third
  // category gets 2. It is filled in the same loop as the records so that the two cannot drift
  // apart.
  std::vector<const FavouriteCategory*> order;
  for (auto& c : f.categories) {
    v2::CategoryRecord r;
    r.name = c->name;
    r.fixed = c->isDownloadCategory;
    file.categories.push_back(r);
    order.push_back(c.get());
  }
  for (auto& e : f.entries) {
    if (!Storable(*e)) continue;
    auto at = std::find(order.begin(), order.end(), e->category);
    // An entry whose category is not in the list has no number to be stored under and is left out.
    if (at == order.end()) continue;
    v2::ClipItem clip;
    clip.category = static_cast<int>(at - order.begin());
    clip.pageUrl = e->pageUrl;
    clip.previewUrl = e->previewUrl;
    clip.title = e->title;
    clip.infoText = e->playCount;
    clip.infoNumber = e->number;
    clip.extraText = e->text;
    clip.value7 = e->value7;
    clip.value8 = e->value8;
    file.clips.push_back(std::move(clip));
  }
  const bool saved = v2::favourites::SaveFavourites(P().dataFolder, file);
  f.unsaved = !saved;
  if (!saved) {
    std::fprintf(stderr, "vidrella: favoriten.dat could not be written in %s\n", txt::N(P().dataFolder).c_str());
    TellNotSaved();
  }
  return saved;
}

FavouriteEntry* AddFavouriteEntry(FavouriteCategory* category, View title, View pageUrl, View previewUrl) {
  FavouritesState& f = Favs();
  if (!category) return nullptr;
  auto e = std::make_unique<FavouriteEntry>();
  e->category = category;
  e->title = Text(title);
  e->pageUrl = Text(pageUrl);
  e->previewUrl = Text(previewUrl);
  SetPlugin(*e, FindPluginForUrl(pageUrl));
  e->orderNumber = f.entryCount;
  e->status = kSourceWeb;
  FavouriteEntry* raw = e.get();
  f.entries.push_front(std::move(e));
  CountEntries();
  // The entry has to be current before PlaylistChanged runs, because the previous and next flags
  // are counted from the current entry.
  MakeCurrent(raw);
  PlaylistChanged();
  return raw;
}

FavouriteEntry* AddLocalFileEntry(View path, View previewUrl, FavouriteCategory* category, int atFront) {
  FavouritesState& f = Favs();
  if (!category) return nullptr;
  auto e = std::make_unique<FavouriteEntry>();
  e->category = category;
  e->previewUrl = Text(previewUrl);
  // The title is the part behind the last slash or backslash, so "C:\clips\a.flv" gives "a.flv"; a
  // path without either is used whole.
  const size_t cut = path.find_last_of(u"/\\");
  e->title = Text(cut == View::npos ? path : path.substr(cut + 1));
  e->pageUrl = Text(path);
  MarkLocalFile(*e);
  e->orderNumber = f.entryCount;
  FavouriteEntry* raw = e.get();
  if (atFront) {
    f.entries.push_front(std::move(e));
  } else {
    // Without a current entry the search ends at end() and the file goes to the end of the list.
    // In this branch the current entry stays as it is, so playback order continues from where it
    // was.
    auto at = std::find_if(f.entries.begin(), f.entries.end(), [&](auto& x) { return x.get() == f.currentEntry; });
    f.entries.insert(at == f.entries.end() ? at : std::next(at), std::move(e));
  }
  CountEntries();
  if (atFront) MakeCurrent(raw);
  PlaylistChanged();
  SaveSettings();
  return raw;
}

// Only makes the copy and updates the count. Making it current and announcing the change is left
// to the caller, as AddItemToCategory does.
FavouriteEntry* CopyItemToCategory(FavouriteCategory* category, ResultItem& item) {
  FavouritesState& f = Favs();
  if (!category) return nullptr;
  auto e = std::make_unique<FavouriteEntry>();
  e->category = category;
  e->previewUrl = item.previewUrl;
  e->title = item.title;
  e->pageUrl = item.pageUrl;
  e->mediaUrl = item.mediaUrl;
  e->text = item.text;
  if (item.portal) SetPlugin(*e, item.portal);
  // The entry keeps a picture of its own: the tile's goes when the search results are cleared.
  const int image = item.previewImage.load();
  if (item.previewState.load() == 1 && image > 0 && gfx::IsImage(image)) {
    e->previewImage = gfx::CopyImage(image, gfx::kAny);
    // A failed copy leaves the state at 0, not loaded, so the entry never claims a picture it does
    // not have.
    e->previewState = e->previewImage.load() ? 1 : 0;
  }
  e->orderNumber = f.entryCount;
  e->status = kSourceWeb;
  FavouriteEntry* raw = e.get();
  f.entries.push_front(std::move(e));
  CountEntries();
  return raw;
}

FavouriteEntry* AddItemToCategory(FavouriteCategory* category, ResultItem& item) {
  if (!category) return nullptr;
  // A negative use count is first brought to 0, so that the increment really marks the item as in
  // use while it is copied.
  if (item.busy.load() < 0) item.busy = 0;
  item.busy += 1;
  FavouriteEntry* e = CopyItemToCategory(category, item);
  item.busy -= 1;
  MakeCurrent(e);
  PlaylistChanged();
  return e;
}

// Menu id 1102 means index 2, the third category. An id below 1100 or past the last category gives
// a null category, and nothing is added.
FavouriteEntry* AddEntryToCategory(int menuId, ResultItem& item) {
  return AddItemToCategory(CategoryAt(menuId - kAddToCategoryMenuBase), item);
}

// Counts only entries of the shown category that are not removed, split by the current entry's
// place in the whole list. With a page size of 16, 16 later entries leave hasNext at 0 and 17 set
// it to 1.
void UpdatePlaylistPrevNext() {
  FavouritesState& f = Favs();
  f.hasPrevious = f.hasNext = 0;
  if (!f.currentEntry || f.entries.empty()) return;
  bool before = true;
  int after = 0;
  for (auto& e : f.entries) {
    if (e.get() == f.currentEntry) {
      before = false;
      continue;
    }
    if (e->category != f.currentCategory || e->removed) continue;
    if (before) f.hasPrevious = 1;
    else ++after;
  }
  // The forward button pages by a whole page.
  f.hasNext = after > f.playlistPageSize ? 1 : 0;
}

int CategoryListHeight() { return kCategoryRowHeight * static_cast<int>(Favs().categories.size()); }

void ReorderCategories() {
  auto& list = Favs().categories;
  // Stable: the others keep their order, every download category goes behind them.
  std::stable_partition(list.begin(), list.end(), [](auto& c) { return !c->isDownloadCategory; });
}

// Walks the list and counts the index down, so an index past the end gives null.
FavouriteCategory* CategoryAt(int index) {
  if (index < 0) return nullptr;
  for (auto& c : Favs().categories)
    if (index-- == 0) return c.get();
  return nullptr;
}

Text UniqueCategoryName(View base) {
  std::vector<Text> taken;
  for (auto& c : Favs().categories) taken.push_back(c->name);
  return v2::playlist::UniqueCategoryName(base, taken);
}

// The pointers lead into the list of entries and become invalid when LoadFavourites clears it.
std::vector<FavouriteEntry*> EntriesOf(const FavouriteCategory* category) {
  std::vector<FavouriteEntry*> out;
  for (auto& e : Favs().entries)
    if (e->category == category && !e->removed) out.push_back(e.get());
  return out;
}

void MoveCategoryUp() {
  auto it = FindCategory(Favs().currentCategory);
  if (it == Favs().categories.end() || it == Favs().categories.begin()) return;
  // The download category stays last: nothing moves below it.
  if ((*it)->isDownloadCategory) return;
  Swap(std::prev(it), it);
}

void MoveCategoryDown() {
  auto& list = Favs().categories;
  auto it = FindCategory(Favs().currentCategory);
  // The last category has nothing below it to change places with; this also stops the download
  // category, which is kept last.
  if (it == list.end() || std::next(it) == list.end()) return;
  if ((*std::next(it))->isDownloadCategory) return;
  Swap(it, std::next(it));
}

bool RenameCategory(FavouriteCategory* category, View newName) {
  if (!category || category->isDownloadCategory) return false;
  // Trimmed before the comparison, so adding only spaces around the old name counts as unchanged.
  const Text name = txt::Trim(newName);
  if (name.empty() || name == category->name) return false;
  category->name = Text();  // its own old name is free again
  category->name = UniqueCategoryName(name);
  PlaylistChanged();
  RebuildMenus();
  return true;
}

bool DeleteCategory(FavouriteCategory* category) {
  FavouritesState& f = Favs();
  auto it = FindCategory(category);
  if (it == f.categories.end() || category->isDownloadCategory) return false;
  for (auto& e : f.entries)
    if (e->category == category) {
      e->removed = 1;
      e->status = kSourceRemoved;
      // Entries stay in the list while the program runs (commands may still hold them); they
      // point at the download category so nothing refers to the deleted one.
      e->category = f.downloadCategory;
    }
  if (f.currentEntry && f.currentEntry->removed) f.currentEntry = nullptr;
  // The row has to be freed first, since erasing the node destroys the category, and the parameter
  // must not be used after that.
  FreeRow(*category);
  f.categories.erase(it);
  // Replaced even when another category was shown, which also keeps the state from pointing at the
  // one just destroyed.
  f.currentCategory = f.downloadCategory;
  f.currentEntry = f.downloadCategory ? f.downloadCategory->currentEntry : nullptr;
  // The shorter list may no longer reach the old scroll position. With 200 pixels visible, going
  // from 10 rows to 9 lowers the limit from 80 to 52; the inner max keeps the limit at 0 when all
  // rows fit.
  f.categoryScroll =
      std::clamp(f.categoryScroll, 0.0f, static_cast<float>(std::max(0, CategoryListHeight() - f.categoryListVisible)));
  PlaylistChanged();
  RebuildMenus();
  return true;
}

FavouriteCategory* NewCategory(View name) {
  // A name of nothing but spaces gets the language's text for an unnamed category, which is then
  // made unique like any other.
  const Text base = txt::Trim(name).empty() ? T("VDL_Unnamed") : txt::Trim(name);
  FavouriteCategory* c = AppendCategory(UniqueCategoryName(base), 0);
  ReorderCategories();
  PlaylistChanged();
  RebuildMenus();
  return c;
}

void SelectCategory(FavouriteCategory* category) {
  FavouritesState& f = Favs();
  if (!category || category == f.currentCategory) return;
  // The category being left has to store its current entry before the switch overwrites it, or
  // coming back would restore an older one.
  if (f.currentCategory) f.currentCategory->currentEntry = f.currentEntry;
  f.currentCategory = category;
  f.currentEntry = category->currentEntry;
  RedrawCategoryList();
  PlaylistChanged();
}

void MarkLocalFile(FavouriteEntry& e) {
  e.isLocalFile = 1;
  e.pluginKnown = 1;
  e.mediaUrl = e.pageUrl;
  // A blank preview address gives -1, no picture; otherwise 0 marks a picture still to be loaded.
  e.previewState = txt::Trim(e.previewUrl).empty() ? -1 : 0;
  e.status = kSourceLocal;
}

void ForgetMediaUrlsOf(const Portal* portal) {
  for (auto& e : Favs().entries)
    if (portal && e->portal == portal) e->mediaUrl.clear();
}

// The full name may be exactly as wide as the limit, the shortened one must be narrower. At 10
// pixels a character and a limit of 70, "Holidays" (80) becomes "Hol..." (60), since "Holi..." is
// exactly 70. If nothing fits, "..." alone is returned, even when that is too wide.
Text ShortenCategoryName(View name, int limit, const std::function<int(View)>& width) {
  Text rest(name);
  if (width(rest) <= limit) return rest;
  while (!rest.empty()) {
    rest.pop_back();
    rest = txt::Trim(rest);
    if (width(rest + u"...") < limit) break;
  }
  return rest + u"...";
}

// With k = 1, a distance of 40 gives 0, 39 gives 0.2, and from 38 inwards the cap of 0.3 applies,
// so the speed rises only over the zone's outermost two pixels.
float CategoryScrollSpeed(int distance, double k) {
  const double speed = (40 - distance) * 0.2 * k;
  return static_cast<float>(std::min(speed, 0.3 * k));
}

float ScrollCategoryList(float scroll, int listHeight, int visible, int windowHeight, int mouseY, bool mouseInColumn,
                         double k) {
  if (!mouseInColumn) return scroll;
  if (scroll > 0 && listHeight > visible && mouseY >= 0 && mouseY <= 40)
    return std::max(0.0f, scroll - CategoryScrollSpeed(mouseY, k));
  // The bottom zone measures the distance from the lower edge and stops at listHeight - visible.
  // For 280 pixels of rows, 200 visible and k = 1, a scroll of 79.9 ends at 80 rather than 80.2.
  if (listHeight - scroll > visible && mouseY >= windowHeight - 40 && mouseY <= windowHeight)
    return std::min(static_cast<float>(listHeight - visible), scroll + CategoryScrollSpeed(windowHeight - mouseY, k));
  return scroll;
}

}  // namespace v1
