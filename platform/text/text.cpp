/*
 * Works on UTF-16 text: searching, cutting, case, numbers, conversion to and from UTF-8,
 * Windows-1252 and ASCII, and reading and writing little-endian binary data. Positions are counted
 * from 1 in UTF-16 units, and 0 means not found. The text functions keep no state and return new
 * text, while the byte reader and writer carry a position or a growing buffer from call to call.
 * Malformed input gives a substitute, such as 0, empty text, "?" or U+FFFD. Lines are split and
 * joined through the same UTF-8 conversions as single texts.
 */
#include "platform/text/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace txt {

namespace {

// Turns a position counted from 1 into an index no greater than the size, because substr throws
// beyond it. Start 9 in a text of five gives 5, the empty tail; 0 and negative starts give index
// 0.
size_t ClampStart(View s, long start) {
  if (start < 1) start = 1;
  return static_cast<size_t>(start - 1) > s.size() ? s.size() : static_cast<size_t>(start - 1);
}

// Covers ASCII and the Latin-1 letters only; 0xD7, the multiplication sign, sits among the
// capitals but has no small form. Each unit maps to one unit, so the length never changes.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// The mirror of FoldCase, leaving out the division sign 0xF7. 0xDF and 0xFF stay as they are,
// since their capitals lie outside Latin-1.
char16_t UpperCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Windows-1252 bytes 0x80..0x9F; 0 marks the five undefined bytes, which map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

Text Left(View s, long n) {
  if (n <= 0) return Text();
  return Text(s.substr(0, static_cast<size_t>(n)));
}

Text Right(View s, long n) {
  if (n <= 0) return Text();
  size_t k = static_cast<size_t>(n);
  // Without this test the subtraction below would wrap around for a count larger than the text.
  if (k >= s.size()) return Text(s);
  return Text(s.substr(s.size() - k));
}

// A negative length means the rest of the text: Mid("abcdef", 3, 2) gives "cd", with length -1
// "cdef".
Text Mid(View s, long start, long length) {
  size_t from = ClampStart(s, start);
  if (length < 0) return Text(s.substr(from));
  return Text(s.substr(from, static_cast<size_t>(length)));
}

long FindString(View s, View what, long start) {
  if (what.empty()) return 0;
  size_t p = s.find(what, ClampStart(s, start));
  return p == View::npos ? 0 : static_cast<long>(p + 1);
}

// Lower-casing keeps every unit in its place, so the position found in the folded copy holds for
// the original too.
long FindStringNoCase(View s, View what, long start) {
  return FindString(LCase(s), LCase(what), start);
}

// Cuts one unit per round, from the end, or from the start when rightToLeft is set, with the dots
// on the side that was cut. When nothing fits, the bare dots come back even if they are wider than
// maxWidth.
Text FitWithEllipsis(View text, int maxWidth, const std::function<int(View)>& width, bool rightToLeft) {
  if (width(text) <= maxWidth) return Text(text);
  // Shorten the text itself and measure it with the dots, so each round gets shorter.
  Text base(text);
  while (!base.empty()) {
    if (rightToLeft) base.erase(0, 1);
    else base.pop_back();
    const Text candidate = rightToLeft ? u"..." + base : base + u"...";
    if (width(candidate) <= maxWidth) return candidate;
  }
  return u"...";
}

// The first letter that belongs to one of the ranges decides. Digits, blanks and ASCII punctuation
// are passed over, so "12 " before a Hebrew word still reads right to left; a text without letters
// gives false.
bool ReadsRightToLeft(View text) {
  for (char16_t c : text) {
    // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan and the presentation forms.
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    const bool latinOrOther = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c < 0x0590) ||
                              (c >= 0x0900 && c < 0xFB1D);
    if (latinOrOther) return false;
  }
  return false;
}

Text ReplaceString(View s, View what, View with) {
  // An empty search text would match at every position without moving on, and the loop would never
  // end.
  if (what.empty()) return Text(s);
  Text out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t p = s.find(what, pos);
    if (p == View::npos) break;
    out.append(s.substr(pos, p - pos));
    out.append(with);
    // The search goes on in the source behind the match, so inserted text is not searched again:
    // replacing "a" with "aa" ends normally.
    pos = p + what.size();
  }
  out.append(s.substr(pos));
  return out;
}

// Fields count from 1: field 2 of "a,b,c" is "b". A field past the last gives empty text, which
// looks the same as a field that is there but empty.
Text StringField(View s, long index, View separator) {
  if (index < 1) return Text();
  if (separator.empty()) return index == 1 ? Text(s) : Text();
  size_t pos = 0;
  for (long i = 1; i < index; ++i) {
    size_t p = s.find(separator, pos);
    if (p == View::npos) return Text();
    pos = p + separator.size();
  }
  size_t end = s.find(separator, pos);
  return Text(s.substr(pos, end == View::npos ? View::npos : end - pos));
}

