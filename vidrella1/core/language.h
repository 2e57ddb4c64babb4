// The language of the user interface: the language library, the language table and the one
// text store of both generations, chosen the first generation's way (an unknown code takes
// the library's first language), filled in this program's key order.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/text.h"

namespace v1 {

// The keys this program keeps, in the order it looks them up.
const std::vector<std::string_view>& LanguageKeys();

// Opens "qor_lang.dll" of the program folder and fills the language table with the flag
// picture of each language; false when the library is missing (the program cannot run
// without it).
bool OpenLanguageLibrary();
// The flag picture of a language: "flags/<id>.bmp", else "flags/unknown.bmp", each only when
// it holds at least one byte; "" when neither does.
txt::Text FlagImagePath(txt::View programFolder, txt::View languageId);
// The index of the language whose id is `code` (letter case ignored), -1 when none.
int FindLanguage(txt::View code);
// Makes the language of the stored `code` current by the other generation's rule (an empty
// code takes the locale's, an unknown one English, the first language when English is not
// there either) and loads every text; the UI language code follows the choice.
void ChooseLanguage(txt::View code);
int CurrentLanguageIndex();
// The language list of the settings page: per language its flag, "native (English)" and its
// author, the current one selected.
void FillLanguageList(int gadget);

// Fills the text store from the current language (English behind every missing key) and
// turns the markers of the multi-line and menu texts into their characters.
void LoadLanguageStrings();
// The current text of a key.
const txt::Text& T(std::string_view key);

// An address on the link-target service ("donation" is the default banner's link); every value
// is address-encoded.
txt::Text LinkTargetAddress(txt::View host, txt::View edition, txt::View systemLanguage, txt::View uiLanguage,
                            txt::View target = u"donation");

}  // namespace v1
