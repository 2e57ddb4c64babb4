// Shared by the search tests: temporary program folders with plug-ins copied in, and the
// report of the fake portal plug-in.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/sys.h"
#include "platform/text/text.h"
#include "plugins/portal-a/common/portal_interface.h"

namespace search_test {

namespace fs = std::filesystem;
using txt::Text;

// A fresh folder for one test, removed at the end.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const std::string& name) {
    // The process id keeps test processes running side by side apart; within one process each live
    // folder needs its own name, since the next line empties an existing one.
    path = fs::temp_directory_path() / ("vidrella-search-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path / "plugins");
  }
  ~TempFolder() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // process.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Text Folder() const { return txt::U(path.string() + "/"); }
  void Write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative, std::ios::binary) << bytes;
  }
  // Unlike Write, this makes no parent folders: "plugins/a.dll" works because the constructor made
  // "plugins".
  void Copy(const std::string& from, const std::string& relative) const {
    fs::copy_file(from, path / relative, fs::copy_options::overwrite_existing);
  }
};

inline std::string StagePlugin(const std::string& file) { return std::string(VIDRELLA_STAGE_DIR) + "/plugins/" + file; }

// The plug-in fills this through a raw pointer, so field order, types and array sizes must match
// its own layout.
struct FakeReport {
  InetHandle* session;
  int initSides, filterCalls, loginDataCalls, logIns, searches, lastSearchId;
  char16_t filter[64], user[64], password[64];
};
inline FakeReport Report(const sys::Library& lib) {
  // Zeroed first, so a library without the export reports zero counts and a null session.
  FakeReport r{};
  auto get = reinterpret_cast<void (*)(FakeReport*)>(sys::LibrarySymbol(lib, "FakeGetReport"));
  if (get) get(&r);
  return r;
}
inline void SetPortalSettings(const sys::Library& lib, const char16_t* text) {
  auto set = reinterpret_cast<void (*)(const char16_t*)>(sys::LibrarySymbol(lib, "FakeSetPortalSettings"));
  if (set) set(text);
}

}  // namespace search_test
