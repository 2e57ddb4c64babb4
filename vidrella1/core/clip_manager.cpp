/*
 * Links the program with its helper programs: the download manager, the converter and the media
 * player. Commands go out to the download manager as records over the command channel, and
 * SendDownloadCommand remembers each download sent. When files come back, ImportDownloadFavourites
 * enters them in the download category and uses that memory to tie each file to its page address,
 * which FindDownloadedFile later answers from. The converter is looked up anew for each file, and
 * files wait in a queue while the offer to install it is open. All this state lives in the one
 * ClipManagerState.
 */
#include "vidrella1/core/clip_manager.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/gui/gui.h"
#include "platform/gui/read_mark.h"
#include "platform/gui/xwin.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/play_requests.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/settings_files.h"

namespace v1 {

namespace {

constexpr char16_t kConverterDefault[] = u"C:\\Program Files\\Tessaro\\Tessaro Convelle\\Convelle.exe";
constexpr char16_t kConverterKey[] = u"SOFTWARE\\tessaro\\Tessaro Convelle";
constexpr size_t kSentDownloadsKept = 1000;

// Keeps the separator: "C:\Player\p.exe" gives "C:\Player\". A bare file name gives an empty text.
Text FolderOf(View path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == View::npos ? Text() : Text(path.substr(0, slash + 1));
}

void StartConverter(const std::vector<Text>& args) {
  sys::Process p = sys::Spawn(ClipManager().converterPath, args);
  if (p.pid < 0) std::fprintf(stderr, "vidrella: the converter could not be started\n");
  sys::CloseProcess(p);
}

}  // namespace

ClipManagerState& ClipManager() {
  static ClipManagerState s = [] {
    ClipManagerState c;
    c.ask = [](View title, View text) {
      return gui::MessageRequester(title, text, gui::kRequesterYesNo | gui::kIconQuestion);
    };
    return c;
  }();
  return s;
}

void SendLanguageTexts() {
  v2::SendClipManagerCommand(v2::ClipManagerLanguageRecord(v2::lang::DownloadManagerTexts(), P().uiLanguageCode));
}

void SendClipManagerState() {
  v2::SendClipManagerCommand(v2::CommandRecordText(u"setskin", {u"v1", P().settings.skinVariant}));
}

void SendDownloadCommand(View pageUrl, View title, View previewUrl) {
  v2::SendClipManagerCommand(v2::ClipManagerDownloadRecord(pageUrl, title, previewUrl));
  // ImportDownloadFavourites needs this list to find the page address of a file that comes back;
  // at the limit the oldest entry goes.
  auto& sent = ClipManager().sentDownloads;
  // Bounded: a long session's downloads must not pile up here.
  if (sent.size() >= kSentDownloadsKept) sent.erase(sent.begin());
  sent.push_back({Text(pageUrl), Text(title), Text(previewUrl)});
}

bool DownloadManagerRunning() {
  Program& p = P();
  // The known window and the process started here are asked first; the search for a window comes
  // last.
  if (p.downloadManagerWindow && xwin::IsWindow(p.downloadManagerWindow)) return true;
  if (p.downloadManager.pid > 0 && !p.downloadManager.ended && sys::IsRunning(p.downloadManager)) return true;
  // One that came since the main loop last looked counts as well.
  return v2::FindDownloadManagerWindow() != 0;
}

Text DownloadKeptNotice() {
  const FavouriteCategory* downloads = Favs().downloadCategory;
  return v2::lang::NoticeText("VDL_Download_Manager_Missing_Kept",
                              {{u"<category>", downloads ? downloads->name : T("VDL_Downloads")}});
}

void SendClipManagerWord(View word) { v2::SendClipManagerCommand(v2::ClipManagerWordRecord(word)); }

int ImportDownloadFavourites() {
  const xwin::WindowId reply = v2::ClipManagerChannel().replyEdit;
  // A reply comes with an event (the control's properties are watched).
  static xwin::ReadMark mark;
  // The reply text serves only as a signal that files are waiting; the files themselves are listed
  // in downloadfavs.dat.
  if (!reply || !xwin::ReadAgain(mark, xwin::kUntilAnEvent, reply) || xwin::TextLength(reply) == 0) return 0;
  const Text path = P().dataFolder + u"downloadfavs.dat";
  std::vector<HandedOverFile> files;
  bool damaged = false;
  if (!v2::favourites::ReadHandOverFile(path, files, damaged)) return 0;
  // Emptied only after the list was read, so a failed read leaves the signal standing.
  xwin::SetText(reply, u"");
  int added = 0;
  // Taken before the loop, so it holds the entries that were there before this import.
  const std::vector<FavouriteEntry*> known = EntriesOf(Favs().downloadCategory);
  for (const HandedOverFile& f : files) {
    // A hand-over kept after a failed save comes again: its files are there already.
    if (std::any_of(known.begin(), known.end(), [&](const FavouriteEntry* e) { return e->pageUrl == f.path; }))
      continue;
    if (AddLocalFileEntry(f.path, f.previewUrl, Favs().downloadCategory, 1)) ++added;
    // The file names its download by preview address, else by title.
    auto& sent = ClipManager().sentDownloads;
    // Searched from the newest, so of two downloads with the same preview address or title the
    // later one is matched first.
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      // A file with a preview address is matched by that alone; the title counts only when the
      // address is empty.
      const bool byPreview = !f.previewUrl.empty() && txt::Trim(it->previewUrl) == txt::Trim(f.previewUrl);
      const bool byTitle = f.previewUrl.empty() && !f.title.empty() && it->title == f.title;
      if (!byPreview && !byTitle) continue;
      NoteDownloadedFile(it->pageUrl, f.path);
      // A reverse iterator's base() lies one element further on, so the step before it is needed:
      // for the element at index 2, it.base() is index 3 and next(it).base() is index 2. The erase
      // ends the use of the iterators, hence the break.
      sent.erase(std::next(it).base());
      break;
    }
  }
  // The download manager does not write these files again: the list goes only once the
  // download category that now holds them is on disk, and one that could not be read whole
  // is kept aside for the user.
  if (!SaveFavourites()) return added;
  if (const Text kept = v2::favourites::DoneWithHandOver(path, damaged); !kept.empty())
    Favs().notices.push_back(v2::lang::NoticeText("VDL_Downloads_Set_Aside", {{u"<file>", kept}}));
  return added;
}

