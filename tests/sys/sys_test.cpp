/*
 * Runs the platform layer against real files and the real process environment: path lookup, file
 * and folder operations, the ini store, the registry file built on that format, locale, clock and
 * a few small helpers. The file tests work in a temporary folder, then compare answers with
 * literal strings, bytes read back from disk, or a second route to the same answer. Several tests
 * change state that belongs to the whole process, such as environment variables, the current
 * folder, the umask or a resource limit. They put it back through a guard object or by hand,
 * because later tests in the same run would see it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sys/sys.h"
#include "tests/sys/temp_folder.h"

using txt::Text;
using txt::U;

namespace {

// Sets environment variables for one test and puts the old values back.
struct EnvGuard {
  // Earlier values in the order of the Set calls. nullopt means the variable was not set, which
  // differs from set but empty. A name set twice has two entries.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void Set(const char* name, const char* value) {
    // The old value is copied before setenv runs, since getenv's pointer may not survive a change
    // to the variable. A null `value` unsets the name.
    const char* old = getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    // Undone backwards, so that the oldest value of a name is written last. With XDG_DATA_HOME set
    // to "/srv/data" and then to "relative/ignored", the entries are the original and "/srv/data";
    // going forwards would leave "/srv/data" behind.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
};

// A file that cannot be read gives a marker text, so a comparison fails with a readable message
// and an empty file stays distinct from a missing one.
std::string Slurp(const std::string& path) {
  auto b = sys::ReadFileBytes(U(path));
  return b ? *b : std::string("<missing>");
}

}  // namespace

TEST(ResolvePath, WindowsStylePathsFindTheFilesOnDisk) {
  TempFolder t;
  t.Make("Plugins/Ravelo.so");
  t.Make("tools/extract");
  t.Make("Data/Sub/File.TXT");
  t.Make("Both.dll");
  t.Make("Both.so");
  // Two files that differ only in case, so this test needs a file system that tells case apart.
  t.Make("case.txt");
  t.Make("CASE.txt");
  t.Make("lib.dll.so");
  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the \x9C escape.
  t.Make("\xC3\x9C" "ber.txt");
  struct Case {
    const char* given;
    // Relative to the temporary folder. Where the path stops existing, the part found so far takes
    // its spelling on disk and the rest stays as given, with forward slashes.
    const char* expected;
  } cases[] = {
      {"Plugins\\Ravelo.so", "Plugins/Ravelo.so"},
      {"plugins\\ravelo.dll", "Plugins/Ravelo.so"},
      {"PLUGINS/RAVELO.DLL", "Plugins/Ravelo.so"},
      {"Tools\\Extract.exe", "tools/extract"},
      {"data\\SUB\\file.txt", "Data/Sub/File.TXT"},
      {"Both.dll", "Both.dll"},              // the name as given wins over the ".so"
      {"case.txt", "case.txt"},              // an exact match wins over another spelling
      {"Case.TXT", "CASE.txt"},              // several spellings: the first in byte order
      {"data\\sub\\missing.txt", "Data/Sub/missing.txt"},  // existing folders, missing file
      {"Nothere\\X.dll", "Nothere/X.dll"},
      {"plugins\\ravelo.so\\deeper", "Plugins/Ravelo.so/deeper"},
      {"\xC3\xBC" "BER.TXT", "\xC3\x9C" "ber.txt"},  // letters beyond ASCII fold too
      {"cases.txt", "cases.txt"},
  };
  for (const auto& c : cases) {
    // For "Tools\Extract.exe" the folder matches "tools"; no "Extract.exe" is there in any case,
    // so the name without ".exe" is tried and finds "extract". "Case.TXT" has two candidates, and
    // "CASE.txt" wins because "C" sorts before "c" in bytes.
    EXPECT_EQ(sys::ResolvePath(U(t / "") + U(c.given)), t / c.expected) << c.given;
  }
  EXPECT_TRUE(sys::FileExists(U(t / "plugins\\RAVELO.dll")));
  EXPECT_FALSE(sys::FileExists(U(t / "data\\sub\\missing.txt")));
  // A folder is not a file, even when its name matches exactly.
  EXPECT_FALSE(sys::FileExists(U(t / "Data")));
  EXPECT_TRUE(sys::FolderExists(U(t / "DATA\\sub")));
  EXPECT_EQ(sys::FileSize(U(t / "data/sub/file.txt")), 1);
  EXPECT_EQ(sys::FileSize(U(t / "data/sub/missing.txt")), -1);

  // Relative paths resolve against the current folder, which is the program folder.
  char old[4096];
  // The current folder belongs to the whole process, so it is kept here and restored at the end of
  // the test.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(t.path.c_str()), 0);
  EXPECT_EQ(sys::ResolvePath(u"plugins\\ravelo.dll"), "Plugins/Ravelo.so");
  // The program folder follows the chdir above, so it is not a value fixed at start-up, and it
  // ends in a slash.
  EXPECT_EQ(sys::ProgramFolder(), U(t.path + "/"));
  EXPECT_EQ(sys::ResolvePath(u"missing.exe"), "missing.exe");

  // Paths that leave the program folder resolve by the same rules and fail cleanly when the
  // file is not there.
  ASSERT_EQ(chdir((t / "Plugins").c_str()), 0);
  // From "Plugins", ".." leads back to the temporary folder, and the names after it are matched
  // there. The answer keeps the "..": it is not turned into an absolute path.
  EXPECT_EQ(sys::ResolvePath(u"..\\DATA\\sub\\FILE.txt"), "../Data/Sub/File.TXT");
  EXPECT_TRUE(sys::FileExists(u"..\\tools\\extract.exe"));
  // The first two do not exist; the last two exist but are folders, so neither counts as a file
  // nor can be read as one.
  for (const char16_t* outside : {u"..\\..\\no-such-folder\\x.dll", u"\\no-such-root\\x.ini", u"..", u"\\"}) {
    EXPECT_FALSE(sys::FileExists(outside)) << txt::N(outside);
    EXPECT_FALSE(sys::ReadFileBytes(outside)) << txt::N(outside);
  }
  EXPECT_EQ(sys::ResolvePath(u"..\\..\\no-such-folder\\x.dll"), "../../no-such-folder/x.dll");
  EXPECT_EQ(sys::ResolvePath(u""), "");
  ASSERT_EQ(chdir(old), 0);
}

// One reading of a folder answers every name as ResolvePath does, whichever way the folder
// itself is written.
TEST(ResolvePath, NamesInOneFolderAnswerAsAlone) {
  TempFolder t;
  for (const char* f : {"Sub/Pic.png", "Sub/case.txt", "Sub/CASE.txt", "Sub/Case.Txt", "Sub/Inner/x.png", "Sub/lib.so",
                        "Sub/\xC3\x9C" "ber.png", "Sub/tool"})
    t.Make(f);
  // Besides spellings and swapped extensions, the list holds names that are no plain entry: paths
  // with a subfolder, "..", "." and the empty name. The names with a space at either end must not
  // be trimmed into a match.
  const char* names[] = {"Pic.png", "pic.PNG", "case.txt", "CASE.TXT", "cAsE.tXt", "missing.png", "inner\\X.PNG",
                         "Inner/x.png", "LIB.dll", "Tool.exe", "\xC3\xBC" "BER.PNG", "\xC3\xBC" "ber.gif", "..",
                         ".", "", " Pic.png", "pic.png "};
  for (const char* folder : {"Sub/", "sub/", "Sub//", "Sub/./", "Sub/Inner/../", "Sub", "Missing/"}) {
    // One object serves all the names of a folder spelling, so an answer must not depend on the
    // names asked before it.
    sys::FolderNames listing;
    for (const char* n : names) {
      const Text dir = U(t / "") + U(folder), name = U(n);
      // The expected value is the joined path resolved alone. For "Sub" without a slash, joining
      // with "Pic.png" gives "SubPic.png", a name in the parent folder, and the listing must
      // answer that rather than look inside "Sub".
      EXPECT_EQ(listing.Resolve(dir, name), sys::ResolvePath(dir + name)) << folder << " + " << n;
    }
  }
}

// These folders need not exist, as only the composed paths are compared.
TEST(Folders, DataAndTemporaryFoldersFollowTheEnvironment) {
  EnvGuard env;
  env.Set("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(sys::ApplicationDataFolder(), u"/srv/data/");
  // A relative XDG_DATA_HOME is treated as if it were unset, so the folder is derived from HOME.
  env.Set("XDG_DATA_HOME", "relative/ignored");
  env.Set("HOME", "/home/someone");
  EXPECT_EQ(sys::ApplicationDataFolder(), u"/home/someone/.local/share/");
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(sys::ApplicationDataFolder(), u"/home/someone/.local/share/");
  EXPECT_EQ(sys::RegistryFile(), u"/home/someone/.local/share/Tessaro/registry.ini");
  env.Set("TMPDIR", nullptr);
  EXPECT_EQ(sys::TemporaryFolder(), u"/tmp/");
}

TEST(Files, FolderOperations) {
  TempFolder t;
  // Missing parents are created along the way.
  EXPECT_TRUE(sys::CreateFolder(U(t / "a\\b\\c")));
  EXPECT_TRUE(sys::FolderExists(U(t / "a/b/c")));
  EXPECT_TRUE(sys::CreateFolder(U(t / "A\\B")));  // exists under another spelling
  t.Make("a/b/z.txt");
  t.Make("a/b/y.txt");
  // "z.txt" was made before "y.txt", so this order is the sorted one, not the order of creation.
  // Folders are listed among the files.
  EXPECT_EQ(sys::ListFolder(U(t / "A\\b")), (std::vector<Text>{u"c", u"y.txt", u"z.txt"}));
  // The source is found in another case; the target's folder is matched too, while its new file
  // name is taken as written.
  EXPECT_TRUE(sys::RenameFile(U(t / "a\\B\\Y.TXT"), U(t / "a\\b\\w.txt")));
  EXPECT_TRUE(sys::FileExists(U(t / "a/b/w.txt")));
  EXPECT_TRUE(sys::DeleteFile(U(t / "A/B/W.txt")));
  EXPECT_FALSE(sys::DeleteFile(U(t / "a/b/w.txt")));
  t.Make("plain");
  // A file of that name is in the way, which is a failure, unlike a folder that already exists.
  EXPECT_FALSE(sys::CreateFolder(U(t / "plain")));
  EXPECT_TRUE(sys::ListFolder(U(t / "nothing")).empty());
}

TEST(Files, AtomicWriteReplacesWholeOrNotAtAll) {
  TempFolder t;
  std::string target = t / "Settings.dat";
  ASSERT_TRUE(sys::WriteFileAtomic(U(target), "first"));
  // The other spelling must replace "Settings.dat", not create a second file beside it; the
  // listing further down would show one.
  ASSERT_TRUE(sys::WriteFileAtomic(U(t / "settings.DAT"), std::string(5000, 'x')));  // same file
  EXPECT_EQ(Slurp(target).size(), 5000u);
  // A new file gets the permissions the umask allows; a replaced file keeps its own.
  mode_t oldMask = umask(022);
  // With the umask at 022, a new file's 0666 becomes 0644. The mask is process-wide, so it is put
  // back before the checks that may leave the test.
  ASSERT_TRUE(sys::WriteFileAtomic(U(t / "fresh"), "x"));
  umask(oldMask);
  struct stat st;
  ASSERT_EQ(stat((t / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // 0640 differs from what a new file would get, so finding it again after the write shows that
  // the mode was carried over to the replacement.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(sys::WriteFileAtomic(U(target), "old"));
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_TRUE(sys::DeleteFile(U(t / "fresh")));
  EXPECT_EQ(sys::ListFolder(U(t.path)), std::vector<Text>{u"Settings.dat"});  // no temporary left
  // The file holds the three bytes "old"; over the limit the answer is nothing at all, not the
  // first two bytes.
  EXPECT_FALSE(sys::ReadFileBytes(U(target), 2).has_value());                // above the limit

  // A write that fails half-way (file size limit) keeps the old file and leaves no temporary.
  struct sigaction ignore {}, old {};
  // By default SIGXFSZ ends the process. Ignored, it lets the oversized write return an error that
  // the code under test can handle.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, because an ordinary process may raise that again up to the
  // hard one. The 4096 bytes written below cross the limit of 1024 part of the way through.
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  bool wrote = sys::WriteFileAtomic(U(target), std::string(4096, 'n'));
  // The limit is lifted before the signal's old action returns, and both before the checks, so
  // that no test output written to a file can run into it.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(sys::ListFolder(U(t.path)), std::vector<Text>{u"Settings.dat"});

  // A folder that is not there, or a folder as the target, fails without a trace.
  EXPECT_FALSE(sys::WriteFileAtomic(U(t / "no/such/folder/file"), "x"));
  ASSERT_TRUE(sys::CreateFolder(U(t / "dir")));
  EXPECT_FALSE(sys::WriteFileAtomic(U(t / "dir"), "x"));
  EXPECT_EQ(sys::ListFolder(U(t.path)), (std::vector<Text>{u"Settings.dat", u"dir"}));

  // A read-only folder. Root writes anywhere, so as root the write is tried by a child that
  // has become an ordinary user.
  ASSERT_EQ(chmod(t.path.c_str(), 0555), 0);
  if (geteuid() != 0) {
    EXPECT_FALSE(sys::WriteFileAtomic(U(target), "new"));
  } else {
    // Giving up root cannot be taken back by the process that does it, so a child does it and this
    // process keeps its rights.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once the user id has changed, the right to change the group is gone.
      bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
      // Exit code 0 means the write was refused as expected, 1 that it went through, 2 that the
      // rights could not be dropped. _exit leaves without running destructors or exit handlers,
      // which belong to the parent.
      _exit(!dropped ? 2 : sys::WriteFileAtomic(U(target), "new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  // Writable again, since entries of a read-only folder cannot be removed by an ordinary user.
  chmod(t.path.c_str(), 0755);
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(sys::ListFolder(U(t.path)), (std::vector<Text>{u"Settings.dat", u"dir"}));
}

namespace {
// Covers the format's edge cases: a key ahead of any group, spaces around names and values, a
// comment containing "=", a line with none, a padded group name, and a value that itself contains
// "=" and so must be split at the first one.
const char* kIni =
    "; settings\r\n"
    "TopKey = top\r\n"
    "[General]\r\n"
    "  Name =  Hello World  \r\n"
    "count=42\r\n"
    "ratio = 2.5\r\n"
    "; comment = not a key\r\n"
    "odd line without equals\r\n"
    "\r\n"
    "[ Second ]\r\n"
    "name = other\r\n"
    "Path = C:\\x=y\r\n";
}

TEST(Preferences, ReadsGroupsAndKeysCaseInsensitively) {
  TempFolder t;
  t.Make("p.ini", kIni);
  sys::Preferences p;
  ASSERT_TRUE(p.Open(U(t / "P.INI")));
  struct Case {
    // The empty group stands for the lines ahead of the first header. "<def>" is the fallback
    // passed to the read, so expecting it means that the key must not be found.
    const char16_t *group, *key, *expected;
  } cases[] = {
      {u"general", u"NAME", u"Hello World"}, {u"GENERAL", u"Count", u"42"},
      {u"General", u"comment", u"<def>"},    {u"second", u"name", u"other"},
      {u"Second", u"path", u"C:\\x=y"},      {u"", u"topkey", u"top"},
      {u"missing", u"name", u"<def>"},       {u"general", u"odd line without equals", u"<def>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p.ReadString(c.group, c.key, u"<def>"), c.expected) << txt::N(c.group) << "/" << txt::N(c.key);
  }
  EXPECT_EQ(p.ReadLong(u"general", u"count"), 42);
  EXPECT_EQ(p.ReadLong(u"general", u"nothing", -7), -7);
  EXPECT_DOUBLE_EQ(p.ReadFloat(u"general", u"ratio"), 2.5);
  EXPECT_TRUE(p.HasGroup(u"SECOND"));
  EXPECT_FALSE(p.HasGroup(u"third"));
  // Keys come in file order and in the file's own spelling, without the comment and the line that
  // has no "=".
  EXPECT_EQ(p.Keys(u"general"), (std::vector<Text>{u"Name", u"count", u"ratio"}));
}

TEST(Preferences, SaveChangesOnlyWhatWasWritten) {
  TempFolder t;
  t.Make("p.ini", kIni);
  sys::Preferences p;
  ASSERT_TRUE(p.Open(U(t / "p.ini")));
  // An existing key is changed in its place and keeps the file's spelling: the line becomes "count
  // = 43", not "COUNT = 43".
  p.Write(u"general", u"COUNT", u"43");
  // A new key joins the end of its group but stays ahead of the blank line that separates it from
  // the next one. The spaces around the value are dropped.
  p.Write(u"General", u"New", u" value ");
  p.Write(u"Third", u"a", u"1\nb = 2");  // a line break must not smuggle in a key
  p.Write(u"", u"early", u"yes");
  ASSERT_TRUE(p.Save(U(t / "p.ini")));
  // Untouched lines keep even their odd spacing. The new group comes last after a blank line, and
  // the line break in its value has become a space: "a = 1 b = 2".
  EXPECT_EQ(Slurp(t / "p.ini"),
            "; settings\r\n"
            "TopKey = top\r\n"
            "early = yes\r\n"
            "[General]\r\n"
            "  Name =  Hello World  \r\n"
            "count = 43\r\n"
            "ratio = 2.5\r\n"
            "; comment = not a key\r\n"
            "odd line without equals\r\n"
            "New = value\r\n"
            "\r\n"
            "[ Second ]\r\n"
            "name = other\r\n"
            "Path = C:\\x=y\r\n"
            "\r\n"
            "[Third]\r\n"
            "a = 1 b = 2\r\n");
  sys::Preferences again;
  ASSERT_TRUE(again.Open(U(t / "p.ini")));
  EXPECT_EQ(again.ReadString(u"third", u"b", u"<none>"), u"<none>");
}

// The first of a repeated group or key counts; a store changed by writes reads as the same
// store read back from its saved file, whatever the writes did to the lines around them.
TEST(Preferences, WrittenStoreReadsAsItsSavedFile) {
  TempFolder t;
  // "[ a ]" names the same group as "[A]", so its keys are out of reach: "k" reads 1, not 2 or 3,
  // and "only" is not found.
  t.Make("p.ini",
         "top = 0\r\n"
         "[A]\r\n"
         "k = 1\r\n"
         "K = 2\r\n"
         "\r\n"
         "[b]\r\n"
         "x = 5\r\n"
         "[ a ]\r\n"
         "k = 3\r\n"
         "only = hidden\r\n"
         "[]\r\n"
         "e = 6\r\n"
         "[C]\r\n");
  sys::Preferences p;
  ASSERT_TRUE(p.Open(U(t / "p.ini")));
  EXPECT_EQ(p.ReadString(u"a", u"k"), u"1");
  EXPECT_EQ(p.ReadString(u"A", u"only", u"<def>"), u"<def>");
  EXPECT_EQ(p.Find(u"c", u"x"), std::nullopt);
  EXPECT_EQ(p.Find(u"b", u"x"), Text(u"5"));
  struct Step {
    // The steps build on each other. Some keys are awkward on purpose: "a=b" is saved in a line
    // that splits at its first "=", so it reads back as key "a", while "[z]" and ";c" start their
    // lines like a header and a comment. The store in memory must answer in the same way at once.
    const char16_t *group, *key, *value;
  } steps[] = {
      {u"a", u"new", u"n1"},  {u"", u"top2", u"t"},  {u"C", u"first", u"c1"}, {u"b", u"x", u"55"},
      {u"B", u"y", u"6"},     {u"a", u"a=b", u"eq"}, {u"a", u"[z]", u"hdr"},   {u"z", u"in z", u"1"},
      {u"a", u";c", u"gone"}, {u"D", u"d", u"4"},    {u"a", u"k", u"11"},      {u"c", u"second", u"c2"},
      {u"a", u"after", u"9"}, {u"", u"top", u"00"},
  };
  const char16_t* groups[] = {u"", u"a", u"b", u"c", u"d", u"z", u"missing"};
  // Every key is asked for in every group, so a key that turns up in the wrong place is noticed as
  // well as one that is lost.
  const char16_t* keys[] = {u"top", u"top2", u"k", u"new", u"x", u"y", u"a", u"a=b", u"[z]", u"in z", u";c", u"d",
                            u"first", u"second", u"after", u"only", u"e"};
  int n = 0;
  for (const Step& s : steps) {
    // `p` is never reopened and carries the edits of all steps so far; `again` parses the file
    // just saved. Comparing after each write shows which step made them part.
    p.Write(s.group, s.key, s.value);
    const std::string file = t / ("w" + std::to_string(n++) + ".ini");
    ASSERT_TRUE(p.Save(U(file)));
    sys::Preferences again;
    ASSERT_TRUE(again.Open(U(file)));
    for (const char16_t* g : groups) {
      EXPECT_EQ(p.HasGroup(g), again.HasGroup(g)) << n << " " << txt::N(g);
      EXPECT_EQ(p.Keys(g), again.Keys(g)) << n << " " << txt::N(g);
      for (const char16_t* k : keys)
        EXPECT_EQ(p.Find(g, k), again.Find(g, k)) << "after write " << n << ": " << txt::N(g) << "/" << txt::N(k);
    }
  }
  // The writes went to the first occurrence, the one reads use: 1 became 11 and 5 became 55.
  EXPECT_EQ(p.ReadString(u"a", u"k"), u"11");
  EXPECT_EQ(p.ReadString(u"b", u"x"), u"55");
  EXPECT_EQ(p.ReadString(u"c", u"second"), u"c2");
  EXPECT_EQ(p.ReadString(u"", u"top"), u"00");
}

TEST(Preferences, UnreadableFilesReadAsEmpty) {
  TempFolder t;
  t.Make("folder/x");
  for (std::string path : {t / "missing.ini", t / "folder"}) {
    sys::Preferences p;
    // Written before the failing Open, which must empty the store rather than leave old values
    // readable.
    p.Write(u"", u"stale", u"1");
    EXPECT_FALSE(p.Open(U(path))) << path;
    EXPECT_TRUE(p.Lines().empty());
    EXPECT_EQ(p.ReadString(u"", u"stale", u"d"), u"d");
  }
  // Writing into an empty store and saving creates the file.
  sys::Preferences p;
  // No blank line precedes the header here, unlike a group added to a store that already has
  // lines.
  p.Write(u"G", u"k", u"v");
  ASSERT_TRUE(p.Save(U(t / "new.ini")));
  EXPECT_EQ(Slurp(t / "new.ini"), "[G]\r\nk = v\r\n");
}

TEST(Registry, ValuesLiveInTheStoreFile) {
  TempFolder t;
  EnvGuard env;
  // The registry file lies under this folder, so it must be set before the first registry call, or
  // the test would touch the user's own store.
  env.Set("XDG_DATA_HOME", t.path.c_str());
  EXPECT_FALSE(sys::RegistryRead(u"SOFTWARE\\Tessaro\\App", u"defaultLangID").has_value());
  // A leading backslash, the direction of the slashes and the case of the letters make no
  // difference to which key is meant, as the reads below show.
  ASSERT_TRUE(sys::RegistryWrite(u"\\SOFTWARE\\Tessaro\\App", u"defaultLangID", u"de-de"));
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\Tessaro\\Other", u"AppDir", u"/opt/conv"));
  EXPECT_EQ(sys::RegistryRead(u"software\\tessaro\\app", u"DEFAULTLANGID").value_or(u"?"), u"de-de");
  EXPECT_EQ(sys::RegistryRead(u"SOFTWARE/Tessaro/Other", u"AppDir").value_or(u"?"), u"/opt/conv");
  // The value exists, but under "Other"; a lookup stays within its own key.
  EXPECT_FALSE(sys::RegistryRead(u"SOFTWARE\\Tessaro\\App", u"AppDir").has_value());
  EXPECT_TRUE(sys::FileExists(U(t / "Tessaro/registry.ini")));
}

// Another program's lines in the store (another encoding, bare line feeds, control bytes, no
// end on the last line) go back byte for byte; only the written lines are new.
TEST(Registry, AWriteKeepsEveryLineItDoesNotChangeByteForByte) {
  TempFolder t;
  EnvGuard env;
  env.Set("XDG_DATA_HOME", t.path.c_str());
  // Bytes such as \xFC and \xE9 are not valid UTF-8 here, so decoding the lines to text and
  // encoding them again would change them.
  const std::string kept = "\xEF\xBB\xBF; Einstellungen f\xFCr Caf\xE9\n"
                           "[SOFTWARE\\Tessaro\\App]\n"
                           "Owner = Ren\xE9\r\n"
                           "defaultLangID = en-us\n"
                           "raw = \x01\x02\xFF\xFE\n"
                           "\n"
                           "[SOFTWARE\\Other]\n"
                           "Last = \xE9t\xE9";
  t.Make("Tessaro/registry.ini", kept);
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\Tessaro\\App", u"defaultLangID", u"de-de"));
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\Tessaro\\App", u"AppDir", u"/opt/v"));
  ASSERT_TRUE(sys::RegistryWrite(u"SOFTWARE\\Other", u"Next", u"1"));
  // The changed line and the added ones end in CR LF, while the others keep their bare line feeds.
  // "Last" had no line end and gains one, as "Next" would otherwise run on from it.
  EXPECT_EQ(Slurp(t / "Tessaro/registry.ini"),
            "\xEF\xBB\xBF; Einstellungen f\xFCr Caf\xE9\n"
            "[SOFTWARE\\Tessaro\\App]\n"
            "Owner = Ren\xE9\r\n"
            "defaultLangID = de-de\r\n"
            "raw = \x01\x02\xFF\xFE\n"
            "AppDir = /opt/v\r\n"
            "\n"
            "[SOFTWARE\\Other]\n"
            "Last = \xE9t\xE9\r\n"
            "Next = 1\r\n");
  EXPECT_EQ(sys::RegistryRead(u"SOFTWARE\\Tessaro\\App", u"defaultLangID").value_or(u"?"), u"de-de");
}

TEST(Locale, CodeCountryAndLanguageIdFromTheEnvironment) {
  struct Case {
    // The variables are listed by precedence, null meaning unset; then come the expected language
    // and country codes.
    const char *lcAll, *lcMessages, *lang, *code, *country;
    int id;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en", "", 1033},
      {"C", nullptr, "de_DE.UTF-8", "en", "", 1033},
      {"", "ru_RU.UTF-8", "de_DE.UTF-8", "ru", "ru", 1049},
      {nullptr, nullptr, "de_DE.UTF-8", "de", "de", 1031},
      {"de_CH.UTF-8", nullptr, nullptr, "de", "ch", 2055},
      {nullptr, nullptr, "de_AT@euro", "de", "at", 3079},
      {nullptr, nullptr, "fr_FR", "fr", "fr", 1036},
      {nullptr, nullptr, "es_ES.UTF-8", "es", "es", 1034},
      {nullptr, nullptr, "pt_BR.UTF-8", "pt", "br", 1046},
      {nullptr, nullptr, "pt_PT.UTF-8", "pt", "pt", 2070},
      {nullptr, nullptr, "zh_TW.UTF-8", "zh", "tw", 1028},
      {nullptr, nullptr, "zh_CN.UTF-8", "zh", "cn", 2052},
      {nullptr, nullptr, "ja", "ja", "", 1041},
      {nullptr, nullptr, "uk_UA.UTF-8", "uk", "ua", 1058},
      {nullptr, nullptr, "xx_YY", "xx", "yy", 1033},
      {nullptr, nullptr, "1_garbage", "en", "", 1033},
  };
  // An empty LC_ALL passes the choice on, but "C" settles it even though LANG is German. The
  // country affects the id: German gives 1031, 2055 or 3079 for "de", "ch" and "at", steps of
  // 1024. An unknown language keeps its codes but gets the id 1033.
  for (const auto& c : cases) {
    // Created anew for each case, so the variables are restored before the next one sets its own.
    EnvGuard env;
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    std::string label = std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lcMessages ? c.lcMessages : "-") + "/" +
                        (c.lang ? c.lang : "-");
    EXPECT_EQ(sys::LocaleLanguageCode(), U(c.code)) << label;
    EXPECT_EQ(sys::LocaleCountryCode(), U(c.country)) << label;
    EXPECT_EQ(sys::LocaleLanguageId(), c.id) << label;
  }
}

TEST(Clock, MillisecondsAdvanceThroughTheChosenSource) {
  EXPECT_EQ(sys::SelectClockSource(), 1);
  int64_t a = sys::ElapsedMilliseconds();
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 1000);  // the counter starts at the selection
  sys::Delay(25);
  int64_t b = sys::ElapsedMilliseconds();
  EXPECT_GE(b - a, 25);
  // The bound below is 20 for a delay of 30, because both readings of this clock may be stale by a
  // few milliseconds.
  int64_t t1 = sys::TickCountMilliseconds();
  sys::Delay(30);
  EXPECT_GE(sys::TickCountMilliseconds() - t1, 20);  // coarse clock: a few ms of granularity
  // A count from the system's start would fall far below this bound; seconds since 1970 lie above
  // it.
  EXPECT_GT(sys::UnixSeconds(), 1600000000);
}

TEST(Misc, RandomStaysInRangeAndEnvironmentRoundTrips) {
  // Four slots, because the upper bound 3 is itself a possible result.
  bool seen[4] = {};
  for (int i = 0; i < 400; ++i) {
    int r = sys::Random(3);
    // Both range checks are ASSERTs, so a bad value ends the test before it is used as an index.
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 3);
    seen[r] = true;
  }
  // Both ends must turn up. With four equally likely values, 400 draws would miss one with a
  // chance of 0.75 to the power of 400, practically zero.
  EXPECT_TRUE(seen[0] && seen[3]);
  EXPECT_EQ(sys::Random(0), 0);
  EXPECT_EQ(sys::Random(-5), 0);
  EnvGuard env;
  // This call also records the earlier state, so the guard undoes the SetEnv below, which does not
  // go through it.
  env.Set("VSYS_TEST_VAR", nullptr);
  EXPECT_EQ(sys::GetEnv(u"VSYS_TEST_VAR"), u"");
  sys::SetEnv(u"VSYS_TEST_VAR", u"wért");
  EXPECT_EQ(sys::GetEnv(u"VSYS_TEST_VAR"), u"wért");
  EXPECT_GT(sys::CurrentProcessId(), 0);
  // Holds only while the test program is built under the name "sys_tests".
  EXPECT_TRUE(txt::EndsWith(sys::ProgramPath(), u"/sys_tests"));
}
