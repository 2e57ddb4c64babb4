/*
 * Checks the txt helpers that read and write numbers, cut and search text, convert between
 * encodings, and store binary fields and files of lines. The tests share no state; each calls the
 * helpers directly or runs a table of inputs through them and compares exact results. Positions
 * and field numbers count from 1, and a search answers 0 for not found. Reading is lenient: text
 * that is no number gives 0, and bytes that are no valid UTF-8 give U+FFFD.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/text/text.h"

using namespace txt;

TEST(Numbers, LenientReading) {
  struct Case { const char16_t* in; int64_t v; double f; };
  // Both readers take the numeric start and ignore the rest. "2e3" is 2 for Val, which stops at
  // the e, and 2000 for ValF; "2e" has no exponent digits and stays 2. A whole number beyond 64
  // bits is held at INT64_MAX.
  const Case cases[] = {
      {u"", 0, 0.0},        {u"3\u0003", 3, 3.0}, {u"  -12abc", -12, -12.0}, {u"+7", 7, 7.0},
      {u"1.5x", 1, 1.5},    {u"abc", 0, 0.0},    {u"-", 0, 0.0},            {u".5", 0, 0.5},
      {u"2e3", 2, 2000.0},  {u"2e", 2, 2.0},     {u"99999999999999999999999", INT64_MAX, 1e23},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Val(c.in), c.v) << N(c.in);
    EXPECT_DOUBLE_EQ(ValF(c.in), c.f) << N(c.in);
  }
}

TEST(Parts, PositionsAtTheEnds) {
  EXPECT_EQ(Mid(u"abc", 3), u"c");
  EXPECT_EQ(Mid(u"abc", 4), u"");
  EXPECT_EQ(Mid(u"abc", 0, 2), u"ab");
  EXPECT_EQ(Mid(u"abc", 2, 99), u"bc");
  EXPECT_EQ(Left(u"abc", -1), u"");
  EXPECT_EQ(Right(u"abc", 5), u"abc");
  // The search starts at 4, yet the result 6 counts from the start of the text. A start past the
  // end and an empty search text both give 0.
  EXPECT_EQ(FindString(u"abcabc", u"c", 4), 6);
  EXPECT_EQ(FindString(u"abc", u"c", 9), 0);
  EXPECT_EQ(FindString(u"abc", u"", 1), 0);
}

TEST(Parts, StringField) {
  EXPECT_EQ(StringField(u"a;b;;d", 1, u";"), u"a");
  EXPECT_EQ(StringField(u"a;b;;d", 3, u";"), u"");
  EXPECT_EQ(StringField(u"a;b;;d", 4, u";"), u"d");
  // A field past the last one reads like the empty field 3, so the result alone cannot tell them
  // apart.
  EXPECT_EQ(StringField(u"a;b;;d", 5, u";"), u"");
  // The two characters form one separator; taken singly, they would make field 2 empty.
  EXPECT_EQ(StringField(u"a\u0001\u0002b", 2, u"\u0001\u0002"), u"b");
  // Inserted text is not searched again, or replacing "a" by "aa" would never end.
  EXPECT_EQ(ReplaceString(u"aaa", u"a", u"aa"), u"aaaaaa");
}

TEST(Encodings, Utf8RoundTripAndInvalidInput) {
  const Text mixed = u"K\u00e4se \u20ac \U0001F600 \u4e2d";
  EXPECT_EQ(FromUtf8(ToUtf8(mixed)), mixed);
  // The literal is split because a hex escape also swallows the hex digits after it, and b is one.
  EXPECT_EQ(FromUtf8("a\xff" "b"), u"a\uFFFD" "b");
  EXPECT_EQ(FromUtf8("\xe2\x82"), u"\uFFFD");            // truncated sequence
  EXPECT_EQ(FromUtf8("\xed\xa0\x80"), u"\uFFFD");        // encoded surrogate
  EXPECT_EQ(ToUtf8(Text(1, char16_t(0xD800))), "\xef\xbf\xbd");  // lone surrogate
}

TEST(Encodings, CodePage1252) {
  EXPECT_EQ(FromCp1252("\x80\xe4\x9f"), u"\u20ac\u00e4\u0178");
  EXPECT_EQ(ToCp1252(u"\u20ac\u00e4\u4e2d"), "\x80\xe4?");
}

TEST(Binary, FieldsRoundTripAndShortInput) {
  ByteWriter w;
  w.Line(u"v100");
  w.I32(-2);
  w.F32(1.25f);
  w.U8(7);
  ByteReader r(w.bytes);
  Text line;
  ASSERT_TRUE(r.Line(line));
  EXPECT_EQ(line, u"v100");
  EXPECT_EQ(r.I32(), -2);
  EXPECT_EQ(r.F32(), 1.25f);
  EXPECT_EQ(r.U8(), 7);
  EXPECT_FALSE(r.failed);
  // The four fields used up all bytes. A read past the end gives 0, which could also be a stored
  // value, so the failed flag is what tells them apart.
  EXPECT_EQ(r.I32(), 0);
  EXPECT_TRUE(r.failed);
}

TEST(Encodings, InvalidUtf8BecomesOneReplacementPerBadSequence) {
  // How many U+FFFD come out depends on the lead byte: C0 can start no character, so C0 and 80
  // count separately, while E0 80 80 has a possible lead byte and counts once as a whole.
  struct Case { std::string_view in; Text out; };
  const Case cases[] = {
      {"\xf0\x9f\x98\x80", u"\U0001F600"},               // four bytes: one surrogate pair
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},               // the last code point
      {"\xf4\x90\x80\x80", u"\uFFFD"},                   // beyond U+10FFFF
      {"\xc0\x80" "a", u"\uFFFD\uFFFD" "a"},             // overlong lead bytes are never valid
      {"\xe0\x80\x80", u"\uFFFD"},                       // overlong three-byte form
      {"\x80" "a\xbf", u"\uFFFD" "a\uFFFD"},             // stray continuation bytes
      {"\xf0\x9f\x98" "a", u"\uFFFD" "a"},               // cut short, resumes at the next byte
      {"a\xc3", u"a\uFFFD"},                             // cut short at the end
      {std::string_view("a\0b", 3), Text(u"a\0b", 3)},   // a zero byte is a character
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.in), c.out) << ::testing::PrintToString(std::string(c.in));
  // A pair split apart is two lone surrogates: each becomes U+FFFD, the rest stays.
  EXPECT_EQ(ToUtf8(Text{char16_t(0xDE00), u'x', char16_t(0xD83D)}), "\xef\xbf\xbdx\xef\xbf\xbd");
}

TEST(Encodings, CodePage1252RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  Text wide = FromCp1252(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(ToCp1252(wide), all);  // including the five bytes the code page leaves undefined
  // An undefined byte becomes the character of the same number, which is what lets it be written
  // back.
  EXPECT_EQ(wide[0x81], char16_t(0x81));
  EXPECT_EQ(ToCp1252(u"\u0152\u2122\u00ff\U0001F600"), "\x8c\x99\xff??");  // a pair is two unknowns
}

TEST(Parts, CaseMappingTrimAndSearch) {
  EXPECT_EQ(LCase(u"ABC \u00c4\u00d6\u00dc\u00d7\u00de"), u"abc \u00e4\u00f6\u00fc\u00d7\u00fe");  // x sign stays
  EXPECT_EQ(UCase(u"abc \u00e4\u00f7\u00ff\u00df"), u"ABC \u00c4\u00f7\u00ff\u00df");  // no capital of these
  EXPECT_EQ(Trim(u"  a b  "), u"a b");
  // Without a second argument Trim takes off spaces but leaves tabs.
  EXPECT_EQ(Trim(u"\ta\t"), u"\ta\t");
  EXPECT_EQ(Trim(u"xxaxx", u'x'), u"a");
  EXPECT_EQ(Trim(u"   "), u"");
  EXPECT_EQ(FindStringNoCase(u"Hallo W\u00d6RLD", u"w\u00f6r"), 7);
  EXPECT_EQ(FindStringNoCase(u"abc", u"B", 3), 0);
  // Matches do not overlap: "aaaa" holds "aa" at 1 and 3, and the one at 2 is not counted.
  EXPECT_EQ(CountString(u"aaaa", u"aa"), 2);
  EXPECT_EQ(Split(u"a,,b", u",").size(), 3u);
}

TEST(Parts, WebAddresses) {
  for (const char16_t* good : {u"http://a/b", u"HTTPS://cdn.example/v.mp4?x=1&y=\u00e4", u"http://a/b c"})
    EXPECT_TRUE(IsWebAddress(good)) << N(good);
  // The scheme must be the very start and have something after it. Control characters are refused
  // anywhere, since a line end could begin a new header line in a request; a plain space inside is
  // accepted.
  for (const char16_t* bad : {u"", u"http://", u"https://", u"ftp://a/b", u" http://a/b", u"file:///x",
                              u"http://a/high.mp4\u0001", u"http://a/b\r\nX: 1",
                              u"http://a/\u007f", u"http://a/\u0085"})
    EXPECT_FALSE(IsWebAddress(bad)) << N(bad);
}

TEST(Parts, FittingWithAnEllipsisAtTheEndOrForRightToLeftAtTheStart) {
  // Each character is 10 wide. At 49 "Hello" needs 50, the dots take 30 and the 19 left hold one
  // letter. At 20 even the dots do not fit, but they are still returned.
  auto width = [](View t) { return int(t.size()) * 10; };
  struct Case {
    const char16_t* text;
    int maxWidth;
    bool rightToLeft;
    const char16_t* fitted;
  };
  const Case cases[] = {
      {u"Hello", 50, false, u"Hello"}, {u"Hello", 49, false, u"H..."}, {u"Hello", 20, false, u"..."},
      {u"", 0, false, u""},            {u"Hello", 50, true, u"Hello"},  {u"Hello", 49, true, u"...o"},
      {u"\u05E9\u05DC\u05D5\u05DD\u05D5\u05EA", 50, true, u"...\u05D5\u05EA"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitWithEllipsis(c.text, c.maxWidth, width, c.rightToLeft), c.fitted) << ToUtf8(c.text) << " " << c.maxWidth;
  // The first letter decides the direction; spaces, digits and brackets before it are passed over.
  EXPECT_TRUE(ReadsRightToLeft(u"  (12) \u05E9\u05DC\u05D5\u05DD harbour"));
  EXPECT_TRUE(ReadsRightToLeft(u"\u0645\u0631\u062D\u0628\u0627"));
  EXPECT_FALSE(ReadsRightToLeft(u"12 Harbour \u05E9\u05DC\u05D5\u05DD"));
  EXPECT_FALSE(ReadsRightToLeft(u"\u041F\u043E\u0440\u0442"));
  EXPECT_FALSE(ReadsRightToLeft(u""));
}

TEST(Numbers, WritingReadsBack) {
  EXPECT_EQ(Str(0), u"0");
  EXPECT_EQ(Str(-42), u"-42");
  EXPECT_EQ(Str(INT64_MIN), u"-9223372036854775808");
  // INT64_MIN has no positive counterpart in 64 bits, so it breaks code that handles the sign and
  // the digits separately.
  EXPECT_EQ(Val(Str(INT64_MIN)), INT64_MIN);
  EXPECT_EQ(StrF(1.5, 2), u"1.50");
  EXPECT_EQ(StrF(-0.125, 1), u"-0.1");
  EXPECT_EQ(StrF(3, 0), u"3");
  EXPECT_EQ(StrF(0.1, -1), u"0.1");
  for (double v : {0.0, 1.0 / 3, -123.456, 1e-7, 6.02e23, 1920.0 / 1080}) {
    EXPECT_DOUBLE_EQ(ValF(StrF(v, -1)), v) << v;
    // The fixed part of the tolerance covers decimals cut from small numbers, the relative part
    // the rounding of large ones: about 6e8 for 6.02e23.
    EXPECT_NEAR(ValF(StrF(v)), v, 1e-10 + std::abs(v) * 1e-15) << v;
  }
  EXPECT_EQ(StrF(std::nan(""), 2), u"0.00");  // never "nan", which nothing reads back
  EXPECT_EQ(Hex(255), u"FF");
  // The prefix is skipped and z ends the number: 1 * 16 + 15 = 31.
  EXPECT_EQ(HexVal(u"$1fz"), 31);
  EXPECT_EQ(HexVal(u"0x10"), 16);
}

TEST(LineFiles, CrLfWithoutBomAndLenientReading) {
  const std::vector<Text> lines = {u"v100", u"", u"K\u00e4se \U0001F600"};
  const std::string bytes = JoinLinesCrLf(lines);
  EXPECT_EQ(bytes, "v100\r\n\r\nK\xc3\xa4se \xf0\x9f\x98\x80\r\n");
  // The line end after the last line must not open another, empty line. A lone line end is one
  // empty line, and no bytes at all are no lines.
  EXPECT_EQ(SplitLines(bytes), lines);
  struct Case { std::string_view in; std::vector<Text> out; };
  const Case cases[] = {
      {"\xEF\xBB\xBF" "a\r\nb", {u"a", u"b"}},  // BOM skipped, last line without an end kept
      {"a\nb\n", {u"a", u"b"}},                 // LF alone
      {"a\r\r\nb", {u"a\r", u"b"}},             // only the CR right before LF belongs to the end
      {"", {}},
      {"\r\n", {u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.in), c.out) << ::testing::PrintToString(std::string(c.in));
}
