// Clips for the players, made by ffmpeg from its own test patterns.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/text/text.h"

namespace testclip {

// An MPEG-4 clip of the lavfi source `pattern` (as "testsrc=duration=1:size=96x72:rate=10")
// made at `path`; whether ffmpeg made it.
inline bool Make(const std::string& path, const std::string& pattern) {
  const std::vector<txt::Text> args = {u"-y", u"-loglevel", u"quiet", u"-f", u"lavfi", u"-i",
                                       txt::FromUtf8(pattern), u"-c:v", u"mpeg4", txt::FromUtf8(path)};
  sys::Process ffmpeg = sys::Spawn(u"ffmpeg", args);
  const int code = ffmpeg.pid > 0 ? sys::WaitForExit(ffmpeg, 120000) : -1;
  sys::CloseProcess(ffmpeg);
  return code == 0;
}

}  // namespace testclip
