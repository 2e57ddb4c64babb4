// A grabber's or plug-in's answer about a clip's streams: what the look-up counts as usable
// and what the player then takes must be read from the answer the same way.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella2/core/stream_lookup.h"
#include "vidrella2/ui/player/player_tick.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string reply = fuzzin::Units(data, size);
  const int usable = v2::CountUsableStreams(reply);
  // A reply that counts as holding a stream gives the player a web address (or the grabber's
  // "locked"); one that does not is left to the extraction library.
  for (bool hd : {false, true}) {
    const v2::ChosenStream chosen = v2::ChooseStream(reply, hd);
    if (usable > 0) fuzzcheck::Require(v2::IsWebStream(chosen.url) || chosen.url == u"locked");
  }
  return 0;
}
