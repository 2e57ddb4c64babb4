// The quelb plug-in: the engine's video results restricted to the portal.
#include "platform/inet/hosts.h"
#include "plugins/portal-b/common/image_blocks.h"
#include "plugins/portal-b/common/search.h"
#include "plugins/portal-b/common/web.h"

namespace portalb {

namespace {

Text SearchAddress(View encodedQuery, int page) {
  return EngineBase("quelb.engine", kDefaultEngineHost, u"https") + u"/videos/asyncv2?q=site%3A" +
         inet::Host("quelb.domain", u"www.quelb.com") + u"%20" + Text(encodedQuery) +
         u"&async=content&first=" + txt::Str(page) + u"&count=35";
}

// The portal answers on https only.
void ParseBlock(Job& job, View block) { ParseImageBlock(job, block, u"href=\"", u"\"", true); }

}  // namespace

const Portal& ThisPortal() {
  static const Portal portal{u"quelb",       u"QUELB",  35, u"class=\"dg_u\"", u"class=\"sa_wrapper\"",
                             SearchAddress, u"%20",    ParseBlock};
  return portal;
}

}  // namespace portalb
