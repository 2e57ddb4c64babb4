// The player page steps of the main process: a clip is loaded (its streams looked up, or a
// local file's page built at once), played in the player window, resized and stopped. Each
// step sets the fields of the record shared with the player host library.
#pragma once

#include "platform/text/text.h"

namespace v2 {

struct MainDispatcher;
struct MainPlayer;

// A local path as it goes after "file=": "%", "#", ":", "&", "?", "/" and "+" escaped.
txt::Text EncodeLocalPath(txt::View path);

// The player window's size for a clip of w x h: width max(800, w x 1.25), height
// max(360, h x 1.25 + frame + 75 + 26), each to the nearest whole number.
struct PlayerSize {
  int width = 800;
  int height = 360;
};
PlayerSize PlayerTargetSize(int clipWidth, int clipHeight, int frameHeight);

// "playclip"/"playad": page URL, title, x, y, width, height (U+0003).
void PlayClip(MainDispatcher& d, txt::View argument);
// "resizeclip": the same fields, while a clip plays and not in full screen.
void ResizeClip(MainDispatcher& d, txt::View argument);
// "loadclip"/"loadad": page URL, title, preview-image URL (U+0003).
void LoadClip(MainDispatcher& d, txt::View argument);
// "stopclip".
void StopClip(MainDispatcher& d);

// Shows the player window over the container at the clip's place and size.
void PlacePlayer(MainDispatcher& d);

// A new look-up for the play request: the clip's portal and its seek setting are looked up
// again, and a StreamListThread starts.
void RestartStreamLookup(MainDispatcher& d);
// Starts a StreamListThread on the player's play request with the player's libraries; after a
// seek, the look-up that asks for a stream starting at the request's position.
void StartLookupThread(MainPlayer& p, bool afterSeek = false);
// Joins the look-up threads that have finished.
void ReapLookupThreads(MainPlayer& p);

}  // namespace v2
