// The plug-in side of a search: the frame around a portal's page loop, the hand-over of one
// result text at a time through the host's record, and cancellation through the kill list.
#pragma once

#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/portal_data.h"

namespace pa {

struct SearchRun {
  const PortalData& portal;
  PortalRecord* record;
  int32_t searchId;
  Text query;
  MemBlock block{};
  PageFault fault = PageFault::kNone;  // of the last Download

  // Checks the kill list (and pauses while the search is not the host's current one).
  // false: the search is cancelled and must end at once.
  bool Continue();
  // Waits until the host is ready, then hands the text over. false: cancelled meanwhile.
  bool HandOver(View resultText);
  // Downloads one page into `block`, ending early when the host cancels this search (the
  // token stays for Continue to take), when the portal stays silent for kSearchPageIdleMs or
  // when the page takes longer than kSearchPageTotalMs. Notes why a page failed in `fault`.
  int64_t Download(View url);
  // Tells the host why the portal's pages cannot be had. false: cancelled meanwhile.
  bool ReportFault();
};

// The longest a result page may stay without a byte moving, in the connection's set-up and in
// its answer: the user is told within half a minute that a portal does not answer. A large
// page that keeps coming is not cut by it.
inline constexpr uint32_t kSearchPageIdleMs = 20000;
// The longest one result page may take, however slowly a portal trickles it.
inline constexpr uint32_t kSearchPageTotalMs = kDownloadTotalMs;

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
// The error form with a third line that names the fault ("noconnection", "erroranswer",
// "notanswering"): the host shows it in the portal's row. Empty for PageFault::kNone.
Text FaultRecord(int32_t searchId, PageFault fault);

void Sleep(int milliseconds);

}  // namespace pa
