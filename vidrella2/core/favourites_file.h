// favoriten.dat, the categories and clips of "My Videos" that both generations read and
// write, and downloadfavs.dat, the list of finished downloads the download manager hands over.
//
// A clip line holds eight fields joined by "|". A "|", CR or LF inside a field would break
// the line for every reader, so the writer stores them as "&#124;", "&#13;" and "&#10;" (and
// a "&#" already in the text as "&#38;#"); the reader turns exactly these four back. A reader
// that does not know the rule shows the sequences as they stand and loses nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/data_records.h"

namespace v2::favourites {

using txt::Text;
using txt::View;

Text EscapeField(View s);
Text UnescapeField(View s);
// A page address that names a file of this computer rather than a web page.
bool IsLocalPath(View s);

// The whole file as written: "v1", then per category its header and its clips' lines.
std::string EncodeFavourites(const Favourites& f);

struct ParseOutcome {
  bool versionOk = false;      // first line was "v1"
  bool hadDownloadCategory = false;
  int skippedLines = 0;        // lines that could not be taken (before any header, unreadable)
  // Lines taken, but not as they stand: a save would write them otherwise (a text in a number
  // field, fields beyond the eighth, a category name cut at a second "]").
  int changedLines = 0;
  // LoadFavourites: the file as it was, kept beside it before anything rewrites it; "" when
  // every line was taken as it stands (or the copy could not be made).
  Text keptCopy;
  bool setAside = false;       // the file itself was moved there (not read at all)
};
// Categories and clips of the file. Clips start with the status "new" and no media URL; the
// download category is marked fixed. A second "[d-category]" continues the first one.
Favourites ParseFavourites(std::string_view bytes, ParseOutcome* outcome = nullptr);

// Appends the download category when the list has none (named `downloadName`; as the only
// category it is created as the last row). Returns its index.
int EnsureDownloadCategory(Favourites& f, View downloadName);
// Index of the download category, -1 when there is none.
int DownloadCategory(const Favourites& f);
// Recounts every category's clips.
void CountClips(Favourites& f);

// A name beside `path` for a kept copy that no file holds yet: path + ".old", then ".old2",
// ".old3" and so on, so that no copy ever replaces an earlier one.
Text FreeBackupName(View path);

// Reads <folder>favoriten.dat. When the file is missing the favourites import library is
// asked first (plugins/brimtal, ConvertFavoriteData by name). The result always holds a
// download category. A file that could not be read whole (another first line, or larger than
// `maxBytes`) is moved to a free backup name, so that the next save cannot destroy it; a file
// with lines that a save would lose or change is copied there. The outcome names the copy.
// Far above any real collection; a larger file is read up to here and its cut line dropped.
inline constexpr size_t kFavouritesFileLimit = 64u << 20;
Favourites LoadFavourites(const Text& folder, View downloadName, ParseOutcome* outcome = nullptr,
                          size_t maxBytes = kFavouritesFileLimit);
// Replaces <folder>favoriten.dat atomically; false when it could not be written (the old
// file then stays as it was).
bool SaveFavourites(const Text& folder, const Favourites& f);

// One accepted line of downloadfavs.dat, the download manager's hand-over of finished
// downloads to both programs.
struct HandedOverFile {
  Text title, path, previewUrl;
};
// downloadfavs.dat: "title|local path|preview URL" per line. Only lines whose path names a
// video file (flv, mov, mp4, m4v, h264 in any case) are taken, in file order. `unreadable`
// counts the lines that are no such record at all (no "|", bytes that are no text): they
// come from damage, not from the download manager.
std::vector<HandedOverFile> ReadDownloadHandOver(std::string_view bytes, int* unreadable = nullptr);
// Reads <folder>downloadfavs.dat up to the limit; false when it cannot be opened. `damaged`:
// the file holds lines that are no record, or more than the limit.
bool ReadHandOverFile(const Text& path, std::vector<HandedOverFile>& files, bool& damaged);
// After its records are safely stored: a hand-over that was read whole is deleted, a damaged
// one is set aside (its new name returned) so that whatever it held stays for the user.
Text DoneWithHandOver(const Text& path, bool damaged);

// Imports and deletes <folder>downloadfavs.dat; returns the number of clips added. When any
// were added the favourites are saved before the hand-over file is deleted; when that save
// fails the hand-over stays for the next import, which skips the files already taken. A
// damaged hand-over is set aside instead of deleted, its new name in `setAside`.
int ImportDownloadFavourites(const Text& folder, Favourites& f, View downloadName, Text* setAside = nullptr);

}  // namespace v2::favourites
