// Operating-system services the programs and libraries rely on: paths and folders, the
// registry store, locale, clocks, random numbers, environment, preference files, processes
// and loadable libraries. No program logic lives here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/text.h"

namespace sys {

using txt::Text;
using txt::View;

// --- paths -------------------------------------------------------------------------------
// Turns a program path ("plugins\Ravelo.dll", "Plugins\extract.exe") into a native path:
// "\" becomes "/", the name is tried as given first, then each missing component is looked
// up case-insensitively, and a ".dll" name falls back to ".so", an ".exe" name to the name
// without it. A path that does not exist resolves to the name as written (with "/"), except
// that its leading folders that do exist take their spelling on disk, so a new file lands in
// the folder that is already there.
std::string ResolvePath(View path);
bool FileExists(View path);       // a regular file, after resolution
bool FolderExists(View path);
int64_t FileSize(View path);      // -1 when missing
// The size of the regular file at exactly this native path (one ResolvePath gave), -1 when
// there is none: no second resolution.
int64_t NativeFileSize(const std::string& path);

// ResolvePath for many names in one folder: a plain name (no folder part) is looked up in one
// reading of the folder, taken at the first name and kept while the folder stays the same,
// instead of a look at the disk per name and a reading of the whole folder per missing name.
// A skin names dozens of pictures it may not have. Other names and folders go through
// ResolvePath itself.
class FolderNames {
 public:
  // ResolvePath(folder + name).
  std::string Resolve(View folder, View name);

 private:
  Text asGiven_;
  std::string folder_;  // native, ends with "/"
  bool plain_ = false;  // folder_ exists as written and has no "", "." or ".." component
  bool read_ = false;
  std::vector<std::string> entries_;  // in byte order
};
// The program folder is the current directory; ends with "/".
Text ProgramFolder();
// Special folder 26 (application data): $XDG_DATA_HOME, else ~/.local/share; ends with "/".
Text ApplicationDataFolder();
Text TemporaryFolder();           // ends with "/"
bool CreateFolder(View path);     // also creates missing parents; true when it exists after
bool DeleteFile(View path);
bool RenameFile(View from, View to);
std::vector<Text> ListFolder(View path);  // names only, without "." and "..", sorted

// Whole-file reading and writing. Writes are atomic: a temporary file in the same folder,
// flushed, then renamed over the target, so a crash never leaves a half-written file.
std::optional<std::string> ReadFileBytes(View path, size_t maxBytes = 256u << 20);
bool WriteFileAtomic(View path, std::string_view bytes);

// --- registry store ----------------------------------------------------------------------
// A small text store with the same key paths and value names the programs use on Windows:
// ApplicationDataFolder() + "Tessaro/registry.ini", the parent of the programs' data folder.
// Each key path is a group (leading "\" dropped, "/" read as "\", case-insensitive), each value
// name a key. RegistryFile() names the file; nothing is cached, so other processes' writes show.
Text RegistryFile();
std::optional<Text> RegistryRead(View key, View name);
bool RegistryWrite(View key, View name, View value);

// --- locale ------------------------------------------------------------------------------
// Two-letter language code of the user's locale ("de", "en", ...), from LC_ALL, LC_MESSAGES
// or LANG; "en" when none is set.
Text LocaleLanguageCode();
// Two-letter country code of the user's locale in lower case ("de", "us"), "" when the locale
// names none.
Text LocaleCountryCode();
// Windows language id of the user's locale (1031 for German, 1033 for English, 2055 for
// German in Switzerland, ...); 1033 for a language the table does not know.
int LocaleLanguageId();

// --- clocks ------------------------------------------------------------------------------
// The program's millisecond clock: SelectClockSource picks the monotonic high-resolution
// counter when it is available (returns 1), the tick count otherwise (returns 0); every
// reader goes through ElapsedMilliseconds.
int SelectClockSource();
int64_t PerfCounterMilliseconds();
int64_t TickCountMilliseconds();
int64_t ElapsedMilliseconds();
int64_t UnixSeconds();
void Delay(int milliseconds);

// --- random ------------------------------------------------------------------------------
int Random(int maximum);  // 0..maximum inclusive

// --- environment -------------------------------------------------------------------------
Text GetEnv(View name);  // "" when unset
void SetEnv(View name, View value);

// --- preference files --------------------------------------------------------------------
// INI files: groups and keys case-insensitive, ";" comments, blanks trimmed around keys and
// values. Saving keeps unknown lines and comments and changes only what was written: every
// line not written goes back byte for byte as read (another encoding, its own line end), so a
// save never loses what the text view of a line cannot show. Where a group or a key appears
// twice, the first one counts.
struct Preferences {
  bool Open(View path);  // false when missing or unreadable (then it reads as empty)
  bool Save(View path) const;
  Text ReadString(View group, View key, View def = u"") const;
  int64_t ReadLong(View group, View key, int64_t def = 0) const;
  double ReadFloat(View group, View key, double def = 0.0) const;
  std::optional<Text> Find(View group, View key) const;  // nothing when the key is absent
  void Write(View group, View key, View value);
  bool HasGroup(View group) const;
  std::vector<Text> Keys(View group) const;

  const std::vector<Text>& Lines() const { return lines_; }  // the file as read and written

