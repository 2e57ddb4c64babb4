// The plug-in side of a search: the frame around a portal's page loop, the hand-over of one
// result text at a time through the host's record, and cancellation through the kill list.
#pragma once

#include "plugins/portal-a/common/portal_data.h"

namespace pa {

struct SearchRun {
  const PortalData& portal;
  PortalRecord* record;
  int32_t searchId;
  Text query;
  MemBlock block{};

  // Checks the kill list (and pauses while the search is not the host's current one).
  // false: the search is cancelled and must end at once.
  bool Continue();
  // Waits until the host is ready, then hands the text over. false: cancelled meanwhile.
  bool HandOver(View resultText);
  // Downloads one page into `block`, ending early when the host cancels this search (the
  // token stays for Continue to take) or when the page takes longer than kSearchPageTotalMs.
  int64_t Download(View url);
};

// The longest one result page may take, however slowly a portal sends it.
inline constexpr uint32_t kSearchPageTotalMs = 120000;

// A portal's page loop: true when it ran to its end, false when it was cancelled.
using PageLoop = bool (*)(SearchRun& run);

void RunSearch(const PortalData& portal, PortalRecord* record, int32_t searchId, int32_t* done, PageLoop loop);

// 1 = this search is cancelled (its token has been removed from the kill list), 0 = go on.
// Gives the library to other searches while it waits and takes it back before it returns 0.
int32_t TestKill(PortalRecord* record, char16_t* killListMemory, PortalAtomicInt* currentId, int32_t searchId);

// --- result texts ------------------------------------------------------------------------
struct ResultFields {
  Text link, thumb, title, extra, duration;
  bool withSize = true;  // ravelo and belvix add width and height
  int width = 0, height = 0;
};
Text ResultRecord(int32_t searchId, const ResultFields& fields);
Text ErrorRecord(int32_t searchId);

void Sleep(int milliseconds);

}  // namespace pa
