/*
 * Turns a portal list file into records held in one process-wide list, each tied to a plug-in
 * library and the functions found in it. A list is chosen by locale and language code, parsed line
 * by line, and then either just its names are kept or its libraries are loaded. The two loaders
 * share the parsing, loading and binding steps; one goes on to plug-in settings and sessions, the
 * other to logos, captions and wall positions. Both append to the shared list, so ResetPortals has
 * to run first where numbering must start at 0. The lookups at the end walk that list in order.
 */
#include "vidrella2/core/plugin_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "vidrella2/core/plugin_settings.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

// A list file that another process is writing may not open at once.
constexpr int kListOpenAttempts = 200;
constexpr size_t kListFileLimit = 1u << 20;
constexpr size_t kPortalSettingsLimit = 100000;
constexpr float kWallStartDepth = 880.0f;

// The program folder must be empty or end in a slash: an empty one gives the relative path
// "plugins/".
Text PluginsFolder(View programFolder) { return Text(programFolder) + u"plugins/"; }

std::optional<std::string> ReadListFile(View path, int attempts) {
  for (int i = 0; i < attempts; ++i)
    if (auto bytes = sys::ReadFileBytes(path, kListFileLimit)) return bytes;
  return std::nullopt;
}

// Copies up to the first zero or maxChars units, whichever comes first, so a text without a
// terminator cannot run on without end. Null gives an empty text.
Text ReadLibraryText(const char16_t* text, size_t maxChars) {
  if (!text) return {};
  size_t n = 0;
  while (n < maxChars && text[n]) ++n;
  return Text(text, n);
}

bool UsableListFile(View path) { return sys::FileSize(path) > 0; }

// Nothing checks the signature: Fn must match what the plug-in really exports under that name.
template <typename Fn>
Fn Bind(const sys::Library& lib, const char* name) {
  return reinterpret_cast<Fn>(sys::LibrarySymbol(lib, name));
}

std::unique_ptr<PortalHostRecord> NewRecord(const PluginListLine& line) {
  auto r = std::make_unique<PortalHostRecord>();
  r->displayName = line.displayName;
  r->fileName = line.fileName;
  r->listNumber = line.listNumber;
  r->enabled = 1;
  return r;
}

// Loads the library; a library that does not load leaves the record without one, so that
// the portal keeps its index and is never searched or asked.
void LoadLibrary(PortalHostRecord& r, View programFolder) {
  r.library = sys::OpenLibrary(PluginsFolder(programFolder) + r.fileName);
  if (!r.library)
    std::fprintf(stderr, "vidrella: portal plug-in %s could not be loaded\n", txt::N(r.fileName).c_str());
}

// A plug-in may lack some of these exports, so callers test a pointer before using it, as
// PortalClaimsUrl does.
void BindSearchExports(PortalHostRecord& r) {
  r.getPageSearch = Bind<PortalGetPageSearchFn>(r.library, "GetPageSearch");
  r.getPageSearchEx = sys::LibrarySymbol(r.library, "GetPageSearchEx");
  r.isURLVideo = Bind<PortalIsURLVideoFn>(r.library, "IsURLVideo");
  r.getMovieFLV = Bind<PortalGetMovieFLVFn>(r.library, "GetMovieFLV");
  r.testError = sys::LibrarySymbol(r.library, "TestError");
}

// The plug-in's text memory, zeroed. It is over a megabyte per portal and mostly never
// written: memory the system hands out already zeroed is not written here either, so that
// a start with many portals does not touch megabytes it will not use.
ZeroedMemory NewZeroedMemory(size_t bytes) {
  // Memory from calloc has to be released with free, not delete.
  auto* p = static_cast<char16_t*>(std::calloc(bytes / 2, sizeof(char16_t)));
  if (!p) throw std::bad_alloc();
  return ZeroedMemory(p);
}

}  // namespace

PortalHostRecord::PortalHostRecord()
    : resultMemory(NewZeroedMemory(PORTAL_RESULT_MEMORY_BYTES)),
      killListMemory(NewZeroedMemory(PORTAL_KILL_LIST_MEMORY_BYTES)),
      queryMemory(NewZeroedMemory(PORTAL_QUERY_MEMORY_BYTES)),
      secondTextMemory(NewZeroedMemory(PORTAL_SECOND_TEXT_MEMORY_BYTES)) {
  // The shared block only borrows these pointers; the record owns the memory, so the block must
  // not be used after the record is gone.
  shared.resultMemory = resultMemory.get();
  shared.killListMemory = killListMemory.get();
  shared.queryMemory = queryMemory.get();
  shared.secondTextMemory = secondTextMemory.get();
  // Stored last with release order, so a thread that reads the 1 with acquire also sees the four
  // pointers above.
  shared.handOverFlag.store(1, std::memory_order_release);
  job.record = this;
}

