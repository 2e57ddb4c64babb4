/*
 * Writes a favourites category out as an M3U file and reads playlist files in as new categories.
 * Export copies the entries into a clip list, has the encoder complete it through the grabber,
 * copies the findings back by position and then writes the file. Import parses the whole file
 * before it touches the favourites, so a refused format changes nothing but the notices; then it
 * makes the category, adds one entry per clip and refreshes the count and the lists.
 */
#include "vidrella1/core/playlists.h"

#include <algorithm>

#include "platform/gui/gui.h"
#include "vidrella1/core/event_queue.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/core/settings_files.h"

namespace v1 {

namespace {

// 32 times 2^20, or 33,554,432 bytes: the most that an import asks to read from a file.
constexpr size_t kPlaylistLimit = 32u << 20;

// The window stays responsive while the grabber is asked: its events wait in the queue for
// the next pass of the main loop.
void KeepResponsive() {
  if (!gui::Initialised()) return;
  // Bounded, so that a steady stream of events cannot hold up the export.
  for (int i = 0; i < 1000; ++i) {
    const int event = gui::WindowEvent();
    if (event == 0) break;
    QueueWindowEvent(event);
  }
  if (P().mainWindow) gui::SetWindowCursor(P().mainWindow, gui::kCursorWait);
}

// Disables the main window for as long as the object lives and restores it on every way out. The
// window is noted once, so the same one is enabled again; 0 makes both ends do nothing.
struct BusyWindow {
  int window = gui::Initialised() ? P().mainWindow : 0;
  BusyWindow() {
    if (!window) return;
    gui::DisableWindow(window, true);
    gui::SetWindowCursor(window, gui::kCursorWait);
  }
  ~BusyWindow() {
    if (!window) return;
    gui::SetWindowCursor(window, gui::kCursorDefault);
    gui::DisableWindow(window, false);
  }
};

}  // namespace

bool WritePlaylistM3U(FavouriteCategory* category, View path) {
  if (!category || txt::Trim(path).empty()) return false;
  const Text file = v2::playlist::WithM3uExtension(path);
  BusyWindow busy;
  // Removed entries are left out, as the favourites file leaves them out.
  std::vector<FavouriteEntry*> entries = EntriesOf(category);
  v2::ClipList clips;
  for (FavouriteEntry* e : entries) {
    v2::ClipItem c;
    c.category = 0;
    c.pageUrl = e->pageUrl;
    c.previewUrl = e->previewUrl;
    c.title = e->title;
    // An address of blanks only counts as missing, so that the encoder sees an empty one.
    c.mediaUrl = txt::Trim(e->mediaUrl).empty() ? Text() : e->mediaUrl;
    c.localFile = e->isLocalFile;
    c.locked = e->locked.load();
    clips.push_back(std::move(c));
  }
  const v2::playlist::GrabberQuery ask = v2::playlist::GrabberQueryFor(P().getMovieFLVQuality, P().session);
  const v2::playlist::GrabberQuery grabber = [&](const v2::ClipItem& clip) {
    Text answer = ask(clip);
    // Events are only queued here, not handled, so no handler can remove an entry while the
    // pointers in the list are in use.
    KeepResponsive();
    return answer;
  };
  const std::string bytes = v2::playlist::EncodeM3U(clips, 0, grabber, nullptr, kProductLine, u"");
  // What the grabber found stays in the entries and reaches the favourites file.
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entry i belongs to clip i, as the loop above adds one clip per entry without skipping. The
    // findings are kept even if the write below fails.
    entries[i]->mediaUrl = clips[i].mediaUrl;
    if (!clips[i].title.empty()) entries[i]->title = clips[i].title;
    entries[i]->locked = clips[i].locked;
  }
  return sys::WriteFileAtomic(file, bytes);
}

void ExportPlaylistM3U(FavouriteCategory* category) {
  if (!category) return;
  const Text pattern = T("VDL_Playlist") + u" (*.m3u)|*.m3u";
  const Text chosen = gui::SaveFileRequester(T("VDL_Save_Category"), v2::playlist::DefaultExportName(category->name), pattern);
  if (chosen.empty()) return;
  WritePlaylistM3U(category, chosen);
}

