#include "plugins/portal-b/common/image_blocks.h"

#include "plugins/portal-b/common/text_helpers.h"

namespace portalb {

void ParseImageBlock(Job& job, View block, View linkStart, View linkEnd, bool forceHttps) {
  Text link = TextBetween(block, linkStart, linkEnd, 1);
  if (link.empty()) return;
  link = MakeLinkAbsolute(BaseAddress(job), link);
  if (forceHttps) link = txt::ReplaceString(link, u"http://", u"https://");
  long p = txt::FindString(block, u"<img");
  p = txt::FindString(block, u"src", p);
  Text thumbnail = txt::ReplaceString(TextBetween(block, u"=\"", u"\"", p), u"&amp;", u"&");
  Text title = TextBetween(block, u"alt=\"", u"\"", p);
  AddSearchResult(job, title, link, thumbnail, u"", 0, -1, 0);
}

}  // namespace portalb
