#include "vidrella1/core/language.h"

#include "vidrella1/core/program_state.h"
#include "vidrella2/core/language_texts.h"

namespace v1 {

bool OpenLanguageLibrary() { return v2::lang::LoadLanguageLibrary(P().programFolder + u"qor_lang.dll", u"lang/"); }

int FindLanguage(txt::View code) {
  const auto& table = v2::lang::State().languages;
  const Text low = txt::LCase(txt::Trim(code));
  for (size_t i = 0; i < table.size(); ++i)
    if (txt::LCase(table[i].id) == low) return static_cast<int>(i);
  return -1;
}

void ChooseLanguage(txt::View code) {
  int index = FindLanguage(code);
  if (index < 0) index = 0;
  if (!v2::lang::SwitchLanguage(index)) v2::lang::LoadLanguageStrings(0);
  P().uiLanguageCode = v2::lang::State().languageCode;
}

const txt::Text& T(std::string_view key) { return v2::lang::Get(key); }

}  // namespace v1
