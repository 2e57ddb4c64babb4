// The texts the video manager and the main process take from other processes: result records
// written into a results control, information texts, command records on the channel and the
// hand-over of a second start.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/app/main_loop.h"
#include "vidrella2/core/result_info.h"
#include "vidrella2/app/video_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzin::Choice c = fuzzin::Choose(data, size, 5);
  const std::u16string text = fuzzin::Units(c.data, c.size);
  switch (c.which) {
    case 0: {
      v2::VmResult r;
      v2::ParseResultRecord(text, r);
      break;
    }
    case 1:
      v2::ReadInfoPairs(text);
      break;
    case 2:
      for (const v2::ParsedCommand& p : v2::SplitCommands(text)) {
        fuzzcheck::Require(p.word.find(u'\x01') == std::u16string::npos);
        fuzzcheck::Require(p.word.find(u'\x02') == std::u16string::npos);
      }
      break;
    case 3: {
      // Whatever a field holds, once made safe it travels as one field of one record.
      const std::u16string safe = v2::ChannelSafe(text);
      const std::vector<v2::ParsedCommand> back = v2::SplitCommands(v2::CommandRecordText(u"word", {safe}));
      fuzzcheck::Require(back.size() == 1 && back[0].word == u"word");
      break;
    }
    case 4:
      v2::SplitHandOverText(text);
      break;
  }
  return 0;
}
