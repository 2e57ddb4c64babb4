// Reading the extractor's JSON answer and building the replies of the two exports.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/inet/inet.h"
#include "platform/text/text.h"

namespace torvex {

using txt::Text;
using txt::View;

// Characters a reply may hold in the caller's memory of 5,002 bytes (plus the zero).
constexpr size_t kReplyChars = 2500;
// A stream list with its entries must stay below this many bytes of UTF-16.
constexpr size_t kStreamListBytes = 4998;

struct StreamEntry {
  Text address;
  int32_t quality = 0;  // picture width, later scaled to 1..10
  int32_t excluded = 0;
  bool best = false;    // the widest format of the walk
};

struct ExtractedVideo {
  Text title;
  Text preview;
  Text best;  // address of the widest accepted format; empty when none was wider than 1 pixel
  std::vector<StreamEntry> entries;  // after scaling, sorting, exclusion and resolution
};

// The first balanced brace group of the text (braces inside JSON strings do not count), or
// the text left after trimming to the first "{" and the last "}"; a view into `text`.
View CutJsonObject(View text);
int IsManifestUrl(View address);
// An "http://" or "https://" address, the scheme in any letter case.
bool IsWebAddress(View address);
// What lies between the first `start` at or after `from` (0-based) and the next `end`,
// widened by the two counts; "" when a marker is missing.
Text TextBetween(View text, View start, View end, long from, long extraBefore, long extraAfter);

// Walks the answer and chooses the streams (scaled, sorted, manifests excluded).
ExtractedVideo ReadExtractorAnswer(View answer);

// "_mp4a" addresses stand for the real stream address, which a web request gives.
// At most this many are looked up for one reply, all within one time budget.
constexpr size_t kMaxIndirect = 8;
constexpr int kIndirectBudgetMs = 8000;
// `resolve` turns an "_mp4a" address into the address it stands for (empty when that
// fails); the default fetches it from the web.
using ResolveFn = Text (*)(View address);
// Resolves the "_mp4a" entries that the reply of the given form uses: the plain form's best
// address only, the extended form's first kMaxIndirect usable entries.
void ResolveIndirect(ExtractedVideo& video, bool extended, ResolveFn resolve = nullptr);

Text StreamListReplyText(View answer, bool extended, ResolveFn resolve = nullptr);
Text VideoInfoReplyText(View answer);
// True when the caller's memory holds "extended", blanks around it ignored.
bool WantsExtended(const char16_t* buffer);
// Copies at most kReplyChars characters and the terminating zero.
void CopyReply(View reply, char16_t* buffer);
// mode 0: StreamListReply (extended when the buffer asks for it), mode 1: VideoInfoReply.
void ParseExtractorJson(View text, char16_t* buffer, int mode);

// Web and folder helpers of the library.
// timeoutMs (-1: none) bounds the connection set-up, totalMs (0: none) the whole request.
Text DownloadPageText(View address, int textFormat, View agent, int timeoutMs, int totalMs = 0);
::InetHandle* OpenInternetRandomAgent(View agent);
Text GetSpecialeFolder(int folder);

}  // namespace torvex
