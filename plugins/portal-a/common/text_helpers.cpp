/*
 * Cuts pages apart at markers, decodes the text in between, and encodes text for requests and for
 * a caller's memory. Searches count positions from 1, and 0 means not found. The decoders go
 * through their input once and never read their own output again, so a text that was escaped twice
 * loses one layer per call. What calls share is a byte buffer behind a mutex, filled by a download
 * callback and emptied when its text is fetched, and the entity tables, which are built once.
 */
#include "plugins/portal-a/common/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace pa {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Lower-case digits are refused, so ReplacePHPStrings decodes "%3A" but leaves "%3a" as it stands.
int UpperHexDigit(char16_t c) { return (c >= u'a' && c <= u'f') ? -1 : HexDigit(c); }

// Length in UTF-16 units of the character starting at i (a surrogate pair counts as one).
size_t CharUnits(View s, size_t i) { return (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) ? 2 : 1; }

// Any other format yields the UTF-16 units as raw bytes in the machine's byte order; PokeString
// turns unknown formats away before it calls this.
std::string Encode(View text, int format) {
  if (format == kFormatUtf8) return txt::ToUtf8(text);
  if (format == kFormatAnsi) return txt::ToCp1252(text);
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

struct Entity {
  const char16_t* name;
  const char16_t* value;
};

// The common rows in their order; the variants add or leave out a few (see TableFor).
const std::vector<Entity>& TableFor(Variant v) {
  // The order of the rows matters because ReplaceHTMLStrings takes the first name that fits.
  // "&uuml;" must stand before "&uuml", or the short form would match first and leave the ";" in
  // the text.
  static const auto build = [](Variant variant) {
    std::vector<Entity> t;
    if (variant != Variant::Kaptero) {
      t.push_back({u"&ldquo;", u"\u201C"});
      t.push_back({u"&rdquo;", u"\u201D"});
    }
    const Entity first[] = {
        {u"&auml;", u"\u00E4"},  {u"&Auml;", u"\u00C4"},   {u"&uuml;", u"\u00FC"},   {u"&Uuml;", u"\u00DC"},
        {u"&ouml;", u"\u00F6"},  {u"&Ouml;", u"\u00D6"},   {u"&iuml;", u"\u00EF"},   {u"&Iuml;", u"\u00CF"},
        {u"&szlig;", u"\u00DF"}, {u"&dagger;", u"\u2020"}, {u"&Dagger;", u"\u2021"}, {u"&yen;", u"\u00A5"},
        {u"&pound;", u"\u00A3"}, {u"&iexcl;", u"\u00A1"},  {u"&sect;", u"\u00A7"},   {u"&uml;", u"\u00A8"},
        {u"&copy;", u"\u00A9"},  {u"&amp;", u"&"},         {u"&quot;", u"\""},       {u"&laquo;", u"\u00AB"},
        {u"&reg;", u"\u00AE"},   {u"&deg;", u"\u00B0"},    {u"&gt;", u">"},          {u"&lt;", u"<"},
        {u"&ccedil;", u"\u00E7"}};
    t.insert(t.end(), std::begin(first), std::end(first));
    if (variant == Variant::Kaptero) t.push_back({u"&acute;", u"\u00B4"});
    // Forms without the semicolon; "&uuml" and "&Uuml" give the umlauts like the others.
    const Entity bare[] = {{u"&auml", u"\u00E4"},  {u"&Auml", u"\u00C4"},   {u"&uuml", u"\u00FC"},
                           {u"&Uuml", u"\u00DC"},  {u"&ouml", u"\u00F6"},   {u"&Ouml", u"\u00D6"},
                           {u"&iuml", u"\u00EF"},  {u"&Iuml", u"\u00CF"},   {u"&szlig", u"\u00DF"},
                           {u"&dagger", u"\u2020"}, {u"&Dagger", u"\u2021"}};
    t.insert(t.end(), std::begin(bare), std::end(bare));
    if (variant == Variant::Kaptero) t.push_back({u"&acute", u"\u00B4"});
    const Entity last[] = {{u"&Icirc;", u"\u00CE"},  {u"&icirc;", u"\u00EE"},  {u"&Ecirc;", u"\u00CA"},
                           {u"&ecirc;", u"\u00EA"},  {u"&eacute;", u"\u00E9"}, {u"&egrave;", u"\u00E8"},
                           {u"&aacute;", u"\u00E1"}, {u"&agrave;", u"\u00E0"}, {u"&ccedil;", u"\u00E7"},
                           {u"&ocirc;", u"\u00F4"},  {u"&ndash;", u"-"}};
    t.insert(t.end(), std::begin(last), std::end(last));
    if (variant == Variant::Belvix) {
      t.push_back({u"&lsquo;", u"\u2018"});
      t.push_back({u"&rsquo;", u"\u2019"});
    }
    return t;
  };
  // Each table is built once, on the first call; the language makes this initialisation safe
  // between threads. The entries point to string literals, so they stay valid for the whole run.
  static const std::vector<Entity> ravelo = build(Variant::Ravelo);
  static const std::vector<Entity> kaptero = build(Variant::Kaptero);
  static const std::vector<Entity> belvix = build(Variant::Belvix);
  return v == Variant::Kaptero ? kaptero : v == Variant::Belvix ? belvix : ravelo;
}

// A numeric reference at s[i] ("&#" digits or "&#x" hex digits, optional ";"). Returns the
// units consumed, 0 when there is none.
size_t NumericReference(View s, size_t i, Text& out) {
  // The caller has already seen "&#" at i, so the digits or the "x" begin two units further on.
  size_t p = i + 2;
  bool hex = p < s.size() && (s[p] == u'x' || s[p] == u'X');
  if (hex) ++p;
  size_t digitsStart = p;
  uint32_t value = 0;
  bool tooLarge = false;
  for (; p < s.size(); ++p) {
    int d = hex ? HexDigit(s[p]) : (s[p] >= u'0' && s[p] <= u'9' ? s[p] - u'0' : -1);
    if (d < 0) break;
    // Once the value is past 0x10FFFF it no longer grows, so it cannot overflow, but the remaining
    // digits are still consumed with the reference.
    if (!tooLarge) {
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      if (value > 0x10FFFF) tooLarge = true;
    }
  }
  // "&#" or "&#x" without a digit is no reference: nothing is appended, and the caller copies the
  // "&" as plain text.
  if (p == digitsStart) return 0;
  if (p < s.size() && s[p] == u';') ++p;
  // Zero, surrogates and values beyond Unicode become U+FFFD. "&#228;" gives U+00E4 and returns 6.
  if (tooLarge || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
  txt::AppendCodePoint(out, value);
  return p - i;
}

std::mutex curlTextLock;
std::string curlText;  // raw bytes, decoded when handed out, so a split character stays whole

}  // namespace

Text GetString(View text, View startMarker, View endMarker, int64_t position) {
  // Positions below 1 start at the first character, so callers may pass 0; larger ones are held to
  // just behind the end.
  long from = static_cast<long>(std::clamp<int64_t>(position, 1, static_cast<int64_t>(text.size()) + 1));
  long s = txt::FindString(text, startMarker, from);
  if (s == 0) return {};
  s += static_cast<long>(startMarker.size());
  long e = txt::FindString(text, endMarker, s);
  if (e == 0) return {};
  // In a="x" with the markers =" and ", the start marker is found at 2, s becomes 4 and e is 5,
  // which leaves "x". A missing marker gives an empty text, just like an empty value.
  return txt::Mid(text, s, e - s);
}

// Returns 0 in every case, so the result does not tell whether anything was written. A negative
// maxBytes means no limit.
int PokeString(void* memory, View text, int64_t maxBytes, int format) {
  if (!memory || (format != kFormatUtf8 && format != kFormatAnsi && format != kFormatUtf16)) return 0;
  size_t keep = text.size();
  if (maxBytes >= 0) {
    // Whole characters only: a cut between the halves of a pair would leave half a character.
    int64_t bytes = 0;
    keep = 0;
    while (keep < text.size()) {
      size_t units = CharUnits(text, keep);
      int64_t add = static_cast<int64_t>(Encode(text.substr(keep, units), format).size());
      if (bytes + add > maxBytes) break;
      bytes += add;
      keep += units;
    }
  }
  std::string out = Encode(text.substr(0, keep), format);
  // The terminator is not part of maxBytes: the memory must hold one byte more, or two for UTF-16.
  out.append(format == kFormatUtf16 ? 2 : 1, '\0');
  std::memcpy(memory, out.data(), out.size());
  return 0;
}

Text MakeFileName(View text) {
  Text out;
  // Leaves out the characters that Windows forbids in file names; nothing takes their place, so
  // "a:b" becomes "ab".
  for (char16_t c : text)
    if (std::u16string_view(u"\\/:*?\"<>|").find(c) == std::u16string_view::npos) out += c;
  return out;
}

int RemoveZeroBytes(void* memory, int64_t length) {
  if (!memory) return 0;
  auto* p = static_cast<unsigned char*>(memory);
  // Zero bytes are overwritten with the value 34 in place, so the length stays the same. A length
  // of 0 or less changes nothing.
  for (int64_t i = 0; i < length; ++i)
    if (p[i] == 0) p[i] = 34;
  return 0;
}

int CString__HexToChar(View text) {
  uint32_t value = 0;  // unsigned: long inputs wrap instead of overflowing; the low 16 bits are the same
  for (char16_t c : txt::UCase(text)) {
    // After UCase a letter lies above "9": "A" is 65 - 55 = 10. "1F" gives 1 * 16 + 15 = 31, and
    // an empty text gives 0.
    int32_t d = c > u'9' ? c - 55 : c - 48;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int>(value & 0xFFFF);
}

// Each UTF-8 byte becomes one character of its own: U+00E4 turns into the two characters U+00C3
// and U+00A4.
Text UNItoUTF8(View text) { return txt::FromCp1252(txt::ToUtf8(text)); }

// Turns the block's UTF-8 bytes into UTF-16 in the same block, up to the first zero byte.
// Afterwards used counts the UTF-16 bytes, while capacity keeps its value.
int UTF8toUNImem(MemBlock* block) {
  if (!block || !block->pointer) return 0;
  // Within the data: the received bytes, or for a failed download what the memory holds.
  int64_t limit = block->used >= 0 ? block->used : std::max<int64_t>(block->capacity, 0);
  std::string_view bytes(block->pointer, static_cast<size_t>(limit));
  size_t zero = bytes.find('\0');
  if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
  Text decoded = txt::FromUtf8(bytes);
  int64_t used = static_cast<int64_t>(decoded.size() * sizeof(char16_t));
  // Never below capacity + 2: later downloads into the block rely on that much memory.
  size_t size = static_cast<size_t>(std::max<int64_t>(used + 10, std::max<int64_t>(block->capacity, 0) + 2));
  void* p = MemBlockRealloc(block->pointer, size);
  // The old pointer stays in the block when no memory is had, so its owner can still free it; used
  // carries the error.
  if (!p) {
    block->used = MEMBLOCK_READ_ERROR;
    return 0;
  }
  block->pointer = static_cast<char*>(p);
  std::memcpy(block->pointer, decoded.data(), static_cast<size_t>(used));
  // Clearing the rest removes leftovers of the longer UTF-8 text and ends the new text with zeros.
  std::memset(block->pointer + used, 0, size - static_cast<size_t>(used));
  block->used = used;
  return 0;
}

Text UnicodeChar(View text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'u') {
      bool four = i + 6 <= text.size();
      uint32_t v = 0;
      for (size_t k = 0; four && k < 4; ++k) {
        int d = HexDigit(text[i + 2 + k]);
        if (d < 0) four = false;
        else v = v * 16 + static_cast<uint32_t>(d);
      }
      if (four) {
        // One escape gives one UTF-16 unit; two in a row can form a surrogate pair.
        out += static_cast<char16_t>(v);
        i += 5;
      } else {
        // Only the backslash of a broken escape becomes a blank. The "u" and what follows are
        // copied by the next rounds.
        out += u' ';
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string UniToAscii(View text) { return txt::ToCp1252(text); }

Text ReplacePHPStrings(View text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size()) {
      int hi = UpperHexDigit(text[i + 1]);
      int lo = UpperHexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        int code = hi * 16 + lo;
        // Each escape gives one character from 1 to 255, without joining several into UTF-8. "%00"
        // is dropped, so no NUL gets into the text.
        if (code != 0) out += static_cast<char16_t>(code);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace {

// Percent-escapes the UTF-8 bytes of every character that `keep` does not let through.
template <class Keep>
Text EscapeExcept(View text, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // The filter is asked about ASCII only; every other character is escaped whatever it would
    // say.
    if (c < 0x80 && keep(c)) {
      out += c;
      continue;
    }
    size_t units = CharUnits(text, i);
    std::string bytes = txt::ToUtf8(text.substr(i, units));  // a lone surrogate becomes U+FFFD
    // The loop adds one itself, so only the second half of a surrogate pair is skipped here.
    i += units - 1;
    // U+00E4 has the UTF-8 bytes C3 and A4 and becomes "%C3%A4".
    for (unsigned char b : bytes) {
      out += u'%';
      out += static_cast<char16_t>(kHex[b >> 4]);
      out += static_cast<char16_t>(kHex[b & 15]);
    }
  }
  return out;
}

}  // namespace

// Meant for one part between slashes: "/" is escaped too, as "%2F", so a whole path would lose its
// structure.
Text URLEncodePathPart(View text) {
  return EscapeExcept(text, [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' ||
           c == u'.' || c == u'_' || c == u'~';
  });
}

Text ReplaceHTMLStrings(View text, Variant variant) {
  const auto& table = TableFor(variant);
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == u'<' && text.substr(i, 5) == u"<wbr>") {
      i += 5;
      continue;
    }
    if (text[i] == u'&') {
      View rest = text.substr(i);
      const Entity* hit = nullptr;
      for (const Entity& e : table)
        if (rest.starts_with(e.name)) {
          hit = &e;
          break;
        }
      // The replacement is not looked at again: "&amp;lt;" becomes "&lt;" and not "<".
      if (hit) {
        out += hit->value;
        i += std::char_traits<char16_t>::length(hit->name);
        continue;
      }
      if (rest.starts_with(u"&#")) {
        if (size_t used = NumericReference(text, i, out)) {
          i += used;
          continue;
        }
      }
    }
    // An "&" that begins no known entity is copied like any other character.
    out += text[i++];
  }
  return out;
}

Text RecordField(View text) {
  Text out(text);
  for (char16_t& c : out)
    if (c < 0x20 || c == 0x7F) c = u' ';
  // Trimming comes after the replacement, so line breaks at the ends vanish, while "a\nb" becomes
  // "a b" and stays one field.
  return txt::Trim(out);
}

// Appends to the list without clearing it and returns how many blocks this call added. A start
// marker without an end marker after it finishes the search.
int64_t CollectBetweenMarkers(View text, View startMarker, View endMarker, std::vector<MarkerBlock>& list) {
  int64_t count = 0;
  long pos = 1;
  for (;;) {
    long s = txt::FindString(text, startMarker, pos);
    if (s == 0) break;
    long e = txt::FindString(text, endMarker, s + static_cast<long>(startMarker.size()));
    if (e == 0) break;
    long endOfBlock = e + static_cast<long>(endMarker.size());
    // The block includes both markers, and s and e are their positions. "<a>x</a>" gives s = 1, e
    // = 5 and the full eight characters.
    list.push_back({txt::Mid(text, s, endOfBlock - s), s, e});
    ++count;
    // The next search begins behind the end marker, so blocks never overlap.
    pos = endOfBlock;
  }
  return count;
}

// A write callback for libcurl, which takes any return value other than the number of bytes it
// passed as an error and stops the transfer.
size_t curlWriteData(const void* data, size_t size, size_t count, void* /*user*/) {
  size_t n = (size & 0xFF) * count;
  if (data && n) {
    std::lock_guard<std::mutex> lock(curlTextLock);
    curlText.append(static_cast<const char*>(data), n);
  }
  return n;
}

size_t curlWriteStreamData(const void* data, size_t size, size_t count, void* user) {
  size_t n = (size & 0xFF) * count;
  // The text goes to the Text behind `user`, not to the shared buffer, so no lock is taken.
  // Without a target the bytes are dropped but still reported as taken.
  if (data && n && user) static_cast<Text*>(user)->append(txt::FromUtf8(std::string_view(static_cast<const char*>(data), n)));
  return n;
}

// Hands out what has gathered and leaves the buffer empty, so a second call without new data
// returns an empty text.
Text curlGetData() {
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(curlTextLock);
    // Swapping keeps the lock short; the decoding runs after it is released.
    bytes.swap(curlText);
  }
  return txt::FromUtf8(bytes);
}

}  // namespace pa