long CountString(View s, View what) {
  if (what.empty()) return 0;
  long n = 0;
  // Continues behind each match, so overlaps are not counted: "aa" occurs twice in "aaaa".
  for (size_t p = s.find(what); p != View::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

// Gives one piece more than there are separators, keeping empty ones: "a,,b" makes three, and an
// empty text makes one empty piece.
std::vector<Text> Split(View s, View separator) {
  std::vector<Text> out;
  if (separator.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t pos = 0;
  for (;;) {
    size_t p = s.find(separator, pos);
    if (p == View::npos) break;
    out.emplace_back(s.substr(pos, p - pos));
    pos = p + separator.size();
  }
  out.emplace_back(s.substr(pos));
  return out;
}

Text LTrim(View s, char16_t c) {
  size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  return Text(s.substr(i));
}

Text RTrim(View s, char16_t c) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == c) --n;
  return Text(s.substr(0, n));
}

Text Trim(View s, char16_t c) { return RTrim(LTrim(s, c), c); }

Text LCase(View s) {
  Text out(s);
  for (auto& ch : out) ch = FoldCase(ch);
  return out;
}

Text UCase(View s) {
  Text out(s);
  for (auto& ch : out) ch = UpperCase(ch);
  return out;
}

// substr shortens the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(View s, View prefix) { return s.substr(0, prefix.size()) == prefix; }
bool EndsWith(View s, View suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsWebAddress(View s) {
  const Text head = LCase(s.substr(0, 8));
  const size_t scheme = StartsWith(head, u"http://") ? 7 : StartsWith(head, u"https://") ? 8 : 0;
  // The scheme alone is not an address; something must follow it.
  if (scheme == 0 || s.size() == scheme) return false;
  for (char16_t c : s)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  return true;
}

// Reads a sign and the digits after leading blanks and ignores the rest: "12abc" gives 12, text
// without digits gives 0.
int64_t Val(View s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
  uint64_t v = 0;
  bool saturated = false;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    // Tests before multiplying, so v never passes the int64 maximum. With v at 922337203685477580
    // a next digit 7 still fits, while 8 saturates. For a negative number that last case yields
    // the minimum, which is its exact value.
    if (v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - (s[i] - u'0')) / 10) {
      saturated = true;
      continue;
    }
    v = v * 10 + (s[i] - u'0');
  }
  if (saturated) return neg ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

double ValF(View s) {
  // Collect the longest prefix that forms a decimal number, then let strtod read it.
  std::string buf;
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) buf += static_cast<char>(s[i++]);
  bool digits = false;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') buf += static_cast<char>(s[i++]), digits = true;
  if (i < s.size() && s[i] == u'.') {
    buf += '.';
    ++i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') buf += static_cast<char>(s[i++]), digits = true;
  }
  // A lone sign or point is not a number.
  if (!digits) return 0.0;
  // The exponent is gathered apart and added only if it has digits, so "3em" reads as 3.
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == u'-' || s[j] == u'+')) exp += static_cast<char>(s[j++]);
    bool expDigits = false;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') exp += static_cast<char>(s[j++]), expDigits = true;
    if (expDigits) buf += exp;
  }
  double v = std::strtod(buf.c_str(), nullptr);
  // A number too large for a double, such as "1e999", becomes 0 rather than infinity.
  return std::isfinite(v) ? v : 0.0;
}

// Accepts "$" or "0x" in front and stops at the first other character. Sixteen digits fill the 64
// bits and later ones are ignored; sixteen F digits give -1.
int64_t HexVal(View s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && s[i] == u'$') ++i;
  else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) i += 2;
  uint64_t v = 0;
  for (int n = 0; i < s.size() && n < 16; ++i, ++n) {
    char16_t c = s[i];
    int d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else break;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return static_cast<int64_t>(v);
}

Text Str(int64_t v) { return FromAscii(std::to_string(v)); }

Text StrF(double v, int decimals) {
  if (!std::isfinite(v)) v = 0.0;
  // The largest double has 309 digits before the point; with sign, point and the 40 decimals
  // allowed below it still fits.
  char buf[400];
  if (decimals < 0) {
    std::snprintf(buf, sizeof buf, "%.17g", v);
    // 0.1 shows the gain: 17 digits print 0.10000000000000001, but one digit already reads back as
    // the same double.
    for (int p = 1; p <= 17; ++p) {  // shortest form that reads back exactly
      char b2[400];
      std::snprintf(b2, sizeof b2, "%.*g", p, v);
      if (std::strtod(b2, nullptr) == v) {
        std::memcpy(buf, b2, sizeof b2);
        break;
      }
    }
  } else {
    std::snprintf(buf, sizeof buf, "%.*f", decimals > 40 ? 40 : decimals, v);
  }
  return FromAscii(buf);
}

