// The plug-ins' shared search code in-process, with a portal of its own: block cutting, the
// hand-over of items that arrive after a stop, and the browser agents.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "plugins/portal-b/common/search.h"
#include "plugins/portal-b/common/text_helpers.h"
#include "plugins/portal-b/common/web.h"
#include "tests/support/test_server.h"

namespace portalb {

namespace {

// The query goes in as given, so callers must encode it first: "q" with page 2 ends in
// "/s?q=q&first=2". The host name is the one FinishedJob maps to a refused port.
Text TestAddress(View encodedQuery, int page) {
  return EngineBase("testportal.engine", u"unused.invalid", u"http") + u"/s?q=" + Text(encodedQuery) +
         u"&first=" + txt::Str(page);
}

// The title search begins at the href, not at the start of the block. In <li><a
// href="u">T</a></li> it therefore skips the ">" of <li>, which would give an empty title, and
// cuts "T".
void TestBlock(Job& job, View block) {
  Text link = TextBetween(block, u"href=\"", u"\"", 1);
  Text title = TextBetween(block, u">", u"<", txt::FindString(block, u"href=\""));
  AddSearchResult(job, title, link, u"", u"", 0, -1, 0);
}

}  // namespace

// This stays outside the unnamed namespaces because it needs external linkage for the shared
// search code to reach it. The static local is built on the first call, and later calls return the
// same object.
const Portal& ThisPortal() {
  static const Portal portal{u"testportal", u"TESTPORTAL", 10, u"<li>", u"</li>", TestAddress, u"+", TestBlock};
  return portal;
}

namespace {

// The task's flags are plain integers that another thread may change, so they are read through an
// atomic view that leaves the struct's layout alone.
int32_t Load(int32_t& f) { return std::atomic_ref<int32_t>(f).load(); }

// Polls every 10 ms and gives up after 15 seconds, so a search that hangs fails the test instead
// of blocking it.
bool WaitFinished(SearchTask* task) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (Load(task->finishedFlag) != 1) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(PortalSearchBlocks, CollectBetweenMarkers) {
  struct BlockCase {
    const char16_t* text;
    const char16_t* start;
    const char16_t* end;
    long maxBlocks;
    std::vector<Text> blocks;
    // Positions count from 1: "<li>a</li> " is 11 characters long, so the second block starts at
    // 12.
    std::vector<long> starts;
  };
  const BlockCase cases[] = {
      {u"<li>a</li> <li>b</li>", u"<li>", u"</li>", -1, {u"<li>a</li>", u"<li>b</li>"}, {1, 12}},
      {u"<li>a</li> <li>b</li>", u"<li>", u"</li>", 1, {u"<li>a</li>"}, {1}},
      {u"x</li><li>a", u"<li>", u"</li>", -1, {}, {}},  // start without a later end
      {u"</li><li>a</li>", u"<li>", u"</li>", -1, {u"<li>a</li>"}, {6}},
      // The end is looked for from the start marker itself, so they may overlap.
      {u"xab-ab", u"ab", u"b", -1, {u"ab", u"ab"}, {2, 5}},
      {u"", u"<li>", u"</li>", -1, {}, {}},
  };
  for (const BlockCase& c : cases) {
    std::vector<Block> blocks;
    long n = CollectBetweenMarkers(c.text, c.start, c.end, blocks, 0, 0, c.maxBlocks);
    // A wrong count must end the test here, since the loop below indexes the expected lists by the
    // number of blocks found.
    ASSERT_EQ(n, static_cast<long>(c.blocks.size())) << txt::N(c.text);
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].text, c.blocks[i]) << txt::N(c.text);
      EXPECT_EQ(blocks[i].start, c.starts[i]) << txt::N(c.text);
    }
  }
  std::vector<Block> widened;
  // Asks for 5 more characters in front and 1 behind. Only "ab" precedes the bracket, so the front
  // is cut off at the start of the text, while the back gains just "d".
  CollectBetweenMarkers(u"ab[c]de", u"[", u"]", widened, 5, 1, -1);
  ASSERT_EQ(widened.size(), 1u);
  EXPECT_EQ(widened[0].text, u"ab[c]d");
}

// A finished job to hand items to: its engine refuses every connection.
SearchTask* FinishedJob(ResultCallback callback, const std::string& hostsFile, testsrv::RefusedPort& refused) {
  // These checks don't end the function on failure, because gtest's fatal asserts need a function
  // that returns void.
  EXPECT_TRUE(testsrv::PointHosts(hostsFile, {{"testportal.engine", "127.0.0.1:" + std::to_string(refused.Port())}}));
  SearchTask* task = StartSearch(u"q", 4, callback, 1000, 16, 8);
  EXPECT_TRUE(WaitFinished(task));
  return task;
}

std::atomic<int> g_delivered{0};
// The callback owns the item it gets and has to release it, or the live count would stay too high.
void CountDelivery(int32_t, MediaItem* item) {
  ++g_delivered;
  ReleaseItem(item, MEDIA_ITEM_OWNER_SEARCH);
}