PortalList& Portals() {
  // Never deleted, so the records and their libraries are not torn down by static destructors at
  // exit.
  static PortalList* list = new PortalList();
  return *list;
}

// Destroys the records, so pointers from the lookups below become invalid. The list name and the
// wall layout values stay as they were.
void ResetPortals() {
  PortalList& p = Portals();
  p.records.clear();
  p.current = 0;
  p.displayNames.clear();
  p.pluginCount = 0;
}

// A line "Foo;foo.so;7" gives display name "Foo", file "foo.so" and list number 7. Lines whose
// plug-in file is absent or empty are dropped, so the portals after them move up one index.
std::vector<PluginListLine> ParsePluginList(std::string_view bytes, View pluginsFolder) {
  std::vector<PluginListLine> lines;
  for (const Text& raw : txt::SplitLines(bytes)) {
    if (txt::Trim(txt::Trim(raw, u'\t')).empty()) continue;
    PluginListLine l;
    l.displayName = txt::StringField(raw, 1, u";");
    l.fileName = txt::Trim(txt::StringField(raw, 2, u";"));
    l.listNumber = static_cast<int32_t>(std::llround(txt::ValF(txt::StringField(raw, 3, u";"))));
    if (l.fileName.empty() || !UsableListFile(Text(pluginsFolder) + l.fileName)) continue;
    lines.push_back(std::move(l));
  }
  return lines;
}

// The locale is tried before the language code, and a list counts only if its file has content.
// With the code "pt-BR" and no locale match, plugins_pt.dat is tried, then plugins_BR.dat. The
// final plugins.dat is returned unchecked; a missing one shows up when the caller reads it.
Text ChoosePluginList(int localeId, View userLanguageCode, View pluginsFolder) {
  auto usable = [&](View name) { return UsableListFile(Text(pluginsFolder) + Text(name)); };
  auto among = [localeId](std::initializer_list<int> ids) {
    for (int id : ids)
      if (id == localeId) return true;
    return false;
  };
  if (among({1028, 2052, 3076, 4100}) && usable(u"plugins_cn.dat")) return u"plugins_cn.dat";
  if (among({1049, 1058, 1026, 1059}) && usable(u"plugins_ru.dat")) return u"plugins_ru.dat";
  if (among({1031, 2055, 3079, 4103, 5127}) && usable(u"plugins_de.dat")) return u"plugins_de.dat";
  for (long part = 1; part <= 2; ++part) {
    Text p = txt::Trim(txt::StringField(userLanguageCode, part, u"-"));
    if (p.empty()) continue;
    Text name = u"plugins_" + p + u".dat";
    if (usable(name)) return name;
  }
  return u"plugins.dat";
}

// Fills only names and count and loads no library. If the read fails, the list name is already the
// new one while names and count remain the old ones.
std::optional<Text> SelectPluginList(View userLanguageCode) {
  PortalList& p = Portals();
  const Text folder = PluginsFolder(u"");
  p.listName = ChoosePluginList(sys::LocaleLanguageId(), userLanguageCode, folder);
  auto bytes = ReadListFile(folder + p.listName, kListOpenAttempts);
  if (!bytes) return std::nullopt;
  p.displayNames.clear();
  for (const PluginListLine& l : ParsePluginList(*bytes, folder)) p.displayNames.push_back(l.displayName);
  p.pluginCount = static_cast<int>(p.displayNames.size());
  return p.listName;
}

