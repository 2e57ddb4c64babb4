// The collecting rounds of the search manager, in-process: which waiting result goes first,
// the result limit, errors, repeats, the wait for the video manager; and whole searches with
// the fake plug-in on worker threads (enabled flags, the HD passes).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/search/search_test_support.h"
#include "vidrella2/core/plugin_host.h"
#include "vidrella2/core/search_manager.h"

namespace search_test {
namespace {

using v2::PortalHostRecord;
using v2::Portals;

struct Sink {
  std::vector<Text> got;
  bool limit = false;
  bool exists = true;
  bool programGone = false;
  int busyChecks = 0;  // holdsText answers true this many times
  std::function<void()> onBusyCheck;
  std::vector<std::chrono::steady_clock::time_point> at;  // when each text was written
  v2::ResultTarget Target() {
    v2::ResultTarget t;
    t.exists = [this] { return exists; };
    t.holdsText = [this] {
      if (onBusyCheck) onBusyCheck();
      return busyChecks > 0 && busyChecks-- > 0;
    };
    t.write = [this](txt::View text) {
      got.emplace_back(text);
      at.push_back(std::chrono::steady_clock::now());
      return true;
    };
    t.limitOn = [this] { return limit; };
    t.programGone = [this] { return programGone; };
    return t;
  }
};

Text Result(int portal, int n) {
  return txt::Str(portal) + u"\nNeuer Film\nhttp://clip.example/" + txt::Str(n) + u"\nthumb\ntitle\n1\n0\n01:00\n0\n0\n";
}

void Wait(PortalHostRecord& r, const Text& text) {
  std::copy(text.begin(), text.end(), r.resultMemory.get());
  r.resultMemory[text.size()] = 0;
  r.shared.handOverFlag.store(0, std::memory_order_release);
}

PortalHostRecord& Add(int delivered) {
  Portals().records.push_back(std::make_unique<PortalHostRecord>());
  PortalHostRecord& r = *Portals().records.back();
  r.searchStarted = 1;
  r.delivered = delivered;
  r.deliveredTotal = delivered;
  return r;
}

struct Rounds : ::testing::Test {
  void SetUp() override {
    v2::ResetPortals();
    v2::Search().hdSearchMode = 0;
    v2::Search().resultLimit = 0;
  }
  void TearDown() override { v2::ResetPortals(); }
};

TEST_F(Rounds, FewestDeliveredFirstTiesKeepListOrder) {
  PortalHostRecord& a = Add(3);
  PortalHostRecord& b = Add(2);
  PortalHostRecord& c = Add(2);
  Wait(a, Result(0, 1));
  Wait(b, Result(1, 1));
  Wait(c, Result(2, 1));
  Sink s;
  auto t = s.Target();
  EXPECT_GT(v2::ContinueSearch(t), 0);  // results are still waiting
  EXPECT_EQ(v2::Search().totalDelivered, 7);
  EXPECT_GT(v2::ContinueSearch(t), 0);
  EXPECT_EQ(v2::ContinueSearch(t), 0);
  ASSERT_EQ(s.got.size(), 3u);
  EXPECT_EQ(s.got[0], Result(1, 1));
  EXPECT_EQ(s.got[1], Result(2, 1));
  EXPECT_EQ(s.got[2], Result(0, 1));
  EXPECT_EQ(b.delivered, 3);
  EXPECT_EQ(b.shared.handOverFlag.load(), 1);
  EXPECT_EQ(b.resultMemory[0], 0);
}

TEST_F(Rounds, LimitHoldsAPortalWithoutStallingTheOthers) {
  PortalHostRecord& held = Add(0);
  held.deliveredTotal = 100;  // a second pass started again at 0, the search has its 100
  PortalHostRecord& other = Add(40);
  Wait(held, Result(0, 101));
  Wait(other, Result(1, 41));
  Sink s;
  s.limit = true;
  auto t = s.Target();
  v2::ContinueSearch(t);
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_EQ(s.got[0], Result(1, 41));
  EXPECT_EQ(v2::ContinueSearch(t), 0);  // a held result is no reason to go on
  EXPECT_EQ(held.shared.handOverFlag.load(), 0);  // it stays in the record, the plug-in waits
  EXPECT_EQ(s.got.size(), 1u);
  s.limit = false;  // the video manager switches the limit off
  v2::ContinueSearch(t);
  ASSERT_EQ(s.got.size(), 2u);
  EXPECT_EQ(s.got[1], Result(0, 101));
  EXPECT_EQ(held.deliveredTotal, 101);
}

TEST_F(Rounds, ErrorsRepeatsAndEmptyTextsAreReleasedNotForwarded) {
  PortalHostRecord& err = Add(0);
  PortalHostRecord& repeat = Add(1);
  PortalHostRecord& empty = Add(0);
  repeat.deliveredLinks.push_back(u"http://clip.example/5");
  Wait(err, u"0\nFehler\n");
  Wait(empty, u"");
  Sink s;
  auto t = s.Target();
  v2::ContinueSearch(t);
  EXPECT_EQ(err.errorFlag, 1);
  EXPECT_EQ(err.shared.handOverFlag.load(), 1);
  EXPECT_EQ(empty.shared.handOverFlag.load(), 1);
  Wait(repeat, Result(1, 5));
  v2::ContinueSearch(t);
  EXPECT_EQ(repeat.shared.handOverFlag.load(), 1);
  EXPECT_EQ(repeat.delivered, 1);
  EXPECT_TRUE(s.got.empty());
}

// A page that could not be had is news for the user: its error form, which names the fault,
// goes on to the video manager.
TEST_F(Rounds, FaultsOfPagesAreForwarded) {
  PortalHostRecord& a = Add(0);
  PortalHostRecord& b = Add(1);
  Wait(a, u"0\nFehler\nnotanswering\n");
  Wait(b, u"1\nFehler\nerroranswer\n");
  Sink s;
  auto t = s.Target();
  v2::ContinueSearch(t);
  v2::ContinueSearch(t);
  EXPECT_EQ(a.errorFlag, 1);
  EXPECT_EQ(b.errorFlag, 1);
  EXPECT_EQ(a.shared.handOverFlag.load(), 1);
  EXPECT_EQ(s.got, (std::vector<Text>{u"0\nFehler\nnotanswering\n", u"1\nFehler\nerroranswer\n"}));
  EXPECT_EQ(a.delivered + b.delivered, 1) << "a fault is no result";
}

TEST_F(Rounds, ReleasesThePluginThenWaitsUntilTheTextIsTaken) {
  PortalHostRecord& a = Add(0);
  Wait(a, Result(0, 1));
  Sink s;
  s.busyChecks = 3;
  int flagWhileWaiting = -1;
  s.onBusyCheck = [&] { flagWhileWaiting = a.shared.handOverFlag.load(); };
  auto t = s.Target();
  v2::ContinueSearch(t);
  EXPECT_EQ(flagWhileWaiting, 1);
  EXPECT_EQ(s.busyChecks, 0);
  ASSERT_EQ(s.got.size(), 1u);
  // Without the results control nothing is taken from the plug-in.
  Wait(a, Result(0, 2));
  s.exists = false;
  v2::ContinueSearch(t);
  EXPECT_EQ(s.got.size(), 1u);
  EXPECT_EQ(a.shared.handOverFlag.load(), 0);
  // The program went away while the last text was not taken: that text is not overwritten.
  s.exists = true;
  s.programGone = true;
  s.busyChecks = 1000;
  v2::ContinueSearch(t);
  EXPECT_EQ(s.got.size(), 1u);
}

TEST(SearchArguments, EachValueIsOneArgument) {
  v2::SearchManagerArgs a;
  a.pluginList = u"plugins_de.dat";
  a.searchText = u"say \"hi\" -x 'y'  \\\" end";
  a.resultsEdit = 4194305;
  a.serial = 7;
  a.limitEdit = 4194306;
  a.hdSearchMode = 1;
  auto v = v2::BuildSearchManagerArguments(a);
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0], u"-searchmanager");
  EXPECT_EQ(v[2], a.searchText);
  auto back = v2::ReadSearchManagerArguments({v.begin() + 1, v.end()});
  EXPECT_EQ(back.searchText, a.searchText);
  EXPECT_EQ(back.resultsEdit, a.resultsEdit);
  EXPECT_EQ(back.serial, 7);
  EXPECT_EQ(back.limitEdit, a.limitEdit);
  EXPECT_EQ(back.hdSearchMode, 1);
  EXPECT_TRUE(back.enabledPortals.empty());
  auto lenient = v2::ReadSearchManagerArguments({u"", u"q", u"12abc", u"", u" 5", u"2x", u"101"});
  EXPECT_EQ(lenient.pluginList, u"plugins.dat");
  EXPECT_EQ(lenient.resultsEdit, 12u);
  EXPECT_EQ(lenient.limitEdit, 5u);
  EXPECT_EQ(lenient.hdSearchMode, 2);
  EXPECT_EQ(lenient.enabledPortals, u"101");

