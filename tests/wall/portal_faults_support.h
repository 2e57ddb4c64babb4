// The running program with two portals, ravelo and kaptero, against local servers: kaptero
// answers every search with three results, ravelo is pointed wherever a test wants it. What a
// row says is read from the captions the video manager notes as it draws them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/wall/program_support.h"

namespace faults {

using namespace wallprog;

inline constexpr int kRavelo = 0, kKaptero = 1;

// kaptero's asynchronous search: three results on page 1, none after it, with pictures from
// the same server.
inline void ServeKaptero(testsrv::Server& server) {
  const std::string host = server.HostPort();
  std::string page1 = staged::Fixture("portal-a/kaptero-search-page1.json");
  page1 = ReplaceAll(ReplaceAll(page1, "https:\\/\\/img.kaptero.com", "http:\\/\\/" + host + "\\/k"),
                     "http:\\/\\/img.kaptero.com", "http:\\/\\/" + host + "\\/k");
  const std::string empty = staged::Fixture("portal-a/kaptero-search-empty.json");
  server.Route("/ajax/ajaxSearch", [page1, empty](const testsrv::Request& r) {
    return testsrv::Reply::Text(r.Param("page") == "1" ? page1 : empty, "application/json");
  });
  for (const char* p : {"one.jpg", "two.jpg", "three.jpg"})
    server.RouteReply(std::string("/k/") + p, testsrv::Reply::Text(Fixture("red43.jpg"), "image/jpeg"));
}

// ravelo's pages for `term`, in both passes of a search (HD first, then all), answered so.
inline void RouteRavelo(testsrv::Server& server, const std::string& term, const testsrv::Handler& answer) {
  for (const char* pass : {"_orderby_1_hd_1_page_", "_orderby_1_page_"})
    for (int page = 1; page <= 3; ++page)
      server.Route("/search_video/q_" + term + pass + std::to_string(page), answer);
}

// The program, started with the two portals; ravelo's search pages go to `raveloHost`.
struct TwoPortals {
  Folder f;
  testsrv::Server server;
  staged::Running r;
  ~TwoPortals() {
    if (r.main.pid > 0 && (sys::IsRunning(r.main) || (r.vmPid > 0 && kill(r.vmPid, 0) == 0))) Quit(r);
  }
  ::testing::AssertionResult Start(const std::string& raveloHost, const std::string& kapteroHost = {}) {
    if (!xwin::Connection()) return ::testing::AssertionFailure() << "needs the test display";
    const std::string host = server.HostPort();
    ServeKaptero(server);
    server.RouteReply("/p/red43.jpg", testsrv::Reply::Text(Fixture("red43.jpg"), "image/jpeg"));
    testsrv::PointHosts(f.root + "/hosts.ini", {{"ravelo_search", raveloHost},
                                                {"ravelo_streams", host},
                                                {"ravelo_stats", host},
                                                {"kaptero_search", kapteroHost.empty() ? host : kapteroHost},
                                                {"adfeed", host}});
    r = staged::Start(f, "Ravelo;ravelo.dll;1\nKaptero;kaptero.dll;2\n");
    if (!r.ok) return ::testing::AssertionFailure() << ReadAll(f.dump + "/main.log");
    return ::testing::AssertionSuccess();
  }

  // Types a search into the search field as the user does; true once the video manager
  // started its search manager.
  bool Search(const std::string& term) {
    const size_t before = Searches();
    std::optional<xwin::Geometry> g = xwin::GetGeometry(xwin::FindTopLevel(u"Tessaro Vidrella HD"));
    if (!g) return false;
    // The keyboard follows the pointer: it stays over the search field.
    MovePointer(g->rootX + 360, g->rootY + 35);
    xinput::ReplaceText(term);
    return f.WaitFor([&] { return Searches() > before; }, 30000);
  }
  size_t Searches() const { return f.Lines("vm.log", "searchmanager"); }

  // The captions of a portal noted since the last search started, oldest first.
  std::vector<std::string> Captions(int portal) const {
    std::istringstream in(ReadAll(f.dump + "/vm.log"));
    const std::string word = "caption " + std::to_string(portal) + " ";
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) {
      const size_t sp = l.find(' ');
      if (sp == std::string::npos) continue;
      if (l.compare(sp + 1, 13, "searchmanager") == 0) out.clear();
      if (l.compare(sp + 1, word.size(), word) == 0) out.push_back(l.substr(sp + 1 + word.size()));
    }
    return out;
  }
  std::string Caption(int portal) const {
    std::vector<std::string> all = Captions(portal);
    return all.empty() ? std::string() : all.back();
  }
  // Until the portal's row reads `want`; generous, as a loaded machine is slow to draw.
  bool RowReads(int portal, const std::string& want, int ms = 90000) const {
    return f.WaitFor([&] { return Caption(portal) == want; }, ms, 100);
  }
  std::string Log() const { return ReadAll(f.dump + "/vm.log"); }
};

}  // namespace faults
