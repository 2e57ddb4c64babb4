// The one state record of each process of the program. The common start-up fills it for every
// role; the roles add what they need. Only the user-interface thread writes it after start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/snitvane/snitvane_interface.h"
#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "vidrella2/core/stream_lookup.h"

namespace v2 {

enum ProgramModeKind { kModeMain = 0, kModeVideoManager = 1, kModeSearchManager = 2 };

struct ProcessState {
  txt::Text programFolder;    // the current directory, ends with "/"
  txt::Text programFileName;  // "Vidrella"
  txt::Text programPath;      // programFolder + programFileName
  txt::Text versionText;
  txt::Text productCode;
  txt::Text productName;
  txt::Text productTitle;
  txt::Text appDataFolder;
  txt::Text dataFolder;
  txt::Text reportFolder;
  txt::Text mediaPlayerFolder;
  bool mediaPlayerPresent = false;  // its settings.ini names an existing program
  txt::Text mediaPlayerPath;
  txt::Text firstArgument;    // trimmed, "" when none
  txt::Text moduleFileName;   // the running program file, absolute
  std::vector<txt::Text> arguments;  // every command-line argument after the program
  int programMode = kModeMain;
  int osGeneration = 100;
  int clockSource = 0;        // 1: high-resolution counter
  txt::Text pluginListName = u"plugins.dat";
  txt::Text userLanguageCode;
  txt::Text browserAgent;
  InetHandle* browserSession = nullptr;
  InetHandle* stSession = nullptr;

  // The video grabber and the stream extraction library (null pointers when missing).
  sys::Library grabberLibrary;
  SnitvaneGetMovieFLVFn getMovieFLV = nullptr;
  SnitvaneGetMovieFLVQualityFn getMovieFLVQuality = nullptr;
  SnitvaneGetMoviePositionFLVFn getMoviePositionFLV = nullptr;
  SnitvaneGetVideoInfosFn getVideoInfos = nullptr;
  sys::Library streamLibrary;
  GetStreamsFn getStreams = nullptr;

  int builtInImage = 0;       // the picture kept inside the program

  // Open-tab request: kind 0 none, 1 take the search field's text, 2 take `openTabText`.
  txt::Text openTabText;
  int openTabKind = 0;
};

ProcessState& State();

}  // namespace v2

namespace v2 {

// Test hooks: when $VIDRELLA_TEST_DUMP names a folder, the processes note their milestones
// and the video manager its result list there, so that tests can watch a running program.
bool TestDumpEnabled();
void TestDumpLine(const char* file, txt::View line);   // appends one line
void TestDumpFile(const char* file, const std::string& bytes);  // replaces the file

// The exit status of a start that could not go on (the reason is on the error output).
inline constexpr int kStartFailedStatus = 1;

// A start without the launcher's mark hands over to the launcher `launcher` (relative to the
// current folder). False when there is none to run: it is missing, cannot be started, or is
// the running program file itself, which would only hand over to itself again; the error
// output then says how the program is started.
bool HandOverToLauncher(txt::View launcher);

// Every process ends here: releases the toolkit and exits with `code`.
[[noreturn]] void EndProgram(int code = 0);

// Starts "program" relative to the current folder, without arguments and without waiting.
bool RunProgramDetached(txt::View program, const std::vector<txt::Text>& args = {});

}  // namespace v2
