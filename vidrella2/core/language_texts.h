// The display texts of the program: the table of language keys with their English texts,
// one current text per key, the language library that translates them, and the language
// records that carry them to the video manager and the download manager.
//
// The key table is the one list of keys and English texts for both programs; the language
// library's English file is written from it at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace v2::lang {

using txt::Text;
using txt::View;

struct LanguageKey {
  const char* key;
  const char16_t* english;
};

// The keys of the main program first, in the order it looks them up; then the keys only the
// first-generation program uses.
inline constexpr LanguageKey kLanguageKeys[] = {
    {"VDL_Advertising_Text", u"Your video starts in <time> seconds"},
    {"VDL_Convert_video", u"Convert video"},
    {"VDL_Settings", u"Settings"},
    {"VDL_Help", u"Help"},
    {"VDL_About", u"About"},
    {"VDL_Download_finished", u"Download finished"},
    {"VDL_Hide", u"Hide"},
    {"VDL_Show", u"Show"},
    {"VDL_Save_Videos_In_Directory", u"Save videos in this folder"},
    {"VDL_Ask_for_Directory", u"Ask for a folder"},
    {"VDL_Auto_Convert_Videos", u"Convert videos automatically"},
    {"VDL_High_Quality", u"High quality"},
    {"VDL_Low_Quality", u"Low quality"},
    {"VDL_Ask_for_Format", u"Ask for the format"},
    {"VDL_Download_All", u"Download all"},
    {"VDL_Play_Next", u"Play next"},
    {"VDL_Play_Previous", u"Play previous"},
    {"VDL_Add_to_current_Playlist", u"Add to current playlist"},
    {"VDL_Portal_Filter", u"Portal filter"},
    {"VDL_Browse", u"Browse..."},
    {"VDL_HD_Filter", u"HD filter"},
    {"VDL_Only_HD_Videos", u"Only HD videos"},
    {"VDL_Favour_HD_Videos", u"HD videos first"},
    {"VDL_Enter_URL_Adress", u"Enter a video address"},
    {"VDL_Back_to_Overview", u"Back to overview"},
    {"VDL_Full_screen", u"Full screen"},
    {"VDL_Leave_Full_screen", u"Leave full screen"},
    {"VDL_Convert_to", u"Convert Video to <format>"},
    {"VDL_Download_or_Convert_Video", u"Download or convert video"},
    {"VDL_Visit_Website", u"Visit website"},
    {"VDL_Show_Info", u"Show info"},
    {"VDL_Hide_ClipManager", u"Hide Download Manager"},
    {"VDL_Show_ClipManager", u"Show Download Manager"},
    {"VDL_Always_Open_New_Tab", u"Always open a new tab"},
    {"VDL_Reset_Vidrella_Settings", u"Reset settings"},
    {"VDL_Save_Playlist", u"Save playlist"},
    {"VDL_Add_Playlist", u"Add playlist to My Videos"},
    {"VDL_20_60_sec", u"20 to 60 seconds"},
    {"VDL_Add", u"Add"},
    {"VDL_Add_favorit", u"Add video to My Videos"},
    {"VDL_Add_flash_video", u"Add flash video"},
    {"VDL_Adress_of_Video", u"Address of the video"},
    {"VDL_Ads", u"Ads"},
    {"VDL_Adult", u"Adult"},
    {"VDL_Adult_Warning", u"This video may be meant for adults only.<br>Do you want to go on?"},
    {"VDL_Advanced_search", u"Advanced search"},
    {"VDL_aktiv", u"active"},
    {"VDL_All", u"All"},
    {"VDL_all_words", u"all of the words"},
    {"VDL_allready_favorite", u"The video <qm><name><qm> is already in My Videos!"},
    {"VDL_allways", u"always"},
    {"VDL_AlwaysOnTop", u"Player windows always on top"},
    {"VDL_Alphabet", u"Alphabetical"},
    {"VDL_Angebot_des_Tages", u"Offer of the day"},
    {"VDL_Animals", u"Animals"},
    {"VDL_Animation", u"Animation"},
    {"VDL_Art", u"Art"},
    {"VDL_Tessaro_Homepage", u"Tessaro homepage"},
    {"VDL_Tessaro_Newsletter", u"Tessaro newsletter"},
    {"VDL_Tessaro_Produkte", u"Tessaro products"},
    {"VDL_Tessaro_Support", u"Tessaro support"},
    {"VDL_Autor", u"Author"},
    {"VDL_best_hits", u"best matches"},
    {"VDL_Blogging", u"Blogging"},
    {"VDL_Cancel", u"Cancel"},
    {"VDL_Cancel_all_downloads", u"Do you want to close the Download Manager and cancel all downloads?"},
    {"VDL_Cancel_download", u"Cancel download"},
    {"VDL_Cars_traffic", u"Cars and traffic"},
    {"VDL_Category", u"Category"},
    {"VDL_Change_Position", u"Change<br>Position"},
    {"VDL_Channels", u"Channels"},
    {"VDL_Chief_Developer", u"Chief developer"},
    {"VDL_Cinema_TV", u"Cinema and TV"},
    {"VDL_Clean", u"Clean up"},
    {"VDL_Clip", u"Clip"},
    {"VDL_Clipfish_commends", u"Recommendations"},
    {"VDL_Clips", u"Clips"},
    {"VDL_Close", u"Close"},
    {"VDL_Comedy", u"Comedy"},
    {"VDL_Copy_URL", u"Copy URL"},
    {"VDL_Play_with_Tessaro_Media_Player", u"Play with Tessaro Polvera"},
    {"VDL_Crazy", u"Crazy"},
    {"VDL_Date_Added", u"Date added"},
    {"VDL_Dating", u"Dating"},
    {"VDL_Domain", u"Domain"},
    {"VDL_Download", u"Download"},
    {"VDL_Download_Plugin", u"Download plug-in"},
    {"VDL_Download_video", u"Download"},
    {"VDL_Downloading", u"Downloading"},
    {"VDL_Downloading_Convelle", u"Downloading Tessaro Convelle"},
    {"VDL_Downloads", u"Downloads"},
    {"VDL_Enter_Category_Name", u"Enter the name of the category"},
    {"VDL_Education", u"Education"},
    {"VDL_Entertainment", u"Entertainment"},
    {"VDL_Erotic", u"Erotic"},
    {"VDL_Events", u"Events"},
    {"VDL_exact_phrase", u"the exact phrase"},
    {"VDL_Family", u"Family"},
    {"VDL_Family_Filter", u"Family filter"},
    {"VDL_Fashion_lifestyle", u"Fashion and lifestyle"},
    {"VDL_Favorites", u"My Videos"},
    {"VDL_featured_videos", u"featured videos"},
    {"VDL_Filename", u"File name"},
    {"VDL_Fish", u"Fish"},
    {"VDL_Fishes", u"Fishes"},
    {"VDL_Freund_empfehlen", u"Recommend to a friend"},
    {"VDL_Fun", u"Fun"},
    {"VDL_Gaming", u"Gaming"},
    {"VDL_General", u"General"},
    {"VDL_Goto_Video", u"Watch the video on <side>"},
    {"VDL_Graphic_and_Design", u"Graphic & Design"},
    {"VDL_Help_and_Documentation", u"Help & Documentation"},
    {"VDL_highest_rated", u"highest rated"},
    {"VDL_Highest_Video_Quality", u"Highest video quality"},
    {"VDL_Hobbies", u"Hobbies"},
    {"VDL_Holiday_travel", u"Holiday and travel"},
    {"VDL_Humor", u"Humour"},
    {"VDL_inaktiv", u"inactive"},
    {"VDL_Internet", u"Internet"},
    {"VDL_Internet_Technology", u"Internet and technology"},
    {"VDL_Language", u"Language"},
    {"VDL_last_discussed", u"last discussed"},
    {"VDL_Length", u"Length"},
    {"VDL_Loading", u"Loading..."},
    {"VDL_Loading_video", u"Loading video..."},
    {"VDL_Login", u"Log in"},
    {"VDL_Login_fault", u"Sorry, your login was incorrect."},
    {"VDL_longer_60_sec", u"longer than 60 seconds"},
    {"VDL_Love", u"Love"},
    {"VDL_Maximal_100", u"Maximum 100 results per portal"},
    {"VDL_Million", u"Mill."},
    {"VDL_Most_discussed", u"Most discussed"},
    {"VDL_most_recent", u"most recent"},
    {"VDL_Most_sended", u"Most shared"},
    {"VDL_most_viewed", u"most viewed"},
    {"VDL_Music", u"Music"},
    {"VDL_My_Tessaro", u"My Tessaro"},
    {"VDL_My_Videos", u"My Videos"},
    {"VDL_Name", u"Name"},
    {"VDL_Narrow", u"Narrow"},
    {"VDL_need_Convelle", u"You need the Tessaro Convelle to convert videos to other formats!<br>Would you like to download and install Tessaro Convelle now?"},
    {"VDL_new", u"new"},
    {"VDL_New_Category", u"New category"},
    {"VDL_new_Plugin_restart", u"A new plug-in was installed.<br>Please restart the program to use it."},
    {"VDL_News_blogs", u"News and blogs"},
    {"VDL_News_politics", u"News and politics"},
    {"VDL_No_Internet_Connection", u"No internet connection "},
    {"VDL_No_Preview", u"No preview"},
    {"VDL_No_Videos_found", u"No videos were found"},
    {"VDL_of", u"of"},
    {"VDL_old_Plugin", u"This plug-in is out of date."},
    {"VDL_one_of_words", u"at least one of the words"},
    {"VDL_Online_Videos", u"Online Videos"},
    {"VDL_Password", u"Password"},
    {"VDL_Party", u"Party"},
    {"VDL_People", u"People"},
    {"VDL_Play", u"Play"},
    {"VDL_Plugin_file", u"Plug-in file"},
    {"VDL_Plugin_missing", u"The plug-in is missing."},
    {"VDL_Portal_Search", u"Portal search"},
    {"VDL_Portal_Search_Info", u"Search all video portals at once"},
    {"VDL_Preparing_Download", u"Preparing download..."},
    {"VDL_Productmanagement", u"Product management"},
    {"VDL_Quit", u"Quit"},
    {"VDL_Rating", u"Rating"},
    {"VDL_Really_cancel_download", u"Do you really want to cancel the download?"},
    {"VDL_Relevance", u"Relevance"},
    {"VDL_Remove_favorit", u"Remove video"},
    {"VDL_Rename_Category", u"Rename Category"},
    {"VDL_Replace_file", u"The file <qm><file><qm> exists allready.<br>Do you want to replace the file?"},
    {"VDL_Replace_file_error", u"Cannot replace the file <qm><file><qm>!"},
    {"VDL_Science_technology", u"Science and technology"},
    {"VDL_Search", u"Search"},
    {"VDL_Search_results_for", u"Search results for"},
    {"VDL_SearchDP", u"Search:"},
    {"VDL_Settings_Explanation", u"These settings decide how videos are searched and shown.<br>They apply from the next search on."},
    {"VDL_short_film", u"short film"},
    {"VDL_shorter_20_sec", u"shorter than 20 seconds"},
    {"VDL_Show_Clip_Preview", u"Show video as preview"},
    {"VDL_Show_Length", u"Show the video length"},
    {"VDL_Show_Name", u"Show the video name"},
    {"VDL_Show_Number", u"Show the number of the search results"},
    {"VDL_Show_Placement", u"Show the video ranking"},
    {"VDL_Show_Preview", u"Show video preview"},
    {"VDL_Show_Rating", u"Show video rating"},
    {"VDL_Show_Viewers", u"Show number of viewers for the video"},
    {"VDL_Show_Suggestion_again", u"Show this window again"},
    {"VDL_Singles", u"Singles"},
    {"VDL_Skins", u"Skins"},
    {"VDL_Sort_according_to", u"Sort by"},
    {"VDL_Sport", u"Sport"},
    {"VDL_Sprachauswahl", u"Language selection"},
    {"VDL_Starting_download", u"Starting download..."},
    {"VDL_Status", u"Status"},
    {"VDL_Support_us", u"Support us"},
    {"VDL_this_month", u"this month"},
    {"VDL_This_week", u"This week"},
    {"VDL_this_year", u"this year"},
    {"VDL_Today", u"Today"},
    {"VDL_Top_favorites", u"Top favourites"},
    {"VDL_Translate_Vidrella", u"Translate Vidrella"},
    {"VDL_Travel", u"Travel"},
    {"VDL_Travel_places", u"Travel and places"},
    {"VDL_Unnamed", u"(Unnamed)"},
    {"VDL_Updates_suchen", u"Check for updates"},
    {"VDL_URL_Adress", u"URL address"},
    {"VDL_User", u"User"},
    {"VDL_Video_Guides", u"Video guides"},
    {"VDL_Video_is_locked", u"To view this video online, please verify you are 18 or older. You only have to log in or sign up in the <side> Community."},
    {"VDL_Video_is_locked_short", u"This video is locked."},
    {"VDL_Video_is_locked_download", u"This video is locked and cannot be downloaded."},
    {"VDL_Video_not_exist", u"The video does not exist."},
    {"VDL_Video_not_found", u"Can't find the video!"},
    {"VDL_Video_portals", u"Video portals"},
    {"VDL_Waiting_for", u"Waiting for"},
    {"VDL_without_words", u"without the words"},
    {"VDL_Zoom_Native_Aspect", u"Keep the video's aspect ratio"},
    {"VDL_OK", u"OK"},
    {"VDL_Yes", u"Yes"},
    {"VDL_No_", u"No"},
    {"VDL_All_Genres", u"All genres"},
    {"VDL_Specific_Genres", u"Specific genres"},
    {"VDL_Action_Adventure", u"Action and adventure"},
    {"VDL_Business", u"Business"},
    {"VDL_Dance", u"Dance"},
    {"VDL_Documentary", u"Documentary"},
    {"VDL_Drama", u"Drama"},
    {"VDL_Faith_Spirituality", u"Faith and spirituality"},
    {"VDL_Film_feature", u"Feature film"},
    {"VDL_Film_short", u"Short film"},
    {"VDL_Film_Trailer", u"Film trailer"},
    {"VDL_Foreign", u"Foreign"},
    {"VDL_Gay_Lesbian", u"Gay and lesbian"},
    {"VDL_Health_Fitness", u"Health and fitness"},
    {"VDL_Home_Video", u"Home video"},
    {"VDL_Horror", u"Horror"},
    {"VDL_Independent", u"Independent"},
    {"VDL_Mature_Adult", u"Mature adult"},
    {"VDL_Nature", u"Nature"},
    {"VDL_Political", u"Political"},
    {"VDL_Religious", u"Religious"},
    {"VDL_Romance", u"Romance"},
    {"VDL_SciFi_Fantasy", u"Science fiction and fantasy"},
    {"VDL_Special_Interest", u"Special interest"},
    {"VDL_Stock_Footage", u"Stock footage"},
    {"VDL_Thriller", u"Thriller"},
    {"VDL_TV_Programme", u"TV programme"},
    {"VDL_Western", u"Western"},
    {"VDL_Hide_Playlist", u"Hide playlist"},
    {"VDL_Show_Playlist", u"Show playlist"},
    {"VDL_Only", u"Only"},
    {"VDL_No", u"No"},
    {"VDL_Videos_from", u"Videos from"},
    {"VDL_Youtube_example", u"for example http://portal.example/watch?v=abc123"},
    {"VDL_Genre", u"Genre"},
    {"VDL_All_durations", u"All durations"},
    {"VDL_Short_4_min", u"Short (under 4 minutes)"},
    {"VDL_Medium_4_20_min", u"Medium (4 to 20 minutes)"},
    {"VDL_Long_20_min", u"Long (over 20 minutes)"},
    {"VDL_Short_1_min", u"Short (under 1 minute)"},
    {"VDL_Long_1_min", u"Long (over 1 minute)"},
    {"VDL_Any_Language", u"Any language"},
    {"VDL_Arabic", u"Arabic"},
    {"VDL_Bulgarian", u"Bulgarian"},
    {"VDL_Catalan", u"Catalan"},
    {"VDL_Chinese_Simplified", u"Chinese (simplified)"},
    {"VDL_Chinese_Traditional", u"Chinese (traditional)"},
    {"VDL_Croatian", u"Croatian"},
    {"VDL_Czech", u"Czech"},
    {"VDL_Danish", u"Danish"},
    {"VDL_Dutch", u"Dutch"},
    {"VDL_English", u"English"},
    {"VDL_Estonian", u"Estonian"},
    {"VDL_Finnish", u"Finnish"},
    {"VDL_French", u"French"},
    {"VDL_German", u"German"},
    {"VDL_Greek", u"Greek"},
    {"VDL_Hebrew", u"Hebrew"},
    {"VDL_Hungarian", u"Hungarian"},
    {"VDL_Icelandic", u"Icelandic"},
    {"VDL_Italian", u"Italian"},
    {"VDL_Japanese", u"Japanese"},
    {"VDL_Korean", u"Korean"},
    {"VDL_Latvian", u"Latvian"},
    {"VDL_Lithuanian", u"Lithuanian"},
    {"VDL_Norwegian", u"Norwegian"},
    {"VDL_Polish", u"Polish"},
    {"VDL_Portuguese", u"Portuguese"},
    {"VDL_Romanian", u"Romanian"},
    {"VDL_Russian", u"Russian"},
    {"VDL_Serbian", u"Serbian"},
    {"VDL_Slovak", u"Slovak"},
    {"VDL_Slovenian", u"Slovenian"},
    {"VDL_Spanish", u"Spanish"},
    {"VDL_Turkish", u"Turkish"},
    {"VDL_Playlist", u"Playlist"},
    {"VDL_Load_Category", u"Load Category"},
    {"VDL_Save_Category", u"Save Category"},
    {"VDL_Category_Up", u"Category 1 up"},
    {"VDL_Category_Down", u"Category 1 down"},
    {"VDL_Delete_Category", u"Delete Category"},
    {"VDL_Living", u"Living"},
    {"VDL_Movies_TV", u"Movies and TV"},
    {"VDL_Searching", u"Searching\u2026"},
    {"VDL_Portal_No_Connection", u"No connection to the portal"},
    {"VDL_Portal_Error_Answer", u"The portal answered with an error"},
    {"VDL_Portal_Not_Answering", u"The portal does not answer"},
    {"VDL_Nothing_Found", u"Nothing found"},
    {"VDL_Data_Not_Saved",
     u"Your videos could not be saved in this folder:<br><file><br>They are kept and saved again at the next change and when you quit."},
    {"VDL_Data_Lost", u"Your videos could not be saved in this folder:<br><file><br>The changes since the last save are lost."},
    {"VDL_Data_Set_Aside",
     u"Your list of videos could not be read (it may come from a newer version).<br>It was put aside as:<br><file>"},
    {"VDL_Data_Copied",
     u"Some lines of your list of videos could not be read as they stand.<br>The file as it was is kept as:<br><file>"},
    {"VDL_Downloads_Set_Aside",
     u"The list of finished downloads could not be read whole (it may be damaged).<br>The downloads that could be read are in the download category; the list was put aside as:<br><file>"},
    {"VDL_File_Set_Aside",
     u"A file of your settings could not be read (it may be damaged or come from a newer version).<br>The program goes on with its defaults; the file was put aside as:<br><file>"},
    {"VDL_Playlist_Unknown_Format", u"This file is not a playlist that can be read (M3U or PLS):<br><file>"},
    {"VDL_Playlist_Entries_Left_Out",
     u"<count> entries of the playlist were left out:<br>their files could not be found or they named nothing to play."},
    {"VDL_Playlist_Entry_Left_Out",
     u"<count> entry of the playlist was left out:<br>its file could not be found or it named nothing to play."},
    {"VDL_min", u"min"},
    {"VDL_Play_with_Polvera", u"Play with Polvera"},
    // Notices of both programs whose bodies are told in the user's language.
    {"VDL_Download_Manager_Missing",
     u"The video cannot be downloaded:<br>the download manager is not installed<br>or does not run."},
    {"VDL_Download_Manager_Missing_Kept",
     u"The video cannot be downloaded now:<br>the download manager is not installed or does not run.<br>It was kept "
     u"in My Videos under <category>."},
    {"VDL_Converter_Missing", u"The video cannot be converted:<br>the converter is not installed or does not run."},
    {"VDL_Video_List_Failed",
     u"The video list could not be started: its process ended<br><count> times during its start. Please start the "
     u"program again."},
    {"VDL_Help_Not_Opened", u"The help could not be shown: the program that opens it<br>ended with status <status>."
                            u"<br>The help is in <path>"},
    {"VDL_Skin_Other_Program",
     u"The skin <skin> belongs to the fallback program.<br>The program now restarts as the fallback program<br>and "
     u"starts as it until a skin of this program is chosen there."},
    {"VDL_No_playable_video", u"This page holds no video that can be played."},
    {"VDL_Video_not_started", u"The video could not be started."},
    {"VDL_Convelle_Page_Opened",
     u"The converter's download page opens in your web browser.<br>Install the converter from there, then choose "
     u"Convert video again."},
    {"VDL_Convelle_Page_Address", u"The web browser could not be opened. The converter can be downloaded from:<br><url>"},
    {"VDL_Search_Stopped", u"Search stopped"},
};
inline constexpr size_t kLanguageKeyCount = std::size(kLanguageKeys);
inline constexpr size_t kVidrella2KeyCount = 318;

