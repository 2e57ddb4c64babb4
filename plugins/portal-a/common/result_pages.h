// The search page loop of ravelo and belvix: result pages fetched one by one, cut into
// result blocks at fixed markers, each block handed over as one result.
#pragma once

#include <functional>

#include "plugins/portal-a/common/search_handover.h"

namespace pa {

Text SearchPageAddress(const PortalData& portal, View encodedQuery, int page, bool hdOnly);
// One result block as the record to hand over (the error form when it has no link).
Text ParseResultBlock(const PortalData& portal, View block, View searchHost, int32_t searchId);
// Cuts one result page into its blocks and gives each block's record to `take`, in page
// order; false when `take` refused one (the search was cancelled).
bool WalkResultPage(const PortalData& portal, View page, View searchHost, int32_t searchId,
                    const std::function<bool(const Text&)>& take);
bool ResultPagesLoop(SearchRun& run);

}  // namespace pa
