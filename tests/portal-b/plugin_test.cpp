// A host that loads the built plug-ins with dlopen and searches against canned engine pages
// on a local server, as a program of the second plug-in interface would.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "plugins/portal-b/common/video_portal.h"
#include "tests/support/test_server.h"
#include "tests/support/test_time.h"

namespace {

using txt::Text;

const char* const kPortals[] = {"mirtane", "quelb", "sorvane"};

std::string LibraryPath(const std::string& name) {
  return std::string(VIDRELLA_STAGE_DIR) + "/plugins/" + name + ".so";
}

// One loaded plug-in; unloaded again at the end of each test, which also checks that an
// unload stops whatever still runs.
struct Plugin {
  void* handle = nullptr;
  decltype(&::InitPlugin) InitPlugin = nullptr;
  decltype(&::IsVideoURL) IsVideoURL = nullptr;
  decltype(&::GetPageSearch) GetPageSearch = nullptr;
  decltype(&::GetPageSearchThread) GetPageSearchThread = nullptr;
  decltype(&::GetSearchResult) GetSearchResult = nullptr;
  decltype(&::FreeSearch) FreeSearch = nullptr;
  decltype(&::GetVideoInformation) GetVideoInformation = nullptr;
  decltype(&::GetVideoInformationThread) GetVideoInformationThread = nullptr;
  decltype(&::AddMediaSourceItem) AddMediaSourceItem = nullptr;
  decltype(&::FreeMediaItem) FreeMediaItem = nullptr;
  decltype(&::GetVideoPortalVersion) GetVideoPortalVersion = nullptr;
  decltype(&::ReplaceHTMLStrings) ReplaceHTMLStrings = nullptr;
  decltype(&::ReplacePHPStrings) ReplacePHPStrings = nullptr;
  decltype(&::UniToAscii) UniToAscii = nullptr;

