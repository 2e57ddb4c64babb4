// The two exports. Nothing may escape them: a failure becomes the empty reply.
#include "plugins/torvex/torvex.h"

#include "plugins/torvex/extractor_json.h"
#include "plugins/torvex/extractor_run.h"

namespace {

// A null argument becomes an empty Text, since constructing one from a null pointer is undefined.
torvex::Text Arg(const char16_t* s) { return s ? torvex::Text(s) : torvex::Text(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int GetStreams(const char16_t* url, const char16_t*,
                                                                  const char16_t*, char16_t* buffer) {
  if (!buffer) return 0;
  // Read before the try block because the parser writes its reply into this same buffer, after
  // which a failure could no longer tell which form was asked for.
  const bool extended = torvex::WantsExtended(buffer);
  try {
    torvex::Text answer = torvex::RunExtractor(Arg(url));
    if (!answer.empty()) {
      torvex::ParseExtractorJson(answer, buffer, 0);  // reads the form the buffer asks for
      return 0;
    }
  } catch (...) {
  }
  // Reached after an empty answer as well as after an exception.
  torvex::CopyReply(extended ? u"extended\u0001\n\ntrue" : u"\n\ntrue", buffer);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int GetStreamInfo(const char16_t* url, const char16_t*,
                                                                     char16_t* buffer) {
  if (!buffer) return 0;
  try {
    // An empty answer goes to the parser too, so only an exception leads to the fixed reply of
    // seven keys with empty values.
    torvex::ParseExtractorJson(torvex::RunExtractor(Arg(url)), buffer, 1);
    return 0;
  } catch (...) {
  }
  torvex::CopyReply(u"name\u0002\u0001description\u0002\u0001tags\u0002\u0001user\u0002\u0001"
                    u"uploadedtime\u0002\u0001rating\u0002\u0001previewurl\u0002\u0001", buffer);
  return 0;
}
