#include "vidrella2/ui/dispatch/dispatcher.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/plugin_settings.h"
#include "vidrella2/core/process_state.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/ui/player/player_page.h"

namespace v2 {

using txt::Text;
using txt::View;

namespace {

constexpr int64_t kPollIntervalMs = 50;
// The video manager says how many categories follow; more than this is not believed.
constexpr size_t kMaxCategories = 100000;

Text Field(View text, long index, View separator = u"\u0003") { return txt::StringField(text, index, separator); }

Text Record(View word, View argument) { return Text(word) + kWordSeparator + Text(argument); }

void Send(MainDispatcher& d, View word, View argument) {
  if (d.hooks.send) d.hooks.send(Record(word, argument));
}

void SendClipManager(MainDispatcher& d, View record) {
  if (d.hooks.sendClipManager) d.hooks.sendClipManager(record);
}

void Redraw(MainDispatcher& d) {
  if (d.hooks.requestRedraw) d.hooks.requestRedraw();
}

// A login answer keeps its three fields, each without the channel's separators.
Text SafeLoginAnswer(View answer) {
  if (answer.empty()) return Text();
  return ChannelSafe(Field(answer, 1)) + kFieldSeparator + ChannelSafe(Field(answer, 2)) + kFieldSeparator +
         ChannelSafe(Field(answer, 3));
}

void SetCategories(MainDispatcher& d, View argument) {
  std::vector<Text> fields = txt::Split(argument, u"\u0003");
  // Each name is followed by U+0003: what comes after the last one is no name.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  int64_t count = fields.empty() ? 0 : txt::Val(fields[0]);
  // The count comes from another process: never more entries than the record carries.
  size_t n = count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), kMaxCategories);
  n = std::min(n, fields.empty() ? 0 : fields.size() - 1);
  d.categories.assign(fields.begin() + 1, fields.begin() + 1 + static_cast<long>(n));
}

void SetSetting(MainDispatcher& d, View argument) {
  int64_t index = txt::Val(Field(argument, 1));
  double value = txt::ValF(Field(argument, 2));
  auto whole = [value](int lo, int hi) {
    return static_cast<uint8_t>(std::clamp<long long>(std::llround(value), lo, hi));
  };
  ProgramSettings& s = *d.settings;
  switch (index) {
    case 0: s.option3dA = whole(0, 255); break;
    case 1: s.value3d = static_cast<float>(value); break;
    case 2: s.resultLimit = whole(0, 255); break;
    case 3: s.hdSearchMode = whole(0, 2); break;
    case 4: s.option3dB = whole(0, 255); break;
    default: return;
  }
  TakeSettingsIntoPlayer(d);
}

void SelectSkin(MainDispatcher& d, View argument) {
  Text flag = txt::StringField(argument, 1, u":");
  Text skin = txt::StringField(argument, 2, u":");
  d.skinName = skin;
  if (flag != u"0") {
    if (d.hooks.applySkin) d.hooks.applySkin(skin);
    return;
  }
  // A skin of the first generation: that program starts in it, at this window's place. The
  // user learns first that another program takes over.
  // Named as the skin page shows it, not by its folder.
  Text shown = d.hooks.firstGenerationSkinName ? d.hooks.firstGenerationSkinName(skin) : Text();
  if (shown.empty()) shown = skin;
  if (d.hooks.tellUser)
    d.hooks.tellUser(lang::NoticeText("VDL_Skins"), txt::ReplaceString(lang::NoticeText("VDL_Skin_Other_Program"), u"<skin>", shown));
  WindowRect r = d.hooks.mainWindowRect ? d.hooks.mainWindowRect() : WindowRect{};
  const bool maximized = d.hooks.mainWindowMaximized && d.hooks.mainWindowMaximized();
  GuiSettings g = settings::RestartHandOver(skin, r, maximized, d.languageCode);
  if (!d.hooks.writeGuiSettings || !d.hooks.writeGuiSettings(g)) return;
  if (d.hooks.restartIntoFirstGeneration) d.hooks.restartIntoFirstGeneration();
  if (d.hooks.quit) d.hooks.quit(2, 1);
}

void SelectLanguage(MainDispatcher& d, View argument) {
  d.languageIndex = static_cast<int>(txt::Val(argument));
  if (d.hooks.switchLanguage) d.hooks.switchLanguage(d.languageIndex);
}

void SetLogin(View argument) {
  if (PortalHostRecord* r = PortalByName(Field(argument, 1))) {
    r->userName = Field(argument, 2);
    r->password = Field(argument, 3);
  }
}

