// The three portals' result pages as a local server answers them for the benchmarks that search
// with the staged program: ravelo (pages of 20 plus an HD page of its first five), kaptero (pages
// of 10, JSON) and belvix (pages of 12), each list ending on a page without results, with one
// picture per portal. Every request is counted, so that a benchmark can tell when the passes
// ended and whether a page was asked for twice.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace benchpages {

// How many results each portal has for "harbour".
struct Counts {
  int ravelo = 60, raveloHd = 5, kaptero = 20, belvix = 24;
  int All() const { return ravelo + kaptero + belvix; }
};

inline std::string HtmlPage(const std::vector<std::string>& blocks) {
  if (blocks.empty()) return "<html><body><div class=\"no_result\"></div></body></html>";
  std::string html = "<html><body><div class=\"sk_result\">\n";
  for (const std::string& b : blocks) html += b + "\n";
  return html + "</div></body></html>";
}

inline std::string RaveloBlock(const std::string& host, int n, bool hd) {
  return "<div class=\"v\"><img src=\"http://" + host + "/p/red43.jpg\"><a href=\"http://v.ravelo.com/v_show/id_R" +
         std::to_string(n) + "==.html\"></a><a title=\"Ravelo " + std::to_string(n) +
         "\"></a><span class=\"v-time\">01:00</span><label>plays:</label> <span>" + std::to_string(n) + "</span>" +
         (hd ? "<i class=\"ico__HD\"></i>" : "") + "</div>";
}

inline std::string BelvixBlock(const std::string& host, int n) {
  return "<div class=\"v\"><img src=\"http://" + host + "/p/blue169.jpg\"><a href=\"//www.belvix.com/v/B" +
         std::to_string(n) + "==.html\"></a><a title=\"Belvix " + std::to_string(n) +
         "\"></a><span class=\"v-time\">02:00</span><label>views</label> <span>" + std::to_string(n) + "</span></div>";
}

// kaptero answers JSON whose "html" holds escaped markup.
inline std::string KapteroPage(const std::string& host, int first, int count) {
  if (count == 0) return "{\"html\":\"<div class=\\\"empty\\\">No results<\\/div>\",\"count\":0}";
  std::string html = "{\"html\":\"<div class=\\\"list\\\">";
  for (int n = first; n < first + count; ++n)
    html += "\\n\\t<a href=\\\"http:\\/\\/www.kaptero.com\\/video\\/k" + std::to_string(n) +
            "\\\"><img src=\\\"http:\\/\\/" + host + "\\/p\\/green34.png\\\" alt=\\\"Kaptero " + std::to_string(n) +
            "\\\"><\\/a>";
  return html + "\\n<\\/div>\",\"count\":" + std::to_string(count) + "}";
}

// Result pages by address: their bodies, whether they hold results, and every request.
struct Pages {
  std::mutex m;
  std::map<std::string, int> asked;  // path?query -> requests
  std::chrono::steady_clock::time_point lastWithResults{};
  int emptyServed = 0;  // pages that end a portal's pass

  testsrv::Reply Serve(const testsrv::Request& r, std::string body, bool results, const char* type = "text/html") {
    std::lock_guard<std::mutex> lock(m);
    ++asked[r.path + "?" + r.query];
    if (results) lastWithResults = std::chrono::steady_clock::now();
    else ++emptyServed;
    return testsrv::Reply::Text(std::move(body), type);
  }
  int Ended() {
    std::lock_guard<std::mutex> lock(m);
    return emptyServed;
  }
  int AskedTwice() {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (const auto& [address, count] : asked) n += count > 1;
    return n;
  }
  int Requests() {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (const auto& [address, count] : asked) n += count;
    return n;
  }
};

// The search for "harbour" on `server`, with `pictures` read from the fixtures' wall folder.
template <class ReadFixture>
void Routes(testsrv::Server& server, Pages& pages, const Counts& c, ReadFixture picture) {
  const std::string host = server.HostPort();
  const int raveloPages = c.ravelo / 20 + 1;
  for (int p = 1; p <= raveloPages; ++p) {
    std::vector<std::string> blocks;
    for (int n = (p - 1) * 20; n < std::min(p * 20, c.ravelo); ++n) blocks.push_back(RaveloBlock(host, n, n < c.raveloHd));
    const std::string page = HtmlPage(blocks);
    const bool results = !blocks.empty();
    server.Route("/search_video/q_harbour_orderby_1_page_" + std::to_string(p),
                 [&pages, page, results](const testsrv::Request& r) { return pages.Serve(r, page, results); });
  }
  for (int p = 1; p <= 2; ++p) {
    std::vector<std::string> blocks;
    if (p == 1)
      for (int n = 0; n < c.raveloHd; ++n) blocks.push_back(RaveloBlock(host, n, true));
    const std::string page = HtmlPage(blocks);
    const bool results = !blocks.empty();
    server.Route("/search_video/q_harbour_orderby_1_hd_1_page_" + std::to_string(p),
                 [&pages, page, results](const testsrv::Request& r) { return pages.Serve(r, page, results); });
  }
  const int belvix = c.belvix, kaptero = c.kaptero;
  server.Route("/nt/search/q_harbour_limitdate_0", [&pages, host, belvix](const testsrv::Request& r) {
    const int p = std::atoi(r.Param("page").c_str());
    std::vector<std::string> blocks;
    for (int n = (p - 1) * 12; p >= 1 && n < std::min(p * 12, belvix); ++n) blocks.push_back(BelvixBlock(host, n));
    return pages.Serve(r, HtmlPage(blocks), !blocks.empty());
  });
  server.Route("/ajax/ajaxSearch", [&pages, host, kaptero](const testsrv::Request& r) {
    const int p = std::atoi(r.Param("page").c_str());
    const int first = (p - 1) * 10;
    const int count = p >= 1 ? std::clamp(kaptero - first, 0, 10) : 0;
    return pages.Serve(r, KapteroPage(host, first, count), count > 0, "application/json");
  });
  server.RouteReply("/p/red43.jpg", testsrv::Reply::Text(picture("red43.jpg"), "image/jpeg"));
  server.RouteReply("/p/blue169.jpg", testsrv::Reply::Text(picture("blue169.jpg"), "image/jpeg"));
  server.RouteReply("/p/green34.png", testsrv::Reply::Text(picture("green34.png"), "image/png"));
}

// The hosts file entries that send the three portals (and the advert feed) to `host`.
inline std::vector<std::pair<std::string, std::string>> PortalHosts(const std::string& host) {
  return {{"ravelo_search", host}, {"ravelo_stats", host}, {"ravelo_streams", host}, {"belvix_search", host},
          {"belvix_stats", host},  {"belvix_streams", host}, {"kaptero_search", host}, {"adfeed", host}};
}

}  // namespace benchpages
