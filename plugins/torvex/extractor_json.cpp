#include "plugins/torvex/extractor_json.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

namespace torvex {
namespace {

// Members are looked up by their lower-cased names and walked once, so their order does not
// matter; a sorted object keeps the parse near-linear however many keys one object has
// (an insertion-ordered one compares each new key with all before it).
using Json = nlohmann::json;
using txt::FindString;
using txt::FromUtf8;
using txt::LCase;
using txt::Str;

// Deeper nesting than any extractor answer has: refused before the parser recurses into it.
constexpr int kMaxDepth = 200;

Text Lower(const std::string& key) { return LCase(FromUtf8(key)); }

bool IsControl(char16_t c) { return c < 0x20 || c == 0x7F; }

// A stream address goes into a reply whose records are split at U+0001 and U+0002: one that
// holds such a character (which no real address does) could pass off a second, forged entry.
bool IsStreamAddress(View address) {
  return IsWebAddress(address) && std::none_of(address.begin(), address.end(), IsControl);
}

// Titles and preview addresses share the reply with those separators and with its line breaks.
Text WithoutControls(View s) {
  Text out;
  out.reserve(s.size());
  for (char16_t c : s)
    if (!IsControl(c)) out += c;
  return out;
}

int32_t ReadInt(const Json& v) {
  double d;
  if (v.is_number_integer() || v.is_number_unsigned()) {
    if (v.is_number_unsigned()) d = double(v.get<uint64_t>());
    else d = double(v.get<int64_t>());
  } else if (v.is_number_float()) {
    d = v.get<double>();
    if (!std::isfinite(d)) return 0;
  } else {
    return 0;
  }
  d = std::clamp(d, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
  return int32_t(d);
}

struct Format {
  Text address, container, audio, video;
  int32_t width = 0, height = 0;
};

Format ReadFormat(const Json& element) {
  Format f;  // every field starts empty for each element, codecs included
  for (auto it = element.begin(); it != element.end(); ++it) {
    Text key = Lower(it.key());
    const Json& v = it.value();
    if (v.is_string()) {
      Text s = FromUtf8(v.get_ref<const std::string&>());
      if (key == u"acodec") f.audio = s;
      else if (key == u"vcodec") f.video = s;
      else if (key == u"url") f.address = s;
      else if (key == u"ext") f.container = s;
    } else if (v.is_number()) {
      if (key == u"width") f.width = ReadInt(v);
      else if (key == u"height") f.height = ReadInt(v);
    }
  }
  return f;
}

bool Accepted(const Format& f) {
  // The player must only ever be handed a web address.
  if (!IsStreamAddress(f.address)) return false;
  if (f.container == u"webm") return false;
  if (f.audio != u"none" && f.video != u"none" &&
      (f.container == u"mp4" || (f.width > 0 && f.height > 0)))
    return true;
  return FindString(f.address, u"_mp4a.") > 0 || FindString(f.address, u"blob=1") > 0;
}

using Clock = std::chrono::steady_clock;

Text FetchIndirect(View address, int budgetMs) {
  return TextBetween(DownloadPageText(address, 2, u"", budgetMs, budgetMs), u"{\"results\": [\"", u"\"", 0, 0, 0);
}

}  // namespace

bool IsWebAddress(View address) { return txt::IsWebAddress(address); }

Text CutJsonObject(View text) {
  size_t first = text.find(u'{');
  size_t last = text.rfind(u'}');
  if (first == View::npos || last == View::npos || last < first) return Text();
  View t = text.substr(first, last - first + 1);
  int depth = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == u'\\') escaped = true;
      else if (c == u'"') inString = false;
      continue;
    }
    if (c == u'"') {
      inString = true;
    } else if (c == u'{' || c == u'[') {
      if (++depth > kMaxDepth) return Text();
    } else if (c == u'}' || c == u']') {
      if (--depth == 0) return Text(t.substr(0, i + 1));
    }
  }
  return Text(t);
}

int IsManifestUrl(View address) {
  return FindString(address, u".m3u8") > 0 || FindString(address, u".f4m") > 0 ? 1 : 0;
}

Text TextBetween(View text, View start, View end, long from, long extraBefore, long extraAfter) {
  if (start.empty() || end.empty()) return Text();
  long s = FindString(text, start, std::max(from, 0L) + 1);
  if (s == 0) return Text();
  long begin = s + long(start.size());  // 1-based, first character after the start marker
  long e = FindString(text, end, begin);
  if (e == 0) return Text();
  return txt::Mid(text, begin - extraBefore, (e - begin) + extraBefore + extraAfter);
}