// One entry of the language table: four texts from the library, then three values that only
// the video manager fills for its language list.
struct LanguageEntry {
  Text englishName;
  Text nativeName;
  Text comment;
  Text id;
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t value3 = 0;
};

// The language state of this process.
struct LanguageState {
  std::vector<Text> texts = std::vector<Text>(kLanguageKeyCount);  // index = table row
  Text languageCode;     // id of the current language
  int languageIndex = -1;
  Text skinName = u"red";
  std::vector<LanguageEntry> languages;
};
LanguageState& State();

int KeyIndex(std::string_view key);  // -1 for a key the table does not hold
const Text& Get(std::string_view key);  // the key's current text; "" for an unknown key
void Set(std::string_view key, View text);
const char16_t* EnglishDefault(std::string_view key);  // nullptr for an unknown key
// The text of a key for a notice (its English text while none is loaded): "<br>" starts a
// new line, and each placeholder ("<file>", "<count>") takes its value.
Text NoticeText(std::string_view key, std::initializer_list<std::pair<View, View>> values = {});
// That `count` entries of a playlist were left out (one entry told in the singular).
Text EntriesLeftOutText(int64_t count);
// That files of the data folder could not be read and were set aside: where each lies now.
Text SetAsideText(const std::vector<Text>& files);
// What both programs tell when the opener of the help pages ended with `status`.
Text HelpNotOpenedText(View path, int status);
// The key's current text, its English text while none is loaded.
Text CurrentOrEnglish(std::string_view key);

