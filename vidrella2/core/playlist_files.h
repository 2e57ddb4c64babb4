// Playlists: a category written as an extended M3U file, and M3U files and the playlist files
// of a music player (".muziic") read in as new categories. The file requesters, the progress
// window and the call into the video grabber belong to the video manager; they reach this
// code through the callbacks below.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/snitvane/snitvane_interface.h"
#include "platform/inet/hosts.h"
#include "platform/text/text.h"
#include "vidrella2/core/data_records.h"

namespace v2::playlist {

using txt::Text;
using txt::View;

// --- export ------------------------------------------------------------------------------
// `name` with ".m3u" appended unless its lower-cased end already is ".m3u".
Text WithM3uExtension(View name);
// The name the save requester proposes: the category name, trimmed, with ".m3u".
Text DefaultExportName(View categoryName);

// Asks the video grabber for a clip's streams (GetMovieFLVQuality) and returns its answer:
// lines "media URL" ("" or "locked" when there is none), "title", "true" when locked.
using GrabberQuery = std::function<Text(const ClipItem& clip)>;
// The query through the video grabber library's GetMovieFLVQuality: a zero-filled answer
// memory of SNITVANE_ANSWER_BYTES per call, read back up to its first zero. A missing
// function answers "".
GrabberQuery GrabberQueryFor(SnitvaneGetMovieFLVQualityFn fn, InetHandle* session);
// Shows a text in the progress window.
using ProgressText = std::function<void(View text)>;

// Fills the clip's media URL for the export: the stored one, the page of a local file, or
// the grabber's answer ("<noflv>" when there is none). Takes the locked flag and, for an
// untitled clip, the title from the answer.
Text ResolveExportMediaUrl(ClipItem& clip, const GrabberQuery& grabber, const ProgressText& progress);

// The file text for the clips of one category, in list order. Media URLs found on the way
// are stored into the clips.
std::string EncodeM3U(ClipList& clips, int category, const GrabberQuery& grabber, const ProgressText& progress,
                      View productName, View version);
// Writes the playlist file atomically; false when it cannot be created.
bool ExportPlaylistFile(View path, ClipList& clips, int category, const GrabberQuery& grabber,
                        const ProgressText& progress, View productName, View version);

// --- import ------------------------------------------------------------------------------
struct ImportOptions {
  Text defaultTitle;   // the language's default title, for an address-made title over 30 characters
  Text watchHost;      // scheme and host of the video site whose ids a ".muziic" file lists
  // The portal that claims a page address (FindPluginForUrl); -1 for none.
  std::function<int(View url)> findPortal;
};

// Scheme and host of the video site a ".muziic" file's ids belong to, as the hosts file sets it.
inline Text WatchSiteHost() { return inet::Host("playlist.watchsite", u"https://www.video.example"); }

// Entries of an M3U text. Relative paths are taken against `playlistFolder` and kept only
// when the file exists; `leftOut` counts the entries not taken.
std::vector<ClipItem> ParseM3U(std::string_view bytes, View playlistFolder, const ImportOptions& options,
                               int* leftOut = nullptr);
// Entries of a PLS text ("[playlist]" with FileN, TitleN, LengthN), in the order of N, taken
// like those of an M3U text.
std::vector<ClipItem> ParsePls(std::string_view bytes, View playlistFolder, const ImportOptions& options,
                               int* leftOut = nullptr);

enum class PlaylistFormat { kUnknown, kM3U, kPls, kMuziic };
// What a playlist file is: its first line says it ("[playlist]", "#EXTM3U") whatever its
// name; else its extension (.pls, .m3u, .m3u8, .muziic). kUnknown for anything else.
PlaylistFormat DetectPlaylistFormat(std::string_view bytes, View path);
struct ParsedPlaylist {
  PlaylistFormat format = PlaylistFormat::kUnknown;  // kUnknown: nothing was read
  std::vector<ClipItem> clips;
  int leftOut = 0;  // entries the file names that could not be taken
};
// A playlist file's text, read by the reader of its format.
ParsedPlaylist ParsePlaylist(std::string_view bytes, View path, const ImportOptions& options);
// Video ids of a ".muziic" text, as clips of the video site's watch pages.
std::vector<ClipItem> ParseMuziic(std::string_view bytes, const ImportOptions& options);

// The first of `base`, `base (2)`, `base (3)`, ... that is not in `taken` (compared exactly).
Text UniqueCategoryName(View base, const std::vector<Text>& taken);

struct ImportResult {
  bool ok = false;       // false: the file could not be read, or is no playlist it knows
  PlaylistFormat format = PlaylistFormat::kUnknown;
  Text categoryName;     // new and unique
  std::vector<ClipItem> clips;
  int leftOut = 0;       // entries of the file that could not be taken
};
// Reads a playlist file; the category is named after the file without its extension.
ImportResult ImportPlaylistFile(View path, const CategoryList& categories, const ImportOptions& options);

}  // namespace v2::playlist
