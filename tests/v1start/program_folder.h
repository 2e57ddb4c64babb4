// A first-generation program folder in a temporary folder for tests that run its code in
// process: the staged language library, the language files of these tests and the noting
// plug-in. The process works inside it, as the program does.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vidrella1/core/program_state.h"
#include "vidrella2/core/language_texts.h"

namespace v1test {

struct ProgramFolder {
  std::filesystem::path root;
  std::filesystem::path log;
  std::filesystem::path previous = std::filesystem::current_path();
  explicit ProgramFolder(const std::string& name) {
    namespace fs = std::filesystem;
    root = fs::temp_directory_path() / ("v1start-" + name + "-" + std::to_string(getpid()));
    log = root / "portal.log";
    fs::remove_all(root);
    fs::create_directories(root / "plugins");
    fs::create_directories(root / "flags");
    fs::create_symlink(fs::path(VIDRELLA_STAGE_DIR) / "qor_lang.so", root / "qor_lang.so");
    fs::create_directory_symlink(fs::path(VIDRELLA_SOURCE_DIR) / "tests/v1start/lang", root / "lang");
    fs::create_symlink(NOTE_PORTAL_PATH, root / "plugins/noteportal.so");
    fs::current_path(root);
    setenv("NOTE_PORTAL_LOG", log.c_str(), 1);
    // A language change fetches the advert feed: refused here, never fetched from outside.
    std::ofstream(root / "hosts.ini") << "[Hosts]\nadfeed=127.0.0.1:1\nlinktarget=http://127.0.0.1:1\n";
    setenv("VIDRELLA_HOSTS", (root / "hosts.ini").c_str(), 1);
    v1::P().programFolder = txt::FromUtf8(root.string() + "/");
  }
  ~ProgramFolder() {
    v1::P().portals.clear();
    v1::P().currentPortal = nullptr;
    v2::lang::UnloadLanguageLibrary();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(root);
  }
  // What the noting plug-in was handed, one line per call.
  std::string Log() const {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

}  // namespace v1test
