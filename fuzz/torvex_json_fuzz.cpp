// torvex's reading of the extractor's answer and the replies built from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "plugins/torvex/extractor_json.h"

namespace {

// No web requests while fuzzing: an indirect address stands for a fixed one.
txt::Text Resolve(txt::View) { return u"https://cdn.example/real.mp4"; }

size_t Count(txt::View s, char16_t c) {
  size_t n = 0;
  for (char16_t x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const txt::Text answer = txt::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  // The plain reply is "<address>\n<title>\ntrue": nothing in the answer can add a line.
  const txt::Text plain = torvex::StreamListReplyText(answer, false, Resolve);
  fuzzcheck::Require(Count(plain, u'\n') == 2 && txt::EndsWith(plain, u"\ntrue"));
  const txt::Text extended = torvex::StreamListReplyText(answer, true, Resolve);
  fuzzcheck::Require(txt::StartsWith(extended, u"extended\u0001") && Count(extended, u'\n') == 2);
  const txt::Text info = torvex::VideoInfoReplyText(answer);
  fuzzcheck::Require(Count(info, u'\u0001') == 7 && Count(info, u'\n') == 0);
  return 0;
}
