/*
 * Opens libmpv with dlopen and fills one process-wide table of function pointers. StartLoadingMpv
 * moves g_state on from kNotStarted and has Load run on a detached thread, which ends by storing
 * kLoaded or kFailed. The table has no lock, so Mpv() may be used only after MpvLoadState() has
 * returned kLoaded. MpvLibraryFound leaves table and state alone and just looks for a readable
 * file.
 */
#include "outside/pexaro/mpv_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The file name the loader knows libmpv by: its major version is the client API's.
const std::string& LibraryName() {
  // The major version sits above the low 16 bits: 0x20003 >> 16 is 2, which gives "libmpv.so.2".
  static const std::string name = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
  return name;
}

MpvLibrary g_mpv;
std::atomic<MpvState> g_state{MpvState::kNotStarted};

template <typename F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

bool Load() {
  void* lib = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "pexaro: %s\n", dlerror());
    return false;
  }
  MpvLibrary& m = g_mpv;
  // The chain stops at the first missing name and leaves the later pointers null.
  bool all = Bind(lib, "mpv_create", m.create) && Bind(lib, "mpv_initialize", m.initialize) &&
             Bind(lib, "mpv_terminate_destroy", m.terminateDestroy) &&
             Bind(lib, "mpv_set_option_string", m.setOptionString) &&
             Bind(lib, "mpv_set_property_string", m.setPropertyString) &&
             Bind(lib, "mpv_get_property", m.getProperty) && Bind(lib, "mpv_command", m.command) &&
             Bind(lib, "mpv_wait_event", m.waitEvent) && Bind(lib, "mpv_error_string", m.errorString) &&
             Bind(lib, "mpv_set_wakeup_callback", m.setWakeupCallback);
  if (!all) std::fprintf(stderr, "pexaro: %s lacks a function the player needs\n", LibraryName().c_str());
  return all;
}

bool FileIn(const std::string& folder) {
  return !folder.empty() && access((folder + "/" + LibraryName()).c_str(), R_OK) == 0;
}

}  // namespace

void StartLoadingMpv() {
  MpvState expected = MpvState::kNotStarted;
  // One caller wins this exchange; later calls return here, even after kFailed, so a failed load
  // is not retried.
  if (!g_state.compare_exchange_strong(expected, MpvState::kLoading)) return;
  auto run = [] { g_state.store(Load() ? MpvState::kLoaded : MpvState::kFailed); };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    // Without a thread the caller itself waits for the load, so the state still leaves kLoading.
    run();
  }
}

MpvState MpvLoadState() { return g_state.load(); }

const MpvLibrary& Mpv() { return g_mpv; }

bool MpvLibraryFound() {
  if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
    std::string list = path;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find_first_of(":;", start);
      if (end == std::string::npos) end = list.size();
      if (FileIn(list.substr(start, end - start))) return true;
      start = end + 1;
    }
  }
  // The loader's cache holds the full path of every library it knows by name; the file may
  // have gone since the cache was made.
  std::ifstream cache("/etc/ld.so.cache", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(cache)), std::istreambuf_iterator<char>());
  // The slash and the closing NUL make the whole file name match: "libmpv.so.2.1" is passed over.
  const std::string tail = "/" + LibraryName() + std::string(1, '\0');
  for (size_t at = bytes.find(tail); at != std::string::npos; at = bytes.find(tail, at + 1)) {
    // The path begins after the NUL that ends the string before it.
    size_t start = bytes.rfind('\0', at);
    start = start == std::string::npos ? 0 : start + 1;
    if (access(bytes.substr(start, at + tail.size() - 1 - start).c_str(), R_OK) == 0) return true;
  }
  for (const char* folder : {VIDRELLA_MPV_LIBDIR, "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
    if (FileIn(folder)) return true;
  return false;
}