void ApplyLogin(MainDispatcher& d, View name, View user, View password) {
  PortalHostRecord* r = PortalByName(name);
  if (!r) return;
  r->userName = Text(user);
  r->password = Text(password);
  PluginLogin(*r, 1);
  SendClipManager(d, ClipManagerLoginRecord(name, user, password));
}

void ShowLogin(MainDispatcher& d, View argument) {
  if (!d.hooks.loginDialog) return;
  Text result = SafeLoginAnswer(d.hooks.loginDialog(Field(argument, 1), Field(argument, 2), Field(argument, 3)));
  if (result.empty()) return;
  Send(d, u"login", result);
  ApplyLogin(d, Field(result, 1), Field(result, 2), Field(result, 3));
}

void AddPlaylist(MainDispatcher& d, View argument) {
  if (!d.hooks.askText) return;
  Text name = ChannelSafe(d.hooks.askText(argument));
  if (!name.empty()) Send(d, u"addcurrentplaylist", name);
}

}  // namespace

void TakeSettingsIntoPlayer(MainDispatcher& d) {
  d.player.st.hdOption = d.settings->option3dA != 0;
  d.player.st.zoomToWindow = d.settings->value3d;
}

MainPlayer::~MainPlayer() {
  request.serial.fetch_add(1);  // answers still on their way are dropped
  for (auto& l : lookups) {
    if (l->thread.joinable()) l->thread.join();
  }
  delete record.loadSlot.exchange(nullptr);
  delete record.pageAddress;
  delete record.streamUrl;
  delete record.requestPageUrl;
  delete record.requestSecondText;
}

void AskCategoryRename(MainDispatcher& d, View oldName) {
  if (!d.hooks.askText) return;
  Text name = ChannelSafe(d.hooks.askText(oldName));
  if (name.empty() || name == oldName) return;
  name = playlist::UniqueCategoryName(name, d.categories);
  Send(d, u"renamecategory", name + kFieldSeparator + Text(oldName));
  auto it = std::find(d.categories.begin(), d.categories.end(), Text(oldName));
  if (it != d.categories.end()) *it = name;
}

void SwitchMainSection(MainDispatcher& d, int section) {
  const bool clipOpen = d.player.st.playerState != 0;
  int buttons = kViewButtonsEnabled;
  bool known = true;
  switch (section) {
    case kSectionOnline:
      Send(d, u"onlinevideos", u"");
      d.wallActive = true;
      break;
    case kSectionMyVideos:
      Send(d, u"myvideos", u"");
      buttons = kViewButtonsNormal;
      d.wallActive = true;
      break;
    case kSectionSettings:
    case kSectionAbout:
      // The page is asked for once: a second press on its button would start it again. What
      // counts is what the video manager shows, not the lit button: a section chosen before
      // the video manager could hear it, or one it lost with its screen, is asked for again.
      if (d.pageTold != section) {
        if (clipOpen) Send(d, u"stopplayview", u"");
        Send(d, section == kSectionSettings ? u"settings" : u"about", u"");
      }
      buttons = section == kSectionSettings ? kViewButtonsEnabled : kViewButtonsDisabled;
      d.wallActive = false;
      break;
    default:
      known = false;
      break;
  }
  if (known && d.hooks.showSection) d.hooks.showSection(section, buttons);
  // Told only when there was someone to tell: the restart back onto the settings page chooses
  // it before the dispatcher's hooks are in place.
  if (known && d.hooks.send) d.pageTold = section;
  d.section = section;
  d.easing[0] = d.easing[1] = -10000;
  Redraw(d);
}

void ForgetShownPage(MainDispatcher& d) { d.pageTold = -1; }

void AskUnheardPage(MainDispatcher& d) {
  if ((d.section == kSectionSettings || d.section == kSectionAbout) && d.pageTold != d.section)
    SwitchMainSection(d, d.section);
}

void SelectTab(MainDispatcher& d, int tabIndex, bool keepSearchText) {
  if (tabIndex < 0 || tabIndex >= static_cast<int>(d.tabs.size())) return;
  if (keepSearchText && d.currentTab >= 0 && d.currentTab < static_cast<int>(d.tabs.size())) {
    d.tabs[d.currentTab].searchText =
        d.searchPlaceholder || !d.hooks.searchFieldText ? Text() : d.hooks.searchFieldText();
  }
  d.currentTab = tabIndex;
  const TabRecord& tab = d.tabs[tabIndex];
  if (d.hooks.showTabKind) d.hooks.showTabKind(tab.kind);
  if (d.hooks.activateMainWindow) d.hooks.activateMainWindow();
  d.searchPlaceholder = tab.searchText.empty();
  if (d.hooks.showSearchText) d.hooks.showSearchText(tab.searchText);
  Send(d, u"selecttab", txt::Str(tab.number));
  Redraw(d);
}

