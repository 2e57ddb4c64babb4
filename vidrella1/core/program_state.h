// The one state record of the first-generation program and the records of its lists: portals,
// search tabs, result items, play jobs and player windows. The user-interface thread owns
// everything; the fields a worker thread writes or reads while it runs are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/snitvane/snitvane_interface.h"
#include "platform/gui/xwin.h"
#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "plugins/portal-a/common/memblock.h"
#include "vidrella2/core/plugin_host.h"

namespace v1 {

using txt::Text;
using txt::View;

inline constexpr char16_t kOwnFileName[] = u"Vidrella";
inline constexpr char16_t kVersion[] = u"2.52";
inline constexpr char16_t kProductCode[] = u"0255";
inline constexpr char16_t kMainWindowTitle[] = u"Tessaro Vidrella HD 2";
inline constexpr char16_t kDownloadManagerTitle[] = u"Tessaro\u00AE Vidrella Downloadmanager Parent";
inline constexpr char16_t kMessageWindowTitle[] = u"Tessaro Vidrella HD MessageWindow";
inline constexpr char16_t kSplashTitle[] = u"Tessaro\u00AE  Vidrella HD";
inline constexpr int64_t kInstanceIdle = 123456789;
inline constexpr int64_t kInstanceHandOver = -123456789;

struct SearchTab;
struct Portal;
struct PlayJob;
struct PlayerWindow;
struct AdRecord;

// One result tile of one portal in one search tab.
struct ResultItem {
  std::atomic<int32_t> status{0};  // the portal's number; -1 dead, -2 new favourite, -3 local file
  Text previewUrl;
  Text mediaUrl;                   // stream address once known
  Text secondText;
  Text title;
  Text playCount;                  // a decimal number kept as text
  int32_t number = 0;              // rating 0..100
  Text pageUrl;
  // 0 not started, 2 downloading, -2 downloaded, -3 decoding, 1 ready, 200 ready (advert), -1 failed
  std::atomic<int32_t> previewState{0};
  std::atomic<int32_t> previewImage{0};  // scaled thumbnail; -1 while its decoder starts
  // A failed preview is tried again later (user-interface thread only): the tries after the
  // first, the clock time of the next one (0 none set), and when the item was last shown.
  int previewRetries = 0;
  int64_t previewRetryAt = 0;
  int64_t previewShownAt = 0;
  // The hover preview of the tile ended in failure while the pointer rests on it: it is not
  // started again until the pointer has left the tile (user-interface thread only).
  int32_t previewEnded = 0;
  // The last look-up of its stream found none: the tile says so until a look-up finds one
  // (user-interface thread only).
  int32_t lookupFailed = 0;
  std::atomic<int32_t> loaderThread{-1}; // 1 while a loader runs, 0 when it ended, -2 none started
  Portal* portal = nullptr;
  Text text;                       // the duration text
  std::atomic<int32_t> busy{0};
  MemBlock block{nullptr, 0, 0};   // the downloaded preview bytes (loader threads only)
  std::atomic<int32_t> locked{0};
  std::atomic<int32_t> threadRecorded{0};
  int32_t ordinal = 0;             // 1-based among its portal's results in its tab
  int32_t removed = 0;
  SearchTab* tab = nullptr;
  AdRecord* advert = nullptr;      // the video advert this item shows, null for ordinary results
};

// A portal's view state inside one search tab.
struct PortalTabState {
  Text searchText;
  ResultItem* firstItem = nullptr;
  int32_t panelTop = 0;
  int32_t panelHeight = 185;
  int32_t enabled = 1;
  Text fieldText;
  Portal* portal = nullptr;
  int32_t marks[3] = {0, 0, 0};
  std::atomic<int32_t> searchId{0};
  std::atomic<int32_t> searchThread{0};  // 1 once a search of a background tab ended
  std::atomic<int32_t> searchState{0};
  int32_t resultCount = 0;
};

struct SearchTab {
  int32_t number = 0;
  Text caption;
  int32_t values[2] = {0, 0};
  std::vector<std::unique_ptr<PortalTabState>> states;  // one per portal, in portal order
  int32_t enlarged = 0;
  Portal* enlargedPortal = nullptr;
};

// What a search thread is handed.
struct SearchStart {
  std::atomic<int32_t> startFlag{0};
  SearchTab* tab = nullptr;
  int32_t portalIndex = 0;
  Portal* record = nullptr;
};

// One loaded portal plug-in. The plug-in sees `host.shared` only; the plug-in list, the
// account file and the grabber share the second generation's record, so it is kept whole.
struct Portal {
  v2::PortalHostRecord host;
  std::atomic<int32_t> searchState{0};
  float panelTop = 5.0f, panelHeight = 185.0f;
  int32_t shippedNumber = 0;
  int32_t portalNumber = 0;
  // 0 none, 1 ended normally, 2 running
  std::atomic<int32_t> threadHandle{0};
  std::atomic<int32_t> threadAlive{0};
  // Ids of this portal's searches that have ended, the latest few; read and written only
  // under the kill list's lock, so that no kill is listed for a search that is over.
  std::vector<int32_t> endedIds;
  int32_t searchCounter = 0;
  std::atomic<int32_t> redraw{0};
  int32_t resultCount = 0;
  ResultItem* firstShown = nullptr;
  std::vector<ResultItem*> shown = std::vector<ResultItem*>(1001, nullptr);
  int32_t lastIndex = -1;
  ResultItem* hoverItem = nullptr;
  int32_t intakePause = 1;  // 1 while the intake holds this portal back; its strip then loads slower
  // 1 while its search waits with a result the intake leaves where it is (the result limit, an
  // enlarged view of another portal, the intake pause): only the user moves it on.
  int32_t heldBack = 0;
  int32_t searchStarted = 0;
  int32_t errorFlag = 0;
  int32_t back = 0, more = 0;
  int32_t marks[3] = {0, 0, 0};  // no connection, waiting, third
  SearchStart start;
  int32_t pendingStart = 0;  // > 0 passes until the start, < 0 quiet after one
  int64_t startQuietUntilMs = 0;
  bool startAfterQuiet = false;
  int32_t listNumber = 0;
  // Panel gadgets.
  int container = 0, nameLabel = 0, searchLabel = 0, searchField = 0, searchButton = 0, statusText = 0;
  int advancedButton = 0;  // only for a plug-in with its own advanced-search dialog
  int stripGadget = 0, stripImage = 0, backButton = 0, moreButton = 0;
  int logoImage = 0;   // the small logo (images/<name>_logo_small.bmp), 0 when none
  int headerLogo = 0;  // the logo centred on the empty strip (images/<name>_logo_header.png)
  // The panel's title-bar pictures: open/close toggle and the enlarged view's opener.
  int toggleGadget = 0, maximizeGadget = 0;
  int titleBack = 0, bodyBack = 0;  // the title bar's and the strip area's background pictures
  int32_t panelOpen = 1;
  int64_t pageClock = 0;  // tick of the last paging step while a paging picture is held

