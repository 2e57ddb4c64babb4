// The program's own downloads against real local servers.
#include "vidrella2/core/http_fetch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/test_server.h"

namespace {

// Owns the buffer a download fills and frees it at scope end; freeing the null pointer it starts
// with is harmless.
struct Block {
  MemBlock b{nullptr, 0, 0};
  ~Block() { std::free(b.pointer); }
  // Needs a buffer and a count of zero or more. After a failure `used` holds an error code
  // instead, so those tests read the pointer with a length of their own.
  std::string Data() const { return std::string(b.pointer, static_cast<size_t>(b.used)); }
  // Two zero bytes, enough to end UTF-16 text as well. It reads up to index used + 1, so the
  // capacity must be at least used + 2.
  bool ZerosAfter() const { return b.pointer[b.used] == 0 && b.pointer[b.used + 1] == 0; }
};

// Each test gets its own server and session, so routes set in one don't reach the next.
class HttpFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running());
    session = InetOpen(u"Mozilla/4.0 (browser test)", INET_ACCESS_DIRECT, nullptr);
    v2::SetBrowserSession(session);
  }
  void TearDown() override {
    // The shared session is cleared before its handle is closed, so nothing is left pointing at a
    // closed one. The fixture's own copy lets this work even after a test has set the shared one
    // to null.
    v2::SetBrowserSession(nullptr);
    InetCloseHandle(session);
  }
  testsrv::Server server{{.root = std::string(VIDRELLA_FIXTURES_DIR) + "/inet"}};
  InetHandle* session = nullptr;
};

TEST_F(HttpFetch, BodiesArriveWithATerminatingZero) {
  server.RouteReply("/big", testsrv::Reply::Generated(10'000'000));
  Block e;
  v2::DownloadUrlToMemory(server.UrlU("/empty.txt"), &e.b, 0, 0);
  // An empty body still gets a buffer, since the check for the zeros reads through the pointer.
  EXPECT_EQ(e.b.used, 0);
  EXPECT_TRUE(e.ZerosAfter());
  testsrv::Request got = server.LastRequest();
  EXPECT_EQ(got.Agent(), "Mozilla/4.0 (browser test)");
  EXPECT_EQ(got.Header("Content-type"), "application/x-www-form-urlencoded");

  Block big;
  v2::DownloadUrlToMemory(server.UrlU("/big"), &big.b, 0, 0);
  ASSERT_EQ(big.b.used, 10'000'000);
  // A plain truth check, because a failed EXPECT_EQ would print both 10 MB strings.
  EXPECT_TRUE(big.Data() == testsrv::PatternBytes(0, 10'000'000));
  EXPECT_TRUE(big.ZerosAfter());
  EXPECT_EQ(big.b.capacity, 10'002'000);

  Block small;
  v2::DownloadUrlToMemory(server.UrlU("/page.html"), &small.b, 0, 1);
  // Building the string from the bare pointer relies on the terminating zero. The two bytes of the
  // umlaut must arrive unconverted.
  EXPECT_EQ(std::string(small.b.pointer), "<html><body>Hallo \xc3\xa4</body></html>\n");
}