PlayerHooks MakePlayerHooks(MainDispatcher& d) {
  PlayerHooks h;
  h.send = [&d](View word, View argument) { Send(d, word, argument); };
  h.placePlayerWindow = [&d] { PlacePlayer(d); };
  h.showPlayState = d.hooks.showPlayState;
  h.redrawBar = d.hooks.redrawPlayerBar;
  h.now = d.hooks.now;
  h.pumpEvents = d.hooks.pumpEvents;
  h.portalForPage = [](View pageUrl, Text& name, Text& user, Text& password) {
    PortalHostRecord* r = FindPluginForUrl(pageUrl);
    if (!r) return false;
    name = r->displayName;
    user = r->userName;
    password = r->password;
    return true;
  };
  h.loginDialog = [&d](View name, View user, View password) {
    return d.hooks.loginDialog ? SafeLoginAnswer(d.hooks.loginDialog(name, user, password)) : Text();
  };
  h.applyLogin = [&d](View name, View user, View password) { ApplyLogin(d, name, user, password); };
  h.restartLookup = [&d] { RestartStreamLookup(d); };
  return h;
}

void RunPlayerTick(MainDispatcher& d) {
  MainPlayer& p = d.player;
  ReapLookupThreads(p);
  if (p.record.loadSlot.load() && d.hooks.preparePlayer) d.hooks.preparePlayer();
  // Without a running player host nobody takes the page: it fails at once, so the video
  // manager hears "playingfailed" and moves on.
  if (d.hooks.playerHostRunning && !d.hooks.playerHostRunning()) {
    if (!PlayerTakeLoadSlot(p.record).empty()) p.record.pageState = -1;
  }
  PlayerTick(p.st, p.record, p.request, MakePlayerHooks(d));
}

void DispatchChildCommands(MainDispatcher& d) {
  RunPlayerTick(d);
  const int64_t now = d.hooks.now ? d.hooks.now() : 0;
  if (now - d.lastPoll <= kPollIntervalMs) return;
  d.lastPoll = now;
  Text text = d.hooks.receive ? d.hooks.receive() : Text();
  if (text.empty()) return;
  if (d.hooks.recordsArrived) d.hooks.recordsArrived();
  for (const ParsedCommand& c : SplitCommands(text)) HandleMainCommand(d, c.word, c.argument);
}

bool DownloadProgramReady(MainDispatcher& d, bool convert) {
  if (!d.hooks.downloadManagerRunning || d.hooks.downloadManagerRunning()) return true;
  const Text text = lang::NoticeText(convert ? "VDL_Converter_Missing" : "VDL_Download_Manager_Missing");
  std::fprintf(stderr, "vidrella: %s\n", txt::ToUtf8(text).c_str());
  TestDumpLine("main.log", u"missing " + Text(convert ? u"converter" : u"downloadmanager"));
  if (d.hooks.tellUser) d.hooks.tellUser(convert ? lang::LocalString("VDL_Convert_video", lang::EnglishDefault("VDL_Convert_video"))
                                    : lang::LocalString("VDL_Download", lang::EnglishDefault("VDL_Download")),
                            text);
  return false;
}

namespace {

// The video manager's word about the favourites file: a save that failed (the folder), or the
// file kept aside or copied at the start because not all of it could be taken (the copy, and
// 1 when the file itself was moved), or a damaged download hand-over set aside (2).
void TellDataFile(MainDispatcher& d, const Text& word, const Text& argument) {
  if (!d.hooks.tellUser) return;
  const Text fs(1, kFieldSeparator);
  const Text path = txt::StringField(argument, 1, fs);
  const Text kind = txt::StringField(argument, 2, fs);
  const char* key = word == u"savefailed" ? "VDL_Data_Not_Saved"
                    : kind == u"1"        ? "VDL_Data_Set_Aside"
                    : kind == u"2"        ? "VDL_Downloads_Set_Aside"
                                          : "VDL_Data_Copied";
  d.hooks.tellUser(lang::NoticeText("VDL_Favorites", {}), lang::NoticeText(key, {{u"<file>", path}}));
}

// The video manager's word after reading a playlist file: the file, and -1 when it was no
// playlist it could read, else the number of entries left out.
void TellPlaylistRead(MainDispatcher& d, const Text& argument) {
  if (!d.hooks.tellUser) return;
  const Text fs(1, kFieldSeparator);
  const Text path = txt::StringField(argument, 1, fs);
  const int64_t leftOut = txt::Val(txt::StringField(argument, 2, fs));
  if (leftOut < 0) {
    d.hooks.tellUser(lang::NoticeText("VDL_Load_Category", {}), lang::NoticeText("VDL_Playlist_Unknown_Format", {{u"<file>", path}}));
  } else if (leftOut > 0) {
    d.hooks.tellUser(lang::NoticeText("VDL_Load_Category", {}), lang::EntriesLeftOutText(leftOut));
  }
}

}  // namespace

