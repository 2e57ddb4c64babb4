// The staged program run by a benchmark on its X display, as the tests run it (see
// tests/support/staged_program.h); the benchmark's folder is always removed and looked at often.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/staged_program.h"

namespace benchrun {

using staged::Clock;
using staged::Quit;
using staged::ReadAll;
using staged::ReplaceAll;
using staged::Running;
using staged::Start;

// A 60 s test pattern clip made by ffmpeg at `path`; its bytes, "" when ffmpeg failed.
inline std::string MakeClip(const std::string& path) {
  const std::vector<txt::Text> args = {u"-y", u"-loglevel", u"quiet", u"-f", u"lavfi", u"-i",
                                       u"testsrc=duration=60:size=320x240:rate=25", u"-c:v", u"mpeg4",
                                       txt::FromUtf8(path)};
  sys::Process ffmpeg = sys::Spawn(u"ffmpeg", args);
  const int code = ffmpeg.pid > 0 ? sys::WaitForExit(ffmpeg, 60000) : -1;
  sys::CloseProcess(ffmpeg);
  return code == 0 ? ReadAll(path) : std::string();
}

// A mouse button pressed or let go where the pointer is.
inline void Press(int button, bool down) {
  XTestFakeButtonEvent(xwin::Connection(), unsigned(button), down, 0);
  XFlush(xwin::Connection());
}

inline double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Folder : staged::Folder {
  Folder() : staged::Folder("vidrella-bench", 10) {}
};

}  // namespace benchrun
