// The internet layer against real local servers.
#include "platform/inet/inet.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/inet/hosts.h"
#include "tests/support/test_server.h"
#include "tests/support/test_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// ok turns false only when a read call fails, and data then still holds the bytes that came
// before, so a test can check the partial text and the error separately.
struct Body {
  bool ok = true;
  std::string data;
};

// Reads until a call succeeds with zero bytes, which means the end, or until a call fails. Short
// reads are normal, so only the n bytes reported are appended. The guard bounds the loop in case
// the end is never reported.
Body ReadAll(InetHandle* request, uint32_t chunk = 1000) {
  Body b;
  std::string buf(chunk, '\0');
  for (int guard = 0; guard < 10'000'000; ++guard) {
    uint32_t n = 0;
    if (!InetReadFile(request, buf.data(), chunk, &n)) {
      b.ok = false;
      break;
    }
    if (n == 0) break;
    b.data.append(buf.data(), n);
  }
  return b;
}

// Lengths for InetQueryInfo count bytes, not characters: len goes in as 8192 and comes back
// without the terminator, hence the division by 2. A status of 200 comes back as 6 bytes and gives
// three characters. A failed query reads as "<absent>".
std::string Query(InetHandle* request, uint32_t level) {
  char16_t buf[4096];
  uint32_t len = sizeof buf;
  if (!InetQueryInfo(request, level, buf, &len)) return "<absent>";
  return txt::ToUtf8(txt::View(buf, len / 2));
}

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// googletest builds a new fixture for each test, so routes, recorded requests and session options
// set by one test do not reach the next. TearDown runs before the members are destroyed, so the
// session closes while its server still exists.
class InetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    session = InetOpen(u"Vidrella Test Agent/1.0", INET_ACCESS_PRECONFIG, nullptr);
    ASSERT_NE(session, nullptr);
  }
  void TearDown() override { InetCloseHandle(session); }

  InetHandle* Open(const std::string& path, uint32_t flags = INET_FLAG_RELOAD, const char16_t* headers = nullptr) {
    return InetOpenUrl(session, server.UrlU(path).c_str(), headers, flags);
  }

  testsrv::Server server{{.root = std::string(VIDRELLA_FIXTURES_DIR) + "/inet"}};
  InetHandle* session = nullptr;
};

TEST_F(InetTest, BodiesOfEverySizeArriveWhole) {
  server.RouteReply("/big", testsrv::Reply::Generated(10'000'000));
  server.RouteReply("/chunked", [] {
    testsrv::Reply r;
    // In chunked coding a chunk of length zero ends the body. The empty piece in the middle must
    // not do so, because the expected text still has "-last": 6 + 5000 + 5 = 5011 bytes.
    r.chunks = {"first-", std::string(5000, 'x'), "", "-last"};
    r.chunkDelayMs = 20;
    return r;
  }());
  struct Case {
    std::string path;
    std::string expected;
    uint32_t chunk;
  } cases[] = {
      {"/empty.txt", "", 1000},
      {"/thousand.bin", [] {
         std::ifstream in(std::string(VIDRELLA_FIXTURES_DIR) + "/inet/thousand.bin", std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(in), {});
       }(), 1000},
      {"/big", testsrv::PatternBytes(0, 10'000'000), 65536},
      {"/chunked", "first-" + std::string(5000, 'x') + "-last", 1000},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    InetHandle* r = Open(c.path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Query(r, INET_QUERY_STATUS_CODE), "200");
    Body b = ReadAll(r, c.chunk);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.data.size(), c.expected.size());
    EXPECT_TRUE(b.data == c.expected);
    // After the end, further reads keep answering "end" rather than failing.
    uint32_t n = 7;
    char x;
    EXPECT_EQ(InetReadFile(r, &x, 1, &n), 1);
    EXPECT_EQ(n, 0u);
    InetCloseHandle(r);
  }
}