ExtractedVideo ReadExtractorAnswer(View answer) {
  ExtractedVideo v;
  if (answer.empty()) return v;
  Text cut = CutJsonObject(answer);
  if (cut.empty()) return v;
  Json root = Json::parse(txt::ToUtf8(cut), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return v;

  double widest = 1.0;
  long bestIndex = -1;
  for (auto it = root.begin(); it != root.end(); ++it) {
    Text key = Lower(it.key());
    const Json& val = it.value();
    if (key == u"fulltitle" && val.is_string()) {
      v.title = WithoutControls(FromUtf8(val.get_ref<const std::string&>()));
    } else if (key == u"thumbnails" && val.is_array()) {
      for (const Json& t : val) {
        if (!t.is_object()) continue;
        for (auto m = t.begin(); m != t.end(); ++m)
          if (m.value().is_string() && Lower(m.key()) == u"url")
            v.preview = WithoutControls(FromUtf8(m.value().get_ref<const std::string&>()));
      }
    } else if (key == u"formats" && val.is_array()) {
      for (const Json& element : val) {
        if (!element.is_object()) continue;
        Format f = ReadFormat(element);
        if (!Accepted(f)) continue;
        if (f.width > std::lround(widest)) {
          widest = f.width;
          v.best = f.address;
          bestIndex = long(v.entries.size());
        }
        v.entries.push_back({f.address, f.width, 0, false});
      }
    }
  }
  if (bestIndex >= 0) v.entries[size_t(bestIndex)].best = true;

  size_t manifests = 0;
  for (auto& e : v.entries) {
    long q = std::lround(double(e.quality) * 10.0 / widest);
    e.quality = int32_t(std::clamp(q, 1L, 10L));
    manifests += size_t(IsManifestUrl(e.address));
  }
  std::stable_sort(v.entries.begin(), v.entries.end(),
                   [](const StreamEntry& a, const StreamEntry& b) { return a.quality > b.quality; });
  if (manifests < v.entries.size())
    for (auto& e : v.entries)
      if (IsManifestUrl(e.address)) e.excluded = 1;

  return v;
}

void ResolveIndirect(ExtractedVideo& v, bool extended, ResolveFn resolve) {
  // Only what the reply hands over is looked up: the plain form's one address, or the first
  // entries of the extended form; an answer may list thousands of such formats.
  std::vector<StreamEntry*> used;
  if (extended) {
    for (auto& e : v.entries)
      if (!e.excluded && used.size() < kMaxIndirect) used.push_back(&e);
  } else {
    for (auto& e : v.entries)
      if (e.best || (v.best.empty() && !e.excluded)) {
        used.push_back(&e);
        break;
      }
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kIndirectBudgetMs);
  for (StreamEntry* e : used) {
    if (FindString(e->address, u"_mp4a") == 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;  // the rest keep their own addresses
    Text real = resolve ? resolve(e->address) : FetchIndirect(e->address, int(left));
    if (IsStreamAddress(real)) {
      if (e->best || v.best == e->address) v.best = real;
      e->address = real;
    }
  }
}

Text StreamListReplyText(View answer, bool extended, ResolveFn resolve) {
  ExtractedVideo v = ReadExtractorAnswer(answer);
  ResolveIndirect(v, extended, resolve);
  const Text& title = v.title;  // holds no line break: see WithoutControls
  Text body;
  if (extended) {
    body = u"extended\u0001";
    for (const auto& e : v.entries) {
      if (e.excluded) continue;
      Text entry = u"MP4\u0002\u0002" + Str(e.quality) + u"\u0002" + e.address + u"\u0001";
      size_t chars = body.size() + entry.size() + 1 + title.size() + 5;
      if (chars * 2 < kStreamListBytes) body += entry;
    }
  } else {
    body = v.best;
    // No format told its width: the first usable stream is still better than none.
    if (body.empty())
      for (const auto& e : v.entries)
        if (!e.excluded) { body = e.address; break; }
  }
  return body + u"\n" + title + u"\ntrue";
}

Text VideoInfoReplyText(View answer) {
  ExtractedVideo v;
  if (!answer.empty()) {
    // Only the title and the preview are used: no stream address needs resolving.
    v = ReadExtractorAnswer(answer);
  }
  // Title and preview hold no line breaks or separators (see WithoutControls).
  return u"name\u0002" + v.title + u"\u0001description\u0002\u0001tags\u0002\u0001user\u0002\u0001"
         u"uploadedtime\u0002\u0001rating\u0002\u0001previewurl\u0002" + v.preview + u"\u0001";
}

bool WantsExtended(const char16_t* buffer) {
  if (!buffer) return false;
  size_t n = 0;
  while (n <= kReplyChars && buffer[n] != 0) ++n;
  if (n > kReplyChars) return false;
  return txt::Trim(View(buffer, n)) == u"extended";
}

void CopyReply(View reply, char16_t* buffer) {
  if (!buffer) return;
  size_t n = std::min(reply.size(), kReplyChars);
  // Never leave half of a surrogate pair at the cut.
  if (n < reply.size() && n > 0 && reply[n - 1] >= 0xD800 && reply[n - 1] <= 0xDBFF) --n;
  std::copy_n(reply.data(), n, buffer);
  buffer[n] = 0;
}

void ParseExtractorJson(View text, char16_t* buffer, int mode) {
  if (mode == 1) CopyReply(VideoInfoReplyText(text), buffer);
  else CopyReply(StreamListReplyText(text, WantsExtended(buffer)), buffer);
}

}  // namespace torvex
