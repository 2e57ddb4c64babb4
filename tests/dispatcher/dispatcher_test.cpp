// The main process's command dispatcher against captured hooks: records arrive as the channel
// delivers them, the clock moves by hand, files are real files in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "outside/pexaro/player_page.h"
#include "vidrella2/core/download_channel.h"
#include "vidrella2/core/playlist_files.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/settings_files.h"
#include "vidrella2/ui/dispatch/dispatcher.h"
#include "vidrella2/ui/player/player_host_thread.h"
#include "vidrella2/ui/player/player_page.h"

namespace fs = std::filesystem;
using namespace v2;
using txt::Text;

namespace {

// Owns a directory made for one test. The removal takes an error_code, so that a failure to delete
// does not throw out of the destructor.
struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/dispatcher-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string, so the
// comparison with the expected contents fails in the test itself.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a MainDispatcher without its windows and processes: the hooks record their calls in these
// members or return an answer the test has set beforehand. Hooks not set in the constructor are
// left as they are, and tests that need them set them. Time passes only where the clock is moved,
// so a test decides which pass polls the channel.
struct Dispatcher : ::testing::Test {
  MainDispatcher d;
  int64_t clock = 1000000;
  Text pending;                   // the channel slot of the main process
  int receives = 0;
  std::vector<Text> toManager;    // records to the video manager
  std::vector<Text> toClips;      // records to the download manager
  // Mode and save flag of each quit, in the order of the calls.
  std::vector<std::pair<int, int>> quits;
  int firstGenerationRestarts = 0;
  // Counts by hook name; a name not seen yet reads as 0. "info" is the exception and holds the
  // last state passed to the hook.
  std::map<std::string, int> calls;
  Text askAnswer, loginAnswer;
  bool resetConfirmed = true;
  Text appliedSkin;
  int languageIndex = -1;
  std::vector<std::tuple<int, int, int, int>> placed;
  bool hostRunning = true;
  WindowRect mainRect{100, 50, 1000, 700};
  TempDir temp;

  Dispatcher() {
    DispatcherHooks& h = d.hooks;
    h.now = [this] { return clock; };
    h.receive = [this] {
      ++receives;
      Text t;
      // The swap empties the slot while taking it, so a record is delivered once and all that have
      // gathered arrive together.
      t.swap(pending);
      return t;
    };
    h.send = [this](txt::View r) { toManager.emplace_back(r); };
    h.sendClipManager = [this](txt::View r) { toClips.emplace_back(r); };
    h.pumpEvents = [this](int) { ++calls["pump"]; };
    h.askText = [this](txt::View) { return askAnswer; };
    h.loginDialog = [this](txt::View, txt::View, txt::View) { return loginAnswer; };
    h.quit = [this](int mode, int save) { quits.emplace_back(mode, save); };
    h.confirmReset = [this] { return resetConfirmed; };
    h.resetSettings = [this] { ++calls["reset"]; return true; };
    h.settingsManager = [this] { ++calls["settingsmanager"]; };
    h.switchLanguage = [this](int i) { languageIndex = i; };
    h.applySkin = [this](txt::View s) { appliedSkin = Text(s); };
    // Writes a real file, so that a test can compare its bytes, but into the temporary folder.
    h.writeGuiSettings = [this](const GuiSettings& g) {
      return settings::WriteGuiSettings(txt::FromUtf8(temp.path.string() + "/"), g);
    };
    h.mainWindowRect = [this] { return mainRect; };
    h.restartIntoFirstGeneration = [this] { ++firstGenerationRestarts; };
    h.mainWindowMaximized = [] { return false; };
    h.placePlayerWindow = [this](int x, int y, int w, int hh) { placed.emplace_back(x, y, w, hh); };
    h.hidePlayerWindow = [this] { ++calls["hide"]; };
    h.enableInfoButton = [this](bool on) { calls["info"] = on; };
    h.startStreamLookup = [this] { ++calls["lookup"]; };
    h.playerHostRunning = [this] { return hostRunning; };
    d.player.st.programFolder = u"/prog/";
    d.player.st.volume = 70;
    // "Music (2)" is there so that a rename to "Music" has to step over a suffix already taken.
    d.categories = {u"Music", u"Music (2)", u"Films"};
  }
  // The portal list is shared by the whole process, so records left in it would reach the next
  // test.
  ~Dispatcher() override { ResetPortals(); }