  Portal() = default;
  Portal(const Portal&) = delete;
  Portal& operator=(const Portal&) = delete;
};

// A play request on its way to a player window.
struct PlayJob {
  std::atomic<int32_t> playerWindow{0};  // -1 after its window closed
  ResultItem* source = nullptr;
  Text address;       // page address or local file
  Text previewUrl;
  Text mediaUrl;
  Portal* portal = nullptr;
  std::atomic<int32_t> resolverThread{0};  // 1 running, -1 ended
  Text title;
  std::atomic<int32_t> state{0};  // 0 filling, 1 pending, 2 downloading, 3 resolved, 100 in a window
  int32_t buttons[3] = {1, 1, 1};  // My Videos, Download, Copy URL: offered unless the request says otherwise
  Text text;
  int32_t isAddress = 1;
  int32_t webFlag = 0;
  int32_t playlist = -1;
  int32_t playlistEntry = -1;
  std::atomic<int32_t> changeCount{0};
  std::atomic<int32_t> references{0};
  std::unique_ptr<char16_t[]> answer;
  std::atomic<int32_t> answerReady{0};
  int32_t failed = 0;
  AdRecord* advert = nullptr;      // the advert played before the clip
  int64_t advertStart = 0;         // tick at which it was chosen, then at which its picture came
  int32_t advertShown = 0;         // its picture is up and its seconds run
  Text cacheText;                  // a fetched copy of the clip, kept by the main loop
  int32_t downloadRequested = 0;
};

struct PlayerHostSlot;  // the player library's side of one window (flash_host.cpp)

struct PlayerWindow {
  int window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int videoWidth = 0, videoHeight = 0;
  int innerWidth = 0, innerHeight = 0;
  int hostGadget = 0;              // the container the player library draws into
  std::atomic<uint64_t> hostXid{0};  // its X window, read by the Flash host thread
  int maximized = 0;
  int closeButton = 0, maximizeButton = 0, minimizeButton = 0;
  PlayJob* job = nullptr;
  int label = 0;
  Text title;
  std::atomic<int32_t> closeRequested{0};
  PlayerHostSlot* slot = nullptr;  // owned by the Flash host thread
  int32_t flashCreated = 0;        // 1 created, -2 could not be created
  int32_t noAutoStart = 0;         // the next page starts paused (asked by the player controls)
};

// The one-slot command record of the Flash host thread.
struct FlashCommand {
  std::atomic<int32_t> command{0};  // 0 idle, 1 create, 2 load, 3 colour, 4 release, -1 end
  std::atomic<PlayerWindow*> player{nullptr};
  std::atomic<uint32_t> value{0};
  Text text;                        // written before `command`, read after it
  std::atomic<int32_t> repaint{0};
};

// The hover preview's record (handed to the Flash host loop).
struct PreviewRequest {
  int window = 0;
  std::atomic<int32_t> flashReady{0};
  std::atomic<int32_t> state{0};
  std::unique_ptr<char16_t[]> pageBuffer;  // 5,001 bytes
  std::atomic<int32_t> failed{0};
  // The hover preview's request; the texts change only under the preview mutex.
  Text playerPage;                          // the player page to load, "" when none
  Text mediaUrl, pageUrl, secondUrl;
  std::atomic<int32_t> thread{0};           // 1 while a preview thread serves it, 0 withdrawn
  std::atomic<ResultItem*> item{nullptr};
  std::atomic<int32_t> generation{0};
  std::atomic<float> lockedNotice{0.0f};    // 100 shows the locked-video notice
  Text answerTitle;                         // the grabber's title for the hovered item
  int32_t answerLocked = 0;
};

struct ProgramSettings {
  int32_t windowX = 0, windowY = 0, windowWidth = 703, windowHeight = 600;
  uint8_t windowMaximized = 0;
  int32_t restoredX = 0, restoredY = 0, restoredWidth = 0, restoredHeight = 0;
  Text skinVariant;
  uint8_t showPreview = 1, showLength = 1, showViewers = 1, showRanking = 0, showName = 1, showRating = 1,
          showNumber = 1, maxHundredResults = 1, showClipPreview = 1, playersOnTop = 1, askPortalSearch = 1;
  Text languageCode;
  Text localeLanguageCode;
  int32_t lastAdvertNumber = -1;
  float displayScale = 1.0f;
  int32_t centreMainWindow = 0;
  int32_t guiSettingsTaken = 0;
  int32_t clipPreviewSuspended = 0;
};

struct Program {
  // Names fixed at start.
  Text programPath, programFolder, mainProgramPath;
  Text appDataFolder, dataFolder, reportFolder, mediaPlayerFolder, cacheFolder;
  Text systemLanguageCode, uiLanguageCode;
  Text userName;
  Text agent;
  Text pluginListName = u"plugins.dat";
  // Files of the data folder that could not be read and were set aside; told once, in the loop.
  std::vector<Text> setAsideFiles;
  Text startSearchTerm;
  std::vector<Text> commandLineFiles;
  Text edition;                    // the link target's edition value; none is shipped
  Text linkTarget;                 // the default banner's donation link
  std::vector<int> languageFlags;  // flag picture per language table row, 0 none

