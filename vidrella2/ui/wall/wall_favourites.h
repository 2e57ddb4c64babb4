// The files behind the video manager's "My Videos" lists: favoriten.dat fills the categories
// and clips at start and takes them back whenever they change, downloadfavs.dat adds finished
// downloads to the download category, and playlist files become categories or are written from
// one. The file formats are the core's; this code moves their records in and out of the lists.
#pragma once

#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/playlist_files.h"

namespace tabs {

using txt::Text;
using txt::View;

// Category names in list order (what "setcats" tells the main process).
std::vector<Text> CategoryNames();
// Index of the category of that name (compared exactly, then trimmed), -1 when none.
int FindCategory(View name);

// Reads <folder>favoriten.dat into empty lists (there is always a download category
// afterwards), then takes the finished downloads.
void LoadMyVideos(const Text& folder);
// When the file was kept aside or copied at LoadMyVideos because not all of it could be taken,
// tells the main process where the copy is ("filekept" with the copy's path and 1 when the
// file was set aside whole, 2 for a damaged downloadfavs.dat set aside). Called once the start
// is over: the main process shows it as a notice, which must not hold up the start; later
// words of this kind go at once.
void TellKeptFavourites();
// Writes the lists to <folder>favoriten.dat; false when the file could not be replaced. The
// lists stay as they are and go out again with the next save; the first failure of a run is
// told to the main process ("savefailed" with the folder), which shows it to the user.
bool SaveMyVideos(const Text& folder);
// Takes <folder>downloadfavs.dat into the download category and deletes it, or sets it aside
// when it held lines that are no record (and says where); the number of clips added. The
// favourites are saved before the hand-over file goes.
int ImportDownloads(const Text& folder);

// A playlist file as a new, uniquely named category; its index, or -1 when the file could not
// be read or is no playlist the reader knows. Clips whose address a portal claims get that
// portal; `leftOut` receives the number of entries not taken.
int ImportPlaylist(View path, v2::playlist::ImportOptions options, int* leftOut = nullptr);
// The video grabber's stream query of the running program.
v2::playlist::GrabberQuery ProgramGrabber();
// Writes one category as a playlist file. Media addresses, titles and locked flags found on
// the way are kept in the clips.
bool ExportCategory(int category, View path, const v2::playlist::GrabberQuery& grabber,
                    const v2::playlist::ProgressText& progress);

// The two user commands, with their file requesters and the progress window (video manager).
// `window` is the video manager's window, kept disabled while the export runs.
void ImportPlaylistWithRequester(const Text& folder);
void ExportCategoryWithRequester(const Text& folder, int category, int window);
// The program's two top windows, disabled while an export asks and writes: the main process's
// through its dispatcher, `window` (the video manager's, 0 none) here, and brought to the front.
void DisableProgramWindows(bool disable, int window);

// The video manager's "My Videos" command words; false for a word that is not one of them.
bool DispatchMyVideosCommand(const Text& folder, View word, View argument, int window);

}  // namespace tabs
