#include "vidrella2/core/stream_lookup.h"

#include <chrono>
#include <thread>

namespace v2 {

using txt::Text;
using txt::View;

Text StreamMemory::Text() const {
  size_t n = 0;
  while (n < kStreamMemoryChars && chars[n]) ++n;
  return txt::Text(chars, n);
}

int CountUsableStreams(View replyText) {
  Text reply = txt::Trim(replyText);
  if (reply.empty()) return 0;
  Text firstLine = txt::Trim(txt::StringField(reply, 1, u"\n"));
  if (txt::Left(reply, 9) == u"extended\u0001") {
    auto fields = txt::Split(firstLine, u"\u0001");
    int count = 0;
    // fields[0] is "extended"; the part after the final U+0001 is not an entry
    for (size_t i = 1; i + 1 < fields.size(); ++i)
      if (!txt::Trim(txt::StringField(fields[i], 4, u"\u0002")).empty()) ++count;
    return count;
  }
  return firstLine.empty() ? 0 : 1;
}

void FetchStreamList(PlayRequest& request, const StreamLibraries& libs, StreamMemory& memory, View pageUrl,
                     View secondText, View thirdText, int serial) {
  if (CountUsableStreams(memory.Text()) == 0 && libs.getStreams) {
    Text page(pageUrl), second(secondText), third(thirdText);
    libs.getStreams(page.c_str(), second.c_str(), third.c_str(), memory.chars);
    memory.chars[kStreamMemoryChars - 1] = 0;
  }
  if (serial == request.serial.load()) request.ready = 1;
}

namespace {

// Waits for the player to take the previous answer; bounded so that a player that has gone
// away cannot keep the thread forever.
bool WaitForReadyCleared(PlayRequest& request, int serial) {
  for (int waited = 0; waited < 30000; ++waited) {
    if (request.serial.load() != serial) return false;
    if (request.ready.load() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void RunLookup(PlayRequest& request, const StreamLibraries& libs, bool fromPosition) {
  int serial;
  Text pageUrl, secondText, mediaUrl;
  float position;
  int chosen;
  auto memory = std::make_shared<StreamMemory>();
  {
    std::lock_guard<std::mutex> lock(request.textLock);
    serial = request.serial.load();
    pageUrl = request.pageUrl;
    secondText = request.secondText;
    mediaUrl = request.currentMediaUrl;
    position = request.position.load();
    chosen = request.chosenStream.load();
    request.memory = memory;
  }
  request.streamThreadStarted = 1;
  if (serial != request.serial.load()) return;
  if (fromPosition) {
    if (libs.getMoviePositionFLV)
      libs.getMoviePositionFLV(libs.session, pageUrl.c_str(), mediaUrl.c_str(), secondText.c_str(), u"", chosen,
                               position, memory->chars);
  } else if (libs.getMovieFLV) {
    libs.getMovieFLV(libs.session, pageUrl.c_str(), secondText.c_str(), u"", 0, memory->chars);
  }
  memory->chars[kStreamMemoryChars - 1] = 0;
  if (serial != request.serial.load()) return;
  if (!WaitForReadyCleared(request, serial)) return;
  FetchStreamList(request, libs, *memory, pageUrl, secondText, u"", serial);
}

}  // namespace

void StreamListThread(PlayRequest& request, const StreamLibraries& libs) { RunLookup(request, libs, false); }
void StreamListThread2(PlayRequest& request, const StreamLibraries& libs) { RunLookup(request, libs, true); }

}  // namespace v2
