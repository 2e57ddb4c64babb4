#include "platform/sys/sys.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

extern char** environ;

namespace sys {

namespace {

std::string Native(View path) {
  std::string p = txt::ToUtf8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

Text Folded(std::string_view name) { return txt::LCase(txt::FromUtf8(name)); }

// The entry of `folder` whose name matches `name` case-insensitively; the first in byte
// order when several do, so the answer does not depend on the directory's order.
std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return std::nullopt;
  // Folding changes no byte of an ASCII name and never makes one of another name: an ASCII
  // name is compared as it stands, which spares a conversion per entry of a large folder.
  auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const bool wantAscii = ascii(name);
  const Text want = wantAscii ? Text() : Folded(name);
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    const bool same = wantAscii ? n.size() == name.size() && ascii(n) &&
                                      std::equal(n.begin(), n.end(), name.begin(),
                                                 [&](char a, char b) { return lower(a) == lower(b); })
                                : Folded(n) == want;
    if (same && (!best || n < *best)) best = std::string(n);
  }
  closedir(d);
  return best;
}

// Resolves the components of `p` one by one. Returns the resolved path and whether every
// component was found; the components after the first missing one stay as written.
std::pair<std::string, bool> ResolveComponents(const std::string& p) {
  if (Exists(p)) return {p, true};
  std::string out;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    out = "/";
    i = 1;
  }
  bool found = true;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    bool last = j >= p.size();
    if (!comp.empty()) {
      std::string folder = out;
      std::string candidate = out + comp;
      if (found && !Exists(candidate) && comp != "." && comp != "..") {
        std::string dir = folder;
        if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (auto m = FindNoCase(dir, comp)) {
          candidate = out + *m;
        } else {
          found = false;
        }
      }
      out = candidate;
    }
    if (!last) {
      if (out.empty() || out.back() != '/') out += '/';
    }
    i = j + 1;
  }
  return {out, found};
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t k = 0; k < suffix.size(); ++k) {
    char c = s[s.size() - suffix.size() + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != suffix[k]) return false;
  }
  return true;
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string HomeFolder() {
  const char* h = getenv("HOME");
  if (h && *h) return h;
  if (passwd* pw = getpwuid(getuid())) {
    if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  }
  return "/tmp";
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

View BlanksTrimmed(View s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

Text TrimBlanks(View s) { return Text(BlanksTrimmed(s)); }

// What one line of a preference file is; name and value lie in the line.
struct IniLine {
  enum Kind { kOther, kGroup, kKey } kind = kOther;
  View name;   // group or key, trimmed
  View value;  // key's value, trimmed
};

IniLine ParseIniLine(View line) {
  IniLine r;
  const View t = BlanksTrimmed(line);
  if (t.empty() || t[0] == u';') return r;
  if (t[0] == u'[') {
    size_t close = t.find(u']');
    if (close == View::npos) return r;
    r.kind = IniLine::kGroup;
    r.name = BlanksTrimmed(t.substr(1, close - 1));
    return r;
  }
  size_t eq = t.find(u'=');
  if (eq == View::npos) return r;
  r.kind = IniLine::kKey;
  r.name = BlanksTrimmed(t.substr(0, eq));
  r.value = BlanksTrimmed(t.substr(eq + 1));
  if (r.name.empty()) r.kind = IniLine::kOther;
  return r;
}

// A group or key name as the index holds it: trimmed and case-folded, in a buffer of the
// thread's own, so that the hundreds of look-ups of a skin load allocate nothing.
const Text& FoldedName(View name) {
  thread_local Text folded;
  const View t = BlanksTrimmed(name);
  folded.assign(t.data(), t.size());
  // A character at a time, as LCase folds it: one character stays within the string itself.
  for (char16_t& c : folded) c = txt::LCase(View(&c, 1))[0];
  return folded;
}

// --- clocks ---
int64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::atomic<int64_t> g_counterBase{0};
std::atomic<int> g_clockSource{0};  // 1 = performance counter, 0 = tick count

// --- processes ---
// Read before main, so a process lowered later (the video manager) still knows its normal.
const int g_startNiceness = [] {
  errno = 0;
  const int n = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? n : 0;
}();
// Programs whose handle was closed while they still ran; reaped whenever we pass by.
std::mutex g_orphansLock;
std::vector<int> g_orphans;

void ReapOrphans() {
  std::lock_guard<std::mutex> lock(g_orphansLock);
  g_orphans.erase(std::remove_if(g_orphans.begin(), g_orphans.end(),
                                 [](int pid) {
                                   int st;
                                   pid_t r = waitpid(pid, &st, WNOHANG);
                                   return r == pid || (r < 0 && errno == ECHILD);
                                 }),
                  g_orphans.end());
}

bool Reap(Process& p, bool block) {
  if (p.ended) return true;
  if (p.pid <= 0) return true;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(p.pid, &st, block ? 0 : WNOHANG);
    if (r == p.pid) {
      p.ended = true;
      p.status = st;
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {  // not our child any more: nothing to wait for
      p.ended = true;
      p.status = -1;
      return true;
    }
    return false;
  }
}

int SpawnChild(pid_t* pid, const std::string& path, bool searchPath,
               const posix_spawn_file_actions_t* actions, char* const* argv) {
  return searchPath ? posix_spawnp(pid, path.c_str(), actions, nullptr, argv, environ)
                    : posix_spawn(pid, path.c_str(), actions, nullptr, argv, environ);
}

std::string AbsolutePath(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return p;
  return WithSlash(buf) + p;
}

struct LocaleParts {
  std::string language;  // lower case, "" when unset
  std::string country;   // lower case, "" when the locale names none
};

LocaleParts UserLocale() {
  LocaleParts r;
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = getenv(name);
    if (v && *v) {
      value = v;
      break;
    }
  }
  if (!value) return r;
  std::string s = value;
  if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return r;
  size_t cut = s.find_first_of(".@");
  if (cut != std::string::npos) s.resize(cut);
  std::string lang = s, country;
  size_t us = s.find_first_of("_-");
  if (us != std::string::npos) {
    lang = s.substr(0, us);
    country = s.substr(us + 1);
  }
  auto lower = [](std::string& t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  auto letters = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  };
  lower(lang);
  lower(country);
  if (lang.size() < 2 || lang.size() > 3 || !letters(lang)) return r;
  r.language = lang;
  if (country.size() == 2 && letters(country)) r.country = country;
  return r;
}

struct LanguageId {
  const char* language;
  const char* country;  // "" = the language's default
  int id;
};

constexpr LanguageId kLanguageIds[] = {
    {"ar", "", 1025}, {"bg", "", 1026}, {"ca", "", 1027}, {"zh", "tw", 1028}, {"cs", "", 1029},
    {"da", "", 1030}, {"de", "", 1031}, {"el", "", 1032}, {"en", "", 1033}, {"fi", "", 1035},
    {"fr", "", 1036}, {"he", "", 1037}, {"hu", "", 1038}, {"is", "", 1039}, {"it", "", 1040},
    {"ja", "", 1041}, {"ko", "", 1042}, {"nl", "", 1043}, {"nb", "", 1044}, {"no", "", 1044},
    {"pl", "", 1045}, {"pt", "br", 1046}, {"ro", "", 1048}, {"ru", "", 1049}, {"hr", "", 1050},
    {"sk", "", 1051}, {"sv", "", 1053}, {"th", "", 1054}, {"tr", "", 1055}, {"id", "", 1057},
    {"uk", "", 1058}, {"be", "", 1059}, {"sl", "", 1060}, {"et", "", 1061}, {"lv", "", 1062},
    {"lt", "", 1063}, {"vi", "", 1066}, {"zh", "", 2052}, {"zh", "cn", 2052}, {"de", "ch", 2055},
    {"en", "gb", 2057}, {"es", "mx", 2058}, {"fr", "be", 2060}, {"it", "ch", 2064}, {"nl", "be", 2067},
    {"nn", "", 2068}, {"pt", "", 2070}, {"sr", "", 2074}, {"zh", "hk", 3076}, {"de", "at", 3079},
    {"en", "au", 3081}, {"fr", "ca", 3084}, {"zh", "sg", 4100}, {"de", "lu", 4103}, {"en", "ca", 4105},
    {"fr", "ch", 4108}, {"de", "li", 5127}, {"en", "nz", 5129}, {"fr", "lu", 5132}, {"en", "ie", 6153},
    {"es", "", 1034},
};

}  // namespace