TEST_F(InetTest, EarlyCloseUnderContentLengthIsAReadErrorAfterThePartialData) {
  testsrv::Reply reply = testsrv::Reply::Generated(50'000);
  // The headers announce 50,000 bytes, but the connection closes after 12,000. The open succeeds
  // because the headers came whole; the shortage shows up only in the reads, and without that
  // error a cut page would pass for a complete one.
  reply.closeAfterBytes = 12'000;
  server.RouteReply("/cut", reply);
  InetHandle* r = Open("/cut");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Query(r, INET_QUERY_CONTENT_LENGTH), "50000");
  Body b = ReadAll(r);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.data, testsrv::PatternBytes(0, 12'000));
  InetCloseHandle(r);
}

TEST_F(InetTest, OpenFailuresGiveNoHandle) {
  testsrv::RefusedPort refused;
  auto t0 = Clock::now();
  EXPECT_EQ(InetOpenUrl(session, txt::U(refused.Url("/x")).c_str(), nullptr, 0), nullptr);
  EXPECT_LT(MsSince(t0), testtime::Ms(5000));
  for (const char16_t* bad : {u"", u"ftp://127.0.0.1/x", u"file:///etc/passwd", u"no address", u"http://"})
    EXPECT_EQ(InetOpenUrl(session, bad, nullptr, 0), nullptr) << txt::N(bad);
  // Null and wrong-kind handles fail instead of crashing.
  uint32_t n = 0;
  char buf[4];
  EXPECT_EQ(InetOpenUrl(nullptr, u"http://127.0.0.1/", nullptr, 0), nullptr);
  EXPECT_EQ(InetReadFile(nullptr, buf, 4, &n), 0);
  // A session is a valid handle but has no body to read; likewise InetOpenRequest below wants the
  // handle from InetConnect, not the session itself.
  EXPECT_EQ(InetReadFile(session, buf, 4, &n), 0);
  EXPECT_EQ(InetConnect(nullptr, u"127.0.0.1", 80), nullptr);
  EXPECT_EQ(InetOpenRequest(session, u"GET", u"/", nullptr, 0), nullptr);
  EXPECT_EQ(InetCloseHandle(nullptr), 0);
  EXPECT_EQ(InetOpen(u"a", INET_ACCESS_PROXY, nullptr), nullptr);
}

TEST_F(InetTest, NoRedirectFlagReturnsTheRedirectWithItsLocation) {
  server.RouteReply("/moved", testsrv::Reply::Redirect("/page.html", 302));
  InetHandle* r = Open("/moved", INET_FLAG_RELOAD | INET_FLAG_NO_AUTO_REDIRECT);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Query(r, INET_QUERY_STATUS_CODE), "302");
  EXPECT_EQ(Query(r, INET_QUERY_LOCATION), "/page.html");
  std::string raw = Query(r, INET_QUERY_RAW_HEADERS_CRLF);
  EXPECT_EQ(raw.rfind("HTTP/1.1 302", 0), 0u) << raw;
  EXPECT_NE(raw.find("\r\nLocation: /page.html\r\n"), std::string::npos) << raw;
  // The raw block ends with the line end of the last header and the empty line after it. Even the
  // "<absent>" text has more than four characters, so substr stays in range.
  EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
  EXPECT_EQ(ReadAll(r).data, "moved");
  InetCloseHandle(r);

  // Without the flag the redirect is followed and only the final answer's headers remain.
  r = Open("/moved");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Query(r, INET_QUERY_STATUS_CODE), "200");
  EXPECT_EQ(Query(r, INET_QUERY_LOCATION), "<absent>");
  EXPECT_EQ(ReadAll(r).data, "<html><body>Hallo \xc3\xa4</body></html>\n");
  InetCloseHandle(r);

  // A redirect that points at itself is followed a bounded number of times, then fails.
  server.RouteReply("/loop", testsrv::Reply::Redirect("/loop", 302));
  server.ClearRequests();
  EXPECT_EQ(Open("/loop"), nullptr);
  EXPECT_LE(server.RequestCount("/loop"), 20u);
}

