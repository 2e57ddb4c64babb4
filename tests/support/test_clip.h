// Clips for the players, made by ffmpeg from its own test patterns.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/text/text.h"

namespace testclip {

// An MPEG-4 clip of the lavfi source `pattern` (as "testsrc=duration=1:size=96x72:rate=10")
// made at `path`, with an AAC track of the lavfi source `tone` when one is given; whether ffmpeg
// made it.
inline bool Make(const std::string& path, const std::string& pattern, const std::string& tone = "") {
  std::vector<txt::Text> args = {u"-y", u"-loglevel", u"quiet", u"-f", u"lavfi", u"-i", txt::FromUtf8(pattern)};
  if (!tone.empty()) args.insert(args.end(), {u"-f", u"lavfi", u"-i", txt::FromUtf8(tone), u"-c:a", u"aac", u"-shortest"});
  args.insert(args.end(), {u"-c:v", u"mpeg4", txt::FromUtf8(path)});
  sys::Process ffmpeg = sys::Spawn(u"ffmpeg", args);
  const int code = ffmpeg.pid > 0 ? sys::WaitForExit(ffmpeg, 120000) : -1;
  sys::CloseProcess(ffmpeg);
  return code == 0;
}

// A clip of the test picture, `seconds` long, of `size` at `rate` frames a second, with a tone
// when `sound`, made at `path`; its bytes, "" when ffmpeg failed.
inline std::string MakeBytes(const std::string& path, double seconds, const std::string& size, int rate, bool sound) {
  const std::string length = std::to_string(seconds);
  const std::string picture = "testsrc=duration=" + length + ":size=" + size + ":rate=" + std::to_string(rate);
  if (!Make(path, picture, sound ? "sine=frequency=440:duration=" + length : "")) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace testclip
