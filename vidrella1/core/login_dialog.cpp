/*
 * Runs the modal log-in for a portal and hands the interface texts to its plug-in. SkinLoginDialog
 * looks up the portal record by address, locks the program's windows, turns events into one answer
 * in a loop of its own and, when confirmed, gives both fields to ConfirmLogin, which stores them
 * in the record before passing them on. The text side joins the current texts into one string and
 * sends it in a single call, so the language must be loaded first.
 */
#include "vidrella1/core/login_dialog.h"

#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/ui/window/main_window.h"
#include "vidrella1/ui/results/ui_common.h"

namespace v1 {

namespace {

constexpr char16_t kDialogTitle[] = u"Tessaro\u00AE  Vidrella HD 2 - ";
// Used both as menu numbers of the keyboard shortcuts and as the dialog loop's answer, where 0
// means that nothing is chosen yet; so neither may be 0.
constexpr int kConfirm = 1, kLeave = 2;

// A call with true needs one with false on every way out, or the program's windows stay locked.
// Windows that no longer exist are passed over.
void DisableProgramWindows(bool disable) {
  Program& p = P();
  for (auto& w : p.players)
    if (gui::IsWindow(w->window)) gui::DisableWindow(w->window, disable);
  if (p.mainWindow && gui::IsWindow(p.mainWindow)) gui::DisableWindow(p.mainWindow, disable);
}

}  // namespace

// The list sent carries no keys, so a text is told by its position alone: a key inserted or
// removed in the middle would shift every later text.
const std::vector<std::string_view>& PluginLanguageKeys() {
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
    // An empty text still adds its end mark: "A", "" and "B" give three marks, and "B" stays
    // third.
    list += u'\x01';
  }
  return list;
}

void SendLanguageToPlugin(Portal& record) {
  if (!record.host.library) return;
  const Text list = PluginLanguageList();
  sys::CallByName<int32_t>(record.host.library, "SetLanguage", static_cast<const char16_t*>(list.c_str()));
}

Text PortalTitle(View displayName) {
  // "my.site.com" gives "my.site"; a name without a dot is kept whole, and one whose only dot
  // comes first gives an empty title.
  const size_t dot = displayName.rfind(u'.');
  return Text(dot == View::npos ? displayName : displayName.substr(0, dot));
}

void ConfirmLogin(Portal& record, View user, View password) {
  record.host.userName = Text(user);
  record.host.password = Text(password);
  // PassLoginData gets nothing but the record, so the new name and password have to be in it by
  // now.
  PassLoginData(record);
  sys::CallByName<int32_t>(record.host.library, "LogIn");
  P().currentPortal = &record;
  // The settings page shows the account: the user, and one mark per password character.
  const int list = Main().portalList;
  // The account is already stored at this point; without the list only its display is left out.
  if (!list || !gui::IsGadget(list)) return;
  // The row is found by the record's address kept in its item data, not by its number, so the
  // order of the list does not matter.
  for (int row = 0; row < gui::CountGadgetItems(list); ++row)
    if (gui::GetGadgetItemData(list, row) == reinterpret_cast<intptr_t>(&record)) {
      gui::SetGadgetItemText(list, row, record.host.userName, 1);
      gui::SetGadgetItemText(list, row, Text(record.host.password.size(), u'\u25CF'), 2);
    }
}

int SkinLoginDialog(View url, int) {
  Program& p = P();
  // Read before the dialog opens, because afterwards the active window could be the dialog itself.
  const int owner = gui::GetActiveWindow();
  Portal* record = FindPluginForUrl(url);
  if (!record) return 0;
  const Text title = kDialogTitle + PortalTitle(record->host.displayName);
  // From here on the windows are locked, so the failed open below unlocks them before it returns;
  // the lookup above returns before the lock and needs no such step.
  DisableProgramWindows(true);
  const int window = gui::OpenWindow(gui::kAny, 0, 0, 310, 135, title, gui::kWindowScreenCentred | gui::kWindowNoTaskbar);
  if (!window) {
    DisableProgramWindows(false);
    return 0;
  }
  const auto handle = static_cast<intptr_t>(gui::WindowID(window));
  const auto ownerHandle = static_cast<intptr_t>(owner ? gui::WindowID(owner) : 0);
  sys::CallByName<int32_t>(p.themeLibrary, "OpenSkinWindow", handle, 310, 135,
                           static_cast<const char16_t*>(title.c_str()), ownerHandle);
  gui::AddKeyboardShortcut(window, 0xff0d, 0, kConfirm);
  gui::AddKeyboardShortcut(window, 0xff1b, 0, kLeave);
  gui::UseGadgetList(window);
  gui::TextGadget(gui::kAny, 20, 45, 100, 18, T("VDL_User") + u":");
  const int userField = gui::StringGadget(gui::kAny, 120, 43, 160, 20, record->host.userName);
  gui::TextGadget(gui::kAny, 20, 67, 100, 20, T("VDL_Password") + u":");
  const int passwordField = gui::StringGadget(gui::kAny, 120, 65, 160, 20, record->host.password, gui::kStringPassword);
  sys::CallByName<const char16_t*>(p.themeLibrary, "GetWindowImage", handle);
  // Picture buttons of our own: without the theme library the dialog still has its buttons.
  const int okButton = gui::ImageGadget(gui::kAny, 20, 95, 129, 20, ButtonImage(T("VDL_Login"), 129, 20));
  const int cancelButton = gui::ImageGadget(gui::kAny, 151, 95, 129, 20, ButtonImage(T("VDL_Cancel"), 129, 20));
  gui::HideWindow(window, false);
  gui::SetActiveWindow(window);
  gui::SetActiveGadget(userField);

  int answer = 0;
  for (;;) {
    const int event = gui::WaitWindowEvent(10);
    if (event && gui::EventWindow() == window) {
      if (event == gui::kEventMenu && gui::EventMenu() == kConfirm) answer = kConfirm;
      if ((event == gui::kEventMenu && gui::EventMenu() == kLeave) || event == gui::kEventClose) answer = kLeave;
      if (event == gui::kEventGadget && gui::EventType() == gui::kTypeLeftClick) {
        if (gui::EventGadget() == okButton) answer = kConfirm;
        if (gui::EventGadget() == cancelButton) answer = kLeave;
      }
    }
    // The theme library is told of events from any window, whereas only this window's can set the
    // answer. The test for an answer comes after this call, so the closing event reaches the
    // library too.
    if (event) sys::CallByName<int32_t>(p.themeLibrary, "GetWindowEvent", handle, static_cast<void*>(nullptr));
    if (answer) break;
  }

  int result = 0;
  if (answer == kConfirm) {
    gui::HideWindow(window, true);
    // The fields are read while the window still exists, since CloseWindow takes its gadgets with
    // it; hiding it leaves their contents readable.
    ConfirmLogin(*record, gui::GetGadgetText(userField), gui::GetGadgetText(passwordField));
    result = 1;
  }
  // The theme library gets the handle before CloseWindow makes it invalid.
  sys::CallByName<int32_t>(p.themeLibrary, "CloseSkinWindow", handle);
  gui::CloseWindow(window);
  DisableProgramWindows(false);
  return result;
}

}  // namespace v1
