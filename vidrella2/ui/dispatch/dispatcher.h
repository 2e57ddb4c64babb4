// The main process's end of the command channel: once per pass of the main loop it runs the
// player work, takes the records the video manager sent and carries each one out here. It
// also holds the section, tab and category-rename routines whose results go back to the
// video manager.
//
// Everything that touches windows, dialogs, other processes or libraries goes through
// `DispatcherHooks`, so the same code runs in the program (InstallMainDispatcher fills the
// hooks) and against captured hooks in tests. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "outside/pexaro/player_host.h"
#include "platform/text/text.h"
#include "vidrella2/core/data_records.h"
#include "vidrella2/core/stream_lookup.h"
#include "vidrella2/ui/player/player_tick.h"

namespace v2 {

enum MainSection { kSectionOnline = 0, kSectionMyVideos = 1, kSectionSettings = 2, kSectionAbout = 5 };

// Looks of the four view-option buttons of the header.
enum ViewButtonsLook { kViewButtonsDisabled = -1, kViewButtonsNormal = 0, kViewButtonsEnabled = 1 };

struct TabRecord {
  int number = 0;
  txt::Text searchText;
  int kind = 0;  // selects which of the two tab-kind buttons is pressed
};

struct DispatcherHooks {
  std::function<int64_t()> now;                        // milliseconds
  std::function<txt::Text()> receive;                  // the pending records of the video manager
  // Called when records have arrived, before any is handled: the program finishes a pending
  // start of the video manager here, since a record may open a notice whose own loop would
  // otherwise hold that start up until the user answers.
  std::function<void()> recordsArrived;
  std::function<void(txt::View record)> send;          // one record to the video manager
  std::function<void(txt::View record)> sendClipManager;
  // Whether the download manager (which also converts) runs; unset counts as running.
  std::function<bool()> downloadManagerRunning;
  std::function<void(txt::View title, txt::View text)> tellUser;  // a skinned message
  std::function<void(int milliseconds)> pumpEvents;    // handle window events for that long (0: once)

  // Dialogs: the typed text, "" when cancelled. The login dialog answers
  // "name U+0003 user U+0003 password" or "".
  std::function<txt::Text(txt::View prompt)> askText;
  std::function<txt::Text(txt::View name, txt::View user, txt::View password)> loginDialog;

  // Program-wide actions.
  std::function<void(int mode, int save)> quit;        // never returns in the program
  // "Reset settings": the user's yes, then the settings files go and the program starts again.
  std::function<bool()> confirmReset;
  std::function<bool()> resetSettings;                 // false: a file could not be removed
  std::function<void()> settingsManager;
  std::function<void(int index)> switchLanguage;       // library, texts, "setlanguage", skin windows, internet library
  std::function<void(txt::View skin)> applySkin;
  std::function<txt::Text(txt::View folder)> firstGenerationSkinName;  // as its skin file names it
  std::function<bool(const GuiSettings&)> writeGuiSettings;  // false: the file could not be made
  std::function<WindowRect()> mainWindowRect;          // the window's rectangle, as it was created from
  std::function<void()> restartIntoFirstGeneration;    // the next restart runs the first-generation program
  std::function<bool()> mainWindowMaximized;

  // Header, tabs and search field.
  std::function<void(int section, int viewButtons)> showSection;
  std::function<txt::Text()> searchFieldText;
  std::function<void(txt::View text)> showSearchText;
  std::function<void(int kind)> showTabKind;
  std::function<void()> activateMainWindow;
  std::function<void()> requestRedraw;

  // Player window and its controls.
  std::function<bool()> fullScreen;
  std::function<void()> showFullScreenPlayer;
  std::function<void(int x, int y, int width, int height)> placePlayerWindow;  // over the container
  std::function<void()> hidePlayerWindow;
  std::function<void(bool enable)> enablePlayerControls;
  std::function<void(bool enable)> enableMainWindow;    // off while the video manager exports
  std::function<void(bool enable)> enablePlayButton;
  std::function<void(bool enable)> enableInfoButton;
  std::function<void(bool playing)> showPlayState;
  std::function<void()> redrawPlayerBar;
  std::function<void()> showSearchOrStop;  // the search field's button after searchRuns changed
  std::function<void(bool shown)> showOverviewStrip;   // else the control bar has its place
  std::function<int()> playerFrameHeight;              // the skin's player frame, 102 when unset

