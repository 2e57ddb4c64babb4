// Text helpers of the portal libraries: tables of cases, with the sound result wherever the
// old routines decoded twice, broke references or split characters.
#include "plugins/portal-a/common/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pa::Text;
using pa::Variant;

TEST(TextHelpers, GetStringAndCollectBetweenMarkers) {
  struct Case {
    const char16_t* text;
    const char16_t* start;
    const char16_t* end;
    int64_t pos;
    const char16_t* expected;
  } cases[] = {
      {u"a<b>c", u"<", u">", 0, u"b"},
      {u"a<b>c", u"<", u"]", 0, u""},       // missing end marker
      {u"a<b>c", u"[", u">", 0, u""},       // missing start marker
      {u"<x><y>", u"<", u">", 2, u"y"},     // search starts at the position
      {u"<x><y>", u"<", u">", -5, u"x"},    // below 1 counts as 1
      {u"<x><y>", u"<", u">", 99, u""},     // beyond the end
      {u"<>", u"<", u">", 1, u""},          // empty between the markers
      {u"ab", u"", u"b", 1, u""},           // an empty marker is never found
  };
  for (auto& c : cases) EXPECT_EQ(pa::GetString(c.text, c.start, c.end, c.pos), c.expected) << txt::N(c.text);

  std::vector<pa::MarkerBlock> list{{u"old", 1, 1}};
  EXPECT_EQ(pa::CollectBetweenMarkers(u"x[a]y[b]z[c", u"[", u"]", list), 2);
  ASSERT_EQ(list.size(), 3u);  // appended, not replaced
  EXPECT_EQ(list[1].text, u"[a]");
  EXPECT_EQ(list[1].start, 2);
  EXPECT_EQ(list[1].end, 4);
  EXPECT_EQ(list[2].text, u"[b]");
  EXPECT_EQ(list[2].start, 6);
  std::vector<pa::MarkerBlock> none;
  EXPECT_EQ(pa::CollectBetweenMarkers(u"aaa", u"", u"a", none), 0);
  EXPECT_EQ(pa::CollectBetweenMarkers(u"{{}}", u"{", u"}", none), 1);
  EXPECT_EQ(none[0].text, u"{{}");
}

