// The main process after its start-up: its windows, its loop and the state the loop keeps.
#pragma once

#include <vector>

#include "platform/text/text.h"
#include "vidrella2/core/main_process.h"
#include "vidrella2/ui/dispatch/main_tabs.h"

namespace v2 {

// Enters the endless loop (its preamble first). Ends only through QuitProgram.
[[noreturn]] void RunMainLoop();

// One pass of the loop; public for the process's own wait loops and for tests of the order.
void MainLoopPass();

// The hand-over texts of later starts, one per line, empty lines dropped.
std::vector<txt::Text> SplitHandOverText(txt::View text);

}  // namespace v2
