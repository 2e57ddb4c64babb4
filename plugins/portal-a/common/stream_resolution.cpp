/*
 * Turns a video page address into stream addresses and writes them as a text of lines into the
 * caller's memory. One way asks the portal's information service and keeps the widest stream it
 * names; the other downloads the page itself and picks a lower and a higher quality from it. Both
 * add a missing scheme, go on only with an address that IsWebAddress accepts, and put the
 * addresses they find to the same test. A step that yields nothing leaves its text empty, and the
 * reply is written all the same.
 */
#include "plugins/portal-a/common/stream_resolution.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/inet/hosts.h"
#include "plugins/portal-a/common/download_helpers.h"
#include "plugins/portal-a/common/text_helpers.h"

namespace pa {

namespace {

constexpr size_t kReplyChars = PORTAL_STREAM_LIMIT_BYTES / sizeof(char16_t);

Text ReadCallerText(const char16_t* text, size_t maxChars = 100000) { return ReadHostText(text, maxChars); }

// A line feed separates the lines of a reply, so one inside a value would shift the lines after
// it.
Text WithoutLineFeeds(View s) { return txt::ReplaceString(s, u"\n", u""); }

// Values that go into a request's query keep no blanks or control characters, and nothing
// that would end the value or the query ("&", "#") and add keys of its own.
Text PathSafe(View s) {
  Text out;
  for (char16_t c : s)
    if (c > 0x20 && c != 0x7F && c != u'&' && c != u'#') out += c;
  return out;
}

bool HasScheme(View lowered) {
  return txt::FindString(lowered, u"http://") > 0 || txt::FindString(lowered, u"https://") > 0;
}

// "http://" in front of an address that names no scheme, as the portals' links often do.
Text WithScheme(View url, bool httpsCounts) {
  Text lower = txt::LCase(url);
  bool has = httpsCounts ? HasScheme(lower) : txt::FindString(lower, u"http://") > 0;
  return has ? Text(url) : u"http://" + Text(url);
}

Text OnlyWebAddress(View address) { return IsWebAddress(address) ? Text(address) : Text(); }

// Each thread has its own generator, so concurrent calls need no lock. Both bounds are included.
int RandomClientTs() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, 1215752191)(generator);
}

// A used count below 1 covers both an empty answer and the -1 set before a download.
Text BlockText(const MemBlock& block) {
  if (!block.pointer || block.used < 1) return {};
  return txt::FromUtf8(std::string_view(block.pointer, static_cast<size_t>(block.used)));
}

}  // namespace

Text EncodedWebAddress(View address) {
  auto outer = [](char16_t c) { return c <= 0x20 || c == 0x7F; };
  size_t first = 0, last = address.size();
  while (first < last && outer(address[first])) ++first;
  while (last > first && outer(address[last - 1])) --last;
  Text out;
  out.reserve(last - first);
  for (size_t i = first; i < last; ++i) {
    if (address[i] == u' ') out += u"%20";
    else out += address[i];
  }
  return IsWebAddress(out) ? out : Text();
}

bool IsWebAddress(View address) {
  Text lower = txt::LCase(address);
  // The start is the length of the scheme and so the index of the host; 0 stands for no accepted
  // scheme.
  size_t start = txt::StartsWith(lower, u"https://") ? 8 : txt::StartsWith(lower, u"http://") ? 7 : 0;
  if (start == 0) return false;
  for (char16_t c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  // The authority must be a plain host name or address with an optional numeric port.
  size_t end = lower.find_first_of(u"/?#", start);
  Text authority = lower.substr(start, end == Text::npos ? Text::npos : end - start);
  size_t colon = authority.rfind(u':');
  Text host = authority.substr(0, colon);
  if (colon != Text::npos) {
    Text port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char16_t c : port)
      if (c < u'0' || c > u'9') return false;
  }
  if (host.empty()) return false;
  // The host comes from the lowered copy, so a to z is enough. User names ("@"), bracketed IPv6
  // addresses and letters beyond ASCII are refused here.
  for (char16_t c : host)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_')) return false;
  return true;
}

void WriteStreamReply(char16_t* memory, View reply) {
  if (!memory) return;
  size_t n = std::min(reply.size(), kReplyChars);
  // Never leave half of a surrogate pair at the end.
  if (n > 0 && n < reply.size() && reply[n - 1] >= 0xD800 && reply[n - 1] <= 0xDBFF) --n;
  WriteHostText(memory, reply.substr(0, n));
}

