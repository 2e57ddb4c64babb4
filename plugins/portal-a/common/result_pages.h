// The search page loop of ravelo and belvix: result pages fetched one by one, cut into
// result blocks at fixed markers, each block handed over as one result.
#pragma once

#include "plugins/portal-a/common/search_handover.h"

namespace pa {

Text SearchPageAddress(const PortalData& portal, View encodedQuery, int page, bool hdOnly);
// One result block as the record to hand over (the error form when it has no link).
Text ParseResultBlock(const PortalData& portal, View block, View searchHost, int32_t searchId);
bool ResultPagesLoop(SearchRun& run);

}  // namespace pa