 private:
  // Readers ask hundreds of keys of one file (a skin): each look-up goes through this index of
  // the lines, never through the lines themselves. Only Open and Write change the lines, and
  // both keep it current.
  struct Section {
    size_t begin = 0, end = 0;                // body lines [begin, end)
    std::unordered_map<Text, size_t> keys;    // folded key -> its first line in the body
  };
  std::vector<Text> lines_;
  // The file's bytes as read, and per line of lines_ where its bytes with their line end lie
  // in them (nothing for a line written since): a skin file is read far more often than saved.
  struct Span {
    size_t at = 0, size = 0;
  };
  std::string read_;
  std::vector<Span> raw_;
  std::vector<Section> sections_ = std::vector<Section>(1);  // [0]: the lines before the first group
  std::unordered_map<Text, size_t> sectionOf_; // folded group -> its first section
  void Index();
  const Section* FindSection(View group) const;
  std::optional<size_t> KeyLine(View group, View key) const;
};

// --- processes ---------------------------------------------------------------------------
// "Idle priority" is the niceness a background program conventionally gets here (`nice`'s
// own default). Nice 19 would leave the wall about 1.5 % of a busy core's time: on a machine
// compiling or playing beside it, it would stand still for seconds, where at 10 it still
// yields nine tenths of the processor to normal work.
constexpr int kIdleNice = 10;
// The niceness this process started with: the user's "normal" for every program it starts (a
// desktop may start the whole session niced). Idle priority is kIdleNice, or the normal one
// where that is higher already: lowering never raises.
int NormalNiceness();
int IdleNiceness();
struct SpawnOptions {
  Text workingFolder;      // "" = current
  bool idlePriority = false;  // IdleNiceness()
  bool captureOutput = false; // stdout and stderr into one pipe, read with ReadOutput
};
struct Process {
  int pid = -1;
  int outputFd = -1;  // when captureOutput
  bool ended = false; // reaped; `status` holds the wait status
  int status = 0;
};
// Starts a program with an argument vector, never through a shell; does not wait. The
// program path is resolved with ResolvePath; a bare name ("xdg-open") that is not in the
// current folder is looked up on PATH. pid -1 on failure (also when the file cannot run).
Process Spawn(View program, const std::vector<Text>& args, const SpawnOptions& options = {});
bool IsRunning(Process& p);
// Waits at most `milliseconds` for the end; returns the exit code, or -1 when still running
// or ended by a signal.
int WaitForExit(Process& p, int milliseconds);
void KillProcess(Process& p);
// Reads what is available within `milliseconds`; returns false at end of output.
bool ReadOutput(Process& p, std::string& into, int milliseconds);
// Closes the output pipe. A program still running is left running; it is reaped later, so
// it never stays behind as a zombie.
void CloseProcess(Process& p);
// The exit code once the program has ended normally; nothing while it runs or after a signal.
std::optional<int> ExitCode(Process& p);
// The processor time a program has used so far (all its threads), in milliseconds; -1 when
// it cannot be read. It grows only while the program really runs, so a
// wait can tell a program starved by a busy machine from one that is stuck.
int64_t CpuMilliseconds(int pid);
// CpuMilliseconds plus the time its living threads spent ready to run but waiting for a
// processor. On a machine busier than its cores a slow program can go without any processor
// time for longer than a wait lasts; this still grows then, and stands still only while the
// program sleeps or waits for something. Just the processor time where the kernel keeps no
// such figures.
int64_t ActiveMilliseconds(int pid);
// Lowers every thread of a running program to idle priority (IdleNiceness()), as
// SpawnOptions::idlePriority starts one; false when none was found.
bool LowerToIdlePriority(int pid);
// Gives every thread of a running program the normal priority (NormalNiceness()) back, where this
// process may (a privileged one, or within its RLIMIT_NICE); false when no thread was raised.
bool RaiseToNormalPriority(int pid);
int CurrentProcessId();
Text ProgramPath();  // absolute path of the running program file

// --- the end asked from outside ----------------------------------------------------------
// SIGTERM and SIGHUP (a session that ends, `kill`) become a request to end in order: the
// handler only notes it and writes a byte to a pipe, the program's loop sees EndRequested()
// and takes its normal way out. Installed once; programs started later get the default back.
void WatchEndSignals();
bool EndRequested();
// The pipe's reading end (readable once a signal came; -1 before WatchEndSignals), for a
// loop that waits on descriptors; DrainEndSignalPipe empties it again.
int EndSignalFd();
void DrainEndSignalPipe();

// --- loadable libraries ------------------------------------------------------------------
// dlopen/dlsym. The path goes through ResolvePath ("x.dll" finds "x.so"); only files that
// exist are loaded, never a same-named library from the system's search path. A missing
// library or name gives nullptr; CallByName into nothing returns 0.
struct Library {
  void* handle = nullptr;
  explicit operator bool() const { return handle != nullptr; }
};
Library OpenLibrary(View path);
void* LibrarySymbol(const Library& lib, const char* name);
void CloseLibrary(Library& lib);
template <typename R, typename... A>
R CallByName(const Library& lib, const char* name, A... args) {
  auto fn = reinterpret_cast<R (*)(A...)>(LibrarySymbol(lib, name));
  if (!fn) return R();
  return fn(args...);
}

}  // namespace sys
