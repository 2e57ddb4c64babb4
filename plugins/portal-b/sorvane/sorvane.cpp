// The sorvane plug-in: the engine's video results restricted to the portal; the video page
// address is the one the engine keeps in each result's data attribute.
#include "platform/inet/hosts.h"
#include "plugins/portal-b/common/image_blocks.h"
#include "plugins/portal-b/common/search.h"
#include "plugins/portal-b/common/web.h"

namespace portalb {

namespace {

Text SearchAddress(View encodedQuery, int page) {
  return EngineBase("sorvane.engine", kDefaultEngineHost, u"https") + u"/videos/asyncv2?q=site%3A" +
         inet::Host("sorvane.domain", u"www.sorvane.com") + u"%20" + Text(encodedQuery) +
         u"&async=content&first=" + txt::Str(page) + u"&count=35";
}

void ParseBlock(Job& job, View block) { ParseImageBlock(job, block, u"murl&quot;:&quot;", u"&quot", false); }

}  // namespace

const Portal& ThisPortal() {
  static const Portal portal{u"sorvane",     u"sorvane", 35, u"class=\"dg_u\"", u"</a></div></div></div>",
                             SearchAddress, u"%20",     ParseBlock};
  return portal;
}

}  // namespace portalb
