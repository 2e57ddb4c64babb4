// torvex's answer cache files: a damaged file is refused, never trusted for its sizes, and
// what decodes writes back to the same entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "plugins/torvex/extractor_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto entry = torvex::DecodeCacheFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!entry) return 0;
  auto again = torvex::DecodeCacheFile(torvex::EncodeCacheFile(entry->stamp, entry->answer));
  fuzzcheck::Require(again && again->stamp == entry->stamp && again->answer == entry->answer);
  return 0;
}
