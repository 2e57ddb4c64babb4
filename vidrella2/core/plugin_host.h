// The host side of the portal plug-ins: the shipped plug-in lists, the portal list of a
// process with one record per listed plug-in, the loaders of the main process, the search
// manager and the video manager, and the look-up of the portal that claims an address.
//
// Every process keeps a record for every usable line of the shipped list, also when its
// library does not load: the position in the list is the portal's index, and the video
// manager matches the index in each result against its own list, so the lists of all
// processes must line up whatever fails to load.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "plugins/portal-a/common/portal_interface.h"

namespace v2 {

// What the search of a portal runs: 0 off, 1 high definition only, 2 high definition first,
// then all.
inline constexpr int kDefaultHDSearchMode = 2;
inline constexpr int32_t kWorkerFinished = -1000;
// The plug-in that is handed the session with the short agent (exact file name).
inline constexpr char16_t kShortAgentPlugin[] = u"kemlo.dll";

struct PortalHostRecord;

// Thread parameter block of a search worker.
struct SearchJob {
  std::atomic<int32_t> startFlag{0};  // 1 = start requested; the worker sets 0 when it begins
  int32_t reserved = 0;
  int32_t portalIndex = 0;
  PortalHostRecord* record = nullptr;
};

// Zeroed memory handed to a plug-in, released with std::free.
struct FreeZeroedMemory {
  void operator()(char16_t* p) const { std::free(p); }
};
using ZeroedMemory = std::unique_ptr<char16_t[], FreeZeroedMemory>;

// One element of a process's portal list. The plug-in sees only `shared`, which must stay
// the first member: the plug-in is handed its address. Records never move once made.
struct PortalHostRecord {
  PortalRecord shared{};
  ZeroedMemory resultMemory, killListMemory, queryMemory, secondTextMemory;

  std::atomic<int32_t> busy{0};
  float wallRow = 0.0f;
  txt::Text fileName;
  sys::Library library;
  int32_t listNumber = 0;
  txt::Text displayName;

  // Search manager: worker state. `workerField` is kWorkerFinished once a worker ended
  // normally; `workerAlive` is 1 from the worker's creation to the end of its procedure.
  std::atomic<int32_t> workerField{0};
  std::atomic<int32_t> workerAlive{0};
  int32_t portalIndexAtStart = 0;
  std::atomic<int32_t> finished{0};
  int32_t delivered = 0;        // results handed on in the current pass
  int32_t deliveredTotal = 0;   // results handed on in the whole search (every pass)
  int32_t searchStarted = 0;
  int32_t errorFlag = 0;
  int32_t endForwarded = 0;     // the video manager has been told that this portal is done
  int32_t enabled = 1;
  int32_t searchRequested = 0;
  int32_t unfilteredPassStarted = 0;
  SearchJob job;
  // Addresses handed on in this search: the unfiltered pass repeats the HD pass's results.
  std::vector<txt::Text> deliveredLinks;

  PortalGetPageSearchFn getPageSearch = nullptr;
  void* getPageSearchEx = nullptr;  // bound, never called
  PortalIsURLVideoFn isURLVideo = nullptr;
  PortalGetMovieFLVFn getMovieFLV = nullptr;
  void* testError = nullptr;        // bound, never called
  PortalGetPortalSettingsFn getPortalSettings = nullptr;
  PortalSetVideoFilterFn setVideoFilter = nullptr;
  txt::Text portalSettings;
  int32_t seekFlag = 0;

  txt::Text userName, password;

  // Video manager: the wall's pictures of this portal, made by its caption hooks.
  int logoImage = 0;
  int logoSprite = 0, logoWidth = 0, logoHeight = 0, logoSprite3D = 0;
  int captionSprite = 0, captionSprite3D = 0;
  int visible = 0;
  float depth = 0.0f;
  int lastPortal = 0;
  int32_t portalIndex = 0;  // list index after plugins.dat reordered the list
  int32_t portalId = 0;     // list index at load, matched against each result's first line

  PortalHostRecord();
  PortalHostRecord(const PortalHostRecord&) = delete;
  PortalHostRecord& operator=(const PortalHostRecord&) = delete;
  bool Loaded() const { return library.handle != nullptr; }
};

// The portal list of this process.
struct PortalList {
  std::vector<std::unique_ptr<PortalHostRecord>> records;
  size_t current = 0;  // the list's current element
  txt::Text listName = u"plugins.dat";
  std::vector<txt::Text> displayNames;  // main process, from SelectPluginList
  int pluginCount = 0;
  // Video manager, from images/settings.ini.
  double rowHeight = 4.0;
  int zoomMinHeight = 70;
};
PortalList& Portals();

// One usable line of a shipped list.
struct PluginListLine {
  txt::Text displayName;
  txt::Text fileName;
  int32_t listNumber = 0;
};
// The usable lines of a list file's text: lines empty after trimming are skipped, and so is
// a line whose plug-in file is not in `pluginsFolder` with a size above 0.
std::vector<PluginListLine> ParsePluginList(std::string_view bytes, txt::View pluginsFolder);

// The shipped list for a locale (a Windows language id) and a user language code such as
// "de-de"; `pluginsFolder` ends with "/".
txt::Text ChoosePluginList(int localeId, txt::View userLanguageCode, txt::View pluginsFolder);

// Main process: chooses the list from the user's locale, stores its name and display names in
// Portals() and returns the name. nullopt: the chosen list could not be read; the caller ends
// the process.
std::optional<txt::Text> SelectPluginList(txt::View userLanguageCode);

struct PluginLoadOptions {
  txt::Text programFolder;             // "" = the current folder; else ends with "/"
  int hdSearchMode = kDefaultHDSearchMode;
  InetHandle* browserSession = nullptr;
  InetHandle* shortAgentSession = nullptr;
};
// Main process and search manager: fills Portals() from the list `listName`, loads the
// libraries, hands them the session and the filter. false: the list could not be read (the
// caller ends the process).
bool LoadPortalPlugins(txt::View listName, const PluginLoadOptions& options);

// Video manager: draws a portal's logo and caption for the wall. Either may be empty.
struct CaptionHooks {
  // `logoPath` names images/<stem>.png when that file exists.
  std::function<void(PortalHostRecord&, txt::View logoPath)> makeLogo;
  std::function<void(PortalHostRecord&)> makeCaption;
};
// Video manager: fills Portals() from the list, with the wall's pictures, then applies the
// user's plugins.dat from `dataFolder` (order, enabled flags, accounts). false: the list could
// not be read.
bool LoadPortalPluginsWithCaptions(txt::View listName, txt::View dataFolder, const CaptionHooks& hooks,
                                   txt::View programFolder = u"");

// The first portal called `name`; nullptr when none is.
PortalHostRecord* PortalByName(txt::View name);

// The first portal whose plug-in claims the address; nullptr when none does.
PortalHostRecord* FindPluginForUrl(txt::View url);
// Whether the portal's plug-in takes `url` as one of its video pages (IsURLVideo); both
// programs ask their portals through this.
bool PortalClaimsUrl(const PortalHostRecord& r, txt::View url);

// The portal whose id (its place in the shipped list) is `id`; nullptr for any other number.
// Results, tiles and clips name their portal by this id: plugins.dat may have reordered the
// list since.
PortalHostRecord* PortalById(int64_t id);

// Test use only: forgets the list. Records whose worker may still run must not be dropped.
void ResetPortals();

}  // namespace v2
