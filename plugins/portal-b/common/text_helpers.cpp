#include "plugins/portal-b/common/text_helpers.h"

#include <cstdint>
#include <utility>

namespace portalb {

namespace {

// Order matters: "&amp;" comes after the rows it could produce, so an escaped entity decodes
// twice, and the forms without ";" come after the ones with it.
constexpr std::pair<const char16_t*, char16_t> kEntities[] = {
    {u"&auml;", 0xE4},    {u"&Auml;", 0xC4},   {u"&uuml;", 0xFC},   {u"&Uuml;", 0xDC},
    {u"&ouml;", 0xF6},    {u"&Ouml;", 0xD6},   {u"&iuml;", 0xEF},   {u"&Iuml;", 0xCF},
    {u"&szlig;", 0xDF},   {u"&dagger;", 0x2020}, {u"&Dagger;", 0x2021}, {u"&yen;", 0xA5},
    {u"&pound;", 0xA3},   {u"&iexcl;", 0xA1},  {u"&sect;", 0xA7},   {u"&uml;", 0xA8},
    {u"&copy;", 0xA9},    {u"&amp;", u'&'},    {u"&quot;", u'"'},   {u"&laquo;", 0xAB},
    {u"&reg;", 0xAE},     {u"&deg;", 0xB0},    {u"&gt;", u'>'},     {u"&lt;", u'<'},
    {u"&ccedil;", 0xE7},  {u"&apos;", u'\''},  {u"&auml", 0xE4},    {u"&Auml", 0xC4},
    {u"&uuml", 0xFC},     {u"&Uuml", 0xDC},    {u"&ouml", 0xF6},    {u"&Ouml", 0xD6},
    {u"&iuml", 0xEF},     {u"&Iuml", 0xCF},    {u"&szlig", 0xDF},   {u"&dagger", 0x2020},
    {u"&Dagger", 0x2021}, {u"&Icirc;", 0xCE},  {u"&icirc;", 0xEE},  {u"&Ecirc;", 0xCA},
    {u"&ecirc;", 0xEA},   {u"&eacute;", 0xE9}, {u"&egrave;", 0xE8}, {u"&aacute;", 0xE1},
    {u"&agrave;", 0xE0},  {u"&ccedil;", 0xE7},
};

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Control characters other than tab and line breaks are no text; U+0001 to U+0003 are, besides,
// the record separators that hosts split their texts at.
bool IsStrayControl(char32_t cp) { return cp < 0x20 && cp != u'\t' && cp != u'\n' && cp != u'\r'; }

void AppendCodePoint(Text& out, char32_t cp) {
  if (IsStrayControl(cp) || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  txt::AppendCodePoint(out, cp);
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at bytes[i], 0 when there is none; cp gets its value.
size_t Utf8Sequence(const std::string& bytes, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char lead = b(i);
  size_t len;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) { len = 2; cp = lead & 0x1F; min = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; cp = lead & 0x0F; min = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { len = 4; cp = lead & 0x07; min = 0x10000; }
  else return 0;
  if (i + len > bytes.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > kMaxCodePoint || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Escaped bytes: UTF-8 sequences where they are well formed, otherwise one Latin-1 character
// per byte, as a page in a single-byte code page means them. NUL never enters a text.
void AppendBytes(Text& out, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    size_t len = Utf8Sequence(bytes, i, cp);
    if (len == 0) {
      cp = static_cast<unsigned char>(bytes[i]);
      len = 1;
    }
    i += len;
    if (cp != 0) AppendCodePoint(out, cp);
  }
}

bool ReadField(View s, size_t& i, int& value) {
  size_t start = i;
  value = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < 2) value = value * 10 + (s[i++] - u'0');
  return i > start;
}

// "%ii:%ss" (fields = 2) or "%hh:%ii:%ss" (fields = 3); -1 when the text does not fit.
int ParseTimeMask(View s, int fields) {
  int parts[3] = {0, 0, 0};
  size_t i = 0;
  for (int f = 0; f < fields; ++f) {
    if (f > 0) {
      if (i >= s.size() || s[i] != u':') return -1;
      ++i;
    }
    if (!ReadField(s, i, parts[f])) return -1;
  }
  if (i != s.size()) return -1;
  if (fields == 2) {
    if (parts[0] > 59 || parts[1] > 59) return -1;
    return parts[0] * 60 + parts[1];
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return -1;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

int ParseDurationOnce(View text, int format) {
  switch (format) {
    case 1: {
      int64_t v = txt::Val(text);
      if (v > INT32_MAX) return INT32_MAX;
      if (v < INT32_MIN) return INT32_MIN;
      return static_cast<int>(v);
    }
    case 2: return ParseTimeMask(text, 3);
    default: return ParseTimeMask(text, 2);
  }
}

}  // namespace

Text ReplaceHTMLStrings(View text) {
  Text t(text);
  for (const auto& [entity, c] : kEntities) t = txt::ReplaceString(t, entity, View(&c, 1));
  t = txt::ReplaceString(t, u"<wbr>", u"");

  // Decimal references, in one pass: what a reference produces is never read as the start
  // of another one, and the work grows with the text alone.
  Text out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    if (t[i] != u'&' || i + 1 >= t.size() || t[i + 1] != u'#') {
      out.push_back(t[i++]);
      continue;
    }
    size_t k = i + 2;
    char32_t value = 0;
    while (k < t.size() && IsDigit(t[k])) {
      // Past the last code point the value only has to stay out of range, never overflow.
      if (value <= kMaxCodePoint) value = value * 10 + (t[k] - u'0');
      ++k;
    }
    const bool digits = k > i + 2;
    i = (k < t.size() && t[k] == u';') ? k + 1 : k;
    if (digits) {
      AppendCodePoint(out, value);
    } else if (i < t.size()) {
      // Without digits ("&#;", "&#x41;") only the "&#" and a directly following ";" go, and
      // the character after them is taken as it stands, never as the start of a reference.
      out.push_back(t[i++]);
    }
  }
  return out;
}

Text ReplacePHPStrings(View text) {
  Text out;
  out.reserve(text.size());
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
      continue;
    }
    AppendBytes(out, bytes);
    bytes.clear();
    out.push_back(text[i]);
  }
  AppendBytes(out, bytes);
  return out;
}

Text CollapseWhitespace(View text) {
  Text t;
  t.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\r' || c == u'\n') continue;
    t.push_back(c == u'\t' ? u' ' : c);
  }
  return txt::Trim(t);
}

Text TextBetween(View text, View start, View end, long from, long extraBefore, long extraAfter) {
  long s = txt::FindString(text, start, from);
  if (s == 0) return Text();
  long b = s + static_cast<long>(start.size());
  long e = txt::FindString(text, end, b);
  if (e == 0) return Text();
  long first = b - extraBefore;
  long length = (e - b) + extraBefore + extraAfter;
  if (first < 1) {
    length -= 1 - first;
    first = 1;
  }
  if (length <= 0) return Text();
  return txt::Mid(text, first, length);
}

Text MakeLinkAbsolute(View baseAddress, View link) {
  Text l = txt::ReplaceString(txt::Trim(ReplaceHTMLStrings(link)), u"\\/", u"/");
  if (txt::StartsWith(l, u"//")) return u"http:" + l;
  if (txt::StartsWith(l, u"/")) return Text(baseAddress) + l;
  return l;
}

Text SchemeAndHost(View address) {
  size_t scheme = address.find(u"://");
  if (scheme == View::npos) return Text();
  size_t host = scheme + 3;
  size_t end = address.find_first_of(u"/?#", host);
  return Text(address.substr(0, end == View::npos ? address.size() : end));
}

std::string UniToAscii(View text) { return txt::ToCp1252(text); }

int ParseDuration(View text, int format, bool retry) {
  Text t = CollapseWhitespace(text);
  if (format < 0 || format > 2) format = 0;
  int result = ParseDurationOnce(t, format);
  if (result == 0 && retry) {
    for (int f = 0; f <= 2; ++f) {
      int r = ParseDurationOnce(t, f);
      if (r != 0) return r;
    }
  }
  return result;
}

Text EncodeQuery(View query, View space) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  for (unsigned char c : txt::ToUtf8(query)) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else if (c == ' ') {
      out.append(space);
    } else {
      out.push_back(u'%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace portalb
