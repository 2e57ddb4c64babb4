// The exports of torvex.so with real processes: a fake extractor in a temporary program
// folder, a temporary data folder, and other processes asking at the same time.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "plugins/torvex/extractor_json.h"
#include "plugins/torvex/extractor_run.h"
#include "plugins/torvex/torvex.h"
#include "tests/support/test_server.h"
#include "tests/torvex/torvex_expected.h"
#include "tests/support/test_time.h"

// Start hands this to posix_spawn, so a child gets the variables as they are at that moment.
extern char** environ;

namespace fs = std::filesystem;
using txt::Text;

namespace {

// What the tests share: the temporary folders and the two exports of the loaded library.
// TorvexWorld fills it once, before the first test.
struct World {
  fs::path root, program, data;
  void* lib = nullptr;
  GetStreamsFn streams = nullptr;
  GetStreamInfoFn info = nullptr;
};
World g;

// The library is loaded after the change to the temporary program folder, so the stage folder has
// to be an absolute path.
const char* kLibrary = VIDRELLA_STAGE_DIR "/plugins/torvex.so";

class TorvexWorld : public ::testing::Environment {
 public:
  // The order matters. The fake extractor, the data folder and the working folder are in place
  // before dlopen, so the library cannot see the user's own data folder at any point. It finds
  // plugins/extract through the working folder, the one thing that ties it to g.program.
  void SetUp() override {
    char pattern[] = "/tmp/torvex-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    g.root = pattern;
    g.program = g.root / "program";
    g.data = g.root / "data";
    fs::create_directories(g.program / "plugins");
    fs::create_directories(g.data);
    fs::copy_file(FixturePath("fake-extract.sh"), g.program / "plugins" / "extract");
    // The fake is started as a program, so the copy needs its execute bit.
    fs::permissions(g.program / "plugins" / "extract", fs::perms::owner_all);
    ::setenv("XDG_DATA_HOME", g.data.c_str(), 1);
    ASSERT_EQ(::chdir(g.program.c_str()), 0);
    g.lib = ::dlopen(kLibrary, RTLD_NOW);
    ASSERT_NE(g.lib, nullptr) << ::dlerror();
    g.streams = reinterpret_cast<GetStreamsFn>(::dlsym(g.lib, "GetStreams"));
    g.info = reinterpret_cast<GetStreamInfoFn>(::dlsym(g.lib, "GetStreamInfo"));
    ASSERT_TRUE(g.streams && g.info);
  }
  // Leaves the program folder before deleting it. With an error code, remove_all reports a failure
  // there instead of throwing out of the tear-down.
  void TearDown() override {
    ::chdir("/");
    std::error_code ec;
    fs::remove_all(g.root, ec);
  }
};
// Being initialised at namespace scope, this registers the environment before main starts the
// tests. GoogleTest owns the object and deletes it.
const auto* const kWorld = ::testing::AddGlobalTestEnvironment(new TorvexWorld);

// SetUp clears these before each test, so that a limit or an answer set by one test does not reach
// the next. A variable that is not in the list has to be cleared by the test that sets it.
const char* kFakeVars[] = {"FAKE_EXTRACT_ARGS", "FAKE_EXTRACT_PID", "FAKE_EXTRACT_COUNT", "FAKE_EXTRACT_FD",
                           "FAKE_EXTRACT_SLEEP", "FAKE_EXTRACT_STDERR", "FAKE_EXTRACT_JSON",
                           "VIDRELLA_EXTRACT_TIMEOUT_MS", "FAKE_YTDLP_PID"};

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kFakeVars) ::unsetenv(v);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string(info->name());
    // The counter file carries the test's name, so the runs of one test are not counted in
    // another.
    counter_ = (g.root / (name_ + ".count")).string();
    ::setenv("FAKE_EXTRACT_COUNT", counter_.c_str(), 1);
  }
  // The test's name in the address also gives each test its own cache entries. The tests run in
  // one process and share a cache folder, so a common address could be answered from an earlier
  // test.
  std::string Url(const std::string& tail = "") { return "https://video.example/" + name_ + "/" + tail; }
  // Counts the lines of the counter file, one for each run of the fake extractor. Before the first
  // run there is no file, which reads as 0.
  int Runs() {
    std::ifstream in(counter_);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  static void Answer(const std::string& fixture) { ::setenv("FAKE_EXTRACT_JSON", FixturePath(fixture).c_str(), 1); }
  std::string name_, counter_;
};