// Pages reach the reader as UTF-8 text whatever compression and declared character set the
// server sent them in.
TEST_F(InetTest, PagesArriveUncompressedAndInUtf8) {
  const std::string cafe = "Caf\xc3\xa9 cr\xc3\xa8me";  // in UTF-8
  const std::string latin = "Caf\xe9 cr\xe8me";          // the same in ISO-8859-1
  struct Case {
    const char* name;
    testsrv::Reply reply;
    std::string expected;
  };
  auto page = [](std::string body, std::string type, std::string compression = "") {
    testsrv::Reply r = testsrv::Reply::Text(std::move(body), std::move(type));
    r.compression = std::move(compression);
    return r;
  };
  // The body is left empty and the pieces carry the text, so a case can cut it anywhere. The meta
  // case cuts the tag itself after "<me"; the Shift_JIS case sends 93, then FA 96, then 7B, where
  // the characters are 93 FA and 96 7B, so the decoder must carry a lone first byte over to the
  // next piece.
  auto chunked = [](std::vector<std::string> chunks, std::string type) {
    testsrv::Reply r = testsrv::Reply::Text("", std::move(type));
    r.chunks = std::move(chunks);
    return r;
  };
  const std::string metaLatin = "<html><head><meta charset=\"iso-8859-1\"></head><body>";
  const std::string equivLatin =
      "<HTML><HEAD><META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=ISO-8859-1'></HEAD>";
  const std::string long1 = std::string(3000, 'x');
  // The cases fix which source of the character set wins: a charset in the header beats the meta
  // tag, a byte order mark beats it too, and with none of them the text counts as UTF-8. Text in
  // an unknown charset and pictures pass through byte for byte. In windows-1252, 81 has no
  // character and becomes U+FFFD. The picture strings need their explicit length of 5 because a
  // zero byte inside would otherwise end them.
  const Case cases[] = {
      {"gzip", page("<p>" + cafe + long1 + "</p>", "text/html", "gzip"), "<p>" + cafe + long1 + "</p>"},
      {"deflate", page(cafe, "text/html; charset=utf-8", "deflate"), cafe},
      {"header latin-1", page(latin, "text/html; charset=ISO-8859-1"), cafe},
      {"header quoted", page(latin, "text/html;charset=\"iso-8859-1\""), cafe},
      {"gzip and latin-1", page(latin + long1, "text/html; charset=latin1", "gzip"), cafe + long1},
      {"windows-1252 quotes and euro", page("\x93" "a\x94 \x80 \x81", "text/plain; charset=windows-1252"),
       "\xe2\x80\x9c" "a\xe2\x80\x9d \xe2\x82\xac \xef\xbf\xbd"},
      {"meta charset", page(metaLatin + latin, "text/html"), metaLatin + cafe},
      {"meta across pieces", chunked({"<html><head><me", "ta charset=iso-8859-1><title>Caf\xe9", " cr\xe8me"}, "text/html"),
       "<html><head><meta charset=iso-8859-1><title>" + cafe},
      {"meta http-equiv", page(equivLatin + latin, "text/html"), equivLatin + cafe},
      {"header beats meta", page(metaLatin + cafe, "text/html; charset=utf-8"), metaLatin + cafe},
      {"utf-8 by default", page("<p>" + cafe, "text/html"), "<p>" + cafe},
      {"byte order mark beats meta", page("\xef\xbb\xbf" + metaLatin + cafe, "text/html"), "\xef\xbb\xbf" + metaLatin + cafe},
      {"unknown charset as sent", page(latin, "text/html; charset=x-nothing-known"), latin},
      {"pictures untouched", page(std::string("\xff\xd8\xe9\x00\x93", 5), "image/jpeg"), std::string("\xff\xd8\xe9\x00\x93", 5)},
      {"multi-byte character cut between pieces", chunked({"\x93", "\xfa\x96", "\x7b"}, "text/plain; charset=shift_jis"),
       "\xe6\x97\xa5\xe6\x9c\xac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.RouteReply("/page", c.reply);
    InetHandle* r = Open("/page");
    ASSERT_NE(r, nullptr);
    const Body b = ReadAll(r, 7);  // small reads: characters cut between them stay whole
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.data, c.expected);
    // What the server counted is not what the reader gets: no length is promised then.
    if (!c.reply.compression.empty() || c.expected != c.reply.body) {
      // Decoding changes the length: the 10 Latin-1 bytes of "Café crème" become 12 in UTF-8, so
      // passing on the server's 10 would make a reader stop two bytes early. Cases sent in pieces
      // get here too, since their reply body is empty.
      EXPECT_EQ(Query(r, INET_QUERY_CONTENT_LENGTH), "<absent>");
    }
    InetCloseHandle(r);
  }
  EXPECT_NE(server.LastRequest().Header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(InetTest, BlanksAndNonAsciiInAddressesGoOutEscaped) {
  // A blank ends the address in an HTTP request line, so it has to travel as %20. The route is
  // registered under the plain bytes and echoes the decoded parameter, so the reply matches only
  // if path and query both come back unchanged.
  server.Route("/a b/\xc3\xbc", [](const testsrv::Request& q) { return testsrv::Reply::Text("q=" + q.Param("q")); });
  InetHandle* r = Open("/a b/\xc3\xbc?q=x y\xc3\xa4");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadAll(r).data, "q=x y\xc3\xa4");
  InetCloseHandle(r);
}

TEST_F(InetTest, HeaderQueriesTextNumberAndBufferSize) {
  InetHandle* r = Open("/thousand.bin");
  ASSERT_NE(r, nullptr);
  uint32_t v = 0, len = sizeof v;
  ASSERT_EQ(InetQueryInfo(r, INET_QUERY_CONTENT_LENGTH | INET_QUERY_FLAG_NUMBER, &v, &len), 1);
  EXPECT_EQ(v, 1000u);
  ASSERT_EQ(InetQueryInfo(r, INET_QUERY_STATUS_CODE | INET_QUERY_FLAG_NUMBER, &v, &len), 1);
  EXPECT_EQ(v, 200u);
  // Too small a buffer fails and tells the size needed (with the terminator).
  char16_t small[2];
  len = sizeof small;
  EXPECT_EQ(InetQueryInfo(r, INET_QUERY_CONTENT_LENGTH, small, &len), 0);
  // "1000" and its terminator are 5 units of 2 bytes, so 10 bytes are needed and the 4 offered are
  // too few. On success the length leaves the terminator out: 4 units, 8 bytes.
  EXPECT_EQ(len, 10u);
  char16_t fits[5];
  len = sizeof fits;
  ASSERT_EQ(InetQueryInfo(r, INET_QUERY_CONTENT_LENGTH, fits, &len), 1);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(std::u16string(fits), u"1000");
  InetCloseHandle(r);

  // A 404 opens (its page is readable); only the status tells.
  r = Open("/missing");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Query(r, INET_QUERY_STATUS_CODE), "404");
  InetCloseHandle(r);
}

