// A grabber's or plug-in's answer about a clip's streams: what the look-up counts as usable
// and what the player then takes must be read from the answer the same way.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella2/core/stream_lookup.h"
#include "vidrella2/ui/player_tick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string reply = fuzzin::Units(data, size);
  v2::CountUsableStreams(reply);
  v2::ChooseStream(reply, false);
  v2::ChooseStream(reply, true);
  return 0;
}
