// kaptero's search through the asynchronous search service, and its log-in state.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/portal-a/portal_test_support.h"

namespace portal_test {
namespace {

struct KapteroWorld {
  testsrv::Server server;
  std::atomic<int> failuresLeft{0};
  PluginLibrary kaptero;

  KapteroWorld() {
    server.Route("/ajax/ajaxSearch", [this](const testsrv::Request& r) {
      const std::string word = r.Param("kelime"), page = r.Param("page");
      if (word == "never") return testsrv::Reply::Text("");
      if (word == "broken") return testsrv::Reply::Status(500, "<html>busy</html>");
      if (word == "flaky" && page == "1" && failuresLeft.fetch_sub(1) > 0) return testsrv::Reply::Text("");
      if (page == "1") return testsrv::Reply::Text(FixtureText("kaptero-search-page1.json"), "application/json");
      if (page == "2") return testsrv::Reply::Text(FixtureText("kaptero-search-page2.json"), "application/json");
      return testsrv::Reply::Text(FixtureText("kaptero-search-empty.json"), "application/json");
    });
    testsrv::PointHosts(TempFolder() + "/hosts-kaptero.ini", {{"kaptero_search", server.HostPort()}});
    kaptero = LoadPlugin("kaptero.so");
  }
};

KapteroWorld& World() {
  static KapteroWorld* world = new KapteroWorld();
  return *world;
}

Text Result(const char16_t* link, const char16_t* thumb, const char16_t* title) {
  return u"2\nNeuer Film\n" + Text(link) + u"\n" + thumb + u"\n" + title + u"\n-1\n0\n\n";
}

std::vector<Text> Search(const Text& query, int32_t* done, int waitMs = 30000) {
  HostRecord record;
  record.SetQuery(query);
  record.SetCurrentSearch(2);
  SearchSession search(World().kaptero, record, 2);
  EXPECT_TRUE(search.WaitForEnd(waitMs));
  *done = search.Done();
  return search.Results();
}

TEST(KapteroSearch, ResultPagesInOrder) {
  KapteroWorld& w = World();
  ASSERT_TRUE(w.kaptero.handle) << w.kaptero.path;
  int32_t done = -1;
  std::vector<Text> results = Search(u"night sky", &done);
  // Each page reads its first item twice; the repeat is handed over as the error form.
  std::vector<Text> expected = {
      Result(u"http://www.kaptero.com/video/one", u"http://img.kaptero.com/one.jpg", u"First \u00e9 clip & more"),
      u"2\nFehler\n",
      Result(u"http://www.kaptero.com/video/two", u"http://img.kaptero.com/two.jpg", u"Second - clip"),
      Result(u"http://www.kaptero.com/video/three", u"http://img.kaptero.com/three.jpg", u"Third"),
      Result(u"http://www.kaptero.com/video/four", u"http://img.kaptero.com/four.jpg", u"Fourth"),
      u"2\nFehler\n",
  };
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(txt::N(results[i]), txt::N(expected[i])) << "result " << i;
  bool sawQuery = false;
  for (const testsrv::Request& r : w.server.Requests())
    if (r.Param("kelime") == "night sky") {
      sawQuery = true;
      EXPECT_NE(r.query.find("kelime=night+sky&page="), std::string::npos) << r.query;
      EXPECT_NE(r.query.find("&newAlgo=1&sort=&userid=0&showAd=0&insite=0"), std::string::npos) << r.query;
    }
  EXPECT_TRUE(sawQuery);
}

TEST(KapteroSearch, FailedPagesAreRetriedWithTheSamePageNumber) {
  KapteroWorld& w = World();
  w.failuresLeft.store(3);
  w.server.ClearRequests();
  int32_t done = -1;
  std::vector<Text> results = Search(u"flaky", &done);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(results.size(), 6u);
  std::vector<std::string> pages;
  for (const testsrv::Request& r : w.server.Requests()) pages.push_back(r.Param("page"));
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "1", "1", "1", "2", "3"}));
}

TEST(KapteroSearch, GivesUpAfterElevenFailedDownloads) {
  KapteroWorld& w = World();
  w.server.ClearRequests();
  int32_t done = -1;
  EXPECT_TRUE(Search(u"never", &done).empty());
  EXPECT_EQ(done, 1);
  EXPECT_EQ(w.server.RequestCount("/ajax/ajaxSearch"), 11u);
}

// The host hears why the pages failed as soon as the first one did. An error answer is asked
// again as any failed page; a portal that went silent is not, for each retry would make the
// user wait the whole idle bound once more.
TEST(KapteroSearch, TheFirstFaultIsReportedAndSilenceIsNotRetried) {
  KapteroWorld& w = World();
  w.server.ClearRequests();
  int32_t done = -1;
  std::vector<Text> results = Search(u"broken", &done);
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(txt::N(results[0]), "2\nFehler\nerroranswer\n");
  EXPECT_EQ(w.server.RequestCount("/ajax/ajaxSearch"), 11u);

  testsrv::SilentPort silent;
  testsrv::PointHosts(TempFolder() + "/hosts-kaptero-silent.ini", {{"kaptero_search", silent.HostPort()}});
  // One idle bound, with room for a slow machine; ten retries would take ten times as long.
  results = Search(u"night sky", &done, 90000);
  testsrv::PointHosts(TempFolder() + "/hosts-kaptero.ini", {{"kaptero_search", w.server.HostPort()}});
  EXPECT_EQ(done, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(txt::N(results[0]), "2\nFehler\nnotanswering\n");
}

TEST(KapteroAccount, LoginStateFollowsTheCalls) {
  KapteroWorld& w = World();
  auto setLoginData = w.kaptero.Bind<PortalSetLoginDataFn>("SetLoginData");
  auto logIn = w.kaptero.Bind<PortalLogInFn>("LogIn");
  auto logOut = w.kaptero.Bind<PortalLogOutFn>("LogOut");
  ASSERT_TRUE(setLoginData && logIn && logOut);
  EXPECT_EQ(setLoginData(u"user", u"secret"), 0);
  EXPECT_EQ(logIn(), 1);
  EXPECT_EQ(logOut(), 0);
  EXPECT_EQ(logOut(), 0);
  // Many threads at once: the calls never block each other for long.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 200; ++k) (i % 2 ? logIn() : logOut());
    });
  for (std::thread& t : threads) t.join();
}

TEST(KapteroAccount, GadgetBackgroundsWithoutWindowsDoNothing) {
  KapteroWorld& w = World();
  auto create = w.kaptero.Bind<PortalCreateGadgetBackGroundFn>("CreateGadgetBackGround");
  auto freeAll = w.kaptero.Bind<PortalFreeGadgetBackGroundsFn>("FreeGadgetBackGrounds");
  auto callback = w.kaptero.Bind<PortalGetPageSearchCallbackFn>("GetPageSearchCallback");
  ASSERT_TRUE(create && freeAll && callback);
  EXPECT_EQ(create(5, 0, 0), 0);
  EXPECT_EQ(freeAll(), 0);
  // Without a display no control is a window: the toolkit paints as usual.
  EXPECT_EQ(callback(0, PORTAL_MESSAGE_BUTTON_COLOUR, 0, 5), PORTAL_CALLBACK_DEFAULT);
  auto setLanguage = w.kaptero.Bind<PortalSetLanguageFn>("SetLanguage");
  EXPECT_EQ(setLanguage(u"a\u0001b"), 0);
}

}  // namespace
}  // namespace portal_test
