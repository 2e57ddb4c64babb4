/*
 * Keeps one current display text per row of the key table, fills these texts from a translation
 * library bound at run time, and packs them into records for other processes.
 * LoadLanguageLibrary() comes first; SelectLanguage() or SwitchLanguage() then makes a language
 * current and refills the whole table through LoadLanguageStrings(). The send functions read
 * whatever the table holds at that moment. A receiving process needs no library:
 * ApplyLanguageRecord() writes a record's fields into the same kind of table. The library binding
 * and the texts live in two function-local statics that no lock guards, so calls that change them
 * must not overlap with others.
 */
#include "vidrella2/core/language_texts.h"

#include <string>
#include <unordered_map>

#include "outside/qor_lang/qor_lang.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/char_codes.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/settings_files.h"

namespace v2::lang {

namespace {

// The open library, its manager object and its bound functions. A null pointer means "not loaded",
// which is why unloading assigns a fresh Library{}.
struct Library {
  sys::Library lib;
  void* manager = nullptr;
  QorLangCreateFn create = nullptr;
  QorLangCountFn count = nullptr;
  QorLangTextFn englishName = nullptr;
  QorLangTextFn nativeName = nullptr;
  QorLangTextFn comment = nullptr;
  QorLangTextFn id = nullptr;
  QorLangFindFn find = nullptr;
  QorLangSetCurrentFn setCurrent = nullptr;
  QorLangLocalStringFn localString = nullptr;
  QorLangDestroyFn destroy = nullptr;
};

Library& Lib() {
  static Library lib;
  return lib;
}

// Built once, on first use. The views point into the constant key table and so stay valid; should
// a key stand there twice, emplace keeps the first row.
const std::unordered_map<std::string_view, int>& KeyMap() {
  static const auto map = [] {
    std::unordered_map<std::string_view, int> m;
    for (size_t i = 0; i < kLanguageKeyCount; ++i) m.emplace(kLanguageKeys[i].key, static_cast<int>(i));
    return m;
  }();
  return map;
}

Text Copy(const char16_t* p) { return p ? Text(p) : Text(); }

// Rewrites a current text in place. An unknown key does nothing: Get() yields "" and Set() ignores
// it.
void Replace(std::string_view key, View what, View with) { Set(key, txt::ReplaceString(Get(key), what, with)); }

// The cast is unchecked, so F must match the exported function's real signature. A missing symbol
// has to be caught by the caller as null.
template <typename F>
F Bind(const sys::Library& lib, const char* name) {
  return reinterpret_cast<F>(sys::LibrarySymbol(lib, name));
}

}  // namespace

// Created on first use with one empty text per table row, so a row index from KeyIndex() is valid
// before any language is loaded.
LanguageState& State() {
  static LanguageState state;
  return state;
}

int KeyIndex(std::string_view key) {
  auto it = KeyMap().find(key);
  return it == KeyMap().end() ? -1 : it->second;
}

// Returns a reference to the live table slot, not a copy: a later Set() or language change alters
// what the caller sees. Unknown keys share one static empty text.
const Text& Get(std::string_view key) {
  static const Text kNone;
  int i = KeyIndex(key);
  return i < 0 ? kNone : State().texts[i];
}

Text HelpNotOpenedText(View path, int status) {
  // The status goes in before the path, so a path that happens to contain "<status>" stays as it
  // is.
  return NoticeText("VDL_Help_Not_Opened", {{u"<status>", txt::Str(int64_t(status))}, {u"<path>", path}});
}

void Set(std::string_view key, View text) {
  int i = KeyIndex(key);
  if (i >= 0) State().texts[i] = Text(text);
}

const char16_t* EnglishDefault(std::string_view key) {
  int i = KeyIndex(key);
  return i < 0 ? nullptr : kLanguageKeys[i].english;
}

// An empty current text counts as not loaded. The English text comes straight from the table, with
// markers such as "<br>" still in it.
Text CurrentOrEnglish(std::string_view key) {
  const Text& t = Get(key);
  if (!t.empty()) return t;
  const char16_t* english = EnglishDefault(key);
  return english ? Text(english) : Text();
}

// --- language library ----------------------------------------------------------------------

bool LoadLanguageLibrary(View path, View folder) {
  // Drops an earlier manager and library first, so that neither is overwritten while still held.
  UnloadLanguageLibrary();
  Library& l = Lib();
  l.lib = sys::OpenLibrary(path);
  if (!l.lib) return false;
  l.create = Bind<QorLangCreateFn>(l.lib, "qorLangMan_create");
  l.count = Bind<QorLangCountFn>(l.lib, "qorLangMan_getLangCount");
  l.englishName = Bind<QorLangTextFn>(l.lib, "qorLangMan_getEnglishLangName");
  l.nativeName = Bind<QorLangTextFn>(l.lib, "qorLangMan_getNativeLangName");
  l.comment = Bind<QorLangTextFn>(l.lib, "qorLangMan_getLangComment");
  l.id = Bind<QorLangTextFn>(l.lib, "qorLangMan_getLangID");
  l.find = Bind<QorLangFindFn>(l.lib, "qorLangMan_findLangWithMatchingID");
  l.setCurrent = Bind<QorLangSetCurrentFn>(l.lib, "qorLangMan_setCurrentLang");
  l.localString = Bind<QorLangLocalStringFn>(l.lib, "qorLangMan_getLocalString");
  l.destroy = Bind<QorLangDestroyFn>(l.lib, "qorLangMan_destroy");
  // All or nothing: one missing function undoes the load, so the calls below need no checks of
  // their own.
  if (!l.create || !l.count || !l.englishName || !l.nativeName || !l.comment || !l.id || !l.find ||
      !l.setCurrent || !l.localString || !l.destroy) {
    UnloadLanguageLibrary();
    return false;
  }
  Text dir(folder);
  // A null manager still ends in true, with an empty language table; LanguageLibraryLoaded() then
  // answers false.
  l.manager = l.create(dir.c_str(), u"VDL", 0);
  auto& table = State().languages;
  table.clear();
  int n = l.manager ? l.count(l.manager) : 0;
  for (int i = 0; i < n; ++i) {
    // Row i of the table is the library's language i, so an index is good for both. The strings
    // are copied at once, and a null one becomes "".
    LanguageEntry e;
    e.englishName = Copy(l.englishName(l.manager, i));
    e.nativeName = Copy(l.nativeName(l.manager, i));
    e.comment = Copy(l.comment(l.manager, i));
    e.id = Copy(l.id(l.manager, i));
    table.push_back(std::move(e));
  }
  return true;
}

void UnloadLanguageLibrary() {
  Library& l = Lib();
  // The manager must go before the library is closed, because the code that destroys it lives in
  // the library.
  if (l.manager && l.destroy) l.destroy(l.manager);
  sys::CloseLibrary(l.lib);
  l = Library{};
}

bool LanguageLibraryLoaded() { return Lib().manager != nullptr; }

int SelectLanguage(View stored) {
  Library& l = Lib();
  Text code(stored);
  // The lambda lets ChooseLanguage() ask the library for a code's index; it answers -1 without a
  // manager. The copy z supplies the zero-terminated string the library function takes.
  int index = settings::ChooseLanguage(code, settings::UserLanguageCode(), [&](View c) {
    Text z(c);
    return l.manager && l.find ? l.find(l.manager, z.c_str()) : -1;
  });
  // Must come before LoadLanguageStrings(), since the library is asked there for the texts of its
  // current language.
  if (index >= 0 && l.setCurrent) l.setCurrent(l.manager, index);
  // The library's own spelling of the id, whatever case the stored code had.
  if (index >= 0 && index < static_cast<int>(State().languages.size())) code = State().languages[index].id;
  State().languageCode = code;
  State().languageIndex = index;
  LoadLanguageStrings(0);
  return index;
}

bool SwitchLanguage(int index) {
  Library& l = Lib();
  // The state changes only after the library has accepted the index; on false the code, index and
  // texts stay as they were.
  if (!l.manager || !l.setCurrent || !l.setCurrent(l.manager, index)) return false;
  State().languageIndex = index;
  if (index < static_cast<int>(State().languages.size())) State().languageCode = State().languages[index].id;
  LoadLanguageStrings(0);
  return true;
}

Text NoticeText(std::string_view key, std::initializer_list<std::pair<View, View>> values) {
  // Line breaks are replaced before the values go in, so a "<br>" inside a value stays literal.
  // The values follow in list order, and each pass also searches the values already inserted.
  Text t = txt::ReplaceString(CurrentOrEnglish(key), u"<br>", u"\n");
  for (const auto& [name, value] : values) t = txt::ReplaceString(t, name, value);
  return t;
}

Text EntriesLeftOutText(int64_t count) {
  // Only exactly 1 takes the singular; 0 is told in the plural.
  return NoticeText(count == 1 ? "VDL_Playlist_Entry_Left_Out" : "VDL_Playlist_Entries_Left_Out",
                    {{u"<count>", txt::Str(count)}});
}

Text SetAsideText(const std::vector<Text>& files) {
  Text list;
  for (const Text& f : files) list += (list.empty() ? u"" : u"\n") + f;
  return NoticeText("VDL_File_Set_Aside", {{u"<file>", list}});
}

Text LocalString(std::string_view key, View englishDefault, View) {
  Library& l = Lib();
  if (!l.lib || !l.manager) return Text();
  // Looked up at each call, so a library that lost the name answers with the default.
  auto fn = Bind<QorLangLocalStringFn>(l.lib, "qorLangMan_getLocalString");
  if (!fn) return Text(englishDefault);
  Text k = txt::FromUtf8(key);
  Text d(englishDefault);
  const char16_t* answer = fn(l.manager, k.c_str(), d.c_str());
  // The answer is copied before d is destroyed, so it may even point into the default that was
  // passed in.
  return answer ? Text(answer) : d;
}

void LoadLanguageStrings(int) {
  // Writes by row number. Without a manager every text becomes "", and CurrentOrEnglish() then
  // falls back to the English table.
  for (size_t i = 0; i < kLanguageKeyCount; ++i)
    State().texts[i] = LocalString(kLanguageKeys[i].key, kLanguageKeys[i].english);
  // These texts are read through Get() with their markers already replaced. Others, such as
  // "VDL_File_Set_Aside", keep "<br>" here and have it replaced by NoticeText().
  for (const char* key : {"VDL_Adult_Warning", "VDL_need_Convelle", "VDL_Cancel_all_downloads", "VDL_Replace_file_error",
                          "VDL_Replace_file", "VDL_allready_favorite", "VDL_new_Plugin_restart",
                          "VDL_Download_Manager_Missing", "VDL_Converter_Missing", "VDL_Video_List_Failed",
                          "VDL_Help_Not_Opened", "VDL_Skin_Other_Program"}) {
    Replace(key, u"<br>", u"\n");
    Replace(key, u"<qm>", u"\"");
  }
  // Menu texts: a single "&" would mark the next letter as the shortcut.
  Replace("VDL_Help_and_Documentation", u"&", u"&&");
  // "Graphic & Design" becomes "Graphic && Design". The doubling must run once per load; it does,
  // because the loop above has just fetched every text anew.
  Replace("VDL_Graphic_and_Design", u"&", u"&&");
  Replace("VDL_Change_Position", u"<br>", u"\n");
  Replace("VDL_Settings_Explanation", u"<br>", u"\n");
  Replace("VDL_Settings_Explanation", u"<qm>", u"\"");
}

// --- language records ----------------------------------------------------------------------

namespace {

// Both directions must use this one table. The numbers are decimal character values: "|" is 124.
constexpr codes::CharCode kRecordCodes[] = {{u'|', u"&#124;"}, {u'\x01', u"&#1;"}, {u'\x02', u"&#2;"},
                                          {u'\x03', u"&#3;"}, {u'\x04', u"&#4;"}};

}  // namespace

Text EscapeRecordText(View s) { return codes::Escape(s, kRecordCodes); }

Text UnescapeRecordText(View s) { return codes::Unescape(s, kRecordCodes); }

// The order is the record format: fields carry no key names, and the language code follows right
// after the last key. Inserting, removing or even appending a key shifts fields, so sender and
// receiver need the same list.
const std::vector<std::string_view>& VideoManagerKeys() {
  static const std::vector<std::string_view> keys = {
      "VDL_Clips",          "VDL_Clip",           "VDL_Downloads",
      "VDL_Play",           "VDL_Copy_URL",       "VDL_Remove_favorit",
      "VDL_Channels",       "VDL_Sprachauswahl",  "VDL_Skins",
      "VDL_Chief_Developer", "VDL_Productmanagement", "VDL_Graphic_and_Design",
      "VDL_Help_and_Documentation", "VDL_Settings", "VDL_Search",
      "VDL_Settings_Explanation", "VDL_Unnamed", "VDL_Support_us",
      "VDL_Loading",        "VDL_General",        "VDL_Maximal_100",
      "VDL_Highest_Video_Quality", "VDL_Zoom_Native_Aspect", "VDL_Add_Playlist",
      "VDL_Download_or_Convert_Video", "VDL_Save_Playlist", "VDL_HD_Filter",
      "VDL_Only_HD_Videos", "VDL_All",            "VDL_Favour_HD_Videos",
      "VDL_Always_Open_New_Tab", "VDL_Add_to_current_Playlist", "VDL_Download_All",
      "VDL_Rename_Category", "VDL_Delete_Category", "VDL_Show",
      "VDL_Hide",           "VDL_Visit_Website",  "VDL_Login",
      "VDL_Add_favorit",    "VDL_Convert_to",     "VDL_Advertising_Text",
      "VDL_Reset_Vidrella_Settings", "VDL_Play_with_Tessaro_Media_Player",
      // What a portal's row says about its part of a search.
      "VDL_Searching",      "VDL_Portal_No_Connection", "VDL_Portal_Error_Answer",
      "VDL_Portal_Not_Answering", "VDL_Nothing_Found", "VDL_No_Internet_Connection", "VDL_Search_Stopped"};
  return keys;
}

// Yields, for example, "Clips|Clip|Downloads|...|en-us|". A key without a text still gets its
// empty field, which keeps the later positions right.
Text LanguageRecordArgument() {
  Text out;
  for (std::string_view key : VideoManagerKeys()) {
    out += EscapeRecordText(Get(key));
    out += u'|';
  }
  out += EscapeRecordText(State().languageCode);
  out += u'|';
  return out;
}

bool ApplyLanguageRecord(View argument) {
  // Splitting comes before unescaping, so a "|" within a text, travelling as "&#124;", does not
  // cut it. "Clips|Clip|" splits into "Clips", "Clip" and "", and the last piece is dropped; an
  // argument without any "|" leaves no field and returns false.
  std::vector<Text> fields = txt::Split(argument, u"|");
  // Every field is closed by "|": the piece after the last one is no field.
  fields.pop_back();
  if (fields.empty()) return false;
  const auto& keys = VideoManagerKeys();
  for (size_t i = 0; i < fields.size() && i < keys.size(); ++i) Set(keys[i], UnescapeRecordText(fields[i]));
  // The code is taken only when the record reaches past the last key. Further fields are ignored,
  // and languageIndex is not touched.
  if (fields.size() > keys.size()) State().languageCode = UnescapeRecordText(fields[keys.size()]);
  // Undoes the menu doubling of LoadLanguageStrings(), so this side holds a plain "&".
  Replace("VDL_Help_and_Documentation", u"&&", u"&");
  Replace("VDL_Graphic_and_Design", u"&&", u"&");
  return true;
}

Text LanguageRecord() { return u"setlanguage" + Text(1, kWordSeparator) + LanguageRecordArgument(); }

// The list carries no keys, so a text is known only by its position. A key missing from the table
// gives "" and does not move the others.
std::vector<Text> DownloadManagerTexts() {
  std::vector<Text> texts;
  for (const char* key : {"VDL_Replace_file", "VDL_Replace_file_error", "VDL_Clean", "VDL_Cancel", "VDL_Download",
                          "VDL_OK", "VDL_Browse", "VDL_Save_Videos_In_Directory", "VDL_Ask_for_Directory",
                          "VDL_Auto_Convert_Videos", "VDL_High_Quality", "VDL_Low_Quality", "VDL_Settings",
                          "VDL_Video_portals", "VDL_Name", "VDL_All", "VDL_Status"})
    texts.push_back(Get(key));
  return texts;
}

// Selecting or switching a language does not send anything by itself; this has to be called
// afterwards to pass the new texts on.
void SendLanguageRecord() {
  SendCommand(LanguageRecord(), 0);
  SendClipManagerCommand(ClipManagerLanguageRecord(DownloadManagerTexts(), State().languageCode));
}

Text LanguageListArgument() {
  Text out;
  for (const LanguageEntry& e : State().languages) {
    // A line feed ends each of these three fields, so one inside a text becomes a space first. The
    // id is closed by the field separator instead, which ends the entry.
    for (const Text* t : {&e.englishName, &e.nativeName, &e.comment}) {
      out += ChannelSafe(txt::ReplaceString(*t, u"\n", u" "));
      out += u'\n';
    }
    out += ChannelSafe(txt::ReplaceString(e.id, u"\n", u" "));
    out += kFieldSeparator;
  }
  return out;
}

void SendLanguageList() { SendCommand(u"setlanguages" + Text(1, kWordSeparator) + LanguageListArgument(), 0); }

}  // namespace v2::lang
