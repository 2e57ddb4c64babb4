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

bool IsWebStream(View url) { return txt::IsWebAddress(url); }

StreamReply ReadStreamReply(View replyText) {
  StreamReply reply;
  const Text first = txt::Trim(txt::StringField(replyText, 1, u"\n"));
  reply.title = txt::Trim(txt::StringField(replyText, 2, u"\n"));
  reply.lockedMark = txt::Trim(txt::StringField(replyText, 4, u"\n"));
  if (txt::Left(first, 9) != u"extended\u0001") {
    reply.plainUrl = first;
    return reply;
  }
  reply.extended = true;
  auto fields = txt::Split(first, u"\u0001");
  // fields[0] is "extended"; the part after the final U+0001 is not an entry
  for (size_t i = 1; i + 1 < fields.size(); ++i) {
    const int quality = static_cast<int>(txt::Val(txt::StringField(fields[i], 3, u"\u0002")));
    Text url = txt::Trim(txt::StringField(fields[i], 4, u"\u0002"));
    // Without a web address or a quality an entry names nothing to play.
    if (quality != 0 && IsWebStream(url)) reply.entries.push_back({quality, std::move(url)});
  }
  return reply;
}

int CountUsableStreams(View replyText) {
  const StreamReply reply = ReadStreamReply(replyText);
  if (reply.extended) return static_cast<int>(reply.entries.size());
  // Anything else (a wrongly written head, a word of error) is no stream: the extraction
  // library is asked instead.
  return IsWebStream(reply.plainUrl) || reply.plainUrl == u"locked" ? 1 : 0;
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