void ResolveStreamsByService(const PortalData& portal, const char16_t* urlText, const char16_t* text3Text,
                             char16_t* memory) {
  Text url = WithScheme(ReadCallerText(urlText), true);
  Text text3 = ReadCallerText(text3Text);
  Text main;
  // The page address travels as the Referer: only a web address goes out, never a header.
  if (IsWebAddress(url)) {
    // The id is taken without its closing "=="; the request below adds it again. "id_ABC==.html"
    // gives "ABC", and an address without the markers gives an empty id, for which the service is
    // not asked.
    Text vid = PathSafe(GetString(url, portal.portal == Variant::Belvix ? u"v/" : u"id_", u"==", 0));
    Text statsHost = inet::Host(portal.statsHostKey, portal.statsHostDefault);
    Text headers = DownloadHeader(u"http://" + statsHost + u"/eg.js", 22, 0);
    // The ETag of the statistics host's answer serves as the utid. When there is none, the request
    // still goes out with an empty value.
    Text utid = PathSafe(GetString(headers, u"ETag: \"", u"\"", 0));
    MemBlock block{};
    if (!vid.empty()) {
      Text path = u"/ups/get.json?vid=" + vid + u"==&ccode=0746&client_ip=192.168.1.1&utid=" + utid +
                  u"&client_ts=" + txt::Str(RandomClientTs());
      DownloadToMemoryHeader(inet::Host(portal.streamHostKey, portal.streamHostDefault), path, &block, url);
    }
    // The bytes are copied first so that the block can be freed at one place, whether or not a
    // download took place.
    std::string bytes = block.pointer && block.used > 0 ? std::string(block.pointer, block.used) : std::string();
    std::free(block.pointer);
    // An answer that is not JSON names no streams, whatever markers it happens to contain.
    if (!bytes.empty() && nlohmann::json::accept(bytes)) {
      Text json = txt::FromUtf8(bytes);
      std::vector<MarkerBlock> blocks;
      CollectBetweenMarkers(json, u"\"audio_lang\":\"default\",", u"height", blocks);
      // Starting at -1 lets a stream of width 0 count. Only a greater width replaces the choice:
      // of 640, 1280 and 1280 the first 1280 stays.
      int64_t widest = -1;
      for (const MarkerBlock& b : blocks) {
        int64_t width = txt::Val(GetString(b.text, u"\"width\":", u",", 0));
        Text address = OnlyWebAddress(ReplaceHTMLStrings(GetString(b.text, u"\"cdn_url\":\"", u"\"", 0)));
        if (!address.empty() && width > widest) {
          widest = width;
          main = address;
        }
      }
    }
    if (!main.empty()) {
      // One redirect is followed here, so the reply names its target. A missing or unusable
      // Location leaves the address as the service gave it.
      Text h = DownloadHeader(main, 22, 0x200000);
      Text location = txt::Trim(txt::ReplaceString(txt::Trim(GetString(h, u"Location:", u"\n", 0)), u"\r", u""));
      if (location.size() > 5 && IsWebAddress(location)) main = location;
    }
  }
  if (!main.empty()) text3 = WithoutLineFeeds(text3);
  WriteStreamReply(memory, main + u"\n" + text3);
}

void ResolveStreamsFromPage(const char16_t* urlText, const char16_t* text3Text, char16_t* memory,
                            void (*onLocked)()) {
  // The caller's memory is input and output at once: the wish for the extended form must be read
  // before the reply overwrites it.
  const bool extended = memory && txt::Trim(ReadCallerText(memory, kReplyChars + 1)) == u"extended";
  Text url = WithScheme(ReadCallerText(urlText), true);
  Text title = ReadCallerText(text3Text);
  Text low, high;
  if (IsWebAddress(url)) {
    MemBlock block{};
    block.capacity = 5000;
    block.used = -1;
    block.pointer = static_cast<char*>(std::calloc(block.capacity + 2, 1));
    DownloadToMemory(url, &block);
    if (block.used >= 1) {
      Text page = BlockText(block);
      title = UnicodeChar(ReplaceHTMLStrings(GetString(page, u"property=\"og:title\" content=\"", u"\"", 0)));
      // The added "|" ends the last entry like the others, and a lone "|" means that the page has
      // no quality list.
      Text q = GetString(page, u"qualitylevel\":\"", u"\"", 0) + u"|";
      auto tagged = [&](View marker) {
        Text a = ReplacePHPStrings(GetString(q, marker, u"|", 0));
        return a.empty() ? a : OnlyWebAddress(u"http" + a);
      };
      if (q != u"|") {
        Text a240 = tagged(u"[240]http"), a360 = tagged(u"[360]http");
        Text a480 = tagged(u"[480]http"), a720 = tagged(u"[720]http"), a1080 = tagged(u"[1080]http");
        // 360 is preferred to 240 for the lower stream. For the higher one each better quality
        // found overwrites the one before, so 1080 wins over 720 and 480.
        low = a360.empty() ? a240 : a360;
        high = a480;
        if (!a720.empty()) high = a720;
        if (!a1080.empty()) high = a1080;
        // With none of the known tags, the first address behind any tag is used.
        if (low.empty() && high.empty()) low = tagged(u"]http");
      } else {
        Text s = ReplacePHPStrings(GetString(page, u"streamurl\":\"", u"\"", 0));
        if (!s.empty()) low = OnlyWebAddress(u"http:" + s);
      }
      if (low.empty() && high.empty() && txt::FindString(q, u".addVariable(\"start\"") > 0) {
        low = u"locked";
        if (onLocked) onLocked();
      } else if (!(low.empty() && high.empty()) && (low == high || low.empty())) {
        // The plain reply carries only the lower address, so a lone higher one moves there; two
        // equal ones are listed once.
        low = high;
        high.clear();
      }
      if (low.empty() && high.empty()) {
        // The last resort is the address in the page's contentURL element, read from that tag
        // alone because the search ends at its ">".
        Text s = GetString(page, u"itemprop=\"contentURL\"", u">", 0);
        low = OnlyWebAddress(GetString(s, u"content=\"", u"\"", 0));
      }
    }
    std::free(block.pointer);
  }
  low = WithoutLineFeeds(low);
  // The title line is the reply's last text before "true": a NUL or separator in it would cut
  // the reply or reach the host as a separator.
  title = RecordField(title);
  Text list = low;
  if (extended) {
    // U+0001 separates the entries and U+0002 the fields within one. The FLV entry is always
    // there, the MP4 entry only with a second address.
    list = u"extended\u0001FLV\u0002\u00021\u0002" + low + u"\u0001";
    if (!high.empty()) list += u"MP4\u0002\u00023\u0002" + high + u"\u0001";
    list = WithoutLineFeeds(list);
  }
  WriteStreamReply(memory, list + u"\n" + title + u"\ntrue");
}

}  // namespace pa
