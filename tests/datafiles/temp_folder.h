// A fresh folder under /tmp for one test, removed with everything in it at the end; the
// data folder of the programs is pointed into it through XDG_DATA_HOME.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct TempFolder {
  std::string path;  // ends with "/"
  TempFolder() {
    char tmpl[] = "/tmp/vidrella-data-XXXXXX";
    path = std::string(mkdtemp(tmpl)) + "/";
    setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string Fixture(const std::string& name) {
  return ReadAll(std::string(VIDRELLA_FIXTURES_DIR) + "/datafiles/" + name);
}

// Runs `write` with files limited to `bytes`, so that a write fails part-way as on a full disk.
template <class Write>
auto WithFileSizeLimit(rlim_t bytes, Write write) {
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = write();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  return result;
}
