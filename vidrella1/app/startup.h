// The program entry of the first generation: the launch condition, the single instance with
// its hand-over, the libraries, the settings and the main window, then the main loop.
#pragma once

#include <vector>

#include "vidrella1/core/program_state.h"

namespace v1 {

[[noreturn]] void MainProgram(int argc, char** argv);

// "StartVidrella" must hold exactly "true" for this program to run on.
bool LaunchAllowed(View startVidrella);

// The command line: existing video files (".flv", ".mp4", ".mov", size above 0), else a search
// term made of the joined parameters when it has no extension and no "\".
struct CommandLine {
  std::vector<Text> files;
  Text searchTerm;
};
CommandLine ParseCommandLine(const std::vector<Text>& args);
// What a second start hands to the first: each file and "\n", else U+0001, the term and "\n".
Text HandOverText(const CommandLine& c);
// Hands the text to a running first instance; true when one took it (this start then ends).
bool HandOverToFirstInstance(View text);
// Makes this process the first instance: the hidden message window with its text control.
void CreateMessageWindow();
// "de-de" from the user's locale; "" when a part is missing.
Text SystemLanguageCode();

// The start-up steps after the launch check and the single instance, without the main
// window: folders, libraries, session, grabber, plug-in list, settings. False: the program
// must end (a required library or the plug-in list is missing).
bool StartCore();

// The download manager's command line: "-downloadmanager", main window, skin, "v1", the
// command control and the answer control (window ids in decimal).
std::vector<Text> DownloadManagerArguments(uint64_t mainWindow, View skinName, uint64_t commands, uint64_t answers);
// Makes the two channel controls in the main window and starts the download manager.
void StartDownloadManager();
// False when no player library serves the Flash host thread or it marked the preview window.
bool FlashUsable();

}  // namespace v1
