// The quelb plug-in: the engine's video results restricted to the portal.
#include "plugins/portal-b/common/image_blocks.h"
#include "plugins/portal-b/common/search.h"

namespace portalb {

namespace {

Text SearchAddress(View encodedQuery, int page) {
  return VideoSearchAddress("quelb", u"www.quelb.com", encodedQuery, page);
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
