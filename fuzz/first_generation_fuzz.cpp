// What the first-generation program reads from outside: its settings in both forms, the
// download manager's hand-over, a second start's hand-over and the grabber's answer. Its
// pictures go through the platform's decoders, fuzzed with the other pictures.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella1/core/clip_manager.h"
#include "vidrella1/core/grabber.h"
#include "vidrella1/app/main_loop.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/core/settings1_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzin::Choice c = fuzzin::Choose(data, size, 5);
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
  }
  return 0;
}
