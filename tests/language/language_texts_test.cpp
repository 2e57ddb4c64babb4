#include "vidrella2/core/language_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

using namespace v2;
using txt::Text;
using txt::U;

namespace {

const Text kStageLibrary = U(VIDRELLA_STAGE_DIR "/qor_lang.dll");  // found as qor_lang.so
const Text kStageFolder = U(VIDRELLA_STAGE_DIR "/lang/");
const Text kFixtureFolder = U(VIDRELLA_SOURCE_DIR "/tests/language/lang/");

struct LoadedLibrary {
  explicit LoadedLibrary(const Text& folder) { ok = lang::LoadLanguageLibrary(kStageLibrary, folder); }
  ~LoadedLibrary() { lang::UnloadLanguageLibrary(); }
  bool ok = false;
};

}  // namespace

TEST(LanguageKeys, TableIsUniqueAndHoldsEveryRecordKey) {
  std::set<std::string> keys;
  for (const auto& k : lang::kLanguageKeys) {
    EXPECT_TRUE(keys.insert(k.key).second) << "twice: " << k.key;
    EXPECT_EQ(0, std::string(k.key).rfind("VDL_", 0)) << k.key;
    for (const char16_t* p = k.english; *p; ++p) {
      EXPECT_FALSE(*p == u'|' || *p < 0x20) << k.key;
    }
  }
  EXPECT_EQ(330u, lang::kLanguageKeyCount);
  EXPECT_STREQ("VDL_Advertising_Text", lang::kLanguageKeys[0].key);
  EXPECT_STREQ("VDL_min", lang::kLanguageKeys[lang::kVidrella2KeyCount - 1].key);
  EXPECT_EQ(51u, lang::VideoManagerKeys().size());
  for (auto key : lang::VideoManagerKeys()) EXPECT_GE(lang::KeyIndex(key), 0) << key;
  EXPECT_EQ(17u, lang::DownloadManagerTexts().size());
  EXPECT_EQ(Text(u"No internet connection "), lang::EnglishDefault("VDL_No_Internet_Connection"));
  EXPECT_EQ(nullptr, lang::EnglishDefault("VDL_Nothing"));
  EXPECT_EQ(u"", lang::Get("VDL_Nothing"));
}

TEST(LanguageTexts, WithoutTheLibraryEveryTextIsEmpty) {
  lang::UnloadLanguageLibrary();
  EXPECT_EQ(u"", lang::LocalString("VDL_Search", u"Search"));
  EXPECT_FALSE(lang::LoadLanguageLibrary(u"/nonexistent/qor_lang.dll"));
  EXPECT_FALSE(lang::LanguageLibraryLoaded());
  lang::LoadLanguageStrings();
  EXPECT_EQ(u"", lang::Get("VDL_Search"));
}

TEST(LanguageTexts, SwitchGivesGermanAndEnglishForWhatIsMissing) {
  LoadedLibrary lib(kFixtureFolder);
  ASSERT_TRUE(lib.ok);
  ASSERT_EQ(4u, lang::State().languages.size());
  EXPECT_EQ(u"Deutsch", lang::State().languages[0].nativeName);

  EXPECT_EQ(0, lang::SelectLanguage(u"de-de"));
  EXPECT_EQ(u"de-de", lang::State().languageCode);
  EXPECT_EQ(u"Suchen", lang::Get("VDL_Search"));
  EXPECT_EQ(u"Play", lang::Get("VDL_Play"));         // from the English file
  EXPECT_EQ(u"Clips", lang::Get("VDL_Clips"));       // in no file: the table's default
  EXPECT_EQ(u"Die Datei \"<file>\" existiert bereits.\nErsetzen?", lang::Get("VDL_Replace_file"));
  EXPECT_EQ(u"Hilfe && Dokumentation", lang::Get("VDL_Help_and_Documentation"));
  EXPECT_EQ(u"Graphic && Design", lang::Get("VDL_Graphic_and_Design"));
  EXPECT_EQ(u"Change\nPosition", lang::Get("VDL_Change_Position"));
  EXPECT_EQ(u"The video \"<name>\" is already in My Videos!", lang::Get("VDL_allready_favorite"));

  // The download manager gets the real line break and quotes; the video manager gets the
  // menu text with "&&" and turns it back into a single "&".
  EXPECT_EQ(lang::Get("VDL_Replace_file"), lang::DownloadManagerTexts()[0]);
  Text argument = lang::LanguageRecordArgument();
  EXPECT_NE(Text::npos, argument.find(u"|Hilfe && Dokumentation|"));
  ASSERT_TRUE(lang::ApplyLanguageRecord(argument));
  EXPECT_EQ(u"Hilfe & Dokumentation", lang::Get("VDL_Help_and_Documentation"));
  EXPECT_EQ(u"de-de", lang::State().languageCode);

  ASSERT_TRUE(lang::SwitchLanguage(1));
  EXPECT_EQ(u"en-us", lang::State().languageCode);
  EXPECT_EQ(u"Search", lang::Get("VDL_Search"));
  EXPECT_FALSE(lang::SwitchLanguage(9));
  EXPECT_EQ(u"Search", lang::Get("VDL_Search"));
}