  // The video manager appends one record to the channel slot.
  void Post(txt::View word, txt::View argument) {
    // \x02 parts records, \x01 parts the word from its argument, and \x03 parts the fields of an
    // argument. The first record gets no \x02 before it, so no empty record arises.
    if (!pending.empty()) pending += u'\x02';
    pending += Text(word) + u'\x01' + Text(argument);
  }
  // One record handled at once.
  void Handle(txt::View word, txt::View argument) {
    Post(word, argument);
    // The dispatcher polls again only after more than 50 ms, so 51 is the smallest step that gets
    // the record fetched in this very pass.
    clock += 51;
    DispatchChildCommands(d);
  }
  int Sent(txt::View word) const {
    int n = 0;
    for (const Text& r : toManager) n += txt::StringField(r, 1, u"\x01") == word;
    return n;
  }
};

}  // namespace

TEST_F(Dispatcher, RecordsTenMillisecondsApartAreHandledTogetherAtTheNextPoll) {
  DispatchChildCommands(d);  // the first pass polls
  ASSERT_EQ(receives, 1);
  const int64_t polled = clock;
  clock += 10;
  Post(u"setcats", u"1\x03One\x03");
  DispatchChildCommands(d);
  clock += 10;
  Post(u"setsetting", u"3\x03" u"1");
  // None of these passes may fetch the waiting records. The one at exactly 50 ms is still too
  // early.
  for (int t = 20; t <= 50; t += 10) {
    clock = polled + t;
    DispatchChildCommands(d);
  }
  EXPECT_EQ(receives, 1) << "polled again within 50 ms";
  EXPECT_EQ(d.categories.size(), 3u);
  clock = polled + 51;
  // Both records have gathered in the slot, so one receive brings the two and this single pass
  // changes the categories and the setting.
  DispatchChildCommands(d);
  EXPECT_EQ(receives, 2);
  EXPECT_EQ(d.categories, std::vector<Text>{u"One"});
  EXPECT_EQ(d.settings->hdSearchMode, 1);
}

TEST_F(Dispatcher, HandOverWordsReachTheirProcesses) {
  const Text clip = u"http://v/1\x03Title\x03http://img/1.jpg";
  struct Case {
    const char16_t* word;
    Text argument;
    std::vector<Text> clips;
    std::vector<Text> manager;
  };
  // A list of several clips goes to the download manager alone, while a single download or
  // conversion is also announced to the video manager with the same argument. An unknown word is
  // dropped without a record. The hook that tells whether the download manager runs is not set
  // here, and that counts as running.
  const Case cases[] = {
      {u"manageclips", clip + u"\x04", {u"multidownload\x01" + clip + u"\x04"}, {}},
      {u"manageclip", clip, {u"download\x01" + clip}, {u"adddownload\x01" + clip}},
      {u"convertclip", clip + u"\x03" u"2", {u"convert\x01" + clip + u"\x03" u"2"}, {u"adddownload\x01" + clip + u"\x03" u"2"}},
      {u"ChangeClipManagerSettings", u"", {u"changesettings\x01"}, {}},
      {u"nosuchword", u"x", {}, {}},
  };
  for (const Case& c : cases) {
    toClips.clear();
    toManager.clear();
    Handle(c.word, c.argument);
    EXPECT_EQ(toClips, c.clips) << txt::N(c.word);
    EXPECT_EQ(toManager, c.manager) << txt::N(c.word);
  }
}

// Without a running download manager nothing is handed over or listed as a download, and the
// user is told which program is missing, once per request.
TEST_F(Dispatcher, MissingDownloadProgramsAreReportedNotHandedOver) {
  const Text clip = u"http://v/1\x03Title\x03http://img/1.jpg";
  bool running = false;
  std::vector<std::pair<Text, Text>> told;
  // The hook captures the variable by reference, so setting it to true further down changes the
  // answer without a new hook.
  d.hooks.downloadManagerRunning = [&running] { return running; };
  d.hooks.tellUser = [&told](txt::View title, txt::View text) { told.emplace_back(title, text); };
  const struct {
    const char16_t* word;
    Text argument;
    const char16_t* missing;
  } cases[] = {
      {u"manageclip", clip, u"download manager"},
      {u"manageclips", clip + u"\x04", u"download manager"},
      {u"convertclip", clip + u"\x03" u"4", u"converter"},
  };
  // One hook decides for all three words, but the notice for a conversion names the converter, not
  // the download manager.
  for (const auto& c : cases) {
    SCOPED_TRACE(txt::N(c.word));
    toClips.clear();
    toManager.clear();
    told.clear();
    Handle(c.word, c.argument);
    EXPECT_TRUE(toClips.empty());
    EXPECT_TRUE(toManager.empty()) << "listed among the downloads";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].second.find(c.missing), Text::npos) << txt::N(told[0].second);
  }
  running = true;
  told.clear();
  // The request refused above goes through once the manager is there, and no notice is shown for
  // it.
  Handle(u"convertclip", clip + u"\x03" u"4");
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(toClips.size(), 1u);
}