// The buffer carries the request in and the reply out: " extended ", ten characters with its
// spaces, asks for the longer form, and an empty buffer for the plain one. The rest of the buffer
// is zero and so ends the request.
Text Streams(const std::string& url, bool extended = false) {
  char16_t buffer[2501] = {};
  if (extended) std::char_traits<char16_t>::copy(buffer, u" extended ", 10);
  EXPECT_EQ(g.streams(txt::FromUtf8(url).c_str(), u"x", u"y", buffer), 0);
  return buffer;
}

Text StreamInfo(const std::string& url) {
  char16_t buffer[2501];
  // Filled with '?' and no closing zero, so a reply that fails to end itself shows up as trailing
  // garbage.
  std::fill(std::begin(buffer), std::end(buffer), u'?');
  EXPECT_EQ(g.info(txt::FromUtf8(url).c_str(), u"x", buffer), 0);
  return buffer;
}

// Rebuilds the path the library uses below XDG_DATA_HOME. The file name comes from the library's
// own AddressKey, so the tests do not depend on how the key is made.
fs::path CacheFile(const std::string& url) {
  return g.data / "Tessaro" / "Tessaro Vidrella HD 2" / "Extract" / txt::N(torvex::AddressKey(txt::FromUtf8(url)));
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// "" where the file cannot be read: a process of /proc that ends while its file is read fails
// the read, which the stream throws.
std::string ReadBytes(const fs::path& p) {
  try {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// A child process with its output in files, so that nothing can block on a full pipe.
struct Child {
  pid_t pid = -1;
  fs::path out, err;
  // Collects the exit code and reaps the child, so it may be called once per child. A child ended
  // by a signal gives -1, which keeps a crash from passing as exit code 0.
  int Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Starts args[0], which must be a path because posix_spawn does not search PATH. The argument
// pointers lead into args, which outlives the call. The child has its own copy of the environment
// once this returns, so a test may then put its variables back at once.
Child Start(const std::vector<std::string>& args, const std::string& tag) {
  Child c;
  c.out = g.root / (tag + ".out");
  c.err = g.root / (tag + ".err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  EXPECT_EQ(::posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// Asks through a separate process that loads the library itself. Tests use it where what the
// library remembers within a process matters, or where two processes have to compete.
Child Probe(const std::string& mode, const std::string& url, const std::string& tag) {
  return Start({VIDRELLA_TEST_BIN_DIR "/torvex_probe", kLibrary, g.program.string(), mode, url}, tag);
}

// Processes of the group that are not zombies, from /proc/<pid>/stat: "pid (name) S ppid pgrp ...".
int LivingGroupMembers(pid_t group) {
  int n = 0;
  std::error_code ec;
  // Processes come and go during the walk, so both opening and stepping report errors through ec,
  // and an error ends the loop instead of throwing.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadBytes(it->path() / "stat");
    // A process name may itself contain spaces and brackets, so the fields are counted from the
    // last ')'. In "12 (a) b) S 1 12" that leaves S, 1 and 12.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group && state != 'Z')
      ++n;
  }
  return n;
}

}  // namespace

TEST_F(Extraction, ExactRepliesAndOneRunPerAnswer) {
  int row = 0;
  for (const auto& c : ExpectedReplies()) {
    if (c.needsResolver) continue;
    SCOPED_TRACE(c.name);
    ::unsetenv("FAKE_EXTRACT_JSON");
    ::unsetenv("FAKE_EXTRACT_STDERR");
    // Both variables were cleared just above, so a row without a fixture really gets no answer
    // rather than that of the row before.
    if (*c.fixture) ::setenv(c.onErrorOutput ? "FAKE_EXTRACT_STDERR" : "FAKE_EXTRACT_JSON", FixturePath(c.fixture).c_str(), 1);
    const int before = Runs();
    // Each row gets a new address, or the cached answer of an earlier row would come back. Of the
    // three calls below, the first fills the cache for the other two; without an answer all three
    // run the extractor.
    const std::string url = Url(std::to_string(row++));
    EXPECT_EQ(Streams(url), c.plain);
    EXPECT_EQ(Streams(url, true), c.extended);
    EXPECT_EQ(StreamInfo(url), c.info);
    // Any answer is cached; no answer at all is asked for again.
    EXPECT_EQ(Runs() - before, *c.fixture ? 1 : 3);
  }
}

TEST_F(Extraction, EmptyAddressRunsNothing) {
  Answer("qualities.json");
  EXPECT_EQ(Streams(""), u"\n\ntrue");
  EXPECT_EQ(Streams("", true), u"extended\u0001\n\ntrue");
  // Spaces and line ends are taken off first, so this address counts as empty too.
  EXPECT_EQ(Streams(" \n\n  "), u"\n\ntrue");
  char16_t buffer[2501] = {};
  EXPECT_EQ(g.streams(nullptr, nullptr, nullptr, buffer), 0);
  EXPECT_EQ(Text(buffer), u"\n\ntrue");
  // Without a buffer there is nowhere to put a reply, so even a proper address must not start the
  // extractor.
  EXPECT_EQ(g.streams(u"https://x/", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(StreamInfo(""), Info(u"", u""));
  EXPECT_EQ(Runs(), 0);
}

TEST_F(Extraction, CacheEntriesAreSharedByLetterCaseAndExpire) {
  Answer("qualities.json");
  const std::string url = Url("Watch?v=AbC");
  const Text qualities = ExpectedReplies()[0].plain;
  EXPECT_EQ(Streams(url), qualities);
  ASSERT_TRUE(fs::exists(CacheFile(url)));
  // The key ignores letter case, so the upper-case address below finds the entry written for the
  // mixed-case one.
  EXPECT_EQ(CacheFile(url), CacheFile(txt::N(txt::UCase(txt::FromUtf8(url)))));
  EXPECT_EQ(Streams(txt::N(txt::UCase(txt::FromUtf8(url)))), qualities);
  EXPECT_EQ(Runs(), 1);

  // What the cache holds is what is answered, while it is fresh.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  // An answer the fake does not give now, so each reply shows whether it came from the cache or
  // from a new run.
  const Text other = LoadAnswer(ExpectedReplies()[1]);
  WriteBytes(CacheFile(url), torvex::EncodeCacheFile(now - 10, other));
  EXPECT_EQ(Streams(url), ExpectedReplies()[1].plain);
  EXPECT_EQ(Runs(), 1);

  // One second past the lifetime is too old. A stamp an hour ahead, as after a clock set back,
  // must not count as fresh either, or the entry would live too long. Each costs one run: 1 + 2 =
  // 3.
  for (int64_t stamp : {now - torvex::kCacheSeconds - 1, now + 3600}) {
    WriteBytes(CacheFile(url), torvex::EncodeCacheFile(stamp, other));
    EXPECT_EQ(Streams(url), qualities) << stamp;
  }
  EXPECT_EQ(Runs(), 3);
  auto entry = torvex::DecodeCacheFile(ReadBytes(CacheFile(url)));
  ASSERT_TRUE(entry);
  EXPECT_LE(std::abs(entry->stamp - now), 60);
}

TEST_F(Extraction, DamagedCacheFilesAreExtractedAgain) {
  Answer("manifests_only.json");
  const Text expected = ExpectedReplies()[1].extended;
  const std::string url = Url();
  EXPECT_EQ(Streams(url, true), expected);
  const std::string good = ReadBytes(CacheFile(url));
  ASSERT_GT(good.size(), 8u);
  std::string longer = good, shorter = good;
  // Changes the first byte alone, up and down by 2, so these two files keep their size and must be
  // refused for what their start says.
  longer[0] = char(longer[0] + 2);
  shorter[0] = char(shorter[0] - 2);
  const std::string damaged[] = {good.substr(0, good.size() / 2), good.substr(0, 3), std::string(good.size(), '\x5a'),
                                 longer, shorter, std::string("\xff\xff\xff\x7f", 4) + good.substr(4), ""};
  // The first extraction was run 1; each of the seven damaged files then adds one, up to 8.
  int runs = 1;
  for (const auto& d : damaged) {
    WriteBytes(CacheFile(url), d);
    EXPECT_EQ(Streams(url, true), expected) << d.size();
    EXPECT_EQ(Runs(), ++runs);
    EXPECT_TRUE(torvex::DecodeCacheFile(ReadBytes(CacheFile(url))));  // written anew
  }
}

TEST_F(Extraction, TwoProcessesRunTheExtractorOnce) {
  Answer("qualities.json");
  ::setenv("FAKE_EXTRACT_SLEEP", "1.5", 1);
  const std::string url = Url("same");
  Child a = Probe("streams", url, "probe-a");
  // Another letter case and the other form, but the same cache key. The fake's sleep of 1.5 s
  // keeps the first run going while this process asks, so it has to wait for that answer. The
  // cache holds the extractor's answer rather than a finished reply, so both forms can be made
  // from it.
  Child b = Probe("extended", txt::N(txt::UCase(txt::FromUtf8(url))), "probe-b");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(txt::FromUtf8(ReadBytes(a.out)), ExpectedReplies()[0].plain);
  EXPECT_EQ(txt::FromUtf8(ReadBytes(b.out)), ExpectedReplies()[0].extended);
  EXPECT_EQ(Runs(), 1);
  // Neither left its lock file behind.
  for (const auto& e : fs::directory_iterator(CacheFile(url).parent_path()))
    EXPECT_NE(e.path().extension(), ".lock") << e.path();
}

TEST_F(Extraction, TwoThreadsRunTheExtractorOnce) {
  Answer("no_width.json");
  ::setenv("FAKE_EXTRACT_SLEEP", "1", 1);
  Text first, second;
  // The same race inside one process. The variables are set before the threads start, because
  // changing the environment while another thread reads it is not allowed.
  std::thread a([&] { first = Streams(Url()); });
  std::thread b([&] { second = Streams(Url(), true); });
  a.join();
  b.join();
  EXPECT_EQ(first, ExpectedReplies()[2].plain);
  EXPECT_EQ(second, ExpectedReplies()[2].extended);
  EXPECT_EQ(Runs(), 1);
}

TEST_F(Extraction, ExtractionEndsWhenTheHostReapsChildrenItself) {
  // A host that ignores SIGCHLD gets its children reaped by the kernel; the end of the run
  // must still be seen (with the limit far away, a missed end would give no answer).
  Answer("qualities.json");
  ::setenv("VIDRELLA_EXTRACT_TIMEOUT_MS", "20000", 1);
  // The old handling returns before the checks: while SIGCHLD is ignored, waitpid cannot deliver
  // an exit code, and later tests need one in Child::Wait.
  auto old = ::signal(SIGCHLD, SIG_IGN);
  const Text reply = Streams(Url());
  ::signal(SIGCHLD, old);
  EXPECT_EQ(reply, ExpectedReplies()[0].plain);
  EXPECT_EQ(Runs(), 1);
}

TEST_F(Extraction, FirstExtractionOfAProcessEmptiesTheCacheFolder) {
  Answer("webm_only.json");
  const fs::path folder = CacheFile(Url()).parent_path();
  fs::create_directories(folder / "sub");
  WriteBytes(folder / "old-entry", "x");
  WriteBytes(folder / "sub" / "kept", "x");
  // Removing a file takes write permission on its folder, not on the file, so a read-only entry
  // has to go as well.
  fs::permissions(folder / "old-entry", fs::perms::owner_read);
  // A new process is needed, since this one may have had its first extraction in an earlier test.
  // Files directly in the folder go, while a subfolder and its content stay.
  Child c = Probe("streams", Url(), "probe");
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_EQ(txt::FromUtf8(ReadBytes(c.out)), ExpectedReplies()[3].plain);
  EXPECT_FALSE(fs::exists(folder / "old-entry"));
  EXPECT_TRUE(fs::exists(folder / "sub" / "kept"));
  EXPECT_TRUE(fs::exists(CacheFile(Url())));
}

TEST_F(Extraction, HungExtractorIsEndedAtTheLimit) {
  Answer("qualities.json");
  ::setenv("FAKE_EXTRACT_SLEEP", "300", 1);
  ::setenv("VIDRELLA_EXTRACT_TIMEOUT_MS", "700", 1);
  const fs::path pidFile = g.root / "hung.pid";
  ::setenv("FAKE_EXTRACT_PID", pidFile.c_str(), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Streams(Url()), u"\n\ntrue");
  // Far above the limit of 0.7 s, for slow machines, and far below the 300 s the fake would sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testtime::Ms(30000)));
  EXPECT_FALSE(fs::exists(CacheFile(Url())));
  // The pid serves below as the number of the process group as well, which is right only if the
  // extractor was started as the leader of its own group.
  const pid_t pid = pid_t(std::stol(ReadBytes(pidFile)));
  // Signal 0 sends nothing and merely looks for the process. A zombie would still be found, so -1
  // also shows that it was reaped.
  EXPECT_EQ(::kill(pid, 0), -1);  // the extractor is gone and reaped
  // and so is the sleep it started (a killed orphan may stay a zombie until init reaps it)
  bool groupAlive = true;
  // Waits up to 200 * 10 ms = 2 s for the rest of the group to go.
  for (int i = 0; i < 200 && groupAlive; ++i) {
    groupAlive = LivingGroupMembers(pid) > 0;
    if (groupAlive) ::usleep(10000);
  }
  EXPECT_FALSE(groupAlive);
}

// However its host ends, a running extraction ends with it: nobody is left to read the answer.
TEST_F(Extraction, TheExtractorEndsWithItsHost) {
  // Here the real extract program runs, with a fake yt-dlp placed first in PATH, so the test
  // covers the whole chain from host to yt-dlp.
  const fs::path program = g.root / "real-program", bin = g.root / "real-bin", pidFile = g.root / "yt-dlp.pid";
  fs::create_directories(program / "plugins");
  fs::create_directories(bin);
  fs::copy_file(VIDRELLA_STAGE_DIR "/plugins/extract", program / "plugins" / "extract");
  fs::copy_file(FixturePath("fake-yt-dlp.sh"), bin / "yt-dlp");
  fs::permissions(bin / "yt-dlp", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  ::setenv("FAKE_YTDLP_PID", pidFile.c_str(), 1);
  Child host = Start({VIDRELLA_TEST_BIN_DIR "/torvex_probe", kLibrary, program.string(), "streams", Url()}, "host");
  ::setenv("PATH", oldPath.c_str(), 1);
  pid_t extractor = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testtime::Ms(30000));
  while (extractor <= 0 && std::chrono::steady_clock::now() < until) {
    const std::string text = ReadBytes(pidFile);
    // The file can be read while it is being written; the closing line end shows that the number
    // is complete.
    if (!text.empty() && text.back() == '\n') extractor = pid_t(std::stol(text));
    else ::usleep(10000);
  }
  ASSERT_GT(extractor, 0) << "the extractor never started";
  ::kill(host.pid, SIGKILL);
  // SIGKILL gave the host no chance to clean up, so the extractor's end cannot depend on code the
  // host runs while exiting. Reaping the host here keeps it from staying a zombie.
  host.Wait();
  // A killed orphan may stay a zombie until the one who adopted it reaps it.
  auto living = [&] {
    const std::string stat = ReadBytes(fs::path("/proc") / std::to_string(extractor) / "stat");
    const size_t close = stat.rfind(')');
    // The state letter stands two characters after the bracket, as in ") Z". No file, or an empty
    // read, means the process is gone.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  };
  while (living() && std::chrono::steady_clock::now() < until + std::chrono::milliseconds(testtime::Ms(30000)))
    ::usleep(10000);
  EXPECT_FALSE(living()) << "the extractor outlived its host";
  // After a failure, ends the leftover process so that it does not outlast the test run.
  if (living()) ::kill(extractor, SIGKILL);
}

TEST_F(Extraction, OnlyWebAddressesReachTheExtractorAfterDashes) {
  const fs::path args = g.root / "args.txt";
  ::setenv("FAKE_EXTRACT_ARGS", args.c_str(), 1);
  const struct {
    std::string url, seen;  // seen "": the extractor never runs
  } cases[] = {
      {"  https://v.example/watch?v=a b \"q\" 'x' ; rm -rf ~ $(id) `id` |cat\n  ",
       "https://v.example/watch?v=a b \"q\" 'x' ; rm -rf ~ $(id) `id` |cat"},
      {"https://v.example/\nsplit\nline", "https://v.example/splitline"},
      {"HTTP://v.example/-x", "HTTP://v.example/-x"},
      {"--exec touch " + (g.root / "pwned").string(), ""},
      {"-https://v.example/a", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)//https://v.example/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Removes what the previous row left, so the file read below can come only from this row's
    // run.
    fs::remove(args);
    const int before = Runs();
    Streams(c.url);
    if (c.seen.empty()) {
      EXPECT_EQ(Runs(), before);
      EXPECT_FALSE(fs::exists(args));
    } else {
      // The fake writes one bracketed argument per line, so an address split at its spaces or
      // quotes would show as several lines. The "--" before it ends the options, so the address
      // cannot be read as one.
      EXPECT_EQ(ReadBytes(args), "[--dump-json]\n[--no-check-certificate]\n[--]\n[" + c.seen + "]\n");
    }
  }
  // This file would exist if some step had run the "--exec touch" text as a command or an option.
  EXPECT_FALSE(fs::exists(g.root / "pwned"));
}

TEST_F(Extraction, TheHostsOwnDescriptorsStayWithTheHost) {
  // A descriptor the host opened without close-on-exec, as older code and libraries do.
  const int file = ::open((g.root / "host-file").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  // dup2 leaves the new descriptor without close-on-exec, so it would reach the extractor unless
  // the library closes it on the way. The fake is asked to look at exactly this number.
  ASSERT_EQ(::dup2(file, 57), 57);
  const fs::path seen = g.root / "fd-seen.txt";
  ::setenv("FAKE_EXTRACT_FD", "57", 1);
  ::setenv("FAKE_EXTRACT_FD_SEEN", seen.c_str(), 1);
  Answer("qualities.json");
  EXPECT_EQ(Streams(Url()), ExpectedReplies()[0].plain);
  ::unsetenv("FAKE_EXTRACT_FD_SEEN");
  ::close(57);
  ::close(file);
  EXPECT_EQ(ReadBytes(seen), "closed\n");
}

TEST_F(Extraction, UnusableDataFolderStillGivesStreams) {
  // The data folder lies below a plain file: no cache folder, no lock file, no cache.
  const fs::path plain = g.root / "not-a-folder";
  WriteBytes(plain, "x");
  Answer("qualities.json");
  const std::string saved = std::getenv("XDG_DATA_HOME");
  ::setenv("XDG_DATA_HOME", (plain / "data").c_str(), 1);
  // Both probes are started while the variable is changed and keep that value after it is
  // restored. They may run at the same time, with no lock file to order them.
  Child c = Probe("streams", Url(), "nofolder");
  Child again = Probe("streams", Url(), "nofolder-again");
  ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_EQ(again.Wait(), 0);
  EXPECT_EQ(txt::FromUtf8(ReadBytes(c.out)), ExpectedReplies()[0].plain) << ReadBytes(c.err);
  EXPECT_EQ(txt::FromUtf8(ReadBytes(again.out)), ExpectedReplies()[0].plain) << ReadBytes(again.err);
  // Nothing is shared without the folder: each call extracts.
  EXPECT_EQ(Runs(), 2);
}

TEST_F(Extraction, AnswerLinesAndErrorOutput) {
  // The library's own code, linked into this test, runs the same extractor.
  const fs::path lines = g.root / "lines.txt";
  WriteBytes(lines, "a\na\nb\r\nb\n\na\nlast");
  ::setenv("FAKE_EXTRACT_JSON", lines.c_str(), 1);
  // A line equal to the one before it is dropped, a CR before the line end goes, and each line
  // kept ends in CR. That leaves a, b, the empty line, a again because it no longer follows an a,
  // and last, which had no line end.
  EXPECT_EQ(torvex::RunExtractor(txt::FromUtf8(Url("1"))), u"a\rb\r\ra\rlast\r");

  ::unsetenv("FAKE_EXTRACT_JSON");
  const fs::path err = g.root / "err.txt";
  WriteBytes(err, "ERROR: one\nERROR: one\n");
  ::setenv("FAKE_EXTRACT_STDERR", err.c_str(), 1);
  // With nothing on standard output the error output is the answer, unchanged: its repeated line
  // and its LF stay.
  EXPECT_EQ(torvex::RunExtractor(txt::FromUtf8(Url("2"))), u"ERROR: one\nERROR: one\n");
  // A one-character answer is handed back but never cached.
  WriteBytes(err, "x");
  EXPECT_EQ(torvex::RunExtractor(txt::FromUtf8(Url("3"))), u"x");
  EXPECT_EQ(torvex::RunExtractor(txt::FromUtf8(Url("3"))), u"x");
  EXPECT_FALSE(fs::exists(CacheFile(Url("3"))));
  // One run each for the first two addresses and two for the third: 1 + 1 + 2 = 4.
  EXPECT_EQ(Runs(), 4);
}

TEST_F(Extraction, MissingExtractorIsReportedAndAnswersEmpty) {
  const fs::path other = g.root / "program-without-extractor";
  fs::create_directories(other / "plugins");
  // The probe takes the program folder as an argument, so this process keeps its own. A missing
  // extractor is no failure for the host: the probe exits with 0 and gets an empty answer, and the
  // message goes to the error output.
  Child c = Start({VIDRELLA_TEST_BIN_DIR "/torvex_probe", kLibrary, other.string(), "info", Url()}, "missing");
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_EQ(txt::FromUtf8(ReadBytes(c.out)), Info(u"", u""));
  EXPECT_NE(ReadBytes(c.err).find("torvex: extractor"), std::string::npos) << ReadBytes(c.err);
  EXPECT_NE(ReadBytes(c.err).find("not found"), std::string::npos);
  EXPECT_FALSE(fs::exists(CacheFile(Url())));
}

TEST(IndirectAddresses, ResolvedThroughTheWebOnlyToWebAddresses) {
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  server.RouteReply("/a_mp4a.json", testsrv::Reply::Text("{\"results\": [\"https://cdn.example/real.mp4\"]}", "application/json"));
  // The body holds a usable address, but with status 404 it must not be taken.
  server.RouteReply("/b_mp4a.json", testsrv::Reply::Status(404, "{\"results\": [\"https://cdn.example/404.mp4\"]}"));
  server.RouteReply("/c_mp4a.json", testsrv::Reply::Text("{\"results\": [\"file:///etc/passwd\"]}"));
  std::string json = "{\"formats\": [";
  for (const char* p : {"/a_mp4a.json", "/b_mp4a.json", "/c_mp4a.json"}) {
    if (json.back() != '[') json += ",";
    json += "{\"url\": \"" + server.Url(p) + "\", \"ext\": \"mp4\", \"acodec\": \"a\", \"vcodec\": \"v\"}";
  }
  json += "]}";
  auto video = torvex::ReadExtractorAnswer(txt::FromUtf8(json));
  torvex::ResolveIndirect(video, true);
  ASSERT_EQ(video.entries.size(), 3u);
  EXPECT_EQ(video.entries[0].address, u"https://cdn.example/real.mp4");
  // An entry that could not be resolved keeps the address it came with. All three were asked for,
  // so the refusal comes from the replies.
  EXPECT_EQ(video.entries[1].address, server.UrlU("/b_mp4a.json"));
  EXPECT_EQ(video.entries[2].address, server.UrlU("/c_mp4a.json"));
  EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(IndirectAddresses, OnlyWhatTheReplyUsesWithinOneBudget) {
  testsrv::Server server;
  ASSERT_TRUE(server.Running());
  // Atomic because the handler counts on a thread of the server while this one waits in the
  // look-up.
  std::atomic<int> asked{0};
  server.Route("/slow", [&asked](const testsrv::Request& r) {
    ++asked;
    testsrv::Reply reply = testsrv::Reply::Text("{\"results\": [\"https://cdn.example/real" + r.Param("n") + ".mp4\"]}");
    reply.delayMs = r.Param("stall") == "1" ? 3000 : 500;
    return reply;
  });
  // One direct stream, the widest, followed by 30 narrower ones whose addresses end in _mp4a.json
  // and so need a look-up. The extra text goes into the query and can make the server stall.
  auto answer = [&](const std::string& extra) {
    std::string json = "{\"formats\": [{\"url\": \"https://cdn.example/plain.mp4\", \"ext\": \"mp4\", "
                       "\"width\": 1920, \"height\": 1080, \"acodec\": \"a\", \"vcodec\": \"v\"}";
    for (int i = 0; i < 30; ++i)
      json += ", {\"url\": \"" + server.Url("/slow") + "?n=" + std::to_string(i) + extra +
              "&x=_mp4a.json\", \"ext\": \"mp4\", \"width\": 640, \"height\": 360, \"acodec\": \"a\", \"vcodec\": \"v\"}";
    return txt::FromUtf8(json + "]}");
  };
  // The plain form hands over the widest stream only: none of the 30 is looked up.
  EXPECT_EQ(torvex::StreamListReplyText(answer(""), false), u"https://cdn.example/plain.mp4\n\ntrue");
  EXPECT_EQ(asked.load(), 0);

  // The extended form looks up its first entries, at most a handful.
  torvex::ExtractedVideo video = torvex::ReadExtractorAnswer(answer(""));
  torvex::ResolveIndirect(video, true);
  ASSERT_EQ(video.entries.size(), 31u);
  EXPECT_EQ(size_t(asked.load()), torvex::kMaxIndirect - 1);  // the first entry is the plain one
  EXPECT_EQ(video.entries[1].address, u"https://cdn.example/real0.mp4");
  // Entry i has n = i - 1, so entry 1 became real0. The last entry within the limit has lost its
  // _mp4a address, and the next one still has it.
  EXPECT_EQ(txt::FindString(video.entries[torvex::kMaxIndirect - 1].address, u"_mp4a"), 0);
  EXPECT_GT(txt::FindString(video.entries[torvex::kMaxIndirect].address, u"_mp4a"), 0);

  // A server that stalls on every one: the whole look-up ends with the budget, not after all.
  asked = 0;
  video = torvex::ReadExtractorAnswer(answer("&stall=1"));
  const auto start = std::chrono::steady_clock::now();
  torvex::ResolveIndirect(video, true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(torvex::kIndirectBudgetMs + testtime::Ms(2000)));
  // Fewer requests than the limit allows show that the look-up gave up midway, rather than sending
  // them all and dropping the late replies.
  EXPECT_LT(size_t(asked.load()), torvex::kMaxIndirect - 1);
}

TEST(ExtractProgram, RunsYtDlpWithTheAddressAfterTheOptions) {
  char pattern[] = "/tmp/torvex-bin-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path bin = pattern;
  fs::copy_file(FixturePath("fake-yt-dlp.sh"), bin / "yt-dlp");
  fs::permissions(bin / "yt-dlp", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string extract = VIDRELLA_STAGE_DIR "/plugins/extract";

  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  // The last argument is taken as the address and gets "--" in front, so even "--version" is not
  // read as an option there. A "--" the caller has already given is not doubled.
  const struct {
    std::vector<std::string> args;
    std::string seen;
  } cases[] = {
      {{"--dump-json", "--no-check-certificate", "https://v.example/a b;c"},
       "[--dump-json]\n[--no-check-certificate]\n[--]\n[https://v.example/a b;c]\n"},
      {{"--dump-json", "--version"}, "[--dump-json]\n[--]\n[--version]\n"},
      {{"-j", "--", "-x"}, "[-j]\n[--]\n[-x]\n"},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::vector<std::string> argv{extract};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child child = Start(argv, "extract" + std::to_string(i++));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(ReadBytes(child.out), c.seen);
  }
  ::setenv("PATH", (bin / "empty").c_str(), 1);
  Child none = Start({extract, "--dump-json", "https://v.example/"}, "extract-none");
  // This PATH names a folder that does not exist, so yt-dlp cannot be found; 127 is the code
  // shells use for that case.
  EXPECT_EQ(none.Wait(), 127);
  EXPECT_NE(ReadBytes(none.err).find("extract: cannot run yt-dlp"), std::string::npos);
  ::setenv("PATH", oldPath.c_str(), 1);
  std::error_code ec;
  fs::remove_all(bin, ec);
}
