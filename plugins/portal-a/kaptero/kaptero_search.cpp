#include "plugins/portal-a/kaptero/kaptero_search.h"

#include "platform/inet/hosts.h"
#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace kaptero {

using pa::Text;
using pa::View;

namespace {

// The answer is HTML escaped inside a JSON text, so the markers carry JSON escapes.
constexpr char16_t kItemMarker[] = u"\\n\\t<a";
constexpr int kMaxFailedPages = 10;

}  // namespace

Text EncodeQuery(View query) {
  static const std::pair<const char16_t*, const char16_t*> kRows[] = {
      {u"%", u"%25"}, {u"\"", u"%22"}, {u"&", u"%26"}, {u"?", u"%3F"}, {u"=", u"%3D"},
      {u"+", u"%2B"}, {u"#", u"%23"}, {u"/", u"%2F"}, {u" ", u"+"}};
  Text q(query);
  for (const auto& [what, with] : kRows) q = txt::ReplaceString(q, what, with);
  return q;
}

Text SearchPageAddress(View encodedQuery, int page) {
  return u"http://" + inet::Host(pa::kKaptero.searchHostKey, pa::kKaptero.searchHostDefault) +
         u"/ajax/ajaxSearch?kelime=" + Text(encodedQuery) + u"&page=" + txt::Str(page) +
         u"&newAlgo=1&sort=&userid=0&showAd=0&insite=0";
}

bool SearchPagesLoop(pa::SearchRun& run) {
  const Text query = EncodeQuery(run.query);
  int page = 0, failures = 0;
  Text lastLink;
  for (;;) {
    int found = 0;
    run.block.used = -1;
    if (!run.Continue()) return false;
    pa::DownloadToMemory(SearchPageAddress(query, page + 1), &run.block);
    if (!run.Continue()) return false;
    pa::Sleep(1);
    const bool failed = run.block.used < 1;
    if (failed) {
      if (++failures > kMaxFailedPages) return true;
    } else {
      Text text = txt::FromUtf8(std::string_view(run.block.pointer, run.block.used)) + u"\\n\\t<\\/a>";
      text = txt::ReplaceString(text, u"\\/", u"/");
      if (txt::FindString(text, kItemMarker) > 0) {
        bool last = false;
        for (;;) {
          long p = txt::FindString(text, kItemMarker);
          if (p == 0) {
            if (last) break;
            p = static_cast<long>(text.size());
            last = true;
          }
          if (!run.Continue()) return false;
          Text thumb = txt::ReplaceString(txt::Trim(pa::GetString(text, u"src=\\\"", u"\\\"", 1)), u"https://",
                                          u"http://");
          Text link = txt::Trim(pa::GetString(text, u"href=\\\"", u"\\\"", 1));
          Text record;
          if (!link.empty() && link != lastLink) {
            lastLink = link;
            ++found;
            Text title = txt::Trim(pa::GetString(text, u"alt=\\\"", u"\\\"", 1));
            title = txt::ReplaceString(pa::UnicodeChar(pa::ReplaceHTMLStrings(title)), u"&mdash;", u"-");
            pa::Sleep(1);
            pa::ResultFields f;
            f.link = link;
            f.thumb = thumb;
            f.title = title;
            f.extra = u"-1";
            f.withSize = false;
            record = pa::ResultRecord(run.searchId, f);
          } else {
            record = pa::ErrorRecord(run.searchId);
          }
          if (!run.HandOver(record)) return false;
          text = txt::Trim(txt::Mid(text, p + 6));
          if (text.empty()) break;
        }
      }
      ++page;
    }
    pa::Sleep(400);
    if (found == 0 && !failed) return true;
  }
}

}  // namespace kaptero