// --- language library ----------------------------------------------------------------------
// Loads the library (from the program folder), binds its ten functions, creates the manager
// for "lang/" and "VDL" and fills the language table. False when the library or a function
// is missing; the program cannot run without it.
bool LoadLanguageLibrary(View path = u"qor_lang.dll", View folder = u"lang/");
void UnloadLanguageLibrary();
bool LanguageLibraryLoaded();

// Chooses the language for `code` ("mi-de" as "de-de", an unknown code as "en-us", an empty
// one as the user's), makes it current in the library and loads all texts. Returns the index
// of the language, -1 when the library knows neither.
int SelectLanguage(View code);
// The "selectlanguage" command: makes the language at `index` current and loads all texts.
bool SwitchLanguage(int index);

// The library's text for `key`, its English default for a key the library lacks, and "" when
// no library is loaded. The third text is not used.
Text LocalString(std::string_view key, View englishDefault, View third = u"");
// Looks every key up and post-processes the texts that carry markers.
void LoadLanguageStrings(int unused = 0);

// --- language records ----------------------------------------------------------------------
// A "|" or a channel separator inside a text would break the record apart; they travel as
// "&#124;" and "&#1;" .. "&#4;", and a "&#" already in the text as "&#38;#".
Text EscapeRecordText(View text);
Text UnescapeRecordText(View text);

// The 50 keys whose texts the video manager receives, in record order.
const std::vector<std::string_view>& VideoManagerKeys();
// 50 texts and the language code, each followed by "|".
Text LanguageRecordArgument();
// Video-manager side: takes the texts and the language code of a record. Fields the record
// does not carry keep their texts. False when the record holds no field at all.
bool ApplyLanguageRecord(View argument);
// "setlanguage" U+0001 and the argument.
Text LanguageRecord();
// The texts the download manager receives, in its order.
std::vector<Text> DownloadManagerTexts();
// Sends the record to the video manager, then the download manager's texts.
void SendLanguageRecord();

// "setlanguages": per language English name LF native name LF comment LF id U+0003.
Text LanguageListArgument();
void SendLanguageList();

}  // namespace v2::lang