TEST(LanguageTexts, CodesFallBackAsChosen) {
  LoadedLibrary lib(kStageFolder);
  ASSERT_TRUE(lib.ok);
  setenv("LANG", "de_AT.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  struct Case {
    const char16_t* stored;
    const char16_t* code;
    const char16_t* search;
  } cases[] = {{u"mi-de", u"de-de", u"Suchen"},   {u"xx-yy", u"en-us", u"Search"}, {u"de-de", u"de-de", u"Suchen"},
               {u"EN-US", u"en-us", u"Search"},   {u"", u"en-us", u"Search"},      {u"  ", u"en-us", u"Search"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(txt::ToUtf8(c.stored));
    EXPECT_GE(lang::SelectLanguage(c.stored), 0);
    EXPECT_EQ(Text(c.code), lang::State().languageCode);
    EXPECT_EQ(Text(c.search), lang::Get("VDL_Search"));
  }
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_GE(lang::SelectLanguage(u""), 0);
  EXPECT_EQ(u"de-de", lang::State().languageCode);
  unsetenv("LANG");
}

// A text may carry anything, separators included; the record still splits into its fields
// and the receiver gets every text back as sent.
TEST(LanguageRecord, RoundTripWithSeparatorsInsideTexts) {
  lang::UnloadLanguageLibrary();
  const auto& keys = lang::VideoManagerKeys();
  const Text nasty[] = {u"a|b", u"x\x01y\x02z", u"\x03\x04", u"&#124;", u"&#38;", u"&", u"Help && more", u"",
                        U("Видео|视频")};
  for (size_t i = 0; i < keys.size(); ++i) lang::Set(keys[i], nasty[i % std::size(nasty)] + txt::Str(int64_t(i)));
  lang::Set("VDL_Help_and_Documentation", u"Hilfe && Doku");
  lang::State().languageCode = u"de|de";
  std::vector<Text> sent;
  for (auto key : keys) sent.push_back(lang::Get(key));

  Text record = lang::LanguageRecord();
  EXPECT_EQ(u"setlanguage\x01", record.substr(0, 12));
  Text argument = record.substr(12);
  for (char16_t sep : {u'\x01', u'\x02', u'\x03', u'\x04'}) EXPECT_EQ(Text::npos, argument.find(sep));
  EXPECT_EQ(52, txt::CountString(argument, u"|"));
  EXPECT_EQ(u'|', argument.back());

  for (auto key : keys) lang::Set(key, u"old");
  lang::State().languageCode = u"old";
  ASSERT_TRUE(lang::ApplyLanguageRecord(argument));
  for (size_t i = 0; i < keys.size(); ++i) {
    Text expected = sent[i];
    if (keys[i] == "VDL_Help_and_Documentation" || keys[i] == "VDL_Graphic_and_Design")
      expected = txt::ReplaceString(expected, u"&&", u"&");
    EXPECT_EQ(expected, lang::Get(keys[i])) << keys[i];
  }
  EXPECT_EQ(u"Hilfe & Doku", lang::Get("VDL_Help_and_Documentation"));
  EXPECT_EQ(u"de|de", lang::State().languageCode);

  // A record cut short changes only what it carries.
  lang::Set("VDL_Search", u"kept");
  lang::State().languageCode = u"kept";
  ASSERT_TRUE(lang::ApplyLanguageRecord(u"Neu|Eins|"));
  EXPECT_EQ(u"Neu", lang::Get("VDL_Clips"));
  EXPECT_EQ(u"Eins", lang::Get("VDL_Clip"));
  EXPECT_EQ(u"kept", lang::Get("VDL_Search"));
  EXPECT_EQ(u"kept", lang::State().languageCode);
  EXPECT_FALSE(lang::ApplyLanguageRecord(u""));
  EXPECT_FALSE(lang::ApplyLanguageRecord(u"no field closed"));
}

TEST(LanguageRecord, EscapesReadBackExactly) {
  const Text texts[] = {u"", u"&", u"&#", u"&#1;", u"&#38;#124;", u"||", u"\x01\x02\x03\x04", u"plain text",
                        U("ä|ö&#ü")};
  for (const Text& t : texts) {
    Text e = lang::EscapeRecordText(t);
    EXPECT_EQ(Text::npos, e.find(u'|'));
    EXPECT_EQ(t, lang::UnescapeRecordText(e)) << txt::ToUtf8(t);
  }
}

TEST(LanguageList, OneBlockPerLanguage) {
  LoadedLibrary lib(kFixtureFolder);
  ASSERT_TRUE(lib.ok);
  Text list = lang::LanguageListArgument();
  EXPECT_EQ(4, txt::CountString(list, u"\x03"));
  EXPECT_EQ(0u, list.find(U("German\nDeutsch\nTeilübersetzung\nde-de\x03")));
}
