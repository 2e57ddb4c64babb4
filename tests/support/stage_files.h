// The files of a program folder laid out like the staged one: read whole, templated, linked.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace staged {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
  return s;
}

// Links in `program` to what `stage` holds, and in program/plugins to its plug-ins but those
// `leaveOut` names (by their path in the stage).
template <class LeaveOut>
void LinkStage(const std::filesystem::path& stage, const std::filesystem::path& program, LeaveOut leaveOut) {
  namespace fs = std::filesystem;
  fs::create_directories(program / "plugins");
  for (const auto& e : fs::directory_iterator(stage)) {
    if (e.path().filename() != "plugins") fs::create_symlink(e.path(), program / e.path().filename());
  }
  if (!fs::exists(stage / "plugins")) return;
  for (const auto& e : fs::directory_iterator(stage / "plugins")) {
    if (!leaveOut(e.path())) fs::create_symlink(e.path(), program / "plugins" / e.path().filename());
  }
}

}  // namespace staged
