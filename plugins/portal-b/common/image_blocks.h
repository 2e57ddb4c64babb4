// The result blocks of the engine's video pages: a link, then a picture whose "alt" text is
// the title.
#pragma once

#include <string>

#include "plugins/portal-b/common/search.h"

namespace portalb {

// The engine's video-page address for `page`, restricted to the portal's domain: the engine
// host from "<name>.engine", the domain from "<name>.domain" in the hosts file.
Text VideoSearchAddress(const std::string& name, View defaultDomain, View encodedQuery, int page);

void ParseImageBlock(Job& job, View block, View linkStart, View linkEnd, bool forceHttps);

}  // namespace portalb
