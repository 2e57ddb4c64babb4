// Stream resolution of the three portals against canned pages and stream-information
// answers on local servers, including broken and hostile answers.
#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "tests/portal-a/portal_test_support.h"

namespace portal_test {
namespace {

// ravelo and belvix fetch a tag from the statistics host and then ask the HTTPS service for the
// streams of a video id; kaptero reads the video page itself. The web server plays the statistics
// host and the pages and also answers the stream addresses, so redirects can be followed locally.
struct StreamWorld {
  testsrv::Server web;                       // pages, statistics host, stream addresses
  testsrv::Server service{{.tls = true}};    // the stream-information service (HTTPS)
  PluginLibrary ravelo, belvix, kaptero;
  std::string noise;

  StreamWorld() {
    // The service is reached over TLS, so its certificate has to be trusted before the first
    // request goes out.
    testsrv::TrustCertificate(service);
    const std::string cdn = web.BaseUrl();
    testsrv::Reply etag = testsrv::Reply::Text("var x=1;", "application/javascript");
    // The header value includes the quotation marks, while the service must receive utid-42
    // without them.
    etag.headers.push_back({"ETag", "\"utid-42\""});
    web.RouteReply("/eg.js", etag);
    web.RouteReply("/s/redirect.mp4", testsrv::Reply::Redirect(cdn + "/s/final.mp4"));
    // A target as short as "/x" is not taken over: the reply keeps /s/short.mp4, whereas
    // /s/redirect.mp4 is replaced by /s/final.mp4.
    web.RouteReply("/s/short.mp4", testsrv::Reply::Redirect("/x"));
    for (const char* plain : {"/s/720.mp4", "/s/1080.mp4", "/s/first.mp4", "/s/safe.mp4", "/s/final.mp4"})
      web.RouteReply(plain, testsrv::Reply::Text("video", "video/mp4"));

    std::mt19937 random(7);
    noise.resize(5 << 20);
    for (char& c : noise) c = static_cast<char>(random());
    service.Route("/ups/get.json", [this, cdn](const testsrv::Request& r) {
      std::string vid = r.Param("vid");
      if (vid == "NOISE==") return testsrv::Reply::Text(noise, "application/json");
      // Turns the id into a fixture name: "short_location==" gives streams-short-location.json.
      std::string file = "streams-" + ReplaceAll(ReplaceAll(vid, "==", ""), "_", "-") + ".json";
      return testsrv::Reply::Text(ReplaceAll(FixtureText(file), "{{CDN}}", cdn), "application/json");
    });
    web.Route("/video", [this](const testsrv::Request& r) {
      if (r.Param("v") == "noise") return testsrv::Reply::Text(noise);
      std::string page = FixtureText("kaptero-video-" + r.Param("v") + ".html");
      // FixtureText returns an empty string for a file that does not exist, so a v without a
      // fixture is answered with 404.
      if (page.empty()) return testsrv::Reply::Status(404, "");
      // {{CDNHOST}} is replaced by host and port only, unlike {{CDN}}, which takes the base
      // address with its scheme.
      return testsrv::Reply::Text(ReplaceAll(page, "{{CDNHOST}}", web.HostPort()));
    });
    web.RouteReply("/moved", testsrv::Reply::Redirect("/video?v=720"));

    // kaptero has no entry because its tests pass page addresses that already name the local
    // server.
    testsrv::PointHosts(TempFolder() + "/hosts-streams.ini",
                        {{"ravelo_stats", web.HostPort()},
                         {"ravelo_streams", service.HostPort()},
                         {"belvix_stats", web.HostPort()},
                         {"belvix_streams", service.HostPort()}});
    ravelo = LoadPlugin("ravelo.so");
    belvix = LoadPlugin("belvix.so");
    kaptero = LoadPlugin("kaptero.so");
  }
};

// Not deleted, because the route handlers keep a pointer to this object for as long as the servers
// run.
StreamWorld& World() {
  static StreamWorld* world = new StreamWorld();
  return *world;
}

// GetMovieFLV as the video grabber calls it: memory of the host's size, zero-filled or with
// "extended" written in to ask for the list form.
Text Resolve(const PluginLibrary& lib, const Text& url, const Text& title, bool extended = false) {
  // The size is given in bytes and a character takes two, hence the half.
  std::vector<char16_t> memory(PORTAL_STREAM_MEMORY_BYTES / 2, 0);
  if (extended) std::copy_n(u"extended", 8, memory.begin());
  auto getMovieFLV = lib.Bind<PortalGetMovieFLVFn>("GetMovieFLV");
  // The return value is 0 even when no stream is found; the outcome shows only in the memory.
  EXPECT_EQ(getMovieFLV(url.c_str(), u"", title.c_str(), memory.data()), 0);
  // The last character must still be zero, which also guarantees that the Text built below finds
  // an end.
  EXPECT_EQ(memory.back(), 0);
  return Text(memory.data());
}

TEST(ServiceStreams, ReplyTable) {
  StreamWorld& w = World();
  const std::string cdn = w.web.BaseUrl();
  // A reply is the stream address, a line feed and the title. Without a stream the first line is
  // empty and the title still follows.
  struct Case {
    const char* url;
    const char* expected;  // {{CDN}} stands for the local server
  } cases[] = {
      {"http://v.ravelo.com/v_show/id_widest==.html", "{{CDN}}/s/1080.mp4\nA title"},
      {"v.ravelo.com/v_show/id_equal==.html", "{{CDN}}/s/first.mp4\nA title"},
      {"http://v.ravelo.com/v_show/id_redirect==.html", "{{CDN}}/s/final.mp4\nA title"},
      {"http://v.ravelo.com/v_show/id_short_location==.html", "{{CDN}}/s/short.mp4\nA title"},
      {"http://v.ravelo.com/v_show/id_unsafe==.html", "{{CDN}}/s/safe.mp4\nA title"},
      {"http://v.ravelo.com/v_show/id_none==.html", "\nA title"},
      {"http://v.ravelo.com/v_show/nothing.html", "\nA title"},
  };
  for (const Case& c : cases) {
    w.service.ClearRequests();
    Text reply = Resolve(w.ravelo, txt::U(c.url), u"A title");
    EXPECT_EQ(txt::N(reply), ReplaceAll(c.expected, "{{CDN}}", cdn)) << c.url;
  }
  // The request carries the video id, the statistics tag and the page as Referer.
  w.service.ClearRequests();
  Resolve(w.ravelo, u"http://v.ravelo.com/v_show/id_widest==.html", u"");
  ASSERT_EQ(w.service.RequestCount("/ups/get.json"), 1u);
  testsrv::Request r = w.service.LastRequest();
  // The id is what stands between "id_" and ".html", with its equals signs.
  EXPECT_EQ(r.Param("vid"), "widest==");
  EXPECT_EQ(r.Param("utid"), "utid-42");
  EXPECT_EQ(r.Param("ccode"), "0746");
  EXPECT_EQ(r.Header("Referer"), "http://v.ravelo.com/v_show/id_widest==.html");
  // A page address without a video id asks nothing.
  w.service.ClearRequests();
  Resolve(w.ravelo, u"http://v.ravelo.com/v_show/nothing.html", u"");
  EXPECT_EQ(w.service.RequestCount(), 0u);
}

TEST(ServiceStreams, BelvixUsesItsOwnVideoIdMarker) {
  StreamWorld& w = World();
  // A line feed separates address and title, so one inside the title is removed once a stream is
  // found: "T\nwo" becomes "Two".
  EXPECT_EQ(txt::N(Resolve(w.belvix, u"http://www.belvix.com/v/widest==.html", u"T\nwo")),
            w.web.BaseUrl() + "/s/1080.mp4\nTwo");
  // Without a stream the caller's text stays as it came.
  EXPECT_EQ(txt::N(Resolve(w.belvix, u"http://www.belvix.com/v/none==.html", u"T\nwo")), "\nT\nwo");
}

TEST(ServiceStreams, LongRepliesAreCutInsideTheCallersMemory) {
  StreamWorld& w = World();
  // The stream address and line feed take the first characters; the emoji straddles the
  // 2,500-character limit and must not be split.
  const std::string address = w.web.BaseUrl() + "/s/1080.mp4";
  // Address, line feed and the t's add up to 2,499 characters, so the two halves of the emoji
  // would be characters 2,500 and 2,501. The cut therefore falls before it.
  Text title(2500 - address.size() - 2, u't');
  title += u"\U0001F600 and more";
  Text reply = Resolve(w.ravelo, u"http://v.ravelo.com/v_show/id_widest==.html", title);
  EXPECT_EQ(reply.size(), 2499u);
  EXPECT_EQ(txt::N(reply.substr(0, address.size() + 1)), address + "\n");
  // No pair lies at the limit here, so all 2,500 characters are used and the closing "true" is cut
  // off.
  Text kapteroReply = Resolve(w.kaptero, u"javascript:x", Text(9000, u'k'), true);
  EXPECT_EQ(kapteroReply.size(), 2500u);
}

TEST(ServiceStreams, BadAnswersGiveTheEmptyReply) {
  StreamWorld& w = World();
  // The last two addresses contain the id widest==, for which a stream exists. The empty reply
  // thus shows that the address itself was turned down, for its scheme or for its line break.
  for (const char* url : {"http://v.ravelo.com/v_show/id_truncated==.html",
                          "http://v.ravelo.com/v_show/id_not_json==.html", "http://v.ravelo.com/v_show/id_NOISE==.html",
                          "javascript:alert(1)//v.ravelo.com/v_show/id_widest==.html",
                          "http://v.ravelo.com/v_show/id_widest==.html\r\nX-Injected: 1"})
    EXPECT_EQ(txt::N(Resolve(w.ravelo, txt::U(url), u"t")), "\nt") << url;
}

// kaptero's reply has a third line, "true", even when nothing was found. The title of a page that
// was read replaces the caller's, even with an empty one as for noise; the caller's stays when the
// page is missing or the address is refused.
TEST(PageStreams, KapteroReplyTable) {
  StreamWorld& w = World();
  const std::string page = w.web.BaseUrl() + "/video?v=";
  const std::string cdn = w.web.BaseUrl();
  struct Case {
    std::string url;
    bool extended;
    // In the list form each stream is a kind, a number and an address parted by \x02 and closed by
    // \x01. With no stream one entry with an empty address remains. The literals are split because
    // a hex escape would swallow a following digit or the F of FLV.
    std::string expected;
  } cases[] = {
      {page + "qualities", false, cdn + "/q/240.flv\nNight & Day \xC3\xA9t\xC3\xA9\ntrue"},
      {page + "qualities", true,
       "extended\x01" "FLV\x02\x02" "1\x02" + cdn + "/q/240.flv\x01MP4\x02\x02" "3\x02" + cdn +
           "/q/1080.mp4\x01\nNight & Day \xC3\xA9t\xC3\xA9\ntrue"},
      {page + "720", true, "extended\x01" "FLV\x02\x02" "1\x02" + cdn + "/q/720.mp4\x01\nOnly HD\ntrue"},
      {page + "streamurl", false, cdn + "/q/plain.flv\nPlain stream\ntrue"},
      {page + "contenturl", false, cdn + "/q/meta.mp4\nMeta only\ntrue"},
      {cdn + "/moved", false, cdn + "/q/720.mp4\nOnly HD\ntrue"},
      {page + "none", false, "\nGone\ntrue"},
      {page + "none", true, "extended\x01" "FLV\x02\x02" "1\x02\x01\nGone\ntrue"},
      {page + "unsafe", false, "\nUnsafe\ntrue"},
      {page + "truncated", false, "\nCut\ntrue"},
      {page + "noise", false, "\n\ntrue"},
      {page + "missing", false, "\nCaller title\ntrue"},
      {"javascript:alert(1)", false, "\nCaller title\ntrue"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(txt::N(Resolve(w.kaptero, txt::U(c.url), u"Caller title", c.extended)), c.expected)
        << c.url << (c.extended ? " extended" : "");
}

TEST(PageStreams, KapteroWithoutServerKeepsTheCallerTitle) {
  StreamWorld& w = World();
  testsrv::RefusedPort refused;
  // A refused connection gives the same reply as a 404.
  EXPECT_EQ(txt::N(Resolve(w.kaptero, txt::U(refused.Url("/video")), u"Mine")), "\nMine\ntrue");
}

}  // namespace
}  // namespace portal_test
