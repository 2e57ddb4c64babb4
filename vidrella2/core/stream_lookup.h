// Looking up the streams of the clip the player is about to play: the video grabber is asked
// first, the stream extraction library only when the grabber's answer holds no usable stream.
#pragma once

#include <vector>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "outside/snitvane/snitvane_interface.h"
#include "platform/inet/inet.h"
#include "platform/text/text.h"

namespace v2 {

// page address, second text, third text, answer memory
using GetStreamsFn = int (*)(const char16_t*, const char16_t*, const char16_t*, char16_t*);

constexpr size_t kStreamMemoryChars = SNITVANE_ANSWER_BYTES / 2;  // 2,501 UTF-16 units

// The answer memory of one look-up; the last one made is the one the player reads.
struct StreamMemory {
  char16_t chars[kStreamMemoryChars] = {};
  txt::Text Text() const;
};

// The player's current play request, shared with the look-up threads.
struct PlayRequest {
  std::atomic<int> ready{0};
  std::atomic<int> serial{0};
  std::atomic<int> streamThreadStarted{0};
  std::atomic<float> position{0.0f};
  std::atomic<int> chosenStream{0};
  std::mutex textLock;  // guards the texts below and `memory`
  txt::Text pageUrl;
  txt::Text secondText;
  txt::Text currentMediaUrl;
  std::shared_ptr<StreamMemory> memory;  // the memory allocated last
};

struct StreamLibraries {
  InetHandle* session = nullptr;
  SnitvaneGetMovieFLVFn getMovieFLV = nullptr;
  SnitvaneGetMoviePositionFLVFn getMoviePositionFLV = nullptr;
  GetStreamsFn getStreams = nullptr;
};

// A stream reply read once, for every reader alike: "<streams>\n<title>\n...\n<locked mark>".
// <streams> is one address, or "extended" U+0001 followed by entries
// "<kind>" U+0002 <...> U+0002 <quality> U+0002 <address> U+0001; blanks around the line
// do not change its form.
struct ReplyStream {
  int quality = 0;
  txt::Text url;
};
struct StreamReply {
  bool extended = false;
  txt::Text plainUrl;               // the plain form's address
  std::vector<ReplyStream> entries;  // the extended form's usable entries (a web address and a quality)
  txt::Text title, lockedMark;
};
StreamReply ReadStreamReply(txt::View reply);

// An http or https address: the only kind of stream the player is given.
bool IsWebStream(txt::View url);

// Number of usable streams in a reply text: web addresses of the extended form, or the plain
// form's address when it is one. The plain answer "locked" (the clip needs an account) counts
// as one too: it is the grabber's answer, not a missing one.
int CountUsableStreams(txt::View reply);

// Fills `memory` from the extraction library when it holds no usable stream, then marks the
// request ready if `serial` is still current.
void FetchStreamList(PlayRequest& request, const StreamLibraries& libs, StreamMemory& memory, txt::View pageUrl,
                     txt::View secondText, txt::View thirdText, int serial);

// Thread bodies: the look-up when a clip is opened, and after a seek.
void StreamListThread(PlayRequest& request, const StreamLibraries& libs);
void StreamListThread2(PlayRequest& request, const StreamLibraries& libs);

}  // namespace v2
