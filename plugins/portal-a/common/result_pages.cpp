#include "plugins/portal-a/common/result_pages.h"

#include <functional>

#include "platform/inet/hosts.h"
#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace pa {
namespace {

constexpr char16_t kPageMarker[] = u"div class=\"sk_result\"";
constexpr char16_t kBlockMarker[] = u"div class=\"v\"";

bool HasScheme(View address) {
  return txt::FindString(address, u"http://") > 0 || txt::FindString(address, u"https://") > 0;
}

}  // namespace

Text SearchPageAddress(const PortalData& portal, View encodedQuery, int page, bool hdOnly) {
  Text host = inet::Host(portal.searchHostKey, portal.searchHostDefault);
  Text p = txt::Str(page);
  if (portal.portal == Variant::Belvix)
    return u"http://" + host + u"/nt/search/q_" + Text(encodedQuery) + u"_limitdate_0?site=14&page=" + p;
  if (hdOnly)
    return u"http://" + host + u"/search_video/q_" + Text(encodedQuery) + u"_orderby_1_hd_1_page_" + p +
           u"?sfilter=1&noqc=&site=14";
  return u"http://" + host + u"/search_video/q_" + Text(encodedQuery) + u"_orderby_1_page_" + p +
         u"?sfilter=0&noqc=&site=14";
}

Text ParseResultBlock(const PortalData& portal, View block, View searchHost, int32_t searchId) {
  ResultFields f;
  f.link = txt::Trim(GetString(block, u"href=\"", u"\"", 0));
  f.thumb = GetString(block, u"src=\"", u"\"", 0);
  if (f.thumb.empty()) {
    long p = txt::FindString(block, u"src");
    long d = txt::FindString(block, u"\"", p);
    long s = txt::FindString(block, u"'", p);
    f.thumb = d >= s ? GetString(block, u"'", u"'", p) : GetString(block, u"\"", u"\"", p);
    if (f.thumb.empty()) f.thumb = GetString(block, u"src='", u"'", 0);
  }
  // A missing address stays missing: a bare "http:" would pass for a link.
  if (!f.link.empty() && !HasScheme(f.link)) f.link = u"http:" + f.link;
  if (!f.thumb.empty() && !HasScheme(f.thumb)) f.thumb = u"http:" + f.thumb;
  f.title = GetString(block, u"a title=\"", u"\"", 0);
  f.duration = GetString(block, u"<span class=\"v-time\">", u"<", 0);
  f.extra = txt::ReplaceString(txt::Trim(GetString(block, u"</label> <span>", u"<", 0)), u",", u"");
  f.title = ReplaceHTMLStrings(f.title);
  if (txt::CountString(f.title, u"_") == 1) f.title = txt::ReplaceString(f.title, u"_", u" ");
  if (txt::FindString(block, u"class=\"ico__HD") > 0) {
    f.width = 1280;
    f.height = 720;
  }
  f.link = txt::ReplaceString(f.link, u"http://" + Text(searchHost) + u"/u?url=", u"");
  if (portal.portal == Variant::Belvix && txt::StartsWith(f.link, u"//")) f.link = u"http:" + f.link;
  if (txt::Trim(f.link).empty()) return ErrorRecord(searchId);
  return ResultRecord(searchId, f);
}

bool WalkResultPage(const PortalData& portal, View page, View searchHost, int32_t searchId,
                    const std::function<bool(const Text&)>& take) {
  Text text = txt::ReplaceString(txt::ReplaceString(page, u"\n", u""), u"\r", u"");
  if (txt::FindString(text, kPageMarker) == 0) return true;
  text = txt::Trim(text);
  long start = txt::FindString(text, kBlockMarker, 1);
  long end = txt::FindString(text, kBlockMarker, start + 10);
  bool last = false;
  if (start <= 0 || end <= 0) return true;
  for (;;) {
    Text block = txt::Mid(text, start, end - start + 1);
    if (!take(ParseResultBlock(portal, block, searchHost, searchId))) return false;
    start = end;
    end = txt::FindString(text, kBlockMarker, start + 10);
    if (end == 0) {
      if (last) break;
      end = static_cast<long>(text.size());
      last = true;
    }
  }
  return true;
}

bool ResultPagesLoop(SearchRun& run) {
  const Text query = URLEncodePathPart(run.query);
  const Text host = inet::Host(run.portal.searchHostKey, run.portal.searchHostDefault);
  const bool hdOnly = State().hdFilter.load() != 0;
  if (run.portal.portal == Variant::Belvix) {
    // The unfiltered pass after a finished HD pass of the same query would ask belvix for the
    // very pages it has just answered, and hand over only results the host already holds.
    std::lock_guard<std::mutex> lock(State().textLock);
    Text walked;
    walked.swap(State().walkedWithHdFilter);
    if (!hdOnly && !walked.empty() && walked == run.query) return true;
  }
  for (int page = 0;; ++page) {
    int count = 0;
    int restAfterPage = 400;
    run.block.used = -1;
    if (!run.Continue()) return false;
    run.Download(SearchPageAddress(run.portal, query, page + 1, hdOnly));
    if (!run.Continue()) return false;
    // A page that failed ends the walk as a page without results does. When it was the first,
    // the host learns why; a later one may just be a portal's answer past its last page.
    if (run.fault != PageFault::kNone) return page > 0 || run.ReportFault();
    if (run.block.used >= 1) {
      const Text text = txt::FromUtf8(std::string_view(run.block.pointer, run.block.used));
      // A page of results earns a short rest of its own. It is taken with the rest before the
      // next page rather than before the walk: the portal is asked at the same pace, and the
      // page's first result reaches the host without waiting for it.
      if (txt::FindString(text, kPageMarker) > 0) restAfterPage += 10;
      const bool handed = WalkResultPage(run.portal, text, host, run.searchId, [&](const Text& record) {
        if (!run.Continue()) return false;
        ++count;
        return run.HandOver(record);
      });
      if (!handed) return false;
    }
    Sleep(restAfterPage);
    if (count == 0) {
      // Only a walk that reached a page without results counts as finished, not one that
      // ended on a page that could not be fetched.
      if (hdOnly && run.portal.portal == Variant::Belvix && run.block.used >= 1 && !run.query.empty()) {
        std::lock_guard<std::mutex> lock(State().textLock);
        State().walkedWithHdFilter = run.query;
      }
      return true;
    }
  }
}

}  // namespace pa