TEST(PortalSearchHandOver, ItemsArrivingAfterAStopAreFreed) {
  const std::string hostsFile = std::string(VIDRELLA_TEST_BIN_DIR) + "/portalb-search-hosts.ini";
  testsrv::RefusedPort refused;
  // Later counts are compared with this baseline, so items left alive by other tests don't matter.
  const size_t liveBefore = LiveItemCount();

  SearchTask* listed = FinishedJob(nullptr, hostsFile, refused);
  Job* job = JobOf(listed);
  ASSERT_NE(job, nullptr);
  // Without a callback, a finished search still takes items into its list; only StopSearch closes
  // it.
  AddSearchResult(*job, u"kept", u"http://www.testportal.com/1", u"", u"", 0, -1, 0);
  ASSERT_NE(SearchResult(listed, 0), nullptr);
  EXPECT_EQ(LiveItemCount(), liveBefore + 1);
  StopSearch(listed);
  // The empty slot 1 shows that the item was not listed, and the unchanged live count shows that
  // it was not leaked either.
  AddSearchResult(*job, u"late", u"http://www.testportal.com/2", u"", u"", 0, -1, 0);
  EXPECT_EQ(SearchResult(listed, 1), nullptr);
  EXPECT_EQ(LiveItemCount(), liveBefore + 1);
  // Stopping leaves listed items alive, so the caller still has to release this one.
  ReleaseItem(SearchResult(listed, 0), MEDIA_ITEM_OWNER_SEARCH);
  EXPECT_EQ(LiveItemCount(), liveBefore);

  // With a callback, nothing is delivered once the loop has finished.
  SearchTask* called = FinishedJob(CountDelivery, hostsFile, refused);
  AddSearchResult(*JobOf(called), u"late", u"http://www.testportal.com/3", u"", u"", 0, -1, 0);
  EXPECT_EQ(g_delivered.load(), 0);
  EXPECT_EQ(LiveItemCount(), liveBefore);

  // Only web addresses become items, whatever else names the portal.
  SearchTask* schemes = FinishedJob(nullptr, hostsFile, refused);
  AddSearchResult(*JobOf(schemes), u"script", u"javascript:alert('www.testportal.com')", u"", u"", 0, -1, 0);
  AddSearchResult(*JobOf(schemes), u"file", u"file:///www.testportal.com/x", u"", u"", 0, -1, 0);
  EXPECT_EQ(SearchResult(schemes, 0), nullptr);
  // The earlier rejects used up no slot, so this item lands in slot 0. Its unusable thumbnail
  // address is dropped without losing the item.
  AddSearchResult(*JobOf(schemes), u"web", u"https://www.testportal.com/v", u"javascript:x", u"", 0, -1, 0);
  ASSERT_NE(SearchResult(schemes, 0), nullptr);
  EXPECT_EQ(SearchResult(schemes, 0)->thumbnails[0].address[0], u'\0');
  ReleaseItem(SearchResult(schemes, 0), MEDIA_ITEM_OWNER_SEARCH);
  EXPECT_EQ(LiveItemCount(), liveBefore);

  // Foreign addresses are no tasks or items of this library.
  SearchTask foreign{};
  EXPECT_EQ(JobOf(&foreign), nullptr);
  EXPECT_EQ(SearchResult(&foreign, 0), nullptr);
  StopSearch(&foreign);
  // A stop on an unknown task must not write to its memory, so the flag keeps its zero.
  EXPECT_EQ(Load(foreign.abortFlag), 0);
  // The environment belongs to the whole process, so the variable would otherwise carry over into
  // later tests.
  unsetenv("VIDRELLA_HOSTS");
}

TEST(PortalWeb, EveryBrowserAgentIsReachable) {
  EXPECT_EQ(BrowserAgent(4, 0, 0),
            u"Mozilla/3.0(Windows;U;Windows NT 5.1;en-US;rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3");
  EXPECT_EQ(BrowserAgent(5, 6, 0), u"Opera/9.61 (Windows NT 5.1;U;de) Presto/2.1.1");
  EXPECT_EQ(BrowserAgent(2, 2, 1),
            u"Mozilla/5.0 (compatible;MSIE 7.0;Windows NT 5.1;.NET CLR 2.0.50727;.NET CLR 3.0.4506.2152;"
            u".NET CLR 3.5.30729;FDM)");
  EXPECT_EQ(BrowserAgent(3, 1, 1),
            u"Mozilla/5.0 (Windows;U;Windows NT 5.1;en-US) AppleWebKit/525.19 (KHTML, like Gecko) "
            u"Chrome/0.3.154.9 Safari/525.19");

  // Every row and every version number turns up among random picks.
  std::set<Text> agents;
  // Stops early once 23 different texts have turned up; the 20000 picks are only an upper limit.
  for (int i = 0; i < 20000 && agents.size() < 23; ++i) agents.insert(RandomAgent());
  std::set<Text> expected;
  // The loops make 21 * 6 * 2 = 252 calls, and the set folds repeated texts together.
  for (int variant = 0; variant < 21; ++variant)
    for (int row = 0; row < 6; ++row)
      for (int v2 = 0; v2 < 2; ++v2) expected.insert(BrowserAgent(row, variant, v2));
  // The same 23 bounds the random picks above, so a new agent text means changing both numbers.
  EXPECT_EQ(expected.size(), 23u);  // 3 + 3 + 6 + 1 + 3 + 7 distinct texts
  EXPECT_EQ(agents, expected);
}

}  // namespace

}  // namespace portalb