// The video manager's words about the user's files become notices that name the file or
// folder, or the number of playlist entries left out; nothing left out tells nothing.
TEST_F(Dispatcher, FileWordsTellTheUserWhatBecameOfTheirFiles) {
  std::vector<std::pair<Text, Text>> told;
  d.hooks.tellUser = [&told](txt::View title, txt::View text) { told.emplace_back(title, text); };
  const struct {
    const char16_t* word;
    Text argument;
    const char16_t* says;  // nullptr: no notice
  } cases[] = {
      {u"savefailed", u"/home/u/data/", u"could not be saved in this folder:\n/home/u/data/\n"},
      {u"filekept", u"/d/favoriten.dat.old2\x03" u"1", u"put aside as:\n/d/favoriten.dat.old2"},
      {u"filekept", u"/d/favoriten.dat.old\x03" u"0", u"is kept as:\n/d/favoriten.dat.old"},
      {u"filekept", u"/d/downloadfavs.dat.old\x03" u"2", u"the list was put aside as:\n/d/downloadfavs.dat.old"},
      {u"playlistread", u"/l/notes.txt\x03-1", u"(M3U or PLS):\n/l/notes.txt"},
      {u"playlistread", u"/l/list.pls\x03" u"3", u"3 entries of the playlist were left out"},
      {u"playlistread", u"/l/list.pls\x03" u"1", u"1 entry of the playlist was left out"},
      {u"playlistread", u"/l/list.pls\x03" u"0", nullptr},
  };
  // For filekept the number after \x03 chooses the wording. For playlistread it is the count of
  // entries left out: 1 takes the singular, 0 is silent, and -1 gives the notice that names the
  // playlist formats.
  for (const auto& c : cases) {
    SCOPED_TRACE(txt::N(c.word) + " " + txt::N(c.argument));
    told.clear();
    Handle(c.word, c.argument);
    if (!c.says) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].second.find(c.says), Text::npos) << txt::N(told[0].second);
  }
}

TEST_F(Dispatcher, ProgramWords) {
  Handle(u"settingsmanager", u"");
  EXPECT_EQ(calls["settingsmanager"], 1);
  Handle(u"selectlanguage", u"3");
  EXPECT_EQ(languageIndex, 3);
  EXPECT_EQ(d.languageIndex, 3);
  Handle(u"infosavailable", u"");
  EXPECT_TRUE(d.infoAvailable);
  // This is the state passed to the hook, so 1 means the button was switched on.
  EXPECT_EQ(calls["info"], 1);
  // A count beyond what the record carries is not believed.
  Handle(u"setcats", u"999999999\x03" u"A\x03" u"B\x03");
  EXPECT_EQ(d.categories, (std::vector<Text>{u"A", u"B"}));
  Handle(u"setcats", u"1\x03" u"Only\x03" u"Extra\x03");
  // The smaller of the announced count and the names present wins: 999999999 with two names gives
  // two, and 1 with two names gives one. The new list replaces the old one.
  EXPECT_EQ(d.categories, std::vector<Text>{u"Only"});

  askAnswer = u"My\x02list";  // separators typed by the user must not split the record
  Handle(u"addplaylist", u"Name of the playlist");
  // With the \x02 kept, the record would end after "My" and "list" would arrive as a record of its
  // own.
  EXPECT_EQ(toManager.back(), u"addcurrentplaylist\x01Mylist");
  askAnswer = u"";
  size_t before = toManager.size();
  Handle(u"addplaylist", u"Name of the playlist");
  // An empty answer means the dialog was cancelled, so the number of records must not grow.
  EXPECT_EQ(toManager.size(), before);

  // A reset the user declines removes nothing and goes on; a confirmed one restarts without
  // saving over the removed files.
  resetConfirmed = false;
  Handle(u"reset", u"");
  EXPECT_EQ(calls["reset"], 0);
  EXPECT_TRUE(quits.empty());
  resetConfirmed = true;
  Handle(u"reset", u"");
  EXPECT_EQ(calls["reset"], 1);
  ASSERT_EQ(quits.size(), 1u);
  EXPECT_EQ(quits[0], std::make_pair(2, 0));
}

