// What the program reads from plug-ins: result records and stream replies.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "vidrella2/core/stream_lookup.h"
#include "vidrella2/app/video_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const txt::Text text = txt::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  v2::VmResult result;
  if (v2::ParseResultRecord(text, result)) fuzzcheck::Require(result.portal >= 0 && result.portal < 10000);
  const v2::StreamReply reply = v2::ReadStreamReply(text);
  const int usable = v2::CountUsableStreams(text);
  // Counting and choosing read one reply alike: a counted stream is one there is to choose.
  const bool plainUsable = v2::IsWebStream(reply.plainUrl) || reply.plainUrl == u"locked";
  fuzzcheck::Require(usable == (reply.extended ? int(reply.entries.size()) : plainUsable ? 1 : 0));
  for (const v2::ReplyStream& e : reply.entries) fuzzcheck::Require(e.quality != 0 && v2::IsWebStream(e.url));
  return 0;
}
