// The language of the user interface: the language library, the language table and the one
// text store of both generations, chosen the first generation's way (an unknown code takes
// the library's first language).
#pragma once

#include <string_view>

#include "platform/text/text.h"

namespace v1 {

// Opens "qor_lang.dll" of the program folder and fills the language table; false when the
// library is missing (the program cannot run without it).
bool OpenLanguageLibrary();
// The index of the language whose id is `code` (letter case ignored), -1 when none.
int FindLanguage(txt::View code);
// Makes `code`'s language current (the first one for an unknown code) and loads every text;
// the UI language code follows the choice.
void ChooseLanguage(txt::View code);
// The current text of a key.
const txt::Text& T(std::string_view key);

}  // namespace v1