TEST_F(Dispatcher, SettingsByIndexAndIndexSevenChangesNothing) {
  // Joins both encoded files, so a wrong index that changed a stored field would show as a
  // difference in the bytes.
  auto snapshot = [this] { return settings::EncodeSettings(*d.settings) + settings::EncodeSettings3D(*d.settings); };
  Handle(u"setsetting", u"0\x03" u"0");
  Handle(u"setsetting", u"1\x03" u"0.0");
  Handle(u"setsetting", u"2\x03" u"0");
  Handle(u"setsetting", u"3\x03" u"0.6");
  Handle(u"setsetting", u"4\x03" u"1");
  EXPECT_EQ(d.settings->option3dA, 0);
  EXPECT_EQ(d.settings->value3d, 0.0f);
  EXPECT_EQ(d.settings->resultLimit, 0);
  EXPECT_EQ(d.settings->hdSearchMode, 1);  // nearest whole number
  EXPECT_EQ(d.settings->option3dB, 1);
  // The player state has fields of its own for what it needs from the settings, and the same words
  // have to bring them along.
  EXPECT_FALSE(d.player.st.hdOption);
  EXPECT_EQ(d.player.st.zoomToWindow, 0.0f);
  const std::string held = snapshot();
  for (const char16_t* arg : {u"7\x03" u"1", u"-1\x03" u"1", u"5\x03" u"1", u"\x03"}) {
    Handle(u"setsetting", arg);
    EXPECT_EQ(snapshot(), held) << txt::N(arg);
  }
}

TEST_F(Dispatcher, SkinAppliedLiveOrWrittenForARestart) {
  // The digit before the colon chooses the way: 1 applies the skin at once, and 0 keeps the name,
  // writes the hand-over file and restarts.
  Handle(u"selectskin", u"1:red");
  EXPECT_EQ(appliedSkin, u"red");
  EXPECT_TRUE(quits.empty());
  EXPECT_FALSE(fs::exists(temp.path / "guisettings.dat"));

  d.languageCode = u"de-de";
  Handle(u"selectskin", u"0:blue");
  EXPECT_EQ(d.skinName, u"blue");
  EXPECT_EQ(appliedSkin, u"red");
  // The window's own rectangle: the next start, of either generation, creates its window from it.
  const std::string placement = std::to_string(mainRect.x) + "\r\n" + std::to_string(mainRect.y) + "\r\n" +
                                std::to_string(mainRect.width) + "\r\n" + std::to_string(mainRect.height) + "\r\n";
  // With the fixture's window the lines are blue, 100, 50, 1000, 700, then 0 for not maximized and
  // the language.
  EXPECT_EQ(ReadAll(temp.path / "guisettings.dat"), "blue\r\n" + placement + "0\r\nde-de\r\n");
  ASSERT_EQ(quits.size(), 1u);
  // The second value is 1 here, so the settings are saved on the way out, where a reset passes 0.
  EXPECT_EQ(quits[0], std::make_pair(2, 1));
  EXPECT_EQ(firstGenerationRestarts, 1);

  // A file that cannot be made: only the name in memory changes, and no restart.
  d.hooks.writeGuiSettings = [this](const GuiSettings& g) {
    // The trailing slash makes the file written above stand where a folder is needed. Nothing can
    // be created below a regular file, so the write fails for root as well.
    return settings::WriteGuiSettings(txt::FromUtf8(temp.path.string() + "/guisettings.dat/"), g);
  };
  Handle(u"selectskin", u"0:green");
  EXPECT_EQ(d.skinName, u"green");
  // Still the one quit caused by the blue skin.
  EXPECT_EQ(quits.size(), 1u);
}

