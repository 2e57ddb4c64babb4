// The process state record and the test hooks: kept apart from the roles so that every
// part of the core can use them without pulling in the windows.
#include "vidrella2/core/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace v2 {

using txt::Text;
using txt::View;

ProcessState& State() {
  static ProcessState state;
  return state;
}

// --- test hooks ----------------------------------------------------------------------------

namespace {

std::string DumpFolder() {
  const char* d = std::getenv("VIDRELLA_TEST_DUMP");
  return d && *d ? std::string(d) : std::string();
}

}  // namespace

bool TestDumpEnabled() { return !DumpFolder().empty(); }

void TestDumpLine(const char* file, View line) {
  std::string folder = DumpFolder();
  if (folder.empty()) return;
  std::string path = folder + "/" + file;
  std::string bytes = std::to_string(sys::CurrentProcessId()) + " " + txt::ToUtf8(line) + "\n";
  // One write on an O_APPEND descriptor: lines of several processes never mix.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t n = write(fd, bytes.data(), bytes.size());
  (void)n;
  close(fd);
}

void TestDumpFile(const char* file, const std::string& bytes) {
  std::string folder = DumpFolder();
  if (folder.empty()) return;
  sys::WriteFileAtomic(txt::FromUtf8(folder + "/" + file), bytes);
}

bool HandOverToLauncher(View launcher) {
  const std::string path = txt::ToUtf8(launcher);
  std::error_code ec;
  const bool itself = std::filesystem::equivalent(path, txt::ToUtf8(sys::ProgramPath()), ec) && !ec;
  if (itself) std::fprintf(stderr, "vidrella: %s is this program itself, not its launcher\n", path.c_str());
  // Where no launcher lies beside the program (a build's program folder) there is nothing to
  // try: only how the program is started is said.
  const bool present = sys::FileExists(launcher);
  if (!itself && present) {
    sys::Process p = sys::Spawn(launcher, {});
    const bool started = p.pid > 0;
    sys::CloseProcess(p);
    if (started) return true;
    std::fprintf(stderr, "vidrella: could not start %s\n", path.c_str());
  }
  std::fprintf(stderr,
               "vidrella: the program cannot start on its own: run scripts/run in the source folder, or start it "
               "in its program folder with StartVidrella=true ./Vidrella\n");
  return false;
}

bool RunProgramDetached(txt::View program, const std::vector<txt::Text>& args) {
  sys::Process p = sys::Spawn(program, args);
  bool ok = p.pid > 0;
  if (!ok) std::fprintf(stderr, "vidrella: could not start %s\n", txt::ToUtf8(program).c_str());
  sys::CloseProcess(p);
  return ok;
}

void EndProgram(int code) {
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace v2