  // The video manager's list after plugins.dat put portal 2 first and switched it off.
  std::vector<std::unique_ptr<PortalHostRecord>> vm;
  for (int id : {2, 0, 1}) {
    vm.push_back(std::make_unique<PortalHostRecord>());
    vm.back()->portalId = id;
    vm.back()->enabled = id == 2 ? 0 : 1;
  }
  EXPECT_EQ(v2::EnabledPortalsArgument(vm), u"110");
  // A plug-in that did not load leaves its id unused: a switched-off portal past it keeps its flag.
  vm.erase(vm.begin() + 1);
  vm.back()->portalId = 3;
  vm.front()->enabled = 1;
  vm.back()->enabled = 0;
  EXPECT_EQ(v2::EnabledPortalsArgument(vm), u"1110");
}

// Whole searches on worker threads with three copies of the fake plug-in.
struct FakeSearch : Rounds {
  // Every load gets fresh copies: a library path that was loaded before would give back the
  // instance loaded then, with its state.
  std::vector<std::unique_ptr<TempFolder>> folders;
  void Load(int hdMode) {
    static int serial = 0;
    folders.push_back(std::make_unique<TempFolder>("rounds" + std::to_string(++serial)));
    const TempFolder& t = *folders.back();
    for (const char* f : {"a.dll", "b.dll", "c.dll"}) t.Copy(FAKE_PORTAL_PATH, std::string("plugins/") + f);
    t.Write("plugins/list.dat", "A;a.dll;1\r\nB;b.dll;2\r\nC;c.dll;3\r\n");
    v2::PluginLoadOptions o;
    o.programFolder = t.Folder();
    o.hdSearchMode = hdMode;
    ASSERT_TRUE(v2::LoadPortalPlugins(u"list.dat", o));
    v2::Search().hdSearchMode = hdMode;
    v2::Search().startPauseMs = 0;
  }
  std::vector<Text> RunToEnd(Sink& s) {
    auto target = s.Target();
    for (int i = 0; i < 5000 && v2::ContinueSearch(target) > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.got;
  }
};

bool IsResult(const Text& r) { return txt::StringField(r, 2, u"\n") == u"Neuer Film"; }

std::vector<std::string> Links(const std::vector<Text>& results, int portal) {
  std::vector<std::string> out;
  for (const Text& r : results)
    if (IsResult(r) && txt::Val(txt::StringField(r, 1, u"\n")) == portal)
      out.push_back(txt::N(txt::StringField(txt::StringField(r, 3, u"\n"), 4, u"/")));
  return out;
}

// The portals the video manager was told are done, in the order it was told.
std::vector<int> Ended(const std::vector<Text>& records) {
  std::vector<int> out;
  for (const Text& r : records)
    if (r == txt::StringField(r, 1, u"\n") + u"\nEnde\n") out.push_back(int(txt::Val(r)));
  return out;
}

// The last record of each portal in `records`, by portal.
Text LastOf(const std::vector<Text>& records, int portal) {
  Text last;
  for (const Text& r : records)
    if (txt::Val(txt::StringField(r, 1, u"\n")) == portal) last = r;
  return last;
}

TEST_F(FakeSearch, HdFirstThenAllDeliversEachClipOnceAndSkipsDisabledPortals) {
  Load(2);
  Portals().records[1]->enabled = 0;
  v2::Search().query = u"links=\n6";  // a line break in the query is dropped
  v2::StartSearchAll();
  Sink s;
  std::vector<Text> got = RunToEnd(s);
  const std::vector<std::string> all = {"1", "2", "3", "4", "5", "6"};
  EXPECT_EQ(Links(got, 0), all);
  EXPECT_EQ(Links(got, 2), all);
  EXPECT_TRUE(Links(got, 1).empty());
  // Each searched portal is reported done once, after both of its passes and its last result.
  std::vector<int> ended = Ended(got);
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<int>{0, 2}));
  EXPECT_EQ(LastOf(got, 0), u"0\nEnde\n");
  EXPECT_EQ(LastOf(got, 2), u"2\nEnde\n");
  auto& r = Portals().records;
  EXPECT_EQ(Report(r[1]->library).searches, 0);
  FakeReport a = Report(r[0]->library);
  EXPECT_EQ(a.searches, 2);
  EXPECT_EQ(txt::N(a.filter), "");
  EXPECT_EQ(Report(r[2]->library).lastSearchId, 2);
  EXPECT_EQ(r[0]->unfilteredPassStarted, 1);
  EXPECT_EQ(r[0]->finished.load(), 1);
  EXPECT_EQ(r[0]->workerField.load(), v2::kWorkerFinished);
  EXPECT_EQ(r[2]->deliveredTotal, 6);
  EXPECT_EQ(r[2]->delivered, 3);  // the second pass counts from 0 again
}