TEST(TextHelpers, PokeStringLimitsWholeCharacters) {
  std::vector<char> mem(20'010, '\x7f');
  Text long6000(6000, u'x');
  pa::PokeString(mem.data(), long6000, 10000, pa::kFormatUtf16);
  std::u16string got(reinterpret_cast<const char16_t*>(mem.data()));
  EXPECT_EQ(got.size(), 5000u);
  EXPECT_EQ(mem[10002], '\x7f');  // nothing written past the terminator

  struct Case {
    Text text;
    int64_t max;
    int format;
    std::string bytes;  // expected, including the terminator
  } cases[] = {
      {u"h\u00e4", -1, pa::kFormatUtf8, std::string("h\xc3\xa4\0", 4)},
      {u"h\u00e4", 2, pa::kFormatUtf8, std::string("h\0", 2)},            // never half a UTF-8 character
      {u"h\u00e4\u20ac", 10, pa::kFormatAnsi, std::string("h\xe4\x80\0", 4)},
      {u"a\U0001F600", 4, pa::kFormatUtf16, std::string("a\0\0\0", 4)},   // the pair goes together
      {u"a\U0001F600", 6, pa::kFormatUtf16, std::string("a\0\x3d\xd8\x00\xde\0\0", 8)},
      {u"a\U0001F600", 4, pa::kFormatUtf8, std::string("a\0", 2)},
      {u"abc", 0, pa::kFormatUtf8, std::string("\0", 1)},
  };
  for (auto& c : cases) {
    std::vector<char> m(32, '\x7f');
    pa::PokeString(m.data(), c.text, c.max, c.format);
    EXPECT_EQ(std::string(m.data(), c.bytes.size()), c.bytes) << txt::N(c.text) << " " << c.max;
    EXPECT_EQ(m[c.bytes.size()], '\x7f');
  }
  EXPECT_EQ(pa::PokeString(nullptr, u"x", 10, pa::kFormatUtf16), 0);
}

TEST(TextHelpers, SmallConversions) {
  EXPECT_EQ(pa::MakeFileName(u"a:b?c"), u"abc");
  EXPECT_EQ(pa::MakeFileName(u"\\/:*?\"<>|ok \u00e4"), u"ok \u00e4");

  char bytes[] = {'a', 0, 'b', 0, 0};
  pa::RemoveZeroBytes(bytes, 4);
  EXPECT_EQ(std::string(bytes, 5), std::string("a\"b\"\0", 5));

  struct Hex {
    const char16_t* text;
    int value;
  } hex[] = {{u"4a", 74}, {u"4A", 74}, {u"", 0}, {u"FFFF", 0xFFFF}, {u"12345", 0x2345}, {u"ffffffffffffffff1", 0xFFF1}};
  for (auto& h : hex) EXPECT_EQ(pa::CString__HexToChar(h.text), h.value) << txt::N(h.text);

  // Back through the single-byte code page, the UTF-8 bytes come out unchanged, including
  // the bytes Windows-1252 leaves undefined and a four-byte character.
  Text s = u"\u00fc\u0141\U0001F600";
  Text mid = pa::UNItoUTF8(s);
  EXPECT_EQ(txt::ToCp1252(mid), txt::ToUtf8(s));
  EXPECT_EQ(mid.size(), 8u);
  EXPECT_EQ(pa::UniToAscii(u"a\u00e4\u20ac\u4e00"), "a\xe4\x80?");
}

TEST(TextHelpers, UnicodeCharEscapes) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"\\u00e9t\\u12", u"\u00e9t u12"},
      {u"\\u00C4\\u00e4", u"\u00c4\u00e4"},
      {u"\\ud83d\\ude00", u"\U0001F600"},  // a pair written as two escapes stays a pair
      {u"a\\n\\", u"a\\n\\"},
      {u"\\u", u" u"},
      {u"\\uZZZZ", u" uZZZZ"},
      {u"\\u005cu0041", u"\\u0041"},  // an escaped backslash does not start another escape
  };
  for (auto& c : cases) EXPECT_EQ(pa::UnicodeChar(c.in), c.out) << txt::N(c.in);
}

TEST(TextHelpers, ReplacePHPStringsDecodesOnce) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"%41", u"A"},
      {u"%4a", u"%4a"},        // lower-case digits stay
      {u"%2541", u"%41"},      // "%25" is a percent sign, not the start of another escape
      {u"%0A", u"\n"},         // two digits, not "%0" and "A"
      {u"a%00b", u"ab"},       // a zero character is dropped
      {u"%FF%", u"\u00ff%"},
      {u"%4G%4", u"%4G%4"},    // incomplete escapes stay
      {u"http%3A%2F%2Fx.example%2Fa%20b", u"http://x.example/a b"},
  };
  for (auto& c : cases) EXPECT_EQ(pa::ReplacePHPStrings(c.in), c.out) << txt::N(c.in);
}

TEST(TextHelpers, URLEncodePathPartUsesUtf8AndKeepsPairsWhole) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"a b/\u00fc", u"a%20b%2F%C3%BC"},
      {u"-._~AZaz09", u"-._~AZaz09"},
      {u"!#$&'()*+,:;=?@", u"%21%23%24%26%27%28%29%2A%2B%2C%3A%3B%3D%3F%40"},
      {u"\u20ac", u"%E2%82%AC"},
      {u"\U0001F600", u"%F0%9F%98%80"},      // four bytes, not two three-byte halves
      {u"x\xd800y", u"x%EF%BF%BDy"},         // a lone surrogate becomes U+FFFD
  };
  for (auto& c : cases) EXPECT_EQ(pa::URLEncodePathPart(c.in), c.out) << txt::N(c.in);
}

