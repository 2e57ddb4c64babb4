// Decoding, cutting and link helpers of the video-portal plug-ins, and their media items.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/portal-b/common/media_item.h"
#include "plugins/portal-b/common/text_helpers.h"

// The plug-in exports of the same names take plain pointers; these are the helpers behind them.
using namespace portalb;

namespace {

struct Case {
  const char16_t* in;
  const char16_t* out;
};

TEST(PortalTextDecoding, EntitiesAndDecimalReferences) {
  const std::vector<Case> cases = {
      {u"a&#228;b", u"aäb"},
      {u"a&#228b", u"aäb"},
      {u"x&#;y", u"xy"},
      {u"&#x41;", u"x41;"},
      {u"&#65", u"A"},
      // The named rows run in order over the whole text, so an escaped entity decodes twice.
      {u"&amp;quot;", u"\""},
      {u"&amp;auml;", u"ä;"},
      {u"&auml&Auml;&szlig", u"äÄß"},
      {u"&dagger;&Dagger;&copy;&laquo;&reg;&deg;&yen;&pound;&iexcl;&sect;&uml;", u"†‡©«®°¥£¡§¨"},
      {u"&lt;b&gt; &apos;&ccedil;&Icirc;&icirc;&Ecirc;&ecirc;&eacute;&egrave;&aacute;&agrave;",
       u"<b> 'çÎîÊêéèáà"},
      {u"&AUML; &nbsp;", u"&AUML; &nbsp;"},
      {u"long<wbr>word", u"longword"},
      // What a reference produces is not read again as the start of another one.
      {u"&#38;#65;", u"&#65;"},
      {u"&#&#65;", u"&#65;"},
      {u"&#;&#66;", u"&#66;"},
      // Beyond the BMP as a surrogate pair; no NUL, no lone surrogate, no overflow.
      {u"&#127881;!", u"\U0001F389!"},
      {u"a&#0;b", u"a\uFFFDb"},
      // No control character but tab and line breaks, least of all a record separator.
      {u"&#1;&#2;&#3;&#9;&#10;&#13;&#31;&#32;", u"\uFFFD\uFFFD\uFFFD\t\n\r\uFFFD "},
      {u"&#55357;", u"\uFFFD"},
      {u"&#1114112;", u"\uFFFD"},
      {u"&#99999999999999999999999;x", u"\uFFFDx"},
  };
  for (const Case& c : cases) EXPECT_EQ(portalb::ReplaceHTMLStrings(c.in), Text(c.out)) << txt::N(c.in);
}

TEST(PortalTextDecoding, EveryNamedEntity) {
  const std::vector<Case> rows = {
      {u"&auml;", u"ä"},   {u"&Auml;", u"Ä"},    {u"&uuml;", u"ü"},     {u"&Uuml;", u"Ü"},   {u"&ouml;", u"ö"},
      {u"&Ouml;", u"Ö"},   {u"&iuml;", u"ï"},    {u"&Iuml;", u"Ï"},     {u"&szlig;", u"ß"},  {u"&dagger;", u"\u2020"},
      {u"&Dagger;", u"\u2021"}, {u"&yen;", u"¥"}, {u"&pound;", u"£"},  {u"&iexcl;", u"¡"},  {u"&sect;", u"§"},
      {u"&uml;", u"¨"},    {u"&copy;", u"©"},    {u"&amp;", u"&"},      {u"&quot;", u"\""},  {u"&laquo;", u"«"},
      {u"&reg;", u"®"},    {u"&deg;", u"°"},     {u"&gt;", u">"},       {u"&lt;", u"<"},     {u"&ccedil;", u"ç"},
      {u"&apos;", u"'"},   {u"&auml", u"ä"},     {u"&Auml", u"Ä"},      {u"&uuml", u"ü"},    {u"&Uuml", u"Ü"},
      {u"&ouml", u"ö"},    {u"&Ouml", u"Ö"},     {u"&iuml", u"ï"},      {u"&Iuml", u"Ï"},    {u"&szlig", u"ß"},
      {u"&dagger", u"\u2020"}, {u"&Dagger", u"\u2021"}, {u"&Icirc;", u"Î"}, {u"&icirc;", u"î"},
      {u"&Ecirc;", u"Ê"},  {u"&ecirc;", u"ê"},   {u"&eacute;", u"é"},   {u"&egrave;", u"è"}, {u"&aacute;", u"á"},
      {u"&agrave;", u"à"},
  };
  for (const Case& c : rows) {
    // Alone, and between other text, where the short forms must not eat a following letter.
    EXPECT_EQ(portalb::ReplaceHTMLStrings(c.in), Text(c.out)) << txt::N(c.in);
    EXPECT_EQ(portalb::ReplaceHTMLStrings(u"x" + Text(c.in) + u" y"), u"x" + Text(c.out) + u" y") << txt::N(c.in);
  }
  // Entities are matched by their exact letter case.
  EXPECT_EQ(portalb::ReplaceHTMLStrings(u"&AMP; &Quot; &Copy;"), u"&AMP; &Quot; &Copy;");
}

TEST(PortalTextDecoding, PercentCodes) {
  const std::vector<Case> cases = {
      {u"%41%42", u"AB"},
      {u"%0A", u"\n"},
      {u"%2f%2F", u"//"},
      {u"%2520", u"%20"},              // one pass: a decoded "%" starts nothing
      {u"%C3%A4%e2%82%ac", u"ä€"},     // UTF-8 sequences
      {u"%F0%9F%8E%89", u"\U0001F389"},
      {u"%E4", u"ä"},                  // a byte that is no UTF-8 reads as Latin-1
      {u"%C3", u"Ã"},
      {u"%ED%A0%80", u"í\u00A0\u0080"}, // an encoded surrogate is no UTF-8 either
      {u"a%00b", u"ab"},
      {u"%01%02%03%09%0D%1F%20", u"\uFFFD\uFFFD\uFFFD\t\r\uFFFD "},
      {u"100% %G1 %4", u"100% %G1 %4"},
      {u"+ stays", u"+ stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(portalb::ReplacePHPStrings(c.in), Text(c.out)) << txt::N(c.in);
}

TEST(PortalTextCutting, TextBetweenAndWhitespace) {
  const Text anchor = u"<a href=\"u\">";
  EXPECT_EQ(TextBetween(anchor, u"href=\"", u"\"", 1), u"u");
  EXPECT_EQ(TextBetween(u"<a href=\"u", u"href=\"", u"\"", 1), u"");
  EXPECT_EQ(TextBetween(anchor, u"src=\"", u"\"", 1), u"");
  EXPECT_EQ(TextBetween(u"[a][b]", u"[", u"]", 2), u"b");
  EXPECT_EQ(TextBetween(u"[a][b]", u"[", u"]", 0), u"a");
  EXPECT_EQ(TextBetween(u"x[abc]y", u"[", u"]", 1, 1, 1), u"[abc]");
  EXPECT_EQ(TextBetween(u"[abc]", u"[", u"]", 1, 5, 0), u"[abc");  // never before the text
  EXPECT_EQ(TextBetween(u"[]", u"[", u"]", 1), u"");
  EXPECT_EQ(CollapseWhitespace(u"\r\n\t two\twords \r\n"), u"two words");
}

TEST(PortalTextCutting, Links) {
  const Text base = u"http://127.0.0.1:8080";
  const std::vector<Case> cases = {
      {u"\\/\\/host\\/v", u"http://host/v"},
      {u"//host/path", u"http://host/path"},
      {u"/path?a=1", u"http://127.0.0.1:8080/path?a=1"},
      {u"  https://x/a&amp;b  ", u"https://x/a&b"},
      {u"relative/x", u"relative/x"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeLinkAbsolute(base, c.in), Text(c.out)) << txt::N(c.in);

  EXPECT_EQ(SchemeAndHost(u"http://127.0.0.1:8080/search?q=1"), u"http://127.0.0.1:8080");
  EXPECT_EQ(SchemeAndHost(u"https://h?x=/y"), u"https://h");
  EXPECT_EQ(SchemeAndHost(u"https://h"), u"https://h");
  EXPECT_EQ(SchemeAndHost(u"no scheme/x"), u"");
}

TEST(PortalTextCutting, QueryEncodingAnsiAndDurations) {
  EXPECT_EQ(EncodeQuery(u"cats & dogs#1+ä/~", u"+"), u"cats+%26+dogs%231%2B%C3%A4%2F~");
  EXPECT_EQ(EncodeQuery(u"a b", u"%20"), u"a%20b");
  EXPECT_EQ(EncodeQuery(u"\U0001F389", u"+"), u"%F0%9F%8E%89");

  EXPECT_EQ(portalb::UniToAscii(u"äx€"), std::string("\xE4x\x80"));
  EXPECT_EQ(portalb::UniToAscii(u"日"), "?");

  EXPECT_EQ(ParseDuration(u"03:25", 0, false), 205);
  EXPECT_EQ(ParseDuration(u"\t03:25\r\n", 0, false), 205);
  EXPECT_EQ(ParseDuration(u"1:02:03", 2, false), 3723);
  EXPECT_EQ(ParseDuration(u"90", 1, false), 90);
  EXPECT_EQ(ParseDuration(u"03:25", 7, false), 205);  // an unknown format reads as mm:ss
  EXPECT_EQ(ParseDuration(u"3 min", 0, false), -1);
  EXPECT_EQ(ParseDuration(u"03:75", 0, false), -1);
  EXPECT_EQ(ParseDuration(u"00:05", 1, false), 0);
  EXPECT_EQ(ParseDuration(u"00:05", 1, true), 5);
}

// Expected digests from an independent SHA-1 implementation.
TEST(PortalMediaItem, ItemIdIsSha1OfTheNormalisedAddress) {
  EXPECT_EQ(ItemId(u"abc"), u"a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ItemId(u"  ABC "), u"a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(ItemId(u""), u"da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(ItemId(u"http://www.mirtane.com/video.php?v=Z9"), u"9d3d9d06b17fc80c61b13b496903f6279f87ecd9");
  EXPECT_EQ(ItemId(u"Ä"), u"961fa22f61a56e19f3f5f8867901ac8cf5e6d11f");  // UTF-8 of "ä"
}

MediaItem* Make(const Text& title, const Text& thumbnail, int n1, int n2, int n3) {
  ItemFields f;
  f.title = title;
  f.pageAddress = u"https://www.quelb.com/watch/1";
  f.thumbnailAddress = thumbnail;
  f.number1 = n1;
  f.number2 = n2;
  f.number3 = n3;
  f.tag = 77;
  f.userData = -5;
  f.portalName = u"QUELB";
  return CreateMediaItem(f);
}

struct ItemDeleter {
  void operator()(MediaItem* m) const { DeleteMediaItem(m); }
};
using ItemPtr = std::unique_ptr<MediaItem, ItemDeleter>;

TEST(PortalMediaItem, FieldsAndUntouchedReservedSpace) {
  ItemPtr item(Make(u"Title", u"", 0, -1, 0));
  ASSERT_TRUE(item);
  EXPECT_EQ(ReadField(item->title), u"Title");
  EXPECT_EQ(ReadField(item->pageAddress), u"https://www.quelb.com/watch/1");
  EXPECT_EQ(ReadField(item->portalName), u"QUELB");
  EXPECT_EQ(ReadField(item->sourceKind), u"onlinemedia");
  EXPECT_EQ(ReadField(item->sourceKind2), u"onlinemedia");
  EXPECT_EQ(ReadField(item->itemKind), u"item");
  EXPECT_EQ(ReadField(item->itemId), ItemId(u"https://www.quelb.com/watch/1"));
  EXPECT_EQ(item->itemFlag, 1);
  EXPECT_EQ(item->itemFlag2, 1);
  EXPECT_EQ(item->itemState, 0);
  EXPECT_EQ(item->resultNumber1, -1);
  EXPECT_EQ(item->resultNumber2, -1.0f);
  EXPECT_EQ(item->resultNumber3, -1);
  EXPECT_EQ(item->tag, 77);
  EXPECT_EQ(item->userData, -5);
  EXPECT_EQ(item->ownerTag, MEDIA_ITEM_OWNER_SEARCH);
  EXPECT_EQ(item->thumbnailCount, 0);
  EXPECT_EQ(item->sourceCount, 0);

  // Everything the item builder does not write stays zero, so a host's reserved fields and
  // the empty thumbnail entry read as nothing.
  MediaItem copy;
  std::memcpy(&copy, item.get(), sizeof copy);
  std::memset(copy.title, 0, sizeof copy.title);
  std::memset(copy.pageAddress, 0, sizeof copy.pageAddress);
  std::memset(copy.portalName, 0, sizeof copy.portalName);
  std::memset(copy.sourceKind, 0, sizeof copy.sourceKind);
  std::memset(copy.sourceKind2, 0, sizeof copy.sourceKind2);
  std::memset(copy.itemKind, 0, sizeof copy.itemKind);
  std::memset(copy.itemId, 0, sizeof copy.itemId);
  copy.itemFlag = copy.itemFlag2 = copy.resultNumber1 = copy.resultNumber3 = 0;
  copy.resultNumber2 = 0.0f;
  copy.tag = copy.userData = copy.ownerTag = 0;
  static const MediaItem zero{};
  EXPECT_EQ(std::memcmp(&copy, &zero, sizeof copy), 0);

  ItemPtr numbered(Make(u"T", u"http://p/1.jpg", 3, 5, 7));
  EXPECT_EQ(numbered->resultNumber1, 3);
  EXPECT_EQ(numbered->resultNumber2, 5.0f);
  EXPECT_EQ(numbered->resultNumber3, 7);
  EXPECT_EQ(numbered->thumbnailCount, 1);
  EXPECT_EQ(ReadField(numbered->thumbnails[0].address), u"http://p/1.jpg");
  EXPECT_EQ(numbered->thumbnails[0].number, 0);
}

TEST(PortalMediaItem, TitlesAtAndBeyondTheFieldWidth) {
  const Text hundred(100, u'x');
  ItemPtr full(Make(hundred, u"", 0, 0, 0));
  EXPECT_EQ(ReadField(full->title), hundred);
  EXPECT_EQ(full->title[99], u'x');  // no room for, and no, terminator
  EXPECT_EQ(full->itemFlag, 1);       // the next field is untouched

  ItemPtr longer(Make(hundred + u"y", u"", 0, 0, 0));
  EXPECT_EQ(ReadField(longer->title), hundred);
  EXPECT_EQ(longer->itemFlag, 1);

  // A cut never leaves half a surrogate pair behind.
  ItemPtr pair(Make(Text(99, u'x') + u"\U0001F389", u"", 0, 0, 0));
  EXPECT_EQ(ReadField(pair->title), Text(99, u'x'));
  EXPECT_EQ(pair->title[99], 0);
}

TEST(PortalMediaItem, StructuredItemsFillTheRecordUpToItsRoom) {
  MediaItemData d;
  d.title = Text(150, u't');
  d.pageAddress = u"https://www.quelb.com/watch/2";
  d.ownerTag = 2;
  for (int i = 0; i < 7; ++i) d.thumbnails.push_back({u"http://p/" + txt::Str(i), i + 10});
  for (int i = 0; i < 16; ++i) {
    MediaSourceData source;
    source.streamAddress = Text(1200, char16_t(u'a' + i % 26));
    source.format = u"MP4";
    source.number1 = i;
    source.numbers3to8[5] = -i;
    d.sources.push_back(source);
  }
  ItemPtr item(static_cast<MediaItem*>(std::calloc(1, sizeof(MediaItem))));
  item->reserved12660[0] = 42;  // not named by the structured form: left alone
  MediaItemToRecord(item.get(), d);
  EXPECT_EQ(ReadField(item->title), Text(100, u't'));
  EXPECT_EQ(ReadField(item->pageAddress), u"https://www.quelb.com/watch/2");
  EXPECT_EQ(item->thumbnailCount, 5);
  EXPECT_EQ(ReadField(item->thumbnails[4].address), u"http://p/4");
  EXPECT_EQ(item->thumbnails[4].number, 14);
  EXPECT_EQ(item->sourceCount, 15);
  EXPECT_EQ(ReadField(item->sources[14].streamAddress), Text(1000, u'o'));
  EXPECT_EQ(ReadField(item->sources[14].format), u"MP4");
  EXPECT_EQ(item->sources[14].number1, 14);
  EXPECT_EQ(item->sources[14].numbers3to8[5], -14);
  EXPECT_EQ(item->infoRequest, 0);  // the field behind the last source is untouched
  EXPECT_EQ(item->reserved12660[0], 42);
}

}  // namespace
