// The staged program run by a benchmark on its X display, as the tests run it (see
// tests/support/staged_program.h); the benchmark's folder is always removed and looked at often.
#pragma once

#include <chrono>

#include "tests/support/staged_program.h"

namespace benchrun {

using staged::Clock;
using staged::Quit;
using staged::ReadAll;
using staged::ReplaceAll;
using staged::Running;
using staged::Start;

inline double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Folder : staged::Folder {
  Folder() : staged::Folder("vidrella-bench", 10) {}
};

}  // namespace benchrun