TEST_F(HttpFetch, FailuresAndMissingSession) {
  testsrv::Reply cut = testsrv::Reply::Generated(7000);
  // The server breaks off after 3,000 of the 7,000 bytes; what came before the break must still be
  // in the buffer.
  cut.closeAfterBytes = 3000;
  server.RouteReply("/cut", cut);
  Block c;
  v2::DownloadUrlToMemory(server.UrlU("/cut"), &c.b, 0, 0);
  EXPECT_EQ(c.b.used, MEMBLOCK_READ_ERROR);
  EXPECT_EQ(std::string(c.b.pointer, 3000), testsrv::PatternBytes(0, 3000));

  // An address that does not open leaves the buffer as it was, without a zero.
  testsrv::RefusedPort refused;
  Block r;
  ASSERT_TRUE(MemBlockGrow(&r.b, 10));
  std::memcpy(r.b.pointer, "abcdefghij", 10);
  // With used at 3, a terminating zero would land on the "d", so finding all ten letters intact
  // shows that none was written.
  r.b.used = 3;
  v2::DownloadUrlToMemory(txt::U(refused.Url("/x")), &r.b, 0, 0);
  EXPECT_EQ(r.b.used, MEMBLOCK_OPEN_FAILED);
  EXPECT_EQ(std::string(r.b.pointer, 10), "abcdefghij");

  // An error answer counts as not opened, whatever body it carries.
  for (int status : {404, 500}) {
    testsrv::Reply placeholder = testsrv::Reply::Text("GIF89a placeholder", "image/gif");
    placeholder.status = status;
    server.RouteReply("/missing.gif", placeholder);
    Block p;
    v2::DownloadUrlToMemory(server.UrlU("/missing.gif"), &p.b, 0, 0);
    EXPECT_EQ(p.b.used, MEMBLOCK_OPEN_FAILED) << status;
  }

  // Without a session the block keeps its data and only gains the zero after it.
  v2::SetBrowserSession(nullptr);
  Block n;
  ASSERT_TRUE(MemBlockGrow(&n.b, 3));
  std::memcpy(n.b.pointer, "xyz", 3);
  n.b.used = 3;
  v2::DownloadUrlToMemory(server.UrlU("/page.html"), &n.b, 0, 0);
  EXPECT_EQ(n.b.used, 3);
  // Three bytes of data plus the two zeros: the block grows by just what the terminator needs.
  EXPECT_EQ(n.b.capacity, 5);
  EXPECT_EQ(std::string(n.b.pointer), "xyz");

  // A block without memory gets room for the zero, whatever its capacity field says.
  Block m;
  m.b.capacity = 1000;
  v2::DownloadUrlToMemory(server.UrlU("/page.html"), &m.b, 0, 0);
  ASSERT_NE(m.b.pointer, nullptr);
  EXPECT_EQ(m.b.used, 0);
  EXPECT_TRUE(m.ZerosAfter());
}

TEST_F(HttpFetch, PageDownloadThreadHandsThePictureOver) {
  std::atomic<int> changed{0};
  v2::PreviewDownload item;
  item.url = server.UrlU("/thousand.bin");
  item.ownerChanged = &changed;
  // Non-zero beforehand, so that the zero sum at the end shows the thread cleared them.
  item.work[0] = item.work[1] = item.work[2] = 7;
  item.block.pointer = static_cast<char*>(std::malloc(50));  // left from an earlier download
  // Counts the thread about to start; the thread takes itself off again, which the zero below
  // confirms.
  v2::RunningPreviewDownloads() = 1;
  std::thread t(v2::PageDownloadThread, &item);
  // The thread works on this test's local variables, so it must have ended before they are read or
  // go out of scope.
  t.join();
  EXPECT_EQ(item.imageState.load(), -2);
  EXPECT_EQ(item.block.used, 1000);
  EXPECT_EQ(item.block.capacity, 3000);  // 1,000, then 2,000-byte steps
  EXPECT_EQ(changed.load(), 1);
  EXPECT_EQ(item.runningDownloads.load(), 0);
  EXPECT_EQ(v2::RunningPreviewDownloads().load(), 0);
  EXPECT_EQ(item.work[0] + item.work[1] + item.work[2], 0);
  std::free(item.block.pointer);

  // Without a session the picture is empty: used 0 and the zero character.
  v2::SetBrowserSession(nullptr);
  v2::PreviewDownload none;
  none.url = server.UrlU("/thousand.bin");
  // Called directly, on the test's own thread.
  v2::PageDownloadThread(&none);
  EXPECT_EQ(none.block.used, 0);
  EXPECT_EQ(none.block.capacity, 1000);
  EXPECT_EQ(none.block.pointer[0], 0);
  std::free(none.block.pointer);
}

// The percent sign must be replaced before the others: "/" becomes "%2F", and a later pass over
// "%" would turn that into "%252F".
TEST(UrlEncode, FixedReplacementList) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"50% a", u"50%25 a"},                // blank unchanged
      {u"%41", u"%2541"},                    // already encoded input is encoded again
      {u"http://a.b/c?d=e&f@g+h", u"http%3A%2F%2Fa.b%2Fc%3Fd%3De%26f%40g%2Bh"},
      {u"\u00e4#~", u"\u00e4#~"},
      {u"", u""},
  };
  for (auto& c : cases) EXPECT_EQ(v2::UrlEncode(c.in), c.out) << txt::N(c.in);
}

}  // namespace
