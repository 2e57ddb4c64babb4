// The language texts the first-generation program keeps, the texts each portal plug-in gets,
// the log-in hand-over, and the labels and addresses made from the texts. The real language
// library reads the language files of a program folder in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vidrella1/app/language_choice.h"
#include "vidrella1/core/language.h"
#include "vidrella1/ui/dialogs/login_dialog.h"
#include "vidrella1/core/portal_host.h"
#include "tests/v1start/program_folder.h"
#include "vidrella2/core/language_texts.h"

using namespace v1;
namespace fs = std::filesystem;

using ProgramFolder = v1test::ProgramFolder;

TEST(LanguageKeys, EveryKeyHasAnEnglishText) {
  EXPECT_EQ(LanguageKeys().size(), 271u);
  for (auto key : LanguageKeys()) EXPECT_NE(v2::lang::EnglishDefault(key), nullptr) << key;
  EXPECT_EQ(PluginLanguageKeys().size(), 157u);
  for (auto key : PluginLanguageKeys()) EXPECT_NE(v2::lang::EnglishDefault(key), nullptr) << key;
}

TEST(LanguageTexts, TranslatedMissingAndMarkedTexts) {
  ProgramFolder f("lang");
  ASSERT_TRUE(OpenLanguageLibrary());
  ChooseLanguage(u"DE-DE");
  EXPECT_EQ(P().uiLanguageCode, u"de-de");
  // Missing in German and English alike: the built-in English text.
  EXPECT_EQ(T("VDL_Play"), u"Play");
  EXPECT_EQ(T("VDL_Search"), u"Search");
  EXPECT_EQ(T("VDL_Replace_file"), u"Die Datei \"<file>\" gibt es schon.\nErsetzen?");
  // The about window shows the ampersand once: labels here take no shortcut marks.
  EXPECT_EQ(T("VDL_Graphic_and_Design"), u"Grafik & Design");
  EXPECT_EQ(T("VDL_Change_Position"), u"Position\nwechseln");
  EXPECT_EQ(T("VDL_Settings_Explanation"), u"Ein \"Satz\"\nmehr");
  // English defaults take the same markers.
  EXPECT_EQ(T("VDL_Help_and_Documentation"), u"Help & Documentation");
  EXPECT_EQ(txt::FindString(T("VDL_Adult_Warning"), u"<br>"), 0);
  // The notices shared with the other generation are told in the chosen language too.
  EXPECT_EQ(v2::lang::EntriesLeftOutText(3), u"3 Einträge ausgelassen:\nnichts zum Abspielen.");

}

// Both generations start in the same language for one stored code and locale, whichever is
// started: the first generation's choice against the second's, case by case.
TEST(LanguageTexts, BothGenerationsChooseTheSameLanguageForALocale) {
  ProgramFolder f("choice");
  ASSERT_TRUE(OpenLanguageLibrary());
  struct Case {
    const char16_t* stored;
    const char* lang;  // nullptr: unset
    const char16_t* chosen;
  };
  const Case cases[] = {
      {u"", "C.UTF-8", u"en-us"},        {u"", "POSIX", u"en-us"},          {u"", nullptr, u"en-us"},
      {u"", "de_DE.UTF-8", u"de-de"},    {u"", "de_AT.UTF-8", u"en-us"},    {u"", "fr_FR.UTF-8", u"en-us"},
      {u"", "de", u"en-us"},             {u"xx-yy", "de_DE.UTF-8", u"en-us"}, {u" DE-DE ", "C.UTF-8", u"de-de"},
      {u"mi-de", "C.UTF-8", u"de-de"},   {u"en-us", "de_DE.UTF-8", u"en-us"},
  };
  const char* old = getenv("LANG");
  const std::string saved = old ? old : "";
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    if (c.lang) setenv("LANG", c.lang, 1);
    else unsetenv("LANG");
    const int second = v2::lang::SelectLanguage(c.stored);
    const txt::Text secondCode = v2::lang::State().languageCode;
    ChooseLanguage(c.stored);
    EXPECT_EQ(P().uiLanguageCode, c.chosen) << txt::ToUtf8(c.stored) << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(P().uiLanguageCode, secondCode) << txt::ToUtf8(c.stored) << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(CurrentLanguageIndex(), second);
  }
  if (old) setenv("LANG", saved.c_str(), 1);
  else unsetenv("LANG");
}