  ProgramSettings settings;

  // Outside libraries.
  sys::Library innetLibrary, themeLibrary, flashLibrary, grabberLibrary;
  SnitvaneGetMovieFLVFn getMovieFLV = nullptr;
  SnitvaneGetMovieFLVQualityFn getMovieFLVQuality = nullptr;
  void* setLoginData = nullptr;
  InetHandle* session = nullptr;
  int connection = 1;  // internet connection flag

  // Single instance.
  xwin::WindowId messageWindow = 0, messageEdit = 0;

  // Windows.
  int mainWindow = 0;
  int splashWindow = 0;
  int splashImage = 0;
  int programIcon = 0;
  int previewWindow = 0;

  // Download-manager child: the two channel controls live in the main window.
  xwin::WindowId channelCommands = 0, channelAnswers = 0;
  sys::Process downloadManager;
  xwin::WindowId downloadManagerWindow = 0;
  int32_t focusKeeping = 0;        // the first seconds after start keep the search field focused
  int64_t focusClock = 0;
  uint64_t focusKeepPresses = 0;   // mouse presses counted when the keeping began

  // Lists.
  std::list<std::unique_ptr<Portal>> portals;
  Portal* currentPortal = nullptr;
  int32_t portalCounter = 0;
  std::list<std::unique_ptr<SearchTab>> tabs;
  std::atomic<SearchTab*> currentTab{nullptr};  // search threads compare against it
  int32_t tabCounter = 0;
  std::list<std::unique_ptr<ResultItem>> results;
  std::list<std::unique_ptr<PlayJob>> jobs;
  std::list<std::unique_ptr<PlayerWindow>> players;
  int32_t deadItems = 0;

