#include <gtest/gtest.h>

#include "platform/text/text.h"

using namespace txt;

TEST(Numbers, LenientReading) {
  struct Case { const char16_t* in; int64_t v; double f; };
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
  EXPECT_EQ(FindString(u"abcabc", u"c", 4), 6);
  EXPECT_EQ(FindString(u"abc", u"c", 9), 0);
  EXPECT_EQ(FindString(u"abc", u"", 1), 0);
}

TEST(Parts, StringField) {
  EXPECT_EQ(StringField(u"a;b;;d", 1, u";"), u"a");
  EXPECT_EQ(StringField(u"a;b;;d", 3, u";"), u"");
  EXPECT_EQ(StringField(u"a;b;;d", 4, u";"), u"d");
  EXPECT_EQ(StringField(u"a;b;;d", 5, u";"), u"");
  EXPECT_EQ(StringField(u"a\u0001\u0002b", 2, u"\u0001\u0002"), u"b");
  EXPECT_EQ(ReplaceString(u"aaa", u"a", u"aa"), u"aaaaaa");
}

TEST(Encodings, Utf8RoundTripAndInvalidInput) {
  const Text mixed = u"K\u00e4se \u20ac \U0001F600 \u4e2d";
  EXPECT_EQ(FromUtf8(ToUtf8(mixed)), mixed);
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
  EXPECT_EQ(r.I32(), 0);
  EXPECT_TRUE(r.failed);
}
