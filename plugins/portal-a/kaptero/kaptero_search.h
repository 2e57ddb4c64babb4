// kaptero's search through the portal's asynchronous search service.
#pragma once

#include "plugins/portal-a/common/search_handover.h"

namespace kaptero {

pa::Text EncodeQuery(pa::View query);
pa::Text SearchPageAddress(pa::View encodedQuery, int page);
bool SearchPagesLoop(pa::SearchRun& run);

}  // namespace kaptero