TEST_F(FakeSearch, HdOnlyRunsOnePassAndOffRunsUnfiltered) {
  for (int mode : {1, 0}) {
    v2::ResetPortals();
    Load(mode);
    // Portal c stands for a plug-in without a filter: in HD-only mode it is not searched,
    // though its query is handed over as for any other.
    Portals().records[2]->setVideoFilter = nullptr;
    v2::Search().query = u"links=4";
    v2::StartSearchAll();
    Sink s;
    std::vector<Text> got = RunToEnd(s);
    auto want = mode == 1 ? std::vector<std::string>{"1", "2"} : std::vector<std::string>{"1", "2", "3", "4"};
    EXPECT_EQ(Links(got, 1), want) << mode;
    EXPECT_EQ(Report(Portals().records[1]->library).searches, 1) << mode;
    EXPECT_EQ(Report(Portals().records[2]->library).searches, mode == 1 ? 0 : 1) << mode;
    EXPECT_EQ(Text(Portals().records[2]->queryMemory.get()), u"links=4") << mode;
  }
}

// The pause after a portal's start must not hold back the records it already found: they are
// forwarded while the start goes on, and each only once.
TEST_F(FakeSearch, RecordsOfStartedPortalsAreForwardedDuringTheStartPauses) {
  Load(0);
  Portals().records[2]->enabled = 0;
  v2::Search().startPauseMs = 1500;
  v2::Search().query = u"links=3";
  Sink s;
  auto target = s.Target();
  v2::StartSearchAll(&target);
  EXPECT_FALSE(Links(s.got, 0).empty()) << "nothing of the first portal came during the pauses";
  std::vector<Text> got = RunToEnd(s);
  const std::vector<std::string> all = {"1", "2", "3"};
  EXPECT_EQ(Links(got, 0), all);
  EXPECT_EQ(Links(got, 1), all);
}

// Portals that always have a result ready still reach the video manager one result per
// loop period and the pause after it, however soon the rounds wake for a hand-over.
TEST_F(FakeSearch, ForwardedResultsKeepTheirPaceAcrossPortals) {
  Load(0);
  v2::Search().query = u"links=4";
  Sink s;
  auto target = s.Target();
  v2::StartSearchAll(&target);
  v2::CollectResults(target);
  ASSERT_EQ(s.got.size(), 15u) << "12 results and the end of each portal";
  for (int portal = 0; portal < 3; ++portal) EXPECT_EQ(Links(s.got, portal).size(), 4u) << portal;
  std::vector<std::chrono::steady_clock::time_point> results;
  for (size_t i = 0; i < s.got.size(); ++i)
    if (IsResult(s.got[i])) results.push_back(s.at[i]);
  for (size_t i = 1; i < results.size(); ++i)
    EXPECT_GE(results[i] - results[i - 1], std::chrono::milliseconds(v2::kSearchLoopMs + 10)) << "result " << i;
}

}  // namespace
}  // namespace search_test
