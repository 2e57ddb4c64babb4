// The endless main loop: each pass does its timed chores, collects up to 100 window events
// into the event queue, hands each to the main-window and player-window handlers, and then
// runs the searches' intake, the previews and the play jobs.
#pragma once

#include <vector>

#include "vidrella1/core/event_queue.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

// What later starts handed over: files to play and search terms, in arrival order. Each
// start's text is read on its own, line by line, so a file start and a search start that
// arrive together both keep their part.
struct HandOver {
  std::vector<Text> files;
  std::vector<Text> terms;  // a start without parameters hands over an empty term
};
HandOver ParseHandOver(View text);
// Return on the main window acts once per press: false for the repeats of a held key (the
// flag clears once the key is up, checked on every pass). Other events pass.
bool AcceptReturn(const QueuedEvent& e);

// Takes the single-instance hand-over text and acts on it; the message window goes back to
// idle. Called on every 15th pass.
void TakeHandOver();

// The smoothed pass time after a pass of `lastMs`, and the rate of that pass.
double SmoothPassTime(double smoothed, int64_t lastMs);
double PassRate(int64_t lastMs);

// The download manager's window: looked for while it is unknown; once found it is told the
// always-on-top option.
void WatchDownloadManager();
// The downloads button stays pressed while the download manager's window is shown.
void ShowDownloadManagerState();
// The first seconds after start keep the keyboard in the search field until the user acts.
void KeepFocus();
// Mouse presses of any button counted so far: a change tells that the user acted.
uint64_t FocusPresses();
// Every 15th pass: a changed desktop or work area maximises the maximised windows again.
void WatchWorkArea();
// Every 15th pass: the hover preview switched off for want of a player comes back on once
// the player host reports itself ready.
void WatchPlayerArrival();
// A player window could not get its player: the user is asked once per run, in the chosen
// language, where to get it and whether to restart; every such window is then closed and its
// job marked failed.
void AskAboutMissingPlayer();
// Shows what the favourites file has to tell the user; the quit tells whether its own save
// failed.
void TellAboutFavouritesFile();
// The always-on-top box of the settings page, read every pass: a change re-stacks the open
// player windows and tells the download manager ("sticky").
void WatchAlwaysOnTop();

// A mouse message on the hover preview window: a press starts a drag of the hovered entry,
// a double click plays it, a right press opens its menu over the main window.
void HandlePreviewMouse(int message);
// Presses on the preview window come as its events, each with the server's time of it (the
// event's data); they are noted as they are taken from the queue, and handled once per pass
// after the buttons were read: a second left press within this time of the first is a double
// click, a right press opens the tile's menu once the button is up again.
inline constexpr int64_t kPreviewDoubleClickMs = 400;
// A left press on the main window is noted too, with its gadget and place: one on the hovered
// tile counts as the first press of a double click finished on the preview.
void NotePreviewPress(int window, int event, int data, int gadget = 0, int x = 0, int y = 0);
void WatchPreviewMouse();

// One pass of the loop.
void RunPass();
[[noreturn]] void RunMainLoop();

}  // namespace v1