TEST_F(InetTest, AgentAndExtraHeadersArriveAsSent) {
  InetHandle* r = Open("/page.html", INET_FLAG_RELOAD | INET_FLAG_PRAGMA_NOCACHE,
                       u"Content-type: application/x-www-form-urlencoded\r\nX-Extra: \u00e4\u00f6\r\n");
  ASSERT_NE(r, nullptr);
  InetCloseHandle(r);
  testsrv::Request got = server.LastRequest();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.Agent(), "Vidrella Test Agent/1.0");
  EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.Header("X-Extra"), "\xc3\xa4\xc3\xb6");
  EXPECT_EQ(got.Header("Pragma"), "no-cache");
  EXPECT_FALSE(got.HasHeader("Expect"));

  // A header text cannot smuggle a second request line or header through CR or LF.
  r = Open("/page.html", 0, u"X-A: 1\rX-B: 2\n\r\n");
  ASSERT_NE(r, nullptr);
  InetCloseHandle(r);
  got = server.LastRequest();
  // A lone CR and a lone LF both count as line ends, so the text is taken as two headers and X-A
  // holds just "1"; the empty line at the end adds nothing.
  EXPECT_EQ(got.Header("X-A"), "1");
  EXPECT_EQ(got.Header("X-B"), "2");
}

