// The language library as the programs load it: by path, functions bound by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "outside/qor_lang/qor_lang.h"
#include "platform/text/text.h"
#include "vidrella2/core/language_texts.h"

namespace {

// Initialisers run in the order of declaration, so handle must stay the first member: the function
// pointers below are looked up in it. RTLD_NOW makes an unresolved function fail the load itself
// rather than a later call.
struct Lib {
  void* handle = dlopen(VIDRELLA_STAGE_DIR "/qor_lang.so", RTLD_NOW | RTLD_LOCAL);
  template <typename F>
  F Get(const char* name) {
    // A name the library does not export gives a null pointer here and no error; the first test
    // checks all ten for that.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  QorLangCreateFn create = Get<QorLangCreateFn>("qorLangMan_create");
  QorLangCountFn count = Get<QorLangCountFn>("qorLangMan_getLangCount");
  QorLangTextFn english = Get<QorLangTextFn>("qorLangMan_getEnglishLangName");
  QorLangTextFn native = Get<QorLangTextFn>("qorLangMan_getNativeLangName");
  QorLangTextFn comment = Get<QorLangTextFn>("qorLangMan_getLangComment");
  QorLangTextFn id = Get<QorLangTextFn>("qorLangMan_getLangID");
  QorLangFindFn find = Get<QorLangFindFn>("qorLangMan_findLangWithMatchingID");
  QorLangSetCurrentFn setCurrent = Get<QorLangSetCurrentFn>("qorLangMan_setCurrentLang");
  QorLangLocalStringFn localString = Get<QorLangLocalStringFn>("qorLangMan_getLocalString");
  QorLangDestroyFn destroy = Get<QorLangDestroyFn>("qorLangMan_destroy");
  // After dlclose the function pointers must not be used any more, so a test has to call destroy
  // on its handles before its Lib goes out of scope.
  ~Lib() {
    if (handle) dlclose(handle);
  }
};

// Keeps null apart from an empty text, so a test can tell which of the two the library returned.
std::u16string S(const char16_t* p) { return p ? std::u16string(p) : u"<null>"; }


}  // namespace

TEST(LanguageLibrary, ExportsTheTenFunctionsAndNothingElse) {
  Lib lib;
  ASSERT_NE(nullptr, lib.handle) << dlerror();
  for (void* f : {(void*)lib.create, (void*)lib.count, (void*)lib.english, (void*)lib.native, (void*)lib.comment,
                  (void*)lib.id, (void*)lib.find, (void*)lib.setCurrent, (void*)lib.localString, (void*)lib.destroy})
    EXPECT_NE(nullptr, f);
  // The text helpers it is built with stay inside.
  EXPECT_EQ(nullptr, dlsym(lib.handle, "_ZN3txt8FromUtf8ESt17basic_string_viewIcSt11char_traitsIcEE"));
}

TEST(LanguageLibrary, ListsTheLanguagesOfItsFolder) {
  Lib lib;
  std::u16string folder = txt::FromUtf8(VIDRELLA_SOURCE_DIR "/tests/language/lang/");
  void* h = lib.create(folder.c_str(), u"VDL", 0);
  ASSERT_NE(nullptr, h);
  // A second file for "en-us" and files of another prefix are not listed; a file without
  // "@id" is named by its file name; a file of noise does not stop the others.
  ASSERT_EQ(4, lib.count(h));
  EXPECT_EQ(u"de-de", S(lib.id(h, 0)));
  EXPECT_EQ(u"German", S(lib.english(h, 0)));
  EXPECT_EQ(u"Deutsch", S(lib.native(h, 0)));
  EXPECT_EQ(txt::FromUtf8("Teilübersetzung"), S(lib.comment(h, 0)));
  EXPECT_EQ(u"en-us", S(lib.id(h, 1)));
  EXPECT_EQ(u"fr-fr", S(lib.id(h, 2)));
  EXPECT_EQ(u"", S(lib.english(h, 2)));
  // Four languages are listed, so 4 is the first index past the end. A bad index gives an empty
  // text, not null.
  for (int bad : {-1, 4, 1000}) {
    EXPECT_EQ(u"", S(lib.id(h, bad)));
    EXPECT_EQ(u"", S(lib.english(h, bad)));
  }
  // find wants the whole code but ignores case: DE-DE matches de-de, while de alone does not. No
  // match gives -1, which setCurrent in turn refuses.
  struct Case {
    const char16_t* code;
    int index;
  } cases[] = {{u"de-de", 0}, {u"DE-DE", 0}, {u"en-us", 1}, {u"mi-de", -1}, {u"xx-yy", -1}, {u"", -1}, {u"de", -1}};
  for (const auto& c : cases) EXPECT_EQ(c.index, lib.find(h, c.code)) << txt::ToUtf8(c.code);
  EXPECT_EQ(-1, lib.find(h, nullptr));
  lib.destroy(h);

  // A folder that does not exist still gives a handle, one with no languages, and a lookup in it
  // returns the caller's default.
  void* empty = lib.create(u"/nonexistent/folder/", u"VDL", 0);
  EXPECT_EQ(0, lib.count(empty));
  EXPECT_EQ(u"dflt", S(lib.localString(empty, u"VDL_Search", u"dflt")));
  lib.destroy(empty);
}

TEST(LanguageLibrary, SwitchAnswersTranslationThenEnglishThenTheDefault) {
  Lib lib;
  std::u16string folder = txt::FromUtf8(VIDRELLA_SOURCE_DIR "/tests/language/lang/");
  void* h = lib.create(folder.c_str(), u"VDL", 0);
  // English is current from the start.
  EXPECT_EQ(u"Search", S(lib.localString(h, u"VDL_Search", u"dflt")));
  EXPECT_EQ(1, lib.setCurrent(h, lib.find(h, u"de-de")));
  EXPECT_EQ(u"Suchen", S(lib.localString(h, u"VDL_Search", u"dflt")));  // the first of two lines
  EXPECT_EQ(u"Play", S(lib.localString(h, u"VDL_Play", u"dflt")));      // German lacks it
  EXPECT_EQ(u"dflt", S(lib.localString(h, u"VDL_Nowhere", u"dflt")));   // nobody has it
  // The default is handed back as given, even when it is null.
  EXPECT_EQ(u"<null>", S(lib.localString(h, u"VDL_Nowhere", nullptr)));
  EXPECT_EQ(u"a|b", S(lib.localString(h, u"VDL_Pipe", u"")));
  EXPECT_EQ(u"No internet connection ", S(lib.localString(h, u"VDL_No_Internet_Connection", u"")));
  // A bad index changes nothing.
  EXPECT_EQ(0, lib.setCurrent(h, 17));
  EXPECT_EQ(0, lib.setCurrent(h, -1));
  EXPECT_EQ(u"Suchen", S(lib.localString(h, u"VDL_Search", u"dflt")));
  EXPECT_EQ(1, lib.setCurrent(h, lib.find(h, u"fr-fr")));
  EXPECT_EQ(u"Rechercher", S(lib.localString(h, u"VDL_Search", u"dflt")));
  lib.destroy(h);

  // A null handle is accepted: count and switch answer 0, and a lookup answers with its default.
  EXPECT_EQ(0, lib.count(nullptr));
  EXPECT_EQ(0, lib.setCurrent(nullptr, 0));
  EXPECT_EQ(u"dflt", S(lib.localString(nullptr, u"VDL_Search", u"dflt")));
  lib.destroy(nullptr);
}

// The shipped English and German files hold every key of the table; the English file says
// exactly what the table says.
TEST(LanguageLibrary, ShippedFilesCoverEveryKey) {
  Lib lib;
  std::u16string folder = txt::FromUtf8(VIDRELLA_STAGE_DIR "/lang/");
  void* h = lib.create(folder.c_str(), u"VDL", 0);
  int en = lib.find(h, u"en-us");
  int de = lib.find(h, u"de-de");
  ASSERT_GE(en, 0);
  ASSERT_GE(de, 0);
  // Passed as the default, so a key without any text comes back as this marker; its leading
  // control character keeps it from being taken for a real translation.
  const char16_t* kMissing = u"\x01missing";
  int translated = 0;
  for (const auto& k : v2::lang::kLanguageKeys) {
    std::u16string key = txt::FromUtf8(k.key);
    lib.setCurrent(h, en);
    EXPECT_EQ(std::u16string(k.english), S(lib.localString(h, key.c_str(), kMissing))) << k.key;
    lib.setCurrent(h, de);
    std::u16string german = S(lib.localString(h, key.c_str(), kMissing));
    EXPECT_NE(kMissing, german) << k.key;
    EXPECT_FALSE(german.empty()) << k.key;
    // Counts the keys whose German text differs from the English table. More than 250 must, which
    // shows that the switch takes effect, while words alike in both languages remain allowed.
    translated += german != k.english;
  }
  EXPECT_GT(translated, 250);
  lib.destroy(h);
}
