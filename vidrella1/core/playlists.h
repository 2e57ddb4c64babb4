// Playlists of the first generation: a favourites category written as an ".m3u" file, and an
// ".m3u" or ".muziic" file read in as a new category. The line formats are the shared playlist
// codec's; this is how the first generation drives it.
#pragma once

#include "vidrella1/core/favourites.h"

namespace v1 {

inline constexpr char16_t kProductLine[] = u"Tessaro Vidrella HD 2";

// The category-menu command: asks for the file, then writes it. Nothing when cancelled.
void ExportPlaylistM3U(FavouriteCategory* category);
// Writes the category's entries to `path` (".m3u" appended unless it ends so in any case).
// Entries without a known stream address are looked up through the video grabber; what it
// answers stays in the entries. False when the file could not be written.
bool WritePlaylistM3U(FavouriteCategory* category, View path);

// The "Load Category" button: asks for the file, then reads it. Null when cancelled.
FavouriteCategory* ImportPlaylistFile();
// Reads a playlist file (M3U, PLS or the music player's) into a new category named after the
// file; the category stays (empty) when the file cannot be read. A file of another kind makes
// no category (null). Either, and entries left out, are told at the loop's next pass.
FavouriteCategory* ImportPlaylistPath(View path);
// The new category's name for a playlist file: its name without ".m3u" or ".pls" (any case),
// or the language's "(Unnamed)" when that leaves nothing.
Text PlaylistCategoryName(View path);

}  // namespace v1