TEST_F(Dispatcher, CategoryRenameGivesAUniqueName) {
  struct Case {
    const char16_t* answer;
    const char16_t* old;
    const char16_t* sent;  // nullptr: nothing sent
  };
  const Case cases[] = {
      {u"Music", u"Films", u"Music (3)\x03" u"Films"},  // the first name counts too
      {u"Clips", u"Music (3)", u"Clips\x03Music (3)"},
      {u"Clips", u"Clips", nullptr},                   // unchanged
      {u"", u"Music", nullptr},                        // cancelled
      {u"Ne\x03w", u"Music", u"New\x03Music"},         // separators dropped
  };
  // The cases build on each other, since a rename changes d.categories. "Films" becomes "Music
  // (3)" because "Music" and "Music (2)" are taken, the second case renames that entry to "Clips",
  // and the last one turns "Music" into "New".
  for (const Case& c : cases) {
    toManager.clear();
    askAnswer = c.answer;
    Handle(u"renamecategory", c.old);
    if (!c.sent) {
      EXPECT_TRUE(toManager.empty()) << txt::N(c.answer);
      continue;
    }
    ASSERT_EQ(toManager.size(), 1u);
    // The record carries the new name first and the old one second.
    EXPECT_EQ(toManager[0], u"renamecategory\x01" + Text(c.sent));
  }
  EXPECT_EQ(d.categories, (std::vector<Text>{u"New", u"Music (2)", u"Clips"}));
  // A name that is free comes back without a number.
  EXPECT_EQ(playlist::UniqueCategoryName(u"b", {u"a", u"a (2)"}), u"b");
}

TEST_F(Dispatcher, LoginsGoToTheirPortal) {
  // Two portals are needed so that a login put into the wrong record would show.
  for (const char16_t* name : {u"Ravelo", u"Kaptero"}) {
    auto r = std::make_unique<PortalHostRecord>();
    r->displayName = name;
    Portals().records.push_back(std::move(r));
  }
  Handle(u"setlogin", u"Kaptero\x03" u"anna\x03pw1");
  EXPECT_EQ(Portals().records[1]->userName, u"anna");
  EXPECT_EQ(Portals().records[1]->password, u"pw1");
  Handle(u"setlogin", u"Nobody\x03x\x03y");
  // A login for an unknown portal must not fall to the first record.
  EXPECT_EQ(Portals().records[0]->userName, u"");

  loginAnswer = u"Ravelo\x03" u"bo\x03secret";
  Handle(u"showlogin", u"Ravelo\x03\x03");
  EXPECT_EQ(toManager.back(), u"login\x01Ravelo\x03" u"bo\x03secret");
  EXPECT_EQ(Portals().records[0]->userName, u"bo");
  // A login typed into the dialog goes to the portal record, the video manager and the download
  // manager. The count of one also shows that the setlogin words above sent the download manager
  // nothing.
  ASSERT_EQ(toClips.size(), 1u);
  EXPECT_EQ(toClips[0], ClipManagerLoginRecord(u"Ravelo", u"bo", u"secret"));
  loginAnswer = u"";
  Handle(u"showlogin", u"Ravelo\x03" u"bo\x03secret");
  // The cancelled dialog adds no record, although the word itself already carried a user and a
  // password.
  EXPECT_EQ(Sent(u"login"), 1);
}

TEST_F(Dispatcher, SectionsAndTabs) {
  // 2 is the state playclip leaves behind. It is why stopplayview goes out before the settings and
  // about pages; without it the page's word is sent alone.
  d.player.st.playerState = 2;
  Handle(u"selecttab", u"2\x03");
  Handle(u"selecttab", u"2");  // already current: nothing sent again
  Handle(u"selecttab", u"5");
  Handle(u"selecttab", u"0");
  Handle(u"selecttab", u"1");
  std::vector<Text> words;
  for (const Text& r : toManager) words.push_back(txt::StringField(r, 1, u"\x01"));
  EXPECT_EQ(words, (std::vector<Text>{u"stopplayview", u"settings", u"stopplayview", u"about", u"onlinevideos",
                                      u"myvideos"}));
  EXPECT_TRUE(d.wallActive);
  EXPECT_EQ(d.section, 1);
  EXPECT_EQ(d.easing[0], -10000);

  Text field = u"harbour";
  d.hooks.searchFieldText = [&field] { return field; };
  d.hooks.showSearchText = [&field](txt::View t) { field = Text(t); };
  // Leaving a tab stores the text of the search field in it, and coming back puts that text into
  // the field again. The second tab has none, so the placeholder shows. The record sent carries
  // the tab's own number, 9, not its index, 1.
  d.tabs = {{4, u"", 0}, {9, u"", 1}};
  d.currentTab = 0;
  d.searchPlaceholder = false;
  toManager.clear();
  SelectTab(d, 1, true);
  EXPECT_EQ(d.tabs[0].searchText, u"harbour");
  EXPECT_TRUE(d.searchPlaceholder);
  EXPECT_EQ(toManager.back(), u"selecttab\x01" u"9");
  SelectTab(d, 0, false);
  EXPECT_EQ(field, u"harbour");
}