void HandleMainCommand(MainDispatcher& d, const Text& word, const Text& argument) {
  TestDumpLine("main.log", u"command " + word);
  if (word == u"setcats") {
    SetCategories(d, argument);
  } else if (word == u"savefailed" || word == u"filekept") {
    TellDataFile(d, word, argument);
  } else if (word == u"playlistread") {
    TellPlaylistRead(d, argument);
  } else if (word == u"reset") {
    // Nothing is removed without the user's yes. The program then starts again on its
    // defaults; saving the settings at that quit would write back what was just removed.
    if (d.hooks.confirmReset && !d.hooks.confirmReset()) return;
    if (d.hooks.resetSettings && d.hooks.resetSettings() && d.hooks.quit) d.hooks.quit(2, 0);
  } else if (word == u"settingsmanager") {
    if (d.hooks.settingsManager) d.hooks.settingsManager();
  } else if (word == u"selectlanguage") {
    SelectLanguage(d, argument);
  } else if (word == u"setsetting") {
    SetSetting(d, argument);
  } else if (word == u"selectskin") {
    SelectSkin(d, argument);
  } else if (word == u"enablewindow") {
    if (d.hooks.enableMainWindow) d.hooks.enableMainWindow(argument != u"0");
  } else if (word == u"selecttab") {
    SwitchMainSection(d, static_cast<int>(txt::Val(argument)));
  } else if (word == u"renamecategory") {
    AskCategoryRename(d, argument);
  } else if (word == u"zoomready") {
    SetPlaying(d.player.st, d.player.record, MakePlayerHooks(d), true, true);
    d.player.zoomReady = true;
    PlacePlayer(d);
  } else if (word == u"manageclips") {
    if (DownloadProgramReady(d, false)) SendClipManager(d, Record(u"multidownload", argument));
  } else if (word == u"manageclip") {
    if (!DownloadProgramReady(d, false)) return;
    SendClipManager(d, Record(u"download", argument));
    Send(d, u"adddownload", argument);
  } else if (word == u"convertclip") {
    TestDumpLine("main.log", u"convert " + Field(argument, 4) + u" " + Field(argument, 1));
    if (!DownloadProgramReady(d, true)) return;
    SendClipManager(d, Record(u"convert", argument));
    Send(d, u"adddownload", argument);
  } else if (word == u"infosavailable") {
    d.infoAvailable = true;
    if (d.hooks.enableInfoButton) d.hooks.enableInfoButton(true);
  } else if (word == u"setlogin") {
    SetLogin(argument);
  } else if (word == u"showlogin") {
    ShowLogin(d, argument);
  } else if (word == u"addplaylist") {
    AddPlaylist(d, argument);
  } else if (word == u"ChangeClipManagerSettings") {
    SendClipManager(d, ClipManagerWordRecord(u"changesettings"));
  } else if (word == u"playad" || word == u"playclip") {
    if (d.hooks.preparePlayer) d.hooks.preparePlayer();
    PlayClip(d, argument);
  } else if (word == u"resizeclip") {
    ResizeClip(d, argument);
  } else if (word == u"loadad" || word == u"loadclip") {
    if (d.hooks.preparePlayer) d.hooks.preparePlayer();
    LoadClip(d, argument);
  } else if (word == u"stopclip") {
    StopClip(d);
  } else if (word == u"searching") {
    d.searchRuns = argument == u"1";
    // Results come, and a clip is seldom far behind them.
    if (d.searchRuns && d.hooks.preparePlayer) d.hooks.preparePlayer();
    if (d.hooks.showSearchOrStop) d.hooks.showSearchOrStop();
    Redraw(d);
  }
}

}  // namespace v2
