/*
 * Loads the portal plug-ins into the shared list P().portals and keeps what depends on its order
 * in step with it. ReadPluginList follows the user's file, restores accounts and then fills in the
 * remaining shipped entries, while LoadPortalPlugin opens a library and builds its record. A
 * record stays at one heap address while its place in the list changes, so tabs and list rows can
 * point at it. MovePortal swaps the list entries, then the tab states, then restacks the panels.
 * Account changes are stored in the record and passed on by a detached thread.
 */
#include "vidrella1/core/portal_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <thread>

#include "platform/gfx/decode.h"
#include "platform/gfx/loaders.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella2/core/plugin_settings.h"

namespace v1 {

namespace {

// The blank test comes first because an empty name would make the path the plugins folder itself.
bool UsablePluginFile(View file) {
  return !txt::Trim(file).empty() && sys::FileSize(P().programFolder + u"plugins/" + Text(file)) > 0;
}

// An empty account is handed over too: a cleared account must replace the one the grabber has.
void SendLoginData(View portalName, View userName, View password) {
  // A null address means nothing is sent. The views are copied into Text because c_str needs a
  // terminated string, and the copies live until the call returns.
  auto fn = reinterpret_cast<SnitvaneSetLoginDataFn>(P().setLoginData);
  if (fn) fn(Text(portalName).c_str(), Text(userName).c_str(), Text(password).c_str());
}

}  // namespace

void LoadPortalLogos(Portal& record) {
  // Only the part before the first dot names the pictures: clip.so leads to
  // images/clip_logo_header.png and images/clip_logo_small.bmp.
  const Text stem = txt::StringField(record.host.fileName, 1, u".");
  const Text folder = P().programFolder + u"images/" + stem;
  const Text header = folder + u"_logo_header.png", small = folder + u"_logo_small.bmp";
  record.headerLogo = gfx::LoadImage(gfx::kAny, sys::ResolvePath(header));
  // What the picture decoder refuses, the picture-file loader may still read; neither waits.
  if (!record.headerLogo && sys::FileExists(header)) record.headerLogo = gfx::LoadPictureFile(gfx::kAny, sys::ResolvePath(header), 0);
  if (sys::FileExists(small)) record.logoImage = gfx::LoadPictureFile(gfx::kAny, sys::ResolvePath(small), 0);
}

Portal* LoadPortalPlugin(const v2::PluginListLine& entry, int32_t enabled, Portal* before) {
  Program& p = P();
  ++p.portalCounter;  // a library that does not open still uses up its number
  auto record = std::make_unique<Portal>();
  v2::PortalHostRecord& h = record->host;
  h.library = sys::OpenLibrary(p.programFolder + u"plugins/" + entry.fileName);
  // Leaving here drops the unfinished record; the list has not been touched yet, so it holds no
  // half-loaded portal.
  if (!h.library) {
    std::fprintf(stderr, "vidrella: plug-in %s could not be loaded\n", txt::N(entry.fileName).c_str());
    return nullptr;
  }
  h.fileName = entry.fileName;
  h.displayName = entry.displayName;
  h.listNumber = entry.listNumber;
  h.enabled = enabled;
  record->shippedNumber = entry.listNumber;
  record->panelHeight = enabled ? 185.0f : 57.0f;
  record->portalNumber = p.portalCounter;
  h.getPageSearch = reinterpret_cast<PortalGetPageSearchFn>(sys::LibrarySymbol(h.library, "GetPageSearch"));
  h.getPageSearchEx = sys::LibrarySymbol(h.library, "GetPageSearchEx");
  h.isURLVideo = reinterpret_cast<PortalIsURLVideoFn>(sys::LibrarySymbol(h.library, "IsURLVideo"));
  h.getMovieFLV = reinterpret_cast<PortalGetMovieFLVFn>(sys::LibrarySymbol(h.library, "GetMovieFLV"));
  h.testError = sys::LibrarySymbol(h.library, "TestError");
  sys::CallByName<int32_t>(h.library, "initSide", p.session);
  LoadPortalLogos(*record);
  SendLanguageToPlugin(*record);
  record->start.record = record.get();

  Portal* raw = record.get();
  // A null pointer equals no stored record, so the place stays at the end, as it does for a record
  // not in the list.
  auto at = p.portals.end();
  for (auto it = p.portals.begin(); it != p.portals.end(); ++it)
    if (it->get() == before) at = it;
  p.portals.insert(at, std::move(record));
  return raw;
}

int ReadPluginList(const std::vector<v2::PluginListLine>& shipped) {
  Program& p = P();
  std::vector<int> taken(shipped.size(), 0);
  int stack = 5;
  // One whose order cannot be trusted is set aside before the shipped order is saved over it.
  const Text kept = v2::SetAsideUnreadablePluginSettings(p.dataFolder);
  if (!kept.empty()) p.setAsideFiles.push_back(kept);
  // When nothing is read, user has no lines, and the last pass loads the shipped plug-ins enabled
  // and in shipped order.
  auto bytes = sys::ReadFileBytes(p.dataFolder + v2::kPluginSettingsFile, 1 << 20);
  v2::PluginSettingsFile user;
  if (bytes) user = v2::DecodePluginSettings(*bytes);
  for (const v2::PluginSettingsLine& line : user.lines) {
    if (!UsablePluginFile(line.fileName)) continue;
    for (size_t i = 0; i < shipped.size(); ++i) {
      // Case does not matter in the names. A repeated line finds its entry taken and loads
      // nothing, and a name outside the shipped list is ignored.
      if (taken[i] || txt::LCase(shipped[i].fileName) != txt::LCase(line.fileName)) continue;
      // Set even if the library then fails to open, so the last pass does not try it again.
      taken[i] = 1;
      LoadPortalPlugin(shipped[i], line.enabled != 0 ? 1 : 0, nullptr);
      stack += 185;
      break;
    }
  }
  // Accounts follow their plug-in by file name, so a line that was skipped above cannot hand
  // its account to the next portal.
  for (const v2::PluginAccount& a : user.accounts)
    for (auto& r : p.portals)
      if (txt::LCase(r->host.fileName) == txt::LCase(a.fileName)) {
        r->host.userName = a.userName;
        r->host.password = a.password;
      }
  for (auto& r : p.portals) PassLoginData(*r);

  // Shipped plug-ins the user file does not name take their shipped position.
  for (size_t i = 0; i < shipped.size(); ++i) {
    if (taken[i]) continue;
    Portal* before = nullptr;
    // The position is looked up in the list as it has grown so far. With shipped A, B, C, D and
    // user lines C, A, entry B goes before the record at index 1, giving C, B, A; D finds nothing
    // at index 3 and is appended.
    if (i < p.portals.size()) before = std::next(p.portals.begin(), static_cast<long>(i))->get();
    LoadPortalPlugin(shipped[i], 1, before);
    stack += 185;
  }
  float top = 5.0f;
  // Unlike the returned height, this counts a disabled panel as 57: an enabled first panel puts
  // the second at 190, and a disabled second puts the third at 247.
  for (auto& r : p.portals) {
    r->panelTop = top;
    top += r->panelHeight;
  }
  if (!p.portals.empty() && !p.currentPortal) p.currentPortal = p.portals.front().get();
  // Three loaded plug-ins give 5 + 3 * 185 + 10 = 570, enabled or not.
  return stack + 10;
}

bool SavePluginList() {
  std::vector<const v2::PortalHostRecord*> records;
  for (auto& r : P().portals) records.push_back(&r->host);
  return v2::SavePluginList(P().dataFolder, records);
}

Portal* FindPluginForUrl(View url) {
  // When two plug-ins claim the same address, the one higher in the list gets it, so moving a
  // portal can change the answer.
  for (auto& r : P().portals)
    if (v2::PortalClaimsUrl(r->host, url)) return r.get();
  return nullptr;
}

void PassLoginData(Portal& record) {
  SendLoginData(record.host.displayName, record.host.userName, record.host.password);
}

Portal* PortalAt(int index) {
  // Counts index down to 0. A negative index only moves further from 0 and ends in null, as does
  // one past the end.
  for (auto& r : P().portals)
    if (index-- == 0) return r.get();
  return nullptr;
}

void SwapPortalEntries(const Portal* a, const Portal* b) {
  for (auto& tab : P().tabs) {
    auto& states = tab->states;
    // Looks a state up by portal pointer, not by position, so it does not matter that MovePortal
    // has already swapped the list.
    auto find = [&](const Portal* r) {
      return std::find_if(states.begin(), states.end(), [&](auto& s) { return s->portal == r; });
    };
    auto sa = find(a), sb = find(b);
    if (sa != states.end() && sb != states.end()) std::iter_swap(sa, sb);
    int top = 5;
    // Tops are handed out afresh because the two heights may differ: when 185 and 57 change
    // places, the second top goes from 190 to 62.
    for (auto& s : states) {
      s->panelTop = top;
      top += s->panelHeight;
    }
  }
}

void RestackPanels() {
  float top = 5.0f;
  for (auto& r : P().portals) {
    r->panelTop = top;
    if (r->container && gui::Initialised())
      gui::ResizeGadget(r->container, -1, static_cast<int>(top), -1, static_cast<int>(r->panelHeight));
    // The height is a float; rounding keeps the next top whole, so the cast above loses nothing
    // from it. 5 + 57.4 becomes 62.
    top = std::round(top + r->panelHeight);
  }
}

bool MovePortal(int row, int direction) {
  auto& list = P().portals;
  const int other = row + (direction < 0 ? -1 : 1);
  // Both rows must exist: moving row 0 up gives -1, moving the last row down gives the list size,
  // and either returns with nothing changed.
  if (row < 0 || other < 0 || row >= static_cast<int>(list.size()) || other >= static_cast<int>(list.size()))
    return false;
  auto a = std::next(list.begin(), row), b = std::next(list.begin(), other);
  std::iter_swap(a, b);
  SwapPortalEntries(a->get(), b->get());
  RestackPanels();
  return true;
}

namespace {

// Works on copies: the user may edit the account again while the thread runs.
void PluginLogoutThread(Text portalName, Text userName, Text password, sys::Library library) {
  // The new account reaches the grabber before the plug-in is asked to log out.
  SendLoginData(portalName, userName, password);
  sys::CallByName<int32_t>(library, "ForceLogOut");
}

}  // namespace

void SetPortalAccount(Portal& record, int mode, View text) {
  if (mode == 1) record.host.userName = Text(text);
  else if (mode == 2) record.host.password = Text(text);
  else return;
  // Nobody waits for the detached thread, so the grabber may get the account only after this
  // function has returned.
  std::thread(PluginLogoutThread, record.host.displayName, record.host.userName, record.host.password,
              record.host.library)
      .detach();
  ForgetMediaUrlsOf(&record);
}

bool MovePortalRow(int listGadget, int row, int direction) {
  if (!MovePortal(row, direction)) return false;
  const int other = row + (direction < 0 ? -1 : 1);
  if (!listGadget || !gui::Initialised() || !gui::IsGadget(listGadget)) return true;
  for (int r : {row, other}) {
    Portal* record = PortalAt(r);
    gui::SetGadgetItemText(listGadget, r, record->host.displayName, 0);
    gui::SetGadgetItemText(listGadget, r, record->host.userName, 1);
    gui::SetGadgetItemText(listGadget, r, MaskedPassword(record->host.password), 2);
    gui::SetGadgetItemImage(listGadget, r, record->logoImage);
    // The record must move with its row, since CommitAccountEdit finds the portal through this
    // value.
    gui::SetGadgetItemData(listGadget, r, reinterpret_cast<intptr_t>(record));
  }
  gui::SetGadgetState(listGadget, other);
  return true;
}

void CommitAccountEdit(int listGadget, int row, int mode, View text) {
  Portal* record = nullptr;
  if (listGadget && gui::Initialised() && gui::IsGadget(listGadget))
    record = reinterpret_cast<Portal*>(static_cast<intptr_t>(gui::GetGadgetItemData(listGadget, row)));
  // PortalIndex compares addresses without reading through the pointer, so null or a record that
  // has gone is turned away before it is used.
  if (PortalIndex(record) < 0) return;  // not (or no longer) a portal of the list
  if (mode == 1) gui::SetGadgetItemText(listGadget, row, text, 1);
  else if (mode == 2) gui::SetGadgetItemText(listGadget, row, MaskedPassword(text), 2);
  SetPortalAccount(*record, mode, text);
}

Text MaskedPassword(View password) { return Text(password.size(), u'\u25CF'); }

int PortalIndex(const Portal* record) {
  int i = 0;
  for (auto& r : P().portals) {
    if (r.get() == record) return i;
    ++i;
  }
  return -1;
}

const std::vector<std::string_view>& PluginLanguageKeys() {
  // A key added or removed in the middle shifts the place of each text after it. The strings go to
  // T exactly as spelled here. The views point at literals, which last as long as the program.
  static const std::vector<std::string_view> keys = {
      "VDL_Advanced_search", "VDL_SearchDP", "VDL_Search", "VDL_Cancel", "VDL_Sort_according_to", "VDL_Category",
      "VDL_Length", "VDL_Rating", "VDL_All", "VDL_Clips", "VDL_Replace_file", "VDL_Replace_file_error",
      "VDL_best_hits", "VDL_new", "VDL_most_viewed", "VDL_highest_rated", "VDL_Clipfish_commends", "VDL_Crazy",
      "VDL_Animation", "VDL_Cars_traffic", "VDL_Family", "VDL_Fun", "VDL_Gaming", "VDL_Hobbies", "VDL_Cinema_TV",
      "VDL_People", "VDL_Love", "VDL_Fashion_lifestyle", "VDL_Music", "VDL_Party", "VDL_Singles", "VDL_Sport",
      "VDL_Animals", "VDL_Holiday_travel", "VDL_Ads", "VDL_shorter_20_sec", "VDL_20_60_sec", "VDL_longer_60_sec",
      "VDL_Fish", "VDL_Fishes", "VDL_Most_discussed", "VDL_most_recent", "VDL_Date_Added", "VDL_Comedy",
      "VDL_Entertainment", "VDL_News_blogs", "VDL_Travel_places", "VDL_Relevance", "VDL_Science_technology",
      "VDL_Most_sended", "VDL_Top_favorites", "VDL_Alphabet", "VDL_Today", "VDL_This_week", "VDL_this_month",
      "VDL_this_year", "VDL_allways", "VDL_Dating", "VDL_Erotic", "VDL_Events", "VDL_Humor", "VDL_Art",
      "VDL_short_film", "VDL_Education", "VDL_News_politics", "VDL_Travel", "VDL_Blogging", "VDL_all_words",
      "VDL_exact_phrase", "VDL_one_of_words", "VDL_without_words", "VDL_Language", "VDL_Domain",
      "VDL_Video_Guides", "VDL_Internet_Technology", "VDL_Adult", "VDL_Family_Filter", "VDL_Action_Adventure",
      "VDL_Business", "VDL_Dance", "VDL_Documentary", "VDL_Drama", "VDL_Faith_Spirituality", "VDL_Film_feature",
      "VDL_Film_short", "VDL_Film_Trailer", "VDL_Foreign", "VDL_Gay_Lesbian", "VDL_Health_Fitness",
      "VDL_Home_Video", "VDL_Horror", "VDL_Independent", "VDL_Mature_Adult", "VDL_Nature", "VDL_Political",
      "VDL_Religious", "VDL_Romance", "VDL_SciFi_Fantasy", "VDL_Special_Interest", "VDL_Stock_Footage",
      "VDL_Thriller", "VDL_TV_Programme", "VDL_Western", "VDL_All_Genres", "VDL_Specific_Genres", "VDL_Only",
      "VDL_No", "VDL_Videos_from", "VDL_Youtube_example", "VDL_Genre", "VDL_All_durations", "VDL_Short_4_min",
      "VDL_Medium_4_20_min", "VDL_Long_20_min", "VDL_Arabic", "VDL_Bulgarian", "VDL_Catalan",
      "VDL_Chinese_Simplified", "VDL_Chinese_Traditional", "VDL_Croatian", "VDL_Czech", "VDL_Danish",
      "VDL_Dutch", "VDL_English", "VDL_Estonian", "VDL_Finnish", "VDL_French", "VDL_German", "VDL_Greek",
      "VDL_Hebrew", "VDL_Hungarian", "VDL_Icelandic", "VDL_Italian", "VDL_Japanese", "VDL_Korean",
      "VDL_Latvian", "VDL_Lithuanian", "VDL_Norwegian", "VDL_Polish", "VDL_Portuguese", "VDL_Romanian",
      "VDL_Russian", "VDL_Serbian", "VDL_Slovak", "VDL_Slovenian", "VDL_Spanish", "VDL_Turkish",
      "VDL_Any_Language", "VDL_last_discussed", "VDL_featured_videos", "VDL_Short_1_min", "VDL_Long_1_min",
      "VDL_Adult_Warning", "VDL_OK", "VDL_Living", "VDL_Movies_TV", "VDL_min"};
  return keys;
}

Text PluginLanguageList() {
  Text list;
  for (std::string_view key : PluginLanguageKeys()) {
    list += txt::ReplaceString(T(key), u"\x01", u"");
    list += u'\x01';
  }
  return list;
}

void SendLanguageToPlugin(Portal& record) {
  if (!record.host.library) return;
  const Text list = PluginLanguageList();
  // The pointer leads into a local string that is gone when this function returns, so a plug-in
  // has to copy what it wants to keep.
  sys::CallByName<int32_t>(record.host.library, "SetLanguage", static_cast<const char16_t*>(list.c_str()));
}

}  // namespace v1
