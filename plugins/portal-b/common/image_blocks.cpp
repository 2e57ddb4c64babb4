/*
 * Builds the address of an engine result page and turns one block cut from such a page into a
 * search result.
 */
#include "plugins/portal-b/common/image_blocks.h"

#include "platform/inet/hosts.h"
#include "plugins/portal-b/common/text_helpers.h"
#include "plugins/portal-b/common/web.h"

namespace portalb {

Text VideoSearchAddress(const std::string& name, View defaultDomain, View encodedQuery, int page) {
  return EngineBase(name + ".engine", kDefaultEngineHost, u"https") + u"/videos/asyncv2?q=site%3A" +
         inet::Host(name + ".domain", defaultDomain) + u"%20" + Text(encodedQuery) +
         u"&async=content&first=" + txt::Str(page) + u"&count=35";
}

void ParseImageBlock(Job& job, View block, View linkStart, View linkEnd, bool forceHttps) {
  Text link = TextBetween(block, linkStart, linkEnd, 1);
  if (link.empty()) return;
  link = MakeLinkAbsolute(BaseAddress(job), link);
  if (forceHttps) link = txt::ReplaceString(link, u"http://", u"https://");
  long p = txt::FindString(block, u"<img");
  p = txt::FindString(block, u"src", p);
  Text thumbnail = txt::ReplaceString(TextBetween(block, u"=\"", u"\"", p), u"&amp;", u"&");
  // The search starts at "src" again, so an "alt" written before it is not seen.
  Text title = TextBetween(block, u"alt=\"", u"\"", p);
  AddSearchResult(job, title, link, thumbnail, u"", 0, -1, 0);
}

}  // namespace portalb
