// The text decoders of the second-interface portal libraries, which every title, link and
// picture address of an engine page passes through.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "plugins/portal-b/common/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const txt::Text text = txt::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const txt::Text decoded = portalb::ReplaceHTMLStrings(text);
  // A reference never decodes to one of the separators the hosts split at, nor to a NUL.
  size_t before = 0, after = 0;
  for (char16_t c : text) before += (c >= 1 && c <= 3) || c == 0;
  for (char16_t c : decoded) after += (c >= 1 && c <= 3) || c == 0;
  fuzzcheck::Require(after <= before);
  portalb::ReplacePHPStrings(text);
  return 0;
}
