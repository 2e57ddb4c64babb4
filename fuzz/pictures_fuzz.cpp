// Pictures from the web (thumbnails, adverts) and from skins: the decoders must refuse what
// they cannot read, whatever its size claims.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "platform/gfx/decode.h"
#include "platform/gfx/images.h"
#include "platform/gfx/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzin::Choice c = fuzzin::Choose(data, size, 3);
  gfx::SniffFormat(c.data, c.size);
  gfx::PngAlphaFlag(c.data, c.size);
  switch (c.which) {
    case 0:
      gfx::DecodePicture(c.data, c.size);
      break;
    case 1:
      // The preview block of a result, as it comes from the web.
      if (int image = gfx::CatchImageFromMemory(gfx::kAny, c.data, c.size)) gfx::FreeImage(image);
      break;
    case 2: {
      gfx::DecodeOptions o;
      o.min_width = 64;
      o.min_height = 48;
      gfx::DecodePicture(c.data, c.size, o);
      break;
    }
  }
  return 0;
}