TEST(LanguageTexts, SelectorChangesOnlyForAnotherRow) {
  ProgramFolder f("lang");
  ASSERT_TRUE(OpenLanguageLibrary());
  ChooseLanguage(u"en-us");
  const int english = CurrentLanguageIndex();
  const int german = FindLanguage(u"de-de");
  ASSERT_GE(german, 0);
  EXPECT_FALSE(SelectLanguageRow(-1));
  EXPECT_FALSE(SelectLanguageRow(english));
  EXPECT_TRUE(SelectLanguageRow(german));
  EXPECT_EQ(T("VDL_Clip"), u"Film");
  EXPECT_EQ(P().uiLanguageCode, u"de-de");
  EXPECT_NE(txt::FindString(P().linkTarget, u"&lang=de-de&target=donation"), 0);
}

TEST(LanguageTexts, PluginsGetTheirListAtLoadAndAfterAChange) {
  ProgramFolder f("lang");
  ASSERT_TRUE(OpenLanguageLibrary());
  ChooseLanguage(u"de-de");
  // A text holding the separator must not shift the plug-in's list.
  const Text list = PluginLanguageList();
  EXPECT_EQ(txt::CountString(list, u"\x01"), 157);
  EXPECT_TRUE(txt::StartsWith(list, u"ErweitertSuche\x01" u"Search:\x01Search\x01"));

  Portal* portal = LoadPortalPlugin({u"Note.portal", u"noteportal.dll", 5}, 1, nullptr);
  ASSERT_NE(portal, nullptr);
  SelectLanguageRow(FindLanguage(u"en-us"));
  EXPECT_EQ(f.Log(), "language 157 ErweitertSuche\nlanguage 157 Advanced search\n");

  // The log-in: found by its address, the account kept, the plug-in told.
  EXPECT_EQ(FindPluginForUrl(u"http://noteportal/watch/1"), portal);
  ConfirmLogin(*portal, u"ann", u"secret");
  EXPECT_EQ(portal->host.userName, u"ann");
  EXPECT_EQ(portal->host.password, u"secret");
  EXPECT_EQ(P().currentPortal, portal);
  EXPECT_NE(f.Log().find("login\n"), std::string::npos);
  // No plug-in claims the address: no dialog at all.
  EXPECT_EQ(SkinLoginDialog(u"http://elsewhere/watch/1", 0), 0);
}

TEST(LanguageTexts, PortalTitleCountLabelAndLinkTarget) {
  for (auto [name, title] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
           {u"Ravelo.example", u"Ravelo"}, {u"Belvix", u"Belvix"}, {u"my.portal.example", u"my.portal"}, {u"", u""}})
    EXPECT_EQ(PortalTitle(name), title) << txt::N(name);

  v2::lang::Set("VDL_Clip", u"Clip");
  v2::lang::Set("VDL_Clips", u"Clips");
  EXPECT_EQ(ResultCountLabel(1, u"old"), u"1 Clip");
  EXPECT_EQ(ResultCountLabel(12, u"old"), u"12 Clips");
  EXPECT_EQ(ResultCountLabel(0, u"old"), u"old");

  EXPECT_EQ(LinkTargetAddress(u"http://host.example", u"", u"de-at", u"en-us"),
            u"http://host.example/linktarget/?product=0255&version=2.52&edition=&syslang=de-at&lang=en-us"
            u"&target=donation");
  // A value cannot add keys of its own.
  EXPECT_EQ(txt::CountString(LinkTargetAddress(u"h", u"a&b=c", u"", u""), u"&"), 5);
}

TEST(LanguageTable, FlagPictureFallsBackToUnknown) {
  ProgramFolder f("lang");
  const Text folder = P().programFolder;
  EXPECT_EQ(FlagImagePath(folder, u"de-de"), u"");
  std::ofstream(f.root / "flags/de-de.bmp");  // 0 bytes counts as missing
  std::ofstream(f.root / "flags/unknown.bmp") << "BM";
  EXPECT_EQ(FlagImagePath(folder, u"de-de"), folder + u"flags/unknown.bmp");
  std::ofstream(f.root / "flags/fr-fr.bmp") << "BM";
  EXPECT_EQ(FlagImagePath(folder, u"fr-fr"), folder + u"flags/fr-fr.bmp");
}
