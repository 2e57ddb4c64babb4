/*
 * Pins the path from raw extractor text to the replies a caller receives. Small cases cover
 * cutting out the JSON object and scanning text, then the table from ExpectedReplies runs one
 * answer through both stream-list forms and the video information reply. Later tests build large
 * answers to exercise the size limits, and check how the caller's buffer both selects the reply
 * form and receives the result. The last test round-trips a cache entry and feeds the decoder
 * damaged copies.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "plugins/torvex/extractor_json.h"
#include "plugins/torvex/extractor_run.h"
#include "tests/torvex/torvex_expected.h"

using namespace torvex;

namespace {

// Stands in for the resolver of indirect addresses, so no network is needed. A nonzero FindString
// position counts as found; other addresses give empty text.
Text Stub(View address) {
  return txt::FindString(address, u"_mp4a") ? Text(u"https://cdn.example/real.mp4") : Text();
}

}  // namespace

TEST(CutJsonObject, FirstBalancedGroupOnly) {
  // Braces inside strings don't count, and an escaped quote doesn't end a string, but a quote
  // after an escaped backslash does. The last row keeps text up to its only closing brace although
  // the outer one stays open.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"noise {\"a\": {\"b\": 1}} tail } }", u"{\"a\": {\"b\": 1}}"},
      {u"{\"t\": \"a } b { c\"}\r{\"x\": 2}\r", u"{\"t\": \"a } b { c\"}"},
      {u"{\"t\": \"quote \\\" } brace\"}", u"{\"t\": \"quote \\\" } brace\"}"},
      {u"{\"t\": \"back\\\\\"} rest}", u"{\"t\": \"back\\\\\"}"},
      {u"no object at all", u""},
      {u"} backwards {", u""},
      {u"{\"open\": 1", u""},
      {u"{\"unbalanced\": {1}", u"{\"unbalanced\": {1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(CutJsonObject(c.in)), c.out) << txt::N(c.in);
  // Nesting no answer has is refused before it reaches the parser.
  Text deep(5000, u'[');
  EXPECT_EQ(Text(CutJsonObject(u"{\"a\":" + deep + u"}")), u"");
}

TEST(SmallHelpers, ManifestsAndTextBetween) {
  EXPECT_EQ(IsManifestUrl(u"https://x/a.m3u8?x=1"), 1);
  EXPECT_EQ(IsManifestUrl(u"https://x/manifest.f4m"), 1);
  // Matching is case-sensitive, so the upper-case extension is no manifest.
  EXPECT_EQ(IsManifestUrl(u"https://x/A.M3U8"), 0);
  EXPECT_EQ(IsManifestUrl(u"https://x/a.mp4"), 0);
  EXPECT_EQ(TextBetween(u"{\"results\": [\"https://a/b\"]}", u"{\"results\": [\"", u"\"", 0, 0, 0), u"https://a/b");
  // Starting at 3 skips the first pair, so the result is "d" and not "b". In the next call the two
  // final flags keep the delimiters.
  EXPECT_EQ(TextBetween(u"a<b>c<d>", u"<", u">", 3, 0, 0), u"d");
  EXPECT_EQ(TextBetween(u"a<b>c", u"<", u">", 0, 1, 1), u"<b>");
  EXPECT_EQ(TextBetween(u"a<b", u"<", u">", 0, 0, 0), u"");
  EXPECT_EQ(TextBetween(u"ab>", u"<", u">", 0, 0, 0), u"");
}

TEST(Replies, ExactRepliesForATableOfAnswers) {
  for (const auto& c : ExpectedReplies()) {
    SCOPED_TRACE(c.name);
    Text answer = LoadAnswer(c);
    EXPECT_EQ(StreamListReplyText(answer, false, Stub), c.plain);
    EXPECT_EQ(StreamListReplyText(answer, true, Stub), c.extended);
    EXPECT_EQ(VideoInfoReplyText(answer), c.info);
  }
}

TEST(Replies, ExtendedListStaysInsideTheMemory) {
  auto answer = [](int count) {
    std::ostringstream json;
    json << "{\"fulltitle\": \"Many\", \"formats\": [";
    for (int i = 0; i < count; ++i) {
      if (i) json << ",";
      // the first four addresses are long: the fourth no longer fits, the short ones after it do
      std::string path = i < 4 ? "L" + std::to_string(i) + std::string(700, 'p') : "s" + std::to_string(i);
      // Widths fall as the index rises, so the long addresses come first by position and by width.
      // Each long entry takes about 730 characters: three fit below 2,499, a fourth would not, and
      // the short ones need only about 33 each.
      json << "{\"url\": \"https://v.example/" << path << ".mp4\", \"ext\": \"mp4\", \"width\": " << 2000 - i
           << ", \"height\": 100, \"acodec\": \"a\", \"vcodec\": \"v\"}";
    }
    json << "]}";
    return txt::FromUtf8(json.str());
  };
  Text reply = StreamListReplyText(answer(8), true, Stub);
  // Sizes count UTF-16 units while the limit is in bytes, hence the doubling.
  EXPECT_LT(reply.size() * 2, kStreamListBytes);
  EXPECT_TRUE(txt::EndsWith(reply, u"\nMany\ntrue"));
  EXPECT_GT(txt::FindString(reply, u"/L2p"), 0);
  EXPECT_EQ(txt::FindString(reply, u"/L3p"), 0);
  EXPECT_GT(txt::FindString(reply, u"/s7.mp4"), 0);

  reply = StreamListReplyText(answer(200), true, Stub);
  EXPECT_LT(reply.size(), 2499u);
  // The slack of 40 exceeds the longest short entry, about 35 characters, so a larger gap would
  // mean an entry was dropped too early.
  EXPECT_GT(reply.size(), 2498u - 40);  // filled up to the last entry that fits
  EXPECT_TRUE(txt::EndsWith(reply, u"\nMany\ntrue"));

  char16_t buffer[kReplyChars + 1];
  CopyReply(reply, buffer);
  EXPECT_EQ(Text(buffer), reply);
  // An overlong reply is cut to kReplyChars and still terminated, since the extra array element
  // holds the zero that Text(buffer) stops at.
  CopyReply(Text(3000, u'x'), buffer);
  EXPECT_EQ(Text(buffer).size(), kReplyChars);
  Text pairs;
  for (int i = 0; i < 1300; ++i) pairs += u"\U0001F600";
  CopyReply(pairs, buffer);
  EXPECT_EQ(Text(buffer).size(), kReplyChars);  // 1,250 whole pairs, no half pair
}

TEST(Replies, ExtendedIsChosenByTheCallersMemory) {
  const struct {
    const char16_t* memory;
    bool extended;
  } cases[] = {{u"extended", true}, {u"  extended ", true}, {u"", false}, {u"Extended", false}, {u"extendedx", false}};
  for (const auto& c : cases) {
    // Zero-filled because copy_n brings no terminator along.
    char16_t buffer[kReplyChars + 1] = {};
    std::copy_n(c.memory, std::char_traits<char16_t>::length(c.memory), buffer);
    EXPECT_EQ(WantsExtended(buffer), c.extended) << txt::N(c.memory);
  }
  // memory without a terminator inside the reply size is not read past its end
  std::vector<char16_t> full(kReplyChars + 1, u'e');
  EXPECT_FALSE(WantsExtended(full.data()));
}

TEST(CacheFile, KeysAndEntries) {
  // SHA3-256 of "" and of a lower-cased address; letter case does not matter.
  EXPECT_EQ(AddressKey(u"HTTPS://Example.com/Watch?v=A"), AddressKey(u"https://example.com/watch?v=a"));
  EXPECT_EQ(AddressKey(u"abc"), u"3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");

  const Text answer = u"{\"fulltitle\": \"K\u00e4se \U0001F600\"}\r\u0001odd\r";
  std::string file = EncodeCacheFile(1700000000, answer);
  auto entry = DecodeCacheFile(file);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->stamp, 1700000000);
  EXPECT_EQ(entry->answer, answer);

  uint32_t length;
  std::memcpy(&length, file.data(), 4);
  // The prefix counts bytes, not characters: 10 stamp digits, 30 answer units and two single units
  // make 42, so 84 bytes.
  EXPECT_EQ(length, (txt::Str(1700000000).size() + 1 + answer.size() + 1) * 2);

  auto withLength = [&](uint32_t l) {
    std::string f = file;
    std::memcpy(f.data(), &l, 4);
    return f;
  };
  // The prefix must agree with the bytes that follow. In the last item it announces 6 bytes for an
  // empty answer stamped 0, but 7 follow.
  const std::string damaged[] = {
      "", "\x01\x00", file.substr(0, file.size() - 1), file + "x", withLength(length + 2), withLength(length - 2),
      withLength(length + 1), withLength(0xFFFFFFF0u), EncodeCacheFile(0, u"").substr(0, 4) + "garbage",
  };
  for (const auto& d : damaged) EXPECT_FALSE(DecodeCacheFile(d)) << d.size();
}