TEST_F(InetTest, PostOnAConnectionSendsVerbHeadersReferrerAndBody) {
  server.Route("/form", [](const testsrv::Request& q) { return testsrv::Reply::Text("got " + q.body); });
  InetHandle* c = InetConnect(session, u"127.0.0.1", server.Port());
  ASSERT_NE(c, nullptr);
  InetHandle* r = InetOpenRequest(c, u"POST", u"/form?x=1", u"http://ref.example/p", 0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(InetAddRequestHeaders(r, u"Content-type: text/plain\r\n"), 1);
  // A header of the same name replaces the earlier one.
  ASSERT_EQ(InetAddRequestHeaders(r, u"Content-type: application/x-www-form-urlencoded\r\n"), 1);
  std::string form = "a=1&b=%C3%A4&big=" + std::string(3000, 'z');
  // The length is passed along, so the body needs no terminator. The form has 17 + 3000 = 3017
  // bytes, and its %C3%A4 must arrive as written, neither decoded nor escaped again.
  ASSERT_EQ(InetSendRequest(r, nullptr, form.data(), static_cast<uint32_t>(form.size())), 1);
  EXPECT_EQ(ReadAll(r).data, "got " + form);
  InetCloseHandle(r);
  InetCloseHandle(c);
  testsrv::Request got = server.LastRequest();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.Param("x"), "1");
  EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.Header("Content-Type").find("text/plain"), std::string::npos);
  EXPECT_EQ(got.Header("Referer"), "http://ref.example/p");
  EXPECT_EQ(got.Agent(), "Vidrella Test Agent/1.0");
  EXPECT_EQ(got.body, form);

  // Sending to a refused port fails; the request then reads as failed.
  testsrv::RefusedPort refused;
  c = InetConnect(session, u"127.0.0.1", refused.Port());
  r = InetOpenRequest(c, u"GET", u"/", nullptr, 0);
  EXPECT_EQ(InetSendRequest(r, nullptr, nullptr, 0), 0);
  uint32_t n = 0;
  char buf[4];
  EXPECT_EQ(InetReadFile(r, buf, 4, &n), 0);
  InetCloseHandle(r);
  InetCloseHandle(c);
}

TEST_F(InetTest, TimeOutsAreHonoured) {
  testsrv::Reply late = testsrv::Reply::Text("late");
  late.delayMs = 60000;
  server.RouteReply("/late", late);
  testsrv::Reply stall = testsrv::Reply::Generated(20'000);
  stall.stallAfterBytes = 4000;
  stall.stallMs = 60000;
  server.RouteReply("/stall", stall);

  InetSetOption(session, INET_OPTION_RECEIVE_TIMEOUT, 400);
  auto t0 = Clock::now();
  EXPECT_EQ(Open("/late"), nullptr);
  // The lower bound shows that the open really waited instead of failing for another reason; it
  // lies 50 ms below the 400 set, to leave room for timer rounding.
  EXPECT_GE(MsSince(t0), 350);
  EXPECT_LT(MsSince(t0), testtime::Ms(5000));

  // A time-out set on the request governs its reads.
  InetSetOption(session, INET_OPTION_RECEIVE_TIMEOUT, 0);
  InetHandle* r = Open("/stall");
  ASSERT_NE(r, nullptr);
  // The session's value was set to 0 just before, so the 400 ms can only come from the request. It
  // is set after the open, when the headers are already in, and must still apply to the reads that
  // follow.
  ASSERT_EQ(InetSetOption(r, INET_OPTION_RECEIVE_TIMEOUT, 400), 1);
  t0 = Clock::now();
  Body b = ReadAll(r);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.data, testsrv::PatternBytes(0, 4000));
  EXPECT_LT(MsSince(t0), testtime::Ms(5000));
  InetCloseHandle(r);

  // A page that trickles in never waits out the receive time-out; the total bound ends it.
  testsrv::Reply trickle;
  // 400 pieces at 100 ms would take 40 seconds. Each gap is far below the 5000 ms receive
  // time-out, so only the total of 1000 ms can end the transfer, after a small part of the body.
  trickle.chunks.assign(400, "x");
  trickle.chunkDelayMs = 100;
  server.RouteReply("/trickle", trickle);
  r = Open("/trickle");
  ASSERT_NE(r, nullptr);
  InetSetOption(r, INET_OPTION_RECEIVE_TIMEOUT, 5000);
  ASSERT_EQ(InetSetOption(r, INET_OPTION_TOTAL_TIMEOUT, 1000), 1);
  b = ReadAll(r);
  EXPECT_FALSE(b.ok);
  EXPECT_LT(b.data.size(), 400u);
  InetCloseHandle(r);
}