  // Loop.
  int64_t passCounter = 0;
  int64_t passClock = 0;
  double smoothedPassTime = 15.0;
  double rate = 1000.0;
  int64_t firstPassTime = 0;
  int64_t step30 = 0, step1000 = 0;
  int32_t pageStartsThisPass = 0, decodeStartsThisPass = 0;
  int32_t leftButton = 0, previousLeftButton = 0, rightButton = 0;
  int32_t returnHandled = 0;
  int32_t ready = 0;       // start-up done
  int32_t flashFailed = 0; // 1 a player could not be created, 2 the user was told

  // Worker bookkeeping.
  std::mutex previewMutex, searchMutex, pageMutex, decodeMutex, resolveMutex;
  std::atomic<int32_t> runningSearches{0};
  std::atomic<int32_t> runningIdsLock{0};
  Text runningIds;
  std::atomic<int32_t> backgroundFinishFlag{0};
  std::atomic<PortalTabState*> backgroundFinishState{nullptr};
  std::atomic<int32_t> quitState{0};
  std::atomic<int32_t> runningPageDownloads{0}, runningDecodes{0};
  std::atomic<int32_t> runningResolvers{0};
  std::atomic<int32_t> gridRedraw{0}, listChanged{0};
  int32_t holdLoading = 0;

  // Flash host.
  FlashCommand flash;
  std::atomic<int32_t> flashAcknowledge{0};
  PreviewRequest preview;
  std::atomic<int32_t> flashLoopRunning{0};
};

Program& P();

// The way out belongs to the program's flow, which hands it down at start so the windows and
// menus can quit without reaching up. The hook must not return.
using QuitHook = void (*)(int mode);
void SetQuitHook(QuitHook hook);
// 0 quit, 1 restart, 2 restart with hand-over. Never returns.
[[noreturn]] void RequestQuit(int mode);

// The stream cache of fetched clips (key 1 stream address, key 2 page address).
struct CachedClip {
  Text key1, media, key2;
};

}  // namespace v1
