// What the first-generation program reads from outside: its settings in both forms, the
// download manager's hand-over, a second start's hand-over, the grabber's answer and pictures
// with an alpha channel.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/grabber.h"
#include "vidrella1/core/main_loop.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/settings1_file.h"
#include "vidrella1/core/system_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzin::Choice c = fuzzin::Choose(data, size, 6);
  const std::string_view bytes = fuzzin::Bytes(c.data, c.size);
  switch (c.which) {
    case 0: {
      v1::ProgramSettings s;
      v1::DecodeSettings1(bytes, s);
      break;
    }
    case 1: {
      v1::ProgramSettings s;
      v1::DecodeOldSettings(bytes, s);
      break;
    }
    case 2:
      v2::favourites::ReadDownloadHandOver(bytes);
      break;
    case 3:
      v1::ParseHandOver(fuzzin::Units(c.data, c.size));
      break;
    case 4:
      v1::ParseGrabberAnswer(fuzzin::Units(c.data, c.size));
      break;
    case 5: {
      v1::ImageWithAlpha image;
      v1::CatchImageWithAlpha(bytes, image);
      break;
    }
  }
  return 0;
}