// --- paths -------------------------------------------------------------------------------

std::string ResolvePath(View path) {
  std::string p = Native(path);
  if (p.empty()) return p;
  auto [resolved, found] = ResolveComponents(p);
  if (found) return resolved;
  std::optional<std::string> alt;
  if (EndsWithNoCase(p, ".dll")) alt = p.substr(0, p.size() - 4) + ".so";
  else if (EndsWithNoCase(p, ".exe")) alt = p.substr(0, p.size() - 4);
  if (alt && !alt->empty() && alt->back() != '/') {
    auto [r2, f2] = ResolveComponents(*alt);
    if (f2) return r2;
  }
  return resolved;
}

bool FileExists(View path) {
  struct stat st;
  return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(View path) {
  struct stat st;
  return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(View path) {
  struct stat st;
  if (stat(ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t NativeFileSize(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string FolderNames::Resolve(View folder, View name) {
  if (folder != asGiven_ || folder_.empty()) {
    asGiven_ = Text(folder);
    const std::string f = Native(folder);
    folder_ = f;
    read_ = false;
    entries_.clear();
    // ResolveComponents keeps such a folder as written when it exists; one with empty, "."
    // or ".." components it would rewrite, so those take the long way.
    plain_ = f.size() > 1 && f.back() == '/' && Exists(f.substr(0, f.size() - 1));
    std::string_view rest(f);
    if (plain_) rest.remove_suffix(1);
    if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    while (plain_) {
      const size_t j = rest.find('/');
      const std::string_view comp = rest.substr(0, j);
      plain_ = !comp.empty() && comp != "." && comp != "..";
      if (j == std::string_view::npos) break;
      rest.remove_prefix(j + 1);
    }
  }
  const std::string& f = folder_;
  // The answer is mostly the folder and the name as given: built once, in place.
  std::string out;
  if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; })) {
    out.reserve(f.size() + name.size());
    out = f;
    for (char16_t c : name) out += c == u'\\' ? '/' : static_cast<char>(c);
  } else {
    out = f + Native(name);
  }
  const std::string_view n = std::string_view(out).substr(f.size());
  const bool simple = plain_ && !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
                      !EndsWithNoCase(n, ".dll") && !EndsWithNoCase(n, ".exe");
  if (!simple) return ResolvePath(txt::FromUtf8(out));
  if (!read_) {
    DIR* d = opendir(f.substr(0, f.size() - 1).c_str());
    if (!d) {
      plain_ = false;  // a folder that cannot be listed may still let names be looked at
      return ResolvePath(txt::FromUtf8(out));
    }
    read_ = true;
    while (dirent* e = readdir(d)) {
      const std::string_view entry = e->d_name;
      if (entry != "." && entry != "..") entries_.emplace_back(entry);
    }
    closedir(d);
    std::sort(entries_.begin(), entries_.end());
  }
  if (std::binary_search(entries_.begin(), entries_.end(), n)) return out;
  // As FindNoCase matches, the first in byte order among several.
  auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (ascii(n)) {
    for (const std::string& e : entries_)
      if (e.size() == n.size() && ascii(e) &&
          std::equal(e.begin(), e.end(), n.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
        return f + e;
  } else {
    const Text want = Folded(n);
    for (const std::string& e : entries_)
      if (Folded(e) == want) return f + e;
  }
  return out;
}

Text ProgramFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return u"./";
  return txt::FromUtf8(WithSlash(buf));
}

Text ApplicationDataFolder() {
  const char* x = getenv("XDG_DATA_HOME");
  // A relative value is invalid by the XDG rules and is ignored.
  if (x && x[0] == '/') return txt::FromUtf8(WithSlash(x));
  return txt::FromUtf8(WithSlash(HomeFolder()) + ".local/share/");
}

Text TemporaryFolder() {
  const char* t = getenv("TMPDIR");
  if (t && t[0] == '/') return txt::FromUtf8(WithSlash(t));
  return u"/tmp/";
}

bool CreateFolder(View path) {
  std::string p = ResolvePath(path);
  if (p.empty()) return false;
  struct stat st;
  if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(View path) {
  std::string p = ResolvePath(path);
  return !p.empty() && unlink(p.c_str()) == 0;
}

bool RenameFile(View from, View to) {
  std::string a = ResolvePath(from), b = ResolvePath(to);
  return !a.empty() && !b.empty() && rename(a.c_str(), b.c_str()) == 0;
}

std::vector<Text> ListFolder(View path) {
  std::vector<Text> names;
  std::string p = ResolvePath(path);
  DIR* d = opendir(p.empty() ? "." : p.c_str());
  if (!d) return names;
  std::vector<std::string> raw;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") raw.emplace_back(n);
  }
  closedir(d);
  std::sort(raw.begin(), raw.end());
  for (const auto& n : raw) names.push_back(txt::FromUtf8(n));
  return names;
}

std::optional<std::string> ReadFileBytes(View path, size_t maxBytes) {
  std::string p = ResolvePath(path);
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {  // grew while we read
      close(fd);
      return std::nullopt;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool WriteFileAtomic(View path, std::string_view bytes) {
  std::string p = ResolvePath(path);
  if (p.empty() || p.back() == '/') return false;
  // The kernel applies the umask to a new file; an existing file's permissions are kept.
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = p + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  struct stat st;
  bool ok = true;
  if (stat(p.c_str(), &st) == 0) ok = fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), p.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here no longer endangers the contents.
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// --- registry store ----------------------------------------------------------------------

Text RegistryFile() { return ApplicationDataFolder() + u"Tessaro/registry.ini"; }

namespace {
Text RegistryGroup(View key) {
  Text k = txt::ReplaceString(key, u"/", u"\\");
  while (!k.empty() && k[0] == u'\\') k.erase(0, 1);
  while (!k.empty() && k.back() == u'\\') k.pop_back();
  return k;
}
}  // namespace

std::optional<Text> RegistryRead(View key, View name) {
  Preferences p;
  if (!p.Open(RegistryFile())) return std::nullopt;
  Text group = RegistryGroup(key);
  if (group.empty()) return std::nullopt;
  return p.Find(group, name);
}

bool RegistryWrite(View key, View name, View value) {
  Text group = RegistryGroup(key);
  if (group.empty() || TrimBlanks(name).empty()) return false;
  Text file = RegistryFile();
  CreateFolder(ApplicationDataFolder() + u"Tessaro");
  // Several processes may write at once; the lock keeps each read-change-write whole. It is
  // waited for a bounded time only: a writer that cannot get it goes ahead anyway.
  std::string lockPath = ResolvePath(file) + ".lock";
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  for (int i = 0; lockFd >= 0 && i < 200 && flock(lockFd, LOCK_EX | LOCK_NB) != 0; ++i) Delay(10);
  Preferences p;
  p.Open(file);
  p.Write(group, name, value);
  bool saved = p.Save(file);
  if (lockFd >= 0) close(lockFd);
  return saved;
}

// --- locale ------------------------------------------------------------------------------

Text LocaleLanguageCode() {
  LocaleParts l = UserLocale();
  return l.language.empty() ? Text(u"en") : txt::FromUtf8(l.language);
}

Text LocaleCountryCode() {
  LocaleParts l = UserLocale();
  return l.language.empty() ? Text() : txt::FromUtf8(l.country);
}

int LocaleLanguageId() {
  LocaleParts l = UserLocale();
  if (l.language.empty()) return 1033;
  int fallback = 0;
  for (const auto& e : kLanguageIds) {
    if (l.language != e.language) continue;
    if (!l.country.empty() && l.country == e.country) return e.id;
    if (!*e.country && !fallback) fallback = e.id;
  }
  return fallback ? fallback : 1033;
}

// --- clocks ------------------------------------------------------------------------------

int SelectClockSource() {
  timespec res;
  if (clock_getres(CLOCK_MONOTONIC, &res) == 0) {
    g_counterBase.store(MonotonicNanoseconds());
    g_clockSource.store(1);
    return 1;
  }
  g_clockSource.store(0);
  return 0;
}

int64_t PerfCounterMilliseconds() {
  // Whole nanoseconds to milliseconds: the counter's own unit never overflows here.
  return (MonotonicNanoseconds() - g_counterBase.load()) / 1000000;
}

int64_t TickCountMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t ElapsedMilliseconds() {
  return g_clockSource.load() == 1 ? PerfCounterMilliseconds() : TickCountMilliseconds();
}

int64_t UnixSeconds() { return static_cast<int64_t>(::time(nullptr)); }

void Delay(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// --- random ------------------------------------------------------------------------------

int Random(int maximum) {
  if (maximum <= 0) return 0;
  thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, maximum)(engine);
}

// --- environment -------------------------------------------------------------------------

Text GetEnv(View name) {
  const char* v = getenv(txt::ToUtf8(name).c_str());
  return v ? txt::FromUtf8(v) : Text();
}

void SetEnv(View name, View value) {
  std::string n = txt::ToUtf8(name);
  if (n.empty() || n.find('=') != std::string::npos) return;
  setenv(n.c_str(), txt::ToUtf8(value).c_str(), 1);
}

// --- preference files --------------------------------------------------------------------

bool Preferences::Open(View path) {
  lines_.clear();
  raw_.clear();
  read_.clear();
  auto bytes = ReadFileBytes(path);
  if (bytes) {
    read_ = std::move(*bytes);
    lines_ = txt::SplitLines(read_);
    // The same cuts as SplitLines, each line kept with its end; a byte-order mark stays with
    // the first line.
    raw_.reserve(lines_.size());
    size_t at = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
      size_t lf = read_.find('\n', at);
      size_t take = lf == std::string::npos ? read_.size() - at : lf + 1 - at;
      raw_.push_back(Span{at, take});
      at += take;
    }
  }
  Index();
  return bytes.has_value();
}

bool Preferences::Save(View path) const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view raw =
        i < raw_.size() ? std::string_view(read_).substr(raw_[i].at, raw_[i].size) : std::string_view();
    if (raw.empty()) {
      out += txt::ToUtf8(lines_[i]);
      out += "\r\n";
      continue;
    }
    out += raw;
    // The file's last line had no end; a line written after it needs one.
    if (raw.back() != '\n' && i + 1 < lines_.size()) out += "\r\n";
  }
  return WriteFileAtomic(path, out);
}

void Preferences::Index() {
  sections_.assign(1, Section{});
  sectionOf_.clear();
  constexpr size_t kNotIndexed = SIZE_MAX;  // a repeated group: the first one hides it
  size_t current = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    IniLine l = ParseIniLine(lines_[i]);
    if (l.kind == IniLine::kGroup) {
      if (current != kNotIndexed) sections_[current].end = i;
      current = kNotIndexed;
      Text folded = txt::LCase(l.name);
      // "[]" never names a group: "" asks for the lines before the first one.
      if (folded.empty() || sectionOf_.count(folded)) continue;
      current = sections_.size();
      sectionOf_.emplace(std::move(folded), current);
      sections_.push_back(Section{i + 1, i + 1, {}});
    } else if (l.kind == IniLine::kKey && current != kNotIndexed) {
      sections_[current].keys.try_emplace(txt::LCase(l.name), i);
    }
  }
  if (current != kNotIndexed) sections_[current].end = lines_.size();
}

const Preferences::Section* Preferences::FindSection(View group) const {
  const Text& folded = FoldedName(group);
  if (folded.empty()) return &sections_[0];
  auto it = sectionOf_.find(folded);
  return it == sectionOf_.end() ? nullptr : &sections_[it->second];
}

std::optional<size_t> Preferences::KeyLine(View group, View key) const {
  const Section* s = FindSection(group);
  if (!s) return std::nullopt;
  auto it = s->keys.find(FoldedName(key));
  if (it == s->keys.end()) return std::nullopt;
  return it->second;
}

std::optional<Text> Preferences::Find(View group, View key) const {
  auto at = KeyLine(group, key);
  if (!at) return std::nullopt;
  return Text(ParseIniLine(lines_[*at]).value);
}

Text Preferences::ReadString(View group, View key, View def) const {
  auto value = Find(group, key);
  return value ? std::move(*value) : Text(def);
}

int64_t Preferences::ReadLong(View group, View key, int64_t def) const {
  auto value = Find(group, key);
  return value ? txt::Val(*value) : def;
}

double Preferences::ReadFloat(View group, View key, double def) const {
  auto value = Find(group, key);
  return value ? txt::ValF(*value) : def;
}

void Preferences::Write(View group, View key, View value) {
  Text k = TrimBlanks(key);
  Text g = TrimBlanks(group);
  if (k.empty()) return;
  // A line break in a value would split it into lines of its own on the next read.
  Text v = TrimBlanks(value);
  for (auto& c : v)
    if (c == u'\r' || c == u'\n') c = u' ';
  if (auto at = KeyLine(g, k)) {
    // Same key name, so the index still holds.
    lines_[*at] = Text(ParseIniLine(lines_[*at]).name) + u" = " + v;
    raw_[*at] = Span{};
    return;
  }
  Text entry = k + u" = " + v;
  const IniLine parsed = ParseIniLine(entry);
  if (const Section* found = FindSection(g)) {
    const size_t target = static_cast<size_t>(found - sections_.data());
    // After the group's last non-blank line, so trailing blank lines keep separating groups.
    size_t at = found->end;
    while (at > found->begin && TrimBlanks(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<long>(at), entry);
    raw_.insert(raw_.begin() + static_cast<long>(at), Span{});
    // A key name that reads back as something else ("[x]", ";x", "a=b") is rare: read it all again.
    if (parsed.kind != IniLine::kKey) return Index();
    for (Section& s : sections_) {
      if (s.begin > at) ++s.begin;
      if (s.end >= at) ++s.end;
      for (auto& named : s.keys)
        if (named.second >= at) ++named.second;
    }
    sections_[target].keys.try_emplace(txt::LCase(parsed.name), at);
    return;
  }
  if (!lines_.empty() && !TrimBlanks(lines_.back()).empty()) lines_.push_back(u"");
  lines_.push_back(u"[" + g + u"]");
  lines_.push_back(entry);
  raw_.resize(lines_.size());
  Index();
}

bool Preferences::HasGroup(View group) const { return FindSection(group) != nullptr; }

std::vector<Text> Preferences::Keys(View group) const {
  std::vector<Text> keys;
  const Section* s = FindSection(group);
  if (!s) return keys;
  for (size_t i = s->begin; i < s->end; ++i) {
    IniLine l = ParseIniLine(lines_[i]);
    if (l.kind == IniLine::kKey) keys.emplace_back(l.name);
  }
  return keys;
}

// --- processes ---------------------------------------------------------------------------

Process Spawn(View program, const std::vector<Text>& args, const SpawnOptions& options) {
  ReapOrphans();
  Process proc;
  std::string path = ResolvePath(program);
  if (path.empty()) return proc;
  // A bare name that is not in the current folder is a system program found on PATH.
  bool searchPath = path.find('/') == std::string::npos && !Exists(path);
  if (!searchPath && path.find('/') == std::string::npos) path = "./" + path;

  std::vector<std::string> argStore;
  argStore.push_back(path);
  for (const auto& a : args) argStore.push_back(txt::ToUtf8(a));
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (options.captureOutput) {
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return proc;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  }
  std::string folder;
  if (!options.workingFolder.empty()) {
    folder = ResolvePath(options.workingFolder);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }

  pid_t pid = -1;
  int rc = -1;
  if (options.idlePriority) {
    // Niceness belongs to the thread on Linux and passes to the children it starts, so a
    // short-lived thread at idle priority starts the program already at idle priority; the
    // calling thread keeps its own priority.
    std::thread starter([&] {
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), IdleNiceness());
      rc = SpawnChild(&pid, path, searchPath, &actions, argv.data());
    });
    starter.join();
  } else {
    rc = SpawnChild(&pid, path, searchPath, &actions, argv.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (rc != 0) {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    return proc;
  }
  proc.pid = pid;
  proc.outputFd = pipeFds[0];
  return proc;
}

bool IsRunning(Process& p) {
  if (p.pid <= 0) return false;
  return !Reap(p, false);
}

int WaitForExit(Process& p, int milliseconds) {
  if (p.pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
  int pause = 1;
  while (!Reap(p, false)) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 20);
  }
  auto code = ExitCode(p);
  return code ? *code : -1;
}

void KillProcess(Process& p) {
  if (p.pid <= 0 || Reap(p, false)) return;
  kill(p.pid, SIGKILL);
  // SIGKILL cannot be caught; the end follows at once unless the kernel holds the process.
  if (WaitForExit(p, 5000) == -1 && !p.ended) {
    std::lock_guard<std::mutex> lock(g_orphansLock);
    g_orphans.push_back(p.pid);
  }
}

bool ReadOutput(Process& p, std::string& into, int milliseconds) {
  if (p.outputFd < 0) return false;
  pollfd pfd{p.outputFd, POLLIN, 0};
  int r;
  do {
    r = poll(&pfd, 1, std::max(0, milliseconds));
  } while (r < 0 && errno == EINTR);
  if (r < 0) return false;
  if (r == 0) return true;
  // Take what is there now, at most 1 MiB per call so one chatty program cannot stall us.
  char buf[65536];
  size_t total = 0;
  for (;;) {
    ssize_t n = read(p.outputFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? false : total > 0;  // end of output
    into.append(buf, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
    if (total >= (1u << 20)) return true;
    pollfd again{p.outputFd, POLLIN, 0};
    if (poll(&again, 1, 0) <= 0) return true;
  }
}

void CloseProcess(Process& p) {
  if (p.outputFd >= 0) {
    close(p.outputFd);
    p.outputFd = -1;
  }
  if (p.pid > 0 && !Reap(p, false)) {
    std::lock_guard<std::mutex> lock(g_orphansLock);
    g_orphans.push_back(p.pid);
  }
  ReapOrphans();
}

std::optional<int> ExitCode(Process& p) {
  if (p.pid <= 0 || !Reap(p, false) || p.status < 0) return std::nullopt;
  if (WIFEXITED(p.status)) return WEXITSTATUS(p.status);
  return std::nullopt;
}

namespace {
// The text of a small file of /proc; "" when it cannot be read.
std::string ProcText(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// The threads of a running program, as /proc lists them now.
std::vector<int> ThreadIds(int pid) {
  std::vector<int> ids;
  if (pid <= 0) return ids;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return ids;
  while (dirent* e = readdir(dir))
    if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.push_back(static_cast<int>(std::strtol(e->d_name, nullptr, 10)));
  closedir(dir);
  return ids;
}
}  // namespace

int64_t CpuMilliseconds(int pid) {
  if (pid <= 0) return -1;
  // The fields after the name, which itself may hold blanks and parentheses: utime and stime
  // are the 12th and 13th of them, in clock ticks.
  const std::string stat = ProcText("/proc/" + std::to_string(pid) + "/stat");
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  std::vector<std::string> fields;
  for (size_t at = nameEnd + 1; at < stat.size() && fields.size() < 13;) {
    const size_t from = stat.find_first_not_of(' ', at);
    if (from == std::string::npos) break;
    const size_t to = std::min(stat.find(' ', from), stat.size());
    fields.push_back(stat.substr(from, to - from));
    at = to;
  }
  if (fields.size() < 13) return -1;
  const long long ticks = std::strtoll(fields[11].c_str(), nullptr, 10) + std::strtoll(fields[12].c_str(), nullptr, 10);
  const long hz = sysconf(_SC_CLK_TCK);
  return hz > 0 ? ticks * 1000 / hz : -1;
}

int64_t ActiveMilliseconds(int pid) {
  const int64_t cpu = CpuMilliseconds(pid);
  if (cpu < 0) return cpu;
  // Each thread's schedstat: "<ns on a processor> <ns waiting on a run queue> <slices>".
  long long waitedNs = 0;
  for (const int tid : ThreadIds(pid)) {
    const std::string line = ProcText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long onCpu = 0, waiting = 0;
    if (std::sscanf(line.c_str(), "%llu %llu", &onCpu, &waiting) == 2) waitedNs += static_cast<long long>(waiting);
  }
  return cpu + waitedNs / 1000000;
}

bool LowerToIdlePriority(int pid) {
  if (pid <= 0) return false;
  // A thread started while the others are being lowered takes the priority of the thread that
  // started it, so the list is walked again until no thread was left above idle.
  bool any = false;
  for (int pass = 0; pass < 5; ++pass) {
    bool changed = false;
    for (const int tid : ThreadIds(pid)) {
      errno = 0;
      const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
      if (errno != 0) continue;  // the thread has ended
      any = true;
      if (now < IdleNiceness() && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), IdleNiceness()) == 0) changed = true;
    }
    if (!changed) break;
  }
  return any;
}

bool RaiseToNormalPriority(int pid) {
  if (pid <= 0) return false;
  bool raised = false;
  for (const int tid : ThreadIds(pid)) {
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && now > NormalNiceness() && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NormalNiceness()) == 0)
      raised = true;
  }
  return raised;
}

int NormalNiceness() { return g_startNiceness; }
int IdleNiceness() { return std::max(kIdleNice, g_startNiceness); }

int CurrentProcessId() { return static_cast<int>(getpid()); }

namespace {
volatile sig_atomic_t g_endRequested = 0;
int g_endPipe[2] = {-1, -1};

void NoteEndSignal(int) {
  const int saved = errno;
  g_endRequested = 1;
  if (g_endPipe[1] >= 0) {
    const char byte = 1;
    // A full pipe already wakes the reader; nothing else may happen in a handler.
    [[maybe_unused]] ssize_t n = write(g_endPipe[1], &byte, 1);
  }
  errno = saved;
}
}  // namespace

void WatchEndSignals() {
  if (g_endPipe[0] >= 0) return;
  if (pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_endPipe[0] = g_endPipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = NoteEndSignal;
  sigemptyset(&sa.sa_mask);
  // Waits inside the libraries go on; the loops look at the flag after each of them.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

bool EndRequested() { return g_endRequested != 0; }

int EndSignalFd() { return g_endPipe[0]; }

void DrainEndSignalPipe() {
  if (g_endPipe[0] < 0) return;
  char buf[64];
  while (read(g_endPipe[0], buf, sizeof buf) > 0) {
  }
}

Text ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return Text();
  return txt::FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
}

// --- loadable libraries ------------------------------------------------------------------

Library OpenLibrary(View path) {
  Library lib;
  std::string p = ResolvePath(path);
  struct stat st;
  if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return lib;
  // Always with a folder, so dlopen never searches the system's library path instead.
  lib.handle = dlopen(AbsolutePath(p).c_str(), RTLD_NOW | RTLD_LOCAL);
  return lib;
}

void* LibrarySymbol(const Library& lib, const char* name) {
  if (!lib.handle || !name) return nullptr;
  return dlsym(lib.handle, name);
}

void CloseLibrary(Library& lib) {
  if (lib.handle) dlclose(lib.handle);
  lib.handle = nullptr;
}

}  // namespace sys
