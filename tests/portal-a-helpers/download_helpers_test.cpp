// Download helpers of the portal libraries against real local servers.
#include "plugins/portal-a/common/download_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/test_server.h"
#include "tests/support/test_time.h"

namespace {

using Clock = std::chrono::steady_clock;
using pa::Text;

// A block as the plug-ins start one: nothing allocated yet.
struct Block {
  // The used field starts at -1, so a block that no helper has touched differs from an empty
  // download, which sets it to 0.
  MemBlock b{nullptr, -1, 0};
  // Release goes through free, so whatever fills the pointer must come from malloc or its
  // relatives; a block that never got memory passes null, which free accepts.
  ~Block() { std::free(b.pointer); }
  // Only a positive count is taken as a length; the initial -1 would turn into a huge size_t.
  std::string Data() const { return b.used > 0 ? std::string(b.pointer, static_cast<size_t>(b.used)) : std::string(); }
  // Two zero bytes end the data so that it can also be read as UTF-16 text. The pointer must be
  // set and used must not be negative when this is called.
  bool ZerosAfter() const { return b.pointer[b.used] == 0 && b.pointer[b.used + 1] == 0; }
};

std::string Fixture(const char* name) {
  std::ifstream in(std::string(VIDRELLA_FIXTURES_DIR) + "/inet/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    session = InetOpen(u"helper agent", INET_ACCESS_DIRECT, nullptr);
  }
  void TearDown() override { InetCloseHandle(session); }
  testsrv::Server server{{.root = std::string(VIDRELLA_FIXTURES_DIR) + "/inet"}};
  // Null until SetUp has passed its server check: googletest still runs TearDown after a fatal
  // failure there, so the handle needs a defined value.
  InetHandle* session = nullptr;
};

TEST_F(DownloadHelpers, DownloadToMemoryFillsAndTerminatesTheBlock) {
  {
    Block k;
    EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/empty.txt"), &k.b), 0);
    EXPECT_EQ(k.b.used, 0);
    EXPECT_EQ(k.b.capacity, 1000);
    EXPECT_TRUE(k.ZerosAfter());
  }
  {
    Block k;
    EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/thousand.bin"), &k.b), 1000);
    EXPECT_EQ(k.Data(), Fixture("thousand.bin"));
    EXPECT_EQ(k.b.capacity, 2000);  // grown twice: 1,000, then 2,000 for the read that ends it
    EXPECT_TRUE(k.ZerosAfter());
    EXPECT_EQ(server.LastRequest().Agent(), "helper agent");
  }
  {
    // A block the caller allocated itself (not zeroed) grows, and what grew is zero.
    Block k;
    // The capacity leaves out the two terminator bytes, hence 12 allocated bytes are declared as
    // 10. The Q filling makes any byte that should have been zeroed visible.
    k.b.pointer = static_cast<char*>(std::malloc(12));
    std::memset(k.b.pointer, 'Q', 12);
    k.b.capacity = 10;
    server.RouteReply("/chunked", [] {
      testsrv::Reply r;
      r.chunks = {"abc", std::string(2500, 'd'), "e"};
      return r;
    }());
    EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/chunked"), &k.b), 2504);
    EXPECT_EQ(k.Data(), "abc" + std::string(2500, 'd') + "e");
    EXPECT_TRUE(k.ZerosAfter());
    // The last growth is measured from the bytes in use, not from the initial 10: 3 + 2,500 + 1 =
    // 2,504 received, plus 1,000 of room.
    EXPECT_EQ(k.b.capacity, 3504);
  }
}

TEST_F(DownloadHelpers, FailuresAreReportedInTheBlock) {
  // The reply is generated with 9,000 bytes but the connection closes after 2,500, so the failure
  // strikes in the middle of reading and not at opening.
  testsrv::Reply cut = testsrv::Reply::Generated(9000);
  cut.closeAfterBytes = 2500;
  server.RouteReply("/cut", cut);
  server.RouteReply("/big", testsrv::Reply::Generated(30'000));
  testsrv::RefusedPort refused;

  Block k;
  EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/cut"), &k.b), MEMBLOCK_READ_ERROR);
  // The error code has taken the place of the byte count in used, so Data() cannot give the length
  // here and the test names the 2,500 itself.
  EXPECT_EQ(std::string(k.b.pointer, 2500), testsrv::PatternBytes(0, 2500));  // what arrived stays

  Block r;
  // A leftover count must not survive a failed opening; 77 has to be replaced by the code.
  r.b.used = 77;
  EXPECT_EQ(pa::DownloadToMemory(session, txt::U(refused.Url("/x")), &r.b), MEMBLOCK_OPEN_FAILED);
  EXPECT_EQ(r.b.used, MEMBLOCK_OPEN_FAILED);

  // A block without memory gets some, even when its capacity field claims room.
  Block claims;
  claims.b.used = 0;
  claims.b.capacity = 5000;
  EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/thousand.bin"), &claims.b), 1000);
  EXPECT_EQ(claims.Data(), Fixture("thousand.bin"));
  EXPECT_TRUE(claims.ZerosAfter());

  // Without a session nothing happens at all.
  Block n;
  n.b.used = 5;
  EXPECT_EQ(pa::DownloadToMemory(nullptr, server.UrlU("/thousand.bin"), &n.b), 5);
  EXPECT_EQ(n.b.pointer, nullptr);
  EXPECT_EQ(pa::DownloadHeader(nullptr, server.UrlU("/thousand.bin"), INET_QUERY_CONTENT_LENGTH, 0), u"");

  // Every download is bounded in size.
  Block c;
  pa::DownloadSettings small;
  // The limit is a third of the 30,000 bytes served. Reaching it is reported with the same code as
  // a broken connection, and the first 10,000 bytes stay in the block.
  small.maxBytes = 10'000;
  small.pauseMs = 0;
  EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/big"), &c.b, small), MEMBLOCK_READ_ERROR);
  EXPECT_EQ(std::string(c.b.pointer, 10'000), testsrv::PatternBytes(0, 10'000));
}

TEST_F(DownloadHelpers, TimeOutsBoundEveryVariant) {
  testsrv::Reply stall = testsrv::Reply::Generated(5000);
  stall.stallAfterBytes = 1000;
  // The stall is far longer than both the 2 s time-outs and the elapsed-time limits checked below,
  // so finishing early shows that a time-out ended the wait and not the server.
  stall.stallMs = 60000;
  server.RouteReply("/stall", stall);

  // ravelo and belvix set their own time-out on the request.
  Block a;
  pa::DownloadSettings s = pa::SettingsFor(pa::Variant::Ravelo);
  EXPECT_EQ(s.timeoutMs, pa::kPageTimeoutMs);
  // Long enough for the connection on a busy machine: the time-out must strike in the stalled
  // reading, which a failed opening would not show.
  s.timeoutMs = 2000;
  auto t0 = Clock::now();
  EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/stall"), &a.b, s), MEMBLOCK_READ_ERROR);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(testtime::Ms(10000)));

  // kaptero sets none: the session's time-out still bounds the wait.
  Block b;
  // Set only after the first download, so that one had to rely on its own time-out, and before the
  // second, which has no other.
  InetSetOption(session, INET_OPTION_RECEIVE_TIMEOUT, 2000);
  t0 = Clock::now();
  EXPECT_EQ(pa::DownloadToMemory(session, server.UrlU("/stall"), &b.b, pa::SettingsFor(pa::Variant::Kaptero)),
            MEMBLOCK_READ_ERROR);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(testtime::Ms(10000)));
  // The bytes sent before the stall are there, which also proves that the connection was opened
  // and the time-out struck while reading.
  EXPECT_EQ(std::string(b.b.pointer, 1000), testsrv::PatternBytes(0, 1000));
}

TEST_F(DownloadHelpers, DownloadHeaderGivesRawLinesOrOneValue) {
  // The expectations below are about the 301 answer itself; following the redirect would lose its
  // status line and its Location.
  server.RouteReply("/moved", testsrv::Reply::Redirect("http://127.0.0.1:9/elsewhere", 301));
  Text raw = pa::DownloadHeader(session, server.UrlU("/moved"), INET_QUERY_RAW_HEADERS_CRLF, 0x200000);
  EXPECT_TRUE(txt::StartsWith(raw, u"HTTP/1.1 301")) << txt::N(raw);
  EXPECT_GT(txt::FindString(raw, u"\r\nLocation: http://127.0.0.1:9/elsewhere\r\n"), 0) << txt::N(raw);
  EXPECT_EQ(pa::DownloadHeader(session, server.UrlU("/thousand.bin"), INET_QUERY_CONTENT_LENGTH, 0), u"1000");
  EXPECT_EQ(pa::DownloadHeader(session, server.UrlU("/moved"), INET_QUERY_LOCATION, 0x200000),
            u"http://127.0.0.1:9/elsewhere");
  testsrv::RefusedPort refused;
  EXPECT_EQ(pa::DownloadHeader(session, txt::U(refused.Url()), INET_QUERY_RAW_HEADERS_CRLF, 0), u"");

  // At most 2,048 characters of a long header block.
  testsrv::Reply many = testsrv::Reply::Text("x");
  // Each header takes at least 50 characters, 10 for the name and 40 for the value, so the block
  // exceeds 5,000 and must be cut to reach exactly 2,048.
  for (int i = 0; i < 100; ++i) many.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(40, 'f'));
  server.RouteReply("/many", many);
  EXPECT_EQ(pa::DownloadHeader(session, server.UrlU("/many"), INET_QUERY_RAW_HEADERS_CRLF, 0).size(), 2048u);
}

TEST(DownloadHelpersHttps, HeaderDownloadSendsRefererAndReadsToContentLength) {
  testsrv::Server tls({.tls = true});
  ASSERT_TRUE(tls.Running());
  testsrv::TrustCertificate(tls);
  InetHandle* session = InetOpen(u"tls agent", INET_ACCESS_DIRECT, nullptr);
  tls.RouteReply("/info", testsrv::Reply::Text("{\"stream\":1}", "application/json"));
  testsrv::Reply cut = testsrv::Reply::Generated(4000);
  cut.closeAfterBytes = 1500;
  tls.RouteReply("/cut", cut);
  Text host = txt::U(tls.HostPort());

  Block k;
  // Success returns 0 here, not the byte count as DownloadToMemory does; callers find the length
  // or the failure code in the block's used field.
  EXPECT_EQ(pa::DownloadToMemoryHeader(session, host, u"/info?vid=1", &k.b, u"http://page.example/v\r\nX-Evil: 1"), 0);
  EXPECT_EQ(k.Data(), "{\"stream\":1}");
  EXPECT_TRUE(k.ZerosAfter());
  testsrv::Request got = tls.LastRequest();
  EXPECT_EQ(got.Param("vid"), "1");
  // CR and LF are removed without a replacement, so the rest of the text joins the Referer value.
  // Left in, they would end the line and start a second header.
  EXPECT_EQ(got.Header("Referer"), "http://page.example/vX-Evil: 1");
  EXPECT_FALSE(got.HasHeader("X-Evil"));
  EXPECT_EQ(got.Header("Content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.Agent(), "tls agent");

  // Closed early under its Content-Length: a read error, with the partial data kept.
  Block c;
  pa::DownloadToMemoryHeader(session, host, u"/cut", &c.b, u"r");
  EXPECT_EQ(c.b.used, MEMBLOCK_READ_ERROR);
  EXPECT_EQ(std::string(c.b.pointer, 1500), testsrv::PatternBytes(0, 1500));

  testsrv::RefusedPort refused;
  Block r;
  pa::DownloadToMemoryHeader(session, txt::U("127.0.0.1:" + std::to_string(refused.Port())), u"/", &r.b, u"r");
  EXPECT_EQ(r.b.used, MEMBLOCK_OPEN_FAILED);
  Block n;
  EXPECT_EQ(pa::DownloadToMemoryHeader(nullptr, host, u"/info", &n.b, u"r"), 0);
  // Without a session the block is left alone: used keeps its starting value although the call
  // returned 0.
  EXPECT_EQ(n.b.used, -1);
  InetCloseHandle(session);
  // The environment belongs to the whole process, so a variable left set would reach the tests
  // that run after this one.
  unsetenv("VIDRELLA_TEST_CA_FILE");
}

TEST_F(DownloadHelpers, PostSendsSingleByteFormData) {
  // The handler echoes the body, so one download checks both the bytes sent and the bytes stored.
  server.Route("/login", [](const testsrv::Request& q) { return testsrv::Reply::Text("ok:" + q.body); });
  Block k;
  EXPECT_EQ(pa::DownloadToMemoryPOST(session, txt::U(server.HostPort()), u"/login", &k.b, u"user=j\u00fcrgen&pw=\u20ac1"),
            0);
  // In Windows-1252 the u-umlaut is the single byte FC and the euro sign is 80. The literal is
  // split before the 1 because a hexadecimal escape would otherwise swallow that digit too.
  EXPECT_EQ(k.Data(), "ok:user=j\xfcrgen&pw=\x80" "1");
  testsrv::Request got = server.LastRequest();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.body, "user=j\xfcrgen&pw=\x80" "1");
  EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");

  // A block with room to spare is filled in place, and nothing is written after the answer.
  Block reused;
  reused.b.pointer = static_cast<char*>(std::malloc(2002));
  std::memset(reused.b.pointer, 'Q', 2002);
  reused.b.capacity = 2000;
  // The 1,500 is a count left from earlier use; the new answer must start at offset 0 and replace
  // it, not be appended.
  reused.b.used = 1500;
  pa::DownloadToMemoryPOST(session, txt::U(server.HostPort()), u"/login", &reused.b, u"a=1");
  EXPECT_EQ(reused.Data(), "ok:a=1");
  EXPECT_EQ(reused.b.capacity, 2000);
  // The answer "ok:a=1" fills offsets 0 to 5, so offset 6 is the first byte behind it. It keeps
  // its Q: a reused block gets no terminator from this helper, and its text must be read by the
  // used count.
  EXPECT_EQ(reused.b.pointer[6], 'Q');

  testsrv::RefusedPort refused;
  Block r;
  pa::DownloadToMemoryPOST(session, txt::U("127.0.0.1:" + std::to_string(refused.Port())), u"/login", &r.b, u"a=1");
  EXPECT_EQ(r.b.used, MEMBLOCK_OPEN_FAILED);
}

TEST(DownloadHelpersMemory, AllocateMemorySaveIsZeroFilled) {
  auto* p = static_cast<unsigned char*>(pa::AllocateMemorySave(5002));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 5002; ++i) ASSERT_EQ(p[i], 0);
  std::free(p);
  // A negative size is answered with null; converted to size_t, -1 would ask for the largest
  // possible block.
  EXPECT_EQ(pa::AllocateMemorySave(-1), nullptr);
}

}  // namespace
