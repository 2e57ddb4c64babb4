// belvix's own internet session with the agent from network.dat, and its path helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/portal-a/portal_test_support.h"

namespace portal_test {
namespace {

// Runs belvix against a local server that answers a search with an empty result page and records
// the request headers. One shared world points belvix's search host at that server and the data
// home at a temporary folder before the library is loaded. Each agent test writes or removes
// network.dat, restarts the session through initSide, runs a search and compares the agent the
// server received. The path test relies on the same world, because its expected folder is the data
// home set there.
struct BelvixWorld {
  testsrv::Server server;
  std::string dataHome = TempFolder() + "/data";
  std::string settings = dataHome + "/Tessaro/Tessaro Vidrella HD 2";
  PluginLibrary belvix;

  BelvixWorld() {
    server.Route("/nt/search/q_agent_limitdate_0", [](const testsrv::Request&) {
      return testsrv::Reply::Text("<html><body>no results</body></html>");
    });
    testsrv::PointHosts(TempFolder() + "/hosts-belvix.ini", {{"belvix_search", server.HostPort()}});
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    for (const char* part : {"", "/Tessaro", "/Tessaro/Tessaro Vidrella HD 2"}) mkdir((dataHome + part).c_str(), 0700);
    belvix = PluginLibrary::Open("belvix.so");
  }

  void WriteNetworkDat(const std::string& bytes) {
    std::ofstream out(settings + "/network.dat", std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Starts belvix as a host does and runs one search; returns the agent the portal saw.
  std::string AgentOfASearch() {
    // The session is started anew for every search, so a network.dat written just before is
    // already in place.
    belvix.Bind<PortalInitSideFn>("initSide")(HostSession());
    // Drops the requests of earlier searches, so that the front one below belongs to this search.
    server.ClearRequests();
    HostRecord record;
    record.SetQuery(u"agent");
    SearchSession search(belvix, record, 0);
    EXPECT_TRUE(search.WaitForEnd(10000));
    EXPECT_EQ(search.Done(), 1);
    std::vector<testsrv::Request> requests = server.Requests();
    return requests.empty() ? std::string("(no request)") : requests.front().Agent();
  }
};

BelvixWorld& World() {
  // Never deleted, so the server and the loaded library last until the process ends.
  static BelvixWorld* world = new BelvixWorld();
  return *world;
}

TEST(BelvixSession, RequestsCarryTheAgentOfNetworkDat) {
  BelvixWorld& w = World();
  ASSERT_TRUE(w.belvix.handle) << w.belvix.path;
  struct Case {
    const char* file;
    const char* agent;
  } cases[] = {
      {"Agent/1.0\r\nsecond line\r\n", "Agent/1.0"},
      {"Agent/2.0\nmore", "Agent/2.0"},
      {"Agent/3.0\rmore", "Agent/3.0"},
      {"\xEF\xBB\xBFMozilla/5.0 (X11; Linux) \xC3\xA9", "Mozilla/5.0 (X11; Linux) \xC3\xA9"},
  };
  // The agent ends at the first CR or LF, a leading UTF-8 byte order mark is dropped, and other
  // non-ASCII bytes pass unchanged.
  for (const Case& c : cases) {
    w.WriteNetworkDat(c.file);
    EXPECT_EQ(w.AgentOfASearch(), c.agent);
  }
}

TEST(BelvixSession, WithoutAnAgentTheHostSessionStays) {
  BelvixWorld& w = World();
  w.WriteNetworkDat("");
  EXPECT_EQ(w.AgentOfASearch(), "VidrellaTestHost/1.0");
  // An empty file and a missing one must give the same fallback.
  unlink((w.settings + "/network.dat").c_str());
  EXPECT_EQ(w.AgentOfASearch(), "VidrellaTestHost/1.0");
}

TEST(BelvixSession, PathHelpers) {
  BelvixWorld& w = World();
  auto programPath = w.belvix.Bind<PortalProgramPathFn>("ProgramPath");
  auto specialFolder = w.belvix.Bind<PortalGetSpecialeFolderFn>("GetSpecialeFolder");
  ASSERT_TRUE(programPath && specialFolder);
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(txt::N(programPath()), self);
  EXPECT_EQ(txt::N(specialFolder(26)), w.dataHome + "/");
  w.belvix.Bind<PortalErrorHandlerFn>("ErrorHandler")();  // does nothing, and survives
}

}  // namespace
}  // namespace portal_test
