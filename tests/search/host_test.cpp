// The plug-in host: shipped lists, the locale choice, loading with the real portal libraries
// and a fake one, index stability when a library fails, URL look-up; plugins.dat.
#include <gtest/gtest.h>

#include "tests/search/search_test_support.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/plugin_settings.h"

namespace search_test {
namespace {

using v2::Portals;
using v2::PortalHostRecord;

std::string FakePortal() { return FAKE_PORTAL_PATH; }

TEST(PluginList, UsableLinesOnly) {
  TempFolder t("list");
  t.Write("plugins/a.so", "x");
  t.Write("plugins/b.so", "x");
  t.Write("plugins/empty.so", "");
  const std::string list =
      "Alpha;a.so;\r\n"          // empty number: 0
      "   \r\n"                  // blanks only: skipped
      "Gone;missing.so;4\r\n"    // no file: skipped
      "Empty;empty.so;5\r\n"     // file of size 0: skipped
      "Beta;b.so;2.6\n"          // LF line end, number rounded
      "Alpha again;a.so;7";      // the same file twice, last line without a line end
  auto lines = v2::ParsePluginList(list, t.Folder() + u"plugins/");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(txt::N(lines[0].displayName), "Alpha");
  EXPECT_EQ(lines[0].listNumber, 0);
  EXPECT_EQ(txt::N(lines[1].fileName), "b.so");
  EXPECT_EQ(lines[1].listNumber, 3);
  EXPECT_EQ(txt::N(lines[2].displayName), "Alpha again");
}

TEST(PluginList, LocaleChoice) {
  TempFolder t("locale");
  t.Write("plugins/plugins.dat", "x");
  t.Write("plugins/plugins_cn.dat", "x");
  t.Write("plugins/plugins_ru.dat", "x");
  t.Write("plugins/plugins_fr.dat", "x");
  t.Write("plugins/plugins_ch.dat", "x");
  t.Write("plugins/plugins_de.dat", "");  // empty: as if missing
  const Text folder = t.Folder() + u"plugins/";
  struct Case {
    int locale;
    const char16_t* code;
    const char* list;
  } cases[] = {
      {2052, u"zh-cn", "plugins_cn.dat"}, {4100, u"", "plugins_cn.dat"},   {1058, u"uk-ua", "plugins_ru.dat"},
      {2055, u"de-ch", "plugins_ch.dat"},  // no usable German list: the code's second part
      {1036, u"fr-fr", "plugins_fr.dat"},  {1033, u"en-us", "plugins.dat"}, {1033, u"", "plugins.dat"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(txt::N(v2::ChoosePluginList(c.locale, c.code, folder)), c.list) << c.locale << " " << txt::N(c.code);
}

TEST(PluginList, ShippedListsNameTheThreePortals) {
  for (const char16_t* name : {u"plugins.dat", u"plugins_cn.dat", u"plugins_ru.dat", u"plugins_de.dat"}) {
    auto bytes = sys::ReadFileBytes(txt::U(std::string(VIDRELLA_SOURCE_DIR) + "/data/plugins/") + name);
    ASSERT_TRUE(bytes) << txt::N(name);
    auto lines = v2::ParsePluginList(*bytes, txt::U(std::string(VIDRELLA_STAGE_DIR) + "/plugins/"));
    ASSERT_EQ(lines.size(), 3u) << txt::N(name);
    EXPECT_EQ(txt::N(lines[0].fileName), "ravelo.dll");
    EXPECT_EQ(txt::N(lines[1].fileName), "kaptero.dll");
    EXPECT_EQ(txt::N(lines[2].fileName), "belvix.dll");
  }
}

// A library that does not load keeps its place, so that every later portal keeps the index
// the video manager knows it by.
TEST(PluginLoading, FailedLibraryKeepsIndexes) {
  v2::ResetPortals();
  TempFolder t("load");
  t.Copy(StagePlugin("ravelo.so"), "plugins/ravelo.so");
  t.Copy(StagePlugin("belvix.so"), "plugins/belvix.so");
  t.Write("plugins/broken.dll", "not a library");
  t.Write("plugins/list.dat", "Ravelo;ravelo.dll;1\r\nBroken;broken.dll;2\r\nBelvix;belvix.dll;3\r\n");
  v2::PluginLoadOptions o;
  o.programFolder = t.Folder();
  ASSERT_TRUE(v2::LoadPortalPlugins(u"list.dat", o));
  auto& r = Portals().records;
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(Portals().pluginCount, 3);
  EXPECT_TRUE(r[0]->Loaded());
  EXPECT_FALSE(r[1]->Loaded());
  EXPECT_EQ(r[1]->getPageSearch, nullptr);
  EXPECT_TRUE(r[2]->Loaded());
  EXPECT_NE(r[2]->getPageSearch, nullptr);
  EXPECT_EQ(r[2]->getPortalSettings, nullptr);
  EXPECT_EQ(r[2]->shared.handOverFlag.load(), 1);
  EXPECT_EQ(r[2]->enabled, 1);
  // Every record carries its place in the list as the id its results are matched by.
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i]->portalId, int(i));
  ASSERT_NE(v2::FindPluginForUrl(u"http://www.belvix.com/v/abc==.html"), nullptr);
  EXPECT_EQ(v2::FindPluginForUrl(u"http://www.belvix.com/v/abc==.html")->portalId, 2);
  ASSERT_NE(v2::FindPluginForUrl(u"http://v.ravelo.com/v_show/id_X.html"), nullptr);
  EXPECT_EQ(v2::FindPluginForUrl(u"http://v.ravelo.com/v_show/id_X.html")->portalId, 0);
  EXPECT_EQ(v2::FindPluginForUrl(u"http://v.ravelo.com/watch"), nullptr);
  EXPECT_FALSE(v2::LoadPortalPlugins(u"no-such-list.dat", o));
  v2::ResetPortals();
}

TEST(PluginLoading, SessionsFilterAndSettingsAtLoad) {
  struct Case {
    const char* file;
    int hdMode;
    const char16_t* settings;  // nullptr: GetPortalSettings answers null
    bool shortAgent;
    bool filtered;
    int seek;
  } cases[] = {
      {"kemlo.dll", 2, u"allow-seeking", true, true, 1},  // substring test
      {"Kemlo.dll", 1, u"Seek", false, true, 0},           // exact file name; case-sensitive "seek"
      {"fake.dll", 0, nullptr, false, false, 0},
  };
  InetHandle* browser = reinterpret_cast<InetHandle*>(0x1000);
  InetHandle* shortAgent = reinterpret_cast<InetHandle*>(0x2000);
  for (const Case& c : cases) {
    v2::ResetPortals();
    TempFolder t("fake");
    t.Copy(FakePortal(), std::string("plugins/") + c.file);
    t.Write("plugins/list.dat", std::string("Fake;") + c.file + ";1\r\n");
    sys::Library early = sys::OpenLibrary(t.Folder() + u"plugins/" + txt::U(c.file));
    SetPortalSettings(early, c.settings);
    v2::PluginLoadOptions o;
    o.programFolder = t.Folder();
    o.hdSearchMode = c.hdMode;
    o.browserSession = browser;
    o.shortAgentSession = shortAgent;
    ASSERT_TRUE(v2::LoadPortalPlugins(u"list.dat", o)) << c.file;
    PortalHostRecord& r = *Portals().records.at(0);
    FakeReport rep = Report(r.library);
    EXPECT_EQ(rep.initSides, 1) << c.file;
    EXPECT_EQ(rep.session, c.shortAgent ? shortAgent : browser) << c.file;
    EXPECT_EQ(rep.filterCalls, c.filtered ? 1 : 0) << c.file;
    if (c.filtered) {
      EXPECT_EQ(txt::N(rep.filter), "HDFilter");
    }
    EXPECT_EQ(r.seekFlag, c.seek) << c.file;
    EXPECT_EQ(txt::N(r.portalSettings), c.settings ? txt::N(c.settings) : "");
  }
  v2::ResetPortals();
}

// --- plugins.dat -------------------------------------------------------------------------

std::unique_ptr<PortalHostRecord> Rec(const char16_t* file, int enabled = 1, const Text& user = u"",
                                      const Text& password = u"") {
  auto r = std::make_unique<PortalHostRecord>();
  r->fileName = file;
  r->enabled = enabled;
  r->userName = user;
  r->password = password;
  return r;
}

std::vector<std::string> Files(const std::vector<std::unique_ptr<PortalHostRecord>>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(txt::N(r->fileName) + ":" + std::to_string(r->enabled));
  return out;
}

TEST(PluginSettings, ShiftTextBytes) {
  EXPECT_EQ(v2::ShiftTextBytes(u"A", 1), u"\u0142");
  EXPECT_EQ(v2::ShiftTextBytes(u"\u0142", -1), u"A");
  EXPECT_EQ(v2::ShiftTextBytes(u"", 1), u"");
  EXPECT_EQ(v2::ShiftTextBytes(u"\u00ff\uffff", 1), u"\u0100");  // no carry; a unit that becomes 0 ends it
  EXPECT_EQ(v2::ShiftTextBytes(u"ab\uffffcd", 1), u"\u0162\u0163");
}

TEST(PluginSettings, RoundTripKeepsOrderFlagsAndAccounts) {
  TempFolder t("settings");
  // Passwords whose shifted form holds a broken surrogate pair, a bare CR and a bare LF.
  const Text tricky = u"p\u00e4ss \u043f\u0430\u0440\u043e\u043b\u044c \u5bc6\u7801 \U0001F600 \ud7a3\uff0c\uff09x";
  std::vector<std::unique_ptr<PortalHostRecord>> saved;
  saved.push_back(Rec(u"kaptero.dll", 0, u" J\u00fcrgen ", tricky));
  saved.push_back(Rec(u"ravelo.dll", 1, u"", u""));
  saved.push_back(Rec(u"belvix.dll", 1, u"\u7528\u6237", u"A"));
  std::vector<const PortalHostRecord*> view;
  for (auto& r : saved) view.push_back(r.get());
  ASSERT_TRUE(v2::SavePluginList(t.Folder(), view));

  auto bytes = sys::ReadFileBytes(t.Folder() + u"plugins.dat");
  ASSERT_TRUE(bytes);
  const std::string head = "kaptero.dll;0;\r\nravelo.dll;1;\r\nbelvix.dll;1;\r\n<Userdata>\r\n";
  EXPECT_EQ(bytes->substr(0, head.size()), head);

  std::vector<std::unique_ptr<PortalHostRecord>> loaded;  // shipped order
  loaded.push_back(Rec(u"ravelo.dll"));
  loaded.push_back(Rec(u"kaptero.dll"));
  loaded.push_back(Rec(u"belvix.dll"));
  v2::ApplyPluginSettings(t.Folder(), loaded);
  EXPECT_EQ(Files(loaded), (std::vector<std::string>{"kaptero.dll:0", "ravelo.dll:1", "belvix.dll:1"}));
  EXPECT_EQ(loaded[0]->userName, u" J\u00fcrgen ");
  EXPECT_EQ(loaded[0]->password, tricky);
  EXPECT_EQ(loaded[1]->userName, u"");
  EXPECT_EQ(loaded[1]->password, u"");
  EXPECT_EQ(loaded[2]->userName, u"\u7528\u6237");
  EXPECT_EQ(loaded[2]->password, u"A");
}

TEST(PluginSettings, FirstGenerationFileAndEdgeLines) {
  // "A" shifted is U+0142, written as UTF-8 C5 82; "b" is U+0163 (C5 A3).
  const std::string file =
      "b.dll;;\r\n"          // empty flag: on
      "gone.dll;1;\r\n"      // names no loaded plug-in, still a position
      "a.dll;0;\r\n"
      "<Userdata>\r\n"
      "\xC5\x82\r\n\xC5\xA3\r\n"   // b: "A" / "b"
      "\xC5\x82\r\n\xC5\x82\r\n"   // gone
      "\xC5\xA3\r\n";              // a: user only, the file ends
  std::vector<std::unique_ptr<PortalHostRecord>> r;
  r.push_back(Rec(u"a.dll"));
  r.push_back(Rec(u"b.dll"));
  r.push_back(Rec(u"c.dll"));
  v2::ApplyPluginSettings(v2::DecodePluginSettings(file), r);
  EXPECT_EQ(Files(r), (std::vector<std::string>{"b.dll:1", "c.dll:1", "a.dll:0"}));
  EXPECT_EQ(r[0]->userName, u"A");
  EXPECT_EQ(r[0]->password, u"b");
  EXPECT_EQ(r[2]->userName, u"b");  // a's account belongs to a, not to whoever stands second
  EXPECT_EQ(r[2]->password, u"");
  EXPECT_EQ(r[1]->userName, u"");   // c has no line, so no account
}

TEST(PluginSettings, BrokenFileKeepsShippedListAndReadableAccounts) {
  auto fixture = sys::ReadFileBytes(txt::U(std::string(VIDRELLA_FIXTURES_DIR) + "/search/plugins-broken.dat"));
  ASSERT_TRUE(fixture);
  v2::PluginSettingsFile f = v2::DecodePluginSettings(*fixture);
  EXPECT_TRUE(f.broken);
  std::vector<std::unique_ptr<PortalHostRecord>> r;
  r.push_back(Rec(u"ravelo.dll"));
  r.push_back(Rec(u"kaptero.dll"));
  r.push_back(Rec(u"belvix.dll"));
  v2::ApplyPluginSettings(f, r);
  // A damaged enabled field must not switch a portal off, nor the order follow a damaged list.
  EXPECT_EQ(Files(r), (std::vector<std::string>{"ravelo.dll:1", "kaptero.dll:1", "belvix.dll:1"}));
  EXPECT_EQ(r[2]->userName, u"A");  // belvix's line was readable
  EXPECT_EQ(r[2]->password, u"\u00e4");
  EXPECT_EQ(r[0]->userName, u"");   // the damaged line's account has no known owner
  EXPECT_EQ(r[1]->userName, u"b");
}

TEST(PluginSettings, UnwritableFolderLeavesOldFile) {
  TempFolder t("unwritable");
  t.Write("data", "a file where the folder should be");
  std::vector<const PortalHostRecord*> none;
  EXPECT_FALSE(v2::SavePluginList(t.Folder() + u"data/", none));
}

TEST(PluginSettings, CaptionLoaderAppliesFileAndLogsIn) {
  v2::ResetPortals();
  TempFolder t("captions");
  t.Copy(FakePortal(), "plugins/one.dll");
  t.Copy(FakePortal(), "plugins/two.dll");
  t.Write("plugins/list.dat", "One;one.dll;1\r\nMissing;missing.dll;1\r\nTwo;two.dll;2\r\n");
  t.Write("images/two.png", "png");
  t.Write("images/settings.ini", "[Settings]\r\nHeight=2.5\r\nZoomMinHeight=80.6\r\n");
  std::string data = "two.dll;1;\r\none.dll;0;\r\n<Userdata>\r\n";
  auto line = [&](const Text& t) { data += txt::N(v2::ShiftTextBytes(t, 1)) + "\r\n"; };
  line(u" user ");
  line(u"pass");
  t.Write("data/plugins.dat", data);
  std::vector<std::string> logos, captions;
  v2::CaptionHooks hooks;
  hooks.makeLogo = [&](PortalHostRecord& r, txt::View path) {
    logos.push_back(txt::N(r.fileName) + " " + fs::path(txt::N(path)).filename().string());
  };
  hooks.makeCaption = [&](PortalHostRecord& r) { captions.push_back(txt::N(r.fileName)); };
  ASSERT_TRUE(v2::LoadPortalPluginsWithCaptions(u"list.dat", t.Folder() + u"data/", hooks, t.Folder()));
  auto& r = Portals().records;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(logos, std::vector<std::string>{"two.dll two.png"});
  EXPECT_EQ(captions, (std::vector<std::string>{"one.dll", "two.dll"}));
  EXPECT_EQ(txt::N(r[0]->fileName), "two.dll");
  EXPECT_EQ(r[0]->portalId, 1);  // the index at load, matched against results
  EXPECT_EQ(r[0]->portalIndex, 0);
  EXPECT_FLOAT_EQ(r[1]->wallRow, 2.5f + 0.8f);
  EXPECT_EQ(r[1]->lastPortal, 1);
  EXPECT_EQ(r[1]->enabled, 0);
  EXPECT_EQ(Portals().zoomMinHeight, 81);
  FakeReport two = Report(r[0]->library);
  EXPECT_EQ(two.loginDataCalls, 1);
  EXPECT_EQ(txt::N(two.user), "user");  // trimmed for the plug-in
  EXPECT_EQ(txt::N(two.password), "pass");
  EXPECT_EQ(two.logIns, 0);
  EXPECT_EQ(two.initSides, 0);  // the video manager neither opens sessions nor filters
  EXPECT_EQ(two.filterCalls, 0);
  v2::PluginLogin(*r[0], 1);
  EXPECT_EQ(Report(r[0]->library).logIns, 1);
  EXPECT_EQ(Report(r[1]->library).loginDataCalls, 0);  // no account lines for it
  v2::ResetPortals();
}

}  // namespace
}  // namespace search_test
