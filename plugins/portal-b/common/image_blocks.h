// The result blocks of the engine's video pages: a link, then a picture whose "alt" text is
// the title.
#pragma once

#include "plugins/portal-b/common/search.h"

namespace portalb {

void ParseImageBlock(Job& job, View block, View linkStart, View linkEnd, bool forceHttps);

}  // namespace portalb