// The settings section chosen before the video manager could show it (its button lit at a
// start after a skin change, or for a video manager that started since) is asked for when a
// video manager is there to show it; a second choice of the page shown asks for nothing.
TEST_F(Dispatcher, APageLitBeforeTheVideoManagerShowedItIsAskedForAgain) {
  // Returns the words sent since the last call and clears the list, so each check sees only its
  // own step. The bare call at the end of the loop throws away what the change of section sent.
  auto words = [this] {
    std::vector<Text> w;
    for (const Text& r : toManager) w.push_back(txt::StringField(r, 1, u"\x01"));
    toManager.clear();
    return w;
  };
  for (int page : {int(kSectionSettings), int(kSectionAbout)}) {
    const Text word = page == kSectionSettings ? u"settings" : u"about";
    SwitchMainSection(d, page);
    EXPECT_EQ(words(), std::vector<Text>{word});
    ForgetShownPage(d);  // a new video manager shows the wall
    EXPECT_EQ(d.section, page) << "the button stays lit";
    SwitchMainSection(d, page);
    EXPECT_EQ(words(), std::vector<Text>{word}) << "the lit page was never shown";
    SwitchMainSection(d, page);
    EXPECT_TRUE(words().empty());
    // Back to the wall, so that the next page is chosen from a section other than its own.
    SwitchMainSection(d, kSectionOnline);
    words();
  }
  // Chosen before the hooks were in place, as at a restart back onto the settings page.
  const auto send = d.hooks.send;
  // Without a send hook the section changes but its word cannot go out. It stays noted as unheard
  // until AskUnheardPage sends it, and the second call then finds nothing to ask for.
  d.hooks.send = nullptr;
  SwitchMainSection(d, kSectionSettings);
  d.hooks.send = send;
  AskUnheardPage(d);
  EXPECT_EQ(words(), std::vector<Text>{u"settings"});
  AskUnheardPage(d);
  EXPECT_TRUE(words().empty());
}

TEST_F(Dispatcher, PlayClipSizesAndASecondPlayChangesNothing) {
  struct Case { int w, h, width, height; };
  const Case cases[] = {{320, 240, 800, 503}, {800, 600, 1000, 953}, {100, 50, 800, 360}, {641, 300, 801, 578}};
  // The expected widths are 1.25 times the clip's, cut to whole pixels and at least 800: 641 gives
  // 801, and 320 would give 400 and so gets 800. The heights fit 1.25 times the clip's plus 203,
  // as in 750 + 203 = 953, and the smallest is 360, which the 100 by 50 clip gets.
  for (const Case& c : cases) {
    PlayerSize s = PlayerTargetSize(c.w, c.h, 102);
    EXPECT_EQ(s.width, c.width) << c.w;
    EXPECT_EQ(s.height, c.height) << c.h;
  }
  Handle(u"playclip", u"http://v/1\x03" u"First\x03" u"10\x03" u"20\x03" u"800\x03" u"600");
  EXPECT_EQ(d.player.st.playerState, 2);
  EXPECT_EQ(d.player.targetWidth, 1000);
  EXPECT_EQ(d.player.targetHeight, 953);
  EXPECT_EQ(d.player.record.pageReady.load(), 1);
  EXPECT_EQ(d.player.record.playStateRequest.load(), 0);
  EXPECT_FALSE(d.wallActive);
  // Handle moves the clock, so a second start would leave a different tick here.
  const int64_t started = d.player.startTick;
  toManager.clear();
  Handle(u"playclip", u"http://v/2\x03Second\x03" u"1\x03" u"2\x03" u"3\x03" u"4");
  EXPECT_EQ(d.player.pageUrl, u"http://v/1");
  EXPECT_EQ(d.player.st.title, u"First");
  EXPECT_EQ(d.player.x, 10);
  EXPECT_EQ(d.player.targetWidth, 1000);
  EXPECT_EQ(d.player.startTick, started);
  EXPECT_TRUE(toManager.empty());

  Handle(u"resizeclip", u"http://v/1\x03\x03" u"0\x03" u"0\x03" u"400\x03" u"300");
  // 400 * 1.25 = 500 lies under the smallest width. The new height is 1.25 * 300 + 203 = 578,
  // which is the 953 from before less 375.
  EXPECT_EQ(d.player.targetWidth, 800);
  EXPECT_EQ(d.player.targetHeight, 953 - 375);
  Handle(u"zoomready", u"");
  ASSERT_EQ(placed.size(), 1u);
  // The window gets the rectangle named by resizeclip, not the 800 by 578 worked out from it.
  EXPECT_EQ(placed[0], std::make_tuple(0, 0, 400, 300));
  // The play request has been 0 since playclip and is raised by zoomready.
  EXPECT_EQ(d.player.record.playStateRequest.load(), 1);
}

