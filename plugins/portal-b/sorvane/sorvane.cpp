// The sorvane plug-in: the engine's video results restricted to the portal; the video page
// address is the one the engine keeps in each result's data attribute.
#include "plugins/portal-b/common/image_blocks.h"
#include "plugins/portal-b/common/search.h"

namespace portalb {

namespace {

Text SearchAddress(View encodedQuery, int page) {
  return VideoSearchAddress("sorvane", u"www.sorvane.com", encodedQuery, page);
}

void ParseBlock(Job& job, View block) { ParseImageBlock(job, block, u"murl&quot;:&quot;", u"&quot", false); }

}  // namespace

const Portal& ThisPortal() {
  static const Portal portal{u"sorvane",     u"sorvane", 35, u"class=\"dg_u\"", u"</a></div></div></div>",
                             SearchAddress, u"%20",     ParseBlock};
  return portal;
}

}  // namespace portalb
