#include "plugins/portal-a/kaptero/kaptero_search.h"

#include <algorithm>

#include "platform/inet/hosts.h"
#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace kaptero {

using pa::Text;
using pa::View;

namespace {

// The answer is HTML escaped inside a JSON text, so the markers carry JSON escapes.
constexpr char16_t kItemMarker[] = u"\\n\\t<a";
constexpr char16_t kThumbMarker[] = u"src=\\\"";
constexpr char16_t kLinkMarker[] = u"href=\\\"";
constexpr char16_t kTitleMarker[] = u"alt=\\\"";
constexpr char16_t kValueEnd[] = u"\\\"";
constexpr int kMaxFailedPages = 10;
// Longer than any whole result may be: a longer link or picture address costs the result
// anyway, and a longer title is shortened to fit.
constexpr size_t kMaxFieldChars = PORTAL_RESULT_LIMIT_BYTES / sizeof(char16_t) + 1;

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

PageWalk::PageWalk(View answer, int32_t searchId, Text& lastLink)
    : text_(Text(answer) + u"\\n\\t<\\/a>"), searchId_(searchId), lastLink_(lastLink) {
  text_ = txt::ReplaceString(text_, u"\\/", u"/");
  // None of the markers can overlap itself, so each list is found in one forward pass.
  auto places = [this](View marker) {
    std::vector<size_t> at;
    for (size_t p = text_.find(marker); p != Text::npos; p = text_.find(marker, p + marker.size())) at.push_back(p);
    return at;
  };
  items_ = places(kItemMarker);
  thumb_.marker = kThumbMarker;
  link_.marker = kLinkMarker;
  title_.marker = kTitleMarker;
  for (Field* f : {&thumb_, &link_, &title_}) f->hits = places(f->marker);
}

const Text& PageWalk::Read(Field& field) {
  static const Text kNone;
  while (field.next < field.hits.size() && field.hits[field.next] < cur_) ++field.next;
  if (field.next >= field.hits.size()) {
    field.readAt = Text::npos;
    return kNone;
  }
  const size_t at = field.hits[field.next];
  if (field.readAt != at) {
    field.readAt = at;
    // The marker ends with the closing quote's twin, so the values of different places of one
    // marker never overlap and the whole page is read at most once per field.
    const size_t from = at + field.marker.size();
    const size_t end = text_.find(kValueEnd, from);
    field.value = end == Text::npos ? Text() : text_.substr(from, std::min(end - from, kMaxFieldChars));
  }
  return field.value;
}

bool PageWalk::Next(Text& record, bool& found) {
  found = false;
  if (done_) return false;
  while (nextItem_ < items_.size() && items_[nextItem_] < cur_) ++nextItem_;
  size_t itemAt = text_.size();
  if (nextItem_ < items_.size()) itemAt = items_[nextItem_++];
  else done_ = true;  // what follows the last marker is the last item

  const size_t linkBefore = link_.readAt;
  const Text thumb = txt::ReplaceString(txt::Trim(Read(thumb_)), u"https://", u"http://");
  const Text& rawLink = Read(link_);
  // The same place as the item before: the same link, so a repeat, without comparing it again.
  const bool repeat = link_.readAt != Text::npos && link_.readAt == linkBefore;
  Text link = repeat ? Text() : txt::Trim(rawLink);
  if (!link.empty() && link != lastLink_) {
    lastLink_ = link;
    found = true;
    const Text& rawTitle = Read(title_);
    if (titleFor_ != title_.readAt || title_.readAt == Text::npos) {
      titleFor_ = title_.readAt;
      titleText_ = txt::ReplaceString(pa::UnicodeChar(pa::ReplaceHTMLStrings(txt::Trim(rawTitle))), u"&mdash;", u"-");
    }
    pa::ResultFields f;
    f.link = std::move(link);
    f.thumb = thumb;
    f.title = titleText_;
    f.extra = u"-1";
    f.withSize = false;
    record = pa::ResultRecord(searchId_, f);
  } else {
    record = pa::ErrorRecord(searchId_);
  }
  cur_ = itemAt + View(kItemMarker).size();
  while (cur_ < text_.size() && text_[cur_] == u' ') ++cur_;
  if (cur_ >= text_.size()) done_ = true;
  return true;
}

bool SearchPagesLoop(pa::SearchRun& run) {
  const Text query = EncodeQuery(run.query);
  int page = 0, failures = 0;
  bool faultReported = false;
  Text lastLink;
  for (;;) {
    int found = 0;
    run.block.used = -1;
    if (!run.Continue()) return false;
    run.Download(SearchPageAddress(query, page + 1));
    if (!run.Continue()) return false;
    pa::Sleep(1);
    const bool failed = run.block.used < 1 || run.fault != pa::PageFault::kNone;
    if (failed) {
      // The host hears of a fault of the first page at once, not after the retries. A portal
      // that went silent is not asked again: every retry would cost the whole idle bound.
      if (run.fault != pa::PageFault::kNone && page == 0 && !faultReported) {
        faultReported = true;
        if (!run.ReportFault()) return false;
      }
      if (run.fault == pa::PageFault::kNotAnswering) return true;
      if (++failures > kMaxFailedPages) return true;
    } else {
      PageWalk walk(txt::FromUtf8(std::string_view(run.block.pointer, run.block.used)), run.searchId, lastLink);
      if (walk.HasItems()) {
        Text record;
        bool result = false;
        while (walk.Next(record, result)) {
          if (!run.Continue()) return false;
          if (result) {
            ++found;
            pa::Sleep(1);
          }
          if (!run.HandOver(record)) return false;
        }
      }
      ++page;
    }
    pa::Sleep(400);
    if (found == 0 && !failed) return true;
  }
}

}  // namespace kaptero
