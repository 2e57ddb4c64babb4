#include "plugins/torvex/extractor_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <openssl/evp.h>

#include "platform/sys/sys.h"
#include "plugins/torvex/brieflz.h"
#include "plugins/torvex/extractor_json.h"

extern char** environ;

namespace torvex {
namespace {

static_assert(std::endian::native == std::endian::little, "cache entries are UTF-16LE");

constexpr int kDefaultTimeLimitMs = 120000;
constexpr size_t kMaxOutputBytes = 64u << 20;
constexpr size_t kMaxErrorBytes = 1u << 20;
constexpr int kBelowNormalNice = 10;

using Clock = std::chrono::steady_clock;

std::mutex g_prepareLock;
bool g_prepared = false;

void Report(const std::string& what) { std::fprintf(stderr, "torvex: %s\n", what.c_str()); }

std::string Native(View s) { return txt::ToUtf8(s); }

// An exclusive lock on "<key>.lock" in the cache folder, held across processes. The holder
// removes the file before letting go, so a waiter that wakes on a removed file starts over
// with a fresh one instead of sharing a lock with a newcomer.
struct KeyLock {
  int fd = -1;
  std::string path;
  KeyLock() = default;
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;
  ~KeyLock() {
    if (fd < 0) return;
    ::unlink(path.c_str());
    ::close(fd);
  }
};

enum class LockResult { kHeld, kNoFolder, kTimedOut };

LockResult AcquireKeyLock(KeyLock& lock, const std::string& path, Clock::time_point deadline, bool& waited) {
  lock.path = path;
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return LockResult::kNoFolder;
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) { ::close(fd); return LockResult::kNoFolder; }
      waited = true;
      if (Clock::now() >= deadline) { ::close(fd); return LockResult::kTimedOut; }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      lock.fd = fd;
      return LockResult::kHeld;
    }
    ::close(fd);  // the previous holder removed it: lock the file that is there now
  }
}

std::string ToBytes(View s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

Text CleanAddress(View url) { return txt::Trim(txt::ReplaceString(url, u"\n", u"")); }

// A cache entry needs to be whole, not durable: a torn or lost file after a crash is simply
// extracted again, so this skips the flushes of a settings write and only renames into place.
bool WriteCacheFile(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = ::close(fd) == 0 && done == bytes.size() && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool CacheFileUsable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

Text AddressKey(View url) {
  std::string bytes = txt::ToUtf8(txt::LCase(url));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha3_256(), nullptr)) return Text();
  static const char hex[] = "0123456789abcdef";
  Text key;
  for (unsigned i = 0; i < len; ++i) {
    key += char16_t(hex[digest[i] >> 4]);
    key += char16_t(hex[digest[i] & 15]);
  }
  return key;
}

Text CacheFolderPath() {
  return GetSpecialeFolder(26) + u"Tessaro/Tessaro Vidrella HD 2/Extract/";
}

void ExtractCacheFolder(View key, int waited) {
  std::lock_guard<std::mutex> guard(g_prepareLock);
  if (g_prepared) return;
  g_prepared = true;
  Text folder = CacheFolderPath();
  if (waited == 0 && !CacheFileUsable(Native(folder + Text(key)))) {
    for (const Text& name : sys::ListFolder(folder)) {
      // Lock files belong to extractions running now, in this or another process (the caller's
      // own among them), so the folder itself always stays.
      if (txt::EndsWith(name, u".lock")) continue;
      std::string path = Native(folder + name);
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      ::unlink(path.c_str());  // read-only files go too: removal needs only the folder's permission
    }
  }
  sys::CreateFolder(folder);
}

std::string EncodeCacheFile(int64_t stamp, View answer) {
  Text entry = txt::Str(stamp) + u"\u0001" + Text(answer);
  entry.push_back(0);
  // An entry the reader would refuse is not worth writing.
  if (entry.size() * 2 > kMaxEntryBytes) return std::string();
  std::string raw = ToBytes(entry);
  std::string file(4 + blz::MaxPackedSize(raw.size()), '\0');
  uint32_t length = uint32_t(raw.size());
  std::memcpy(file.data(), &length, 4);
  size_t packed = blz::Pack(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(),
                            reinterpret_cast<uint8_t*>(file.data() + 4), file.size() - 4);
  if (packed == 0) return std::string();
  file.resize(4 + packed);
  return file;
}