TEST(TextHelpers, ReplaceHTMLStringsSinglePass) {
  struct Case {
    Variant variant;
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {Variant::Ravelo, u"&#65;&#66", u"AB"},
      {Variant::Ravelo, u"&#66x", u"Bx"},
      {Variant::Ravelo, u"&#x41;&#X4a", u"AJ"},          // hexadecimal references
      {Variant::Ravelo, u"&amp;lt;", u"&lt;"},           // decoded once
      {Variant::Ravelo, u"&amp;#65;", u"&#65;"},
      {Variant::Ravelo, u"&#38;amp;&#x26;lt;", u"&amp;&lt;"},  // a reference's result is not read again
      {Variant::Ravelo, u"&lt;wbr&gt;", u"<wbr>"},       // only a real <wbr> is removed
      {Variant::Ravelo, u"a<wbr>b", u"ab"},
      {Variant::Ravelo, u"&#128512;", u"\U0001F600"},    // beyond the first plane, whole
      {Variant::Ravelo, u"&#x1F600;", u"\U0001F600"},
      {Variant::Ravelo, u"&#9999999999999;x", u"\uFFFDx"},
      {Variant::Ravelo, u"&#xD800;&#0;", u"\uFFFD\uFFFD"},
      {Variant::Ravelo, u"&#;&#x;&#", u"&#;&#x;&#"},     // no digits: not a reference
      {Variant::Ravelo, u"&uuml &Uuml", u"\u00fc \u00dc"},
      {Variant::Ravelo, u"&auml;&aumlx", u"\u00e4\u00e4x"},
      {Variant::Ravelo, u"&ldquo;x&rdquo; &ndash; &quot;", u"\u201cx\u201d - \""},
      {Variant::Kaptero, u"&ldquo;&acute;&acute", u"&ldquo;\u00b4\u00b4"},
      {Variant::Ravelo, u"&acute;&lsquo;", u"&acute;&lsquo;"},
      {Variant::Belvix, u"&lsquo;a&rsquo;&ldquo;", u"\u2018a\u2019\u201c"},
      {Variant::Ravelo, u"&unknown; & &", u"&unknown; & &"},
  };
  for (auto& c : cases) EXPECT_EQ(pa::ReplaceHTMLStrings(c.in, c.variant), c.out) << txt::N(c.in);
}

TEST(TextHelpers, UTF8toUNImemConvertsInPlaceAndKeepsTheCapacity) {
  MemBlock b{};
  ASSERT_TRUE(MemBlockGrow(&b, 100));
  const char utf8[] = "h\xc3\xa4\xf0\x9f\x98\x80!";
  std::memcpy(b.pointer, utf8, sizeof utf8 - 1);
  b.used = sizeof utf8 - 1;
  EXPECT_EQ(pa::UTF8toUNImem(&b), 0);
  EXPECT_EQ(b.used, 10);  // five UTF-16 units
  EXPECT_EQ(b.capacity, 100);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b.pointer)), u"h\u00e4\U0001F600!");
  // The memory still holds capacity + 2 bytes, so a later download into the block is safe.
  b.pointer[101] = 1;

  // Decoding stops at the first zero byte; bad bytes become U+FFFD.
  std::memcpy(b.pointer, "a\xff" "b\0zz", 6);
  b.used = 6;
  pa::UTF8toUNImem(&b);
  EXPECT_EQ(b.used, 6);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b.pointer)), u"a\uFFFDb");
  std::free(b.pointer);

  MemBlock empty{};
  EXPECT_EQ(pa::UTF8toUNImem(&empty), 0);
  EXPECT_EQ(empty.pointer, nullptr);
}

TEST(TextHelpers, CurlCollectors) {
  const char part1[] = "gr\xc3";
  const char part2[] = "\xbc\xc3\x9f";
  EXPECT_EQ(pa::curlWriteData(part1, 1, 3, nullptr), 3u);
  EXPECT_EQ(pa::curlWriteData(part2, 1, 3, nullptr), 3u);
  EXPECT_EQ(pa::curlGetData(), u"gr\u00fc\u00df");  // a character split between calls stays whole
  EXPECT_EQ(pa::curlGetData(), u"");
  Text into = u">";
  EXPECT_EQ(pa::curlWriteStreamData("ok", 1, 2, &into), 2u);
  EXPECT_EQ(into, u">ok");
}

}  // namespace