// "C:\lists\Rock.M3U" gives "Rock". Both endings are four characters long; another one, as in
// "mix.muziic", stays in the name.
Text PlaylistCategoryName(View path) {
  const size_t cut = path.find_last_of(u"/\\");
  Text name(cut == View::npos ? path : path.substr(cut + 1));
  if (txt::EndsWith(txt::LCase(name), u".m3u") || txt::EndsWith(txt::LCase(name), u".pls")) name.resize(name.size() - 4);
  return name.empty() ? T("VDL_Unnamed") : name;
}

FavouriteCategory* ImportPlaylistPath(View path) {
  FavouritesState& f = Favs();
  bool opened = false;
  // The flag tells a file that could not be opened, which still gets an empty category, from one
  // that was read but not recognised.
  const std::string bytes = v2::settings::ReadFileHead(path, kPlaylistLimit, nullptr, &opened);
  v2::playlist::ImportOptions options;
  options.defaultTitle = T("VDL_Unnamed");
  options.watchHost = v2::playlist::WatchSiteHost();
  const v2::playlist::ParsedPlaylist parsed = v2::playlist::ParsePlaylist(bytes, path, options);
  // A file that is there but no playlist this reader knows makes no category.
  if (opened && parsed.format == v2::playlist::PlaylistFormat::kUnknown) {
    f.notices.push_back(v2::lang::NoticeText("VDL_Playlist_Unknown_Format", {{u"<file>", path}}));
    return nullptr;
  }
  if (parsed.leftOut > 0)
    f.notices.push_back(v2::lang::EntriesLeftOutText(parsed.leftOut));

  // The old category must remember its current entry before the selection moves to the new one.
  if (f.currentCategory) f.currentCategory->currentEntry = f.currentEntry;
  FavouriteCategory* category = NewCategory(PlaylistCategoryName(path));
  f.currentCategory = category;
  // Scrolls to the end of the list: a height of 900 with 400 visible gives 500, and a list that
  // fits gives 0. It is worked out after the category is added, so that its row counts.
  f.categoryScroll = static_cast<float>(std::max(0, CategoryListHeight() - f.categoryListVisible));
  f.currentEntry = nullptr;
  RedrawCategoryList();
  PlaylistChanged();
  if (!opened) return category;
  std::vector<v2::ClipItem> clips = parsed.clips;
  for (v2::ClipItem& c : clips) {
    auto e = std::make_unique<FavouriteEntry>();
    e->category = category;
    e->title = c.title;
    e->pageUrl = c.pageUrl;
    e->previewUrl = c.previewUrl;
    e->mediaUrl = c.mediaUrl;
    // A clip the playlist does not mark as local still becomes a local file if its page address
    // names a file on this disk.
    if (c.localFile || sys::FileExists(c.pageUrl)) {
      MarkLocalFile(*e);
    } else {
      Portal* portal = FindPluginForUrl(e->pageUrl);
      e->portal = portal;
      e->pluginName = portal ? portal->host.fileName : Text(u"yorvane.dll");
      e->pluginKnown = portal ? 1 : 0;
      // A stream address equal to the page is no stream; once cleared, it counts as missing and a
      // later export looks it up.
      if (e->mediaUrl == e->pageUrl) e->mediaUrl.clear();
      e->status = kSourceWeb;
    }
    // Taken before the entry is added, so with 12 entries present the new one gets number 12.
    e->orderNumber = static_cast<int32_t>(f.entries.size());
    if (!f.currentEntry) f.currentEntry = e.get();
    if (!category->currentEntry) category->currentEntry = e.get();
    f.entries.push_back(std::move(e));
  }
  f.entryCount = static_cast<int32_t>(f.entries.size());
  PlaylistChanged();
  return category;
}

FavouriteCategory* ImportPlaylistFile() {
  // Titled with the button that opened it: an untitled requester leaves the user guessing what
  // the chosen file becomes.
  const Text chosen = gui::OpenFileRequester(T("VDL_Load_Category"), u"", u"*.m3u|*.m3u|*.pls|*.pls|*.muziic|*.muziic");
  if (chosen.empty()) return nullptr;
  return ImportPlaylistPath(chosen);
}

}  // namespace v1
