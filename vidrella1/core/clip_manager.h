// The hand-over to the programs outside this one: the download manager's channel (records in
// a hidden control, finished downloads in downloadfavs.dat), the converter (found through its
// registry folder, started with "-vdl" and the file, or offered when it is missing) and the
// media player named in its own settings file.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "vidrella1/core/program_state.h"
#include "vidrella2/core/favourites_file.h"

namespace v1 {

struct ClipManagerState {
  Text converterPath;                  // "" when the converter is not installed
  int32_t converterOfferActive = 0;
  std::vector<Text> converterQueue;    // files waiting for the converter's installation
  Text playerProgramPath;
  int32_t playerProgramInstalled = 0;
  struct DownloadedFile {
    Text pageUrl, path;
  };
  std::vector<DownloadedFile> downloadedFiles;
  // Downloads sent to the download manager, by which a finished file (named by title and
  // preview address only) finds its page address again.
  struct SentDownload {
    Text pageUrl, title, previewUrl;
  };
  std::vector<SentDownload> sentDownloads;
  // The yes/no question of the converter offer (6 yes); the skinned question box once the
  // dialogs exist, the plain requester until then.
  std::function<int(View title, View text)> ask;
  // Opens the offer window that fetches the converter's setup; unset: no offer window exists
  // and the offer ends at once.
  std::function<void()> openOfferWindow;
};
ClipManagerState& ClipManager();

// "setlanguage" with the download manager's 17 texts and the language code.
void SendLanguageTexts();
// "setskin" with the generation mark "v1" and the skin variant.
void SendClipManagerState();
// "download" with page address, title and preview address.
void SendDownloadCommand(View pageUrl, View title, View previewUrl);
// Whether a download manager takes what is sent: its window is there, or the child started for
// it still runs (it may still be opening its window).
bool DownloadManagerRunning();
// What the user is told when no download manager took a download: the clip was kept in the
// download category all the same.
Text DownloadKeptNotice();
// "showwindow" / "hidewindow" / "changesettings".
void SendClipManagerWord(View word);

// One accepted line of downloadfavs.dat, read by the reader both programs share.
using HandedOverFile = v2::favourites::HandedOverFile;
// When the download manager's reply control holds text: takes <data folder>downloadfavs.dat
// into the download category and deletes it once the favourites are saved (a failed save keeps
// it, and the next report adds only what the category lacks), and clears the control; a file
// of a download this program sent is noted with its page address for "Convert video". A file
// that cannot be opened leaves the control as it is, so a later call tries again; one with
// lines that are no record is set aside instead of deleted, and the user told where. Returns
// the files added.
int ImportDownloadFavourites();

// Converter path from the registry's AppDir (a "\" added when missing), "" when no such file.
void FindConverterProgram();
// Opens an existing file in the converter, or offers the converter (once per offer; files
// chosen meanwhile wait in the queue). Returns 1 when the converter was started.
int OpenInConverter(View file, int ownerWindow);
// Ends an offer whose window closed without starting a setup: nothing waits any more.
void EndConverterOffer();
// The page addresses of finished downloads; a record whose file is gone is dropped on the
// way. The file of the first match, or "".
Text FindDownloadedFile(View pageUrl);
// Notes a finished download (page address, local file) for FindDownloadedFile.
void NoteDownloadedFile(View pageUrl, View path);

// Reads the media player's program path from its settings.ini.
void ReadPlayerSetting();
// Runs the media player with one parameter in its own folder, without waiting.
void RunWithParameter(View parameter);

}  // namespace v1