TEST_F(InetTest, ResponseSizeCapIsAReadError) {
  server.RouteReply("/big", testsrv::Reply::Generated(300'000));
  InetHandle* r = Open("/big");
  ASSERT_NE(r, nullptr);
  InetSetOption(r, INET_OPTION_MAX_RESPONSE_BYTES, 100'000);
  Body b = ReadAll(r, 4096);
  EXPECT_FALSE(b.ok);
  EXPECT_LE(b.data.size(), 100'000u);
  // How much arrives before the error is left open, but what does arrive must be an unaltered
  // beginning of the body.
  EXPECT_EQ(b.data, testsrv::PatternBytes(0, b.data.size()));
  InetCloseHandle(r);
}

TEST_F(InetTest, DirectAndProxySessions) {
  InetHandle* direct = InetOpen(u"direct", INET_ACCESS_DIRECT, nullptr);
  InetHandle* r = InetOpenUrl(direct, server.UrlU("/page.html").c_str(), nullptr, 0);
  ASSERT_NE(r, nullptr);
  InetCloseHandle(r);
  EXPECT_EQ(server.LastRequest().Agent(), "direct");
  // A named proxy carries the request: here the test server plays the proxy.
  InetHandle* proxied = InetOpen(u"proxied", INET_ACCESS_PROXY, txt::U(server.HostPort()).c_str());
  server.ClearRequests();
  // Names under .invalid are reserved and do not resolve, so an answer can only have come by way
  // of the proxy. The Host header must still name the target, not the proxy.
  r = InetOpenUrl(proxied, u"http://portal.invalid/through-proxy", nullptr, 0);
  ASSERT_NE(r, nullptr);
  InetCloseHandle(r);
  EXPECT_EQ(server.LastRequest().Header("Host"), "portal.invalid");
  // The session can close before its requests: they keep what they need.
  r = InetOpenUrl(direct, server.UrlU("/thousand.bin").c_str(), nullptr, 0);
  ASSERT_NE(r, nullptr);
  InetCloseHandle(direct);
  EXPECT_EQ(ReadAll(r).data.size(), 1000u);
  InetCloseHandle(r);
  InetCloseHandle(proxied);
}

TEST(InetHttps, TrustedOnlyThroughTheTestSetting) {
  testsrv::Server tls({.root = std::string(VIDRELLA_FIXTURES_DIR) + "/inet", .tls = true});
  ASSERT_TRUE(tls.Running());
  InetHandle* s = InetOpen(u"tls agent", INET_ACCESS_DIRECT, nullptr);
  // A value left in the environment could make the first open succeed. The same session fails here
  // and succeeds after TrustCertificate, so the setting has to take effect at each open and not
  // once in InetOpen.
  unsetenv("VIDRELLA_TEST_CA_FILE");
  EXPECT_EQ(InetOpenUrl(s, tls.UrlU("/page.html").c_str(), nullptr, 0), nullptr);
  testsrv::TrustCertificate(tls);
  InetHandle* r = InetOpenUrl(s, tls.UrlU("/page.html").c_str(), nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadAll(r).data, "<html><body>Hallo \xc3\xa4</body></html>\n");
  InetCloseHandle(r);
  // The connection form with the secure flag.
  InetHandle* c = InetConnect(s, u"127.0.0.1", tls.Port());
  // InetConnect takes only a host and a port, so the flag alone chooses TLS. The referrer is null
  // here and travels as header text given to the send.
  r = InetOpenRequest(c, u"GET", u"/thousand.bin", nullptr, INET_FLAG_SECURE);
  ASSERT_EQ(InetSendRequest(r, u"Referer: https://x.example/\r\n", nullptr, 0), 1);
  EXPECT_EQ(ReadAll(r).data.size(), 1000u);
  EXPECT_EQ(tls.LastRequest().Header("Referer"), "https://x.example/");
  InetCloseHandle(r);
  InetCloseHandle(c);
  InetCloseHandle(s);
  unsetenv("VIDRELLA_TEST_CA_FILE");
}

TEST(InetHosts, ConfiguredValueOrBuiltInDefault) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/inet-hosts-XXXXXX";
  // mkdtemp replaces the XXXXXX in the string itself, so it needs writable storage, and the name
  // may be copied to dir only afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern;
  struct Remove {
    std::string path;
    // Runs also when an assertion leaves the test early. The error_code form reports a failed
    // removal there instead of throwing out of a destructor.
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } remove{dir};
  std::string file = dir + "/hosts-test.ini";
  {
    std::ofstream out(file, std::ios::binary);
    // A byte order mark, a comment, blanks around name and value, a capital letter and CRLF must
    // not disturb the lookup, and portal=wrong must not win although it comes first, because it
    // stands in another section.
    out << "\xEF\xBB\xBF; test hosts\r\n[Other]\r\nportal=wrong\r\n[Hosts]\r\n  Portal = 127.0.0.1:8080 \r\nempty=\r\n";
  }
  setenv("VIDRELLA_HOSTS", file.c_str(), 1);
  EXPECT_EQ(inet::Host("portal", u"www.real.example"), u"127.0.0.1:8080");
  EXPECT_EQ(inet::Host("PORTAL", u"www.real.example"), u"127.0.0.1:8080");
  EXPECT_EQ(inet::Host("empty", u"d.example"), u"d.example");
  EXPECT_EQ(inet::Host("other", u"o.example"), u"o.example");
  ASSERT_TRUE(testsrv::PointHosts(file, {{"search", "127.0.0.1:9"}}));
  EXPECT_EQ(inet::Host("search", u"s.example"), u"127.0.0.1:9");
  // PointHosts has replaced the file, and portal is gone from it; getting the default shows that
  // the lookup does not answer from the earlier contents.
  EXPECT_EQ(inet::Host("portal", u"www.real.example"), u"www.real.example");
  setenv("VIDRELLA_HOSTS", (dir + "/no-such-hosts.ini").c_str(), 1);
  EXPECT_EQ(inet::Host("search", u"s.example"), u"s.example");
  unsetenv("VIDRELLA_HOSTS");

  // Without the variable the file is "hosts.ini" in the program folder (the current one).
  std::string folder = dir + "/hosts-program-folder";
  mkdir(folder.c_str(), 0700);
  {
    std::ofstream out(folder + "/hosts.ini", std::ios::binary);
    out << "[Hosts]\nadfeed=http://127.0.0.1:1\n";
  }
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  EXPECT_EQ(inet::Host("adfeed", u"http://feed.example"), u"http://127.0.0.1:1");
  EXPECT_EQ(inet::Host("search", u"s.example"), u"s.example");
  // The current folder belongs to the whole process, so it must be put back for the tests that
  // follow. The last lookup also shows that the folder is judged at each call.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(inet::Host("adfeed", u"http://feed.example"), u"http://feed.example");
}

}  // namespace

namespace {

// The standalone server as other process tests start it.
TEST(TestServerProgram, ServesAFolderUntilTerminated) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::string program = testsrv::StandaloneProgramPath();
  std::string root = std::string(VIDRELLA_FIXTURES_DIR) + "/inet";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child's standard output becomes the pipe, through which it reports its port; port 0 lets
  // the system choose a free one. If exec fails, _exit ends the child at once, without running the
  // exit handlers of the test program it was forked from.
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(program.c_str(), program.c_str(), "--root", root.c_str(), "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  // If the parent kept the write end open, the reads below would never see the end of the pipe
  // when the child dies without printing.
  close(out[1]);
  struct Reaper {  // never leave the child behind, even when an assertion ends the test
    pid_t pid;
    int status = -1;
    void Stop() {
      // pid becomes 0 once the child is collected, so the destructor may call Stop again. Without
      // this check, kill with 0 would signal the whole process group of the test.
      if (pid <= 0) return;
      kill(pid, SIGTERM);
      int st = 0;
      // 500 turns of 10 ms give the program about 5 seconds to end by itself. After that it is
      // killed and status keeps its -1, which the last check of the test rejects.
      for (int i = 0; i < 500; ++i, usleep(10'000))
        if (waitpid(pid, &st, WNOHANG) == pid) {
          status = st;
          pid = 0;
          return;
        }
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      pid = 0;
    }
    ~Reaper() { Stop(); }
  } child{pid};
  // Filled one byte at a time up to the line end, the end of the pipe or 64 characters, so
  // unexpected output cannot grow it without limit.
  std::string first;
  char c;
  while (first.size() < 64 && read(out[0], &c, 1) == 1 && c != '\n') first += c;
  close(out[0]);
  ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
  int port = std::stoi(first.substr(5));
  InetHandle* s = InetOpen(u"p", INET_ACCESS_DIRECT, nullptr);
  InetHandle* r = InetOpenUrl(s, txt::U("http://127.0.0.1:" + std::to_string(port) + "/page.html").c_str(), nullptr, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ReadAll(r).data, "<html><body>Hallo \xc3\xa4</body></html>\n");
  InetCloseHandle(r);
  InetCloseHandle(s);
  child.Stop();
  // A program ended by the signal's default action would fail here: it must handle SIGTERM and
  // exit with 0.
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
}

}  // namespace
