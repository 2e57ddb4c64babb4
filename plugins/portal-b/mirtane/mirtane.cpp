// The mirtane plug-in: the engine's web results restricted to the portal's video pages.
#include "platform/inet/hosts.h"
#include "plugins/portal-b/common/search.h"
#include "plugins/portal-b/common/text_helpers.h"
#include "plugins/portal-b/common/web.h"

namespace portalb {

namespace {

Text SearchAddress(View encodedQuery, int page) {
  return EngineBase("mirtane.engine", kDefaultEngineHost, u"http") + u"/search?q=site%3a" +
         inet::Host("mirtane.domain", u"www.mirtane.com") + u"/video+video.php+" + Text(encodedQuery) +
         u"&first=" + txt::Str(page);
}

void ParseBlock(Job& job, View block) {
  Text link = TextBetween(block, u"href=\"", u"\"", 1);
  // Positions are 1-based, so 0 means not found; a block without an href gives an empty link and
  // is dropped here too.
  if (txt::FindString(link, u"video.php") == 0) return;
  link = MakeLinkAbsolute(BaseAddress(job), link);
  // The appended "&" closes an id that ends the link: "video.php?v=12" and "video.php?v=12&t=3"
  // both give "12".
  Text videoId = TextBetween(link + u"&", u"?v=", u"&", 1);
  Text thumbnail =
      u"https://" + inet::Host("mirtane.pictures", u"pictures.mirtane.com") + u"/" + videoId + u"/picture";
  // Searching from the href skips the ">" of earlier tags, so the cut begins after the link's own
  // tag.
  Text title = TextBetween(block, u">", u"<", txt::FindString(block, u"href=\""));
  AddSearchResult(job, title, link, thumbnail, u"", 0, -1, 0);
}

}  // namespace

const Portal& ThisPortal() {
  static const Portal portal{u"mirtane", u"mirtane", 10, u"class=\"b_algo\"", u"/p></div></li",
                             SearchAddress,  u"+",       ParseBlock};
  return portal;
}

}  // namespace portalb
