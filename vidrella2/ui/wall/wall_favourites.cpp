/*
 * Carries out the "My Videos" commands by moving records between the live lists and the core's
 * file code. DispatchMyVideosCommand picks the action, and those that change the lists end in
 * SaveMyVideos, which writes a snapshot taken by SaveFavourites. LoadMyVideos comes first and
 * fills the lists; what it has to say about kept files waits in g_keptRecords until
 * TellKeptFavourites. Categories, clips and wall state are shared globals, so an index or snapshot
 * holds only until the lists change.
 */
#include "vidrella2/ui/wall/wall_favourites.h"

#include <cstdio>
#include <mutex>

#include "platform/gfx/draw.h"
#include "platform/gfx/images.h"
#include "platform/gui/gui.h"
#include "platform/gui/xwin.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/favourites_file.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/start_pieces.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/ui/wall/tabs_categories.h"
#include "vidrella2/ui/wall/wall_model.h"
#include "vidrella2/ui/frame/window_utils.h"

namespace tabs {

namespace {

Text DownloadName() { return LangText("VDL_Downloads", u"Downloads"); }

// The sign is tested before the cast, because -1 from FindCategory would turn into a huge unsigned
// number.
bool ValidCategory(int c) { return c >= 0 && size_t(c) < Categories().size(); }

// The download category must exist before anything is handed to it: a list that somehow
// lost it gets it back as the file reader would create it.
int EnsureDownloadCategory() {
  // DownloadCategory() hands out a reference, so the assignment stores the new index for everyone
  // who asks later.
  if (!ValidCategory(DownloadCategory())) DownloadCategory() = NewCategory(DownloadName(), Categories().empty(), 1);
  return DownloadCategory();
}

// ---- The export's progress window --------------------------------------------------------

constexpr int kProgressWidth = 250, kProgressHeight = 25;

// The destructor closes the window before freeing the image it shows, on every way out of the
// scope. A copy would free both twice, so it is passed by reference.
struct ProgressWindow {
  int window = 0;
  int image = 0;
  ~ProgressWindow() {
    if (window) gui::CloseWindow(window);
    if (image) gfx::FreeImage(image);
  }
};

void ShowExportProgress(ProgressWindow& p, View text) {
  if (!p.window) return;
  // The image is made at the first text and reused for later ones.
  if (!p.image) p.image = gfx::CreateImage(gfx::kAny, kProgressWidth, kProgressHeight);
  if (p.image && gfx::StartDrawing(gfx::ImageOutput(p.image))) {
    gfx::Box(0, 0, kProgressWidth, kProgressHeight, gfx::Rgb(40, 40, 40));
    gfx::DrawingMode(gfx::kModeTransparent);
    int x = (kProgressWidth - gfx::TextWidth(text)) / 2;
    int y = (kProgressHeight - gfx::TextHeight(text)) / 2;
    // Text wider than the window starts at 2 rather than off the left edge: a width of 260 in 250
    // would give -5 and hide the beginning.
    gfx::DrawText(x > 2 ? x : 2, y, text, gfx::Rgb(255, 255, 255));
    gfx::StopDrawing();
    // The image is set again after each drawing, so the window takes up the new text.
    gui::SetWindowBackground(p.window, p.image, false);
  }
  // Let the window repaint; the events stay queued for the video manager's own loop.
  v2::ProcessPendingEvents(20);
}

void CategoryChanged(int c) {
  DrawCategoryCaption(c);
  wall::RebuildWallList();
  wall::Wall().redraw = 1;
}

}  // namespace

v2::playlist::GrabberQuery ProgramGrabber() {
  v2::ProcessState& s = v2::State();
  // The cast is unchecked: the function type must match what the library exports under this name,
  // or the call goes wrong at run time.
  auto fn = reinterpret_cast<SnitvaneGetMovieFLVQualityFn>(sys::LibrarySymbol(s.grabberLibrary, "GetMovieFLVQuality"));
  return v2::playlist::GrabberQueryFor(fn, s.browserSession);
}

std::vector<Text> CategoryNames() {
  std::vector<Text> names;
  for (const Category& c : Categories()) names.push_back(c.record.name);
  return names;
}

int FindCategory(View name) {
  // The exact pass covers the whole list before trimming is tried. With "Music " at 0 and "Music"
  // at 1, asking for "Music" gives 1, while " Music" matches only when trimmed and gives 0. Of
  // equal names the first wins.
  const auto& cats = Categories();
  for (size_t i = 0; i < cats.size(); ++i)
    if (cats[i].record.name == name) return int(i);
  Text trimmed = txt::Trim(name);
  for (size_t i = 0; i < cats.size(); ++i)
    if (txt::Trim(cats[i].record.name) == trimmed) return int(i);
  return -1;
}

namespace {

// The user hears of a failing folder once a run, not at every change.
bool g_toldSaveFailed = false;
// Words about kept files wait in `g_keptRecords` until the start is over; later ones go at once.
std::vector<Text> g_keptRecords;
bool g_startTold = false;

// The record is queued even when it can go at once, so one loop sends everything in the order it
// arose.
void TellKept(Text record) {
  g_keptRecords.push_back(std::move(record));
  if (!g_startTold) return;
  for (const Text& r : g_keptRecords) SendCommand(r, 1);
  g_keptRecords.clear();
}

}  // namespace

void LoadMyVideos(const Text& folder) {
  v2::favourites::ParseOutcome outcome;
  // The inner call reads the file, the outer one fills the lists. The import further down takes
  // its snapshot from these lists, so it must stay after this step.
  LoadFavourites(v2::favourites::LoadFavourites(folder, DownloadName(), &outcome));
  if (!outcome.keptCopy.empty())
    TellKept(v2::CommandRecordText(u"filekept", {outcome.keptCopy, outcome.setAside ? u"1" : u"0"}));
  EnsureDownloadCategory();
  wall::RebuildWallList();
  ImportDownloads(folder);
}

void TellKeptFavourites() {
  // Setting the flag first switches TellKept to sending at once. The queue is emptied after
  // sending, so a second call repeats nothing.
  g_startTold = true;
  for (const Text& r : g_keptRecords) SendCommand(r, 1);
  g_keptRecords.clear();
}

bool SaveMyVideos(const Text& folder) {
  const bool saved = v2::favourites::SaveFavourites(folder, SaveFavourites());
  v2::TestDumpLine("vm.log", saved ? u"favourites saved" : u"favourites unsaved");
  if (!saved) {
    std::fprintf(stderr, "vidrella: favoriten.dat could not be written in %s\n", txt::N(folder).c_str());
    if (!g_toldSaveFailed && !xwin::DisplayLost()) SendCommand(v2::CommandRecordText(u"savefailed", {folder}), 1);
    // The flag is set even when the display is lost and no command went out, and a later
    // successful save does not reset it.
    g_toldSaveFailed = true;
  }
  return saved;
}

int ImportDownloads(const Text& folder) {
  EnsureDownloadCategory();
  // The core saves this snapshot, so it must hold all current clips; any missing from it would
  // vanish from the file.
  v2::Favourites f = SaveFavourites();
  size_t before = f.clips.size();
  // The core reads the hand-over, saves the favourites with the new clips and deletes it; the
  // clips it appended are the ones the lists still lack.
  Text setAside;
  int added = v2::favourites::ImportDownloadFavourites(folder, f, DownloadName(), &setAside);
  if (!setAside.empty()) TellKept(v2::CommandRecordText(u"filekept", {setAside, u"2"}));
  // Only the appended tail is copied: with 40 clips before and 43 after, indexes 40 to 42 go into
  // the lists. Starting lower would enter clips twice.
  for (size_t i = before; i < f.clips.size(); ++i) {
    const v2::ClipItem& s = f.clips[i];
    // The entry may come back null, so the local file is set only on a clip that was really made.
    if (wall::WallItem* clip = AddDownloadEntry(s.title, s.pageUrl, s.previewUrl)) clip->stored.localFile = s.localFile;
  }
  return added;
}

int ImportPlaylist(View path, v2::playlist::ImportOptions options, int* leftOut) {
  // The options came by value, so filling in defaults leaves the caller's copy alone; values the
  // caller did set are kept.
  if (options.defaultTitle.empty()) options.defaultTitle = LangText("VDL_Unnamed", u"(Unnamed)");
  if (options.watchHost.empty()) options.watchHost = v2::playlist::WatchSiteHost();
  if (!options.findPortal) options.findPortal = [](View url) { return FindPluginForUrl(Text(url), nullptr); };
  std::vector<v2::CategoryRecord> records;
  for (const Category& c : Categories()) records.push_back(c.record);
  v2::playlist::ImportResult imported = v2::playlist::ImportPlaylistFile(path, records, options);
  // The count is handed over before the success test, so the caller receives it for a failed
  // import too.
  if (leftOut) *leftOut = imported.leftOut;
  if (!imported.ok) return -1;
  // The category is made only once the file has been read, so a failed import leaves the lists
  // unchanged. Each clip then gets the new index in place of whatever it carried.
  int c = NewCategory(imported.categoryName, 1, 0);
  for (v2::ClipItem& s : imported.clips) {
    s.category = c;
    AddStoredClip(s);
  }
  CategoryChanged(c);
  return c;
}

bool ExportCategory(int category, View path, const v2::playlist::GrabberQuery& grabber,
                    const v2::playlist::ProgressText& progress) {
  if (!ValidCategory(category)) return false;
  // The export works on this copy and writes what it finds into it; the live clips are updated
  // afterwards, even when the export failed.
  v2::Favourites f = SaveFavourites();
  bool ok = v2::playlist::ExportPlaylistFile(path, f.clips, category, grabber, progress, v2::kProductName,
                                             v2::kVersionText);
  // SaveFavourites lists the clips in the wall's order: what the export learned goes back.
  size_t i = 0;
  for (const auto& up : wall::Clips()) {
    if (i >= f.clips.size()) break;
    // The index moves on for every clip, before the category test, or the two lists would drift
    // apart. With clips in categories 0, 1, 1 and category 1 exported, live clips 1 and 2 pair
    // with copies 1 and 2.
    const v2::ClipItem& s = f.clips[i++];
    if (up->category != category) continue;
    up->stored.mediaUrl = s.mediaUrl;
    up->stored.locked = s.locked;
    // A title the clip already has is kept; only an empty one is filled.
    if (up->info.title.empty()) up->info.title = s.title;
  }
  return ok;
}

void ImportPlaylistWithRequester(const Text& folder) {
  Text path = gui::OpenFileRequester(LangText("VDL_Load_Category", u"Load Category"), u"",
                                     u"*.m3u|*.m3u|*.pls|*.pls|*.muziic|*.muziic");
  if (path.empty()) return;
  int leftOut = 0;
  // Empty options are enough, since ImportPlaylist fills in title, host and portal search itself.
  const int c = ImportPlaylist(path, {}, &leftOut);
  // The main process tells the user of a file it could not read, and of entries left out.
  if (c < 0 || leftOut > 0)
    SendCommand(v2::CommandRecordText(u"playlistread", {path, c < 0 ? Text(u"-1") : txt::Str(leftOut)}), 1);
  if (c < 0) return;
  // An import with entries left out still counts: its category is saved, and the main process gets
  // the new list of names.
  SaveMyVideos(folder);
  v2::SendCategoryList(CategoryNames());
}

void DisableProgramWindows(bool disable, int window) {
  // The main window, another process's, is disabled by its own dispatcher.
  SendCommand(u"enablewindow" + Text(1, v2::kWordSeparator) + (disable ? u"0" : u"1"), 1);
  if (!window) return;
  gui::DisableWindow(window, disable);
  if (disable) gui::SetActiveWindow(window);
}

void ExportCategoryWithRequester(const Text& folder, int category, int window) {
  // The index is checked before the windows are disabled, so this early return cannot leave them
  // locked.
  if (!ValidCategory(category)) return;
  DisableProgramWindows(true, window);
  Text path = gui::SaveFileRequester(LangText("VDL_Save_Category", u"Save Category"),
                                     v2::playlist::DefaultExportName(Categories()[size_t(category)].record.name),
                                     u"*.m3u|*.m3u");
  // An empty path means no file was chosen; the work is skipped but the windows are still enabled
  // at the end.
  if (!path.empty()) {
    path = v2::playlist::WithM3uExtension(path);
    // The former cursor is remembered, so the one in use before the export comes back, whatever it
    // was.
    int cursor = window ? gui::GetWindowCursor(window) : 0;
    if (window) gui::SetWindowCursor(window, gui::kCursorWait);
    {
      // The inner block ends the progress window's life before the cursor is restored and the
      // lists are saved. The callback holds p by reference, so it must not be called after the
      // block.
      ProgressWindow p;
      p.window = gui::OpenWindow(gui::kAny, 0, 0, kProgressWidth, kProgressHeight, u"Info",
                                 gui::kWindowBorderless | gui::kWindowScreenCentred | gui::kWindowNoTaskbar);
      ExportCategory(category, path, ProgramGrabber(), [&p](View text) { ShowExportProgress(p, text); });
    }
    if (window) gui::SetWindowCursor(window, cursor);
    // Media addresses found on the way are worth keeping.
    SaveMyVideos(folder);
  }
  DisableProgramWindows(false, window);
}

// True means the word was recognised, not that the action succeeded: a refused rename or a
// cancelled requester gives true as well.
bool DispatchMyVideosCommand(const Text& folder, View word, View argument, int window) {
  const Text fs(1, v2::kFieldSeparator);
  // Fields count from 1 and come back trimmed.
  auto field = [&](int n) { return txt::Trim(txt::StringField(argument, n, fs)); };
  if (word == u"checkdownloadfavs") {
    ImportDownloads(folder);
  } else if (word == u"loadcategory") {
    ImportPlaylistWithRequester(folder);
  } else if (word == u"savecategory") {
    ExportCategoryWithRequester(folder, FindCategory(argument), window);
  } else if (word == u"newcategory") {
    Text name = txt::Trim(ChannelSafe(argument));
    // A name with nothing left after cleaning creates no category, yet the word counts as handled.
    if (name.empty()) return true;
    NewCategory(v2::playlist::UniqueCategoryName(name, CategoryNames()), 1, 0);
    wall::Wall().redraw = 1;
    SaveMyVideos(folder);
  } else if (word == u"renamecategory") {
    // The old name is in field 2 and the new one in field 1.
    int c = FindCategory(field(2));
    Text name = ChannelSafe(field(1));
    // The download category keeps its name; an empty name would leave a row without a label.
    if (!ValidCategory(c) || Categories()[size_t(c)].record.fixed || name.empty()) return true;
    Category& cat = Categories()[size_t(c)];
    cat.record.name = name;
    // The width held for the old name is discarded before the caption is drawn again.
    cat.nameWidth = -1;
    DrawCategoryCaption(c);
    SaveMyVideos(folder);
  } else if (word == u"deletecategory") {
    // An unknown name passes -1 on to DeleteCategory; the file is written only when that reports a
    // deletion.
    if (DeleteCategory(FindCategory(argument))) SaveMyVideos(folder);
  } else if (word == u"adddownload") {
    // The download category is made sure of first, since the new entry goes into it.
    EnsureDownloadCategory();
    // Every sender puts the address first, then the title and the preview address.
    if (AddDownloadEntry(field(2), field(1), field(3))) SaveMyVideos(folder);
  } else if (word == u"addcurrentplaylist") {
    AddPlaylistToMyVideos(field(1));
    wall::Wall().redraw = 1;
    SaveMyVideos(folder);
  } else if (word == u"playvideo") {
    // Nothing is saved for this word, unlike the ones that change the lists.
    ResetWallTiles(argument);
  } else if (word == u"addtocategory") {
    int c = FindCategory(argument);
    if (ValidCategory(c) && AddToCategory(c, wall::Wall().focused, true)) SaveMyVideos(folder);
  } else {
    // False tells the caller that the word is free for another dispatcher.
    return false;
  }
  return true;
}

}  // namespace tabs