  // The stream look-up.
  std::function<void()> startStreamLookup;             // a StreamListThread on the play request
  std::function<bool()> playerHostRunning;             // false: pages are failed at once
  std::function<void()> preparePlayer;                 // a clip may come soon: the player gets ready
};

// A stream look-up thread of the player; reaped once it has finished.
struct LookupThread {
  std::thread thread;
  std::atomic<bool> done{false};
};

// The main process's player: the per-pass player state, the record shared with the player
// host library and the play request shared with the look-up threads.
struct MainPlayer {
  PlayerState st;
  PlayerHostRecord record{};
  PlayRequest request;
  txt::Text pageUrl, thirdText;  // the title is the player state's
  int x = 0, y = 0, width = 0, height = 0;
  int seekSupported = 0;
  int targetWidth = 800, targetHeight = 360;
  bool windowPlaced = false;
  bool zoomReady = false;
  bool stoppedByUser = false;
  int64_t startTick = 0, stopTick = 0;
  StreamLibraries libs;                               // what the look-up threads ask
  std::vector<std::unique_ptr<LookupThread>> lookups;

  MainPlayer() = default;
  MainPlayer(const MainPlayer&) = delete;
  MainPlayer& operator=(const MainPlayer&) = delete;
  ~MainPlayer();
};

struct MainDispatcher {
  DispatcherHooks hooks;
  int64_t lastPoll = INT64_MIN / 2;

  std::vector<txt::Text> categories;
  int languageIndex = 0;
  txt::Text languageCode;
  // The five received options are stored with the program's settings.
  ProgramSettings ownSettings;
  ProgramSettings* settings = &ownSettings;
  txt::Text skinName = u"red";
  txt::Text dataFolder;      // ends with "/"
  int section = kSectionOnline;
  // The page the video manager was last told to show; -1 while the one running has been told
  // none (it starts on the wall, and a rebuilt screen shows the wall again).
  int pageTold = -1;
  bool wallActive = true;
  double easing[2] = {-10000, -10000};
  bool infoAvailable = false;
  bool clipInfos = false;    // the clip information is shown (the player sits inside the tile's glow)

  std::vector<TabRecord> tabs;
  int currentTab = -1;       // index into `tabs`
  bool searchPlaceholder = true;
  bool searchRuns = false;   // the current tab's search runs (the video manager says so)

  MainPlayer player;
};

// The main process's dispatcher. Its first pass fills the hooks for the running program and
// starts the player host's thread.
// Downloads and conversions are handed to programs of their own. false (the user has been
// told which program is missing): the clip must not be handed over or listed as a download.
bool DownloadProgramReady(MainDispatcher& d, bool convert);

MainDispatcher& TheDispatcher();
void InstallMainDispatcher(MainDispatcher& d);
// One pass of the main process's dispatcher (the main loop calls it every pass).
void RunMainDispatcher();
// At quit: ends the player host's loop, waiting at most `timeoutMs`; true when it ended (or
// never ran).
bool StopMainPlayerHost(int timeoutMs);
// Reads the received options into the player's state.
void TakeSettingsIntoPlayer(MainDispatcher& d);

// One pass: the player work, then at most every 51 ms the received records.
void DispatchChildCommands(MainDispatcher& d);
// One received record.
void HandleMainCommand(MainDispatcher& d, const txt::Text& word, const txt::Text& argument);

void SwitchMainSection(MainDispatcher& d, int section);
// A new video manager, or one that rebuilt its screen, shows the wall whatever was told before.
void ForgetShownPage(MainDispatcher& d);
// A page lit before anyone could hear it (the hooks not yet in place) is asked for now.
void AskUnheardPage(MainDispatcher& d);
void SelectTab(MainDispatcher& d, int tabIndex, bool keepSearchText);
void AskCategoryRename(MainDispatcher& d, txt::View oldName);

// The per-pass player work with the dispatcher's hooks (run first by DispatchChildCommands).
void RunPlayerTick(MainDispatcher& d);
PlayerHooks MakePlayerHooks(MainDispatcher& d);

}  // namespace v2