Text Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return FromAscii(buf);
}

Text FromUtf8(std::string_view s) {
  Text out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    int len;
    char32_t cp;
    // 0xC0 and 0xC1 could only start overlong forms and bytes above 0xF4 only values past
    // U+10FFFF, so they fall to the replacement character, as stray continuation bytes do.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    int k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses cut-off sequences, overlong forms, surrogates and values past U+10FFFF.
    bool bad = k < len || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF);
    if (bad) {
      out += u'\uFFFD';
      // For E2 82 41, k stops at 2: one U+FFFD stands for the two bytes, and the "A" is read
      // normally.
      i += k;  // resynchronise at the first byte that did not continue the sequence
      continue;
    }
    AppendCodePoint(out, cp);
    i += len;
  }
  return out;
}

// Above U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
// The caller must pass a valid code point, as nothing is checked here.
void AppendCodePoint(Text& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

std::string ToUtf8(View s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate joins only with a low one right behind it; a surrogate left alone becomes
    // U+FFFD, so the output is always valid UTF-8.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // U+20AC, for instance, becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

Text FromCp1252(std::string_view s) {
  Text out;
  out.reserve(s.size());
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // An undefined byte such as 0x81 becomes U+0081, which ToCp1252 turns back, so every byte
    // survives the round trip.
    if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80]) out += kCp1252High[c - 0x80];
    else out += static_cast<char16_t>(c);
  }
  return out;
}

std::string ToCp1252(View s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      // U+20AC matches entry 0 and gives 0x80. The zero entries cannot catch a NUL, which the
      // ASCII branch above has already copied.
      if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == 0x80 + k)) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

std::string ToAscii(View s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

Text FromAscii(std::string_view s) {
  Text out;
  out.reserve(s.size());
  // Without the step through unsigned char, a byte such as 0xE9 would become 0xFFE9 where char is
  // signed.
  for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// Drops a UTF-8 byte order mark, which would otherwise stick to the first line. A line end at the
// very end adds no empty line: "a\r\nb\r\n" gives two.
std::vector<Text> SplitLines(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<Text> lines;
  ByteReader r(bytes);
  Text line;
  while (r.Line(line)) lines.push_back(std::move(line));
  return lines;
}

// The last line gets its line end too, so SplitLines returns the same number of lines.
std::string JoinLinesCrLf(const std::vector<Text>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += ToUtf8(l);
    out += "\r\n";
  }
  return out;
}

void ByteWriter::U8(uint8_t v) { bytes += static_cast<char>(v); }
// Lowest byte first on any machine: 258 is written as 02 01 00 00. The shifts work on an unsigned
// copy to keep the sign out of them.
void ByteWriter::I32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) bytes += static_cast<char>((u >> (8 * k)) & 0xFF);
}
// Stores the bit pattern of the float, not a rounded number; F32 of the reader restores it
// exactly.
void ByteWriter::F32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  I32(static_cast<int32_t>(u));
}
void ByteWriter::Raw(std::string_view s) { bytes.append(s); }
void ByteWriter::Line(View s) {
  bytes += ToUtf8(s);
  bytes += "\r\n";
}

// A read past the end returns 0, sets `failed` and moves to the end. As 0 is also a valid value, a
// caller must look at `failed` to tell them apart.
uint8_t ByteReader::U8() {
  if (pos + 1 > bytes.size()) {
    failed = true;
    pos = bytes.size();
    return 0;
  }
  return static_cast<uint8_t>(bytes[pos++]);
}
int32_t ByteReader::I32() {
  // All four bytes or none: with three left, those three are skipped and the read fails.
  if (pos + 4 > bytes.size()) {
    failed = true;
    pos = bytes.size();
    return 0;
  }
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + k])) << (8 * k);
  pos += 4;
  return static_cast<int32_t>(u);
}
float ByteReader::F32() {
  uint32_t u = static_cast<uint32_t>(I32());
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// Takes both "\n" and "\r\n" line ends and drops a single "\r". A last line without a line end
// still counts. At the end of the data it returns false, leaving `out` and `failed` as they were.
bool ByteReader::Line(Text& out) {
  if (pos >= bytes.size()) return false;
  size_t end = bytes.find('\n', pos);
  size_t stop = end == std::string_view::npos ? bytes.size() : end;
  size_t len = stop - pos;
  if (len > 0 && bytes[pos + len - 1] == '\r') --len;
  out = FromUtf8(bytes.substr(pos, len));
  pos = end == std::string_view::npos ? bytes.size() : end + 1;
  return true;
}

}  // namespace txt
