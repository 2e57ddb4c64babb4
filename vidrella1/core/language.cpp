/*
 * Fills the text store shared by both generations with the chosen language and serves it to the
 * user interface. The order matters: OpenLanguageLibrary loads the language table and a flag for
 * each entry, then ChooseLanguage picks an index, switches the library and has LoadLanguageStrings
 * write the texts that T reads. The table and the flags are separate lists joined by index alone,
 * so both must keep the same order.
 */
#include "vidrella1/core/language.h"

#include "platform/gfx/decode.h"
#include "platform/gui/gui.h"
#include "vidrella1/core/program_state.h"
#include "vidrella2/core/http_fetch.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/settings_files.h"

namespace v1 {

namespace {

// Works on the text already in the store and writes it back, so it must run after the key has been
// set; several calls on one key add up.
void Replace(std::string_view key, txt::View what, txt::View with) {
  v2::lang::Set(key, txt::ReplaceString(v2::lang::Get(key), what, with));
}

}  // namespace

// The views point at string literals, so they stay valid as long as the program runs.
// LoadLanguageStrings walks this list and no other: a key left out here is not refilled when the
// language changes.
const std::vector<std::string_view>& LanguageKeys() {
  static const std::vector<std::string_view> keys = {
      "VDL_Advertising_Text", "VDL_Convert_video", "VDL_Settings", "VDL_Help", "VDL_About",
      "VDL_Save_Videos_In_Directory", "VDL_Ask_for_Directory", "VDL_Auto_Convert_Videos", "VDL_High_Quality",
      "VDL_Low_Quality", "VDL_Browse", "VDL_Reset_Vidrella_Settings", "VDL_20_60_sec", "VDL_Add",
      "VDL_Add_favorit", "VDL_Add_flash_video", "VDL_Adress_of_Video", "VDL_Ads", "VDL_Adult",
      "VDL_Adult_Warning", "VDL_Advanced_search", "VDL_aktiv", "VDL_All", "VDL_all_words", "VDL_allways",
      "VDL_AlwaysOnTop", "VDL_Alphabet", "VDL_Animals", "VDL_Animation", "VDL_Art", "VDL_Autor",
      "VDL_best_hits", "VDL_Blogging", "VDL_Cancel", "VDL_Cars_traffic", "VDL_Category", "VDL_Change_Position",
      "VDL_Channels", "VDL_Chief_Developer", "VDL_Cinema_TV", "VDL_Clean", "VDL_Clip", "VDL_Clipfish_commends",
      "VDL_Clips", "VDL_Close", "VDL_Comedy", "VDL_Copy_URL", "VDL_Play_with_Polvera", "VDL_Crazy",
      "VDL_Date_Added", "VDL_Dating", "VDL_Domain", "VDL_Download", "VDL_Download_Plugin", "VDL_Download_video",
      "VDL_Downloading", "VDL_Downloading_Convelle", "VDL_Downloads", "VDL_Enter_Category_Name",
      "VDL_Education", "VDL_Entertainment", "VDL_Erotic", "VDL_Events", "VDL_exact_phrase", "VDL_Family",
      "VDL_Family_Filter", "VDL_Fashion_lifestyle", "VDL_Favorites", "VDL_featured_videos", "VDL_Filename",
      "VDL_Fish", "VDL_Fishes", "VDL_Fun", "VDL_Gaming", "VDL_General", "VDL_Goto_Video",
      "VDL_Graphic_and_Design", "VDL_Help_and_Documentation", "VDL_highest_rated", "VDL_Hobbies",
      "VDL_Holiday_travel", "VDL_Humor", "VDL_inaktiv", "VDL_Internet", "VDL_Internet_Technology",
      "VDL_Language", "VDL_last_discussed", "VDL_Length", "VDL_Loading", "VDL_Loading_video", "VDL_Login",
      "VDL_Login_fault", "VDL_longer_60_sec", "VDL_Love", "VDL_Maximal_100", "VDL_Million",
      "VDL_Most_discussed", "VDL_most_recent", "VDL_Most_sended", "VDL_most_viewed", "VDL_Music",
      "VDL_My_Videos", "VDL_Name", "VDL_need_Convelle", "VDL_new", "VDL_New_Category", "VDL_new_Plugin_restart",
      "VDL_News_blogs", "VDL_News_politics", "VDL_No_Internet_Connection", "VDL_No_Preview",
      "VDL_No_Videos_found", "VDL_Portal_No_Connection", "VDL_Portal_Error_Answer", "VDL_Portal_Not_Answering", "VDL_of", "VDL_old_Plugin", "VDL_one_of_words", "VDL_Online_Videos",
      "VDL_Password", "VDL_Party", "VDL_People", "VDL_Play", "VDL_Plugin_missing", "VDL_Portal_Search",
      "VDL_Portal_Search_Info", "VDL_Productmanagement", "VDL_Rating", "VDL_Relevance", "VDL_Remove_favorit",
      "VDL_Rename_Category", "VDL_Replace_file", "VDL_Replace_file_error", "VDL_Science_technology",
      "VDL_Search", "VDL_Search_results_for", "VDL_SearchDP", "VDL_Settings_Explanation", "VDL_short_film",
      "VDL_shorter_20_sec", "VDL_Show_Clip_Preview", "VDL_Show_Length", "VDL_Show_Name", "VDL_Show_Number",
      "VDL_Show_Placement", "VDL_Show_Preview", "VDL_Show_Rating", "VDL_Show_Viewers",
      "VDL_Show_Suggestion_again", "VDL_Singles", "VDL_Skins", "VDL_Sort_according_to", "VDL_Sport",
      "VDL_Sprachauswahl", "VDL_Status", "VDL_Support_us", "VDL_this_month", "VDL_This_week", "VDL_this_year",
      "VDL_Today", "VDL_Top_favorites", "VDL_Travel", "VDL_Travel_places", "VDL_Unnamed", "VDL_URL_Adress",
      "VDL_User", "VDL_Video_Guides", "VDL_Video_is_locked", "VDL_Video_not_exist", "VDL_Video_portals",
      "VDL_without_words", "VDL_OK", "VDL_Yes", "VDL_No_", "VDL_All_Genres", "VDL_Specific_Genres",
      "VDL_Action_Adventure", "VDL_Business", "VDL_Dance", "VDL_Documentary", "VDL_Drama",
      "VDL_Faith_Spirituality", "VDL_Film_feature", "VDL_Film_short", "VDL_Film_Trailer", "VDL_Foreign",
      "VDL_Gay_Lesbian", "VDL_Health_Fitness", "VDL_Home_Video", "VDL_Horror", "VDL_Independent",
      "VDL_Mature_Adult", "VDL_Nature", "VDL_Political", "VDL_Religious", "VDL_Romance", "VDL_SciFi_Fantasy",
      "VDL_Special_Interest", "VDL_Stock_Footage", "VDL_Thriller", "VDL_TV_Programme", "VDL_Western",
      "VDL_Hide_Playlist", "VDL_Show_Playlist", "VDL_Only", "VDL_No", "VDL_Videos_from", "VDL_Youtube_example",
      "VDL_Genre", "VDL_All_durations", "VDL_Short_4_min", "VDL_Medium_4_20_min", "VDL_Long_20_min",
      "VDL_Short_1_min", "VDL_Long_1_min", "VDL_Any_Language", "VDL_Arabic", "VDL_Bulgarian", "VDL_Catalan",
      "VDL_Chinese_Simplified", "VDL_Chinese_Traditional", "VDL_Croatian", "VDL_Czech", "VDL_Danish",
      "VDL_Dutch", "VDL_English", "VDL_Estonian", "VDL_Finnish", "VDL_French", "VDL_German", "VDL_Greek",
      "VDL_Hebrew", "VDL_Hungarian", "VDL_Icelandic", "VDL_Italian", "VDL_Japanese", "VDL_Korean",
      "VDL_Latvian", "VDL_Lithuanian", "VDL_Norwegian", "VDL_Polish", "VDL_Portuguese", "VDL_Romanian",
      "VDL_Russian", "VDL_Serbian", "VDL_Slovak", "VDL_Slovenian", "VDL_Spanish", "VDL_Turkish",
      "VDL_Playlist", "VDL_Load_Category", "VDL_Save_Category", "VDL_Category_Up", "VDL_Category_Down",
      "VDL_Delete_Category", "VDL_Living", "VDL_Movies_TV", "VDL_min", "VDL_Convelle_Page_Opened",
      "VDL_Convelle_Page_Address",
      // The notices both programs tell: without them here a German user would read them in English.
      "VDL_Data_Not_Saved", "VDL_Data_Lost", "VDL_Data_Set_Aside", "VDL_Data_Copied", "VDL_File_Set_Aside",
      "VDL_Downloads_Set_Aside", "VDL_Playlist_Unknown_Format", "VDL_Playlist_Entries_Left_Out",
      "VDL_Playlist_Entry_Left_Out", "VDL_Help_Not_Opened", "VDL_Download_Manager_Missing_Kept"};
  return keys;
}

// The name is joined to the folder as it stands, so the folder must end with its separator: "app/"
// and "de" give "app/flags/de.bmp", and when that file is absent or empty, "app/flags/unknown.bmp"
// is tried.
Text FlagImagePath(txt::View folder, txt::View id) {
  for (const Text& name : {u"flags/" + Text(id) + u".bmp", Text(u"flags/unknown.bmp")}) {
    const Text path = Text(folder) + name;
    if (sys::FileSize(path) > 0) return path;
  }
  return {};
}

bool OpenLanguageLibrary() {
  Program& p = P();
  if (!v2::lang::LoadLanguageLibrary(p.programFolder + u"qor_lang.dll", u"lang/")) return false;
  // Cleared only once the library has loaded: a failed call leaves the flags of an earlier one,
  // and a repeated call does not append a second set.
  p.languageFlags.clear();
  for (const auto& entry : v2::lang::State().languages) {
    const Text path = FlagImagePath(p.programFolder, entry.id);
    // A language without a picture still gets an entry, the value 0. Were it skipped, each later
    // flag would move up one place and stand beside the wrong language in FillLanguageList.
    p.languageFlags.push_back(path.empty() ? 0 : gfx::LoadImage(gfx::kAny, sys::ResolvePath(path)));
  }
  return true;
}

int FindLanguage(txt::View code) {
  const auto& table = v2::lang::State().languages;
  // Only the argument is trimmed; the ids in the table are compared as they are apart from letter
  // case, so " DE " finds "de". With duplicate ids the first one wins.
  const Text low = txt::LCase(txt::Trim(code));
  for (size_t i = 0; i < table.size(); ++i)
    if (txt::LCase(table[i].id) == low) return static_cast<int>(i);
  return -1;
}

int CurrentLanguageIndex() { return v2::lang::State().languageIndex; }

void ChooseLanguage(txt::View stored) {
  // The other generation's rule, so that both start in the same language for one locale and
  // a change between them keeps it: the stored code, else the locale's, else English.
  Text code(stored);
  int index = v2::settings::ChooseLanguage(code, v2::settings::UserLanguageCode(), FindLanguage);
  if (index < 0) index = 0;
  // The switch comes before the load because the texts are taken from the current language; the
  // other way round the store would hold those of the previous one. The code is read back last,
  // from the state after the switch.
  v2::lang::SwitchLanguage(index);
  LoadLanguageStrings();
  P().uiLanguageCode = v2::lang::State().languageCode;
}

void FillLanguageList(int gadget) {
  if (!gadget || !gui::IsGadget(gadget)) return;
  gui::ClearGadgetItems(gadget);
  const auto& table = v2::lang::State().languages;
  const auto& flags = P().languageFlags;
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& e = table[i];
    // Row i is table entry i, which lets the table index serve as the row to select below. The
    // line break parts the columns: "Deutsch (German)" stands in the first, the comment in the
    // second.
    gui::AddGadgetItem(gadget, -1, e.nativeName + u" (" + e.englishName + u")\n" + e.comment,
                       i < flags.size() ? flags[i] : 0);
  }
  gui::SetGadgetState(gadget, CurrentLanguageIndex());
}