TEST_F(Dispatcher, LoadingAPortalClipStartsItsLookUp) {
  d.player.record.pageState = -1;  // left by the previous clip
  d.player.st.nextVideoSent = true;
  const int serial = d.player.request.serial.load();
  Handle(u"loadclip", u"http://www.ravelo.com/v/1\x03Title\x03http://img/1.jpg");
  MainPlayer& p = d.player;
  EXPECT_EQ(p.st.playerState, 1);
  EXPECT_EQ(calls["lookup"], 1);
  // Each look-up gets a new number, so an answer to an earlier one can be told from the answer to
  // this one.
  EXPECT_EQ(p.request.serial.load(), serial + 1);
  EXPECT_EQ(p.request.pageUrl, u"http://www.ravelo.com/v/1");
  EXPECT_EQ(p.record.pageRequestCommand.load(), 2);
  EXPECT_EQ(p.record.active.load(), 0);
  // The state of the previous clip must be cleared, or the new one would begin with its -1.
  EXPECT_EQ(p.record.pageState.load(), 0);
  EXPECT_EQ(p.record.pageReady.load(), 1);
  EXPECT_FALSE(p.st.nextVideoSent);
  EXPECT_EQ(p.thirdText, u"http://img/1.jpg");
  EXPECT_EQ(Sent(u"playingfailed"), 0);
}

TEST_F(Dispatcher, LoadingALocalFileBuildsItsPageAtOnce) {
  // The path becomes part of an address, so characters with a meaning there are escaped, the
  // percent sign included: "%41" has to become "%2541", or decoding would turn it into "A". Spaces
  // and backslashes stay as they are.
  EXPECT_EQ(EncodeLocalPath(u"C:\\a&b+c.flv"), u"C%3A\\a%26b%2Bc.flv");
  EXPECT_EQ(EncodeLocalPath(u"/x/50%41 #1?.mp4"), u"%2Fx%2F50%2541 %231%3F.mp4");

  // The name holds &, +, a space and "%41", which could come back changed if the escaping and the
  // reading of the page did not match.
  const fs::path file = temp.path / "a&b+c 100%41.flv";
  std::ofstream(file) << "x";
  const Text path = txt::FromUtf8(file.string());
  Handle(u"loadclip", path + u"\x03\x03");
  MainPlayer& p = d.player;
  Text page = PlayerTakeLoadSlot(p.record);
  EXPECT_TRUE(txt::StartsWith(page, u"/prog/Plugins/flenwick?file=" + EncodeLocalPath(path) + u"&vol=70"))
      << txt::N(page);
  EXPECT_NE(txt::FindString(page, u"%26b%2Bc 100%2541.flv"), 0);
  // The player host reads back the very path.
  EXPECT_EQ(ParsePlayerPage(page).media, file.string());
  EXPECT_EQ(ParsePlayerPage(page).volume, 70);
  // No title came with loadclip; the name sent is the file's own, without its folder and without
  // escapes.
  EXPECT_EQ(toManager.back(), u"setvideoinfo\x01\x03" u"a&b+c 100%41.flv");
  // The file is played from its path, so no stream has to be looked up.
  EXPECT_EQ(calls["lookup"], 0);
  EXPECT_EQ(calls["pump"], 1);
  EXPECT_EQ(p.record.active.load(), 1);
  EXPECT_EQ(p.record.pageReady.load(), 1);
  EXPECT_EQ(p.record.informationFlag.load(), 1);
  EXPECT_EQ(*p.record.streamUrl, path);
}

TEST_F(Dispatcher, WithoutAPlayerHostTheClipFails) {
  hostRunning = false;
  const fs::path file = temp.path / "clip.mp4";
  std::ofstream(file) << "x";
  Handle(u"loadclip", txt::FromUtf8(file.string()) + u"\x03T\x03");
  // Further passes after the failure must not report it again, so the count below has to stay at
  // one.
  for (int i = 0; i < 3; ++i) {
    clock += 10;
    DispatchChildCommands(d);
  }
  EXPECT_EQ(Sent(u"playingfailed"), 1);
  EXPECT_EQ(d.player.st.startResult, -1);
}