  explicit Plugin(const std::string& name) {
    handle = dlopen(LibraryPath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    Load(InitPlugin, "InitPlugin");
    Load(IsVideoURL, "IsVideoURL");
    Load(GetPageSearch, "GetPageSearch");
    Load(GetPageSearchThread, "GetPageSearchThread");
    Load(GetSearchResult, "GetSearchResult");
    Load(FreeSearch, "FreeSearch");
    Load(GetVideoInformation, "GetVideoInformation");
    Load(GetVideoInformationThread, "GetVideoInformationThread");
    Load(AddMediaSourceItem, "AddMediaSourceItem");
    Load(FreeMediaItem, "FreeMediaItem");
    Load(GetVideoPortalVersion, "GetVideoPortalVersion");
    Load(ReplaceHTMLStrings, "ReplaceHTMLStrings");
    Load(ReplacePHPStrings, "ReplacePHPStrings");
    Load(UniToAscii, "UniToAscii");
  }
  ~Plugin() {
    if (handle) dlclose(handle);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool Complete() const {
    return handle && InitPlugin && IsVideoURL && GetPageSearch && GetPageSearchThread && GetSearchResult &&
           FreeSearch && GetVideoInformation && GetVideoInformationThread && AddMediaSourceItem &&
           FreeMediaItem && GetVideoPortalVersion && ReplaceHTMLStrings && ReplacePHPStrings && UniToAscii;
  }

  template <typename F>
  void Load(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
  }
};

int32_t Load(int32_t& field) { return std::atomic_ref<int32_t>(field).load(); }
void Store(int32_t& field, int32_t v) { std::atomic_ref<int32_t>(field).store(v); }
Text LoadText(const char16_t*& field) {
  const char16_t* p = std::atomic_ref<const char16_t*>(field).load();
  return p ? Text(p) : Text();
}

// Bounded poll of a condition, in 10 ms steps.
template <typename F>
bool WaitFor(F condition, int timeoutMs = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(timeoutMs));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool WaitFinished(SearchTask* task, int timeoutMs = 15000) {
  return WaitFor([&] { return Load(task->finishedFlag) == 1; }, timeoutMs);
}

template <size_t N>
Text Field(const char16_t (&f)[N]) {
  size_t n = 0;
  while (n < N && f[n]) ++n;
  return Text(f, n);
}

std::string ReadFixture(const std::string& relative) {
  std::ifstream in(std::string(VIDRELLA_FIXTURES_DIR) + "/portal-b/" + relative, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The engine's pages of one portal: "first-N.html" answers first=N, any other page has no
// results.
testsrv::Handler PagesOf(const std::string& portal) {
  return [portal](const testsrv::Request& request) {
    std::string page = ReadFixture(portal + "/first-" + request.Param("first") + ".html");
    if (page.empty()) page = ReadFixture("no-results.html");
    return testsrv::Reply::Text(page);
  };
}

std::vector<std::string> FirstValues(const testsrv::Server& server) {
  std::vector<std::string> firsts;
  for (const auto& r : server.Requests()) firsts.push_back(r.Param("first"));
  return firsts;
}

// A hosts file of this test process pointing the plug-ins at the server.
class PortalHostTest : public ::testing::Test {
 protected:
  void PointAt(const testsrv::Server& server, const std::string& scheme = "") {
    std::string engine = scheme.empty() ? server.HostPort() : scheme + "://" + server.HostPort();
    ASSERT_TRUE(testsrv::PointHosts(hostsFile_, {{"mirtane.engine", engine},
                                                 {"mirtane.domain", "www.mirtane.com"},
                                                 {"mirtane.pictures", "pics.mirtane.test"},
                                                 {"quelb.engine", engine},
                                                 {"quelb.domain", "www.quelb.com"},
                                                 {"sorvane.engine", engine},
                                                 {"sorvane.domain", "www.sorvane.com"}}));
  }
  void TearDown() override {
    unsetenv("VIDRELLA_HOSTS");
    std::remove(hostsFile_.c_str());
  }
  std::string hostsFile_ = std::string(VIDRELLA_TEST_BIN_DIR) + "/portalb-hosts-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
};

std::vector<MediaItem*> ListedItems(Plugin& p, SearchTask* task) {
  std::vector<MediaItem*> items;
  for (int i = 0; i < 100; ++i)
    if (MediaItem* item = p.GetSearchResult(task, i)) items.push_back(item);
  return items;
}

void FreeAll(Plugin& p, const std::vector<MediaItem*>& items) {
  for (MediaItem* item : items) p.FreeMediaItem(item, MEDIA_ITEM_OWNER_SEARCH);
}

TEST(PortalPlugins, ExportExactlyTheInterface) {
  const std::set<std::string> expected = {
      "AddMediaSourceItem", "FreeMediaItem",   "FreeSearch",         "GetPageSearch",
      "GetPageSearchThread", "GetSearchResult", "GetVideoInformation", "GetVideoInformationThread",
      "GetVideoPortalVersion", "InitPlugin",    "IsVideoURL",         "ReplaceHTMLStrings",
      "ReplacePHPStrings",  "UniToAscii"};
  for (const char* name : kPortals) {
    std::string command = "nm -D --defined-only --format=posix '" + LibraryPath(name) + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      std::string symbol(line, strcspn(line, " "));
      exported.insert(symbol);
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(exported, expected) << name;

    Plugin p(name);
    ASSERT_TRUE(p.Complete()) << name;
    EXPECT_EQ(p.GetVideoPortalVersion(), 1);
    EXPECT_EQ(p.InitPlugin(), 0);
  }
}

TEST(PortalPlugins, IsVideoUrlMatchesThePortalWord) {
  struct UrlCase {
    const char* portal;
    const char16_t* address;
    int32_t expected;
  };
  const UrlCase cases[] = {
      {"mirtane", u"http://www.mirtane.com/video.php?v=1", 1},
      {"mirtane", u"HTTP://WWW.MIRTANE.COM/x", 1},
      {"mirtane", u"https://mirtane.com/video.php", 1},
      {"mirtane", u"http://www.mirtanes.com/", 0},
      {"mirtane", u"http://mirtane/x", 0},
      {"quelb", u"https://m.quelb.com/watch/1", 1},
      {"quelb", u"https://www.mirtane.com/", 0},
      {"sorvane", u"http://www.sorvanex.com/sorvane/", 0},
      {"sorvane", u"//sorvane.tv/1", 1},
  };
  for (const UrlCase& c : cases) {
    Plugin p(c.portal);
    ASSERT_TRUE(p.Complete());
    EXPECT_EQ(p.IsVideoURL(c.address), c.expected) << c.portal << " " << txt::N(c.address);
  }
  Plugin p("quelb");
  EXPECT_EQ(p.IsVideoURL(nullptr), 0);
}

TEST(PortalPlugins, TextExportsUseAPerThreadBuffer) {
  Plugin p("sorvane");
  ASSERT_TRUE(p.Complete());
  EXPECT_EQ(Text(p.ReplaceHTMLStrings(u"a&#228;b &#127881;")), u"aäb \U0001F389");
  EXPECT_EQ(Text(p.ReplacePHPStrings(u"%41%42%0A%2f")), u"AB\n/");
  EXPECT_EQ(std::string(p.UniToAscii(u"äx€")), "\xE4x\x80");
  EXPECT_EQ(Text(p.ReplaceHTMLStrings(nullptr)), u"");

  // Another thread's result does not overwrite this thread's.
  const char16_t* mine = p.ReplaceHTMLStrings(u"mine");
  std::thread([&] { EXPECT_EQ(Text(p.ReplaceHTMLStrings(u"theirs")), u"theirs"); }).join();
  EXPECT_EQ(Text(mine), u"mine");
}

TEST_F(PortalHostTest, MirtanePagesItemsAndListOrder) {
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  server.Route("/search", PagesOf("mirtane"));
  PointAt(server);

  Plugin p("mirtane");
  ASSERT_TRUE(p.Complete());
  p.InitPlugin();
  SearchTask* task = p.GetPageSearch(u"cats & dogs#1", 7, nullptr, 1000, 16, 42);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(Text(task->query), u"cats & dogs#1");
  EXPECT_NE(task->thread, 0u);
  ASSERT_TRUE(WaitFinished(task));

  // Page step 10 until a page without result blocks; the query is encoded, not pasted.
  EXPECT_EQ(FirstValues(server), (std::vector<std::string>{"1", "11", "21"}));
  const testsrv::Request first = server.Requests().front();
  EXPECT_EQ(first.path, "/search");
  EXPECT_EQ(first.query, "q=site%3awww.mirtane.com/video+video.php+cats+%26+dogs%231&first=1");
  EXPECT_EQ(first.Param("q"), "site:www.mirtane.com/video video.php cats & dogs#1");
  const std::string agent = first.Agent();
  EXPECT_TRUE(agent.rfind("Mozilla/", 0) == 0 || agent.rfind("Opera/9.", 0) == 0) << agent;

  const Text base = txt::FromUtf8(server.BaseUrl());
  EXPECT_EQ(LoadText(task->pageAddress), base + u"/search?q=site%3awww.mirtane.com/video+video.php+cats+%26+dogs%231&first=21");
  EXPECT_EQ(LoadText(task->baseAddress), base);

  // Hits A, B, C on the first page and D on the second, listed behind the first entry.
  EXPECT_EQ(Load(task->resultCount), 4);
  std::vector<MediaItem*> items = ListedItems(p, task);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(p.GetSearchResult(task, 4), nullptr);
  EXPECT_EQ(p.GetSearchResult(task, -1), nullptr);
  std::vector<Text> titles;
  for (MediaItem* item : items) titles.push_back(Field(item->title));
  EXPECT_EQ(titles, (std::vector<Text>{u"Cats & Dogs \U0001F389", u"Page two", u"Café läuft", u"No id here"}));

  const MediaItem* a = items[0];
  EXPECT_EQ(Field(a->pageAddress), u"http://www.mirtane.com/video.php?v=abc123&feature=share");
  EXPECT_EQ(a->thumbnailCount, 1);
  EXPECT_EQ(Field(a->thumbnails[0].address), u"https://pics.mirtane.test/abc123/picture");
  EXPECT_EQ(Field(a->portalName), u"mirtane");
  EXPECT_EQ(Field(a->itemKind), u"item");
  EXPECT_EQ(a->tag, 7);
  EXPECT_EQ(a->userData, 42);
  EXPECT_EQ(a->ownerTag, 2);
  EXPECT_EQ(a->resultNumber1, -1);
  EXPECT_EQ(a->resultNumber2, -1.0f);
  EXPECT_EQ(a->resultNumber3, -1);
  EXPECT_EQ(Field(a->description), u"");

  // Mixed-case address: the id is taken of its lower-cased form.
  EXPECT_EQ(Field(items[1]->pageAddress), u"http://WWW.MIRTANE.COM/video.php?v=Z9");
  EXPECT_EQ(Field(items[1]->itemId), u"9d3d9d06b17fc80c61b13b496903f6279f87ecd9");
  // Protocol-relative link; a link without "?v=" leaves the picture id empty.
  EXPECT_EQ(Field(items[2]->pageAddress), u"http://www.mirtane.com/video.php?v=pr0t0");
  EXPECT_EQ(Field(items[3]->thumbnails[0].address), u"https://pics.mirtane.test//picture");

  // Owner tags other than 2 leave an item alone.
  EXPECT_EQ(p.FreeMediaItem(items[0], 0), 0);
  EXPECT_EQ(p.FreeMediaItem(items[0], 1), 0);
  EXPECT_EQ(p.GetSearchResult(task, 0), items[0]);
  EXPECT_EQ(p.FreeSearch(task), 0);
  FreeAll(p, items);
}

TEST_F(PortalHostTest, QuelbOverHttpsPagesByThirtyFive) {
  testsrv::Server server({.root = "", .tls = true});
  ASSERT_TRUE(server.Running());
  testsrv::TrustCertificate(server);
  server.Route("/videos/asyncv2", PagesOf("quelb"));
  PointAt(server);

  Plugin p("quelb");
  ASSERT_TRUE(p.Complete());
  p.InitPlugin();
  SearchTask* task = p.GetPageSearch(u"a b", 1, nullptr, 1000, 0, 9);
  ASSERT_TRUE(WaitFinished(task));

  // The third page has a start marker without an end marker: no block, the search is over.
  EXPECT_EQ(FirstValues(server), (std::vector<std::string>{"1", "36", "71"}));
  EXPECT_EQ(server.Requests().front().query, "q=site%3Awww.quelb.com%20a%20b&async=content&first=1&count=35");

  std::vector<MediaItem*> items = ListedItems(p, task);
  ASSERT_EQ(items.size(), 3u);  // the root-relative link points at the engine, not the portal
  const MediaItem* one = items[0];
  EXPECT_EQ(Field(one->title), u"Quelb \"one\"");
  EXPECT_EQ(Field(one->pageAddress), u"https://www.quelb.com/watch/111");
  EXPECT_EQ(Field(one->thumbnails[0].address), u"https://pics.quelb.test/t/111.jpg?w=320&h=180");
  EXPECT_EQ(Field(one->portalName), u"QUELB");
  EXPECT_EQ(Field(items[1]->title), u"Four");
  EXPECT_EQ(Field(items[2]->title), u"Three");
  EXPECT_EQ(Field(items[2]->thumbnails[0].address), u"http://pics.quelb.test/t/333.jpg");
  FreeAll(p, items);
}

TEST_F(PortalHostTest, SorvaneInCallbackMode) {
  testsrv::Server server;
  server.Route("/videos/asyncv2", PagesOf("sorvane"));
  PointAt(server, "http");

  static std::mutex lock;
  static std::vector<std::pair<int32_t, MediaItem*>> received;
  static std::atomic<bool> onHostThread{false};
  static std::thread::id hostThread;
  received.clear();
  hostThread = std::this_thread::get_id();
  auto callback = [](int32_t userData, MediaItem* item) {
    if (std::this_thread::get_id() == hostThread) onHostThread = true;
    std::lock_guard<std::mutex> guard(lock);
    received.emplace_back(userData, item);
  };

  Plugin p("sorvane");
  ASSERT_TRUE(p.Complete());
  p.InitPlugin();
  SearchTask* task = p.GetPageSearch(u"river", 3, callback, 1000, 16, 55);
  ASSERT_TRUE(WaitFinished(task));
  EXPECT_EQ(FirstValues(server), (std::vector<std::string>{"1", "36"}));
  EXPECT_EQ(server.Requests().front().query, "q=site%3Awww.sorvane.com%20river&async=content&first=1&count=35");

  EXPECT_EQ(p.GetSearchResult(task, 0), nullptr);  // nothing is listed with a callback
  EXPECT_FALSE(onHostThread);
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(Load(task->resultCount), 3);
  EXPECT_EQ(received[0].first, 55);
  EXPECT_EQ(received[0].second->userData, 55);
  EXPECT_EQ(Field(received[0].second->pageAddress), u"http://www.sorvane.com/v/222");  // keeps http
  EXPECT_EQ(Field(received[0].second->thumbnails[0].address), u"http://pics.sorvane.test/222.jpg");
  EXPECT_EQ(Field(received[0].second->portalName), u"sorvane");
  EXPECT_EQ(Field(received[1].second->pageAddress), u"https://sorvane.com/v/333");
  EXPECT_EQ(Field(received[2].second->title), u"Sorvane & four");
  for (auto& [userData, item] : received) p.FreeMediaItem(item, 2);
  p.FreeSearch(task);
}

TEST_F(PortalHostTest, WantedCountPausesAndFreeSearchAbortsMidPage) {
  testsrv::Server server;
  server.Route("/search", PagesOf("mirtane"));
  PointAt(server);

  Plugin p("mirtane");
  ASSERT_TRUE(p.Complete());
  SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 0, 16, 0);
  // Returns at once; with nothing wanted the loop pauses behind its first hit.
  ASSERT_TRUE(WaitFor([&] { return Load(task->resultCount) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Load(task->resultCount), 1);
  EXPECT_EQ(Load(task->finishedFlag), 0);
  EXPECT_EQ(server.RequestCount(), 1u);

  // Raising the wanted count lets it go on by one more hit.
  Store(task->wantedCount, 1);
  ASSERT_TRUE(WaitFor([&] { return Load(task->resultCount) == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Load(task->resultCount), 2);

  // Stopping in the middle of the first page: nothing further is fetched or made.
  MediaItem* first = p.GetSearchResult(task, 0);
  ASSERT_NE(first, nullptr);
  p.GetVideoInformation(first, 5);
  EXPECT_EQ(first->infoRequest, 5);
  EXPECT_EQ(first->sourceCount, 0);
  EXPECT_EQ(p.FreeSearch(task), 0);
  EXPECT_EQ(Load(task->abortFlag), 1);
  EXPECT_EQ(first->infoRequest, 0);
  ASSERT_TRUE(WaitFinished(task, 2000));
  EXPECT_EQ(Load(task->resultCount), 2);
  EXPECT_EQ(server.RequestCount(), 1u);
  FreeAll(p, ListedItems(p, task));
}

TEST_F(PortalHostTest, MaxResultsEndsTheLoopOnceExceeded) {
  testsrv::Server server;
  server.Route("/search", PagesOf("mirtane"));
  PointAt(server);

  Plugin p("mirtane");
  SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 0, 16, 0);
  ASSERT_TRUE(WaitFor([&] { return Load(task->resultCount) == 1; }));
  Store(task->maxResults, 2);
  Store(task->wantedCount, 1000);
  ASSERT_TRUE(WaitFinished(task));
  EXPECT_EQ(Load(task->resultCount), 3);
  EXPECT_EQ(server.RequestCount(), 1u);
  FreeAll(p, ListedItems(p, task));
}

TEST_F(PortalHostTest, FailingEngineEndsTheSearchAfterABound) {
  testsrv::Server server;
  server.RouteReply("/search", testsrv::Reply::Status(503, "busy"));
  PointAt(server);

  Plugin p("mirtane");
  SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 1000, 16, 0);
  ASSERT_TRUE(WaitFinished(task));
  EXPECT_EQ(FirstValues(server), (std::vector<std::string>{"1", "11", "21", "31", "41"}));
  EXPECT_EQ(Load(task->resultCount), 0);
  EXPECT_EQ(p.GetSearchResult(task, 0), nullptr);

  // A refused connection and an empty answer count as failures just the same.
  testsrv::RefusedPort refused;
  ASSERT_TRUE(testsrv::PointHosts(hostsFile_, {{"quelb.engine", "127.0.0.1:" + std::to_string(refused.Port())}}));
  Plugin q("quelb");
  SearchTask* refusedTask = q.GetPageSearch(u"x", 0, nullptr, 1000, 16, 0);
  ASSERT_TRUE(WaitFinished(refusedTask));
  EXPECT_NE(LoadText(refusedTask->pageAddress).find(u"&first=141&count=35"), Text::npos);

  testsrv::Server empty;
  empty.RouteReply("/videos/asyncv2", testsrv::Reply::Text(""));
  PointAt(empty, "http");
  Plugin s("sorvane");
  SearchTask* emptyTask = s.GetPageSearch(u"x", 0, nullptr, 1000, 16, 0);
  ASSERT_TRUE(WaitFinished(emptyTask));
  EXPECT_EQ(empty.RequestCount(), 5u);
}

TEST_F(PortalHostTest, ItemsFreedEarlyAreNeverTouchedAgain) {
  testsrv::Server server;
  server.Route("/search", PagesOf("mirtane"));
  PointAt(server);

  Plugin p("mirtane");
  SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 1, 16, 0);
  ASSERT_TRUE(WaitFor([&] { return Load(task->resultCount) == 2; }));
  // While the search is paused, the host frees what it took.
  MediaItem* a = p.GetSearchResult(task, 0);
  MediaItem* b = p.GetSearchResult(task, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  p.FreeMediaItem(a, 2);
  p.FreeMediaItem(a, 2);  // a second release of the same address is ignored
  EXPECT_EQ(p.GetSearchResult(task, 0), nullptr);
  EXPECT_EQ(p.GetSearchResult(task, 1), b);  // the others keep their places

  Store(task->wantedCount, 1000);
  ASSERT_TRUE(WaitFinished(task));
  p.FreeMediaItem(b, 2);
  // FreeSearch clears the request field of listed items only; under AddressSanitizer any
  // write into a freed one ends the test.
  EXPECT_EQ(p.FreeSearch(task), 0);
  std::vector<MediaItem*> rest = ListedItems(p, task);
  EXPECT_EQ(rest.size(), 2u);
  p.GetVideoInformation(a, 3);  // a freed item is no item any more
  FreeAll(p, rest);
  p.FreeMediaItem(nullptr, 2);
}

TEST_F(PortalHostTest, UnloadStopsARunningSearch) {
  testsrv::Server server;
  server.Route("/search", PagesOf("mirtane"));
  PointAt(server);

  MediaItem* taken = nullptr;
  {
    Plugin p("mirtane");
    SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 0, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return Load(task->resultCount) == 1; }));
    taken = p.GetSearchResult(task, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(p.GetPageSearchThread(task), 0);  // the loop runs once per task
    EXPECT_EQ(Load(task->resultCount), 1);
    p.FreeMediaItem(taken, 2);
  }  // unloading aborts the paused loop and waits for its thread
  EXPECT_EQ(dlopen(LibraryPath("mirtane").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // A thread left behind would wake from its pause inside code that is gone by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(server.RequestCount(), 1u);
}

// Threads of this process, from /proc/self/task.
int ThreadCount() {
  std::error_code e;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", e); !e && it != std::filesystem::directory_iterator();
       it.increment(e))
    ++n;
  return n;
}

// Thread stacks this process holds, from /proc/self/maps: an anonymous mapping of the default
// stack size right above its guard page. A thread that ended without being joined or detached
// keeps its own; the stacks of joined ones are freed or reused. (The size of the address space
// would count the malloc arenas of the search threads and of the test server as well.)
int ThreadStackMappings() {
  pthread_attr_t attr;
  size_t stack = 0, guard = 0;
  if (pthread_getattr_default_np(&attr) != 0) return -1;
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_getguardsize(&attr, &guard);
  pthread_attr_destroy(&attr);
  std::ifstream in("/proc/self/maps");
  int count = 0;
  unsigned long lastEnd = 0;
  bool lastGuard = false;
  for (std::string line; std::getline(in, line);) {
    unsigned long start = 0, end = 0, offset = 0, inode = 0;
    char perms[8] = {}, dev[16] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu %n", &start, &end, perms, &offset, dev, &inode, &used) < 6) continue;
    const bool anonymous = inode == 0 && line.find_first_not_of(' ', used) == std::string::npos;
    if (anonymous && lastGuard && lastEnd == start && std::string(perms) == "rw-p" && end - start == stack) ++count;
    lastGuard = anonymous && std::string(perms) == "---p" && end - start == guard;
    lastEnd = end;
  }
  return count;
}

TEST_F(PortalHostTest, FinishedSearchesLeaveNoThreadStacksBehind) {
  testsrv::Server server;
  server.RouteReply("/search", testsrv::Reply::Text(ReadFixture("no-results.html")));
  PointAt(server);
  Plugin p("mirtane");
  ASSERT_TRUE(p.Complete());
  auto runOne = [&] {
    SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 0, 16, 0);
    EXPECT_TRUE(WaitFinished(task));
    p.FreeSearch(task);
  };
  runOne();
  const int threadsBefore = ThreadCount();
  const int stacksBefore = ThreadStackMappings();
  ASSERT_GE(stacksBefore, 1) << "the test server's own threads have stacks";
  constexpr int kSearches = 60;
  for (int i = 0; i < kSearches; ++i) runOne();
  // A search thread may take a moment to end after its task says finished.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount() << " threads, " << threadsBefore << " before";
  // Each thread kept until the library goes would hold its stack of 8 MiB.
  EXPECT_LT(ThreadStackMappings() - stacksBefore, kSearches / 4) << stacksBefore << " stacks before";
}

TEST_F(PortalHostTest, FreeSearchEndsAStalledDownload) {
  testsrv::Server server;
  std::atomic<int> asked{0};
  server.Route("/search", [&asked](const testsrv::Request&) {
    ++asked;
    testsrv::Reply reply = testsrv::Reply::Text(std::string(64 * 1024, ' '));
    reply.stallAfterBytes = 100;
    reply.stallMs = 60000;
    return reply;
  });
  PointAt(server);
  Plugin p("mirtane");
  ASSERT_TRUE(p.Complete());
  SearchTask* task = p.GetPageSearch(u"x", 0, nullptr, 0, 16, 0);
  ASSERT_TRUE(WaitFor([&] { return asked.load() == 1; }));
  p.FreeSearch(task);
  // Far sooner than the engine's next bytes or any time-out of the download.
  EXPECT_TRUE(WaitFinished(task, 10000));
}

}  // namespace