void LoadLanguageStrings() {
  for (std::string_view key : LanguageKeys()) {
    // A key without an English default passes an empty text on, so no null pointer is turned into
    // a string.
    const char16_t* english = v2::lang::EnglishDefault(key);
    v2::lang::Set(key, v2::lang::LocalString(key, english ? english : u""));
  }
  // Runs after the loop, whose Set calls would otherwise put the raw markers back. Only the keys
  // named here and below are converted; a marker in another text stays as it is.
  for (const char* key : {"VDL_Adult_Warning", "VDL_need_Convelle", "VDL_Replace_file_error", "VDL_Replace_file",
                          "VDL_new_Plugin_restart", "VDL_Settings_Explanation", "VDL_Convelle_Page_Opened",
                          "VDL_Convelle_Page_Address"}) {
    Replace(key, u"<br>", u"\n");
    Replace(key, u"<qm>", u"\"");
  }
  // The about window's role lines show "&" as it is: the toolkit's labels take no shortcut marks.
  Replace("VDL_Change_Position", u"<br>", u"\n");
}

Text LinkTargetAddress(txt::View host, txt::View edition, txt::View systemLanguage, txt::View uiLanguage,
                       txt::View target) {
  // The host goes in unencoded and should not end in a slash, since the path brings its own. The
  // other values are encoded, so an "&" inside one becomes %26 and cannot start a new parameter.
  return Text(host) + u"/linktarget/?product=" + v2::UrlEncode(kProductCode) + u"&version=" + v2::UrlEncode(kVersion) +
         u"&edition=" + v2::UrlEncode(edition) + u"&syslang=" + v2::UrlEncode(systemLanguage) + u"&lang=" +
         v2::UrlEncode(uiLanguage) + u"&target=" + v2::UrlEncode(target);
}

// Hands on the reference without a copy; a caller that needs the old wording across a
// ChooseLanguage call must copy it first, because that call sets the keys again.
const txt::Text& T(std::string_view key) { return v2::lang::Get(key); }

}  // namespace v1