std::optional<CacheEntry> DecodeCacheFile(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  uint32_t length;
  std::memcpy(&length, bytes.data(), 4);
  if (length < 2 || length % 2 != 0 || length > kMaxEntryBytes) return std::nullopt;
  // A damaged file that claims a long entry is refused before the entry's memory is taken.
  if (!blz::Unpacks(reinterpret_cast<const uint8_t*>(bytes.data() + 4), bytes.size() - 4, length))
    return std::nullopt;
  std::u16string entry(length / 2, u'\0');
  if (!blz::Depack(reinterpret_cast<const uint8_t*>(bytes.data() + 4), bytes.size() - 4,
                   reinterpret_cast<uint8_t*>(entry.data()), length))
    return std::nullopt;
  size_t end = entry.find(u'\0');
  if (end == Text::npos) return std::nullopt;
  entry.resize(end);
  size_t sep = entry.find(u'\u0001');
  if (sep == Text::npos || sep == 0) return std::nullopt;
  View stamp = View(entry).substr(0, sep);
  if (!std::all_of(stamp.begin(), stamp.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  CacheEntry e;
  e.stamp = txt::Val(stamp);
  e.answer = entry.substr(sep + 1);
  return e;
}

int ExtractorTimeLimitMs() {
  // VIDRELLA_EXTRACT_TIMEOUT_MS exists for the tests only, so that a hung extractor does not
  // cost them two minutes.
  const char* v = std::getenv("VIDRELLA_EXTRACT_TIMEOUT_MS");
  if (v && *v) {
    long ms = std::strtol(v, nullptr, 10);
    if (ms > 0 && ms <= kDefaultTimeLimitMs) return int(ms);
  }
  return kDefaultTimeLimitMs;
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs) {
  ProgramRun run;
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The host's own descriptors (sockets, files, the X connection) are nothing the extractor
  // should hold, whether or not their owners marked them close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that ending it at the time limit also ends what it started.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The extractor ends itself with its host, which it knows by this.
  static constexpr std::string_view kHostVar = "VIDRELLA_EXTRACT_HOST=";
  const std::string hostEntry = std::string(kHostVar) + std::to_string(::getpid());
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, kHostVar.size()) != kHostVar) envp.push_back(*e);
  envp.push_back(const_cast<char*>(hostEntry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (rc != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return run;
  }
  run.started = true;
  ::setpriority(PRIO_PROCESS, id_t(pid), kBelowNormalNice);  // may fail when already lower; fine

  // A pidfd lets poll() wake on the exit as well as on output; without one, exits are
  // checked every few milliseconds once the pipes are closed.
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  int fds[2] = {outPipe[0], errPipe[0]};
  bool exited = false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char chunk[65536];

  auto checkExit = [&] {
    siginfo_t info{};
    // WNOWAIT keeps the process as a zombie, so its group id cannot be reused before we
    // have ended any stragglers.
    int r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // ECHILD: someone else in this process reaped it (or children are reaped automatically).
    if ((r == 0 && info.si_pid == pid) || (r < 0 && errno == ECHILD)) exited = true;
  };

  while (!(exited && fds[0] < 0 && fds[1] < 0)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) { run.timedOut = true; break; }
    pollfd p[3];
    int n = 0;
    for (int fd : fds)
      if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    int pidSlot = -1;
    if (!exited && pidfd >= 0) { pidSlot = n; p[n++] = {pidfd, POLLIN, 0}; }
    int wait = int(std::min<long long>(left, 1000));
    if (!exited && pidfd < 0) wait = std::min(wait, 5);
    int ready = ::poll(p, nfds_t(n), wait);
    if (ready < 0 && errno != EINTR) { run.timedOut = true; break; }  // cannot watch it: end it
    if (pidSlot >= 0 && (p[pidSlot].revents & POLLIN)) exited = true;
    for (int i = 0; i < n && ready > 0; ++i) {
      if (i == pidSlot || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      bool isOut = p[i].fd == fds[0];
      ssize_t got = ::read(p[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        std::string& into = isOut ? run.out : run.err;
        if (isOut) into.append(chunk, size_t(got));
        else if (into.size() < kMaxErrorBytes) into.append(chunk, std::min(size_t(got), kMaxErrorBytes - into.size()));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(p[i].fd);
        (isOut ? fds[0] : fds[1]) = -1;
      }
    }
    if (run.out.size() > kMaxOutputBytes) { run.tooLarge = true; break; }
    if (!exited) checkExit();
  }

  if (run.timedOut || run.tooLarge) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  if (pidfd >= 0) ::close(pidfd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Text CollectLines(std::string_view out) {
  Text answer, previous;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    std::string_view line = out.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? out.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Text t = txt::FromUtf8(line);
    if (t != previous) {
      answer += t;
      answer += u'\r';
    }
    previous = std::move(t);
  }
  return answer;
}

Text RunExtractor(View url) {
  // Blanks and line breaks alone are no address either; the extractor would only complain.
  const Text address = CleanAddress(url);
  if (address.empty()) return Text();
  Text key = AddressKey(url);
  if (key.empty()) return Text();
  Text folder = CacheFolderPath();
  sys::CreateFolder(folder);
  const std::string cachePath = Native(folder + key);
  const int limit = ExtractorTimeLimitMs();

  // The extractor only ever gets a web address, and "--" before it, so that nothing an
  // address holds is read as an option by whatever program stands in the extractor's place.
  if (!IsWebAddress(address)) {
    Report("no answer: not a web address");
    return Text();
  }

  KeyLock lock;
  bool waited = false;
  // Another extraction of this address ends within its own time limit; waiting longer than
  // that means something is wrong with it, and a second run would not fare better.
  const LockResult locked =
      AcquireKeyLock(lock, cachePath + ".lock", Clock::now() + std::chrono::milliseconds(limit + 5000), waited);
  if (locked == LockResult::kTimedOut) {
    Report("no answer: the extraction of this address running elsewhere did not finish");
    return Text();
  }
  // Without a usable cache folder there is nothing to share or keep: the answer is still
  // extracted and returned, only without the lock and the cache.
  const bool cacheUsable = locked == LockResult::kHeld;
  if (cacheUsable) ExtractCacheFolder(key, waited ? 1 : 0);

  if (cacheUsable && CacheFileUsable(cachePath)) {
    auto bytes = sys::ReadFileBytes(folder + key, size_t(kMaxEntryBytes) * 2);
    std::optional<CacheEntry> entry;
    if (bytes) entry = DecodeCacheFile(*bytes);
    int64_t age = entry ? sys::UnixSeconds() - entry->stamp : -1;
    if (entry && age >= 0 && age < kCacheSeconds) return entry->answer;
    ::unlink(cachePath.c_str());  // stale or damaged: extract again right now
  }

  const std::string program = sys::ResolvePath(sys::ProgramFolder() + u"plugins/extract");
  if (::access(program.c_str(), X_OK) != 0) {
    Report("extractor " + program + " not found");
    return Text();
  }
  ProgramRun run = RunProgram(program, {"--dump-json", "--no-check-certificate", "--", Native(address)}, limit);
  if (!run.started) {
    Report("extractor " + program + " could not be started");
    return Text();
  }
  if (run.timedOut) {
    Report("extractor " + program + " ended: no answer within " + std::to_string(limit) + " ms");
    return Text();
  }
  if (run.tooLarge) {
    Report("extractor " + program + " gave an answer too large to use");
    return Text();
  }
  Text answer = CollectLines(run.out);
  if (answer.empty()) answer = txt::FromUtf8(run.err);
  if (answer.empty()) Report("extractor " + program + " gave no answer");

  if (cacheUsable && answer.size() > 1 && !CacheFileUsable(cachePath)) {
    std::string file = EncodeCacheFile(sys::UnixSeconds(), answer);
    if (!file.empty()) WriteCacheFile(cachePath, file);
  }
  return answer;
}

}  // namespace torvex