// The registry folder takes precedence over the default path: "D:\Tools" becomes
// "D:\Tools\Convelle.exe". An empty converterPath afterwards means that no program file, or only
// an empty one, was found.
void FindConverterProgram() {
  ClipManagerState& s = ClipManager();
  s.converterPath = kConverterDefault;
  if (std::optional<Text> dir = sys::RegistryRead(kConverterKey, u"AppDir")) {
    Text folder = *dir;
    if (!txt::EndsWith(folder, u"\\") && !txt::EndsWith(folder, u"/")) folder += u"\\";
    s.converterPath = folder + u"Convelle.exe";
  }
  if (sys::FileSize(s.converterPath) <= 0) s.converterPath.clear();
}

// Returns 1 when the file went to the converter, and 0 when it is missing, waits in the queue or
// was turned down.
int OpenInConverter(View file, int) {
  ClipManagerState& s = ClipManager();
  // Looked up on each call, so a converter installed while the program runs is found without a
  // restart.
  FindConverterProgram();
  if (!sys::FileExists(file)) return 0;
  if (!s.converterPath.empty()) {
    // The file travels as one argument of its own, so no character of its name can split it.
    StartConverter({u"-vdl", Text(file)});
    return 1;
  }
  // While the offer is open, further files join the queue without a second question.
  if (s.converterOfferActive) {
    s.converterQueue.push_back(Text(file));
    return 0;
  }
  HideHoverWindow();
  if (s.ask(kMainWindowTitle, T("VDL_need_Convelle")) != 6) return 0;
  s.converterQueue.push_back(Text(file));
  // Set before the window opens, because the flag is read again afterwards to tell whether the
  // offer still stands.
  s.converterOfferActive = 1;
  if (s.openOfferWindow) {
    s.openOfferWindow();
    // Closed without a setup started: the offer is over and nothing waits any more.
    if (!s.converterOfferActive) s.converterQueue.clear();
  } else {
    std::fprintf(stderr, "vidrella: no converter offer available; the converter must be installed by hand\n");
    EndConverterOffer();
  }
  return 0;
}

void EndConverterOffer() {
  ClipManagerState& s = ClipManager();
  s.converterOfferActive = 0;
  s.converterQueue.clear();
}

void NoteDownloadedFile(View pageUrl, View path) {
  if (txt::Trim(pageUrl).empty() || txt::Trim(path).empty()) return;
  ClipManager().downloadedFiles.push_back({Text(pageUrl), Text(path)});
}

Text FindDownloadedFile(View pageUrl) {
  auto& list = ClipManager().downloadedFiles;
  const Text key = txt::LCase(txt::Trim(pageUrl));
  // Entries whose file is gone or empty are dropped on the way. The walk stops at the first match,
  // so later entries stay unchecked, and of two files for one page the one noted first is
  // returned.
  for (auto it = list.begin(); it != list.end();) {
    if (sys::FileSize(it->path) <= 0) {
      it = list.erase(it);
      continue;
    }
    if (txt::LCase(txt::Trim(it->pageUrl)) == key) return it->path;
    ++it;
  }
  return {};
}

void ReadPlayerSetting() {
  ClipManagerState& s = ClipManager();
  const v2::settings::PlayerSetting player = v2::settings::ReadPlayerSetting(P().mediaPlayerFolder);
  s.playerProgramPath = player.path;
  s.playerProgramInstalled = player.present ? 1 : 0;
}

void RunWithParameter(View parameter) {
  const ClipManagerState& s = ClipManager();
  if (s.playerProgramPath.empty()) return;
  sys::SpawnOptions o;
  // The player starts in its own folder, not in this program's working folder.
  o.workingFolder = FolderOf(s.playerProgramPath);
  sys::Process p = sys::Spawn(s.playerProgramPath, {Text(parameter)}, o);
  if (p.pid < 0) std::fprintf(stderr, "vidrella: the media player could not be started\n");
  sys::CloseProcess(p);
}

}  // namespace v1