// False means only that the list could not be read; a library that fails to load still keeps its
// record.
bool LoadPortalPlugins(View listName, const PluginLoadOptions& options) {
  PortalList& p = Portals();
  const Text folder = PluginsFolder(options.programFolder);
  auto bytes = ReadListFile(folder + Text(listName), kListOpenAttempts);
  if (!bytes) return false;
  p.listName = Text(listName);
  for (const PluginListLine& line : ParsePluginList(*bytes, folder)) {
    // Records live on the heap behind unique pointers, so this reference and job.record stay valid
    // when the vector grows.
    p.records.push_back(NewRecord(line));
    PortalHostRecord& r = *p.records.back();
    // The search id every result of this portal carries, in every process alike.
    r.portalId = static_cast<int32_t>(p.records.size() - 1);
    LoadLibrary(r, options.programFolder);
    BindSearchExports(r);
    r.getPortalSettings = Bind<PortalGetPortalSettingsFn>(r.library, "GetPortalSettings");
    r.setVideoFilter = Bind<PortalSetVideoFilterFn>(r.library, "SetVideoFilter");
    if (options.hdSearchMode != 0 && r.setVideoFilter) r.setVideoFilter(u"HDFilter");
    r.portalSettings.clear();
    r.seekFlag = 0;
    if (r.getPortalSettings) {
      if (const char16_t* settings = r.getPortalSettings()) {
        // Kept as the record's own copy, cut at the limit, so later use does not depend on the
        // plug-in's buffer.
        r.portalSettings = ReadLibraryText(settings, kPortalSettingsLimit);
        r.seekFlag = txt::FindString(r.portalSettings, u"seek") > 0 ? 1 : 0;
      }
    }
    r.workerField.store(0);
    r.busy.store(0);
    r.finished.store(0);
    r.searchStarted = 0;
    InetHandle* session = r.fileName == kShortAgentPlugin ? options.shortAgentSession : options.browserSession;
    sys::CallByName<int32_t>(r.library, "initSide", session);
  }
  p.pluginCount = static_cast<int>(p.records.size());
  return true;
}

// Unlike LoadPortalPlugins this tries the list file only once. The layout defaults are set first,
// so they hold when settings.ini or one of its keys is missing.
bool LoadPortalPluginsWithCaptions(View listName, View dataFolder, const CaptionHooks& hooks, View programFolder) {
  PortalList& p = Portals();
  p.rowHeight = 4.0;
  p.zoomMinHeight = 70;
  sys::Preferences ini;
  if (ini.Open(Text(programFolder) + u"images/settings.ini")) {
    p.rowHeight = ini.ReadFloat(u"Settings", u"Height", 4.0);
    p.zoomMinHeight = static_cast<int>(std::llround(ini.ReadFloat(u"Settings", u"ZoomMinHeight", 70.0)));
  }
  const Text folder = PluginsFolder(programFolder);
  auto bytes = sys::ReadFileBytes(folder + Text(listName), kListFileLimit);
  if (!bytes) return false;
  p.listName = Text(listName);
  for (const PluginListLine& line : ParsePluginList(*bytes, folder)) {
    p.records.push_back(NewRecord(line));
    PortalHostRecord& r = *p.records.back();
    // The logo is named after the part before the first dot: "foo.so" looks for images/foo.png.
    const Text stem = txt::StringField(r.fileName, 1, u".");
    const Text logo = Text(programFolder) + u"images/" + stem + u".png";
    if (hooks.makeLogo && sys::FileExists(logo)) hooks.makeLogo(r, logo);
    if (hooks.makeCaption) hooks.makeCaption(r);
    r.visible = 1;
    r.depth = kWallStartDepth;
    r.portalId = static_cast<int32_t>(p.records.size() - 1);
    LoadLibrary(r, programFolder);
    BindSearchExports(r);
  }
  p.pluginCount = static_cast<int>(p.records.size());
  // Needs the complete list, and runs before the loop below so that index, row and last mark
  // follow the order it leaves, while portalId keeps the list file's order.
  ApplyPluginSettings(dataFolder, p.records);
  for (size_t i = 0; i < p.records.size(); ++i) {
    PortalHostRecord& r = *p.records[i];
    r.portalIndex = static_cast<int32_t>(i);
    // With the default height of 4 the rows lie at 0.8, 4.8, 8.8 and so on.
    r.wallRow = static_cast<float>(static_cast<double>(i) * p.rowHeight + 0.8);
    r.lastPortal = i + 1 == p.records.size() ? 1 : 0;
  }
  return true;
}

PortalHostRecord* PortalByName(View name) {
  for (auto& r : Portals().records)
    if (r && r->displayName == name) return r.get();
  return nullptr;
}

bool PortalClaimsUrl(const PortalHostRecord& r, View url) {
  return r.isURLVideo && r.isURLVideo(Text(url).c_str()) != 0;
}

// The first portal in list order that claims the address wins, so the order of the list file
// matters when several would accept it.
PortalHostRecord* FindPluginForUrl(View url) {
  for (const auto& r : Portals().records)
    if (r && PortalClaimsUrl(*r, url)) return r.get();
  return nullptr;
}

// Compares the stored id instead of indexing the vector. The id stays 64 bits wide, so 4294967297
// is not cut down to 1 and matched.
PortalHostRecord* PortalById(int64_t id) {
  if (id < 0) return nullptr;
  for (const auto& r : Portals().records)
    if (r && r->portalId == id) return r.get();
  return nullptr;
}

}  // namespace v2
