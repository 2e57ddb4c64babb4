// The search-manager role: one process per search, started by the video manager.
#pragma once

#include <vector>

#include "platform/text/text.h"

namespace v2 {

// Runs the role after the common start-up. `args` are the command-line arguments after the
// switch: plug-in list name, search text, results control, search serial number, limit
// control, HD search mode. Returns the exit code of the process.
int RunSearchManager(const std::vector<txt::Text>& args);

}  // namespace v2
