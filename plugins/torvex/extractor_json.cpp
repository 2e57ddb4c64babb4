#include "plugins/torvex/extractor_json.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace torvex {
namespace {

// The answer is walked as the parser reads it, members in the order written: only the
// members used are kept, so an answer with very many keys, or with large members nobody
// reads, costs one pass over its text and no tree of its members.
using Json = nlohmann::json;
using txt::FindString;
using txt::FromUtf8;
using txt::Str;

// Deeper nesting than any extractor answer has: refused before the parser recurses into it.
constexpr int kMaxDepth = 200;

// Keys are compared in lower case. Case folding maps ASCII letters only onto ASCII letters
// and leaves every other character outside ASCII, so a byte-wise ASCII comparison of the
// UTF-8 key gives the same answer without converting each of possibly millions of keys.
bool KeyIs(const std::string& key, std::string_view lower) {
  if (key.size() != lower.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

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

int32_t ToInt(double d) {
  if (!std::isfinite(d)) return 0;
  d = std::clamp(d, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
  return int32_t(d);
}

struct Format {
  Text address, container, audio, video;
  int32_t width = 0, height = 0;
};

bool Accepted(const Format& f) {
  // The player must only ever be handed a web address.
  if (!IsStreamAddress(f.address)) return false;
  if (f.container == u"webm") return false;
  if (f.audio != u"none" && f.video != u"none" &&
      (f.container == u"mp4" || (f.width > 0 && f.height > 0)))
    return true;
  return FindString(f.address, u"_mp4a.") > 0 || FindString(f.address, u"blob=1") > 0;
}

// The parser's events for one answer. Depth 1 is the top-level object, depth 2 a member's
// array, depth 3 an object element of it; anything nested deeper is passed over.
class AnswerWalk {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  ExtractedVideo video;
  double widest = 1.0;
  long bestIndex = -1;

  bool null() { return Scalar(); }
  bool boolean(bool) { return Scalar(); }
  bool number_integer(number_integer_t n) { return Number(double(n)); }
  bool number_unsigned(number_unsigned_t n) { return Number(double(n)); }
  bool number_float(number_float_t n, const string_t&) { return Number(n); }
  bool binary(binary_t&) { return Scalar(); }
  bool string(string_t& s) {
    if (depth_ == 1 && member_ == Member::kTitle) {
      video.title = WithoutControls(FromUtf8(s));
    } else if (InElement()) {
      if (list_ == Member::kThumbnails) {
        if (field_ == Field::kUrl) video.preview = WithoutControls(FromUtf8(s));
      } else if (field_ == Field::kUrl) {
        format_.address = FromUtf8(s);
      } else if (field_ == Field::kAudio) {
        format_.audio = FromUtf8(s);
      } else if (field_ == Field::kVideo) {
        format_.video = FromUtf8(s);
      } else if (field_ == Field::kContainer) {
        format_.container = FromUtf8(s);
      }
    }
    return Scalar();
  }
  bool key(string_t& k) {
    if (depth_ == 1) {
      member_ = KeyIs(k, "fulltitle")    ? Member::kTitle
                : KeyIs(k, "thumbnails") ? Member::kThumbnails
                : KeyIs(k, "formats")    ? Member::kFormats
                                         : Member::kOther;
    } else if (InElement()) {
      field_ = KeyIs(k, "url")      ? Field::kUrl
               : list_ != Member::kFormats ? Field::kOther
               : KeyIs(k, "acodec") ? Field::kAudio
               : KeyIs(k, "vcodec") ? Field::kVideo
               : KeyIs(k, "ext")    ? Field::kContainer
               : KeyIs(k, "width")  ? Field::kWidth
               : KeyIs(k, "height") ? Field::kHeight
                                    : Field::kOther;
    }
    return true;
  }
  bool start_object(std::size_t) {
    if (depth_ == 2 && list_ != Member::kOther) {
      element_ = true;
      format_ = Format{};  // every field starts empty for each element, codecs included
    }
    field_ = Field::kOther;
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    if (depth_ == 2 && element_) {
      element_ = false;
      if (list_ == Member::kFormats) Take(std::move(format_));
    }
    return Scalar();
  }
  bool start_array(std::size_t) {
    if (depth_ == 1 && (member_ == Member::kThumbnails || member_ == Member::kFormats)) list_ = member_;
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    if (depth_ == 1) list_ = Member::kOther;
    return Scalar();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Member { kOther, kTitle, kThumbnails, kFormats };
  enum class Field { kOther, kUrl, kAudio, kVideo, kContainer, kWidth, kHeight };

  int depth_ = 0;
  Member member_ = Member::kOther;  // the top-level member whose value comes next
  Member list_ = Member::kOther;    // the member whose array is open
  bool element_ = false;            // an object element of that array is open
  Field field_ = Field::kOther;     // the element's member whose value comes next
  Format format_;

  bool InElement() const { return depth_ == 3 && element_; }

  // A value ends the member it belonged to; only a key names the next one.
  bool Scalar() {
    if (depth_ == 1) member_ = Member::kOther;
    else if (InElement()) field_ = Field::kOther;
    return true;
  }

  bool Number(double d) {
    if (InElement() && list_ == Member::kFormats) {
      if (field_ == Field::kWidth) format_.width = ToInt(d);
      else if (field_ == Field::kHeight) format_.height = ToInt(d);
    }
    return Scalar();
  }

  void Take(Format f) {
    if (!Accepted(f)) return;
    if (f.width > std::lround(widest)) {
      widest = f.width;
      video.best = f.address;
      bestIndex = long(video.entries.size());
    }
    video.entries.push_back({std::move(f.address), f.width, 0, false});
  }
};

using Clock = std::chrono::steady_clock;

Text FetchIndirect(View address, int budgetMs) {
  return TextBetween(DownloadPageText(address, 2, u"", budgetMs, budgetMs), u"{\"results\": [\"", u"\"", 0, 0, 0);
}

}  // namespace

bool IsWebAddress(View address) { return txt::IsWebAddress(address); }

// The group as a part of the text: a long answer is not copied once more before it is read.
View CutJsonObject(View text) {
  size_t first = text.find(u'{');
  size_t last = text.rfind(u'}');
  if (first == View::npos || last == View::npos || last < first) return View();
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
      if (++depth > kMaxDepth) return View();
    } else if (c == u'}' || c == u']') {
      if (--depth == 0) return t.substr(0, i + 1);
    }
  }
  return t;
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
  const View cut = CutJsonObject(answer);
  if (cut.empty()) return v;
  const std::string text = txt::ToUtf8(cut);
  AnswerWalk walk;
  // An answer that is no valid JSON is not walked at all, even where its start was fine.
  if (!Json::sax_parse(text, &walk)) return v;
  v = std::move(walk.video);
  const double widest = walk.widest;
  const long bestIndex = walk.bestIndex;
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
