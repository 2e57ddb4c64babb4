// The staged program folder with the real first-generation program in place of the marker,
// its plug-in list given, and the program started inside it as the second generation starts it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/processes/program_run.h"

namespace fallbacktest {

// The title of the running program's message window: one on the display means one instance runs.
inline constexpr char16_t kMessageTitle[] = u"Tessaro Vidrella HD MessageWindow";

struct FallbackFolder : proctest::ProgramFolder {
  FallbackFolder(const std::string& name, const std::string& pluginList) : ProgramFolder(name) {
    std::filesystem::remove(program + "/plugins/Vidrella");
    std::filesystem::create_symlink(std::string(VIDRELLA_STAGE_DIR) + "/plugins/Vidrella", program + "/plugins/Vidrella");
    std::ofstream(program + "/plugins/plugins.dat") << pluginList;
  }
  sys::Process StartFallback(const std::vector<txt::Text>& args) const {
    sys::SpawnOptions o;
    o.workingFolder = txt::FromUtf8(program);
    return sys::Spawn(txt::FromUtf8(program + "/plugins/Vidrella"), args, o);
  }
};

}  // namespace fallbacktest
