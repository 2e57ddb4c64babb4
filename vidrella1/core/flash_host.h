// The Flash host thread: it serves the one-slot FlashCommand record for every player window.
//
// The player library (pexaro1) runs one player per FlashLoop call, in the calling thread, fed
// through its own PlayerHostRecord. This thread is the adapter between the two: "create"
// starts a FlashLoop of the library for that window's video area in a thread of its own,
// "load" turns this program's player page address into the page address the library reads
// and puts it into that window's record, "release" stops and joins that loop, and "end" stops
// them all and ends this thread.
#pragma once

#include <string>

#include "outside/pexaro/player_host.h"
#include "vidrella1/core/program_state.h"

namespace v1 {

// Starts the thread over the library (a missing library or loop: the thread ends at once and
// the preview's Flash-ready flag stays 0).
void StartFlashHostThread();
// Sends a command and waits as the command's sender must: 1 and 4 until the slot is idle
// (bounded), 2 at most 1,000 rounds of 1 ms with the window events handled, 3 until idle,
// -1 not at all. Returns the command's last value (-2: the player could not be created).
int SendFlashCommand(int command, PlayerWindow* player, View text = u"", uint32_t value = 0);
// Ends the thread and every player loop (bounded); true when it ended.
bool StopFlashHostThread(int timeoutMs);

// This program's player page ("<folder>Plugins/flenwick3?file=<encoded>&autoStart=true...")
// as the library's page address ("<folder>Plugins/flenwick?file=<encoded>"); "" when the
// address names no file.
Text LibraryPageAddress(View playerPage);
// The player page of a media address (local files get "&harddisk=true").
Text PlayerPageAddress(View media, bool localFile);

// Test view of a window's player: the record the library reads, null when none.
PlayerHostRecord* PlayerRecordOf(const PlayerWindow& w);

}  // namespace v1