TEST_F(Dispatcher, StopClipSilencesAndDropsLateAnswers) {
  Handle(u"loadclip", u"http://www.ravelo.com/v/1\x03Title\x03");
  // Loading and playing come first, so that the stop meets a look-up already begun and a player in
  // its playing state.
  Handle(u"playclip", u"http://www.ravelo.com/v/1\x03Title\x03" u"5\x03" u"5\x03" u"640\x03" u"360");
  const int serial = d.player.request.serial.load();
  Handle(u"stopclip", u"");
  MainPlayer& p = d.player;
  EXPECT_EQ(p.st.playerState, 0);
  EXPECT_EQ(calls["hide"], 1);
  // 800 by 360 is the smallest player size, the one a 100 by 50 clip gets too.
  EXPECT_EQ(p.targetWidth, 800);
  EXPECT_EQ(p.targetHeight, 360);
  EXPECT_EQ(p.record.pageReady.load(), 0);
  EXPECT_EQ(p.record.playStateRequest.load(), 0);
  EXPECT_EQ(p.record.playRequestSend.load(), 1);
  EXPECT_TRUE(p.stoppedByUser);
  EXPECT_TRUE(d.wallActive);
  // With the number changed, an answer to the look-up begun by loadclip no longer matches and is
  // dropped.
  EXPECT_NE(p.request.serial.load(), serial);
  EXPECT_TRUE(p.st.title.empty());
  EXPECT_TRUE(p.pageUrl.empty());
}

namespace {
// Stands in for a portal's own address check, with the signature the record's function pointer
// needs. The name may be anywhere in the address, and a non-zero result claims it.
int32_t ClaimsKaptero(const char16_t* url) { return std::u16string_view(url).find(u"kaptero") != std::u16string_view::npos; }
}  // namespace

TEST_F(Dispatcher, ALockedStreamLogsInAndLooksUpAgain) {
  auto r = std::make_unique<PortalHostRecord>();
  r->displayName = u"Kaptero";
  r->isURLVideo = ClaimsKaptero;
  r->seekFlag = 1;
  // The list takes ownership on the next line, so the raw pointer is fetched before the move. It
  // stays valid until the fixture's destructor empties the list.
  PortalHostRecord* kaptero = r.get();
  Portals().records.push_back(std::move(r));

  Handle(u"loadclip", u"http://www.kaptero.com/v/9\x03T\x03");
  EXPECT_EQ(d.player.record.portal, kaptero);
  // The flag comes from the portal that claimed the address.
  EXPECT_EQ(d.player.seekSupported, 1);
  ASSERT_EQ(calls["lookup"], 1);
  const int serial = d.player.request.serial.load();

  loginAnswer = u"Kaptero\x03me\x03pw";
  auto memory = std::make_shared<StreamMemory>();
  const Text locked = u"locked\nT\n";
  std::copy(locked.begin(), locked.end(), memory->chars);
  // The memory has to be in place before ready is set, because a pass that sees the flag reads the
  // answer from it. The first line of the answer is its state, "locked".
  d.player.request.memory = memory;
  d.player.request.ready = 1;
  // 10 ms is too soon for a channel poll, so what follows comes from the look-up's answer alone,
  // which is checked between polls too.
  clock += 10;
  DispatchChildCommands(d);
  EXPECT_EQ(toManager.back(), u"login\x01Kaptero\x03me\x03pw");
  EXPECT_EQ(kaptero->userName, u"me");
  EXPECT_EQ(toClips.back(), ClipManagerLoginRecord(u"Kaptero", u"me", u"pw"));
  EXPECT_EQ(calls["lookup"], 2);
  // The login leads to a second look-up with the next number instead of a failed clip.
  EXPECT_EQ(d.player.request.serial.load(), serial + 1);
  EXPECT_EQ(Sent(u"playingfailed"), 0);
}

TEST(PlayerHostThread, AMissingLibraryStartsNothing) {
  PlayerHostRecord record{};
  PlayerHostThread host;
  // An empty library gives no thread, and the start reports that with false. Stopping a host that
  // never ran counts as success, so a caller need not remember whether the start worked.
  EXPECT_FALSE(StartFlashLoopThread(host, sys::Library{}, record, 0));
  EXPECT_FALSE(FlashLoopRunning(host));
  EXPECT_TRUE(StopFlashLoopThread(host, 10));
}
