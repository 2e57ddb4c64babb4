// The video manager's side of the language records, as a process of its own: it reads the
// records the test sends over the channel, hands them to the video manager's command
// dispatcher, and writes what it now holds into a report window of the test.
//   language_peer OUTPUT-EDIT REPORT
// The report: per language its four texts joined by LF and closed by U+0003; U+0004; then
// the 51 texts, each escaped as in the record and closed by "|", and the language code.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/gui/xwin.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/language_texts.h"
#include "vidrella2/app/video_manager.h"

namespace {

using txt::Text;

Text Report() {
  Text out;
  for (const auto& e : v2::lang::State().languages)
    out += e.englishName + u"\n" + e.nativeName + u"\n" + e.comment + u"\n" + e.id + Text(1, v2::kFieldSeparator);
  out += v2::kClipSeparator;
  for (auto key : v2::lang::VideoManagerKeys()) out += v2::lang::EscapeRecordText(v2::lang::Get(key)) + u"|";
  return out + v2::lang::State().languageCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !xwin::Connection()) return 2;
  v2::Channel().parentOutputEdit = xwin::WindowId(std::strtoul(argv[1], nullptr, 10));
  const xwin::WindowId report = xwin::WindowId(std::strtoul(argv[2], nullptr, 10));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& c : v2::SplitCommands(v2::ReceiveCommand(1))) {
      if (c.word == u"end") return 0;
      v2::DispatchVideoManagerCommand(c.word, c.argument);
      if (c.word == u"setlanguage") xwin::SetText(report, Report());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 4;
}
